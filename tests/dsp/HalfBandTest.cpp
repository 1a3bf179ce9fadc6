// The half-band filter's response, measured on its impulse response, and the oversampler's
// unity gain at DC.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "Oversampler.h"
#include "Response.h"

namespace {

// Impulse response of one filter with the response to silence (the offset) taken out.
std::vector<double> ImpulseResponse(int length) {
  HalfBandFilter pulsed;
  HalfBandFilter silent;
  std::vector<double> h(length);
  for (int n = 0; n < length; ++n) h[n] = pulsed.Process(n == 0 ? 1.0 : 0.0) - silent.Process(0.0);
  return h;
}

double ResponseDb(const std::vector<double>& h, double fraction) {
  std::complex<double> sum = 0.0;
  for (size_t n = 0; n < h.size(); ++n)
    sum += h[n] * std::polar(1.0, -2 * std::numbers::pi * fraction * static_cast<double>(n));
  return 20 * std::log10(std::abs(sum));
}

TEST(HalfBandFilter, ResponseFigures) {
  const std::vector<double> h = ImpulseResponse(8192);
  EXPECT_NEAR(ResponseDb(h, 0.0), 0.0, 1e-9);
  EXPECT_LT(ResponseDb(h, 0.5), -200.0);
  EXPECT_NEAR(ResponseDb(h, 0.25), -3.0103, 0.005);
  double passband = 0.0;
  for (double f = 0.0; f <= 0.2465; f += 0.0005)
    passband = std::max(passband, std::fabs(ResponseDb(h, f)));
  EXPECT_LE(passband, 0.001);
  EXPECT_GT(std::fabs(ResponseDb(h, 0.2475)), 0.001);
  double stopband = -1000.0;
  for (double f = 0.255; f <= 0.5; f += 0.0005) stopband = std::max(stopband, ResponseDb(h, f));
  EXPECT_LE(stopband, -69.1);
  EXPECT_GT(stopband, -70.0);
}

// Run pass of n zero-stuffed samples through run in one call and through single one call per
// sample; true when the outputs have the same bits. huge puts 1e300 at sample 3.
bool RunMatchesSingleSteps(HalfBandFilter& run, HalfBandFilter& single, int pass, int n,
                           bool huge = false) {
  double x[HalfBandFilter::kMaxBlock];
  for (int i = 0; i < n; ++i) x[i] = (i % 2 ? 0.0 : 2.0) * std::sin(0.05 * (pass * 97 + i));
  if (huge && n > 3) x[3] = 1e300;
  double expected[HalfBandFilter::kMaxBlock];
  for (int i = 0; i < n; ++i) expected[i] = single.Process(x[i]);
  run.ProcessBlock(x, n);
  return std::memcmp(x, expected, n * sizeof(double)) == 0;
}

TEST(HalfBandFilter, ARunEqualsOneCallPerSample) {
  auto single = std::make_unique<HalfBandFilter>();
  auto run = std::make_unique<HalfBandFilter>();
  for (int pass = 0; pass < 6; ++pass)
    ASSERT_TRUE(
        RunMatchesSingleSteps(*run, *single, pass, pass % 2 ? HalfBandFilter::kMaxBlock : 5))
        << pass;
  EXPECT_EQ(run->prevB, single->prevB);
  EXPECT_EQ(run->out, single->out);
  EXPECT_EQ(run->branchB.stages[3].y1, single->branchB.stages[3].y1);
}

// Every path this processor runs, against one Process call per sample and against the SSE2
// path: the same outputs and the same final state, bit for bit, for runs of every length
// class (one sample, odd, even, the longest).
TEST(HalfBandFilter, EveryPathGivesTheBitsOfTheScalarStep) {
  using Path = HalfBandFilter::Path;
  EXPECT_TRUE(HalfBandFilter::Supports(Path::Sse2));
#if VD_HALF_BAND_AVX2
  // This build has the AVX2 path; the development and CI machines run it.
  EXPECT_EQ(HalfBandFilter::Supports(Path::Avx2), __builtin_cpu_supports("avx2") != 0);
#else
  EXPECT_FALSE(HalfBandFilter::Supports(Path::Avx2));
#endif
  for (Path path : {Path::Sse2, Path::Avx2}) {
    if (!HalfBandFilter::Supports(path)) continue;
    SCOPED_TRACE(static_cast<int>(path));
    auto single = std::make_unique<HalfBandFilter>();
    auto run = std::make_unique<HalfBandFilter>();
    run->UsePath(path);
    const int lengths[] = {1, 2, 3, 255, HalfBandFilter::kMaxBlock, 17, 1, 64};
    for (int pass = 0; pass < 24; ++pass)  // pass 5: a huge value and the return to normal
      ASSERT_TRUE(RunMatchesSingleSteps(*run, *single, pass, lengths[pass % 8], pass == 5)) << pass;
    EXPECT_EQ(run->prevB, single->prevB);
    EXPECT_EQ(run->out, single->out);
    for (int k = 0; k < AllpassCascade::kStages; ++k) {
      for (const auto& [a, b] : {std::pair{&run->branchA, &single->branchA},
                                 std::pair{&run->branchB, &single->branchB}}) {
        const AllpassStage& p = a->stages[k];
        const AllpassStage& q = b->stages[k];
        const double got[] = {p.x0, p.x1, p.x2, p.y0, p.y1, p.y2};
        const double want[] = {q.x0, q.x1, q.x2, q.y0, q.y1, q.y2};
        EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << k;
      }
    }
  }
}

// The runs flush once between two sections (HalfBandFilter.h): a second flush must give back
// the bits of the first, for every value a section can hand on. The table: the doubles around
// every power of two (the binade edges, the denormals and their edge among them), zero and the
// largest double, random mantissas in every binade, and the doubles around g and its small
// multiples, where the flush rounds, in steps of a quarter of g's ulp, so that r + g lands on
// the ties between two doubles too.
TEST(HalfBandFilter, ASecondFlushChangesNoBit) {
  const double g = HalfBandFilter::kOffset;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {0.0, kInf, std::numeric_limits<double>::quiet_NaN()};
  auto around = [&values](double x, int steps) {
    double up = x, down = x;
    for (int i = 0; i < steps; ++i) {
      values.push_back(up);
      values.push_back(down);
      up = std::nextafter(up, kInf);
      down = std::nextafter(down, -kInf);
    }
  };
  for (int e = -1074; e <= 1023; ++e) around(std::ldexp(1.0, e), 6);
  around(std::numeric_limits<double>::max(), 6);
  around(std::numeric_limits<double>::min(), 64);
  std::uint64_t seed = 0x9e3779b97f4a7c15u;
  for (std::uint64_t exponent = 0; exponent < 2047; ++exponent)
    for (int i = 0; i < 24; ++i) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      values.push_back(std::bit_cast<double>(exponent << 52 | seed >> 12));
    }
  const double quarter = (std::nextafter(g, kInf) - g) / 4;
  for (double m : {0.0, 0.25, 0.5, 1.0, 1.5, 2.0, 3.0, 4.0})
    for (int k = -20000; k <= 20000; ++k) values.push_back(m * g + k * quarter);
  const size_t count = values.size();
  for (size_t i = 0; i < count; ++i) values.push_back(-values[i]);

  int moved = 0;  // values the flush changes
  int ties = 0;   // values whose r + g lies halfway between two doubles
  for (double r : values) {
    const double once = Flush(r, g);
    const double twice = Flush(once, g);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(twice), std::bit_cast<std::uint64_t>(once))
        << std::hexfloat << r;
    if (std::bit_cast<std::uint64_t>(once) != std::bit_cast<std::uint64_t>(r)) ++moved;
    // The exact error of r + g (TwoSum) against half the spacing of the doubles at the sum.
    const double sum = r + g;
    const double back = sum - r;
    const double error = (r - (sum - back)) + (g - back);
    const double spacing = std::nextafter(std::fabs(sum), kInf) - std::fabs(sum);
    if (std::isfinite(sum) && error != 0 && std::fabs(error) == spacing / 2) ++ties;
  }
  EXPECT_GT(moved, 100000);
  EXPECT_GT(ties, 1000);
}

TEST(HalfBandFilter, ANewFilterTakesTheFastestPath) {
  HalfBandFilter f;
  HalfBandFilter expected;
  expected.UsePath(HalfBandFilter::Fastest());
  EXPECT_EQ(f.blockRoutine, expected.blockRoutine);
  if (HalfBandFilter::Supports(HalfBandFilter::Path::Avx2)) {
    EXPECT_EQ(f.blockRoutine, &HalfBandFilter::ProcessBlockAvx2);
  }
  f.UsePath(HalfBandFilter::Path::Sse2);
  EXPECT_EQ(f.blockRoutine, &HalfBandFilter::ProcessBlockSse2);
}

TEST(HalfBandFilter, SilenceSettlesAtTheOffset) {
  HalfBandFilter f;
  double y = 0.0;
  for (int n = 0; n < 4000; ++n) y = f.Process(0.0);
  EXPECT_NEAR(y, 1e-18, 1e-24);
}

// A model whose step is the identity, to look at the oversampler alone.
struct IdentityModel {
  int steps = 0;
  void ProcessBlock(double*, int n) noexcept { steps += n; }
  // The passes of the model's run with its samples left as they are, every one an edge pass.
  template <class Around>
  void ProcessBlockWith(double*, int n, Around& around) noexcept {
    steps += n;
    for (int s = -Around::kLead; s < n + CircuitModel::kLastSlot + Around::kTail; ++s) {
      around.Before(s, std::true_type{});
      around.After(s, std::true_type{});
    }
  }
};

double RunOversampler(Oversampler& os, IdentityModel& model, int factor, double x) {
  if (factor == 2) {
    Oversampler::Run2x(os, model, &x, 1);
  } else {
    Oversampler::Run4x(os, model, &x, 1);
  }
  return x;
}

TEST(Oversampler, UnityGainAtDcAtBothFactors) {
  for (int factor : {2, 4}) {
    SCOPED_TRACE(factor);
    auto os = std::make_unique<Oversampler>();
    IdentityModel model;
    double y = 0.0;
    for (int n = 0; n < 4000; ++n) y = RunOversampler(*os, model, factor, 0.25);
    EXPECT_NEAR(y, 0.25, 1e-12);
    EXPECT_EQ(model.steps, 4000 * factor);
  }
}

TEST(Oversampler, ImpulseAtFactorTwoIsTheDecimatedSelfConvolution) {
  const std::vector<double> h = ImpulseResponse(64);
  auto os = std::make_unique<Oversampler>();
  IdentityModel model;
  for (int m = 0; m < 16; ++m) {
    double expected = 0.0;
    for (int k = 0; k <= 2 * m; ++k) expected += h[k] * h[2 * m - k];
    EXPECT_NEAR(RunOversampler(*os, model, 2, m == 0 ? 1.0 : 0.0), 2 * expected, 1e-15) << m;
  }
}

TEST(Oversampler, OneCallOnManySamplesEqualsOneCallPerSample) {
  for (int factor : {1, 2, 4}) {
    SCOPED_TRACE(factor);
    auto modelA = std::make_unique<CircuitModel>();
    auto modelB = std::make_unique<CircuitModel>();
    for (CircuitModel* m : {modelA.get(), modelB.get()}) {
      m->Initialise();
      m->RecomputeAll(44100.0 * factor);
    }
    auto osA = std::make_unique<Oversampler>();
    auto osB = std::make_unique<Oversampler>();
    osA->SelectRoutine(factor);
    osB->SelectRoutine(factor);
    // The longest call the routine takes: a whole model run at every factor.
    const int most = osA->MaxCount();
    EXPECT_EQ(most * std::max(factor, 2), CircuitModel::kMaxBlock);
    double chunk[Oversampler::kMaxCount];
    for (int pass = 0; pass < 20; ++pass) {
      for (int i = 0; i < most; ++i)
        chunk[i] = 0.8 * std::sin(0.013 * (pass * most + i) * (1 + pass % 3));
      double single[Oversampler::kMaxCount];
      for (int i = 0; i < most; ++i) {
        single[i] = chunk[i];
        osB->Run(*modelB, &single[i], 1);
      }
      osA->Run(*modelA, chunk, most);
      ASSERT_EQ(std::memcmp(chunk, single, most * sizeof(double)), 0) << pass;
    }
  }
}

TEST(Oversampler, RoutineFollowsTheFactor) {
  Oversampler os;
  EXPECT_EQ(os.factor, 2);
  EXPECT_EQ(os.routine, &Oversampler::Process2x);
  os.SelectRoutine(4);
  EXPECT_EQ(os.routine, &Oversampler::Process4x);
  EXPECT_EQ(os.factor, 4);
  os.SelectRoutine(2);
  EXPECT_EQ(os.routine, &Oversampler::Process2x);
  // Factor 1 leaves the 2x pair out of the chain; it starts empty when it joins again.
  os.upTo2x.prevB = 0.25;
  os.downFrom2x.out = 0.5;
  os.SelectRoutine(1);
  EXPECT_EQ(os.routine, &Oversampler::Process1x);
  EXPECT_EQ(os.factor, 1);
  EXPECT_EQ(os.upTo2x.prevB, 0.25);
  os.SelectRoutine(2);
  EXPECT_EQ(os.upTo2x.prevB, 0.0);
  EXPECT_EQ(os.downFrom2x.out, 0.0);
}

}  // namespace
