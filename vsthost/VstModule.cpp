/*
 * Loads a library, finds its exports by name and unloads it on destruction, through the Windows
 * loader or dlopen. Lookups need the handle the constructor stored, and pointers found are valid
 * only while the module lives.
 */
#include "VstModule.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vsthost {

Module::Module(const char* path) {
#if defined(_WIN32)
  mHandle = LoadLibraryA(path);
#else
  dlerror();  // an earlier failure's text is not this one's
  mHandle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!mHandle) {
    const char* why = dlerror();
    if (why) mError = why;
  }
#endif
}

Module::~Module() {
#if defined(_WIN32)
  if (mHandle) FreeLibrary(static_cast<HMODULE>(mHandle));
#else
  if (mHandle) dlclose(mHandle);
#endif
}

void* Module::Symbol(const char* name) const {
  if (!mHandle) return nullptr;
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(mHandle), name));
#else
  return dlsym(mHandle, name);
#endif
}

vst::EntryProc Module::Entry(const char* name) const {
  void* symbol = Symbol(name);
  vst::EntryProc entry;
  static_assert(sizeof entry == sizeof symbol);
  // Copies the pointer's bits, as C++ does not guarantee a cast from object to function pointer;
  // null stays null.
  std::memcpy(&entry, &symbol, sizeof entry);
  return entry;
}

}  // namespace vsthost
