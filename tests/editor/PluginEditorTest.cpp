// The panel inside the real plug-in instance: what the footswitch, the quality switch and the
// knobs do to the sound and what the host hears through its callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "EditorFixture.h"
#include "IPlugVST.h"
#include "Varno_Durnel.h"

namespace {

struct Heard {
  vst::int32 opcode;
  vst::int32 index;
  float opt;
  bool operator==(const Heard&) const = default;
};
std::vector<Heard> gHeard;

intptr_t VST_CALL RecordingHost(vst::AEffect*, vst::int32 opcode, vst::int32 index, intptr_t, void*,
                                float opt) {
  if (opcode == vst::audioMasterAutomate || opcode == vst::audioMasterBeginEdit ||
      opcode == vst::audioMasterEndEdit) {
    gHeard.push_back({opcode, index, opt});
  }
  return 0;
}

class PluginPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<Varno_Durnel>();
    plug = owned.get();
    effect = IPlugVST::Open(&RecordingHost, std::move(owned));
    panelBeforeOpen = plug->GetGUI();
    effect->dispatcher(effect, vst::effOpen, 0, 0, nullptr, 0.0f);
    g = GraphicsOf(plug->OpenGraphics());  // what a host's effEditOpen does first
    mouse.g = g;
    gHeard.clear();
  }
  void TearDown() override {
    // Every begin-edit the host heard was followed by one end-edit of the same parameter.
    int open = -1;
    for (const Heard& h : gHeard) {
      if (h.opcode == vst::audioMasterBeginEdit) {
        EXPECT_EQ(open, -1) << "begin of " << h.index << " inside the edit of " << open;
        open = h.index;
      } else if (h.opcode == vst::audioMasterEndEdit) {
        EXPECT_EQ(open, h.index) << "end of " << h.index;
        open = -1;
      }
    }
    EXPECT_EQ(open, -1);
    effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);  // deletes the instance
  }

  // A window event: the window thread holds the instance lock while it routes it.
  void Click(int x, int y) {
    std::lock_guard<std::recursive_mutex> lock(plug->Mutex());
    mouse.Click(x, y);
  }
  bool OutputIsInput() {
    std::vector<double> in = {0.3, -0.25, 0.1, 0.7, -0.9, 0.05, 0.0, 0.4};
    std::vector<double> out0(in.size()), out1(in.size()), spare(in.size());
    double* ins[2] = {in.data(), spare.data()};
    double* outs[2] = {out0.data(), out1.data()};
    effect->processDoubleReplacing(effect, ins, outs, static_cast<vst::int32>(in.size()));
    return out0 == in && out1 == in;
  }
  double Lamp() const { return g->GetControl(editor::kLampPos)->GetValue(); }

  Varno_Durnel* plug = nullptr;  // held by the VST 2.4 adapter behind effect
  vst::AEffect* effect = nullptr;
  IGraphics* g = nullptr;
  Mouse mouse{nullptr};
  const IEditorWindow* panelBeforeOpen = nullptr;
};

TEST_F(PluginPanel, FootswitchBypassesBitForBitAndTheLampFollows) {
  EXPECT_EQ(effect->flags, 0x1019);
  EXPECT_EQ(panelBeforeOpen, nullptr);  // no panel until a host opens the editor
  EXPECT_EQ(Lamp(), 1.0);
  EXPECT_FALSE(OutputIsInput());

  Click(48, 220);
  plug->TakeHandOff();
  EXPECT_TRUE(plug->Bypassed());
  EXPECT_TRUE(OutputIsInput());
  EXPECT_EQ(Lamp(), 0.0);
  const std::vector<Heard> heard = {{vst::audioMasterAutomate, 7, 1.0f},
                                    {vst::audioMasterBeginEdit, 7, 0.0f},
                                    {vst::audioMasterAutomate, 7, 0.0f},
                                    {vst::audioMasterEndEdit, 7, 0.0f}};
  EXPECT_EQ(gHeard, heard);

  Click(48, 220);
  plug->TakeHandOff();
  EXPECT_FALSE(plug->Bypassed());
  EXPECT_FALSE(OutputIsInput());
  EXPECT_EQ(Lamp(), 1.0);
}

TEST_F(PluginPanel, HostBypassAutomationDoesNotBypass) {
  effect->setParameter(effect, 7, 1.0f);
  plug->TakeHandOff();
  EXPECT_FALSE(plug->Bypassed());
  EXPECT_FALSE(OutputIsInput());
  EXPECT_EQ(Lamp(), 1.0);
  EXPECT_EQ(g->GetControl(editor::kFootswitchPos)->GetValue(), 1.0);  // shows pressed
  EXPECT_TRUE(gHeard.empty());                                        // nothing echoed back
}

TEST_F(PluginPanel, QualitySwitchRestartsTheModel) {
  plug->TakeHandOff();
  ASSERT_EQ(plug->Oversampling(), 2);
  // The restart is over at the next processed sample.
  double in[1] = {0.0}, in2[1] = {0.0}, out0[1], out1[1];
  double* inputs[2] = {in, in2};
  double* outputs[2] = {out0, out1};
  Click(384, 150);
  EXPECT_EQ(effect->getParameter(effect, 8), 1.0f);
  plug->TakeHandOff();
  EXPECT_EQ(plug->Oversampling(), 4);
  plug->TakeHandOff();
  EXPECT_TRUE(plug->RestartPending());
  effect->processDoubleReplacing(effect, inputs, outputs, 1);
  plug->TakeHandOff();
  EXPECT_FALSE(plug->RestartPending());
  plug->TakeHandOff();
  EXPECT_EQ(plug->Circuit().rate, 4 * 44100.0);
  Click(384, 150);
  plug->TakeHandOff();
  EXPECT_EQ(plug->Oversampling(), 2);
  effect->processDoubleReplacing(effect, inputs, outputs, 1);
  plug->TakeHandOff();
  EXPECT_EQ(plug->Circuit().rate, 2 * 44100.0);
}

TEST_F(PluginPanel, KnobDragReachesTheHostAsAutomation) {
  {
    std::lock_guard<std::recursive_mutex> lock(plug->Mutex());
    mouse.Press(128, 68);  // Drive
    mouse.Drag(128, 36);
    mouse.Release(128, 36);
  }
  const std::vector<Heard> heard = {{vst::audioMasterBeginEdit, 2, 0.0f},
                                    {vst::audioMasterAutomate, 2, 0.6f},
                                    {vst::audioMasterEndEdit, 2, 0.0f}};
  EXPECT_EQ(gHeard, heard);
  EXPECT_FLOAT_EQ(effect->getParameter(effect, 2), 0.6f);
}

// A program block cut inside Drive's value: the values before the cut apply (Input, Level) and
// the panel shows them, though the host is told the block was refused.
TEST_F(PluginPanel, RefusedStateBlockLeavesNoStaleKnob) {
  void* data = nullptr;
  const intptr_t size = effect->dispatcher(effect, vst::effGetChunk, 1, 0, &data, 0.0f);
  ASSERT_EQ(size, 80);
  std::vector<std::uint8_t> block(static_cast<std::uint8_t*>(data),
                                  static_cast<std::uint8_t*>(data) + size);
  const double level = 9.0, drive = 1.0;
  std::memcpy(block.data() + 8 + 8 * kLevel, &level, 8);
  std::memcpy(block.data() + 8 + 8 * kDrive, &drive, 8);
  block.resize(8 + 8 * kDrive + 4);
  IRECT area;
  g->TakeDirtyArea(&area);
  EXPECT_EQ(effect->dispatcher(effect, vst::effSetChunk, 1, static_cast<intptr_t>(block.size()),
                               block.data(), 0.0f),
            0);
  EXPECT_FLOAT_EQ(effect->getParameter(effect, kLevel), 0.9f);
  EXPECT_DOUBLE_EQ(g->GetControl(editor::kLevelPos)->GetValue(), 0.9);
  EXPECT_DOUBLE_EQ(g->GetControl(editor::kDrivePos)->GetValue(), 0.5);
  ASSERT_TRUE(g->TakeDirtyArea(&area));
  EXPECT_EQ(area, g->GetControl(editor::kLevelPos)->GetRECT());
}

// The window thread edits and draws while the host automates and processes on another thread.
// (Meant for the ThreadSanitizer build: values and the latch cross threads without races.)
TEST_F(PluginPanel, WindowAndHostThreadsTogether) {
  std::atomic<bool> run{true};
  std::thread host([&] {
    std::vector<double> in(64, 0.2), out0(64), out1(64), spare(64);
    double* ins[2] = {in.data(), spare.data()};
    double* outs[2] = {out0.data(), out1.data()};
    for (int i = 0; run.load(); ++i) {
      effect->setParameter(effect, i % 7, static_cast<float>((i % 100) / 100.0));
      effect->processDoubleReplacing(effect, ins, outs, 64);
    }
  });
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard<std::recursive_mutex> lock(plug->Mutex());
      mouse.Press(48, 68);
      mouse.Drag(48, 68 - (i % 40));
      mouse.Release(48, 68 - (i % 40));
      mouse.Click(48, 220);
    }
    IRECT area;
    if (g->TakeDirtyArea(&area)) g->Draw(area);
  }
  run.store(false);
  host.join();
  plug->TakeHandOff();
  EXPECT_EQ(plug->Bypassed(), false);  // an even number of completed presses
}

// The panel is built when a host opens the editor (or asks for the size it opens at), not with
// the instance; the bypass state is the instance's own all along, and a panel built later shows
// it and flips it.
TEST(PluginPanelLater, ShowsAndFlipsTheLatchTheInstanceHolds) {
  auto owned = std::make_unique<Varno_Durnel>();
  Varno_Durnel* plug = owned.get();
  vst::AEffect* effect = IPlugVST::Open(&RecordingHost, std::move(owned));
  effect->dispatcher(effect, vst::effOpen, 0, 0, nullptr, 0.0f);
  EXPECT_TRUE(effect->flags & vst::effFlagsHasEditor);
  EXPECT_EQ(plug->GetGUI(), nullptr);

  plug->FootswitchLatch().Toggle();  // pressed on an earlier panel
  effect->setParameter(effect, kLow, 0.3f);
  plug->TakeHandOff();
  EXPECT_TRUE(plug->Bypassed());
  vst::ERect* rect = nullptr;
  ASSERT_EQ(effect->dispatcher(effect, vst::effEditGetRect, 0, 0, &rect, 0.0f), 1);
  IGraphics* g = GraphicsOf(plug->GetGUI());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(rect->right - rect->left, g->WindowWidth());
  EXPECT_EQ(rect->bottom - rect->top, g->WindowHeight());
  EXPECT_EQ(g->Width(), editor::kWidth);
  EXPECT_EQ(g->Height(), editor::kHeight);
  EXPECT_EQ(plug->OpenGraphics(), g);  // built once
  EXPECT_EQ(g->GetControl(editor::kLampPos)->GetValue(), 0.0);
  EXPECT_DOUBLE_EQ(g->GetControl(editor::kLowPos)->GetValue(), 0.3f);
  {
    std::lock_guard<std::recursive_mutex> lock(plug->Mutex());
    Mouse{g}.Click(48, 220);
  }
  plug->TakeHandOff();
  EXPECT_FALSE(plug->Bypassed());
  EXPECT_EQ(g->GetControl(editor::kLampPos)->GetValue(), 1.0);
  effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);  // deletes the instance

  // Without a panel the instance announces no editor and opens none.
  IPlugVST bare(&RecordingHost, std::make_unique<Varno_Durnel>(nullptr));
  EXPECT_FALSE(bare.GetAEffect()->flags & vst::effFlagsHasEditor);
  EXPECT_EQ(
      bare.GetAEffect()->dispatcher(bare.GetAEffect(), vst::effEditGetRect, 0, 0, &rect, 0.0f), 0);
  EXPECT_EQ(bare.Plug().OpenGraphics(), nullptr);
}

}  // namespace

// The readout: the parameter's name and the value text the host shows, while a control is
// held and for a moment after; the plate's pixels come and go with it. A right-click on the
// background opens the scale menu, whose entry redraws the panel at that scale.
TEST(PanelReadout, ShowsNameAndValueWhileHeldAndGoesAfterTheRelease) {
  RecordingPlug plug;
  IGraphics* g = GraphicsOf(plug.GetGUI());
  Mouse m{g};
  std::lock_guard<std::recursive_mutex> lock(plug.Mutex());
  const auto later = [] { return std::chrono::steady_clock::now() + 2 * IGraphics::kReadoutHold; };
  auto platePixels = [&] {
    g->Draw(editor::kReadoutRect);
    const IRECT r = g->ToWindow(editor::kReadoutRect);
    std::vector<std::uint8_t> px;
    for (int y = r.T; y < r.B; ++y) {
      px.insert(px.end(), g->Framebuffer().Pixel(r.L, y),
                g->Framebuffer().Pixel(r.L, y) + 4 * r.W());
    }
    return px;
  };
  const auto rest = platePixels();
  EXPECT_EQ(g->ReadoutText(), "");

  m.Press(128, 68);  // Drive, 32 pixels up
  m.Drag(128, 36);
  EXPECT_EQ(g->ReadoutText(), "DRIVE  6.000");
  EXPECT_NE(platePixels(), rest);
  m.Release(128, 36);
  g->Tick(std::chrono::steady_clock::now());
  EXPECT_EQ(g->ReadoutText(), "DRIVE  6.000") << "still up a moment after the release";
  g->Tick(later());
  EXPECT_EQ(g->ReadoutText(), "");
  EXPECT_EQ(platePixels(), rest);

  const struct {
    int x, y;
    const char* text;
  } touches[] = {// the footswitch shows none: the lamp tells its state
                 {209, 284, "INPUT  0.995"},
                 {384, 150, "QUALITY  1"},
                 {48, 220, ""}};
  for (const auto& t : touches) {
    m.Press(t.x, t.y);
    EXPECT_EQ(g->ReadoutText(), t.text);
    m.Release(t.x, t.y);
    g->Tick(later());
    EXPECT_EQ(g->ReadoutText(), "") << t.text;
  }

  // A right-click on a control opens no menu; a press beside the open menu only closes it.
  const double quality = plug.Normalized(kQuality);
  m.Click(48, 68, Mouse::Right());
  EXPECT_FALSE(g->ScaleMenuOpen());
  m.Click(150, 250, Mouse::Right());
  EXPECT_TRUE(g->ScaleMenuOpen());
  m.Click(384, 150);  // the quality switch
  EXPECT_FALSE(g->ScaleMenuOpen());
  EXPECT_EQ(plug.Normalized(kQuality), quality);
  EXPECT_EQ(g->Scale(), 100);

  // The menu at the pointer: its third row picks 200 %; nothing reaches a control.
  plug.calls.clear();
  m.Click(150, 250, Mouse::Right());
  ASSERT_TRUE(g->ScaleMenuOpen());
  EXPECT_EQ(g->ScaleMenuRect(), (IRECT{150, 246, 214, 300}));
  m.Click(182, 291);
  EXPECT_FALSE(g->ScaleMenuOpen());
  EXPECT_EQ(g->Scale(), 200);
  EXPECT_EQ(plug.ChosenEditorScale(), 200);
  EXPECT_EQ(g->Framebuffer().width, 840);
  EXPECT_EQ(g->Framebuffer().height, 600);
  EXPECT_TRUE(plug.calls.empty());
  EXPECT_EQ(g->ToPanel(839), 419);
  EXPECT_EQ(g->ToWindow(IRECT{107, 198, 123, 214}), (IRECT{214, 396, 246, 428}));
  EXPECT_EQ(platePixels().size(), 4u * 300 * 40);
}
