/*
 * Plays the host's side of VST 3 for the tests. A bundle path becomes a binary path, the loaded
 * library yields one factory for the whole process, and every instance made from that factory is
 * driven through three interfaces of the same object. The stream, parameter and handler objects
 * are passed to the plug-in as arguments and record or serve what it asks for. Order matters
 * throughout: entry call before factory, setup before activation, handler detached before the
 * final releases. The fixed render at the end runs one instance through three sections on top of
 * all this.
 */
#include "Vst3Host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "FixedRender.h"
#include "Utf16.h"

namespace vst3host {

using namespace vst3;

// Trailing separators are stripped first, as otherwise the name after the last one would be empty.
// On Linux "/x/foo.vst3/" gives "/x/foo.vst3/Contents/x86_64-linux/foo.so".
std::string BinaryPath(const std::string& bundle) {
  std::string folder = bundle;
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  const std::size_t slash = folder.find_last_of("/\\");
  std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
  // The length must exceed 5, so a folder called just ".vst3" keeps its name instead of ending up
  // with none.
  if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0)
    name.resize(name.size() - 5);
#if defined(_WIN32)
  // A process can load only libraries of its own word size, so the pointer size of the test
  // program picks the folder.
  const char* arch = sizeof(void*) == 8 ? "x86_64-win" : "x86-win";
  return folder + "\\Contents\\" + arch + "\\" + name + ".vst3";
#else
  return folder + "/Contents/x86_64-linux/" + name + ".so";
#endif
}

// Each failure leaves mFactory null and a reason in mError, so IsOpen answers false and callers
// can report why.
Module::Module(const std::string& bundle) : mLibrary(BinaryPath(bundle).c_str()) {
  if (!mLibrary.IsOpen()) {
    mError = "cannot load " + BinaryPath(bundle) + " " + mLibrary.Error();
    return;
  }
#if defined(_WIN32)
  // InitDll is optional: a missing symbol passes, and only one that is there and answers false
  // stops the load. ModuleEntry in the other branch has to exist.
  if (auto init = reinterpret_cast<InitDllProc>(Symbol("InitDll")); init && !init()) {
    mError = "InitDll refused";
    return;
  }
#else
  auto entry = reinterpret_cast<ModuleEntryProc>(Symbol("ModuleEntry"));
  if (!entry || !entry(mLibrary.Handle())) {
    mError = "ModuleEntry missing or refused";
    return;
  }
#endif
  auto getFactory = reinterpret_cast<GetFactoryProc>(Symbol("GetPluginFactory"));
  mFactory = getFactory ? getFactory() : nullptr;
  if (!mFactory) {
    mError = "no factory";
    return;
  }
  // Classes of other categories are passed over; the first audio one found supplies the class id
  // that Instance creates from.
  for (int32 i = 0; i < mFactory->countClasses(); ++i) {
    PClassInfo info{};
    if (mFactory->getClassInfo(i, &info) == kResultOk &&
        std::strcmp(info.category, "Audio Module Class") == 0) {
      mClass = info;
      break;
    }
  }
}

// The factory goes first, then the exit call; the library closes with mLibrary.
Module::~Module() {
  if (!mLibrary.IsOpen()) return;
  if (mFactory) mFactory->release();
#if defined(_WIN32)
  if (auto exitDll = reinterpret_cast<ExitDllProc>(Symbol("ExitDll"))) exitDll();
#else
  if (auto exitModule = reinterpret_cast<ModuleExitProc>(Symbol("ModuleExit"))) exitModule();
#endif
}

// The local static is built on the first call and destroyed at process exit. An environment
// variable that is set but empty counts as unset, and the path from the build applies.
const Module& TheModule() {
  static const Module module([] {
    const char* env = std::getenv("VD_VST3_BUNDLE");
    return std::string(env && *env ? env : VD_VST3_BUNDLE);
  }());
  return module;
}

// ---------------------------------------------------------------------------------------------

tresult VST3_CALL HostApplication::getName(char16* name) {
  if (!name) return kInvalidArgument;
  CopyToUtf16(name, 128, "VARNO DURNEL test host");
  return kResultOk;
}

tresult VST3_CALL HostApplication::createInstance(char* cid, char* iid, void** obj) {
  (void)cid;
  (void)iid;
  if (obj) *obj = nullptr;
  return kNotImplemented;
}

// The smallest of bytes left, bytes asked for and mChunk is handed over. With a chunk of 7, an
// 80-byte stream takes eleven reads of 7 and one of 3. At or past the end the answer is still
// kResultOk with a count of 0, so a reader must look at numRead to notice the end.
tresult VST3_CALL MemoryStream::read(void* buffer, int32 numBytes, int32* numRead) {
  if (numRead) *numRead = 0;
  if (!buffer || numBytes < 0) return kInvalidArgument;
  const std::int64_t left =
      std::max<std::int64_t>(0, static_cast<std::int64_t>(mBytes.size()) - mPos);
  const auto n = static_cast<int32>(std::min<std::int64_t>({left, numBytes, mChunk}));
  if (n > 0) std::memcpy(buffer, mBytes.data() + mPos, static_cast<std::size_t>(n));
  mPos += n;
  if (numRead) *numRead = n;
  return kResultOk;
}

// Writes over what is there and grows the vector only when the end passes its size: 80 bytes at
// position 48 of a 48-byte stream make 128. A gap left by seeking past the end is filled with
// zeros by resize.
tresult VST3_CALL MemoryStream::write(void* buffer, int32 numBytes, int32* numWritten) {
  if (numWritten) *numWritten = 0;
  if (!buffer || numBytes < 0) return kInvalidArgument;
  const auto end = static_cast<std::size_t>(mPos + numBytes);
  if (mBytes.size() < end) mBytes.resize(end);
  std::memcpy(mBytes.data() + mPos, buffer, static_cast<std::size_t>(numBytes));
  mPos += numBytes;
  if (numWritten) *numWritten = numBytes;
  return kResultOk;
}

// Modes other than set and current count from the end. A target before the start is refused and
// the position kept; one past the end is accepted.
tresult VST3_CALL MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  const std::int64_t base = mode == kIBSeekSet   ? 0
                            : mode == kIBSeekCur ? mPos
                                                 : static_cast<std::int64_t>(mBytes.size());
  if (base + pos < 0) return kInvalidArgument;
  mPos = base + pos;
  if (result) *result = mPos;
  return kResultOk;
}

tresult VST3_CALL MemoryStream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = mPos;
  return kResultOk;
}

tresult VST3_CALL ParamQueue::getPoint(int32 index, int32& offset, double& value) {
  if (failing) return kResultFalse;
  if (index < 0 || index >= getPointCount()) return kInvalidArgument;
  offset = points[static_cast<std::size_t>(index)].offset;
  value = points[static_cast<std::size_t>(index)].value;
  return kResultOk;
}

// Points stay in the order they were added, with no sorting by offset, so callers add them in time
// order.
tresult VST3_CALL ParamQueue::addPoint(int32 offset, double value, int32& index) {
  points.push_back({offset, value});
  index = getPointCount() - 1;
  return kResultOk;
}

void ParamChanges::Add(ParamID id, int32 offset, double value) {
  int32 index = 0;
  // The one index variable serves twice: first it receives the queue's place, then the point's.
  // Neither is needed afterwards.
  addParameterData(id, index)->addPoint(offset, value, index);
}

IParamValueQueue* VST3_CALL ParamChanges::getParameterData(int32 index) {
  return index >= 0 && index < getParameterCount() ? &mQueues[static_cast<std::size_t>(index)]
                                                   : nullptr;
}

// An id has at most one queue: adding it again returns the existing one, with its points kept.
IParamValueQueue* VST3_CALL ParamChanges::addParameterData(const ParamID& id, int32& index) {
  for (std::size_t i = 0; i < mQueues.size(); ++i) {
    if (mQueues[i].id == id) {
      index = static_cast<int32>(i);
      return &mQueues[i];
    }
  }
  // The atomic reference count makes a ParamQueue impossible to copy or move, so it is built in
  // place. The deque also keeps pointers handed out earlier valid while it grows, until Clear.
  mQueues.emplace_back();
  mQueues.back().id = id;
  index = getParameterCount() - 1;
  return &mQueues.back();
}

tresult VST3_CALL ComponentHandler::beginEdit(ParamID id) {
  edits.push_back({'b', id, 0.0});
  return kResultOk;
}

tresult VST3_CALL ComponentHandler::performEdit(ParamID id, double value) {
  edits.push_back({'p', id, value});
  return kResultOk;
}

tresult VST3_CALL ComponentHandler::endEdit(ParamID id) {
  edits.push_back({'e', id, 0.0});
  return kResultOk;
}

// The values are read back inside the call, so the record holds what the controller answers at the
// moment of the notice, not later. Parameter ids are taken to run from 0 to the count minus one.
tresult VST3_CALL ComponentHandler::restartComponent(int32 flags) {
  Restart restart{flags, std::this_thread::get_id(), {}};
  if ((flags & kParamValuesChanged) && controller) {
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
      restart.values.push_back(controller->getParamNormalized(static_cast<ParamID>(i)));
    }
  }
  restarts.push_back(std::move(restart));
  return kResultOk;
}

// ---------------------------------------------------------------------------------------------

Instance::Instance() {
  const Module& module = TheModule();
  if (!module.IsOpen()) throw std::runtime_error("VST 3 module: " + module.Error());
  void* obj = nullptr;
  if (module.Factory()->createInstance(reinterpret_cast<const char*>(module.Class().cid),
                                       reinterpret_cast<const char*>(kIComponentIid.bytes),
                                       &obj) != kResultOk ||
      !obj) {
    throw std::runtime_error("createInstance failed");
  }
  mComponent = static_cast<IComponent*>(obj);
  mComponent->initialize(&mHost);
  // The component, processor and controller pointers each carry a reference of their own, hence
  // three releases in the destructor.
  mComponent->queryInterface(kIAudioProcessorIid.bytes, &obj);
  mProcessor = static_cast<IAudioProcessor*>(obj);
  mComponent->queryInterface(kIEditControllerIid.bytes, &obj);
  mController = static_cast<IEditController*>(obj);
  if (!mProcessor || !mController) throw std::runtime_error("interfaces missing");
  // Set before the handler is attached, so a restart notice arriving from then on can already read
  // values.
  mHandler.controller = mController;
  mController->setComponentHandler(&mHandler);
}

Instance::~Instance() {
  Stop();
  // Detaching the handler lets the plug-in give back its reference while mHandler still exists;
  // members are destroyed only after this body.
  mController->setComponentHandler(nullptr);
  mComponent->terminate();
  mController->release();
  mProcessor->release();
  mComponent->release();
}

// Setup is only allowed while inactive, so a running instance is stopped first. If the setup is
// refused, the instance stays stopped.
tresult Instance::Start(double rate, int maxBlock, int32 sampleSize) {
  Stop();
  ProcessSetup setup{kRealtime, sampleSize, maxBlock, rate};
  const tresult result = mProcessor->setupProcessing(&setup);
  if (result != kResultOk) return result;
  mSampleSize = sampleSize;
  mComponent->setActive(1);
  mProcessor->setProcessing(1);
  mStarted = true;
  return result;
}

// The channel counts follow only an accepted arrangement, so Process keeps matching the buses in
// force. The instance is left stopped, and Start must be called again.
tresult Instance::SetBuses(SpeakerArrangement in, SpeakerArrangement out) {
  Stop();
  const tresult result = mProcessor->setBusArrangements(&in, 1, &out, 1);
  if (result == kResultTrue) {
    mInputChannels = in == kArrMono ? 1 : 2;
    mOutputChannels = out == kArrMono ? 1 : 2;
  }
  return result;
}

// Undoes Start in reverse order. A second call does nothing, which lets Start, SetBuses and the
// destructor call it freely.
void Instance::Stop() {
  if (!mStarted) return;
  mProcessor->setProcessing(0);
  mComponent->setActive(0);
  mStarted = false;
}

template <typename Sample>
tresult Instance::Process(const Sample* in, Sample* out0, Sample* out1, int frames,
                          IParameterChanges* changes, bool stereoIn, const Sample* right) {
  // With the negation as second channel, a plug-in that summed both inputs would get zero, such as
  // 0.5 and -0.5, so mixing them shows up at once.
  std::vector<Sample> negated(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) negated[static_cast<std::size_t>(i)] = -in[i];
  Sample* ins[2] = {const_cast<Sample*>(in), right ? const_cast<Sample*>(right) : negated.data()};
  Sample* outs[2] = {out0, out1};
  AudioBusBuffers inBus{};
  AudioBusBuffers outBus{};
  // Both pointer arrays always have two entries; the channel counts tell the plug-in how many it
  // may use.
  inBus.numChannels = stereoIn && mInputChannels == 2 ? 2 : 1;
  outBus.numChannels = mOutputChannels;
  if constexpr (sizeof(Sample) == sizeof(double)) {
    inBus.channelBuffers64 = ins;
    outBus.channelBuffers64 = outs;
  } else {
    inBus.channelBuffers32 = ins;
    outBus.channelBuffers32 = outs;
  }
  ProcessData data{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = sizeof(Sample) == sizeof(double) ? kSample64 : kSample32;
  data.numSamples = frames;
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  data.inputParameterChanges = changes;
  return mProcessor->process(&data);
}

// The template's body is visible only here, so the two sample types must be instantiated for other
// sources to link.
template tresult Instance::Process<float>(const float*, float*, float*, int, IParameterChanges*,
                                          bool, const float*);
template tresult Instance::Process<double>(const double*, double*, double*, int, IParameterChanges*,
                                           bool, const double*);

// A failed getState gives an empty vector, the same as a state without bytes.
std::vector<std::uint8_t> Instance::State() {
  MemoryStream stream;
  if (mComponent->getState(&stream) != kResultOk) return {};
  return stream.Bytes();
}

tresult Instance::SetState(const std::vector<std::uint8_t>& bytes) {
  MemoryStream stream(bytes);
  return mComponent->setState(&stream);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Uneven sizes move the block borders around: they fall at 1, 18, 273, 337 and 2364 samples, then
// the cycle repeats.
constexpr int kBlockCycle[] = {1, 17, 255, 64, 2027};
// Sizes the sample buffers, so it must not be smaller than the largest entry of the cycle.
constexpr int kMaxBlock = 2027;

template <typename Sample>
void RenderSection(Instance& instance, const std::vector<double>& input, const float (&values)[9],
                   std::vector<double>& result) {
  std::vector<Sample> in(kMaxBlock), out0(kMaxBlock), out1(kMaxBlock);
  std::vector<double> left, right;
  ParamChanges changes;
  for (int p = 0; p < 9; ++p) {
    // A negative value means the section sends no point for that parameter.
    if (values[p] >= 0.0f) changes.Add(static_cast<ParamID>(p), 0, values[p]);
  }
  int done = 0;
  for (int block = 0; done < static_cast<int>(input.size()); ++block) {
    // The last block is cut to what remains: 1000 samples would go as 1, 17, 255, 64 and 663.
    const int n = std::min(kBlockCycle[block % 5], static_cast<int>(input.size()) - done);
    for (int i = 0; i < n; ++i)
      in[static_cast<std::size_t>(i)] =
          static_cast<Sample>(input[static_cast<std::size_t>(done + i)]);
    instance.Process<Sample>(in.data(), out0.data(), out1.data(), n,
                             block == 0 ? &changes : nullptr);
    for (int i = 0; i < n; ++i) {
      left.push_back(static_cast<double>(out0[static_cast<std::size_t>(i)]));
      right.push_back(static_cast<double>(out1[static_cast<std::size_t>(i)]));
    }
    done += n;
  }
  // The channels are appended one after the other, not interleaved: n input samples add n left
  // values, then n right ones.
  result.insert(result.end(), left.begin(), left.end());
  result.insert(result.end(), right.begin(), right.end());
}

}  // namespace

// Three sections share one instance and one input signal, so the result holds six times the
// input's length. The 44100 Hz section gets the same samples, not resampled ones.
std::vector<double> FixedRender(Instance& instance) {
  const std::vector<double> input = fixedrender::InputSignal();
  std::vector<double> result;
  // Each section starts afresh: deactivated and activated again, as the VST 2.4 program's new
  // instance. The bus is the design's one input on both outputs.
  instance.SetMonoInput();
  instance.Start(48000.0, 512, kSample64);
  RenderSection<double>(instance, input, fixedrender::kSectionValues[0], result);
  instance.Start(48000.0, 512, kSample32);
  RenderSection<float>(instance, input, fixedrender::kSectionValues[1], result);
  instance.Start(44100.0, 512, kSample64);
  RenderSection<double>(instance, input, fixedrender::kSectionValues[2], result);
  return result;
}

}  // namespace vst3host
