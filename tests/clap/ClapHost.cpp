/*
 * Loads the built module once, on first use, and plays the host's part towards it. An Instance
 * passes its own Host record to the factory, and the plug-in's calls come back through function
 * pointers that find their C++ object again in the record's ctx or hostData field. Input events
 * travel from an EventList into process or flush, and what the plug-in pushes gathers in the
 * Instance until TakeOutEvents. Start must come before Process. FixedRender runs this whole path
 * over a fixed input signal, with a fresh instance for each section.
 */
#include "ClapHost.h"

#include "FixedRender.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifndef VD_CLAP_PATH
#error "VD_CLAP_PATH must name the built varno-durnel.clap"
#endif

namespace claphost {

namespace {

// Resolves the entry record, initialises it and fetches the factory, in that order. Each failure
// throws, so a completed Loaded has both pointers set.
struct Loaded {
  const clap::PluginEntry* entry = nullptr;
  const clap::PluginFactory* factory = nullptr;
  Loaded() {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(VD_CLAP_PATH);
    void* symbol = module ? reinterpret_cast<void*>(GetProcAddress(module, "clap_entry")) : nullptr;
#else
    // RTLD_NOW resolves the module's symbols here, so a missing one fails the load and not a later
    // call. RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded afterwards.
    void* module = dlopen(VD_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
    void* symbol = module ? dlsym(module, "clap_entry") : nullptr;
#endif
    if (!symbol) throw std::runtime_error("cannot load " VD_CLAP_PATH);
    entry = static_cast<const clap::PluginEntry*>(symbol);
    if (!entry->init(VD_CLAP_PATH)) throw std::runtime_error("init refused");
    factory = static_cast<const clap::PluginFactory*>(entry->getFactory(clap::kPluginFactoryId));
    if (!factory) throw std::runtime_error("no plug-in factory");
  }
  // (The module stays initialised and loaded for the whole process, as a host keeps it.)
};

// The function-local static makes the load happen once, even with several threads calling. If the
// constructor throws, the static stays unbuilt and the next call tries again.
const Loaded& Module() {
  static const Loaded loaded;
  return loaded;
}

}  // namespace

const clap::PluginEntry& Entry() { return *Module().entry; }
const clap::PluginFactory& Factory() { return *Module().factory; }
const char* ModulePath() { return VD_CLAP_PATH; }

// ctx holds this object's own address, so a list has to be used where it was built: a copy's
// record would still read the events of the original. The lambdas capture nothing, which lets them
// convert to the record's plain function pointers.
EventList::EventList() {
  mInput.ctx = this;
  mInput.size = [](const clap::InputEvents* list) {
    return static_cast<std::uint32_t>(static_cast<const EventList*>(list->ctx)->mEvents.size());
  };
  mInput.get = [](const clap::InputEvents* list, std::uint32_t index) {
    const auto* self = static_cast<const EventList*>(list->ctx);
    return index < self->mEvents.size()
               ? reinterpret_cast<const clap::EventHeader*>(self->mEvents[index].data())
               : nullptr;
  };
}

void EventList::AddValue(std::uint32_t time, clap::Id id, double value) {
  clap::EventParamValue ev{};
  ev.header = {sizeof ev, time, clap::kCoreEventSpaceId, clap::kEventParamValue, 0};
  ev.paramId = id;
  // As Qtractor sends them: note 0, port 0, channel and key any.
  ev.channel = -1;
  ev.key = -1;
  ev.value = value;
  AddRaw(&ev, sizeof ev);
}

// Each event has a buffer of its own, so when mEvents grows the vectors move but their bytes stay
// put, and headers already handed out by get remain valid until Clear.
void EventList::AddRaw(const void* event, std::uint32_t size) {
  // Kept 8-byte aligned, as a host's event memory is.
  std::vector<std::uint8_t> bytes(size);
  std::memcpy(bytes.data(), event, size);
  mEvents.push_back(std::move(bytes));
}

// The port count follows the pointer: null gives 0 ports, anything else 1. The event lists and
// steady time stay zeroed for the caller to fill in.
clap::Process OneBlock(const clap::AudioBuffer* in, clap::AudioBuffer* out, std::uint32_t frames) {
  clap::Process process{};
  process.framesCount = frames;
  process.audioInputs = in;
  process.audioInputsCount = in ? 1 : 0;
  process.audioOutputs = out;
  process.audioOutputsCount = out ? 1 : 0;
  return process;
}

Host::Host() {
  mRecord.clapVersion = clap::kVersion;
  mRecord.hostData = this;
  mRecord.name = "vd clap test host";
  mRecord.vendor = "VARNO AUDIO";
  mRecord.url = "";
  mRecord.version = "1.0.0";
  mRecord.getExtension = [](const clap::Host* host, const char* id) -> const void* {
    auto* self = static_cast<Host*>(host->hostData);
    // Both offer flags are read at each request and not at construction, so a test can change them
    // on a finished Host, and the answer follows from the next request on.
    if (!self->offerExtensions || !id) return nullptr;
    if (!std::strcmp(id, clap::kExtParams)) return &self->mParams;
    if (!std::strcmp(id, clap::kExtLog)) return &self->mLog;
    if (!std::strcmp(id, clap::kExtThreadCheck)) return &self->mThreadCheck;
    if (self->offerLoop && !std::strcmp(id, clap::kExtPosixFdSupport)) return &self->mFdSupport;
    if (self->offerLoop && !std::strcmp(id, clap::kExtTimerSupport)) return &self->mTimerSupport;
    return nullptr;
  };
  mRecord.requestRestart = [](const clap::Host*) {};
  mRecord.requestProcess = [](const clap::Host*) {};
  mRecord.requestCallback = [](const clap::Host*) {};
  mParams.rescan = [](const clap::Host*, std::uint32_t) {};
  mParams.clear = [](const clap::Host*, clap::Id, std::uint32_t) {};
  // The counter and the log share mLock, so the plug-in may call from one thread while a test
  // reads through FlushRequests or Log on another.
  mParams.requestFlush = [](const clap::Host* host) {
    auto* self = static_cast<Host*>(host->hostData);
    std::lock_guard<std::mutex> lock(self->mLock);
    ++self->mFlushRequests;
  };
  mFdSupport.registerFd = [](const clap::Host* host, int fd, std::uint32_t flags) {
    auto* self = static_cast<Host*>(host->hostData);
    for (const Fd& f : self->fds) {
      // One registration per descriptor: a second one is refused and the first keeps its flags.
      // Changing flags goes through modifyFd.
      if (f.fd == fd) return false;
    }
    self->fds.push_back({fd, flags});
    return true;
  };
  mFdSupport.modifyFd = [](const clap::Host* host, int fd, std::uint32_t flags) {
    for (Fd& f : static_cast<Host*>(host->hostData)->fds) {
      if (f.fd == fd) {
        f.flags = flags;
        return true;
      }
    }
    return false;
  };
  mFdSupport.unregisterFd = [](const clap::Host* host, int fd) {
    return std::erase_if(static_cast<Host*>(host->hostData)->fds,
                         [fd](const Fd& f) { return f.fd == fd; }) > 0;
  };
  mTimerSupport.registerTimer = [](const clap::Host* host, std::uint32_t ms, clap::Id* id) {
    auto* self = static_cast<Host*>(host->hostData);
    // A refusal leaves both the caller's id and the counter untouched, so the next accepted timer
    // gets the next number in sequence.
    if (!id || self->refuseTimers) return false;
    // IDs from 0, as Qtractor hands them out.
    *id = self->mNextTimer++;
    self->timers.push_back({*id, std::chrono::milliseconds(ms), std::chrono::steady_clock::now()});
    return true;
  };
  mTimerSupport.unregisterTimer = [](const clap::Host* host, clap::Id id) {
    return std::erase_if(static_cast<Host*>(host->hostData)->timers,
                         [id](const Timer& t) { return t.id == id; }) > 0;
  };
  mThreadCheck.isMainThread = [](const clap::Host* host) {
    return static_cast<Host*>(host->hostData)->onMainThread;
  };
  // The exact opposite of isMainThread, from the same flag. The calling thread itself is not
  // looked at, so a test sets onMainThread to match the role it is playing.
  mThreadCheck.isAudioThread = [](const clap::Host* host) {
    return !static_cast<Host*>(host->hostData)->onMainThread;
  };
  mLog.log = [](const clap::Host* host, std::int32_t severity, const char* message) {
    auto* self = static_cast<Host*>(host->hostData);
    std::lock_guard<std::mutex> lock(self->mLock);
    // Stored as the severity, a space and the text: severity 2 with "late" becomes "2 late", and a
    // null message leaves "2 ".
    self->mMessages.push_back(std::to_string(severity) + " " + (message ? message : ""));
  };
}

int Host::FlushRequests() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mFlushRequests;
}

std::vector<std::string> Host::Log() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mMessages;
}

Instance::Instance(const char* id) {
  const clap::PluginFactory& factory = Factory();
  mPlugin = factory.createPlugin(&factory, mHost.Record(), id);
  if (!mPlugin || !mPlugin->init(mPlugin)) throw std::runtime_error("no instance");
  mOut.ctx = this;
  mOut.tryPush = [](const clap::OutputEvents* list, const clap::EventHeader* event) {
    auto* self = static_cast<Instance*>(list->ctx);
    OutEvent out{event->type, 0, 0.0};
    // The size is checked before the larger record is copied out, so a short event is not read
    // past its end. Other types long enough for a gesture record yield its parameter id with value
    // 0; shorter ones keep id 0.
    if (event->type == clap::kEventParamValue && event->size >= sizeof(clap::EventParamValue)) {
      clap::EventParamValue ev;
      std::memcpy(&ev, event, sizeof ev);
      out.id = ev.paramId;
      out.value = ev.value;
    } else if (event->size >= sizeof(clap::EventParamGesture)) {
      clap::EventParamGesture ev;
      std::memcpy(&ev, event, sizeof ev);
      out.id = ev.paramId;
    }
    self->mOutEvents.push_back(out);
    return true;
  };
}

// CLAP wants a plug-in deactivated before destroy, so Stop comes first; it does nothing if the
// test has already stopped the instance.
Instance::~Instance() {
  Stop();
  mPlugin->destroy(mPlugin);
}

bool Instance::Start(double rate, std::uint32_t maxFrames) {
  if (!mPlugin->activate(mPlugin, rate, 1, maxFrames)) return false;
  // Set as soon as activate succeeds, so Stop still deactivates an instance whose startProcessing
  // refused.
  mActive = true;
  return mPlugin->startProcessing(mPlugin);
}

void Instance::Stop() {
  if (!mActive) return;
  mPlugin->stopProcessing(mPlugin);
  mPlugin->deactivate(mPlugin);
  mActive = false;
}

// Wraps the caller's arrays in a process record without copying samples. The arrays must hold at
// least the given number of frames.
template <typename Sample>
std::int32_t Instance::Process(const Sample* in, Sample* out0, Sample* out1, std::uint32_t frames,
                               const EventList* events, const Sample* in2) {
  constexpr bool kDouble = sizeof(Sample) == 8;
  Sample* ins[2] = {const_cast<Sample*>(in), const_cast<Sample*>(in2)};
  Sample* outs[2] = {out0, out1};
  clap::AudioBuffer inBuf{};
  clap::AudioBuffer outBuf{};
  // Without in2 the second input pointer is null, but a channel count of 1 keeps it out of the
  // port.
  inBuf.channelCount = in2 ? 2 : 1;
  outBuf.channelCount = 2;
  if constexpr (kDouble) {
    inBuf.data64 = ins;
    outBuf.data64 = outs;
  } else {
    inBuf.data32 = ins;
    outBuf.data32 = outs;
  }
  // Stands in for a null events argument, so the plug-in always gets a real list, if an empty one.
  EventList none;
  clap::Process process = OneBlock(in ? &inBuf : nullptr, &outBuf, frames);
  process.steadyTime = mSteadyTime;
  process.inEvents = events ? events->Input() : none.Input();
  process.outEvents = &mOut;
  // The record carries the count before this block: calls of 1, 17 and 255 frames start at 0, 1
  // and 18.
  mSteadyTime += frames;
  return mPlugin->process(mPlugin, &process);
}

// The template's body is in this source file, so the two sample types other files link against are
// instantiated here.
template std::int32_t Instance::Process<float>(const float*, float*, float*, std::uint32_t,
                                               const EventList*, const float*);
template std::int32_t Instance::Process<double>(const double*, double*, double*, std::uint32_t,
                                                const EventList*, const double*);

// Swapping empties the stored list, so each call returns what was pushed since the last one, from
// Process and Flush alike.
std::vector<OutEvent> Instance::TakeOutEvents() {
  std::vector<OutEvent> events;
  events.swap(mOutEvents);
  return events;
}

void Instance::Flush(const EventList* events) {
  EventList none;
  Ext<clap::PluginParams>(clap::kExtParams)
      ->flush(mPlugin, events ? events->Input() : none.Input(), &mOut);
}

double Instance::Value(clap::Id id) const {
  // Lies below every range in kRanges, so a getValue that writes nothing shows up as -1.
  double value = -1.0;
  Ext<clap::PluginParams>(clap::kExtParams)->getValue(mPlugin, id, &value);
  return value;
}

namespace {

struct Stream {
  std::vector<std::uint8_t>* bytes;
  std::size_t pos;
  std::uint64_t chunk;
};

}  // namespace

// Each write takes at most chunk bytes and reports how many it took. With a chunk of 4, a write of
// 10 bytes takes 4 and the plug-in has to come back with the other 6.
bool Instance::Save(std::vector<std::uint8_t>* bytes, std::uint64_t chunk) const {
  bytes->clear();
  Stream stream{bytes, 0, chunk};
  clap::OStream out{&stream, [](const clap::OStream* s, const void* buffer, std::uint64_t size) {
                      auto* st = static_cast<Stream*>(s->ctx);
                      const std::uint64_t n = std::min(size, st->chunk);
                      const auto* b = static_cast<const std::uint8_t*>(buffer);
                      st->bytes->insert(st->bytes->end(), b, b + n);
                      return static_cast<std::int64_t>(n);
                    }};
  return Ext<clap::PluginState>(clap::kExtState)->save(mPlugin, &out);
}

bool Instance::Load(const std::vector<std::uint8_t>& bytes, std::uint64_t chunk) const {
  std::vector<std::uint8_t> copy = bytes;
  Stream stream{&copy, 0, chunk};
  clap::IStream in{&stream, [](const clap::IStream* s, void* buffer, std::uint64_t size) {
                     auto* st = static_cast<Stream*>(s->ctx);
                     // What remains bounds the read, so the end is reported as 0. Ten bytes with a
                     // chunk of 4 arrive as 4, 4, 2 and then 0.
                     const std::uint64_t left = st->bytes->size() - st->pos;
                     const std::uint64_t n = std::min({size, st->chunk, left});
                     // An empty vector's data may be null, which memcpy must not be given even for
                     // zero bytes.
                     if (n > 0) std::memcpy(buffer, st->bytes->data() + st->pos, n);
                     st->pos += n;
                     return static_cast<std::int64_t>(n);
                   }};
  return Ext<clap::PluginState>(clap::kExtState)->load(mPlugin, &in);
}

namespace {

// The largest size equals the maximum RenderSection passes to Start; a longer block here needs
// that raised too.
constexpr std::uint32_t kBlockCycle[] = {1, 17, 255, 64, 2027};

template <typename Sample>
void RenderSection(double rate, const float (&values)[9], std::vector<double>& result) {
  const std::vector<double> input = fixedrender::InputSignal();
  Instance instance;
  if (!instance.Start(rate, 2027)) throw std::runtime_error("activate refused");
  EventList settings;
  // A normalised 0.5 becomes 1 for parameter 0, whose range is 0 to 2, and 5 for one running 0 to
  // 10.
  for (clap::Id i = 0; i < 9; ++i) {
    // The plain value the VST 2.4 record's normalised one maps to.
    settings.AddValue(
        0, i, kRanges[i].min + static_cast<double>(values[i]) * (kRanges[i].max - kRanges[i].min));
  }
  const std::vector<Sample> in(input.begin(), input.end());
  std::vector<Sample> out0(input.size()), out1(input.size());
  std::size_t done = 0;
  for (int block = 0; done < input.size(); ++block) {
    // The last block shrinks to what is left, so the render ends exactly with the input.
    const auto n = static_cast<std::uint32_t>(
        std::min<std::size_t>(kBlockCycle[block % 5], input.size() - done));
    instance.Process<Sample>(in.data() + done, out0.data() + done, out1.data() + done, n,
                             block == 0 ? &settings : nullptr);
    done += n;
  }
  // The channels are appended one after the other, not interleaved; float samples widen to double
  // without loss.
  result.insert(result.end(), out0.begin(), out0.end());
  result.insert(result.end(), out1.begin(), out1.end());
}

}  // namespace

std::vector<double> FixedRender() {
  std::vector<double> result;
  RenderSection<double>(48000.0, fixedrender::kSectionValues[0], result);
  RenderSection<float>(48000.0, fixedrender::kSectionValues[1], result);
  RenderSection<double>(44100.0, fixedrender::kSectionValues[2], result);
  return result;
}

}  // namespace claphost
