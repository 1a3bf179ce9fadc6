// The state blocks of a VST 2.4 instance (effGetChunk, effSetChunk). The call's index says
// which block: 0 the bank (every program slot), 1 the current program. Both hosts name it with
// ChunkKind, never with a bare flag.
#pragma once

#include <cstdint>
#include <vector>

#include "VstAbi.h"

namespace vsthost {

enum ChunkKind : vst::int32 { kBank = 0, kProgram = 1 };

// A copy of the block the instance hands out; empty when it gives none.
std::vector<std::uint8_t> GetChunk(vst::AEffect* effect, ChunkKind kind);
// Hands the block over in a copy of exactly its size (a plug-in that reads past the end shows
// under the sanitizers; an empty block still comes with a valid pointer). The dispatcher's
// answer: 1 when the instance took the block.
intptr_t SetChunk(vst::AEffect* effect, ChunkKind kind, const std::vector<std::uint8_t>& block);

}  // namespace vsthost
