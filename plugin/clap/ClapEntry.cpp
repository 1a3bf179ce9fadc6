// The CLAP module's entry: the exported clap_entry record, its init and deinit (counted, the
// module's path kept), the plug-in factory with its two descriptors (the mono plug-in, and the
// dual-mono one: a stereo input, each channel through a model of its own, as the LV2 bundle's
// second plug-in), and the instance behind the CLAP adapter with its editor: a VARNO DURNEL
// whose panel edits reach the host as gesture and value events.
//
// Threads: init and deinit never run at once with any other call into the module (the host's
// rule); the factory may be called from any thread, and creations are serialised by the
// module's entry lock.
#include <cstring>
#include <iterator>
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

const char* const kMonoFeatures[] = {"audio-effect", "distortion", "mono", "stereo", nullptr};
const char* const kStereoFeatures[] = {"audio-effect", "distortion", "stereo", nullptr};

constexpr clap::PluginDescriptor Descriptor(const char* id, const char* name,
                                            const char* description, const char* const* features) {
  return {clap::kVersion,
          id,
          name,
          identity::kVendorName,
          "https://www.varnoaudio.com",
          "",
          "",
          VD_VERSION_TEXT,
          description,
          features};
}

// The plug-ins of the factory, in its order, with their input channels. The IDs never change:
// hosts save projects by them.
const clap::PluginDescriptor kDescriptors[] = {
    Descriptor("com.varnoaudio.durnel", "VARNO DURNEL", "Bass overdrive", kMonoFeatures),
    Descriptor("com.varnoaudio.durnel.dual-mono", "VARNO DURNEL dual mono",
               "Bass overdrive, each channel of a stereo input through its own", kStereoFeatures),
};
constexpr int kInputChannels[] = {1, 2};
static_assert(std::size(kDescriptors) == std::size(kInputChannels));

// The CLAP adapter over an instance, with its editor; the instance's edits are queued as the
// adapter's events for the host.
class VarnoDurnelClap final : public IPlugClapGui, private IEditListener {
 public:
  VarnoDurnelClap(std::unique_ptr<Varno_Durnel> plug, std::size_t variant, const clap::Host* host)
      : IPlugClapGui(*plug, kInputChannels[variant], &kDescriptors[variant], host),
        mPlug(std::move(plug)) {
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

int gInitCount = 0;  // init calls not yet undone by deinit

std::uint32_t CLAP_CALL PluginCount(const clap::PluginFactory* factory) {
  return factory ? static_cast<std::uint32_t>(std::size(kDescriptors)) : 0;
}

const clap::PluginDescriptor* CLAP_CALL PluginDescriptor(const clap::PluginFactory* factory,
                                                         std::uint32_t index) {
  return factory && index < std::size(kDescriptors) ? &kDescriptors[index] : nullptr;
}

const clap::Plugin* CLAP_CALL CreatePlugin(const clap::PluginFactory* factory,
                                           const clap::Host* host, const char* pluginId) {
  if (!factory || !host || !pluginId || host->clapVersion.major < 1) return nullptr;
  std::size_t variant = 0;
  while (variant < std::size(kDescriptors) && std::strcmp(pluginId, kDescriptors[variant].id)) {
    ++variant;
  }
  if (variant == std::size(kDescriptors)) return nullptr;
  std::lock_guard<std::mutex> lock(EntryLock());
  try {
    std::unique_ptr<Varno_Durnel> plug = Varno_Durnel::Create();
    if (!plug) return nullptr;
    return (new VarnoDurnelClap(std::move(plug), variant, host))->Record();
  } catch (...) {
    return nullptr;
  }
}

const clap::PluginFactory kFactory = {&PluginCount, &PluginDescriptor, &CreatePlugin};

bool CLAP_CALL EntryInit(const char* path) {
  (void)path;  // nothing is read from beside the module
  std::lock_guard<std::mutex> lock(EntryLock());
  ++gInitCount;
  return true;
}

void CLAP_CALL EntryDeinit() {
  std::lock_guard<std::mutex> lock(EntryLock());
  if (gInitCount > 0) --gInitCount;
}

const void* CLAP_CALL GetFactory(const char* factoryId) {
  return factoryId && std::string(factoryId) == clap::kPluginFactoryId ? &kFactory : nullptr;
}

}  // namespace

extern "C" {
VD_EXPORT extern const clap::PluginEntry clap_entry;
const clap::PluginEntry clap_entry = {clap::kVersion, &EntryInit, &EntryDeinit, &GetFactory};
}
