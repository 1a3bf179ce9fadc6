// A VST 2.4 plug-in module opened the way a host opens it: the library loaded (dlopen on
// Linux, LoadLibrary on Windows), its entry point looked up, the library closed again when the
// module goes. Used by the test hosts and the renderer.
#pragma once

#include <string>

#include "VstAbi.h"

namespace vsthost {

class Module {
 public:
  // Loads the library at path; IsOpen() tells whether that worked, Error() why not.
  explicit Module(const char* path);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool IsOpen() const { return mHandle != nullptr; }
  // What dlopen or LoadLibrary answered.
  void* Handle() const { return mHandle; }
  // The loader's reason for a failed load ("" on Windows, or when it gave none).
  const std::string& Error() const { return mError; }

  // An exported function of the module, or nullptr.
  void* Symbol(const char* name) const;
  vst::EntryProc Entry(const char* name = "VSTPluginMain") const;

 private:
  void* mHandle = nullptr;
  std::string mError;
};

}  // namespace vsthost
