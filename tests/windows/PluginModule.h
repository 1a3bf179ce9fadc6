// Loads the built plug-in binary the way a host does - LoadLibrary/GetProcAddress on Windows,
// dlopen/dlsym elsewhere - and makes instances through its exported entry point.
#pragma once

#include <string>

#include "vst/VstAbi.h"

class PluginModule {
 public:
  explicit PluginModule(const std::string& path);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  bool Loaded() const { return mEntry != nullptr; }
  const std::string& Error() const { return mError; }
  // The entry point under either exported name ("VSTPluginMain" or "main").
  vst::EntryProc Entry(const char* name) const;
  // A new instance through VSTPluginMain, or nullptr.
  vst::AEffect* Create(vst::HostCallback host) const;

 private:
  void* mHandle = nullptr;
  vst::EntryProc mEntry = nullptr;
  std::string mError;
};

// The smallest host: answers the version query with 2400, everything else with 0.
intptr_t VST_CALL MinimalHost(vst::AEffect* effect, vst::int32 opcode, vst::int32 index,
                              intptr_t value, void* ptr, float opt);

// One dispatcher call with the arguments in the usual order.
inline intptr_t Dispatch(vst::AEffect* effect, vst::int32 opcode, vst::int32 index = 0,
                         intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
  return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}
