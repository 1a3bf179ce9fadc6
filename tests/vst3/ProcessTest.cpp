// The VST 3 audio path against the VST 2.4 one, bit for bit: the fixed program of the Windows
// check, several rates and block sizes in both sample sizes, parameter points inside a block;
// then every bad call a host can make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "FixedRender.h"
#include "TestHost.h"
#include "Vst3Host.h"

using namespace vst3;
using vst3host::Instance;
using vst3host::ParamChanges;

namespace {

// A parameter point: at frame 'at' of the whole signal, parameter id takes a value that a float
// holds exactly (the VST 2.4 record carries floats).
struct Move {
  int at;
  ParamID id;
  float value;
};

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The signal through the VST 2.4 record in double precision, split at every move.
std::vector<double> RenderVst2(double rate, int block, const std::vector<double>& input,
                               const std::vector<Move>& moves) {
  // In a host's order: open, rate, block size, switch on.
  testhost::Plugin plug;
  plug.Start(static_cast<float>(rate), block, vsthost::StartOrder::kOpenFirst);
  vst::AEffect* effect = plug.Effect();
  std::vector<double> silent(input.size()), out0(input.size()), out1(input.size());
  std::size_t next = 0;
  int pos = 0;
  const int n = static_cast<int>(input.size());
  while (pos < n) {
    while (next < moves.size() && moves[next].at <= pos) {
      plug.Set(static_cast<int>(moves[next].id), moves[next].value);
      ++next;
    }
    int end = std::min(n, (pos / block + 1) * block);
    if (next < moves.size()) end = std::min(end, moves[next].at);
    double* ins[2] = {const_cast<double*>(input.data()) + pos, silent.data() + pos};
    double* outs[2] = {out0.data() + pos, out1.data() + pos};
    effect->processDoubleReplacing(effect, ins, outs, end - pos);
    pos = end;
  }
  out0.insert(out0.end(), out1.begin(), out1.end());
  return out0;
}

// The same through a VST 3 instance in blocks of 'block' frames, moves as queue points.
template <typename Sample>
std::vector<double> RenderVst3(double rate, int block, const std::vector<double>& input,
                               const std::vector<Move>& moves, bool stereoIn = true) {
  Instance instance;
  EXPECT_EQ(instance.Start(rate, block, sizeof(Sample) == 8 ? kSample64 : kSample32), kResultOk);
  const int n = static_cast<int>(input.size());
  std::vector<Sample> in(input.begin(), input.end()), out0(input.size()), out1(input.size());
  ParamChanges changes;
  std::size_t next = 0;
  for (int pos = 0; pos < n; pos += block) {
    const int count = std::min(block, n - pos);
    changes.Clear();
    for (; next < moves.size() && moves[next].at < pos + count; ++next) {
      changes.Add(moves[next].id, moves[next].at - pos, moves[next].value);
    }
    EXPECT_EQ(instance.Process<Sample>(in.data() + pos, out0.data() + pos, out1.data() + pos, count,
                                       &changes, stereoIn),
              kResultOk);
  }
  std::vector<double> result(out0.begin(), out0.end());
  result.insert(result.end(), out1.begin(), out1.end());
  return result;
}

std::vector<double> Bass(int frames) {
  std::vector<double> signal = fixedrender::InputSignal();
  signal.resize(static_cast<std::size_t>(frames), 0.0);
  for (int i = fixedrender::kSectionFrames; i < frames; ++i) signal[i] = 0.7 * signal[i % 4000];
  return signal;
}

}  // namespace

TEST(Vst3Process, FixedProgramMatchesTheVst2Render) {
  const std::vector<double> reference = fixedrender::RenderWith<testhost::Plugin>();
  Instance instance;
  const std::vector<double> result = vst3host::FixedRender(instance);
  ASSERT_EQ(result.size(), reference.size());
  EXPECT_TRUE(SameBits(result, reference)) << std::hex << fixedrender::Fingerprint(result) << " vs "
                                           << fixedrender::Fingerprint(reference);
}

TEST(Vst3Process, RatesBlocksAndMidBlockMovesMatchBitForBit) {
  const std::vector<double> input = Bass(9000);
  // Moves inside blocks, two at one frame, Quality switching (a restart) mid-block.
  const std::vector<Move> moves = {{0, 2, 0.75f},   {333, 0, 0.25f},   {333, 6, 0.5f},
                                   {1500, 8, 1.0f}, {1501, 3, 0.875f}, {4097, 2, 1.0f},
                                   {6000, 8, 0.0f}, {8999, 1, 0.125f}};
  struct Case {
    double rate;
    int block;
  };
  const Case cases[] = {{44100.0, 64}, {48000.0, 512}, {96000.0, 1000}, {22050.0, 4096}};
  for (const Case& k : cases) {
    const std::vector<double> vst2 = RenderVst2(k.rate, k.block, input, moves);
    const std::vector<double> vst3 = RenderVst3<double>(k.rate, k.block, input, moves);
    EXPECT_TRUE(SameBits(vst3, vst2)) << k.rate << " Hz, block " << k.block;
    // Single precision: the double result of the same (float) input, rounded.
    std::vector<double> widened(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
      widened[i] = static_cast<double>(static_cast<float>(input[i]));
    }
    const std::vector<double> wide = RenderVst3<double>(k.rate, k.block, widened, moves);
    const std::vector<double> single = RenderVst3<float>(k.rate, k.block, input, moves, false);
    ASSERT_EQ(single.size(), wide.size());
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < wide.size(); ++i) {
      if (static_cast<float>(wide[i]) != static_cast<float>(single[i])) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u) << k.rate << " Hz, block " << k.block;
  }
  // The moves were heard: without them the output differs.
  EXPECT_FALSE(SameBits(RenderVst3<double>(48000.0, 512, input, {}),
                        RenderVst3<double>(48000.0, 512, input, moves)));
}

TEST(Vst3Process, PointsOutOfOrderOrOutsideTheBlockAreHeldInTime) {
  const std::vector<double> input = Bass(1024);
  Instance a;
  Instance b;
  a.Start(48000.0, 1024, kSample64);
  b.Start(48000.0, 1024, kSample64);
  std::vector<double> a0(1024), a1(1024), b0(1024), b1(1024);
  ParamChanges messy;
  messy.Add(2, 600, 0.25);
  messy.Add(2, 100, 1.0);   // before the previous point: taken at 600, after it
  messy.Add(0, -50, 0.75);  // before the block: at its start
  messy.Add(1, 5000, 0.0);  // after the block: at its end
  ParamChanges clean;
  clean.Add(0, 0, 0.75);
  clean.Add(2, 600, 0.25);
  clean.Add(2, 600, 1.0);
  clean.Add(1, 1024, 0.0);
  ASSERT_EQ(a.Process<double>(input.data(), a0.data(), a1.data(), 1024, &messy), kResultOk);
  ASSERT_EQ(b.Process<double>(input.data(), b0.data(), b1.data(), 1024, &clean), kResultOk);
  EXPECT_EQ(a0, b0);
  EXPECT_EQ(a.Controller()->getParamNormalized(1), 0.0);
  EXPECT_EQ(a.Controller()->getParamNormalized(2), 1.0);
}

TEST(Vst3Process, BadCallsAreAnsweredNotObeyed) {
  Instance instance;
  IAudioProcessor* p = instance.Processor();
  IComponent* c = instance.Component();
  std::vector<double> in(256, 0.25), out0(256, 7.0), out1(256, 7.0);

  // Before setActive: refused, outputs untouched.
  EXPECT_EQ(instance.Process<double>(in.data(), out0.data(), out1.data(), 256, nullptr),
            kNotInitialized);
  EXPECT_EQ(out0[0], 7.0);
  EXPECT_EQ(p->process(nullptr), kInvalidArgument);
  EXPECT_EQ(p->setProcessing(1), kNotInitialized);
  EXPECT_EQ(p->setProcessing(0), kResultOk);  // a scanner's stop before any start
  EXPECT_EQ(c->setActive(0), kResultOk);      // deactivating what was never active

  // Setups that are no rate or no block, refused as the VST 2.4 version refuses them.
  struct Setup {
    double rate;
    int32 block;
    int32 size;
  };
  const Setup bad[] = {{0.0, 512, kSample64},   {-48000.0, 512, kSample64},
                       {NAN, 512, kSample64},   {INFINITY, 512, kSample64},
                       {1e300, 512, kSample64}, {48000.0, 0, kSample64},
                       {48000.0, 512, 7}};
  for (const Setup& s : bad) {
    ProcessSetup setup{kRealtime, s.size, s.block, s.rate};
    EXPECT_EQ(p->setupProcessing(&setup), kInvalidArgument) << s.rate << " " << s.block;
  }
  EXPECT_EQ(p->setupProcessing(nullptr), kInvalidArgument);

  ASSERT_EQ(instance.Start(48000.0, 256, kSample64), kResultOk);
  EXPECT_EQ(c->setActive(1), kResultOk);  // twice
  ProcessSetup setup{kRealtime, kSample32, 256, 44100.0};
  EXPECT_EQ(p->setupProcessing(&setup), kResultOk);  // taken for the next activation

  // A sample size not in force: the one set up while active waits for the next activation.
  std::vector<float> fin(256), fout0(256), fout1(256);
  EXPECT_EQ(instance.Process<float>(fin.data(), fout0.data(), fout1.data(), 256, nullptr),
            kInvalidArgument);

  AudioBusBuffers inBus{};
  AudioBusBuffers outBus{};
  ProcessData data{};
  data.symbolicSampleSize = kSample64;
  data.numSamples = 256;
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  ParamChanges changes;
  changes.Add(2, 10, 1.0);
  changes.Add(0xFFFFFFF0u, 0, 0.5);  // unknown parameter: ignored
  data.inputParameterChanges = &changes;

  // Null output buffers: a flush that delivers the parameter changes only.
  EXPECT_EQ(p->process(&data), kResultOk);
  EXPECT_EQ(instance.Controller()->getParamNormalized(2), 1.0);
  // Zero frames: the same.
  changes.Clear();
  changes.Add(2, 0, 0.5);
  data.numSamples = 0;
  EXPECT_EQ(p->process(&data), kResultOk);
  EXPECT_EQ(instance.Controller()->getParamNormalized(2), 0.5);
  data.numSamples = -1;
  EXPECT_EQ(p->process(&data), kInvalidArgument);

  // Null channel pointers inside the arrays: silence in, nothing written out there.
  double* ins[2] = {nullptr, nullptr};
  double* outs[2] = {out0.data(), nullptr};
  inBus.numChannels = 2;
  inBus.channelBuffers64 = ins;
  outBus.numChannels = 2;
  outBus.channelBuffers64 = outs;
  data.numSamples = 256;
  data.inputParameterChanges = nullptr;
  EXPECT_EQ(p->process(&data), kResultOk);
  EXPECT_TRUE(std::isfinite(out0[255]));
  EXPECT_LT(std::fabs(out0[255]), 1e-3);  // silence in, nearly silence out
  // No input bus at all.
  data.numInputs = 0;
  data.inputs = nullptr;
  EXPECT_EQ(p->process(&data), kResultOk);
  // Fewer output channels than the pair.
  outBus.numChannels = 1;
  EXPECT_EQ(p->process(&data), kResultOk);
}

// A set-up given while active (Carla's scanner does it) is taken, and waits for the next
// activation: until then the instance plays on as set up before, then as an instance set up
// that way from the start. One that is no set-up is refused and leaves the waiting one.
TEST(Vst3Process, ASetupWhileActiveIsTakenAtTheNextActivation) {
  const std::vector<double> input = Bass(1024);
  const std::vector<float> inputF(input.begin(), input.end());
  Instance instance;
  ASSERT_EQ(instance.Start(48000.0, 512, kSample64), kResultOk);
  ProcessSetup later{kRealtime, kSample32, 256, 44100.0};
  EXPECT_EQ(instance.Processor()->setupProcessing(&later), kResultOk);
  ProcessSetup broken{kRealtime, kSample64, 512, 0.0};
  EXPECT_EQ(instance.Processor()->setupProcessing(&broken), kInvalidArgument);

  Instance before;
  ASSERT_EQ(before.Start(48000.0, 512, kSample64), kResultOk);
  std::vector<double> out0(1024), out1(1024), ref0(1024), ref1(1024);
  ASSERT_EQ(instance.Process<double>(input.data(), out0.data(), out1.data(), 1024, nullptr),
            kResultOk);
  ASSERT_EQ(before.Process<double>(input.data(), ref0.data(), ref1.data(), 1024, nullptr),
            kResultOk);
  EXPECT_TRUE(SameBits(out0, ref0));
  std::vector<float> f0(1024), f1(1024), g0(1024), g1(1024);
  EXPECT_EQ(instance.Process<float>(inputF.data(), f0.data(), f1.data(), 1024, nullptr),
            kInvalidArgument);

  ASSERT_EQ(instance.Processor()->setProcessing(0), kResultOk);
  ASSERT_EQ(instance.Component()->setActive(0), kResultOk);
  ASSERT_EQ(instance.Component()->setActive(1), kResultOk);
  ASSERT_EQ(instance.Processor()->setProcessing(1), kResultOk);
  Instance after;
  ASSERT_EQ(after.Start(44100.0, 256, kSample32), kResultOk);
  ASSERT_EQ(instance.Process<float>(inputF.data(), f0.data(), f1.data(), 1024, nullptr), kResultOk);
  ASSERT_EQ(after.Process<float>(inputF.data(), g0.data(), g1.data(), 1024, nullptr), kResultOk);
  EXPECT_EQ(f0, g0);
  EXPECT_EQ(f1, g1);
  EXPECT_EQ(instance.Process<double>(input.data(), out0.data(), out1.data(), 1024, nullptr),
            kInvalidArgument);
}

// One block through an instance on a mono input and that output arrangement, the host handing
// over `given` output channels it filled with 7s; the bus's own channels must carry what an
// instance handed exactly those carries, every further one silence.
template <typename Sample>
void ExpectChannelsPastTheBusSilent(SpeakerArrangement arrangement, int32 given) {
  SCOPED_TRACE(testing::Message() << given << " channels, " << sizeof(Sample) * 8 << " bits");
  const std::vector<double> signal = Bass(512);
  std::vector<Sample> input(signal.begin(), signal.end());
  Instance exact;
  Instance wide;
  for (Instance* instance : {&exact, &wide}) {
    ASSERT_EQ(instance->SetBuses(kArrMono, arrangement), kResultTrue);
    ASSERT_EQ(instance->Start(48000.0, 512, sizeof(Sample) == 8 ? kSample64 : kSample32),
              kResultOk);
  }
  std::vector<Sample> ref0(512), ref1(512);
  ASSERT_EQ(exact.Process<Sample>(input.data(), ref0.data(), ref1.data(), 512, nullptr), kResultOk);

  std::vector<std::vector<Sample>> outs(static_cast<std::size_t>(given),
                                        std::vector<Sample>(512, Sample(7)));
  std::vector<Sample*> channels;
  for (std::vector<Sample>& out : outs) channels.push_back(out.data());
  Sample* ins[1] = {input.data()};
  AudioBusBuffers inBus{};
  AudioBusBuffers outBus{};
  inBus.numChannels = 1;
  outBus.numChannels = given;
  if constexpr (sizeof(Sample) == 8) {
    inBus.channelBuffers64 = ins;
    outBus.channelBuffers64 = channels.data();
  } else {
    inBus.channelBuffers32 = ins;
    outBus.channelBuffers32 = channels.data();
  }
  ProcessData data{};
  data.symbolicSampleSize = sizeof(Sample) == 8 ? kSample64 : kSample32;
  data.numSamples = 512;
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  ASSERT_EQ(wide.Processor()->process(&data), kResultOk);
  const std::size_t own = arrangement == kArrMono ? 1 : 2;
  EXPECT_TRUE(outs[0] == ref0);
  if (own == 2) {
    EXPECT_TRUE(outs[1] == ref1);
  }
  for (std::size_t c = own; c < outs.size(); ++c) {
    EXPECT_TRUE(outs[c] == std::vector<Sample>(512, Sample(0))) << "channel " << c;
  }
}

// A host may hand the output bus more channels than it has: those come back silent, whatever
// the host left in them.
TEST(Vst3Process, ChannelsPastTheOutputBusAreSilenced) {
  ExpectChannelsPastTheBusSilent<double>(kArrStereo, 4);
  ExpectChannelsPastTheBusSilent<float>(kArrStereo, 4);
  ExpectChannelsPastTheBusSilent<double>(kArrMono, 2);
  ExpectChannelsPastTheBusSilent<float>(kArrMono, 3);
}

// A rate outside the range the model is sound at is a set-up like any other, and there the first
// input reaches both outputs untouched in either sample size; the next set-up at a rate in the
// range starts settled.
TEST(Vst3Process, RatesOutsideTheRangePassTheFirstInputThrough) {
  const std::vector<double> input = Bass(2048);
  const std::vector<float> inputF(input.begin(), input.end());
  for (double rate : {4000.0, 768001.0, 1e6}) {
    SCOPED_TRACE(rate);
    Instance instance;
    ASSERT_EQ(instance.Start(44100.0, 2048, kSample64), kResultOk);
    std::vector<double> out0(2048, 7.0), out1(2048, 7.0);
    ASSERT_EQ(instance.Process<double>(input.data(), out0.data(), out1.data(), 2048, nullptr),
              kResultOk);
    ASSERT_EQ(instance.Start(rate, 2048, kSample64), kResultOk);
    ASSERT_EQ(instance.Process<double>(input.data(), out0.data(), out1.data(), 2048, nullptr),
              kResultOk);
    EXPECT_TRUE(SameBits(out0, input));
    EXPECT_TRUE(SameBits(out1, input));
    ASSERT_EQ(instance.Start(rate, 2048, kSample32), kResultOk);
    std::vector<float> f0(2048, 7.0f), f1(2048, 7.0f);
    ASSERT_EQ(instance.Process<float>(inputF.data(), f0.data(), f1.data(), 2048, nullptr),
              kResultOk);
    EXPECT_EQ(f0, inputF);
    EXPECT_EQ(f1, inputF);

    ASSERT_EQ(instance.Start(48000.0, 2048, kSample64), kResultOk);
    const std::vector<double> silence(2048, 0.0);
    ASSERT_EQ(instance.Process<double>(silence.data(), out0.data(), out1.data(), 2048, nullptr),
              kResultOk);
    double peak = 0.0;
    for (double v : out0) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 1e-5) << "silence from the first sample";  // -100 dBFS
    ASSERT_EQ(instance.Process<double>(input.data(), out0.data(), out1.data(), 2048, nullptr),
              kResultOk);
    EXPECT_FALSE(SameBits(out0, input));
  }
}

TEST(Vst3Process, InPlaceAndMonoBuffersGiveTheSameOutput) {
  const std::vector<double> input = Bass(2048);
  Instance apart;
  Instance inPlace;
  apart.Start(48000.0, 2048, kSample64);
  inPlace.Start(48000.0, 2048, kSample64);
  std::vector<double> out0(2048), out1(2048);
  ASSERT_EQ(apart.Process<double>(input.data(), out0.data(), out1.data(), 2048, nullptr),
            kResultOk);

  // A mono input whose only channel is also the first output channel (Ardour's arrangement
  // of a mono track), then a mono arrangement with two channels handed to process.
  std::vector<double> shared = input;
  std::vector<double> other(2048);
  SpeakerArrangement mono = kArrMono;
  SpeakerArrangement stereo = kArrStereo;
  inPlace.Stop();
  ASSERT_EQ(inPlace.Processor()->setBusArrangements(&mono, 1, &stereo, 1), kResultTrue);
  inPlace.Start(48000.0, 2048, kSample64);
  ASSERT_EQ(
      inPlace.Process<double>(shared.data(), shared.data(), other.data(), 2048, nullptr, false),
      kResultOk);
  EXPECT_EQ(shared, out0);
  EXPECT_EQ(other, out1);
  EXPECT_EQ(out0, out1);

  // A mono arrangement and still two input channels in process (Ardour on a mono track).
  Instance monoTwo;
  ASSERT_EQ(monoTwo.Processor()->setBusArrangements(&mono, 1, &stereo, 1), kResultTrue);
  monoTwo.Start(48000.0, 2048, kSample64);
  std::vector<double> m0(2048), m1(2048);
  ASSERT_EQ(monoTwo.Process<double>(input.data(), m0.data(), m1.data(), 2048, nullptr, true),
            kResultOk);
  EXPECT_EQ(m0, out0);
  EXPECT_EQ(m1, out1);
}

TEST(Vst3Process, TerminateWithoutDeactivateAndReuse) {
  Instance instance;
  ASSERT_EQ(instance.Start(44100.0, 128, kSample64), kResultOk);
  EXPECT_EQ(instance.Component()->terminate(), kResultOk);
  // Initialised again, the object runs as new.
  EXPECT_EQ(instance.Component()->initialize(&instance.Host()), kResultOk);
  EXPECT_EQ(instance.Component()->initialize(&instance.Host()), kResultOk);  // a second time
  ASSERT_EQ(instance.Start(44100.0, 128, kSample64), kResultOk);
  std::vector<double> in(128, 0.1), out0(128), out1(128);
  EXPECT_EQ(instance.Process<double>(in.data(), out0.data(), out1.data(), 128, nullptr), kResultOk);
  EXPECT_NE(out0[127], 0.0);
}
