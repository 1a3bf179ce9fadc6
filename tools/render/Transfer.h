// What Drive does: a sine through the real plug-in at given settings, over input levels from
// -60 to +6 dBFS: the output level, the total harmonic distortion, and at one chosen input
// level the level of each harmonic from the 2nd to the 9th. Drawn as the response plot is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Render.h"
#include "VstHost.h"

namespace render {

struct TransferOptions {
  double frequency = 55.0;      // Hz
  double harmonicLevel = -6.0;  // dBFS, the input level of the harmonic bars
  unsigned threads = 1;
};

struct TransferCurve {
  std::string title;
  std::string settings;
  std::string subtitle;
  std::vector<double> inputDb;   // dBFS of the input sine's peak
  std::vector<double> outputDb;  // dBFS: the output's RMS, with a full-scale sine at 0
  std::vector<double> thdPercent;
  double harmonicLevel = 0.0;
  std::vector<double> harmonicsDbc;  // 2nd to 9th, relative to the fundamental
};

// Levels from -60 to +6 dBFS in 1 dB steps, each through a fresh instance: half a second to
// settle, then a whole number of periods near one second measured. Throws Error when the
// frequency leaves no room for the 9th harmonic below half the sample rate.
TransferCurve MeasureTransfer(const std::shared_ptr<PluginModule>& module, const Settings& settings,
                              double sampleRate, const TransferOptions& options);

std::string TransferSvg(const TransferCurve& curve);

}  // namespace render
