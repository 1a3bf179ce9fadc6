// libFuzzer target: arbitrary bytes as a state block (bank or program, chosen by the first
// byte), then one processed block. Any crash, sanitizer report or non-finite output is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "VstAbi.h"
#include "VstChunks.h"
#include "VstInstance.h"

extern "C" vst::AEffect* VSTPluginMain(vst::HostCallback host);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  vsthost::Instance plug(&VSTPluginMain, &vsthost::QuietHost);
  if (!plug.Effect()) __builtin_trap();
  plug.Dispatch(vst::effOpen);
  plug.Resume();
  // The block in a buffer of exactly its size, so a read past its end is caught.
  const std::vector<std::uint8_t> block(data + 1, data + size);
  const auto kind = static_cast<vsthost::ChunkKind>(data[0] & 1);  // 0 bank, 1 program
  vsthost::SetChunk(plug.Effect(), kind, block);
  // Whatever was read, the instance hands out well-formed blocks again.
  if (vsthost::GetChunk(plug.Effect(), kind).empty()) __builtin_trap();

  constexpr int kFrames = 64;
  std::vector<float> in(kFrames), left(kFrames), right(kFrames);
  for (int i = 0; i < kFrames; ++i) in[static_cast<std::size_t>(i)] = (i % 16 < 8) ? 0.5f : -0.5f;
  float* ins[2] = {in.data(), in.data()};
  float* outs[2] = {left.data(), right.data()};
  plug.Process(ins, outs, kFrames);
  for (int i = 0; i < kFrames; ++i) {
    if (!std::isfinite(left[static_cast<std::size_t>(i)])) __builtin_trap();
  }
  return 0;
}
