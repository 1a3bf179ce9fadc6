// The VARNO DURNEL bass overdrive: the plug-in instance.
//
// One input channel in, the processed signal on both outputs. The circuit model runs at twice
// (Quality 0) or four times (Quality 1) the host rate behind the oversampler; the footswitch
// latch, not the Bypass parameter, bypasses it. The latch is the instance's own; the panel,
// built only when a host opens the editor (VarnoPanel.cpp), flips it. On a host bus of two
// input channels each channel runs through a model of its own to its own output (dual mono).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "BypassLatch.h"
#include "CircuitModel.h"
#include "Engine.h"
#include "HandOff.h"
#include "Identity.h"
#include "IPlugBase.h"
#include "ModelPreparer.h"
#include "Oversampler.h"

// The panel the instance opens, from VarnoPanel.cpp (library vd_plugin): its maker, and how the
// ACTIVE lamp shows the bypass state. The instance reaches it only through this record, so a
// binary built without it (the LV2 plug-in, whose panel is a binary of its own) links no window
// or bitmap code.
struct VarnoPanel {
  IEditorMaker maker;
  void (*showBypass)(IEditorWindow& graphics, bool bypassed);
};
extern const VarnoPanel kVarnoPanel;

// The instance knows no host format: each format's adapter holds one and drives it through the
// core's calls.
//
// Threads: the signal path belongs to the audio thread (Engine). A hook called by another
// thread, under the instance lock, records its change; at the end of the call the changes go
// to the hand-off, with a model restarted ahead of time when they restart the model, and the
// audio thread takes them at the start of its next block. A hook called on the audio thread
// inside a block (a parameter change a VST 3 or CLAP host delivers within a process call, an
// LV2 port) applies at once. The audio thread takes no lock and waits for no thread.
class Varno_Durnel : public IPlugBase {
 public:
  // panel: the editor a host may open, or nullptr for none.
  explicit Varno_Durnel(const VarnoPanel* panel = &kVarnoPanel);
  ~Varno_Durnel() override;

  // The instance every format's entry makes: every program slot filled, the first restart
  // prepared. nullptr when it cannot be made; nothing unwinds into a host.
  static std::unique_ptr<Varno_Durnel> Create(const VarnoPanel* panel = &kVarnoPanel);

  // Audio thread, no lock. Takes the hand-off, then runs the block: reads inputs[0] only and
  // writes the same samples to outputs[0] and outputs[1], or in dual mono each input to its
  // own output; in-place buffers are fine.
  void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) override;
  // The hand-off taken as the audio thread enters a call, before the changes the call itself
  // delivers.
  void OnAudioCall() override { mEngine.TakeHandOff(); }
  // Parameter paramIdx took a new value: cached, the footswitch latch followed, the controls
  // mapped and what moved redesigned; a Quality change restarts the model.
  void OnParamChange(int paramIdx) override;
  // From a thread that could not take the lock at once: the change goes to the hand-off alone
  // (no model is prepared for it; a Quality change then restarts on the audio thread).
  void OnParamChangeUnlocked(int paramIdx) override;
  // Re-rates the model when the host rate changed, else nothing.
  void Reset() override;
  // A preset or a session restore moves every control at once: the model restarts at the new
  // settings instead of ringing from the old ones into the new. The changes in between reach
  // the audio thread together, with the restarted model.
  void OnParamsRestoring() override;
  void OnParamsRestored() override;
  // Processing switched on again where the format makes that a reset: the oversampler's
  // histories go and the model restarts, so no old audio rings on.
  void OnActivate() override;
  // One input channel: the design's path; two: dual mono, the second channel's model restarted
  // with the first.
  void OnBusInputsChanged() override;

  // The host rates the model is sound at (Hz). The adapters take any other rate a host sets,
  // and there the instance passes its input through untouched, lamp dark, until a rate in the
  // range comes back and restarts the model.
  bool IsSampleRateSupported(double rate) const override { return Engine::RunsAt(rate); }

  // The changes other threads handed off, applied to the signal path now: the audio thread
  // does this at the start of every block; a caller that inspects the signal path while no
  // block runs (a test) does it before looking.
  void TakeHandOff() { mEngine.TakeHandOff(); }

  // The footswitch's latch, which the bypass state follows; the panel's footswitch flips it.
  BypassLatch& FootswitchLatch() { return mFootswitch; }

  // Read-only views of the signal path, for inspection while no block runs; the mutable one
  // lets a test disturb it. Channel 1 is the second input's model, stepped only on a bus of two
  // inputs.
  CircuitModel& MutableCircuit() { return mEngine.MutableCircuit(); }
  const CircuitModel& Circuit(int channel = 0) const { return mEngine.Circuit(channel); }
  const Oversampler& GetOversampler(int channel = 0) const {
    return mEngine.GetOversampler(channel);
  }
  bool RestartPending() const { return mEngine.RestartPending(); }
  bool DualMono() const { return mEngine.DualMono(); }
  double HostRate() const { return mEngine.HostRate(); }
  int Oversampling() const { return mEngine.Oversampling(); }
  bool Bypassed() const { return mEngine.Bypassed(); }
  // False while the host rate is one the model is not sound at: the input passes through.
  bool RunsAtHostRate() const { return mEngine.RunsAtHostRate(); }
  // The ACTIVE lamp is lit while the effect is active: dark when bypassed or passing through.
  // Any thread: it follows the settings as the instance's other threads made them.
  bool LampDark() const { return mLampBypass.load() || !mLampRuns.load(); }

  // For tests: with offers off every restart is made on the audio thread in place; the counts
  // say which way the restarts went.
  void SetOffersEnabled(bool enabled);
  int RestartsTaken() const { return mEngine.RestartsTaken(); }
  int RestartsSpread() const { return mEngine.RestartsSpread(); }
  bool Restarting() const { return mEngine.Restarting(); }
  // Whether the model of the other Quality at the settings in force stands offered (while no
  // block runs).
  bool StandbyOffered() { return mPreparer.Offered(mEngine.Tag(true)); }
  int RestartsInPlace() const { return mEngine.RestartsInPlace(); }

 private:
  // Models: two for the channels in use, two for each offer slot, two spares.
  static constexpr int kModels = 2 + 2 * HandOff::kOffers + 2;

  // The lamp of an open panel from LampDark().
  void ShowLamp();
  // The change OnParamChange reports for parameter paramIdx, as it stands now.
  SettingChange ParamChange(int paramIdx) const;
  // On the audio thread inside a call: the change applied to the signal path, true.
  bool AppliedInCall(const SettingChange& change);
  // A change made on a thread other than the audio thread, kept until Publish; StageRestart
  // for one that restarts the model, then published.
  void Stage(const SettingChange& change);
  void StageRestart(const SettingChange& change);
  // The staged changes to the hand-off, after the model they restart is offered. Nothing while
  // a whole set of values is being applied (OnParamsRestoring to OnParamsRestored).
  void Publish();
  // The settings the other threads made, as a restart takes them and as a snapshot.
  RestartTag MainTag() const;
  SettingSnapshot MainSnapshot() const;

  std::unique_ptr<CircuitModel[]> mModels;
  BypassLatch mFootswitch;
  const VarnoPanel* mPanel;
  HandOff mHandOff;
  Engine mEngine;
  // The other threads' side, under the instance lock.
  std::vector<SettingChange> mStaged;
  int mBatch = 0;
  bool mRestartAsked = false;
  // (Atomic: the snapshot of a change posted without the lock reads them.)
  std::atomic<double> mMainRate{0.0};
  std::atomic<int> mMainBusInputs{1};
  bool mMainQuality = false;
  bool mOffersEnabled = true;
  std::atomic<bool> mLampBypass{false};
  std::atomic<bool> mLampRuns{true};
  // Whether the audio thread's model has a restart still to make, as it last said.
  std::atomic<bool> mEngineRestartPending{true};
  ModelPreparer mPreparer;  // last: its thread goes first
};
