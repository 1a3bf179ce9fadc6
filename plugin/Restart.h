// The model's restart: what a model settled at a set of settings is, computed the same way on
// whichever thread does it. A restarted model depends on the settings alone, not on what it
// held before, so a model restarted ahead of time on another thread and one restarted in place
// at the same settings are equal to the bit.
#pragma once

#include <cstring>

#include "CircuitModel.h"
#include "ParamIndices.h"

// The settings a restart starts the model from: the plain values of Input … Blend, the
// oversampling factor, the host rate (Hz) and how many channels' models run (1, or 2 in dual
// mono). Equal only when every bit is equal.
struct RestartTag {
  static constexpr int kValues = kBypass;  // Input … Blend, parameters 0 to 6
  double values[kValues] = {};
  int oversampling = 2;
  double hostRate = 0.0;
  int channels = 1;

  bool operator==(const RestartTag& other) const noexcept {
    return std::memcmp(values, other.values, sizeof values) == 0 &&
           oversampling == other.oversampling &&
           std::memcmp(&hostRate, &other.hostRate, sizeof hostRate) == 0 &&
           channels == other.channels;
  }
};

namespace restart {

// The highest model rate (Hz) the circuit is known to be sound at: beyond it a fast tone
// sweep overshoots the settled levels by a few dB. A host rate at which four times would
// exceed it (above 192 kHz) runs twice oversampled at either Quality, and one at which twice
// would (above 384 kHz) runs the model at the host rate itself; the images that the factor
// given up would remove are far beyond hearing there.
inline constexpr double kMaxModelRate = 768000.0;
// Model steps on a zero sample after the settle.
inline constexpr int kWarmUpSteps = 2000;

// 4 for Quality HI where the model rate allows it, else 2; 1 where even 2 would exceed it.
inline int OversamplingFor(bool quality, double hostRate) noexcept {
  if (2 * hostRate > kMaxModelRate) return 1;
  return quality && 4 * hostRate <= kMaxModelRate ? 4 : 2;
}

// The slots of a model from the values, then the redesign of what moved.
void MapAndRedesign(const double* values, CircuitModel& circuit) noexcept;

// The model takes the tag's values, is re-rated for oversampling × host rate with no change
// left flagged, takes the tone design at once, comes to rest and warms up on silence.
void RestartModel(const RestartTag& tag, CircuitModel& circuit) noexcept;

// The same restart in parts, for one spread over the samples after it: BeginRestart makes the
// designs and begins the settle, each AdvanceRestart makes up to units more steps (the settle's
// op-amp steps, then the warm-up's model steps). The model ends in the state RestartModel
// leaves, bit for bit, however the steps were portioned out.
struct SpreadRestart {
  CircuitModel::SettleProgress settle;
  bool settled = false;
  int warmUpLeft = 0;
};
SpreadRestart BeginRestart(const RestartTag& tag, CircuitModel& circuit) noexcept;
// True once the restart is over.
bool AdvanceRestart(SpreadRestart& restart, CircuitModel& circuit, int units) noexcept;

}  // namespace restart
