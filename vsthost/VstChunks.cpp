/*
 * Copies state blocks out of and into a VST 2.4 instance through its dispatcher, passing the kind
 * of block as the call's index.
 */
#include "VstChunks.h"

namespace vsthost {

std::vector<std::uint8_t> GetChunk(vst::AEffect* effect, ChunkKind kind) {
  void* data = nullptr;
  const intptr_t size = effect->dispatcher(effect, vst::effGetChunk, kind, 0, &data, 0.0f);
  if (size <= 0 || !data) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // The memory stays the instance's own, so the bytes are copied before a later call can change
  // them.
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

intptr_t SetChunk(vst::AEffect* effect, ChunkKind kind, const std::vector<std::uint8_t>& block) {
  std::vector<std::uint8_t> copy(block);
  std::uint8_t empty = 0;
  return effect->dispatcher(effect, vst::effSetChunk, kind, static_cast<intptr_t>(copy.size()),
                            copy.empty() ? &empty : copy.data(), 0.0f);
}

}  // namespace vsthost
