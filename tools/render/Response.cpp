#include "Response.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <sstream>

namespace render {

namespace {

constexpr double kImpulse = 1e-5;  // -100 dBFS: well inside the linear region of every stage
constexpr double kLowest = 20.0;
constexpr double kHighest = 20000.0;
constexpr int kPoints = 481;  // 160 points per decade

void Fft(std::vector<std::complex<double>>& x) {
  const std::size_t n = x.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    for (std::size_t k = 0; k < len / 2; ++k) {
      const std::complex<double> w =
          std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(len));
      for (std::size_t i = 0; i < n; i += len) {
        const std::complex<double> u = x[i + k];
        const std::complex<double> v = x[i + k + len / 2] * w;
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
      }
    }
  }
}

std::string SettingsText(PluginInstance& plugin) {
  std::string text;
  for (int i = 0; i < plugin.NumParams(); ++i) {
    if (i) text += "  ";
    text += plugin.ParamName(i) + " " + plugin.ParamDisplay(i);
  }
  return text;
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

ResponseCurve MeasureResponse(const std::shared_ptr<PluginModule>& module,
                              const Settings& settings, double sampleRate) {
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
    const auto bin = static_cast<std::size_t>(pos);
    const double frac = pos - static_cast<double>(bin);
    const double m0 = std::abs(spectrum[bin]);
    const double m1 = std::abs(spectrum[std::min(bin + 1, length / 2)]);
    const double magnitude = (m0 + frac * (m1 - m0)) / kImpulse;
    curve.hertz.push_back(f);
    curve.decibels.push_back(20.0 * std::log10(std::max(magnitude, 1e-12)));
  }
  char subtitle[160];
  std::snprintf(subtitle, sizeof subtitle,
                "measured through the plug-in with an impulse at -100 dBFS, %.0f Hz sample rate",
                sampleRate);
  curve.subtitle = subtitle;
  return curve;
}

std::string ResponseSvg(const ResponseCurve& curve) {
  constexpr double kWidth = 960, kHeight = 540;
  constexpr double kLeft = 70, kRight = 30, kTop = 92, kBottom = 60;
  const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;

  double lo = 0.0, hi = 0.0;
  if (!curve.decibels.empty()) {
    lo = *std::min_element(curve.decibels.begin(), curve.decibels.end());
    hi = *std::max_element(curve.decibels.begin(), curve.decibels.end());
  }
  // Axis in 6 dB steps, at least 36 dB tall, never less than 60 dB below the top.
  double top = std::ceil((hi + 1.0) / 6.0) * 6.0;
  double bottom = std::floor((lo - 1.0) / 6.0) * 6.0;
  bottom = std::max(bottom, top - 60.0);
  if (top - bottom < 36.0) bottom = top - 36.0;

  auto x = [&](double f) {
    return kLeft + plotW * std::log10(f / kLowest) / std::log10(kHighest / kLowest);
  };
  auto y = [&](double db) {
    const double clamped = std::clamp(db, bottom, top);
    return kTop + plotH * (top - clamped) / (top - bottom);
  };

  std::ostringstream svg;
  svg.setf(std::ios::fixed);
  svg.precision(2);
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\""
      << kHeight << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\" "
      << "font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg << "<text x=\"" << kLeft << "\" y=\"28\" font-size=\"15\" font-weight=\"bold\">"
      << Escape(curve.title) << "</text>\n";
  svg << "<text x=\"" << kLeft << "\" y=\"50\" font-size=\"13\">" << Escape(curve.settings)
      << "</text>\n";
  svg << "<text x=\"" << kLeft << "\" y=\"70\" font-size=\"12\" fill=\"#555555\">"
      << Escape(curve.subtitle) << "</text>\n";

  svg << "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
  for (double decade = 10.0; decade <= 10000.0; decade *= 10.0) {
    for (int m = 1; m <= 9; ++m) {
      const double f = decade * m;
      if (f < kLowest || f > kHighest) continue;
      svg << "<line x1=\"" << x(f) << "\" y1=\"" << kTop << "\" x2=\"" << x(f) << "\" y2=\""
          << kTop + plotH << "\"/>\n";
    }
  }
  for (double db = bottom; db <= top + 1e-9; db += 6.0) {
    svg << "<line x1=\"" << kLeft << "\" y1=\"" << y(db) << "\" x2=\"" << kLeft + plotW
        << "\" y2=\"" << y(db) << "\"/>\n";
  }
  svg << "</g>\n";
  svg << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << plotW << "\" height=\""
      << plotH << "\" fill=\"none\" stroke=\"#333333\"/>\n";

  svg << "<g font-size=\"12\" fill=\"#333333\" text-anchor=\"middle\">\n";
  const struct {
    double f;
    const char* label;
  } ticks[] = {{20, "20"},   {50, "50"},   {100, "100"}, {200, "200"},  {500, "500"},
               {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}, {20000, "20k"}};
  for (const auto& t : ticks) {
    svg << "<text x=\"" << x(t.f) << "\" y=\"" << kTop + plotH + 18 << "\">" << t.label
        << "</text>\n";
  }
  svg << "<text x=\"" << kLeft + plotW / 2 << "\" y=\"" << kHeight - 14
      << "\">frequency (Hz)</text>\n</g>\n";
  svg << "<g font-size=\"12\" fill=\"#333333\" text-anchor=\"end\">\n";
  for (double db = bottom; db <= top + 1e-9; db += 6.0) {
    svg << "<text x=\"" << kLeft - 8 << "\" y=\"" << y(db) + 4 << "\">" << static_cast<int>(db)
        << "</text>\n";
  }
  svg << "</g>\n";
  svg << "<text transform=\"translate(18," << kTop + plotH / 2
      << ") rotate(-90)\" font-size=\"12\" fill=\"#333333\" text-anchor=\"middle\">gain (dB)</text>\n";

  svg << "<polyline fill=\"none\" stroke=\"#c0392b\" stroke-width=\"2.2\" points=\"";
  for (std::size_t i = 0; i < curve.hertz.size(); ++i) {
    svg << x(curve.hertz[i]) << ',' << y(curve.decibels[i]) << ' ';
  }
  svg << "\"/>\n</svg>\n";
  return svg.str();
}

}  // namespace render
