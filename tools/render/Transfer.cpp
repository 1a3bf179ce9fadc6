/*
 * Measures how a sine's level and harmonics change on the way through the plug-in, and draws three
 * charts of the result. MeasureTransfer checks the frequency, takes the titles from a short-lived
 * instance, then lets a pool of threads run MeasureOne for a list of input levels. The threads
 * share the work counter and the first exception; each measurement has its own plug-in instance
 * and its own result slot. After the join the results are copied in level order into a
 * TransferCurve, which is all that TransferSvg reads.
 */
#include "Transfer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <exception>
#include <mutex>
#include <numbers>
#include <thread>

#include "Plot.h"
#include "Response.h"

namespace render {

namespace {

constexpr double kLowestDb = -60.0;
constexpr double kHighestDb = 6.0;
constexpr int kHarmonics = 9;
constexpr double kSilenceDb = -200.0;  // an output level this low is no output at all

struct Measurement {
  double outputDb = 0.0;
  double thdPercent = 0.0;
  double amplitude[kHarmonics + 1] = {};  // index k: the k-th harmonic
};

Measurement MeasureOne(const std::shared_ptr<PluginModule>& module, const Settings& settings,
                       double rate, double frequency, double levelDb) {
  const auto settle = static_cast<std::size_t>(std::lround(0.5 * rate));
  // Rounding the frequency gives the number of periods that comes closest to one second, but at
  // least one. For 55.4 Hz at 44100 Hz that is 55 periods, or 43782 samples after rounding.
  const double periods = std::max(1.0, std::round(frequency));
  const auto length = static_cast<std::size_t>(std::lround(periods * rate / frequency));
  const double amplitude = std::pow(10.0, levelDb / 20.0);
  std::vector<double> in(settle + length);
  const double w = 2.0 * std::numbers::pi * frequency / rate;
  for (std::size_t n = 0; n < in.size(); ++n)
    in[n] = amplitude * std::sin(w * static_cast<double>(n));

  PluginInstance plugin(module, rate, settings.blockSize);
  ApplySettings(plugin, settings);
  std::vector<std::vector<double>> outs(static_cast<std::size_t>(plugin.NumOutputs()),
                                        std::vector<double>(in.size()));
  std::vector<double*> ptrs;
  for (auto& o : outs) ptrs.push_back(o.data());
  plugin.Process(in.data(), ptrs.data(), static_cast<int>(in.size()));
  const double* y = outs[0].data() + settle;

  Measurement m;
  double sum = 0.0;
  for (std::size_t n = 0; n < length; ++n) sum += y[n] * y[n];
  const double rms = std::sqrt(sum / static_cast<double>(length));
  // A sine's RMS is its peak divided by the square root of 2, so the factor puts a full-scale sine
  // at 0 dB. The sum takes in harmonics, noise and offset too. The floor turns silence into -300
  // dB, below kSilenceDb.
  m.outputDb = 20.0 * std::log10(std::max(rms * std::numbers::sqrt2, 1e-15));
  // Each harmonic's amplitude through a Hann window, read at its exact frequency.
  double windowSum = 0.0;
  std::vector<double> window(length);
  for (std::size_t n = 0; n < length; ++n) {
    window[n] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) /
                                     static_cast<double>(length));
    windowSum += window[n];
  }
  for (int k = 1; k <= kHarmonics; ++k) {
    if (k * frequency >= 0.5 * rate) break;
    std::complex<double> acc = 0.0;
    for (std::size_t n = 0; n < length; ++n) {
      acc += window[n] * y[n] * std::polar(1.0, -w * k * static_cast<double>(n));
    }
    // A real sine of amplitude A splits into two halves at plus and minus its frequency, and the
    // window scales the sum by windowSum; doubling and dividing give A back. The phase at the
    // start of the measured stretch does not matter, as the magnitude drops it.
    m.amplitude[k] = 2.0 * std::abs(acc) / windowSum;
  }
  double harmonics = 0.0;
  for (int k = 2; k <= kHarmonics; ++k) harmonics += m.amplitude[k] * m.amplitude[k];
  // Amplitudes of 0.5 for the fundamental and 0.03 and 0.04 for two harmonics give 0.05 / 0.5, or
  // 10 percent. Noise between the harmonics is not counted, and a fundamental of exactly zero
  // gives 0 instead of a division by zero.
  m.thdPercent = m.amplitude[1] > 0.0 ? 100.0 * std::sqrt(harmonics) / m.amplitude[1] : 0.0;
  return m;
}

}  // namespace

TransferCurve MeasureTransfer(const std::shared_ptr<PluginModule>& module, const Settings& settings,
                              double sampleRate, const TransferOptions& options) {
  // Written as a negated comparison so that NaN is refused as well. At 44100 Hz the frequency must
  // stay under 2450 Hz, since 9 * 2450 is already 22050.
  if (!(options.frequency > 0.0) || kHarmonics * options.frequency >= 0.5 * sampleRate) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "--freq %g Hz: its 9th harmonic must lie below %g Hz, half the sample rate",
                  options.frequency, 0.5 * sampleRate);
    throw UsageError(text);
  }
  TransferCurve curve;
  {
    PluginInstance probe(module, sampleRate, settings.blockSize);
    ApplySettings(probe, settings);
    char title[160];
    std::snprintf(title, sizeof title, ": level and distortion of a %g Hz sine", options.frequency);
    curve.title = probe.EffectName() + title;
    curve.settings = SettingsText(probe);
  }
  char subtitle[200];
  // The half second and the period count repeat what MeasureOne computes, so a change there must
  // be made here too.
  std::snprintf(
      subtitle, sizeof subtitle,
      "measured through the plug-in, each level after 0.5 s, over %g periods; %.0f Hz sample rate",
      std::max(1.0, std::round(options.frequency)), sampleRate);
  curve.subtitle = subtitle;

  std::vector<double> levels;
  for (double db = kLowestDb; db <= kHighestDb + 1e-9; db += 1.0) levels.push_back(db);
  // The level for the harmonic bars goes last, behind the 67 levels of the sweep, whether or not
  // it equals one of them. The copying loop below stops before it, and results.back() picks it up.
  levels.push_back(options.harmonicLevel);
  // Sized before the threads start and not resized afterwards: fetch_add hands out each index
  // once, so the workers write to separate elements without a lock.
  std::vector<Measurement> results(levels.size());
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < levels.size();) {
      // An exception that left a thread's function would end the program, so the first one is kept
      // for the calling thread. The worker then goes on with the remaining levels.
      try {
        results[i] = MeasureOne(module, settings, sampleRate, options.frequency, levels[i]);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureLock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  // The calling thread works as well, so one thread fewer is started. A request for 0 threads
  // counts as 1, and more threads than levels would find nothing to do.
  const unsigned threads =
      std::max(1u, std::min<unsigned>(options.threads, static_cast<unsigned>(levels.size())));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  // Join before rethrowing: destroying a thread that is still joinable terminates the program, and
  // the workers use this function's locals.
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);

  for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
    curve.inputDb.push_back(levels[i]);
    curve.outputDb.push_back(results[i].outputDb);
    curve.thdPercent.push_back(results[i].thdPercent);
  }
  const Measurement& chosen = results.back();
  curve.harmonicLevel = options.harmonicLevel;
  for (int k = 2; k <= kHarmonics; ++k) {
    const double ratio =
        chosen.amplitude[1] > 0.0 ? chosen.amplitude[k] / chosen.amplitude[1] : 0.0;
    // The 2nd harmonic lands at index 0. A ratio of 0.01 is -40 dB, and a missing harmonic or
    // fundamental becomes -300 dB.
    curve.harmonicsDbc.push_back(20.0 * std::log10(std::max(ratio, 1e-15)));
  }
  return curve;
}

std::string TransferSvg(const TransferCurve& curve) {
  plot::Page page(960, 900, curve.title, curve.settings, curve.subtitle);
  plot::Axis input;
  input.lo = kLowestDb;
  input.hi = kHighestDb;
  // The tick ends repeat kLowestDb and kHighestDb as plain numbers and have to change with them.
  input.ticks = plot::EvenTicks(-60, 6, 6);
  input.label = "input level (dBFS, sine peak)";

  plot::Frame level("level", 70, 100, 370, 330);
  level.xAxis = input;
  level.yAxis.lo = -72;
  level.yAxis.hi = 12;
  level.yAxis.ticks = plot::EvenTicks(-72, 12, 12);
  level.yAxis.label = "output level (dBFS, RMS of a full-scale sine = 0)";
  page.DrawFrame(level);
  // Joins points of equal input and output level, the line of a plug-in that leaves the level as
  // it is.
  page.Guide(level, -72, -72, 12, 12);
  page.CurveOrSilence(level, curve.inputDb, curve.outputDb, "#c0392b", kSilenceDb);

  plot::Frame thd("thd", 560, 100, 370, 330);
  thd.xAxis = input;
  thd.yAxis.lo = 0.001;
  thd.yAxis.hi = 100;
  thd.yAxis.log = true;
  thd.yAxis.ticks = {{0.001, "0.001%"}, {0.01, "0.01%"}, {0.1, "0.1%"},
                     {1, "1%"},         {10, "10%"},     {100, "100%"}};
  thd.yAxis.label = "total harmonic distortion, 2nd to 9th";
  page.DrawFrame(thd);
  page.Curve(thd, curve.inputDb, curve.thdPercent, "#2c6fbb");

  plot::Frame bars("harmonics", 70, 540, 860, 280);
  // Half a unit of room on either side of the bars at 2 and 9.
  bars.xAxis.lo = 1.5;
  bars.xAxis.hi = 9.5;
  for (int k = 2; k <= kHarmonics; ++k) bars.xAxis.ticks.push_back({double(k), std::to_string(k)});
  char label[96];
  std::snprintf(label, sizeof label, "harmonic, at an input of %g dBFS", curve.harmonicLevel);
  bars.xAxis.label = label;
  bars.yAxis.lo = -120;
  bars.yAxis.hi = 0;
  bars.yAxis.ticks = plot::EvenTicks(-120, 0, 20);
  bars.yAxis.label = "level (dB below the fundamental)";
  page.DrawFrame(bars);
  std::vector<double> order;
  for (int k = 2; k <= kHarmonics; ++k) order.push_back(k);
  page.Bars(bars, order, curve.harmonicsDbc, 46, "#8e44ad");
  return page.Finish();
}

}  // namespace render
