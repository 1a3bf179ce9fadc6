// The oversampler around the circuit model: zero stuffing and half-band interpolation to twice
// or four times the base rate, one model step per high-rate sample, half-band decimation back.
// At base rates so high that twice would take the model beyond the rates it is sound at, the
// model runs at the base rate itself (factor 1), with no filter around it.
#pragma once

#include <array>
#include <utility>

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
    pairRoutine = oversampling == 4   ? &Process4xPair
                  : oversampling == 1 ? &Process1xPair
                                      : &Process2xPair;
  }

  void Run(CircuitModel& model, double* samples, int count) noexcept {
    routine(*this, model, samples, count);
  }

  // The same for two channels in one call (the two of a dual-mono instance), both models in one
  // run where the model path is a wider one, one after the other on Sse2: each channel gets the
  // bits of its own Run. pair.os[0] is this oversampler; both serve the same factor, and the
  // second one's routines are not read.
  struct Pair {
    std::array<Oversampler*, 2> os;
    std::array<CircuitModel*, 2> model;
    std::array<double*, 2> samples;
  };
  using PairRoutine = void (*)(const Pair& pair, int count) noexcept;
  PairRoutine pairRoutine = &Process2xPair;
  void RunPair(const Pair& pair, int count) noexcept { pairRoutine(pair, count); }

  // The routines for the circuit model, each compiled as one flat function; on ModelPath
  // Avx2 and Avx512 they hand the call to their twins below.
  static void Process1x(Oversampler& os, CircuitModel& model, double* samples, int count) noexcept;
  static void Process2x(Oversampler& os, CircuitModel& model, double* samples, int count) noexcept;
  static void Process4x(Oversampler& os, CircuitModel& model, double* samples, int count) noexcept;
  static void Process1xPair(const Pair& pair, int count) noexcept;
  static void Process2xPair(const Pair& pair, int count) noexcept;
  static void Process4xPair(const Pair& pair, int count) noexcept;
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
  template <ModelPath P>
  static void Process1xPairOn(const Pair& pair, int count) noexcept;
  template <ModelPath P>
  static void Process2xPairOn(const Pair& pair, int count) noexcept;
  template <ModelPath P>
  static void Process4xPairOn(const Pair& pair, int count) noexcept;

  // {make(0), … make(C − 1)}.
  template <std::size_t C, class Make>
  static auto Each(Make make) noexcept {
    return [&]<int... c>(std::integer_sequence<int, c...>) {
      return std::array<decltype(make(0)), C>{make(c)...};
    }
    (std::make_integer_sequence<int, C>{});
  }

  // The half-band filters of one rate around a model run of n steps of C channels (channel c's
  // sample i at w[C·i + c]), stepped inside its passes (CircuitModel::RunPasses): each channel's
  // interpolating filter ahead of the model, its section k on sample s + 4 − k in pass s, so
  // that sample s + 1 is in w when pass s + 1 starts; its decimating one behind it, its section
  // k on sample s − 10 − k, a pass after the model's last stage gave sample s − 10. Their
  // recursions and the model's overlap in the processor. The interpolating filter takes
  // gain·in[i] for run sample 2i and zero between (zero stuffing); the decimating filter's
  // output for run sample 2i goes to out[i], plus the offset where kOffsetOut. Bank steps the
  // filters (SeparateFilters, or a bank that packs them into wider registers): TickUp steps the
  // interpolating filters, TickDown the decimating ones.
  template <std::size_t C, bool kOffsetOut, class Bank>
  struct FiltersAround {
    static constexpr int kLead = HalfBandSteps::kSections;
    static constexpr int kLeadEnd = kLead + 1;  // each section's last sample in an edge pass
    static constexpr int kTail = HalfBandSteps::kSections;
    Bank bank;
    std::array<const double*, C> in;
    double* w;
    std::array<double*, C> out;
    double gain;
    int n;

    template <class Edge>
    [[gnu::always_inline]] void Before(int s, Edge) noexcept {
      constexpr bool kEdge = Edge::value;
      const int t = s + kLead;
      std::array<double, C> x;
      for (std::size_t c = 0; c < C; ++c)
        x[c] = (t & 1) || (kEdge && t >= n) ? 0.0 : gain * in[c][t >> 1];
      bank.template TickUp<kEdge>(t, n, x,
                                  [&](int c, int i, double y) noexcept { w[C * i + c] = y; });
    }
    template <class Edge>
    [[gnu::always_inline]] void After(int s, Edge) noexcept {
      constexpr bool kEdge = Edge::value;
      const int t = s - (CircuitModel::kLastSlot + 1);
      std::array<double, C> x;
      for (std::size_t c = 0; c < C; ++c) x[c] = kEdge && (t < 0 || t >= n) ? 0.0 : w[C * t + c];
      bank.template TickDown<kEdge>(t, n, x, [&](int c, int i, double y) noexcept {
        if (!(i & 1)) out[c][i >> 1] = kOffsetOut ? y + kEpsilon : y;
      });
    }
  };

  // Each filter of the bank on its own, in the lanes of an SSE2 register (HalfBandSteps).
  template <std::size_t C>
  struct SeparateFilters {
    SeparateFilters(const std::array<HalfBandFilter*, C>& up,
                    const std::array<HalfBandFilter*, C>& down) noexcept
        : ups(Each<C>([&](int c) { return HalfBandSteps(*up[c]); })),
          downs(Each<C>([&](int c) { return HalfBandSteps(*down[c]); })) {}

    template <bool kEdge, class Emit>
    [[gnu::always_inline]] void TickUp(int t, int n, const std::array<double, C>& x,
                                       Emit&& emit) noexcept {
      Tick<kEdge>(ups, t, n, x, emit);
    }
    template <bool kEdge, class Emit>
    [[gnu::always_inline]] void TickDown(int t, int n, const std::array<double, C>& x,
                                         Emit&& emit) noexcept {
      Tick<kEdge>(downs, t, n, x, emit);
    }
    template <bool kEdge, class Emit>
    [[gnu::always_inline]] static void Tick(std::array<HalfBandSteps, C>& filters, int t, int n,
                                            const std::array<double, C>& x, Emit&& emit) noexcept {
      for (int c = 0; c < static_cast<int>(C); ++c)
        filters[c].template Tick<kEdge>(t, n, x[c],
                                        [&](int i, double y) noexcept { emit(c, i, y); });
    }

    void Store() const noexcept {
      for (const HalfBandSteps& f : ups) f.Store();
      for (const HalfBandSteps& f : downs) f.Store();
    }

    std::array<HalfBandSteps, C> ups, downs;
  };

  // The channels' model runs of n steps on w with the filter pairs up and down around them (up
  // from in, down into out), stepped by a Bank: runModels(w, n, around) runs the models' passes.
  template <std::size_t C, bool kOffsetOut, class Bank, class RunModels>
  static void RunAround(const std::array<HalfBandFilter*, C>& up,
                        const std::array<HalfBandFilter*, C>& down, std::array<const double*, C> in,
                        double gain, double* w, std::array<double*, C> out, int n,
                        RunModels&& runModels) noexcept {
    FiltersAround<C, kOffsetOut, Bank> around{Bank(up, down), in, w, out, gain, n};
    runModels(w, n, around);
    around.bank.Store();
  }

  // Factor 2: zero stuffing, two model steps per sample, keep the first of each output pair;
  // the output carries a further offset of 1e-18. C channels (os, samples) in one model run on
  // w, which holds 2·count·C doubles.
  template <std::size_t C, class Bank, class RunModels>
  static void Run2x(const std::array<Oversampler*, C>& os, const std::array<double*, C>& samples,
                    double* w, int count, RunModels&& runModels) noexcept {
    RunAround<C, true, Bank>(Each<C>([&](int c) { return &os[c]->upTo2x; }),
                             Each<C>([&](int c) { return &os[c]->downFrom2x; }),
                             Each<C>([&](int c) -> const double* { return samples[c]; }), 2.0, w,
                             samples, 2 * count, runModels);
  }

  // Factor 4: two interpolation and two decimation stages, four model steps per sample; no
  // offset at the end. The 2x ↔ 4x pair runs inside the model's run (w holds 4·count·C
  // doubles), the 2x pair over the whole call before and after it.
  template <std::size_t C, class Bank, class RunModels>
  static void Run4x(const std::array<Oversampler*, C>& os, const std::array<double*, C>& samples,
                    double* w, int count, RunModels&& runModels) noexcept {
    const std::array<double*, C> mid = Each<C>([&](int c) { return os[c]->mid; });
    for (std::size_t c = 0; c < C; ++c) {
      for (int i = 0; i < count; ++i) {
        mid[c][2 * i] = 4 * samples[c][i];
        mid[c][2 * i + 1] = 0;
      }
      os[c]->upTo2x.ProcessBlock(mid[c], 2 * count);
    }
    RunAround<C, false, Bank>(Each<C>([&](int c) { return &os[c]->upTo4x; }),
                              Each<C>([&](int c) { return &os[c]->downFrom4x; }),
                              Each<C>([&](int c) -> const double* { return mid[c]; }), 1.0, w, mid,
                              4 * count, runModels);
    for (std::size_t c = 0; c < C; ++c) {
      os[c]->downFrom2x.ProcessBlock(mid[c], 2 * count);
      for (int i = 0; i < count; ++i) samples[c][i] = mid[c][2 * i];
    }
  }

  // The same for one channel, on any model with CircuitModel's ProcessBlock and
  // ProcessBlockWith. Every filter and the model see exactly the sequence they see sample by
  // sample. Factor 1: one model step per sample, nothing around it.
  template <class Model>
  static void Run1x(Oversampler& os, Model& model, double* samples, int count) noexcept {
    (void)os;
    model.ProcessBlock(samples, count);
  }
  template <class Bank = SeparateFilters<1>, class Model>
  static void Run2x(Oversampler& os, Model& model, double* samples, int count) noexcept {
    Run2x<1, Bank>({&os}, {samples}, os.high, count, [&model](double* w, int n, auto& around) {
      model.ProcessBlockWith(w, n, around);
    });
  }
  template <class Bank = SeparateFilters<1>, class Model>
  static void Run4x(Oversampler& os, Model& model, double* samples, int count) noexcept {
    Run4x<1, Bank>({&os}, {samples}, os.high, count, [&model](double* w, int n, auto& around) {
      model.ProcessBlockWith(w, n, around);
    });
  }
};
