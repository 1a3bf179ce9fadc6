// A non-inverting op-amp stage with a finite-gain, one-pole op-amp whose pole node saturates.
//
// vIn drives the + input. A transconductance feeds (vIn − vNeg) into the pole node (rPole ∥
// cPole to ground); the pole node, limited by the saturation table, drives vOut through rOut.
// rFeedback ∥ cFeedback run from vOut to vNeg; the gain leg is cLeg from vNeg to vLeg, then rLeg
// to ground. Presence: cLeg = 10 nF, gain rises with frequency. Drive: cLeg = 1 F, flat gain.
#pragma once

#include "SaturationTable.h"

// One step of an op-amp stage on its coefficients and states, held as doubles by the stage
// itself or as lane pairs by OpAmpPair (each lane then performs exactly the scalar step on its
// own stage): the pole node predicted linearly from the input and the three histories,
// saturated by the stage's Saturate, then vOut, vNeg and vLeg solved and the histories updated.
// Each term is numerator · variable · denominator factor, summed left to right.
template <class Stage, class T>
[[gnu::always_inline]] inline T OpAmpStep(Stage& s, T x) noexcept {
  s.vIn = x;
  const T prediction = s.predPoleN * s.sPole * s.predPoleD + s.predLegN * s.sLeg * s.predLegD +
                       s.predFbN * s.sFeedback * s.predFbD + s.predInN * s.vIn * s.predInD;
  const T vLimited = s.Saturate(prediction);
  s.vPredict = vLimited;
  s.vOut = s.outFbN * s.sFeedback * s.outFbD + s.outLegN * s.sLeg * s.outLegD +
           s.outLimN * vLimited * s.outLimD;
  s.vNeg = s.negFbN * s.sFeedback * s.negFbD + s.rFeedback * s.sLeg * s.negLegD +
           s.negOutN * s.vOut * s.negOutD;
  s.vLeg = s.legNegN * s.vNeg * s.legD - s.rLeg * s.sLeg * s.legD;
  s.sFeedback = (s.vOut - s.vNeg) * s.gFeedback2 - s.sFeedback;
  s.sLeg = (s.vNeg - s.vLeg) * s.gLeg2 - s.sLeg;
  s.sPole = s.gPole2 * vLimited - s.sPole;
  return s.vOut;
}

struct OpAmpStage {
  // Every capacitor is a trapezoidal companion (g = 2·C·rate, history s); the step is OpAmpStep.
  // Volts, ohms, siemens, amperes.
  double vIn = 0.0;
  double vPredict = 0.0;  // pole node: the saturated value of the last prediction
  double vOut = 0.0;
  double vNeg = 0.0;
  double vLeg = 0.0;
  double sFeedback = 0.0;  // history of cFeedback (vOut to vNeg)
  double sLeg = 0.0;       // history of cLeg (vNeg to vLeg)
  double sPole = 0.0;      // history of cPole (pole node)

  double rFeedback = 0.0, rLeg = 0.0;
  double gFeedback = 0.0, gLeg = 0.0, gPole = 0.0;
  double gFeedback2 = 0.0, gLeg2 = 0.0, gPole2 = 0.0;  // gFeedback·2 and so on, for the step
  double predPoleN = 0.0, predPoleD = 0.0;
  double predLegN = 0.0, predLegD = 0.0;
  double predFbN = 0.0, predFbD = 0.0;
  double predInN = 0.0, predInD = 0.0;
  double outFbN = 0.0, outFbD = 0.0;
  double outLegN = 0.0, outLegD = 0.0;
  double outLimN = 0.0, outLimD = 0.0;
  double negFbN = 0.0, negFbD = 0.0;
  double negOutN = 0.0, negOutD = 0.0;
  double negLegD = 0.0, legNegN = 0.0, legD = 0.0;

  // Design values, read only by DesignOpAmpStage.
  double transconductance = 0.0;  // S
  double rPole = 0.0;             // ohms
  double cPole = 0.0;             // F
  double rOut = 0.0;              // ohms
  double cFeedback = 0.0;         // F
  double cLeg = 0.0;              // F, fixed per stage by Initialise

  SaturationTable table;

  // Zeroes nodes and histories, builds the table and fixes the gain-leg capacitor (farads).
  // Coefficients come later from DesignOpAmpStage.
  void Initialise(double legCapacitor) noexcept;

  // Zeroes the node values and the histories; coefficients and the table stay.
  void ClearHistory() noexcept {
    vIn = vNeg = vOut = vLeg = vPredict = 0.0;
    sFeedback = sLeg = sPole = 0.0;
  }

  // All coefficients for the model rate (Hz) and the pot position (0..1). Leaves the
  // histories, the node values and the table untouched.
  void DesignOpAmpStage(double rate, double position) noexcept;

  double Step(double x) noexcept { return OpAmpStep(*this, x); }

  // The pole node's saturation, for OpAmpStep.
  double Saturate(double v) noexcept { return table.Lookup(v); }
};
