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
  // On a 0 to 1 integer range the input only needs rounding: 0.49 falls to 0 and 0.5 goes up to 1.
  // Inputs beyond the range, 1.7 and -0.3, end at the nearer limit.
  for (const auto& c : cases) {
    q.SetNormalized(c.in);
    EXPECT_EQ(q.Value(), c.plain) << c.in;
  }
  IParam knob = Knob();
  knob.SetNormalized(0.725);
  EXPECT_DOUBLE_EQ(knob.Value(), 7.25);
  knob.SetNormalized(-1.0);
  EXPECT_EQ(knob.Value(), 0.0);
  // Set limits as well: 12 is stored as 10, so it reads back as 1.0 and not 1.2.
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

// Typed text as every format's text entry reads it: a parameter's own texts, else the number
// the text begins with (a unit or blanks after it are ignored); anything else is refused and
// leaves the value where it was.
TEST(IParam, TextEntry) {
  IParam knob = Knob();
  IParam bypass;
  bypass.InitBool("Bypass", false, "");
  IParam quality;
  quality.InitInt("Quality", 0, 0, 1, "Quality");
  quality.SetPositionText(0, "LO");
  quality.SetPositionText(1, "HI");
  constexpr double kRefused = -99.0;
  struct Case {
    const IParam* param;
    const char* text;
    double value;  // kRefused: the text is refused
  } const cases[] = {
      {&knob, "7.25", 7.25},
      {&knob, "7.5", 7.5},
      {&knob, " 7.5 dB", 7.5},
      {&knob, "  -3.5dB", -3.5},
      {&knob, "5 5", 5.0},
      {&knob, "1e309", std::numeric_limits<double>::infinity()},  // huge: the owner limits it
      {&knob, "", kRefused},
      {&knob, "   ", kRefused},
      {&knob, "abc", kRefused},
      {&knob, "nan", kRefused},
      {&knob, "inf", kRefused},
      {&knob, "--5", kRefused},
      {&knob, "0x5", kRefused},
      {&knob, "hello world", kRefused},
      {&knob, "LO", kRefused},  // a switch's name is no number
      {&bypass, "on", 1.0},
      {&bypass, "off", 0.0},
      {&bypass, "On", kRefused},
      {&bypass, "1", kRefused},  // shown by its texts, it takes only those
      {&quality, "HI", 1.0},
      {&quality, "LO", 0.0},
      {&quality, "1", 1.0},
      {&quality, "hi", kRefused},
      {&quality, "abc", kRefused},
  };
  for (const Case& c : cases) {
    double v = kRefused;
    EXPECT_EQ(c.param->TextToValue(c.text, &v), c.value != kRefused) << '"' << c.text << '"';
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
  }
  double v = kRefused;
  EXPECT_FALSE(knob.TextToValue(nullptr, &v));
  EXPECT_FALSE(knob.TextToValue("5", nullptr));
}

// A host that lists a switch's steps shows their names; the display strings (what VST 2.4 and
// CLAP hosts show) stay the parameter's own.
TEST(IParam, NamedStepsAreWhatAListingHostShows) {
  IParam quality;
  quality.InitInt("Quality", 0, 0, 1, "Quality");
  IParam bypass;
  bypass.InitBool("Bypass", false, "");
  IParam knob = Knob();
  EXPECT_FALSE(quality.NamesItsSteps());
  EXPECT_TRUE(bypass.NamesItsSteps());
  EXPECT_FALSE(knob.NamesItsSteps());
  quality.SetPositionText(0, "LO");
  quality.SetPositionText(1, "HI");
  EXPECT_TRUE(quality.NamesItsSteps());
  EXPECT_EQ(quality.ListString(0.0), "LO");
  EXPECT_EQ(quality.ListString(1.0), "HI");
  EXPECT_EQ(quality.DisplayString(1.0), "1");
  EXPECT_EQ(bypass.ListString(1.0), "on");
  EXPECT_EQ(knob.ListString(7.25), "7.250");
  const IParam copy = quality;
  EXPECT_EQ(copy.ListString(1.0), "HI");
}

// What a typed text reads as in the plug-in (ReadLeadingDecimal: the number it begins with, a
// unit after it ignored, else none) and whether the whole text is one number (ReadDecimal, what
// the renderer accepts). Every text the whole reading accepts gives the plug-in the same value.
TEST(IParam, DecimalTextReadings) {
  using numtext::Reading;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    Reading leading;
    double value;  // what the leading reading gives, when it gives a number
    Reading whole;
  } const cases[] = {
      {"5", Reading::kNumber, 5.0, Reading::kNumber},
      {" 5", Reading::kNumber, 5.0, Reading::kNumber},
      {"5 ", Reading::kNumber, 5.0, Reading::kNumber},
      {"\t+7.25\n", Reading::kNumber, 7.25, Reading::kNumber},
      {".5", Reading::kNumber, 0.5, Reading::kNumber},
      {"5.", Reading::kNumber, 5.0, Reading::kNumber},
      {"1e1", Reading::kNumber, 10.0, Reading::kNumber},
      {"-0", Reading::kNumber, 0.0, Reading::kNumber},
      {"7x", Reading::kNumber, 7.0, Reading::kNoNumber},
      {"5 5", Reading::kNumber, 5.0, Reading::kNoNumber},
      {"7.5 dB", Reading::kNumber, 7.5, Reading::kNoNumber},
      {"--5", Reading::kNoNumber, 0.0, Reading::kNoNumber},
      {"+-5", Reading::kNoNumber, 0.0, Reading::kNoNumber},
      {"- 5", Reading::kNoNumber, 0.0, Reading::kNoNumber},
      {"0x5", Reading::kNoNumber, 0.0, Reading::kNoNumber},
      {"-0X5", Reading::kNoNumber, 0.0, Reading::kNoNumber},
      {"0x1p3", Reading::kNoNumber, 0.0, Reading::kNoNumber},
      {"inf", Reading::kNoNumber, 0.0, Reading::kNoNumber},
      {"nan", Reading::kNoNumber, 0.0, Reading::kNoNumber},
      {".", Reading::kNoNumber, 0.0, Reading::kNoNumber},
      {"", Reading::kNoNumber, 0.0, Reading::kNoNumber},
      {"1e309", Reading::kOutOfRange, inf, Reading::kOutOfRange},
      {"-1e309", Reading::kOutOfRange, -inf, Reading::kOutOfRange},
      {"1e-400", Reading::kOutOfRange, 0.0, Reading::kOutOfRange},
  };
  for (const Case& c : cases) {
    double leading = -99.0;
    EXPECT_EQ(numtext::ReadLeadingDecimal(c.text, &leading), c.leading) << '"' << c.text << '"';
    EXPECT_EQ(leading, c.leading == Reading::kNoNumber ? -99.0 : c.value) << '"' << c.text << '"';
    EXPECT_FALSE(std::signbit(leading) && leading == 0.0) << '"' << c.text << '"';
    double whole = -99.0;
    EXPECT_EQ(numtext::ReadDecimal(c.text, &whole), c.whole) << '"' << c.text << '"';
    if (c.whole != Reading::kNoNumber) {
      EXPECT_EQ(whole, leading) << '"' << c.text << '"';
    }
  }
  EXPECT_EQ(numtext::ReadLeadingDecimal(nullptr, nullptr), Reading::kNoNumber);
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
  // German writes a decimal comma. Where this locale is not installed the call returns null and
  // the checks run in the locale already set.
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
