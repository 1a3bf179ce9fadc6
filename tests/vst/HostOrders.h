// The orders in which hosts hand an instance its settings before its first block, shared by the
// VST 2.4, VST 3 and LV2 test hosts. Whatever the order, the instance must start settled at the
// settings: silence in gives silence out from the first sample, and the output is that of a
// state-block load of the same settings (through the VST 2.4 host, single precision), bit for
// bit.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ParamTable.h"
#include "TestHost.h"

namespace hostorder {

enum class Order {
  kBeforeSwitchOn,  // every setting before the instance is switched on
  kAfterSwitchOn,   // switched on, then every setting, then the first block
  kQualityFirst,    // switched on, Quality, then the others
  kQualityLast,     // switched on, the others, then Quality
  kStateBlock,      // switched on, one state block
  kSingleMoves,     // switched on, each control moved in three steps to its setting
};

struct OrderCase {
  Order order;
  const char* name;
};

inline constexpr OrderCase kOrders[] = {
    {Order::kBeforeSwitchOn, "BeforeSwitchOn"}, {Order::kAfterSwitchOn, "AfterSwitchOn"},
    {Order::kQualityFirst, "QualityFirst"},     {Order::kQualityLast, "QualityLast"},
    {Order::kStateBlock, "StateBlock"},         {Order::kSingleMoves, "SingleMoves"},
};

inline std::string Name(const OrderCase& c) { return c.name; }

inline constexpr double kRate = 48000.0;
inline constexpr int kBlock = 256;
inline constexpr int kSilentFrames = 2400;   // 50 ms
inline constexpr int kFrames = 47 * kBlock;  // whole blocks: 50 ms of silence, then 200 ms
inline constexpr int kQuality = 8;

// The settings, normalised; each is an exact plain value: Input 1, Level, Drive and Presence
// at 10, Low 2.5, High 7.5, Blend 5, Quality HI.
inline constexpr float kSettings[9] = {0.5f, 1.0f, 1.0f, 0.25f, 0.75f, 1.0f, 0.5f, 0.0f, 1.0f};
// Where a control passes on its way in kSingleMoves, before its setting.
inline constexpr float kWayPoints[2] = {0.1f, 0.6f};

inline std::array<double, 9> PlainSettings() {
  std::array<double, 9> plain{};
  for (int i = 0; i < 9; ++i) plain[i] = kSettings[i] * (kParamTable[i].max - kParamTable[i].min);
  return plain;
}

// The parameter indices in the order the host sets them.
inline std::vector<int> SetOrder(Order order) {
  std::vector<int> others = {0, 1, 2, 3, 4, 5, 6, 7};
  if (order == Order::kQualityFirst) others.insert(others.begin(), kQuality);
  if (order != Order::kQualityFirst) others.push_back(kQuality);
  return others;
}

// 50 ms of silence, then a bass line.
inline std::vector<float> Input() {
  std::vector<float> x(kFrames, 0.0f);
  for (int n = kSilentFrames; n < kFrames; ++n) {
    const double t = (n - kSilentFrames) / kRate;
    const double w = 2 * 3.141592653589793 * 41.2 * t;
    x[n] = static_cast<float>(0.6 * std::exp(-2.0 * t) * (std::sin(w) + 0.4 * std::sin(2 * w)));
  }
  return x;
}

// The peak of the first count samples, in dBFS.
inline double PeakDb(const std::vector<float>& x, int count) {
  float peak = 0.0f;
  for (int i = 0; i < count && i < static_cast<int>(x.size()); ++i)
    peak = std::max(peak, std::fabs(x[i]));
  return 20.0 * std::log10(std::max(static_cast<double>(peak), 1e-30));
}

// Output 0 of a VST 2.4 instance in blocks of kBlock; both outputs are checked to agree.
inline std::vector<float> RenderVst2(const testhost::Plugin& plug, bool* outputsAgree) {
  const std::vector<float> input = Input();
  std::vector<float> result;
  *outputsAgree = true;
  for (int start = 0; start < kFrames; start += kBlock) {
    std::vector<float> in[2] = {
        std::vector<float>(input.begin() + start, input.begin() + start + kBlock),
        std::vector<float>(kBlock, 0.25f)};
    std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    plug.Process(in, out);
    *outputsAgree = *outputsAgree && out[0] == out[1];
    result.insert(result.end(), out[0].begin(), out[0].end());
  }
  return result;
}

// The reference: a VST 2.4 instance switched on, then given the settings as one state block.
inline std::vector<float> Reference() {
  testhost::Plugin plug;
  plug.Start(static_cast<float>(kRate), kBlock);
  plug.SetChunk(testhost::kProgram, testhost::ProgramBlock(PlainSettings()));
  bool agree = false;
  return RenderVst2(plug, &agree);
}

inline bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace hostorder
