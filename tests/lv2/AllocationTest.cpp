// The LV2 audio path allocates nothing: heap calls are counted (tests/vst AllocationCounter)
// while thousands of runs go by with the knobs' control ports moving, Quality switched now and
// then (a restart inside the run), on the mono and the dual-mono plug-in. (Not built under the
// sanitizers, which bring their own allocator.)
#include <gtest/gtest.h>

#include <vector>

#include "AllocationCounter.h"
#include "Lv2Host.h"
#include "ParamIndices.h"

TEST(Lv2Allocation, RunAllocatesNothingAndRestartsInsideItNeither) {
  for (const bool stereo : {false, true}) {
    lv2host::Instance plug(48000.0, true, stereo);
    ASSERT_TRUE(plug.Ok());
    std::vector<float> in(512), in2(512), out0(512), out1(512);
    for (std::size_t i = 0; i < in.size(); ++i) {
      in[i] = 0.4f * static_cast<float>(static_cast<int>(i * 37 % 19) - 9) / 9.0f;
      in2[i] = -0.5f * in[i];
    }
    const std::uint32_t sizes[] = {1, 17, 512, 64, 300};
    plug.RunRaw(in.data(), out0.data(), out1.data(), 64, stereo ? in2.data() : nullptr);

    alloccount::Start();
    for (int i = 0; i < 3000; ++i) {
      plug.Control(kDrive) = static_cast<float>(i % 11);
      if (i % 500 == 250) plug.Control(kQuality) = static_cast<float>((i / 500) % 2);
      plug.RunRaw(in.data(), out0.data(), out1.data(), sizes[i % 5], stereo ? in2.data() : nullptr);
    }
    EXPECT_EQ(alloccount::Stop(), 0) << (stereo ? "dual mono" : "mono");
  }
}
