// What the plug-in tells the host about itself.
#pragma once

#include "VdVersion.h"
#include "VstAbi.h"

namespace identity {

// The name carries the release's major and minor version (2.0.0 shows "v2.0").
inline constexpr const char* kEffectName = "VARNO DURNEL v" VD_VERSION_SHORT;
inline constexpr const char* kVendorName = "VARNO AUDIO";
inline constexpr const char* kProductName = "";
// Packed 0xMMMMmmpp: version 1.0.0, reported to the host as 10000. It does not follow the
// release version: hosts and preset files compare it with what they stored, so it stays.
inline constexpr int kVendorVersion = 0x00010000;
inline constexpr int kUniqueID = vst::FourCC('V', 'd', 'r', 'n');
inline constexpr int kMfrID = vst::FourCC('A', 'c', 'm', 'e');
inline constexpr const char* kChannelIO = "1-1 2-2";
inline constexpr int kNumPrograms = 1;
inline constexpr int kLatency = 0;
// The host rates (Hz) the circuit is sound at; at any other the plug-in passes its input through.
inline constexpr double kMinHostRate = 8000.0;
inline constexpr double kMaxHostRate = 768000.0;
// The maker's web domain, the name of the single program.
inline constexpr const char* kMakerWebDomain = "www.varnoaudio.com";

}  // namespace identity
