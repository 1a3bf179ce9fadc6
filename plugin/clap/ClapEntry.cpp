// The CLAP module's entry: the exported clap_entry record, its init and deinit (counted, the
// module's path kept), the plug-in factory with the one descriptor, and the instance behind the
// CLAP adapter with its editor: a VARNO DURNEL whose panel edits reach the host as gesture and
// value events.
//
// Threads: init and deinit never run at once with any other call into the module (the host's
// rule); the factory may be called from any thread, and creations are serialised by the
// module's entry lock.
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "ClapAbi.h"
#include "IPlugClapGui.h"
#include "Identity.h"
#include "VdVersion.h"
#include "Varno_Durnel.h"

#if defined(_WIN32)
#define VD_EXPORT __declspec(dllexport)
#else
#define VD_EXPORT __attribute__((visibility("default")))
#endif

namespace {

constexpr const char* kPluginId = "com.varnoaudio.durnel";

const char* const kFeatures[] = {"audio-effect", "distortion", "mono", "stereo", nullptr};

const clap::PluginDescriptor kDescriptor = {
    clap::kVersion,
    kPluginId,
    "VARNO DURNEL",
    identity::kVendorName,
    "https://www.varnoaudio.com",
    "",
    "",
    VD_VERSION_TEXT,
    "Bass overdrive",
    kFeatures,
};

// The CLAP adapter over an instance, with its editor; the instance's edits are queued as the
// adapter's events for the host.
class VarnoDurnelClap final : public IPlugClapGui, private IEditListener {
 public:
  VarnoDurnelClap(std::unique_ptr<Varno_Durnel> plug, const clap::Host* host)
      : IPlugClapGui(*plug, &kDescriptor, host), mPlug(std::move(plug)) {
    mPlug->SetEditListener(this);
  }
  ~VarnoDurnelClap() override { mPlug->SetEditListener(nullptr); }

 protected:
  void SetRate(double rate, int maxBlock) override {
    mPlug->SetSampleRate(rate);
    mPlug->SetBlockSize(maxBlock);
    mPlug->Reset();
  }

 private:
  void ParamEdited(int idx, double normalizedValue) override {
    (void)normalizedValue;
    QueueValue(idx);
  }
  void EditBegun(int idx) override { QueueGestureBegin(idx); }
  void EditEnded(int idx) override { QueueGestureEnd(idx); }

  std::unique_ptr<Varno_Durnel> mPlug;
};

std::mutex& EntryLock() {
  static std::mutex lock;
  return lock;
}

int gInitCount = 0;       // init calls not yet undone by deinit
std::string gModulePath;  // the path the first init was given

std::uint32_t CLAP_CALL PluginCount(const clap::PluginFactory* factory) { return factory ? 1 : 0; }

const clap::PluginDescriptor* CLAP_CALL PluginDescriptor(const clap::PluginFactory* factory,
                                                         std::uint32_t index) {
  return factory && index == 0 ? &kDescriptor : nullptr;
}

const clap::Plugin* CLAP_CALL CreatePlugin(const clap::PluginFactory* factory,
                                           const clap::Host* host, const char* pluginId) {
  if (!factory || !host || !pluginId || std::string(pluginId) != kPluginId ||
      host->clapVersion.major < 1) {
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(EntryLock());
  try {
    std::unique_ptr<Varno_Durnel> plug = Varno_Durnel::Create();
    if (!plug) return nullptr;
    return (new VarnoDurnelClap(std::move(plug), host))->Record();
  } catch (...) {
    return nullptr;
  }
}

const clap::PluginFactory kFactory = {&PluginCount, &PluginDescriptor, &CreatePlugin};

bool CLAP_CALL EntryInit(const char* path) {
  std::lock_guard<std::mutex> lock(EntryLock());
  if (gInitCount++ == 0) {
    try {
      gModulePath = path ? path : "";
    } catch (...) {
      gModulePath.clear();
    }
  }
  return true;
}

void CLAP_CALL EntryDeinit() {
  std::lock_guard<std::mutex> lock(EntryLock());
  if (gInitCount > 0 && --gInitCount == 0) gModulePath.clear();
}

const void* CLAP_CALL GetFactory(const char* factoryId) {
  return factoryId && std::string(factoryId) == clap::kPluginFactoryId ? &kFactory : nullptr;
}

}  // namespace

extern "C" {
VD_EXPORT extern const clap::PluginEntry clap_entry;
const clap::PluginEntry clap_entry = {clap::kVersion, &EntryInit, &EntryDeinit, &GetFactory};
}
