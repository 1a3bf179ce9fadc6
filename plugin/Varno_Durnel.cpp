#include "Varno_Durnel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "IEditorWindow.h"
#include "Identity.h"
#include "Parameters.h"
#include "StateBlocks.h"

Varno_Durnel::Varno_Durnel(const VarnoPanel* panel)
    : IPlugBase(kNumParams, identity::kChannelIO, identity::kNumPrograms, identity::kEffectName,
                identity::kProductName, identity::kVendorName, identity::kVendorVersion,
                identity::kUniqueID, identity::kMfrID, identity::kLatency, false, false, false),
      mPanel(panel) {
  mOversampling = 2;
  for (Channel& channel : mChannel) channel.circuit.Initialise();
  // The oversamplers are built with the instance: histories zero, factor 2, Process2x.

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
  // Rated and at rest from the start (the Level pot tapered, so an instance that renders before
  // the host has opened it is as loud as one that was opened); the restart stays open for
  // whatever the host sets before the first sample.
  FinishRestart();
  Restart();
}

std::unique_ptr<Varno_Durnel> Varno_Durnel::Create(const VarnoPanel* panel) {
  std::unique_ptr<Varno_Durnel> plug;
  try {
    plug = std::make_unique<Varno_Durnel>(panel);
    plug->EnsureDefaultPreset();
  } catch (...) {
    return nullptr;
  }
  return plug;
}

Varno_Durnel::~Varno_Durnel() {
  // The window's thread must be gone before the instance it edits.
  if (IEditorWindow* graphics = GetGUI()) graphics->CloseWindow();
}

void Varno_Durnel::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  const double* in0 = inputs[0];
  const double* in1 = mDualMono ? inputs[1] : inputs[0];
  double* out0 = outputs[0];
  double* out1 = outputs[1];
  if (mBypass || !mRunsAtHostRate) {
    // The flags cannot change within a block: they move only under the lock this block holds.
    for (int i = 0; i < nFrames; ++i) {
      const double left = in0[i];  // both read before either output, for shared buffers
      const double right = in1[i];
      out0[i] = left;
      out1[i] = right;
    }
    return;
  }
  if (nFrames > 0 && mRestartPending) FinishRestart();
  // The routine takes up to kMaxCount samples per call; each chunk of input is read before the
  // outputs of the same indices are written, so shared input and output buffers are fine.
  double left[Oversampler::kMaxCount];
  double right[Oversampler::kMaxCount];
  for (int start = 0; start < nFrames; start += Oversampler::kMaxCount) {
    const int count = std::min(Oversampler::kMaxCount, nFrames - start);
    RunChannel(mChannel[0], in0 + start, left, count);
    if (mDualMono) RunChannel(mChannel[1], in1 + start, right, count);
    const double* second = mDualMono ? right : left;
    for (int i = 0; i < count; ++i) {
      out0[start + i] = left[i];
      out1[start + i] = second[i];
    }
  }
}

void Varno_Durnel::RunChannel(Channel& channel, const double* in, double* chunk, int count) {
  for (int i = 0; i < count; ++i) {
    const double sample = in[i];
    // A NaN, an infinity or an absurdly large sample would poison every recursion of the
    // model: it enters as 0 V. (A NaN fails the comparison.)
    chunk[i] = std::fabs(sample) <= kMaxInput ? sample : 0.0;
  }
  channel.oversampler.Run(channel.circuit, chunk, count);
  bool sound = true;
  for (int i = 0; i < count; ++i) sound &= std::fabs(chunk[i]) <= kMaxOutput;
  if (!sound) Recover(channel, chunk, count);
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

  MapAndRedesign(mChannel[0].circuit);
  if (mDualMono) MapAndRedesign(mChannel[1].circuit);
}

void Varno_Durnel::MapAndRedesign(CircuitModel& circuit) {
  MapControls(mCachedValue, circuit);
  circuit.RecomputeChanged();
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
  // Out of a pass-through, the oversamplers hold what they heard before it: they start empty.
  if (mRunsAtHostRate && !ranBefore) {
    for (Channel& channel : mChannel) ClearOversampler(channel);
  }
  // While the input passes through the restart stays pending: the next rate the model is sound
  // at finishes it at its first processed sample.
  Restart();
}

void Varno_Durnel::ShowLamp() {
  if (IEditorWindow* graphics = GetGUI(); graphics && mPanel)
    mPanel->showBypass(*graphics, LampDark());
}

int Varno_Durnel::OversamplingFor(bool quality) const {
  if (2 * mHostRate > kMaxModelRate) return 1;
  return quality && 4 * mHostRate <= kMaxModelRate ? 4 : 2;
}

void Varno_Durnel::Recover(Channel& channel, double* chunk, int count) {
  for (int i = 0; i < count; ++i) chunk[i] = 0.0;
  channel.circuit.Settle();
  ClearOversampler(channel);
}

void Varno_Durnel::ClearOversampler(Channel& channel) {
  channel.oversampler = Oversampler{};
  channel.oversampler.SelectRoutine(mOversampling);
}

void Varno_Durnel::OnParamsRestored() {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  Restart();
}

void Varno_Durnel::OnActivate() {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  for (Channel& channel : mChannel) ClearOversampler(channel);
  Restart();
}

void Varno_Durnel::OnBusInputsChanged() {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  const bool dual = BusInputs() >= 2;
  if (dual == mDualMono) return;
  mDualMono = dual;
  // The second model starts from the restart, with histories of its own.
  ClearOversampler(mChannel[1]);
  Restart();
}

void Varno_Durnel::FinishRestart() {
  mRestartPending = false;
  for (int c = 0; c < (mDualMono ? 2 : 1); ++c) {
    CircuitModel& circuit = mChannel[c].circuit;
    MapAndRedesign(circuit);
    // Everything is designed below: no flag may carry a stale change past the restart.
    for (ControlSlot* slot : {&circuit.input, &circuit.level, &circuit.low, &circuit.high,
                              &circuit.drive, &circuit.presence, &circuit.blend}) {
      slot->changed = false;
    }
    circuit.RecomputeAll(mOversampling * mHostRate);
    circuit.Settle();
    mChannel[c].oversampler.SelectRoutine(mOversampling);
    WarmUp(circuit);
  }
}

void Varno_Durnel::WarmUp(CircuitModel& circuit) {
  const double silence = 0.0;
  for (int i = 0; i < kWarmUpSteps; ++i) circuit.ProcessSample(&silence);
}
