// The CLAP editor in a real X server, run the way Linux hosts run it: the test host lends the
// editor its main loop (posix-fd-support for the X connection, timer-support for repaints,
// serviced here on the test's own thread), and the editor starts no thread of its own. A
// footswitch click through XTest bypasses the audio bit for bit, darkens the lamp and reaches
// the host as two paired gestures on Bypass; a host without a loop gets a window on a thread of
// the editor's own.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "ClapHost.h"
#include "TestHost.h"
#include "XTestHost.h"

namespace {

using Clock = std::chrono::steady_clock;

int Threads() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

class ClapGui : public testing_support::XTestHost {
 protected:
  const clap::PluginGui* Gui(claphost::Instance& instance) {
    return instance.Ext<clap::PluginGui>(clap::kExtGui);
  }

  // One turn of the host's main loop: waits up to 10 ms for a descriptor, then runs what is due.
  void Turn(claphost::Instance& instance) {
    claphost::Host& host = instance.HostSide();
    const auto* fd = instance.Ext<clap::PluginPosixFdSupport>(clap::kExtPosixFdSupport);
    const auto* timer = instance.Ext<clap::PluginTimerSupport>(clap::kExtTimerSupport);
    std::vector<pollfd> fds;
    for (const auto& f : host.fds) fds.push_back({f.fd, POLLIN, 0});
    poll(fds.data(), fds.size(), 10);
    for (const pollfd& p : fds) {
      if (p.revents) fd->onFd(instance.Plugin(), p.fd, clap::kFdRead);
    }
    const std::vector<claphost::Host::Timer> due = host.timers;
    for (const auto& t : due) {
      if (Clock::now() - t.last >= t.period) {
        for (auto& own : host.timers) {
          if (own.id == t.id) own.last = Clock::now();
        }
        timer->onTimer(instance.Plugin(), t.id);
      }
    }
  }

  template <typename F>
  bool Until(claphost::Instance& instance, F condition) {
    const auto end = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < end) {
      if (condition()) return true;
      Turn(instance);
    }
    return condition();
  }

  // One block of noise: true when both outputs are the input, bit for bit.
  static bool Bypassed(claphost::Instance& instance) {
    const std::vector<double> in = testhost::Noise(512, 0.3, 7);
    std::vector<double> out0(512), out1(512);
    instance.Process<double>(in.data(), out0.data(), out1.data(), 512);
    return out0 == in && out1 == in;
  }

  bool Open(claphost::Instance& instance) {
    const clap::PluginGui* gui = Gui(instance);
    const clap::Plugin* p = instance.Plugin();
    clap::Window window{};
    window.api = clap::kWindowApiX11;
    window.x11 = parent;
    // Qtractor's order for an embedded editor.
    return gui->isApiSupported(p, clap::kWindowApiX11, false) &&
           gui->create(p, clap::kWindowApiX11, false) && gui->setParent(p, &window) &&
           !gui->canResize(p) && gui->show(p);
  }
  void Close(claphost::Instance& instance) {
    EXPECT_TRUE(Gui(instance)->hide(instance.Plugin()));
    Gui(instance)->destroy(instance.Plugin());
  }
  double Lamp() { return LampRedness(Child()); }
};

}  // namespace

TEST_F(ClapGui, FixedPanelOnTheHostsLoop) {
  claphost::Instance instance;
  const clap::PluginGui* gui = Gui(instance);
  ASSERT_NE(gui, nullptr);
  const clap::Plugin* p = instance.Plugin();
  EXPECT_TRUE(gui->isApiSupported(p, clap::kWindowApiX11, false));
  EXPECT_FALSE(gui->isApiSupported(p, clap::kWindowApiX11, true));
  EXPECT_FALSE(gui->isApiSupported(p, clap::kWindowApiWin32, false));
  EXPECT_FALSE(gui->isApiSupported(p, clap::kWindowApiWayland, false));
  EXPECT_FALSE(gui->isApiSupported(p, nullptr, false));
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(gui->getPreferredApi(p, &api, &floating));
  EXPECT_STREQ(api, "x11");
  EXPECT_FALSE(floating);
  EXPECT_FALSE(gui->create(p, clap::kWindowApiX11, true));
  clap::Window window{};
  window.api = clap::kWindowApiX11;
  window.x11 = parent;
  EXPECT_FALSE(gui->setParent(p, &window));  // before create
  ASSERT_TRUE(gui->create(p, clap::kWindowApiX11, false));
  EXPECT_FALSE(gui->create(p, clap::kWindowApiX11, false));
  // The host's scale, rounded to the nearest of the panel's three, sizes the window.
  struct ScaleCase {
    double scale;
    bool taken;
    std::uint32_t w, h;
  };
  const ScaleCase scales[] = {
      {2.0, true, 840, 600},  {1.5, true, 630, 450},   {1.4, true, 630, 450}, {1.1, true, 420, 300},
      {0.0, false, 420, 300}, {-1.0, false, 420, 300}, {1.0, true, 420, 300}};
  for (const ScaleCase& c : scales) {
    EXPECT_EQ(gui->setScale(p, c.scale), c.taken) << c.scale;
    std::uint32_t sw = 0, sh = 0;
    ASSERT_TRUE(gui->getSize(p, &sw, &sh));
    EXPECT_EQ(sw, c.w) << c.scale;
    EXPECT_EQ(sh, c.h) << c.scale;
  }
  std::uint32_t w = 0, h = 0;
  ASSERT_TRUE(gui->getSize(p, &w, &h));
  EXPECT_EQ(w, 420u);
  EXPECT_EQ(h, 300u);
  EXPECT_FALSE(gui->canResize(p));
  clap::GuiResizeHints hints{};
  EXPECT_FALSE(gui->getResizeHints(p, &hints));
  w = 900;
  h = 10;
  ASSERT_TRUE(gui->adjustSize(p, &w, &h));
  EXPECT_EQ(w, 420u);
  EXPECT_EQ(h, 300u);
  EXPECT_TRUE(gui->setSize(p, 420, 300));
  EXPECT_FALSE(gui->setSize(p, 840, 600));
  EXPECT_FALSE(gui->setTransient(p, &window));
  gui->suggestTitle(p, "title");
  clap::Window wrong{};
  wrong.api = clap::kWindowApiWin32;
  wrong.x11 = parent;
  EXPECT_FALSE(gui->setParent(p, &wrong));
  EXPECT_FALSE(gui->setParent(p, nullptr));

  const int threadsBefore = Threads();
  ASSERT_TRUE(gui->setParent(p, &window));
  ASSERT_TRUE(gui->show(p));
  claphost::Host& host = instance.HostSide();
  ASSERT_EQ(host.fds.size(), 1u);
  EXPECT_EQ(host.fds[0].flags & clap::kFdRead, clap::kFdRead);
  ASSERT_EQ(host.timers.size(), 1u);
  EXPECT_EQ(host.timers[0].period.count(), 40);
  EXPECT_EQ(Threads(), threadsBefore);
  double lit = 0.0;
  EXPECT_TRUE(Until(instance, [&] { return Child() != 0 && (lit = Lamp()) > 60; })) << lit;
  Close(instance);
  EXPECT_TRUE(host.fds.empty());
  EXPECT_TRUE(host.timers.empty());
  XSync(display, False);
  EXPECT_EQ(Child(), 0u);
}

TEST_F(ClapGui, FootswitchClickBypassesBitForBitAndDarkensTheLamp) {
  claphost::Instance instance;
  ASSERT_TRUE(instance.Start(44100.0, 512));
  ASSERT_TRUE(Open(instance));
  double lit = 0.0;
  ASSERT_TRUE(Until(instance, [&] { return (lit = Lamp()) > 60; })) << lit;
  EXPECT_FALSE(Bypassed(instance));
  instance.TakeOutEvents();
  const int flushesBefore = instance.HostSide().FlushRequests();

  ClickFootswitch();
  ASSERT_TRUE(Until(instance, [&] { return Bypassed(instance); }));
  double dark = 0.0;
  EXPECT_TRUE(Until(instance, [&] { return (dark = Lamp()) < lit - 40; })) << dark;
  EXPECT_GT(instance.HostSide().FlushRequests(), flushesBefore);
  // The contact closing and opening again reach the host as two whole gestures on Bypass,
  // through the process calls' output lists.
  instance.Flush();
  const std::vector<claphost::OutEvent> events = instance.TakeOutEvents();
  ASSERT_EQ(events.size(), 6u);
  const std::uint16_t kinds[] = {clap::kEventParamGestureBegin, clap::kEventParamValue,
                                 clap::kEventParamGestureEnd,   clap::kEventParamGestureBegin,
                                 clap::kEventParamValue,        clap::kEventParamGestureEnd};
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].type, kinds[i]) << i;
    EXPECT_EQ(events[i].id, 7u) << i;
  }
  EXPECT_EQ(events[1].value, 1.0);
  EXPECT_EQ(events[4].value, 0.0);

  // The latch is the instance's: a new editor opens bypassed, lamp dark; a second click, well
  // apart from the first, makes the effect active again.
  Close(instance);
  ASSERT_TRUE(Open(instance));
  EXPECT_TRUE(Bypassed(instance));
  EXPECT_TRUE(Until(instance, [&] { return Child() != 0 && (dark = Lamp()) < lit - 40; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ClickFootswitch();
  EXPECT_TRUE(Until(instance, [&] { return !Bypassed(instance); }));
  EXPECT_TRUE(Until(instance, [&] { return Lamp() > lit - 10; }));
  Close(instance);
}

TEST_F(ClapGui, HostWithoutALoopGetsAWindowOnItsOwnThread) {
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "timers refused" : "no loop offered");
    claphost::Instance instance;
    instance.HostSide().offerLoop = refuse;
    instance.HostSide().refuseTimers = refuse;
    const int threadsBefore = Threads();
    ASSERT_TRUE(Open(instance));
    EXPECT_GT(Threads(), threadsBefore);
    EXPECT_TRUE(instance.HostSide().fds.empty());
    EXPECT_TRUE(instance.HostSide().timers.empty());
    const auto end = Clock::now() + std::chrono::seconds(3);
    double lit = 0.0;
    while (Clock::now() < end && (lit = Lamp()) <= 60) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(lit, 60);
    Close(instance);
  }
}
