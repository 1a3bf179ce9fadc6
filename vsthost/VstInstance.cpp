/*
 * Turns host steps into dispatcher calls on one effect record, with mRunning carrying the on/off
 * state from Resume to Suspend and Close.
 */
#include "VstInstance.h"

namespace vsthost {

intptr_t VST_CALL QuietHost(vst::AEffect*, vst::int32 opcode, vst::int32, intptr_t, void*, float) {
  return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
}

Instance::Instance(vst::EntryProc entry, vst::HostCallback host)
    : mEffect(entry ? entry(host) : nullptr), mOwned(true) {}

intptr_t Instance::Dispatch(vst::int32 opcode, vst::int32 index, intptr_t value, void* ptr,
                            float opt) const {
  // No null check here: Effect() must be non-null before anything is dispatched, configured or
  // started.
  return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
}

void Instance::Configure(double sampleRate, int blockSize, StartOrder order) const {
  if (order == StartOrder::kOpenFirst) Dispatch(vst::effOpen);
  // The rate travels in the float argument, the block size in the integer value.
  Dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
  Dispatch(vst::effSetBlockSize, 0, blockSize);
  if (order == StartOrder::kSettingsFirst) Dispatch(vst::effOpen);
}

void Instance::Resume() {
  Dispatch(vst::effMainsChanged, 0, 1);
  mRunning = true;
}

void Instance::Suspend() {
  if (!mRunning) return;
  Dispatch(vst::effMainsChanged, 0, 0);
  mRunning = false;
}

void Instance::Start(double sampleRate, int blockSize, StartOrder order) {
  Configure(sampleRate, blockSize, order);
  Resume();
}

void Instance::Close() {
  // Makes a repeated Close harmless, such as the destructor's after an explicit one.
  if (!mEffect) return;
  Suspend();
  // A borrowed record has been switched off by now but stays open for its owner.
  if (mOwned) Dispatch(vst::effClose);
  mEffect = nullptr;
}

}  // namespace vsthost
