// A small VST 3 host for the tests: loads the built varno-durnel.vst3 bundle the way hosts do
// (the binary in the bundle's architecture folder, the entry call, the factory), makes
// instances through the factory and drives them only through their interfaces. The host
// objects it hands out (application, streams, parameter changes, component handler) count
// their references, so a test can see that the plug-in gave back every one it took.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "VstModule.h"
#include "Vst3Abi.h"

namespace vst3host {

// The bundle's binary for this platform: <bundle>/Contents/<arch>/<name>.<so|vst3>.
std::string BinaryPath(const std::string& bundle);

class Module {
 public:
  explicit Module(const std::string& bundle);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool IsOpen() const { return mFactory != nullptr; }
  const std::string& Error() const { return mError; }
  void* Symbol(const char* name) const { return mLibrary.Symbol(name); }
  vst3::IPluginFactory* Factory() const { return mFactory; }
  // The class the factory lists first.
  const vst3::PClassInfo& Class() const { return mClass; }

 private:
  vsthost::Module mLibrary;
  vst3::IPluginFactory* mFactory = nullptr;
  vst3::PClassInfo mClass{};
  std::string mError;
};

// The module under test (VD_VST3_BUNDLE at build time), loaded once per process.
const Module& TheModule();

// Host objects: counted, never freed by a release (they live on the test's stack).
template <typename Interface>
class HostObject : public Interface {
 public:
  vst3::tresult VST3_CALL queryInterface(const void* iid, void** obj) override {
    if (!obj) return vst3::kInvalidArgument;
    *obj = nullptr;
    if (vst3::SameUid(iid, vst3::kFUnknownIid) || vst3::SameUid(iid, OwnIid())) {
      *obj = static_cast<Interface*>(this);
      addRef();
      return vst3::kResultOk;
    }
    return vst3::kNoInterface;
  }
  vst3::uint32 VST3_CALL addRef() override { return ++mRefs; }
  vst3::uint32 VST3_CALL release() override { return --mRefs; }
  // References held beyond the owner's own one.
  int ExtraRefs() const { return static_cast<int>(mRefs.load()) - 1; }

 protected:
  virtual const vst3::Uid& OwnIid() const = 0;

 private:
  std::atomic<vst3::uint32> mRefs{1};
};

class HostApplication final : public HostObject<vst3::IHostApplication> {
 public:
  vst3::tresult VST3_CALL getName(vst3::char16* name) override;
  vst3::tresult VST3_CALL createInstance(char* cid, char* iid, void** obj) override;

 protected:
  const vst3::Uid& OwnIid() const override { return vst3::kIHostApplicationIid; }
};

// A memory stream; reads may be cut to at most chunk bytes each (short reads, as hosts do).
class MemoryStream final : public HostObject<vst3::IBStream> {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : mBytes(std::move(bytes)) {}
  vst3::tresult VST3_CALL read(void* buffer, vst3::int32 numBytes, vst3::int32* numRead) override;
  vst3::tresult VST3_CALL write(void* buffer, vst3::int32 numBytes,
                                vst3::int32* numWritten) override;
  vst3::tresult VST3_CALL seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
  vst3::tresult VST3_CALL tell(vst3::int64* pos) override;

  std::vector<std::uint8_t>& Bytes() { return mBytes; }
  std::int64_t Position() const { return mPos; }
  void SetPosition(std::int64_t pos) { mPos = pos; }
  void SetReadChunk(int chunk) { mChunk = chunk; }

 protected:
  const vst3::Uid& OwnIid() const override { return vst3::kIBStreamIid; }

 private:
  std::vector<std::uint8_t> mBytes;
  std::int64_t mPos = 0;
  int mChunk = 1 << 30;
};

class ParamQueue final : public HostObject<vst3::IParamValueQueue> {
 public:
  struct Point {
    vst3::int32 offset;
    double value;
  };
  vst3::ParamID id = 0;
  std::vector<Point> points;
  bool failing = false;  // every getPoint fails, as a broken host's may

  vst3::ParamID VST3_CALL getParameterId() override { return id; }
  vst3::int32 VST3_CALL getPointCount() override { return static_cast<vst3::int32>(points.size()); }
  vst3::tresult VST3_CALL getPoint(vst3::int32 index, vst3::int32& offset, double& value) override;
  vst3::tresult VST3_CALL addPoint(vst3::int32 offset, double value, vst3::int32& index) override;

 protected:
  const vst3::Uid& OwnIid() const override { return vst3::kIParamValueQueueIid; }
};

class ParamChanges final : public HostObject<vst3::IParameterChanges> {
 public:
  // Adds a point to the queue of id (made on first use).
  void Add(vst3::ParamID id, vst3::int32 offset, double value);
  void Clear() { mQueues.clear(); }

  vst3::int32 VST3_CALL getParameterCount() override {
    return static_cast<vst3::int32>(mQueues.size());
  }
  vst3::IParamValueQueue* VST3_CALL getParameterData(vst3::int32 index) override;
  vst3::IParamValueQueue* VST3_CALL addParameterData(const vst3::ParamID& id,
                                                     vst3::int32& index) override;

 protected:
  const vst3::Uid& OwnIid() const override { return vst3::kIParameterChangesIid; }

 private:
  std::deque<ParamQueue> mQueues;  // elements stay where they are
};

class ComponentHandler final : public HostObject<vst3::IComponentHandler> {
 public:
  struct Edit {
    char kind;  // 'b' begin, 'p' perform, 'e' end
    vst3::ParamID id;
    double value;
  };
  std::vector<Edit> edits;
  // A restartComponent call: its flags, its thread and, for kParamValuesChanged, every value
  // the host then reads through the controller's getParamNormalized (as JUCE's host does).
  struct Restart {
    vst3::int32 flags;
    std::thread::id thread;
    std::vector<double> values;
  };
  std::vector<Restart> restarts;
  vst3::IEditController* controller = nullptr;

  vst3::tresult VST3_CALL beginEdit(vst3::ParamID id) override;
  vst3::tresult VST3_CALL performEdit(vst3::ParamID id, double value) override;
  vst3::tresult VST3_CALL endEdit(vst3::ParamID id) override;
  vst3::tresult VST3_CALL restartComponent(vst3::int32 flags) override;

 protected:
  const vst3::Uid& OwnIid() const override { return vst3::kIComponentHandlerIid; }
};

// One instance through the full lifecycle: made and initialised on construction; stopped,
// terminated and released on destruction.
class Instance {
 public:
  Instance();
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  vst3::IComponent* Component() const { return mComponent; }
  vst3::IAudioProcessor* Processor() const { return mProcessor; }
  vst3::IEditController* Controller() const { return mController; }
  HostApplication& Host() { return mHost; }
  ComponentHandler& Handler() { return mHandler; }

  // setupProcessing, setActive(true), setProcessing(true); answers the setup's result.
  vst3::tresult Start(double rate, int maxBlock, vst3::int32 sampleSize);
  void Stop();
  // Stops and sets the buses (mono or stereo in, mono or stereo out); answers the plug-in's
  // answer. Process then hands over as many channels as the buses carry.
  vst3::tresult SetBuses(vst3::SpeakerArrangement in, vst3::SpeakerArrangement out);
  void SetMonoInput() { SetBuses(vst3::kArrMono, vst3::kArrStereo); }

  // One process call: the first input channel, a second one when stereoIn and the input bus is
  // stereo (right, else the first one's negation), two output channels (one on a mono output
  // bus); changes may be null.
  template <typename Sample>
  vst3::tresult Process(const Sample* in, Sample* out0, Sample* out1, int frames,
                        vst3::IParameterChanges* changes, bool stereoIn = true,
                        const Sample* right = nullptr);

  std::vector<std::uint8_t> State();
  vst3::tresult SetState(const std::vector<std::uint8_t>& bytes);

 private:
  HostApplication mHost;
  ComponentHandler mHandler;
  vst3::IComponent* mComponent = nullptr;
  vst3::IAudioProcessor* mProcessor = nullptr;
  vst3::IEditController* mController = nullptr;
  vst3::int32 mSampleSize = vst3::kSample32;
  int mInputChannels = 1;
  int mOutputChannels = 2;
  bool mStarted = false;
};

// The fixed program of the VST 2.4 Windows check (tests/windows/FixedRender.h) through a VST 3
// instance: the same signal, settings, block sizes, precisions and rate change, parameter values
// sent as points at offset 0 of the section's first block.
std::vector<double> FixedRender(Instance& instance);

}  // namespace vst3host
