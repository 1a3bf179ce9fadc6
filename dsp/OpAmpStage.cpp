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

// The design solves the stage's node equations once per rate or pot move, so that the step only
// multiplies and adds. Every capacitor is a trapezoidal companion: the current from its node a to
// its node b is g·(va − vb) − s, with g = 2·C/T and the history s. A = rPole·transconductance
// is the open-loop gain, rF = rFeedback, gF = gFeedback. From the output side inwards:
//
//   vLeg:  gLeg·(vNeg − vLeg) − sLeg = vLeg/rLeg                      (cLeg into rLeg)
//   vNeg:  (vOut − vNeg)·(1/rF + gF) − sFeedback = gLeg·(vNeg − vLeg) − sLeg
//   vOut:  (vLimited − vOut)/rOut = (vOut − vNeg)·(1/rF + gF) − sFeedback
//   pole:  (1/rPole + gPole)·vPredict − sPole = transconductance·(vIn − vNeg)
//
// Five shared factors carry the solution. Each is 1 plus a product of positive values, or a sum
// of such, so none can vanish:
//   q = 1 + rLeg·gLeg        rLeg + 1/gLeg = q/gLeg, the gain leg's impedance;
//   f = 1 + rF·gF            rF ∥ 1/gF = rF/f, the feedback pair's impedance;
//   m = f·q + rF·gLeg        the denominator of vNeg;
//   r = m + rOut·gLeg·f      the denominator of vOut;
//   delta = r·(1 + rPole·gPole) + A·f·q, the denominator of the pole node's prediction.
//
// The vLeg equation gives vLeg = (gLeg·rLeg·vNeg − rLeg·sLeg)/q, so the leg draws
// (gLeg·vNeg − sLeg)/q. Putting that into the vNeg equation, times rF·q:
//   vNeg = (f·q·vOut − rF·q·sFeedback + rF·sLeg)/m.
// The vOut equation says vLimited − vOut = rOut times the same leg current; with vNeg from above:
//   vOut = (m·vLimited + rOut·rF·gLeg·sFeedback + rOut·f·sLeg)/r.
// Both together give vNeg in vLimited alone (m cancels):
//   vNeg = (f·q·vLimited − rF·q·sFeedback + (rF + rOut·f)·sLeg)/r,
// and with vLimited = vPredict the pole equation, times rPole·r, solves to
//   vPredict = (A·r·vIn + rPole·r·sPole + A·rF·q·sFeedback − A·(rF + rOut·f)·sLeg)/delta.
// The step evaluates these in the order prediction, table, vOut, vNeg, vLeg, so it uses the
// vNeg form in vOut rather than the one in vLimited. Each term is stored as a numerator and its
// denominator's reciprocal (pred…N·pred…D = …/delta, out…N·out…D = …/r, neg…N·neg…D = …/m,
// legNegN·legD = gLeg·rLeg/q), with rFeedback as the numerator beside negLegD.
//
// With an ideal op-amp (A → ∞) the gain would be 1 + Zf/Zleg, Zf = rF ∥ cFeedback and
// Zleg = rLeg + 1/(s·cLeg): in the drive stage 1 + 330000/rLeg, about 4.19 at position 0 and 101
// at position 1.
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
