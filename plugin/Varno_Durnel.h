// The VARNO DURNEL bass overdrive: the plug-in instance.
//
// One input channel in, the processed signal on both outputs. The circuit model runs at twice
// (Quality 0) or four times (Quality 1) the host rate behind the oversampler; the footswitch
// latch, not the Bypass parameter, bypasses it. The latch is the instance's own; the panel,
// built only when a host opens the editor (VarnoPanel.cpp), flips it. On a host bus of two
// input channels each channel runs through a model of its own to its own output (dual mono).
#pragma once

#include <memory>

#include "BypassLatch.h"
#include "CircuitModel.h"
#include "Identity.h"
#include "IPlugBase.h"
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
class Varno_Durnel : public IPlugBase {
 public:
  // panel: the editor a host may open, or nullptr for none.
  explicit Varno_Durnel(const VarnoPanel* panel = &kVarnoPanel);
  ~Varno_Durnel() override;

  // The instance every format's entry makes: every program slot filled. nullptr when it cannot
  // be made; nothing unwinds into a host.
  static std::unique_ptr<Varno_Durnel> Create(const VarnoPanel* panel = &kVarnoPanel);

  // Audio thread; the framework holds the lock for the whole block. Reads inputs[0] only and
  // writes the same samples to outputs[0] and outputs[1], or in dual mono each input to its
  // own output; in-place buffers are fine.
  void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) override;
  // Any thread; takes the lock (it may already be held). Caches the value, follows the
  // footswitch latch, restarts on a Quality change, maps the controls and redesigns what moved.
  void OnParamChange(int paramIdx) override;
  // Any thread; takes the lock. Re-rates the model when the host rate changed, else nothing.
  void Reset() override;
  // Any thread; takes the lock. A preset or a session restore moves every control at once: the
  // model restarts at the new settings instead of ringing from the old ones into the new.
  void OnParamsRestored() override;
  // Any thread; takes the lock. Processing switched on again where the format makes that a
  // reset: the oversampler's histories go and the model restarts, so no old audio rings on.
  void OnActivate() override;
  // Any thread; takes the lock. One input channel: the design's path; two: dual mono, the
  // second channel's model restarted with the first.
  void OnBusInputsChanged() override;

  // The host rates the model is sound at (Hz). The adapters take any other rate a host sets,
  // and there the instance passes its input through untouched, lamp dark, until a rate in the
  // range comes back and restarts the model.
  bool IsSampleRateSupported(double rate) const override {
    return rate >= identity::kMinHostRate && rate <= identity::kMaxHostRate;
  }

  // Asks for a restart. A restart is not over until the model processes its next sample:
  // every setting that arrives before then, in whatever order, is part of it, so the model
  // starts settled at the values in force at that sample, however many restarts were asked for
  // in between. Caller holds the lock.
  void Restart() { mRestartPending = true; }
  bool RestartPending() const { return mRestartPending; }

  // The footswitch's latch, which the bypass state follows; the panel's footswitch flips it.
  BypassLatch& FootswitchLatch() { return mFootswitch; }

  // Read-only views of the signal path, for inspection; the mutable one lets a test disturb it.
  // Channel 1 is the second input's model, stepped only on a bus of two inputs.
  CircuitModel& MutableCircuit() { return mChannel[0].circuit; }
  const CircuitModel& Circuit(int channel = 0) const { return mChannel[channel].circuit; }
  const Oversampler& GetOversampler(int channel = 0) const { return mChannel[channel].oversampler; }
  bool DualMono() const { return mDualMono; }
  double HostRate() const { return mHostRate; }
  int Oversampling() const { return mOversampling; }
  bool Bypassed() const { return mBypass; }
  // False while the host rate is one the model is not sound at: the input passes through.
  bool RunsAtHostRate() const { return mRunsAtHostRate; }
  // The ACTIVE lamp is lit while the effect is active: dark when bypassed or passing through.
  bool LampDark() const { return mBypass || !mRunsAtHostRate; }

 private:
  static constexpr int kNumCachedValues = 7;  // parameters 0 to 6
  static constexpr int kWarmUpSteps = 2000;
  // The highest model rate (Hz) the circuit is known to be sound at: beyond it a fast tone
  // sweep overshoots the settled levels by a few dB. A host rate at which four times would
  // exceed it (above 192 kHz) runs twice oversampled at either Quality, and one at which twice
  // would (above 384 kHz) runs the model at the host rate itself; the images that the factor
  // given up would remove are far beyond hearing there.
  static constexpr double kMaxModelRate = 768000.0;
  // Host samples beyond this size (volts) are garbage, not signal: they enter as 0 V, like NaN
  // and infinities, instead of overflowing the model.
  static constexpr double kMaxInput = 1e100;

  // One input channel's signal path.
  struct Channel {
    CircuitModel circuit;
    Oversampler oversampler;
  };

  // The lamp of an open panel from LampDark().
  void ShowLamp();
  // The slots of a model from the cached values (MapControls, Parameters.h), then the
  // redesign of what moved.
  void MapAndRedesign(CircuitModel& circuit);
  // The restart asked for: each model in use takes the cached values, is re-rated for
  // mOversampling × mHostRate with no change left flagged, takes the tone design at once and
  // comes to rest; its oversampling routine is selected and it warms up. Caller holds the lock.
  void FinishRestart();
  // 2000 model steps on a zero sample, straight into the model.
  static void WarmUp(CircuitModel& circuit);
  // 4 for Quality HI where the model rate allows it, else 2; 1 where even 2 would exceed it.
  int OversamplingFor(bool quality) const;
  // Reads count input samples from in (NaN, infinities and garbage as 0 V) and runs them
  // through the channel in place.
  void RunChannel(Channel& channel, const double* in, double* chunk, int count);
  // An output beyond this size (volts, 200 dB above full scale), or not a number at all, means
  // the model has run away or holds a non-finite state.
  static constexpr double kMaxOutput = 1e10;
  // After such a chunk: it becomes silence and every history of the model and the oversampler
  // is cleared, so the next chunk starts from rest.
  void Recover(Channel& channel, double* chunk, int count);
  // Every history of the channel's oversampler cleared, the current routine kept.
  void ClearOversampler(Channel& channel);

  double mHostRate = 0.0;                      // Hz, the host rate last taken
  double mCachedValue[kNumCachedValues] = {};  // plain values of Input … Blend, index order
  bool mBypass = false;
  bool mRunsAtHostRate = true;  // IsSampleRateSupported(mHostRate)
  bool mQuality = false;
  int mOversampling = 2;
  bool mRestartPending = false;
  bool mDualMono = false;  // two input channels, two models
  Channel mChannel[2];
  BypassLatch mFootswitch;
  const VarnoPanel* mPanel;
};
