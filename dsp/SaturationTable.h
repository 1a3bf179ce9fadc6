// The saturation of an op-amp stage's pole node: the measured curve, offset to the bias point,
// read with a clamped Catmull-Rom cubic.
#pragma once

#include "Epsilon.h"
#include "SaturationCurve.h"

struct SaturationTable {
  // values[i] is the pole-node output (volts around the 4.5 V bias) for the input
  // origin − i/scale. scale is the double just above 8001/8, so the 8001 points span 4 V down to
  // −3.999 V in steps of 1/1000.125 V. Inputs at or beyond clampHigh / clampLow (the inputs of
  // indices 3 and 7997 on that grid) hold values[3] and values[7997].
  double values[kSaturationCurvePoints] = {};
  int count = 0;
  int clampHighIndex = 0;
  int clampLowIndex = 0;
  double clampHigh = 0.0;  // V
  double clampLow = 0.0;   // V
  double rangeHigh = 0.0;  // V, nominal ends of the input range (not read by Lookup)
  double rangeLow = 0.0;   // V
  double origin = 0.0;     // V, the input of index 0
  double scale = 0.0;      // points per volt
  // The last interpolated lookup; written only, for inspection.
  double lastPos = 0.0;
  double lastFrac = 0.0;
  int lastIndex = 0;

  // Fills the table from the shared curve and sets the grid constants.
  void Build() noexcept;

  double Lookup(double v) noexcept {
    v = v + kEpsilon;
    if (v >= clampHigh) return values[clampHighIndex];
    // Written as "not above" so that a NaN is held at the lower end instead of indexing memory.
    if (!(v > clampLow)) return values[clampLowIndex];
    const double pos = (origin - v) * scale;
    const int i = static_cast<int>(pos);
    const double t = pos - i;
    lastPos = pos;
    lastIndex = i;
    lastFrac = t;
    const double pm = values[i - 1];
    const double p0 = values[i];
    const double p1 = values[i + 1];
    const double p2 = values[i + 2];
    const double f = pm * 0.5;
    const double g = p2 * 0.5;
    return ((p0 * 1.5 - (p1 * 1.5 + f)) + g) * ((t * t) * t) +
           (t * t) * (((p1 * 2 - g) + pm) - p0 * 2.5) + (p1 * 0.5 - f) * t + p0;
  }
};
