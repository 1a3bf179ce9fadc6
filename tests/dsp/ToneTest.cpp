// The tone circuit's design and the tone filter's coefficient glide.
#include <cmath>
#include <memory>

#include "Bilinear.h"

#include "Response.h"
#include "ToneCircuit.h"
#include "ToneFilter.h"

using testing_support::AccumulatorMagnitudeDb;
using testing_support::ExpectRelative;
using testing_support::MagnitudeDb;

namespace {

// Checks the tone stage from the circuit's polynomials through to the running coefficients,
// largely against stored reference numbers. DesignTone fills aTarget and bTarget and sets update
// to Glide, and RunUpdate then does the moving. While the glide runs, RunUpdate brings aGlide and
// bGlide closer to the targets and writes a and b as ratios to the leading coefficient, until
// update becomes Nothing. The glide tests write the filter's fields directly, so that stepping
// starts from a known place.
constexpr double kRate = 88200.0;

// The settings have to be in place before DesignTone, which computes the targets from them. The
// caller owns the result and receives it with the glide armed but not yet stepped.
std::unique_ptr<ToneFilter> Designed(double low, double high, double rate = kRate) {
  auto tone = std::make_unique<ToneFilter>();
  tone->Initialise();
  tone->rate = rate;
  tone->low = low;
  tone->high = high;
  tone->DesignTone();
  return tone;
}

TEST(ToneDesign, AnalogueTransferFunctionAtMidSettings) {
  double d[7];
  double n[7];
  ToneCircuitPolynomials(MakeToneComponents(0.5, 0.5), d, n);
  const double dRef[7] = {1070000.3,      11369.99149,     26.95863916,   0.02068253698,
                          6.037347142e-6, 5.384522399e-10, 3.39013599e-16};
  const double nRef[7] = {
      0.0, -6000.03, -18.89618918, -0.01637643859, -5.262057893e-6, -5.239412458e-10, 0.0};
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    ExpectRelative(d[k], dRef[k]);
    // A relative tolerance around zero has no width, so the numerator's two zero ends are compared
    // exactly.
    if (nRef[k] == 0.0) {
      EXPECT_EQ(n[k], 0.0);
    } else {
      ExpectRelative(n[k], nRef[k]);
    }
  }
}

TEST(ToneDesign, TargetsAtTheModelRate) {
  struct Case {
    double low, high;
    double a[7], b[7];
  };
  const Case cases[] = {
      {0.5,
       0.5,
       {2.297139798e-13, -9.364396303e-13, 1.289094601e-12, -3.842751300e-13, -6.630267566e-13,
        6.264149095e-13, -1.614819731e-13},
       {-2.011070263e-13, 7.820112812e-13, -9.390634731e-13, -4.328608454e-14, 9.607115113e-13,
        -7.387251967e-13, 1.794589881e-13}},
      {0.2,
       0.9,
       {5.562290880e-14, -2.244229145e-13, 3.086885732e-13, -1.016919984e-13, -1.371417823e-13,
        1.329825576e-13, -3.403734426e-14},
       {-1.180223490e-13, 4.565845137e-13, -5.442051577e-13, -2.980045975e-14, 5.591087765e-13,
        -4.267840540e-13, 1.031187301e-13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "low " << c.low << " high " << c.high);
    // The circuit's bilinear image in z⁻¹ …
    double d[7], n[7], az[7], bz[7];
    ToneCircuitPolynomials(MakeToneComponents(c.low, c.high), d, n);
    BilinearPolynomial(d, 6, 1 / kRate, az);
    BilinearPolynomial(n, 6, 1 / kRate, bz);
    for (int k = 0; k < 7; ++k) {
      ExpectRelative(az[k], c.a[k]);
      ExpectRelative(bz[k], c.b[k]);
    }
    // … is the filter the targets describe in r, scaled alike: the same leading coefficient
    // and the same response.
    const auto tone = Designed(c.low, c.high);
    // Only index 0 can be compared directly, because the other targets are coefficients in r while
    // c.a is in z⁻¹. The responses below cover the rest.
    ExpectRelative(tone->aTarget[0], c.a[0]);
    for (double hz : {20.0, 100.0, 1000.0, 10000.0, 40000.0}) {
      EXPECT_NEAR(AccumulatorMagnitudeDb(tone->bTarget, tone->aTarget, 6, hz, kRate),
                  MagnitudeDb(bz, az, 6, hz, kRate), 1e-5)
          << hz << " Hz";
    }
    EXPECT_EQ(tone->update, ToneUpdate::Glide);
  }
}

TEST(ToneDesign, MagnitudeOfTheDesignedFilter) {
  struct Case {
    double low, high, db100, db1k, db8k;
  };
  // Each control should act mainly at its own end: raising low from 0.5 to 1.0 lifts 100 Hz by
  // 9.22 dB, from -2.52 to 6.70, but 8 kHz by only 0.03 dB.
  const Case cases[] = {{0.5, 0.5, -2.52, -0.87, -0.20},
                        {1.0, 0.5, 6.70, 0.74, -0.17},
                        {0.0, 0.5, -14.11, -2.12, -0.21},
                        {0.5, 1.0, -3.12, 3.80, 17.22},
                        {0.5, 0.0, -1.83, -6.18, -18.11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "low " << c.low << " high " << c.high);
    const auto tone = Designed(c.low, c.high);
    const double* b = tone->bTarget;
    const double* a = tone->aTarget;
    // The references are rounded to two decimals, which accounts for up to 0.005 dB of the 0.006
    // allowed.
    EXPECT_NEAR(AccumulatorMagnitudeDb(b, a, 6, 100, kRate), c.db100, 0.006);
    EXPECT_NEAR(AccumulatorMagnitudeDb(b, a, 6, 1000, kRate), c.db1k, 0.006);
    EXPECT_NEAR(AccumulatorMagnitudeDb(b, a, 6, 8000, kRate), c.db8k, 0.006);
    EXPECT_GT(tone->aTarget[0], 0.0);
  }
}

TEST(ToneGlide, FromZeroArrivesAfterItsTimeConstantsAtAnyRate) {
  for (double rate : {88200.0, 768000.0}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    auto tone = Designed(0.5, 0.5, rate);
    // Starting from zero, every coefficient has covered the same fraction of its way after any
    // number of steps. That fraction cancels in the division by the leading coefficient, which is
    // why the ratios are right from step one.
    for (int k = 0; k < 7; ++k) {
      tone->aGlide[k] = 0.0;
      tone->bGlide[k] = 0.0;
    }
    int steps = 0;
    // The step limit turns a glide that never arrives into a failure instead of an endless loop.
    while (tone->update == ToneUpdate::Glide && steps < 1000000) {
      ++steps;
      tone->RunUpdate();
      if (steps == 1) {
        // The first step already gives the targets' ratios.
        for (int k = 1; k < 7; ++k)
          ExpectRelative(tone->a[k], tone->aTarget[k] / tone->aTarget[0], 1e-14);
      }
    }
    // Index 3 of both vectors has come within kArrived of the leading coefficient: the
    // remaining fraction (1 − g)^n of the larger of them. One step more switches it off.
    const double g = tone->glideRate;
    const double far = std::max(std::fabs(tone->aTarget[3]), std::fabs(tone->bTarget[3]));
    const double expected =
        std::ceil(std::log(ToneFilter::kArrived * tone->aTarget[0] / far) / std::log(1 - g)) + 1;
    EXPECT_NEAR(steps, expected, 1.0);
    // A matter of milliseconds at every rate: a few time constants of 5 ms.
    EXPECT_GT(steps / rate, 0.02);
    EXPECT_LT(steps / rate, 0.1);
  }
}

TEST(ToneGlide, ArmingAtTheTargetsEndsWithoutAChange) {
  auto tone = Designed(0.5, 0.5);
  for (int i = 0; i < 100000 && tone->update == ToneUpdate::Glide; ++i) tone->RunUpdate();
  ASSERT_EQ(tone->update, ToneUpdate::Nothing);
  for (int k = 0; k < 7; ++k) {
    // The finished glide may stop slightly short of the targets, so the remainder is removed here
    // by hand.
    tone->aGlide[k] = tone->aTarget[k];
    tone->bGlide[k] = tone->bTarget[k];
  }
  double before[7];
  for (int k = 0; k < 7; ++k) before[k] = tone->b[k];
  tone->DesignTone();
  ASSERT_EQ(tone->update, ToneUpdate::Glide);
  tone->RunUpdate();
  EXPECT_EQ(tone->update, ToneUpdate::Nothing);
  // Exact equality means the step that ends the glide leaves b as it was.
  for (int k = 0; k < 7; ++k) EXPECT_EQ(tone->b[k], before[k]);
}

TEST(ToneGlide, OnlyIndexThreeDecidesArrival) {
  auto tone = Designed(0.5, 0.5);
  for (int k = 0; k < 7; ++k) {
    tone->aGlide[k] = tone->aTarget[k];
    tone->bGlide[k] = tone->bTarget[k];
  }
  tone->aGlide[0] = 2 * tone->aTarget[0];
  tone->RunUpdate();
  EXPECT_EQ(tone->update, ToneUpdate::Nothing);
  // Ending the glide does not snap the remaining coefficients onto their targets: index 0 stays at
  // twice its target.
  EXPECT_EQ(tone->aGlide[0], 2 * tone->aTarget[0]);
}

TEST(ToneFilterStep, FirstOutputOfSilenceIsTheOffsetThroughB0) {
  auto tone = Designed(0.5, 0.5);
  tone->RunUpdate();
  for (double& s : tone->z) s = 0.0;
  // With the state cleared, only b[0] carries the input, so the offset appears once scaled by b[0]
  // and once unscaled.
  EXPECT_EQ(tone->Step(0.0), tone->b[0] * kEpsilon + kEpsilon);
}

TEST(ToneDesign, PotEndsStayFinite) {
  for (double high : {0.0, 1.0}) {
    for (double low : {0.0, 1.0}) {
      const auto tone = Designed(low, high);
      for (int k = 0; k < 7; ++k) {
        EXPECT_TRUE(std::isfinite(tone->aTarget[k]));
        EXPECT_TRUE(std::isfinite(tone->bTarget[k]));
      }
      // The running coefficients are divided by this value, so it must not reach zero at any of
      // the four corners.
      EXPECT_GT(tone->aTarget[0], 0.0);
    }
  }
}

}  // namespace
