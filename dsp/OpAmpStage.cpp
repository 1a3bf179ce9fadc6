#include "OpAmpStage.h"

namespace {
constexpr double kTransconductance = 0.18849555921538755;   // S; open-loop gain 200000 with rPole
constexpr double kPoleResistance = 1061032.9539459692;      // ohms; pole at 15 Hz with cPole
constexpr double kPoleCapacitance = 9.999999999999999e-09;  // F, the double just below 1e-8
constexpr double kOutputResistance = 100.0;                 // ohms
constexpr double kFeedbackResistance = 330000.0;            // ohms
constexpr double kFeedbackCapacitance = 2.2e-10;            // F
constexpr double kLegPot = 100000.0;                        // ohms, wired as a variable resistor
constexpr double kLegSeries = 3300.0;                       // ohms, in series with the pot
}  // namespace

void OpAmpStage::Initialise(double legCapacitor) noexcept {
  ClearHistory();
  table.Build();
  cLeg = legCapacitor;
}

void OpAmpStage::DesignOpAmpStage(double rate, double position) noexcept {
  const double period = 1 / rate;
  transconductance = kTransconductance;
  rPole = kPoleResistance;
  cPole = kPoleCapacitance;
  rOut = kOutputResistance;
  rFeedback = kFeedbackResistance;
  cFeedback = kFeedbackCapacitance;
  rLeg = (1 - position) * kLegPot + kLegSeries;

  // Companion conductances 2·C/T; doubling a capacitance is exact, so these equal the written
  // constants 4.4e-10/T, 2e-8/T (or 2.0/T) and 1.9999999999999997e-8/T.
  gFeedback = (cFeedback * 2) / period;
  gLeg = (cLeg * 2) / period;
  gPole = (cPole * 2) / period;
  gFeedback2 = gFeedback * 2;
  gLeg2 = gLeg * 2;
  gPole2 = gPole * 2;

  const double openLoopGain = rPole * transconductance;
  const double rF = rFeedback;
  const double gF = gFeedback;
  const double q = 1 + rLeg * gLeg;                                     // gain leg
  const double f = 1 + rF * gF;                                         // feedback pair
  const double m = f * q + rF * gLeg;                                   // denominator of vNeg
  const double r = m + rOut * gLeg * f;                                 // denominator of vOut
  const double delta = r * (1 + rPole * gPole) + openLoopGain * f * q;  // of the prediction

  predInN = openLoopGain * r;
  predPoleN = rPole * r;
  predFbN = openLoopGain * rF * q;
  predLegN = -openLoopGain * (rF + rOut * f);
  const double invDelta = 1 / delta;
  predInD = predPoleD = predFbD = predLegD = invDelta;

  outLimN = m;
  outFbN = rOut * rF * gLeg;
  outLegN = rOut * f;
  const double invR = 1 / r;
  outLimD = outFbD = outLegD = invR;

  negOutN = f * q;
  negFbN = -rF * q;
  const double invM = 1 / m;
  negLegD = negFbD = negOutD = invM;

  legNegN = gLeg * rLeg;
  legD = 1 / q;
}
