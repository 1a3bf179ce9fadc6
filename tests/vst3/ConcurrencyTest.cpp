// The host's two threads at once: audio processing with parameter points on one, the
// user-interface calls (values, display strings, state saved and restored) on the other. Run
// under ThreadSanitizer by scripts/test.d/35-tsan.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "TestHost.h"
#include "Vst3Host.h"

using namespace vst3;

TEST(Vst3Process, AudioAndUserInterfaceThreadsTogether) {
  vst3host::Instance instance;
  ASSERT_EQ(instance.Start(48000.0, 256, kSample64), kResultOk);
  std::atomic<bool> stop{false};
  std::thread ui([&] {
    IEditController* e = instance.Controller();
    char16 text[128];
    for (int i = 0; !stop.load(); ++i) {
      e->setParamNormalized(static_cast<ParamID>(i % 7), (i % 11) / 10.0);
      e->getParamStringByValue(2, 0.5, text);
      const std::vector<std::uint8_t> state = instance.State();
      EXPECT_EQ(state.size(), 80u);
      EXPECT_EQ(instance.SetState(state), kResultOk);
    }
  });
  const std::vector<double> in = testhost::Noise(256, 0.5, 3);
  std::vector<double> out0(256), out1(256);
  double peak = 0.0;
  for (int block = 0; block < 400; ++block) {
    vst3host::ParamChanges changes;
    changes.Add(static_cast<ParamID>(block % 7), block % 256, (block % 5) / 4.0);
    ASSERT_EQ(instance.Process<double>(in.data(), out0.data(), out1.data(), 256, &changes),
              kResultOk);
    for (double s : out0) peak = std::max(peak, std::fabs(s));
  }
  stop.store(true);
  ui.join();
  EXPECT_TRUE(std::isfinite(peak));
  EXPECT_GT(peak, 0.0);
}
