/*
 * Runs one case with two threads: RunCase performs the action from the calling thread, while
 * AudioLoop's thread makes one process call per period and records how long it took. They talk
 * through four atomic flags: stop, measuring, and the asked and held pair that parks the audio
 * thread around an action that must not overlap processing. The audio thread alone writes the
 * calls and the scheduling, so both are read only after Stop has joined it; Summarize then reduces
 * the calls to the outcome. Ticks and periods are counted from a fixed start, so one late wake-up
 * does not shift the next.
 */
#include "RtCase.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "BassLine.h"
#include "RtWindow.h"

namespace rt {

namespace {

// The steady clock every time here is read from: CLOCK_MONOTONIC, the clock clock_nanosleep
// sleeps on, in nanoseconds.
std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The deadline is absolute, so a sleep cut short by a signal is simply repeated with the same ts;
// a deadline already past returns at once.
void SleepUntil(std::int64_t ns) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / 1000000000);
  ts.tv_nsec = static_cast<long>(ns % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
  }
}

constexpr std::int64_t kSettleNs = 200000000;

// Two seconds of the benchmarks' bass line at one rate, as floats; the second channel is the
// same line half a second later (another note).
struct Signal {
  double rate;
  std::vector<float> first, second;
};

// At 48000 the line has 96000 samples and the shift is 24000. The copy wraps round, so both
// channels have the same length, and Run checks only the first one's.
Signal MakeSignal(double rate) {
  const int length = static_cast<int>(2.0 * rate);
  const std::vector<double> line = BassLine(length, rate);
  Signal signal{rate, std::vector<float>(line.begin(), line.end()), {}};
  const std::size_t shift = static_cast<std::size_t>(length / 4);
  signal.second.resize(signal.first.size());
  std::rotate_copy(signal.first.begin(), signal.first.begin() + static_cast<std::ptrdiff_t>(shift),
                   signal.first.end(), signal.second.begin());
  return signal;
}

// The period is kept with each call because a rate change alters it during the run.
struct Call {
  std::int64_t ns;
  double periodNs;
  bool late;
};

// The audio thread: one process call per period, each started at its period's beginning on
// the absolute grid of the rate (a call that overruns loses the periods it covered, as a
// driver drops them), timed with the steady clock; held off on the main thread's request.
class AudioLoop {
 public:
  // Room for the calls is reserved here so that push_back never allocates on the audio thread. The
  // signals are held by reference: they must outlive the loop and not be empty.
  AudioLoop(Host& host, const std::vector<Signal>& signals, std::size_t capacity)
      : mHost(host), mSignals(signals) {
    mCalls.reserve(capacity);
  }
  // Joins the thread when an exception unwinds RunCase too; destroying a std::thread that is still
  // joinable would end the process.
  ~AudioLoop() { Stop(); }
  AudioLoop(const AudioLoop&) = delete;
  AudioLoop& operator=(const AudioLoop&) = delete;

  void Start() {
    mThread = std::thread([this] { Run(); });
  }
  void Stop() {
    if (!mThread.joinable()) return;
    // The flag is read between two calls, not while the thread is parked, so a hold must be
    // released before Stop.
    mStop.store(true, std::memory_order_release);
    mThread.join();
  }
  void Measure(bool on) { mMeasuring.store(on, std::memory_order_release); }

  // Main thread: returns once the audio thread holds off (after its host's Halt).
  void Hold() {
    // Nothing to notify: the audio thread polls this flag once per period.
    mHoldAsked.store(true, std::memory_order_release);
    while (!mHeld.load(std::memory_order_acquire)) mHeld.wait(false, std::memory_order_acquire);
  }
  // Main thread: lets it go on; returns once it has (after its host's Go).
  void Release() {
    // Waiting for mHeld to fall matters: otherwise the next Hold could see the old true and return
    // while calls are still running.
    mHoldAsked.store(false, std::memory_order_release);
    mHoldAsked.notify_all();
    while (mHeld.load(std::memory_order_acquire)) mHeld.wait(true, std::memory_order_acquire);
  }

  // After Stop.
  const std::vector<Call>& Calls() const { return mCalls; }
  const Scheduling& GetScheduling() const { return mScheduling; }

 private:
  // Exact comparison works because the host's rates come from the same NeighbourRate computation
  // as the signals' rates.
  const Signal& SignalFor(double rate) const {
    for (const Signal& signal : mSignals) {
      if (signal.rate == rate) return signal;
    }
    return mSignals.front();
  }

  void Run() {
    mScheduling = MakeRealtime();
    const int frames = mHost.Frames();
    const auto length = static_cast<std::size_t>(frames);
    mHost.Go();
    const Signal* signal = &SignalFor(mHost.Rate());
    // 64 frames at 48000 give 1333333.33 ns; the fraction is kept and only the product with period
    // is rounded, so no drift builds up.
    double periodNs = frames * 1e9 / mHost.Rate();
    std::int64_t base = NowNs();
    std::int64_t period = 0;
    std::size_t pos = 0;
    while (!mStop.load(std::memory_order_acquire)) {
      if (mHoldAsked.load(std::memory_order_acquire)) {
        // Halt comes before mHeld is set, so the main thread finds processing already stopped when
        // Hold returns.
        mHost.Halt();
        mHeld.store(true, std::memory_order_release);
        mHeld.notify_all();
        while (mHoldAsked.load(std::memory_order_acquire))
          mHoldAsked.wait(true, std::memory_order_acquire);
        mHost.Go();
        // The rate may have changed meanwhile: its own signal, period and grid from now.
        signal = &SignalFor(mHost.Rate());
        periodNs = frames * 1e9 / mHost.Rate();
        // A new base keeps the time spent parked from counting as an overrun.
        base = NowNs();
        period = 0;
        pos = 0;
        mHeld.store(false, std::memory_order_release);
        mHeld.notify_all();
        continue;
      }
      // Only whole blocks are played: with 512 frames and 96000 samples, 187 blocks fit and the
      // last 256 samples are skipped.
      if (pos + length > signal->first.size()) pos = 0;
      const std::int64_t before = NowNs();
      mHost.Process(signal->first.data() + pos, signal->second.data() + pos, frames);
      const std::int64_t after = NowNs();
      pos += length;
      ++period;
      const std::int64_t end = base + std::llround(static_cast<double>(period) * periodNs);
      // Once the reserved room is full, further calls go unrecorded rather than growing the
      // vector.
      if (mMeasuring.load(std::memory_order_acquire) && mCalls.size() < mCalls.capacity())
        mCalls.push_back({after - before, periodNs, after > end});
      // With a 1 ms period, a first call ending 2.3 ms after base gives period 3: the next call
      // starts at 3 ms and the starts at 1 and 2 ms are dropped.
      if (after > end)
        period = static_cast<std::int64_t>(std::ceil(static_cast<double>(after - base) / periodNs));
      SleepUntil(base + std::llround(static_cast<double>(period) * periodNs));
    }
    mHost.Halt();
  }

  Host& mHost;
  const std::vector<Signal>& mSignals;
  std::thread mThread;
  std::atomic<bool> mStop{false}, mMeasuring{false}, mHoldAsked{false}, mHeld{false};
  std::vector<Call> mCalls;
  Scheduling mScheduling;
};

void Summarize(const std::vector<Call>& calls, Outcome& out) {
  std::vector<double> ratios;
  ratios.reserve(calls.size());
  for (const Call& call : calls) {
    const double ratio = static_cast<double>(call.ns) / call.periodNs;
    ratios.push_back(ratio);
    out.worst = std::max(out.worst, ratio);
    out.longestUs = std::max(out.longestUs, static_cast<double>(call.ns) / 1000.0);
    out.late += call.late ? 1 : 0;
  }
  out.calls = static_cast<int>(calls.size());
  if (ratios.empty()) return;
  const std::size_t mid = ratios.size() / 2;
  // Only the middle element has to be in place, so no full sort; with four ratios this takes the
  // third smallest.
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(mid), ratios.end());
  out.median = ratios[mid];
}

}  // namespace

Scheduling MakeRealtime() {
  Scheduling s;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    // The search ends at the highest allowed CPU whether or not pinning works; on failure s.cpu
    // stays -1.
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
      if (!CPU_ISSET(cpu, &allowed)) continue;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0) s.cpu = cpu;
      break;
    }
  }
  sched_param param{};
  param.sched_priority = std::min(80, sched_get_priority_max(SCHED_FIFO));
  // This call returns the error number itself instead of setting errno.
  const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  if (error == 0) {
    s.fifo = true;
    s.priority = param.sched_priority;
  } else {
    std::snprintf(s.why, sizeof s.why, "%s", std::strerror(error));
  }
  return s;
}

void RunCase(const Case& c, const std::function<void(const Outcome&)>& report) {
  Outcome out;
  try {
    std::unique_ptr<ParentWindow> window;
    if (InfoOf(c.action).needsDisplay) window = std::make_unique<ParentWindow>();
    const std::unique_ptr<Host> host = MakeHost(c.format, Config{c.rate, c.frames, window.get()});
    std::vector<Signal> signals;
    signals.push_back(MakeSignal(c.rate));
    if (c.action == Action::kRate) signals.push_back(MakeSignal(NeighbourRate(c.rate)));
    host->Prepare(c.action);
    double topRate = 0.0;
    for (const Signal& signal : signals) topRate = std::max(topRate, signal.rate);
    // The higher rate makes the most calls: 10 s at 48000 with 64 frames is 7500, plus a fifth and
    // 64, so 9064.
    const auto capacity = static_cast<std::size_t>(c.seconds * topRate / c.frames * 1.2) + 64;
    const ActionInfo& info = InfoOf(c.action);
    const Way way = WayOf(c.format, c.action);
    // Declared after the host and the signals so that it is destroyed, and its thread joined,
    // before them.
    AudioLoop loop(*host, signals, capacity);
    loop.Start();
    SleepUntil(NowNs() + kSettleNs);
    loop.Measure(true);
    const std::int64_t start = NowNs();
    const std::int64_t end = start + static_cast<std::int64_t>(c.seconds * 1e9);
    const std::int64_t interval = static_cast<std::int64_t>(info.intervalMs) * 1000000;
    // With 1 s and 20 ms the steps fall at 20, 40, ... 980 ms, 49 in all; none is due at the end
    // itself.
    for (int tick = 0; start + (tick + 1) * interval < end; ++tick) {
      SleepUntil(start + (tick + 1) * interval);
      if (c.action == Action::kNone || (info.once && tick > 0)) continue;
      if (way != Way::kPaused) {
        host->Act(c.action, tick);
        continue;
      }
      loop.Hold();
      try {
        host->Act(c.action, tick);
      } catch (...) {
        // Without this the audio thread would stay parked and the join in the loop's destructor
        // would never return.
        loop.Release();
        throw;
      }
      loop.Release();
    }
    SleepUntil(end);
    loop.Measure(false);
    loop.Stop();
    Summarize(loop.Calls(), out);
    out.scheduling = loop.GetScheduling();
    // Written as a negated comparison so that NaN, which compares false, is caught along with
    // zero.
    if (!(host->LastPeak() > 0.0f))
      std::snprintf(out.error, sizeof out.error, "its last outputs were silent or not numbers");
    report(out);
    return;
  } catch (const std::exception& e) {
    std::snprintf(out.error, sizeof out.error, "%s", e.what());
  }
  report(out);
}

}  // namespace rt
