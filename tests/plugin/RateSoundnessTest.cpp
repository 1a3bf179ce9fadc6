// The model at every host rate it accepts, both Quality settings and the extreme control
// positions: silence stays silent through start-up, restarts and preset loads, tone sweeps do
// not burst, a hot signal stays bounded and dies away, and the output never leaves the finite.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "PluginHarness.h"

using namespace testing_support;

namespace {

constexpr double kSilentDbfs = -100.0;

double Dbfs(double v) { return 20 * std::log10(v); }

double Peak(const std::vector<double>& x, size_t from = 0) {
  double p = 0.0;
  for (size_t i = from; i < x.size(); ++i) {
    if (!std::isfinite(x[i])) return std::numeric_limits<double>::infinity();
    p = std::max(p, std::fabs(x[i]));
  }
  return p;
}

std::vector<double> Silence(double seconds, double rate) {
  return std::vector<double>(static_cast<size_t>(seconds * rate), 0.0);
}

// A bass line at full scale: E1, A1, D2 and G1 plucked in turn, each decaying, with a few
// harmonics; the peak of the sum is 1.0.
std::vector<double> FullScaleBass(double seconds, double rate) {
  constexpr double kNotes[4] = {41.2, 55.0, 73.4, 49.0};  // Hz
  constexpr double kNoteLength = 0.5;                     // s
  std::vector<double> x(static_cast<size_t>(seconds * rate));
  double peak = 0.0;
  for (size_t n = 0; n < x.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    const int note = static_cast<int>(t / kNoteLength) % 4;
    const double tn = t - std::floor(t / kNoteLength) * kNoteLength;
    const double w = 2 * std::numbers::pi * kNotes[note] * tn;
    x[n] = std::exp(-3.0 * tn) * (std::sin(w) + 0.4 * std::sin(2 * w) + 0.2 * std::sin(3 * w));
    peak = std::max(peak, std::fabs(x[n]));
  }
  for (double& v : x) v /= peak;
  return x;
}

struct Setting {
  const char* name;
  double values[kNumParams];  // plain values in index order; Quality is set per case
  double hotPeakDbfs;         // bound on the output of a full-scale bass line
};

// Input, Level, Drive, Low, High, Presence, Blend, Bypass, Quality. The six knobs move; the
// Input fader stays at its default.
const Setting kSettings[] = {
    {"Default", {1, 5, 5, 5, 5, 5, 0, 0, 0}, 12.0},
    {"AllZero", {1, 0, 0, 0, 0, 0, 0, 0, 0}, 12.0},
    // Level, the dry blend and both tone boosts at full: the circuit's own gain gives a full-
    // scale bass line +14.9 dBFS at every rate.
    {"AllTen", {1, 10, 10, 10, 10, 10, 10, 0, 0}, 16.0},
    {"Low0High10", {1, 5, 5, 0, 10, 5, 0, 0, 0}, 12.0},
    {"Low10High0", {1, 5, 5, 10, 0, 5, 0, 0, 0}, 12.0},
};

// Level, Drive, Presence, Low and High at 10, Blend at 0: the preset that thumped hardest.
const double kExtreme[kNumParams] = {1, 10, 10, 10, 10, 10, 0, 0, 0};

const double kRates[] = {8000,  11025,  16000,  22050,  32000,  44100,  48000, 88200,
                         96000, 176400, 192000, 352800, 384000, 705600, 768000};

// A program state block holding the given plain values.
std::vector<std::uint8_t> ProgramBlock(const double (&values)[kNumParams], int quality) {
  TestPlug scratch;
  for (int i = 0; i < kNumParams; ++i) scratch.GetParam(i)->Set(values[i]);
  scratch.GetParam(kQuality)->Set(quality);
  const std::uint8_t* data = nullptr;
  const int size = scratch.GetStateBlock(false, &data);
  return std::vector<std::uint8_t>(data, data + size);
}

// An instance as a host brings one up: opened, told its rate, given a program block.
std::unique_ptr<TestPlug> Prepared(double rate, const std::vector<std::uint8_t>& block) {
  auto plug = OpenedPlug();
  plug->SetHostRate(rate);
  plug->Reset();
  EXPECT_TRUE(plug->SetStateBlock(false, block.data(), static_cast<int>(block.size())));
  return plug;
}

struct Case {
  double rate;
  int quality;
  const Setting* setting;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.rate << " Hz, Quality " << c.quality << ", " << c.setting->name;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return std::to_string(static_cast<int>(info.param.rate)) + "Hz_Q" +
         std::to_string(info.param.quality) + "_" + info.param.setting->name;
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (double rate : kRates)
    for (int q = 0; q < 2; ++q)
      for (const Setting& s : kSettings) cases.push_back({rate, q, &s});
  return cases;
}

class RateSoundness : public testing::TestWithParam<Case> {
 protected:
  std::vector<std::uint8_t> Block() const {
    return ProgramBlock(GetParam().setting->values, GetParam().quality);
  }
};

TEST_P(RateSoundness, SilenceStaysSilentThroughStartRestartsAndPresets) {
  const Case c = GetParam();
  auto plug = Prepared(c.rate, Block());
  EXPECT_LE(Dbfs(Peak(plug->Run(Silence(0.3, c.rate), 256))), kSilentDbfs) << "start-up";

  plug->SetPlain(kQuality, 1 - c.quality);
  EXPECT_LE(Dbfs(Peak(plug->Run(Silence(0.2, c.rate), 256))), kSilentDbfs) << "Quality switch";
  plug->SetPlain(kQuality, c.quality);
  EXPECT_LE(Dbfs(Peak(plug->Run(Silence(0.2, c.rate), 256))), kSilentDbfs) << "Quality back";

  const double other = c.rate == 48000 ? 44100 : 48000;
  for (double rate : {other, c.rate}) {
    plug->SetHostRate(rate);
    plug->Reset();
    EXPECT_LE(Dbfs(Peak(plug->Run(Silence(0.2, rate), 256))), kSilentDbfs)
        << "rate change to " << rate;
  }

  const std::vector<std::uint8_t> extreme = ProgramBlock(kExtreme, c.quality);
  ASSERT_TRUE(plug->SetStateBlock(false, extreme.data(), static_cast<int>(extreme.size())));
  EXPECT_LE(Dbfs(Peak(plug->Run(Silence(0.3, c.rate), 256))), kSilentDbfs)
      << "preset while silence plays";

  auto fresh = Prepared(c.rate, extreme);
  EXPECT_LE(Dbfs(Peak(fresh->Run(Silence(0.3, c.rate), 256))), kSilentDbfs)
      << "preset before processing";
}

TEST_P(RateSoundness, ToneSweepsDoNotBurst) {
  const Case c = GetParam();
  const std::vector<double> bass = FullScaleBass(0.6, c.rate);
  std::vector<double> in = bass;
  for (double& v : in) v *= 0.3;  // a played level, about -10 dBFS

  for (int param : {kLow, kHigh}) {
    double staticPeak = 0.0;
    for (double position : {0.0, 10.0}) {
      auto plug = Prepared(c.rate, Block());
      plug->SetPlain(param, position);
      staticPeak = std::max(staticPeak, Peak(plug->Run(in, 64), in.size() / 4));
    }
    // From the first quarter on: 0 → 10 → 0 in 40 moves over 50 ms, the rest played still.
    auto plug = Prepared(c.rate, Block());
    plug->SetPlain(param, 0.0);
    const size_t start = in.size() / 4;
    const size_t moveFrames = static_cast<size_t>(0.05 * c.rate / 40);
    std::vector<double> out = plug->Run({in.begin(), in.begin() + start}, 64);
    size_t pos = start;
    for (int k = 1; k <= 40; ++k) {
      plug->SetPlain(param, 10.0 * (k <= 20 ? k : 40 - k) / 20);
      const std::vector<double> part =
          plug->Run({in.begin() + pos, in.begin() + pos + moveFrames}, 64);
      out.insert(out.end(), part.begin(), part.end());
      pos += moveFrames;
    }
    const std::vector<double> rest = plug->Run({in.begin() + pos, in.end()}, 64);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_LE(Dbfs(Peak(out, start)), std::max(Dbfs(staticPeak) + 1.0, kSilentDbfs))
        << (param == kLow ? "Low" : "High") << " swept";
  }
}

TEST_P(RateSoundness, HotSignalStaysBoundedAndDiesAway) {
  const Case c = GetParam();
  // Thirty seconds of a full-scale bass line; builds under a sanitizer play three.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr double kPlayed = 3.0;
#else
  constexpr double kPlayed = 30.0;
#endif
  auto plug = Prepared(c.rate, Block());
  const std::vector<double> loud = plug->Run(FullScaleBass(kPlayed, c.rate), 512);
  EXPECT_LE(Dbfs(Peak(loud)), c.setting->hotPeakDbfs);
  const std::vector<double> after = plug->Run(Silence(5.0, c.rate), 512);
  EXPECT_LE(Dbfs(Peak(after, after.size() - static_cast<size_t>(c.rate))), kSilentDbfs)
      << "the last second of silence";
}

INSTANTIATE_TEST_SUITE_P(Grid, RateSoundness, testing::ValuesIn(AllCases()), CaseName);

// Output of a fresh instance at rate playing in, from the given instance or a new one.
std::vector<double> Played(double rate, const std::vector<double>& in, TestPlug* plug = nullptr) {
  std::unique_ptr<TestPlug> own;
  if (!plug) {
    own = OpenedPlug();
    own->SetHostRate(rate);
    own->Reset();
    plug = own.get();
  }
  return plug->Run(in, 256);
}

double MaxDifference(const std::vector<double>& a, const std::vector<double>& b, size_t from) {
  double d = 0.0;
  for (size_t i = from; i < a.size() && i < b.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

TEST(RateSoundnessOnce, RatesOutsideTheSoundRangeAreRefused) {
  TestPlug plug;
  for (double rate :
       {1.0, 100.0, 7999.0, 768001.0, 1e9, 3e38, 0.0, -48000.0,
        std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    EXPECT_FALSE(plug.IsSampleRateSupported(rate)) << rate;
  for (double rate : {8000.0, 44100.0, 384000.0, 768000.0})
    EXPECT_TRUE(plug.IsSampleRateSupported(rate));
}

TEST(RateSoundnessOnce, OutputDoesNotDependOnTheWayToTheRate) {
  const std::vector<double> bass = BassSignal(44100);
  auto detour = OpenedPlug();
  detour->SetHostRate(48000.0);
  detour->Reset();
  detour->SetHostRate(44100.0);
  detour->Reset();
  const std::vector<double> a = detour->Run(bass, 256);
  const std::vector<double> b = Played(44100.0, bass);
  EXPECT_LE(MaxDifference(a, b, 2205), 1e-6 * Peak(b));
}

// 192 kHz runs twice oversampled at either Quality, 768 kHz with the model at the host rate.
TEST(RateSoundnessOnce, ResponseIsTheSameAt44100And192000And768000) {
  // Gain of a quiet sine, in the circuit's linear range, after it has settled.
  auto gainDb = [](double rate, int quality, double hz) {
    auto plug = OpenedPlug();
    plug->SetHostRate(rate);
    plug->Reset();
    plug->SetPlain(kQuality, quality);
    std::vector<double> in(static_cast<size_t>(rate));
    for (size_t n = 0; n < in.size(); ++n)
      in[n] = 0.01 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / rate);
    const std::vector<double> out = plug->Run(in, 256);
    double sumIn = 0.0, sumOut = 0.0;
    for (size_t n = in.size() / 2; n < in.size(); ++n) {
      sumIn += in[n] * in[n];
      sumOut += out[n] * out[n];
    }
    return 10 * std::log10(sumOut / sumIn);
  };
  for (int quality : {0, 1}) {
    for (double hz : {100.0, 1000.0}) {
      const double reference = gainDb(44100.0, quality, hz);
      for (double rate : {192000.0, 768000.0}) {
        EXPECT_NEAR(gainDb(rate, quality, hz), reference, 0.1)
            << hz << " Hz at " << rate << " Hz, Quality " << quality;
      }
    }
  }
}

TEST(RateSoundnessOnce, QualityHiStartsWithoutTheSignalItLastHeld) {
  auto plug = OpenedPlug();
  plug->SetPlain(kQuality, 1);
  plug->Run(BassSignal(44100), 256);
  plug->SetPlain(kQuality, 0);
  plug->Run(BassSignal(44100), 256);
  plug->Run(Silence(1.0, 44100.0), 256);
  plug->SetPlain(kQuality, 1);
  EXPECT_LE(Dbfs(Peak(plug->Run(Silence(0.1, 44100.0), 256))), kSilentDbfs);
}

TEST(RateSoundnessOnce, ANonFiniteStateIsClearedAndTheOutputRecovers) {
  const std::vector<double> bass = BassSignal(48000, 48000.0);
  const std::vector<double> reference = Played(48000.0, bass);
  for (double poison :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
    SCOPED_TRACE(poison);
    auto plug = OpenedPlug();
    plug->SetHostRate(48000.0);
    plug->Reset();
    plug->Run({bass.begin(), bass.begin() + 4800}, 256);
    plug->MutableCircuit().toneFilter.z[3] = poison;
    const std::vector<double> out = plug->Run({bass.begin() + 4800, bass.end()}, 256);
    for (double v : out) ASSERT_TRUE(std::isfinite(v));
    // Playing on from rest: a second later the level is the undisturbed one.
    const double late = Peak({out.begin() + 24000, out.end()});
    const double expected = Peak({reference.begin() + 28800, reference.end()});
    EXPECT_NEAR(Dbfs(late), Dbfs(expected), 0.5);
  }
}

TEST(RateSoundnessOnce, HugeInputsOnTheDoublePathEnterAsSilence) {
  std::vector<double> in = BassSignal(4410);
  std::vector<double> zeroed = in;
  for (size_t i = 100; i < in.size(); i += 97) {
    in[i] = (i % 2) ? 1e308 : -1e308;
    zeroed[i] = 0.0;
  }
  in[7] = -std::numeric_limits<double>::max();
  zeroed[7] = 0.0;
  const std::vector<double> out = Played(44100.0, in);
  for (double v : out) ASSERT_TRUE(std::isfinite(v));
  EXPECT_TRUE(SameBits(out, Played(44100.0, zeroed)));
}

}  // namespace
