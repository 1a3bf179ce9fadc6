// Rendering audio files through the plug-in: the settings every instance gets, and one file
// from input to output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Knobs.h"
#include "Progress.h"
#include "VstHost.h"

namespace render {

// A parameter value from the command line: by name (a knob option or --param NAME=TEXT) or by
// index (--param INDEX=TEXT), with the text exactly as typed.
struct ParamValue {
  std::string name;  // empty when given by index
  int index = -1;
  std::string text;
};

struct Settings {
  std::string stateFile;  // applied first, when given
  std::vector<ParamValue> values;
  int blockSize = 512;
  int channel = 0;
  bool channelGiven = false;
  bool mono = false;
  bool eachChannel = false;  // every input channel through its own instance
  std::string format;        // "", "pcm16", "pcm24", "float" or "double"
  std::string type;          // container for standard output or a name without extension
  bool dither = true;        // TPDF dither for integer outputs of 16 bits or fewer
};

// The state file, then the values in the plug-in's parameter index order, each through
// effString2Parameter. For VARNO DURNEL itself the texts are checked as the knob options are.
// Throws Error (UsageError for a value or a name the plug-in does not have).
void ApplySettings(PluginInstance& plugin, const Settings& settings);

// One render: the input as named on the command line ("-" for standard input), the file
// libsndfile opens for it, and the output ("-" for standard output).
struct Job {
  std::string in;
  std::string out;
  std::string inPath;
};

// Checks that don't need the input's contents: the output's container and format, and that
// the output is not the input. Throws Error.
void CheckOutputName(const Job& job, const Settings& settings);

// Frames and sample rate of the input (for the progress bar and the plots); throws Error when
// it is no readable audio file.
struct InputFacts {
  std::int64_t frames = 0;  // -1 for a stream that does not say its length
  int sampleRate = 0;
  int channels = 0;
};
InputFacts ReadInputFacts(const Job& job);

struct RenderReport {
  std::string out;
  std::int64_t frames = 0;
  int sampleRate = 0;
  double peak = 0.0;  // of what was written, after dither and conversion
  double rms = 0.0;
  std::int64_t clipped = 0;  // samples beyond the range of an integer output format
  double clipPeak = 0.0;
  std::vector<std::string> warnings;  // one line each, without the program's name
};

// One file through fresh instances: channel `settings.channel` of in (or every channel, each
// through its own instance), written under a temporary name and renamed at the end.
RenderReport RenderFile(const std::shared_ptr<PluginModule>& module, const Settings& settings,
                        const Job& job, Progress* progress);

// 20*log10(x) as text with one decimal, "-inf" for silence.
std::string Decibels(double x);

}  // namespace render
