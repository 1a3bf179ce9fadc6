// The LV2 editor in a real X server, hosted the way an LV2 host hosts an X11 UI: its own
// binary, a parent window, port writes and port events only, and idle calls. A footswitch
// click (XTest) reaches the instance as a message; the audio is bypassed bit for bit and the
// lamp goes dark when the instance reports the latch; a second click restores both. The latch
// belongs to the instance: a new editor shows it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Lv2Host.h"
#include "Ports.h"
#include "XTestHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using Clock = std::chrono::steady_clock;

// One editor instance of the UI binary, fed from an instance of the plug-in.
class Editor {
 public:
  // scale: the host's ui:scaleFactor option, none when 0. The host's ui:resize records the
  // sizes the editor asks for.
  Editor(lv2host::Instance& plug, Window parent, float scale = 0.0f) : mPlug(plug), mScale(scale) {
    mModule = dlopen(VD_LV2_BUNDLE "/varno-durnel-ui.so", RTLD_NOW | RTLD_LOCAL);
    if (!mModule) return;
    auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(mModule, "lv2ui_descriptor"));
    mDescriptor = entry ? entry(0) : nullptr;
    if (!mDescriptor) return;
    mFeatures[0] = {LV2_URID__map, lv2host::World::Get().Map()};
    mFeatures[1] = {LV2_UI__parent, reinterpret_cast<void*>(parent)};
    mFeatures[2] = {LV2_UI__idleInterface, nullptr};
    LV2_URID_Map* map = lv2host::World::Get().Map();
    mOptions[0] = {LV2_OPTIONS_INSTANCE,
                   0,
                   map->map(map->handle, LV2_UI__scaleFactor),
                   sizeof(float),
                   map->map(map->handle, LV2_ATOM__Float),
                   &mScale};
    mFeatures[3] = {LV2_OPTIONS__options, mOptions};
    mResize = {this, [](LV2UI_Feature_Handle h, int w, int hgt) {
                 static_cast<Editor*>(h)->sizes.push_back({w, hgt});
                 return 0;
               }};
    mFeatures[4] = {LV2_UI__resize, &mResize};
    const LV2_Feature* features[] = {&mFeatures[0],
                                     &mFeatures[1],
                                     &mFeatures[2],
                                     &mFeatures[4],
                                     mScale > 0 ? &mFeatures[3] : nullptr,
                                     nullptr};
    LV2UI_Widget widget = nullptr;
    mHandle = mDescriptor->instantiate(mDescriptor, lv2host::kUri, VD_LV2_BUNDLE, Write, this,
                                       &widget, features);
    mWindow = static_cast<Window>(reinterpret_cast<uintptr_t>(widget));
    mIdle = static_cast<const LV2UI_Idle_Interface*>(
        mDescriptor->extension_data(LV2_UI__idleInterface));
    // What a host sends a new editor: every control port's value.
    for (int i = 0; i < kNumParams; ++i) {
      mDescriptor->port_event(mHandle, lv2ports::kFirstParam + i, sizeof(float), 0,
                              &mPlug.Control(i));
    }
  }
  ~Editor() {
    if (mHandle) mDescriptor->cleanup(mHandle);
    if (mModule) dlclose(mModule);
  }

  bool Ok() const { return mHandle && mIdle && mWindow; }
  // A control port's value as a host sends it.
  void HostSets(int idx, float value) {
    mPlug.Control(idx) = value;
    mDescriptor->port_event(mHandle, lv2ports::kFirstParam + idx, sizeof(float), 0, &value);
  }
  // A float port event on any port number, as a confused host may send it.
  void PortEvent(uint32_t port, float value) {
    mDescriptor->port_event(mHandle, port, sizeof(float), 0, &value);
  }
  Window WindowId() const { return mWindow; }
  int BypassWrites() const { return mBypassWrites; }

  // One host cycle: a block of audio, its notify events to the editor, an idle call. True when
  // both outputs are the input, bit for bit.
  bool Cycle() {
    const std::vector<float> in = lv2host::Noise(512, 0.3f, 3);
    std::vector<float> o0, o1;
    mPlug.Process(in, &o0, &o1, 512);
    for (const auto& atom : mPlug.NotifyAtoms()) {
      mDescriptor->port_event(mHandle, lv2ports::kNotify, static_cast<uint32_t>(atom.size()),
                              lv2host::World::Get().Urids().atomEventTransfer, atom.data());
    }
    mIdle->idle(mHandle);
    return o0 == in && o1 == in;
  }

 private:
  static void Write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format,
                    const void* buffer) {
    auto* self = static_cast<Editor*>(controller);
    const int idx = static_cast<int>(port) - lv2ports::kFirstParam;
    if (format == 0 && size == sizeof(float) && idx >= 0 && idx < kNumParams) {
      std::memcpy(&self->mPlug.Control(idx), buffer, sizeof(float));
      if (idx == kBypass) ++self->mBypassWrites;
    } else if (port == static_cast<uint32_t>(lv2ports::kControl) &&
               format == lv2host::World::Get().Urids().atomEventTransfer) {
      self->mPlug.QueueAtom(static_cast<const LV2_Atom*>(buffer));
    }
  }

  lv2host::Instance& mPlug;
  void* mModule = nullptr;
  const LV2UI_Descriptor* mDescriptor = nullptr;
  LV2UI_Handle mHandle = nullptr;
  const LV2UI_Idle_Interface* mIdle = nullptr;
  Window mWindow = 0;
  float mScale;
  LV2_Options_Option mOptions[2]{};
  LV2UI_Resize mResize{};
  LV2_Feature mFeatures[5]{};
  int mBypassWrites = 0;

 public:
  std::vector<std::pair<int, int>> sizes;
};

class Lv2Ui : public testing_support::XTestHost {
 protected:
  // Host cycles until the condition holds or three seconds pass.
  template <typename F>
  bool CycleUntil(Editor& editor, F condition) {
    const auto end = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < end) {
      editor.Cycle();
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
  }
};

bool Bypassed(lv2host::Instance& plug) {
  const std::vector<float> in = lv2host::Noise(512, 0.3f, 3);
  std::vector<float> o0, o1;
  plug.Process(in, &o0, &o1, 512);
  return o0 == in && o1 == in;
}

// The audio of the editor's own host cycles, so its port events are not taken away.
bool Bypassed(Editor& editor) { return editor.Cycle(); }

TEST_F(Lv2Ui, FootswitchClickBypassesBitForBitAndDarkensTheLamp) {
  lv2host::Instance plug(44100.0);
  double lit = 0.0, dark = 0.0;
  {
    Editor editor(plug, parent);
    ASSERT_TRUE(editor.Ok());
    ASSERT_TRUE(CycleUntil(editor, [&] { return (lit = LampRedness(editor.WindowId())) > 60; }))
        << lit;
    ASSERT_FALSE(Bypassed(editor));

    Click(48, 220);  // the footswitch
    EXPECT_TRUE(CycleUntil(editor, [&] { return Bypassed(editor); }));
    EXPECT_TRUE(CycleUntil(editor, [&] {
      return (dark = LampRedness(editor.WindowId())) < lit - 40;
    })) << dark;
    // The contact's mirror went out as port writes (closed, then open again), and the host's
    // Bypass port is back at 0 without touching the latch.
    EXPECT_GE(editor.BypassWrites(), 2);
    EXPECT_EQ(plug.Control(kBypass), 0.0f);
  }
  // The editor closed; the instance keeps the latch, and a new editor shows it.
  EXPECT_TRUE(Bypassed(plug));
  Editor reopened(plug, parent);
  ASSERT_TRUE(reopened.Ok());
  EXPECT_TRUE(CycleUntil(reopened, [&] {
    return (dark = LampRedness(reopened.WindowId())) < lit - 40;
  })) << dark;

  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // no double-click
  Click(48, 220);
  EXPECT_TRUE(CycleUntil(reopened, [&] { return !Bypassed(reopened); }));
  EXPECT_TRUE(CycleUntil(reopened, [&] { return LampRedness(reopened.WindowId()) > lit - 10; }));
}

TEST_F(Lv2Ui, KnobDragsArePortWritesAndHostValuesMoveTheKnobs) {
  lv2host::Instance plug(44100.0);
  Editor editor(plug, parent);
  ASSERT_TRUE(editor.Ok());
  // The host moves Level (the first knob, at 8, 28): its picture changes, and comes back.
  std::vector<unsigned long> before;
  ASSERT_TRUE(CycleUntil(editor, [&] {
    before = Pixels(editor.WindowId(), 8, 28, 64, 64);
    return LampRedness(editor.WindowId()) > 60;  // the panel is drawn
  }));
  editor.HostSets(kLevel, 10.0f);
  EXPECT_TRUE(
      CycleUntil(editor, [&] { return Pixels(editor.WindowId(), 8, 28, 64, 64) != before; }));
  editor.HostSets(kLevel, 5.0f);
  EXPECT_TRUE(
      CycleUntil(editor, [&] { return Pixels(editor.WindowId(), 8, 28, 64, 64) == before; }));

  // Drive: 32 pixels up is a tenth of the travel: 5 becomes 6.
  XTestFakeMotionEvent(display, DefaultScreen(display), 128, 68, 0);
  XTestFakeButtonEvent(display, 1, True, 0);
  for (int y = 64; y >= 36; y -= 4)
    XTestFakeMotionEvent(display, DefaultScreen(display), 128, y, 0);
  XTestFakeButtonEvent(display, 1, False, 0);
  XSync(display, False);
  EXPECT_TRUE(CycleUntil(editor, [&] { return std::abs(plug.Control(kDrive) - 6.0f) < 1e-4f; }))
      << plug.Control(kDrive);
}

// Port numbers that name no parameter (far beyond the ports, or the atom and latency ports)
// move nothing on the panel and write nothing back.
TEST_F(Lv2Ui, EventsOnPortsThatAreNoParameterChangeNothing) {
  lv2host::Instance plug(44100.0);
  Editor editor(plug, parent);
  ASSERT_TRUE(editor.Ok());
  std::vector<unsigned long> before;
  ASSERT_TRUE(CycleUntil(editor, [&] { return LampRedness(editor.WindowId()) > 60; }));
  before = Pixels(editor.WindowId(), 0, 0, 420, 300);
  for (const uint32_t port : {0x80000000u, 0x80000001u, 0x80000002u, 0xFFFFFFFFu, 0x7FFFFFFFu,
                              uint32_t{lv2ports::kControl}, uint32_t{lv2ports::kLatency}}) {
    editor.PortEvent(port, 10.0f);
  }
  const auto end = Clock::now() + std::chrono::milliseconds(200);  // a few repaints
  while (Clock::now() < end) editor.Cycle();
  EXPECT_EQ(Pixels(editor.WindowId(), 0, 0, 420, 300), before);
  EXPECT_EQ(editor.BypassWrites(), 0);
  EXPECT_EQ(plug.Control(kLevel), 5.0f);
}

// The host's ui:scaleFactor (1, 1.5, 2) opens the panel at that scale; the host hears the size.
// At each, a drag moves Drive by panel pixels, the readout shows while held and goes after,
// and the footswitch bypasses and darkens the lamp.
TEST_F(Lv2Ui, HostScaleFactorDragsReadsOutAndLights) {
  MakeRoomForEveryScale();
  for (const int percent : kScales) {
    SCOPED_TRACE(percent);
    const float factor = static_cast<float>(percent) / 100.0f;
    auto at = [percent](int panelPixel) { return At(percent, panelPixel); };
    lv2host::Instance plug(44100.0);
    Editor editor(plug, parent, factor);
    ASSERT_TRUE(editor.Ok());
    ASSERT_FALSE(editor.sizes.empty());
    EXPECT_EQ(editor.sizes.back(), std::make_pair(at(420), at(300)));
    double lit = 0;
    ASSERT_TRUE(CycleUntil(editor, [&] {
      return (lit = LampRedness(editor.WindowId(), percent)) > 60;
    })) << lit;

    auto plate = [&] { return ReadoutPixels(editor.WindowId(), percent); };
    const auto rest = plate();
    ASSERT_FALSE(rest.empty());
    HoldDriveAndDragUp(percent);  // 5 becomes 6
    EXPECT_TRUE(CycleUntil(editor, [&] { return std::abs(plug.Control(kDrive) - 6.0f) < 1e-4f; }))
        << plug.Control(kDrive);
    EXPECT_TRUE(CycleUntil(editor, [&] { return plate() != rest; })) << "shows while held";
    Button(1, false);
    EXPECT_TRUE(CycleUntil(editor, [&] { return plate() == rest; })) << "gone after release";

    Click(at(48), at(220));  // the footswitch
    EXPECT_TRUE(CycleUntil(editor, [&] { return Bypassed(editor); }));
    EXPECT_TRUE(
        CycleUntil(editor, [&] { return LampRedness(editor.WindowId(), percent) < lit - 40; }));
  }
}

// What the editor needs from its host, and what it refuses without it.
TEST(Lv2UiHost, RefusesHostsWithoutAParentOrForAnotherPlugin) {
  void* module = dlopen(VD_LV2_BUNDLE "/varno-durnel-ui.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor"));
  ASSERT_NE(entry, nullptr);
  const LV2UI_Descriptor* d = entry(0);
  ASSERT_NE(d, nullptr);
  // The dual-mono plug-in's panel: the same one under its own URI, for that plug-in only.
  const LV2UI_Descriptor* stereo = entry(1);
  ASSERT_NE(stereo, nullptr);
  EXPECT_EQ(entry(2), nullptr);
  EXPECT_STREQ(d->URI, "http://www.varnoaudio.com/plugins/varno-durnel#ui");
  EXPECT_STREQ(stereo->URI, "http://www.varnoaudio.com/plugins/varno-durnel-stereo#ui");
  EXPECT_NE(d->extension_data(LV2_UI__idleInterface), nullptr);
  EXPECT_EQ(d->extension_data(LV2_UI__showInterface), nullptr);
  LV2_Feature map{LV2_URID__map, lv2host::World::Get().Map()};
  LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(uintptr_t{1})};
  const LV2_Feature* noParent[] = {&map, nullptr};
  const LV2_Feature* noMap[] = {&parent, nullptr};
  const LV2_Feature* both[] = {&map, &parent, nullptr};
  LV2UI_Widget widget = nullptr;
  auto write = [](LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
  EXPECT_EQ(d->instantiate(d, lv2host::kUri, VD_LV2_BUNDLE, write, nullptr, &widget, noParent),
            nullptr);
  EXPECT_EQ(d->instantiate(d, lv2host::kUri, VD_LV2_BUNDLE, write, nullptr, &widget, noMap),
            nullptr);
  for (const char* uri : {"urn:another", "http://www.varnoaudio.com/plugins/varno-durnel-stereo",
                          "http://www.varnoaudio.com/plugins/varno-durnel-s"}) {
    EXPECT_EQ(d->instantiate(d, uri, VD_LV2_BUNDLE, write, nullptr, &widget, both), nullptr) << uri;
  }
  EXPECT_EQ(
      stereo->instantiate(stereo, lv2host::kUri, VD_LV2_BUNDLE, write, nullptr, &widget, both),
      nullptr);
  EXPECT_EQ(d->instantiate(d, lv2host::kUri, VD_LV2_BUNDLE, write, nullptr, nullptr, both),
            nullptr);
  dlclose(module);
}

}  // namespace
