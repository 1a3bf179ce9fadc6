// The CLAP audio path allocates nothing: heap calls are counted (tests/vst AllocationCounter)
// while thousands of process calls run in both sample sizes with parameter events inside the
// blocks, a Quality switch among them, a reset, and flushes on the audio thread. (Not built
// under the sanitizers, which bring their own allocator.)
#include <gtest/gtest.h>

#include <vector>

#include "AllocationCounter.h"
#include "ClapHost.h"
#include "TestHost.h"

TEST(ClapAllocation, AudioPathAllocatesNothing) {
  claphost::Instance instance;
  ASSERT_TRUE(instance.Start(44100.0, 5000));
  const std::vector<double> signal = testhost::Noise(5000, 0.5, 1);
  std::vector<double> out0(5000), out1(5000);
  std::vector<float> fin(signal.begin(), signal.end()), f0(5000), f1(5000);
  // The host's lists, made before counting: events inside every block, Quality now and then.
  claphost::EventList events[3];
  events[0].AddValue(0, 2, 2.5);
  events[0].AddValue(7, 3, 7.5);
  events[1].AddValue(0, 8, 1.0);
  events[1].AddValue(9, 0, 0.5);
  events[2].AddValue(3, 8, 0.0);
  const std::uint32_t sizes[] = {1, 17, 512, 4500, 64};  // 4500 is more than one piece
  const clap::Plugin* p = instance.Plugin();

  alloccount::Start();
  alloccount::NewAndDelete();
  ASSERT_EQ(alloccount::Stop(), 2);

  alloccount::Start();
  for (int i = 0; i < 3000; ++i) {
    const claphost::EventList* list = i % 500 == 250   ? &events[1]
                                      : i % 500 == 499 ? &events[2]
                                                       : &events[0];
    const std::uint32_t n = sizes[i % 5];
    if (i % 2) {
      EXPECT_EQ(instance.Process<double>(signal.data(), out0.data(), out1.data(), n, list),
                clap::kProcessContinue);
    } else {
      EXPECT_EQ(instance.Process<float>(fin.data(), f0.data(), f1.data(), n, list),
                clap::kProcessContinue);
    }
    if (i % 97 == 0) instance.Flush(&events[0]);
    if (i % 401 == 0) p->reset(p);
  }
  EXPECT_EQ(alloccount::Stop(), 0);
}
