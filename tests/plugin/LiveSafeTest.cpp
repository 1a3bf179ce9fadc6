// The audio thread never waits for the host's other threads: a process call returns while
// another thread is held inside the panel's construction, inside a VST 2.4 editor idle, inside
// a VST 3 state load whose stream stalls mid-read, or inside any call that holds the instance
// lock. Each held thread waits on a gate the test opens only after the process call came back
// (or, should it hang, after a generous watchdog, so the suite reports instead of hanging).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "IPlugVST.h"
#include "IPlugVST3.h"
#include "Varno_Durnel.h"
#include "Vst3Abi.h"

namespace {

// A gate a held thread waits at until the test opens it; it says when someone arrived.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(mMutex);
    mArrived = true;
    mChanged.notify_all();
    mChanged.wait(lock, [this] { return mOpen; });
  }
  void AwaitArrival() {
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] { return mArrived; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mMutex);
    mOpen = true;
    mChanged.notify_all();
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mArrived = false;
  bool mOpen = false;
};

// A panel with no window of its own; its idle waits at the gate.
class HeldPanel final : public IEditorWindow {
 public:
  explicit HeldPanel(Gate* idleGate) : mIdleGate(idleGate) {}
  int Width() const override { return 420; }
  int Height() const override { return 300; }
  int FPS() const override { return 25; }
  int Scale() const override { return 100; }
  int WindowWidth() const override { return 420; }
  int WindowHeight() const override { return 300; }
  void SetHostScale(double) override {}
  int SettleScale() override { return 100; }
  void SetScaleListener(std::function<void(int, int)>) override {}
  bool OpenWindow(void*, void*) override { return mOpen = true; }
  void CloseWindow() override { mOpen = false; }
  bool WindowIsOpen() const override { return mOpen; }
  void Idle() override {
    if (mIdleGate) mIdleGate->Wait();
  }
  void SetParameterFromPlug(int, double) override {}

 private:
  Gate* mIdleGate;
  bool mOpen = false;
};

Gate* gBuildGate = nullptr;  // where the panel's construction waits
Gate* gIdleGate = nullptr;   // where its idle waits

IEditorWindow* MakeHeldPanel(IPlugBase&) {
  if (gBuildGate) gBuildGate->Wait();
  return new HeldPanel(gIdleGate);
}
void ShowNothing(IEditorWindow&, bool) {}
const VarnoPanel kHeldPanel{{420, 300, &MakeHeldPanel}, &ShowNothing};

intptr_t VST_CALL QuietHost(vst::AEffect*, vst::int32, vst::int32, intptr_t, void*, float) {
  return 0;
}

// One 64-frame block through the VST 2.4 float path on another thread: true when it came back
// within the watchdog's time, with the model's output (not silence) in it.
bool ProcessReturns(vst::AEffect* effect) {
  auto block = std::async(std::launch::async, [effect] {
    std::vector<float> in(64), out0(64), out1(64);
    for (int i = 0; i < 64; ++i)
      in[static_cast<std::size_t>(i)] = 0.4f * std::sin(0.2f * static_cast<float>(i));
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out0.data(), out1.data()};
    for (int k = 0; k < 4; ++k) effect->processReplacing(effect, ins, outs, 64);
    float peak = 0.0f;
    for (float s : out0) peak = std::max(peak, std::fabs(s));
    return peak > 1e-3f;
  });
  return block.wait_for(std::chrono::seconds(20)) == std::future_status::ready && block.get();
}

struct Vst2Instance {
  Vst2Instance() : adapter(new IPlugVST(&QuietHost, std::make_unique<Varno_Durnel>(&kHeldPanel))) {
    effect = adapter->GetAEffect();
    effect->dispatcher(effect, vst::effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher(effect, vst::effSetBlockSize, 0, 64, nullptr, 0.0f);
    effect->dispatcher(effect, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
  }
  ~Vst2Instance() { effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f); }
  IPlugVST* adapter;
  vst::AEffect* effect;
};

TEST(LiveSafe, ProcessReturnsWhileThePanelIsBeingBuilt) {
  Gate gate;
  gBuildGate = &gate;
  Vst2Instance plug;
  int parent = 0;
  std::thread opener(
      [&] { plug.effect->dispatcher(plug.effect, vst::effEditOpen, 0, 0, &parent, 0.0f); });
  gate.AwaitArrival();
  EXPECT_TRUE(ProcessReturns(plug.effect));
  // A host's other calls meanwhile wait for nothing either.
  EXPECT_GE(plug.effect->getParameter(plug.effect, kDrive), 0.0f);
  gate.Open();
  opener.join();
  gBuildGate = nullptr;
}

TEST(LiveSafe, ProcessReturnsWhileTheEditorIdles) {
  Gate gate;
  gIdleGate = &gate;
  Vst2Instance plug;
  int parent = 0;
  ASSERT_EQ(plug.effect->dispatcher(plug.effect, vst::effEditOpen, 0, 0, &parent, 0.0f), 1);
  std::thread idler(
      [&] { plug.effect->dispatcher(plug.effect, vst::effEditIdle, 0, 0, nullptr, 0.0f); });
  gate.AwaitArrival();
  EXPECT_TRUE(ProcessReturns(plug.effect));
  gate.Open();
  idler.join();
  gIdleGate = nullptr;
}

TEST(LiveSafe, ProcessReturnsWhileAnotherThreadHoldsTheInstanceLock) {
  Vst2Instance plug;
  Gate gate;
  std::thread holder([&] {
    std::lock_guard<std::recursive_mutex> lock(plug.adapter->Plug().Mutex());
    gate.Wait();
  });
  gate.AwaitArrival();
  EXPECT_TRUE(ProcessReturns(plug.effect));
  gate.Open();
  holder.join();
}

// A VST 2.4 host automating from its audio thread between blocks, while another thread holds
// the instance: setParameter returns at once and the audio hears the value from the next block,
// as an instance that took it with the lock free does.
TEST(LiveSafe, Vst2SetParameterReturnsWhileAnotherThreadHoldsTheInstanceLock) {
  Vst2Instance held;
  Vst2Instance free;
  Gate gate;
  std::thread holder([&] {
    std::lock_guard<std::recursive_mutex> lock(held.adapter->Plug().Mutex());
    gate.Wait();
  });
  gate.AwaitArrival();
  auto set = std::async(std::launch::async, [&held] {
    held.effect->setParameter(held.effect, kDrive, 0.9f);
    return held.effect->getParameter(held.effect, kDrive);
  });
  const bool returned = set.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(returned);
  free.effect->setParameter(free.effect, kDrive, 0.9f);
  std::vector<float> in(256), a0(256), a1(256), b0(256), b1(256);
  for (std::size_t i = 0; i < in.size(); ++i)
    in[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
  float* ins[2] = {in.data(), in.data()};
  float* outsA[2] = {a0.data(), a1.data()};
  float* outsB[2] = {b0.data(), b1.data()};
  held.effect->processReplacing(held.effect, ins, outsA, 256);
  free.effect->processReplacing(free.effect, ins, outsB, 256);
  EXPECT_EQ(a0, b0);
  gate.Open();
  holder.join();
  if (returned) {
    EXPECT_EQ(set.get(), 0.9f);
  }
}

// A host stream that delivers a state in two halves and stalls at the gate between them.
class StallingStream final : public vst3::IBStream {
 public:
  StallingStream(std::vector<std::uint8_t> bytes, Gate& gate)
      : mBytes(std::move(bytes)), mGate(gate) {}
  vst3::tresult VST3_CALL queryInterface(const void*, void** obj) override {
    if (obj) *obj = nullptr;
    return vst3::kNoInterface;
  }
  vst3::uint32 VST3_CALL addRef() override { return 2; }
  vst3::uint32 VST3_CALL release() override { return 1; }
  vst3::tresult VST3_CALL read(void* buffer, vst3::int32 n, vst3::int32* got) override {
    if (mPos == mBytes.size() / 2) mGate.Wait();
    const std::size_t half = mPos < mBytes.size() / 2 ? mBytes.size() / 2 : mBytes.size();
    const std::size_t count = std::min(static_cast<std::size_t>(n), half - mPos);
    std::memcpy(buffer, mBytes.data() + mPos, count);
    mPos += count;
    if (got) *got = static_cast<vst3::int32>(count);
    return vst3::kResultOk;
  }
  vst3::tresult VST3_CALL write(void*, vst3::int32, vst3::int32*) override {
    return vst3::kNotImplemented;
  }
  vst3::tresult VST3_CALL seek(vst3::int64, vst3::int32, vst3::int64*) override {
    return vst3::kNotImplemented;
  }
  vst3::tresult VST3_CALL tell(vst3::int64* pos) override {
    if (pos) *pos = static_cast<vst3::int64>(mPos);
    return vst3::kResultOk;
  }

 private:
  std::vector<std::uint8_t> mBytes;
  std::size_t mPos = 0;
  Gate& mGate;
};

TEST(LiveSafe, Vst3ProcessReturnsWhileAStateStreamStalls) {
  IPlugVST3* component = IPlugVST3::Create(
      []() -> std::unique_ptr<IPlugBase> { return std::make_unique<Varno_Durnel>(nullptr); });
  ASSERT_NE(component, nullptr);
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 48000.0};
  ASSERT_EQ(component->setupProcessing(&setup), vst3::kResultOk);
  ASSERT_EQ(component->setActive(1), vst3::kResultOk);
  ASSERT_EQ(component->setProcessing(1), vst3::kResultOk);
  // A state of other settings, as the instance itself writes it.
  Varno_Durnel source(nullptr);
  source.GetParam(kDrive)->Set(9.0);
  const std::uint8_t* data = nullptr;
  const int size = source.GetStateBlock(false, &data);
  ASSERT_GT(size, 0);

  Gate gate;
  StallingStream stream(std::vector<std::uint8_t>(data, data + size), gate);
  std::atomic<vst3::tresult> loaded{vst3::kInternalError};
  std::thread loader([&] { loaded = component->setState(&stream); });
  gate.AwaitArrival();

  auto block = std::async(std::launch::async, [component] {
    std::vector<float> in(64, 0.25f), out0(64), out1(64);
    float* ins[1] = {in.data()};
    float* outs[2] = {out0.data(), out1.data()};
    vst3::AudioBusBuffers inBus{};
    inBus.numChannels = 1;
    inBus.channelBuffers32 = ins;
    vst3::AudioBusBuffers outBus{};
    outBus.numChannels = 2;
    outBus.channelBuffers32 = outs;
    vst3::ProcessData call{};
    call.processMode = vst3::kRealtime;
    call.symbolicSampleSize = vst3::kSample32;
    call.numSamples = 64;
    call.numInputs = 1;
    call.numOutputs = 1;
    call.inputs = &inBus;
    call.outputs = &outBus;
    return component->process(&call);
  });
  EXPECT_EQ(block.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  gate.Open();
  loader.join();
  EXPECT_EQ(block.get(), vst3::kResultOk);
  EXPECT_EQ(loaded.load(), vst3::kResultOk);
  EXPECT_EQ(component->Plug()->GetParam(kDrive)->Value(), 9.0);
  component->setProcessing(0);
  component->setActive(0);
  component->release();
}

}  // namespace
