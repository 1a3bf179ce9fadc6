// The component state: the VST 2.4 program block of 80 bytes, written and read from wherever the
// host's stream stands; anything short, foreign or broken is refused and changes nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

#include "TestHost.h"
#include "Vst3Host.h"

using namespace vst3;
using vst3host::Instance;
using vst3host::MemoryStream;

namespace {

constexpr std::array<double, 9> kValues = {1.5, 2.0, 9.0, 3.25, 7.5, 4.0, 6.0, 0.0, 1.0};

std::array<double, 9> Normalized(Instance& instance) {
  std::array<double, 9> v{};
  for (int i = 0; i < 9; ++i)
    v[i] = instance.Controller()->getParamNormalized(static_cast<ParamID>(i));
  return v;
}

}  // namespace

TEST(Vst3State, IsTheVst2ProgramBlockWrittenWhereTheStreamStands) {
  Instance instance;
  ASSERT_EQ(instance.SetState(testhost::ProgramBlock(kValues)), kResultOk);
  // A host's own header came first: the block follows it.
  MemoryStream stream(std::vector<std::uint8_t>(48, 0xAB));
  stream.SetPosition(48);
  ASSERT_EQ(instance.Component()->getState(&stream), kResultOk);
  EXPECT_EQ(stream.Position(), 48 + 80);
  ASSERT_EQ(stream.Bytes().size(), 128u);
  EXPECT_EQ(stream.Bytes()[47], 0xAB);
  const std::vector<std::uint8_t> block(stream.Bytes().begin() + 48, stream.Bytes().end());
  EXPECT_EQ(block, testhost::ProgramBlock(kValues));
  // The VST 2.4 plug-in writes the same block for the same values.
  testhost::Plugin vst2;
  vst2.Start();
  ASSERT_EQ(vst2.SetChunk(testhost::kProgram, block), 1);
  EXPECT_EQ(vst2.GetChunk(testhost::kProgram), block);

  // Read back from where it stands too, in short reads, with data after it left alone.
  Instance other;
  stream.Bytes().insert(stream.Bytes().end(), {1, 2, 3});
  stream.SetPosition(48);
  stream.SetReadChunk(7);
  ASSERT_EQ(other.Component()->setState(&stream), kResultOk);
  EXPECT_EQ(stream.Position(), 128);
  EXPECT_EQ(Normalized(other), Normalized(instance));
  ASSERT_EQ(other.Controller()->setComponentState(&stream), kResultFalse);  // nothing left
  EXPECT_EQ(other.State(), block);
}

TEST(Vst3State, RestoredStateRendersTheSameBits) {
  // Both restored while active and processing, as Ardour does on session load; the second
  // from the state the first hands out, given to it as component and as controller.
  Instance a;
  ASSERT_EQ(a.Start(48000.0, 512, kSample64), kResultOk);
  ASSERT_EQ(a.SetState(testhost::ProgramBlock(kValues)), kResultOk);
  Instance b;
  ASSERT_EQ(b.Start(48000.0, 512, kSample64), kResultOk);
  ASSERT_EQ(b.SetState(a.State()), kResultOk);
  ASSERT_EQ(b.Controller()->setComponentState(nullptr), kInvalidArgument);
  vst3host::MemoryStream copy(a.State());
  ASSERT_EQ(b.Controller()->setComponentState(&copy), kResultOk);
  std::vector<double> in = testhost::Noise(512), a0(512), a1(512), b0(512), b1(512);
  ASSERT_EQ(a.Process<double>(in.data(), a0.data(), a1.data(), 512, nullptr), kResultOk);
  ASSERT_EQ(b.Process<double>(in.data(), b0.data(), b1.data(), 512, nullptr), kResultOk);
  EXPECT_EQ(a0, b0);
  EXPECT_EQ(b.State(), a.State());
}

TEST(Vst3State, ShortForeignOrBrokenStreamsChangeNothing) {
  const std::vector<std::uint8_t> good = testhost::ProgramBlock(kValues);
  std::vector<std::uint8_t> foreign = good;
  foreign[0] ^= 0xFF;
  std::vector<std::uint8_t> newer = good;
  newer[6] = 0x02;  // version 2.0
  const std::vector<std::vector<std::uint8_t>> bad = {
      {},
      testhost::Cut(good, 8),
      testhost::Cut(good, 79),
      foreign,
      newer,
      testhost::ProgramBlock(kValues, false)};  // the headerless form VST 2.4 hosts may keep
  for (const auto& bytes : bad) {
    Instance instance;
    const std::array<double, 9> before = Normalized(instance);
    const std::vector<std::uint8_t> stateBefore = instance.State();
    EXPECT_EQ(instance.SetState(bytes), kResultFalse) << bytes.size();
    EXPECT_EQ(Normalized(instance), before);
    EXPECT_EQ(instance.State(), stateBefore);
  }
  Instance instance;
  EXPECT_EQ(instance.Component()->setState(nullptr), kInvalidArgument);
  EXPECT_EQ(instance.Component()->getState(nullptr), kInvalidArgument);
  // The controller's own state is empty, both ways.
  MemoryStream empty;
  EXPECT_EQ(instance.Controller()->getControllerState(&empty), kResultOk);
  EXPECT_TRUE(empty.Bytes().empty());
  EXPECT_EQ(instance.Controller()->setControllerState(&empty), kResultOk);
  EXPECT_EQ(instance.Controller()->setControllerState(nullptr), kInvalidArgument);
}

// A state load that moves values tells the host to read them again (restartComponent with
// kParamValuesChanged, on the thread that loads, none from process), and the host then reads
// the state's values. The controller side handed the state the component just took, or the one
// in force, applies nothing again: the pair costs one restart. Each case is a series of loads,
// each with the restarts the host has seen after it.
TEST(Vst3State, ALoadThatMovesValuesHasTheHostReadThemAgain) {
  std::array<double, 9> other = kValues;
  other[2] = 2.5;
  std::array<double, 9> odd = kValues;
  odd[2] = 1e308;  // held in range: the instance's state then differs from the bytes it took
  const std::vector<std::uint8_t> a = testhost::ProgramBlock(kValues);
  const std::vector<std::uint8_t> b = testhost::ProgramBlock(other);
  const std::vector<std::uint8_t> held = testhost::ProgramBlock(odd);
  const std::vector<std::uint8_t> cut = testhost::Cut(a, 79);
  const std::vector<std::uint8_t> defaults = Instance().State();
  enum Side { kComponent, kController };
  struct Load {
    Side side;
    const std::vector<std::uint8_t>* state;
    tresult result;
    std::size_t restarts;
  };
  struct Case {
    const char* what;
    std::vector<Load> loads;
  } const cases[] = {
      {"the pair, one state", {{kComponent, &a, kResultOk, 1}, {kController, &a, kResultOk, 1}}},
      {"another state on the controller side",
       {{kComponent, &a, kResultOk, 1}, {kController, &b, kResultOk, 2}}},
      {"the controller side alone", {{kController, &b, kResultOk, 1}}},
      {"the values in force",
       {{kComponent, &defaults, kResultOk, 0},
        {kComponent, &a, kResultOk, 1},
        {kComponent, &a, kResultOk, 1},
        {kController, &a, kResultOk, 1}}},
      {"values held in range",
       {{kComponent, &held, kResultOk, 1}, {kController, &held, kResultOk, 1}}},
      {"refused states",
       {{kComponent, &cut, kResultFalse, 0}, {kController, &cut, kResultFalse, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Instance instance;
    ASSERT_EQ(instance.Start(48000.0, 512, kSample64), kResultOk);
    const auto& restarts = instance.Handler().restarts;
    for (const Load& load : c.loads) {
      MemoryStream stream(*load.state);
      EXPECT_EQ(load.side == kComponent ? instance.Component()->setState(&stream)
                                        : instance.Controller()->setComponentState(&stream),
                load.result);
      ASSERT_EQ(restarts.size(), load.restarts);
      if (restarts.empty()) continue;
      EXPECT_EQ(restarts.back().flags, kParamValuesChanged);
      EXPECT_EQ(restarts.back().thread, std::this_thread::get_id());
      const std::array<double, 9> now = Normalized(instance);
      EXPECT_EQ(restarts.back().values, std::vector<double>(now.begin(), now.end()));
      if (load.result == kResultOk) {
        Instance loaded;
        ASSERT_EQ(loaded.SetState(*load.state), kResultOk);
        EXPECT_EQ(now, Normalized(loaded));
      }
    }
    // The audio thread calls no handler.
    const std::size_t before = restarts.size();
    std::vector<double> in = testhost::Noise(512), out0(512), out1(512);
    ASSERT_EQ(instance.Process<double>(in.data(), out0.data(), out1.data(), 512, nullptr),
              kResultOk);
    EXPECT_EQ(restarts.size(), before);
  }
  // Applied once: the controller side's copy of the state the component took while playing
  // does not restart the model again (a click the host's audio would carry).
  for (const auto* state : {&a, &held}) {
    Instance pair;
    Instance single;
    std::vector<double> in = testhost::Noise(1024), p0(1024), p1(1024), s0(1024), s1(1024);
    for (Instance* instance : {&pair, &single}) {
      ASSERT_EQ(instance->Start(48000.0, 512, kSample64), kResultOk);
      ASSERT_EQ(instance->SetState(*state), kResultOk);
    }
    ASSERT_EQ(pair.Process<double>(in.data(), p0.data(), p1.data(), 512, nullptr), kResultOk);
    ASSERT_EQ(single.Process<double>(in.data(), s0.data(), s1.data(), 512, nullptr), kResultOk);
    MemoryStream copy(*state);
    ASSERT_EQ(pair.Controller()->setComponentState(&copy), kResultOk);
    ASSERT_EQ(pair.Process<double>(in.data() + 512, p0.data() + 512, p1.data() + 512, 512, nullptr),
              kResultOk);
    ASSERT_EQ(
        single.Process<double>(in.data() + 512, s0.data() + 512, s1.data() + 512, 512, nullptr),
        kResultOk);
    EXPECT_TRUE(p0 == s0) << "the model restarted again";
  }
  // Without a handler the load is the same, with no one to tell.
  Instance alone;
  ASSERT_EQ(alone.Controller()->setComponentHandler(nullptr), kResultOk);
  ASSERT_EQ(alone.SetState(b), kResultOk);
  EXPECT_EQ(alone.State(), b);
  EXPECT_TRUE(alone.Handler().restarts.empty());
}

TEST(Vst3State, NonFiniteValuesInAGoodHeaderAreHeldInRange) {
  std::array<double, 9> odd = kValues;
  odd[2] = 1e308;
  odd[3] = -5.0;
  Instance instance;
  ASSERT_EQ(instance.SetState(testhost::ProgramBlock(odd)), kResultOk);
  EXPECT_EQ(instance.Controller()->getParamNormalized(2), 1.0);
  EXPECT_EQ(instance.Controller()->getParamNormalized(3), 0.0);
}

// The editor scale picked on the panel travels in the controller's own state, the host's place
// for editor settings: 8 bytes "VDsc" and the per cent; a new instance given them opens its view
// at that size. The component state does not change. Anything else leaves the scale alone.
TEST(Vst3State, ControllerStateCarriesThePickedEditorScale) {
  const std::vector<std::uint8_t> picked = {'V', 'D', 's', 'c', 150, 0, 0, 0};
  Instance instance;
  const auto stateBefore = instance.State();
  MemoryStream in(picked);
  EXPECT_EQ(instance.Controller()->setControllerState(&in), kResultOk);
  MemoryStream out;
  EXPECT_EQ(instance.Controller()->getControllerState(&out), kResultOk);
  EXPECT_EQ(out.Bytes(), picked);
  EXPECT_EQ(instance.State(), stateBefore);

  const std::vector<std::vector<std::uint8_t>> ignored = {
      {'V', 'D', 's', 'c', 125, 0, 0, 0}, {'X', 'D', 's', 'c', 200, 0, 0, 0}, {'V', 'D', 's'}};
  for (const auto& bytes : ignored) {
    Instance other;
    MemoryStream odd(bytes);
    EXPECT_EQ(other.Controller()->setControllerState(&odd), kResultOk);
    MemoryStream none;
    EXPECT_EQ(other.Controller()->getControllerState(&none), kResultOk);
    EXPECT_TRUE(none.Bytes().empty()) << bytes.size();
  }

  // A host's stream that hands over one byte per read still brings the whole state.
  Instance restored;
  MemoryStream again(out.Bytes());
  again.SetReadChunk(1);
  ASSERT_EQ(restored.Controller()->setControllerState(&again), kResultOk);
  IPlugView* view = restored.Controller()->createView(kEditorViewName);
  ASSERT_NE(view, nullptr);
  ViewRect size{};
  EXPECT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.right - size.left, 630);
  EXPECT_EQ(size.bottom - size.top, 450);
  view->release();
}
