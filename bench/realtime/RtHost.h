// What the real-time benchmark asks of one plug-in format: a host of that format that loads the
// built binary as hosts load it, makes one instance, lets the audio thread process it and lets
// the main thread change it, one action step at a time.
//
// Threads: Process, Go and Halt come from the audio thread only; everything else from the main
// thread. Act with Way::kLive runs while the audio thread goes on processing; with
// Way::kPaused the audio thread holds off (Halt before, Go after) and calls nothing meanwhile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ParamIndices.h"

namespace rt {

class ParentWindow;

enum class Action {
  kNone,
  kQualityHost,
  kState,
  kProgram,
  kRate,
  kActivate,
  kEditorFirstOpen,
  kEditorReopen,
  kVst2Idle,
  kVst2IdleFast,
};

struct ActionInfo {
  Action action;
  const char* name;   // as --action takes it and the table prints it
  int intervalMs;     // the main thread's period between two steps
  bool once;          // one step only, at the first tick
  bool needsDisplay;  // an editor action: an X display is needed
};

inline constexpr ActionInfo kActions[] = {
    {Action::kNone, "none", 20, false, false},
    {Action::kQualityHost, "quality-host", 20, false, false},
    {Action::kState, "state", 20, false, false},
    {Action::kProgram, "program", 20, false, false},
    {Action::kRate, "rate", 20, false, false},
    {Action::kActivate, "activate", 20, false, false},
    {Action::kEditorFirstOpen, "editor-first-open", 20, true, true},
    {Action::kEditorReopen, "editor-reopen", 20, false, true},
    {Action::kVst2Idle, "vst2-idle", 20, false, true},
    {Action::kVst2IdleFast, "vst2-idle-fast", 10, false, true},
};
inline constexpr std::size_t kActionCount = std::size(kActions);

inline constexpr const ActionInfo& InfoOf(Action action) {
  return kActions[static_cast<std::size_t>(action)];
}

// How a format's host performs an action.
enum class Way : std::uint8_t {
  kNo,      // the format has no such thing
  kLive,    // from the main thread, the audio thread going on
  kPaused,  // with the audio thread holding off: the plug-in is switched off meanwhile, or the
            // format forbids the call during processing
};

enum class Format { kVst2, kVst3, kVst3Stereo, kClap, kLv2, kLv2Stereo };

struct FormatInfo {
  Format format;
  const char* name;                    // as --format takes it and the table prints it
  bool built;                          // compiled into this benchmark
  std::array<Way, kActionCount> ways;  // in kActions' order
};

// The ways of kActions in order, one letter each: L live, P paused, - none.
constexpr std::array<Way, kActionCount> Ways(const char (&letters)[kActionCount + 1]) {
  std::array<Way, kActionCount> ways{};
  for (std::size_t i = 0; i < kActionCount; ++i)
    ways[i] = letters[i] == 'L' ? Way::kLive : letters[i] == 'P' ? Way::kPaused : Way::kNo;
  return ways;
}

#if defined(VD_RT_LV2)
inline constexpr bool kLv2Built = true;
#else
inline constexpr bool kLv2Built = false;
#endif
// Columns: none, quality-host, state, program, rate, activate, editor-first-open, editor-reopen,
// vst2-idle, vst2-idle-fast. An LV2 state restore may not overlap a run (the plug-in does not
// declare a thread-safe restore), an LV2 instance keeps the rate it was made at, and its
// editor is a binary of its own; CLAP has no programs.
inline constexpr FormatInfo kFormats[] = {
    {Format::kVst2, "vst2", true, Ways("LLLLPPLLLL")},
    {Format::kVst3, "vst3", true, Ways("LLLLPPLL--")},
    {Format::kVst3Stereo, "vst3-stereo", true, Ways("LLLLPPLL--")},
    {Format::kClap, "clap", true, Ways("LLL-PPLL--")},
    {Format::kLv2, "lv2", kLv2Built, Ways("LLPL-P----")},
    {Format::kLv2Stereo, "lv2-stereo", kLv2Built, Ways("LLPL-P----")},
};

inline constexpr const FormatInfo& InfoOf(Format format) {
  return kFormats[static_cast<std::size_t>(format)];
}
inline constexpr Way WayOf(Format format, Action action) {
  return InfoOf(format).ways[static_cast<std::size_t>(action)];
}

struct Config {
  double rate = 48000.0;
  int frames = 64;
  ParentWindow* parent = nullptr;  // the window editors open into (editor actions only)
};

class Host {
 public:
  explicit Host(const Config& config)
      : mConfig(config),
        mRate(config.rate),
        mOut0(static_cast<std::size_t>(config.frames)),
        mOut1(static_cast<std::size_t>(config.frames)) {}
  virtual ~Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Audio thread: one process call over frames of the input, in0 the first channel and in1 the
  // second one (read by the forms with two inputs).
  virtual void Process(const float* in0, const float* in1, int frames) = 0;
  // Audio thread: before its first call and after holding off (Go); before holding off and
  // after its last call (Halt).
  virtual void Go() {}
  virtual void Halt() {}

  // Main thread, before the audio thread starts: what the action needs in place (the editor
  // open for its reopen and idle actions, and what the format's own Ready reads).
  void Prepare(Action action);
  // Main thread: step tick (0, 1, 2, ...) of the action. The editor's open and reopen are the
  // same sequence for every format (OpenEditor, CloseEditor); the rest is the format's Change.
  void Act(Action action, int tick);

  // The rate the instance runs at now; a rate change moves it, between two held calls.
  double Rate() const { return mRate; }
  int Frames() const { return mConfig.frames; }
  // The largest magnitude of the last call's outputs (after the audio thread has stopped): a
  // host that played nothing, or a NaN, shows here.
  float LastPeak() const;

 protected:
  virtual void Ready(Action action) { (void)action; }
  virtual void Change(Action action, int tick) = 0;
  // Into the host's window (mConfig.parent), sized as the editor asks; throws when refused.
  virtual void OpenEditor();
  virtual void CloseEditor() {}

  // The rate step tick switches to: the neighbouring rate on even ticks, back on odd ones.
  double RateAt(int tick) const;
  // The Quality step tick sets: HI on even ticks, back to LO on odd ones.
  static double QualityAt(int tick) { return tick % 2 == 0 ? 1.0 : 0.0; }

  const Config mConfig;
  double mRate;
  std::vector<float> mOut0, mOut1;  // the two output channels, one block each
};

// The rate a rate change alternates with: its neighbour of the other family (44.1 kHz and
// 48 kHz, 88.2 kHz and 96 kHz, ... 705.6 kHz and 768 kHz).
double NeighbourRate(double rate);

// The two settings the state and program actions switch between: the factory presets "Clean
// DI Warmth" (Quality LO, the instance's settings when it starts) and "Pick Growl" (Quality
// HI), plain values in parameter order.
const std::array<double, kNumParams>& Settings(int which);
const char* SettingsName(int which);
// The settings step tick loads: the second ones on even ticks, back to the first on odd ones.
inline int SettingsAt(int tick) { return tick % 2 == 0 ? 1 : 0; }
// A plain value as the 0 to 1 value of the VST formats.
double Normalized(int index, double plain);
// The parameters the settings set: all but Bypass, which mirrors the footswitch.
inline bool SetBySettings(int index) { return index != kBypass; }

// Runs open; when it throws, undoes what it did with release and throws on (the constructor of
// a host whose instance was only half made).
void OpenOrRelease(const std::function<void()>& open, const std::function<void()>& release);

// One format's host; throws std::runtime_error when the binary does not load or refuses.
std::unique_ptr<Host> MakeHost(Format format, const Config& config);

std::unique_ptr<Host> MakeVst2Host(const Config& config);
std::unique_ptr<Host> MakeVst3Host(const Config& config, bool stereo);
std::unique_ptr<Host> MakeClapHost(const Config& config);
std::unique_ptr<Host> MakeLv2Host(const Config& config, bool stereo);

}  // namespace rt
