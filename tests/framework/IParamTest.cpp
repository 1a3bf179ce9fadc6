#include <gtest/gtest.h>

#include <clocale>

#include "IParam.h"

namespace {

IParam Knob() {
  IParam p;
  p.InitDouble("Level", 5.0, 0.0, 10.0, 0.001, "Level");
  return p;
}

TEST(IParam, PrecisionFollowsStep) {
  IParam knob = Knob();
  IParam q;
  q.InitInt("Quality", 0, 0, 1, "Quality");
  EXPECT_EQ(knob.GetPrecision(), 3);
  EXPECT_EQ(q.GetPrecision(), 0);
}

TEST(IParam, NormalisedMappingRoundsSteppedKindsAndLimits) {
  IParam q;
  q.InitInt("Quality", 0, 0, 1, "Quality");
  struct Case {
    double in;
    double plain;
  } cases[] = {{0.49, 0.0}, {0.5, 1.0}, {1.7, 1.0}, {-0.3, 0.0}};
  for (const auto& c : cases) {
    q.SetNormalized(c.in);
    EXPECT_EQ(q.Value(), c.plain) << c.in;
  }
  IParam knob = Knob();
  knob.SetNormalized(0.725);
  EXPECT_DOUBLE_EQ(knob.Value(), 7.25);
  knob.SetNormalized(-1.0);
  EXPECT_EQ(knob.Value(), 0.0);
  knob.Set(12.0);
  EXPECT_EQ(knob.GetNormalized(), 1.0);
}

TEST(IParam, DisplayStringsAndLabels) {
  IParam knob = Knob();
  knob.Set(7.25);
  EXPECT_EQ(knob.DisplayString(), "7.250");
  EXPECT_STREQ(knob.LabelForHost(), "Level");
  IParam bypass;
  bypass.InitBool("Bypass", false, "");
  EXPECT_EQ(bypass.DisplayString(), "off");
  bypass.Set(1.0);
  EXPECT_EQ(bypass.DisplayString(), "on");
  EXPECT_STREQ(bypass.LabelForHost(), "");
  IParam q;
  q.InitInt("Quality", 1, 0, 1, "Quality");
  EXPECT_EQ(q.DisplayString(), "1");
}

TEST(IParam, TextEntry) {
  IParam knob = Knob();
  double v = -1;
  EXPECT_TRUE(knob.TextToValue("7.25", &v));
  EXPECT_EQ(v, 7.25);
  EXPECT_TRUE(knob.TextToValue("hello", &v));
  EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(knob.TextToValue("  -3.5dB", &v));
  EXPECT_EQ(v, -3.5);
  IParam bypass;
  bypass.InitBool("Bypass", false, "");
  EXPECT_TRUE(bypass.TextToValue("on", &v));
  EXPECT_EQ(v, 1.0);
  EXPECT_FALSE(bypass.TextToValue("On", &v));
}

TEST(IParam, NumbersIgnoreTheProcessLocale) {
  const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  IParam knob = Knob();
  knob.Set(5.0);
  EXPECT_EQ(knob.DisplayString(), "5.000");
  double v = 0;
  EXPECT_TRUE(knob.TextToValue("7.25", &v));
  EXPECT_EQ(v, 7.25);
  if (set) std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
