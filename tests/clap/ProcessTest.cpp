// The CLAP audio path against the VST 2.4 one, bit for bit: several rates and block sizes with
// parameter events inside the blocks, both sample sizes; the dual-mono plug-in against two mono
// renders; a reset and a re-activation start as a new instance does; stepped values truncated;
// events out of order, foreign events, missing buffers and channels beyond the ports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "ClapHost.h"
#include "FixedRender.h"
#include "TestHost.h"

using claphost::EventList;
using claphost::Instance;

namespace {

// At frame 'at' of the signal, parameter id takes a normalised value a float holds exactly; the
// CLAP host sends it as the plain value it maps to.
struct Move {
  int at;
  clap::Id id;
  float value;
};

double Plain(const Move& m) {
  const claphost::Range r = claphost::kRanges[m.id];
  return r.min + static_cast<double>(m.value) * (r.max - r.min);
}

// Drive, tone and Quality moves (Quality restarts the model inside a block).
const std::vector<Move> kMoves = {{0, 2, 0.75f},     {700, 3, 0.25f}, {1500, 8, 1.0f},
                                  {1501, 0, 0.25f},  {2900, 2, 0.5f}, {4000, 6, 0.75f},
                                  {4000, 5, 0.125f}, {5100, 8, 0.0f}};
constexpr int kFrames = 6000;

template <typename Sample>
std::vector<double> RenderVst2(double rate, int block, const std::vector<double>& input,
                               const std::vector<Move>& moves) {
  testhost::Plugin plug;
  plug.Dispatch(vst::effOpen);
  plug.Dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
  plug.Dispatch(vst::effSetBlockSize, 0, block);
  plug.Dispatch(vst::effMainsChanged, 0, 1);
  vst::AEffect* effect = plug.Effect();
  const int n = static_cast<int>(input.size());
  std::vector<Sample> in(input.begin(), input.end()), silent(input.size()), out0(input.size()),
      out1(input.size());
  std::size_t next = 0;
  for (int pos = 0; pos < n;) {
    while (next < moves.size() && moves[next].at <= pos) {
      plug.Set(static_cast<int>(moves[next].id), moves[next].value);
      ++next;
    }
    int end = std::min(n, (pos / block + 1) * block);
    if (next < moves.size()) end = std::min(end, moves[next].at);
    Sample* ins[2] = {in.data() + pos, silent.data() + pos};
    Sample* outs[2] = {out0.data() + pos, out1.data() + pos};
    if constexpr (sizeof(Sample) == 8) {
      effect->processDoubleReplacing(effect, ins, outs, end - pos);
    } else {
      effect->processReplacing(effect, ins, outs, end - pos);
    }
    pos = end;
  }
  std::vector<double> result(out0.begin(), out0.end());
  result.insert(result.end(), out1.begin(), out1.end());
  return result;
}

// Both outputs, one after the other. input2: the dual-mono plug-in's second channel.
template <typename Sample>
std::vector<double> RenderClap(Instance& instance, int block, const std::vector<double>& input,
                               const std::vector<Move>& moves,
                               const std::vector<double>* input2 = nullptr) {
  const int n = static_cast<int>(input.size());
  std::vector<Sample> in(input.begin(), input.end()), out0(input.size()), out1(input.size());
  std::vector<Sample> in2 =
      input2 ? std::vector<Sample>(input2->begin(), input2->end()) : std::vector<Sample>();
  EventList events;
  std::size_t next = 0;
  for (int pos = 0; pos < n; pos += block) {
    const int count = std::min(block, n - pos);
    events.Clear();
    for (; next < moves.size() && moves[next].at < pos + count; ++next) {
      events.AddValue(static_cast<std::uint32_t>(moves[next].at - pos), moves[next].id,
                      Plain(moves[next]));
    }
    EXPECT_EQ(instance.Process<Sample>(in.data() + pos, out0.data() + pos, out1.data() + pos,
                                       static_cast<std::uint32_t>(count), &events,
                                       input2 ? in2.data() + pos : nullptr),
              clap::kProcessContinue);
  }
  std::vector<double> result(out0.begin(), out0.end());
  result.insert(result.end(), out1.begin(), out1.end());
  return result;
}

template <typename Sample>
std::vector<double> RenderClap(double rate, int block, const std::vector<double>& input,
                               const std::vector<Move>& moves) {
  Instance instance;
  EXPECT_TRUE(instance.Start(rate, static_cast<std::uint32_t>(block)));
  return RenderClap<Sample>(instance, block, input, moves);
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

double Peak(const std::vector<double>& v) {
  double peak = 0.0;
  for (double x : v) peak = std::max(peak, std::abs(x));
  return peak;
}

}  // namespace

TEST(ClapProcess, DoublePathBitsEqualVst2AtEveryRateAndBlockSize) {
  const std::vector<double> input = testhost::Noise(kFrames, 0.5, 7);
  for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
    for (int block : {1, 37, 64, 512, 4096}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block);
      const std::vector<double> reference = RenderVst2<double>(rate, block, input, kMoves);
      ASSERT_GT(Peak(reference), 0.05);
      EXPECT_TRUE(SameBits(RenderClap<double>(rate, block, input, kMoves), reference));
    }
  }
}

TEST(ClapProcess, SinglePathBitsEqualVst2SinglePath) {
  const std::vector<double> input = testhost::Noise(kFrames, 0.5, 3);
  for (int block : {37, 4096}) {
    SCOPED_TRACE(block);
    const std::vector<double> reference = RenderVst2<float>(48000.0, block, input, kMoves);
    ASSERT_GT(Peak(reference), 0.05);
    EXPECT_TRUE(SameBits(RenderClap<float>(48000.0, block, input, kMoves), reference));
  }
}

// The dual-mono plug-in: each output is the mono plug-in's output of that channel, bit for bit,
// in both sample sizes, with the settings (Quality among them) moving inside the blocks.
TEST(ClapProcess, DualMonoIsTwoMonoRendersBitForBit) {
  const std::vector<double> left = testhost::Noise(kFrames, 0.5, 21);
  const std::vector<double> right = testhost::Noise(kFrames, 0.2, 22);
  for (const bool single : {false, true}) {
    SCOPED_TRACE(single ? "32 bits" : "64 bits");
    const auto render = [&](const char* id, const std::vector<double>& in,
                            const std::vector<double>* in2) {
      Instance instance(id);
      EXPECT_TRUE(instance.Start(48000.0, 256));
      return single ? RenderClap<float>(instance, 256, in, kMoves, in2)
                    : RenderClap<double>(instance, 256, in, kMoves, in2);
    };
    const std::vector<double> dual = render(claphost::kDualMonoId, left, &right);
    const std::vector<double> monoLeft = render(claphost::kMonoId, left, nullptr);
    const std::vector<double> monoRight = render(claphost::kMonoId, right, nullptr);
    const auto half = static_cast<long>(kFrames);
    // (Each render holds output 0, then output 1; a mono render's two are the same.)
    EXPECT_TRUE(
        SameBits({dual.begin(), dual.begin() + half}, {monoLeft.begin(), monoLeft.begin() + half}));
    EXPECT_TRUE(
        SameBits({dual.begin() + half, dual.end()}, {monoRight.begin(), monoRight.begin() + half}));
    EXPECT_GT(Peak({dual.begin() + half, dual.end()}), 0.05);
    EXPECT_FALSE(SameBits({dual.begin(), dual.begin() + half}, {dual.begin() + half, dual.end()}));
  }
}

// A host's value for a stepped parameter is truncated to a whole number, as CLAP has it: Quality
// 0.3 or 0.999 runs LO (and reads back 0), 1 and past it HI; what is heard is that setting's.
TEST(ClapProcess, SteppedValuesAreTruncated) {
  const std::vector<double> input = testhost::Noise(2048, 0.5, 8);
  const auto render = [&](double quality, double* readBack) {
    Instance instance;
    EXPECT_TRUE(instance.Start(48000.0, 512));
    EventList settings;
    settings.AddValue(0, 2, 9.0);
    settings.AddValue(0, 8, quality);
    std::vector<double> out0(input.size()), out1(input.size());
    for (std::size_t pos = 0; pos < input.size(); pos += 512) {
      instance.Process<double>(input.data() + pos, out0.data() + pos, out1.data() + pos, 512,
                               pos == 0 ? &settings : nullptr);
    }
    *readBack = instance.Value(8);
    return out0;
  };
  double unused = 0;
  const std::vector<double> lo = render(0.0, &unused);
  const std::vector<double> hi = render(1.0, &unused);
  ASSERT_FALSE(SameBits(lo, hi));
  struct Row {
    double sent;
    double runs;
  };
  for (const Row& row : {Row{0.3, 0.0}, Row{0.5, 0.0}, Row{0.999, 0.0}, Row{-0.7, 0.0},
                         Row{1.0, 1.0}, Row{1.6, 1.0}}) {
    SCOPED_TRACE(row.sent);
    double readBack = -1;
    EXPECT_TRUE(SameBits(render(row.sent, &readBack), row.runs == 0.0 ? lo : hi));
    EXPECT_EQ(readBack, row.runs);
  }
}

// A host that flicks Quality 10,000 times within one block: the switch lands where it was left,
// at its last event's time, and the model restarts once, as one move there gives it.
TEST(ClapProcess, TenThousandQualityEventsInOneBlockAreOneSwitch) {
  const std::vector<double> input = fixedrender::InputSignal();
  std::vector<Move> flicks;
  for (int i = 0; i < 10000; ++i) flicks.push_back({i * 4000 / 10000, 8, (i % 2) ? 1.0f : 0.0f});
  flicks.push_back({4000, 8, 1.0f});
  const std::vector<Move> once = {{4000, 8, 1.0f}};
  const std::vector<double> reference = RenderVst2<double>(48000.0, 4096, input, once);
  EXPECT_TRUE(SameBits(RenderClap<double>(48000.0, 4096, input, flicks), reference));
}

TEST(ClapProcess, ResetAndReactivationStartAsANewInstance) {
  const std::vector<double> first = testhost::Noise(3000, 0.8, 11);
  const std::vector<double> second = testhost::Noise(3000, 0.5, 12);
  const std::vector<double> fresh = RenderClap<double>(44100.0, 64, second, {});
  ASSERT_GT(Peak(fresh), 0.05);
  for (bool reactivate : {false, true}) {
    SCOPED_TRACE(reactivate ? "deactivate and activate" : "reset");
    Instance instance;
    ASSERT_TRUE(instance.Start(44100.0, 64));
    RenderClap<double>(instance, 64, first, {});
    if (reactivate) {
      instance.Stop();
      ASSERT_TRUE(instance.Start(44100.0, 64));
    } else {
      instance.Plugin()->stopProcessing(instance.Plugin());
      instance.Plugin()->reset(instance.Plugin());
      ASSERT_TRUE(instance.Plugin()->startProcessing(instance.Plugin()));
    }
    EXPECT_TRUE(SameBits(RenderClap<double>(instance, 64, second, {}), fresh));
  }
}

TEST(ClapProcess, EventsOutOfOrderApplyWhereTheBlockStands) {
  // A host that lists an earlier time after a later one: the later event's frame is where both
  // take effect, as the VST 2.4 host sets both there; a time past the block applies at its end.
  const std::vector<double> input = testhost::Noise(512, 0.5, 5);
  const std::vector<double> reference =
      RenderVst2<double>(44100.0, 512, input, {{300, 2, 1.0f}, {300, 3, 0.0f}});
  Instance instance;
  ASSERT_TRUE(instance.Start(44100.0, 512));
  EventList events;
  events.AddValue(300, 2, 10.0);
  events.AddValue(100, 3, 0.0);
  events.AddValue(100000, 4, 10.0);
  std::vector<double> out0(512), out1(512);
  ASSERT_EQ(instance.Process<double>(input.data(), out0.data(), out1.data(), 512, &events),
            clap::kProcessContinue);
  out0.insert(out0.end(), out1.begin(), out1.end());
  EXPECT_TRUE(SameBits(out0, reference));
  EXPECT_EQ(instance.Value(4), 10.0);
}

TEST(ClapProcess, ForeignAndShortEventsChangeNothing) {
  const std::vector<double> input = testhost::Noise(256, 0.5, 9);
  const std::vector<double> reference = RenderClap<double>(44100.0, 256, input, {});
  Instance instance;
  ASSERT_TRUE(instance.Start(44100.0, 256));
  clap::EventParamValue ev{};
  ev.header = {sizeof ev, 10, 1, clap::kEventParamValue, 0};  // another event space
  ev.paramId = 2;
  ev.value = 10.0;
  EventList events;
  events.AddRaw(&ev, sizeof ev);
  ev.header.spaceId = 0;
  ev.header.type = clap::kEventParamMod;  // modulation: no parameter is modulatable
  events.AddRaw(&ev, sizeof ev);
  ev.header.type = clap::kEventParamValue;
  ev.header.size = 40;  // cut before its value
  events.AddRaw(&ev, 40);
  ev.header.size = sizeof ev;
  ev.paramId = 77;  // no such parameter
  events.AddRaw(&ev, sizeof ev);
  ev.paramId = 2;
  ev.value = std::numeric_limits<double>::quiet_NaN();
  events.AddRaw(&ev, sizeof ev);
  std::vector<double> out0(256), out1(256);
  instance.Process<double>(input.data(), out0.data(), out1.data(), 256, &events);
  out0.insert(out0.end(), out1.begin(), out1.end());
  EXPECT_TRUE(SameBits(out0, reference));
  EXPECT_EQ(instance.Value(2), 5.0);
}

TEST(ClapProcess, MissingBuffersReadSilenceAndWriteOnlyWhatIsThere) {
  const std::vector<double> zeros(512, 0.0);
  const std::vector<double> silentRef = RenderClap<double>(44100.0, 512, zeros, {});
  Instance instance;
  ASSERT_TRUE(instance.Start(44100.0, 512));
  std::vector<double> out0(512, 9.0), out1(512, 9.0);
  // No input port at all: the input reads silence.
  ASSERT_EQ(instance.Process<double>(nullptr, out0.data(), out1.data(), 512),
            clap::kProcessContinue);
  out0.insert(out0.end(), out1.begin(), out1.end());
  EXPECT_TRUE(SameBits(out0, silentRef));

  // One output channel with a guard after it; no output buffer at all; zero frames.
  std::vector<double> in = testhost::Noise(64, 0.5, 2), one(65, 7.0);
  double* ins[1] = {in.data()};
  double* outs[1] = {one.data()};
  clap::AudioBuffer inBuf{nullptr, ins, 1, 0, 0};
  clap::AudioBuffer outBuf{nullptr, outs, 1, 0, ~std::uint64_t{0}};
  clap::Process process = claphost::OneBlock(&inBuf, &outBuf, 64);
  const clap::Plugin* p = instance.Plugin();
  EXPECT_EQ(p->process(p, &process), clap::kProcessContinue);
  EXPECT_EQ(one[64], 7.0);
  EXPECT_NE(one[10], 7.0);
  EXPECT_EQ(outBuf.constantMask, 0u);
  process.audioOutputsCount = 0;
  EXPECT_EQ(p->process(p, &process), clap::kProcessContinue);
  process.audioOutputs = nullptr;
  process.audioInputs = nullptr;
  process.audioOutputsCount = 1;
  process.audioInputsCount = 1;
  EXPECT_EQ(p->process(p, &process), clap::kProcessContinue);
  process.framesCount = 0;
  EXPECT_EQ(p->process(p, &process), clap::kProcessContinue);
}

namespace {

// One block through a process record of the test's own: one input port with these channels, the
// output ports with these channel counts, every output sample 7 before the call. Answers the
// output ports' channels.
template <typename Sample>
std::vector<std::vector<std::vector<Sample>>> ProcessPorts(
    Instance& instance, const std::vector<std::vector<double>>& inputs,
    const std::vector<std::uint32_t>& outChannels, std::uint32_t frames) {
  std::vector<std::vector<Sample>> in;
  for (const std::vector<double>& channel : inputs) in.emplace_back(channel.begin(), channel.end());
  std::vector<Sample*> inPtrs;
  for (std::vector<Sample>& channel : in) inPtrs.push_back(channel.data());
  std::vector<std::vector<std::vector<Sample>>> out;
  std::vector<std::vector<Sample*>> outPtrs;
  for (std::uint32_t n : outChannels) {
    out.emplace_back(n, std::vector<Sample>(frames, Sample{7}));
    outPtrs.emplace_back();
    for (std::vector<Sample>& channel : out.back()) outPtrs.back().push_back(channel.data());
  }
  const auto buffer = [](std::vector<Sample*>& ptrs) {
    clap::AudioBuffer b{};
    if constexpr (sizeof(Sample) == 8) {
      b.data64 = ptrs.data();
    } else {
      b.data32 = ptrs.data();
    }
    b.channelCount = static_cast<std::uint32_t>(ptrs.size());
    return b;
  };
  clap::AudioBuffer inBuf = buffer(inPtrs);
  std::vector<clap::AudioBuffer> outBufs;
  for (std::vector<Sample*>& ptrs : outPtrs) outBufs.push_back(buffer(ptrs));
  clap::Process process = claphost::OneBlock(&inBuf, outBufs.data(), frames);
  process.audioOutputsCount = static_cast<std::uint32_t>(outBufs.size());
  const clap::Plugin* p = instance.Plugin();
  EXPECT_EQ(p->process(p, &process), clap::kProcessContinue);
  return out;
}

template <typename Sample>
bool Equals(const std::vector<Sample>& a, const std::vector<double>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](Sample x, double y) { return static_cast<Sample>(y) == x; });
}

template <typename Sample>
void CheckChannelsBeyondThePorts() {
  constexpr std::uint32_t kN = 256;
  const std::vector<double> a = testhost::Noise(kN, 0.5, 31), b = testhost::Noise(kN, 0.3, 32),
                            loud = testhost::Noise(kN, 1.0, 33), silence(kN, 0.0);
  // A fresh mono instance's output 0 for one channel, as the reference of each output.
  const auto mono = [&](const std::vector<double>& in) {
    Instance instance;
    EXPECT_TRUE(instance.Start(44100.0, kN));
    return ProcessPorts<Sample>(instance, {in}, {2}, kN)[0][0];
  };
  struct Case {
    const char* what;
    const char* id;
    std::vector<std::vector<double>> inputs;
    std::vector<std::uint32_t> outChannels;
    // Per output port, per channel: the input whose mono render it carries, null for silence.
    std::vector<std::vector<const std::vector<double>*>> expected;
  };
  const Case cases[] = {
      {"mono: a second input channel, four outputs, a second output port",
       claphost::kMonoId,
       {a, loud},
       {4, 2},
       {{&a, &a, nullptr, nullptr}, {nullptr, nullptr}}},
      {"dual mono: one input channel", claphost::kDualMonoId, {a}, {2}, {{&a, &silence}}},
      {"dual mono: three input channels, three outputs",
       claphost::kDualMonoId,
       {a, b, loud},
       {3},
       {{&a, &b, nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Instance instance(c.id);
    ASSERT_TRUE(instance.Start(44100.0, kN));
    const auto out = ProcessPorts<Sample>(instance, c.inputs, c.outChannels, kN);
    for (std::size_t port = 0; port < out.size(); ++port) {
      for (std::size_t ch = 0; ch < out[port].size(); ++ch) {
        SCOPED_TRACE(testing::Message() << "port " << port << ", channel " << ch);
        const std::vector<double>* from = c.expected[port][ch];
        if (from) {
          EXPECT_EQ(out[port][ch], mono(*from));
        } else {
          EXPECT_TRUE(Equals(out[port][ch], silence));
        }
      }
    }
  }
}

}  // namespace

// Channels a host gives beyond the ports: inputs past the plug-in's are not read, outputs past
// its own come back silent (never as the host left them); a dual-mono input it gives only one
// channel runs the second model on silence.
TEST(ClapProcess, ChannelsBeyondThePortsAreIgnoredOrSilenced) {
  CheckChannelsBeyondThePorts<double>();
  CheckChannelsBeyondThePorts<float>();
}

// A host may give each port a sample size of its own: a 64-bit input with a 32-bit output, and
// the reverse, render what the same samples give in one size throughout.
TEST(ClapProcess, EachPortMayHaveASampleSizeOfItsOwn) {
  constexpr std::uint32_t kN = 512;
  // Samples a float holds exactly, so that both sizes carry the same input.
  const std::vector<double> noise = testhost::Noise(kN, 0.5, 41);
  std::vector<float> f(noise.begin(), noise.end());
  std::vector<double> d(f.begin(), f.end());
  const auto run = [&](bool in64, bool out64) {
    Instance instance;
    EXPECT_TRUE(instance.Start(44100.0, kN));
    std::vector<float> f0(kN), f1(kN);
    std::vector<double> d0(kN), d1(kN);
    float* fIn[1] = {f.data()};
    double* dIn[1] = {d.data()};
    float* fOut[2] = {f0.data(), f1.data()};
    double* dOut[2] = {d0.data(), d1.data()};
    clap::AudioBuffer inBuf{in64 ? nullptr : fIn, in64 ? dIn : nullptr, 1, 0, 0};
    clap::AudioBuffer outBuf{out64 ? nullptr : fOut, out64 ? dOut : nullptr, 2, 0, 0};
    clap::Process process = claphost::OneBlock(&inBuf, &outBuf, kN);
    const clap::Plugin* p = instance.Plugin();
    EXPECT_EQ(p->process(p, &process), clap::kProcessContinue);
    // Both outputs, one after the other.
    std::vector<double> out;
    if (out64) {
      out.assign(d0.begin(), d0.end());
      out.insert(out.end(), d1.begin(), d1.end());
    } else {
      out.assign(f0.begin(), f0.end());
      out.insert(out.end(), f1.begin(), f1.end());
    }
    return out;
  };
  const std::vector<double> all64 = run(true, true);
  ASSERT_GT(Peak(all64), 0.05);
  EXPECT_TRUE(SameBits(run(false, true), all64));
  EXPECT_TRUE(SameBits(run(true, false), run(false, false)));
}

TEST(ClapProcess, RateOutsideTheRangePassesTheInputThrough) {
  Instance instance;
  ASSERT_TRUE(instance.Start(4000.0, 128));
  const std::vector<std::string> log = instance.HostSide().Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("4000 Hz"), std::string::npos);
  const std::vector<double> in = testhost::Noise(128, 0.5, 4);
  std::vector<double> out0(128), out1(128);
  instance.Process<double>(in.data(), out0.data(), out1.data(), 128);
  EXPECT_EQ(out0, in);
  EXPECT_EQ(out1, in);
}

TEST(ClapProcess, FixedProgramEqualsTheVst2Render) {
  // The render the Windows builds are compared with (stage 60-windows).
  const std::vector<double> reference = fixedrender::RenderWith<testhost::Plugin>();
  ASSERT_GT(Peak(reference), 0.05);
  EXPECT_TRUE(SameBits(claphost::FixedRender(), reference));
}
