// A restart takes the same bits whichever way it is made: with a model restarted ahead of time
// on the thread that asked (or the standby of the other Quality), or in place on the audio
// thread. Two instances go through the same calls, one with offers and one without; their
// outputs and every stage's state must agree to the bit, and the first must really have taken
// the offers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "PluginHarness.h"
#include "Restart.h"
#include "StateBlocks.h"

namespace {

using testing_support::BassSignal;
using testing_support::SameBits;
using testing_support::StateSnapshot;
using testing_support::TestPlug;

enum class Kind { kQualityFromHost, kQualityInBlock, kStateLoad, kRate, kActivation, kBus };

const char* Name(Kind kind) {
  switch (kind) {
    case Kind::kQualityFromHost:
      return "Quality from another thread";
    case Kind::kQualityInBlock:
      return "Quality inside a block";
    case Kind::kStateLoad:
      return "state load";
    case Kind::kRate:
      return "rate change";
    case Kind::kActivation:
      return "activation";
    case Kind::kBus:
      return "bus change";
  }
  return "";
}

// Runs both channels of in through the instance in blocks of the pattern's sizes; returns both
// outputs one after the other.
std::vector<double> Render(Varno_Durnel& plug, const std::vector<double>& in,
                           const std::vector<int>& pattern) {
  std::vector<double> second(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) second[i] = -0.5 * in[in.size() - 1 - i];
  std::vector<double> out0(in.size()), out1(in.size());
  std::size_t start = 0;
  for (std::size_t b = 0; start < in.size(); ++b) {
    const int n = static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(pattern[b % pattern.size()]), in.size() - start));
    double* inputs[2] = {const_cast<double*>(in.data()) + start, second.data() + start};
    double* outputs[2] = {out0.data() + start, out1.data() + start};
    plug.ProcessDoubleReplacing(inputs, outputs, n);
    start += static_cast<std::size_t>(n);
  }
  out0.insert(out0.end(), out1.begin(), out1.end());
  return out0;
}

// A program block of other settings, as a host's saved state.
std::vector<std::uint8_t> OtherState(bool quality) {
  TestPlug other;
  other.SetPlain(kDrive, 8.5);
  other.SetPlain(kLow, 2.0);
  other.SetPlain(kBlend, 6.5);
  other.SetPlain(kQuality, quality ? 1.0 : 0.0);
  const std::uint8_t* data = nullptr;
  const int size = other.GetStateBlock(false, &data);
  return std::vector<std::uint8_t>(data, data + size);
}

// The model of the other Quality, which the preparer's own thread makes after the last
// restart, stands offered (the test waits for it; it never times anything).
void AwaitStandby(TestPlug& plug) {
  for (int i = 0; i < 5000 && !plug.StandbyOffered(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(plug.StandbyOffered());
}

void Perform(TestPlug& plug, Kind kind, double rate, bool quality, bool dual) {
  switch (kind) {
    case Kind::kQualityFromHost:
      plug.SetPlain(kQuality, quality ? 0.0 : 1.0);
      break;
    case Kind::kQualityInBlock: {
      // As a VST 3 or CLAP host delivers it: inside the audio thread's call.
      const IPlugBase::AudioScope audio(plug);
      plug.SetPlain(kQuality, quality ? 0.0 : 1.0);
      break;
    }
    case Kind::kStateLoad: {
      const std::vector<std::uint8_t> block = OtherState(!quality);
      ASSERT_TRUE(plug.SetStateBlock(false, block.data(), static_cast<int>(block.size())));
      break;
    }
    case Kind::kRate:
      plug.SetHostRate(rate == 44100.0 ? 48000.0 : rate / 2);
      plug.Reset();
      break;
    case Kind::kActivation:
      plug.OnActivate();
      break;
    case Kind::kBus:
      plug.SetBusInputs(dual ? 1 : 2);
      break;
  }
}

struct Outcome {
  std::vector<double> output;
  std::vector<double> state0, state1;
};

Outcome Drive(TestPlug& plug, Kind kind, double rate, bool quality, bool dual,
              const std::vector<int>& pattern, bool offers) {
  plug.SetOffersEnabled(offers);
  plug.SetHostRate(rate);
  plug.Reset();
  plug.SetPlain(kQuality, quality ? 1.0 : 0.0);
  plug.SetPlain(kDrive, 7.0);
  if (dual) plug.SetBusInputs(2);
  const std::vector<double> bass = BassSignal(1500, rate);
  Outcome result;
  result.output = Render(plug, bass, pattern);
  if (offers && kind == Kind::kQualityInBlock) AwaitStandby(plug);
  Perform(plug, kind, rate, quality, dual);
  const std::vector<double> after = Render(plug, bass, pattern);
  result.output.insert(result.output.end(), after.begin(), after.end());
  result.state0 = StateSnapshot(plug, 0);
  result.state1 = StateSnapshot(plug, 1);
  return result;
}

TEST(HandOff, EveryRestartGivesTheBitsOfTheRestartInPlace) {
  const Kind kinds[] = {Kind::kQualityFromHost, Kind::kQualityInBlock,
                        Kind::kStateLoad,       Kind::kRate,
                        Kind::kActivation,      Kind::kBus};
  const double rates[] = {44100.0, 96000.0, 192000.0, 384000.0, 768000.0};
  const std::vector<int> patterns[] = {{64}, {1, 17, 255, 2}};
  for (const Kind kind : kinds) {
    for (const double rate : rates) {
      for (const bool quality : {false, true}) {
        for (const bool dual : {false, true}) {
          const std::vector<int>& pattern = patterns[(static_cast<int>(kind) + dual) % 2];
          const std::string what = std::string(Name(kind)) + " at " + std::to_string(rate) +
                                   " Hz, Quality " + std::to_string(quality) +
                                   (dual ? ", dual mono" : ", mono");
          TestPlug offered, inPlace;
          const Outcome a = Drive(offered, kind, rate, quality, dual, pattern, true);
          const Outcome b = Drive(inPlace, kind, rate, quality, dual, pattern, false);
          EXPECT_TRUE(SameBits(a.output, b.output)) << what;
          EXPECT_TRUE(SameBits(a.state0, b.state0)) << what;
          EXPECT_TRUE(SameBits(a.state1, b.state1)) << what;
          // Every restart of the instance with offers took one: the first at the start, the
          // one the action asked for.
          EXPECT_EQ(offered.RestartsInPlace(), 0) << what;
          EXPECT_GE(offered.RestartsTaken(), 2) << what;
          EXPECT_EQ(inPlace.RestartsTaken(), 0) << what;
        }
      }
    }
  }
}

// Offers made for settings that are no longer in force at the restart are left: the model
// restarts in place, with the bits of an instance that never had offers.
TEST(HandOff, StaleOffersAreLeftAndTheRestartIsMadeInPlace) {
  enum class Way { kInPlace, kSpread, kEither };
  struct Stale {
    const char* name;
    void (*act)(TestPlug& plug);
    Way way;  // how the restart must be made
  };
  const Stale cases[] = {
      {"a knob moved inside the block after a state load",
       [](TestPlug& plug) {
         const std::vector<std::uint8_t> block = OtherState(true);
         plug.SetStateBlock(false, block.data(), static_cast<int>(block.size()));
         const IPlugBase::AudioScope audio(plug);
         plug.SetPlain(kDrive, 3.25);
       },
       Way::kInPlace},
      {"Quality flipped inside the block and back",
       [](TestPlug& plug) {
         const IPlugBase::AudioScope audio(plug);
         plug.SetPlain(kQuality, 1.0);
         plug.SetPlain(kQuality, 0.0);
       },
       Way::kEither},
      {"the rate changed again before the first sample",
       [](TestPlug& plug) {
         plug.SetHostRate(96000.0);
         plug.Reset();
         plug.SetHostRate(88200.0);
         plug.Reset();
       },
       Way::kEither},
      {"Quality inside the block with a knob moved since the last sample",
       [](TestPlug& plug) {
         const IPlugBase::AudioScope audio(plug);
         plug.SetPlain(kHigh, 9.0);
         plug.SetPlain(kQuality, 1.0);
       },
       Way::kSpread},
      {"Quality inside the block after a knob moved at an earlier sample",
       [](TestPlug& plug) {
         const IPlugBase::AudioScope audio(plug);
         plug.SetPlain(kHigh, 9.0);
         double in[3] = {0.1, 0.2, 0.3}, out0[3], out1[3];
         double* ins[2] = {in, in};
         double* outs[2] = {out0, out1};
         plug.ProcessDoubleReplacing(ins, outs, 3);
         plug.SetPlain(kQuality, 1.0);
       },
       Way::kInPlace},
  };
  for (const Stale& c : cases) {
    TestPlug offered, inPlace;
    inPlace.SetOffersEnabled(false);
    const std::vector<double> bass = BassSignal(2000);
    std::vector<double> a = Render(offered, bass, {128});
    std::vector<double> b = Render(inPlace, bass, {128});
    const int before = offered.RestartsInPlace();
    const int spreadBefore = offered.RestartsSpread();
    c.act(offered);
    c.act(inPlace);
    const std::vector<double> a2 = Render(offered, bass, {31});
    const std::vector<double> b2 = Render(inPlace, bass, {31});
    a.insert(a.end(), a2.begin(), a2.end());
    b.insert(b.end(), b2.begin(), b2.end());
    EXPECT_TRUE(SameBits(a, b)) << c.name;
    EXPECT_TRUE(SameBits(StateSnapshot(offered), StateSnapshot(inPlace))) << c.name;
    if (c.way == Way::kInPlace) {
      EXPECT_EQ(offered.RestartsInPlace(), before + 1) << c.name;
    }
    if (c.way == Way::kSpread) {
      EXPECT_EQ(offered.RestartsSpread(), spreadBefore + 1) << c.name;
    }
  }
}

// A restart asked for inside a block together with a knob move at the same sample (a preset
// through LV2's control ports, a host's preset as parameter events at one point) is spread over
// the samples after it: silent for exactly the samples its steps take at the model's pace
// (oversampling steps per sample: the settle's 20 ms of model time and the 2000-step
// warm-up), then the model plays on from the state the restart in place leaves. However the
// host cuts its blocks, the output is the same.
TEST(HandOff, ARestartNothingCouldPrepareIsSpreadSilentlyOverTheSamplesAfterIt) {
  struct Case {
    double rate;
    bool quality;  // the Quality the preset switches to
    bool dual;
  };
  const Case cases[] = {{44100.0, true, false},
                        {48000.0, false, true},
                        {192000.0, true, false},
                        {768000.0, true, true}};
  for (const Case& c : cases) {
    std::vector<double> reference;
    for (const std::vector<int>& pattern :
         {std::vector<int>{4096}, std::vector<int>{1}, std::vector<int>{64, 17}}) {
      TestPlug plug;
      plug.SetHostRate(c.rate);
      plug.Reset();
      plug.SetPlain(kQuality, c.quality ? 0.0 : 1.0);
      if (c.dual) plug.SetBusInputs(2);
      const std::vector<double> bass = BassSignal(3000, c.rate);
      Render(plug, bass, {256});
      {
        const IPlugBase::AudioScope audio(plug);
        plug.SetPlain(kDrive, 8.0);
        plug.SetPlain(kQuality, c.quality ? 1.0 : 0.0);
      }
      const std::string what = std::to_string(c.rate) + " Hz" + (c.dual ? ", dual mono" : "");
      const int os = restart::OversamplingFor(c.quality, c.rate);
      const int steps =
          static_cast<int>(CircuitModel::kSettleTime * (os * c.rate)) + restart::kWarmUpSteps;
      const int silent = (steps + os - 1) / os;
      const std::vector<double> during = BassSignal(silent, c.rate);
      const std::vector<double> out = Render(plug, during, pattern);
      EXPECT_EQ(plug.RestartsSpread(), 1) << what;
      EXPECT_FALSE(plug.Restarting()) << what;
      for (double sample : out) ASSERT_EQ(sample, 0.0) << what;
      // The model's state is the restart's, as one restarted in place at once has it.
      CircuitModel fresh;
      fresh.Initialise();
      RestartTag tag;
      for (int i = 0; i < RestartTag::kValues; ++i) tag.values[i] = plug.GetParam(i)->Value();
      tag.oversampling = os;
      tag.hostRate = c.rate;
      tag.channels = c.dual ? 2 : 1;
      restart::RestartModel(tag, fresh);
      for (int ch = 0; ch < tag.channels; ++ch) {
        const CircuitModel& m = plug.Circuit(ch);
        EXPECT_EQ(m.rate, fresh.rate) << what;
        EXPECT_TRUE(
            SameBits({m.driveStage.vOut, m.presenceStage.vOut, m.toneFilter.z[3], m.blendNet.vMix,
                      m.outputHighPass.hist, m.postFilterB.y[0]},
                     {fresh.driveStage.vOut, fresh.presenceStage.vOut, fresh.toneFilter.z[3],
                      fresh.blendNet.vMix, fresh.outputHighPass.hist, fresh.postFilterB.y[0]}))
            << what;
      }
      // It plays on at once, and the same for every way of cutting the blocks.
      std::vector<double> after = Render(plug, bass, pattern);
      double peak = 0.0;
      for (double sample : after) peak = std::max(peak, std::fabs(sample));
      EXPECT_GT(peak, 0.01) << what;
      if (reference.empty()) {
        reference = after;
      } else {
        EXPECT_TRUE(SameBits(after, reference)) << what;
      }
    }
  }
}

// Quality flicked 10,000 times between two blocks (a host's setParameter) or inside one call
// (events at one point): one restart, and the bits of one switch.
TEST(HandOff, TenThousandQualitySwitchesAreOneRestart) {
  for (const bool inCall : {false, true}) {
    // (A plain instance: the host's calls reach its audio thread at the next block.)
    Varno_Durnel flicked(nullptr), once(nullptr);
    auto set = [](Varno_Durnel& plug, double quality) {
      plug.GetParam(kQuality)->Set(quality);
      plug.OnParamChange(kQuality);
    };
    const std::vector<double> bass = BassSignal(2000);
    Render(flicked, bass, {128});
    Render(once, bass, {128});
    const auto restarts = [](const Varno_Durnel& p) {
      return p.RestartsTaken() + p.RestartsInPlace() + p.RestartsSpread();
    };
    const int before = restarts(flicked);
    {
      std::unique_ptr<IPlugBase::AudioScope> audio;
      if (inCall) audio = std::make_unique<IPlugBase::AudioScope>(flicked);
      for (int i = 1; i <= 10000; ++i) set(flicked, static_cast<double>(i % 2));
      set(flicked, 1.0);
    }
    set(once, 1.0);
    const std::vector<double> a = Render(flicked, bass, {128});
    const std::vector<double> b = Render(once, bass, {128});
    EXPECT_EQ(restarts(flicked), before + 1) << (inCall ? "inside a call" : "between blocks");
    EXPECT_TRUE(SameBits(a, b)) << (inCall ? "inside a call" : "between blocks");
  }
}

// More changes between two blocks than the queue holds become one snapshot of the settings:
// the audio thread restarts at them, and the instance ends where one that took every change
// in turn would be, settled at the same settings.
TEST(HandOff, AFloodOfChangesBetweenTwoBlocksEndsAtTheSettingsInForce) {
  Varno_Durnel flooded(nullptr);
  TestPlug calm;
  for (int i = 0; i < 3 * HandOff::kMaxChanges; ++i) {
    flooded.GetParam(kDrive)->Set(static_cast<double>(i % 11));
    flooded.OnParamChange(kDrive);
  }
  flooded.GetParam(kDrive)->Set(6.0);
  flooded.OnParamChange(kDrive);
  calm.SetPlain(kDrive, 6.0);
  calm.OnParamsRestored();
  flooded.TakeHandOff();
  EXPECT_TRUE(flooded.RestartPending());
  EXPECT_EQ(flooded.Circuit().drive.value, 0.6);
  double in[256] = {}, in2[256] = {}, a0[256], a1[256], b0[256], b1[256];
  for (int i = 0; i < 256; ++i) in[i] = 0.3 * ((i * 37) % 17 - 8) / 8.0;
  double* ins[2] = {in, in2};
  double* outsA[2] = {a0, a1};
  double* outsB[2] = {b0, b1};
  flooded.ProcessDoubleReplacing(ins, outsA, 256);
  calm.ProcessDoubleReplacing(ins, outsB, 256);
  EXPECT_TRUE(SameBits(std::vector<double>(a0, a0 + 256), std::vector<double>(b0, b0 + 256)));
}

}  // namespace
