// varno-render: renders audio files through the VARNO DURNEL plug-in (or any VST 2.4 plug-in
// given with --plugin) offline, measures its frequency response and what Drive does to a sine,
// and reads and writes its presets.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "Files.h"
#include "Knobs.h"
#include "NumberText.h"
#include "PresetFile.h"
#include "Progress.h"
#include "Render.h"
#include "Response.h"
#include "Transfer.h"
#include "VstHost.h"

#ifndef VD_VERSION
#define VD_VERSION "0"
#endif

namespace fs = std::filesystem;
using namespace render;

namespace {

constexpr const char* kPluginFile = "varno-durnel.so";
constexpr double kSetupRate = 48000.0;  // for instances that render no file
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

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
  places.emplace_back(VD_BUILT_PLUGIN);
#endif
  if (const char* vstPath = std::getenv("VST_PATH")) {
    std::string list = vstPath;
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

std::string FindPlugin(const std::string& given) {
  std::error_code ec;
  if (!given.empty()) {
    if (!fs::exists(given, ec)) throw Error("plug-in " + Quoted(given) + " does not exist");
    return given;
  }
  for (const fs::path& place : PluginCandidates()) {
    if (fs::is_regular_file(place, ec)) return place.lexically_normal().string();
  }
  throw Error(std::string("no ") + kPluginFile +
              " found beside varno-render, in ../lib/vst, the build tree, $VST_PATH, ~/.vst, "
              "/usr/local/lib/vst or /usr/lib/vst; give --plugin PATH");
}

// A value in the parameter's own units, read as the plug-in's text entry reads it; the text
// itself is what reaches the plug-in.
CLI::Validator ValueIn(double lo, double hi, bool whole) {
  return CLI::Validator(
      [lo, hi, whole](std::string& text) { return ValueTextProblem(text, lo, hi, whole); }, "");
}

// A whole number from lo to hi, for counts and sizes.
CLI::Validator WholeIn(long lo, long hi) {
  return CLI::Validator(
      [lo, hi](std::string& text) -> std::string {
        double v = 0.0;
        if (numtext::ReadDecimal(text.c_str(), &v) != numtext::Reading::kNumber ||
            v != std::floor(v) || v < static_cast<double>(lo) || v > static_cast<double>(hi)) {
          return "value " + Quoted(text) + " is not a whole number from " + std::to_string(lo) +
                 " to " + std::to_string(hi);
        }
        text = std::to_string(static_cast<long>(v));
        return std::string();
      },
      "");
}

// --range-db LOW:HIGH.
DecibelRange ParseRange(const std::string& text) {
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
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    throw UsageError("--param " + Quoted(text) +
                     ": give INDEX=TEXT or NAME=TEXT (see --list-params)");
  }
  ParamValue value;
  value.text = text.substr(eq + 1);
  const std::string key = text.substr(0, eq);
  double index = 0.0;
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

std::string VersionText(vst::int32 version) {
  char text[48];
  std::snprintf(text, sizeof text, "%d.%d.%d", version / 10000, (version / 100) % 100,
                version % 100);
  return text;
}

void PrintParams(PluginInstance& plugin, const std::vector<std::string>& defaults, FILE* to) {
  std::fprintf(to, "%-5s  %-10s  %-20s  %-9s  %-9s  %s\n", "index", "name", "range", "default",
               "unit", "current");
  for (int i = 0; i < plugin.NumParams(); ++i) {
    const std::string name = plugin.ParamName(i);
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

void Fail(const std::string& message) {
  std::fprintf(stderr, "varno-render: %s\n", message.c_str());
}
void Warn(const std::string& message) {
  std::fprintf(stderr, "varno-render: warning: %s\n", message.c_str());
}

// The sample rate for the plots: --rate, else the inputs' own (which must agree), else 48 kHz.
double PlotRate(const std::string& rateText, const std::vector<Job>& renders) {
  if (!rateText.empty()) return std::stod(rateText);
  std::set<int> rates;
  for (const Job& job : renders) rates.insert(ReadInputFacts(job).sampleRate);
  if (rates.empty()) return kSetupRate;
  if (rates.size() > 1) {
    throw UsageError("the inputs have " + std::to_string(rates.size()) +
                     " different sample rates: give --rate HZ for the plots");
  }
  return *rates.begin();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Renders audio files through the VARNO DURNEL bass overdrive (a VST 2.4 plug-in) offline, "
      "and\n"
      "plots its frequency response and what Drive does to a sine.\n"
      "Values are in the parameters' own units, as the plug-in's text entry reads them.",
      "varno-render"};
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("varno-render: ") + e.what() + "\n";
  });
  app.footer(
      "Usage:\n"
      "  varno-render IN OUT [settings]                       render one file\n"
      "  varno-render -o DIR IN1 IN2 ... [settings]           re-amp many files into DIR\n"
      "  varno-render - - [settings] < in.wav > out.wav       standard input and output\n"
      "  varno-render --list-params | --response FILE.svg | --transfer FILE.svg | --save-state "
      "FILE\n"
      "\n"
      "Outputs of 16 bits or fewer get TPDF dither (the same bytes for the same command);\n"
      "tags and the broadcast-wave chunk (time reference) of the input are copied to the output.\n"
      "\n"
      "Exit status: 0 success, 1 failure (a file, the plug-in, a render), 2 usage error.");

  std::vector<std::string> files;
  app.add_option("files", files,
                 "IN OUT, or the inputs of a batch with --out-dir; - is standard input or output")
      ->type_name("FILE");

  Settings settings;
  std::vector<std::string> knobTexts(KnobOptions().size());
  std::vector<CLI::Option*> knobFlags(KnobOptions().size(), nullptr);
  for (std::size_t k = 0; k < KnobOptions().size(); ++k) {
    const KnobOption& knob = KnobOptions()[k];
    if (!knob.flag) continue;
    char help[96];
    std::snprintf(help, sizeof help, "%s%s, %s (default %g)", knob.param,
                  knob.whole ? " switch" : "", RangeText(knob.min, knob.max, knob.whole).c_str(),
                  knob.def);
    knobFlags[k] = app.add_option(knob.flag, knobTexts[k], help)
                       ->check(ValueIn(knob.min, knob.max, knob.whole))
                       ->type_name("V")
                       ->group("Settings");
  }
  std::vector<std::string> paramTexts;
  app.add_option("--param", paramTexts,
                 "set any parameter of the plug-in through its own text entry, by index or name "
                 "(repeatable)")
      ->type_name("INDEX=TEXT|NAME=TEXT")
      ->group("Settings");
  app.add_option("--state", settings.stateFile, "load a preset first: .fxp, .fxb or .bin")
      ->type_name("FILE")
      ->group("Settings");
  std::string saveState;
  app.add_option("--save-state", saveState,
                 "write the resulting settings: .fxp, .fxb or .bin (raw 80-byte program block)")
      ->type_name("FILE")
      ->group("Settings");
  std::string pluginPath;
  app.add_option("--plugin", pluginPath,
                 "the VST 2.4 plug-in (.so) to use instead of varno-durnel.so")
      ->type_name("PATH");

  std::string blockText = "512", jobsText, channelText;
  app.add_option("--block", blockText, "block size in samples, 1 to 65536 (default 512)")
      ->type_name("N")
      ->check(WholeIn(1, 65536))
      ->group("Audio");
  app.add_option("--channel", channelText, "input channel fed to the plug-in, from 0 (default 0)")
      ->type_name("N")
      ->check(WholeIn(0, 1023))
      ->group("Audio");
  app.add_flag("--each-channel", settings.eachChannel,
               "every input channel through its own instance; the output has as many channels")
      ->group("Audio");
  app.add_flag("--mono", settings.mono, "write one channel instead of two")->group("Audio");
  app.add_option("--format", settings.format,
                 "output sample format: pcm16, pcm24, float or double (default: the input's)")
      ->type_name("F")
      ->check(CLI::IsMember({"pcm16", "pcm24", "float", "double"}))
      ->group("Audio");
  app.add_option("-t,--type", settings.type,
                 "output container for standard output or a name without extension: wav, aiff, "
                 "flac, ogg, au, "
                 "caf, w64, rf64 (default for -: wav)")
      ->type_name("TYPE")
      ->group("Audio");
  bool noDither = false;
  app.add_flag("--no-dither", noDither, "no TPDF dither on 16-bit and 8-bit outputs")
      ->group("Audio");
  std::string outDir;
  app.add_option("-o,--out-dir", outDir,
                 "batch: render every input into DIR (made if missing) under its own name")
      ->type_name("DIR")
      ->group("Audio");
  app.add_option("-j,--jobs", jobsText,
                 "batch and transfer plot: worker threads (default: the machine's cores)")
      ->type_name("N")
      ->check(WholeIn(1, 1024))
      ->group("Audio");
  bool force = false;
  app.add_flag("-y,--force", force, "replace outputs that exist (otherwise they are refused)")
      ->group("Audio");

  std::string responseFile, transferFile, rateText, rangeText, freqText = "55", levelText = "-6";
  app.add_option("--response", responseFile,
                 "measure the small-signal frequency response and draw it as an SVG")
      ->type_name("FILE.svg")
      ->group("Plots");
  app.add_option(
         "--transfer", transferFile,
         "draw output level and distortion of a sine over input levels -60 to +6 dBFS, and the "
         "harmonics 2 to 9 at --level-dbfs, as an SVG")
      ->type_name("FILE.svg")
      ->group("Plots");
  app.add_option("--rate", rateText, "sample rate of the plots (default: the inputs', else 48000)")
      ->type_name("HZ")
      ->check(WholeIn(8000, 768000))
      ->group("Plots");
  app.add_option("--range-db", rangeText, "fixed gain axis of the response plot (default -48:24)")
      ->type_name("LOW:HIGH")
      ->group("Plots");
  app.add_option("--freq", freqText,
                 "frequency of the transfer plot's sine, 10 to 2000 (default 55)")
      ->type_name("HZ")
      ->check(ValueIn(10, 2000, false))
      ->group("Plots");
  app.add_option("--level-dbfs", levelText,
                 "input level of the transfer plot's harmonics, -60 to 6 (default -6)")
      ->type_name("DB")
      ->check(ValueIn(-60, 6, false))
      ->group("Plots");

  bool listParams = false, quiet = false, showVersion = false;
  app.add_flag("--list-params", listParams,
               "list index, name, range, default, unit and current value of every parameter");
  app.add_flag("-q,--quiet", quiet,
               "no progress bar and no summary; errors and warnings still show");
  app.add_flag("-V,--version", showVersion,
               "the renderer's version, and the plug-in's name and version");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help is a success; every other complaint about the command line is a usage error.
    if (e.get_exit_code() == 0) return app.exit(e);
    app.exit(e);
    return kExitUsage;
  }
  InstallInterruptCleanup();

  if (showVersion) {
    std::printf("varno-render %s\n", VD_VERSION);
    try {
      const std::string path = FindPlugin(pluginPath);
      PluginInstance plugin(PluginModule::Load(path), kSetupRate, 64);
      std::printf("plug-in %s, version %s: %s\n", plugin.EffectName().c_str(),
                  VersionText(plugin.Version()).c_str(), path.c_str());
    } catch (const Error& e) {
      std::printf("plug-in: %s\n", e.what());
    }
    return 0;
  }

  for (std::size_t k = 0; k < KnobOptions().size(); ++k) {
    if (knobFlags[k] && knobFlags[k]->count() > 0) {
      settings.values.push_back({KnobOptions()[k].param, -1, knobTexts[k]});
    }
  }
  settings.blockSize = std::stoi(blockText);
  settings.channelGiven = !channelText.empty();
  settings.channel = settings.channelGiven ? std::stoi(channelText) : 0;
  settings.dither = !noDither;
  const unsigned jobs = jobsText.empty() ? std::max(1u, std::thread::hardware_concurrency())
                                         : static_cast<unsigned>(std::stoul(jobsText));

  std::vector<std::string> madeFolders;
  bool rendered = false;
  try {
    for (const std::string& text : paramTexts) settings.values.push_back(ParseParam(text));
    if (settings.eachChannel && (settings.mono || settings.channelGiven)) {
      throw UsageError(
          "--each-channel renders every channel: it goes with neither --mono nor --channel");
    }
    const DecibelRange range = rangeText.empty() ? DecibelRange{} : ParseRange(rangeText);

    // What to do, checked before anything is loaded or written.
    std::vector<Job> renders;
    if (!outDir.empty()) {
      if (files.empty()) throw UsageError("--out-dir needs at least one input file");
      std::set<std::string> names;
      for (const std::string& in : files) {
        if (IsStdin(in))
          throw UsageError("standard input ('-') cannot be part of a batch: give IN OUT");
        const std::string name = fs::path(in).filename().string();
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
    } else if (!listParams && responseFile.empty() && transferFile.empty() && saveState.empty()) {
      throw UsageError("nothing to do: give IN OUT (see --help)");
    }
    const bool toStdout =
        std::any_of(renders.begin(), renders.end(), [](const Job& j) { return IsStdout(j.out); });
    // With audio on standard output, everything else the renderer says goes to stderr.
    FILE* info = toStdout ? stderr : stdout;
    if (toStdout && listParams)
      throw UsageError("--list-params prints to standard output, which carries the audio");

    for (const Job& job : renders) CheckOutputName(job, settings);
    if (!settings.stateFile.empty()) StateFormatFor(settings.stateFile);
    std::optional<StateFormat> saveFormat;
    if (!saveState.empty()) saveFormat = StateFormatFor(saveState);
    for (const std::string* plot : {&responseFile, &transferFile}) {
      if (!plot->empty() && Extension(*plot) != "svg")
        throw UsageError("plot " + Quoted(*plot) + " must end in .svg");
    }
    std::vector<std::string> outputs;
    for (const Job& job : renders) outputs.push_back(job.out);
    for (const std::string* extra : {&saveState, &responseFile, &transferFile}) {
      if (extra->empty()) continue;
      for (const Job& job : renders) {
        if ((!IsStdin(job.in) && SameFile(*extra, job.in)) ||
            (!IsStdout(job.out) && SameFile(*extra, job.out))) {
          throw Error(Quoted(*extra) + " is also an audio file of this run");
        }
      }
      outputs.push_back(*extra);
    }
    if (!force) {
      for (const std::string& out : outputs) {
        std::error_code ec;
        if (!IsStdout(out) && fs::exists(out, ec)) {
          throw Error("output " + Quoted(out) + " exists: give --force (-y) to replace it");
        }
      }
    }
    for (Job& job : renders) {
      if (IsStdin(job.in)) job.inPath = SpooledStdin();
    }

    const std::shared_ptr<PluginModule> module = PluginModule::Load(FindPlugin(pluginPath));

    // Files other than the renders are committed once everything has succeeded.
    // One instance takes the settings first: a name or value the plug-in does not have is
    // refused before any file is read or written.
    std::vector<std::unique_ptr<PendingFile>> extras;
    {
      PluginInstance plugin(module, kSetupRate, settings.blockSize);
      std::vector<std::string> defaults;
      for (int i = 0; i < plugin.NumParams(); ++i) defaults.push_back(plugin.ParamDisplay(i));
      ApplySettings(plugin, settings);
      if (listParams) PrintParams(plugin, defaults, info);
      if (saveFormat) {
        extras.push_back(std::make_unique<PendingFile>(saveState));
        extras.back()->Write(SaveState(plugin, *saveFormat));
      }
    }
    if (!responseFile.empty() || !transferFile.empty()) {
      const double rate = PlotRate(rateText, renders);
      if (!responseFile.empty()) {
        const std::string svg = ResponseSvg(MeasureResponse(module, settings, rate), range);
        extras.push_back(std::make_unique<PendingFile>(responseFile));
        extras.back()->Write(std::vector<std::uint8_t>(svg.begin(), svg.end()));
      }
      if (!transferFile.empty()) {
        TransferOptions options;
        options.frequency = std::stod(freqText);
        options.harmonicLevel = std::stod(levelText);
        options.threads = jobs;
        const std::string svg = TransferSvg(MeasureTransfer(module, settings, rate, options));
        extras.push_back(std::make_unique<PendingFile>(transferFile));
        extras.back()->Write(std::vector<std::uint8_t>(svg.begin(), svg.end()));
      }
    }

    int failures = 0;
    if (!renders.empty()) {
      if (!outDir.empty()) madeFolders = MakeFolders(outDir);
      // The frames of all inputs, or -1 when a stream does not say its length.
      std::int64_t total = 0;
      for (const Job& job : renders) {
        try {
          const std::int64_t frames = ReadInputFacts(job).frames;
          total = frames < 0 || total < 0 ? -1 : total + frames;
        } catch (const Error&) {
          // reported when the job runs
        }
      }
      Progress progress(total, static_cast<int>(renders.size()), !quiet);
      std::atomic<std::size_t> next{0};
      std::atomic<int> failed{0};
      auto worker = [&] {
        for (std::size_t j; (j = next.fetch_add(1)) < renders.size();) {
          try {
            const RenderReport report = RenderFile(module, settings, renders[j], &progress);
            progress.FileDone();
            std::lock_guard<std::mutex> lock(progress.ConsoleLock());
            progress.ClearLine();
            for (const std::string& w : report.warnings) Warn(w);
            if (report.clipped > 0) {
              char text[160];
              std::snprintf(
                  text, sizeof text, ": %lld of %lld samples clipped (peak %.3f, %s dBFS)",
                  static_cast<long long>(report.clipped), static_cast<long long>(report.frames),
                  report.clipPeak, Decibels(report.clipPeak).c_str());
              Warn(report.out + text);
            }
            if (quiet) continue;
            std::fprintf(info, "%s: %.2f s, peak %s dBFS, RMS %s dBFS\n", report.out.c_str(),
                         static_cast<double>(report.frames) / report.sampleRate,
                         Decibels(report.peak).c_str(), Decibels(report.rms).c_str());
            std::fflush(info);
          } catch (const std::exception& e) {  // an Error, or a file system or memory failure
            progress.FileDone();
            std::lock_guard<std::mutex> lock(progress.ConsoleLock());
            progress.ClearLine();
            Fail(e.what());
            failed.fetch_add(1);
          }
        }
      };
      const unsigned threads = std::min<unsigned>(jobs, static_cast<unsigned>(renders.size()));
      if (threads <= 1) {
        worker();
      } else {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
        for (std::thread& t : pool) t.join();
      }
      failures = failed.load();
      rendered = failures < static_cast<int>(renders.size());
    }
    if (!rendered) RemoveEmptyFolders(madeFolders);
    if (failures > 0) return kExitFailure;
    for (auto& extra : extras) extra->Commit();
    if (!quiet) {
      if (!saveState.empty()) std::fprintf(info, "%s: state saved\n", saveState.c_str());
      if (!responseFile.empty())
        std::fprintf(info, "%s: response plot written\n", responseFile.c_str());
      if (!transferFile.empty())
        std::fprintf(info, "%s: transfer plot written\n", transferFile.c_str());
    }
  } catch (const UsageError& e) {
    RemoveEmptyFolders(madeFolders);
    Fail(e.what());
    return kExitUsage;
  } catch (const std::exception& e) {
    if (!rendered) RemoveEmptyFolders(madeFolders);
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
