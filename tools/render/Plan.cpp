/*
 * Carries a run from the parsed command line to finished files in two steps. MakePlan turns the
 * options into settings, render jobs and output formats and refuses conflicts before a plug-in is
 * loaded. RunPlan then loads the plug-in, tries the settings on one instance, draws the plots and
 * runs the jobs on worker threads, which share a job counter, a failure count and the console
 * lock. State and plot files wait in a list of pending files and are committed only when no render
 * failed. The plan points to the command line instead of copying it, so the command line must
 * outlive the plan.
 */
#include "Plan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "Files.h"
#include "Knobs.h"
#include "NumberText.h"
#include "Progress.h"
#include "Transfer.h"
#include "VstHost.h"

#ifndef VD_VERSION
// Stands in when the build defines no version, so that ShowVersion still has a text to print.
#define VD_VERSION "0"
#endif

namespace fs = std::filesystem;

namespace render {

namespace {

constexpr const char* kPluginFile = "varno-durnel.so";
constexpr double kSetupRate = 48000.0;  // for instances that render no file

// The link /proc/self/exe leads to the running program, so the search does not depend on the
// working directory. Only when the link cannot be read does the current folder take its place.
fs::path ExecutableFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(".") : self.parent_path();
}

// Where the plug-in is looked for when no --plugin is given, in this order.
std::vector<fs::path> PluginCandidates() {
  const fs::path here = ExecutableFolder();
  std::vector<fs::path> places = {here / kPluginFile, here / ".." / "lib" / "vst" / kPluginFile};
#ifdef VD_BUILT_PLUGIN
  // A path fixed at compile time; it comes before $VST_PATH and the system folders, so a build
  // tree finds its own plug-in ahead of an installed one.
  places.emplace_back(VD_BUILT_PLUGIN);
#endif
  if (const char* vstPath = std::getenv("VST_PATH")) {
    std::string list = vstPath;
    // Splits the list at colons. A search that finds none is cut back to the list's length, so the
    // last piece ends there and start then passes the end, which stops the loop. Empty pieces are
    // skipped: "/a::/b" gives /a and /b.
    for (std::size_t start = 0; start <= list.size();) {
      const std::size_t end = std::min(list.find(':', start), list.size());
      if (end > start) places.push_back(fs::path(list.substr(start, end - start)) / kPluginFile);
      start = end + 1;
    }
  }
  if (const char* home = std::getenv("HOME"))
    places.push_back(fs::path(home) / ".vst" / kPluginFile);
  places.push_back(fs::path("/usr/local/lib/vst") / kPluginFile);
  places.push_back(fs::path("/usr/lib/vst") / kPluginFile);
  return places;
}

// A path given by the user is either taken as it stands or refused; the search below is not tried
// in its place, so a mistyped path cannot quietly load another plug-in.
std::string FindPlugin(const std::string& given) {
  std::error_code ec;
  if (!given.empty()) {
    if (!fs::exists(given, ec)) throw Error("plug-in " + Quoted(given) + " does not exist");
    return given;
  }
  for (const fs::path& place : PluginCandidates()) {
    // With the error code, a folder that cannot be looked into counts as holding no plug-in and
    // the search goes on. Normalising removes the ".." from the second candidate:
    // /opt/bin/../lib/vst becomes /opt/lib/vst.
    if (fs::is_regular_file(place, ec)) return place.lexically_normal().string();
  }
  throw Error(std::string("no ") + kPluginFile +
              " found beside varno-render, in ../lib/vst, the build tree, $VST_PATH, ~/.vst, "
              "/usr/local/lib/vst or /usr/lib/vst; give --plugin PATH");
}

// --range-db LOW:HIGH.
DecibelRange ParseRange(const std::string& text) {
  // The order of the tests below matters: the text is cut only once a colon is known to exist, and
  // the limits are compared only once both numbers are read. "-48:24" gives -48 and 24, 72 dB
  // apart; "24:-48" gives a distance of -72 and is refused.
  const std::size_t colon = text.find(':');
  DecibelRange range;
  if (colon == std::string::npos ||
      numtext::ReadDecimal(text.substr(0, colon).c_str(), &range.low) !=
          numtext::Reading::kNumber ||
      numtext::ReadDecimal(text.substr(colon + 1).c_str(), &range.high) !=
          numtext::Reading::kNumber ||
      !(range.high - range.low >= 6.0) || range.low < -400.0 || range.high > 400.0) {
    throw UsageError("--range-db " + Quoted(text) +
                     ": give LOW:HIGH in dB, at least 6 dB apart, within -400 to 400 (as -48:24)");
  }
  return range;
}

// --param INDEX=TEXT or NAME=TEXT.
ParamValue ParseParam(const std::string& text) {
  // Only the first "=" separates, so the value may itself contain one. An empty value is passed
  // on, an empty key is not.
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    throw UsageError("--param " + Quoted(text) +
                     ": give INDEX=TEXT or NAME=TEXT (see --list-params)");
  }
  ParamValue value;
  value.text = text.substr(eq + 1);
  const std::string key = text.substr(0, eq);
  double index = 0.0;
  // A key that reads as a number is always an index, never a name: "3" selects index 3 and "3.5"
  // is refused. The upper limit keeps the cast to int in range; whether the plug-in has that many
  // parameters is not checked here.
  if (numtext::ReadDecimal(key.c_str(), &index) == numtext::Reading::kNumber) {
    if (index != std::floor(index) || index < 0 || index > 1e6) {
      throw UsageError("--param " + Quoted(text) + ": " + Quoted(key) + " is no parameter index");
    }
    value.index = static_cast<int>(index);
  } else {
    value.name = key;
  }
  return value;
}

// The number holds two decimal digits each for the second and third part: 10203 becomes 1.2.3.
std::string VersionText(vst::int32 version) {
  char text[48];
  std::snprintf(text, sizeof text, "%d.%d.%d", version / 10000, (version / 100) % 100,
                version % 100);
  return text;
}

// Expects one entry in defaults for each parameter of the plug-in, read before any setting was
// applied, since the last column asks the instance for its present value.
void PrintParams(PluginInstance& plugin, const std::vector<std::string>& defaults, FILE* to) {
  std::fprintf(to, "%-5s  %-10s  %-20s  %-9s  %-9s  %s\n", "index", "name", "range", "default",
               "unit", "current");
  for (int i = 0; i < plugin.NumParams(); ++i) {
    const std::string name = plugin.ParamName(i);
    // Kept for a parameter whose name is not in the knob list.
    std::string range = "0 to 1 (normalised)";
    if (const KnobOption* knob = FindKnob(name))
      range = RangeText(knob->min, knob->max, knob->whole);
    // A unit that only repeats the name, or none, shows as "-".
    std::string unit = plugin.ParamLabel(i);
    if (unit.empty() || unit == name) unit = "-";
    std::fprintf(to, "%-5d  %-10s  %-20s  %-9s  %-9s  %s\n", i, name.c_str(), range.c_str(),
                 defaults[static_cast<std::size_t>(i)].c_str(), unit.c_str(),
                 plugin.ParamDisplay(i).c_str());
  }
}

// The sample rate for the plots: --rate, else the inputs' own (which must agree), else 48 kHz.
double PlotRate(const std::string& rateText, const std::vector<Job>& renders) {
  // With a rate given, the inputs are not opened at all.
  if (!rateText.empty()) return std::stod(rateText);
  // A set keeps each rate once, so its size is the number of different rates: 44100, 48000 and
  // 44100 count as two.
  std::set<int> rates;
  for (const Job& job : renders) rates.insert(ReadInputFacts(job).sampleRate);
  if (rates.empty()) return kSetupRate;
  if (rates.size() > 1) {
    throw UsageError("the inputs have " + std::to_string(rates.size()) +
                     " different sample rates: give --rate HZ for the plots");
  }
  return *rates.begin();
}

using Extras = std::vector<std::unique_ptr<PendingFile>>;

// One instance takes the settings first: a name or value the plug-in does not have is refused
// before any file is read or written. It lists the parameters and makes the state to save.
void SetUp(const Plan& plan, const std::shared_ptr<PluginModule>& module, Extras& extras) {
  const CommandLine& line = *plan.line;
  PluginInstance plugin(module, kSetupRate, plan.settings.blockSize);
  std::vector<std::string> defaults;
  // Must run before ApplySettings, after which the instance would show the chosen values instead
  // of its defaults.
  for (int i = 0; i < plugin.NumParams(); ++i) defaults.push_back(plugin.ParamDisplay(i));
  ApplySettings(plugin, plan.settings);
  if (line.listParams) PrintParams(plugin, defaults, plan.info);
  if (plan.saveFormat) {
    // The list owns the file before anything is written to it, so an error here or later in the
    // run removes the temporary file.
    extras.push_back(std::make_unique<PendingFile>(line.saveState));
    extras.back()->Write(SaveState(plugin, *plan.saveFormat));
  }
}

// The response and transfer plots, each into a file committed at the end.
void DrawPlots(const Plan& plan, const std::shared_ptr<PluginModule>& module, Extras& extras) {
  const CommandLine& line = *plan.line;
  // Leaving early also spares a run without plots from PlotRate, which would refuse inputs of
  // differing sample rates.
  if (line.responseFile.empty() && line.transferFile.empty()) return;
  const double rate = PlotRate(line.rateText, plan.renders);
  if (!line.responseFile.empty()) {
    // The measurement comes before the pending file is made, so one that fails leaves no temporary
    // file to remove.
    const std::string svg = ResponseSvg(MeasureResponse(module, plan.settings, rate), plan.range);
    extras.push_back(std::make_unique<PendingFile>(line.responseFile));
    extras.back()->Write(std::vector<std::uint8_t>(svg.begin(), svg.end()));
  }
  if (!line.transferFile.empty()) {
    TransferOptions options;
    options.frequency = std::stod(line.freqText);
    options.harmonicLevel = std::stod(line.levelText);
    options.threads = plan.jobs;
    const std::string svg = TransferSvg(MeasureTransfer(module, plan.settings, rate, options));
    extras.push_back(std::make_unique<PendingFile>(line.transferFile));
    extras.back()->Write(std::vector<std::uint8_t>(svg.begin(), svg.end()));
  }
}

// Every render of the plan on up to plan.jobs threads, each reported (or its failure) on its
// own; the number that failed.
int RenderAll(const Plan& plan, const std::shared_ptr<PluginModule>& module, RunState& state) {
  const CommandLine& line = *plan.line;
  const std::vector<Job>& renders = plan.renders;
  const bool quiet = line.quiet;
  FILE* info = plan.info;
  // Made only now, after the settings were accepted and the plots drawn. The list goes into the
  // shared state so that RunPlan can take the folders away again if no render succeeds.
  if (!line.outDir.empty()) state.madeFolders = MakeFolders(line.outDir);
  // The frames of all inputs, or -1 when a stream does not say its length.
  std::int64_t total = 0;
  for (const Job& job : renders) {
    try {
      const std::int64_t frames = ReadInputFacts(job).frames;
      // Once the total is -1 it stays so: lengths of 100, unknown and 50 give 100, -1 and -1. An
      // input that cannot be read adds nothing.
      total = frames < 0 || total < 0 ? -1 : total + frames;
    } catch (const Error&) {
      // reported when the job runs
    }
  }
  Progress progress(total, static_cast<int>(renders.size()), !quiet);
  std::atomic<std::size_t> next{0};
  std::atomic<int> failed{0};
  auto worker = [&] {
    // The atomic step gives every worker a different index, so no job runs twice and a thread that
    // finishes early takes the next one. The counter may run past the end, which is what stops
    // each worker.
    for (std::size_t j; (j = next.fetch_add(1)) < renders.size();) {
      try {
        const RenderReport report = RenderFile(module, plan.settings, renders[j], &progress);
        progress.FileDone();
        // Taken after the render, so that jobs run side by side and only their reports wait for
        // each other. It is held to the end of the block, which keeps one file's lines together.
        std::lock_guard<std::mutex> lock(progress.ConsoleLock());
        progress.ClearLine();
        for (const std::string& w : report.warnings) Warn(w);
        if (report.clipped > 0) {
          char text[160];
          std::snprintf(text, sizeof text, ": %lld of %lld samples clipped (peak %.3f, %s dBFS)",
                        static_cast<long long>(report.clipped),
                        static_cast<long long>(report.frames), report.clipPeak,
                        Decibels(report.clipPeak).c_str());
          Warn(report.out + text);
        }
        // Quiet drops only the summary; warnings and clipping have been reported by now.
        if (quiet) continue;
        std::fprintf(info, "%s: %.2f s, peak %s dBFS, RMS %s dBFS\n", report.out.c_str(),
                     static_cast<double>(report.frames) / report.sampleRate,
                     Decibels(report.peak).c_str(), Decibels(report.rms).c_str());
        // Shows the line at once even when the output is a pipe, which is otherwise buffered in
        // larger blocks.
        std::fflush(info);
      } catch (const std::exception& e) {  // an Error, or a file system or memory failure
        // An exception that left a thread's function would end the whole program, so a failure is
        // caught and counted here and the worker goes on to its next job.
        progress.FileDone();
        std::lock_guard<std::mutex> lock(progress.ConsoleLock());
        progress.ClearLine();
        Fail(e.what());
        failed.fetch_add(1);
      }
    }
  };
  // No more threads than files: 8 jobs for 3 renders start 3 threads. For a single one the calling
  // thread does the work itself.
  const unsigned threads = std::min<unsigned>(plan.jobs, static_cast<unsigned>(renders.size()));
  if (threads <= 1) {
    worker();
  } else {
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
    // The workers refer to the counters and the progress in this function, so all must have ended
    // before it returns.
    for (std::thread& t : pool) t.join();
  }
  return failed.load();
}
// The renders the files ask for: IN OUT, or every input of a batch into --out-dir under its own
// name; none when the run only lists, saves or plots.
std::vector<Job> RendersOf(const CommandLine& line) {
  std::vector<Job> renders;
  const std::vector<std::string>& files = line.files;
  const std::string& outDir = line.outDir;
  if (!outDir.empty()) {
    if (files.empty()) throw UsageError("--out-dir needs at least one input file");
    std::set<std::string> names;
    for (const std::string& in : files) {
      if (IsStdin(in))
        throw UsageError("standard input ('-') cannot be part of a batch: give IN OUT");
      const std::string name = fs::path(in).filename().string();
      // Only the last part of the path counts, because all outputs land in one folder: a/x.wav and
      // b/x.wav collide, and so does the same input given twice.
      if (!names.insert(name).second) {
        throw UsageError("two inputs would both be written to " +
                         Quoted((fs::path(outDir) / name).string()));
      }
      renders.push_back({in, (fs::path(outDir) / name).string(), in});
    }
  } else if (files.size() == 2) {
    renders.push_back({files[0], files[1], files[0]});
  } else if (files.size() == 1) {
    throw UsageError("missing the output file: give IN OUT, or --out-dir DIR for a batch");
  } else if (files.size() > 2) {
    throw UsageError("more than two files given: use --out-dir DIR to render several inputs");
  } else if (!line.listParams && line.responseFile.empty() && line.transferFile.empty() &&
             line.saveState.empty()) {
    throw UsageError("nothing to do: give IN OUT (see --help)");
  }
  return renders;
}

// The outputs of the run, checked before anything is loaded or written: names, state and plot
// formats (the format of the state to save goes into the plan), no output that is also an
// audio file of the run, none that exists unless forced.
void CheckOutputs(Plan& plan) {
  const CommandLine& line = *plan.line;
  const std::vector<Job>& renders = plan.renders;
  for (const Job& job : renders) CheckOutputName(job, plan.settings);
  // Called for its check alone; the format is not kept.
  if (!plan.settings.stateFile.empty()) StateFormatFor(plan.settings.stateFile);
  if (!line.saveState.empty()) plan.saveFormat = StateFormatFor(line.saveState);
  for (const std::string* plot : {&line.responseFile, &line.transferFile}) {
    if (!plot->empty() && Extension(*plot) != "svg")
      throw UsageError("plot " + Quoted(*plot) + " must end in .svg");
  }
  std::vector<std::string> outputs;
  for (const Job& job : renders) outputs.push_back(job.out);
  for (const std::string* extra : {&line.saveState, &line.responseFile, &line.transferFile}) {
    if (extra->empty()) continue;
    for (const Job& job : renders) {
      // The standard streams are left out of the comparison, since "-" is not the name of a file
      // on disk.
      if ((!IsStdin(job.in) && SameFile(*extra, job.in)) ||
          (!IsStdout(job.out) && SameFile(*extra, job.out))) {
        throw Error(Quoted(*extra) + " is also an audio file of this run");
      }
    }
    outputs.push_back(*extra);
  }
  if (!line.force) {
    // The list holds the audio outputs as well as the state and plot files, so one existing file
    // of either sort stops the run before anything is rendered.
    for (const std::string& out : outputs) {
      std::error_code ec;
      if (!IsStdout(out) && fs::exists(out, ec)) {
        throw Error("output " + Quoted(out) + " exists: give --force (-y) to replace it");
      }
    }
  }
}

}  // namespace

// Only prints; ending the run or counting the failure is left to the caller. It writes to stderr
// because standard output may be carrying audio.
void Fail(const std::string& message) {
  std::fprintf(stderr, "varno-render: %s\n", message.c_str());
}
void Warn(const std::string& message) {
  std::fprintf(stderr, "varno-render: warning: %s\n", message.c_str());
}

int ShowVersion(const CommandLine& line) {
  std::printf("varno-render %s\n", VD_VERSION);
  // A plug-in that is missing or does not load becomes part of the answer, and the exit code stays
  // 0.
  try {
    const std::string path = FindPlugin(line.pluginPath);
    PluginInstance plugin(PluginModule::Load(path), kSetupRate, 64);
    std::printf("plug-in %s, version %s: %s\n", plugin.EffectName().c_str(),
                VersionText(plugin.Version()).c_str(), path.c_str());
  } catch (const Error& e) {
    std::printf("plug-in: %s\n", e.what());
  }
  return 0;
}

Plan MakePlan(const CommandLine& line) {
  Plan plan;
  plan.line = &line;
  Settings& settings = plan.settings;
  settings = line.settings;
  // The flags and texts of the command line are indexed like KnobOptions(), so the three must keep
  // the same order. The flag is null for a parameter without an option of its own.
  for (std::size_t k = 0; k < KnobOptions().size(); ++k) {
    if (line.knobFlags[k] && line.knobFlags[k]->count() > 0) {
      settings.values.push_back({KnobOptions()[k].param, -1, line.knobTexts[k]});
    }
  }
  settings.blockSize = std::stoi(line.blockText);
  settings.channelGiven = !line.channelText.empty();
  // Without --channel the number is 0 as well, so channelGiven is what tells "channel 0" from
  // "none chosen".
  settings.channel = settings.channelGiven ? std::stoi(line.channelText) : 0;
  settings.dither = !line.noDither;
  // The library may answer 0 when it cannot tell the number of processors, hence the minimum of
  // one.
  plan.jobs = line.jobsText.empty() ? std::max(1u, std::thread::hardware_concurrency())
                                    : static_cast<unsigned>(std::stoul(line.jobsText));

  // Added after the knob options, so in the list of values a --param follows an option for the
  // same parameter.
  for (const std::string& text : line.paramTexts) settings.values.push_back(ParseParam(text));
  if (settings.eachChannel && (settings.mono || settings.channelGiven)) {
    throw UsageError(
        "--each-channel renders every channel: it goes with neither --mono nor --channel");
  }
  if (!line.rangeText.empty()) plan.range = ParseRange(line.rangeText);

  plan.renders = RendersOf(line);
  const std::vector<Job>& renders = plan.renders;
  const bool toStdout =
      std::any_of(renders.begin(), renders.end(), [](const Job& j) { return IsStdout(j.out); });
  // With audio on standard output, everything else the renderer says goes to stderr.
  plan.info = toStdout ? stderr : stdout;
  if (toStdout && line.listParams)
    throw UsageError("--list-params prints to standard output, which carries the audio");

  // Comes before standard input is read: reading can take as long as the sender likes and uses the
  // stream up, so a bad output name should be refused first.
  CheckOutputs(plan);
  for (Job& job : plan.renders) {
    // The job keeps "-" as its name for messages and checks, while inPath leads to the spooled
    // copy.
    if (IsStdin(job.in)) job.inPath = SpooledStdin();
  }
  return plan;
}

int RunPlan(const Plan& plan, RunState& state) {
  const CommandLine& line = *plan.line;
  const std::shared_ptr<PluginModule> module = PluginModule::Load(FindPlugin(line.pluginPath));

  // Files other than the renders are committed once everything has succeeded.
  Extras extras;
  SetUp(plan, module, extras);
  DrawPlots(plan, module, extras);
  int failures = 0;
  if (!plan.renders.empty()) {
    failures = RenderAll(plan, module, state);
    // One finished render is enough: of 3 jobs with 2 failures the state says rendered and the
    // folders stay, with 3 failures they are removed if empty.
    state.rendered = failures < static_cast<int>(plan.renders.size());
  }
  if (!state.rendered) RemoveEmptyFolders(state.madeFolders);
  // Returns ahead of the commits, so a single failed render also means no new state or plot file.
  if (failures > 0) return kExitFailure;
  for (auto& extra : extras) extra->Commit();
  // Reported only after the commits, so that no message names a file that was not put in place.
  if (!line.quiet) {
    if (!line.saveState.empty())
      std::fprintf(plan.info, "%s: state saved\n", line.saveState.c_str());
    if (!line.responseFile.empty())
      std::fprintf(plan.info, "%s: response plot written\n", line.responseFile.c_str());
    if (!line.transferFile.empty())
      std::fprintf(plan.info, "%s: transfer plot written\n", line.transferFile.c_str());
  }
  return 0;
}
}  // namespace render
