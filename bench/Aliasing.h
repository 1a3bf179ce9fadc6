// The aliasing measurement of the peer benchmark: sines at prime frequencies through a plug-in at
// 44.1 kHz, and from the output's spectrum (a Blackman-Harris window over 1 s after 0.5 s) the
// strongest component that is no harmonic of the sine, and the harmonic distortion. A prime
// frequency keeps aliases off the harmonics: a divisor of a plug-in's internal rate would fold
// them onto its own harmonics and hide them.
#pragma once

#include <iterator>
#include <string>
#include <vector>

namespace aliasing {

constexpr double kRate = 44100.0;
constexpr double kFrequencies[] = {997.0, 2503.0, 4999.0, 7993.0};  // Hz
constexpr double kLevels[] = {-6.0, -18.0};                         // dBFS, sine peak
constexpr double kSettle = 0.5;                                     // s before the window
constexpr int kWindow = 44100;                                      // samples, 1 s

// The input: a sine of the frequency (Hz) and peak level (dBFS), long enough for the window.
std::vector<float> Sine(double frequency, double levelDb);

struct Figures {
  double fundamentalDb = 0.0;  // dBFS
  double spurDb = 0.0;         // the strongest non-harmonic component, dBFS
  double spurFrequency = 0.0;  // Hz
  double thdPercent = 0.0;     // every harmonic below the Nyquist frequency against the fundamental
  double SpurBelowFundamental() const { return spurDb - fundamentalDb; }
};

// The figures of a plug-in's output for the sine of the frequency (Hz). Components within four
// bins of a harmonic count as that harmonic; below 20 Hz nothing counts.
Figures Measure(const std::vector<float>& output, double frequency);

// The measurement of one plug-in at one setting: figures[level][frequency].
struct Row {
  std::string name;
  Figures figures[std::size(kLevels)][std::size(kFrequencies)];
};

// A Markdown table of the rows, one line per plug-in and level.
std::string Table(const std::vector<Row>& rows);

// The rows as an SVG page: one frame per input level, the strongest non-harmonic component
// against the fundamental per frequency, one curve per row.
std::string Plot(const std::vector<Row>& rows);

}  // namespace aliasing
