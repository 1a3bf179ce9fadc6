// The small-signal frequency response of the plug-in at given settings, measured through the
// real plug-in, and its plot as an SVG image.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Render.h"
#include "VstHost.h"

namespace render {

struct ResponseCurve {
  std::string title;     // the effect
  std::string settings;  // every parameter with its display value
  std::string subtitle;  // how it was measured
  std::vector<double> hertz;
  std::vector<double> decibels;
};

// Two instances with the same settings settle on silence for a second; one then gets a
// low-level impulse, the other silence, and the difference of their outputs is the impulse
// response, whose spectrum is read at log-spaced points from 20 Hz to 20 kHz.
ResponseCurve MeasureResponse(const std::shared_ptr<PluginModule>& module,
                              const Settings& settings, double sampleRate);

std::string ResponseSvg(const ResponseCurve& curve);

}  // namespace render
