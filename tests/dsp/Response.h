// Frequency responses and tolerances for the design tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace testing_support {

// |H(e^jω)| in dB of Σ b[k] z^−k / Σ a[k] z^−k at frequency hz for the sample rate rate.
inline double MagnitudeDb(const double* b, const double* a, int order, double hz, double rate) {
  const double w = 2 * std::numbers::pi * hz / rate;
  std::complex<double> num = 0.0;
  std::complex<double> den = 0.0;
  for (int k = 0; k <= order; ++k) {
    const std::complex<double> zk = std::polar(1.0, -w * k);
    num += b[k] * zk;
    den += a[k] * zk;
  }
  return 20 * std::log10(std::abs(num / den));
}

// The same for polynomials in the accumulator variable r = z⁻¹/(1 − z⁻¹).
inline double AccumulatorMagnitudeDb(const double* b, const double* a, int order, double hz,
                                     double rate) {
  const std::complex<double> zInv = std::polar(1.0, -2 * std::numbers::pi * hz / rate);
  const std::complex<double> r = zInv / (1.0 - zInv);
  std::complex<double> num = 0.0;
  std::complex<double> den = 0.0;
  std::complex<double> rk = 1.0;
  for (int k = 0; k <= order; ++k) {
    num += b[k] * rk;
    den += a[k] * rk;
    rk *= r;
  }
  return 20 * std::log10(std::abs(num / den));
}

// A coefficient agrees with its reference to about ten significant digits.
inline void ExpectRelative(double actual, double expected, double relative = 1e-9) {
  EXPECT_NEAR(actual, expected, std::fabs(expected) * relative) << "reference " << expected;
}

}  // namespace testing_support
