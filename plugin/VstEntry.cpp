// The module's entry point: the host calls VSTPluginMain (or its second name, main) once per
// instance it wants, with its callback, and receives the effect record of a VST 2.4 adapter
// over a new instance.
//
// Thread: any host thread; creations are serialised by the process-wide entry lock.
#include <mutex>

#include "IPlugVST.h"
#include "Varno_Durnel.h"
#include "VstAbi.h"

#if defined(_WIN32)
#define VD_EXPORT __declspec(dllexport)
#else
#define VD_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Created on first use, lives until the process ends.
std::mutex& EntryLock() {
  static std::mutex lock;
  return lock;
}

vst::AEffect* CreateEffect(vst::HostCallback host) {
  std::lock_guard<std::mutex> lock(EntryLock());
  return IPlugVST::Open(host, Varno_Durnel::Create());
}

}  // namespace

extern "C" VD_EXPORT vst::AEffect* VST_CALL VSTPluginMain(vst::HostCallback host) {
  return CreateEffect(host);
}

#if !defined(VD_NO_MAIN_EXPORT)
// The older name of the same entry. A C++ function may not be called main, so the symbol name is
// given to the linker directly.
extern "C" VD_EXPORT vst::AEffect* VST_CALL
VSTPluginMainAlias(vst::HostCallback host) __asm__("main");
extern "C" vst::AEffect* VST_CALL VSTPluginMainAlias(vst::HostCallback host) {
  return CreateEffect(host);
}
#endif
