// The VST 3 class ID of the plug-in, fixed forever: "VDRN" "VST3" "VARN" "ODUR" as four words.
// The factory announces it; a .vstpreset names it to say which plug-in it belongs to.
#pragma once

#include "Vst3Abi.h"

inline constexpr vst3::Uid kVarnoClassId =
    vst3::MakeUid(0x5644524E, 0x56535433, 0x5641524E, 0x4F445552);
