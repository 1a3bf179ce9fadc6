// One control as the circuit uses it: the input gain, or a pot position from 0 to 1.
#pragma once

#include <cmath>

// Audio taper of the Level pot: x is held to [0, 1], then x / (9.526315791 - 8.526315791·x).
// Maps 0 to 0, 0.5 to 0.094999999986225 and 1 to 1; the denominator stays in [1, 9.53].
inline double AudioTaper(double x) noexcept {
  if (x < 0.0) x = 0.0;
  if (x > 1.0) x = 1.0;
  return x / (9.526315791 - x * 8.526315791);
}

struct ControlSlot {
  // Moves smaller than this keep the stage on its old coefficients.
  static constexpr double kChangeThreshold = 1e-6;

  double value = 0.0;       // gain (input) or pot position (0..1)
  bool changed = false;     // value moved by more than kChangeThreshold; a recompute consumes it
  bool curveTaper = false;  // value passes through AudioTaper

  // Sets the control to x (already divided down to a position). The comparison is with the
  // previous value, so a series of small moves can drift without a flag.
  void Set(double x) noexcept {
    const double old = value;
    value = x;
    if (curveTaper) value = AudioTaper(value);
    if (std::fabs(value - old) > kChangeThreshold) changed = true;
  }

  // Reads the change flag and clears it.
  bool TestAndClear() noexcept {
    const bool was = changed;
    changed = false;
    return was;
  }
};
