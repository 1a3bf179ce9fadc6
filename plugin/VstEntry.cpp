// The module's entry point: the host calls VSTPluginMain (or its second name, main) once per
// instance it wants, with its callback, and receives the instance's effect record.
//
// Thread: any host thread; creations are serialised by the process-wide entry lock.
#include <mutex>
#include <new>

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
  Varno_Durnel* plug = nullptr;
  try {
    plug = new Varno_Durnel(host);
  } catch (...) {
    return nullptr;
  }
  plug->EnsureDefaultPreset();
  vst::AEffect* effect = plug->GetAEffect();
  if (effect->numPrograms < 1) effect->numPrograms = 1;
  return effect;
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
