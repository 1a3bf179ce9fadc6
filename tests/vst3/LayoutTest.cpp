// The binary facts hosts rely on, as this compiler lays out our declarations: interface IDs in
// the platform's byte order and the vtable slots of methods late in their tables (record sizes
// and offsets are checked where they are declared).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Vst3Abi.h"

using namespace vst3;

namespace {

// The slot of a virtual method: the Itanium C++ ABI (g++ and MinGW alike) stores a pointer to a
// virtual member function as 1 + the slot's byte offset in the vtable.
template <typename Method>
std::uintptr_t Slot(Method method) {
  std::uintptr_t word = 0;
  static_assert(sizeof method >= sizeof word);
  std::memcpy(&word, &method, sizeof word);
  return (word - 1) / sizeof(void*);
}

std::string Hex(const Uid& id) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (unsigned char b : id.bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

}  // namespace

TEST(Vst3Layout, InterfaceIdsInThePlatformsByteOrder) {
#if defined(_WIN32)
  EXPECT_EQ(Hex(kIComponentIid), "31FF31E8D5F20143928EBBEE25697802");
  EXPECT_EQ(Hex(kIEditControllerIid), "E3BBD7DC42778D44A874AACC979C759E");
  EXPECT_EQ(Hex(kIRunLoopIid), "6653C31876971A4F9C5B83857A871389");
#else
  EXPECT_EQ(Hex(kIComponentIid), "E831FF31F2D54301928EBBEE25697802");
  EXPECT_EQ(Hex(kIEditControllerIid), "DCD7BBE37742448DA874AACC979C759E");
  EXPECT_EQ(Hex(kIRunLoopIid), "18C3536697764F1A9C5B83857A871389");
#endif
  EXPECT_EQ(Hex(kFUnknownIid), "0000000000000000C000000000000046");
}

TEST(Vst3Layout, VtableSlots) {
  EXPECT_EQ(Slot(&IAudioProcessor::process), 9u);
  EXPECT_EQ(Slot(&IAudioProcessor::getTailSamples), 10u);
  EXPECT_EQ(Slot(&IComponent::getState), 13u);
  EXPECT_EQ(Slot(&IEditController::createView), 17u);
  EXPECT_EQ(Slot(&IEditController::getControllerState), 7u);
  EXPECT_EQ(Slot(&IPlugView::checkSizeConstraint), 14u);
  EXPECT_EQ(Slot(&IPluginFactory3::setHostContext), 9u);
  EXPECT_EQ(Slot(&IRunLoop::unregisterTimer), 6u);
  EXPECT_EQ(Slot(&IBStream::tell), 6u);
  EXPECT_EQ(Slot(&IParamValueQueue::addPoint), 6u);
}
