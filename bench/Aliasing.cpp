/*
 * Generates test sines, reduces a processed sine to distortion and spur figures, and renders sets
 * of those figures as text and as a plot. A caller passes the result of Sine through a device,
 * gives the output to Measure with the same frequency, and stores the Figures in a Row by level
 * and frequency index. Table and Plot then only read the rows. The frequencies are whole numbers
 * of Hz and the window lasts one second, so each sine falls exactly on a bin.
 */
#include "Aliasing.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

#include "Plot.h"

namespace aliasing {

namespace {

using Complex = std::complex<double>;

// A mixed-radix decimation-in-time FFT for lengths whose prime factors are small (44100 =
// 2²·3²·5²·7²): each level splits the length by its smallest factor p and combines p
// sub-transforms with the twiddles of the whole length, read from one table.
class Fft {
 public:
  explicit Fft(int n) : mN(n), mTwiddle(n) {
    for (int k = 0; k < n; ++k) mTwiddle[k] = std::polar(1.0, -2.0 * std::numbers::pi * k / n);
  }

  std::vector<Complex> operator()(const std::vector<Complex>& x) const {
    std::vector<Complex> out(mN), scratch(mN);
    Transform(x.data(), 1, out.data(), scratch.data(), mN);
    return out;
  }

 private:
  // out[0..n) = DFT of in[0], in[stride], ... in[(n − 1)·stride]; scratch[0..n) is clobbered.
  void Transform(const Complex* in, int stride, Complex* out, Complex* scratch, int n) const {
    if (n == 1) {
      out[0] = in[0];
      return;
    }
    // The smallest divisor above 1 is prime; for a prime n the search ends at n itself, leaving m
    // = 1 and a plain DFT of n points.
    int p = 2;
    while (n % p != 0) ++p;
    const int m = n / p;
    // Sub-transform r of the samples r, r + p, r + 2p, ... lands in out[r·m .. r·m + m).
    for (int r = 0; r < p; ++r) Transform(in + r * stride, stride * p, scratch + r * m, out, m);
    // For example, n = 4 in a table of 44100 gives step 11025, so r = 1 and bin = 1 read entry
    // 11025, which is -i. The reduction modulo n keeps the index inside the table.
    const int step = mN / n;  // twiddles of length n from the table of length mN
    for (int k = 0; k < m; ++k)
      for (int q = 0; q < p; ++q) {
        // Sub-transforms repeat with period m, so the same scratch element k serves all p bins k,
        // k + m, k + 2m and so on. Writing out is harmless here: the recursion used it as work
        // space, and its results are in scratch.
        const int bin = k + q * m;
        Complex sum = 0.0;
        for (int r = 0; r < p; ++r)
          sum += scratch[r * m + k] * mTwiddle[(static_cast<long>(r) * bin % n) * step];
        out[bin] = sum;
      }
  }

  int mN;
  std::vector<Complex> mTwiddle;
};

// The floor turns an amplitude of zero into -6000 dB instead of minus infinity.
double Db(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-300)); }

}  // namespace

std::vector<float> Sine(double frequency, double levelDb) {
  const double peak = std::pow(10.0, levelDb / 20.0);
  // This gives 88200 samples, while Measure reads up to 66150. A host running only whole blocks of
  // 256 processes 88064 of them, so the unprocessed tail stays outside the window.
  const int frames = static_cast<int>((kSettle + 1.5) * kRate);  // beyond the window: whole blocks
  std::vector<float> x(frames);
  for (int n = 0; n < frames; ++n)
    x[n] = static_cast<float>(peak * std::sin(2.0 * std::numbers::pi * frequency * n / kRate));
  return x;
}

Figures Measure(const std::vector<float>& output, double frequency) {
  // Built on the first call and then shared, as transforming only reads the twiddle table.
  static const Fft fft(kWindow);
  // The periodic four-term Blackman-Harris window: a sine on a whole bin leaks into three bins on
  // either side and nowhere else. Its coherent gain a0 turns a bin back into a peak amplitude.
  constexpr double a0 = 0.35875, a1 = 0.48829, a2 = 0.14128, a3 = 0.01168;
  // The output must hold at least start + kWindow = 66150 samples, because the loop below reads
  // them without checking.
  const int start = static_cast<int>(kSettle * kRate);
  std::vector<Complex> x(kWindow);
  for (int n = 0; n < kWindow; ++n) {
    const double t = 2.0 * std::numbers::pi * n / kWindow;
    const double w = a0 - a1 * std::cos(t) + a2 * std::cos(2 * t) - a3 * std::cos(3 * t);
    x[n] = w * static_cast<double>(output[start + n]);
  }
  const std::vector<Complex> spectrum = fft(x);
  const double binWidth = kRate / kWindow;
  // A real sine splits its amplitude between a positive and a negative frequency bin, hence the
  // factor 2.
  auto amplitude = [&](int bin) { return 2.0 * std::abs(spectrum[bin]) / (kWindow * a0); };
  const int nyquist = kWindow / 2;
  const int fundamental = static_cast<int>(std::lround(frequency / binWidth));
  std::vector<bool> harmonic(nyquist, false);
  double harmonics = 0.0;  // power of the harmonics from the second on
  // The frequency must round to bin 1 or higher, or k * fundamental would never reach nyquist. At
  // 7993 Hz only k = 1 and 2 qualify; the third harmonic, 23979 Hz, would fold to 20121 Hz and so
  // count as a spur.
  for (int k = 1; k * fundamental < nyquist; ++k) {
    // Four bins cover the window's three bins of leakage with one to spare.
    for (int b = std::max(0, k * fundamental - 4); b <= std::min(nyquist - 1, k * fundamental + 4);
         ++b)
      harmonic[b] = true;
    if (k > 1) harmonics += std::pow(amplitude(k * fundamental), 2);
  }
  Figures f;
  const double a1Amplitude = amplitude(fundamental);
  f.fundamentalDb = Db(a1Amplitude);
  f.thdPercent = 100.0 * std::sqrt(harmonics) / a1Amplitude;
  double spur = 0.0;
  // The fundamental is excluded too, since it was marked as k = 1. If no bin qualifies,
  // spurFrequency stays 0 and the level falls to the floor of Db.
  for (int b = static_cast<int>(20.0 / binWidth); b < nyquist; ++b)
    if (!harmonic[b] && amplitude(b) > spur) {
      spur = amplitude(b);
      f.spurFrequency = b * binWidth;
    }
  f.spurDb = Db(spur);
  return f;
}

std::string Table(const std::vector<Row>& rows) {
  std::string out =
      "Strongest non-harmonic component, dB below the fundamental (and dBFS); THD in %\n"
      "| plug-in | input |";
  for (double f : kFrequencies) out += " " + std::to_string(static_cast<int>(f)) + " Hz |";
  for (double f : kFrequencies) out += " THD " + std::to_string(static_cast<int>(f)) + " |";
  out += "\n|---|---|";
  // Two columns per frequency, matching the header: first all the spur cells, then all the THD
  // cells.
  for (size_t i = 0; i < 2 * std::size(kFrequencies); ++i) out += "---|";
  out += "\n";
  char cell[64];
  for (const Row& row : rows)
    for (size_t l = 0; l < std::size(kLevels); ++l) {
      std::snprintf(cell, sizeof cell, "| %s | %.0f dBFS |", row.name.c_str(), kLevels[l]);
      out += cell;
      for (const Figures& f : row.figures[l]) {
        std::snprintf(cell, sizeof cell, " %.1f (%.0f) |", f.SpurBelowFundamental(), f.spurDb);
        out += cell;
      }
      for (const Figures& f : row.figures[l]) {
        std::snprintf(cell, sizeof cell, " %.2g |", f.thdPercent);
        out += cell;
      }
      out += "\n";
    }
  return out;
}

std::string Plot(const std::vector<Row>& rows) {
  namespace plot = render::plot;
  const char* colours[] = {"#c0392b", "#e67e22", "#8e44ad", "#d35490",
                           "#2c6fbb", "#16a085", "#555555", "#7f8c8d"};
  double lowest = 0.0;
  for (const Row& row : rows)
    for (const auto& level : row.figures)
      for (const Figures& f : level) lowest = std::min(lowest, f.SpurBelowFundamental());
  // Rounds down to a multiple of 20 so the axis ends on a tick: a lowest value of -73.5 gives -80.
  // Nothing below -200 extends it.
  const double bottom = std::max(-200.0, 20.0 * std::floor(lowest / 20.0));
  plot::Page page(960, 620, "Aliasing beside the peers",
                  "sines at 997, 2503, 4999 and 7993 Hz, 44.1 kHz",
                  "strongest component that is no harmonic of the sine, Blackman-Harris window "
                  "over 1 s after 0.5 s");
  for (size_t l = 0; l < std::size(kLevels); ++l) {
    char id[32], title[64];
    // The level is negated to keep a minus sign out of the id, giving input6 and input18.
    std::snprintf(id, sizeof id, "input%.0f", -kLevels[l]);
    std::snprintf(title, sizeof title, "input %.0f dBFS", kLevels[l]);
    plot::Frame frame(id, 70 + 450.0 * static_cast<double>(l), 100, 370, 330);
    frame.xAxis.lo = 800.0;
    frame.xAxis.hi = 10000.0;
    frame.xAxis.log = true;
    for (double f : kFrequencies) frame.xAxis.ticks.push_back({f, std::to_string(int(f))});
    frame.xAxis.label = "sine frequency (Hz)";
    frame.yAxis.lo = bottom;
    frame.yAxis.hi = 0.0;
    frame.yAxis.ticks = plot::EvenTicks(bottom, 0.0, 20.0);
    frame.yAxis.label = "dB below the fundamental";
    page.DrawFrame(frame);
    page.Text(frame.x + frame.w / 2, frame.y - 8, title, 13, "#333333", "middle");
    for (size_t r = 0; r < rows.size(); ++r) {
      std::vector<double> xs, ys;
      for (size_t i = 0; i < std::size(kFrequencies); ++i) {
        xs.push_back(kFrequencies[i]);
        ys.push_back(rows[r].figures[l][i].SpurBelowFundamental());
      }
      // Colours repeat after eight rows; the legend below uses the same index, which ties each
      // name to its curve.
      page.Curve(frame, xs, ys, colours[r % std::size(colours)]);
    }
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    // The legend fills two columns aligned with the frames' left edges, so row 5 lands at x = 520,
    // y = 540.
    const double x = 70 + 450.0 * static_cast<double>(r % 2);
    const double y = 500 + 20.0 * static_cast<double>(r / 2);
    page.Text(x, y, "━ " + rows[r].name, 13, colours[r % std::size(colours)]);
  }
  return page.Finish();
}

}  // namespace aliasing
