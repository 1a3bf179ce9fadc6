#include "HighPassStage.h"

namespace {
constexpr double kSeriesCapacitor = 1e-6;  // farads, every high-pass stage
}  // namespace

void HighPassStage::Design(double rate, double cutoffHz, double resistance) noexcept {
  cutoff = cutoffHz;
  cap = kSeriesCapacitor;
  r = resistance;
  period = 1 / rate;
  g = 2e-6 / period;  // 2·cap/T, written as the constant so no product precedes the division
  k = 1 / (g * r + 1);
}
