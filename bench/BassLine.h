// The benchmarks' bass line: plucked notes on E1, A1, D2 and G1, two per second, with a few
// harmonics, about 0.6 V at the start of each note.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

inline std::vector<double> BassLine(int frames, double rate) {
  const double notes[] = {41.2, 55.0, 73.4, 49.0};
  const int noteLength = static_cast<int>(rate / 2);
  std::vector<double> x(frames);
  for (int n = 0; n < frames; ++n) {
    const double f = notes[(n / noteLength) % 4];
    const double t = (n % noteLength) / rate;
    const double w = 2 * std::numbers::pi * f * t;
    x[n] = 0.6 * std::exp(-3.0 * t) * (std::sin(w) + 0.4 * std::sin(2 * w) + 0.2 * std::sin(3 * w));
  }
  return x;
}
