#include "Varno_Durnel.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "IGraphics.h"
#include "Identity.h"
#include "Parameters.h"
#include "StateBlocks.h"

namespace {
// Pots are 0 to 10 on the panel, positions 0 to 1 in the circuit; Input is a gain as is.
constexpr double kPotScale = 10.0;
}  // namespace

Varno_Durnel::Varno_Durnel(vst::HostCallback host, const VarnoPanel* panel)
    : IPlugVST(host, kNumParams, identity::kChannelIO, identity::kNumPrograms,
               identity::kEffectName, identity::kProductName, identity::kVendorName,
               identity::kVendorVersion, identity::kUniqueID, identity::kMfrID, identity::kLatency,
               false, false, false),
      mPanel(panel) {
  mOversampling = 2;
  mCircuit.Initialise();
  // mOversampler is built with the instance: histories zero, factor 2, Process2x.

  DefineParameters(*this);
  SetStateBlocks(&StateBlocks::Get());
  MakeDefaultPreset(identity::kMakerWebDomain, 1);

  for (int i = 0; i < kNumCachedValues; ++i) mCachedValue[i] = GetParam(i)->Value();
  mBypass = GetParam(kBypass)->Value() != 0;
  mHostRate = GetSampleRate();

  // The editor is announced, not built: a host that never opens it never pays for it.
  if (mPanel) SetEditorMaker(&mPanel->maker);

  mHostRate = GetSampleRate();
  mRunsAtHostRate = IsSampleRateSupported(mHostRate);
  mQuality = false;
  mOversampling = OversamplingFor(mQuality);
  Restart();
  // The Level pot is tapered from the start, so an instance that renders before the host has
  // opened it is as loud as one that was opened.
  SetLevelSlot();
  mCircuit.RecomputeChanged();
}

Varno_Durnel::~Varno_Durnel() {
  // The window's thread must be gone before the instance it edits.
  if (IGraphics* graphics = GetGUI()) graphics->CloseWindow();
}

void Varno_Durnel::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  const double* in = inputs[0];
  double* out0 = outputs[0];
  double* out1 = outputs[1];
  if (mBypass || !mRunsAtHostRate) {
    // The flags cannot change within a block: they move only under the lock this block holds.
    for (int i = 0; i < nFrames; ++i) {
      const double sample = in[i];  // read before either output, for shared buffers
      out0[i] = sample;
      out1[i] = sample;
    }
    return;
  }
  // The routine takes up to kMaxCount samples per call; each chunk of input is read before the
  // outputs of the same indices are written, so shared input and output buffers are fine.
  double chunk[Oversampler::kMaxCount];
  for (int start = 0; start < nFrames; start += Oversampler::kMaxCount) {
    const int count = std::min(Oversampler::kMaxCount, nFrames - start);
    for (int i = 0; i < count; ++i) {
      const double sample = in[start + i];
      // A NaN, an infinity or an absurdly large sample would poison every recursion of the
      // model: it enters as 0 V. (A NaN fails the comparison.)
      chunk[i] = std::fabs(sample) <= kMaxInput ? sample : 0.0;
    }
    mOversampler.Run(mCircuit, chunk, count);
    bool sound = true;
    for (int i = 0; i < count; ++i) sound &= std::fabs(chunk[i]) <= kMaxOutput;
    if (!sound) Recover(chunk, count);
    for (int i = 0; i < count; ++i) {
      out0[start + i] = chunk[i];
      out1[start + i] = chunk[i];
    }
  }
}

void Varno_Durnel::OnParamChange(int paramIdx) {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  const bool qualityOnEntry = mQuality;

  if (paramIdx >= 0 && paramIdx < kNumCachedValues) {
    mCachedValue[paramIdx] = GetParam(paramIdx)->Value();
  } else if (paramIdx == kQuality) {
    mQuality = GetParam(kQuality)->Value() != 0;
  }

  mBypass = mFootswitch.Latched();
  ShowLamp();

  mOversampling = OversamplingFor(mQuality);
  if (mQuality != qualityOnEntry) Restart();

  mCircuit.input.Set(mCachedValue[kInput]);
  SetLevelSlot();
  mCircuit.drive.Set(mCachedValue[kDrive] / kPotScale);
  mCircuit.presence.Set(mCachedValue[kPresence] / kPotScale);
  mCircuit.low.Set(mCachedValue[kLow] / kPotScale);
  mCircuit.high.Set(mCachedValue[kHigh] / kPotScale);
  mCircuit.blend.Set(mCachedValue[kBlend] / kPotScale);
  mCircuit.RecomputeChanged();
}

void Varno_Durnel::Reset() {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  const double rate = GetSampleRate();
  if (rate == mHostRate) return;  // a NaN on either side counts as a change
  const bool ranBefore = mRunsAtHostRate;
  mHostRate = rate;
  mRunsAtHostRate = IsSampleRateSupported(rate);
  ShowLamp();
  mOversampling = OversamplingFor(mQuality);
  // Out of a pass-through, the oversampler holds what it heard before it: it starts empty.
  if (mRunsAtHostRate && !ranBefore) ClearOversampler();
  Restart();
}

void Varno_Durnel::ShowLamp() {
  if (IGraphics* graphics = GetGUI(); graphics && mPanel) mPanel->showBypass(*graphics, LampDark());
}

void Varno_Durnel::SetLevelSlot() {
  mCircuit.level.curveTaper = true;
  mCircuit.level.Set(mCachedValue[kLevel] / kPotScale);
}

int Varno_Durnel::OversamplingFor(bool quality) const {
  if (2 * mHostRate > kMaxModelRate) return 1;
  return quality && 4 * mHostRate <= kMaxModelRate ? 4 : 2;
}

void Varno_Durnel::Recover(double* chunk, int count) {
  for (int i = 0; i < count; ++i) chunk[i] = 0.0;
  mCircuit.Settle();
  ClearOversampler();
}

void Varno_Durnel::ClearOversampler() {
  mOversampler = Oversampler{};
  mOversampler.SelectRoutine(mOversampling);
}

void Varno_Durnel::OnParamsRestored() {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  Restart();
}

void Varno_Durnel::Restart() {
  // Nothing is designed for a rate the model is not sound at; the next rate it is sound at
  // restarts it.
  if (!mRunsAtHostRate) return;
  mCircuit.RecomputeAll(mOversampling * mHostRate);
  mCircuit.Settle();
  mOversampler.SelectRoutine(mOversampling);
  WarmUp();
}

void Varno_Durnel::WarmUp() {
  const double silence = 0.0;
  for (int i = 0; i < kWarmUpSteps; ++i) mCircuit.ProcessSample(&silence);
}
