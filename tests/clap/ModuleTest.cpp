// The module as a host finds it: the entry record, counted init and deinit, the factory and its
// two descriptors (mono, dual mono); then every extension of an instance: ports, the parameter
// list, texts, latency, tail and render.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ClapHost.h"

using claphost::Instance;

TEST(ClapModule, EntryAndFactoryAnswerAsHostsExpect) {
  const clap::PluginEntry& entry = claphost::Entry();
  EXPECT_EQ(entry.clapVersion.major, 1u);
  // A second init before deinit (another wrapper in the process) is counted, not refused.
  EXPECT_TRUE(entry.init(claphost::ModulePath()));
  entry.deinit();
  EXPECT_EQ(entry.getFactory(clap::kPluginFactoryId), &claphost::Factory());
  for (const char* id : {"clap.preset-discovery-factory/2", "clap.plugin-invalidation-factory/1",
                         "clap.plugin-factory/2", ""}) {
    EXPECT_EQ(entry.getFactory(id), nullptr) << id;
  }
  EXPECT_EQ(entry.getFactory(nullptr), nullptr);

  // The mono plug-in and the dual-mono one, in this order; each ID creates its own.
  struct Row {
    const char* id;
    const char* name;
    std::vector<std::string> features;
  };
  const Row rows[] = {
      {claphost::kMonoId, "VARNO DURNEL", {"audio-effect", "distortion", "mono", "stereo"}},
      {claphost::kDualMonoId, "VARNO DURNEL dual mono", {"audio-effect", "distortion", "stereo"}},
  };
  const clap::PluginFactory& factory = claphost::Factory();
  ASSERT_EQ(factory.getPluginCount(&factory), std::size(rows));
  EXPECT_EQ(factory.getPluginDescriptor(&factory, std::size(rows)), nullptr);
  for (std::uint32_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    const clap::PluginDescriptor* d = factory.getPluginDescriptor(&factory, i);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clapVersion.major, 1u);
    EXPECT_STREQ(d->id, rows[i].id);
    EXPECT_STREQ(d->name, rows[i].name);
    EXPECT_STREQ(d->vendor, "VARNO AUDIO");
    EXPECT_NE(std::string(d->url).find("www.varnoaudio.com"), std::string::npos);
    EXPECT_STREQ(d->version, "2.0.0");
    ASSERT_NE(d->manualUrl, nullptr);
    ASSERT_NE(d->supportUrl, nullptr);
    ASSERT_NE(d->description, nullptr);
    std::vector<std::string> features;
    for (const char* const* f = d->features; *f; ++f) features.emplace_back(*f);
    EXPECT_EQ(features, rows[i].features);
    Instance instance(rows[i].id);
    EXPECT_EQ(instance.Plugin()->desc, d);
  }
}

TEST(ClapModule, CreateRefusesUnknownIdsAndMissingHosts) {
  const clap::PluginFactory& factory = claphost::Factory();
  claphost::Host host;
  EXPECT_EQ(factory.createPlugin(&factory, host.Record(), "com.varnoaudio.other"), nullptr);
  EXPECT_EQ(factory.createPlugin(&factory, host.Record(), nullptr), nullptr);
  EXPECT_EQ(factory.createPlugin(&factory, nullptr, "com.varnoaudio.durnel"), nullptr);
  // A host of a CLAP before 1.0, whose records differ.
  claphost::Host old;
  clap::Host record = *old.Record();
  record.clapVersion = {0, 26, 0};
  EXPECT_EQ(factory.createPlugin(&factory, &record, "com.varnoaudio.durnel"), nullptr);
  // A host that offers no extension at all still gets a working instance.
  host.offerExtensions = false;
  const clap::Plugin* p = factory.createPlugin(&factory, host.Record(), "com.varnoaudio.durnel");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->init(p));
  EXPECT_TRUE(p->activate(p, 48000.0, 1, 256));
  p->deactivate(p);
  p->destroy(p);
}

TEST(ClapModule, ExtensionsAreFoundByTheirIds) {
  Instance instance;
  const clap::Plugin* p = instance.Plugin();
  for (const char* id : {clap::kExtAudioPorts, clap::kExtParams, clap::kExtState, clap::kExtLatency,
                         clap::kExtTail, clap::kExtRender}) {
    EXPECT_NE(p->getExtension(p, id), nullptr) << id;
  }
  for (const char* id : {clap::kExtNotePorts, "clap.audio-ports-config", "clap.params.draft", ""}) {
    EXPECT_EQ(p->getExtension(p, id), nullptr) << id;
  }
  EXPECT_EQ(p->getExtension(p, nullptr), nullptr);
  EXPECT_EQ(instance.Ext<clap::PluginLatency>(clap::kExtLatency)->get(p), 0u);
  EXPECT_EQ(instance.Ext<clap::PluginTail>(clap::kExtTail)->get(p), 0u);
  const auto* render = instance.Ext<clap::PluginRender>(clap::kExtRender);
  EXPECT_FALSE(render->hasHardRealtimeRequirement(p));
  EXPECT_TRUE(render->set(p, clap::kRenderOffline));
  EXPECT_TRUE(render->set(p, clap::kRenderRealtime));
  EXPECT_FALSE(render->set(p, 2));
}

// Each plug-in's main input (mono, or stereo for dual mono) and the stereo output.
TEST(ClapModule, PortsAreTheMainInputAndStereoOutput) {
  struct Row {
    const char* id;
    std::uint32_t inputs;
    const char* inputType;
  };
  for (const Row& row :
       {Row{claphost::kMonoId, 1, "mono"}, Row{claphost::kDualMonoId, 2, "stereo"}}) {
    SCOPED_TRACE(row.id);
    Instance instance(row.id);
    const clap::Plugin* p = instance.Plugin();
    const auto* ports = instance.Ext<clap::PluginAudioPorts>(clap::kExtAudioPorts);
    for (bool input : {true, false}) {
      SCOPED_TRACE(input ? "input" : "output");
      EXPECT_EQ(ports->count(p, input), 1u);
      clap::AudioPortInfo info;
      std::memset(&info, 0xAB, sizeof info);
      ASSERT_TRUE(ports->get(p, 0, input, &info));
      EXPECT_EQ(info.id, 0u);
      EXPECT_STREQ(info.name, input ? "Input" : "Output");
      EXPECT_EQ(info.flags, clap::kAudioPortIsMain | clap::kAudioPortSupports64Bits);
      EXPECT_EQ(info.channelCount, input ? row.inputs : 2u);
      EXPECT_STREQ(info.portType, input ? row.inputType : "stereo");
      EXPECT_EQ(info.inPlacePair, clap::kInvalidId);
      EXPECT_FALSE(ports->get(p, 1, input, &info));
      EXPECT_FALSE(ports->get(p, 0, input, nullptr));
    }
  }
}

TEST(ClapModule, ParametersComeFromTheOneTable) {
  struct Row {
    const char* name;
    double min, max, def;
    std::uint32_t flags;
  };
  constexpr std::uint32_t kAuto = clap::kParamIsAutomatable;
  constexpr std::uint32_t kStep = clap::kParamIsStepped;
  constexpr std::uint32_t kEnum = clap::kParamIsEnum;
  // Quality's positions have names (LO, HI): an enum. Bypass, which only mirrors the contact,
  // is a stepped on/off.
  const Row rows[] = {
      {"Input", 0, 2, 1, kAuto},
      {"Level", 0, 10, 5, kAuto},
      {"Drive", 0, 10, 5, kAuto},
      {"Low", 0, 10, 5, kAuto},
      {"High", 0, 10, 5, kAuto},
      {"Presence", 0, 10, 5, kAuto},
      {"Blend", 0, 10, 0, kAuto},
      {"Bypass", 0, 1, 0, kStep},
      {"Quality", 0, 1, 0, kStep | kEnum | kAuto},
  };
  Instance instance;
  const clap::Plugin* p = instance.Plugin();
  const auto* params = instance.Ext<clap::PluginParams>(clap::kExtParams);
  ASSERT_EQ(params->count(p), 9u);
  for (std::uint32_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(rows[i].name);
    clap::ParamInfo info;
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_TRUE(params->getInfo(p, i, &info));
    EXPECT_EQ(info.id, i);
    EXPECT_EQ(info.flags, rows[i].flags);
    EXPECT_STREQ(info.name, rows[i].name);
    EXPECT_STREQ(info.module, "");
    EXPECT_EQ(info.minValue, rows[i].min);
    EXPECT_EQ(info.maxValue, rows[i].max);
    EXPECT_EQ(info.defaultValue, rows[i].def);
    EXPECT_EQ(instance.Value(i), rows[i].def);
  }
  clap::ParamInfo info;
  EXPECT_FALSE(params->getInfo(p, 9, &info));
  EXPECT_FALSE(params->getInfo(p, 0, nullptr));
  double value = 0;
  EXPECT_FALSE(params->getValue(p, 9, &value));
  EXPECT_FALSE(params->getValue(p, clap::kInvalidId, &value));
  EXPECT_FALSE(params->getValue(p, 0, nullptr));
}

TEST(ClapModule, TextsFollowTheParametersOwnRules) {
  struct Row {
    clap::Id id;
    double value;
    const char* text;
    double back;  // the value the text reads as
  };
  // The value as the parameter runs it: a stepped value truncated to its step, as CLAP has it
  // (0.4 is off, 0.999 is LO), a value past the range its end; Quality by its positions' names.
  const Row rows[] = {{2, 7.5, "7.500", 7.5}, {0, 1.25, "1.250", 1.25}, {7, 0.0, "off", 0.0},
                      {7, 0.4, "off", 0.0},   {7, 1.0, "on", 1.0},      {8, 0.0, "LO", 0.0},
                      {8, 0.3, "LO", 0.0},    {8, 0.999, "LO", 0.0},    {8, 1.0, "HI", 1.0},
                      {8, 4.0, "HI", 1.0},    {8, -0.5, "LO", 0.0},     {2, 12.0, "10.000", 10.0}};
  Instance instance;
  const clap::Plugin* p = instance.Plugin();
  const auto* params = instance.Ext<clap::PluginParams>(clap::kExtParams);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    char text[64];
    ASSERT_TRUE(params->valueToText(p, row.id, row.value, text, sizeof text));
    EXPECT_STREQ(text, row.text);
    double back = -1;
    ASSERT_TRUE(params->textToValue(p, row.id, text, &back));
    EXPECT_EQ(back, row.back);
  }
  // A buffer of two bytes takes one character and the terminator, nothing past it.
  char small[4] = {'x', 'x', 'x', 'x'};
  ASSERT_TRUE(params->valueToText(p, 2, 7.5, small, 2));
  EXPECT_EQ(small[0], '7');
  EXPECT_EQ(small[1], '\0');
  EXPECT_EQ(small[2], 'x');
  char text[16];
  double value = 0;
  EXPECT_FALSE(params->valueToText(p, 2, 1.0, text, 0));
  EXPECT_FALSE(params->valueToText(p, 2, 1.0, nullptr, 16));
  EXPECT_FALSE(params->valueToText(p, 42, 1.0, text, sizeof text));
  // A number typed for a stepped parameter is truncated as a value is.
  for (const auto& [typed, read] :
       {std::pair{"0.7", 0.0}, std::pair{"1", 1.0}, std::pair{"1.5", 1.0}}) {
    SCOPED_TRACE(typed);
    ASSERT_TRUE(params->textToValue(p, 8, typed, &value));
    EXPECT_EQ(value, read);
  }
  EXPECT_FALSE(params->textToValue(p, 7, "maybe", &value));
  // Text that is no number is refused, not read as 0: the host's value and the parameter stay;
  // a number followed by a unit still reads.
  for (const char* garbage : {"", "abc", "nan", "inf", "--5", "hello world", "LO"}) {
    value = -1.0;
    EXPECT_FALSE(params->textToValue(p, 2, garbage, &value)) << '"' << garbage << '"';
    EXPECT_EQ(value, -1.0) << '"' << garbage << '"';
    double drive = -1.0;
    ASSERT_TRUE(params->getValue(p, 2, &drive));
    EXPECT_EQ(drive, 5.0);
  }
  ASSERT_TRUE(params->textToValue(p, 2, " 7.5 dB", &value));
  EXPECT_EQ(value, 7.5);
  EXPECT_FALSE(params->textToValue(p, 42, "1", &value));
  EXPECT_FALSE(params->textToValue(p, 2, nullptr, &value));
}

TEST(ClapModule, FlushAppliesValuesWithoutAudio) {
  Instance instance;
  claphost::EventList events;
  events.AddValue(0, 2, 7.5);
  events.AddValue(0, 8, 1.0);
  events.AddValue(0, 3, -4.0);  // limited to the range
  instance.Flush(&events);
  EXPECT_EQ(instance.Value(2), 7.5);
  EXPECT_EQ(instance.Value(8), 1.0);
  EXPECT_EQ(instance.Value(3), 0.0);
  EXPECT_TRUE(instance.TakeOutEvents().empty());
}
