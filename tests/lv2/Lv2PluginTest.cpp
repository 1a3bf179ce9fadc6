// The installed LV2 bundle in a lilv host: its description against the parameters, its output
// against the VST single-precision path bit for bit, its state, and the host quirks it meets.
#include <gtest/gtest.h>

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "HostOrders.h"
#include "IPlugBase.h"
#include "FactoryPresets.h"
#include "Identity.h"
#include "Lv2Host.h"
#include "ParamTable.h"
#include "Parameters.h"
#include "Ports.h"
#include "TestHost.h"

namespace {

using lv2host::Instance;
using lv2host::World;

// Compares the stored bytes, not the values: 0.0f and -0.0f count as different, and a NaN equals a
// NaN with the same bits, which == on the vectors would answer the other way round. The lengths
// are compared first so that memcmp stays inside both buffers.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The first sample whose bits differ, -1 when none does (a length difference counts).
long FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  // Only the common length is walked. When one vector is a prefix of the other, the answer is the
  // shorter length: 5 samples against 3 equal ones gives 3.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

// The parameters as the plug-in defines them.
struct Definitions : IPlugBase {
  Definitions()
      : IPlugBase(kNumParams, identity::kChannelIO, 1, "", "", "", 0, 0, 0, 0, false, false,
                  false) {
    // Fills in the names, types, ranges and defaults that the tests read back through GetParam and
    // hold against the bundle.
    DefineParameters(*this);
  }
};

// Returns a new node that the caller owns and has to release with lilv_node_free.
LilvNode* Uri(const char* uri) { return lilv_new_uri(World::Get().Lilv(), uri); }

TEST(Lv2Bundle, PortsAreTheParametersInVstOrder) {
  const LilvPlugin* plugin = World::Get().Plugin();
  ASSERT_NE(plugin, nullptr) << "no plug-in in " VD_LV2_BUNDLE;
  ASSERT_EQ(lilv_plugin_get_num_ports(plugin), static_cast<uint32_t>(lv2ports::kNumPorts));
  LilvNode* audio = Uri(LV2_CORE__AudioPort);
  LilvNode* control = Uri(LV2_CORE__ControlPort);
  LilvNode* input = Uri(LV2_CORE__InputPort);
  LilvNode* output = Uri(LV2_CORE__OutputPort);
  LilvNode* toggled = Uri(LV2_CORE__toggled);
  LilvNode* integer = Uri(LV2_CORE__integer);
  LilvNode* enumeration = Uri(LV2_CORE__enumeration);
  LilvNode* unit = Uri(LV2_UNITS__unit);
  LilvNode* notAutomatic = Uri(LV2_PORT_PROPS__notAutomatic);
  LilvNode* expensive = Uri(LV2_PORT_PROPS__expensive);
  for (uint32_t p = 0; p < 3; ++p) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
    EXPECT_TRUE(lilv_port_is_a(plugin, port, audio));
    EXPECT_TRUE(lilv_port_is_a(plugin, port, p == 0 ? input : output));
  }
  Definitions defs;
  std::vector<float> mins(lv2ports::kNumPorts), maxs(lv2ports::kNumPorts),
      defaults(lv2ports::kNumPorts);
  lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
  for (int i = 0; i < kNumParams; ++i) {
    SCOPED_TRACE(i);
    const auto index = static_cast<uint32_t>(lv2ports::kFirstParam + i);
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
    const IParam& param = *defs.GetParam(i);
    EXPECT_TRUE(lilv_port_is_a(plugin, port, control));
    EXPECT_TRUE(lilv_port_is_a(plugin, port, input));
    LilvNode* name = lilv_port_get_name(plugin, port);
    EXPECT_STREQ(lilv_node_as_string(name), param.GetName());
    lilv_node_free(name);
    EXPECT_EQ(mins[index], static_cast<float>(param.GetMin()));
    EXPECT_EQ(maxs[index], static_cast<float>(param.GetMax()));
    EXPECT_EQ(defaults[index], static_cast<float>(param.GetDefault()));
    EXPECT_EQ(lilv_port_has_property(plugin, port, toggled), param.Type() == IParam::kTypeBool);
    EXPECT_EQ(lilv_port_has_property(plugin, port, integer), param.Type() == IParam::kTypeInt);
    EXPECT_EQ(lilv_port_has_property(plugin, port, enumeration), param.Type() == IParam::kTypeInt);
    // A unit only where the parameter has one of its own (none does: no "Drive Drive").
    ASSERT_STREQ(param.Unit(), "");
    LilvNodes* units = lilv_port_get_value(plugin, port, unit);
    EXPECT_EQ(units ? lilv_nodes_size(units) : 0u, 0u);
    lilv_nodes_free(units);
    EXPECT_EQ(lilv_port_has_property(plugin, port, notAutomatic), !param.CanAutomate());
    // Saved sessions and presets name the ports by these symbols: they never change.
    static constexpr const char* kSymbols[kNumParams] = {
        "input", "level", "drive", "low", "high", "presence", "blend", "bypass", "quality"};
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), kSymbols[i]);
    EXPECT_EQ(lilv_port_has_property(plugin, port, expensive), i == kQuality);
  }
  // Quality: LO and HI.
  LilvScalePoints* points = lilv_port_get_scale_points(
      plugin, lilv_plugin_get_port_by_index(plugin, lv2ports::kFirstParam + kQuality));
  std::map<float, std::string> labels;
  LILV_FOREACH(scale_points, it, points) {
    const LilvScalePoint* sp = lilv_scale_points_get(points, it);
    labels[lilv_node_as_float(lilv_scale_point_get_value(sp))] =
        lilv_node_as_string(lilv_scale_point_get_label(sp));
  }
  lilv_scale_points_free(points);
  EXPECT_EQ(labels, (std::map<float, std::string>{{0.0f, "LO"}, {1.0f, "HI"}}));

  LilvNode* hardRT = Uri(LV2_CORE__hardRTCapable);
  LilvNodes* features = lilv_plugin_get_optional_features(plugin);
  EXPECT_TRUE(lilv_nodes_contains(features, hardRT));
  lilv_nodes_free(features);
  EXPECT_TRUE(lilv_plugin_has_latency(plugin));
  EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), static_cast<uint32_t>(lv2ports::kLatency));
  for (LilvNode* n : {audio, control, input, output, toggled, integer, enumeration, unit,
                      notAutomatic, expensive, hardRT}) {
    lilv_node_free(n);
  }
}

// The latency port of either plug-in: a range a host can show (ends that meet read as a broken
// parameter in Carla), starting at 0, the value every run reports.
TEST(Lv2Bundle, LatencyPortHasARangeHoldingWhatTheInstanceReports) {
  for (const bool stereo : {false, true}) {
    SCOPED_TRACE(stereo ? "dual mono" : "mono");
    const LilvPlugin* plugin = stereo ? World::Get().StereoPlugin() : World::Get().Plugin();
    ASSERT_NE(plugin, nullptr);
    std::vector<float> mins(lilv_plugin_get_num_ports(plugin)), maxs(mins.size()),
        defaults(mins.size());
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
    const auto at = static_cast<std::size_t>(lv2ports::kLatency);
    EXPECT_EQ(mins[at], 0.0f);
    EXPECT_EQ(defaults[at], 0.0f);
    EXPECT_GT(maxs[at], mins[at]);
    Instance lv2(48000.0, true, stereo);
    ASSERT_TRUE(lv2.Ok());
    std::vector<float> o0, o1;
    const std::vector<float> in(64, 0.0f);
    lv2.Process(in, &o0, &o1, 64, stereo ? &in : nullptr);
    EXPECT_EQ(lv2.Latency(), 0.0f);
    EXPECT_LE(lv2.Latency(), maxs[at]);
  }
}

// What a host or a checker shows of who stands behind the plug-in and under which terms.
TEST(Lv2Bundle, NamesItsLicenceAndAMaintainerAddress) {
  const LilvPlugin* plugin = World::Get().Plugin();
  ASSERT_NE(plugin, nullptr);
  LilvNode* name = lilv_plugin_get_author_name(plugin);
  LilvNode* mbox = lilv_plugin_get_author_email(plugin);
  ASSERT_NE(name, nullptr);
  ASSERT_NE(mbox, nullptr);
  EXPECT_STREQ(lilv_node_as_string(name), "VARNO AUDIO");
  EXPECT_STREQ(lilv_node_as_uri(mbox), "mailto:support@varnoaudio.com");
  LilvNode* license = Uri("http://usefulinc.com/ns/doap#license");
  LilvNodes* licenses = lilv_plugin_get_value(plugin, license);
  ASSERT_NE(licenses, nullptr);
  ASSERT_EQ(lilv_nodes_size(licenses), 1u);
  EXPECT_EQ(std::string(lilv_node_as_uri(lilv_nodes_get_first(licenses))),
            std::string(lv2host::kUri) + "/license");
  for (LilvNode* n : {name, mbox, license}) lilv_node_free(n);
  lilv_nodes_free(licenses);
}

// The presets as a host lists and restores them, for the mono and the dual-mono plug-in alike:
// "Default" holds the defaults, each factory preset the values of its entry (FactoryPresets.h),
// under a URI of the plug-in's own.
TEST(Lv2Bundle, PresetsHoldTheDefaultsAndTheFactoryValues) {
  for (const bool stereo : {false, true}) {
    SCOPED_TRACE(stereo ? "dual mono" : "mono");
    World& world = World::Get();
    const LilvPlugin* plugin = stereo ? world.StereoPlugin() : world.Plugin();
    ASSERT_NE(plugin, nullptr);
    const std::string ownPresets =
        std::string(stereo ? lv2host::kStereoUri : lv2host::kUri) + "#preset-";
    Definitions defs;
    std::map<std::string, std::array<double, kNumParams>> expected;
    for (int i = 0; i < kNumParams; ++i) expected["Default"][i] = defs.GetParam(i)->GetDefault();
    for (const FactoryPreset& preset : kFactoryPresets) expected[preset.name] = preset.values;
    LilvNode* presetClass = Uri(LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
    lilv_node_free(presetClass);
    ASSERT_EQ(lilv_nodes_size(presets), expected.size());
    LILV_FOREACH(nodes, it, presets) {
      const LilvNode* preset = lilv_nodes_get(presets, it);
      lilv_world_load_resource(world.Lilv(), preset);
      LilvState* state = lilv_state_new_from_world(world.Lilv(), world.Map(), preset);
      ASSERT_NE(state, nullptr);
      const auto values = expected.find(lilv_state_get_label(state));
      ASSERT_NE(values, expected.end()) << lilv_state_get_label(state);
      SCOPED_TRACE(values->first);
      // The one Default preset applies to both; each factory preset is the plug-in's own.
      const std::string presetUri = lilv_node_as_uri(preset);
      EXPECT_EQ(presetUri.rfind(values->first == "Default" ? lv2host::kUri : ownPresets, 0), 0u)
          << presetUri;
      Instance lv2(48000.0, true, stereo);
      for (int i = 0; i < kNumParams; ++i) lv2.Control(i) = -1.0f;
      ASSERT_TRUE(lv2.RestoreState([&] {
        char* text = lilv_state_to_string(world.Lilv(), world.Map(), world.Unmap(), state,
                                          "urn:vd:preset", nullptr);
        std::string s = text;
        lilv_free(text);
        return s;
      }()));
      for (int i = 0; i < kNumParams; ++i) {
        EXPECT_EQ(lv2.Control(i), static_cast<float>(values->second[i])) << i;
      }
      expected.erase(values);
      lilv_state_free(state);
    }
    EXPECT_TRUE(expected.empty());
    lilv_nodes_free(presets);
  }
}

// Settings moved at segment boundaries: a plain value for the port and its text for the VST.
struct Move {
  // Number of the 5000-frame stretch, counted from 0, before which the move is made.
  int segment;
  int param;
  // The same setting in two forms: the LV2 side writes the float into its port, the VST side
  // parses the text. They have to name the same number, or the two outputs part for a reason
  // outside the plug-in.
  float value;
  const char* text;
};

// Quality moves come in segments of their own: a Quality change in the same run as a knob's
// restarts the model spread over the samples after it (Lv2Render.QualityWithKnobsInOneRun...),
// which a VST 2.4 host's parameter calls between blocks never ask for.
constexpr Move kMoves[] = {
    {1, kDrive, 7.25f, "7.25"},
    {1, kLow, 2.5f, "2.5"},
    {1, kInput, 1.5f, "1.5"},
    {2, kQuality, 1.0f, "1"},
    {3, kBlend, 3.75f, "3.75"},
    {3, kPresence, 8.5f, "8.5"},
    {4, kHigh, 0.0f, "0"},
    {5, kQuality, 0.0f, "0"},
    {5, kBypass, 1.0f, "1"},  // (the Bypass parameter moves nothing the model hears)
    {6, kLevel, 9.0f, "9"},
    // Outside the range or no number: limited as the text entry limits them.
    {7, kDrive, 25.0f, "25"},
    {7, kLevel, -3.0f, "-3"},
    {7, kInput, std::numeric_limits<float>::quiet_NaN(), "nan"},
};

// Noise of up to 0.3 plus a sine of 0.5, so the sum stays within about 0.8. The sine is 55 Hz at
// 44100 samples per second whatever rate the caller runs at; at 88200 the same samples are a 110
// Hz tone. That is harmless, as the compared renderings get the same samples.
std::vector<float> TestSignal(std::size_t n) {
  std::vector<float> x = lv2host::Noise(n, 0.3f, 11);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] += 0.5f * static_cast<float>(
                       std::sin(2.0 * 3.141592653589793 * 55.0 * static_cast<double>(i) / 44100.0));
  }
  return x;
}

struct RenderCase {
  double rate;
  uint32_t block;
};

// GoogleTest finds this function by its name and argument type and uses it to print the parameter
// of a failing case.
void PrintTo(const RenderCase& c, std::ostream* os) {
  *os << c.rate << " Hz, blocks of " << c.block;
}

class Lv2Render : public ::testing::TestWithParam<RenderCase> {};

TEST_P(Lv2Render, MatchesTheVstFloatPathBitForBit) {
  const RenderCase c = GetParam();
  constexpr std::size_t kSegment = 4000;
  constexpr int kSegments = 8;
  const std::vector<float> in = TestSignal(kSegment * kSegments);

  Instance lv2(c.rate);
  ASSERT_TRUE(lv2.Ok());
  testhost::Plugin vst;
  vst.Start(static_cast<float>(c.rate), static_cast<int>(c.block));

  std::vector<float> lv2Out0, lv2Out1;
  std::vector<float> vstOut;
  for (int s = 0; s < kSegments; ++s) {
    // The ports of one run are applied in index order; the VST host sets them in that order.
    for (int param = 0; param < kNumParams; ++param) {
      for (const Move& m : kMoves) {
        if (m.segment != s || m.param != param) continue;
        lv2.Control(m.param) = m.value;
        vst.Dispatch(vst::effString2Parameter, m.param, 0, const_cast<char*>(m.text));
      }
    }
    const std::vector<float> part(in.begin() + static_cast<long>(s * kSegment),
                                  in.begin() + static_cast<long>((s + 1) * kSegment));
    std::vector<float> o0, o1;
    lv2.Process(part, &o0, &o1, c.block);
    lv2Out0.insert(lv2Out0.end(), o0.begin(), o0.end());
    lv2Out1.insert(lv2Out1.end(), o1.begin(), o1.end());
    for (std::size_t start = 0; start < part.size(); start += c.block) {
      const std::size_t n = std::min<std::size_t>(c.block, part.size() - start);
      std::vector<float> vin[2] = {std::vector<float>(part.begin() + static_cast<long>(start),
                                                      part.begin() + static_cast<long>(start + n)),
                                   std::vector<float>(n)};
      std::vector<float> vout[2] = {std::vector<float>(n), std::vector<float>(n)};
      vst.Process(vin, vout);
      vstOut.insert(vstOut.end(), vout[0].begin(), vout[0].end());
    }
  }
  EXPECT_EQ(FirstDifference(lv2Out0, vstOut), -1);
  EXPECT_EQ(FirstDifference(lv2Out1, vstOut), -1);
  float peak = 0.0f;
  for (float v : lv2Out0) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.05f);  // not silence
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, Lv2Render,
                         ::testing::Values(RenderCase{44100.0, 512}, RenderCase{48000.0, 1},
                                           RenderCase{48000.0, 37}, RenderCase{96000.0, 4096},
                                           RenderCase{88200.0, 5000}, RenderCase{22050.0, 64}),
                         [](const ::testing::TestParamInfo<RenderCase>& c) {
                           // Test names may hold only letters, digits and underscores. The rate
                           // goes through int because to_string of a double would add a decimal
                           // point; the first case becomes rate44100_block512.
                           return "rate" + std::to_string(static_cast<int>(c.param.rate)) +
                                  "_block" + std::to_string(c.param.block);
                         });

// A preset through the control ports that switches Quality and moves knobs in one run: nothing
// can have restarted the model for it ahead of time, so the restart is spread over the samples
// after it, at the model's pace (the settle's 20 ms of model time and the 2000-step warm-up, as
// many steps per sample as the model makes), silent; then the model plays on. However the
// host cuts its runs, the output is the same.
TEST(Lv2Render, QualityWithKnobsInOneRunRestartsSilentlyOverTheSamplesAfterIt) {
  constexpr double kRate = 48000.0;
  const std::vector<float> in = TestSignal(12000);
  // Quality HI: four times oversampled, 3840 settle steps and the warm-up's 2000 at 4 a sample.
  constexpr std::size_t kSilent = (3840 + 2000 + 3) / 4;
  std::vector<float> reference;
  for (const uint32_t block : {4096u, 37u, 1u}) {
    Instance lv2(kRate);
    ASSERT_TRUE(lv2.Ok());
    std::vector<float> o0, o1;
    lv2.Process(std::vector<float>(in.begin(), in.begin() + 3000), &o0, &o1, block);
    lv2.Control(kDrive) = 8.0f;
    lv2.Control(kQuality) = 1.0f;
    lv2.Process(std::vector<float>(in.begin() + 3000, in.end()), &o0, &o1, block);
    for (std::size_t i = 0; i < kSilent; ++i) ASSERT_EQ(o0[i], 0.0f) << "sample " << i;
    float peak = 0.0f;
    for (std::size_t i = kSilent; i < o0.size(); ++i) peak = std::max(peak, std::abs(o0[i]));
    EXPECT_GT(peak, 0.05f) << "blocks of " << block;
    if (reference.empty()) {
      reference = o0;
    } else {
      EXPECT_EQ(FirstDifference(o0, reference), -1) << "blocks of " << block;
    }
  }
}

// Runs a few blocks and answers output 0.
std::vector<float> Render(Instance& lv2, const std::vector<float>& in, uint32_t block = 256) {
  // The instance keeps its history between calls, so consecutive calls continue one stream, and
  // two instances are comparable only when they were fed the same blocks from the start.
  std::vector<float> o0, o1;
  lv2.Process(in, &o0, &o1, block);
  return o0;
}

// No rate at all gets no instance. A rate outside the range the plug-in runs at gets one that
// passes its input through untouched and tells the host's log so; the edges of the range run.
TEST(Lv2Instance, RatesOutsideTheRangePassThroughAndAreLogged) {
  for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(Instance(rate).Ok()) << rate;
  }
  World::Get().TakeLog();
  const std::vector<float> in = TestSignal(4096);
  const std::vector<float> silence(4096, 0.0f);
  struct Case {
    double rate;
    bool runs;
    const char* logged;  // the warning's rate text, or null for no line
  };
  const Case cases[] = {{4000.0, false, "4000 Hz"},
                        {768001.0, false, "768001 Hz"},
                        {1e6, false, "1000000 Hz"},
                        {identity::kMinHostRate, true, nullptr},
                        {identity::kMaxHostRate, true, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Instance lv2(c.rate);
    ASSERT_TRUE(lv2.Ok());
    const std::vector<std::string> log = World::Get().TakeLog();
    if (c.logged) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].rfind(LV2_LOG__Warning " VARNO DURNEL", 0), 0u) << log[0];
      EXPECT_NE(log[0].find(c.logged), std::string::npos) << log[0];
    } else {
      EXPECT_TRUE(log.empty());
    }
    // Silence from the first sample: settled where it runs, zeros where it passes through.
    std::vector<float> o0, o1;
    lv2.Process(silence, &o0, &o1, 256);
    float peak = 0.0f;
    for (float v : o0) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 1e-5f);  // -100 dBFS
    lv2.Process(in, &o0, &o1, 256);
    EXPECT_EQ(SameBits(o0, in), !c.runs);
    EXPECT_TRUE(SameBits(o1, o0));
  }
}

float PeakDb(const std::vector<float>& x) {
  float peak = 0.0f;
  for (float v : x) peak = std::max(peak, std::abs(v));
  return 20.0f * std::log10(std::max(peak, 1e-30f));
}

TEST(Lv2Instance, NeverActivatedRunsAsActivatedAndReactivationFlushes) {
  const std::vector<float> in = TestSignal(4096);
  Instance plain(48000.0);
  Instance never(48000.0, false);
  EXPECT_TRUE(SameBits(Render(plain, in), Render(never, in)));

  // After a loud render a deactivate and an activate leave nothing of it: the instance runs as
  // a new one from the first sample, silence in giving silence out.
  std::vector<float> loud = in;
  for (float& v : loud) v *= 3.0f;
  for (Instance* cycled : {&plain, &never}) {
    cycled->Control(kDrive) = 10.0f;
    Render(*cycled, loud);
    lilv_instance_deactivate(cycled->Raw());
    lilv_instance_activate(cycled->Raw());
  }
  Instance fresh(48000.0);
  fresh.Control(kDrive) = 10.0f;
  const std::vector<float> silence(2205, 0.0f);
  const std::vector<float> quiet = Render(fresh, silence);
  const std::vector<float> after = Render(fresh, in);
  for (Instance* cycled : {&plain, &never}) {
    const std::vector<float> tail = Render(*cycled, silence);
    EXPECT_LE(PeakDb(tail), -100.0f);
    EXPECT_TRUE(SameBits(tail, quiet));
    EXPECT_TRUE(SameBits(Render(*cycled, in), after));
  }
}

// The dual-mono plug-in: each output is a mono instance's output of its own input, bit for bit.
TEST(Lv2Instance, StereoPlugInIsTwoMonoChannels) {
  Instance stereo(44100.0, true, true);
  ASSERT_TRUE(stereo.Ok());
  EXPECT_EQ(lilv_plugin_get_num_ports(World::Get().StereoPlugin()),
            static_cast<uint32_t>(lv2ports::kNumStereoPorts));
  const std::vector<float> left = TestSignal(6000);
  const std::vector<float> right = lv2host::Noise(6000, 0.6f, 5);
  stereo.Control(kDrive) = 8.0f;
  stereo.Control(kQuality) = 1.0f;
  std::vector<float> out0, out1;
  stereo.Process(left, &out0, &out1, 300, &right);
  for (const auto& [input, output] : {std::pair{&left, &out0}, std::pair{&right, &out1}}) {
    Instance mono(44100.0);
    mono.Control(kDrive) = 8.0f;
    mono.Control(kQuality) = 1.0f;
    EXPECT_EQ(FirstDifference(*output, Render(mono, *input, 300)), -1);
  }
  EXPECT_GT(PeakDb(out1), -20.0f);
  EXPECT_NE(FirstDifference(out0, out1), -1);
}

TEST(Lv2Instance, PortQuirks) {
  const std::vector<float> in = TestSignal(1024);
  Instance reference(44100.0);
  const std::vector<float> expected = Render(reference, in, 1024);

  Instance lv2(44100.0);
  float junk = 1.0f;
  // kNumPorts is one past the last valid index. A connection to it has to be ignored, which the
  // later checks on junk and on the output confirm.
  lilv_instance_connect_port(lv2.Raw(), lv2ports::kNumPorts, &junk);  // no such port
  lilv_instance_connect_port(lv2.Raw(), 0xFFFFFFFFu, &junk);
  // A run of no frames must not touch the null audio pointers. The same instance then has to match
  // the reference, so the empty run may not move its state on either.
  lv2.RunRaw(nullptr, nullptr, nullptr, 0);  // zero frames
  // In place: the input buffer is also output 0; output 1 unconnected.
  std::vector<float> buffer = in;
  // Output 0 overwrites the input as it goes, so a sample must be read before its place is
  // written, and the missing output 1 has to be skipped.
  lv2.RunRaw(buffer.data(), buffer.data(), nullptr, 1024);
  EXPECT_TRUE(SameBits(buffer, expected));
  EXPECT_EQ(junk, 1.0f);
  // The host's latency value starts at -1, so a 0 here shows that the plug-in wrote the port.
  EXPECT_EQ(lv2.Latency(), 0.0f);

  // An unconnected input reads silence, as an unconnected VST input does.
  Instance silent(44100.0);
  Instance zeros(44100.0);
  // Filled with 7 so that an output left unwritten is noticed. The expected samples come from an
  // instance fed real zeros, since the answer to silence need not be zeros itself.
  std::vector<float> out(512, 7.0f), expectedSilent;
  silent.RunRaw(nullptr, out.data(), nullptr, 512);
  expectedSilent = Render(zeros, std::vector<float>(512, 0.0f), 512);
  EXPECT_TRUE(SameBits(out, expectedSilent));
}

// A host that gives no features at all (lv2apply is one): the audio and the control ports work as
// with a full host; the saved state, which needs the URID map, is refused.
TEST(Lv2Instance, RunsWithoutTheHostsUridMap) {
  const std::vector<float> in = TestSignal(2048);
  Instance full(48000.0);
  full.Control(kDrive) = 7.25f;
  const std::vector<float> expected = Render(full, in, 512);

  // Instantiated through lilv directly, without features, so the ports have to be connected by
  // hand. The plug-in keeps the pointers: controls and notify must not be resized or destroyed
  // while it still runs.
  LilvInstance* bare = lilv_plugin_instantiate(World::Get().Plugin(), 48000.0, nullptr);
  ASSERT_NE(bare, nullptr);
  std::vector<float> controls(kNumParams);
  Definitions defs;
  for (int i = 0; i < kNumParams; ++i) {
    controls[static_cast<std::size_t>(i)] = static_cast<float>(defs.GetParam(i)->GetDefault());
    lilv_instance_connect_port(bare, static_cast<uint32_t>(lv2ports::kFirstParam + i),
                               &controls[static_cast<std::size_t>(i)]);
  }
  // Written after the port was connected, which is enough because the plug-in reads the connected
  // memory when it runs.
  controls[kDrive] = 7.25f;
  std::vector<uint8_t> notify(256, 0xAB);
  // Before a run, the size field of an output atom port tells the plug-in how much room follows
  // the header: 256 less the 8 header bytes is 248. The 0xAB filling shows whether any of it was
  // used.
  reinterpret_cast<LV2_Atom*>(notify.data())->size = 256 - sizeof(LV2_Atom);
  lilv_instance_connect_port(bare, lv2ports::kNotify, notify.data());
  std::vector<float> out(in.size()), out1(in.size());
  lilv_instance_activate(bare);
  // The audio ports are connected anew for each block, moving on by 512 frames. 2048 frames make
  // four runs, cut as Render cuts them for the full instance.
  for (std::size_t start = 0; start < in.size(); start += 512) {
    lilv_instance_connect_port(bare, lv2ports::kAudioIn, const_cast<float*>(in.data()) + start);
    lilv_instance_connect_port(bare, lv2ports::kAudioOut0, out.data() + start);
    lilv_instance_connect_port(bare, lv2ports::kAudioOut1, out1.data() + start);
    lilv_instance_run(bare, 512);
  }
  EXPECT_EQ(FirstDifference(out, expected), -1);
  EXPECT_EQ(FirstDifference(out1, expected), -1);
  EXPECT_EQ(notify[sizeof(LV2_Atom)], 0xAB);  // nothing written without the map
  const auto* iface = static_cast<const LV2_State_Interface*>(
      lilv_instance_get_extension_data(bare, LV2_STATE__interface));
  ASSERT_NE(iface, nullptr);
  // Accepts whatever it is given, so the error expected below can come only from save itself,
  // which is handed no features.
  auto store = [](LV2_State_Handle, uint32_t, const void*, size_t, uint32_t, uint32_t) {
    return LV2_STATE_SUCCESS;
  };
  EXPECT_EQ(iface->save(lilv_instance_get_handle(bare), store, nullptr, 0, nullptr),
            LV2_STATE_ERR_NO_FEATURE);
  lilv_instance_deactivate(bare);
  lilv_instance_free(bare);
}

// Runs one block of 512 frames, so it also delivers the queued messages and moves the instance on.
// Reports read afterwards belong to this very run. The whole block has to equal the input, so a
// latch message must act from the first frame of the run that receives it.
bool Bypasses(Instance& lv2) {
  const std::vector<float> in = lv2host::Noise(512, 0.3f, 5);
  std::vector<float> o0, o1;
  lv2.Process(in, &o0, &o1, 512);
  return SameBits(o0, in) && SameBits(o1, in);
}

TEST(Lv2Latch, MessageSetsTheLatchAndTheInstanceReportsIt) {
  Instance lv2(44100.0);
  EXPECT_FALSE(Bypasses(lv2));
  EXPECT_EQ(lv2.Reports(), std::vector<bool>{false});  // reported once, on the first run
  lv2.SendLatch(true);
  EXPECT_TRUE(Bypasses(lv2));
  EXPECT_EQ(lv2.Reports(), std::vector<bool>{true});
  // The latch has not changed since the last run, so this one has to report nothing.
  EXPECT_TRUE(Bypasses(lv2));
  EXPECT_EQ(lv2.Reports(), std::vector<bool>{});
  // The Bypass port is only the contact's mirror: a host writing it changes nothing.
  lv2.Control(kBypass) = 0.0f;
  EXPECT_TRUE(Bypasses(lv2));
  // A query draws a report even though the latch is as before, and leaves the latch alone.
  lv2.SendQuery();
  EXPECT_TRUE(Bypasses(lv2));
  EXPECT_EQ(lv2.Reports(), std::vector<bool>{true});
  lv2.SendLatch(false);
  EXPECT_FALSE(Bypasses(lv2));
  EXPECT_EQ(lv2.Reports(), std::vector<bool>{false});
}

// A host's notify buffer too small for the latch report gets no part of it: the sequence the
// host walks ends inside its buffer, and the report comes with the first run that has room.
TEST(Lv2Latch, ReportGoesOutWholeOrNotAtAll) {
  Instance roomy(44100.0);
  EXPECT_FALSE(Bypasses(roomy));
  ASSERT_EQ(roomy.Reports(), std::vector<bool>{false});
  // The sequence with the one report: its 8-byte body, the 16-byte event header and the 28-byte
  // object, which the forge pads to 32 where the buffer has room for the padding.
  constexpr uint32_t kWhole = 52;
  ASSERT_EQ(roomy.NotifySize(), kWhole + 4);
  for (const uint32_t capacity :
       {0u, 7u, 8u, 15u, 16u, 23u, 24u, 31u, 32u, 40u, 47u, 48u, 51u, 52u, 55u, 56u, 64u, 256u}) {
    SCOPED_TRACE(capacity);
    Instance lv2(44100.0);
    lv2.SetNotifyCapacity(capacity);
    EXPECT_FALSE(Bypasses(lv2));
    EXPECT_LE(lv2.NotifySize(), capacity);
    const bool fits = capacity >= kWhole;
    EXPECT_EQ(lv2.Reports(), fits ? std::vector<bool>{false} : std::vector<bool>{});
    if (capacity >= sizeof(LV2_Atom_Sequence_Body)) {
      EXPECT_EQ(lv2.NotifySize(), !fits ? 8u : capacity >= kWhole + 4 ? kWhole + 4 : kWhole);
    }
    lv2.SetNotifyCapacity(Instance::kAtomCapacity);
    EXPECT_FALSE(Bypasses(lv2));
    EXPECT_EQ(lv2.Reports(), fits ? std::vector<bool>{} : std::vector<bool>{false});
  }
}

TEST(Lv2Latch, OtherAtomsChangeNothing) {
  Instance lv2(44100.0);
  World& world = World::Get();
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, world.Map());
  uint8_t buffer[128];
  // Builds an object with a single property and queues it. Setting the buffer rewinds the forge to
  // its start; such an object takes 40 bytes, well within the 128. With asInt the value is an
  // integer 1, which must not pass for a true Bool.
  auto object = [&](LV2_URID otype, LV2_URID key, bool asInt) {
    lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, otype);
    lv2_atom_forge_key(&forge, key);
    if (asInt) {
      lv2_atom_forge_int(&forge, 1);
    } else {
      lv2_atom_forge_bool(&forge, true);
    }
    lv2_atom_forge_pop(&forge, &frame);
    lv2.QueueAtom(reinterpret_cast<const LV2_Atom*>(buffer));
  };
  const lv2msg::Urids& u = world.Urids();
  object(u.latch, u.latched, true);                      // the value mistyped
  object(u.latch, world.Urid("urn:vd:other"), false);    // another key
  object(world.Urid("urn:vd:other"), u.latched, false);  // another object
  lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
  lv2_atom_forge_bool(&forge, true);  // not an object at all
  lv2.QueueAtom(reinterpret_cast<const LV2_Atom*>(buffer));
  // All four atoms arrive in this one run. None may set the latch, and the audio has to go on
  // being processed.
  EXPECT_FALSE(Bypasses(lv2));
}

TEST(Lv2State, RoundTripsTheLatchAndTheProgramName) {
  Instance a(44100.0);
  a.Control(kDrive) = 8.0f;
  a.SendLatch(true);
  // More than a check: the latch message takes effect in this run, so saving before it would store
  // the latch as released.
  ASSERT_TRUE(Bypasses(a));
  std::string state = a.SaveState();
  // An instance that was given no other name saves this one. The quotes make the search match the
  // whole Turtle string and not a longer text that contains it.
  const std::string quotedName = std::string("\"") + identity::kMakerWebDomain + "\"";
  const std::size_t at = state.find(quotedName);
  ASSERT_NE(at, std::string::npos) << state;
  // A program name of the user's own.
  state.replace(at, quotedName.size(), "\"Night gig\"");

  Instance b(44100.0);
  // Also uses up the report that comes with an instance's first run, so the report expected after
  // the restore can come only from the restored latch.
  ASSERT_FALSE(Bypasses(b));
  ASSERT_TRUE(b.RestoreState(state));
  EXPECT_EQ(b.Control(kDrive), 8.0f);
  EXPECT_TRUE(Bypasses(b));
  EXPECT_EQ(b.Reports(), std::vector<bool>{true});
  const std::string again = b.SaveState();
  // Saving from the second instance shows that the name was taken over and is written again, not
  // replaced by the default.
  EXPECT_NE(again.find("\"Night gig\""), std::string::npos) << again;
  EXPECT_EQ(again.find(quotedName), std::string::npos);
}

// A property store the test fills by hand.
struct Property {
  // The raw value, whose length is the size reported to the plug-in. It can disagree with the type
  // on purpose.
  std::vector<uint8_t> bytes;
  LV2_URID type;
};
using Store = std::map<LV2_URID, Property>;

const void* Retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                     uint32_t* flags) {
  const Store& store = *static_cast<const Store*>(handle);
  const auto it = store.find(key);
  if (it == store.end()) return nullptr;
  *size = it->second.bytes.size();
  *type = it->second.type;
  *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  // An empty value is still a value: a pointer, and size 0.
  return it->second.bytes.empty() ? static_cast<const void*>("") : it->second.bytes.data();
}

LV2_State_Status StoreProperty(LV2_State_Handle handle, uint32_t key, const void* value,
                               size_t size, uint32_t type, uint32_t) {
  const auto* bytes = static_cast<const uint8_t*>(value);
  (*static_cast<Store*>(handle))[key] = Property{{bytes, bytes + size}, type};
  return LV2_STATE_SUCCESS;
}

const LV2_State_Interface& StateInterface(Instance& lv2) {
  return *static_cast<const LV2_State_Interface*>(
      lilv_instance_get_extension_data(lv2.Raw(), LV2_STATE__interface));
}

LV2_State_Status RestoreStore(Instance& lv2, Store& store) {
  return StateInterface(lv2).restore(lilv_instance_get_handle(lv2.Raw()), Retrieve, &store, 0,
                                     nullptr);
}

// The properties the instance stores, as a host keeps them.
Store SavedStore(Instance& lv2) {
  Store store;
  StateInterface(lv2).save(lilv_instance_get_handle(lv2.Raw()), StoreProperty, &store, 0, nullptr);
  return store;
}

template <typename T>
Property Pod(T v, LV2_URID type) {
  // The length follows from T alone and the type is whatever the caller claims, so Pod<int64_t>(1,
  // u.atomInt) makes an 8-byte value labelled as a 4-byte Int.
  Property p{std::vector<uint8_t>(sizeof v), type};
  std::memcpy(p.bytes.data(), &v, sizeof v);
  return p;
}

TEST(Lv2State, BadBlocksAreRefusedAndChangeNothing) {
  World& world = World::Get();
  const lv2msg::Urids& u = world.Urids();
  const Property name{{'X', '\0'}, u.atomString};
  const Store good = {{u.stateVersion, Pod<int32_t>(1, u.atomInt)},
                      {u.stateLatch, Pod<int32_t>(0, u.atomBool)},
                      {u.stateProgramName, name}};
  struct Case {
    const char* what;
    LV2_URID key;
    std::optional<Property> value;
  };
  const Case cases[] = {
      {"version missing", u.stateVersion, std::nullopt},
      {"version a float", u.stateVersion, Pod<float>(1.0f, world.Urid(LV2_ATOM__Float))},
      {"version too long", u.stateVersion, Pod<int64_t>(1, u.atomInt)},
      {"version 2", u.stateVersion, Pod<int32_t>(2, u.atomInt)},
      {"latch an int", u.stateLatch, Pod<int32_t>(0, u.atomInt)},
      {"latch short", u.stateLatch, Property{{0}, u.atomBool}},
      {"latch missing", u.stateLatch, std::nullopt},
      {"name a chunk", u.stateProgramName, Property{{'A', '\0'}, world.Urid(LV2_ATOM__Chunk)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Instance lv2(44100.0);
    lv2.SendLatch(true);
    ASSERT_TRUE(Bypasses(lv2));
    const std::string before = lv2.SaveState();
    Store store = good;
    if (c.value) {
      store[c.key] = *c.value;
    } else {
      store.erase(c.key);
    }
    EXPECT_NE(RestoreStore(lv2, store), LV2_STATE_SUCCESS);
    EXPECT_TRUE(Bypasses(lv2));
    EXPECT_EQ(lv2.SaveState(), before);
  }
  // The good block itself is taken: latch released, name X.
  Instance lv2(44100.0);
  lv2.SendLatch(true);
  ASSERT_TRUE(Bypasses(lv2));
  Store store = good;
  EXPECT_EQ(RestoreStore(lv2, store), LV2_STATE_SUCCESS);
  EXPECT_FALSE(Bypasses(lv2));
  EXPECT_NE(lv2.SaveState().find("\"X\""), std::string::npos);
}

// Hosts hand a saved string back with its terminator counted in its size or without it (Carla
// does), some with more NULs after it: the name is read by its size, never past it, up to its
// first NUL; the latch comes back with it. The next save writes the name as this plug-in
// always does, terminated.
TEST(Lv2State, ProgramNameIsReadByItsSize) {
  const lv2msg::Urids& u = World::Get().Urids();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string name;
  };
  const Case cases[] = {
      {"terminated", {'A', 'B', '\0'}, "AB"},
      {"unterminated", {'N', 'i', 'g', 'h', 't', ' ', 'g', 'i', 'g'}, "Night gig"},
      {"NULs after it", {'A', 'B', '\0', '\0', '\0'}, "AB"},
      {"a NUL inside", {'A', '\0', 'B'}, "A"},
      {"empty", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Instance lv2(44100.0);
    ASSERT_FALSE(Bypasses(lv2));
    // (The bytes sit in an allocation of exactly their size: a read past it is caught by the
    // sanitizer builds.)
    Store store = {{u.stateVersion, Pod<int32_t>(1, u.atomInt)},
                   {u.stateLatch, Pod<int32_t>(1, u.atomBool)},
                   {u.stateProgramName, Property{c.bytes, u.atomString}}};
    ASSERT_EQ(RestoreStore(lv2, store), LV2_STATE_SUCCESS);
    EXPECT_TRUE(Bypasses(lv2));
    EXPECT_EQ(lv2.Reports(), std::vector<bool>{true});
    const Store saved = SavedStore(lv2);
    const auto name = saved.find(u.stateProgramName);
    ASSERT_NE(name, saved.end());
    std::vector<uint8_t> expected(c.name.begin(), c.name.end());
    expected.push_back('\0');
    EXPECT_EQ(name->second.bytes, expected);
    EXPECT_EQ(name->second.type, u.atomString);
  }
}

}  // namespace

namespace {

// Settings an LV2 host hands over before its first run, in every order but a state block
// (LV2 keeps the settings in the ports): the instance starts settled at them and renders what
// the VST 2.4 state-block load renders. A zero-frame run between settings applies them without
// processing, as a host that sets one port per cycle does.
class Lv2HostOrder : public ::testing::TestWithParam<hostorder::OrderCase> {};

TEST_P(Lv2HostOrder, StartsSettledAndRendersTheStateLoad) {
  const hostorder::Order order = GetParam().order;
  const bool before = order == hostorder::Order::kBeforeSwitchOn;
  Instance lv2(hostorder::kRate, !before);
  ASSERT_TRUE(lv2.Ok());
  float none = 0.0f;
  for (int idx : hostorder::SetOrder(order)) {
    if (order == hostorder::Order::kSingleMoves) {
      for (float way : hostorder::kWayPoints) {
        lv2.Control(idx) = way * static_cast<float>(kParamTable[idx].max - kParamTable[idx].min);
        lv2.RunRaw(&none, &none, &none, 0);
      }
    }
    lv2.Control(idx) = static_cast<float>(hostorder::PlainSettings()[idx]);
    if (order == hostorder::Order::kQualityFirst) lv2.RunRaw(&none, &none, &none, 0);
  }
  if (before) lilv_instance_activate(lv2.Raw());
  std::vector<float> o0, o1;
  lv2.Process(hostorder::Input(), &o0, &o1, hostorder::kBlock);
  EXPECT_TRUE(hostorder::SameBits(o0, o1));
  EXPECT_LE(hostorder::PeakDb(o0, hostorder::kSilentFrames), -100.0);
  EXPECT_TRUE(hostorder::SameBits(o0, hostorder::Reference()));
  if (before) lilv_instance_deactivate(lv2.Raw());
}

INSTANTIATE_TEST_SUITE_P(Orders, Lv2HostOrder,
                         ::testing::Values(hostorder::kOrders[0], hostorder::kOrders[1],
                                           hostorder::kOrders[2], hostorder::kOrders[3],
                                           hostorder::kOrders[5]),
                         [](const auto& order) { return hostorder::Name(order.param); });

}  // namespace
