#include "IPlugVST3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

#include "IEditorWindow.h"
#include "IPlugVST3View.h"
#include "Utf16.h"

namespace {

using namespace vst3;

int32 ChannelCount(SpeakerArrangement arrangement) {
  int32 n = 0;
  for (; arrangement; arrangement &= arrangement - 1) ++n;
  return n;
}

bool IsAudioBus(MediaType type, BusDirection dir, int32 index) {
  return type == kAudio && (dir == kInput || dir == kOutput) && index == 0;
}

// A parameter ID names a parameter by its index.
int ParamIndex(ParamID id) {
  return id <= static_cast<ParamID>(std::numeric_limits<int>::max()) ? static_cast<int>(id) : -1;
}

// Normalised values at the interface stay in [0, 1]; a NaN counts as 0.
double Clamp01(double v) { return v > 0.0 ? std::min(v, 1.0) : 0.0; }

// Steps of a stepped parameter: 1 for a switch, max - min for a whole-number range, else 0.
int32 StepCount(const IParam& param) {
  if (param.Type() == IParam::kTypeBool) return 1;
  if (param.Type() == IParam::kTypeInt) return static_cast<int32>(param.GetMax() - param.GetMin());
  return 0;
}

// Reads up to size bytes from where the stream stands (short reads are not errors); answers
// how many arrived.
int32 ReadFully(IBStream* stream, unsigned char* dest, int32 size) {
  int32 total = 0;
  while (total < size) {
    int32 got = 0;
    if (stream->read(dest + total, size - total, &got) != kResultOk) break;
    if (got <= 0 || got > size - total) break;
    total += got;
  }
  return total;
}

// Channels [from, count) of a bus the host handed over, frames frames each, set to silence.
template <typename Sample>
void SilenceChannels(Sample** channels, int32 from, int32 count, int32 frames) {
  for (int32 c = from; channels && c < count; ++c) {
    if (channels[c]) std::fill(channels[c], channels[c] + frames, Sample(0));
  }
}

// One parameter queue being read through a block: its next point, offsets kept in time order
// and inside the block. A stepped parameter (a switch) is read from its last good point only:
// flicked several times within a block it lands where it was left, and Quality restarts the
// model at most once per block.
struct QueueCursor {
  IParamValueQueue* queue = nullptr;
  ParamID id = 0;
  int32 count = 0;
  int32 next = 0;
  int32 offset = 0;
  double value = 0.0;
  bool pending = false;

  void Start(IParamValueQueue* q, bool stepped, int32 frames) {
    *this = QueueCursor{};
    queue = q;
    id = q->getParameterId();
    count = q->getPointCount();
    if (!stepped) {
      Load(frames);
      return;
    }
    // The last point that reads; the earlier ones would not be heard.
    for (int32 i = count - 1; i >= 0 && !pending; --i) {
      int32 at = 0;
      double v = 0.0;
      if (q->getPoint(i, at, v) != kResultOk) continue;
      offset = std::clamp(at, 0, frames);
      value = v;
      pending = true;
    }
    next = count;
  }

  void Load(int32 frames) {
    pending = false;
    while (!pending && next < count) {
      int32 at = 0;
      double v = 0.0;
      if (queue->getPoint(next++, at, v) != kResultOk) continue;
      offset = std::clamp(std::max(at, offset), 0, frames);
      value = v;
      pending = true;
    }
  }
};

}  // namespace

IPlugVST3* IPlugVST3::Create(CreateProc create) {
  if (!create) return nullptr;
  try {
    std::unique_ptr<IPlugBase> plug = create();
    return plug ? new IPlugVST3(std::move(plug)) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

IPlugVST3::IPlugVST3(std::unique_ptr<IPlugBase> plug)
    : mPlug(std::move(plug)),
      mEdge(mPlug->NInChannels(), mPlug->NOutChannels()),
      mOpenEdits(static_cast<std::size_t>(mPlug->NParams()), false) {
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  mEdge.Resize(mPlug->GetBlockSize(), AudioEdge::kMaxAnnouncedFrames);
  mPlug->SetEditListener(this);
  mPlug->EnsureDefaultPreset();
  mPlug->OnParamReset();  // as a host's open
}

IPlugVST3::~IPlugVST3() {
  Deactivate();
  SetHandler(nullptr);
  mPlug->SetEditListener(nullptr);
  // Wait for a call still running on another thread; the lock goes with the instance.
  { std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex()); }
}

void IPlugVST3::EditBegun(int idx) {
  if (!mHandler || mOpenEdits[static_cast<std::size_t>(idx)]) return;
  mOpenEdits[static_cast<std::size_t>(idx)] = true;
  mHandler->beginEdit(static_cast<ParamID>(idx));
}

void IPlugVST3::EditEnded(int idx) {
  if (!mHandler || !mOpenEdits[static_cast<std::size_t>(idx)]) return;
  mOpenEdits[static_cast<std::size_t>(idx)] = false;
  mHandler->endEdit(static_cast<ParamID>(idx));
}

void IPlugVST3::ParamEdited(int idx, double normalizedValue) {
  (void)normalizedValue;  // the host takes the value the parameter holds
  const IParam* param = mPlug->GetParam(idx);
  if (!mHandler || !param) return;
  const auto id = static_cast<ParamID>(idx);
  const bool alone = !mOpenEdits[static_cast<std::size_t>(idx)];
  if (alone) mHandler->beginEdit(id);
  mHandler->performEdit(id, param->GetNormalized());
  if (alone) mHandler->endEdit(id);
}

// ---------------------------------------------------------------------------------------------
// FUnknown.

tresult VST3_CALL IPlugVST3::queryInterface(const void* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!iid) return kInvalidArgument;
  if (SameUid(iid, kFUnknownIid) || SameUid(iid, kIPluginBaseIid) || SameUid(iid, kIComponentIid)) {
    *obj = static_cast<IComponent*>(this);
  } else if (SameUid(iid, kIAudioProcessorIid)) {
    *obj = static_cast<IAudioProcessor*>(this);
  } else if (SameUid(iid, kIEditControllerIid)) {
    *obj = static_cast<IEditController*>(this);
  } else if (SameUid(iid, kIProcessContextRequirementsIid)) {
    *obj = static_cast<IProcessContextRequirements*>(this);
  } else {
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

uint32 VST3_CALL IPlugVST3::addRef() { return ++mRefCount; }

uint32 VST3_CALL IPlugVST3::release() {
  const uint32 left = --mRefCount;
  if (left == 0) delete this;
  return left;
}

// ---------------------------------------------------------------------------------------------
// IPluginBase. A host that uses the object as its own controller may initialise it twice.

tresult VST3_CALL IPlugVST3::initialize(FUnknown* context) {
  (void)context;
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  mInitialized = true;
  return kResultOk;
}

tresult VST3_CALL IPlugVST3::terminate() {
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  Deactivate();
  SetHandler(nullptr);
  mInitialized = false;
  return kResultOk;
}

void IPlugVST3::SetHandler(IComponentHandler* handler) {
  // Gestures still open end with the handler they began with.
  for (std::size_t i = 0; i < mOpenEdits.size(); ++i) {
    if (mHandler && mOpenEdits[i]) mHandler->endEdit(static_cast<ParamID>(i));
    mOpenEdits[i] = false;
  }
  if (handler) handler->addRef();
  if (mHandler) mHandler->release();
  mHandler = handler;
}

void IPlugVST3::Deactivate() {
  if (!mActive) return;
  mActive = false;
  mPlug->Reset();
}

// ---------------------------------------------------------------------------------------------
// IComponent.

tresult VST3_CALL IPlugVST3::getControllerClassId(char* cid) {
  // The object is its own controller: there is no controller class.
  if (cid) std::memset(cid, 0, 16);
  return kNotImplemented;
}

tresult VST3_CALL IPlugVST3::setIoMode(IoMode mode) {
  return mode >= 0 && mode <= 2 ? kResultOk : kInvalidArgument;
}

int32 VST3_CALL IPlugVST3::getBusCount(MediaType type, BusDirection dir) {
  return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult VST3_CALL IPlugVST3::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                        BusInfo* bus) {
  if (!bus || !IsAudioBus(type, dir, index)) return kInvalidArgument;
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  *bus = BusInfo{};
  bus->mediaType = kAudio;
  bus->direction = dir;
  bus->channelCount = ChannelCount(dir == kInput ? mInputArrangement : mOutputArrangement);
  CopyToUtf16(bus->name, 128, dir == kInput ? "Input" : "Output");
  bus->busType = kMain;
  bus->flags = kDefaultActive;
  return kResultOk;
}

tresult VST3_CALL IPlugVST3::getRoutingInfo(RoutingInfo* in, RoutingInfo* out) {
  (void)in;
  (void)out;
  return kNotImplemented;
}

tresult VST3_CALL IPlugVST3::activateBus(MediaType type, BusDirection dir, int32 index,
                                         TBool state) {
  (void)state;
  return IsAudioBus(type, dir, index) ? kResultOk : kInvalidArgument;
}

tresult VST3_CALL IPlugVST3::setActive(TBool state) {
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  if (!state) {
    Deactivate();
    return kResultOk;
  }
  if (!mActive) {
    if (mSetupPending) ApplySetup(mPendingSetup);
    mActive = true;
    // A host deactivates and activates to flush: the audio state starts afresh.
    mPlug->OnActivate();
  }
  return kResultOk;
}

bool IPlugVST3::StateBytes::Same(const StateBytes& other) const {
  return size == other.size && std::memcmp(bytes, other.bytes, static_cast<std::size_t>(size)) == 0;
}

void IPlugVST3::StateBytes::TakeCurrent(IPlugBase& plug) {
  const std::uint8_t* data = nullptr;
  const int n = plug.GetStateBlock(false, &data);
  size = n > 0 && n <= static_cast<int>(sizeof bytes) ? n : 0;
  if (size > 0) std::memcpy(bytes, data, static_cast<std::size_t>(size));
}

bool IPlugVST3::ReadState(IBStream* stream, StateBytes* state) {
  // The state is the plug-in's program block, taken only as the plug-in writes it.
  const int32 size = mPlug->ProgramBlockBytes();
  if (size <= 0 || size > static_cast<int32>(sizeof state->bytes)) return false;
  if (ReadFully(stream, state->bytes, size) != size) return false;
  state->size = size;
  return true;
}

bool IPlugVST3::LoadState(const StateBytes& state) {
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  StateBytes before;
  before.TakeCurrent(*mPlug);
  if (!mPlug->SetExactProgramBlock(state.bytes, state.size)) return false;
  mTakenState = state;
  mHeldState.TakeCurrent(*mPlug);
  // A host that keeps the values it read (JUCE's) reads them again; nothing moved, nothing asked.
  if (mHandler && !mHeldState.Same(before)) mHandler->restartComponent(kParamValuesChanged);
  return true;
}

tresult VST3_CALL IPlugVST3::setState(IBStream* state) {
  if (!state) return kInvalidArgument;
  StateBytes block;
  return ReadState(state, &block) && LoadState(block) ? kResultOk : kResultFalse;
}

tresult VST3_CALL IPlugVST3::getState(IBStream* state) {
  if (!state) return kInvalidArgument;
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  const std::uint8_t* data = nullptr;
  const int size = mPlug->GetStateBlock(false, &data);
  if (size <= 0) return kInternalError;
  int32 written = 0;
  if (state->write(const_cast<std::uint8_t*>(data), size, &written) != kResultOk) {
    return kResultFalse;
  }
  return written == size ? kResultOk : kResultFalse;
}

// ---------------------------------------------------------------------------------------------
// IAudioProcessor.

tresult VST3_CALL IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                SpeakerArrangement* outputs, int32 numOuts) {
  if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  if (mActive || numIns != 1 || numOuts != 1) return kResultFalse;
  // Mono to mono, mono to stereo (the design's one input on both outputs), stereo to stereo
  // (each channel through a model of its own).
  const SpeakerArrangement in = inputs[0];
  const SpeakerArrangement out = outputs[0];
  const bool monoIn = in == kArrMono && (out == kArrMono || out == kArrStereo);
  if (!monoIn && !(in == kArrStereo && out == kArrStereo)) return kResultFalse;
  mInputArrangement = in;
  mOutputArrangement = out;
  mOutputChannels = ChannelCount(out);
  mPlug->SetBusInputs(ChannelCount(in));
  return kResultTrue;
}

tresult VST3_CALL IPlugVST3::getBusArrangement(BusDirection dir, int32 index,
                                               SpeakerArrangement* arr) {
  if (!arr || !IsAudioBus(kAudio, dir, index)) return kInvalidArgument;
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  *arr = dir == kInput ? mInputArrangement : mOutputArrangement;
  return kResultOk;
}

tresult VST3_CALL IPlugVST3::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue
                                                                            : kResultFalse;
}

uint32 VST3_CALL IPlugVST3::getLatencySamples() {
  return static_cast<uint32>(std::max(mPlug->GetLatency(), 0));
}

uint32 VST3_CALL IPlugVST3::getTailSamples() { return 0; }

tresult VST3_CALL IPlugVST3::setupProcessing(ProcessSetup* setup) {
  if (!setup) return kInvalidArgument;
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  if (setup->symbolicSampleSize != kSample32 && setup->symbolicSampleSize != kSample64) {
    return kInvalidArgument;
  }
  if (setup->maxSamplesPerBlock <= 0) return kInvalidArgument;
  // The rate reaches the instance as the host's double, refused when it is not a positive,
  // finite number or beyond what a float carries (as the VST 2.4 version refuses it).
  const double rate = setup->sampleRate;
  if (!(rate <= std::numeric_limits<float>::max()) || !IPlugBase::IsSampleRate(rate)) {
    return kInvalidArgument;
  }
  if (mActive) {
    // A host may set up while active (Carla's scanner does). The audio thread may be running
    // through the buffers, so the set-up is taken at the next activation, the last one given.
    mPendingSetup = *setup;
    mSetupPending = true;
    return kResultOk;
  }
  ApplySetup(*setup);
  return kResultOk;
}

void IPlugVST3::ApplySetup(const ProcessSetup& setup) {
  mPlug->SetRateFromHost(setup.sampleRate);
  mPlug->SetBlockSize(setup.maxSamplesPerBlock);
  mEdge.Resize(mPlug->GetBlockSize(), AudioEdge::kMaxAnnouncedFrames);
  mPlug->Reset();
  mSampleSize = setup.symbolicSampleSize;
  mSetupPending = false;
}

tresult VST3_CALL IPlugVST3::setProcessing(TBool state) {
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  if (state && !mActive) return kNotInitialized;
  return kResultOk;
}

void IPlugVST3::ApplyHostValue(ParamID id, double normalized) {
  const int idx = ParamIndex(id);
  IParam* param = mPlug->GetParam(idx);
  if (!param) return;
  const double v = Clamp01(normalized);
  if (IEditorWindow* gui = mPlug->GetGUI()) gui->SetParameterFromPlug(idx, v);
  param->SetNormalized(v);
  mPlug->OnParamChange(idx);
}

template <typename Sample>
void IPlugVST3::RenderPiece(const ProcessData& data, int32 outputs, int32 start, int32 count) {
  constexpr bool kDouble = std::is_same_v<Sample, double>;
  auto buffers = [](const AudioBusBuffers& bus) {
    if constexpr (kDouble) {
      return bus.channelBuffers64;
    } else {
      return bus.channelBuffers32;
    }
  };
  // Two channels each way at most, on the output as many as the bus has; a missing channel
  // reads silence or is dropped.
  Sample* in[2] = {nullptr, nullptr};
  Sample* out[2] = {nullptr, nullptr};
  if (data.numInputs > 0 && data.inputs) {
    Sample** channels = buffers(data.inputs[0]);
    for (int32 c = 0; channels && c < 2 && c < data.inputs[0].numChannels; ++c) {
      in[c] = channels[c] ? channels[c] + start : nullptr;
    }
  }
  Sample** channels = buffers(data.outputs[0]);
  for (int32 c = 0; c < outputs && c < data.outputs[0].numChannels; ++c) {
    out[c] = channels[c] ? channels[c] + start : nullptr;
  }
  mEdge.Process<Sample>(
      *mPlug, static_cast<std::size_t>(count),
      [&](std::size_t c) -> const Sample* { return c < 2 ? in[c] : nullptr; },
      [&](std::size_t c) -> Sample* { return c < 2 ? out[c] : nullptr; });
}

tresult VST3_CALL IPlugVST3::process(ProcessData* call) {
  if (!call) return kInvalidArgument;
  ProcessData& data = *call;
  const IPlugBase::AudioScope audioScope(*mPlug);
  if (!mActive) return kNotInitialized;
  if (data.symbolicSampleSize != mSampleSize || data.numSamples < 0) return kInvalidArgument;

  // Without output buffers the call only carries parameter changes.
  const bool audio = data.numSamples > 0 && data.numOutputs > 0 && data.outputs &&
                     data.outputs[0].channelBuffers32;
  const int32 frames = audio ? data.numSamples : 0;
  const int32 outputs = std::min<int32>(mOutputChannels, 2);

  QueueCursor cursors[kMaxQueues];
  int nQueues = 0;
  if (IParameterChanges* changes = data.inputParameterChanges) {
    const int32 n = changes->getParameterCount();
    for (int32 i = 0; i < n && nQueues < kMaxQueues; ++i) {
      IParamValueQueue* queue = changes->getParameterData(i);
      if (!queue) continue;
      const IParam* param = mPlug->GetParam(ParamIndex(queue->getParameterId()));
      if (!param) continue;
      // A slot whose queue gave no point is taken afresh by the next queue.
      QueueCursor& cursor = cursors[nQueues];
      cursor.Start(queue, param->Stepped(), frames);
      if (cursor.pending) ++nQueues;
    }
  }

  // The block is split at every point; the points at one offset apply in queue order.
  int32 pos = 0;
  for (;;) {
    int32 at = frames;
    bool pending = false;
    for (int q = 0; q < nQueues; ++q) {
      if (cursors[q].pending && cursors[q].offset < at) at = cursors[q].offset;
      pending = pending || cursors[q].pending;
    }
    if (at > pos) {
      if (data.symbolicSampleSize == kSample64) {
        RenderPiece<double>(data, outputs, pos, at - pos);
      } else {
        RenderPiece<float>(data, outputs, pos, at - pos);
      }
      pos = at;
    }
    if (!pending) break;
    for (int q = 0; q < nQueues; ++q) {
      QueueCursor& cursor = cursors[q];
      while (cursor.pending && cursor.offset == at) {
        ApplyHostValue(cursor.id, cursor.value);
        cursor.Load(frames);
      }
    }
  }
  if (audio) {
    // Channels past the bus's own are the host's extra buffers: silence, not what it left there.
    AudioBusBuffers& out = data.outputs[0];
    if (data.symbolicSampleSize == kSample64) {
      SilenceChannels(out.channelBuffers64, outputs, out.numChannels, frames);
    } else {
      SilenceChannels(out.channelBuffers32, outputs, out.numChannels, frames);
    }
    out.silenceFlags = 0;
  }
  return kResultOk;
}

// ---------------------------------------------------------------------------------------------
// IEditController. The parameters are the instance's: ID n is parameter n.

tresult VST3_CALL IPlugVST3::setComponentState(IBStream* state) {
  if (!state) return kInvalidArgument;
  StateBytes block;
  if (!ReadState(state, &block)) return kResultFalse;
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  // The controller is this object too, so the host hands this side the state it just gave
  // setState, or the one the component holds: that is in force already, and applying it again
  // would restart the model and have the host read every value once more. Any other state is
  // a load of its own.
  StateBytes held;
  held.TakeCurrent(*mPlug);
  if (block.Same(held) || (block.Same(mTakenState) && held.Same(mHeldState))) return kResultOk;
  return LoadState(block) ? kResultOk : kResultFalse;
}

// The controller's own state is the host's place for editor settings: the scale the user
// picked on the panel, as the 4 bytes "VDsc" and a little-endian int32 per cent. Empty while
// none was picked; anything else is ignored.
tresult VST3_CALL IPlugVST3::setControllerState(IBStream* state) {
  if (!state) return kInvalidArgument;
  std::uint8_t bytes[8] = {};
  if (ReadFully(state, bytes, 8) != 8 || std::memcmp(bytes, kEditorStateMagic, 4) != 0) {
    return kResultOk;
  }
  const int percent = static_cast<int>(
      static_cast<std::uint32_t>(bytes[4]) | (static_cast<std::uint32_t>(bytes[5]) << 8) |
      (static_cast<std::uint32_t>(bytes[6]) << 16) | (static_cast<std::uint32_t>(bytes[7]) << 24));
  for (const int offered : kEditorScales) {
    if (percent == offered) mPlug->SetChosenEditorScale(percent);
  }
  return kResultOk;
}

tresult VST3_CALL IPlugVST3::getControllerState(IBStream* state) {
  if (!state) return kInvalidArgument;
  const int percent = mPlug->ChosenEditorScale();
  if (percent <= 0) return kResultOk;
  std::uint8_t bytes[8] = {};
  std::memcpy(bytes, kEditorStateMagic, 4);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(percent >> (8 * i));
  int32 written = 0;
  return state->write(bytes, 8, &written) == kResultOk && written == 8 ? kResultOk : kResultFalse;
}

int32 VST3_CALL IPlugVST3::getParameterCount() { return mPlug->NParams(); }

tresult VST3_CALL IPlugVST3::getParameterInfo(int32 index, ParameterInfo* info) {
  if (!info) return kInvalidArgument;
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  const IParam* param = mPlug->GetParam(index);
  if (!param) return kInvalidArgument;
  *info = ParameterInfo{};
  info->id = static_cast<ParamID>(index);
  CopyToUtf16(info->title, 128, param->GetName());
  CopyToUtf16(info->shortTitle, 128, param->GetName());
  CopyToUtf16(info->units, 128, param->Unit());
  info->stepCount = StepCount(*param);
  info->defaultNormalizedValue = param->ToNormalized(param->GetDefault());
  info->unitId = 0;
  info->flags = param->CanAutomate() ? ParameterInfo::kCanAutomate : 0;
  // A switch whose steps have names is listed by them ("off"/"on", "LO"/"HI").
  if (param->NamesItsSteps() && info->stepCount > 0) info->flags |= ParameterInfo::kIsList;
  return kResultOk;
}

tresult VST3_CALL IPlugVST3::getParamStringByValue(ParamID id, ParamValue normalized,
                                                   char16* string) {
  if (!string) return kInvalidArgument;
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  const IParam* param = mPlug->GetParam(ParamIndex(id));
  if (!param) return kInvalidArgument;
  const std::string text = param->ListString(param->FromNormalized(Clamp01(normalized)));
  CopyToUtf16(string, 128, text.c_str());
  return kResultOk;
}

tresult VST3_CALL IPlugVST3::getParamValueByString(ParamID id, char16* string,
                                                   ParamValue* normalized) {
  if (!string || !normalized) return kInvalidArgument;
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  const IParam* param = mPlug->GetParam(ParamIndex(id));
  if (!param) return kInvalidArgument;
  std::string text;
  double plain = 0.0;
  if (!Utf16ToAscii(string, 128, &text) || !param->TextToValue(text.c_str(), &plain) ||
      plain != plain) {
    return kResultFalse;
  }
  *normalized = param->ToNormalized(param->Constrained(plain));
  return kResultOk;
}

ParamValue VST3_CALL IPlugVST3::normalizedParamToPlain(ParamID id, ParamValue normalized) {
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  const IParam* param = mPlug->GetParam(ParamIndex(id));
  return param ? param->FromNormalized(Clamp01(normalized)) : 0.0;
}

ParamValue VST3_CALL IPlugVST3::plainParamToNormalized(ParamID id, ParamValue plain) {
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  const IParam* param = mPlug->GetParam(ParamIndex(id));
  return param && plain == plain ? param->ToNormalized(plain) : 0.0;
}

ParamValue VST3_CALL IPlugVST3::getParamNormalized(ParamID id) {
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  const IParam* param = mPlug->GetParam(ParamIndex(id));
  return param ? param->GetNormalized() : 0.0;
}

tresult VST3_CALL IPlugVST3::setParamNormalized(ParamID id, ParamValue value) {
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  const IParam* param = mPlug->GetParam(ParamIndex(id));
  if (!param) return kInvalidArgument;
  // Usually the value the audio already received; only a different one is applied (and is then
  // what the host hears next, as a VST 2.4 host's setParameter would be).
  if (param->FromNormalized(Clamp01(value)) != param->Value()) {
    ApplyHostValue(id, value);
  } else if (IEditorWindow* gui = mPlug->GetGUI()) {
    gui->SetParameterFromPlug(ParamIndex(id), Clamp01(value));
  }
  return kResultOk;
}

tresult VST3_CALL IPlugVST3::setComponentHandler(IComponentHandler* handler) {
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  SetHandler(handler);
  return kResultOk;
}

IPlugView* VST3_CALL IPlugVST3::createView(FIDString name) {
  if (name && std::strcmp(name, kEditorViewName) != 0) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
  if (!mPlug->HasEditor()) return nullptr;
  return new (std::nothrow) IPlugVST3View(this);
}
