// The pole-node saturation: the clamped cubic lookup on the measured curve.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "SaturationTable.h"

namespace {

// Each test gets its own table, built in SetUp before the first lookup. The tests compare Lookup
// with points on the curve, with the stored entries at both ends, and with the bounds of a fine
// sweep. The entries run from the highest output to the lowest: values[3] is the top end and
// values[7997] the value of the low clamp.
class SaturationTableTest : public ::testing::Test {
 protected:
  void SetUp() override { table->Build(); }
  std::unique_ptr<SaturationTable> table = std::make_unique<SaturationTable>();
};

TEST_F(SaturationTableTest, LookupFollowsTheCurve) {
  struct Case {
    double v, expected;
  };
  // The inputs ±4.0 lie beyond the clamps and give the end values. The curve is not odd: zero maps
  // to -0.000489.
  const Case cases[] = {{-4.0, -2.968107}, {-3.0, -2.923695}, {-1.0, -1.000582}, {0.0, -0.000489},
                        {1.0, 0.999604},   {3.0, 2.923162},   {4.0, 2.976274}};
  for (const Case& c : cases) EXPECT_NEAR(table->Lookup(c.v), c.expected, 6e-7) << c.v;
}

TEST_F(SaturationTableTest, ClampsHoldTheEndValues) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(table->Lookup(inf), table->values[3]);
  EXPECT_EQ(table->Lookup(1e300), table->values[3]);
  EXPECT_EQ(table->Lookup(-inf), table->values[7997]);
  // An input exactly at clampLow already counts as clamped; just above it the lookup lands on
  // entry 7998 instead.
  EXPECT_EQ(table->Lookup(table->clampLow), table->values[7997]);
  EXPECT_NEAR(table->values[3], 2.976274, 1e-12);
  EXPECT_NEAR(table->values[7997], -2.968107, 1e-12);
  // Continuous at the top; a 2e-6 step at the bottom.
  EXPECT_NEAR(table->Lookup(std::nextafter(table->clampHigh, 0.0) - 1e-15), table->values[3],
              1e-12);
  EXPECT_NEAR(table->Lookup(table->clampLow + 1e-12), table->values[7998], 1e-11);
  // Zero falls halfway between entries 4000 and 4001; the tolerance covers the cubic's distance
  // from their plain average.
  EXPECT_NEAR(table->Lookup(0.0), (table->values[4000] + table->values[4001]) / 2, 1e-6);
}

TEST_F(SaturationTableTest, NanStaysInsideTheTable) {
  const double result = table->Lookup(std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(std::isfinite(result));
  // A NaN has to come out as the low clamp's entry, since no meaningful table position can be
  // formed from it.
  EXPECT_EQ(result, table->values[table->clampLowIndex]);
}

TEST_F(SaturationTableTest, EveryInputStaysWithinTheCurvesEnds) {
  double lowest = 0.0;
  double highest = 0.0;
  // The sweep covers -5 to 5 in steps of 1e-4, so it passes both clamps.
  for (int i = -50000; i <= 50000; ++i) {
    const double y = table->Lookup(i * 1e-4);
    lowest = std::min(lowest, y);
    highest = std::max(highest, y);
  }
  EXPECT_GE(lowest, -2.9681090 - 1e-7);
  EXPECT_LE(highest, 2.9762741 + 1e-7);
  // Shows that the sweep really reached the top, which the upper bound alone would not.
  EXPECT_GT(highest, 2.976274 - 1e-9);
}

}  // namespace
