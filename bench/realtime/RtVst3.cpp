// The VST 3 host: the varno-durnel.vst3 bundle's binary loaded as hosts load it (ModuleEntry,
// GetPluginFactory, the factory's audio module class), the component initialised and asked
// for its processor and its edit controller (one object here), the buses set (mono or stereo
// input, stereo output), process calls with ProcessData on the audio thread, parameter changes
// queued into the next call's input changes, states and presets loaded through memory streams.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "RtHost.h"
#include "RtMailbox.h"
#include "RtWindow.h"
#include "Utf16.h"
#include "Vst3Abi.h"
#include "VstModule.h"

#ifndef VD_VST3_BUNDLE
#error "VD_VST3_BUNDLE must name the built varno-durnel.vst3 bundle"
#endif

namespace rt {

namespace {

using namespace vst3;

// The bundle's binary for this machine: Contents/<architecture>-linux/<bundle name>.so.
std::string BinaryOf(const std::string& bundle) {
#if defined(__x86_64__)
  const char* arch = "x86_64-linux";
#elif defined(__aarch64__)
  const char* arch = "aarch64-linux";
#else
  const char* arch = "i386-linux";
#endif
  std::string name = bundle.substr(bundle.find_last_of('/') + 1);
  name.resize(name.size() - std::strlen(".vst3"));
  return bundle + "/Contents/" + arch + "/" + name + ".so";
}

// A host object: counts its references and lives as long as its owner, never freed by them.
template <typename Interface>
class HostObject : public Interface {
 public:
  explicit HostObject(const Uid& iid) : mIid(iid) {}
  tresult VST3_CALL queryInterface(const void* iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!SameUid(iid, kFUnknownIid) && !SameUid(iid, mIid)) return kNoInterface;
    *obj = static_cast<Interface*>(this);
    addRef();
    return kResultOk;
  }
  uint32 VST3_CALL addRef() override { return ++mRefs; }
  uint32 VST3_CALL release() override { return --mRefs; }

 private:
  Uid mIid;
  std::atomic<uint32> mRefs{1};
};

class Application final : public HostObject<IHostApplication> {
 public:
  Application() : HostObject(kIHostApplicationIid) {}
  tresult VST3_CALL getName(char16* name) override {
    CopyToUtf16(name, 128, "vd_rt_bench");
    return kResultOk;
  }
  tresult VST3_CALL createInstance(char*, char*, void** obj) override {
    if (obj) *obj = nullptr;
    return kNotImplemented;
  }
};

class Handler final : public HostObject<IComponentHandler> {
 public:
  Handler() : HostObject(kIComponentHandlerIid) {}
  tresult VST3_CALL beginEdit(ParamID) override { return kResultOk; }
  tresult VST3_CALL performEdit(ParamID, ParamValue) override { return kResultOk; }
  tresult VST3_CALL endEdit(ParamID) override { return kResultOk; }
  tresult VST3_CALL restartComponent(int32) override { return kResultOk; }
};

// A stream over bytes in memory, read from the start.
class MemoryStream final : public HostObject<IBStream> {
 public:
  explicit MemoryStream(const std::vector<std::uint8_t>* bytes = nullptr)
      : HostObject(kIBStreamIid), mRead(bytes) {}
  tresult VST3_CALL read(void* buffer, int32 numBytes, int32* numRead) override {
    const std::vector<std::uint8_t>& bytes = mRead ? *mRead : mWritten;
    const std::size_t left = bytes.size() - mPos;
    const std::size_t n = numBytes > 0 ? std::min(left, static_cast<std::size_t>(numBytes)) : 0;
    if (n > 0) std::memcpy(buffer, bytes.data() + mPos, n);
    mPos += n;
    if (numRead) *numRead = static_cast<int32>(n);
    return kResultOk;
  }
  tresult VST3_CALL write(void* buffer, int32 numBytes, int32* numWritten) override {
    if (mRead || numBytes < 0) return kResultFalse;
    const auto* b = static_cast<const std::uint8_t*>(buffer);
    mWritten.insert(mWritten.end(), b, b + numBytes);
    mPos = mWritten.size();
    if (numWritten) *numWritten = numBytes;
    return kResultOk;
  }
  tresult VST3_CALL seek(int64 pos, int32 mode, int64* result) override {
    const std::size_t size = mRead ? mRead->size() : mWritten.size();
    const int64 base = mode == kIBSeekSet   ? 0
                       : mode == kIBSeekCur ? static_cast<int64>(mPos)
                                            : static_cast<int64>(size);
    if (base + pos < 0 || base + pos > static_cast<int64>(size)) return kResultFalse;
    mPos = static_cast<std::size_t>(base + pos);
    if (result) *result = base + pos;
    return kResultOk;
  }
  tresult VST3_CALL tell(int64* pos) override {
    if (pos) *pos = static_cast<int64>(mPos);
    return kResultOk;
  }
  std::vector<std::uint8_t>& Written() { return mWritten; }

 private:
  const std::vector<std::uint8_t>* mRead;
  std::vector<std::uint8_t> mWritten;
  std::size_t mPos = 0;
};

// One parameter's changes in a block: here at most one point.
class Queue final : public HostObject<IParamValueQueue> {
 public:
  Queue() : HostObject(kIParamValueQueueIid) {}
  ParamID VST3_CALL getParameterId() override { return mId; }
  int32 VST3_CALL getPointCount() override { return mCount; }
  tresult VST3_CALL getPoint(int32 index, int32& offset, ParamValue& value) override {
    if (index != 0 || mCount == 0) return kInvalidArgument;
    offset = mOffset;
    value = mValue;
    return kResultOk;
  }
  tresult VST3_CALL addPoint(int32 offset, ParamValue value, int32& index) override {
    mOffset = offset;
    mValue = value;
    mCount = 1;
    index = 0;
    return kResultOk;
  }
  void Reset(ParamID id) {
    mId = id;
    mCount = 0;
  }

 private:
  ParamID mId = 0;
  int32 mCount = 0;
  int32 mOffset = 0;
  ParamValue mValue = 0.0;
};

// The input changes of one process call: a queue per parameter at most, made up front.
class Changes final : public HostObject<IParameterChanges> {
 public:
  Changes() : HostObject(kIParameterChangesIid) {}
  int32 VST3_CALL getParameterCount() override { return mCount; }
  IParamValueQueue* VST3_CALL getParameterData(int32 index) override {
    return index >= 0 && index < mCount ? &mQueues[static_cast<std::size_t>(index)] : nullptr;
  }
  IParamValueQueue* VST3_CALL addParameterData(const ParamID& id, int32& index) override {
    for (index = 0; index < mCount; ++index) {
      if (mQueues[static_cast<std::size_t>(index)].getParameterId() == id)
        return &mQueues[static_cast<std::size_t>(index)];
    }
    if (mCount == kNumParams) return nullptr;
    mQueues[static_cast<std::size_t>(mCount)].Reset(id);
    index = mCount++;
    return &mQueues[static_cast<std::size_t>(index)];
  }
  void Clear() { mCount = 0; }

 private:
  std::array<Queue, kNumParams> mQueues;
  int32 mCount = 0;
};

// The component state a .vstpreset file carries: its 'Comp' chunk, found through the chunk
// list the header points to. Empty when the file is not there or is not one.
std::vector<std::uint8_t> PresetComponentState(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
  auto number = [&bytes](std::size_t at, int size) {
    std::uint64_t v = 0;
    for (int i = size; i-- > 0;) v = v << 8 | bytes[at + static_cast<std::size_t>(i)];
    return v;
  };
  auto text = [&bytes](std::size_t at, const char* four) {
    return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, four, 4) == 0;
  };
  constexpr std::size_t kListAt = 40, kEntryBytes = 20;
  if (!text(0, "VST3") || bytes.size() < kListAt + 8) return {};
  const std::uint64_t list = number(kListAt, 8);
  if (list > bytes.size() || !text(list, "List") || list + 8 > bytes.size()) return {};
  const std::uint64_t count = number(list + 4, 4);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t entry = list + 8 + i * kEntryBytes;
    if (entry + kEntryBytes > bytes.size()) break;
    const std::uint64_t at = number(entry + 4, 8), size = number(entry + 12, 8);
    if (text(entry, "Comp") && at <= bytes.size() && size <= bytes.size() - at)
      return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  return {};
}

class Vst3Host final : public Host {
 public:
  Vst3Host(const Config& config, bool stereo)
      : Host(config), mStereo(stereo), mLibrary(BinaryOf(VD_VST3_BUNDLE).c_str()) {
    OpenOrRelease([this] { Open(); }, [this] { Release(); });
  }
  ~Vst3Host() override { Release(); }

  void Process(const float* in0, const float* in1, int frames) override {
    mChanges.Clear();
    mMailbox.TakeEach([this](int p, double value) {
      int32 index = 0;
      mChanges.addParameterData(static_cast<ParamID>(p), index)->addPoint(0, value, index);
    });
    float* ins[2] = {const_cast<float*>(in0), const_cast<float*>(in1)};
    float* outs[2] = {mOut0.data(), mOut1.data()};
    AudioBusBuffers inBus{};
    inBus.numChannels = mStereo ? 2 : 1;
    inBus.channelBuffers32 = ins;
    AudioBusBuffers outBus{};
    outBus.numChannels = 2;
    outBus.channelBuffers32 = outs;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &mChanges;
    mProcessor->process(&data);
  }

  void Ready(Action action) override {
    if (action != Action::kProgram) return;
#if defined(VD_PRESETS_DIR)
    // The factory presets' files, read as a host reads a .vstpreset it loads.
    for (int which = 0; which < 2; ++which) {
      const std::string path =
          std::string(VD_PRESETS_DIR) + "/vst3/" + SettingsName(which) + ".vstpreset";
      mPresets[which] = PresetComponentState(path);
      if (mPresets[which].empty()) throw std::runtime_error("no component state in " + path);
    }
#else
    // A build without the factory presets: the states a preset file would hold.
    mPresets = mStates;
#endif
  }

  void Change(Action action, int tick) override {
    switch (action) {
      case Action::kQualityHost:
        mMailbox.Post(kQuality, QualityAt(tick));
        break;
      case Action::kState:
        Load(mStates[SettingsAt(tick)]);
        break;
      case Action::kProgram:
        Load(mPresets[SettingsAt(tick)]);
        break;
      case Action::kRate:
        Stop();
        mRate = RateAt(tick);
        Start();
        break;
      case Action::kActivate:
        Stop();
        Start(false);
        break;
      default:
        break;
    }
  }

 private:
  // The module entered, the component made and initialised, its buses set, the two settings
  // saved as states, the first one loaded, the instance switched on.
  void Open() {
    if (!mLibrary.IsOpen())
      throw std::runtime_error("cannot load the VST 3 binary: " + mLibrary.Error());
    auto entry = reinterpret_cast<ModuleEntryProc>(mLibrary.Symbol("ModuleEntry"));
    if (!entry || !entry(mLibrary.Handle())) throw std::runtime_error("ModuleEntry refused");
    mEntered = true;
    auto factory = reinterpret_cast<GetFactoryProc>(mLibrary.Symbol("GetPluginFactory"));
    mFactory = factory ? factory() : nullptr;
    if (!mFactory) throw std::runtime_error("no VST 3 factory");
    PClassInfo info{};
    bool found = false;
    for (int32 i = 0; i < mFactory->countClasses() && !found; ++i)
      found = mFactory->getClassInfo(i, &info) == kResultOk &&
              std::strcmp(info.category, "Audio Module Class") == 0;
    void* obj = nullptr;
    if (!found ||
        mFactory->createInstance(reinterpret_cast<const char*>(info.cid),
                                 reinterpret_cast<const char*>(kIComponentIid.bytes),
                                 &obj) != kResultOk ||
        !obj)
      throw std::runtime_error("the factory made no component");
    mComponent = static_cast<IComponent*>(obj);
    if (mComponent->initialize(&mApplication) != kResultOk)
      throw std::runtime_error("initialize refused");
    mInitialized = true;
    // The component is its own edit controller (it names no controller class): the host asks
    // the same object for both interfaces.
    if (mComponent->queryInterface(kIAudioProcessorIid.bytes, &obj) == kResultOk)
      mProcessor = static_cast<IAudioProcessor*>(obj);
    if (mComponent->queryInterface(kIEditControllerIid.bytes, &obj) == kResultOk)
      mController = static_cast<IEditController*>(obj);
    if (!mProcessor || !mController) throw std::runtime_error("no processor or edit controller");
    mController->setComponentHandler(&mHandler);
    SpeakerArrangement in = mStereo ? kArrStereo : kArrMono, out = kArrStereo;
    if (mProcessor->setBusArrangements(&in, 1, &out, 1) != kResultTrue)
      throw std::runtime_error("setBusArrangements refused");
    mComponent->activateBus(kAudio, vst3::kInput, 0, 1);
    mComponent->activateBus(kAudio, vst3::kOutput, 0, 1);
    Start();
    // The two settings as component states, saved the way a host saves a project.
    for (int which = 0; which < 2; ++which) {
      for (int p = 0; p < kNumParams; ++p) {
        if (SetBySettings(p))
          mController->setParamNormalized(static_cast<ParamID>(p),
                                          Normalized(p, Settings(which)[p]));
      }
      MemoryStream stream;
      if (mComponent->getState(&stream) != kResultOk || stream.Written().empty())
        throw std::runtime_error("getState gave no state");
      mStates[which] = stream.Written();
    }
    Load(mStates[0]);
  }

  // What Open made, undone in the reverse order (also after a failed open).
  void Release() {
    CloseEditor();
    if (mController) {
      Stop();
      mController->setComponentHandler(nullptr);
      mController->release();
      mController = nullptr;
    }
    if (mProcessor) mProcessor->release();
    mProcessor = nullptr;
    if (mComponent) {
      if (mInitialized) mComponent->terminate();
      mComponent->release();
      mComponent = nullptr;
    }
    if (mFactory) mFactory->release();
    mFactory = nullptr;
    if (mEntered) {
      if (auto exit = reinterpret_cast<ModuleExitProc>(mLibrary.Symbol("ModuleExit"))) exit();
      mEntered = false;
    }
  }

  // setupProcessing (unless only switching on again), setActive(true), setProcessing(true).
  void Start(bool setup = true) {
    ProcessSetup processSetup{kRealtime, kSample32, mConfig.frames, mRate};
    if (setup && mProcessor->setupProcessing(&processSetup) != kResultOk)
      throw std::runtime_error("setupProcessing refused");
    mComponent->setActive(1);
    mProcessor->setProcessing(1);
    mActive = true;
  }
  void Stop() {
    if (!mActive) return;
    mProcessor->setProcessing(0);
    mComponent->setActive(0);
    mActive = false;
  }

  // A state load as hosts make it: the component's setState, then the controller's
  // setComponentState with the same bytes.
  void Load(const std::vector<std::uint8_t>& bytes) {
    MemoryStream forComponent(&bytes);
    mComponent->setState(&forComponent);
    MemoryStream forController(&bytes);
    mController->setComponentState(&forController);
  }

  // createView("editor"), sized, attached to the host's window.
  void OpenEditor() override {
    mView = mController->createView(kEditorViewName);
    if (!mView || mView->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue)
      throw std::runtime_error("no X11 editor view");
    ViewRect rect{};
    if (mView->getSize(&rect) == kResultOk)
      mConfig.parent->Resize(rect.right - rect.left, rect.bottom - rect.top);
    const auto window = static_cast<std::uintptr_t>(mConfig.parent->Id());
    if (mView->attached(reinterpret_cast<void*>(window), kPlatformTypeX11EmbedWindowID) !=
        kResultOk)
      throw std::runtime_error("the view refused the window");
  }
  void CloseEditor() override {
    if (!mView) return;
    mView->removed();
    mView->release();
    mView = nullptr;
  }

  bool mStereo;
  vsthost::Module mLibrary;
  bool mEntered = false;
  IPluginFactory* mFactory = nullptr;
  IComponent* mComponent = nullptr;
  bool mInitialized = false;
  IAudioProcessor* mProcessor = nullptr;
  IEditController* mController = nullptr;
  IPlugView* mView = nullptr;
  bool mActive = false;
  Application mApplication;
  Handler mHandler;
  Changes mChanges;
  ValueMailbox mMailbox;
  std::array<std::vector<std::uint8_t>, 2> mStates, mPresets;
};

}  // namespace

std::unique_ptr<Host> MakeVst3Host(const Config& config, bool stereo) {
  return std::make_unique<Vst3Host>(config, stereo);
}

}  // namespace rt
