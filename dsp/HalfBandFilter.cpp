/*
 * Runs the half-band filter over blocks in place, through a routine each filter object holds as a
 * pointer. The SSE2 routine spreads every input to both branches in a scratch buffer, runs the
 * sections over it two at a time, then forms the outputs; the AVX2 one takes sample pairs and
 * hands an odd last sample to SSE2. HalfBandSteps copies the filter's histories at construction
 * and returns them in Store, so the filter must not run in between.
 */
#include "HalfBandFilter.h"

namespace {
// Allpass coefficients, stage 1 first; the same table in every filter of the oversampler.
constexpr double kBranchA[AllpassCascade::kStages] = {0.07711507983241622, 0.4820706250610472,
                                                      0.7968204713315797, 0.9412514277740471};
constexpr double kBranchB[AllpassCascade::kStages] = {0.2659685265210946, 0.6651041532634957,
                                                      0.8841015085506159, 0.9820054141886075};
}  // namespace

HalfBandFilter::HalfBandFilter() noexcept : blockRoutine(&ProcessBlockSse2) {
  UsePath(Fastest());
  for (int i = 0; i < AllpassCascade::kStages; ++i) {
    branchA.stages[i].a = kBranchA[i];
    branchB.stages[i].a = kBranchB[i];
  }
}

bool HalfBandFilter::Supports(Path path) noexcept {
  switch (path) {
    case Path::Sse2:
      return true;
    case Path::Avx2:
#if VD_HALF_BAND_AVX2
      // Fills in the processor data the next call reads; a filter built during static
      // initialization may come here before the runtime has done it.
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

HalfBandFilter::Path HalfBandFilter::Fastest() noexcept {
  return Supports(Path::Avx2) ? Path::Avx2 : Path::Sse2;
}

void HalfBandFilter::UsePath(Path path) noexcept {
#if VD_HALF_BAND_AVX2
  // A request for AVX2 on a processor without it falls through to SSE2 instead of reaching an
  // illegal instruction.
  if (path == Path::Avx2 && Supports(path)) {
    blockRoutine = &ProcessBlockAvx2;
    return;
  }
#endif
  (void)path;
  blockRoutine = &ProcessBlockSse2;
}

void HalfBandFilter::Spread(const double* x, double* r, int n) noexcept {
  const __m128d g = _mm_set1_pd(kOffset);
  for (int i = 0; i < n; ++i) _mm_store_pd(&r[2 * i], Flush(_mm_set1_pd(x[i]) + g, g));
}

void HalfBandFilter::RunSectionsSse2(double* r, int n) noexcept {
  const __m128d g = _mm_set1_pd(kOffset);
  static_assert(AllpassCascade::kStages % 2 == 0);
  for (int k = 0; k < AllpassCascade::kStages; k += 2) {
    AllpassPair first(branchA.stages[k], branchB.stages[k]);
    AllpassPair second(branchA.stages[k + 1], branchB.stages[k + 1]);
    // After this loop r holds the input of sections k + 2 and k + 3.
    for (int i = 0; i < n; ++i) {
      __m128d v = _mm_load_pd(&r[2 * i]);
      v = Flush(first.Step(v), g);
      v = Flush(second.Step(v), g);
      _mm_store_pd(&r[2 * i], v);
    }
    first.Store(branchA.stages[k], branchB.stages[k]);
    second.Store(branchA.stages[k + 1], branchB.stages[k + 1]);
  }
}

void HalfBandFilter::Combine(const double* r, double* x, int n) noexcept {
  double o = out, b = prevB;  // in locals: x may not alias them, but the compiler cannot know
  for (int i = 0; i < n; ++i) {
    // b is still branch B's output for sample i − 1. With prevB = 0.2 and r = 0.4, 0.6, 0.8, the
    // outputs are 0.3 and 0.7.
    o = (r[2 * i] + b) * 0.5;
    b = r[2 * i + 1];
    x[i] = o;
  }
  out = o;
  prevB = b;
}

void HalfBandFilter::ProcessBlockSse2(HalfBandFilter& f, double* x, int n) noexcept {
  // Two doubles per sample, so n above kMaxBlock would overrun it; the aligned loads and stores
  // need the alignment.
  alignas(32) double r[2 * kMaxBlock];
  Spread(x, r, n);
  f.RunSectionsSse2(r, n);
  f.Combine(r, x, n);
}

void HalfBandFilter::ProcessBlockAvx2(HalfBandFilter& f, double* x, int n) noexcept {
  // n = 7 gives 6: three pairs, then sample 6 alone on the state they left.
  const int paired = n & ~1;
#if VD_HALF_BAND_AVX2
  RunHalfBandPairsAvx2(f.branchA, f.branchB, f.out, f.prevB, x, paired / 2);
#else
  ProcessBlockSse2(f, x, paired);
#endif
  if (paired < n) ProcessBlockSse2(f, x + paired, n - paired);
}

HalfBandSteps::HalfBandSteps(HalfBandFilter& f) noexcept
    : filter(f), carry(), out(f.out), prevB(f.prevB) {
  for (int k = 0; k < kSections; ++k) {
    const AllpassStage& a = f.branchA.stages[k];
    const AllpassStage& b = f.branchB.stages[k];
    sec[k] = {Lanes(a.a, b.a), Lanes(a.x0, b.x0), Lanes(a.x1, b.x1), Lanes(a.y0, b.y0),
              Lanes(a.y1, b.y1)};
    x2[k] = Lanes(a.x2, b.x2);
    y2[k] = Lanes(a.y2, b.y2);
  }
}

// Call it after the last section's last sample, tick count + 2 (10 for 8 samples): samples still
// in carry are not saved.
void HalfBandSteps::Store() const noexcept {
  for (int k = 0; k < kSections; ++k) {
    AllpassStage& a = filter.branchA.stages[k];
    AllpassStage& b = filter.branchB.stages[k];
    StoreLanes(sec[k].x0, a.x0, b.x0);
    StoreLanes(sec[k].x1, a.x1, b.x1);
    StoreLanes(x2[k], a.x2, b.x2);
    StoreLanes(sec[k].y0, a.y0, b.y0);
    StoreLanes(sec[k].y1, a.y1, b.y1);
    StoreLanes(y2[k], a.y2, b.y2);
  }
  filter.out = out;
  filter.prevB = prevB;
}
