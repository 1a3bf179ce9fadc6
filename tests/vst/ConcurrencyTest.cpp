// One thread processes audio while others automate, switch Quality, change programs, restore
// state blocks and query display strings. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "TestHost.h"

using testhost::kBank;
using testhost::kProgram;
using testhost::Noise;
using testhost::Plugin;

TEST(VstConcurrency, AudioWhileEverythingElseHappens) {
  Plugin plug;
  plug.Start(44100.0f, 256);
  std::atomic<bool> stop{false};
  std::atomic<bool> clean{true};
  std::atomic<long> blocks{0};

  std::thread audio([&] {
    const std::vector<double> signal = Noise(256, 0.7, 1);
    std::vector<float> in[2] = {std::vector<float>(signal.begin(), signal.end()),
                                std::vector<float>(signal.begin(), signal.end())};
    std::vector<float> out[2] = {std::vector<float>(256), std::vector<float>(256)};
    std::vector<double> din[2] = {signal, signal};
    std::vector<double> dout[2] = {std::vector<double>(256), std::vector<double>(256)};
    while (!stop.load()) {
      plug.Process(in, out);
      plug.Process(din, dout);
      for (int i = 0; i < 256; ++i) {
        if (!std::isfinite(out[0][static_cast<std::size_t>(i)]) ||
            !std::isfinite(dout[1][static_cast<std::size_t>(i)])) {
          clean = false;
        }
      }
      ++blocks;
    }
  });
  std::vector<std::thread> others;
  others.emplace_back([&] {  // automation
    for (int i = 0; !stop.load(); ++i) plug.Set(i % 7, static_cast<float>(i % 101) / 100.0f);
  });
  others.emplace_back([&] {  // the Quality switch and text entry
    for (int i = 0; !stop.load(); ++i) {
      plug.Set(8, static_cast<float>(i % 2));
      plug.Dispatch(vst::effString2Parameter, 1, 0, const_cast<char*>("7.25"));
    }
  });
  others.emplace_back([&] {  // programs and state blocks
    for (int i = 0; !stop.load(); ++i) {
      plug.Dispatch(vst::effSetProgram, 0, 0);
      const auto bank = plug.GetChunk(kBank);
      plug.SetChunk(kBank, bank);
      plug.SetChunk(kProgram, plug.GetChunk(kProgram));
      plug.Dispatch(vst::effSetProgramName, 0, 0, const_cast<char*>(i % 2 ? "A" : "B"));
    }
  });
  others.emplace_back([&] {  // what a host's interface thread shows
    while (!stop.load()) {
      for (int p = 0; p < 9; ++p) {
        plug.Display(p);
        plug.Label(p);
        plug.Get(p);
      }
      plug.ProgramName();
      plug.Dispatch(vst::effEditIdle);
    }
  });
  // Enough time for every thread to interleave many times, also under the sanitizers.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until && blocks.load() < 2000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop = true;
  audio.join();
  for (auto& t : others) t.join();
  EXPECT_GT(blocks.load(), 0);
  EXPECT_TRUE(clean.load());
}
