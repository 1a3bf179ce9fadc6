// The LV2 editor (ui:X11UI): the same panel as the VST editor, in a binary of its own. It
// talks to the plug-in only through the host: parameter edits go out as port writes (with
// touch around a gesture when the host offers it), the footswitch as a latch message on the
// control port; control-port values and the instance's latch reports on the notify port come
// back as port events. The lamp follows the instance's report, not the click.
//
// Threads: the host's user-interface thread calls instantiate, port_event, idle and cleanup.
// The panel's window thread handles the mouse; what it produces is queued under the panel's
// lock and handed to the host in idle, on the host's thread.
#include <lv2/atom/forge.h>
#include <lv2/core/lv2_util.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

#include "IGraphics.h"
#include "IGraphicsLinux.h"
#include "BypassLatch.h"
#include "IPlugBase.h"
#include "Identity.h"
#include "LV2Messages.h"
#include "Parameters.h"
#include "Ports.h"
#include "VarnoEditor.h"
#include "VarnoImages.h"

#ifndef VD_LV2_URI
#error "VD_LV2_URI must name the plug-in's URI"
#endif

namespace {

// What the panel hands to the host, in the order it happened.
struct Outgoing {
  enum Kind { kValue, kBegin, kEnd, kLatch } kind;
  uint32_t port;
  float value;
};

// The parameters the panel edits, mirrored from the host's port events.
class Panel final : public IPlugBase {
 public:
  static constexpr std::size_t kMaxQueued = 1024;

  Panel(LV2UI_Write_Function write, LV2UI_Controller controller, LV2_URID_Map* map,
        const LV2UI_Touch* touch)
      : IPlugBase(kNumParams, identity::kChannelIO, identity::kNumPrograms, identity::kEffectName,
                  identity::kProductName, identity::kVendorName, identity::kVendorVersion,
                  identity::kUniqueID, identity::kMfrID, identity::kLatency, false, false, false),
        mWrite(write),
        mController(controller),
        mTouch(touch) {
    DefineParameters(*this);
    mUrids.Map(map, VD_LV2_URI);
    lv2_atom_forge_init(&mForge, map);
    mQueue.reserve(kMaxQueued);
    mSending.reserve(kMaxQueued);
    AttachGraphics(editor::MakeEditor(this, mLatch, nullptr, VarnoImageResources()));
  }
  ~Panel() override {
    // The window's thread must be gone before the panel it edits.
    if (IEditorWindow* graphics = GetGUI()) graphics->CloseWindow();
  }

  // hostScale: the host's ui:scaleFactor, 0 when it gave none. resize: the host's, or nullptr;
  // it hears the window's size at opening and after a scale is picked on the panel.
  bool Open(void* parent, double hostScale, const LV2UI_Resize* resize) {
    IEditorWindow* graphics = GetGUI();
    if (!graphics) return false;
    graphics->SetHostScale(hostScale);
    if (resize && resize->ui_resize) {
      graphics->SetScaleListener(
          [resize](int w, int h) { resize->ui_resize(resize->handle, w, h); });
    }
    if (!graphics->OpenWindow(parent, nullptr)) return false;
    if (resize && resize->ui_resize) {
      resize->ui_resize(resize->handle, graphics->WindowWidth(), graphics->WindowHeight());
    }
    return true;
  }
  unsigned long WindowId() const {
    const auto* window = dynamic_cast<const IGraphicsLinux*>(GetGUI());
    return window ? window->WindowId() : 0;
  }

  // Host to panel.
  void PortEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (!buffer) return;
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    // Any port number a host sends, in unsigned arithmetic: ports outside the parameters name
    // no parameter.
    const uint32_t first = lv2ports::kFirstParam;
    const int idx = port >= first && port - first < static_cast<uint32_t>(NParams())
                        ? static_cast<int>(port - first)
                        : -1;
    if (format == 0 && GetParam(idx) && size == sizeof(float)) {
      float value = 0.0f;
      std::memcpy(&value, buffer, sizeof value);
      GetParam(idx)->Set(value);
      SetControlsFromParam(idx);
    } else if (port == static_cast<uint32_t>(lv2ports::kNotify) &&
               format == mUrids.atomEventTransfer && size >= sizeof(LV2_Atom)) {
      const auto* atom = static_cast<const LV2_Atom*>(buffer);
      if (sizeof(LV2_Atom) + atom->size > size) return;
      bool latched = false;
      if (lv2msg::Read(mUrids, atom, &latched) != lv2msg::Kind::kLatch) return;
      if (mLatch.Latched() != latched) mLatch.Toggle();
      mSentLatch = latched;
      editor::SetLamp(GraphicsOf(GetGUI()), latched);
    }
  }

  // Asks the instance for its latch, so the lamp starts right.
  void Query() {
    uint8_t buffer[64];
    lv2_atom_forge_set_buffer(&mForge, buffer, sizeof buffer);
    if (lv2msg::WriteQuery(&mForge, mUrids)) SendAtom(buffer);
  }

  // Host's idle call: the queued edits go to the host, the window is serviced.
  int Idle() {
    {
      std::lock_guard<std::recursive_mutex> lock(Mutex());
      mSending.swap(mQueue);
      mQueue.clear();
    }
    for (const Outgoing& out : mSending) Send(out);
    mSending.clear();
    if (IEditorWindow* graphics = GetGUI()) graphics->Idle();
    return 0;
  }

  // Panel to host, queued (window thread, under the lock).
  void OnParamChange(int idx) override {
    // The footswitch's contact reports as Bypass; a moved latch goes out as a message.
    if (idx == kBypass && mLatch.Latched() != mSentLatch) {
      mSentLatch = mLatch.Latched();
      Queue({Outgoing::kLatch, static_cast<uint32_t>(lv2ports::kControl), mSentLatch ? 1.f : 0.f});
    }
  }

 protected:
  void InformHostOfParamChange(int idx, double) override {
    Queue({Outgoing::kValue, PortOf(idx), static_cast<float>(GetParam(idx)->Value())});
  }
  void InformHostOfBeginEdit(int idx) override { Queue({Outgoing::kBegin, PortOf(idx), 0.f}); }
  void InformHostOfEndEdit(int idx) override { Queue({Outgoing::kEnd, PortOf(idx), 0.f}); }

 private:
  static uint32_t PortOf(int idx) { return static_cast<uint32_t>(lv2ports::kFirstParam + idx); }

  void Queue(const Outgoing& out) {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (mQueue.size() < kMaxQueued) mQueue.push_back(out);
  }

  void Send(const Outgoing& out) {
    switch (out.kind) {
      case Outgoing::kValue:
        if (mWrite) mWrite(mController, out.port, sizeof(float), 0, &out.value);
        break;
      case Outgoing::kBegin:
      case Outgoing::kEnd:
        if (mTouch && mTouch->touch)
          mTouch->touch(mTouch->handle, out.port, out.kind == Outgoing::kBegin);
        break;
      case Outgoing::kLatch: {
        uint8_t buffer[64];
        lv2_atom_forge_set_buffer(&mForge, buffer, sizeof buffer);
        if (lv2msg::WriteLatch(&mForge, mUrids, out.value != 0.f)) SendAtom(buffer);
        break;
      }
    }
  }

  void SendAtom(const uint8_t* buffer) {
    const auto* atom = reinterpret_cast<const LV2_Atom*>(buffer);
    if (mWrite) {
      mWrite(mController, static_cast<uint32_t>(lv2ports::kControl),
             static_cast<uint32_t>(sizeof(LV2_Atom) + atom->size), mUrids.atomEventTransfer, atom);
    }
  }

  LV2UI_Write_Function mWrite;
  LV2UI_Controller mController;
  const LV2UI_Touch* mTouch;
  lv2msg::Urids mUrids;
  LV2_Atom_Forge mForge{};
  // The instance's latch as its last report gave it; the footswitch flips it, the message
  // takes the flip to the instance.
  BypassLatch mLatch;
  bool mSentLatch = false;
  std::vector<Outgoing> mQueue;
  std::vector<Outgoing> mSending;
};

Panel* PanelOf(LV2UI_Handle handle) { return static_cast<Panel*>(handle); }

// The plug-in a panel's descriptor belongs to: its URI without the "#ui".
bool ForPlugin(const LV2UI_Descriptor* descriptor, const char* pluginUri) {
  if (!descriptor || !descriptor->URI || !pluginUri) return false;
  const std::size_t n = std::strlen(pluginUri);
  return std::strncmp(descriptor->URI, pluginUri, n) == 0 &&
         std::strcmp(descriptor->URI + n, "#ui") == 0;
}

LV2UI_Handle Instantiate(const LV2UI_Descriptor* descriptor, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
  if (!ForPlugin(descriptor, pluginUri) || !widget) return nullptr;
  auto* map = static_cast<LV2_URID_Map*>(lv2_features_data(features, LV2_URID__map));
  void* parent = lv2_features_data(features, LV2_UI__parent);
  const auto* resize =
      static_cast<const LV2UI_Resize*>(lv2_features_data(features, LV2_UI__resize));
  const auto* touch = static_cast<const LV2UI_Touch*>(lv2_features_data(features, LV2_UI__touch));
  if (!map || !map->map || !parent) return nullptr;
  // The host's scale for the UI, a float option, when it gives one.
  double hostScale = 0.0;
  const auto* options =
      static_cast<const LV2_Options_Option*>(lv2_features_data(features, LV2_OPTIONS__options));
  const LV2_URID scaleKey = map->map(map->handle, LV2_UI__scaleFactor);
  const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
  for (const LV2_Options_Option* o = options; o && o->key; ++o) {
    if (o->key == scaleKey && o->type == floatType && o->size == sizeof(float) && o->value) {
      hostScale = *static_cast<const float*>(o->value);
    }
  }
  Panel* panel = nullptr;
  try {
    panel = new Panel(write, controller, map, touch);
  } catch (...) {
    return nullptr;
  }
  if (!panel->Open(parent, hostScale, resize)) {
    delete panel;
    return nullptr;
  }
  *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(panel->WindowId()));
  panel->Query();
  return panel;
}

void Cleanup(LV2UI_Handle handle) { delete PanelOf(handle); }

void PortEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format,
               const void* buffer) {
  if (Panel* panel = PanelOf(handle)) panel->PortEvent(port, size, format, buffer);
}

int Idle(LV2UI_Handle handle) { return handle ? PanelOf(handle)->Idle() : 1; }

const LV2UI_Idle_Interface kIdle = {Idle};

const void* ExtensionData(const char* uri) {
  return uri && !std::strcmp(uri, LV2_UI__idleInterface) ? &kIdle : nullptr;
}

// The mono and the dual-mono plug-in share their port numbers, and so this panel.
const LV2UI_Descriptor kDescriptors[] = {
    {VD_LV2_URI "#ui", Instantiate, Cleanup, PortEvent, ExtensionData},
    {VD_LV2_STEREO_URI "#ui", Instantiate, Cleanup, PortEvent, ExtensionData},
};

}  // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index < std::size(kDescriptors) ? &kDescriptors[index] : nullptr;
}
