// Instances side by side and the lifecycle real hosts put them through.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "TestHost.h"

using testhost::kProgram;
using testhost::Noise;
using testhost::Plugin;

namespace {

std::vector<double> Render(const Plugin& plug, const std::vector<double>& signal) {
  std::vector<double> in[2] = {signal, signal};
  std::vector<double> out[2] = {std::vector<double>(signal.size()),
                                std::vector<double>(signal.size())};
  plug.Process(in, out);
  return out[0];
}

}  // namespace

TEST(VstInstances, TwoInstancesAreIndependent) {
  const std::vector<double> signal = Noise(4096, 0.5, 8);
  Plugin a;
  Plugin b;
  Plugin fresh;
  a.Start();
  b.Start();
  fresh.Start();
  a.Set(2, 1.0f);
  a.Dispatch(vst::effSetProgramName, 0, 0, const_cast<char*>("A"));
  EXPECT_EQ(b.Display(2), "5.000");
  EXPECT_EQ(b.ProgramName(), "www.varnoaudio.com");
  const auto outFresh = Render(fresh, signal);
  EXPECT_EQ(Render(b, signal), outFresh);
  EXPECT_NE(Render(a, signal), outFresh);
}

TEST(VstInstances, CreatedFromTwoThreadsAtOnce) {
  constexpr int kThreads = 4;
  std::vector<std::string> displays(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &displays] {
      for (int round = 0; round < 3; ++round) {
        Plugin plug;
        plug.Start();
        plug.Set(1, 0.1f * static_cast<float>(t + 1));
        displays[static_cast<std::size_t>(t)] = plug.Display(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(displays[static_cast<std::size_t>(t)], std::to_string(t + 1) + ".000");
  }
}

TEST(VstInstances, HostsThatBendTheOrder) {
  const std::vector<double> signal = Noise(1024, 0.5, 10);
  Plugin plug;
  // Rate and block size before effOpen, effOpen twice, suspend/resume on every transport start
  // with the block size changed in between.
  plug.Dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
  plug.Dispatch(vst::effSetBlockSize, 0, 256);
  plug.Dispatch(vst::effOpen);
  plug.Dispatch(vst::effOpen);
  for (int i = 0; i < 3; ++i) {
    plug.Dispatch(vst::effMainsChanged, 0, 1);
    plug.Dispatch(vst::effStartProcess);
    Render(plug, signal);  // larger than announced
    plug.Dispatch(vst::effStopProcess);
    plug.Dispatch(vst::effMainsChanged, 0, 0);
    plug.Dispatch(vst::effSetBlockSize, 0, 64 << i);
  }
  // Nonsense from the host is refused.
  EXPECT_EQ(plug.Dispatch(vst::effSetSampleRate, 0, 0, nullptr, 0.0f), 0);
  EXPECT_EQ(plug.Dispatch(vst::effSetSampleRate, 0, 0, nullptr, -44100.0f), 0);
  EXPECT_EQ(plug.Dispatch(vst::effSetBlockSize, 0, -1), 0);
  EXPECT_EQ(plug.Dispatch(vst::effSetProcessPrecision, 0, 1), 1);
  // Editor and chunk calls with no editor open.
  plug.Dispatch(vst::effEditIdle);
  EXPECT_EQ(plug.GetChunk(kProgram).size(), 80u);
  // The instance still matches one that was started plainly at the same rate and has heard
  // what came after the last resume: a resume after a suspend starts from rest.
  Plugin plain;
  plain.Dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
  plain.Dispatch(vst::effOpen);
  plain.Dispatch(vst::effOpen);
  Render(plain, signal);
  EXPECT_EQ(Render(plug, signal), Render(plain, signal));
}

TEST(VstInstances, ScannerCreatesSuspendsAndCloses) {
  for (int i = 0; i < 3; ++i) {
    Plugin plug;
    plug.Dispatch(vst::effMainsChanged, 0, 0);
    plug.Close();
    EXPECT_EQ(plug.Effect(), nullptr);
  }
}

namespace {

double RmsDecibels(const std::vector<double>& x, std::size_t from) {
  double sum = 0.0;
  for (std::size_t i = from; i < x.size(); ++i) sum += x[i] * x[i];
  return 10.0 * std::log10(sum / static_cast<double>(x.size() - from));
}

}  // namespace

// A host that processes before effOpen (or never sends it) hears the same level as one that
// opened the instance: the Level pot is tapered from construction on.
TEST(VstInstances, UnopenedInstanceIsAsLoudAsAnOpenedOne) {
  std::vector<double> sine(8192);
  for (std::size_t i = 0; i < sine.size(); ++i) {
    sine[i] = 0.05 * std::sin(2.0 * std::numbers::pi * 220.0 * double(i) / 44100.0);
  }
  Plugin unopened;
  Plugin opened;
  opened.Dispatch(vst::effOpen);
  const std::vector<double> a = Render(unopened, sine), b = Render(opened, sine);
  EXPECT_GT(RmsDecibels(b, 4096), -60.0);  // it made sound
  EXPECT_NEAR(RmsDecibels(a, 4096), RmsDecibels(b, 4096), 0.01);
  EXPECT_EQ(a, b);
}

// A host that runs a preview and then the render itself on one instance, switched off and on
// in between (as Audacity does): the render hears no tail of the preview. It starts from rest,
// bit for bit as a fresh instance at the same settings.
TEST(VstInstances, AResumeAfterASuspendStartsFromRest) {
  const std::vector<double> loud = Noise(4096, 0.9, 11);
  const std::vector<double> silence(2048, 0.0);
  Plugin reused;
  Plugin fresh;
  for (Plugin* plug : {&reused, &fresh}) {
    plug->Start(44100.0f, 512);
    plug->Set(2, 1.0f);  // Drive at 10: the longest ring
    plug->Set(5, 1.0f);
  }
  Render(reused, loud);  // the preview
  reused.Dispatch(vst::effMainsChanged, 0, 0);
  reused.Dispatch(vst::effMainsChanged, 0, 1);
  const std::vector<double> applied = Render(reused, silence);
  double peak = 0.0;
  for (double s : applied) peak = std::max(peak, std::fabs(s));
  EXPECT_LT(20.0 * std::log10(peak + 1e-300), -100.0);
  EXPECT_EQ(applied, Render(fresh, silence));
}
