// The lifecycle in a host's order and out of it: calls in the wrong state, null records and
// pointers, bad rates and frame counts are answered without a crash and change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ClapHost.h"

using claphost::Instance;

TEST(ClapLifecycle, CallsInTheWrongStateAreRefused) {
  const clap::PluginFactory& factory = claphost::Factory();
  claphost::Host host;
  const clap::Plugin* p = factory.createPlugin(&factory, host.Record(), "com.varnoaudio.durnel");
  ASSERT_NE(p, nullptr);
  // Before init nothing activates.
  EXPECT_FALSE(p->activate(p, 44100.0, 1, 512));
  ASSERT_TRUE(p->init(p));
  clap::Process process{};
  process.framesCount = 16;
  // Process and start before activate.
  EXPECT_EQ(p->process(p, &process), clap::kProcessError);
  EXPECT_FALSE(p->startProcessing(p));
  p->reset(p);
  p->stopProcessing(p);
  p->deactivate(p);
  // Rates and frame counts no host may give.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double rate : {0.0, -44100.0, nan, inf}) EXPECT_FALSE(p->activate(p, rate, 1, 512)) << rate;
  EXPECT_FALSE(p->activate(p, 44100.0, 1, 0));
  EXPECT_FALSE(p->activate(p, 44100.0, 600, 512));
  ASSERT_TRUE(p->activate(p, 44100.0, 1, 512));
  EXPECT_FALSE(p->activate(p, 48000.0, 1, 512));  // already active
  EXPECT_TRUE(p->startProcessing(p));
  EXPECT_EQ(p->process(p, nullptr), clap::kProcessError);
  EXPECT_EQ(p->process(p, &process), clap::kProcessContinue);
  p->onMainThread(p);
  // Destroyed while processing: the instance deactivates itself.
  p->destroy(p);
}

TEST(ClapLifecycle, MainThreadCallsOffTheMainThreadAreLogged) {
  Instance instance;
  claphost::Host& host = instance.HostSide();
  ASSERT_TRUE(instance.Start(44100.0, 64));
  instance.Stop();
  EXPECT_TRUE(host.Log().empty());
  // A host that activates and saves on its audio thread hears so, and the calls still work.
  host.onMainThread = false;
  ASSERT_TRUE(instance.Start(44100.0, 64));
  std::vector<std::uint8_t> state;
  EXPECT_TRUE(instance.Save(&state));
  EXPECT_EQ(state.size(), 80u);
  const std::vector<std::string> log = host.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "5 activate called off the main thread");
  EXPECT_EQ(log[1], "5 state.save called off the main thread");
  host.onMainThread = true;
}

TEST(ClapLifecycle, NullRecordsAreAnsweredWithoutACrash) {
  Instance instance;
  const auto* ports = instance.Ext<clap::PluginAudioPorts>(clap::kExtAudioPorts);
  const auto* params = instance.Ext<clap::PluginParams>(clap::kExtParams);
  const auto* state = instance.Ext<clap::PluginState>(clap::kExtState);
  const clap::Plugin* p = instance.Plugin();
  // A record whose instance pointer is gone.
  clap::Plugin orphan{};
  orphan.desc = p->desc;
  const clap::Plugin* const bads[] = {nullptr, &orphan};
  for (const clap::Plugin* bad : bads) {
    EXPECT_FALSE(p->init(bad));
    EXPECT_FALSE(p->activate(bad, 44100.0, 1, 64));
    EXPECT_FALSE(p->startProcessing(bad));
    p->stopProcessing(bad);
    p->reset(bad);
    p->deactivate(bad);
    p->onMainThread(bad);
    EXPECT_EQ(p->process(bad, nullptr), clap::kProcessError);
    EXPECT_EQ(p->getExtension(bad, clap::kExtParams), nullptr);
    EXPECT_EQ(ports->count(bad, true), 0u);
    EXPECT_EQ(params->count(bad), 0u);
    double value = 0;
    EXPECT_FALSE(params->getValue(bad, 0, &value));
    params->flush(bad, nullptr, nullptr);
    EXPECT_FALSE(state->save(bad, nullptr));
    p->destroy(bad);
  }
  // Null event lists in process and flush.
  ASSERT_TRUE(instance.Start(44100.0, 64));
  params->flush(p, nullptr, nullptr);
  clap::InputEvents empty{nullptr, nullptr, nullptr};
  params->flush(p, &empty, nullptr);
  std::vector<double> in(64, 0.25), out0(64), out1(64);
  double* ins[1] = {in.data()};
  double* outs[2] = {out0.data(), out1.data()};
  clap::AudioBuffer inBuf{nullptr, ins, 1, 0, 0};
  clap::AudioBuffer outBuf{nullptr, outs, 2, 0, 0};
  clap::Process process = claphost::OneBlock(&inBuf, &outBuf, 64);
  process.inEvents = &empty;
  EXPECT_EQ(p->process(p, &process), clap::kProcessContinue);
  EXPECT_GT(std::abs(out0[63]), 0.0);
  EXPECT_EQ(out0, out1);
}
