// What one run of the renderer does, worked out from its command line before anything is
// loaded or written (MakePlan), then done command by command (RunPlan): the settings instance
// (the parameter list, a saved state), the plots, the renders, the files committed at the end.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "PresetFile.h"
#include "Render.h"
#include "Response.h"

namespace render {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Plan {
  const CommandLine* line = nullptr;  // the files and texts named there
  Settings settings;                  // every value in the order it reaches the plug-in
  unsigned jobs = 1;                  // worker threads of a batch and the transfer plot
  std::vector<Job> renders;
  FILE* info = stdout;  // summaries and lists; stderr when the audio goes to standard output
  DecibelRange range;
  std::optional<StateFormat> saveFormat;
};

// What the failure paths need to know of a run that stopped: the folders it made, and whether
// any render finished (then the folders stay).
struct RunState {
  std::vector<std::string> madeFolders;
  bool rendered = false;
};

// Throws UsageError for a command line that asks for something impossible, Error for outputs
// that exist or clash with the inputs.
Plan MakePlan(const CommandLine& line);
// Runs the plan; kExitFailure when a render failed (the others are written), else 0. Throws
// Error (or any std::exception) for a failure that stops the run.
int RunPlan(const Plan& plan, RunState& state);

// -V: the renderer's version, and the plug-in's name and version (or why it cannot be loaded).
int ShowVersion(const CommandLine& line);

// "varno-render: message" and "varno-render: warning: message" on standard error.
void Fail(const std::string& message);
void Warn(const std::string& message);

}  // namespace render
