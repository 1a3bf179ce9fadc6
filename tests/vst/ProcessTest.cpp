// Audio through both process calls: precision, block slicing, pins, rates and bad buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "TestHost.h"

using testhost::Noise;
using testhost::Plugin;

namespace {

// Holds two input channels with the same signal and two outputs prefilled with outFill. A fill
// that the plug-in would not produce by chance, such as 7 or 123, shows afterwards which outputs
// were left unwritten.
template <typename T>
struct Buffers {
  std::vector<T> in[2];
  std::vector<T> out[2];
  explicit Buffers(const std::vector<double>& signal, T outFill = T(0)) {
    // For T = float this rounds each sample, so later comparisons must use in[], not the double
    // signal.
    for (auto& ch : in) ch.assign(signal.begin(), signal.end());
    for (auto& ch : out) ch.assign(signal.size(), outFill);
  }
};

// Runs the signal through the instance in blocks of the given sizes (cycled), double precision.
std::vector<double> RunDouble(const Plugin& plug, const std::vector<double>& signal,
                              const std::vector<std::size_t>& sizes) {
  std::vector<double> result;
  std::size_t pos = 0;
  // sizes must not be empty, and at least one entry must be above zero or pos never advances. The
  // last block is clipped: 20000 samples cut by {1, 17, 2027, 4096, 3} take three full cycles
  // (18432), then 1, 17 and the remaining 1550. The instance keeps its state between blocks and
  // between calls.
  for (std::size_t k = 0; pos < signal.size(); ++k) {
    const std::size_t n = std::min(sizes[k % sizes.size()], signal.size() - pos);
    Buffers<double> b(std::vector<double>(signal.begin() + pos, signal.begin() + pos + n));
    plug.Process(b.in, b.out);
    // Checked per block, so returning channel 0 alone loses nothing.
    EXPECT_EQ(b.out[0], b.out[1]) << "both outputs carry the same signal";
    result.insert(result.end(), b.out[0].begin(), b.out[0].end());
    pos += n;
  }
  return result;
}

// Accepts zero of either sign and normal numbers; NaN, infinity and subnormals fail.
bool Clean(double v) { return std::isfinite(v) && (v == 0.0 || std::fpclassify(v) == FP_NORMAL); }
bool Clean(float v) { return std::isfinite(v) && (v == 0.0f || std::fpclassify(v) == FP_NORMAL); }

}  // namespace

// Two instances get the same settings and blocks, one through each call. Their state carries over
// from block to block, so a difference in an early block could also show in later ones.
TEST(VstProcess, SinglePrecisionIsTheDoublePathRounded) {
  const std::size_t sizes[] = {1, 7, 17, 2027, 4096, 5000};  // the last above the announced 4096
  Plugin single;
  Plugin twin;
  single.Start(44100.0f, 4096);
  twin.Start(44100.0f, 4096);
  single.Set(2, 0.8f);
  twin.Set(2, 0.8f);
  std::uint32_t seed = 7;
  for (std::size_t n : sizes) {
    // Float samples, so both paths see exactly the same input.
    std::vector<double> signal = Noise(n, 0.8, seed++);
    // Rounds to float but stores as double, which makes the later conversion in Buffers<float>
    // exact.
    for (double& s : signal) s = static_cast<float>(s);
    Buffers<float> f(signal);
    Buffers<double> d(signal);
    single.Process(f.in, f.out);
    twin.Process(d.in, d.out);
    for (int c = 0; c < 2; ++c) {
      for (std::size_t i = 0; i < n; ++i) {
        // ASSERT stops at the first differing sample instead of reporting thousands.
        ASSERT_EQ(f.out[c][i], static_cast<float>(d.out[c][i])) << "block " << n << " at " << i;
      }
    }
  }
}

TEST(VstProcess, SameOutputHoweverTheBlocksAreCut) {
  const std::vector<double> signal = Noise(20000, 0.5, 3);
  Plugin whole;
  Plugin sliced;
  whole.Start(48000.0f, 2048);
  sliced.Start(48000.0f, 2048);
  // One block of 20000 samples, far above the announced 2048; the sliced run also exceeds it with
  // its 4096 blocks.
  const auto reference = RunDouble(whole, signal, {signal.size()});
  const auto cut = RunDouble(sliced, signal, {1, 17, 2027, 4096, 3});
  ASSERT_EQ(reference.size(), cut.size());
  // Exact equality, without tolerance: any state that depended on block boundaries would show
  // here.
  EXPECT_EQ(reference, cut);
  // The model did something: the output is not the input.
  EXPECT_NE(reference, signal);
}

TEST(VstProcess, CleanOutputAtEveryRateAndBlockSize) {
  const float rates[] = {8000.0f, 11025.0f, 44100.0f, 96000.0f, 384000.0f, 768000.0f};
  const int blocks[] = {1, 17, 2027, 4096, 16384};
  for (float rate : rates) {
    for (float quality : {0.0f, 1.0f}) {
      Plugin plug;
      // Announces 4096 although the largest block is 16384, so oversized blocks are covered too.
      plug.Start(rate, 4096);
      plug.Set(8, quality);
      plug.Set(2, 1.0f);
      std::uint32_t seed = 11;
      // Noise through the single-precision call, then the decay into silence through the
      // double one, where a subnormal would survive.
      const auto check = [&](auto& b, int n) {
        plug.Process(b.in, b.out);
        for (const auto& ch : b.out) {
          for (std::size_t i = 0; i < ch.size(); ++i) {
            // Inside the lambda a failed ASSERT leaves only this check; the loops below go on with
            // the next block.
            ASSERT_TRUE(Clean(ch[i])) << rate << " Hz, quality " << quality << ", block " << n
                                      << ", sample " << i << ": " << ch[i];
          }
        }
      };
      for (int n : blocks) {
        Buffers<float> b(Noise(static_cast<std::size_t>(n), 1.0, seed++));
        check(b, n);
      }
      // Must follow the noise on the same instance, as the decay is what gets tested. The blocks
      // add up to 22525 samples of silence, about 2.8 s at 8 kHz but only 29 ms at 768 kHz.
      for (int n : blocks) {
        Buffers<double> b(std::vector<double>(static_cast<std::size_t>(n), 0.0));
        check(b, n);
      }
    }
  }
}

// A rate outside the range the model is sound at is taken, and there the first input reaches both
// outputs untouched on either call; the next rate in the range starts settled.
TEST(VstProcess, RatesOutsideTheRangePassTheFirstInputThrough) {
  const std::vector<double> signal = Noise(3000, 0.5, 5);
  // One rate below the range and two above it; 768001 sits just past the 768000 that the test
  // above runs as a normal rate.
  for (float rate : {4000.0f, 768001.0f, 1e6f}) {
    SCOPED_TRACE(rate);
    Plugin plug;
    plug.Start(44100.0f, 1024);
    plug.Set(2, 1.0f);
    RunDouble(plug, signal, {512});  // the model has something to forget
    EXPECT_EQ(plug.Dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate), 1);
    // The fill of 7 makes an output that was never written differ from the signal.
    Buffers<double> d(signal, 7.0);
    d.in[1] = Noise(signal.size(), 0.5, 6);  // never read
    plug.Process(d.in, d.out);
    EXPECT_EQ(d.out[0], signal);
    EXPECT_EQ(d.out[1], signal);
    Buffers<float> f(signal, 7.0f);
    plug.Process(f.in, f.out);
    // Compared with the float input, since the double signal was rounded when the buffers were
    // filled.
    EXPECT_EQ(f.out[0], f.in[0]);
    EXPECT_EQ(f.out[1], f.in[0]);

    EXPECT_EQ(plug.Dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0f), 1);
    double peak = 0.0;
    // Silence has to run before the signal does: 4800 samples, 100 ms at 48 kHz, in which
    // leftovers of the earlier drive would show as a peak.
    for (double v : RunDouble(plug, std::vector<double>(4800, 0.0), {256}))
      peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 1e-5) << "silence from the first sample";  // -100 dBFS
    // Shows that the pass-through has ended and the model runs again.
    EXPECT_NE(RunDouble(plug, signal, {256}), signal);
  }
}

TEST(VstProcess, UnconnectedPinsReadSilenceAndDropOutput) {
  // Zero-initialised, so it announces no channels. It is passed as the input arrangement through
  // value, with mono as the output arrangement through ptr.
  vst::VstSpeakerArrangement none{};
  vst::VstSpeakerArrangement mono{};
  mono.numChannels = 1;
  const std::vector<double> signal = Noise(512, 0.5, 5);

  Plugin muted;
  Plugin reference;
  muted.Start();
  reference.Start();
  ASSERT_EQ(
      muted.Dispatch(vst::effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&none), &mono),
      1);
  Buffers<double> b(signal, 123.0);
  muted.Process(b.in, b.out);
  // The expected output is what a connected instance makes of silence, not plain zeros, so
  // anything the model itself adds is allowed for.
  Buffers<double> silent(std::vector<double>(signal.size(), 0.0));
  reference.Process(silent.in, silent.out);
  EXPECT_EQ(b.out[0], silent.out[0]) << "the unconnected input reads as silence";
  EXPECT_EQ(b.out[1], std::vector<double>(signal.size(), 123.0)) << "output 2 is dropped";

  Buffers<float> f(signal, 123.0f);
  muted.Process(f.in, f.out);
  // Only the dropped output is compared here, because the reference instance did not run this
  // second block.
  EXPECT_EQ(f.out[1], std::vector<float>(signal.size(), 123.0f));
}

TEST(VstProcess, InPlaceBuffersGiveTheSameOutput) {
  const std::vector<double> signal = Noise(3000, 0.5, 9);
  Plugin separate;
  Plugin inPlace;
  separate.Start();
  inPlace.Start();
  Buffers<double> b(signal);
  separate.Process(b.in, b.out);
  std::vector<double> shared[2] = {signal, signal};
  double* io[2] = {shared[0].data(), shared[1].data()};
  // The same pointers serve as inputs and outputs, so writing an output sample before its input
  // has been read would spoil the result. The two channels still have separate memory.
  inPlace.Effect()->processDoubleReplacing(inPlace.Effect(), io, io, 3000);
  EXPECT_EQ(shared[0], b.out[0]);
  EXPECT_EQ(shared[1], b.out[1]);
}

TEST(VstProcess, NoBuffersOrNoFramesChangeNothing) {
  Plugin plug;
  Plugin reference;
  plug.Start();
  reference.Start();
  Buffers<float> b(Noise(64, 0.5, 2), 9.0f);
  float* ins[2] = {b.in[0].data(), b.in[1].data()};
  float* outs[2] = {b.out[0].data(), b.out[1].data()};
  vst::AEffect* e = plug.Effect();
  // Each call lacks something: inputs, outputs, frames (zero, then negative), or both buffer lists
  // on the double path.
  e->processReplacing(e, nullptr, outs, 64);
  e->processReplacing(e, ins, nullptr, 64);
  e->processReplacing(e, ins, outs, 0);
  e->processReplacing(e, ins, outs, -5);
  e->processDoubleReplacing(e, nullptr, nullptr, 64);
  EXPECT_EQ(b.out[0], std::vector<float>(64, 9.0f));
  // And the model state was not advanced: both instances still agree.
  const std::vector<double> signal = Noise(256, 0.5, 4);
  // A call above that had advanced the model would make this instance drift from the untouched
  // reference.
  EXPECT_EQ(RunDouble(plug, signal, {256}), RunDouble(reference, signal, {256}));
}

TEST(VstProcess, BypassAutomationDoesNotBypass) {
  const std::vector<double> signal = Noise(2048, 0.5, 6);
  Plugin automated;
  Plugin plain;
  automated.Start();
  plain.Start();
  automated.Set(7, 1.0f);
  EXPECT_EQ(automated.Display(7), "on");
  // The parameter reads "on", yet the output must match, sample for sample, an instance where it
  // was never set.
  EXPECT_EQ(RunDouble(automated, signal, {2048}), RunDouble(plain, signal, {2048}));
}
