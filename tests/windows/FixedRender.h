// A fixed signal rendered through a plug-in instance with fixed settings, only through the
// VST 2.4 record, so that the Linux and the Windows builds can be compared bit for bit.
//
// The input is made with integer and exactly rounded double arithmetic only (no libm), so it is
// the same on every platform: a square-wave bass note with a decaying envelope plus a little
// noise from a linear congruential generator. It goes through the instance in three sections:
//   1. Quality 0 (2x), double precision, block sizes cycling 1, 17, 255, 64, 2027;
//   2. the same signal on with Quality 1 (4x) and other knob settings, single precision;
//   3. a sample-rate change to 44100 Hz and Drive at its maximum, double precision.
// The result is both outputs of every section, one after the other, as doubles (the single
// precision section widened).
#pragma once

#include <cstdint>
#include <vector>

#include "VstAbi.h"

namespace fixedrender {

inline constexpr int kSectionFrames = 6000;

// The input signal, kSectionFrames samples.
std::vector<double> InputSignal();

// Renders the fixed program through a new instance, opening it first; the instance is left open.
std::vector<double> Render(vst::AEffect* effect);

// FNV-1a over the bytes of the doubles, little-endian, for a short fingerprint in logs.
std::uint64_t Fingerprint(const std::vector<double>& samples);

}  // namespace fixedrender
