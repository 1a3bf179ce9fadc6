// The VST 2.4 binary interface as this plug-in speaks it: the effect record, the function
// types that cross the boundary, the opcode numbers and the small records. Declared here from
// the published binary layout; nothing else in the project knows these numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define VST_CALL __cdecl
#else
#define VST_CALL
#endif

namespace vst {

using int32 = std::int32_t;
using int16 = std::int16_t;

// Four-character codes are packed first character in the most significant byte.
constexpr int32 FourCC(char a, char b, char c, char d) {
  // Going through unsigned char keeps a character above 127 from being sign-extended over the
  // higher bytes, and shifting unsigned values keeps the first one out of the sign bit of an int
  // until the final cast.
  return static_cast<int32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

constexpr int32 kEffectMagic = FourCC('V', 's', 't', 'P');  // 0x56737450

struct AEffect;

using HostCallback = intptr_t(VST_CALL*)(AEffect* effect, int32 opcode, int32 index, intptr_t value,
                                         void* ptr, float opt);
using DispatcherProc = intptr_t(VST_CALL*)(AEffect* effect, int32 opcode, int32 index,
                                           intptr_t value, void* ptr, float opt);
using ProcessProc = void(VST_CALL*)(AEffect* effect, float** inputs, float** outputs,
                                    int32 sampleFrames);
using ProcessDoubleProc = void(VST_CALL*)(AEffect* effect, double** inputs, double** outputs,
                                          int32 sampleFrames);
using SetParameterProc = void(VST_CALL*)(AEffect* effect, int32 index, float parameter);
using GetParameterProc = float(VST_CALL*)(AEffect* effect, int32 index);
using EntryProc = AEffect*(VST_CALL*)(HostCallback host);

#pragma pack(push, 8)
// The host reaches the fields by offset, and pack(8) keeps those offsets even if an including file
// has set tighter packing. On 64-bit builds 4 bytes of padding follow magic and flags, to align
// the pointer-sized field after each.
struct AEffect {
  int32 magic;
  DispatcherProc dispatcher;
  ProcessProc process;  // the old accumulating form; pointed at the replacing routine
  SetParameterProc setParameter;
  GetParameterProc getParameter;
  int32 numPrograms;
  int32 numParams;
  int32 numInputs;
  int32 numOutputs;
  int32 flags;
  intptr_t reserved1;
  intptr_t reserved2;
  int32 initialDelay;
  int32 realQualities;
  int32 offQualities;
  float ioRatio;
  // The plug-in's own pointer: calls bring in only the AEffect, and the plug-in casts this back to
  // reach its object.
  void* object;
  void* user;
  int32 uniqueID;
  int32 version;
  ProcessProc processReplacing;
  ProcessDoubleProc processDoubleReplacing;
  // Reserved and expected to be zero. It fills the record up to 192 bytes on 64-bit builds (136 +
  // 56) and 144 on 32-bit ones (88 + 56).
  char future[56];
};

struct ERect {
  // Top comes before left, unlike in a Windows RECT: an editor 800 wide and 600 high is {0, 0,
  // 600, 800}. effEditGetRect hands out a pointer to this record, so the record must outlive the
  // call.
  int16 top;
  int16 left;
  int16 bottom;
  int16 right;
};

struct VstPinProperties {
  char label[64];
  int32 flags;
  int32 arrangementType;
  char shortLabel[8];
  char future[48];
};

struct VstSpeakerProperties {
  float azimuth;
  float elevation;
  float radius;
  float reserved;
  char name[64];
  int32 type;
  char future[28];
};

struct VstSpeakerArrangement {
  int32 type;
  int32 numChannels;
  VstSpeakerProperties speakers[8];
};
#pragma pack(pop)

// Effect flags.
enum : int32 {
  effFlagsHasEditor = 1 << 0,
  effFlagsCanMono = 1 << 3,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsCanDoubleReplacing = 1 << 12,
};

// Pin property flags.
enum : int32 {
  kVstPinIsActive = 1 << 0,
  kVstPinIsStereo = 1 << 1,
  kVstPinUseSpeaker = 1 << 2,
};

// Speaker arrangement types.
enum : int32 {
  kSpeakerArrMono = 0,
  kSpeakerArrStereo = 1,
};

// Dispatcher opcodes, plug-in side.
enum : int32 {
  effOpen = 0,
  // The last call for an effect: the plug-in frees its object here, so the AEffect must not be
  // touched afterwards.
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  // The rate comes in opt, the dispatcher's only float argument, while effSetBlockSize puts its
  // number in value.
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  effMainsChanged = 12,
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditIdle = 19,
  effIdentify = 22,
  // Returns the byte count and stores the address through ptr, so the memory stays the plug-in's
  // and has to remain valid after the call. effSetChunk gets the bytes in ptr and their count in
  // value.
  effGetChunk = 23,
  effSetChunk = 24,
  effProcessEvents = 25,
  effCanBeAutomated = 26,
  effString2Parameter = 27,
  effGetProgramNameIndexed = 29,
  effGetInputProperties = 33,
  effGetOutputProperties = 34,
  effGetPlugCategory = 35,
  effSetSpeakerArrangement = 42,
  effSetBypass = 44,
  effGetEffectName = 45,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effVendorSpecific = 50,
  effCanDo = 51,
  // An answer of 0 reads as "not supported", so a plug-in without a tail answers 1.
  effGetTailSize = 52,
  effGetParameterProperties = 56,
  effGetVstVersion = 58,
  effGetSpeakerArrangement = 69,
  effStartProcess = 71,
  effStopProcess = 72,
  effSetProcessPrecision = 77,
};

// Host callback opcodes.
enum : int32 {
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterIdle = 3,
  audioMasterGetTime = 7,
  audioMasterSizeWindow = 15,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterCanDo = 37,
  audioMasterUpdateDisplay = 42,
  // Comes before the audioMasterAutomate calls of one user movement, and audioMasterEndEdit after
  // them, with the parameter's index in both.
  audioMasterBeginEdit = 43,
  audioMasterEndEdit = 44,
};

constexpr int32 kPlugCategEffect = 1;
constexpr int32 kVstVersion = 2400;

// The record layout hosts expect, for the pointer size of this build.
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4);
static_assert(offsetof(AEffect, flags) == (sizeof(void*) == 8 ? 56 : 36));
static_assert(offsetof(AEffect, object) == (sizeof(void*) == 8 ? 96 : 64));
static_assert(offsetof(AEffect, uniqueID) == (sizeof(void*) == 8 ? 112 : 72));
// Shows that no padding follows future, so the total size below has no hidden bytes at its end.
static_assert(offsetof(AEffect, future) + sizeof(AEffect::future) == sizeof(AEffect));
static_assert(sizeof(AEffect) == (sizeof(void*) == 8 ? 192 : 144));
static_assert(sizeof(ERect) == 8 && offsetof(ERect, right) == 6);
static_assert(sizeof(VstPinProperties) == 64 + 4 + 4 + 8 + 48);
static_assert(sizeof(VstSpeakerProperties) == 4 * 4 + 64 + 4 + 28);
static_assert(sizeof(VstSpeakerArrangement) == 8 + 8 * sizeof(VstSpeakerProperties));

}  // namespace vst
