// What the audio thread owns: each input channel's signal path (its model and its
// oversampler) and the settings in force. The host's other threads never touch it: their
// changes reach it through the hand-off, which it takes at the start of each block, and the
// changes the audio thread itself delivers inside a block apply at once.
//
// The restart: asked for by a Quality change, a rate change, a whole set of values, an
// activation or a bus change, it happens at the next processed sample, at the settings in force
// then. A model restarted at exactly those settings that the hand-off offers takes the
// model's place (a pointer swap); else the model restarts in place, with the same bits.
// One restart nothing can have prepared is spread instead: one that a change delivered inside
// an audio call asked for, at the same sample position as a knob change delivered there too
// (an LV2 preset through the control ports, a host's preset as parameter events at one
// point), while no restart was pending already. The model then makes the restart's steps over
// the samples after it, as many per sample as it makes model steps, with its output silent,
// and plays on from the state the restart in place would have left (about 20 ms plus 2000
// model steps later). Which restarts are spread depends on the calls alone: the same for every
// block size (the changes of one position are the same however the host cuts its blocks) and
// every thread timing.
#pragma once

#include "BypassLatch.h"
#include "CircuitModel.h"
#include "HandOff.h"
#include "Oversampler.h"
#include "Restart.h"

class Engine {
 public:
  static constexpr int kNumCachedValues = RestartTag::kValues;  // parameters 0 to 6

  // One input channel's signal path; the model is one of the instance's, swapped in and out.
  struct Channel {
    CircuitModel* circuit = nullptr;
    Oversampler oversampler;
  };

  // The settings the engine starts from (the plain values of every parameter, the footswitch,
  // the host rate), rated and at rest with a restart still asked for, so that whatever a host
  // sets before the first sample is part of it. model0, model1: the channels' models,
  // initialised.
  explicit Engine(HandOff& handOff) : mHandOff(handOff) {}
  void Start(CircuitModel* model0, CircuitModel* model1, const double* params, bool latched,
             double hostRate) noexcept;
  // The host rates the model is sound at (Hz); at any other the input passes through.
  static bool RunsAt(double hostRate) noexcept;

  // Audio thread: the hand-off's changes (nothing when its lock is held: they wait for the
  // next block), applied in order.
  void TakeHandOff() noexcept;
  // One change applied now.
  void Apply(const SettingChange& change) noexcept;
  // Audio thread: a change an audio call itself delivers, at the position of the next sample.
  void ApplyInCall(const SettingChange& change) noexcept;
  // Audio thread: one block. Reads inputs[0] only and writes the same samples to outputs[0] and
  // outputs[1], or in dual mono each input to its own output; in-place buffers are fine.
  void Process(double** inputs, double** outputs, int nFrames) noexcept;

  // The settings in force as a restart would take them; otherQuality: those of the other
  // Quality setting.
  RestartTag Tag(bool otherQuality = false) const noexcept;
  // Off: every restart is made in place (a test's way to compare both paths).
  void SetOffersEnabled(bool enabled) noexcept { mOffersEnabled = enabled; }
  // How many restarts took an offered model, and how many were made in place.
  int RestartsTaken() const noexcept { return mRestartsTaken; }
  int RestartsInPlace() const noexcept { return mRestartsInPlace; }
  int RestartsSpread() const noexcept { return mRestartsSpread; }
  // True while a spread restart is under way (the output silent).
  bool Restarting() const noexcept { return mSpreading; }

  // The views of the instance (Varno_Durnel.h).
  bool RestartPending() const noexcept { return mRestartPending; }
  const CircuitModel& Circuit(int channel) const noexcept { return *mChannel[channel].circuit; }
  CircuitModel& MutableCircuit() noexcept { return *mChannel[0].circuit; }
  const Oversampler& GetOversampler(int channel) const noexcept {
    return mChannel[channel].oversampler;
  }
  bool DualMono() const noexcept { return mDualMono; }
  double HostRate() const noexcept { return mHostRate; }
  int Oversampling() const noexcept { return mOversampling; }
  bool Bypassed() const noexcept { return mBypass; }
  bool RunsAtHostRate() const noexcept { return mRunsAtHostRate; }

  // The model restarts at its next processed sample.
  void Restart() noexcept { mRestartPending = true; }
  // Asks the hand-off for the standby: the model of the other Quality at the settings in
  // force (nothing while the input passes through, or with offers off). When the hand-off is
  // busy the wish stays, and every block asks again until it is heard.
  void AskStandby() noexcept;

 private:
  // Host samples beyond this size (volts) are garbage, not signal: they enter as 0 V, like NaN
  // and infinities, instead of overflowing the model.
  static constexpr double kMaxInput = 1e100;
  // An output beyond this size (volts, 200 dB above full scale), or not a number at all, means
  // the model has run away or holds a non-finite state.
  static constexpr double kMaxOutput = 1e10;

  void ApplyParam(int index, double value, bool latched) noexcept;
  void ApplyRate(double rate) noexcept;
  void ApplyBusInputs(int channels) noexcept;
  void ProcessSamples(double** inputs, double** outputs, int nFrames) noexcept;
  void ApplySnapshot(const SettingSnapshot& snapshot) noexcept;
  // The restart asked for: each model in use restarted at the settings in force (an offered
  // one, or in place), its oversampling routine selected.
  void FinishRestart() noexcept;
  // The restart spread: the oversamplers emptied, the designs made, the settle begun.
  void BeginSpread() noexcept;
  // Up to nFrames samples of the spread restart, silent; answers how many it took (all, or
  // those up to the one in which the restart ended).
  int RunSpread(double* out0, double* out1, int nFrames) noexcept;
  // Reads count input samples from in (NaN, infinities and garbage as 0 V) and runs them
  // through the channel in place.
  void RunChannel(Channel& channel, const double* in, double* chunk, int count) noexcept;
  // The same for both channels of dual mono in one routine call (both models in one run), each
  // with the bits of its own RunChannel.
  void RunBothChannels(const double* in0, const double* in1, double* chunk0, double* chunk1,
                       int count) noexcept;
  // The input as the model takes it: NaN, infinities and garbage as 0 V.
  static void ReadInput(const double* in, double* chunk, int count) noexcept;
  // A chunk that ran away recovers (Recover).
  void CheckOutput(Channel& channel, double* chunk, int count) noexcept;
  // After a chunk that ran away: it becomes silence and every history of the model and the
  // oversampler is cleared, so the next chunk starts from rest.
  void Recover(Channel& channel, double* chunk, int count) noexcept;
  // Every history of the channel's oversampler cleared, the current routine kept.
  void ClearOversampler(Channel& channel) noexcept;

  HandOff& mHandOff;
  HandOff::Taken mTaken;
  double mHostRate = 0.0;                      // Hz, the host rate last taken
  double mCachedValue[kNumCachedValues] = {};  // plain values of Input … Blend, index order
  bool mBypass = false;
  bool mRunsAtHostRate = true;
  bool mQuality = false;
  int mOversampling = 2;
  bool mRestartPending = false;
  bool mDualMono = false;  // two input channels, two models
  bool mOffersEnabled = true;
  int mRestartsTaken = 0;
  int mRestartsInPlace = 0;
  int mRestartsSpread = 0;
  // Since the last processed sample: a knob moved, a restart asked for, by changes delivered
  // inside an audio call.
  bool mKnobMovedHere = false;
  bool mRestartAskedHere = false;
  bool mSpreading = false;
  bool mStandbyUnheard = false;  // a standby wish still to make (unheard, or changes since)
  restart::SpreadRestart mSpread[2];
  Channel mChannel[2];
};
