// The nine parameters as a host sees them: values, names, labels, display strings, text entry
// and the vendor extension calls.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "TestHost.h"

using testhost::Plugin;

namespace {

// Expected parameter names, indexed by the number a host passes. The labels repeat them except at
// 7, where the label is empty, so the first test keeps a label list of its own.
constexpr const char* kNames[9] = {"Input",    "Level", "Drive",  "Low",    "High",
                                   "Presence", "Blend", "Bypass", "Quality"};

}  // namespace

TEST(VstParameters, DefaultsNamesLabelsDisplays) {
  Plugin plug;
  plug.Start();
  // Normalised defaults, shown below in plain units: 0.5 reads "5.000" on a 0 to 10 control but
  // "1.000" on Input, which runs from 0 to 2. 0.5 and 0 are exact in binary, so the check can ask
  // for equality.
  const float normalized[9] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
  const char* labels[9] = {"Input",    "Level", "Drive", "Low",    "High",
                           "Presence", "Blend", "",      "Quality"};
  const char* displays[9] = {"1.000", "5.000", "5.000", "5.000", "5.000",
                             "5.000", "0.000", "off",   "0"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(plug.Get(i), normalized[i]) << i;
    EXPECT_EQ(plug.Text(vst::effGetParamName, i), kNames[i]);
    EXPECT_EQ(plug.Label(i), labels[i]) << i;
    EXPECT_EQ(plug.Display(i), displays[i]) << i;
    EXPECT_EQ(plug.Dispatch(vst::effCanBeAutomated, i), 1);
  }
}

TEST(VstParameters, SetParameterRoundsLimitsAndShows) {
  // The value goes in normalised and is limited to 0..1 before it shows: 1.5 on Level reads back
  // as 1.0 and "10.000". The two switches snap at one half, and Get returns the snapped value:
  // 0.49 comes back as 0, 0.5 as 1.
  struct Case {
    int idx;
    float value;
    const char* display;
    const char* label;
    float normalized;
  } const cases[] = {
      {8, 0.49f, "0", "Quality", 0.0f},     {8, 0.5f, "1", "Quality", 1.0f},
      {7, 0.49f, "off", "", 0.0f},          {7, 0.5f, "on", "", 1.0f},
      {0, 1.0f, "2.000", "Input", 1.0f},    {0, -0.5f, "0.000", "Input", 0.0f},
      {1, 1.5f, "10.000", "Level", 1.0f},   {1, 0.725f, "7.250", "Level", 0.725f},
      {5, 0.1f, "1.000", "Presence", 0.1f},
  };
  Plugin plug;
  plug.Start();
  for (const Case& c : cases) {
    plug.Set(c.idx, c.value);
    EXPECT_EQ(plug.Display(c.idx), c.display) << c.idx << " at " << c.value;
    EXPECT_EQ(plug.Label(c.idx), c.label) << c.idx << " at " << c.value;
    EXPECT_FLOAT_EQ(plug.Get(c.idx), c.normalized) << c.idx << " at " << c.value;
  }
}

TEST(VstParameters, TextEntry) {
  // The rows run in order on one instance, so a refused row expects what the last accepted row for
  // that parameter left: "abc" still shows the 3.142 set by "3.14159". Text is in plain units, so
  // "7.25" becomes 0.725.
  struct Case {
    int idx;
    const char* text;
    // 1 when the text was taken, 0 when refused. A number outside the range counts as taken and is
    // limited: "-4" answers 1 and leaves 0.
    intptr_t answer;
    const char* display;
    float normalized;
  } const cases[] = {
      {1, "12", 1, "10.000", 1.0f},
      {1, "7.25", 1, "7.250", 0.725f},
      // More decimals than the step: kept in the value, the display still shows three.
      {1, "3.14159", 1, "3.142", 0.314159f},
      // Text that is no number is refused and changes nothing (one sign only, decimal only).
      {1, "abc", 0, "3.142", 0.314159f},
      {1, "", 0, "3.142", 0.314159f},
      {1, "hello world", 0, "3.142", 0.314159f},
      {1, "LO", 0, "3.142", 0.314159f},
      {1, "-4", 1, "0.000", 0.0f},
      {2, "--5", 0, "5.000", 0.5f},
      {2, "0x5", 0, "5.000", 0.5f},
      {2, "inf", 0, "5.000", 0.5f},
      {2, "nan", 0, "5.000", 0.5f},
      {2, " 7.5 Drive", 1, "7.500", 0.75f},  // a unit after the number
      {2, " 5 ", 1, "5.000", 0.5f},
      {2, "1e309", 1, "10.000", 1.0f},  // beyond a double: huge, so the maximum
      {7, "on", 1, "on", 1.0f},
      {7, "On", 0, "on", 1.0f},
      {7, "off", 1, "off", 0.0f},
      // A switch between its steps is the step it runs as: any non-zero Quality is HI.
      {8, "0.4", 1, "1", 1.0f},
      {8, "0", 1, "0", 0.0f},
      {8, "1e-9", 1, "1", 1.0f},
      {8, "-0.4", 1, "0", 0.0f},
      // The panel's names of its positions are taken too; the display stays the number.
      {8, "HI", 1, "1", 1.0f},
      {8, "LO", 1, "0", 0.0f},
      {8, "abc", 0, "0", 0.0f},
  };
  Plugin plug;
  plug.Start();
  for (const Case& c : cases) {
    EXPECT_EQ(plug.Dispatch(vst::effString2Parameter, c.idx, 0, const_cast<char*>(c.text)),
              c.answer)
        << c.text;
    EXPECT_EQ(plug.Display(c.idx), c.display) << c.text;
    EXPECT_FLOAT_EQ(plug.Get(c.idx), c.normalized) << c.text;
  }
  // A null text pointer answers 1 yet changes no value, unlike the empty string above, which
  // answers 0.
  const auto before = plug.Values();
  EXPECT_EQ(plug.Dispatch(vst::effString2Parameter, 1, 0, nullptr), 1);
  EXPECT_EQ(plug.Values(), before);
}

TEST(VstParameters, IndexOutsideTheListChangesNothing) {
  Plugin plug;
  plug.Start();
  // Moves one value off its default, so that a reset to defaults would also show in the comparison
  // at the end.
  plug.Set(2, 0.3f);
  const auto before = plug.Values();
  // Just below the list, the first index past it, and one far outside.
  for (int idx : {-1, 9, 1000}) {
    EXPECT_EQ(plug.Get(idx), 0.0f);
    plug.Set(idx, 0.9f);
    for (vst::int32 op : {vst::effGetParamName, vst::effGetParamLabel, vst::effGetParamDisplay}) {
      // Both start at -1 so that the zeros checked below must come from the call.
      intptr_t result = -1;
      int written = -1;
      plug.Text(op, idx, 0, &result, &written);
      EXPECT_EQ(result, 0);
      EXPECT_EQ(written, 0) << "op " << op << " wrote into the host's buffer";
    }
    EXPECT_EQ(plug.Dispatch(vst::effString2Parameter, idx, 0, const_cast<char*>("1")), 0);
    // This query answers 1 even for an index that names no parameter.
    EXPECT_EQ(plug.Dispatch(vst::effCanBeAutomated, idx), 1);
  }
  EXPECT_EQ(plug.Values(), before);
}

TEST(VstParameters, StringsFitTheBuffersHostsGive) {
  Plugin plug;
  int written = 0;
  EXPECT_EQ(plug.Text(vst::effGetParamName, 5, 0, nullptr, &written), "Presence");
  // Eight letters and the terminator.
  EXPECT_EQ(written, 9);
  // A display of an extreme value from the vendor call is cut, and always terminated.
  intptr_t result = 0;
  // The vendor call carries the inner opcode as index, the parameter as value and the normalised
  // setting as the float. On Level 1e30 stands for about 1e31, which with three decimals would
  // take 36 characters; 31 and the terminator arrive.
  const std::string huge =
      plug.Text(vst::effVendorSpecific, vst::effGetParamDisplay, 1, &result, &written, 1e30f);
  EXPECT_EQ(result, 0xbeef);
  EXPECT_EQ(huge.size(), 31u);
  EXPECT_EQ(written, 32);
}

TEST(VstParameters, CockosExtensionCalls) {
  Plugin plug;
  struct Display {
    intptr_t param;
    // Normalised, as in setParameter: 0.25 on Input is 0.25 * 2, shown as "0.500", and 0.3 on
    // Quality rounds to "0".
    float x;
    const char* text;
  } const displays[] = {
      {1, 0.725f, "7.250"},
      {0, 0.25f, "0.500"},
      {7, 1.0f, "on"},
      {8, 0.3f, "0"},
  };
  for (const Display& d : displays) {
    intptr_t result = 0;
    EXPECT_EQ(
        plug.Text(vst::effVendorSpecific, vst::effGetParamDisplay, d.param, &result, nullptr, d.x),
        d.text);
    EXPECT_EQ(result, 0xbeef);
  }
  // The display query leaves the parameter as it was.
  EXPECT_EQ(plug.Display(1), "5.000");
  // An unknown parameter still gets the 0xbeef answer here, so only the untouched buffer tells it
  // apart. Without a buffer the answer is 0.
  int written = -1;
  intptr_t result = 0;
  plug.Text(vst::effVendorSpecific, vst::effGetParamDisplay, 42, &result, &written, 0.5f);
  EXPECT_EQ(result, 0xbeef);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(plug.Dispatch(vst::effVendorSpecific, vst::effGetParamDisplay, 1, nullptr, 0.5f), 0);

  // Only the switches, 7 and 8, answer 0xbeef. The tenth entry asks for index 9, one past the
  // list.
  const intptr_t usesIntStep[10] = {0, 0, 0, 0, 0, 0, 0, 0xbeef, 0xbeef, 0};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(plug.Dispatch(vst::effVendorSpecific, 8, i), usesIntStep[i]) << i;
  }
  EXPECT_EQ(plug.Dispatch(vst::effVendorSpecific, 3, 1), 0);
}

TEST(VstParameters, DecimalPointUnderAGermanLocale) {
  // The numeric locale belongs to the whole process; setlocale answers null and leaves it alone
  // when the name is not installed.
  const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
#if defined(_WIN32)
  if (!german) german = std::setlocale(LC_NUMERIC, "German_Germany.1252");
#else
  if (!german) {
    // Not generated on this machine: build it into the test's own folder.
    const std::string dir = std::string(VD_TEST_BINARY_DIR) + "/locale";
    const std::string cmd = "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir +
                            "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
      // glibc looks for locales in LOCPATH, so it has to be set before the second attempt.
      setenv("LOCPATH", dir.c_str(), 1);
      german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
  }
#endif
  if (!german) GTEST_SKIP() << "no German locale available";
  // Without a comma in force the checks below would pass without testing anything.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  Plugin plug;
  plug.Start();
  EXPECT_EQ(plug.Display(1), "5.000");
  // A parser that followed the locale would stop at the point and read 7, and the display would
  // then be "7.000".
  EXPECT_EQ(plug.Dispatch(vst::effString2Parameter, 1, 0, const_cast<char*>("7.25")), 1);
  EXPECT_EQ(plug.Display(1), "7.250");
  EXPECT_FLOAT_EQ(plug.Get(1), 0.725f);
  // Puts the default back, since the setting would carry over to later tests in this process.
  std::setlocale(LC_NUMERIC, "C");
}
