// A fixed signal rendered through a plug-in instance with fixed settings, only through the
// VST 2.4 record, so that the Linux and the Windows builds can be compared bit for bit.
//
// The input is made with integer and exactly rounded double arithmetic only (no libm), so it is
// the same on every platform: a square-wave bass note with a decaying envelope plus a little
// noise from a linear congruential generator. It goes through three sections, each on an
// instance that starts afresh (a new VST 2.4 instance; a VST 3 host's deactivate and activate
// gives the same start):
//   1. Quality 0 (2x), double precision, block sizes cycling 1, 17, 255, 64, 2027;
//   2. the same signal with Quality 1 (4x) and other knob settings, single precision;
//   3. 44100 Hz, the settings of section 2 with Drive at its maximum, double precision.
// The result is both outputs of every section, one after the other, as doubles (the single
// precision section widened).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "VstAbi.h"
#include "VstInstance.h"

namespace fixedrender {

inline constexpr int kSectionFrames = 6000;

// The input signal, kSectionFrames samples.
std::vector<double> InputSignal();

// The parameter values of each section, normalised.
inline constexpr float kSectionValues[3][9] = {
    {0.6f, 0.55f, 0.8f, 0.3f, 0.7f, 0.65f, 0.4f, 0.0f, 0.0f},
    {0.45f, 0.7f, 0.35f, 0.9f, 0.15f, 0.5f, 0.75f, 0.0f, 1.0f},
    {0.45f, 0.7f, 1.0f, 0.9f, 0.15f, 0.5f, 0.75f, 0.0f, 1.0f},
};

// Renders the fixed program, each section through a new instance that newInstance hands out
// (unopened; it is started here, stays open and belongs to the caller).
std::vector<double> Render(const std::function<vsthost::Instance&()>& newInstance);

// The same through new instances of a host's plug-in class (a vsthost::Instance), closed at the
// end.
template <class Plugin>
std::vector<double> RenderWith() {
  std::vector<std::unique_ptr<Plugin>> plugs;
  return Render([&plugs]() -> vsthost::Instance& {
    plugs.push_back(std::make_unique<Plugin>());
    return *plugs.back();
  });
}

// FNV-1a over the bytes of the doubles, little-endian, for a short fingerprint in logs.
std::uint64_t Fingerprint(const std::vector<double>& samples);

}  // namespace fixedrender
