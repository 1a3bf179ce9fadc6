// The VST 3 binary interface as this plug-in speaks it: scalar types, result codes, interface
// IDs, the interface classes (vtable slot order) and the records that cross the boundary.
// Declared here from the published binary layout; nothing else in the project knows these
// numbers. Interface classes carry no data and no virtual destructor, so their vtables hold
// exactly the slots listed, in declaration order after the parent's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Interface methods and the factory function: __stdcall on 32-bit Windows (this on the stack,
// callee pops), the platform's one convention elsewhere.
#if defined(_WIN32)
#define VST3_CALL __stdcall
#else
#define VST3_CALL
#endif

namespace vst3 {

using int8 = char;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TBool = uint8;
using tresult = int32;
using char16 = char16_t;
using String128 = char16[128];
using FIDString = const char*;
using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using TSamples = int64;
using SpeakerArrangement = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;

// Result codes: COM values on Windows, small integers elsewhere.
#if defined(_WIN32)
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
// Not a failure in the COM sense: the Windows macro SUCCEEDED accepts it. Since kResultTrue is 0,
// a result has to be compared with kResultTrue; used as a bare condition it would read the wrong
// way round.
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
// Testing for a negative result misses most failures in this branch: only this code is below zero,
// while kInvalidArgument, for one, is 2. Compare with the named codes.
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// A 16-byte interface or class ID, written as four 32-bit words. On Windows the first word and
// the two halves of the second are stored least significant byte first (a GUID); elsewhere
// every word is stored most significant byte first.
struct Uid {
  unsigned char bytes[16];

  friend bool operator==(const Uid& a, const Uid& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
  }
  // The 32 uppercase hex digits of the four words, as hosts print and store class IDs.
  static constexpr int kTextLength = 32;
};

// Builds an ID at compile time, so the constants below need no start-up code and can be used while
// other static objects are still being set up. Both platforms start from the same four words and
// differ in the first eight bytes.
constexpr Uid MakeUid(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
  Uid id{};
  auto put = [&id](int at, uint32 word) {
    // i = 0 shifts by 24 and i = 3 by 0, so the top byte goes first: 0xC0000000 is stored as C0 00
    // 00 00.
    for (int i = 0; i < 4; ++i) id.bytes[at + i] = static_cast<unsigned char>(word >> (24 - 8 * i));
  };
#if defined(_WIN32)
  // The first word is reversed as a whole, the halves of l2 each on their own. For kIComponentIid,
  // 0xE831FF31 and 0xF2D54301 become 31 FF 31 E8 and D5 F2 01 43, where the other branch gives E8
  // 31 FF 31 and F2 D5 43 01.
  for (int i = 0; i < 4; ++i) id.bytes[i] = static_cast<unsigned char>(l1 >> (8 * i));
  id.bytes[4] = static_cast<unsigned char>(l2 >> 16);
  id.bytes[5] = static_cast<unsigned char>(l2 >> 24);
  id.bytes[6] = static_cast<unsigned char>(l2);
  id.bytes[7] = static_cast<unsigned char>(l2 >> 8);
#else
  put(0, l1);
  put(4, l2);
#endif
  put(8, l3);
  put(12, l4);
  return id;
}

// An ID handed across the boundary as a pointer to 16 bytes.
inline bool SameUid(const void* bytes, const Uid& id) {
  // Accepts both the const void* of queryInterface and the const char* of createInstance. Null
  // matches no ID; otherwise 16 bytes are compared, zero bytes included, so a string comparison
  // wouldn't do.
  return bytes && std::memcmp(bytes, id.bytes, sizeof id.bytes) == 0;
}

// These values are a fixed part of the binary interface: one wrong digit still compiles, and the
// two sides then just fail to find each other's interface.
inline constexpr Uid kFUnknownIid = MakeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr Uid kIPluginBaseIid = MakeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr Uid kIPluginFactoryIid = MakeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Uid kIPluginFactory2Iid = MakeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Uid kIPluginFactory3Iid = MakeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr Uid kIBStreamIid = MakeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr Uid kIPlugViewIid = MakeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline constexpr Uid kIPlugFrameIid = MakeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline constexpr Uid kIPlugViewContentScaleSupportIid =
    MakeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
inline constexpr Uid kIRunLoopIid = MakeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
inline constexpr Uid kIEventHandlerIid = MakeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
inline constexpr Uid kITimerHandlerIid = MakeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
inline constexpr Uid kIComponentIid = MakeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Uid kIAudioProcessorIid = MakeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Uid kIProcessContextRequirementsIid =
    MakeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
inline constexpr Uid kIEditControllerIid = MakeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr Uid kIComponentHandlerIid =
    MakeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline constexpr Uid kIConnectionPointIid = MakeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr Uid kIHostApplicationIid = MakeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
inline constexpr Uid kIParameterChangesIid =
    MakeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr Uid kIParamValueQueueIid = MakeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

// ---------------------------------------------------------------------------------------------
// Interfaces.

class FUnknown {
 public:
  // On a match, stores the interface in obj and adds a reference that the caller has to release;
  // otherwise stores null and returns kNoInterface. An object with several interface bases has a
  // vtable pointer for each, so the pointer must be cast to the requested base before it is stored
  // as void*.
  virtual tresult VST3_CALL queryInterface(const void* iid, void** obj) = 0;  // slot 0
  virtual uint32 VST3_CALL addRef() = 0;                                      // 1
  // Gives back one reference; at zero the object destroys itself, so the caller must not use the
  // pointer afterwards. Deleting through an interface pointer would be undefined, as there is no
  // virtual destructor.
  virtual uint32 VST3_CALL release() = 0;                                     // 2
};

class IBStream : public FUnknown {
 public:
  enum { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
  // May deliver fewer bytes than asked for, with the count in numBytesRead, so a reader checks the
  // count as well as the result.
  virtual tresult VST3_CALL read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;  // 3
  virtual tresult VST3_CALL write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
  virtual tresult VST3_CALL seek(int64 pos, int32 mode, int64* result) = 0;  // 5
  virtual tresult VST3_CALL tell(int64* pos) = 0;                            // 6
};

// ---- factory

struct PFactoryInfo {
  enum { kUnicode = 1 << 4 };
  char vendor[64];
  char url[256];
  char email[128];
  int32 flags;
};

struct PClassInfo {
  enum { kManyInstances = 0x7FFFFFFF };
  // Sixteen raw bytes in the order MakeUid gives, without a terminator. A string copy would stop
  // at the first zero byte, so it takes a memcpy.
  unsigned char cid[16];
  int32 cardinality;
  char category[32];
  char name[64];
};

struct PClassInfo2 {
  unsigned char cid[16];
  int32 cardinality;
  char category[32];
  char name[64];
  uint32 classFlags;
  char subCategories[128];
  char vendor[64];
  char version[64];
  char sdkVersion[64];
};

struct PClassInfoW {
  unsigned char cid[16];
  int32 cardinality;
  char category[32];
  // Counted in 16-bit units: 64 of them take 128 bytes, which puts classFlags at 180 here and at
  // 116 in PClassInfo2. A copy is bounded by units, not by sizeof.
  char16 name[64];
  uint32 classFlags;
  char subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};

class IPluginFactory : public FUnknown {
 public:
  virtual tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) = 0;           // 3
  virtual int32 VST3_CALL countClasses() = 0;                                 // 4
  virtual tresult VST3_CALL getClassInfo(int32 index, PClassInfo* info) = 0;  // 5
  // Both IDs point to 16 raw bytes despite their char type. cid picks the class and iid the
  // interface that obj is to receive, with one reference that belongs to the caller.
  virtual tresult VST3_CALL createInstance(const char* cid, const char* iid, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory {
 public:
  // Deriving from the older factory keeps slots 0 to 6 in place, so a host that knows only
  // IPluginFactory can use the same object. queryInterface has to answer to the ID of each factory
  // version it offers.
  virtual tresult VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) = 0;  // 7
};

class IPluginFactory3 : public IPluginFactory2 {
 public:
  virtual tresult VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;  // 8
  virtual tresult VST3_CALL setHostContext(FUnknown* context) = 0;                    // 9
};

// ---- processor

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum BusFlags : uint32 { kDefaultActive = 1 << 0 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

inline constexpr SpeakerArrangement kSpeakerL = 1u << 0;
inline constexpr SpeakerArrangement kSpeakerR = 1u << 1;
// Bit 19, not bit 0: mono is a speaker of its own, so kArrMono is 0x80000 and differs from a lone
// kSpeakerL, which is 1. kArrStereo is 3. The number of set bits is the channel count.
inline constexpr SpeakerArrangement kSpeakerM = 1u << 19;
inline constexpr SpeakerArrangement kArrMono = kSpeakerM;
inline constexpr SpeakerArrangement kArrStereo = kSpeakerL | kSpeakerR;

struct BusInfo {
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  String128 name;
  BusType busType;
  uint32 flags;
};

struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;
};

struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  SampleRate sampleRate;
};

struct AudioBusBuffers {
  int32 numChannels;
  // Bit n says that channel n holds silence, so 3 covers both channels of a stereo bus. The
  // plug-in sets it for its outputs, and the samples have to be zero as well.
  uint64 silenceFlags;
  union {
    // symbolicSampleSize in ProcessData says which member applies; both are arrays of numChannels
    // pointers. Reading the wrong one takes floats for doubles.
    float** channelBuffers32;
    double** channelBuffers64;
  };
};

class IParamValueQueue : public FUnknown {
 public:
  virtual ParamID VST3_CALL getParameterId() = 0;  // 3
  virtual int32 VST3_CALL getPointCount() = 0;     // 4
  // Points come in order of sampleOffset, with values normalized to 0..1. index runs from 0 to
  // getPointCount() - 1, so a caller that wants just the final value reads the last one.
  virtual tresult VST3_CALL getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
  virtual tresult VST3_CALL addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

class IParameterChanges : public FUnknown {
 public:
  virtual int32 VST3_CALL getParameterCount() = 0;                        // 3
  // index counts queues, not parameters: if only parameter 7 changed, getParameterData(0) returns
  // its queue. The queue is lent for the process call, without a reference to release.
  virtual IParamValueQueue* VST3_CALL getParameterData(int32 index) = 0;  // 4
  virtual IParamValueQueue* VST3_CALL addParameterData(const ParamID& id, int32& index) = 0;
};

class IEventList;  // never read: the plug-in has no event bus
struct ProcessContext;

struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  // Can be 0: the host then sends only parameter changes, perhaps with no audio buses at all, so
  // the changes have to be read before an early return.
  int32 numSamples;
  int32 numInputs;
  int32 numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

class IPluginBase : public FUnknown {
 public:
  // context is the host's object, which can be asked for IHostApplication through queryInterface.
  // A plug-in that keeps the pointer takes a reference and gives it back in terminate.
  virtual tresult VST3_CALL initialize(FUnknown* context) = 0;  // 3
  virtual tresult VST3_CALL terminate() = 0;                    // 4
};

class IComponent : public IPluginBase {
 public:
  virtual tresult VST3_CALL getControllerClassId(char* cid) = 0;              // 5
  virtual tresult VST3_CALL setIoMode(IoMode mode) = 0;                       // 6
  virtual int32 VST3_CALL getBusCount(MediaType type, BusDirection dir) = 0;  // 7
  virtual tresult VST3_CALL getBusInfo(MediaType type, BusDirection dir, int32 index,
                                       BusInfo* bus) = 0;                           // 8
  virtual tresult VST3_CALL getRoutingInfo(RoutingInfo* in, RoutingInfo* out) = 0;  // 9
  virtual tresult VST3_CALL activateBus(MediaType type, BusDirection dir, int32 index,
                                        TBool state) = 0;   // 10
  // The order is setupProcessing, setActive on, setProcessing on, then process; on the way back
  // setProcessing goes off before setActive.
  virtual tresult VST3_CALL setActive(TBool state) = 0;     // 11
  virtual tresult VST3_CALL setState(IBStream* state) = 0;  // 12
  virtual tresult VST3_CALL getState(IBStream* state) = 0;  // 13
};

class IAudioProcessor : public FUnknown {
 public:
  // Comes while the component is inactive. After kResultFalse the host asks getBusArrangement what
  // the plug-in has instead, so that call must report the arrangement really in use.
  virtual tresult VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                               SpeakerArrangement* outputs, int32 numOuts) = 0;
  virtual tresult VST3_CALL getBusArrangement(BusDirection dir, int32 index,
                                              SpeakerArrangement* arr) = 0;      // 4
  virtual tresult VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) = 0;  // 5
  virtual uint32 VST3_CALL getLatencySamples() = 0;                              // 6
  // Fixes the rate, sample size and largest block for the process calls that follow. It comes
  // while the component is inactive, so buffers can be sized for maxSamplesPerBlock without racing
  // process.
  virtual tresult VST3_CALL setupProcessing(ProcessSetup* setup) = 0;            // 7
  virtual tresult VST3_CALL setProcessing(TBool state) = 0;                      // 8
  virtual tresult VST3_CALL process(ProcessData* data) = 0;                      // 9
  virtual uint32 VST3_CALL getTailSamples() = 0;                                 // 10
};

class IProcessContextRequirements : public FUnknown {
 public:
  virtual uint32 VST3_CALL getProcessContextRequirements() = 0;  // 3
};

// ---- controller

struct ParameterInfo {
  enum { kCanAutomate = 1 << 0, kIsReadOnly = 1 << 1, kIsList = 1 << 3, kIsBypass = 1 << 16 };
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // Zero means continuous; otherwise it is one less than the number of values. A switch has 1, and
  // a list of four has 3, with its entries at 0, 1/3, 2/3 and 1 in normalized form.
  int32 stepCount;
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};

// What restartComponent tells the host to do again; kParamValuesChanged: read every value with
// getParamNormalized (after a state load moved them).
enum RestartFlags : int32 {
  kReloadComponent = 1 << 0,
  kIoChanged = 1 << 1,
  kParamValuesChanged = 1 << 2,
  kLatencyChanged = 1 << 3,
  kParamTitlesChanged = 1 << 4,
  kMidiCCAssignmentChanged = 1 << 5,
  kNoteExpressionChanged = 1 << 6,
  kIoTitlesChanged = 1 << 7,
  kPrefetchableSupportChanged = 1 << 8,
  kRoutingInfoChanged = 1 << 9,
  kKeyswitchChanged = 1 << 10,
  kParamIDMappingChanged = 1 << 11,
};

class IComponentHandler : public FUnknown {
 public:
  virtual tresult VST3_CALL beginEdit(ParamID id) = 0;                           // 3
  // Reports a change the user made in the editor and belongs between beginEdit and endEdit for the
  // same ID, which lets the host record the movement as one.
  virtual tresult VST3_CALL performEdit(ParamID id, ParamValue normalized) = 0;  // 4
  virtual tresult VST3_CALL endEdit(ParamID id) = 0;                             // 5
  virtual tresult VST3_CALL restartComponent(int32 flags) = 0;                   // 6
};

class IPlugView;

// The processor-state and controller-state calls of slots 5 to 7 carry names of their own here,
// so that one object can implement both this and IComponent without the two getState and
// setState methods merging into one.
class IEditController : public IPluginBase {
 public:
  // Gets the stream that IComponent::getState wrote, so that the controller's values match the
  // processor after a load. setControllerState reads a separate stream, the one from
  // getControllerState.
  virtual tresult VST3_CALL setComponentState(IBStream* state) = 0;                  // 5
  virtual tresult VST3_CALL setControllerState(IBStream* state) = 0;                 // 6 (setState)
  virtual tresult VST3_CALL getControllerState(IBStream* state) = 0;                 // 7 (getState)
  virtual int32 VST3_CALL getParameterCount() = 0;                                   // 8
  virtual tresult VST3_CALL getParameterInfo(int32 index, ParameterInfo* info) = 0;  // 9
  // string points to a String128 of the host: at most 127 units and the terminator. The pointer
  // carries no size, so the writer has to keep to that limit itself.
  virtual tresult VST3_CALL getParamStringByValue(ParamID id, ParamValue normalized,
                                                  char16* string) = 0;  // 10
  virtual tresult VST3_CALL getParamValueByString(ParamID id, char16* string,
                                                  ParamValue* normalized) = 0;  // 11
  // Converts from 0..1 to the parameter's own range, and plainParamToNormalized must undo it. On a
  // linear range of -60 to 12, 0.75 gives -60 + 72 * 0.75 = -6, and (-6 + 60) / 72 is 0.75 again.
  virtual ParamValue VST3_CALL normalizedParamToPlain(ParamID id, ParamValue normalized) = 0;
  virtual ParamValue VST3_CALL plainParamToNormalized(ParamID id, ParamValue plain) = 0;  // 13
  virtual ParamValue VST3_CALL getParamNormalized(ParamID id) = 0;                        // 14
  // Brings the controller up to date with a change that came from the host. Answering with
  // performEdit would send the value back as a new user edit.
  virtual tresult VST3_CALL setParamNormalized(ParamID id, ParamValue value) = 0;         // 15
  virtual tresult VST3_CALL setComponentHandler(IComponentHandler* handler) = 0;          // 16
  // The view comes with one reference that belongs to the caller. For a name other than
  // kEditorViewName the answer is null.
  virtual IPlugView* VST3_CALL createView(FIDString name) = 0;                            // 17
};

class IHostApplication : public FUnknown {
 public:
  virtual tresult VST3_CALL getName(char16* name) = 0;                             // 3, a String128
  virtual tresult VST3_CALL createInstance(char* cid, char* iid, void** obj) = 0;  // 4
};

// ---- editor

struct ViewRect {
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
};

inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char* kEditorViewName = "editor";

class IPlugFrame : public FUnknown {
 public:
  virtual tresult VST3_CALL resizeView(IPlugView* view, ViewRect* newSize) = 0;  // 3
};

class IPlugView : public FUnknown {
 public:
  virtual tresult VST3_CALL isPlatformTypeSupported(FIDString type) = 0;                // 3
  // type says how to read parent: a window handle for kPlatformTypeHWND, or for
  // kPlatformTypeX11EmbedWindowID a window ID carried in the pointer value itself, which must not
  // be dereferenced.
  virtual tresult VST3_CALL attached(void* parent, FIDString type) = 0;                 // 4
  virtual tresult VST3_CALL removed() = 0;                                              // 5
  virtual tresult VST3_CALL onWheel(float distance) = 0;                                // 6
  virtual tresult VST3_CALL onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;  // 7
  virtual tresult VST3_CALL onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;    // 8
  virtual tresult VST3_CALL getSize(ViewRect* size) = 0;                                // 9
  virtual tresult VST3_CALL onSize(ViewRect* newSize) = 0;                              // 10
  virtual tresult VST3_CALL onFocus(TBool state) = 0;                                   // 11
  virtual tresult VST3_CALL setFrame(IPlugFrame* frame) = 0;                            // 12
  virtual tresult VST3_CALL canResize() = 0;                                            // 13
  virtual tresult VST3_CALL checkSizeConstraint(ViewRect* rect) = 0;                    // 14
};

// Optional, on the view: the host tells the view its display scale.
class IPlugViewContentScaleSupport : public FUnknown {
 public:
  virtual tresult VST3_CALL setContentScaleFactor(float factor) = 0;  // 3
};

// Linux only: the host's run loop, lent to the editor for its X connection and its timer.
class IEventHandler : public FUnknown {
 public:
  virtual void VST3_CALL onFDIsSet(int fd) = 0;  // 3
};

class ITimerHandler : public FUnknown {
 public:
  virtual void VST3_CALL onTimer() = 0;  // 3
};

class IRunLoop : public FUnknown {
 public:
  // The handler has to be unregistered before fd is closed, or the loop goes on watching a number
  // that the system may already have given to another file.
  virtual tresult VST3_CALL registerEventHandler(IEventHandler* handler, int fd) = 0;  // 3
  virtual tresult VST3_CALL unregisterEventHandler(IEventHandler* handler) = 0;        // 4
  virtual tresult VST3_CALL registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
  virtual tresult VST3_CALL unregisterTimer(ITimerHandler* handler) = 0;  // 6
};

// ---------------------------------------------------------------------------------------------
// The module's exported functions.

using GetFactoryProc = IPluginFactory*(VST3_CALL*)();
using ModuleEntryProc = bool (*)(void* libraryHandle);
using ModuleExitProc = bool (*)();
using InitDllProc = bool (*)();
using ExitDllProc = bool (*)();

// ---------------------------------------------------------------------------------------------
// Layouts hosts rely on.

static_assert(sizeof(PFactoryInfo) == 452 && sizeof(PClassInfo) == 116);
// The wide record is 256 bytes larger: name, vendor, version and sdkVersion each grow by 64 bytes.
static_assert(sizeof(PClassInfo2) == 440 && sizeof(PClassInfoW) == 696);
static_assert(offsetof(PClassInfo2, classFlags) == 116 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(offsetof(PClassInfoW, classFlags) == 180 && offsetof(PClassInfoW, vendor) == 312 &&
              offsetof(PClassInfoW, sdkVersion) == 568);
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, busType) == 268);
// id and three String128 texts take 4 + 3 * 256 = 772 bytes. stepCount ends at 776, a multiple of
// 8, so the double follows without padding.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(sizeof(ViewRect) == 16);
// The five 32-bit fields end at 20. Pointers of 8 bytes start at 24 after padding, those of 4
// bytes at 20, and seven of them bring the totals to 80 and 48.
static_assert(sizeof(void*) == 8
                  ? sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
                        offsetof(ProcessData, processContext) == 72
                  : sizeof(ProcessData) == 48 && offsetof(ProcessData, inputs) == 20 &&
                        offsetof(ProcessData, processContext) == 44);

}  // namespace vst3
