// A fixed render pinned to one 64-bit hash of every output double and the final state: a bass
// line through every control, both Quality settings, bypass and a host-rate change, in uneven
// blocks. Any change to the arithmetic of the signal path, however small, changes the hash.
//
// Pinned again when every restart began to bring the model to rest from empty op-amp
// histories (no more start-up thump from the op-amps' bias settling through the high-passes), the tone filter moved to its
// accumulator form with a glide of 5 ms at every rate, the glide's arrival test became
// relative, and the 2x-4x half-band pair started empty each time Quality HI comes back. At 44.1 and 48 kHz the output then differs from before by at most 1.7e-4 of its
// peak after 50 ms (the old start-up residue) and by 8e-6 after 100 ms at the default
// settings; the response at 100 Hz, 1 kHz and 5 kHz moved by less than 0.001 dB.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "PluginHarness.h"

using namespace testing_support;

namespace {

constexpr double kRate = 44100.0;

// Plucked notes (E1, A1, D2, G1) from two-pole resonators, built with + − × ÷ only so that the
// input is the same on every build: a note rings at 2·cos(w) = kTwoCos[k], starts from
// sin(w) = kSin[k] and decays by kDecay per sample.
std::vector<double> PluckedLine(int frames) {
  constexpr double kTwoCos[4] = {1.999965543, 1.999938595, 1.999890637, 1.999951261};
  constexpr double kSin[4] = {0.005869972, 0.007836092, 0.010457537, 0.006981260};
  constexpr double kPeak[4] = {0.7, 1.6, 0.4, 3.5};  // the last note drives both clamps hard
  constexpr double kDecay = 0.99994;
  constexpr int kNoteLength = 11025;
  std::vector<double> x(frames);
  double y1 = 0.0, y2 = 0.0, env = 0.0;
  for (int n = 0; n < frames; ++n) {
    const int note = (n / kNoteLength) % 4;
    if (n % kNoteLength == 0) {
      y1 = 0.0;
      y2 = -kSin[note];
      env = kPeak[note];
    }
    const double y = kTwoCos[note] * y1 - y2;
    y2 = y1;
    y1 = y;
    env = env * kDecay;
    x[n] = env * (y + y * y * 0.15);     // with a little second harmonic
    if (n % 44100 >= 40000) x[n] = 0.0;  // a stretch of silence every second
  }
  return x;
}

std::uint64_t Fnv1a(std::uint64_t h, const std::vector<double>& values) {
  for (double v : values) {
    unsigned char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
  }
  return h;
}

TEST(GoldenRender, OutputAndFinalStateKeepTheirBits) {
  struct Event {
    double time;  // s
    int param;    // -1: footswitch click, -2: host rate 48 kHz
    double value;
  };
  const Event events[] = {
      {0.5, kDrive, 9.0},   {0.5, kPresence, 8.0}, {1.0, kLow, 1.5},     {1.0, kHigh, 9.0},
      {1.3, kBlend, 6.0},   {1.3, kLevel, 7.5},    {1.6, -1, 0.0},       {1.8, -1, 0.0},
      {2.0, kQuality, 1.0}, {2.5, kDrive, 2.0},    {2.5, kLow, 8.0},     {2.5, kHigh, 2.0},
      {2.5, kInput, 1.8},   {3.0, kQuality, 0.0},  {3.3, kQuality, 1.0}, {3.3, kBlend, 10.0},
      {3.6, -1, 0.0},       {3.7, -1, 0.0},        {3.8, -2, 0.0},       {3.8, kPresence, 0.0},
  };
  constexpr double kLength = 4.2;  // s
  const int frames = static_cast<int>(kLength * kRate);
  const std::vector<double> input = PluckedLine(frames);
  const int blocks[] = {512, 1, 77, 256, 1000, 3, 129};

  auto plug = OpenedPlug();
  std::vector<double> output;
  output.reserve(frames);
  int pos = 0;
  int nextBlock = 0;
  size_t nextEvent = 0;
  while (pos < frames) {
    while (nextEvent < std::size(events) &&
           static_cast<int>(events[nextEvent].time * kRate) <= pos) {
      const Event& e = events[nextEvent++];
      if (e.param == -1) {
        plug->ClickFootswitch();
      } else if (e.param == -2) {
        plug->SetHostRate(48000.0);
        plug->Reset();
      } else {
        plug->SetPlain(e.param, e.value);
      }
    }
    int end = pos + blocks[nextBlock++ % std::size(blocks)];
    if (nextEvent < std::size(events))
      end = std::min(end, static_cast<int>(events[nextEvent].time * kRate));
    end = std::min(end, frames);
    const std::vector<double> in(input.begin() + pos, input.begin() + end);
    const std::vector<double> out = plug->Run(in, end - pos);
    output.insert(output.end(), out.begin(), out.end());
    pos = end;
  }
  ASSERT_EQ(static_cast<int>(output.size()), frames);
  EXPECT_FALSE(plug->Bypassed());

  std::uint64_t h = 0xcbf29ce484222325ULL;
  h = Fnv1a(h, output);
  h = Fnv1a(h, StateSnapshot(*plug));
  EXPECT_EQ(h, 0xceea7c0274afbf4fULL) << std::hex << h;
}

}  // namespace
