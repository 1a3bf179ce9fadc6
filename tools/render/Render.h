// Rendering audio files through the plug-in: the settings every instance gets, and one file
// from input to output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Progress.h"
#include "VstHost.h"

namespace render {

// A parameter the command line sets by name, in the parameter's own units.
struct KnobOption {
  const char* flag;   // "--drive"
  const char* param;  // the plug-in's parameter name, "Drive"
  double min;
  double max;
  bool whole;  // only whole numbers (the Quality switch)
};
// The plug-in's parameters with their ranges, in index order; those with a flag can be set
// from the command line.
const std::vector<KnobOption>& KnobOptions();
// The entry for a parameter name, or nullptr.
const KnobOption* FindKnob(const std::string& param);

struct Settings {
  std::string stateFile;  // applied first, when given
  // Parameter name and the text exactly as typed.
  std::vector<std::pair<std::string, std::string>> values;
  int blockSize = 512;
  int channel = 0;
  bool mono = false;
  std::string format;  // "", "pcm16", "pcm24", "float" or "double"
};

// The state file, then the values in the plug-in's parameter index order, each through
// effString2Parameter. Throws Error naming what was refused.
void ApplySettings(PluginInstance& plugin, const Settings& settings);

// Checks that don't need the input's contents: the output's extension and format, and that
// the output is not the input. Throws Error.
void CheckOutputName(const std::string& in, const std::string& out, const Settings& settings);

// Frames of the input (for the progress bar); throws Error when it is no readable audio file.
std::int64_t InputFrames(const std::string& in);
// Sample rate of the input; throws Error likewise.
int InputRate(const std::string& in);

struct RenderReport {
  std::string out;
  std::int64_t frames = 0;
  int sampleRate = 0;
  double peak = 0.0;  // of the plug-in's output, before any conversion
  double rms = 0.0;
  std::int64_t clipped = 0;  // samples beyond the range of an integer output format
  double clipPeak = 0.0;
};

// One file through a fresh instance: channel `settings.channel` of in, two identical channels
// (or one with mono) to out, written under a temporary name and renamed at the end.
RenderReport RenderFile(const std::shared_ptr<PluginModule>& module, const Settings& settings,
                        const std::string& in, const std::string& out, Progress* progress);

// 20*log10(x) as text with one decimal, "-inf" for silence.
std::string Decibels(double x);

}  // namespace render
