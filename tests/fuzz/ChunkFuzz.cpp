// libFuzzer target: arbitrary bytes as a state block (bank or program, chosen by the first
// byte), then one processed block. Any crash, sanitizer report or non-finite output is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "VstAbi.h"

extern "C" vst::AEffect* VSTPluginMain(vst::HostCallback host);

namespace {

intptr_t VST_CALL Host(vst::AEffect*, vst::int32 opcode, vst::int32, intptr_t, void*, float) {
  return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  vst::AEffect* e = VSTPluginMain(&Host);
  if (!e) __builtin_trap();
  e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
  e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
  // The block in a buffer of exactly its size, so a read past its end is caught.
  std::vector<std::uint8_t> block(data + 1, data + size);
  const vst::int32 kind = data[0] & 1;  // 0 bank, 1 program
  e->dispatcher(e, vst::effSetChunk, kind, static_cast<intptr_t>(block.size()), block.data(), 0.0f);
  // Whatever was read, the instance hands out well-formed blocks again.
  void* out = nullptr;
  const intptr_t got = e->dispatcher(e, vst::effGetChunk, kind, 0, &out, 0.0f);
  if (got <= 0 || !out) __builtin_trap();

  constexpr int kFrames = 64;
  std::vector<float> in(kFrames), left(kFrames), right(kFrames);
  for (int i = 0; i < kFrames; ++i) in[static_cast<std::size_t>(i)] = (i % 16 < 8) ? 0.5f : -0.5f;
  float* ins[2] = {in.data(), in.data()};
  float* outs[2] = {left.data(), right.data()};
  e->processReplacing(e, ins, outs, kFrames);
  for (int i = 0; i < kFrames; ++i) {
    if (!std::isfinite(left[static_cast<std::size_t>(i)])) __builtin_trap();
  }
  e->dispatcher(e, vst::effClose, 0, 0, nullptr, 0.0f);
  return 0;
}
