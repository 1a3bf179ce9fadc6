#include "CircuitModel.h"

#include <initializer_list>

namespace {
// Corner frequencies of the three high-pass stages and the resistors 1/(2π·fc·1 µF) that give
// them, stored as the exact doubles the circuit was designed with.
constexpr double kInputCorner = 7.162;                // Hz
constexpr double kInputResistor = 22222.13670649195;  // ohms
constexpr double kMidCorner = 15.0;
constexpr double kMidResistor = 10610.32953945969;
constexpr double kOutputCorner = 13.386;
constexpr double kOutputResistor = 11889.6565883681;

constexpr double kPresenceLegCap = 1e-8;  // F: gain rises with frequency
constexpr double kDriveLegCap = 1.0;      // F: shorts the leg at every audio frequency

// Cutoff placeholder of the high-pass stages until their first design.
constexpr double kUndesignedCutoff = 5.0;

// The controls' positions of a new model.
constexpr double kInitialInput = 1.0;
constexpr double kInitialPot = 0.5;
constexpr double kInitialBlend = 0.0;

// The fixed filters' H(s), derived from the component values (and checked against these
// constants) by tools/fixed/derive_fixed_filters.py.
// preFilter: bridged high-pass ladder (C1..C4 = 22 nF, R1 2.2k, R2 22k, R3 100k bridging C1..C3,
// R4 100k to ground), a deep notch near 716 Hz. p[k], q[k] belong to s^k.
constexpr double kPreNum[5] = {0.0, 0.0022, 2.34256e-6, 1.5460896e-10, 1.13379904e-13};
constexpr double kPreDen[5] = {1.0, 0.0076648, 1.08731568e-5, 3.17182624e-9, 1.13379904e-13};
// postFilterA: divider (10k, 22k) into a unity-gain Sallen-Key low-pass (22k, 22k, 10 nF,
// 470 pF) with 10k + 47 nF to ground at its middle node. DC gain 22/32.
constexpr double kPostANum[4] = {22000.0, 10.34, 0.0, 0.0};
constexpr double kPostADen[4] = {32000.0, 59.23316, 9.0421232e-4, 4.4904552e-8};
// postFilterB: bridged-T notch (22 nF, 47 nF, 6.2k, 22k) then 33k + 39k into 1 nF. DC gain 1.
constexpr double kPostBNum[4] = {1.0, 4.278e-4, 1.410376e-7, 0.0};
constexpr double kPostBDen[4] = {1.0, 1.5558e-3, 2.556988e-7, 1.01547072e-11};
}  // namespace

void CircuitModel::Initialise() noexcept {
  for (ControlSlot* slot : {&input, &level, &low, &high, &drive, &presence, &blend}) {
    slot->changed = false;
    slot->curveTaper = false;
  }
  for (HighPassStage* stage : {&inputHighPass, &midHighPass, &outputHighPass})
    stage->cutoff = kUndesignedCutoff;
  blendNet.level = 0.0;
  ClearHistories();
  presenceStage.Initialise(kPresenceLegCap);
  driveStage.Initialise(kDriveLegCap);
  toneFilter.Initialise();
  input.Set(kInitialInput);
  level.Set(kInitialPot);
  low.Set(kInitialPot);
  high.Set(kInitialPot);
  presence.Set(kInitialPot);
  blend.Set(kInitialBlend);
  drive.Set(kInitialPot);
}

void CircuitModel::DesignHighPasses(double modelRate) noexcept {
  inputHighPass.Design(modelRate, kInputCorner, kInputResistor);
  midHighPass.Design(modelRate, kMidCorner, kMidResistor);
  outputHighPass.Design(modelRate, kOutputCorner, kOutputResistor);
}

void CircuitModel::DesignBlend(double modelRate) noexcept {
  blendNet.Design(modelRate, blend.value, level.value);
}

void CircuitModel::RedesignTone(double modelRate) noexcept {
  toneFilter.rate = modelRate;
  toneFilter.low = low.value;
  toneFilter.high = high.value;
  toneFilter.DesignTone();
}

void CircuitModel::DesignFixedFilters(double modelRate) noexcept {
  DesignDirectForm(preFilter, kPreNum, kPreDen, modelRate);
  DesignDirectForm(postFilterA, kPostANum, kPostADen, modelRate);
  DesignDirectForm(postFilterB, kPostBNum, kPostBDen, modelRate);
}

void CircuitModel::Settle() noexcept {
  SettleProgress progress = BeginSettle();
  while (progress.steps > 0) SettleStep(progress);
  EndSettle(progress);
}

CircuitModel::SettleProgress CircuitModel::BeginSettle() noexcept {
  toneFilter.TakeTargets();
  const double silence = 0.0;
  SettleProgress progress;
  double w = inputHighPass.Rest(silence * input.value);
  progress.dry = w;
  progress.input = preFilter.Rest(w);
  progress.steps = static_cast<int>(kSettleTime * rate);
  presenceStage.ClearHistory();
  driveStage.ClearHistory();
  return progress;
}

void CircuitModel::EndSettle(const SettleProgress& progress) noexcept {
  double w = postFilterA.Rest(progress.driven);
  w = postFilterB.Rest(w);
  w = blendNet.Rest(w, progress.dry);
  w = midHighPass.Rest(w);
  w = toneFilter.Rest(w);
  outputHighPass.Rest(w);
}

void CircuitModel::ClearHistories() noexcept {
  for (HighPassStage* stage : {&inputHighPass, &midHighPass, &outputHighPass}) {
    stage->in = 0.0;
    stage->out = 0.0;
    stage->hist = 0.0;
  }
  blendNet.hist = 0.0;
  blendNet.vMix = 0.0;
  blendNet.vWet = 0.0;
  preFilter.ClearHistory();
  postFilterA.ClearHistory();
  postFilterB.ClearHistory();
  presenceStage.ClearHistory();
  driveStage.ClearHistory();
  for (double& s : toneFilter.z) s = 0.0;
  toneFilter.out = 0.0;
}

void CircuitModel::RecomputeAll(double modelRate) noexcept {
  rate = modelRate;
  DesignHighPasses(modelRate);
  DesignBlend(modelRate);
  driveStage.DesignOpAmpStage(modelRate, drive.value);
  presenceStage.DesignOpAmpStage(modelRate, presence.value);
  RedesignTone(modelRate);
  DesignFixedFilters(modelRate);
}

void CircuitModel::RecomputeChanged() noexcept {
  // A flagged blend leaves level's flag for a later call, and a flagged low leaves high's.
  if (blend.TestAndClear() || level.TestAndClear()) DesignBlend(rate);
  if (drive.TestAndClear()) driveStage.DesignOpAmpStage(rate, drive.value);
  if (presence.TestAndClear()) presenceStage.DesignOpAmpStage(rate, presence.value);
  if (low.TestAndClear() || high.TestAndClear()) RedesignTone(rate);
}
