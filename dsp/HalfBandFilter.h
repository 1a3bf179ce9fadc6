// Polyphase IIR half-band filter: two branches of four first-order allpass sections in z^−2,
// H(z) = ½·(A(z) + z^−1·B(z)). At its own rate f: 1 at DC, 0 at f/2, −3.01 dB at f/4, flat
// within 0.001 dB to about 0.2465·f, at least 69.1 dB down from 0.255·f to f/2.
#pragma once

#include <emmintrin.h>

#include "Epsilon.h"
#include "Lanes.h"

// One step of an allpass section in z^-2, y[n] = x[n−2] + a·(x[n] − y[n−2]), on a section's
// state held as doubles or as a lane pair (each lane then performs exactly the scalar step).
template <class Section, class T>
[[gnu::always_inline]] inline T AllpassStep(Section& s, T v) noexcept {
  const T xOld = s.x1;  // x[n−2] after the shift
  const T yOld = s.y1;  // y[n−2] after the shift
  s.x2 = xOld;
  s.x1 = s.x0;
  s.x0 = v;
  s.y2 = yOld;
  s.y1 = s.y0;
  s.y0 = xOld + (v - yOld) * s.a;
  return s.y0;
}

struct AllpassStage {
  // y[n] = x[n−2] + a·(x[n] − y[n−2])
  double a = 0.0;
  double x0 = 0.0, x1 = 0.0, x2 = 0.0;  // x0 the newest
  double y0 = 0.0, y1 = 0.0, y2 = 0.0;  // y0 the newest

  double Step(double v) noexcept { return AllpassStep(*this, v); }
};

// Two sections stepped side by side, one per lane of an SSE2 register: each lane performs
// exactly AllpassStage::Step on its own section, so it gives the same bits.
struct AllpassPair {
  __m128d a, x0, x1, x2, y0, y1, y2;

  AllpassPair(const AllpassStage& lane0, const AllpassStage& lane1) noexcept
      : a(Lanes(lane0.a, lane1.a)),
        x0(Lanes(lane0.x0, lane1.x0)),
        x1(Lanes(lane0.x1, lane1.x1)),
        x2(Lanes(lane0.x2, lane1.x2)),
        y0(Lanes(lane0.y0, lane1.y0)),
        y1(Lanes(lane0.y1, lane1.y1)),
        y2(Lanes(lane0.y2, lane1.y2)) {}

  __m128d Step(__m128d v) noexcept { return AllpassStep(*this, v); }

  void Store(AllpassStage& lane0, AllpassStage& lane1) const noexcept {
    StoreLanes(x0, lane0.x0, lane1.x0);
    StoreLanes(x1, lane0.x1, lane1.x1);
    StoreLanes(x2, lane0.x2, lane1.x2);
    StoreLanes(y0, lane0.y0, lane1.y0);
    StoreLanes(y1, lane0.y1, lane1.y1);
    StoreLanes(y2, lane0.y2, lane1.y2);
  }
};

struct AllpassCascade {
  static constexpr int kStages = 4;
  AllpassStage stages[kStages];
  int count = kStages;
};

struct HalfBandFilter {
  // The offset g is added to each branch input and passes to the output at unity DC gain;
  // r ← (r + g) − g around every section flushes values far below g to zero.
  static constexpr double kOffset = kEpsilon;

  AllpassCascade branchA;
  AllpassCascade branchB;
  double out = 0.0;    // last result
  double prevB = 0.0;  // branch B's output of the previous call

  // Sets the coefficients of both branches (stage 1 first) and zeroes every history.
  HalfBandFilter() noexcept;

  double Process(double in) noexcept {
    const double aOut = RunBranch(branchA, in);
    out = (aOut + prevB) * 0.5;
    prevB = RunBranch(branchB, in);
    return out;
  }

  // The longest run that ProcessBlock takes at once.
  static constexpr int kMaxBlock = 256;

  // n calls of Process in place, x[0] first (n ≤ kMaxBlock), with the same results and the same
  // final state. Branch A runs in lane 0 and branch B in lane 1 of one SSE2 register: both get
  // the same input and the same operations, each on its own coefficients and states. Two
  // sections at a time run over the whole run with their state held locally, so their
  // recursions overlap and bound the loop.
  void ProcessBlock(double* x, int n) noexcept {
    alignas(16) double r[2 * kMaxBlock];  // r[2i]: branch A, r[2i + 1]: branch B
    const __m128d g = _mm_set1_pd(kOffset);
    for (int i = 0; i < n; ++i) _mm_store_pd(&r[2 * i], _mm_set1_pd(x[i]) + g);
    static_assert(AllpassCascade::kStages % 2 == 0);
    for (int k = 0; k < AllpassCascade::kStages; k += 2) {
      AllpassPair first(branchA.stages[k], branchB.stages[k]);
      AllpassPair second(branchA.stages[k + 1], branchB.stages[k + 1]);
      for (int i = 0; i < n; ++i) {
        __m128d v = _mm_load_pd(&r[2 * i]);
        v = (first.Step((v + g) - g) + g) - g;
        v = (second.Step((v + g) - g) + g) - g;
        _mm_store_pd(&r[2 * i], v);
      }
      first.Store(branchA.stages[k], branchB.stages[k]);
      second.Store(branchA.stages[k + 1], branchB.stages[k + 1]);
    }
    for (int i = 0; i < n; ++i) {
      out = (r[2 * i] + prevB) * 0.5;
      prevB = r[2 * i + 1];
      x[i] = out;
    }
  }

 private:
  static double RunBranch(AllpassCascade& branch, double in) noexcept {
    double r = in + kOffset;
    for (int i = 0; i < AllpassCascade::kStages; ++i) {
      r = (r + kOffset) - kOffset;
      r = branch.stages[i].Step(r);
      r = (r + kOffset) - kOffset;
    }
    return r;
  }
};
