// The AVX2 part of HalfBandFilter::ProcessBlockAvx2, in a unit compiled for AVX2. It defines
// RunHalfBandPairsAvx2 and nothing else with outside linkage, so no code built for AVX2 can
// stand in for a function of the other units.
#include <immintrin.h>

#include <type_traits>

#include "HalfBandFilter.h"

namespace {

// One section of both branches over sample pairs: lanes A(i), B(i), A(i + 1), B(i + 1). A
// section in z^−2 pairs sample i with i − 2, so on pairs it is a recursion of one pair:
// y(pair) = x(pair before) + a·(x(pair) − y(pair before)), each lane the scalar section's
// AllpassOutput.
struct SectionPairs {
  __m256d a;
  __m256d x;  // the last input pair
  __m256d y;  // the last output pair

  [[gnu::always_inline]] __m256d Step(__m256d v) noexcept {
    const __m256d xOld = x;
    const __m256d yOld = y;
    x = v;
    y = AllpassOutput(v, xOld, yOld, a);
    return y;
  }
};

// Lanes (older A, older B, newer A, newer B) of two history members of the sections.
__m256d Pair(double olderA, double olderB, double newerA, double newerB) noexcept {
  return _mm256_set_pd(newerB, newerA, olderB, olderA);
}

// The lanes of v into those members; a null older pair is skipped.
void StorePair(__m256d v, double* olderA, double* olderB, double& newerA, double& newerB) noexcept {
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, v);
  if (olderA) *olderA = lanes[0];
  if (olderB) *olderB = lanes[1];
  newerA = lanes[2];
  newerB = lanes[3];
}

// The step lambda below is forced inline so the section states stay in registers. GCC takes the
// attribute after the exception specification, clang (the fuzz build) before it.
#if defined(__clang__)
#define VD_ALWAYS_INLINE_NOEXCEPT __attribute__((always_inline)) noexcept
#else
#define VD_ALWAYS_INLINE_NOEXCEPT noexcept __attribute__((always_inline))
#endif

}  // namespace

void RunHalfBandPairsAvx2(AllpassCascade& branchA, AllpassCascade& branchB, double& out,
                          double& prevB, double* x, int pairs) noexcept {
  if (pairs <= 0) return;
  constexpr int kStages = AllpassCascade::kStages;
  static_assert(kStages == 4);
  const __m256d g = _mm256_set1_pd(HalfBandFilter::kOffset);
  SectionPairs s[kStages];
  for (int k = 0; k < kStages; ++k) {
    const AllpassStage& a = branchA.stages[k];
    const AllpassStage& b = branchB.stages[k];
    s[k].a = _mm256_set_pd(b.a, a.a, b.a, a.a);
    s[k].x = Pair(a.x1, b.x1, a.x0, b.x0);
    s[k].y = Pair(a.y1, b.y1, a.y0, b.y0);
  }
  __m128d branchB2 = _mm_set1_pd(prevB);  // lane 1: branch B's output of the sample before
  __m128d outputs = _mm_set1_pd(out);
  // The pair before the last gives x2 and y2: its newer sample is three samples back.
  SectionPairs before[kStages];
  // The sections are skewed: in step t, section k runs pair t − k on the output section k − 1
  // gave in step t − 1, held in carry[k]. The four sections of one step are independent, so
  // their recursions overlap; each section still sees its pairs in order, with the same inputs.
  __m256d carry[kStages + 1] = {};
  auto step = [&](const int t, auto edge) VD_ALWAYS_INLINE_NOEXCEPT {
    constexpr bool kEdge = decltype(edge)::value;
    // The last section first, so that every carry is read before it is overwritten.
#pragma GCC unroll 4
    for (int k = kStages - 1; k >= 0; --k) {
      const int p = t - k;
      if (kEdge && (p < 0 || p >= pairs)) continue;
      if (k == 0) {
        // x[2p], x[2p], x[2p + 1], x[2p + 1], plus the offset and flushed, as the SSE2 path
        // spreads them.
        const __m128d in = _mm_loadu_pd(&x[2 * p]);
        carry[0] = Flush(_mm256_permute4x64_pd(_mm256_castpd128_pd256(in), 0x50) + g, g);
      }
      if (kEdge && p == pairs - 1) before[k] = s[k];
      const __m256d v = Flush(s[k].Step(carry[k]), g);
      if (k + 1 < kStages) {
        carry[k + 1] = v;
        continue;
      }
      // out[2p] = (A(2p) + B(2p − 1))·0.5, out[2p + 1] = (A(2p + 1) + B(2p))·0.5.
      const __m128d first = _mm256_castpd256_pd128(v);     // A(2p), B(2p)
      const __m128d second = _mm256_extractf128_pd(v, 1);  // A(2p + 1), B(2p + 1)
      const __m128d branchA2 = _mm_unpacklo_pd(first, second);
      const __m128d branchBNow = _mm_unpackhi_pd(first, second);
      outputs = (branchA2 + _mm_shuffle_pd(branchB2, branchBNow, 0x1)) * 0.5;
      branchB2 = branchBNow;
      _mm_storeu_pd(&x[2 * p], outputs);
    }
  };
  // Edge steps where a section has no pair or runs the last one, every section busy between.
  const int steps = pairs + kStages - 1;
  int t = 0;
  for (; t < kStages - 1; ++t) step(t, std::true_type{});
  for (; t < pairs - 1; ++t) step(t, std::false_type{});
  for (; t < steps; ++t) step(t, std::true_type{});
  for (int k = 0; k < kStages; ++k) {
    AllpassStage& a = branchA.stages[k];
    AllpassStage& b = branchB.stages[k];
    StorePair(before[k].x, nullptr, nullptr, a.x2, b.x2);
    StorePair(before[k].y, nullptr, nullptr, a.y2, b.y2);
    StorePair(s[k].x, &a.x1, &b.x1, a.x0, b.x0);
    StorePair(s[k].y, &a.y1, &b.y1, a.y0, b.y0);
  }
  out = _mm_cvtsd_f64(_mm_unpackhi_pd(outputs, outputs));
  prevB = _mm_cvtsd_f64(_mm_unpackhi_pd(branchB2, branchB2));
}
