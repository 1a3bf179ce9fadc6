// The sample loop: bypass, the two outputs, block handling, non-finite input.
#include <limits>

#include "IGraphics.h"
#include "IPlugVST.h"
#include "IPlugVST3.h"
#include "PluginHarness.h"
#include "VarnoEditor.h"

using namespace testing_support;

namespace {

// BypassPassesTheFirstInputBitExactAndFreezesAllState cuts this length at frame 1000, which leaves
// 5000 frames to compare after bypass is released.
constexpr int kFrames = 6000;

// At a host rate outside the range the model is sound at, the first input passes to both outputs
// untouched and the ACTIVE lamp is dark; Quality and control changes meanwhile only wait. The
// next rate in the range restarts the model at the settings it then has.
TEST(SampleLoop, RatesOutsideTheRangePassThroughUntilARateInItRestarts) {
  const std::vector<double> bass = BassSignal(kFrames);
  auto lamp = [](const TestPlug& p) {
    return GraphicsOf(p.GetGUI())->GetControl(editor::kLampPos)->GetValue();
  };
  for (double rate : {4000.0, identity::kMaxHostRate + 1, 1e6}) {
    SCOPED_TRACE(rate);
    auto plug = OpenedPlug();
    plug->Run(bass, 256);
    plug->SetHostRate(rate);
    plug->Reset();
    EXPECT_FALSE(plug->RunsAtHostRate());
    // A panel opened while the input passes through shows the lamp dark from the start.
    ASSERT_NE(plug->OpenGraphics(), nullptr);
    EXPECT_EQ(lamp(*plug), 0.0);
    plug->SetPlain(kQuality, 1);
    plug->SetPlain(kDrive, 9);
    EXPECT_EQ(lamp(*plug), 0.0);
    EXPECT_TRUE(SameBits(plug->Run(bass, 256), bass));

    plug->SetHostRate(48000.0);
    plug->Reset();
    EXPECT_TRUE(plug->RunsAtHostRate());
    EXPECT_EQ(lamp(*plug), 1.0);
    // The restart took the settings that came meanwhile, as a fresh instance's rate change does.
    auto fresh = OpenedPlug();
    fresh->SetPlain(kQuality, 1);
    fresh->SetPlain(kDrive, 9);
    fresh->SetHostRate(48000.0);
    fresh->Reset();
    EXPECT_TRUE(SameBits(plug->Run(bass, 256), fresh->Run(bass, 256)));
  }
}

// A rate a float cannot hold reaches the instance as its host gave it: the VST 2.4 record's
// float, the VST 3 setup's double.
TEST(SampleLoop, EachFormatRatesTheInstanceWithTheHostsOwnNumber) {
  constexpr double kRate = 44100.4;
  ASSERT_NE(static_cast<double>(static_cast<float>(kRate)), kRate);

  IPlugVST vst2(nullptr, std::make_unique<Varno_Durnel>(nullptr));
  vst::AEffect* effect = vst2.GetAEffect();
  ASSERT_EQ(
      effect->dispatcher(effect, vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate)),
      1);
  static_cast<Varno_Durnel&>(vst2.Plug()).TakeHandOff();
  EXPECT_EQ(static_cast<const Varno_Durnel&>(vst2.Plug()).HostRate(),
            static_cast<double>(static_cast<float>(kRate)));

  IPlugVST3* vst3 = IPlugVST3::Create(
      []() -> std::unique_ptr<IPlugBase> { return std::make_unique<Varno_Durnel>(nullptr); });
  ASSERT_NE(vst3, nullptr);
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample64, 256, kRate};
  EXPECT_EQ(vst3->setupProcessing(&setup), vst3::kResultOk);
  static_cast<Varno_Durnel*>(vst3->Plug())->TakeHandOff();
  EXPECT_EQ(static_cast<const Varno_Durnel*>(vst3->Plug())->HostRate(), kRate);
  vst3->release();
}

// Both instances run the same first 1000 frames, so they hold equal state when one of them is
// bypassed. The other skips the bypassed block and shows what the output should be afterwards.
TEST(SampleLoop, BypassPassesTheFirstInputBitExactAndFreezesAllState) {
  auto plug = OpenedPlug();
  auto reference = OpenedPlug();
  const std::vector<double> bass = BassSignal(kFrames);
  const std::vector<double> head(bass.begin(), bass.begin() + 1000);
  const std::vector<double> tail(bass.begin() + 1000, bass.end());
  plug->Run(head, 256);
  reference->Run(head, 256);

  plug->ClickFootswitch();
  ASSERT_TRUE(plug->Bypassed());
  const std::vector<double> frozen = StateSnapshot(*plug);
  std::vector<double> oddInput = BassSignal(3000);
  // A NaN and a negative zero show a bit-exact copy best: arithmetic on the samples could change
  // either, and an ordinary == would miss the sign of the zero.
  oddInput[10] = std::numeric_limits<double>::quiet_NaN();
  oddInput[11] = -0.0;
  const std::vector<double> passed = plug->Run(oddInput, 512);
  EXPECT_TRUE(SameBits(passed, oddInput));
  EXPECT_TRUE(SameBits(StateSnapshot(*plug), frozen));

  // Released, it continues from the frozen state as if the bypassed block never happened.
  plug->ClickFootswitch();
  ASSERT_FALSE(plug->Bypassed());
  EXPECT_TRUE(SameBits(plug->Run(tail, 256), reference->Run(tail, 256)));
}

// The outputs start at 7 and 8, values the call would have to overwrite, so a single stray write
// shows. A negative count has to behave like zero.
TEST(SampleLoop, ZeroFramesWritesNothing) {
  auto plug = OpenedPlug();
  const std::vector<double> before = StateSnapshot(*plug);
  double in0[4] = {0.1, 0.2, 0.3, 0.4};
  double in1[4] = {};
  double out0[4] = {7, 7, 7, 7};
  double out1[4] = {8, 8, 8, 8};
  double* inputs[2] = {in0, in1};
  double* outputs[2] = {out0, out1};
  plug->ProcessDoubleReplacing(inputs, outputs, 0);
  plug->ProcessDoubleReplacing(inputs, outputs, -5);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out0[i], 7);
    EXPECT_EQ(out1[i], 8);
  }
  EXPECT_TRUE(SameBits(StateSnapshot(*plug), before));
}

// Each output is the very buffer of its input, so a loop that wrote a sample before reading it
// would feed on its own output. The reference instance uses Run with blocks of 512 while this one
// takes all 6000 frames in one call, so the match also rests on block independence.
TEST(SampleLoop, InPlaceBuffersGiveTheSameResult) {
  auto separate = OpenedPlug();
  auto inPlace = OpenedPlug();
  const std::vector<double> bass = BassSignal(kFrames);
  const std::vector<double> expected = separate->Run(bass, 512);
  std::vector<double> shared0 = bass;
  std::vector<double> shared1 = bass;
  double* inputs[2] = {shared0.data(), shared1.data()};
  double* outputs[2] = {shared0.data(), shared1.data()};
  inPlace->ProcessDoubleReplacing(inputs, outputs, kFrames);
  EXPECT_TRUE(SameBits(shared0, expected));
  EXPECT_TRUE(SameBits(shared1, expected));
}

TEST(SampleLoop, AnyBlockSplitGivesTheSameBits) {
  std::vector<double> bass = BassSignal(kFrames);
  for (int quality : {0, 1}) {
    SCOPED_TRACE(quality);
    auto whole = OpenedPlug();
    whole->SetPlain(kQuality, quality);
    const std::vector<double> expected = whole->Run(bass, kFrames);
    // None of the larger sizes divides 6000, so the last block is short: 17 leaves 16 frames and
    // 2027 leaves 1946. A fresh instance per size keeps state from leaking between runs.
    for (int block : {1, 17, 2027}) {
      auto split = OpenedPlug();
      split->SetPlain(kQuality, quality);
      EXPECT_TRUE(SameBits(split->Run(bass, block), expected)) << block;
    }
  }
}

TEST(SampleLoop, NonFiniteInputEntersTheModelAsSilence) {
  std::vector<double> poisoned = BassSignal(kFrames);
  std::vector<double> zeroed = poisoned;
  poisoned[2500] = std::numeric_limits<double>::quiet_NaN();
  poisoned[2501] = std::numeric_limits<double>::infinity();
  poisoned[4000] = -std::numeric_limits<double>::infinity();
  // The zeros stand at the same three frames as the bad values, so equal bits mean each was
  // replaced by 0.0 before it reached the filter state.
  zeroed[2500] = zeroed[2501] = zeroed[4000] = 0.0;
  for (int quality : {0, 1}) {
    SCOPED_TRACE(quality);
    auto a = OpenedPlug();
    auto b = OpenedPlug();
    a->SetPlain(kQuality, quality);
    b->SetPlain(kQuality, quality);
    const std::vector<double> out = a->Run(poisoned, 512);
    EXPECT_TRUE(SameBits(out, b->Run(zeroed, 512)));
    // Frame 2502 is the first after the adjacent NaN and infinity; the check runs on past the
    // second infinity at 4000.
    for (int i = 2502; i < kFrames; ++i) ASSERT_TRUE(std::isfinite(out[i])) << i;
  }
}

TEST(SampleLoop, ProcessesAndKeepsTheOutputsEqual) {
  auto plug = OpenedPlug();
  const std::vector<double> bass = BassSignal(kFrames);
  const std::vector<double> out = plug->Run(bass, 333);  // Run checks output 1 against output 0
  double energy = 0.0;
  for (double y : out) energy += y * y;
  // The energy bound rules out silence and the comparison below rules out a plain copy, two
  // results that would also keep both outputs equal.
  EXPECT_GT(energy, 1.0);
  EXPECT_FALSE(SameBits(out, bass));
}

}  // namespace

namespace {

// On a bus of one input the second channel's model is never stepped nor redesigned.
TEST(SampleLoop, TheSecondModelRestsOnAMonoBus) {
  auto plug = OpenedPlug();
  std::vector<unsigned char> before(sizeof(CircuitModel));
  std::memcpy(before.data(), &plug->Circuit(1), sizeof(CircuitModel));
  plug->SetPlain(kDrive, 8.0);
  plug->SetPlain(kQuality, 1);
  plug->Run(BassSignal(kFrames), 512);
  EXPECT_FALSE(plug->DualMono());
  EXPECT_EQ(std::memcmp(before.data(), &plug->Circuit(1), sizeof(CircuitModel)), 0);
}

}  // namespace
