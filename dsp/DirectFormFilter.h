// A fixed analogue network run as a direct-form IIR filter of order N (bilinear transform of its
// H(s), see DesignDirectForm).
#pragma once

#include <utility>

#include "Epsilon.h"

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

  double Step(double v) noexcept {
    for (int k = N; k >= 1; --k) x[k] = x[k - 1];
    x[0] = v + kEpsilon;
    for (int k = N; k >= 1; --k) y[k] = y[k - 1];
    double sum = bRev[0] * x[N];
    for (int i = 1; i <= N; ++i) sum = sum + bRev[i] * x[N - i];
    for (int i = 0; i < N; ++i) sum = sum - aRev[i] * y[N - i];
    y[0] = norm * sum;
    return y[0];
  }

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
// The operations and their order are those of DirectFormFilter::Step, so it gives the same bits;
// the histories rotate through registers instead of shifting in memory. Store writes the delay
// lines back.
template <int N>
struct DirectFormRun {
  double x[N + 1], y[N + 1], bRev[N + 1], aRev[N], norm;

  explicit DirectFormRun(const DirectFormFilter<N>& f) noexcept {
    Each<N + 1>([&](int k) {
      x[k] = f.x[k];
      y[k] = f.y[k];
      bRev[k] = f.bRev[k];
    });
    Each<N>([&](int k) { aRev[k] = f.aRev[k]; });
    norm = f.norm;
  }

  [[gnu::always_inline]] double Step(double v) noexcept {
    Each<N>([&](int i) { x[N - i] = x[N - i - 1]; });
    x[0] = v + kEpsilon;
    Each<N>([&](int i) { y[N - i] = y[N - i - 1]; });
    double sum = bRev[0] * x[N];
    Each<N>([&](int i) { sum = sum + bRev[i + 1] * x[N - i - 1]; });
    Each<N>([&](int i) { sum = sum - aRev[i] * y[N - i]; });
    y[0] = norm * sum;
    return y[0];
  }

  void Store(DirectFormFilter<N>& f) const noexcept {
    Each<N + 1>([&](int k) {
      f.x[k] = x[k];
      f.y[k] = y[k];
    });
  }

 private:
  // body(0), body(1), … body(M − 1), unrolled, so that every index is a constant.
  template <int M, class Body>
  [[gnu::always_inline]] static void Each(Body&& body) noexcept {
    [&]<int... k>(std::integer_sequence<int, k...>) { (body(k), ...); }
    (std::make_integer_sequence<int, M>{});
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
