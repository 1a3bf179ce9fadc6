// varno-render: renders audio files through the VARNO DURNEL plug-in (or any VST 2.4 plug-in
// given with --plugin) offline, measures its frequency response and what Drive does to a sine,
// and reads and writes its presets.
//
// The command line is declared in CommandLine, worked out into a plan and run in Plan; main only
// parses it and turns each kind of failure into its message and exit status.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CommandLine.h"
#include "Files.h"
#include "Plan.h"
#include "VstHost.h"

using namespace render;

int main(int argc, char** argv) {
  CLI::App app{
      "Renders audio files through the VARNO DURNEL bass overdrive (a VST 2.4 plug-in) offline, "
      "and\n"
      "plots its frequency response and what Drive does to a sine.\n"
      "Values are in the parameters' own units, as the plug-in's text entry reads them.",
      "varno-render"};
  CommandLine line;
  DeclareOptions(app, line);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help is a success; every other complaint about the command line is a usage error.
    if (e.get_exit_code() == 0) return app.exit(e);
    app.exit(e);
    return kExitUsage;
  }
  InstallInterruptCleanup();

  if (line.showVersion) return ShowVersion(line);

  RunState state;
  try {
    const Plan plan = MakePlan(line);
    const int status = RunPlan(plan, state);
    if (status != 0) return status;
  } catch (const UsageError& e) {
    RemoveEmptyFolders(state.madeFolders);
    Fail(e.what());
    return kExitUsage;
  } catch (const std::exception& e) {
    if (!state.rendered) RemoveEmptyFolders(state.madeFolders);
    Fail(e.what());
    return kExitFailure;
  }
  // A summary or list nobody could read (a reader that closed the pipe) is a failure too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Fail(std::string("cannot write to standard output: ") + std::strerror(errno));
    return kExitFailure;
  }
  return 0;
}
