// Loading the built plug-in module the way a host does: open the library, find its entry point,
// close it again. Kept apart so a Windows test host can run the same checks through LoadLibrary.
#pragma once

#include <string>

#include "VstAbi.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

class PluginModule {
 public:
  explicit PluginModule(const char* path) {
#if defined(_WIN32)
    mHandle = LoadLibraryA(path);
#else
    mHandle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!mHandle) mError = dlerror();
#endif
  }
  ~PluginModule() {
#if defined(_WIN32)
    if (mHandle) FreeLibrary(static_cast<HMODULE>(mHandle));
#else
    if (mHandle) dlclose(mHandle);
#endif
  }
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  bool IsOpen() const { return mHandle != nullptr; }
  // What dlopen or LoadLibrary answered.
  void* Handle() const { return mHandle; }
  const std::string& Error() const { return mError; }

  // An exported function of the module, or nullptr.
  void* Symbol(const char* name) const {
    if (!mHandle) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(mHandle), name));
#else
    return dlsym(mHandle, name);
#endif
  }
  vst::EntryProc Entry(const char* name = "VSTPluginMain") const {
    return reinterpret_cast<vst::EntryProc>(Symbol(name));
  }

 private:
  void* mHandle = nullptr;
  std::string mError;
};
