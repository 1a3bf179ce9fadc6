// varno-render: renders audio files through the VARNO DURNEL plug-in (or any VST 2.4 plug-in
// given with --plugin) offline, measures its frequency response, and reads and writes its
// presets.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "Files.h"
#include "PresetFile.h"
#include "Progress.h"
#include "Render.h"
#include "Response.h"
#include "VstHost.h"

#ifndef VD_VERSION
#define VD_VERSION "0"
#endif

namespace fs = std::filesystem;
using namespace render;

namespace {

constexpr const char* kPluginFile = "varno-durnel.so";
constexpr double kSetupRate = 48000.0;  // for instances that render no file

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
  if (const char* home = std::getenv("HOME")) places.push_back(fs::path(home) / ".vst" / kPluginFile);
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

// A number in the parameter's own units; the text itself is what reaches the plug-in.
CLI::Validator NumberIn(double lo, double hi, bool whole) {
  char range[64];
  std::snprintf(range, sizeof range, whole ? "%g or %g" : "%g to %g", lo, hi);
  const std::string rangeText = range;
  return CLI::Validator(
      [lo, hi, whole, rangeText](std::string& text) -> std::string {
        errno = 0;
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (text.empty() || end == text.c_str() || *end != '\0' || !std::isfinite(v) ||
            errno == ERANGE) {
          return "value " + Quoted(text) + " is not a number";
        }
        if (v < lo || v > hi || (whole && v != std::floor(v))) {
          return "value " + text + (whole ? " is not " : " lies outside ") + rangeText;
        }
        return std::string();
      },
      "");
}

void PrintParams(PluginInstance& plugin, const std::vector<std::string>& defaults) {
  std::printf("%-5s  %-10s  %-20s  %-9s  %-9s  %s\n", "index", "name", "range", "default",
              "unit", "current");
  for (int i = 0; i < plugin.NumParams(); ++i) {
    const std::string name = plugin.ParamName(i);
    std::string range = "0 to 1 (normalised)";
    if (const KnobOption* knob = FindKnob(name)) {
      char text[64];
      std::snprintf(text, sizeof text, knob->whole ? "%g or %g" : "%g to %g", knob->min, knob->max);
      range = text;
    }
    std::printf("%-5d  %-10s  %-20s  %-9s  %-9s  %s\n", i, name.c_str(), range.c_str(),
                defaults[static_cast<std::size_t>(i)].c_str(), plugin.ParamLabel(i).c_str(),
                plugin.ParamDisplay(i).c_str());
  }
}

void Fail(const std::string& message) { std::fprintf(stderr, "varno-render: %s\n", message.c_str()); }

struct Job {
  std::string in;
  std::string out;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Renders audio files through the VARNO DURNEL bass overdrive (a VST 2.4 plug-in) offline.\n"
      "Values are in the parameters' own units: Input 0 to 2, the knobs 0 to 10.",
      "varno-render"};
  app.set_version_flag("--version", std::string("varno-render ") + VD_VERSION);
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("varno-render: ") + e.what() + "\n";
  });
  app.footer("Usage:\n"
             "  varno-render IN OUT [settings]                  render one file\n"
             "  varno-render --out-dir DIR IN1 IN2 ... [settings]  re-amp many files\n"
             "  varno-render --list-params | --response FILE.svg | --save-state FILE [settings]");

  std::vector<std::string> files;
  app.add_option("files", files, "IN OUT, or the inputs of a batch with --out-dir")
      ->type_name("FILE");

  Settings settings;
  std::vector<std::pair<const KnobOption*, std::string>> knobValues;
  std::vector<std::string> knobTexts(KnobOptions().size());
  std::vector<CLI::Option*> knobFlags(KnobOptions().size(), nullptr);
  for (std::size_t k = 0; k < KnobOptions().size(); ++k) {
    const KnobOption& knob = KnobOptions()[k];
    if (!knob.flag) continue;
    char help[96];
    std::snprintf(help, sizeof help, knob.whole ? "%s switch, %g or %g" : "%s, %g to %g",
                  knob.param, knob.min, knob.max);
    knobFlags[k] = app.add_option(knob.flag, knobTexts[k], help)
                       ->check(NumberIn(knob.min, knob.max, knob.whole))
                       ->type_name("V")
                       ->group("Settings");
  }
  app.add_option("--state", settings.stateFile, "load a preset first: .fxp, .fxb or .bin")
      ->type_name("FILE")
      ->group("Settings");
  std::string saveState;
  app.add_option("--save-state", saveState,
                 "write the resulting settings: .fxp, .fxb or .bin (raw 80-byte program block)")
      ->type_name("FILE")
      ->group("Settings");
  std::string pluginPath;
  app.add_option("--plugin", pluginPath, "the VST 2.4 plug-in (.so) to use instead of varno-durnel.so")
      ->type_name("PATH");

  app.add_option("--block", settings.blockSize, "block size in samples (default 512)")
      ->type_name("N")
      ->check(CLI::Range(1, 65536))
      ->group("Audio");
  app.add_option("--channel", settings.channel, "input channel fed to the plug-in, from 0")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber)
      ->group("Audio");
  app.add_flag("--mono", settings.mono, "write one channel instead of two")->group("Audio");
  app.add_option("--format", settings.format, "output sample format: pcm16, pcm24, float or double (default: the input's)")
      ->type_name("F")
      ->check(CLI::IsMember({"pcm16", "pcm24", "float", "double"}))
      ->group("Audio");
  std::string outDir;
  app.add_option("--out-dir", outDir, "batch: render every input into DIR under its own name")
      ->type_name("DIR")
      ->group("Audio");
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  app.add_option("--jobs", jobs, "batch: worker threads (default: the machine's cores)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u))
      ->group("Audio");

  bool listParams = false;
  app.add_flag("--list-params", listParams,
               "list index, name, range, default, unit and current value of every parameter");
  std::string responseFile;
  app.add_option("--response", responseFile,
                 "measure the small-signal frequency response and draw it as an SVG")
      ->type_name("FILE.svg");
  bool quiet = false;
  app.add_flag("--quiet", quiet, "print nothing but errors");

  CLI11_PARSE(app, argc, argv);
  InstallInterruptCleanup();

  for (std::size_t k = 0; k < KnobOptions().size(); ++k) {
    if (knobFlags[k] && knobFlags[k]->count() > 0) {
      settings.values.emplace_back(KnobOptions()[k].param, knobTexts[k]);
    }
  }

  try {
    // What to do, checked before anything is loaded or written.
    std::vector<Job> renders;
    if (!outDir.empty()) {
      if (files.empty()) throw Error("--out-dir needs at least one input file");
      std::error_code ec;
      if (!fs::is_directory(outDir, ec)) throw Error("output folder " + Quoted(outDir) + " does not exist");
      std::set<std::string> names;
      for (const std::string& in : files) {
        const std::string name = fs::path(in).filename().string();
        if (!names.insert(name).second) {
          throw Error("two inputs would both be written to " + Quoted((fs::path(outDir) / name).string()));
        }
        renders.push_back({in, (fs::path(outDir) / name).string()});
      }
    } else if (files.size() == 2) {
      renders.push_back({files[0], files[1]});
    } else if (files.size() == 1) {
      throw Error("missing the output file: give IN OUT, or --out-dir DIR for a batch");
    } else if (files.size() > 2) {
      throw Error("more than two files given: use --out-dir DIR to render several inputs");
    } else if (!listParams && responseFile.empty() && saveState.empty()) {
      throw Error("nothing to do: give IN OUT (see --help)");
    }
    for (const Job& job : renders) CheckOutputName(job.in, job.out, settings);
    if (!settings.stateFile.empty()) StateFormatFor(settings.stateFile);
    std::optional<StateFormat> saveFormat;
    if (!saveState.empty()) saveFormat = StateFormatFor(saveState);
    if (!responseFile.empty() && Extension(responseFile) != "svg") {
      throw Error("response plot " + Quoted(responseFile) + " must end in .svg");
    }
    for (const std::string* extra : {&saveState, &responseFile}) {
      for (const Job& job : renders) {
        if (!extra->empty() && (SameFile(*extra, job.in) || SameFile(*extra, job.out))) {
          throw Error(Quoted(*extra) + " is also an audio file of this run");
        }
      }
    }

    const std::shared_ptr<PluginModule> module = PluginModule::Load(FindPlugin(pluginPath));

    // Files other than the renders are committed once everything has succeeded.
    std::vector<std::unique_ptr<PendingFile>> extras;
    if (listParams || saveFormat) {
      PluginInstance plugin(module, kSetupRate, settings.blockSize);
      std::vector<std::string> defaults;
      for (int i = 0; i < plugin.NumParams(); ++i) defaults.push_back(plugin.ParamDisplay(i));
      ApplySettings(plugin, settings);
      if (listParams) PrintParams(plugin, defaults);
      if (saveFormat) {
        extras.push_back(std::make_unique<PendingFile>(saveState));
        extras.back()->Write(SaveState(plugin, *saveFormat));
      }
    }
    if (!responseFile.empty()) {
      const double rate = renders.size() == 1 ? InputRate(renders[0].in) : kSetupRate;
      const ResponseCurve curve = MeasureResponse(module, settings, rate);
      const std::string svg = ResponseSvg(curve);
      extras.push_back(std::make_unique<PendingFile>(responseFile));
      extras.back()->Write(std::vector<std::uint8_t>(svg.begin(), svg.end()));
    }

    int failures = 0;
    if (!renders.empty()) {
      std::int64_t total = 0;
      for (const Job& job : renders) {
        try {
          total += InputFrames(job.in);
        } catch (const Error&) {
          // reported when the job runs
        }
      }
      Progress progress(total, !quiet);
      std::atomic<std::size_t> next{0};
      std::atomic<int> failed{0};
      auto worker = [&] {
        for (std::size_t j; (j = next.fetch_add(1)) < renders.size();) {
          try {
            const RenderReport report = RenderFile(module, settings, renders[j].in, renders[j].out, &progress);
            std::lock_guard<std::mutex> lock(progress.ConsoleLock());
            progress.ClearLine();
            if (quiet) continue;
            if (report.clipped > 0) {
              std::fprintf(stderr,
                           "varno-render: warning: %s: %lld of %lld samples clipped (peak %.3f, %s dBFS)\n",
                           report.out.c_str(), static_cast<long long>(report.clipped),
                           static_cast<long long>(report.frames), report.clipPeak,
                           Decibels(report.clipPeak).c_str());
            }
            std::printf("%s: %.2f s, peak %s dBFS, RMS %s dBFS\n", report.out.c_str(),
                        static_cast<double>(report.frames) / report.sampleRate,
                        Decibels(report.peak).c_str(), Decibels(report.rms).c_str());
            std::fflush(stdout);
          } catch (const Error& e) {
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
    }
    if (failures > 0) return 1;
    for (auto& extra : extras) extra->Commit();
    if (!quiet) {
      if (!saveState.empty()) std::printf("%s: state saved\n", saveState.c_str());
      if (!responseFile.empty()) std::printf("%s: response plot written\n", responseFile.c_str());
    }
  } catch (const Error& e) {
    Fail(e.what());
    return 1;
  } catch (const std::exception& e) {
    Fail(e.what());
    return 1;
  }
  return 0;
}
