// A fixed analogue network run as a direct-form IIR filter of order N (bilinear transform of its
// H(s), see DesignDirectForm).
#pragma once

#include <emmintrin.h>

#include <utility>

#include "Epsilon.h"
#include "Lanes.h"

// body(0), body(1), … body(M − 1), unrolled, so that every index is a constant.
template <int M, class Body>
[[gnu::always_inline]] inline void Unrolled(Body&& body) noexcept {
  [&]<int... k>(std::integer_sequence<int, k...>) { (body(k), ...); }
  (std::make_integer_sequence<int, M>{});
}

// One step of a direct form of order N on a filter's delay lines x, y and coefficients bRev,
// aRev, norm, held as doubles by the filter itself or by a run's locals, or as lane pairs by a
// DirectFormPair (each lane then performs exactly the scalar step on its own filter); see
// DirectFormFilter for the form. Both delay lines shift, the sum runs through the coefficients
// in memory order.
template <int N, class Filter, class T>
[[gnu::always_inline]] inline T DirectFormStep(Filter& f, T v) noexcept {
  Unrolled<N>([&](int i) { f.x[N - i] = f.x[N - i - 1]; });
  f.x[0] = v + kEpsilon;
  Unrolled<N>([&](int i) { f.y[N - i] = f.y[N - i - 1]; });
  T sum = f.bRev[0] * f.x[N];
  Unrolled<N>([&](int i) { sum = sum + f.bRev[i + 1] * f.x[N - i - 1]; });
  Unrolled<N>([&](int i) { sum = sum - f.aRev[i] * f.y[N - i]; });
  f.y[0] = f.norm * sum;
  return f.y[0];
}

template <int N>
struct DirectFormFilter {
  // y[n] = norm·(Σk bk·x[n−k] − Σk ak·y[n−k]), norm = 1/A0 of the unnormalised design; the
  // input carries the offset ε. Coefficients lie as bN … b0, aN … a1, norm, so the sum runs
  // through them in memory order, oldest input first. Volts in, volts out.
  double x[N + 1] = {};     // input history, x[0] the newest (offset included)
  double y[N + 1] = {};     // output history, y[0] the newest
  double bRev[N + 1] = {};  // bRev[i] = b(N − i)
  double aRev[N] = {};      // aRev[i] = a(N − i)
  double norm = 0.0;        // 1/A0

  double b(int k) const noexcept { return bRev[N - k]; }
  double a(int k) const noexcept { return aRev[N - k]; }

  double Step(double v) noexcept { return DirectFormStep<N>(*this, v); }

  // At rest on a constant input v: every input of the delay line is v + ε and every output the
  // filter's steady value Σb·(v + ε) / (A0 + Σa). Returns that value.
  double Rest(double v) noexcept {
    double sumB = 0.0;
    for (int i = 0; i <= N; ++i) sumB = sumB + bRev[i];
    double sumA = 1 / norm;
    for (int i = 0; i < N; ++i) sumA = sumA + aRev[i];
    const double in = v + kEpsilon;
    const double out = sumB * in / sumA;
    for (int k = 0; k <= N; ++k) {
      x[k] = in;
      y[k] = out;
    }
    return out;
  }

  void ClearHistory() noexcept {
    for (int k = 0; k <= N; ++k) {
      x[k] = 0.0;
      y[k] = 0.0;
    }
  }
};

// The step of a DirectFormFilter<N> over a run, with the delay lines and coefficients in locals.
// The step is DirectFormStep, as for the filter, so it gives the same bits; the histories rotate
// through registers instead of shifting in memory. Store writes the delay lines back.
template <int N>
struct DirectFormRun {
  double x[N + 1], y[N + 1], bRev[N + 1], aRev[N], norm;

  explicit DirectFormRun(const DirectFormFilter<N>& f) noexcept {
    Unrolled<N + 1>([&](int k) {
      x[k] = f.x[k];
      y[k] = f.y[k];
      bRev[k] = f.bRev[k];
    });
    Unrolled<N>([&](int k) { aRev[k] = f.aRev[k]; });
    norm = f.norm;
  }

  [[gnu::always_inline]] double Step(double v) noexcept { return DirectFormStep<N>(*this, v); }

  void Store(DirectFormFilter<N>& f) const noexcept {
    Unrolled<N + 1>([&](int k) {
      f.x[k] = x[k];
      f.y[k] = y[k];
    });
  }
};

// Two DirectFormFilter<N> stepped side by side over a run, one per lane of an SSE2 register:
// lane 0 belongs to the filter given first, lane 1 to the second. The step is DirectFormStep,
// so each lane gives the same bits as its filter's step. Store writes both delay lines back;
// the filters must not be stepped or redesigned in between.
template <int N>
struct DirectFormPair {
  __m128d x[N + 1], y[N + 1], bRev[N + 1], aRev[N], norm;

  DirectFormPair(const DirectFormFilter<N>& lane0, const DirectFormFilter<N>& lane1) noexcept {
    Unrolled<N + 1>([&](int k) {
      x[k] = Lanes(lane0.x[k], lane1.x[k]);
      y[k] = Lanes(lane0.y[k], lane1.y[k]);
      bRev[k] = Lanes(lane0.bRev[k], lane1.bRev[k]);
    });
    Unrolled<N>([&](int k) { aRev[k] = Lanes(lane0.aRev[k], lane1.aRev[k]); });
    norm = Lanes(lane0.norm, lane1.norm);
  }

  // One step of both filters: v holds the input of each.
  [[gnu::always_inline]] __m128d Step(__m128d v) noexcept { return DirectFormStep<N>(*this, v); }

  // One step of lane L alone: the other lane's filter keeps its delay lines.
  template <int L>
  __m128d StepLane(__m128d v) noexcept {
    const DirectFormPair before = *this;
    const __m128d result = Step(v);
    const __m128d other = OtherLane<L>();
    Unrolled<N + 1>([&](int k) {
      x[k] = SelectLanes(other, before.x[k], x[k]);
      y[k] = SelectLanes(other, before.y[k], y[k]);
    });
    return result;
  }

  void Store(DirectFormFilter<N>& lane0, DirectFormFilter<N>& lane1) const noexcept {
    Unrolled<N + 1>([&](int k) {
      StoreLanes(x[k], lane0.x[k], lane1.x[k]);
      StoreLanes(y[k], lane0.y[k], lane1.y[k]);
    });
  }
};

// Designs f from H(s) = p(s)/q(s) (p[k], q[k] belong to s^k; a missing power is 0) at the model
// rate (Hz) and clears its delay lines: b and a are the bilinear images, unnormalised, and
// norm = 1/A0.
template <int N>
void DesignDirectForm(DirectFormFilter<N>& f, const double (&p)[N + 1], const double (&q)[N + 1],
                      double rate) noexcept;

extern template void DesignDirectForm<3>(DirectFormFilter<3>&, const double (&)[4],
                                         const double (&)[4], double) noexcept;
extern template void DesignDirectForm<4>(DirectFormFilter<4>&, const double (&)[5],
                                         const double (&)[5], double) noexcept;
