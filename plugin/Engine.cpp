#include "Engine.h"

#include <algorithm>
#include <cmath>

#include "Identity.h"
#include "Parameters.h"

void Engine::Start(CircuitModel* model0, CircuitModel* model1, const double* params, bool latched,
                   double hostRate) noexcept {
  mChannel[0].circuit = model0;
  mChannel[1].circuit = model1;
  for (int i = 0; i < kNumCachedValues; ++i) mCachedValue[i] = params[i];
  mBypass = latched;
  mHostRate = hostRate;
  mRunsAtHostRate = RunsAt(hostRate);
  mQuality = false;
  mOversampling = restart::OversamplingFor(mQuality, mHostRate);
  // Rated and at rest from the start (the Level pot tapered, so an instance that renders before
  // the host has opened it is as loud as one that was opened); the restart stays open for
  // whatever the host sets before the first sample.
  const bool offers = mOffersEnabled;
  mOffersEnabled = false;
  FinishRestart();
  mOffersEnabled = offers;
  mRestartsInPlace = 0;
  Restart();
}

bool Engine::RunsAt(double hostRate) noexcept {
  return hostRate >= identity::kMinHostRate && hostRate <= identity::kMaxHostRate;
}

RestartTag Engine::Tag(bool otherQuality) const noexcept {
  RestartTag tag;
  for (int i = 0; i < kNumCachedValues; ++i) tag.values[i] = mCachedValue[i];
  tag.oversampling = restart::OversamplingFor(mQuality != otherQuality, mHostRate);
  tag.hostRate = mHostRate;
  tag.channels = mDualMono ? 2 : 1;
  return tag;
}

void Engine::TakeHandOff() noexcept {
  if (!mHandOff.TakeChanges(mTaken)) return;
  if (mTaken.snapshotTaken) ApplySnapshot(mTaken.snapshot);
  for (int i = 0; i < mTaken.count; ++i) Apply(mTaken.changes[i]);
  if (mTaken.snapshotTaken || mTaken.count > 0) AskStandby();
}

void Engine::AskStandby() noexcept {
  mStandbyUnheard = mOffersEnabled && mRunsAtHostRate && !mHandOff.WantStandby(Tag(true));
}

void Engine::Apply(const SettingChange& change) noexcept {
  switch (change.kind) {
    case SettingChange::Kind::kParam:
      ApplyParam(change.index, change.value, change.latched);
      break;
    case SettingChange::Kind::kRate:
      ApplyRate(change.value);
      break;
    case SettingChange::Kind::kRestored:
      Restart();
      break;
    case SettingChange::Kind::kActivated:
      // Processing switched on again where the format makes that a reset: the oversampler's
      // histories go and the model restarts, so no old audio rings on.
      for (Channel& channel : mChannel) ClearOversampler(channel);
      Restart();
      break;
    case SettingChange::Kind::kBusInputs:
      ApplyBusInputs(change.index);
      break;
  }
}

void Engine::ApplyInCall(const SettingChange& change) noexcept {
  if (change.kind == SettingChange::Kind::kParam && change.index >= 0 &&
      change.index < kNumCachedValues && !(change.value == mCachedValue[change.index])) {
    mKnobMovedHere = true;
  }
  const bool wasPending = mRestartPending;
  Apply(change);
  if (mRestartPending && !wasPending) mRestartAskedHere = true;
  // The standby for these settings is asked for once, after the block.
  mStandbyUnheard = true;
}

void Engine::ApplySnapshot(const SettingSnapshot& snapshot) noexcept {
  if (snapshot.activated) Apply({SettingChange::Kind::kActivated, false, 0, 0.0});
  ApplyRate(snapshot.hostRate);
  ApplyBusInputs(snapshot.busInputs);
  for (int i = 0; i < kNumParams; ++i) ApplyParam(i, snapshot.params[i], snapshot.latched);
  if (snapshot.restored) Restart();
}

void Engine::ApplyParam(int index, double value, bool latched) noexcept {
  const bool qualityOnEntry = mQuality;
  if (index >= 0 && index < kNumCachedValues) {
    mCachedValue[index] = value;
  } else if (index == kQuality) {
    mQuality = value != 0;
  }
  mBypass = latched;
  mOversampling = restart::OversamplingFor(mQuality, mHostRate);
  if (mQuality != qualityOnEntry) Restart();
  restart::MapAndRedesign(mCachedValue, *mChannel[0].circuit);
  if (mDualMono) restart::MapAndRedesign(mCachedValue, *mChannel[1].circuit);
}

void Engine::ApplyRate(double rate) noexcept {
  if (rate == mHostRate) return;  // a NaN on either side counts as a change
  const bool ranBefore = mRunsAtHostRate;
  mHostRate = rate;
  mRunsAtHostRate = RunsAt(rate);
  mOversampling = restart::OversamplingFor(mQuality, mHostRate);
  // Out of a pass-through, the oversamplers hold what they heard before it: they start empty.
  if (mRunsAtHostRate && !ranBefore) {
    for (Channel& channel : mChannel) ClearOversampler(channel);
  }
  // While the input passes through the restart stays pending: the next rate the model is sound
  // at finishes it at its first processed sample.
  Restart();
}

void Engine::ApplyBusInputs(int channels) noexcept {
  const bool dual = channels >= 2;
  if (dual == mDualMono) return;
  mDualMono = dual;
  // The second model starts from the restart, with histories of its own.
  ClearOversampler(mChannel[1]);
  Restart();
}

void Engine::Process(double** inputs, double** outputs, int nFrames) noexcept {
  if (nFrames > 0) {
    ProcessSamples(inputs, outputs, nFrames);
    if (mStandbyUnheard) AskStandby();  // a wish not heard yet, or settings moved in the call
    // The samples went by: later changes come at another position.
    mKnobMovedHere = false;
    mRestartAskedHere = false;
  }
}

void Engine::ProcessSamples(double** inputs, double** outputs, int nFrames) noexcept {
  const double* in0 = inputs[0];
  const double* in1 = mDualMono ? inputs[1] : inputs[0];
  double* out0 = outputs[0];
  double* out1 = outputs[1];
  if (mBypass || !mRunsAtHostRate) {
    for (int i = 0; i < nFrames; ++i) {
      const double left = in0[i];  // both read before either output, for shared buffers
      const double right = in1[i];
      out0[i] = left;
      out1[i] = right;
    }
    return;
  }
  if (mRestartPending) FinishRestart();
  const int spread = mSpreading ? RunSpread(out0, out1, nFrames) : 0;
  // The routine takes up to MaxCount samples per call (a whole run of the model); each chunk of
  // input is read before the outputs of the same indices are written, so shared input and
  // output buffers are fine.
  double left[Oversampler::kMaxCount];
  double right[Oversampler::kMaxCount];
  const int most = mChannel[0].oversampler.MaxCount();
  for (int start = spread; start < nFrames; start += most) {
    const int count = std::min(most, nFrames - start);
    if (mDualMono) {
      RunBothChannels(in0 + start, in1 + start, left, right, count);
    } else {
      RunChannel(mChannel[0], in0 + start, left, count);
    }
    const double* second = mDualMono ? right : left;
    for (int i = 0; i < count; ++i) {
      out0[start + i] = left[i];
      out1[start + i] = second[i];
    }
  }
}

void Engine::RunChannel(Channel& channel, const double* in, double* chunk, int count) noexcept {
  ReadInput(in, chunk, count);
  channel.oversampler.Run(*channel.circuit, chunk, count);
  CheckOutput(channel, chunk, count);
}

void Engine::RunBothChannels(const double* in0, const double* in1, double* chunk0, double* chunk1,
                             int count) noexcept {
  ReadInput(in0, chunk0, count);
  ReadInput(in1, chunk1, count);
  Channel& first = mChannel[0];
  Channel& second = mChannel[1];
  first.oversampler.RunPair({{&first.oversampler, &second.oversampler},
                             {first.circuit, second.circuit},
                             {chunk0, chunk1}},
                            count);
  CheckOutput(first, chunk0, count);
  CheckOutput(second, chunk1, count);
}

void Engine::ReadInput(const double* in, double* chunk, int count) noexcept {
  for (int i = 0; i < count; ++i) {
    const double sample = in[i];
    // A NaN, an infinity or an absurdly large sample would poison every recursion of the
    // model: it enters as 0 V. (A NaN fails the comparison.)
    chunk[i] = std::fabs(sample) <= kMaxInput ? sample : 0.0;
  }
}

void Engine::CheckOutput(Channel& channel, double* chunk, int count) noexcept {
  bool sound = true;
  for (int i = 0; i < count; ++i) sound &= std::fabs(chunk[i]) <= kMaxOutput;
  if (!sound) Recover(channel, chunk, count);
}

void Engine::Recover(Channel& channel, double* chunk, int count) noexcept {
  for (int i = 0; i < count; ++i) chunk[i] = 0.0;
  channel.circuit->Settle();
  ClearOversampler(channel);
}

void Engine::ClearOversampler(Channel& channel) noexcept {
  channel.oversampler = Oversampler{};
  channel.oversampler.SelectRoutine(mOversampling);
}

void Engine::FinishRestart() noexcept {
  mRestartPending = false;
  mSpreading = false;
  if (mRestartAskedHere && mKnobMovedHere) {
    BeginSpread();
    return;
  }
  const RestartTag tag = Tag();
  CircuitModel* models[2] = {mChannel[0].circuit, mChannel[1].circuit};
  if (mOffersEnabled && mHandOff.TakeOffer(tag, models)) {
    mChannel[0].circuit = models[0];
    mChannel[1].circuit = models[1];
    ++mRestartsTaken;
  } else {
    for (int c = 0; c < tag.channels; ++c) restart::RestartModel(tag, *mChannel[c].circuit);
    ++mRestartsInPlace;
  }
  for (int c = 0; c < tag.channels; ++c) mChannel[c].oversampler.SelectRoutine(mOversampling);
  // The model of the other Quality at these knobs, for a switch that arrives inside a block.
  AskStandby();
}

void Engine::BeginSpread() noexcept {
  const RestartTag tag = Tag();
  for (int c = 0; c < tag.channels; ++c) {
    // The oversampler starts empty: what it held would come out after the silence.
    ClearOversampler(mChannel[c]);
    mSpread[c] = restart::BeginRestart(tag, *mChannel[c].circuit);
  }
  mSpreading = true;
  ++mRestartsSpread;
  AskStandby();
}

int Engine::RunSpread(double* out0, double* out1, int nFrames) noexcept {
  const int channels = mDualMono ? 2 : 1;
  int i = 0;
  while (i < nFrames && mSpreading) {
    bool over = true;
    for (int c = 0; c < channels; ++c)
      over = restart::AdvanceRestart(mSpread[c], *mChannel[c].circuit, mOversampling) && over;
    out0[i] = 0.0;
    out1[i] = 0.0;
    ++i;
    if (over) mSpreading = false;
  }
  return i;
}
