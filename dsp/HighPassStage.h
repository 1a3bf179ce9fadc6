// A 1 uF series capacitor into a resistor r to ground; the output is the voltage across r.
#pragma once

#include "Epsilon.h"

// One step of a high-pass stage on its coefficients and state, held as doubles by the stage or
// as lanes by a run of two models (each lane then performs exactly the scalar step).
template <class Stage, class T>
[[gnu::always_inline]] inline T HighPassStep(Stage& s, T x) noexcept {
  s.in = x + kEpsilon;
  s.out = (s.g * s.in - s.hist) * s.r * s.k;
  s.hist = (s.in - s.out) * 2 * s.g - s.hist;
  return s.out;
}

struct HighPassStage {
  // Trapezoidal companion of the capacitor: conductance g = 2·C·rate with history current hist.
  // Node equation at the output: out/r = g·(in − out) − hist, so out = (g·in − hist)·r·k with
  // k = 1/(g·r + 1); afterwards hist ← 2·g·(in − out) − hist. Volts, ohms, siemens.
  double g = 0.0;     // S, companion conductance of the capacitor
  double r = 0.0;     // ohms, resistor to ground
  double k = 0.0;     // 1/(g·r + 1)
  double hist = 0.0;  // A, capacitor history, the only state
  double in = 0.0;    // V, last input with the offset
  double out = 0.0;   // V, last output
  // Design values; the step reads none of them.
  double cutoff = 0.0;  // Hz
  double cap = 0.0;     // F
  double period = 0.0;  // s, 1/rate

  double Step(double x) noexcept { return HighPassStep(*this, x); }

  // At rest on a constant input x: no capacitor current, so the output is 0 and the history
  // current is g·(x + ε), the value the step keeps exactly. Returns the output.
  double Rest(double x) noexcept {
    in = x + kEpsilon;
    out = 0.0;
    hist = g * in;
    return out;
  }

  // Designs the stage for the model rate (Hz): a corner of cutoffHz with the resistor
  // resistance (ohms) that gives it with 1 uF. Leaves hist alone.
  void Design(double rate, double cutoffHz, double resistance) noexcept;
};
