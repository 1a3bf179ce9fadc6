// The measured saturation curve: its rows, its resolution and the shape of its three regions.
#include <gtest/gtest.h>

#include <cmath>

#include "SaturationCurve.h"

namespace {

// Whole microvolts from ground; exact, because every entry has six decimals.
long long Microvolts(int i) { return std::llround(kSaturationCurve[i] * 1e6); }

// Drop from entry i to entry i + 1, in microvolts.
long long Drop(int i) { return Microvolts(i) - Microvolts(i + 1); }

TEST(SaturationCurve, MeasuredRows) {
  struct Row {
    int index;
    double volts;
  } rows[] = {{0, 7.476274},    {183, 7.476274},  {184, 7.476273},  {300, 7.475353},
              {500, 7.470361},  {700, 7.4606},    {900, 7.441729},  {1000, 7.423193},
              {1100, 7.38345},  {1200, 7.299285}, {1300, 7.199911}, {2000, 6.499947},
              {3000, 5.499979}, {4000, 4.500011}, {4001, 4.499011}, {5000, 3.500043},
              {6000, 2.500074}, {6700, 1.80011},  {6800, 1.700726}, {6900, 1.616419},
              {7000, 1.576525}, {7200, 1.548841}, {7500, 1.537613}, {7997, 1.531893},
              {7998, 1.531891}, {8000, 1.531887}};
  for (const Row& r : rows) EXPECT_EQ(kSaturationCurve[r.index], r.volts) << "index " << r.index;
}

TEST(SaturationCurve, EveryEntryHasSixDecimals) {
  for (int i = 0; i < kSaturationCurvePoints; ++i) {
    // A six-decimal literal and the quotient of its microvolts are the same correctly rounded
    // double; anything finer than a microvolt breaks the equality.
    ASSERT_EQ(kSaturationCurve[i], static_cast<double>(Microvolts(i)) / 1e6) << "index " << i;
  }
}

TEST(SaturationCurve, NeverRisesAndHoldsTheFlatTopTo183) {
  for (int i = 0; i + 1 < kSaturationCurvePoints; ++i) ASSERT_GE(Drop(i), 0) << "index " << i;
  for (int i = 0; i <= 183; ++i) ASSERT_EQ(Microvolts(i), 7476274) << "index " << i;
  EXPECT_LT(Microvolts(184), 7476274);
}

TEST(SaturationCurve, UnitSlopeMiddleRidesJustOffTheLine) {
  // 8.5 - i/1000 V, with an offset that grows by about 32 nV per index (slope 0.999968).
  auto offset = [](int i) { return Microvolts(i) - (8500000 - 1000LL * i); };
  for (int i = 1300; i <= 6700; ++i) {
    ASSERT_LE(std::llabs(offset(i)), 110) << "index " << i;
    if (i < 6700) {
      ASSERT_LE(std::llabs(Drop(i) - 1000), 1) << "index " << i;
    }
  }
  EXPECT_NEAR(static_cast<double>(offset(6000) - offset(2000)), 127.0, 1.0);
}

TEST(SaturationCurve, KneesBendOneWay) {
  // The drop per index only grows from the flat top into the middle and only shrinks after it;
  // rounding to whole microvolts may wobble it by one.
  for (int i = 184; i + 1 < 1300; ++i) ASSERT_GE(Drop(i + 1), Drop(i) - 1) << "index " << i;
  for (int i = 6700; i + 1 < 8000; ++i) ASSERT_LE(Drop(i + 1), Drop(i) + 1) << "index " << i;
  EXPECT_GT(Drop(1000), 200);  // steep by the upper knee's middle
  EXPECT_LT(Drop(7200), 100);  // well into the lower limit
}

TEST(SaturationCurve, LowerEndKeepsFalling) {
  for (int i = 7900; i < 8000; ++i) {
    ASSERT_GE(Drop(i), 2) << "index " << i;
    ASSERT_LE(Drop(i), 3) << "index " << i;
  }
}

}  // namespace
