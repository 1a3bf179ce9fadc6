// Settings a VST 2.4 host hands over before the first block, in every order hosts use: the
// instance starts settled at them (no thump) and renders what a state-block load renders.
#include <gtest/gtest.h>

#include "HostOrders.h"
#include "TestHost.h"

namespace {

using hostorder::Order;

class VstHostOrder : public ::testing::TestWithParam<hostorder::OrderCase> {};

TEST_P(VstHostOrder, StartsSettledAndRendersTheStateLoad) {
  const Order order = GetParam().order;
  testhost::Plugin plug;
  auto setAll = [&] {
    for (int idx : hostorder::SetOrder(order)) {
      if (order == Order::kSingleMoves) {
        for (float way : hostorder::kWayPoints) plug.Set(idx, way);
      }
      plug.Set(idx, hostorder::kSettings[idx]);
    }
  };
  if (order == Order::kBeforeSwitchOn) {
    plug.Configure(hostorder::kRate, hostorder::kBlock, vsthost::StartOrder::kSettingsFirst);
    setAll();
    plug.Resume();
  } else if (order == Order::kStateBlock) {
    plug.Start(static_cast<float>(hostorder::kRate), hostorder::kBlock);
    ASSERT_EQ(plug.SetChunk(testhost::kProgram, testhost::ProgramBlock(hostorder::PlainSettings())),
              1);
  } else {
    plug.Start(static_cast<float>(hostorder::kRate), hostorder::kBlock);
    setAll();
  }
  bool agree = false;
  const std::vector<float> out = hostorder::RenderVst2(plug, &agree);
  EXPECT_TRUE(agree);
  EXPECT_LE(hostorder::PeakDb(out, hostorder::kSilentFrames), -100.0);
  EXPECT_TRUE(hostorder::SameBits(out, hostorder::Reference()));
  EXPECT_GT(hostorder::PeakDb(out, hostorder::kFrames), -12.0);  // and the bass line is heard
}

INSTANTIATE_TEST_SUITE_P(Orders, VstHostOrder, ::testing::ValuesIn(hostorder::kOrders),
                         [](const auto& order) { return hostorder::Name(order.param); });

}  // namespace
