/*
 * Builds a synthetic test signal, plays it through three freshly supplied instances in uneven
 * blocks and gathers the outputs in one vector of doubles. Each section starts its instance, sets
 * the nine parameters, then appends 6000 left samples followed by 6000 right ones, so the result
 * holds 36000 values. Any change to the signal, block cycle or order changes the result, so
 * reference renders must be made anew.
 */
#include "FixedRender.h"

#include <algorithm>
#include <cstring>

namespace fixedrender {

namespace {

constexpr int kBlockCycle[] = {1, 17, 255, 64, 2027};
// Sizes the buffers, so it must not be less than the largest entry of kBlockCycle.
constexpr int kMaxBlock = 2027;

void SetParams(vst::AEffect* effect, const float (&values)[9]) {
  for (int i = 0; i < 9; ++i) effect->setParameter(effect, i, values[i]);
}

template <typename Sample>
void RenderSection(const vsthost::Instance& plug, const std::vector<double>& input,
                   std::vector<double>& result) {
  std::vector<Sample> in0(kMaxBlock), in1(kMaxBlock), out0(kMaxBlock), out1(kMaxBlock);
  Sample* ins[2] = {in0.data(), in1.data()};
  Sample* outs[2] = {out0.data(), out1.data()};
  std::vector<double> left, right;
  int done = 0;
  for (int block = 0; done < static_cast<int>(input.size()); ++block) {
    // The last block is cut to what remains: 6000 frames take two full cycles (4728), then 1, 17,
    // 255 and 64, then 935 instead of 2027.
    const int n = std::min(kBlockCycle[block % 5], static_cast<int>(input.size()) - done);
    for (int i = 0; i < n; ++i) {
      in0[i] = static_cast<Sample>(input[done + i]);
      in1[i] = static_cast<Sample>(-input[done + i]);  // never read by the plug-in
    }
    plug.Process(ins, outs, n);
    for (int i = 0; i < n; ++i) {
      left.push_back(static_cast<double>(out0[i]));
      right.push_back(static_cast<double>(out1[i]));
    }
    done += n;
  }
  result.insert(result.end(), left.begin(), left.end());
  result.insert(result.end(), right.begin(), right.end());
}

}  // namespace

std::vector<double> InputSignal() {
  std::vector<double> signal(kSectionFrames);
  std::uint32_t noise = 12345u;
  double envelope = 0.8;
  for (int i = 0; i < kSectionFrames; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double white = static_cast<double>(noise >> 8) / 16777216.0 - 0.5;  // [-0.5, 0.5)
    const double square = (i / 109) % 2 == 0 ? 1.0 : -1.0;                    // ~220 Hz at 48k
    signal[i] = envelope * square + 0.02 * white;
    envelope = envelope * 0.9995;
    // Takes effect from sample 3001, lifting the envelope from about 0.18 back to 0.3.
    if (i == kSectionFrames / 2) envelope = 0.3;
  }
  return signal;
}

std::vector<double> Render(const std::function<vsthost::Instance&()>& newInstance) {
  const std::vector<double> input = InputSignal();
  std::vector<double> result;
  const float rates[3] = {48000.0f, 48000.0f, 44100.0f};
  for (int section = 0; section < 3; ++section) {
    vsthost::Instance& plug = newInstance();
    plug.Start(rates[section], 512);
    SetParams(plug.Effect(), kSectionValues[section]);
    if (section == 1) {
      RenderSection<float>(plug, input, result);
    } else {
      RenderSection<double>(plug, input, result);
    }
  }
  return result;
}

std::uint64_t Fingerprint(const std::vector<double>& samples) {
  std::uint64_t hash = 14695981039346656037ull;
  for (double s : samples) {
    std::uint64_t bits = 0;
    // Hashing the bit pattern tells 0.0 from -0.0, which compare equal as doubles.
    std::memcpy(&bits, &s, sizeof bits);
    for (int b = 0; b < 8; ++b) {
      hash ^= (bits >> (8 * b)) & 0xffu;
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

}  // namespace fixedrender
