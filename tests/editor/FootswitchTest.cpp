// The footswitch: a momentary contact whose completed presses flip the bypass latch, and the
// ACTIVE lamp that shows it.
#include <gtest/gtest.h>

#include <string>

#include "EditorFixture.h"

namespace {

class Footswitch : public ::testing::Test {
 protected:
  // Every gesture of every test leaves the host with its edits paired.
  void TearDown() override { EXPECT_EDITS_PAIRED(plug); }

  RecordingPlug plug;
  IGraphics* g = GraphicsOf(plug.GetGUI());
  Mouse mouse{g};
  IModdedContactControl* fs = plug.footswitch;
  static constexpr int kFx = 48, kFy = 220;   // on the footswitch
  static constexpr int kBx = 150, kBy = 230;  // bare panel

  double Lamp() const { return g->GetControl(editor::kLampPos)->GetValue(); }
};

TEST_F(Footswitch, CompletedPressBypassesAndASecondRestores) {
  mouse.Press(kFx, kFy);
  EXPECT_EQ(fs->CurrentFrame(), 1);
  EXPECT_EQ(plug.Plain(kBypass), 1.0);
  EXPECT_FALSE(fs->Latched());
  plug.TakeHandOff();
  EXPECT_FALSE(plug.Bypassed());
  mouse.Release(kFx, kFy);
  EXPECT_EQ(fs->CurrentFrame(), 0);
  EXPECT_EQ(plug.Plain(kBypass), 0.0);
  plug.TakeHandOff();
  EXPECT_TRUE(plug.Bypassed());
  EXPECT_EQ(Lamp(), 0.0);
  const std::vector<HostCall> expected = {
      {'A', kBypass, 1.0}, {'B', kBypass, 0.0}, {'A', kBypass, 0.0}, {'E', kBypass, 0.0}};
  EXPECT_EQ(plug.calls, expected);

  mouse.Click(kFx, kFy, Mouse::Right());  // the right button acts like the left
  plug.TakeHandOff();
  EXPECT_FALSE(plug.Bypassed());
  EXPECT_EQ(Lamp(), 1.0);
}

// Gestures as scripts: P press, R release, D double-click message; f on the footswitch, b on
// bare panel, k on the Level knob.
TEST_F(Footswitch, GestureSequences) {
  struct Case {
    const char* script;
    bool latched;
    double bypassParam;
    int frame;
  } cases[] = {
      {"Pf Rf", true, 0.0, 0},
      {"Pf Rb", false, 1.0, 1},       // released elsewhere: still held, latch unchanged
      {"Pf Rb Pf", false, 0.0, 0},    // the next press wraps 1 to 0 ...
      {"Pf Rb Pf Rf", true, 0.0, 0},  // ... and its release flips the latch
      {"Pk Rf", true, 0.0, 0},        // pressed elsewhere, released over it
      {"Pb Rf", true, 0.0, 0},
      {"Pf Rf Df Rf", false, 0.0, 0},  // a double-click is two completed presses
      {"Pf Rf Pf Rf Pf Rf", true, 0.0, 0},
  };
  for (const Case& c : cases) {
    RecordingPlug p;
    Mouse m{GraphicsOf(p.GetGUI())};
    const std::string s = c.script;
    for (std::size_t i = 0; i + 1 < s.size(); i += 3) {
      const int x = s[i + 1] == 'f' ? kFx : s[i + 1] == 'k' ? 48 : kBx;
      const int y = s[i + 1] == 'f' ? kFy : s[i + 1] == 'k' ? 68 : kBy;
      if (s[i] == 'P') m.Press(x, y);
      if (s[i] == 'R') m.Release(x, y);
      if (s[i] == 'D') GraphicsOf(p.GetGUI())->OnMouseDblClick(x, y, Mouse::Left());
    }
    EXPECT_EQ(p.footswitch->Latched(), c.latched) << c.script;
    p.TakeHandOff();
    EXPECT_EQ(p.Bypassed(), c.latched) << c.script;
    EXPECT_EQ(GraphicsOf(p.GetGUI())->GetControl(editor::kLampPos)->GetValue(),
              c.latched ? 0.0 : 1.0)
        << c.script;
    EXPECT_EQ(p.Plain(kBypass), c.bypassParam) << c.script;
    EXPECT_EQ(p.footswitch->CurrentFrame(), c.frame) << c.script;
    EXPECT_EQ(p.unpaired, 0) << c.script;
    EXPECT_EQ(p.openEdit, s.back() == 'f' && s[s.size() - 2] == 'P' ? kBypass : -1) << c.script;
  }
}

TEST_F(Footswitch, HostBypassDoesNotBypass) {
  plug.HostSetParameter(kBypass, 1.0);
  EXPECT_EQ(fs->CurrentFrame(), 1);  // the contact shows pressed
  plug.TakeHandOff();
  EXPECT_FALSE(plug.Bypassed());
  EXPECT_EQ(Lamp(), 1.0);
  // A knob turn re-applies the latch; nothing changes.
  int x = 48, y = 68;
  mouse.Press(x, y);
  mouse.Drag(x, y - 40);
  mouse.Release(x, y - 40);
  plug.TakeHandOff();
  EXPECT_FALSE(plug.Bypassed());
  EXPECT_EQ(Lamp(), 1.0);
}

TEST_F(Footswitch, WheelMovesTheContactNotTheLatch) {
  for (int i = 0; i < 50; ++i) mouse.Wheel(kFx, kFy, 120);
  EXPECT_NEAR(fs->GetValue(), 0.5, 1e-12);
  EXPECT_EQ(fs->CurrentFrame(), 1);
  EXPECT_EQ(plug.Plain(kBypass), 1.0);
  plug.TakeHandOff();
  EXPECT_FALSE(plug.Bypassed());
}

}  // namespace
