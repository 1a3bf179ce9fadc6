// One VST 2.4 effect instance as a host drives it: made through the module's entry point (or a
// record made elsewhere), configured, switched on and off, closed. Every host of this tree (the
// test hosts, the Windows host, the renderer, the benchmarks, the fuzz target) starts an
// instance through this class, so the start sequence is written once.
//
// Threads: one thread drives an instance at a time.
#pragma once

#include <type_traits>

#include "VstAbi.h"

namespace vsthost {

// Where effOpen comes in a host's start sequence.
enum class StartOrder {
  kOpenFirst,      // effOpen, the rate, the block size (most hosts)
  kSettingsFirst,  // the rate, the block size, then effOpen (hosts that configure first)
};

// A host callback that answers the version question and nothing else: enough for a host that
// only renders (automation, edits and time info have no one to go to).
intptr_t VST_CALL QuietHost(vst::AEffect* effect, vst::int32 opcode, vst::int32 index,
                            intptr_t value, void* ptr, float opt);

class Instance {
 public:
  // Calls entry with the host callback; Effect() is the record it hands out (nullptr when it
  // gives none, or when entry is nullptr: a module without the entry point). The instance is
  // closed with effClose when this object goes.
  Instance(vst::EntryProc entry, vst::HostCallback host);
  // Drives a record made elsewhere (a plug-in object the program owns); never closed here.
  explicit Instance(vst::AEffect* effect) : mEffect(effect) {}
  ~Instance() { Close(); }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  vst::AEffect* Effect() const { return mEffect; }
  intptr_t Dispatch(vst::int32 opcode, vst::int32 index = 0, intptr_t value = 0,
                    void* ptr = nullptr, float opt = 0.0f) const;

  // effOpen, effSetSampleRate and effSetBlockSize in the given order.
  void Configure(double sampleRate, int blockSize, StartOrder order = StartOrder::kOpenFirst) const;
  // effMainsChanged(1) and (0). Suspend() does nothing unless Resume() switched it on.
  void Resume();
  void Suspend();
  // What a host does before the first block: Configure(), then Resume().
  void Start(double sampleRate, int blockSize, StartOrder order = StartOrder::kOpenFirst);
  // Suspend(), then effClose on an instance the entry point made; the record is gone after it.
  void Close();
  // Lets go of a record that must not be called into (a bad magic, say), without effClose.
  void Abandon() { mEffect = nullptr; }

  // One process call, single or double precision by the buffers' type.
  template <typename Sample>
  void Process(Sample** ins, Sample** outs, int frames) const {
    if constexpr (std::is_same_v<Sample, float>) {
      mEffect->processReplacing(mEffect, ins, outs, frames);
    } else {
      static_assert(std::is_same_v<Sample, double>);
      mEffect->processDoubleReplacing(mEffect, ins, outs, frames);
    }
  }

 private:
  vst::AEffect* mEffect = nullptr;
  bool mOwned = false;
  bool mRunning = false;
};

}  // namespace vsthost
