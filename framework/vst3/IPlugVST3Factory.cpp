/*
 * Describes the one plug-in class to a host and makes its instances. The host reads the factory
 * and class records, then passes the class ID back to createInstance, which builds an IPlugVST3
 * and hands out the interface asked for. The texts come from the Vst3ClassInfo behind mInfo, which
 * is held by reference and so must outlive the factory. The info calls only read it, and a mutex
 * covers the making of an instance.
 */
#include "IPlugVST3Factory.h"

#include <cstring>
#include <mutex>

#include "Utf16.h"

namespace {

using namespace vst3;

// Bounded copy into a fixed host field, always terminated.
template <std::size_t N>
void CopyField(char (&dest)[N], const char* text) {
  // A null text counts as empty and leaves the field all zeros.
  std::size_t n = text ? std::strlen(text) : 0;
  // With N = 64, a 70-character text keeps its first 63 characters, so the memset below has at
  // least one byte left to zero.
  if (n > N - 1) n = N - 1;
  if (n) std::memcpy(dest, text, n);
  std::memset(dest + n, 0, N - n);
}

std::mutex& CreationLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

tresult VST3_CALL IPlugVST3Factory::queryInterface(const void* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!iid) return kInvalidArgument;
  // The four interfaces form one inheritance chain, so a single pointer serves whichever of them
  // is asked for.
  if (!SameUid(iid, kFUnknownIid) && !SameUid(iid, kIPluginFactoryIid) &&
      !SameUid(iid, kIPluginFactory2Iid) && !SameUid(iid, kIPluginFactory3Iid)) {
    return kNoInterface;
  }
  *obj = static_cast<IPluginFactory3*>(this);
  addRef();
  return kResultOk;
}

tresult VST3_CALL IPlugVST3Factory::getFactoryInfo(PFactoryInfo* info) {
  if (!info) return kInvalidArgument;
  *info = PFactoryInfo{};
  CopyField(info->vendor, mInfo.vendor);
  CopyField(info->url, mInfo.url);
  CopyField(info->email, mInfo.email);
  info->flags = PFactoryInfo::kUnicode;
  return kResultOk;
}

tresult VST3_CALL IPlugVST3Factory::getClassInfo(int32 index, PClassInfo* info) {
  // Index 0 is the only valid one, matching the 1 that countClasses answers.
  if (!info || index != 0) return kInvalidArgument;
  *info = PClassInfo{};
  // The ID is raw bytes that may include zeros, so CopyField, which stops at the first zero, would
  // not do.
  std::memcpy(info->cid, mInfo.cid.bytes, sizeof info->cid);
  info->cardinality = PClassInfo::kManyInstances;
  CopyField(info->category, kCategory);
  CopyField(info->name, mInfo.name);
  return kResultOk;
}

tresult VST3_CALL IPlugVST3Factory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (!info || index != 0) return kInvalidArgument;
  *info = PClassInfo2{};
  std::memcpy(info->cid, mInfo.cid.bytes, sizeof info->cid);
  info->cardinality = PClassInfo::kManyInstances;
  CopyField(info->category, kCategory);
  CopyField(info->name, mInfo.name);
  info->classFlags = 0;  // processor and controller are one object
  CopyField(info->subCategories, mInfo.subCategories);
  CopyField(info->vendor, mInfo.vendor);
  CopyField(info->version, mInfo.version);
  CopyField(info->sdkVersion, kSdkVersion);
  return kResultOk;
}

tresult VST3_CALL IPlugVST3Factory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (!info || index != 0) return kInvalidArgument;
  *info = PClassInfoW{};
  std::memcpy(info->cid, mInfo.cid.bytes, sizeof info->cid);
  info->cardinality = PClassInfo::kManyInstances;
  CopyField(info->category, kCategory);
  // Name, vendor and the two versions go out as UTF-16 here; category and subCategories remain
  // char fields.
  CopyToUtf16(info->name, 64, mInfo.name);
  info->classFlags = 0;
  CopyField(info->subCategories, mInfo.subCategories);
  CopyToUtf16(info->vendor, 64, mInfo.vendor);
  CopyToUtf16(info->version, 64, mInfo.version);
  CopyToUtf16(info->sdkVersion, 64, kSdkVersion);
  return kResultOk;
}

tresult VST3_CALL IPlugVST3Factory::createInstance(const char* cid, const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !iid) return kInvalidArgument;
  if (!SameUid(cid, mInfo.cid)) return kNoInterface;
  IPlugVST3* instance = nullptr;
  {
    // One lock serves the whole module and is held only while the object is made, not during
    // queryInterface below.
    std::lock_guard<std::mutex> lock(CreationLock());
    instance = IPlugVST3::Create(mInfo.create);
  }
  if (!instance) return kOutOfMemory;
  // The new object's own reference goes when the asked-for one was taken (or refused).
  const tresult result = instance->queryInterface(iid, obj);
  // If queryInterface refused, this drops the last reference and the object goes away.
  instance->release();
  return result;
}

tresult VST3_CALL IPlugVST3Factory::setHostContext(FUnknown* context) {
  (void)context;
  // The context is not kept, so no reference to it is taken.
  return kResultOk;
}
