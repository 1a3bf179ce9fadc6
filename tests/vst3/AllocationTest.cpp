// The VST 3 audio path allocates nothing: heap calls are counted (tests/vst AllocationCounter)
// while thousands of process calls run in both sample sizes with parameter points inside the
// blocks, a Quality switch among them, and flushes without buffers. (Not built under the
// sanitizers, which bring their own allocator.)
#include <gtest/gtest.h>

#include <vector>

#include "AllocationCounter.h"
#include "TestHost.h"
#include "Vst3Host.h"

using namespace vst3;

TEST(Vst3Allocation, AudioPathAllocatesNothing) {
  vst3host::Instance instance;
  ASSERT_EQ(instance.Start(44100.0, 512, kSample64), kResultOk);
  const std::vector<double> signal = testhost::Noise(1000, 0.5, 1);
  std::vector<double> in = signal, spare(1000), out0(1000), out1(1000);
  double* ins[2] = {in.data(), spare.data()};
  double* outs[2] = {out0.data(), out1.data()};
  AudioBusBuffers inBus{};
  AudioBusBuffers outBus{};
  inBus.numChannels = 2;
  inBus.channelBuffers64 = ins;
  outBus.numChannels = 2;
  outBus.channelBuffers64 = outs;
  ProcessData data{};
  data.symbolicSampleSize = kSample64;
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  // The host's queues, made before counting: a point inside every block, Quality every 500th.
  vst3host::ParamChanges changes[3];
  changes[0].Add(2, 7, 0.25);
  changes[0].Add(2, 300, 0.75);
  changes[1].Add(8, 100, 1.0);
  changes[1].Add(0, 0, 0.5);
  changes[2].Add(8, 0, 0.0);
  const int32 sizes[] = {1, 17, 512, 1000, 64};  // 1000 is above the announced 512

  alloccount::Start();
  alloccount::NewAndDelete();
  ASSERT_EQ(alloccount::Stop(), 2);
  // ... and the module's own: a view is made on the heap.
  alloccount::Start();
  IPlugView* view = instance.Controller()->createView(kEditorViewName);
  ASSERT_GT(alloccount::Stop(), 0);
  view->release();

  alloccount::Start();
  for (int i = 0; i < 4000; ++i) {
    data.numSamples = sizes[i % 5];
    data.inputParameterChanges = i % 500 == 250   ? &changes[1]
                                 : i % 500 == 499 ? &changes[2]
                                                  : &changes[0];
    outBus.channelBuffers64 = i % 97 == 0 ? nullptr : outs;  // now and then a flush
    EXPECT_EQ(instance.Processor()->process(&data), kResultOk);
  }
  const long doubles = alloccount::Stop();
  EXPECT_EQ(doubles, 0);

  // The same in single precision.
  instance.Stop();
  ASSERT_EQ(instance.Start(44100.0, 512, kSample32), kResultOk);
  std::vector<float> fin(signal.begin(), signal.end()), fspare(1000), f0(1000), f1(1000);
  float* fins[2] = {fin.data(), fspare.data()};
  float* fouts[2] = {f0.data(), f1.data()};
  inBus.channelBuffers32 = fins;
  outBus.channelBuffers32 = fouts;
  data.symbolicSampleSize = kSample32;
  data.inputParameterChanges = &changes[0];
  alloccount::Start();
  for (int i = 0; i < 2000; ++i) {
    data.numSamples = sizes[i % 5];
    EXPECT_EQ(instance.Processor()->process(&data), kResultOk);
  }
  EXPECT_EQ(alloccount::Stop(), 0);
}
