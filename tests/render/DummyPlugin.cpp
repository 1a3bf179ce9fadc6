// A tiny VST 2.4 effect for testing the renderer as a host: nine parameters with the names and
// ranges of the real plug-in, a gain and a one-pole low-pass as its sound, and the same
// 80-byte program block. When VD_DUMMY_LOG names a file, every call from the host is appended
// to it, one per line, so a test can check the order of calls.
//
// Built three ways: the working effect, one whose entry returns no effect (VD_NULL_ENTRY), and
// one that exports no entry at all (VD_NO_ENTRY).
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "VstAbi.h"

namespace {

struct Range {
  const char* name;
  double min, max, initial;
};
// The order is the parameter index used throughout, and the tests rely on it: 2 is Drive, 6 is
// Blend. Indices 7 and 8 are switches, which the code below rounds and prints without decimals.
constexpr Range kParams[9] = {{"Input", 0, 2, 1},  {"Level", 0, 10, 5}, {"Drive", 0, 10, 5},
                              {"Low", 0, 10, 5},   {"High", 0, 10, 5},  {"Presence", 0, 10, 5},
                              {"Blend", 0, 10, 0}, {"Bypass", 0, 1, 0}, {"Quality", 0, 1, 0}};

// One allocation holds the whole instance. The host sees only the embedded effect, whose object
// pointer leads back here, so freeing this also frees the AEffect the host was given.
struct Dummy {
  vst::AEffect effect{};
  // Plain units, not 0 to 1. VSTPluginMain fills these from kParams before the host gets the
  // effect.
  double value[9];
  double state = 0.0;
  double rate = 44100.0;
  // Storage for effGetChunk, which hands the host a pointer into it; the contents last until the
  // next such call or until effClose.
  unsigned char block[80];
  char programName[24] = "Dummy program";
};

// The attribute lets the compiler check the arguments against the format: 1 is the position of the
// format string, 2 that of the first value.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The file is opened for appending and closed again on each call, so lines reach it in call order
// and several instances in turn can share one log.
void Log(const char* format, ...) {
  const char* path = std::getenv("VD_DUMMY_LOG");
  if (!path) return;
  FILE* f = std::fopen(path, "a");
  if (!f) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(f, format, args);
  va_end(args);
  std::fputc('\n', f);
  std::fclose(f);
}

Dummy* Self(vst::AEffect* e) { return static_cast<Dummy*>(e->object); }

double Clamp(int i, double v) {
  return v < kParams[i].min ? kParams[i].min : (v > kParams[i].max ? kParams[i].max : v);
}

void SetPlain(Dummy* d, int i, double v) { d->value[i] = Clamp(i, v); }

[[maybe_unused]] intptr_t VST_CALL Dispatch(vst::AEffect* e, vst::int32 op, vst::int32 index,
                                            intptr_t value, void* ptr, float opt) {
  Dummy* d = Self(e);
  const bool param = index >= 0 && index < 9;
  switch (op) {
    case vst::effOpen:
      Log("open");
      return 0;
    case vst::effClose:
      Log("close");
      // This also frees e, so nothing after it may touch the effect.
      delete d;
      return 0;
    case vst::effSetSampleRate:
      Log("rate %g", double(opt));
      d->rate = opt;
      return 0;
    case vst::effSetBlockSize:
      Log("block %ld", long(value));
      return 0;
    case vst::effMainsChanged:
      Log("mains %ld", long(value));
      // Both switching on and switching off clear the filter, so a render starts from silence.
      d->state = 0.0;
      return 0;
    case vst::effGetParamName:
      // Nine bytes are eight characters and the terminator; "Presence" just fits.
      if (param && ptr) std::snprintf(static_cast<char*>(ptr), 9, "%s", kParams[index].name);
      return 0;
    case vst::effGetParamLabel:
      if (param && ptr)
        std::snprintf(static_cast<char*>(ptr), 9, "%s", index == 7 ? "" : kParams[index].name);
      return 0;
    case vst::effGetParamDisplay:
      if (param && ptr)
        std::snprintf(static_cast<char*>(ptr), 9, index >= 7 ? "%.0f" : "%.3f", d->value[index]);
      return 0;
    case vst::effString2Parameter:
      Log("text %d %s", index, ptr ? static_cast<const char*>(ptr) : "(null)");
      if (!param) return 0;
      // Text goes straight to a double, so "7" is stored as exactly 7. It is still clamped: "12"
      // for Drive becomes 10.
      if (ptr) SetPlain(d, index, std::atof(static_cast<const char*>(ptr)));
      return 1;
    case vst::effGetProgramName:
      if (ptr) std::snprintf(static_cast<char*>(ptr), 24, "%s", d->programName);
      return 0;
    case vst::effSetProgramName:
      Log("program name %s", ptr ? static_cast<const char*>(ptr) : "(null)");
      if (ptr)
        std::snprintf(d->programName, sizeof d->programName, "%s", static_cast<const char*>(ptr));
      return 0;
    case vst::effGetEffectName:
      if (ptr) std::snprintf(static_cast<char*>(ptr), 32, "Dummy effect");
      return 1;
    // The block is 8 head bytes followed by nine doubles, 8 + 72 = 80. The first four head bytes
    // must stay equal to the tag effSetChunk compares, or a saved block could not be loaded again.
    case vst::effGetChunk: {
      if (!ptr) return 0;
      const unsigned char head[8] = {0x74, 0x66, 0x66, 0x70, 0x00, 0x00, 0x01, 0x00};
      std::memcpy(d->block, head, 8);
      std::memcpy(d->block + 8, d->value, sizeof d->value);
      *static_cast<void**>(ptr) = d->block;
      return 80;
    }
    case vst::effSetChunk: {
      Log("set chunk %d %ld", index, long(value));
      // The size is tested before the tag, so a short block is turned down without being read.
      if (!ptr || value != 80 || std::memcmp(ptr, "tffp", 4) != 0) return 0;
      double v[9];
      // Copied out first because the host's pointer need not be aligned for doubles; the values
      // are then clamped one by one.
      std::memcpy(v, static_cast<const unsigned char*>(ptr) + 8, sizeof v);
      for (int i = 0; i < 9; ++i) SetPlain(d, i, v[i]);
      return 1;
    }
    case vst::effGetVstVersion:
      return vst::kVstVersion;
    default:
      return 0;
  }
}

[[maybe_unused]] void VST_CALL SetParameter(vst::AEffect* e, vst::int32 index, float x) {
  Log("set %d %.9g", index, double(x));
  if (index < 0 || index >= 9) return;
  Dummy* d = Self(e);
  // Maps 0 to 1 onto the plain range. The float costs precision: 0.7f for Drive gives about
  // 6.99999988, not 7. Switches are rounded, so 0.5 becomes 1.
  double v = kParams[index].min + x * (kParams[index].max - kParams[index].min);
  if (index >= 7) v = std::floor(v + 0.5);
  SetPlain(d, index, v);
}

[[maybe_unused]] float VST_CALL GetParameter(vst::AEffect* e, vst::int32 index) {
  if (index < 0 || index >= 9) return 0.0f;
  const Dummy* d = Self(e);
  return static_cast<float>((d->value[index] - kParams[index].min) /
                            (kParams[index].max - kParams[index].min));
}

// Gain Input * Level / 5, then a one-pole low-pass whose corner falls as Low rises.
[[maybe_unused]] void VST_CALL ProcessDouble(vst::AEffect* e, double** in, double** out,
                                             vst::int32 frames) {
  Dummy* d = Self(e);
  Log("process %d", frames);
  const double gain = d->value[0] * d->value[1] / 5.0;
  // Low 0 gives a = 1, where the filter follows its input and the sound is pure gain; Low 10 gives
  // 0.5. Input 1 and Level 10 make that gain 2.
  const double a = 1.0 - d->value[3] / 20.0;
  for (vst::int32 i = 0; i < frames; ++i) {
    // The input is read before either output is written, so shared buffers work. The state stays
    // in the instance between calls, which makes the result independent of how the signal is cut
    // into blocks.
    d->state += a * (in[0][i] * gain - d->state);
    out[0][i] = d->state;
    out[1][i] = d->state;
  }
}

[[maybe_unused]] void VST_CALL ProcessFloat(vst::AEffect*, float**, float** out,
                                            vst::int32 frames) {
  for (vst::int32 i = 0; i < frames; ++i) out[0][i] = out[1][i] = 0.0f;
}

}  // namespace

#ifndef VD_NO_ENTRY
extern "C" __attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(
    vst::HostCallback host) {
  Log("entry");
  // The host is asked for its version with a null effect, since none exists yet. A missing
  // callback or an answer of 0 ends the load.
  if (!host || host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
#ifdef VD_NULL_ENTRY
  return nullptr;
#else
  // The nothrow form turns a failed allocation into a null return instead of an exception crossing
  // the C entry point.
  Dummy* d = new (std::nothrow) Dummy;
  if (!d) return nullptr;
  for (int i = 0; i < 9; ++i) d->value[i] = kParams[i].initial;
  vst::AEffect& e = d->effect;
  e.magic = vst::kEffectMagic;
  e.dispatcher = Dispatch;
  e.process = ProcessFloat;
  e.processReplacing = ProcessFloat;
  e.processDoubleReplacing = ProcessDouble;
  e.setParameter = SetParameter;
  e.getParameter = GetParameter;
  e.numPrograms = 1;
  e.numParams = 9;
  e.numInputs = 2;
  e.numOutputs = 2;
  e.flags = vst::effFlagsCanReplacing | vst::effFlagsCanDoubleReplacing;
  e.ioRatio = 1.0f;
  e.object = d;
  // The saved state files carry this ID, and the tests expect to find it there as 'Dumy'.
  e.uniqueID = vst::FourCC('D', 'u', 'm', 'y');
  e.version = 1;
  return &e;
#endif
}
#else
// Leaves a library with an exported symbol that loads normally, so that looking up VSTPluginMain
// is the step that fails.
extern "C" __attribute__((visibility("default"))) int NotAnEntry() { return 0; }
#endif
