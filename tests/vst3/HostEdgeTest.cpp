// A VST 3 host's own ways at the edge: settings in every order before the first block, the
// buses, a deactivate and activate, broken and crowded parameter queues.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "HostOrders.h"
#include "TestHost.h"
#include "Vst3Host.h"

using namespace vst3;
using hostorder::Order;
using vst3host::Instance;
using vst3host::ParamChanges;

namespace {

// Output 0 in blocks of hostorder::kBlock, single precision, the first block carrying changes;
// right: the second input channel (on a stereo bus), out1All: where output 1 goes.
std::vector<float> Render(Instance& instance, const std::vector<float>& input, ParamChanges* first,
                          bool* outputsAgree, const std::vector<float>* right = nullptr,
                          std::vector<float>* out1All = nullptr) {
  std::vector<float> result;
  *outputsAgree = true;
  const int n = static_cast<int>(input.size());
  for (int start = 0; start < n; start += hostorder::kBlock) {
    const int count = std::min(hostorder::kBlock, n - start);
    std::vector<float> out0(count), out1(count);
    EXPECT_EQ(instance.Process<float>(input.data() + start, out0.data(), out1.data(), count,
                                      start == 0 ? first : nullptr, true,
                                      right ? right->data() + start : nullptr),
              kResultOk);
    *outputsAgree = *outputsAgree && out0 == out1;
    result.insert(result.end(), out0.begin(), out0.end());
    if (out1All) out1All->insert(out1All->end(), out1.begin(), out1.end());
  }
  return result;
}

class Vst3HostOrder : public ::testing::TestWithParam<hostorder::OrderCase> {};

TEST_P(Vst3HostOrder, StartsSettledAndRendersTheStateLoad) {
  const Order order = GetParam().order;
  Instance instance;
  IEditController* controller = instance.Controller();
  ParamChanges changes;
  auto setAll = [&](bool asPoints) {
    for (int idx : hostorder::SetOrder(order)) {
      const auto id = static_cast<ParamID>(idx);
      if (order == Order::kSingleMoves) {
        for (float way : hostorder::kWayPoints) changes.Add(id, 0, way);
      }
      if (asPoints) {
        changes.Add(id, 0, hostorder::kSettings[idx]);
      } else {
        controller->setParamNormalized(id, hostorder::kSettings[idx]);
      }
    }
  };
  if (order == Order::kBeforeSwitchOn) setAll(false);
  ASSERT_EQ(instance.Start(hostorder::kRate, hostorder::kBlock, kSample32), kResultOk);
  if (order == Order::kStateBlock) {
    ASSERT_EQ(instance.SetState(testhost::ProgramBlock(hostorder::PlainSettings())), kResultOk);
  } else if (order != Order::kBeforeSwitchOn) {
    setAll(true);  // as points at offset 0 of the first block, the way hosts send them
  }
  bool agree = false;
  const std::vector<float> out = Render(instance, hostorder::Input(), &changes, &agree);
  EXPECT_TRUE(agree);
  EXPECT_LE(hostorder::PeakDb(out, hostorder::kSilentFrames), -100.0);
  EXPECT_TRUE(hostorder::SameBits(out, hostorder::Reference()));
}

INSTANTIATE_TEST_SUITE_P(Orders, Vst3HostOrder, ::testing::ValuesIn(hostorder::kOrders),
                         [](const auto& order) { return hostorder::Name(order.param); });

// Each arrangement against mono renders of each channel (the state-load reference is one).
TEST(Vst3Buses, EachChannelIsAMonoRenderOfItself) {
  const std::vector<float> left = hostorder::Input();
  std::vector<float> right(left.size());
  for (std::size_t i = 0; i < right.size(); ++i) right[i] = 0.8f * left[(i * 7) % left.size()];
  struct Case {
    SpeakerArrangement in, out;
  } const cases[] = {{kArrMono, kArrMono}, {kArrMono, kArrStereo}, {kArrStereo, kArrStereo}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.in == kArrStereo ? "stereo in" : k.out == kArrMono ? "mono out" : "mono in");
    Instance instance;
    ASSERT_EQ(instance.SetBuses(k.in, k.out), kResultTrue);
    ASSERT_EQ(instance.Start(hostorder::kRate, hostorder::kBlock, kSample32), kResultOk);
    ASSERT_EQ(instance.SetState(testhost::ProgramBlock(hostorder::PlainSettings())), kResultOk);
    bool agree = false;
    std::vector<float> out1;
    const bool stereo = k.in == kArrStereo;
    const std::vector<float> out0 =
        Render(instance, left, nullptr, &agree, stereo ? &right : nullptr, &out1);
    EXPECT_TRUE(hostorder::SameBits(out0, hostorder::Reference()));
    if (!stereo) continue;
    Instance mono;
    ASSERT_EQ(mono.Start(hostorder::kRate, hostorder::kBlock, kSample32), kResultOk);
    ASSERT_EQ(mono.SetState(testhost::ProgramBlock(hostorder::PlainSettings())), kResultOk);
    EXPECT_TRUE(hostorder::SameBits(out1, Render(mono, right, nullptr, &agree)));
    EXPECT_FALSE(hostorder::SameBits(out1, out0));
  }
}

// A host that deactivates and activates to flush hears no tail: the instance plays on as a new
// one from the first sample.
TEST(Vst3Activation, DeactivateAndActivateFlushes) {
  Instance instance;
  ASSERT_EQ(instance.Start(hostorder::kRate, hostorder::kBlock, kSample32), kResultOk);
  ASSERT_EQ(instance.SetState(testhost::ProgramBlock(hostorder::PlainSettings())), kResultOk);
  std::vector<float> loud = hostorder::Input();
  for (float& v : loud) v *= 3.0f;
  bool agree = false;
  Render(instance, loud, nullptr, &agree);
  ASSERT_EQ(instance.Start(hostorder::kRate, hostorder::kBlock, kSample32), kResultOk);
  const std::vector<float> out = Render(instance, hostorder::Input(), nullptr, &agree);
  EXPECT_LE(hostorder::PeakDb(out, hostorder::kSilentFrames), -100.0);
  EXPECT_TRUE(hostorder::SameBits(out, hostorder::Reference()));
}

// One queue whose points cannot be read leaves the next queue's points intact.
TEST(Vst3Queues, AFailingQueueDoesNotCostTheNextOneItsPoints) {
  Instance instance;
  ASSERT_EQ(instance.Start(hostorder::kRate, hostorder::kBlock, kSample32), kResultOk);
  ParamChanges changes;
  changes.Add(1, 0, 0.3);
  changes.Add(2, 10, 0.9);
  static_cast<vst3host::ParamQueue*>(changes.getParameterData(0))->failing = true;
  std::vector<float> in(64, 0.0f), out0(64), out1(64);
  ASSERT_EQ(instance.Process<float>(in.data(), out0.data(), out1.data(), 64, &changes), kResultOk);
  EXPECT_EQ(instance.Controller()->getParamNormalized(2), 0.9);
  EXPECT_EQ(instance.Controller()->getParamNormalized(1), 0.5);
}

// A switch flicked many times in one block lands on its last point, with one restart: the
// output equals a block that carried that point alone.
TEST(Vst3Queues, QualityTakesTheLastPointOfTheBlock) {
  const std::vector<float> input = hostorder::Input();
  std::vector<float> outputs[2];
  for (int crowded = 0; crowded < 2; ++crowded) {
    Instance instance;
    ASSERT_EQ(instance.Start(hostorder::kRate, hostorder::kBlock, kSample32), kResultOk);
    ParamChanges changes;
    if (crowded) {
      for (int i = 0; i < 10000; ++i) changes.Add(8, i % hostorder::kBlock, (i % 2) ? 0.0 : 1.0);
    }
    changes.Add(8, 200, 1.0);
    bool agree = false;
    outputs[crowded] = Render(instance, input, &changes, &agree);
    EXPECT_EQ(instance.Controller()->getParamNormalized(8), 1.0);
  }
  EXPECT_TRUE(hostorder::SameBits(outputs[0], outputs[1]));
}

}  // namespace

namespace {

// A state block or a text with a switch between its steps: the host reads back, the display
// shows and the audio runs the same step, the upper one.
TEST(Vst3Steps, ASwitchBetweenStepsIsTheStepItRunsAs) {
  Instance instance;
  IEditController* e = instance.Controller();
  std::array<double, 9> values = hostorder::PlainSettings();
  values[7] = 0.5;  // Bypass
  values[8] = 0.3;  // Quality
  ASSERT_EQ(instance.SetState(testhost::ProgramBlock(values)), kResultOk);
  for (ParamID id : {7u, 8u}) {
    EXPECT_EQ(e->getParamNormalized(id), 1.0) << id;
    char16 text[128] = {};
    ASSERT_EQ(e->getParamStringByValue(id, e->getParamNormalized(id), text), kResultOk);
    EXPECT_EQ(text[0], id == 7 ? u'o' : u'H') << id;  // "on", "HI"
  }
  // Echoed back as a parameter change, it keeps the sound: the render is that of Quality HI.
  ASSERT_EQ(instance.Start(hostorder::kRate, hostorder::kBlock, kSample32), kResultOk);
  ParamChanges echo;
  echo.Add(8, 0, e->getParamNormalized(8));
  bool agree = false;
  EXPECT_TRUE(hostorder::SameBits(Render(instance, hostorder::Input(), &echo, &agree),
                                  hostorder::Reference()));
  char16 typed[128] = {u'0', u'.', u'4'};
  ParamValue normalized = 0.0;
  ASSERT_EQ(e->getParamValueByString(8, typed, &normalized), kResultOk);
  EXPECT_EQ(normalized, 1.0);
}

}  // namespace
