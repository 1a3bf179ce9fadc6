// The audio path allocates nothing: malloc and operator new are interposed in this test host
// (AllocationCounter) and counted while thousands of blocks run with parameter traffic. (Not built
// under the sanitizers, which bring their own allocator.)
#include <gtest/gtest.h>

#include <vector>

#include "AllocationCounter.h"
#include "TestHost.h"

TEST(VstAllocation, AudioPathAllocatesNothing) {
  testhost::Plugin plug;
  plug.Start(44100.0f, 512);
  const std::vector<double> signal = testhost::Noise(1000, 0.5, 1);
  std::vector<float> in[2] = {std::vector<float>(signal.begin(), signal.end()),
                              std::vector<float>(signal.begin(), signal.end())};
  std::vector<float> out[2] = {std::vector<float>(1000), std::vector<float>(1000)};
  std::vector<double> din[2] = {signal, signal};
  std::vector<double> dout[2] = {std::vector<double>(1000), std::vector<double>(1000)};
  float* ins[2] = {in[0].data(), in[1].data()};
  float* outs[2] = {out[0].data(), out[1].data()};
  double* dins[2] = {din[0].data(), din[1].data()};
  double* douts[2] = {dout[0].data(), dout[1].data()};
  vst::AEffect* e = plug.Effect();
  const vst::int32 sizes[] = {1, 17, 512, 1000, 64};  // 1000 is above the announced 512

  // Counting starts only after a check that the counter sees the allocations it should.
  alloccount::Start();
  alloccount::NewAndDelete();
  ASSERT_EQ(alloccount::Stop(), 2);

  alloccount::Start();
  for (int i = 0; i < 5000; ++i) {
    const vst::int32 n = sizes[i % 5];
    if (i % 2) {
      e->processReplacing(e, ins, outs, n);
    } else {
      e->processDoubleReplacing(e, dins, douts, n);
    }
    e->setParameter(e, i % 7, static_cast<float>(i % 97) / 96.0f);
    e->getParameter(e, (i + 3) % 9);
    if (i % 1000 == 999) e->setParameter(e, 8, static_cast<float>((i / 1000) % 2));
    if (i % 1000 == 500) e->dispatcher(e, vst::effSetProgram, 0, 0, nullptr, 0.0f);
  }
  EXPECT_EQ(alloccount::Stop(), 0);
}
