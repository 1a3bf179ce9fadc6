// The LV2 ports of the plug-in, in index order: one audio input, the two identical outputs,
// the nine parameters in parameter order, the control and notify atom ports, the latency. The
// dual-mono plug-in has the same ports and the second input after them, its outputs then
// carrying one channel each.
#pragma once

#include "Parameters.h"

namespace lv2ports {

inline constexpr int kAudioIn = 0;
inline constexpr int kAudioOut0 = 1;
inline constexpr int kAudioOut1 = 2;
inline constexpr int kNumAudioIn = 1;
inline constexpr int kNumAudioOut = 2;
inline constexpr int kFirstParam = kNumAudioIn + kNumAudioOut;
inline constexpr int kControl = kFirstParam + kNumParams;
inline constexpr int kNotify = kControl + 1;
inline constexpr int kLatency = kControl + 2;
inline constexpr int kNumPorts = kControl + 3;
inline constexpr int kAudioIn2 = kNumPorts;  // the dual-mono plug-in only
inline constexpr int kNumStereoPorts = kNumPorts + 1;

}  // namespace lv2ports
