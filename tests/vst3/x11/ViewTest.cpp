// The VST 3 editor in a real X server, run the way Linux hosts run it: the test host lends the
// view its run loop (the X connection's descriptor and a timer, serviced here on the test's own
// thread) and the view starts no thread of its own. A footswitch click through XTest bypasses
// the audio bit for bit and darkens the lamp; the latch outlives the view; a second click in a
// new view restores the effect.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "TestHost.h"
#include "Vst3Host.h"
#include "XTestHost.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// clang-format on

using namespace vst3;

namespace {

using Clock = std::chrono::steady_clock;

// The host's frame, offering its run loop as Linux hosts do.
class Frame final : public vst3host::HostObject<IPlugFrame>, public IRunLoop {
 public:
  tresult VST3_CALL queryInterface(const void* iid, void** obj) override {
    if (SameUid(iid, kIRunLoopIid)) {
      *obj = static_cast<IRunLoop*>(this);
      addRef();
      return kResultOk;
    }
    return HostObject::queryInterface(iid, obj);
  }
  uint32 VST3_CALL addRef() override { return HostObject::addRef(); }
  uint32 VST3_CALL release() override { return HostObject::release(); }
  // As Ardour: the frame takes the size and tells the view at once.
  tresult VST3_CALL resizeView(IPlugView* view, ViewRect* size) override {
    if (!view || !size) return kInvalidArgument;
    resized.push_back(*size);
    view->onSize(size);
    return kResultOk;
  }
  std::vector<ViewRect> resized;

  tresult VST3_CALL registerEventHandler(IEventHandler* handler, int fd) override {
    if (!handler || fd < 0) return kInvalidArgument;
    if (refuseHandlers) return kResultFalse;
    for (const auto& h : handlers) {
      if (h.fd == fd) return kInvalidArgument;  // as Ardour: one handler per descriptor
    }
    handlers.push_back({handler, fd});
    return kResultOk;
  }
  tresult VST3_CALL unregisterEventHandler(IEventHandler* handler) override {
    std::erase_if(handlers, [&](const auto& h) { return h.handler == handler; });
    return kResultOk;
  }
  tresult VST3_CALL registerTimer(ITimerHandler* handler, uint64 ms) override {
    if (!handler || ms == 0) return kInvalidArgument;
    if (refuseTimers) return kResultFalse;
    timers.push_back({handler, std::chrono::milliseconds(ms), Clock::now()});
    return kResultOk;
  }
  tresult VST3_CALL unregisterTimer(ITimerHandler* handler) override {
    std::erase_if(timers, [&](const auto& t) { return t.handler == handler; });
    return kResultOk;
  }

  // One turn of the loop: waits up to 10 ms for a descriptor, then runs what is due.
  void Turn() {
    std::vector<pollfd> fds;
    for (const auto& h : handlers) fds.push_back({h.fd, POLLIN, 0});
    poll(fds.data(), fds.size(), 10);
    const auto ready = fds;
    for (std::size_t i = 0; i < ready.size() && i < handlers.size(); ++i) {
      if (ready[i].revents) handlers[i].handler->onFDIsSet(ready[i].fd);
    }
    for (auto& t : timers) {
      if (Clock::now() - t.last >= t.interval) {
        t.last = Clock::now();
        t.handler->onTimer();
      }
    }
  }

  struct Handler {
    IEventHandler* handler;
    int fd;
  };
  struct Timer {
    ITimerHandler* handler;
    std::chrono::milliseconds interval;
    Clock::time_point last;
  };
  std::vector<Handler> handlers;
  std::vector<Timer> timers;
  // A loop that has no room for more: registrations are refused.
  bool refuseHandlers = false;
  bool refuseTimers = false;

 protected:
  const Uid& OwnIid() const override { return kIPlugFrameIid; }
};

int Threads() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

class Vst3View : public testing_support::XTestHost {
 protected:
  // Turns the host's loop until the condition holds (at most 3 s).
  template <typename F>
  bool Until(F condition) {
    const auto end = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < end) {
      if (condition()) return true;
      frame.Turn();
    }
    return condition();
  }

  double Lamp() { return LampRedness(Child()); }

  // One block of noise: true when both outputs are the input, bit for bit.
  bool Bypassed(vst3host::Instance& instance) {
    const std::vector<double> in = testhost::Noise(512, 0.3, 7);
    std::vector<double> out0(512), out1(512);
    instance.Process<double>(in.data(), out0.data(), out1.data(), 512, nullptr);
    return out0 == in && out1 == in;
  }

  IPlugView* Open(vst3host::Instance& instance) {
    IPlugView* view = instance.Controller()->createView(kEditorViewName);
    if (!view) return nullptr;
    view->setFrame(&frame);
    if (view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID) !=
        kResultOk) {
      view->setFrame(nullptr);
      view->release();
      return nullptr;
    }
    return view;
  }
  void Close(IPlugView* view) {
    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    EXPECT_EQ(view->release(), 0u);
  }

  Frame frame;
};

}  // namespace

TEST_F(Vst3View, FixedPanelOnTheHostsRunLoop) {
  vst3host::Instance instance;
  IPlugView* view = instance.Controller()->createView(kEditorViewName);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(instance.Controller()->createView("other"), nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
  EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kResultFalse);
  ViewRect size{};
  ASSERT_EQ(view->getSize(&size), kResultOk);  // before attached, as some hosts ask
  EXPECT_EQ(size.right - size.left, 420);
  EXPECT_EQ(size.bottom - size.top, 300);
  EXPECT_EQ(view->canResize(), kResultFalse);
  ViewRect wish{10, 10, 900, 900};
  ASSERT_EQ(view->checkSizeConstraint(&wish), kResultTrue);
  EXPECT_EQ(wish.right, 430);
  EXPECT_EQ(wish.bottom, 310);
  EXPECT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kInvalidArgument);
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeHWND), kInvalidArgument);
  // Created only to be asked and released unattached, as Ardour does.
  EXPECT_EQ(view->release(), 0u);

  const int threadsBefore = Threads();
  view = Open(instance);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(frame.handlers.size(), 1u);
  EXPECT_EQ(frame.timers.size(), 1u);
  EXPECT_EQ(frame.timers[0].interval.count(), 40);
  EXPECT_EQ(Threads(), threadsBefore);
  ASSERT_TRUE(Until([&] { return Child() != 0; }));
  // An XEmbed client, for hosts whose parent is an XEmbed socket: version 0, mapped.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom xembed = XInternAtom(display, "_XEMBED_INFO", False);
  ASSERT_EQ(XGetWindowProperty(display, Child(), xembed, 0, 2, False, xembed, &type, &format,
                               &count, &after, &data),
            Success);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(format, 32);
  EXPECT_EQ(reinterpret_cast<long*>(data)[0], 0);
  EXPECT_EQ(reinterpret_cast<long*>(data)[1], 1);
  XFree(data);

  // A second view of the same instance takes the window over; the first lets go of the loop.
  IPlugView* second = Open(instance);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(frame.handlers.size(), 1u);
  EXPECT_EQ(frame.timers.size(), 1u);
  Close(view);
  EXPECT_EQ(frame.handlers.size(), 1u);  // closing the first leaves the second open
  view = second;
  Close(view);
  EXPECT_TRUE(frame.handlers.empty());
  EXPECT_TRUE(frame.timers.empty());
  EXPECT_EQ(frame.ExtraRefs(), 0);
  XSync(display, False);
  EXPECT_EQ(Child(), 0u);
}

// A run loop that refuses the descriptor, the timer or both: the view falls back to a thread of
// its own, so the panel is painted all the same, and nothing stays registered with the loop.
TEST_F(Vst3View, RefusingRunLoopGetsAWindowOnItsOwnThread) {
  struct Case {
    bool refuseHandlers;
    bool refuseTimers;
  };
  for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << c.refuseHandlers << c.refuseTimers);
    vst3host::Instance instance;
    frame.refuseHandlers = c.refuseHandlers;
    frame.refuseTimers = c.refuseTimers;
    const int threadsBefore = Threads();
    IPlugView* view = Open(instance);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(frame.handlers.empty());
    EXPECT_TRUE(frame.timers.empty());
    // (A sanitizer's runtime may start a thread of its own with the first one the view starts.)
    const int threadsOpen = Threads();
    EXPECT_GT(threadsOpen, threadsBefore);
    double lit = 0.0;
    EXPECT_TRUE(Until([&] { return Child() != 0 && (lit = Lamp()) > 60; })) << lit;
    Close(view);
    EXPECT_EQ(Threads(), threadsOpen - 1);
    EXPECT_EQ(frame.ExtraRefs(), 0);
  }
}

TEST_F(Vst3View, FootswitchClickBypassesBitForBitAndDarkensTheLamp) {
  vst3host::Instance instance;
  ASSERT_EQ(instance.Start(44100.0, 512, kSample64), kResultOk);
  IPlugView* view = Open(instance);
  ASSERT_NE(view, nullptr);
  double lit = 0.0;
  ASSERT_TRUE(Until([&] { return (lit = Lamp()) > 60; })) << lit;
  EXPECT_FALSE(Bypassed(instance));

  instance.Handler().edits.clear();
  ClickFootswitch();
  ASSERT_TRUE(Until([&] { return Bypassed(instance); }));
  double dark = 0.0;
  EXPECT_TRUE(Until([&] { return (dark = Lamp()) < lit - 40; })) << dark;
  // The contact closing and opening again reach the host as two whole gestures on Bypass.
  const auto& edits = instance.Handler().edits;
  ASSERT_EQ(edits.size(), 6u);
  const char kinds[] = {'b', 'p', 'e', 'b', 'p', 'e'};
  for (std::size_t i = 0; i < edits.size(); ++i) {
    EXPECT_EQ(edits[i].kind, kinds[i]) << i;
    EXPECT_EQ(edits[i].id, 7u);
  }
  EXPECT_EQ(edits[1].value, 1.0);
  EXPECT_EQ(edits[4].value, 0.0);

  // The latch outlives the view: a new one opens bypassed, its lamp dark.
  Close(view);
  view = Open(instance);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(Bypassed(instance));
  EXPECT_TRUE(Until([&] { return Child() != 0 && (dark = Lamp()) < lit - 40; })) << dark;

  // A second click, well apart from the first, makes the effect active again.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ClickFootswitch();
  EXPECT_TRUE(Until([&] { return !Bypassed(instance); }));
  EXPECT_TRUE(Until([&] { return Lamp() > lit - 10; }));
  Close(view);
  EXPECT_EQ(frame.ExtraRefs(), 0);
}

// The host's content scale (1, 1.5, 2) sizes the view before it opens; at each, a drag moves
// Drive by panel pixels, the readout shows while held and goes after, the footswitch bypasses
// and darkens the lamp. At 1 a scale picked from the panel's menu asks the frame to resize.
TEST_F(Vst3View, HostContentScaleDragsReadsOutAndLights) {
  MakeRoomForEveryScale();
  for (const int percent : kScales) {
    SCOPED_TRACE(percent);
    const float factor = static_cast<float>(percent) / 100.0f;
    auto at = [percent](int panelPixel) { return At(percent, panelPixel); };
    vst3host::Instance instance;
    ASSERT_EQ(instance.Start(44100.0, 512, kSample64), kResultOk);
    IPlugView* view = instance.Controller()->createView(kEditorViewName);
    ASSERT_NE(view, nullptr);
    void* scaling = nullptr;
    ASSERT_EQ(view->queryInterface(kIPlugViewContentScaleSupportIid.bytes, &scaling), kResultOk);
    EXPECT_EQ(static_cast<IPlugViewContentScaleSupport*>(scaling)->setContentScaleFactor(factor),
              kResultOk);
    static_cast<IPlugViewContentScaleSupport*>(scaling)->release();
    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.right - size.left, at(420));
    EXPECT_EQ(size.bottom - size.top, at(300));
    view->release();

    frame.resized.clear();
    view = Open(instance);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Until([&] { return Child() != 0; }));
    double lit = 0;
    ASSERT_TRUE(Until([&] { return (lit = LampRedness(Child(), percent)) > 60; })) << lit;

    auto plate = [&] { return ReadoutPixels(Child(), percent); };
    const auto rest = plate();
    ASSERT_FALSE(rest.empty());
    HoldDriveAndDragUp(percent);
    EXPECT_TRUE(
        Until([&] { return std::abs(instance.Controller()->getParamNormalized(2) - 0.6) < 1e-6; }));
    EXPECT_TRUE(Until([&] { return plate() != rest; })) << "the readout shows while held";
    Button(1, false);
    EXPECT_TRUE(Until([&] { return plate() == rest; })) << "and is gone after the release";

    Click(at(48), at(220));  // the footswitch
    EXPECT_TRUE(Until([&] { return Bypassed(instance); }));
    EXPECT_TRUE(Until([&] { return LampRedness(Child(), percent) < lit - 40; }));

    if (percent == 100) {
      // The menu on bare panel (150, 250), moved up to fit; its second row is 150 %.
      std::this_thread::sleep_for(std::chrono::milliseconds(450));
      MoveTo(150, 250);
      Button(3, true);
      Button(3, false);
      Until([] { return false; });
      Click(182, 246 + 18 + 9);
      ASSERT_TRUE(Until([&] { return !frame.resized.empty(); }));
      EXPECT_EQ(frame.resized.back().right - frame.resized.back().left, 630);
      EXPECT_EQ(frame.resized.back().bottom - frame.resized.back().top, 450);
      ASSERT_EQ(view->getSize(&size), kResultOk);
      EXPECT_EQ(size.right - size.left, 630);
    }
    Close(view);
  }
}
