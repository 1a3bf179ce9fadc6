// Designs of the high-pass stages, the Level taper, the fixed filters and the op-amp stages,
// against the circuit's reference values at a model rate of 88200 Hz.
#include <memory>

#include "CircuitModel.h"
#include "Response.h"

using testing_support::ExpectRelative;
using testing_support::MagnitudeDb;

namespace {

// Stages are designed at this rate, mostly through a complete model, and their coefficients are
// compared with reference numbers that hold for this rate alone. Where coefficients say too
// little, the tests measure behaviour instead: a settled sine, a magnitude response or a single
// step. Others redesign a stage that has already run and check which state survives. Most
// comparisons are relative, because the coefficients span many orders of magnitude; values that
// are merely passed through or must be reproduced bit for bit are compared exactly.
constexpr double kRate = 88200.0;

// The slots keep their defaults, with the pots at 0.5 and blend at 0, and the op-amp reference
// values further down rely on that.
std::unique_ptr<CircuitModel> DesignedModel(double rate = kRate) {
  auto model = std::make_unique<CircuitModel>();
  model->Initialise();
  model->RecomputeAll(rate);
  return model;
}

TEST(HighPassDesign, CompanionConductanceAndDividerAtTheModelRate) {
  const auto model = DesignedModel();
  struct Case {
    const HighPassStage* stage;
    double cutoff, r;
  };
  const Case cases[] = {
      {&model->inputHighPass, 7.162, 22222.13670649195},
      {&model->midHighPass, 15.0, 10610.32953945969},
      {&model->outputHighPass, 13.386, 11889.6565883681},
  };
  for (const Case& c : cases) {
    // The conductance is 2·C·rate, here 2 · 1e-6 · 88200 = 0.1764, and is the same for all three
    // stages. With r = 22222.14 the divider k is 1 / 3920.98, about 2.55e-4.
    ExpectRelative(c.stage->g, 0.1764, 1e-15);
    ExpectRelative(c.stage->k, 1 / (0.1764 * c.r + 1), 1e-15);
    EXPECT_EQ(c.stage->r, c.r);
    // For the input stage this also shows that RecomputeAll replaces the 5.0 that Initialise
    // leaves there.
    EXPECT_EQ(c.stage->cutoff, c.cutoff);
  }
}

TEST(HighPassDesign, CornerIsThreeDecibelsDown) {
  // Drive the input stage with a sine at its corner and measure the settled amplitude.
  HighPassStage stage;
  stage.Design(kRate, 7.162, 22222.13670649195);
  double peak = 0.0;
  // 88200 / 7.162 is just under 12315 and truncates to 12314 samples, close enough for counting
  // periods.
  const int period = static_cast<int>(kRate / 7.162);
  for (int n = 0; n < 40 * period; ++n) {
    const double y = stage.Step(std::sin(2 * std::numbers::pi * 7.162 * n / kRate));
    // The first 30 periods let the start-up transient die away; the peak is taken over the
    // remaining ones.
    if (n > 30 * period) peak = std::max(peak, std::fabs(y));
  }
  EXPECT_NEAR(20 * std::log10(peak), -3.0103, 0.01);
}

TEST(LevelTaper, MapsThePotPositionOntoTheAudioCurve) {
  struct Case {
    double position, tapered;
  };
  // Positions outside 0 to 1 are held at the ends. The middle value falls about 1.4e-11 short of
  // 0.095, and the tolerance of 1e-15 is tight enough to tell the two apart.
  const Case cases[] = {{0.0, 0.0}, {0.5, 0.094999999986225}, {1.0, 1.0}, {-0.5, 0.0}, {1.5, 1.0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(AudioTaper(c.position), c.tapered, 1e-15) << c.position;
  }
  ControlSlot level;
  level.curveTaper = true;
  level.Set(0.5);
  EXPECT_NE(level.value, 0.095);
  EXPECT_TRUE(level.changed);
}

TEST(ControlSlot, FlagsOnlyMovesAboveOneMillionth) {
  ControlSlot slot;
  slot.Set(0.5);
  EXPECT_TRUE(slot.TestAndClear());
  // A move of 9e-7 is stored but raises no flag, so the value can change without a redesign being
  // requested.
  slot.Set(0.5000009);
  EXPECT_FALSE(slot.changed);
  EXPECT_EQ(slot.value, 0.5000009);
  // This is 1.1e-6 from the stored value and 2e-6 from the last flagged one, above the threshold
  // either way.
  slot.Set(0.500002);
  EXPECT_TRUE(slot.TestAndClear());
  EXPECT_FALSE(slot.changed);
}

// Third-order filters leave the last entry of b and of a unused. The a0 stands apart because the
// filter keeps only its reciprocal, as norm.
struct FixedFilterCase {
  const char* name;
  int order;
  double b[5];
  double a0;
  double a[4];  // a1 … aN
};

TEST(FixedFilterDesign, CoefficientsAtTheModelRate) {
  const auto model = DesignedModel();
  const FixedFilterCase cases[] = {
      {"preFilter",
       4,
       {1.829312884e-12, -7.284348007e-12, 1.088206175e-11, -7.228279705e-12, 1.801253081e-12},
       2.107385671e-12,
       {-7.831657086e-12, 1.087328917e-11, -6.680970494e-12, 1.531953006e-12}},
      {"postFilterA",
       3,
       {2.690421314e-9, 2.754549200e-9, -2.562165543e-9, -2.626293429e-9},
       4.155189370e-7,
       {-1.103348173e-6, 1.021613281e-6, -3.334109371e-7}},
      {"postFilterB",
       3,
       {6.507705528e-12, -6.281905646e-12, -6.501875720e-12, 6.287735453e-12},
       9.323542017e-11,
       {-2.549049302e-10, 2.317210400e-10, -7.003987035e-11}},
  };
  // Generic because the filters' types differ with their order. The filter counts its feedback
  // coefficients from 1 and the reference array from 0, hence the k - 1.
  auto check = [](const auto& filter, const FixedFilterCase& c) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k <= c.order; ++k) ExpectRelative(filter.b(k), c.b[k]);
    for (int k = 1; k <= c.order; ++k) ExpectRelative(filter.a(k), c.a[k - 1]);
    ExpectRelative(1 / filter.norm, c.a0);
  };
  check(model->preFilter, cases[0]);
  check(model->postFilterA, cases[1]);
  check(model->postFilterB, cases[2]);
}

// The coefficients are not normalised to a0 = 1, so a0 has to be recovered from norm before the
// two polynomials can be divided.
template <int N>
double FilterDb(const DirectFormFilter<N>& f, double hz) {
  double b[N + 1];
  double a[N + 1];
  a[0] = 1 / f.norm;
  for (int k = 0; k <= N; ++k) b[k] = f.b(k);
  for (int k = 1; k <= N; ++k) a[k] = f.a(k);
  return MagnitudeDb(b, a, N, hz, kRate);
}

TEST(FixedFilterDesign, MagnitudeResponse) {
  const auto model = DesignedModel();
  struct Case {
    const char* name;
    double hz, db, tolerance;
  };
  // At Nyquist z⁻¹ is -1 and the gain is the ratio of the alternating sums. For preFilter both
  // come to 2.9025e-11, which gives 0 dB.
  const Case pre[] = {{"pre 100 Hz", 100, -10.1, 0.06},
                      {"pre notch", 716, -37.1, 0.1},
                      {"pre 5 kHz", 5000, -2.2, 0.06},
                      {"pre Nyquist", kRate / 2, 0.0, 1e-9}};
  for (const Case& c : pre)
    EXPECT_NEAR(FilterDb(model->preFilter, c.hz), c.db, c.tolerance) << c.name;
  // At DC the gain is the sum of b over the sum of a: 2.5651e-10 / 3.7311e-10 = 0.6875.
  const Case postA[] = {{"A DC", 0, 20 * std::log10(0.6875), 1e-9},
                        {"A 1 kHz", 1000, -14.4, 0.06},
                        {"A 10 kHz", 10000, -23.0, 0.06}};
  for (const Case& c : postA)
    EXPECT_NEAR(FilterDb(model->postFilterA, c.hz), c.db, c.tolerance) << c.name;
  const Case postB[] = {
      {"B DC", 0, 0.0, 1e-9}, {"B 500 Hz", 500, -10.7, 0.06}, {"B 10 kHz", 10000, -13.8, 0.06}};
  for (const Case& c : postB)
    EXPECT_NEAR(FilterDb(model->postFilterB, c.hz), c.db, c.tolerance) << c.name;
}

TEST(FixedFilterDesign, ClearedHistoryOutputsTheOffsetThroughB0) {
  auto model = DesignedModel();
  const double zero = 0.0;
  // Silence is enough to fill the histories, because the offsets added inside the stages keep them
  // away from zero.
  for (int i = 0; i < 100; ++i) model->ProcessSample(&zero);
  // A second RecomputeAll clears the fixed filters' histories, while the op-amp and high-pass
  // stages must carry on from where they were.
  model->RecomputeAll(kRate);
  for (int k = 0; k <= 4; ++k) {
    EXPECT_EQ(model->preFilter.x[k], 0.0);
    EXPECT_EQ(model->preFilter.y[k], 0.0);
  }
  for (int k = 0; k <= 3; ++k) {
    EXPECT_EQ(model->postFilterA.x[k], 0.0);
    EXPECT_EQ(model->postFilterB.y[k], 0.0);
  }
  EXPECT_NE(model->driveStage.sPole, 0.0);  // other stages keep their state
  EXPECT_NE(model->inputHighPass.hist, 0.0);
  DirectFormFilter<3>& f = model->postFilterA;
  // With an empty history only the b0 term remains, applied to the offset that Step adds to its
  // input. The grouping matters, as the comparison is exact.
  EXPECT_EQ(f.Step(0.0), f.norm * (f.b(0) * kEpsilon));
}

// One op-amp stage's reference coefficients at position 0.5.
struct OpAmpReference {
  double rLeg, gFeedback, gLeg, gPole, predInN, predPoleN, predFbN, predLegN, invDelta, outLimN,
      outFbN, outLegN, invR, negOutN, negFbN, invM, legNegN, legD;
};

// Coefficients are stored as a numerator N and a reciprocal D whose product is the working value.
// Several D fields hold the same reciprocal, so one reference number serves each group.
void ExpectStage(const OpAmpStage& s, const OpAmpReference& ref) {
  ExpectRelative(s.rLeg, ref.rLeg);
  ExpectRelative(s.gFeedback, ref.gFeedback);
  ExpectRelative(s.gLeg, ref.gLeg);
  ExpectRelative(s.gPole, ref.gPole);
  ExpectRelative(s.predInN, ref.predInN);
  ExpectRelative(s.predPoleN, ref.predPoleN);
  ExpectRelative(s.predFbN, ref.predFbN);
  ExpectRelative(s.predLegN, ref.predLegN);
  for (double d : {s.predInD, s.predPoleD, s.predFbD, s.predLegD}) ExpectRelative(d, ref.invDelta);
  ExpectRelative(s.outLimN, ref.outLimN);
  ExpectRelative(s.outFbN, ref.outFbN);
  ExpectRelative(s.outLegN, ref.outLegN);
  for (double d : {s.outLimD, s.outFbD, s.outLegD}) ExpectRelative(d, ref.invR);
  ExpectRelative(s.negOutN, ref.negOutN);
  ExpectRelative(s.negFbN, ref.negFbN);
  for (double d : {s.negLegD, s.negFbD, s.negOutD}) ExpectRelative(d, ref.invM);
  ExpectRelative(s.legNegN, ref.legNegN);
  ExpectRelative(s.legD, ref.legD);
  EXPECT_EQ(s.rFeedback, 330000.0);
}

TEST(OpAmpDesign, CoefficientsAtMidPosition) {
  const auto model = DesignedModel();
  const OpAmpReference presence = {
      53300,           3.8808e-05,   0.001764,        0.0017639999999999997, 379295798.4,
      2012226707.0,    6.2713992e12, -66276132800,    3.760300904e-09,       1894.043500768,
      58212,           1380.664,     5.272929488e-04, 1311.923500768,        -31356996,
      5.279709783e-04, 94.0212,      0.01052396728};
  // The drive stage's gLeg is 1e8 times the presence stage's. The entries that do not depend on
  // it, rLeg, gFeedback, gPole, predLegN and outLegN, are equal in both sets.
  const OpAmpReference drive = {
      53300,           3.8808e-05,     176400,          0.0017639999999999997, 3.765344704e16,
      1.997577407e17,  6.205399201e20, -66276132800,    3.800128713e-17,       188023686090.6,
      5.8212e12,       1380.664,       5.311598690e-12, 129811686090.6,        -3.102699600e15,
      5.318478862e-12, 9402120000,     1.063589914e-10};
  {
    SCOPED_TRACE("presenceStage");
    ExpectStage(model->presenceStage, presence);
  }
  {
    SCOPED_TRACE("driveStage");
    ExpectStage(model->driveStage, drive);
  }
}

TEST(OpAmpDesign, PotEndsAndLinearPrediction) {
  auto model = DesignedModel();
  OpAmpStage& s = model->presenceStage;
  // The leg resistance falls as the position rises: 3300 + (1 - position) · 100000, so 3300 at
  // 1.0, 53300 at 0.5 and 103300 at 0.0.
  s.DesignOpAmpStage(kRate, 1.0);
  EXPECT_EQ(s.rLeg, 3300.0);
  s.DesignOpAmpStage(kRate, 0.0);
  EXPECT_EQ(s.rLeg, 103300.0);
  EXPECT_EQ(s.predLegN, model->driveStage.predLegN);  // independent of position and cLeg
  EXPECT_EQ(s.outLegN, model->driveStage.outLegN);
  // With every history zero the prediction is predInN·vIn·predInD.
  struct Case {
    OpAmpStage* stage;
    double gain;
  };
  // Back to the middle position, for which the gains below hold. For the presence stage,
  // 379295798.4 · 3.760300904e-9 = 1.42627.
  s.DesignOpAmpStage(kRate, 0.5);
  for (const Case& c : {Case{&model->presenceStage, 1.42627}, Case{&model->driveStage, 1.43088}}) {
    EXPECT_NEAR(c.stage->predInN * c.stage->predInD, c.gain, 5e-6);
  }
}

TEST(OpAmpDesign, RedesignKeepsTheStateAndTheTable) {
  auto model = DesignedModel();
  const double sample = 0.3;
  // Running some signal first gives the state something to lose; on a fresh stage a redesign that
  // cleared it could go unnoticed.
  for (int i = 0; i < 50; ++i) model->ProcessSample(&sample);
  OpAmpStage& s = model->driveStage;
  // Entry 4000 stands in for the whole table, which a redesign must not alter.
  const double before[] = {s.sFeedback, s.sLeg, s.sPole, s.vOut, s.table.values[4000]};
  s.DesignOpAmpStage(kRate, 0.9);
  const double after[] = {s.sFeedback, s.sLeg, s.sPole, s.vOut, s.table.values[4000]};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(before[i], after[i]);
}

TEST(BlendDesign, PotEndsAndCouplingCapacitor) {
  BlendNetwork net;
  net.Design(kRate, 0.0, 0.25);
  EXPECT_EQ(net.rWet, 0.0);
  // The pot's 100000 is split between the two arms: position 0 puts it all in rDry, position 1 all
  // in rWet.
  EXPECT_EQ(net.rDry, 100000.0);
  EXPECT_EQ(net.level, 0.25);
  ExpectRelative(net.gCap, 2 * 4.7e-8 * kRate, 1e-15);
  net.Design(kRate, 1.0, 0.25);
  EXPECT_EQ(net.rDry, 0.0);
  // With rDry = 0 the mix node is the dry tap (to rounding), whatever u and hist hold.
  net.hist = 3e-4;
  for (double u : {-2.0, 0.0, 1.5}) {
    const double d = 0.123456789;
    // Step is called repeatedly without resetting hist, so the result must hold for whatever
    // history the previous call left.
    net.Step(u, d);
    EXPECT_NEAR(net.vMix, d, 4 * std::numeric_limits<double>::epsilon() * d);
  }
}

}  // namespace
