// The host's two threads at once: audio processing with parameter events on one, the main
// thread's calls (values, texts, state saved and loaded) on the other. Run under
// ThreadSanitizer by scripts/test.d/35-tsan.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "ClapHost.h"
#include "TestHost.h"

// Two atomics are all the test's own loops share: loads counts the restored states and keeps the
// block loop running, stop ends the other thread's loop. The instance is started before that
// thread exists, and the thread is joined before the closing checks.
TEST(ClapProcess, AudioAndMainThreadsTogether) {
  claphost::Instance instance;
  ASSERT_TRUE(instance.Start(48000.0, 256));
  const clap::Plugin* p = instance.Plugin();
  const auto* params = instance.Ext<clap::PluginParams>(clap::kExtParams);
  std::atomic<bool> stop{false};
  std::atomic<int> loads{0};
  std::thread main([&] {
    char text[64];
    std::vector<std::uint8_t> state;
    for (int i = 0; !stop.load(); ++i) {
      double value = 0;
      params->getValue(p, static_cast<clap::Id>(i % 9), &value);
      params->valueToText(p, 2, (i % 11) * 1.0, text, sizeof text);
      ASSERT_TRUE(instance.Save(&state, 7));
      EXPECT_EQ(state.size(), 80u);
      if (instance.Load(state, 5)) ++loads;
    }
  });
  const std::vector<double> in = testhost::Noise(256, 0.5, 3);
  std::vector<double> out0(256), out1(256);
  double peak = 0.0;
  claphost::EventList events;
  // At least 400 blocks, and more until ten loads have succeeded, so a quick render cannot end
  // before loads have run alongside it.
  for (int block = 0; block < 400 || loads.load() < 10; ++block) {
    events.Clear();
    // Block 258 sends 7.5 to id 6 at frame 2. Ids stop at 6, so Bypass and Quality get no events
    // here.
    events.AddValue(static_cast<std::uint32_t>(block % 256), static_cast<clap::Id>(block % 7),
                    (block % 5) * 2.5);
    ASSERT_EQ(instance.Process<double>(in.data(), out0.data(), out1.data(), 256, &events),
              clap::kProcessContinue);
    for (double s : out0) peak = std::max(peak, std::fabs(s));
  }
  // Must precede the join, which would otherwise wait forever.
  stop.store(true);
  main.join();
  EXPECT_GE(loads.load(), 10);
  EXPECT_GT(peak, 0.05);
}
