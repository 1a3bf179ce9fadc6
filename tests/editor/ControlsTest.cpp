// The panel without a window: layout, knob, switch, fader and wheel gestures, event routing and
// what the host hears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "EditorFixture.h"
#include "IFaderMultiControl.h"
#include "IGraphicsLinux.h"

namespace {

using editor::EControlPos;

// Each test gets a fresh plug whose constructor opens the panel and clears the call record, so
// calls holds what the test itself causes. Gestures go in through mouse, and results are read back
// in three places: the control, the parameter and calls.
class Panel : public ::testing::Test {
 protected:
  // Every gesture of every test leaves the host with its edits paired.
  void TearDown() override { EXPECT_EDITS_PAIRED(plug); }

  // Members initialise in declaration order: g is taken from plug and mouse from g, so this order
  // has to stay.
  RecordingPlug plug;
  IGraphics* g = GraphicsOf(plug.GetGUI());
  Mouse mouse{g};

  IControl* At(int pos) { return g->GetControl(pos); }
  // The halves are integers: Level's rectangle {8, 28, 88, 108} gives (48, 68).
  void Centre(int pos, int* x, int* y) { CentreOf(At(pos), x, y); }
};

// Rectangles are left, top, right, bottom in panel pixels at 100 %. A param of -1 marks a control
// bound to no parameter, and the lamp carries a tag in that place.
TEST_F(Panel, LayoutInListOrder) {
  struct Row {
    int pos;
    IRECT rect;
    int param;
  } rows[] = {
      {editor::kBackgroundPos, {0, 0, 420, 300}, -1},
      {editor::kLevelPos, {8, 28, 88, 108}, kLevel},
      {editor::kDrivePos, {88, 28, 168, 108}, kDrive},
      {editor::kLowPos, {168, 28, 248, 108}, kLow},
      {editor::kHighPos, {248, 28, 328, 108}, kHigh},
      {editor::kBlendPos, {328, 28, 408, 108}, kBlend},
      {editor::kPresencePos, {208, 100, 288, 180}, kPresence},
      {editor::kQualityPos, {368, 134, 400, 166}, kQuality},
      {editor::kFootswitchPos, {8, 180, 88, 260}, kBypass},
      {editor::kLampPos, {107, 198, 123, 214}, editor::kLampTag},
      {editor::kFaderPos, {118, 280, 302, 288}, kInput},
  };
  // Asserted, not expected, because the loop below dereferences the control at each listed
  // position.
  ASSERT_EQ(g->NControls(), editor::kNumControls);
  for (const Row& r : rows) {
    EXPECT_EQ(At(r.pos)->GetRECT(), r.rect) << r.pos;
    EXPECT_EQ(At(r.pos)->ParamIdx(), r.param) << r.pos;
  }
  EXPECT_EQ(At(editor::kBackgroundPos)->Blend(), EBlend::kOpaque);
  EXPECT_NE(dynamic_cast<IKnobMultiControl*>(At(editor::kPresencePos)), nullptr);
  EXPECT_EQ(dynamic_cast<IModdedContactControl*>(At(editor::kFootswitchPos)), plug.footswitch);
  EXPECT_NE(dynamic_cast<IFaderMultiControl*>(At(editor::kFaderPos)), nullptr);
  // With this set, the second press of a double-click counts as an ordinary press, so a
  // double-click on the footswitch flips the latch twice.
  EXPECT_TRUE(plug.footswitch->MouseDblAsSingleClick());
  EXPECT_EQ(g->Width(), 420);
  EXPECT_EQ(g->Height(), 300);
}

// The first value a control receives from the plug-in also becomes its default, which a
// double-click later restores. The table is indexed by position and the loop starts at 1, so its
// first entry is never compared.
TEST_F(Panel, FirstValuesFromThePlugInBecomeDefaults) {
  const double expected[] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.0, 0.5, 0.0, 0.0, 1.0, 0.5};
  for (int pos = 1; pos < editor::kNumControls; ++pos) {
    EXPECT_DOUBLE_EQ(At(pos)->GetValue(), expected[pos]) << pos;
  }
  EXPECT_DOUBLE_EQ(At(editor::kBlendPos)->GetDefaultValue(), 0.0);
  EXPECT_DOUBLE_EQ(At(editor::kFaderPos)->GetDefaultValue(), 0.5);
  EXPECT_FALSE(plug.footswitch->Latched());
}

// The change is the upward travel divided by 320, or by 3200 with a modifier: from 0.5, 80 pixels
// down takes off 80 / 320 and leaves 0.25.
TEST_F(Panel, KnobDragGearing) {
  struct Case {
    double start;
    int dx;
    int dy;  // positive downwards
    IMouseMod mod;
    double end;
  } cases[] = {
      {0.0, 0, -320, Mouse::Left(), 1.0},  // 320 px upward: the whole range
      {0.0, 0, -400, Mouse::Left(), 1.0},  // and no further
      {0.5, 0, 160, Mouse::Left(), 0.0},   // downward decreases, limited at 0
      {0.5, 0, 80, Mouse::Left(), 0.25},
      {0.0, 0, -320, Mouse::Shift(), 0.1},  // ten times finer with Shift or Ctrl
      {0.0, 0, -320, Mouse::Ctrl(), 0.1},
      {0.5, 200, 0, Mouse::Left(), 0.5},  // horizontal movement is ignored
      {0.5, 0, 0, Mouse::Left(), 0.5},    // a press alone does not move the knob
  };
  int x, y;
  Centre(editor::kDrivePos, &x, &y);
  for (const Case& c : cases) {
    // Puts the knob at the case's start whatever the previous case left behind, without adding to
    // the host's calls.
    plug.HostSetParameter(kDrive, c.start);
    mouse.Press(x, y, c.mod);
    // In 4-pixel steps, as a real drag arrives.
    const int n = std::max(std::abs(c.dx), std::abs(c.dy)) / 4;
    // Multiplying before dividing makes the last step land exactly on the end point. When dx and
    // dy are both 0, n is 0 and the loop body, with its division, never runs.
    for (int i = 1; i <= n; ++i) mouse.Drag(x + c.dx * i / n, y + c.dy * i / n, c.mod);
    mouse.Release(x + c.dx, y + c.dy, c.mod);
    EXPECT_NEAR(At(editor::kDrivePos)->GetValue(), c.end, 1e-12) << c.start << " " << c.dy;
    EXPECT_NEAR(plug.Normalized(kDrive), c.end, 1e-9);
  }
}

// Level starts at 0.5 and 32 pixels up adds 32 / 320, hence the single automation value of 0.6.
// The sideways drag must not produce a second one.
TEST_F(Panel, KnobDragTellsTheHostBetweenBeginAndEnd) {
  int x, y;
  Centre(editor::kLevelPos, &x, &y);
  mouse.Press(x, y);
  mouse.Drag(x, y - 32);
  mouse.Drag(x + 20, y - 32);  // horizontal only: nothing
  mouse.Release(x + 20, y - 32);
  const std::vector<HostCall> expected = {
      {'B', kLevel, 0.0}, {'A', kLevel, 0.6}, {'E', kLevel, 0.0}};
  ASSERT_EQ(plug.calls.size(), expected.size());
  // Compared field by field because the dragged value needs a tolerance, while HostCall's own
  // equality is exact. The fixture records 0.0 as the value of begin and end calls.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(plug.calls[i].kind, expected[i].kind) << i;
    EXPECT_EQ(plug.calls[i].idx, expected[i].idx) << i;
    EXPECT_NEAR(plug.calls[i].value, expected[i].value, 1e-12) << i;
  }
  // Level's plain range is ten times the normalised one, so 0.6 reads as 6.0.
  EXPECT_DOUBLE_EQ(plug.Plain(kLevel), 6.0);
}

TEST_F(Panel, ClosingTheWindowInTheMiddleOfADragEndsTheEdit) {
  int x, y;
  Centre(editor::kDrivePos, &x, &y);
  mouse.Press(x, y);
  mouse.Drag(x, y - 16);
  // Closing has to send the end-edit itself, or the host would keep Drive's edit open.
  plug.GetGUI()->CloseWindow();  // the release never comes
  ASSERT_FALSE(plug.calls.empty());
  EXPECT_EQ(plug.calls.back().kind, 'E');
  EXPECT_EQ(plug.calls.back().idx, kDrive);
  // No edit is open by now, so a second end-edit would raise the count below to 2 and also be
  // counted as unpaired.
  plug.GetGUI()->CloseWindow();  // once only
  EXPECT_EQ(plug.calls.back().kind, 'E');
  EXPECT_EQ(std::count_if(plug.calls.begin(), plug.calls.end(),
                          [](const HostCall& c) { return c.kind == 'E'; }),
            1);
}

TEST_F(Panel, DoubleClickRestoresDefaultsExceptLowAndHigh) {
  struct Case {
    int pos;
    int param;
    double after;  // normalised value after the double-click, from 0.8
  } cases[] = {
      {editor::kLevelPos, kLevel, 0.5},       {editor::kDrivePos, kDrive, 0.5},
      {editor::kPresencePos, kPresence, 0.5}, {editor::kBlendPos, kBlend, 0.0},
      {editor::kLowPos, kLow, 0.8},           {editor::kHighPos, kHigh, 0.8},
  };
  for (const Case& c : cases) {
    // 0.8 differs from every default in the table, so a restored knob can be told from an
    // untouched one.
    plug.HostSetParameter(c.param, 0.8);
    int x, y;
    Centre(c.pos, &x, &y);
    mouse.DoubleClick(x, y);
    EXPECT_DOUBLE_EQ(At(c.pos)->GetValue(), c.after) << c.pos;
    EXPECT_DOUBLE_EQ(plug.Normalized(c.param), c.after) << c.pos;
  }
}

TEST_F(Panel, QualitySwitchToggles) {
  int x, y;
  Centre(editor::kQualityPos, &x, &y);
  // The switch starts at 0 and each press steps it, wrapping from 1 back to 0. The loop leaves it
  // at 1, which the right-button click below relies on.
  const double after[] = {1.0, 0.0, 1.0};
  for (double v : after) {
    mouse.Click(x, y);
    EXPECT_EQ(At(editor::kQualityPos)->GetValue(), v);
    EXPECT_EQ(plug.Plain(kQuality), v);
  }
  mouse.Click(x, y, Mouse::Right());  // the right button presses too
  EXPECT_EQ(plug.Plain(kQuality), 0.0);
  mouse.DoubleClick(x, y);  // two presses: back where it started
  EXPECT_EQ(plug.Plain(kQuality), 0.0);
  EXPECT_EQ(static_cast<IBitmapControl*>(At(editor::kQualityPos))->CurrentFrame(), 0);
}

// A left press jumps to the pointer: value = (x - 118) / 183, where 301 is the last pixel column
// inside the rectangle, whose right edge of 302 is exclusive. The frame is the value times 100
// rounded to nearest, so x = 209 gives 0.497 and frame 50.
TEST_F(Panel, FaderFollowsThePointer) {
  auto* fader = static_cast<IFaderMultiControl*>(At(editor::kFaderPos));
  struct Case {
    int x;
    double value;
    int frame;
  } presses[] = {{118, 0.0, 0}, {301, 1.0, 100}, {209, 91.0 / 183.0, 50}, {210, 92.0 / 183.0, 50}};
  for (const Case& c : presses) {
    mouse.Click(c.x, 284);
    EXPECT_DOUBLE_EQ(fader->GetValue(), c.value) << c.x;
    // Input's plain range is 0 to 2, twice the normalised value.
    EXPECT_DOUBLE_EQ(plug.Plain(kInput), 2.0 * c.value) << c.x;
    EXPECT_EQ(fader->CurrentFrame(), c.frame) << c.x;
  }
  // Drags beyond either end, and off the fader, stay within range.
  mouse.Press(200, 284);
  // The pointer is now left of the fader and above it. The drag still reaches the fader, its
  // height is ignored and the value stops at 0.
  mouse.Drag(50, 150);
  EXPECT_EQ(plug.Plain(kInput), 0.0);
  mouse.Drag(400, 299);
  EXPECT_EQ(plug.Plain(kInput), 2.0);
  mouse.Release(400, 299);
  // The right button: a press changes nothing, a drag moves it.
  mouse.Press(150, 284, Mouse::Right());
  // Still 2.0 from the left drag before it; a left press at 150 would have moved the fader to 32 /
  // 183.
  EXPECT_EQ(plug.Plain(kInput), 2.0);
  mouse.Drag(118, 284, Mouse::Right());
  EXPECT_EQ(plug.Plain(kInput), 0.0);
  mouse.Release(118, 284, Mouse::Right());
  // A double-click moves there and then restores the default.
  mouse.DoubleClick(130, 284);
  // The first click sets 12 / 183 and the double-click message then restores the default of 0.5,
  // which is 1.0 in plain terms.
  EXPECT_DOUBLE_EQ(plug.Plain(kInput), 1.0);

  struct Frame {
    double value;
    int frame;
  } frames[] = {{0.0, 0}, {1.0, 100}, {0.495, 50}, {0.4949, 49}};
  // These values come from the host, to reach the rounding edge between frames 49 and 50 that no
  // pixel position hits: 49.5 rounds up and 49.49 rounds down.
  for (const Frame& f : frames) {
    plug.HostSetParameter(kInput, f.value);
    EXPECT_EQ(fader->CurrentFrame(), f.frame) << f.value;
  }
}

// A step is 120 units of delta and moves the value by 0.01, or 0.001 with Shift or Ctrl. The
// remainder is dropped, not saved: 250 right after 119 still gives two steps, where a carried sum
// of 369 would give three.
TEST_F(Panel, WheelSteps) {
  struct Case {
    int pos;
    int param;
    int delta;
    IMouseMod mod;
    double change;
  } cases[] = {
      {editor::kLevelPos, kLevel, 120, IMouseMod{}, 0.01},
      {editor::kLevelPos, kLevel, -240, IMouseMod{}, -0.02},
      {editor::kLevelPos, kLevel, 120, Mouse::Shift(), 0.001},
      {editor::kLevelPos, kLevel, 120, Mouse::Ctrl(), 0.001},
      {editor::kLevelPos, kLevel, 119, IMouseMod{}, 0.0},   // less than one step
      {editor::kLevelPos, kLevel, 250, IMouseMod{}, 0.02},  // whole steps only
      {editor::kFaderPos, kInput, 120, IMouseMod{}, 0.01},
  };
  for (const Case& c : cases) {
    plug.HostSetParameter(c.param, 0.5);
    int x, y;
    Centre(c.pos, &x, &y);
    mouse.Wheel(x, y, c.delta, c.mod);
    EXPECT_NEAR(At(c.pos)->GetValue(), 0.5 + c.change, 1e-12) << c.delta;
    EXPECT_NEAR(plug.Normalized(c.param), 0.5 + c.change, 1e-9) << c.delta;
  }
  // Relies on the fader being the last row of the table: 0.51 normalised is 1.02 plain.
  EXPECT_NEAR(plug.Plain(kInput), 1.02, 1e-9);
}

TEST_F(Panel, LampAndBackgroundAreInert) {
  IControl* lamp = At(editor::kLampPos);
  const double lit = lamp->GetValue();
  ASSERT_EQ(lit, 1.0);
  const int lx = 115, ly = 206;
  // Makes sure the point really hits the lamp; otherwise the gestures below would prove nothing
  // about it.
  ASSERT_EQ(g->ControlAt(lx, ly), editor::kLampPos);
  mouse.Click(lx, ly);
  mouse.DoubleClick(lx, ly);
  // Turned downwards because the lamp is at 1.0, where an upward step could be hidden by the upper
  // limit.
  mouse.Wheel(lx, ly, -360);
  mouse.Click(lx, ly, Mouse::Right());
  // Bare panel between the controls.
  ASSERT_EQ(g->ControlAt(150, 230), editor::kBackgroundPos);
  // Left button on purpose: a right-click on the bare background opens the scale menu.
  mouse.Click(150, 230);
  mouse.DoubleClick(150, 230);
  mouse.Wheel(150, 230, 120);
  EXPECT_EQ(lamp->GetValue(), lit);
  EXPECT_TRUE(plug.calls.empty());
  EXPECT_FALSE(plug.footswitch->Latched());
}

// Pressing Level begins its edit and captures the mouse. Releasing over Quality must end that edit
// under Level's index and drop the capture, which reads as -1 when no control holds it.
TEST_F(Panel, ReleaseGoesToTheControlUnderThePointer) {
  int kx, ky, qx, qy;
  Centre(editor::kLevelPos, &kx, &ky);
  Centre(editor::kQualityPos, &qx, &qy);
  mouse.Press(kx, ky);
  mouse.Release(qx, qy);
  // The edit that began on Level ends as Level, not as the control under the pointer.
  const std::vector<HostCall> expected = {{'B', kLevel, 0.0}, {'E', kLevel, 0.0}};
  EXPECT_EQ(plug.calls, expected);
  EXPECT_EQ(g->MouseCapture(), -1);
  EXPECT_EQ(plug.Plain(kQuality), 0.0);  // a release does not step the switch
}

TEST_F(Panel, HostChangesSetControlsWithoutEcho) {
  IRECT area;
  // Empties whatever opening the panel left to redraw, so the area taken later comes from the two
  // host changes alone.
  g->TakeDirtyArea(&area);
  plug.HostSetParameter(kHigh, 0.25);
  plug.HostSetParameter(kPresence, 0.75);
  EXPECT_TRUE(plug.calls.empty());
  EXPECT_EQ(At(editor::kHighPos)->GetValue(), 0.25);
  EXPECT_EQ(At(editor::kPresencePos)->GetValue(), 0.75);
  ASSERT_TRUE(g->TakeDirtyArea(&area));
  // The smallest rectangle around both knobs: left and bottom come from Presence, top and right
  // from High.
  EXPECT_EQ(area, (IRECT{208, 28, 328, 180}));  // High and Presence knobs
  // Taking the area also clears it, so a second call finds nothing to redraw.
  EXPECT_FALSE(g->TakeDirtyArea(&area));
}

}  // namespace

// The scale the panel opens at: the user's pick over the host's wish; the desktop's as the
// X11 environment and resource database say, rounded to an offered scale (ties go up).
TEST(EditorScale, PickOverHostAndTheDesktopsFactorRounded) {
  RecordingPlug plug;
  IGraphics* g = GraphicsOf(plug.GetGUI());
  g->SetHostScale(1.5);
  EXPECT_EQ(g->SettleScale(), 150);
  EXPECT_EQ(g->WindowWidth(), 630);
  // A wish above the largest offered scale settles on that scale, 200.
  g->SetHostScale(2.6);
  EXPECT_EQ(g->SettleScale(), 200);
  // The host's 2.6 is still set here, so 100 shows that the pick wins.
  plug.SetChosenEditorScale(100);
  EXPECT_EQ(g->SettleScale(), 100);
  EXPECT_EQ(g->Framebuffer().width, 420);

  // A usable gdk value wins over the resources, "0" falls through to them, and a result of 0 means
  // the desktop states no scale. Xft.dpi is divided by 96: 119 gives 1.24 and rounds to 100, 120
  // gives exactly 1.25 and goes up to 150, 168 gives 1.75 and goes up to 200. The key must match
  // from the start of its line, and the final newline is optional.
  const struct {
    const char* gdk;
    const char* resources;
    int percent;
  } desktops[] = {
      {nullptr, nullptr, 0},
      {"2", nullptr, 200},
      {"1", "Xft.dpi:\t192\n", 100},
      {"0", "Xft.dpi:\t192\n", 200},
      {"3", nullptr, 200},
      {nullptr, "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 150},
      {nullptr, "Xft.dpi:\t96\n", 100},
      {nullptr, "Xft.dpi:\t119", 100},
      {nullptr, "Xft.dpi:\t120", 150},
      {nullptr, "Xft.dpi:\t167", 150},
      {nullptr, "Xft.dpi:\t168", 200},
      {nullptr, "My.Xft.dpi:\t192\n", 0},
      {nullptr, "Xft.dpi:\tlarge\n", 0},
  };
  for (const auto& d : desktops) {
    EXPECT_EQ(IGraphicsLinux::DesktopScaleFrom(d.gdk, d.resources), d.percent)
        << (d.gdk ? d.gdk : "-") << " " << (d.resources ? d.resources : "-");
  }
}
