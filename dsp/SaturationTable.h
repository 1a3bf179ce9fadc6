// The saturation of an op-amp stage's pole node: the measured curve, offset to the bias point,
// read with a clamped Catmull-Rom cubic.
#pragma once

#include "Epsilon.h"
#include "SaturationCurve.h"

// The Catmull-Rom cubic between values[i] and values[i + 1] as c3·t³ + c2·t² + c1·t + c0, its
// coefficients formed from values[i − 1] … values[i + 2] by exactly the operations of Lookup.
struct SaturationCubic {
  double c3, c2, c1, c0;
};

struct SaturationTable {
  // values[i] is the pole-node output (volts around the 4.5 V bias) for the input
  // origin − i/scale. scale is the double just above 8001/8, so the 8001 points span 4 V down to
  // −3.999 V in steps of 1/1000.125 V. Inputs at or beyond clampHigh / clampLow (the inputs of
  // indices 3 and 7997 on that grid) hold values[3] and values[7997].
  double values[kSaturationCurvePoints] = {};
  // The cubic of every index whose four points lie in the table (1 ≤ i ≤ count − 3), one array
  // per coefficient (cubic3[i] is c3 of index i, and so on) so that a lookup addresses each with
  // the index alone; zero at the ends. Evaluated, they give the bits of Lookup.
  double cubic3[kSaturationCurvePoints] = {};
  double cubic2[kSaturationCurvePoints] = {};
  double cubic1[kSaturationCurvePoints] = {};
  double cubic0[kSaturationCurvePoints] = {};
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

  // Fills the table from the shared curve, forms the cubics and sets the grid constants.
  void Build() noexcept;

  // The cubic of index i from the four points around it, as Lookup forms it.
  static SaturationCubic CubicAt(const double* p) noexcept {
    const double pm = p[-1];
    const double p0 = p[0];
    const double p1 = p[1];
    const double p2 = p[2];
    const double f = pm * 0.5;
    const double g = p2 * 0.5;
    return {(p0 * 1.5 - (p1 * 1.5 + f)) + g, ((p1 * 2 - g) + pm) - p0 * 2.5, p1 * 0.5 - f, p0};
  }

  // c3·((t·t)·t) + (t·t)·c2 + c1·t + c0, summed left to right as Lookup sums it.
  template <class T>
  static T Evaluate(T c3, T c2, T c1, T c0, T t) noexcept {
    return c3 * ((t * t) * t) + (t * t) * c2 + c1 * t + c0;
  }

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
    const SaturationCubic c = CubicAt(values + i);
    return Evaluate(c.c3, c.c2, c.c1, c.c0, t);
  }
};
