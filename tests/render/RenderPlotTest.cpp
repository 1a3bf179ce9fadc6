// The plots: the response plot's rate, fixed axis, off-axis marks and silent settings, and the
// transfer plot read back against sines rendered through the same settings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RenderFixture.h"

namespace {

using namespace render_test;

class PlotTest : public RenderWithPlugin {
 protected:
  // The output level of a sine rendered as a file: RMS over the last second, as dBFS of a sine.
  double RenderedSineLevel(const std::vector<std::string>& settings, double levelDb) {
    std::vector<double> sine(72000);
    const double amplitude = std::pow(10.0, levelDb / 20.0);
    for (std::size_t i = 0; i < sine.size(); ++i)
      sine[i] = amplitude * std::sin(2 * M_PI * 55.0 * double(i) / 48000.0);
    WriteAudio(P("sine.wav"), sine, 1, 48000, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
    std::vector<std::string> args = {P("sine.wav"), P("out.wav"), "--mono", "-y"};
    args.insert(args.end(), settings.begin(), settings.end());
    EXPECT_EQ(Run(args).code, 0);
    const Audio out = ReadAudio(P("out.wav"));
    double sum = 0;
    for (std::size_t i = 24000; i < out.samples.size(); ++i) sum += out.samples[i] * out.samples[i];
    return 20.0 * std::log10(std::sqrt(2.0 * sum / 48000.0));
  }
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(RenderTest, ResponsePlotAxisRateAndSilence) {
  // The test effect at Level 10 is +6 dB: inside the default axis, above a -24:0 one.
  ASSERT_EQ(
      Run({"--response", P("a.svg"), "--level", "10", "--low", "0", "--plugin", VD_DUMMY_PLUGIN})
          .code,
      0);
  ASSERT_EQ(Run({"--response", P("b.svg"), "--level", "10", "--low", "0", "--range-db", "-24:0",
                 "--rate", "44100", "--plugin", VD_DUMMY_PLUGIN})
                .code,
            0);
  const std::string a = Slurp(P("a.svg")), b = Slurp(P("b.svg"));
  EXPECT_NE(a.find("class=\"ytick\" x=\"62.00\" y=\"96.00\">24<"),
            std::string::npos);  // fixed default top
  EXPECT_NE(a.find(">-48</text>"), std::string::npos);
  EXPECT_EQ(Count(a, "class=\"off-axis"), 0u);
  EXPECT_NE(a.find("48000 Hz sample rate"), std::string::npos);
  EXPECT_NE(b.find("44100 Hz sample rate"), std::string::npos);
  EXPECT_NE(b.find(">-24</text>"), std::string::npos);
  // Above the axis the curve runs on its top edge, dashed, marked where it leaves.
  EXPECT_EQ(Count(b, "<polyline class=\"curve\""), 0u);
  EXPECT_EQ(Count(b, "<polyline class=\"off-axis\""), 1u);
  EXPECT_EQ(Count(b, "class=\"off-axis-mark\""), 1u);
  EXPECT_NE(b.find("points=\"70.00,92.00 "), std::string::npos);  // on the top edge
  // Level 0 gives no output: a note, no curve.
  ASSERT_EQ(Run({"--response", P("c.svg"), "--level", "0", "--plugin", VD_DUMMY_PLUGIN}).code, 0);
  const std::string c = Slurp(P("c.svg"));
  EXPECT_NE(c.find(">no output at these settings</text>"), std::string::npos);
  EXPECT_EQ(Count(c, "<polyline"), 0u);

  // A batch plots at its files' rate, and refuses to guess between two.
  WriteAudio(P("x.wav"), TestSignal(2000, 44100.0), 1, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  WriteAudio(P("y.wav"), TestSignal(2000, 32000.0), 1, 32000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  ASSERT_EQ(
      Run({"-o", P("out"), P("x.wav"), "--response", P("d.svg"), "--plugin", VD_DUMMY_PLUGIN}).code,
      0);
  EXPECT_NE(Slurp(P("d.svg")).find("44100 Hz sample rate"), std::string::npos);
  const Result mixed = Run({"-o", P("out2"), P("x.wav"), P("y.wav"), "--response", P("e.svg"),
                            "--plugin", VD_DUMMY_PLUGIN});
  EXPECT_EQ(mixed.code, 2);
  EXPECT_NE(mixed.err.find("the inputs have 2 different sample rates: give --rate HZ"),
            std::string::npos)
      << mixed.err;
  EXPECT_FALSE(fs::exists(P("e.svg")));
  EXPECT_FALSE(fs::exists(P("out2")));
}

TEST_P(PlotTest, TransferPlotAgreesWithRenderedSines) {
  const bool real = GetParam().find("varno-durnel") != std::string::npos;
  const std::vector<std::string> settings = {"--drive", "8",        "--level",
                                             "7",       "--plugin", GetParam()};
  std::vector<std::string> args = {"--transfer", P("t.svg"), "--level-dbfs", "-12"};
  args.insert(args.end(), settings.begin(), settings.end());
  const Result r = Run(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("t.svg: transfer plot written"), std::string::npos);
  const std::string svg = Slurp(P("t.svg"));
  EXPECT_NE(svg.find(": level and distortion of a 55 Hz sine</text>"), std::string::npos);
  EXPECT_NE(svg.find("harmonic, at an input of -12 dBFS"), std::string::npos);
  for (const char* tick : {"-36", "-18", "0"}) {
    EXPECT_NEAR(PlottedAt(svg, "level", tick), RenderedSineLevel(settings, std::stod(tick)), 0.1)
        << tick;
  }
  const std::size_t bars = Count(svg, "class=\"bar\" data-frame=\"harmonics\"");
  if (real) {
    // Drive 8 distorts a loud sine: the distortion is on the axis, and odd harmonics show.
    EXPECT_GT(PlottedAt(svg, "thd", "0", true), 1.0);
    EXPECT_GE(bars, 3u);
  } else {
    // The test effect is linear: distortion and harmonics lie below their axes, marked there.
    EXPECT_EQ(Count(svg, "<polyline class=\"curve\" data-frame=\"thd\""), 0u);
    EXPECT_GT(Count(svg, "class=\"off-axis-mark\" data-frame=\"thd\""), 0u);
    EXPECT_EQ(bars, 0u);
    EXPECT_EQ(Count(svg, "class=\"off-axis-mark\" data-frame=\"harmonics\""), 8u);
  }
}

INSTANTIATE_TEST_SUITE_P(Plugins, PlotTest, ::testing::ValuesIn(Plugins()), PluginName);

}  // namespace
