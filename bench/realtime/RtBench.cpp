// vd_rt_bench: the plug-in in real time, as each format's host plays it. Per format, host rate
// and block size an audio thread calls process once per period (frames / rate), woken at each
// period's absolute start (pinned to a CPU and SCHED_FIFO when the system allows), on a bass
// line, and times every call; the host's main thread meanwhile performs one action every
// 20 ms (10 ms for vst2-idle-fast): none, a Quality change by the host, a state load, a
// program or preset, a rate change, a switch off and on, the editor's first open, its reopen,
// the VST 2.4 editor's idle. Each case runs in a process of its own, which loads the built
// binary afresh. Prints one table: calls timed, the median and the longest call as a fraction
// of its period, the longest call in microseconds and the calls that ended after their period.
// A benchmark, not a test: nothing passes or fails on a figure.
//
//   vd_rt_bench [--format LIST] [--rate LIST] [--frames LIST] [--action LIST] [--seconds S]
//               [--quick | --full]
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CpuName.h"
#include "RtCase.h"
#include "RtWindow.h"

namespace {

using namespace rt;

constexpr double kRates[] = {44100, 48000, 96000, 192000, 384000, 768000};
constexpr int kFrames[] = {16, 32, 64, 128};

// The default matrix: what a host plays at each rate, within some ten minutes in all. The
// editor actions (whose cost does not follow the rate) run at 48 kHz only.
struct Pair {
  double rate;
  int frames;
};
constexpr Pair kDefaultPairs[] = {{44100, 32},   {44100, 64},  {48000, 16}, {48000, 32},
                                  {48000, 64},   {96000, 32},  {96000, 64}, {192000, 64},
                                  {384000, 128}, {768000, 128}};
constexpr double kEditorRate = 48000;

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: vd_rt_bench [--format LIST] [--rate LIST] [--frames LIST] [--action LIST]\n"
               "                   [--seconds S] [--quick | --full]\n"
               "  --format   vst2, vst3, vst3-stereo, clap, lv2, lv2-stereo (default: all built)\n"
               "  --rate     host rates in Hz (default: the matrix, 44100 to 768000)\n"
               "  --frames   block sizes (default: the matrix, 16 to 128)\n"
               "  --action   none, quality-host, state, program, rate, activate,\n"
               "             editor-first-open, editor-reopen, vst2-idle, vst2-idle-fast\n"
               "  --seconds  measured seconds per case (default 1)\n"
               "  --quick    48000 Hz, 64 frames, 0.25 s per case: every format and action once\n"
               "  --full     every rate with every block size, editor actions at every rate\n"
               "A list is comma-separated. --rate or --frames alone pairs with every one of the\n"
               "other's values.\n");
}

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "vd_rt_bench: %s\n", message.c_str());
  std::exit(2);
}

double ParseNumber(const std::string& text, const char* what, double low, double high) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end || !(v >= low && v <= high))
    Fail(std::string("bad ") + what + " '" + text + "'");
  return v;
}

struct Options {
  std::vector<Format> formats;
  std::vector<Action> actions;
  std::vector<double> rates;
  std::vector<int> frames;
  double seconds = 1.0;
  bool secondsGiven = false;
  bool quick = false;
  bool full = false;
};

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      std::exit(0);
    }
    if (arg == "--quick") {
      o.quick = true;
      continue;
    }
    if (arg == "--full") {
      o.full = true;
      continue;
    }
    if (i + 1 >= argc) Fail(arg + " needs a value (--help)");
    const std::string value = argv[++i];
    if (arg == "--format") {
      for (const std::string& name : Split(value)) {
        bool known = false;
        for (const FormatInfo& f : kFormats) {
          if (name != f.name) continue;
          if (!f.built) Fail(name + " is not built into this benchmark (lilv was not found)");
          o.formats.push_back(f.format);
          known = true;
        }
        if (!known) Fail("unknown format '" + name + "'");
      }
    } else if (arg == "--action") {
      for (const std::string& name : Split(value)) {
        bool known = false;
        for (const ActionInfo& a : kActions) {
          if (name != a.name) continue;
          o.actions.push_back(a.action);
          known = true;
        }
        if (!known) Fail("unknown action '" + name + "'");
      }
    } else if (arg == "--rate") {
      for (const std::string& r : Split(value))
        o.rates.push_back(ParseNumber(r, "rate", 1, 768000));
    } else if (arg == "--frames") {
      for (const std::string& f : Split(value)) {
        const double frames = ParseNumber(f, "block size", 1, 8192);
        if (frames != static_cast<int>(frames)) Fail("bad block size '" + f + "'");
        o.frames.push_back(static_cast<int>(frames));
      }
    } else if (arg == "--seconds") {
      o.seconds = ParseNumber(value, "--seconds", 0.05, 600);
      o.secondsGiven = true;
    } else {
      Fail("unknown option " + arg + " (--help)");
    }
  }
  if (o.quick && o.full) Fail("--quick and --full exclude each other");
  return o;
}

struct Plan {
  std::vector<Case> cases;
  bool leftOut = false;        // a format asked for has no such action
  bool editorOneRate = false;  // editor actions at kEditorRate only
};

Plan Matrix(const Options& o, bool display) {
  std::vector<Format> formats = o.formats;
  if (formats.empty()) {
    for (const FormatInfo& f : kFormats) {
      if (f.built) formats.push_back(f.format);
    }
  }
  std::vector<Action> actions = o.actions;
  if (actions.empty()) {
    for (const ActionInfo& a : kActions) actions.push_back(a.action);
  }
  std::vector<Pair> pairs;
  bool editorEverywhere = true;
  if (o.quick) {
    pairs.push_back({48000, 64});
  } else if (o.full || !o.rates.empty() || !o.frames.empty()) {
    const std::vector<double> rates =
        o.rates.empty() ? std::vector<double>(std::begin(kRates), std::end(kRates)) : o.rates;
    const std::vector<int> frames =
        o.frames.empty() ? std::vector<int>(std::begin(kFrames), std::end(kFrames)) : o.frames;
    for (double r : rates) {
      for (int f : frames) pairs.push_back({r, f});
    }
  } else {
    pairs.assign(std::begin(kDefaultPairs), std::end(kDefaultPairs));
    editorEverywhere = false;
  }
  const double seconds = o.quick && !o.secondsGiven ? 0.25 : o.seconds;
  Plan plan;
  for (Format format : formats) {
    for (const Pair& pair : pairs) {
      for (Action action : actions) {
        const bool editor = InfoOf(action).needsDisplay;
        if (WayOf(format, action) == Way::kNo) {
          plan.leftOut = plan.leftOut || !editor || display;
          continue;
        }
        if (editor && !editorEverywhere && pair.rate != kEditorRate) {
          plan.editorOneRate = display;
          continue;
        }
        if (editor && !display) continue;
        plan.cases.push_back({format, pair.rate, pair.frames, action, seconds});
      }
    }
  }
  return plan;
}

// Runs the case in a child process (a fresh load of the module, as a host starts) and takes
// its outcome through a pipe; a child that crashes or hangs becomes the outcome's error.
Outcome RunIsolated(const Case& c) {
  Outcome out;
  int fds[2];
  if (pipe(fds) != 0) Fail(std::string("pipe: ") + std::strerror(errno));
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) Fail(std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    close(fds[0]);
    RunCase(c, [fd = fds[1]](const Outcome& outcome) {
      const ssize_t written = write(fd, &outcome, sizeof outcome);
      (void)written;
      close(fd);
    });
    _exit(0);
  }
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  const int limitMs = static_cast<int>((c.seconds + 60.0) * 1000.0);
  std::size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(&out);
  while (got < sizeof out && poll(&p, 1, limitMs) > 0) {
    const ssize_t n = read(fds[0], bytes + got, sizeof out - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  if (got < sizeof out) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    out = Outcome{};
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
      std::snprintf(out.error, sizeof out.error, "died of signal %d", WTERMSIG(status));
    else
      std::snprintf(out.error, sizeof out.error, "gave no outcome within %d s", limitMs / 1000);
    return out;
  }
  waitpid(child, &status, 0);
  if (!out.error[0] && WIFSIGNALED(status))
    std::snprintf(out.error, sizeof out.error, "measured, then died of signal %d on closing",
                  WTERMSIG(status));
  return out;
}

// How the audio threads will be scheduled, seen from a probe thread like theirs.
Scheduling Probe() {
  Scheduling s;
  std::thread([&s] { s = MakeRealtime(); }).join();
  return s;
}

const char* RateText(double rate, char (&buffer)[32]) {
  std::snprintf(buffer, sizeof buffer, "%.0f", rate);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  const char* why = "";
  const bool display = ParentWindow::Available(&why);
  const Plan plan = Matrix(options, display);
  const std::vector<Case>& cases = plan.cases;
  if (cases.empty()) Fail("no case to run (--help)");

  std::printf("vd_rt_bench: %s, %u CPUs\n", CpuName().c_str(), std::thread::hardware_concurrency());
  const Scheduling s = Probe();
  if (s.fifo)
    std::printf("audio thread: SCHED_FIFO priority %d, pinned to CPU %d\n", s.priority, s.cpu);
  else
    std::printf("audio thread: SCHED_FIFO refused (%s): normal scheduling, %s\n", s.why,
                s.cpu >= 0 ? ("pinned to CPU " + std::to_string(s.cpu)).c_str() : "not pinned");
  if (!display) std::printf("editor actions skipped: %s\n", why);
  if (plan.editorOneRate)
    std::printf("editor actions at %.0f Hz only (--full or --rate for the others)\n", kEditorRate);
  if (plan.leftOut)
    std::printf(
        "left out where the format has no such thing: program (CLAP), rate (LV2: an instance "
        "keeps its rate), the editor actions (LV2: the editor is a binary of its own), "
        "vst2-idle* (VST 2.4 only)\n");
  std::printf(
      "main thread: one action per 20 ms (vst2-idle-fast: 10 ms); each case in a process of "
      "its own, 0.2 s to settle, then %g s measured\n"
      "median, worst: a call's duration over its period (frames / rate); late: calls ending "
      "after their period\n\n",
      cases.front().seconds);
  std::printf(
      "| format      |   rate | frames | action            |  calls | median / period | worst "
      "/ period | longest µs |  late |\n"
      "|-------------|--------|--------|-------------------|--------|-----------------|------"
      "----------|------------|-------|\n");
  int failures = 0;
  std::set<std::string> notes;
  for (const Case& c : cases) {
    const Outcome out = RunIsolated(c);
    char rate[32];
    std::printf("| %-11s | %6s | %6d | %-17s |", InfoOf(c.format).name, RateText(c.rate, rate),
                c.frames, InfoOf(c.action).name);
    if (out.error[0] && out.calls == 0) {
      std::printf(" %s\n", out.error);
      ++failures;
    } else {
      std::printf(" %6d | %15.3f | %14.3f | %10.1f | %5d |\n", out.calls, out.median, out.worst,
                  out.longestUs, out.late);
      if (out.error[0]) notes.insert(std::string(InfoOf(c.format).name) + ": " + out.error);
    }
    if (out.scheduling.fifo != s.fifo && !out.error[0])
      notes.insert("a case's audio thread was scheduled differently from the probe's");
    std::fflush(stdout);
  }
  for (const std::string& note : notes) std::printf("note: %s\n", note.c_str());
  if (failures > 0) std::printf("%d case(s) did not run\n", failures);
  return failures > 0 ? 1 : 0;
}
