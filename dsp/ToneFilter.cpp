/*
 * Sets the tone filter's starting state and turns rate and pot positions into target coefficients,
 * which later glide steps approach.
 */
#include "ToneFilter.h"

#include "Bilinear.h"
#include "ToneCircuit.h"

namespace {
constexpr double kInitialRate = 176400.0;  // Hz
constexpr double kInitialPot = 0.5;
}  // namespace

void ToneFilter::Initialise() noexcept {
  for (int k = 0; k <= kOrder; ++k) {
    a[k] = 1.0;
    b[k] = 1.0;
  }
  for (double& s : z) s = 0.0;
  update = ToneUpdate::Nothing;
  // From zero, the first glide step scales all targets by the same glideRate, so the normalised
  // ratios match the design at once, up to rounding.
  for (int k = 0; k <= kOrder; ++k) {
    aGlide[k] = 0.0;
    bGlide[k] = 0.0;
  }
  low = kInitialPot;
  high = kInitialPot;
  rate = kInitialRate;
  DesignTone();
  for (double& s : z) s = 0.0;
}

void ToneFilter::DesignTone() noexcept {
  const double period = 1 / rate;
  const ToneComponents parts = MakeToneComponents(low, high);
  double d[kOrder + 1];
  double n[kOrder + 1];
  ToneCircuitPolynomials(parts, d, n);
  AccumulatorPolynomial(d, kOrder, period, aTarget);
  AccumulatorPolynomial(n, kOrder, period, bTarget);
  // At 176400 Hz this is 1/882.
  glideRate = 1 / (kGlideTime * rate);
  update = ToneUpdate::Glide;
}
