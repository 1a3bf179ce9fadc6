// The LV2 plug-in's entry: lv2_descriptor hands the host two descriptors, the mono plug-in and
// the dual-mono one (a second input, each channel through a model of its own), whose
// instantiate builds a VARNO DURNEL instance behind the LV2 adapter.
//
// Thread: instantiate on any host thread; creations are serialised by the module's entry lock.
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>

#include "IPlugLV2.h"
#include "Parameters.h"
#include "Ports.h"
#include "Varno_Durnel.h"

#ifndef VD_LV2_URI
#error "VD_LV2_URI must name the plug-in's URI"
#endif

namespace {

class VarnoDurnelLV2 final : public IPlugLV2 {
 public:
  VarnoDurnelLV2(std::unique_ptr<Varno_Durnel> plug, int nIn)
      : IPlugLV2(*plug, nIn, lv2ports::kNumAudioOut, VD_LV2_URI), mPlug(std::move(plug)) {}

 protected:
  bool Latched() const override { return mPlug->FootswitchLatch().Latched(); }
  // As a footswitch press: the latch moves, then the Bypass parameter's update picks it up.
  void SetLatched(bool latched) override {
    BypassLatch& latch = mPlug->FootswitchLatch();
    if (latch.Latched() != latched) latch.Toggle();
    mPlug->OnParamChange(kBypass);
  }
  void SetRate(double rate) override {
    mPlug->SetSampleRate(rate);
    mPlug->Reset();
  }

 private:
  std::unique_ptr<Varno_Durnel> mPlug;
};

std::mutex& EntryLock() {
  static std::mutex lock;
  return lock;
}

LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double rate, const char*,
                       const LV2_Feature* const* features) {
  if (!(rate > 0.0) || !std::isfinite(rate)) return nullptr;
  std::lock_guard<std::mutex> lock(EntryLock());
  VarnoDurnelLV2* instance = nullptr;
  try {
    // No panel here: the LV2 panel is the UI binary, which talks to the instance through the
    // host.
    std::unique_ptr<Varno_Durnel> plug = Varno_Durnel::Create(nullptr);
    if (!plug) return nullptr;
    const bool stereo = descriptor && !std::strcmp(descriptor->URI, VD_LV2_STEREO_URI);
    // Both speak the messages and the state of the mono plug-in's URI, as the panel does.
    instance = new VarnoDurnelLV2(std::move(plug), stereo ? 2 : lv2ports::kNumAudioIn);
  } catch (...) {
    return nullptr;
  }
  return IPlugLV2::Instantiated(instance, rate, features);
}

const LV2_Descriptor kDescriptors[] = {
    {VD_LV2_URI, Instantiate, IPlugLV2::ConnectPort, IPlugLV2::Activate, IPlugLV2::Run,
     IPlugLV2::Deactivate, IPlugLV2::Cleanup, IPlugLV2::ExtensionData},
    {VD_LV2_STEREO_URI, Instantiate, IPlugLV2::ConnectPort, IPlugLV2::Activate, IPlugLV2::Run,
     IPlugLV2::Deactivate, IPlugLV2::Cleanup, IPlugLV2::ExtensionData},
};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index < std::size(kDescriptors) ? &kDescriptors[index] : nullptr;
}
