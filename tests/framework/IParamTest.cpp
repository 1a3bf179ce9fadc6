#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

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

// A switch's position names are for a host that lists them: the display string stays the
// parameter's own, a copy keeps them, a new definition starts without them.
TEST(IParam, PositionNamesLeaveTheDisplayAlone) {
  IParam q;
  q.InitInt("Quality", 0, 0, 1, "Quality");
  q.SetPositionText(0, "LO");
  q.SetPositionText(1, "HI");
  q.Set(1.0);
  EXPECT_EQ(q.DisplayString(), "1");
  EXPECT_STREQ(q.LabelForHost(), "Quality");
  const IParam copy = q;
  EXPECT_STREQ(copy.PositionText(0), "LO");
  EXPECT_STREQ(copy.PositionText(1), "HI");
  EXPECT_EQ(copy.PositionText(2), nullptr);
  q.InitInt("Quality", 0, 0, 1, "Quality");
  EXPECT_EQ(q.PositionText(0), nullptr);
}

// A unit field shows the label only where it is more than the name again.
TEST(IParam, UnitIsEmptyWhereTheLabelRepeatsTheName) {
  struct Case {
    const char* name;
    const char* label;
    const char* unit;
  };
  for (const Case& c : {Case{"Level", "Level", ""}, Case{"Gain", "dB", "dB"},
                        Case{"Bypass", "", ""}, Case{"Time", "Time ms", "Time ms"}}) {
    IParam p;
    p.InitDouble(c.name, 0.0, 0.0, 1.0, 0.01, c.label);
    EXPECT_STREQ(p.Unit(), c.unit) << c.name;
    EXPECT_STREQ(p.GetLabel(), c.label) << c.name;  // the VST 2.4 label is left as written
  }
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

// What a typed text reads as in the plug-in (ParseDecimal, leading number, else 0) and whether
// the whole text is one number (ReadDecimal, what the renderer accepts). Every text the whole
// reading accepts gives the plug-in the same value.
TEST(IParam, DecimalTextReadings) {
  using numtext::Reading;
  struct Case {
    const char* text;
    double leading;
    Reading whole;
  } const cases[] = {
      {"5", 5.0, Reading::kNumber},
      {" 5", 5.0, Reading::kNumber},
      {"5 ", 5.0, Reading::kNumber},
      {"\t+7.25\n", 7.25, Reading::kNumber},
      {".5", 0.5, Reading::kNumber},
      {"5.", 5.0, Reading::kNumber},
      {"1e1", 10.0, Reading::kNumber},
      {"-0", 0.0, Reading::kNumber},
      {"--5", 0.0, Reading::kNoNumber},
      {"+-5", 0.0, Reading::kNoNumber},
      {"- 5", 0.0, Reading::kNoNumber},
      {"0x5", 0.0, Reading::kNoNumber},
      {"0x1p3", 0.0, Reading::kNoNumber},
      {"inf", 0.0, Reading::kNoNumber},
      {"nan", 0.0, Reading::kNoNumber},
      {".", 0.0, Reading::kNoNumber},
      {"", 0.0, Reading::kNoNumber},
      {"7x", 7.0, Reading::kNoNumber},
      {"5 5", 5.0, Reading::kNoNumber},
      {"1e309", std::numeric_limits<double>::infinity(), Reading::kOutOfRange},
      {"-1e309", -std::numeric_limits<double>::infinity(), Reading::kOutOfRange},
      {"1e-400", 0.0, Reading::kOutOfRange},
  };
  for (const Case& c : cases) {
    const double leading = numtext::ParseDecimal(c.text);
    EXPECT_EQ(leading, c.leading) << '"' << c.text << '"';
    EXPECT_FALSE(std::signbit(leading) && leading == 0.0) << '"' << c.text << '"';
    double whole = -99.0;
    EXPECT_EQ(numtext::ReadDecimal(c.text, &whole), c.whole) << '"' << c.text << '"';
    if (c.whole != Reading::kNoNumber) {
      EXPECT_EQ(whole, leading) << '"' << c.text << '"';
    }
  }
}

TEST(IParam, ZeroShowsNoSign) {
  IParam knob;
  knob.InitDouble("Trim", 0.0, -1.0, 1.0, 0.001, "");
  double v = 1.0;
  EXPECT_TRUE(knob.TextToValue("-0", &v));
  knob.Set(v);
  EXPECT_EQ(knob.DisplayString(), "0.000");
  EXPECT_EQ(knob.DisplayString(-0.0004), "0.000");
  EXPECT_EQ(knob.DisplayString(-0.0005), "-0.001");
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
