// The CLAP 1.x binary interface as this plug-in speaks it: the exported entry record, the plug-in
// factory and descriptor, the plug-in and host records, processing, events, and the extensions
// this plug-in offers or asks its host for. Declared here from the published binary layout (own
// names, natural alignment, no packing); the static_asserts at the end pin sizes and offsets for
// Linux x86_64, Windows x86_64 and Windows x86.
//
// Everything is plain C layout: standard-layout structs of data and function pointers, no
// virtuals. Every function pointer uses the C calling convention, spelled out on 32-bit Windows
// so a different default convention cannot change it.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define CLAP_CALL __cdecl
#else
#define CLAP_CALL
#endif

namespace clap {

using Id = std::uint32_t;
inline constexpr Id kInvalidId = 0xFFFFFFFFu;
// The two sizes are part of the layout, since the arrays are embedded in ParamInfo and
// AudioPortInfo: another value moves the fields behind them. The terminator counts, which leaves
// 255 bytes of text for a name and 1023 for a module path.
inline constexpr std::size_t kNameSize = 256;
inline constexpr std::size_t kPathSize = 1024;

// Twelve bytes with 4-byte alignment. A record that starts with it gets 4 bytes of padding before
// its first pointer on x86_64 and none on 32-bit Windows, which is why PluginEntry::init sits at
// 16 and 12.
struct Version {
  std::uint32_t major;
  std::uint32_t minor;
  std::uint32_t revision;
};
// The version these declarations follow.
inline constexpr Version kVersion = {1, 2, 10};

// ---------------------------------------------------------------------------------------------
// Module.

struct PluginEntry {
  Version clapVersion;
  bool(CLAP_CALL* init)(const char* pluginPath);
  void(CLAP_CALL* deinit)();
  // The result is untyped and the caller casts it by the ID it passed: kPluginFactoryId must yield
  // a PluginFactory, an unknown ID null. The compiler can't catch a mismatch.
  const void*(CLAP_CALL* getFactory)(const char* factoryId);
};

// IDs are compared by their text. Host and plug-in are separate modules with their own copies of
// the literal, so equal IDs can have different addresses.
inline constexpr const char* kPluginFactoryId = "clap.plugin-factory";

struct Host;
struct Plugin;

struct PluginDescriptor {
  Version clapVersion;
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manualUrl;
  const char* supportUrl;
  const char* version;
  const char* description;
  // No count goes with this array: a null pointer ends it. For example {"audio-effect", "stereo",
  // nullptr} lists two features, and without the last entry the reader would run past the array.
  const char* const* features;
};

// The callbacks take the factory itself as first argument, the way a C++ method takes this. Member
// order is the interface: swapping two makes callers jump to the wrong function.
struct PluginFactory {
  std::uint32_t(CLAP_CALL* getPluginCount)(const PluginFactory* factory);
  const PluginDescriptor*(CLAP_CALL* getPluginDescriptor)(const PluginFactory* factory,
                                                          std::uint32_t index);
  const Plugin*(CLAP_CALL* createPlugin)(const PluginFactory* factory, const Host* host,
                                         const char* pluginId);
};

// ---------------------------------------------------------------------------------------------
// Events.

struct EventHeader {
  // Bytes of the whole event, header included: on x86_64 56 for an EventParamValue and 20 for an
  // EventParamGesture. Whoever copies an event through a header pointer relies on it, so
  // sizeof(EventHeader) here would cut off the payload.
  std::uint32_t size;
  // Sample offset from the start of the block; lists are ordered by it. That lets process render
  // up to an event, apply it and go on: with an event at 100 in a 512-frame block, frames 0 to 99
  // still use the old value.
  std::uint32_t time;
  // Decides what type means. The EventType numbers hold only in kCoreEventSpaceId, so a reader
  // tests this first and passes over events from spaces it doesn't know.
  std::uint16_t spaceId;
  std::uint16_t type;
  std::uint32_t flags;
};

inline constexpr std::uint16_t kCoreEventSpaceId = 0;
inline constexpr std::uint32_t kEventIsLive = 1u << 0;
inline constexpr std::uint32_t kEventDontRecord = 1u << 1;

enum EventType : std::uint16_t {
  kEventNoteOn = 0,
  kEventNoteOff = 1,
  kEventNoteChoke = 2,
  kEventNoteEnd = 3,
  kEventNoteExpression = 4,
  kEventParamValue = 5,
  kEventParamMod = 6,
  kEventParamGestureBegin = 7,
  kEventParamGestureEnd = 8,
  kEventTransport = 9,
  kEventMidi = 10,
  kEventMidiSysex = 11,
  kEventMidi2 = 12,
};

// A value event (type 5) or a modulation event (type 6, value is the amount).
struct EventParamValue {
  // Has to come first. Lists hand out EventHeader pointers, and a reader casts one to the full
  // record after checking spaceId and type; that works because a standard-layout struct shares its
  // address with its first member.
  EventHeader header;
  Id paramId;
  // The ParamInfo::cookie that the plug-in gave out, handed back to save a lookup by paramId. It
  // may be null, so paramId has to work alone.
  void* cookie;
  // In this field and the three after it, -1 matches everything; a change to the whole parameter
  // has -1 in all four.
  std::int32_t noteId;
  std::int16_t portIndex;
  std::int16_t channel;
  std::int16_t key;
  // In the parameter's own units between minValue and maxValue, not scaled to 0..1: on a range of
  // -60 to 12, minus six arrives as -6.0.
  double value;
};

struct EventParamGesture {
  EventHeader header;
  Id paramId;
};

struct EventTransport {
  EventHeader header;
  std::uint32_t flags;
  // Fixed point with 31 fractional bits, as are the other beat and second positions in this record
  // and barStart: one beat is 2147483648 and 1.5 beats is 3221225472. Convert to double before
  // dividing, or the fraction is lost.
  std::int64_t songPosBeats;
  std::int64_t songPosSeconds;
  double tempo;
  double tempoInc;
  std::int64_t loopStartBeats;
  std::int64_t loopEndBeats;
  std::int64_t loopStartSeconds;
  std::int64_t loopEndSeconds;
  std::int64_t barStart;
  std::int32_t barNumber;
  std::uint16_t timeSignatureNumerator;
  std::uint16_t timeSignatureDenominator;
};

struct InputEvents {
  void* ctx;
  std::uint32_t(CLAP_CALL* size)(const InputEvents* list);
  const EventHeader*(CLAP_CALL* get)(const InputEvents* list, std::uint32_t index);
};

struct OutputEvents {
  void* ctx;
  // The list takes a copy, so the event may be a local variable. False means that the event isn't
  // in the list, for example for lack of room; a sender that must not lose it keeps it for a later
  // call.
  bool(CLAP_CALL* tryPush)(const OutputEvents* list, const EventHeader* event);
};

// ---------------------------------------------------------------------------------------------
// Processing.

struct AudioBuffer {
  float** data32;
  double** data64;
  std::uint32_t channelCount;
  std::uint32_t latency;
  // Bit n says that channel n has one value throughout the block, which need not be zero; 3 marks
  // both channels of a stereo port. On outputs the plug-in sets it, and a bit left over from an
  // earlier block would mislead the host.
  std::uint64_t constantMask;
};

struct Process {
  std::int64_t steadyTime;
  std::uint32_t framesCount;
  // The state at frame 0, or null when the host has no transport. Changes within the block come as
  // events of type kEventTransport.
  const EventTransport* transport;
  const AudioBuffer* audioInputs;
  AudioBuffer* audioOutputs;
  std::uint32_t audioInputsCount;
  std::uint32_t audioOutputsCount;
  const InputEvents* inEvents;
  const OutputEvents* outEvents;
};

// Zero is the error here, so a plain return 0 from process makes the host discard the block. The
// 32-bit underlying type matches the return type of Plugin::process.
enum ProcessStatus : std::int32_t {
  kProcessError = 0,
  kProcessContinue = 1,
  kProcessContinueIfNotQuiet = 2,
  kProcessTail = 3,
  kProcessSleep = 4,
};

// ---------------------------------------------------------------------------------------------
// The plug-in and the host.

struct Plugin {
  const PluginDescriptor* desc;
  void* pluginData;
  // After init come activate, startProcessing, any number of process calls, stopProcessing,
  // deactivate and finally destroy. An init that returned false is also followed by destroy, which
  // therefore has to cope with a half-built object.
  bool(CLAP_CALL* init)(const Plugin* plugin);
  void(CLAP_CALL* destroy)(const Plugin* plugin);
  // Sample rate and block limits hold until deactivate. This is the place to allocate for
  // maxFrames, since process runs on the audio thread, where waiting for the heap can miss the
  // deadline.
  bool(CLAP_CALL* activate)(const Plugin* plugin, double sampleRate, std::uint32_t minFrames,
                            std::uint32_t maxFrames);
  void(CLAP_CALL* deactivate)(const Plugin* plugin);
  bool(CLAP_CALL* startProcessing)(const Plugin* plugin);
  void(CLAP_CALL* stopProcessing)(const Plugin* plugin);
  void(CLAP_CALL* reset)(const Plugin* plugin);
  std::int32_t(CLAP_CALL* process)(const Plugin* plugin, const Process* process);
  // As with getFactory, the caller casts by ID: kExtParams yields a PluginParams, and null means
  // not offered. The table has to stay valid as long as the plug-in.
  const void*(CLAP_CALL* getExtension)(const Plugin* plugin, const char* id);
  // The answer to Host::requestCallback. The audio thread asks there and the host calls here on
  // the main thread, which is how work leaves the audio thread.
  void(CLAP_CALL* onMainThread)(const Plugin* plugin);
};

struct Host {
  Version clapVersion;
  void* hostData;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  const void*(CLAP_CALL* getExtension)(const Host* host, const char* extensionId);
  void(CLAP_CALL* requestRestart)(const Host* host);
  void(CLAP_CALL* requestProcess)(const Host* host);
  void(CLAP_CALL* requestCallback)(const Host* host);
};

// ---------------------------------------------------------------------------------------------
// Extensions: ID strings.

inline constexpr const char* kExtAudioPorts = "clap.audio-ports";
// An ID can name a pair: from Plugin::getExtension this one yields PluginParams, from
// Host::getExtension HostParams. Casting to the wrong half compiles without complaint.
inline constexpr const char* kExtParams = "clap.params";
inline constexpr const char* kExtState = "clap.state";
inline constexpr const char* kExtGui = "clap.gui";
inline constexpr const char* kExtPosixFdSupport = "clap.posix-fd-support";
inline constexpr const char* kExtTimerSupport = "clap.timer-support";
inline constexpr const char* kExtLatency = "clap.latency";
inline constexpr const char* kExtTail = "clap.tail";
inline constexpr const char* kExtRender = "clap.render";
inline constexpr const char* kExtNotePorts = "clap.note-ports";
inline constexpr const char* kExtLog = "clap.log";
inline constexpr const char* kExtThreadCheck = "clap.thread-check";

// audio-ports.
inline constexpr std::uint32_t kAudioPortIsMain = 1u << 0;
inline constexpr std::uint32_t kAudioPortSupports64Bits = 1u << 1;
inline constexpr std::uint32_t kAudioPortPrefers64Bits = 1u << 2;
inline constexpr std::uint32_t kAudioPortRequiresCommonSampleSize = 1u << 3;
inline constexpr const char* kPortMono = "mono";
inline constexpr const char* kPortStereo = "stereo";

struct AudioPortInfo {
  Id id;
  char name[kNameSize];
  std::uint32_t flags;
  std::uint32_t channelCount;
  const char* portType;
  // The ID of the port on the opposite side that may share this one's buffer, or kInvalidId for
  // none. With a pair set, process can get the same pointer for input and output, so it must read
  // a sample before it writes there.
  Id inPlacePair;
};

struct PluginAudioPorts {
  std::uint32_t(CLAP_CALL* count)(const Plugin* plugin, bool isInput);
  bool(CLAP_CALL* get)(const Plugin* plugin, std::uint32_t index, bool isInput,
                       AudioPortInfo* info);
};

struct HostAudioPorts {
  bool(CLAP_CALL* isRescanFlagSupported)(const Host* host, std::uint32_t flag);
  void(CLAP_CALL* rescan)(const Host* host, std::uint32_t flags);
};

// params.
inline constexpr std::uint32_t kParamIsStepped = 1u << 0;
inline constexpr std::uint32_t kParamIsPeriodic = 1u << 1;
inline constexpr std::uint32_t kParamIsHidden = 1u << 2;
inline constexpr std::uint32_t kParamIsReadOnly = 1u << 3;
inline constexpr std::uint32_t kParamIsBypass = 1u << 4;
inline constexpr std::uint32_t kParamIsAutomatable = 1u << 5;
// The jump from bit 5 is real: bits 6 to 9 are the per-note, per-key, per-channel and per-port
// variants of automation, which aren't declared here.
inline constexpr std::uint32_t kParamIsModulatable = 1u << 10;
inline constexpr std::uint32_t kParamRequiresProcess = 1u << 15;
inline constexpr std::uint32_t kParamIsEnum = 1u << 16;

inline constexpr std::uint32_t kParamRescanValues = 1u << 0;
inline constexpr std::uint32_t kParamRescanText = 1u << 1;
inline constexpr std::uint32_t kParamRescanInfo = 1u << 2;
inline constexpr std::uint32_t kParamRescanAll = 1u << 3;

struct ParamInfo {
  Id id;
  std::uint32_t flags;
  void* cookie;
  char name[kNameSize];
  char module[kPathSize];
  double minValue;
  double maxValue;
  double defaultValue;
};

struct PluginParams {
  std::uint32_t(CLAP_CALL* count)(const Plugin* plugin);
  bool(CLAP_CALL* getInfo)(const Plugin* plugin, std::uint32_t paramIndex, ParamInfo* info);
  bool(CLAP_CALL* getValue)(const Plugin* plugin, Id paramId, double* value);
  bool(CLAP_CALL* valueToText)(const Plugin* plugin, Id paramId, double value, char* buffer,
                               std::uint32_t capacity);
  bool(CLAP_CALL* textToValue)(const Plugin* plugin, Id paramId, const char* text, double* value);
  // Carries parameter events while process isn't running, so a changed value reaches the plug-in
  // without audio. The host doesn't run the two at once.
  void(CLAP_CALL* flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

struct HostParams {
  void(CLAP_CALL* rescan)(const Host* host, std::uint32_t flags);
  void(CLAP_CALL* clear)(const Host* host, Id paramId, std::uint32_t flags);
  void(CLAP_CALL* requestFlush)(const Host* host);
};

// state and streams.
struct OStream {
  void* ctx;
  // Returns the bytes taken, which may be fewer than size, or -1 on failure, so the caller loops:
  // if 400 of 1000 are taken, the next call passes buffer + 400 and 600.
  std::int64_t(CLAP_CALL* write)(const OStream* stream, const void* buffer, std::uint64_t size);
};

struct IStream {
  void* ctx;
  // A short count isn't the end of the data; 0 is the end and -1 an error.
  std::int64_t(CLAP_CALL* read)(const IStream* stream, void* buffer, std::uint64_t size);
};

struct PluginState {
  bool(CLAP_CALL* save)(const Plugin* plugin, const OStream* stream);
  bool(CLAP_CALL* load)(const Plugin* plugin, const IStream* stream);
};

struct HostState {
  void(CLAP_CALL* markDirty)(const Host* host);
};

// gui.
inline constexpr const char* kWindowApiX11 = "x11";
inline constexpr const char* kWindowApiWin32 = "win32";
inline constexpr const char* kWindowApiWayland = "wayland";
inline constexpr const char* kWindowApiCocoa = "cocoa";

struct Window {
  const char* api;
  // api says which member is set. unsigned long is 4 bytes on Windows and 8 on Linux x86_64, but
  // the pointers fix the size of the union.
  union {
    unsigned long x11;
    void* win32;
    void* cocoa;
    void* ptr;
  };
};

struct GuiResizeHints {
  bool canResizeHorizontally;
  bool canResizeVertically;
  bool preserveAspectRatio;
  std::uint32_t aspectRatioWidth;
  std::uint32_t aspectRatioHeight;
};

struct PluginGui {
  bool(CLAP_CALL* isApiSupported)(const Plugin* plugin, const char* api, bool isFloating);
  bool(CLAP_CALL* getPreferredApi)(const Plugin* plugin, const char** api, bool* isFloating);
  bool(CLAP_CALL* create)(const Plugin* plugin, const char* api, bool isFloating);
  void(CLAP_CALL* destroy)(const Plugin* plugin);
  bool(CLAP_CALL* setScale)(const Plugin* plugin, double scale);
  bool(CLAP_CALL* getSize)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
  bool(CLAP_CALL* canResize)(const Plugin* plugin);
  bool(CLAP_CALL* getResizeHints)(const Plugin* plugin, GuiResizeHints* hints);
  // Rewrites the proposed size in place to one the editor can take; setSize then gets the result.
  bool(CLAP_CALL* adjustSize)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
  bool(CLAP_CALL* setSize)(const Plugin* plugin, std::uint32_t width, std::uint32_t height);
  bool(CLAP_CALL* setParent)(const Plugin* plugin, const Window* window);
  bool(CLAP_CALL* setTransient)(const Plugin* plugin, const Window* window);
  void(CLAP_CALL* suggestTitle)(const Plugin* plugin, const char* title);
  bool(CLAP_CALL* show)(const Plugin* plugin);
  bool(CLAP_CALL* hide)(const Plugin* plugin);
};

struct HostGui {
  void(CLAP_CALL* resizeHintsChanged)(const Host* host);
  bool(CLAP_CALL* requestResize)(const Host* host, std::uint32_t width, std::uint32_t height);
  bool(CLAP_CALL* requestShow)(const Host* host);
  bool(CLAP_CALL* requestHide)(const Host* host);
  void(CLAP_CALL* closed)(const Host* host, bool wasDestroyed);
};

// posix-fd-support and timer-support.
inline constexpr std::uint32_t kFdRead = 1u << 0;
inline constexpr std::uint32_t kFdWrite = 1u << 1;
inline constexpr std::uint32_t kFdError = 1u << 2;

struct PluginPosixFdSupport {
  void(CLAP_CALL* onFd)(const Plugin* plugin, int fd, std::uint32_t flags);
};

struct HostPosixFdSupport {
  bool(CLAP_CALL* registerFd)(const Host* host, int fd, std::uint32_t flags);
  bool(CLAP_CALL* modifyFd)(const Host* host, int fd, std::uint32_t flags);
  bool(CLAP_CALL* unregisterFd)(const Host* host, int fd);
};

struct PluginTimerSupport {
  void(CLAP_CALL* onTimer)(const Plugin* plugin, Id timerId);
};

struct HostTimerSupport {
  bool(CLAP_CALL* registerTimer)(const Host* host, std::uint32_t periodMs, Id* timerId);
  bool(CLAP_CALL* unregisterTimer)(const Host* host, Id timerId);
};

// latency, tail, render, log, thread-check.
struct PluginLatency {
  std::uint32_t(CLAP_CALL* get)(const Plugin* plugin);
};

struct HostLatency {
  void(CLAP_CALL* changed)(const Host* host);
};

struct PluginTail {
  // Counted in samples; INT32_MAX or more means that the sound never ends.
  std::uint32_t(CLAP_CALL* get)(const Plugin* plugin);
};

struct HostTail {
  void(CLAP_CALL* changed)(const Host* host);
};

inline constexpr std::int32_t kRenderRealtime = 0;
inline constexpr std::int32_t kRenderOffline = 1;

struct PluginRender {
  bool(CLAP_CALL* hasHardRealtimeRequirement)(const Plugin* plugin);
  bool(CLAP_CALL* set)(const Plugin* plugin, std::int32_t mode);
};

enum LogSeverity : std::int32_t {
  kLogDebug = 0,
  kLogInfo = 1,
  kLogWarning = 2,
  kLogError = 3,
  kLogFatal = 4,
  kLogHostMisbehaving = 5,
  kLogPluginMisbehaving = 6,
};

struct HostLog {
  void(CLAP_CALL* log)(const Host* host, std::int32_t severity, const char* message);
};

struct HostThreadCheck {
  bool(CLAP_CALL* isMainThread)(const Host* host);
  bool(CLAP_CALL* isAudioThread)(const Host* host);
};

// ---------------------------------------------------------------------------------------------
// The layout on the three targets: x86_64 (Linux and Windows agree) and 32-bit Windows.

#if defined(__x86_64__) || defined(_M_X64)
#define CLAP_LAYOUT(x64, x86) (x64)
#elif defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
// Holds for Windows only: 32-bit Linux aligns double and 64-bit integers to 4 bytes inside a
// struct, which would move fields such as EventParamValue::value. A target without a column of its
// own reaches the #error below.
#define CLAP_LAYOUT(x64, x86) (x86)
#endif

#ifdef CLAP_LAYOUT
static_assert(sizeof(bool) == 1);
static_assert(sizeof(Version) == 12 && alignof(Version) == 4);
static_assert(sizeof(PluginEntry) == CLAP_LAYOUT(40, 24));
static_assert(offsetof(PluginEntry, init) == CLAP_LAYOUT(16, 12));
static_assert(offsetof(PluginEntry, deinit) == CLAP_LAYOUT(24, 16));
static_assert(offsetof(PluginEntry, getFactory) == CLAP_LAYOUT(32, 20));
static_assert(sizeof(PluginFactory) == CLAP_LAYOUT(24, 12));
static_assert(offsetof(PluginFactory, createPlugin) == CLAP_LAYOUT(16, 8));
static_assert(sizeof(PluginDescriptor) == CLAP_LAYOUT(88, 48));
static_assert(offsetof(PluginDescriptor, id) == CLAP_LAYOUT(16, 12));
static_assert(offsetof(PluginDescriptor, version) == CLAP_LAYOUT(64, 36));
static_assert(offsetof(PluginDescriptor, features) == CLAP_LAYOUT(80, 44));
static_assert(sizeof(Plugin) == CLAP_LAYOUT(96, 48));
static_assert(offsetof(Plugin, init) == CLAP_LAYOUT(16, 8));
static_assert(offsetof(Plugin, activate) == CLAP_LAYOUT(32, 16));
static_assert(offsetof(Plugin, process) == CLAP_LAYOUT(72, 36));
static_assert(offsetof(Plugin, getExtension) == CLAP_LAYOUT(80, 40));
static_assert(offsetof(Plugin, onMainThread) == CLAP_LAYOUT(88, 44));
static_assert(sizeof(Host) == CLAP_LAYOUT(88, 48));
static_assert(offsetof(Host, hostData) == CLAP_LAYOUT(16, 12));
static_assert(offsetof(Host, version) == CLAP_LAYOUT(48, 28));
static_assert(offsetof(Host, getExtension) == CLAP_LAYOUT(56, 32));
static_assert(offsetof(Host, requestCallback) == CLAP_LAYOUT(80, 44));

static_assert(sizeof(Process) == CLAP_LAYOUT(64, 40) && alignof(Process) == 8);
static_assert(offsetof(Process, framesCount) == 8);
static_assert(offsetof(Process, transport) == CLAP_LAYOUT(16, 12));
static_assert(offsetof(Process, audioInputs) == CLAP_LAYOUT(24, 16));
static_assert(offsetof(Process, audioOutputs) == CLAP_LAYOUT(32, 20));
static_assert(offsetof(Process, audioInputsCount) == CLAP_LAYOUT(40, 24));
static_assert(offsetof(Process, audioOutputsCount) == CLAP_LAYOUT(44, 28));
static_assert(offsetof(Process, inEvents) == CLAP_LAYOUT(48, 32));
static_assert(offsetof(Process, outEvents) == CLAP_LAYOUT(56, 36));
static_assert(sizeof(AudioBuffer) == CLAP_LAYOUT(32, 24) && alignof(AudioBuffer) == 8);
static_assert(offsetof(AudioBuffer, data64) == CLAP_LAYOUT(8, 4));
static_assert(offsetof(AudioBuffer, channelCount) == CLAP_LAYOUT(16, 8));
static_assert(offsetof(AudioBuffer, constantMask) == CLAP_LAYOUT(24, 16));

static_assert(sizeof(EventHeader) == 16 && alignof(EventHeader) == 4);
static_assert(offsetof(EventHeader, time) == 4 && offsetof(EventHeader, spaceId) == 8);
static_assert(offsetof(EventHeader, type) == 10 && offsetof(EventHeader, flags) == 12);
// On x86_64, 4 bytes of padding follow paramId so that cookie lands on 24; on both targets 6 more
// follow key so that the double starts on a multiple of 8.
static_assert(sizeof(EventParamValue) == CLAP_LAYOUT(56, 48) && alignof(EventParamValue) == 8);
static_assert(offsetof(EventParamValue, paramId) == 16);
static_assert(offsetof(EventParamValue, cookie) == CLAP_LAYOUT(24, 20));
static_assert(offsetof(EventParamValue, noteId) == CLAP_LAYOUT(32, 24));
static_assert(offsetof(EventParamValue, portIndex) == CLAP_LAYOUT(36, 28));
static_assert(offsetof(EventParamValue, channel) == CLAP_LAYOUT(38, 30));
static_assert(offsetof(EventParamValue, key) == CLAP_LAYOUT(40, 32));
static_assert(offsetof(EventParamValue, value) == CLAP_LAYOUT(48, 40));
static_assert(sizeof(EventParamGesture) == 20 && offsetof(EventParamGesture, paramId) == 16);
static_assert(sizeof(EventTransport) == 104 && offsetof(EventTransport, tempo) == 40);
static_assert(offsetof(EventTransport, barNumber) == 96);
static_assert(offsetof(EventTransport, timeSignatureDenominator) == 102);
static_assert(sizeof(InputEvents) == CLAP_LAYOUT(24, 12));
static_assert(offsetof(InputEvents, get) == CLAP_LAYOUT(16, 8));
static_assert(sizeof(OutputEvents) == CLAP_LAYOUT(16, 8));

// On x86_64 inPlacePair ends at 284 and the record is padded to 288 for the alignment of its
// pointer; with 4-byte pointers it ends at 276 without padding.
static_assert(sizeof(AudioPortInfo) == CLAP_LAYOUT(288, 276));
static_assert(offsetof(AudioPortInfo, name) == 4 && offsetof(AudioPortInfo, flags) == 260);
static_assert(offsetof(AudioPortInfo, channelCount) == 264);
static_assert(offsetof(AudioPortInfo, portType) == CLAP_LAYOUT(272, 268));
static_assert(offsetof(AudioPortInfo, inPlacePair) == CLAP_LAYOUT(280, 272));
static_assert(sizeof(PluginAudioPorts) == CLAP_LAYOUT(16, 8));
static_assert(sizeof(HostAudioPorts) == CLAP_LAYOUT(16, 8));
// The size is the same on both targets although cookie shrinks: on 32-bit Windows module ends at
// 1292, and 4 bytes of padding bring minValue to 1296 again.
static_assert(sizeof(ParamInfo) == 1320 && alignof(ParamInfo) == 8);
static_assert(offsetof(ParamInfo, flags) == 4 && offsetof(ParamInfo, cookie) == 8);
static_assert(offsetof(ParamInfo, name) == CLAP_LAYOUT(16, 12));
static_assert(offsetof(ParamInfo, module) == CLAP_LAYOUT(272, 268));
static_assert(offsetof(ParamInfo, minValue) == 1296);
static_assert(offsetof(ParamInfo, maxValue) == 1304);
static_assert(offsetof(ParamInfo, defaultValue) == 1312);
static_assert(sizeof(PluginParams) == CLAP_LAYOUT(48, 24));
static_assert(offsetof(PluginParams, flush) == CLAP_LAYOUT(40, 20));
static_assert(sizeof(HostParams) == CLAP_LAYOUT(24, 12));
static_assert(sizeof(PluginState) == CLAP_LAYOUT(16, 8));
static_assert(sizeof(HostState) == CLAP_LAYOUT(8, 4));
static_assert(sizeof(OStream) == CLAP_LAYOUT(16, 8) &&
              offsetof(OStream, write) == CLAP_LAYOUT(8, 4));
static_assert(sizeof(IStream) == CLAP_LAYOUT(16, 8) &&
              offsetof(IStream, read) == CLAP_LAYOUT(8, 4));

static_assert(sizeof(Window) == CLAP_LAYOUT(16, 8) && offsetof(Window, x11) == CLAP_LAYOUT(8, 4));
static_assert(sizeof(GuiResizeHints) == 12 && offsetof(GuiResizeHints, aspectRatioWidth) == 4);
// Fifteen function pointers of 8 or 4 bytes. The size alone wouldn't notice members in the wrong
// order, so the offsets of setParent, the eleventh, and hide, the last, are pinned as well.
static_assert(sizeof(PluginGui) == CLAP_LAYOUT(120, 60));
static_assert(offsetof(PluginGui, setParent) == CLAP_LAYOUT(80, 40));
static_assert(offsetof(PluginGui, hide) == CLAP_LAYOUT(112, 56));
static_assert(sizeof(HostGui) == CLAP_LAYOUT(40, 20));
static_assert(sizeof(PluginPosixFdSupport) == CLAP_LAYOUT(8, 4));
static_assert(sizeof(HostPosixFdSupport) == CLAP_LAYOUT(24, 12));
static_assert(sizeof(PluginTimerSupport) == CLAP_LAYOUT(8, 4));
static_assert(sizeof(HostTimerSupport) == CLAP_LAYOUT(16, 8));
static_assert(sizeof(PluginLatency) == CLAP_LAYOUT(8, 4));
static_assert(sizeof(PluginTail) == CLAP_LAYOUT(8, 4));
static_assert(sizeof(PluginRender) == CLAP_LAYOUT(16, 8));
static_assert(sizeof(HostLog) == CLAP_LAYOUT(8, 4));
static_assert(sizeof(HostThreadCheck) == CLAP_LAYOUT(16, 8));
#undef CLAP_LAYOUT
#else
#error "CLAP layouts are pinned for x86_64 and 32-bit Windows only"
#endif

}  // namespace clap
