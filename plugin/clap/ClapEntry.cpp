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

class VarnoDurnelClap;

// The instance, with the rate setter the adapter needs and the host notifications turned into
// the adapter's queued events.
class ClapInstance final : public Varno_Durnel {
 public:
  ClapInstance() : Varno_Durnel(nullptr) {}
  using IPlugBase::SetBlockSize;
  using IPlugBase::SetSampleRate;
  IPlugClap* adapter = nullptr;

 protected:
  void InformHostOfParamChange(int idx, double normalizedValue) override {
    (void)normalizedValue;
    if (adapter) adapter->QueueValue(idx);
  }
  void InformHostOfBeginEdit(int idx) override {
    if (adapter) adapter->QueueGestureBegin(idx);
  }
  void InformHostOfEndEdit(int idx) override {
    if (adapter) adapter->QueueGestureEnd(idx);
  }
};

class VarnoDurnelClap final : public IPlugClapGui {
 public:
  VarnoDurnelClap(std::unique_ptr<ClapInstance> plug, const clap::Host* host)
      : IPlugClapGui(*plug, &kDescriptor, host), mPlug(std::move(plug)) {
    mPlug->adapter = this;
  }

 protected:
  void SetRate(double rate, int maxBlock) override {
    mPlug->SetSampleRate(rate);
    mPlug->SetBlockSize(maxBlock);
    mPlug->Reset();
  }

 private:
  std::unique_ptr<ClapInstance> mPlug;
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
    auto plug = std::make_unique<ClapInstance>();
    plug->EnsureDefaultPreset();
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
