// Our own CLAP host for the tests, from the project's own declarations: loads the built
// varno-durnel.clap once per process as hosts do (init with its path, the plug-in factory) and
// drives instances only through their records and extensions. On Windows it loads the DLL.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ClapAbi.h"

namespace claphost {

// The loaded module: its entry record, initialised with the module's path.
const clap::PluginEntry& Entry();
const clap::PluginFactory& Factory();
const char* ModulePath();

// Events for one process or flush call, sorted as the caller adds them.
class EventList {
 public:
  EventList();
  void AddValue(std::uint32_t time, clap::Id id, double value);
  // Any record, copied as raw bytes (size is the header's).
  void AddRaw(const void* event, std::uint32_t size);
  void Clear() { mEvents.clear(); }
  const clap::InputEvents* Input() const { return &mInput; }

 private:
  std::vector<std::vector<std::uint8_t>> mEvents;
  clap::InputEvents mInput{};
};

// A process record over one input and one output buffer (either may be null: no such port),
// without events.
clap::Process OneBlock(const clap::AudioBuffer* in, clap::AudioBuffer* out, std::uint32_t frames);

// What an instance pushed into the host's output list.
struct OutEvent {
  std::uint16_t type;
  clap::Id id;
  double value;
};

// The host record an instance gets, with the host-side extensions it may ask for.
class Host {
 public:
  Host();
  const clap::Host* Record() const { return &mRecord; }
  int FlushRequests() const;
  std::vector<std::string> Log() const;
  // Whether get_extension offers the params extension (request_flush) and the log.
  bool offerExtensions = true;
  // Whether it offers posix-fd-support and timer-support, and whether it takes registrations.
  bool offerLoop = true;
  bool refuseTimers = false;
  // What thread-check answers: whether the caller is on the main thread.
  bool onMainThread = true;

  // What the plug-in registered with the host's main loop (main thread only).
  struct Fd {
    int fd;
    std::uint32_t flags;
  };
  struct Timer {
    clap::Id id;
    std::chrono::milliseconds period;
    std::chrono::steady_clock::time_point last;
  };
  std::vector<Fd> fds;
  std::vector<Timer> timers;

 private:
  clap::Host mRecord{};
  clap::HostParams mParams{};
  clap::HostLog mLog{};
  clap::HostPosixFdSupport mFdSupport{};
  clap::HostTimerSupport mTimerSupport{};
  clap::HostThreadCheck mThreadCheck{};
  clap::Id mNextTimer = 0;
  mutable std::mutex mLock;
  int mFlushRequests = 0;
  std::vector<std::string> mMessages;
};

// The factory's plug-ins: the mono one, and the dual-mono one with its stereo input.
inline constexpr const char* kMonoId = "com.varnoaudio.durnel";
inline constexpr const char* kDualMonoId = "com.varnoaudio.durnel.dual-mono";

// One instance, created through the factory and initialised; destroyed as a host unloads it.
class Instance {
 public:
  explicit Instance(const char* id = kMonoId);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const clap::Plugin* Plugin() const { return mPlugin; }
  Host& HostSide() { return mHost; }
  template <typename T>
  const T* Ext(const char* id) const {
    return static_cast<const T*>(mPlugin->getExtension(mPlugin, id));
  }

  // activate and start_processing.
  bool Start(double rate, std::uint32_t maxFrames = 4096);
  void Stop();

  // One process call: in (or no input port when null), two output channels; with in2, an input
  // port of two channels.
  template <typename Sample>
  std::int32_t Process(const Sample* in, Sample* out0, Sample* out1, std::uint32_t frames,
                       const EventList* events = nullptr, const Sample* in2 = nullptr);
  // What the instance pushed into the output lists so far.
  std::vector<OutEvent> TakeOutEvents();
  // params.flush with these events.
  void Flush(const EventList* events = nullptr);

  double Value(clap::Id id) const;
  // state.save / state.load through streams that move at most chunk bytes per call.
  bool Save(std::vector<std::uint8_t>* bytes, std::uint64_t chunk = 1u << 20) const;
  bool Load(const std::vector<std::uint8_t>& bytes, std::uint64_t chunk = 1u << 20) const;

  // An output list that takes every event (for Process and Flush).
  const clap::OutputEvents* Out() const { return &mOut; }

 private:
  Host mHost;
  const clap::Plugin* mPlugin = nullptr;
  clap::OutputEvents mOut{};
  std::vector<OutEvent> mOutEvents;
  std::int64_t mSteadyTime = 0;
  bool mActive = false;
};

// Plain values of a parameter from the VST 2.4 normalised ones (0 to 1 across the range).
struct Range {
  double min;
  double max;
};
inline constexpr Range kRanges[9] = {{0, 2},  {0, 10}, {0, 10}, {0, 10}, {0, 10},
                                     {0, 10}, {0, 10}, {0, 1},  {0, 1}};

// The fixed program of the Windows check (tests/windows/FixedRender.h) through new CLAP
// instances, one per section, its values sent as events at the first frame: the same doubles
// as the VST 2.4 render of it.
std::vector<double> FixedRender();

}  // namespace claphost
