// The two channels of a dual-mono instance in one model run, one channel per lane: the stages
// that run alone in a mono run (the high-pass stages, the fourth-order fixed filter, the blend
// network, the tone filter) take both channels' samples in the two lanes of an SSE2 register,
// and the lane pairs of a mono run (presence and drive, the two third-order fixed filters) take
// both channels' pairs in the four lanes of an AVX register: lanes 0 and 1 the first channel's
// pair, lanes 2 and 3 the second's. Every lane performs exactly the operations of its stage's
// scalar step, so each channel gets the bits of its own mono run. Included only by the units
// built for AVX2 or AVX-512 (dsp/OversamplerWide.cpp); the SSE2 routines run the channels one
// after the other.
#pragma once

#include <immintrin.h>

#include "CircuitModel.h"
#include "HalfBandQuad.h"
#include "Oversampler.h"

// Everything here has internal linkage: what the unit does not inline stays its own.
namespace {

// An AVX register from two SSE2 ones (lanes 0, 1 from low, 2, 3 from high), and back.
[[gnu::always_inline]] inline __m256d Join(__m128d low, __m128d high) noexcept {
  return _mm256_set_m128d(high, low);
}
[[gnu::always_inline]] inline void Split(__m256d v, __m128d& low, __m128d& high) noexcept {
  low = _mm256_castpd256_pd128(v);
  high = _mm256_extractf128_pd(v, 1);
}

// The lanes of a pair's second stage (1 and 3) as an immediate blend mask, or its first's.
template <int L>
constexpr int kPairLanes = L == 0 ? 0b0101 : 0b1010;

// Two OpAmpPairs in the four lanes: the step is OpAmpStep, and the saturation performs in each
// lane the operations of OpAmpPair::Saturate on its own stage's table.
struct OpAmpQuad {
  OpAmpQuad(const OpAmpPair& left, const OpAmpPair& right) noexcept
      : table{&left.stage0.table, &left.stage1.table, &right.stage0.table, &right.stage1.table},
        vIn(Join(left.vIn, right.vIn)),
        vPredict(Join(left.vPredict, right.vPredict)),
        vOut(Join(left.vOut, right.vOut)),
        vNeg(Join(left.vNeg, right.vNeg)),
        vLeg(Join(left.vLeg, right.vLeg)),
        sFeedback(Join(left.sFeedback, right.sFeedback)),
        sLeg(Join(left.sLeg, right.sLeg)),
        sPole(Join(left.sPole, right.sPole)),
        lastPos(Join(left.lastPos, right.lastPos)),
        interpolated(Join(left.interpolated, right.interpolated)),
        rFeedback(Join(left.rFeedback, right.rFeedback)),
        rLeg(Join(left.rLeg, right.rLeg)),
        gFeedback2(Join(left.gFeedback2, right.gFeedback2)),
        gLeg2(Join(left.gLeg2, right.gLeg2)),
        gPole2(Join(left.gPole2, right.gPole2)),
        predPoleN(Join(left.predPoleN, right.predPoleN)),
        predPoleD(Join(left.predPoleD, right.predPoleD)),
        predLegN(Join(left.predLegN, right.predLegN)),
        predLegD(Join(left.predLegD, right.predLegD)),
        predFbN(Join(left.predFbN, right.predFbN)),
        predFbD(Join(left.predFbD, right.predFbD)),
        predInN(Join(left.predInN, right.predInN)),
        predInD(Join(left.predInD, right.predInD)),
        outFbN(Join(left.outFbN, right.outFbN)),
        outFbD(Join(left.outFbD, right.outFbD)),
        outLegN(Join(left.outLegN, right.outLegN)),
        outLegD(Join(left.outLegD, right.outLegD)),
        outLimN(Join(left.outLimN, right.outLimN)),
        outLimD(Join(left.outLimD, right.outLimD)),
        negFbN(Join(left.negFbN, right.negFbN)),
        negFbD(Join(left.negFbD, right.negFbD)),
        negOutN(Join(left.negOutN, right.negOutN)),
        negOutD(Join(left.negOutD, right.negOutD)),
        negLegD(Join(left.negLegD, right.negLegD)),
        legNegN(Join(left.legNegN, right.legNegN)),
        legD(Join(left.legD, right.legD)),
        clampHigh(Join(left.clampHigh, right.clampHigh)),
        clampLow(Join(left.clampLow, right.clampLow)),
        highValue(Join(left.highValue, right.highValue)),
        lowValue(Join(left.lowValue, right.lowValue)),
        origin(Join(left.origin, right.origin)),
        scale(Join(left.scale, right.scale)),
        lastCubic(_mm_unpacklo_epi64(left.lastCubic, right.lastCubic)) {}

  [[gnu::always_inline]] __m256d Step(__m256d x) noexcept { return OpAmpStep(*this, x); }

  // One step of stage L of both pairs: the other stage keeps its state and node values.
  template <int L>
  [[gnu::always_inline]] __m256d StepLane(__m256d x) noexcept {
    const OpAmpQuad before = *this;
    const __m256d result = Step(x);
    constexpr int kKeep = kPairLanes<1 - L>;
    for (auto member : {&OpAmpQuad::vIn, &OpAmpQuad::vPredict, &OpAmpQuad::vOut, &OpAmpQuad::vNeg,
                        &OpAmpQuad::vLeg, &OpAmpQuad::sFeedback, &OpAmpQuad::sLeg,
                        &OpAmpQuad::sPole, &OpAmpQuad::lastPos, &OpAmpQuad::interpolated})
      this->*member = _mm256_blend_pd(this->*member, before.*member, kKeep);
    return result;
  }

  // The states, node values and lookup records into the two pairs (which then store them).
  void StoreInto(OpAmpPair& left, OpAmpPair& right) const noexcept {
    Split(vIn, left.vIn, right.vIn);
    Split(vPredict, left.vPredict, right.vPredict);
    Split(vOut, left.vOut, right.vOut);
    Split(vNeg, left.vNeg, right.vNeg);
    Split(vLeg, left.vLeg, right.vLeg);
    Split(sFeedback, left.sFeedback, right.sFeedback);
    Split(sLeg, left.sLeg, right.sLeg);
    Split(sPole, left.sPole, right.sPole);
    Split(lastPos, left.lastPos, right.lastPos);
    Split(interpolated, left.interpolated, right.interpolated);
  }

  // OpAmpPair::Saturate on four lanes.
  [[gnu::always_inline]] __m256d Saturate(__m256d prediction) noexcept {
    const __m256d v = prediction + _mm256_set1_pd(kEpsilon);
    const __m256d above = _mm256_cmp_pd(v, clampHigh, _CMP_GE_OS);
    const __m256d inside = _mm256_andnot_pd(above, _mm256_cmp_pd(v, clampLow, _CMP_GT_OS));
    const __m256d pos = (origin - v) * scale;
    const __m128i truncated = _mm256_cvttpd_epi32(pos);
#if defined(__AVX512DQ__) && defined(__AVX512VL__)
    const __m256d t = _mm256_reduce_pd(pos, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
#else
    const __m256d t = pos - _mm256_cvtepi32_pd(truncated);
#endif
    const __m128i index = _mm_min_epu32(truncated, lastCubic);
    lastPos = _mm256_blendv_pd(lastPos, pos, inside);
    interpolated = _mm256_or_pd(interpolated, inside);
    const auto i0 = static_cast<unsigned>(_mm_cvtsi128_si32(index));
    const auto i1 = static_cast<unsigned>(_mm_extract_epi32(index, 1));
    const auto i2 = static_cast<unsigned>(_mm_extract_epi32(index, 2));
    const auto i3 = static_cast<unsigned>(_mm_extract_epi32(index, 3));
    // One coefficient array of each lane's table, at the lane's index.
    auto gather = [&](const double* a0, const double* a1, const double* a2,
                      const double* a3) noexcept {
      return Join(_mm_loadh_pd(_mm_load_sd(a0 + i0), a1 + i1),
                  _mm_loadh_pd(_mm_load_sd(a2 + i2), a3 + i3));
    };
    const SaturationTable& t0 = *table[0];
    const SaturationTable& t1 = *table[1];
    const SaturationTable& t2 = *table[2];
    const SaturationTable& t3 = *table[3];
    const __m256d cubic =
        SaturationTable::Evaluate(gather(t0.cubic3, t1.cubic3, t2.cubic3, t3.cubic3),
                                  gather(t0.cubic2, t1.cubic2, t2.cubic2, t3.cubic2),
                                  gather(t0.cubic1, t1.cubic1, t2.cubic1, t3.cubic1),
                                  gather(t0.cubic0, t1.cubic0, t2.cubic0, t3.cubic0), t);
    return _mm256_blendv_pd(_mm256_blendv_pd(lowValue, highValue, above), cubic, inside);
  }

  const SaturationTable* table[4];
  __m256d vIn, vPredict, vOut, vNeg, vLeg;
  __m256d sFeedback, sLeg, sPole;
  __m256d lastPos, interpolated;
  __m256d rFeedback, rLeg, gFeedback2, gLeg2, gPole2;
  __m256d predPoleN, predPoleD, predLegN, predLegD, predFbN, predFbD, predInN, predInD;
  __m256d outFbN, outFbD, outLegN, outLegD, outLimN, outLimD;
  __m256d negFbN, negFbD, negOutN, negOutD;
  __m256d negLegD, legNegN, legD;
  __m256d clampHigh, clampLow, highValue, lowValue, origin, scale;
  __m128i lastCubic;  // each lane's last index with a cubic
};

// Two DirectFormPairs in the four lanes; the step is DirectFormStep.
template <int N>
struct DirectFormQuad {
  __m256d x[N + 1], y[N + 1], bRev[N + 1], aRev[N], norm;

  DirectFormQuad(const DirectFormPair<N>& left, const DirectFormPair<N>& right) noexcept {
    Unrolled<N + 1>([&](int k) {
      x[k] = Join(left.x[k], right.x[k]);
      y[k] = Join(left.y[k], right.y[k]);
      bRev[k] = Join(left.bRev[k], right.bRev[k]);
    });
    Unrolled<N>([&](int k) { aRev[k] = Join(left.aRev[k], right.aRev[k]); });
    norm = Join(left.norm, right.norm);
  }

  [[gnu::always_inline]] __m256d Step(__m256d v) noexcept { return DirectFormStep<N>(*this, v); }

  // One step of filter L of both pairs: the other filter keeps its delay lines.
  template <int L>
  [[gnu::always_inline]] __m256d StepLane(__m256d v) noexcept {
    const DirectFormQuad before = *this;
    const __m256d result = Step(v);
    constexpr int kKeep = kPairLanes<1 - L>;
    Unrolled<N + 1>([&](int k) {
      x[k] = _mm256_blend_pd(x[k], before.x[k], kKeep);
      y[k] = _mm256_blend_pd(y[k], before.y[k], kKeep);
    });
    return result;
  }

  void StoreInto(DirectFormPair<N>& left, DirectFormPair<N>& right) const noexcept {
    Unrolled<N + 1>([&](int k) {
      Split(x[k], left.x[k], right.x[k]);
      Split(y[k], left.y[k], right.y[k]);
    });
  }
};

// Two high-pass stages in the two lanes; the step is HighPassStep.
struct HighPassLanes {
  HighPassLanes(const HighPassStage& a, const HighPassStage& b) noexcept
      : g(Lanes(a.g, b.g)),
        r(Lanes(a.r, b.r)),
        k(Lanes(a.k, b.k)),
        hist(Lanes(a.hist, b.hist)),
        in(Lanes(a.in, b.in)),
        out(Lanes(a.out, b.out)) {}

  [[gnu::always_inline]] __m128d Step(__m128d x) noexcept { return HighPassStep(*this, x); }

  void Store(HighPassStage& a, HighPassStage& b) const noexcept {
    StoreLanes(hist, a.hist, b.hist);
    StoreLanes(in, a.in, b.in);
    StoreLanes(out, a.out, b.out);
  }

  __m128d g, r, k, hist, in, out;
};

// Two blend networks in the two lanes; the step is BlendStep.
struct BlendLanes {
  BlendLanes(const BlendNetwork& a, const BlendNetwork& b) noexcept
      : rDry(Lanes(a.rDry, b.rDry)),
        rWet(Lanes(a.rWet, b.rWet)),
        rLoad(Lanes(a.rLoad, b.rLoad)),
        gCap(Lanes(a.gCap, b.gCap)),
        level(Lanes(a.level, b.level)),
        den(Lanes(a.den, b.den)),
        gCapRDry(Lanes(a.gCapRDry, b.gCapRDry)),
        rWetGCap(Lanes(a.rWetGCap, b.rWetGCap)),
        wetDen(Lanes(a.wetDen, b.wetDen)),
        gCap2(Lanes(a.gCap2, b.gCap2)),
        hist(Lanes(a.hist, b.hist)),
        vMix(Lanes(a.vMix, b.vMix)),
        vWet(Lanes(a.vWet, b.vWet)) {}

  [[gnu::always_inline]] __m128d Step(__m128d u, __m128d d) noexcept {
    return BlendStep(*this, u, d);
  }

  void Store(BlendNetwork& a, BlendNetwork& b) const noexcept {
    StoreLanes(hist, a.hist, b.hist);
    StoreLanes(vMix, a.vMix, b.vMix);
    StoreLanes(vWet, a.vWet, b.vWet);
  }

  __m128d rDry, rWet, rLoad, gCap, level;
  __m128d den, gCapRDry, rWetGCap, wetDen, gCap2;
  __m128d hist, vMix, vWet;
};

// Two tone filters in the two lanes, as ToneRun: a pending glide runs on each filter itself, once
// per step before the filter step, and the coefficients are taken again after it.
struct ToneLanes {
  ToneLanes(ToneFilter& first, ToneFilter& second) noexcept
      : filter0(first), filter1(second), out(Lanes(first.out, second.out)) {
    z[0] = _mm_setzero_pd();
    for (int k = 1; k <= ToneFilter::kOrder; ++k) z[k] = Lanes(first.z[k], second.z[k]);
    TakeCoefficients();
  }

  [[gnu::always_inline]] void RunUpdate() noexcept {
    const bool glide0 = filter0.update == ToneUpdate::Glide;
    const bool glide1 = filter1.update == ToneUpdate::Glide;
    if (glide0 || glide1) {
      if (glide0) filter0.Glide();
      if (glide1) filter1.Glide();
      TakeCoefficients();
    }
  }

  [[gnu::always_inline]] __m128d Step(__m128d x) noexcept { return ToneStep(*this, x); }

  void Store() const noexcept {
    for (int k = 1; k <= ToneFilter::kOrder; ++k) StoreLanes(z[k], filter0.z[k], filter1.z[k]);
    StoreLanes(out, filter0.out, filter1.out);
  }

  void TakeCoefficients() noexcept {
    for (int k = 0; k <= ToneFilter::kOrder; ++k) {
      a[k] = Lanes(filter0.a[k], filter1.a[k]);
      b[k] = Lanes(filter0.b[k], filter1.b[k]);
    }
  }

  ToneFilter& filter0;
  ToneFilter& filter1;
  __m128d a[ToneFilter::kOrder + 1], b[ToneFilter::kOrder + 1], z[ToneFilter::kOrder + 1];
  __m128d out;
};

// Two models' stages over a run, as CircuitModel::MonoRun lays out one: a sample is both
// channels' values, w[2i] and w[2i + 1]; the lane pairs' four lanes take both channels' pairs.
struct StereoRun {
  using Value = __m128d;
  StereoRun(CircuitModel& a, CircuitModel& b) noexcept
      : model0(a),
        model1(b),
        gain(Lanes(a.input.value, b.input.value)),
        inHp(a.inputHighPass, b.inputHighPass),
        pre(a.preFilter, b.preFilter),
        stages(OpAmpPair(a.presenceStage, a.driveStage), OpAmpPair(b.presenceStage, b.driveStage)),
        post(DirectFormPair<3>(a.postFilterA, a.postFilterB),
             DirectFormPair<3>(b.postFilterA, b.postFilterB)),
        mix(a.blendNet, b.blendNet),
        midHp(a.midHighPass, b.midHighPass),
        tone(a.toneFilter, b.toneFilter),
        outHp(a.outputHighPass, b.outputHighPass) {}

  void Store() noexcept {
    CircuitModel& a = model0;
    CircuitModel& b = model1;
    inHp.Store(a.inputHighPass, b.inputHighPass);
    pre.Store(a.preFilter, b.preFilter);
    OpAmpPair stagesA(a.presenceStage, a.driveStage), stagesB(b.presenceStage, b.driveStage);
    stages.StoreInto(stagesA, stagesB);
    stagesA.Store();
    stagesB.Store();
    DirectFormPair<3> postA(a.postFilterA, a.postFilterB), postB(b.postFilterA, b.postFilterB);
    post.StoreInto(postA, postB);
    postA.Store(a.postFilterA, a.postFilterB);
    postB.Store(b.postFilterA, b.postFilterB);
    mix.Store(a.blendNet, b.blendNet);
    midHp.Store(a.midHighPass, b.midHighPass);
    tone.Store();
    outHp.Store(a.outputHighPass, b.outputHighPass);
  }

  static __m128d Load(const double* w, int i) noexcept { return _mm_loadu_pd(w + 2 * i); }
  static void Put(double* w, int i, __m128d v) noexcept { _mm_storeu_pd(w + 2 * i, v); }
  // Lanes 0 and 2 both channels' sample first (0 unless live), lanes 1 and 3 the first
  // stages' results of the pass before, from held.
  static __m256d PairIn(const double* w, int first, __m256d held, bool live) noexcept {
    const __m128d x = live ? _mm_loadu_pd(w + 2 * first) : _mm_setzero_pd();
    return _mm256_unpacklo_pd(_mm256_permute4x64_pd(_mm256_castpd128_pd256(x), 0x50), held);
  }
  // The second stages' results, lanes 1 and 3 of held, as sample second.
  static void PairOut(double* w, int second, __m256d held) noexcept {
    _mm_storeu_pd(w + 2 * second, _mm256_castpd256_pd128(_mm256_permute4x64_pd(held, 0x0D)));
  }

  CircuitModel& model0;
  CircuitModel& model1;
  __m128d gain;
  HighPassLanes inHp;
  DirectFormPair<4> pre;
  OpAmpQuad stages;
  DirectFormQuad<3> post;
  BlendLanes mix;
  HighPassLanes midHp;
  ToneLanes tone;
  HighPassLanes outHp;
  __m256d staged = _mm256_setzero_pd();
  __m256d postStaged = _mm256_setzero_pd();
};

// The pair's models over n samples of w (interleaved) with around's work in the passes.
template <class Around>
[[gnu::always_inline]] inline void RunStereo(const Oversampler::Pair& pair, double* w, int n,
                                             Around& around) noexcept {
  StereoRun run(*pair.model[0], *pair.model[1]);
  CircuitModel::RunPasses(run, w, n, around);
  run.Store();
}

// The pair routines at factors 1, 2 and 4: both channels in one run, interleaved in w.
inline void RunStereo1x(const Oversampler::Pair& pair, int count) noexcept {
  double w[2 * CircuitModel::kMaxBlock];
  for (int i = 0; i < count; ++i) {
    w[2 * i] = pair.samples[0][i];
    w[2 * i + 1] = pair.samples[1][i];
  }
  CircuitModel::NothingAround none;
  RunStereo(pair, w, count, none);
  for (int i = 0; i < count; ++i) {
    pair.samples[0][i] = w[2 * i];
    pair.samples[1][i] = w[2 * i + 1];
  }
}

inline void RunStereo2x(const Oversampler::Pair& pair, int count) noexcept {
  double w[2 * CircuitModel::kMaxBlock];
  Oversampler::Run2x<2, PackedFiltersStereo>(
      pair.os, pair.samples, w, count,
      [&pair](double* x, int n, auto& around) { RunStereo(pair, x, n, around); });
}

inline void RunStereo4x(const Oversampler::Pair& pair, int count) noexcept {
  double w[2 * CircuitModel::kMaxBlock];
  Oversampler::Run4x<2, PackedFiltersStereo>(
      pair.os, pair.samples, w, count,
      [&pair](double* x, int n, auto& around) { RunStereo(pair, x, n, around); });
}

}  // namespace
