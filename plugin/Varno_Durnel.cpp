#include "Varno_Durnel.h"

#include <memory>
#include <mutex>

#include "IEditorWindow.h"
#include "Identity.h"
#include "Parameters.h"
#include "StateBlocks.h"

namespace {

// Every model the instance swaps between its channels, the offers and the spares, each
// initialised (both saturation tables built).
std::unique_ptr<CircuitModel[]> MakeModels(int count) {
  auto models = std::make_unique<CircuitModel[]>(static_cast<std::size_t>(count));
  models[0].Initialise();
  for (int i = 1; i < count; ++i) models[i] = models[0];
  return models;
}

}  // namespace

Varno_Durnel::Varno_Durnel(const VarnoPanel* panel)
    : IPlugBase(kNumParams, identity::kChannelIO, identity::kNumPrograms, identity::kEffectName,
                identity::kProductName, identity::kVendorName, identity::kVendorVersion,
                identity::kUniqueID, identity::kMfrID, identity::kLatency, false, false, false),
      mModels(MakeModels(kModels)),
      mPanel(panel),
      mEngine(mHandOff),
      mPreparer(mHandOff, &mModels[kModels - 2], &mModels[kModels - 1]) {
  // Room for a queue's worth of changes: a host's setParameter between two blocks, on
  // whatever thread it calls from, allocates nothing.
  mStaged.reserve(HandOff::kMaxChanges);
  for (int slot = 0; slot < HandOff::kOffers; ++slot)
    mHandOff.SetOfferModels(slot, &mModels[2 + 2 * slot], &mModels[3 + 2 * slot]);

  DefineParameters(*this);
  SetStateBlocks(&StateBlocks::Get());
  MakeDefaultPreset(identity::kMakerWebDomain, 1);

  // The editor is announced, not built: a host that never opens it never pays for it.
  if (mPanel) SetEditorMaker(&mPanel->maker);

  double params[kNumParams];
  for (int i = 0; i < kNumParams; ++i) params[i] = GetParam(i)->Value();
  mMainRate = GetSampleRate();
  mMainQuality = params[kQuality] != 0;
  mLampBypass.store(GetParam(kBypass)->Value() != 0);
  mLampRuns.store(Engine::RunsAt(mMainRate));
  mEngine.Start(&mModels[0], &mModels[1], params, mLampBypass.load(), mMainRate);
}

std::unique_ptr<Varno_Durnel> Varno_Durnel::Create(const VarnoPanel* panel) {
  std::unique_ptr<Varno_Durnel> plug;
  try {
    plug = std::make_unique<Varno_Durnel>(panel);
    plug->EnsureDefaultPreset();
    // The first restart, ready for the first block.
    std::lock_guard<std::recursive_mutex> lock(plug->Mutex());
    plug->StageRestart({SettingChange::Kind::kRestored, false, 0, 0.0});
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
  mEngine.TakeHandOff();
  mEngine.Process(inputs, outputs, nFrames);
  mEngineRestartPending.store(mEngine.RestartPending(), std::memory_order_relaxed);
}

SettingChange Varno_Durnel::ParamChange(int paramIdx) const {
  const IParam* param = GetParam(paramIdx);
  return {SettingChange::Kind::kParam, mFootswitch.Latched(), paramIdx,
          param ? param->Value() : 0.0};
}

bool Varno_Durnel::AppliedInCall(const SettingChange& change) {
  if (!OnAudioThread()) return false;
  mEngine.ApplyInCall(change);
  return true;
}

void Varno_Durnel::OnParamChange(int paramIdx) {
  const SettingChange change = ParamChange(paramIdx);
  if (AppliedInCall(change)) return;
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  mLampBypass.store(change.latched);
  ShowLamp();
  const bool quality = GetParam(kQuality)->Value() != 0;
  if (quality != mMainQuality) {
    mMainQuality = quality;
    mRestartAsked = true;
  }
  Stage(change);
  Publish();
}

void Varno_Durnel::OnParamChangeUnlocked(int paramIdx) {
  const SettingChange change = ParamChange(paramIdx);
  if (AppliedInCall(change)) return;
  mLampBypass.store(change.latched);
  mHandOff.Post(&change, 1, MainSnapshot());
}

void Varno_Durnel::Reset() {
  const SettingChange change{SettingChange::Kind::kRate, false, 0, GetSampleRate()};
  if (AppliedInCall(change)) return;
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  if (!(change.value == mMainRate)) {
    mMainRate = change.value;
    mLampRuns.store(Engine::RunsAt(mMainRate));
    ShowLamp();
    mRestartAsked = true;
  }
  Stage(change);
  Publish();
}

void Varno_Durnel::OnParamsRestoring() {
  if (OnAudioThread()) return;
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  ++mBatch;
}

void Varno_Durnel::OnParamsRestored() {
  const SettingChange change{SettingChange::Kind::kRestored, false, 0, 0.0};
  if (AppliedInCall(change)) return;
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  if (mBatch > 0) --mBatch;
  StageRestart(change);
}

void Varno_Durnel::OnActivate() {
  const SettingChange change{SettingChange::Kind::kActivated, false, 0, 0.0};
  if (AppliedInCall(change)) return;
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  StageRestart(change);
}

void Varno_Durnel::OnBusInputsChanged() {
  const SettingChange change{SettingChange::Kind::kBusInputs, false, BusInputs(), 0.0};
  if (AppliedInCall(change)) return;
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  const bool dual = change.index >= 2;
  const bool wasDual = mMainBusInputs >= 2;
  mMainBusInputs = change.index;
  if (dual != wasDual) {
    StageRestart(change);
  } else {
    Stage(change);
    Publish();
  }
}

void Varno_Durnel::StageRestart(const SettingChange& change) {
  mRestartAsked = true;
  Stage(change);
  Publish();
}

void Varno_Durnel::Stage(const SettingChange& change) { mStaged.push_back(change); }

void Varno_Durnel::Publish() {
  if (mBatch > 0 || mStaged.empty()) return;
  // The model these changes restart, ready before the audio thread sees them: restarted at the
  // settings as they stand after them, which is what the audio thread's restart will take
  // unless a change made inside a block comes between (then it restarts in place).
  const bool restartAhead = mRestartAsked || mHandOff.RestartPosted() ||
                            mEngineRestartPending.load(std::memory_order_relaxed);
  // A change that restarts the model gets a model of its own even when one with the same tag
  // stands offered: the audio thread may take that one for the restart before this one.
  if (restartAhead && mOffersEnabled && Engine::RunsAt(mMainRate))
    mPreparer.Prepare(MainTag(), mRestartAsked);
  mHandOff.Post(mStaged.data(), static_cast<int>(mStaged.size()), MainSnapshot());
  mStaged.clear();
  mRestartAsked = false;
}

RestartTag Varno_Durnel::MainTag() const {
  RestartTag tag;
  for (int i = 0; i < RestartTag::kValues; ++i) tag.values[i] = GetParam(i)->Value();
  tag.oversampling = restart::OversamplingFor(GetParam(kQuality)->Value() != 0, mMainRate);
  tag.hostRate = mMainRate;
  tag.channels = mMainBusInputs >= 2 ? 2 : 1;
  return tag;
}

SettingSnapshot Varno_Durnel::MainSnapshot() const {
  SettingSnapshot snapshot;
  for (int i = 0; i < kNumParams; ++i) snapshot.params[i] = GetParam(i)->Value();
  snapshot.latched = mFootswitch.Latched();
  snapshot.hostRate = mMainRate;
  snapshot.busInputs = mMainBusInputs;
  return snapshot;
}

void Varno_Durnel::SetOffersEnabled(bool enabled) {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  mOffersEnabled = enabled;
  mEngine.SetOffersEnabled(enabled);
  mPreparer.SetStandbyEnabled(enabled);
}

void Varno_Durnel::ShowLamp() {
  if (IEditorWindow* graphics = GetGUI(); graphics && mPanel)
    mPanel->showBypass(*graphics, LampDark());
}
