// The VST 3 module's factory: one audio-effect class whose instances are IPlugVST3 objects over
// the plug-in made by the class's creation function. The module keeps a single factory; the
// host's references count on it, and it is never freed (it lives as long as the module).
//
// Threads: any host thread; instances are made one at a time.
#pragma once

#include <atomic>

#include "IPlugVST3.h"
#include "Vst3Abi.h"

struct Vst3ClassInfo {
  vst3::Uid cid;
  const char* name;  // the class's name as hosts list it
  const char* vendor;
  const char* url;
  const char* email;
  const char* subCategories;  // e.g. "Fx|Distortion"
  const char* version;        // e.g. "2.0.0"
  IPlugVST3::CreateProc create;
};

class IPlugVST3Factory final : public vst3::IPluginFactory3 {
 public:
  explicit IPlugVST3Factory(const Vst3ClassInfo& info) : mInfo(info) {}

  // The reference handed to the host: the same factory every time, one reference more.
  vst3::IPluginFactory* Acquire() {
    addRef();
    return this;
  }

  vst3::tresult VST3_CALL queryInterface(const void* iid, void** obj) override;
  vst3::uint32 VST3_CALL addRef() override { return ++mRefCount; }
  vst3::uint32 VST3_CALL release() override { return mRefCount > 0 ? --mRefCount : 0; }

  vst3::tresult VST3_CALL getFactoryInfo(vst3::PFactoryInfo* info) override;
  vst3::int32 VST3_CALL countClasses() override { return 1; }
  vst3::tresult VST3_CALL getClassInfo(vst3::int32 index, vst3::PClassInfo* info) override;
  vst3::tresult VST3_CALL createInstance(const char* cid, const char* iid, void** obj) override;
  vst3::tresult VST3_CALL getClassInfo2(vst3::int32 index, vst3::PClassInfo2* info) override;
  vst3::tresult VST3_CALL getClassInfoUnicode(vst3::int32 index, vst3::PClassInfoW* info) override;
  vst3::tresult VST3_CALL setHostContext(vst3::FUnknown* context) override;

  // References the host holds now.
  vst3::uint32 References() const { return mRefCount.load(); }

  static constexpr const char* kCategory = "Audio Module Class";
  static constexpr const char* kSdkVersion = "VST 3.7.14";

 private:
  const Vst3ClassInfo& mInfo;
  std::atomic<vst3::uint32> mRefCount{0};
};
