// The CLAP adapter: the plug-in record a CLAP host holds, its extensions (audio ports,
// parameters, state, latency, tail, render), and the host's calls on them turned into calls on a
// plug-in base, as the VST 2.4, VST 3 and LV2 adapters do for their formats. The instance is
// built by the format's entry (a subclass), which also gives the adapter the rate setter and
// takes the panel's edits (as the instance's edit listener) into the adapter's event queue.
//
// Ports: one main input of the channels the entry asks for (one, or two for dual mono: the base
// is told so, SetBusInputs), one main output of the base's output channels, 32 or 64 bits per
// sample. Channels a host gives beyond the ports' are not read (inputs) or are silenced
// (outputs); input channels it leaves out read silence.
// Parameters: the base's list in index order; a parameter's ID is its index; values are plain.
// A stepped parameter takes a host's value truncated to a whole number, as CLAP has it (0.3 is
// 0), in events, texts and conversions alike; one whose every step has a position name (the
// panel's switch positions) is an enum, its texts those names.
// process() splits the block at every parameter event and applies the event there, in the
// order the host lists them; an event dated before the frame reached applies at that frame, one
// dated past the block at its end. Host samples go through the AudioEdge, as in every adapter,
// so both sample sizes give the VST paths' bits.
// State: the base's 80-byte program block, written and read through the host's streams in
// whatever pieces the host moves.
// Editor edits: the base's host notifications become gesture begin, value and gesture end
// events (a value outside a gesture is wrapped in one of its own), queued and handed to the
// host in the next process or flush (after request_flush). While the host takes none, a drag's
// values for one parameter collapse into the newest; a gesture is queued only with room for
// its end, so what the host gets is always paired.
//
// Threads: the host's main thread for the lifecycle, parameter queries, state and the editor;
// its audio thread for start/stop_processing, reset, process and (while active) flush, which
// run inside the instance's AudioScope and take no lock; every other call holds the instance's
// recursive lock for its whole run. The editor's edits reach the audio thread through a queue
// under a lock the audio thread only tries.
#pragma once

#include <atomic>
#include <cstdint>

#include "AudioEdge.h"
#include "ClapAbi.h"
#include "HandOffLock.h"
#include "IPlugBase.h"

class IPlugClap {
 public:
  // The most frames converted per piece; a longer block is processed in pieces.
  static constexpr int kMaxScratchFrames = 4096;
  // The longest state a load reads; a longer stream is no state of this plug-in.
  static constexpr int kMaxStateBytes = 4096;
  // The leading bytes every state block of one version shares (the block's magic and version).
  static constexpr int kStateHeaderBytes = 8;
  // Editor events waiting for the host's next process or flush.
  static constexpr int kMaxQueuedEvents = 64;

  virtual ~IPlugClap();
  IPlugClap(const IPlugClap&) = delete;
  IPlugClap& operator=(const IPlugClap&) = delete;

  // The record the factory hands to the host.
  const clap::Plugin* Record() const { return &mRecord; }
  IPlugBase& Plug() { return mPlug; }
  const IPlugBase& Plug() const { return mPlug; }

  // The instance's host notifications (editor thread, under the lock): queued as events for the
  // host, which is asked to flush them.
  void QueueGestureBegin(int idx);
  void QueueValue(int idx);
  void QueueGestureEnd(int idx);

 protected:
  // plug: the instance, owned by the subclass and alive as long as this adapter. nIn: the input
  // port's channels, 1 to the base's input channels.
  IPlugClap(IPlugBase& plug, int nIn, const clap::PluginDescriptor* descriptor,
            const clap::Host* host);

  // Rates the instance for the host's rate and tells it the longest block (its SetSampleRate,
  // SetBlockSize and Reset). Under the lock.
  virtual void SetRate(double rate, int maxBlock) = 0;

  const clap::Host* HostRecord() const { return mHost; }
  void Log(std::int32_t severity, const char* message) const;
  // The adapter behind a record the host hands back, or nullptr.
  static IPlugClap* Self(const clap::Plugin* plugin);
  // Extensions of a subclass (the editor's), asked after the adapter's own; nullptr for none.
  // The answer must not depend on the instance's state: hosts keep the pointers.
  virtual const void* ExtraExtension(const char* id) const {
    (void)id;
    return nullptr;
  }
  // Before the host's destroy deletes the instance, under the lock: what the subclass holds of
  // the host lets go.
  virtual void WillDestroy() {}

 private:
  static bool CLAP_CALL Init(const clap::Plugin* plugin);
  static void CLAP_CALL Destroy(const clap::Plugin* plugin);
  static bool CLAP_CALL Activate(const clap::Plugin* plugin, double rate, std::uint32_t minFrames,
                                 std::uint32_t maxFrames);
  static void CLAP_CALL Deactivate(const clap::Plugin* plugin);
  static bool CLAP_CALL StartProcessing(const clap::Plugin* plugin);
  static void CLAP_CALL StopProcessing(const clap::Plugin* plugin);
  static void CLAP_CALL Reset(const clap::Plugin* plugin);
  static std::int32_t CLAP_CALL ProcessCall(const clap::Plugin* plugin,
                                            const clap::Process* process);
  static const void* CLAP_CALL GetExtension(const clap::Plugin* plugin, const char* id);
  static void CLAP_CALL OnMainThread(const clap::Plugin* plugin);

  static std::uint32_t CLAP_CALL PortCount(const clap::Plugin* plugin, bool isInput);
  static bool CLAP_CALL PortInfo(const clap::Plugin* plugin, std::uint32_t index, bool isInput,
                                 clap::AudioPortInfo* info);

  static std::uint32_t CLAP_CALL ParamCount(const clap::Plugin* plugin);
  static bool CLAP_CALL ParamInfo(const clap::Plugin* plugin, std::uint32_t index,
                                  clap::ParamInfo* info);
  static bool CLAP_CALL ParamValue(const clap::Plugin* plugin, clap::Id id, double* value);
  static bool CLAP_CALL ValueToText(const clap::Plugin* plugin, clap::Id id, double value,
                                    char* buffer, std::uint32_t capacity);
  static bool CLAP_CALL TextToValue(const clap::Plugin* plugin, clap::Id id, const char* text,
                                    double* value);
  static void CLAP_CALL Flush(const clap::Plugin* plugin, const clap::InputEvents* in,
                              const clap::OutputEvents* out);

  static bool CLAP_CALL Save(const clap::Plugin* plugin, const clap::OStream* stream);
  static bool CLAP_CALL Load(const clap::Plugin* plugin, const clap::IStream* stream);
  static std::uint32_t CLAP_CALL Latency(const clap::Plugin* plugin);
  static std::uint32_t CLAP_CALL Tail(const clap::Plugin* plugin);
  static bool CLAP_CALL HardRealtime(const clap::Plugin* plugin);
  static bool CLAP_CALL SetRenderMode(const clap::Plugin* plugin, std::int32_t mode);

  static const clap::PluginAudioPorts kAudioPorts;
  static const clap::PluginParams kParams;
  static const clap::PluginState kState;
  static const clap::PluginLatency kLatency;
  static const clap::PluginTail kTail;
  static const clap::PluginRender kRender;

  // Under the lock.
  void Process(const clap::Process& process);
  void RenderPiece(const clap::Process& process, std::uint32_t start, std::uint32_t count);
  // The parameter index a value event of a stepped parameter sets, else -1.
  static constexpr int kMaxSteppedParams = 64;
  int SteppedTarget(const clap::EventHeader* event) const;
  // A parameter value event for one of the parameters; anything else is ignored.
  void ApplyEvent(const clap::EventHeader* event);
  void ApplyEvents(const clap::InputEvents* in);
  // The queued editor events into the host's list, in order; those it refuses stay queued.
  void PushQueued(const clap::OutputEvents* out);
  // A parameter index for an ID, -1 for none.
  int ParamIndex(clap::Id id) const;
  // Silences, for the whole block, every channel the host gave beyond the plug-in's outputs.
  void SilenceExtraOutputs(const clap::Process& process) const;
  bool Queue(std::uint16_t type, int idx);
  // Where the host offers thread-check: a call of the main thread's made on another is logged
  // as the host's fault (and carried out as usual).
  void CheckMainThread(const char* call) const;
  void RequestFlush() const;

  struct Queued {
    std::uint16_t type;
    clap::Id id;
    double value;
  };

  clap::Plugin mRecord{};
  IPlugBase& mPlug;
  const int mNIn;   // the input port's channels
  const int mNOut;  // the output port's channels
  const clap::Host* mHost;
  const clap::HostLog* mHostLog = nullptr;
  const clap::HostThreadCheck* mHostThreads = nullptr;
  const clap::HostParams* mHostParams = nullptr;
  bool mInitialized = false;
  std::atomic<bool> mActive{false};

  HandOffLock mQueueLock;  // the queue, between the panel's edits and the audio thread
  Queued mQueued[kMaxQueuedEvents] = {};
  int mNumQueued = 0;
  int mOpenGestures = 0;              // gestures begun and not yet ended: each keeps a slot free
  std::uint64_t mGestureOpen = 0;     // bit n: a gesture on parameter n is open
  std::uint64_t mGestureDropped = 0;  // bit n: its begin found no room, so its end is dropped too

  // The host's buffers into the plug-in's, in pieces.
  AudioEdge mEdge;
};
