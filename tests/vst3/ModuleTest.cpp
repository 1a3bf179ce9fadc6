// The module as a host first meets it: the entry call, the factory and its one class, the
// instance's interfaces and reference counts, the parameter list and its conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Vst3Host.h"
#include "Utf16.h"

using namespace vst3;
using vst3host::Instance;
using vst3host::TheModule;

namespace {

// Reads at most 128 units, the size of the text buffers the tests below declare, and hands back a
// std::string so that EXPECT_EQ compares contents and not pointers.
std::string Ascii(const char16* text) {
  std::string out;
  Utf16ToAscii(text, 128, &out);
  return out;
}

}  // namespace

TEST(Vst3Module, FactoryListsOneEffectClass) {
  const vst3host::Module& module = TheModule();
  // Must stop the test on failure, because everything below goes through the factory pointer; the
  // module's own error text is printed with it.
  ASSERT_TRUE(module.IsOpen()) << module.Error();
  IPluginFactory* factory = module.Factory();
  PFactoryInfo info{};
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "VARNO AUDIO");
  EXPECT_STREQ(info.url, "www.varnoaudio.com");
  EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
  // Fixes the valid index range for the calls below: 0 is the one class, and 1 is already past the
  // end.
  ASSERT_EQ(factory->countClasses(), 1);

  void* obj = nullptr;
  // A successful query hands out a counted reference, which the release at the end of the test
  // gives back. The cast from void* is valid because the pointer returned is for the very
  // interface asked for.
  ASSERT_EQ(factory->queryInterface(kIPluginFactory3Iid.bytes, &obj), kResultOk);
  auto* factory3 = static_cast<IPluginFactory3*>(obj);
  PClassInfo2 info2{};
  ASSERT_EQ(factory3->getClassInfo2(0, &info2), kResultOk);
  EXPECT_STREQ(info2.category, "Audio Module Class");
  EXPECT_STREQ(info2.name, "VARNO DURNEL");
  EXPECT_STREQ(info2.subCategories, "Fx|Distortion");
  EXPECT_STREQ(info2.vendor, "VARNO AUDIO");
  EXPECT_STREQ(info2.version, "2.0.0");
  EXPECT_EQ(info2.classFlags, 0u);
  EXPECT_EQ(info2.cardinality, PClassInfo::kManyInstances);
  // The class ID is fixed forever: hosts keep projects by it.
  EXPECT_EQ(
      std::memcmp(info2.cid, MakeUid(0x5644524E, 0x56535433, 0x5641524E, 0x4F445552).bytes, 16), 0);
  // The same class through the UTF-16 record, which has to agree with the 8-bit one read above.
  PClassInfoW infoW{};
  ASSERT_EQ(factory3->getClassInfoUnicode(0, &infoW), kResultOk);
  EXPECT_EQ(Ascii(infoW.name), "VARNO DURNEL");
  EXPECT_EQ(Ascii(infoW.version), "2.0.0");
  // The record pointer is good here, so only the index can cause the refusal.
  EXPECT_EQ(factory3->getClassInfo2(1, &info2), kInvalidArgument);
  EXPECT_EQ(factory3->getClassInfo(-1, nullptr), kInvalidArgument);
  EXPECT_EQ(factory3->getFactoryInfo(nullptr), kInvalidArgument);
  factory3->release();
}

// The interfaces as a host built on the format's SDK declares them: the same slots, classes of
// its own (under the asan preset, a vptr check would stop at the plug-in's first call).
namespace sdk {
class FUnknown {
 public:
  virtual tresult VST3_CALL queryInterface(const void* iid, void** obj) = 0;
  virtual uint32 VST3_CALL addRef() = 0;
  virtual uint32 VST3_CALL release() = 0;
};
class IComponentHandler : public FUnknown {
 public:
  virtual tresult VST3_CALL beginEdit(ParamID id) = 0;
  virtual tresult VST3_CALL performEdit(ParamID id, ParamValue normalized) = 0;
  virtual tresult VST3_CALL endEdit(ParamID id) = 0;
  virtual tresult VST3_CALL restartComponent(int32 flags) = 0;
};
}  // namespace sdk

class ForeignHandler final : public sdk::IComponentHandler {
 public:
  tresult VST3_CALL queryInterface(const void*, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 VST3_CALL addRef() override { return static_cast<uint32>(++refs); }
  uint32 VST3_CALL release() override { return static_cast<uint32>(--refs); }
  tresult VST3_CALL beginEdit(ParamID) override { return kResultOk; }
  tresult VST3_CALL performEdit(ParamID, ParamValue) override { return kResultOk; }
  tresult VST3_CALL endEdit(ParamID) override { return kResultOk; }
  tresult VST3_CALL restartComponent(int32) override { return kResultOk; }
  int refs = 1;
};

TEST(Vst3Module, TakesAHandlerOfTheHostsOwnInterfaceClasses) {
  Instance instance;
  ForeignHandler foreign;
  auto* handler =
      reinterpret_cast<IComponentHandler*>(static_cast<sdk::IComponentHandler*>(&foreign));
  ASSERT_EQ(instance.Controller()->setComponentHandler(handler), kResultOk);
  EXPECT_EQ(foreign.refs, 2);  // the plug-in keeps one
  ASSERT_EQ(instance.Controller()->setComponentHandler(&instance.Handler()), kResultOk);
  EXPECT_EQ(foreign.refs, 1);  // and lets go of it for the next handler
}

TEST(Vst3Module, CreateInstanceRefusesUnknownClassesAndInterfaces) {
  IPluginFactory* factory = TheModule().Factory();
  const char* cid = reinterpret_cast<const char*>(TheModule().Class().cid);
  // Starts as a non-null marker, so finding nullptr after the refused call proves that the factory
  // cleared it. A host that looks only at the pointer then never picks up a stale one.
  void* obj = reinterpret_cast<void*>(1);
  const Uid other = MakeUid(1, 2, 3, 4);
  EXPECT_EQ(factory->createInstance(reinterpret_cast<const char*>(other.bytes),
                                    reinterpret_cast<const char*>(kIComponentIid.bytes), &obj),
            kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // Now the class ID is right and only the interface is one the object lacks; the answer is the
  // same code as for an unknown class.
  EXPECT_EQ(factory->createInstance(cid, reinterpret_cast<const char*>(kIPlugViewIid.bytes), &obj),
            kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(factory->createInstance(cid, nullptr, &obj), kInvalidArgument);
  EXPECT_EQ(
      factory->createInstance(cid, reinterpret_cast<const char*>(kIComponentIid.bytes), nullptr),
      kInvalidArgument);
  // Asked for its controller interface first, the object still is a whole component.
  ASSERT_EQ(
      factory->createInstance(cid, reinterpret_cast<const char*>(kIEditControllerIid.bytes), &obj),
      kResultOk);
  auto* controller = static_cast<IEditController*>(obj);
  EXPECT_EQ(controller->getParameterCount(), 9);
  // Creation handed out a single reference, so this release brings the count to zero and the
  // pointer must not be used afterwards.
  EXPECT_EQ(controller->release(), 0u);
}

TEST(Vst3Module, AnswersOnlyItsInterfacesAndCountsReferences) {
  Instance instance;
  IComponent* component = instance.Component();
  const Uid mine[] = {kFUnknownIid,        kIPluginBaseIid,     kIComponentIid,
                      kIAudioProcessorIid, kIEditControllerIid, kIProcessContextRequirementsIid};
  for (const Uid& iid : mine) {
    void* obj = nullptr;
    // Each query goes through the component pointer, so this also checks that the processor and
    // controller interfaces can be reached from the component side of the same object.
    ASSERT_EQ(component->queryInterface(iid.bytes, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    // One reference more while held (the Instance holds three: component, processor, controller).
    EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 3u);
  }
  const Uid others[] = {kIConnectionPointIid, kIPlugViewIid, kIBStreamIid,
                        MakeUid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5),   // MIDI mapping
                        MakeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038)};  // controller 2
  for (const Uid& iid : others) {
    // Reset to a non-null marker on every pass, so each refusal has to clear the pointer itself.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(component->queryInterface(iid.bytes, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
  }
  EXPECT_EQ(component->queryInterface(nullptr, nullptr), kInvalidArgument);
  // The handler is held while set and given back when the host clears it.
  EXPECT_EQ(instance.Handler().ExtraRefs(), 1);
  // Clearing the handler has to release the reference taken when it was set: the extra count goes
  // from 1 to 0.
  instance.Controller()->setComponentHandler(nullptr);
  EXPECT_EQ(instance.Handler().ExtraRefs(), 0);
  EXPECT_EQ(instance.Host().ExtraRefs(), 0);
}

TEST(Vst3Module, BusesAndArrangements) {
  Instance instance;
  IComponent* c = instance.Component();
  IAudioProcessor* p = instance.Processor();
  EXPECT_EQ(c->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(c->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(c->getBusCount(kEvent, kInput), 0);
  EXPECT_EQ(c->getBusCount(kEvent, kOutput), 0);
  BusInfo bus{};
  ASSERT_EQ(c->getBusInfo(kAudio, kOutput, 0, &bus), kResultOk);
  EXPECT_EQ(bus.channelCount, 2);
  EXPECT_EQ(bus.busType, kMain);
  EXPECT_EQ(bus.flags, static_cast<uint32>(kDefaultActive));
  EXPECT_EQ(c->getBusInfo(kAudio, kInput, 1, &bus), kInvalidArgument);
  EXPECT_EQ(c->getBusInfo(kEvent, kInput, 0, &bus), kInvalidArgument);
  EXPECT_EQ(c->getBusInfo(kAudio, kInput, 0, nullptr), kInvalidArgument);
  EXPECT_EQ(c->activateBus(kAudio, kOutput, 0, 1), kResultOk);
  EXPECT_EQ(c->activateBus(kAudio, kOutput, 3, 1), kInvalidArgument);
  EXPECT_EQ(c->activateBus(kEvent, kInput, 0, 1), kInvalidArgument);

  struct Case {
    SpeakerArrangement in;
    SpeakerArrangement out;
    tresult result;
    SpeakerArrangement inAfter;  // what the buses report afterwards
    SpeakerArrangement outAfter;
  };
  const Case cases[] = {
      {kArrMono, kArrStereo, kResultTrue, kArrMono, kArrStereo},
      {kArrMono, kArrMono, kResultTrue, kArrMono, kArrMono},
      {kArrStereo, kArrStereo, kResultTrue, kArrStereo, kArrStereo},
      {kArrStereo, kArrMono, kResultFalse, kArrStereo, kArrStereo},   // no mixdown
      {0x7, kArrStereo, kResultFalse, kArrStereo, kArrStereo},        // three channels
      {kSpeakerL, kArrStereo, kResultFalse, kArrStereo, kArrStereo},  // a lone left is not mono
      {kArrMono, 0x7, kResultFalse, kArrStereo, kArrStereo},
  };
  for (const Case& k : cases) {
    SpeakerArrangement in = k.in;
    SpeakerArrangement out = k.out;
    EXPECT_EQ(p->setBusArrangements(&in, 1, &out, 1), k.result) << std::hex << k.in << " " << k.out;
    SpeakerArrangement nowIn = 0, nowOut = 0;
    ASSERT_EQ(p->getBusArrangement(kInput, 0, &nowIn), kResultOk);
    ASSERT_EQ(p->getBusArrangement(kOutput, 0, &nowOut), kResultOk);
    EXPECT_EQ(nowIn, k.inAfter);
    EXPECT_EQ(nowOut, k.outAfter);
    ASSERT_EQ(c->getBusInfo(kAudio, kInput, 0, &bus), kResultOk);
    EXPECT_EQ(bus.channelCount, k.inAfter == kArrMono ? 1 : 2);
    ASSERT_EQ(c->getBusInfo(kAudio, kOutput, 0, &bus), kResultOk);
    EXPECT_EQ(bus.channelCount, k.outAfter == kArrMono ? 1 : 2);
  }
  SpeakerArrangement a = kArrStereo;
  EXPECT_EQ(p->setBusArrangements(&a, 2, &a, 1), kResultFalse);
  EXPECT_EQ(p->setBusArrangements(nullptr, 1, &a, 1), kInvalidArgument);
  EXPECT_EQ(p->getBusArrangement(kOutput, 1, &a), kInvalidArgument);
  EXPECT_EQ(p->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(p->canProcessSampleSize(kSample64), kResultTrue);
  EXPECT_EQ(p->canProcessSampleSize(2), kResultFalse);
  EXPECT_EQ(p->getLatencySamples(), 0u);
  EXPECT_EQ(p->getTailSamples(), 0u);
}

TEST(Vst3Module, ParameterListMatchesThePlugIn) {
  Instance instance;
  IEditController* e = instance.Controller();
  struct Expected {
    const char* title;
    const char* units;
    int32 steps;
    double defaultNormalized;
    bool automatable;
    bool list;  // the host lists the steps by their names
  };
  // No unit repeats the name, and none of the knobs has a real one. Bypass only shows the
  // footswitch's contact, so it is no automation. The switches are lists of their positions.
  const Expected expected[9] = {
      {"Input", "", 0, 0.5, true, false},  {"Level", "", 0, 0.5, true, false},
      {"Drive", "", 0, 0.5, true, false},  {"Low", "", 0, 0.5, true, false},
      {"High", "", 0, 0.5, true, false},   {"Presence", "", 0, 0.5, true, false},
      {"Blend", "", 0, 0.0, true, false},  {"Bypass", "", 1, 0.0, false, true},
      {"Quality", "", 1, 0.0, true, true},
  };
  ASSERT_EQ(e->getParameterCount(), 9);
  for (int32 i = 0; i < 9; ++i) {
    ParameterInfo info{};
    ASSERT_EQ(e->getParameterInfo(i, &info), kResultOk);
    EXPECT_EQ(info.id, static_cast<ParamID>(i));
    EXPECT_EQ(Ascii(info.title), expected[i].title);
    EXPECT_EQ(Ascii(info.units), expected[i].units);
    EXPECT_EQ(info.stepCount, expected[i].steps);
    EXPECT_EQ(info.defaultNormalizedValue, expected[i].defaultNormalized);
    EXPECT_EQ((info.flags & ParameterInfo::kCanAutomate) != 0, expected[i].automatable);
    EXPECT_EQ((info.flags & ParameterInfo::kIsList) != 0, expected[i].list);
    // Only the footswitch bypasses: no parameter is the host's bypass switch.
    EXPECT_FALSE(info.flags & ParameterInfo::kIsBypass);
    EXPECT_EQ(e->getParamNormalized(static_cast<ParamID>(i)), expected[i].defaultNormalized);
  }
  ParameterInfo info{};
  EXPECT_EQ(e->getParameterInfo(9, &info), kInvalidArgument);
  EXPECT_EQ(e->getParameterInfo(-1, &info), kInvalidArgument);
  EXPECT_EQ(e->getParameterInfo(0, nullptr), kInvalidArgument);
}

TEST(Vst3Module, DisplayStringsTextEntryAndConversions) {
  Instance instance;
  IEditController* e = instance.Controller();
  struct Case {
    ParamID id;
    double normalized;
    const char* text;
    double plain;
  };
  const Case cases[] = {
      {0, 0.25, "0.500", 0.5}, {2, 0.75, "7.500", 7.5}, {6, 1.0, "10.000", 10.0},
      {7, 1.0, "on", 1.0},     {7, 0.0, "off", 0.0},    {8, 1.0, "HI", 1.0},
      {8, 0.0, "LO", 0.0},
  };
  for (const Case& k : cases) {
    char16 text[128];
    ASSERT_EQ(e->getParamStringByValue(k.id, k.normalized, text), kResultOk);
    EXPECT_EQ(Ascii(text), k.text) << k.id;
    EXPECT_EQ(e->normalizedParamToPlain(k.id, k.normalized), k.plain);
    EXPECT_EQ(e->plainParamToNormalized(k.id, k.plain), k.normalized);
    double back = -1.0;
    ASSERT_EQ(e->getParamValueByString(k.id, text, &back), kResultOk) << k.text;
    EXPECT_EQ(back, k.normalized);
  }
  // The parser reads the leading number whatever the locale; what is no value is refused.
  char16 text[128];
  CopyToUtf16(text, 128, "2.5 dB");
  double v = -1.0;
  ASSERT_EQ(e->getParamValueByString(2, text, &v), kResultOk);
  EXPECT_EQ(v, 0.25);
  CopyToUtf16(text, 128, "\xc3\xa9");  // not ASCII
  text[0] = u'\u00e9';
  EXPECT_EQ(e->getParamValueByString(2, text, &v), kResultFalse);
  // Text that is no number is refused, not read as 0: the host's value and the parameter stay.
  for (const char* garbage : {"", "abc", "nan", "inf", "--5", "hello world", "LO"}) {
    CopyToUtf16(text, 128, garbage);
    v = -1.0;
    EXPECT_EQ(e->getParamValueByString(2, text, &v), kResultFalse) << '"' << garbage << '"';
    EXPECT_EQ(v, -1.0) << '"' << garbage << '"';
    EXPECT_EQ(e->getParamNormalized(2), 0.5);
  }
  EXPECT_EQ(e->getParamStringByValue(9, 0.5, text), kInvalidArgument);
  EXPECT_EQ(e->getParamStringByValue(0, 0.5, nullptr), kInvalidArgument);
  EXPECT_EQ(e->getParamValueByString(0xFFFFFFFF, text, &v), kInvalidArgument);
  EXPECT_EQ(e->getParamValueByString(0, text, nullptr), kInvalidArgument);
  EXPECT_EQ(e->getParamNormalized(0x80000000), 0.0);
  EXPECT_EQ(e->setParamNormalized(9, 0.5), kInvalidArgument);
  // Stepped values: the switch rounds to a step, out-of-range values are held at the ends.
  EXPECT_EQ(e->normalizedParamToPlain(8, 0.4), 0.0);
  EXPECT_EQ(e->normalizedParamToPlain(8, 0.6), 1.0);
  EXPECT_EQ(e->normalizedParamToPlain(2, 7.0), 10.0);
  EXPECT_EQ(e->normalizedParamToPlain(2, -1.0), 0.0);
  // A value the host reads back and queues again is the same value.
  ASSERT_EQ(e->setParamNormalized(3, 0.1234), kResultOk);
  const double read = e->getParamNormalized(3);
  ASSERT_EQ(e->setParamNormalized(3, read), kResultOk);
  EXPECT_EQ(e->getParamNormalized(3), read);
}
