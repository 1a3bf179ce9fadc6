// The VST 3 module's exported functions: the factory, and the entry and exit calls hosts make
// around it (ModuleEntry/ModuleExit on Linux, InitDll/ExitDll on Windows). Entry and exit may
// come more than once; they are counted, and nothing needs setting up or tearing down.
#include <atomic>
#include <memory>
#include <new>

#include "ClassId.h"
#include "IPlugVST3Factory.h"
#include "Identity.h"
#include "Varno_Durnel.h"
#include "Vst3Abi.h"

#if defined(_WIN32)
#define VD_EXPORT
#else
#define VD_EXPORT __attribute__((visibility("default")))
#endif

namespace {

std::unique_ptr<IPlugBase> CreatePlug() { return Varno_Durnel::Create(); }

const Vst3ClassInfo kClass{kVarnoClassId,
                           "VARNO DURNEL",
                           identity::kVendorName,
                           identity::kMakerWebDomain,
                           "",
                           "Fx|Distortion",
                           "2.0.0",
                           &CreatePlug};

IPlugVST3Factory& Factory() {
  static IPlugVST3Factory factory(kClass);
  return factory;
}

std::atomic<int> gEntries{0};

bool Enter() {
  ++gEntries;
  return true;
}

bool Leave() {
  int n = gEntries.load();
  while (n > 0 && !gEntries.compare_exchange_weak(n, n - 1)) {
  }
  return n > 0;
}

}  // namespace

extern "C" {

VD_EXPORT vst3::IPluginFactory* VST3_CALL GetPluginFactory() { return Factory().Acquire(); }

#if defined(_WIN32)
bool InitDll() { return Enter(); }
bool ExitDll() { return Leave(); }
#else
VD_EXPORT bool ModuleEntry(void* libraryHandle) {
  (void)libraryHandle;
  return Enter();
}
VD_EXPORT bool ModuleExit() { return Leave(); }
#endif

}  // extern "C"
