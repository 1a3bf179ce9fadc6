// The editor of the built plug-in in a real X server: the test host opens it inside an X11
// parent window, clicks the footswitch with real pointer events (XTest), and checks the audio
// and the lamp pixels of the window; then open/close cycles while audio runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "TestHost.h"
#include "XTestHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace {

using Clock = std::chrono::steady_clock;

using XHost = testing_support::XTestHost;

// True when one block comes out identical to its input on both channels.
bool Bypassed(const testhost::Plugin& p) {
  std::vector<double> in[2] = {testhost::Noise(512, 0.3, 7), std::vector<double>(512)};
  std::vector<double> out[2] = {std::vector<double>(512), std::vector<double>(512)};
  p.Process(in, out);
  return out[0] == in[0] && out[1] == in[0];
}

template <typename F>
bool WaitFor(F condition, int ms = 3000) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

TEST_F(XHost, FootswitchClickBypassesBitForBitAndDarkensTheLamp) {
  testhost::Plugin p;
  p.Start(44100.0f, 512);
  EXPECT_EQ(p.Effect()->flags, 0x1019);
  vst::ERect* rect = nullptr;
  ASSERT_EQ(p.Dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->left, 0);
  EXPECT_EQ(rect->bottom, 300);
  EXPECT_EQ(rect->right, 420);

  ASSERT_EQ(p.Dispatch(vst::effEditOpen, 0, reinterpret_cast<intptr_t>(display),
                       reinterpret_cast<void*>(parent)),
            1);
  ASSERT_TRUE(WaitFor([&] { return Child() != 0; }));
  const Window child = Child();
  double lit = 0;
  ASSERT_TRUE(WaitFor([&] { return (lit = LampRedness(child)) > 60; })) << lit;
  EXPECT_FALSE(Bypassed(p));

  p.ClearEvents();
  Click(48, 220);  // the footswitch
  ASSERT_TRUE(WaitFor([&] { return Bypassed(p); }));
  double dark = 0;
  EXPECT_TRUE(WaitFor([&] { return (dark = LampRedness(child)) < lit - 40; })) << dark;
  // What the host heard: the contact closes (Bypass 1), the edit begins, the contact opens.
  const auto events = p.Events();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0].opcode, vst::audioMasterAutomate);
  EXPECT_EQ(events[0].index, 7);
  EXPECT_EQ(events[0].opt, 1.0f);
  EXPECT_EQ(events[1].opcode, vst::audioMasterBeginEdit);
  EXPECT_EQ(events[2].opcode, vst::audioMasterAutomate);
  EXPECT_EQ(events[2].opt, 0.0f);
  EXPECT_EQ(events[3].opcode, vst::audioMasterEndEdit);
  EXPECT_EQ(p.Get(7), 0.0f);

  // Closing and reopening the window keeps the latch: still bypassed, the new window's lamp dark.
  EXPECT_EQ(p.Dispatch(vst::effEditClose), 1);
  ASSERT_EQ(p.Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
  ASSERT_TRUE(WaitFor([&] { return Child() != 0; }));
  const Window reopened = Child();
  EXPECT_TRUE(Bypassed(p));
  EXPECT_TRUE(WaitFor([&] { return (dark = LampRedness(reopened)) < lit - 40; })) << dark;

  // A second click, well apart from the first, makes the effect active again.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Click(48, 220);
  EXPECT_TRUE(WaitFor([&] { return !Bypassed(p); }));
  EXPECT_TRUE(WaitFor([&] { return LampRedness(reopened) > lit - 10; }));
  EXPECT_EQ(p.Dispatch(vst::effEditClose), 1);
  XSync(display, False);
  EXPECT_EQ(Child(), 0u);
}

// Wheel, drags with and without Shift, a double-click and the right button, as the X server
// delivers them.
TEST_F(XHost, PointerGesturesReachTheControls) {
  testhost::Plugin p;
  p.Start(44100.0f, 512);
  ASSERT_EQ(p.Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
  ASSERT_TRUE(WaitFor([&] { return Child() != 0; }));
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };

  MoveTo(48, 68);  // Level: three wheel steps forward, one back
  for (unsigned b : {4u, 4u, 4u, 5u}) {
    Button(b, true);
    Button(b, false);
  }
  EXPECT_TRUE(WaitFor([&] { return std::abs(p.Get(1) - 0.52f) < 1e-6f; })) << p.Get(1);

  MoveTo(128, 68);  // Drive: 32 pixels up
  Button(1, true);
  for (int y = 64; y >= 36; y -= 4) MoveTo(128, y);
  Button(1, false);
  EXPECT_TRUE(WaitFor([&] { return std::abs(p.Get(2) - 0.6f) < 1e-6f; })) << p.Get(2);

  settle();               // (a second press at once would be a double-click)
  Key(XK_Shift_L, true);  // the same with Shift: a tenth of it
  MoveTo(128, 68);
  Button(1, true);
  for (int y = 64; y >= 36; y -= 4) MoveTo(128, y);
  Button(1, false);
  Key(XK_Shift_L, false);
  EXPECT_TRUE(WaitFor([&] { return std::abs(p.Get(2) - 0.61f) < 1e-6f; })) << p.Get(2);

  settle();  // a quick pair of clicks on Drive restores its default
  Click(128, 68);
  Click(128, 68);
  EXPECT_TRUE(WaitFor([&] { return p.Get(2) == 0.5f; })) << p.Get(2);

  settle();  // the right button steps the quality switch
  MoveTo(384, 150);
  Button(3, true);
  Button(3, false);
  EXPECT_TRUE(WaitFor([&] { return p.Get(8) == 1.0f; }));
  p.Dispatch(vst::effEditClose);
}

// Hosts differ: some pass their Display, some call idle and some never do, some destroy the
// parent before closing the editor. A thousand cycles while audio runs on another thread.
TEST_F(XHost, OpenCloseCyclesWhileAudioRuns) {
  testhost::Plugin p;
  p.Start(44100.0f, 256);
  std::atomic<bool> run{true};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    std::vector<float> in[2] = {std::vector<float>(256, 0.1f), std::vector<float>(256)};
    std::vector<float> out[2] = {std::vector<float>(256), std::vector<float>(256)};
    while (run.load()) {  // a block every millisecond or so, as an audio callback comes
      p.Process(in, out);
      ++blocks;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  constexpr int kCycles = 1000;
  int opened = 0;
  for (int i = 0; i < kCycles; ++i) {
    const intptr_t hostDisplay = (i % 2) ? reinterpret_cast<intptr_t>(display) : 0;
    opened += static_cast<int>(
        p.Dispatch(vst::effEditOpen, 0, hostDisplay, reinterpret_cast<void*>(parent)));
    if (i % 3 == 0) p.Dispatch(vst::effEditIdle);
    if (i % 7 == 0) {
      // Shown again without having been closed: the editor moves to the (same) parent.
      opened +=
          static_cast<int>(p.Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(parent))) - 1;
    }
    if (i % 50 == 0) Click(200, 60);  // a knob, now and then
    if (i % 100 == 99) {
      // The host tears its parent down first, then closes the editor.
      XDestroyWindow(display, parent);
      XSync(display, False);
      p.Dispatch(vst::effEditClose);
      parent = MakeParent();
    } else {
      p.Dispatch(vst::effEditClose);
    }
  }
  run.store(false);
  audio.join();
  EXPECT_EQ(opened, kCycles);
  EXPECT_GT(blocks.load(), kCycles / 10);  // audio kept flowing throughout
  XSync(display, False);
  EXPECT_EQ(Child(), 0u);
  // A parent that does not exist is refused, with no X error on the host's connection.
  EXPECT_EQ(p.Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(0x7ffff1)), 0);
  // The editor still works afterwards.
  ASSERT_EQ(p.Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
  EXPECT_TRUE(WaitFor([&] { return Child() != 0; }));
  p.Dispatch(vst::effEditClose);
}

}  // namespace

// The panel at 100, 150 and 200 %, the scale picked from the menu of a right-click on the
// background: the window and the host's frame follow, a knob drag moves the knob by panel
// pixels, its value shows on the readout plate only while held, and the footswitch darkens
// the lamp, all at window pixels of that scale.
TEST_F(XHost, EveryScaleClicksDragsReadsOutAndLights) {
  MakeRoomForEveryScale();
  for (const int percent : kScales) {
    SCOPED_TRACE(percent);
    auto at = [percent](int panelPixel) { return At(percent, panelPixel); };
    testhost::Plugin p;
    p.Start(44100.0f, 512);
    ASSERT_EQ(p.Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    ASSERT_TRUE(WaitFor([&] { return Child() != 0; }));
    const Window child = Child();
    auto width = [&] {
      XWindowAttributes a{};
      return XGetWindowAttributes(display, child, &a) ? a.width : 0;
    };
    EXPECT_EQ(width(), 420);
    p.ClearEvents();
    // The menu opens at the pointer on bare panel (150, 250), moved up to fit: rows of 18
    // panel pixels from y 246, one per scale.
    MoveTo(150, 250);
    Button(3, true);
    Button(3, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int row = percent == 100 ? 0 : percent == 150 ? 1 : 2;
    Click(182, 246 + 18 * row + 9);
    ASSERT_TRUE(WaitFor([&] { return width() == at(420); })) << width();
    if (percent != 100) {
      // The window thread resizes the window first and tells the host after.
      auto told = [&] {
        for (const auto& e : p.Events()) {
          if (e.opcode == vst::audioMasterSizeWindow && e.index == at(420)) return true;
        }
        return false;
      };
      EXPECT_TRUE(WaitFor(told)) << "the host hears the new size";
    }
    vst::ERect* rect = nullptr;
    ASSERT_EQ(p.Dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right, at(420));
    EXPECT_EQ(rect->bottom, at(300));
    EXPECT_EQ(p.Get(8), 0.0f) << "the menu's clicks reach no control";
    double lit = 0;
    ASSERT_TRUE(WaitFor([&] { return (lit = LampRedness(child, percent)) > 60; })) << lit;

    // The readout plate (190, 214 to 340, 234) at rest, while Drive is held, and after.
    auto plate = [&] { return ReadoutPixels(child, percent); };
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    const auto rest = plate();
    ASSERT_FALSE(rest.empty());
    HoldDriveAndDragUp(percent);
    EXPECT_TRUE(WaitFor([&] { return std::abs(p.Get(2) - 0.6f) < 1e-6f; })) << p.Get(2);
    EXPECT_TRUE(WaitFor([&] { return plate() != rest; })) << "the readout shows while held";
    Button(1, false);
    EXPECT_TRUE(WaitFor([&] { return plate() == rest; })) << "and is gone after the release";

    Click(at(48), at(220));  // the footswitch
    EXPECT_TRUE(WaitFor([&] { return Bypassed(p); }));
    EXPECT_TRUE(WaitFor([&] { return LampRedness(child, percent) < lit - 40; }));
    p.Dispatch(vst::effEditClose);
  }
}
