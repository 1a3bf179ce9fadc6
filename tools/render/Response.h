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
ResponseCurve MeasureResponse(const std::shared_ptr<PluginModule>& module, const Settings& settings,
                              double sampleRate);

// A fixed gain axis, so that two plots compare by eye.
struct DecibelRange {
  double low = -48.0;
  double high = 24.0;
};

// The plot; where the gain leaves the axis the curve runs dashed on its edge, and a plug-in
// that gives no output at these settings gets a note instead of a curve.
std::string ResponseSvg(const ResponseCurve& curve, const DecibelRange& range);

// Every parameter with its display value, for the plots' titles.
std::string SettingsText(PluginInstance& plugin);

}  // namespace render
