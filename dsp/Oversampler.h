// The oversampler around the circuit model: zero stuffing and half-band interpolation to twice
// or four times the base rate, one model step per high-rate sample, half-band decimation back.
// At base rates so high that twice would take the model beyond the rates it is sound at, the
// model runs at the base rate itself (factor 1), with no filter around it.
#pragma once

#include "CircuitModel.h"
#include "Epsilon.h"
#include "HalfBandFilter.h"

struct Oversampler {
  // Base-rate samples handled by one routine call at most, at any factor: a call at factor 1
  // or 2 takes up to kMaxCount, one at factor 4 up to half as many (MaxCount), so that every
  // call fills at most one run of the model.
  static constexpr int kMaxCount = CircuitModel::kMaxBlock / 2;
  static_assert(2 * kMaxCount <= HalfBandFilter::kMaxBlock);
  int MaxCount() const noexcept { return factor == 4 ? kMaxCount / 2 : kMaxCount; }

  // count base-rate samples (1 ≤ count ≤ MaxCount()) in place: each is interpolated, run through
  // the model and decimated. One call on count samples gives the same bits as count calls on
  // one sample each: every filter and the model see the same samples in the same order.
  using Routine = void (*)(Oversampler& os, CircuitModel& model, double* samples,
                           int count) noexcept;

  // The ways of computing the model's run inside the routines, with the same bits: Sse2 on
  // every build; on 64-bit x86 GCC builds Avx2 where the processor and the system support AVX2
  // and Avx512 where they support AVX-512 F, DQ and VL (the model run compiled for each, in a
  // unit of its own; neither uses FMA).
  enum class ModelPath : unsigned char { Sse2, Avx2, Avx512 };
  static bool Supports(ModelPath path) noexcept;
  static ModelPath FastestModelPath() noexcept;
  // Makes the routines use path, which must be supported.
  void UseModelPath(ModelPath path) noexcept {
    modelPath = Supports(path) ? path : ModelPath::Sse2;
  }

  Routine routine = &Process2x;
  ModelPath modelPath = FastestModelPath();
  int factor = 2;             // the factor routine serves (1, 2 or 4); the routines do not read it
  HalfBandFilter upTo2x;      // base → 2x, both factors
  HalfBandFilter upTo4x;      // 2x → 4x, factor 4 only
  HalfBandFilter downFrom4x;  // 4x → 2x, factor 4 only
  HalfBandFilter downFrom2x;  // 2x → base, both factors
  // Scratch for one call: the high-rate samples and, at factor 4, the 2x samples.
  double high[CircuitModel::kMaxBlock] = {};
  double mid[CircuitModel::kMaxBlock / 2] = {};

  // Factor 1 selects Process1x, 2 selects Process2x, 4 selects Process4x.
  // A filter pair starts empty when it joins the chain again: what it held from the last time
  // it ran would come out as a burst of old signal. (The 2x pair leaves the chain only at
  // factor 1; the 2x ↔ 4x pair at factors 1 and 2.)
  void SelectRoutine(int oversampling) noexcept {
    if (oversampling == 4 && factor != 4) {
      upTo4x = HalfBandFilter{};
      downFrom4x = HalfBandFilter{};
    }
    if (oversampling != 1 && factor == 1) {
      upTo2x = HalfBandFilter{};
      downFrom2x = HalfBandFilter{};
    }
    factor = oversampling;
    routine = oversampling == 4 ? &Process4x : oversampling == 1 ? &Process1x : &Process2x;
  }

  void Run(CircuitModel& model, double* samples, int count) noexcept {
    routine(*this, model, samples, count);
  }

  // The routines for the circuit model, each compiled as one flat function; on ModelPath
  // Avx2 and Avx512 they hand the call to their twins below.
  static void Process1x(Oversampler& os, CircuitModel& model, double* samples, int count) noexcept;
  static void Process2x(Oversampler& os, CircuitModel& model, double* samples, int count) noexcept;
  static void Process4x(Oversampler& os, CircuitModel& model, double* samples, int count) noexcept;
  // The twins, one set per wider path (dsp/OversamplerWide.cpp).
  template <ModelPath P>
  static void Process1xOn(Oversampler& os, CircuitModel& model, double* samples,
                          int count) noexcept;
  template <ModelPath P>
  static void Process2xOn(Oversampler& os, CircuitModel& model, double* samples,
                          int count) noexcept;
  template <ModelPath P>
  static void Process4xOn(Oversampler& os, CircuitModel& model, double* samples,
                          int count) noexcept;

  // The same for any model with a ProcessBlock(double*, int) step. Each filter runs over the
  // whole call's samples in time order before the next one starts; every filter and the model
  // see exactly the sequence they see sample by sample.
  // Factor 1: one model step per sample, nothing around it.
  template <class Model>
  static void Run1x(Oversampler& os, Model& model, double* samples, int count) noexcept {
    (void)os;
    model.ProcessBlock(samples, count);
  }

  // Factor 2: zero stuffing, two model steps per sample, keep the first of each output pair;
  // the output carries a further offset of 1e-18.
  template <class Model>
  static void Run2x(Oversampler& os, Model& model, double* samples, int count) noexcept {
    double* h = os.high;
    for (int i = 0; i < count; ++i) {
      h[2 * i] = 2 * samples[i];
      h[2 * i + 1] = 0;
    }
    os.upTo2x.ProcessBlock(h, 2 * count);
    model.ProcessBlock(h, 2 * count);
    os.downFrom2x.ProcessBlock(h, 2 * count);
    for (int i = 0; i < count; ++i) samples[i] = h[2 * i] + kEpsilon;
  }

  // Factor 4: two interpolation and two decimation stages, four model steps per sample; no
  // offset at the end.
  template <class Model>
  static void Run4x(Oversampler& os, Model& model, double* samples, int count) noexcept {
    double* h = os.high;
    double* mid = os.mid;
    for (int i = 0; i < count; ++i) {
      mid[2 * i] = 4 * samples[i];
      mid[2 * i + 1] = 0;
    }
    os.upTo2x.ProcessBlock(mid, 2 * count);
    for (int j = 0; j < 2 * count; ++j) {
      h[2 * j] = mid[j];
      h[2 * j + 1] = 0;
    }
    os.upTo4x.ProcessBlock(h, 4 * count);
    model.ProcessBlock(h, 4 * count);
    os.downFrom4x.ProcessBlock(h, 4 * count);
    for (int j = 0; j < 2 * count; ++j) mid[j] = h[2 * j];
    os.downFrom2x.ProcessBlock(mid, 2 * count);
    for (int i = 0; i < count; ++i) samples[i] = mid[2 * i];
  }
};
