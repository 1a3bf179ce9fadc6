/*
 * Turns the outputs of two plug-in instances into a gain curve and draws it. MeasureResponse runs
 * both over buffers of one length, subtracts their first outputs, passes the difference through
 * Fft and samples the magnitudes into a ResponseCurve, from which ResponseSvg draws without
 * touching the plug-in again. The impulse's height is divided out, so the curve holds plain gain
 * in dB.
 */
#include "Response.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

#include "Plot.h"

namespace render {

namespace {

constexpr double kImpulse = 1e-5;  // -100 dBFS: well inside the linear region of every stage
constexpr double kLowest = 20.0;
constexpr double kHighest = 20000.0;
constexpr int kPoints = 481;            // 160 points per decade
constexpr double kNoOutputDb = -200.0;  // a gain this low is no output at all

// In-place forward transform without scaling; the length must be a power of two, which
// MeasureResponse ensures.
void Fft(std::vector<std::complex<double>>& x) {
  const std::size_t n = x.size();
  // Bit-reversed reordering: j counts along with i but carries from the top bit downwards. For n =
  // 8, i = 1 gives j = 4 and i = 3 gives j = 6; testing i < j swaps a pair once instead of
  // swapping it back later.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    for (std::size_t k = 0; k < len / 2; ++k) {
      const std::complex<double> w = std::polar(
          1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(len));
      for (std::size_t i = 0; i < n; i += len) {
        const std::complex<double> u = x[i + k];
        const std::complex<double> v = x[i + k + len / 2] * w;
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
      }
    }
  }
}

}  // namespace

std::string SettingsText(PluginInstance& plugin) {
  std::string text;
  for (int i = 0; i < plugin.NumParams(); ++i) {
    if (i) text += "  ";
    text += plugin.ParamName(i) + " " + plugin.ParamDisplay(i);
  }
  return text;
}

ResponseCurve MeasureResponse(const std::shared_ptr<PluginModule>& module, const Settings& settings,
                              double sampleRate) {
  // The smallest power of two that covers a second: 44100 Hz gives 65536 samples, with bins about
  // 0.67 Hz apart.
  std::size_t length = 1;
  while (static_cast<double>(length) < sampleRate) length <<= 1;
  const auto settle = static_cast<std::size_t>(sampleRate);

  ResponseCurve curve;
  std::vector<double> difference(length);
  {
    PluginInstance probe(module, sampleRate, settings.blockSize);
    PluginInstance reference(module, sampleRate, settings.blockSize);
    ApplySettings(probe, settings);
    ApplySettings(reference, settings);
    curve.title = probe.EffectName() + ": small-signal frequency response";
    curve.settings = SettingsText(probe);

    // Both inputs are equally long and so are cut into the same blocks; what the two instances put
    // out alike, such as a constant offset, cancels in the difference.
    std::vector<double> silence(settle + length, 0.0);
    std::vector<double> impulse = silence;
    impulse[settle] = kImpulse;
    auto run = [&](PluginInstance& plugin, const std::vector<double>& in) {
      std::vector<std::vector<double>> outs(static_cast<std::size_t>(plugin.NumOutputs()),
                                            std::vector<double>(in.size()));
      std::vector<double*> ptrs;
      for (auto& o : outs) ptrs.push_back(o.data());
      plugin.Process(in.data(), ptrs.data(), static_cast<int>(in.size()));
      return outs[0];
    };
    const std::vector<double> a = run(probe, impulse);
    const std::vector<double> b = run(reference, silence);
    for (std::size_t i = 0; i < length; ++i) difference[i] = a[settle + i] - b[settle + i];
  }

  std::vector<std::complex<double>> spectrum(difference.begin(), difference.end());
  Fft(spectrum);
  const double binWidth = sampleRate / static_cast<double>(length);
  const double top = std::min(kHighest, 0.5 * sampleRate);
  for (int p = 0; p < kPoints; ++p) {
    const double f = kLowest * std::pow(kHighest / kLowest, p / double(kPoints - 1));
    if (f > top) break;
    // Linear interpolation of the magnitude between the two nearest bins.
    const double pos = f / binWidth;
    // At a 48000 Hz rate, 1000 Hz lies at position 1365.33, a third of the way from bin 1365 to
    // 1366. The clamp below stops at the bin of half the sample rate, beyond which a real signal's
    // spectrum is a mirror image.
    const auto bin = static_cast<std::size_t>(pos);
    const double frac = pos - static_cast<double>(bin);
    const double m0 = std::abs(spectrum[bin]);
    const double m1 = std::abs(spectrum[std::min(bin + 1, length / 2)]);
    const double magnitude = (m0 + frac * (m1 - m0)) / kImpulse;
    curve.hertz.push_back(f);
    // The floor keeps log10 away from zero; a magnitude of zero becomes -240 dB, which lies below
    // kNoOutputDb.
    curve.decibels.push_back(20.0 * std::log10(std::max(magnitude, 1e-12)));
  }
  char subtitle[160];
  std::snprintf(subtitle, sizeof subtitle,
                "measured through the plug-in with an impulse at -100 dBFS, %.0f Hz sample rate",
                sampleRate);
  curve.subtitle = subtitle;
  return curve;
}

std::string ResponseSvg(const ResponseCurve& curve, const DecibelRange& range) {
  plot::Page page(960, 560, curve.title, curve.settings, curve.subtitle);
  plot::Frame frame("response", 70, 92, 860, 408);
  frame.xAxis.lo = kLowest;
  frame.xAxis.hi = kHighest;
  frame.xAxis.log = true;
  frame.xAxis.label = "frequency (Hz)";
  frame.xAxis.ticks = {{20, "20"},   {50, "50"},   {100, "100"}, {200, "200"},   {500, "500"},
                       {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}, {20000, "20k"}};
  frame.yAxis.lo = range.low;
  frame.yAxis.hi = range.high;
  frame.yAxis.label = "gain (dB)";
  const double span = range.high - range.low;
  const double step = span <= 48 ? 6.0 : (span <= 120 ? 12.0 : 24.0);
  // Starting at a multiple of the step keeps 0 dB on a tick when the range includes it: from -50
  // to 20 the step is 12 and the first tick is -48.
  frame.yAxis.ticks = plot::EvenTicks(std::ceil(range.low / step) * step, range.high, step);
  page.DrawFrame(frame);
  page.CurveOrSilence(frame, curve.hertz, curve.decibels, "#c0392b", kNoOutputDb);
  return page.Finish();
}

}  // namespace render
