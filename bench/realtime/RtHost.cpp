/*
 * Holds what the plug-in formats share: choosing the host, sorting action steps, and the rates and
 * settings the steps alternate between. Prepare comes first, then Act once per tick; Act handles
 * the editor steps itself and passes the rest to the format's Change. The alternation depends only
 * on whether the tick is even.
 */
#include "RtHost.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "FactoryPresets.h"
#include "ParamTable.h"

namespace rt {

namespace {

// The plug-in's highest rate with the circuit running.
constexpr double kTopRate = 768000.0;
// The factory presets the settings are.
constexpr int kPresetOf[2] = {0, 2};

}  // namespace

// 48000 gives 44100 and 44100 gives 48000. A rate of neither family doubles, so 32000 gives 64000,
// or halves when doubling would pass kTopRate.
double NeighbourRate(double rate) {
  if (std::fmod(rate, 48000.0) == 0.0) return rate * 147.0 / 160.0;
  if (std::fmod(rate, 44100.0) == 0.0 && rate * 160.0 / 147.0 <= kTopRate)
    return rate * 160.0 / 147.0;
  return 2.0 * rate <= kTopRate ? 2.0 * rate : rate / 2.0;
}

float Host::LastPeak() const {
  float peak = 0.0f;
  for (const std::vector<float>* out : {&mOut0, &mOut1}) {
    for (float v : *out) {
      // Returned at once because std::max(peak, NaN) would keep peak and hide it.
      if (std::isnan(v)) return v;
      peak = std::max(peak, std::fabs(v));
    }
  }
  return peak;
}

void Host::Prepare(Action action) {
  if (action == Action::kEditorReopen || action == Action::kVst2Idle ||
      action == Action::kVst2IdleFast)
    OpenEditor();
  // Runs after the editor is open, so a format's Ready can rely on it.
  Ready(action);
}

void Host::Act(Action action, int tick) {
  switch (action) {
    case Action::kEditorFirstOpen:
      OpenEditor();
      break;
    case Action::kEditorReopen:
      CloseEditor();
      OpenEditor();
      break;
    default:
      Change(action, tick);
      break;
  }
}

void Host::OpenEditor() { throw std::runtime_error("this format's instance has no editor here"); }

void OpenOrRelease(const std::function<void()>& open, const std::function<void()>& release) {
  try {
    open();
  } catch (...) {
    release();
    throw;
  }
}

double Host::RateAt(int tick) const {
  return tick % 2 == 0 ? NeighbourRate(mConfig.rate) : mConfig.rate;
}

const std::array<double, kNumParams>& Settings(int which) {
  return kFactoryPresets[static_cast<std::size_t>(kPresetOf[which])].values;
}

const char* SettingsName(int which) {
  return kFactoryPresets[static_cast<std::size_t>(kPresetOf[which])].name;
}

// Linear: with a range of -12 to 12, a plain 0 becomes 0.5.
double Normalized(int index, double plain) {
  const ParamEntry& entry = kParamTable[index];
  return (plain - entry.min) / (entry.max - entry.min);
}

std::unique_ptr<Host> MakeHost(Format format, const Config& config) {
  switch (format) {
    case Format::kVst2:
      return MakeVst2Host(config);
    case Format::kVst3:
      return MakeVst3Host(config, false);
    case Format::kVst3Stereo:
      return MakeVst3Host(config, true);
    case Format::kClap:
      return MakeClapHost(config);
    case Format::kLv2:
      return MakeLv2Host(config, false);
    case Format::kLv2Stereo:
      return MakeLv2Host(config, true);
  }
  return nullptr;
}

#if !defined(VD_RT_LV2)
// RunCase catches this and reports it as the case's error.
std::unique_ptr<Host> MakeLv2Host(const Config&, bool) {
  throw std::runtime_error("LV2 is not built into this benchmark");
}
#endif

}  // namespace rt
