/*
 * Wraps a shared library and its entry point behind one interface for Windows and dlopen
 * platforms. The constructor loads the module and looks up the entry once; Create then calls it,
 * and the destructor unloads the module. Instances run code from that module, so they must be
 * finished before the PluginModule goes away.
 */
#include "PluginModule.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

void* OpenModule(const std::string& path, std::string& error) {
#ifdef _WIN32
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) error = "LoadLibrary failed with error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(module);
#else
  // RTLD_NOW makes unresolved functions fail here, not at a later call.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) error = dlerror();
  return module;
#endif
}

void* FindSymbol(void* module, const char* name) {
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
  return dlsym(module, name);
#endif
}

void CloseModule(void* module) {
#ifdef _WIN32
  FreeLibrary(static_cast<HMODULE>(module));
#else
  dlclose(module);
#endif
}

}  // namespace

PluginModule::PluginModule(const std::string& path) {
  mHandle = OpenModule(path, mError);
  if (!mHandle) return;
  mEntry = Entry("VSTPluginMain");
  // The handle stays open, so Entry can still look up another name although Loaded is false.
  if (!mEntry) mError = "no VSTPluginMain in " + path;
}

PluginModule::~PluginModule() {
  if (mHandle) CloseModule(mHandle);
}

vst::EntryProc PluginModule::Entry(const char* name) const {
  if (!mHandle) return nullptr;
  return reinterpret_cast<vst::EntryProc>(FindSymbol(mHandle, name));
}

vst::AEffect* PluginModule::Create(vst::HostCallback host) const {
  return mEntry ? mEntry(host) : nullptr;
}

intptr_t VST_CALL MinimalHost(vst::AEffect*, vst::int32 opcode, vst::int32, intptr_t, void*,
                              float) {
  return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
}
