// The renderer's command line: every option with its help text and its check, and the raw
// answers a parse leaves. What the answers ask for is worked out by MakePlan (Plan.h).
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "Render.h"

namespace render {

struct CommandLine {
  std::vector<std::string> files;  // IN OUT, or a batch's inputs
  Settings settings;               // the options that go straight into the render settings
  // One text and one option per knob of KnobOptions() (nullptr for a knob without a flag).
  std::vector<std::string> knobTexts;
  std::vector<CLI::Option*> knobFlags;
  std::vector<std::string> paramTexts;  // --param, as given
  std::string saveState, pluginPath;
  std::string blockText = "512", jobsText, channelText;
  bool noDither = false;
  std::string outDir;
  bool force = false;
  std::string responseFile, transferFile, rateText, rangeText, freqText = "55", levelText = "-6";
  bool listParams = false, quiet = false, showVersion = false;
};

// Declares every option, the failure message and the footer on app; a parse writes into line,
// which must outlive it.
void DeclareOptions(CLI::App& app, CommandLine& line);

}  // namespace render
