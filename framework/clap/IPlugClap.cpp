#include "IPlugClap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

#include "IEditorWindow.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The first capacity - 1 bytes of text and a terminator; nothing with no room at all.
void CopyText(char* dest, std::size_t capacity, const char* text) {
  if (!dest || capacity == 0) return;
  const std::size_t n = std::min(std::strlen(text), capacity - 1);
  std::memcpy(dest, text, n);
  dest[n] = '\0';
}

// The steps of a stepped parameter, min to max; none for a continuous one or for one with more
// steps than a host would list by name.
int StepCount(const IParam& param) {
  if (!param.Stepped() || !(param.GetStep() > 0.0)) return 0;
  const double n = std::floor((param.GetMax() - param.GetMin()) / param.GetStep()) + 1.0;
  return n <= 256.0 ? static_cast<int>(n) : 0;
}

double StepValue(const IParam& param, int k) { return param.GetMin() + k * param.GetStep(); }

// Every step of a stepped parameter has a position name: an enum for the host.
bool IsEnum(const IParam& param) {
  const int steps = StepCount(param);
  for (int k = 0; k < steps; ++k) {
    const char* name = param.PositionText(static_cast<int>(StepValue(param, k)));
    if (!name || !*name) return false;
  }
  return steps > 0;
}

// The value a parameter runs at for a host's value: a stepped one's truncated to a whole
// number (CLAP's rule; the other formats round up to the step), then limited to the range.
double HostValue(const IParam& param, double value) {
  return param.Constrained(param.Stepped() ? std::trunc(value) : value);
}

}  // namespace

const clap::PluginAudioPorts IPlugClap::kAudioPorts = {&PortCount, &PortInfo};
const clap::PluginParams IPlugClap::kParams = {&ParamCount,  &ParamInfo,   &ParamValue,
                                               &ValueToText, &TextToValue, &Flush};
const clap::PluginState IPlugClap::kState = {&Save, &Load};
const clap::PluginLatency IPlugClap::kLatency = {&Latency};
const clap::PluginTail IPlugClap::kTail = {&Tail};
const clap::PluginRender IPlugClap::kRender = {&HardRealtime, &SetRenderMode};

IPlugClap::IPlugClap(IPlugBase& plug, int nIn, const clap::PluginDescriptor* descriptor,
                     const clap::Host* host)
    : mPlug(plug),
      mNIn(std::clamp(nIn, 1, std::max(plug.NInChannels(), 1))),
      mNOut(std::max(plug.NOutChannels(), 0)),
      mHost(host),
      mEdge(plug.NInChannels(), plug.NOutChannels()) {
  mEdge.Resize(kMaxScratchFrames, kMaxScratchFrames);
  if (mEdge.Frames() != kMaxScratchFrames) throw std::bad_alloc();
  // Nothing here calls the host: its extensions are asked for in init.
  mRecord.desc = descriptor;
  mRecord.pluginData = this;
  mRecord.init = &Init;
  mRecord.destroy = &Destroy;
  mRecord.activate = &Activate;
  mRecord.deactivate = &Deactivate;
  mRecord.startProcessing = &StartProcessing;
  mRecord.stopProcessing = &StopProcessing;
  mRecord.reset = &Reset;
  mRecord.process = &ProcessCall;
  mRecord.getExtension = &GetExtension;
  mRecord.onMainThread = &OnMainThread;
}

IPlugClap::~IPlugClap() = default;

IPlugClap* IPlugClap::Self(const clap::Plugin* plugin) {
  return plugin ? static_cast<IPlugClap*>(plugin->pluginData) : nullptr;
}

void IPlugClap::Log(std::int32_t severity, const char* message) const {
  if (mHostLog && mHostLog->log) mHostLog->log(mHost, severity, message);
}

void IPlugClap::CheckMainThread(const char* call) const {
  if (!mHostThreads || !mHostThreads->isMainThread || mHostThreads->isMainThread(mHost)) return;
  char message[96];
  std::snprintf(message, sizeof message, "%s called off the main thread", call);
  Log(clap::kLogHostMisbehaving, message);
}

// ---------------------------------------------------------------------------------------------
// Lifecycle.

bool CLAP_CALL IPlugClap::Init(const clap::Plugin* plugin) {
  IPlugClap* self = Self(plugin);
  if (!self) return false;
  Lock lock(self->mPlug.Mutex());
  if (self->mInitialized) return true;
  const clap::Host* host = self->mHost;
  if (host && host->getExtension) {
    self->mHostLog = static_cast<const clap::HostLog*>(host->getExtension(host, clap::kExtLog));
    self->mHostParams =
        static_cast<const clap::HostParams*>(host->getExtension(host, clap::kExtParams));
    self->mHostThreads =
        static_cast<const clap::HostThreadCheck*>(host->getExtension(host, clap::kExtThreadCheck));
  }
  self->mInitialized = true;
  // As a VST host opens an instance: every parameter applied in index order, on the input
  // port's channels (two: each through a model of its own).
  self->mPlug.SetBusInputs(self->mNIn);
  for (int i = 0; i < self->mPlug.NParams(); ++i) self->mPlug.OnParamChange(i);
  return true;
}

void CLAP_CALL IPlugClap::Destroy(const clap::Plugin* plugin) {
  IPlugClap* self = Self(plugin);
  if (!self) return;
  {
    // Wait for a call still running on another thread; the lock goes with the instance.
    Lock lock(self->mPlug.Mutex());
    Deactivate(plugin);
    self->WillDestroy();
  }
  delete self;
}

bool CLAP_CALL IPlugClap::Activate(const clap::Plugin* plugin, double rate, std::uint32_t minFrames,
                                   std::uint32_t maxFrames) {
  IPlugClap* self = Self(plugin);
  if (!self) return false;
  Lock lock(self->mPlug.Mutex());
  self->CheckMainThread("activate");
  // No rate at all, or no frames, is refused. A rate outside the plug-in's range is taken: the
  // plug-in passes its input through there, and the host's log hears why.
  if (!self->mInitialized || self->mActive || !IPlugBase::IsSampleRate(rate) || maxFrames == 0 ||
      minFrames > maxFrames) {
    return false;
  }
  if (!self->mPlug.IsSampleRateSupported(rate)) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "%s does not run at %.0f Hz: its input passes through untouched",
                  self->mPlug.GetEffectName(), rate);
    self->Log(clap::kLogWarning, message);
  }
  // (The block size is only told: a longer block is processed in pieces.)
  self->SetRate(rate, static_cast<int>(std::min<std::uint32_t>(maxFrames, INT_MAX)));
  // An activation starts the audio state afresh, as VST 3 setActive and LV2 activate do.
  self->mPlug.OnActivate();
  self->mActive = true;
  return true;
}

void CLAP_CALL IPlugClap::Deactivate(const clap::Plugin* plugin) {
  IPlugClap* self = Self(plugin);
  if (!self) return;
  Lock lock(self->mPlug.Mutex());
  if (!self->mActive) return;
  self->CheckMainThread("deactivate");
  self->mActive = false;
  // Like a VST suspend.
  self->mPlug.Reset();
}

bool CLAP_CALL IPlugClap::StartProcessing(const clap::Plugin* plugin) {
  IPlugClap* self = Self(plugin);
  if (!self) return false;
  // (The audio thread takes what the other threads handed off on the way.)
  const IPlugBase::AudioScope audio(self->mPlug);
  return self->mActive;
}

void CLAP_CALL IPlugClap::StopProcessing(const clap::Plugin* plugin) {
  IPlugClap* self = Self(plugin);
  if (!self) return;
  const IPlugBase::AudioScope audio(self->mPlug);
}

void CLAP_CALL IPlugClap::Reset(const clap::Plugin* plugin) {
  IPlugClap* self = Self(plugin);
  if (!self) return;
  const IPlugBase::AudioScope audio(self->mPlug);
  // As a fresh activation: the histories go and the model restarts; the values stay.
  if (self->mActive) self->mPlug.OnActivate();
}

void CLAP_CALL IPlugClap::OnMainThread(const clap::Plugin* plugin) { (void)plugin; }

const void* CLAP_CALL IPlugClap::GetExtension(const clap::Plugin* plugin, const char* id) {
  IPlugClap* self = Self(plugin);
  if (!self || !id) return nullptr;
  struct Entry {
    const char* id;
    const void* table;
  };
  static const Entry kExtensions[] = {
      {clap::kExtAudioPorts, &kAudioPorts},
      {clap::kExtParams, &kParams},
      {clap::kExtState, &kState},
      {clap::kExtLatency, &kLatency},
      {clap::kExtTail, &kTail},
      {clap::kExtRender, &kRender},
  };
  for (const Entry& e : kExtensions) {
    if (!std::strcmp(id, e.id)) return e.table;
  }
  return self->ExtraExtension(id);
}

// ---------------------------------------------------------------------------------------------
// Audio ports: the main input (mono, or stereo for dual mono), the main output.

std::uint32_t CLAP_CALL IPlugClap::PortCount(const clap::Plugin* plugin, bool isInput) {
  (void)isInput;
  return Self(plugin) ? 1 : 0;
}

bool CLAP_CALL IPlugClap::PortInfo(const clap::Plugin* plugin, std::uint32_t index, bool isInput,
                                   clap::AudioPortInfo* info) {
  IPlugClap* self = Self(plugin);
  if (!self || !info || index != 0) return false;
  const int channels = isInput ? self->mNIn : self->mNOut;
  *info = clap::AudioPortInfo{};
  info->id = 0;
  CopyText(info->name, sizeof info->name, isInput ? "Input" : "Output");
  info->flags = clap::kAudioPortIsMain | clap::kAudioPortSupports64Bits;
  info->channelCount = static_cast<std::uint32_t>(channels);
  info->portType = channels == 1 ? clap::kPortMono : channels == 2 ? clap::kPortStereo : nullptr;
  info->inPlacePair = clap::kInvalidId;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Parameters.

int IPlugClap::ParamIndex(clap::Id id) const {
  return id < static_cast<clap::Id>(mPlug.NParams()) ? static_cast<int>(id) : -1;
}

std::uint32_t CLAP_CALL IPlugClap::ParamCount(const clap::Plugin* plugin) {
  IPlugClap* self = Self(plugin);
  return self ? static_cast<std::uint32_t>(self->mPlug.NParams()) : 0;
}

bool CLAP_CALL IPlugClap::ParamInfo(const clap::Plugin* plugin, std::uint32_t index,
                                    clap::ParamInfo* info) {
  IPlugClap* self = Self(plugin);
  if (!self || !info) return false;
  Lock lock(self->mPlug.Mutex());
  const int idx = self->ParamIndex(index);
  const IParam* param = self->mPlug.GetParam(idx);
  if (!param) return false;
  *info = clap::ParamInfo{};
  info->id = index;
  info->flags = (param->Stepped() ? clap::kParamIsStepped : 0u) |
                (IsEnum(*param) ? clap::kParamIsEnum : 0u) |
                (param->CanAutomate() ? clap::kParamIsAutomatable : 0u);
  CopyText(info->name, sizeof info->name, param->GetName());
  info->minValue = param->GetMin();
  info->maxValue = param->GetMax();
  info->defaultValue = param->GetDefault();
  return true;
}

bool CLAP_CALL IPlugClap::ParamValue(const clap::Plugin* plugin, clap::Id id, double* value) {
  IPlugClap* self = Self(plugin);
  if (!self || !value) return false;
  Lock lock(self->mPlug.Mutex());
  const IParam* param = self->mPlug.GetParam(self->ParamIndex(id));
  if (!param) return false;
  *value = param->Value();
  return true;
}

bool CLAP_CALL IPlugClap::ValueToText(const clap::Plugin* plugin, clap::Id id, double value,
                                      char* buffer, std::uint32_t capacity) {
  IPlugClap* self = Self(plugin);
  if (!self || !buffer || capacity == 0 || std::isnan(value)) return false;
  Lock lock(self->mPlug.Mutex());
  const IParam* param = self->mPlug.GetParam(self->ParamIndex(id));
  if (!param) return false;
  // The value as the parameter would run it: a switch's position name, else its display text
  // and unit.
  const double plain = HostValue(*param, value);
  const char* position = param->Stepped() ? param->PositionText(static_cast<int>(plain)) : nullptr;
  std::string text = position ? position : param->DisplayString(plain);
  if (!position && *param->Unit()) text.append(" ").append(param->Unit());
  CopyText(buffer, capacity, text.c_str());
  return true;
}

bool CLAP_CALL IPlugClap::TextToValue(const clap::Plugin* plugin, clap::Id id, const char* text,
                                      double* value) {
  IPlugClap* self = Self(plugin);
  if (!self || !text || !value) return false;
  Lock lock(self->mPlug.Mutex());
  const IParam* param = self->mPlug.GetParam(self->ParamIndex(id));
  if (!param) return false;
  // A switch's position name, else the parameter's own texts and numbers.
  for (int k = 0; k < StepCount(*param); ++k) {
    const double v = StepValue(*param, k);
    const char* position = param->PositionText(static_cast<int>(v));
    if (position && !std::strcmp(position, text)) {
      *value = v;
      return true;
    }
  }
  double plain = 0.0;
  if (!param->TextToValue(text, &plain) || std::isnan(plain)) return false;
  *value = HostValue(*param, plain);
  return true;
}

void CLAP_CALL IPlugClap::Flush(const clap::Plugin* plugin, const clap::InputEvents* in,
                                const clap::OutputEvents* out) {
  IPlugClap* self = Self(plugin);
  if (!self) return;
  // While active the host flushes on its audio thread, else on its main thread.
  if (self->mActive) {
    const IPlugBase::AudioScope audio(self->mPlug);
    self->ApplyEvents(in);
    self->PushQueued(out);
    return;
  }
  Lock lock(self->mPlug.Mutex());
  self->ApplyEvents(in);
  self->PushQueued(out);
}

int IPlugClap::SteppedTarget(const clap::EventHeader* event) const {
  if (!event || event->spaceId != clap::kCoreEventSpaceId ||
      event->type != clap::kEventParamValue || event->size < sizeof(clap::EventParamValue)) {
    return -1;
  }
  clap::EventParamValue ev;
  std::memcpy(&ev, event, sizeof ev);
  const int idx = ParamIndex(ev.paramId);
  const IParam* param = mPlug.GetParam(idx);
  return param && param->Stepped() && idx < kMaxSteppedParams ? idx : -1;
}

void IPlugClap::ApplyEvent(const clap::EventHeader* event) {
  if (!event || event->spaceId != clap::kCoreEventSpaceId ||
      event->type != clap::kEventParamValue || event->size < sizeof(clap::EventParamValue)) {
    return;
  }
  clap::EventParamValue ev;
  std::memcpy(&ev, event, sizeof ev);
  const int idx = ParamIndex(ev.paramId);
  IParam* param = mPlug.GetParam(idx);
  // A global effect: the note, port, channel and key fields do not matter. NaN changes nothing.
  if (!param || std::isnan(ev.value)) return;
  param->Set(HostValue(*param, ev.value));
  if (IEditorWindow* gui = mPlug.GetGUI()) gui->SetParameterFromPlug(idx, param->GetNormalized());
  mPlug.OnParamChange(idx);
}

void IPlugClap::ApplyEvents(const clap::InputEvents* in) {
  if (!in || !in->size || !in->get) return;
  const std::uint32_t n = in->size(in);
  for (std::uint32_t i = 0; i < n; ++i) ApplyEvent(in->get(in, i));
}

// ---------------------------------------------------------------------------------------------
// Editor edits to the host.

bool IPlugClap::Queue(std::uint16_t type, int idx) {
  const IParam* param = mPlug.GetParam(idx);
  if (!param) return false;
  HandOffHeld held(mQueueLock);
  const auto id = static_cast<clap::Id>(idx);
  if (type == clap::kEventParamValue) {
    // A drag sends many values: the last one queued for the parameter takes the newest.
    for (int i = mNumQueued - 1; i >= 0; --i) {
      Queued& q = mQueued[i];
      if (q.id != id) continue;
      if (q.type != clap::kEventParamValue) break;
      q.value = param->Value();
      return true;
    }
  }
  // A gesture's end always finds the slot its begin kept free.
  const int reserved = type == clap::kEventParamGestureEnd ? mOpenGestures - 1 : mOpenGestures;
  const int needed = type == clap::kEventParamGestureBegin ? 2 : 1;
  if (mNumQueued + reserved + needed > kMaxQueuedEvents) return false;
  mQueued[mNumQueued++] = Queued{type, id, param->Value()};
  return true;
}

void IPlugClap::QueueGestureBegin(int idx) {
  if (idx < 0 || idx >= 64 || (mGestureOpen >> idx & 1u)) return;
  const std::uint64_t bit = std::uint64_t{1} << idx;
  if (Queue(clap::kEventParamGestureBegin, idx)) {
    mGestureOpen |= bit;
    ++mOpenGestures;
    RequestFlush();
  } else {
    mGestureDropped |= bit;
  }
}

void IPlugClap::QueueValue(int idx) {
  // A value outside a gesture (a switch flipped in one click) comes as a gesture of its own.
  const bool alone = idx >= 0 && idx < 64 && !(mGestureOpen >> idx & 1u);
  if (alone) QueueGestureBegin(idx);
  if (Queue(clap::kEventParamValue, idx)) RequestFlush();
  if (alone) QueueGestureEnd(idx);
}

void IPlugClap::QueueGestureEnd(int idx) {
  if (idx < 0 || idx >= 64) return;
  const std::uint64_t bit = std::uint64_t{1} << idx;
  mGestureDropped &= ~bit;
  if (!(mGestureOpen & bit)) return;
  Queue(clap::kEventParamGestureEnd, idx);
  mGestureOpen &= ~bit;
  --mOpenGestures;
  RequestFlush();
}

void IPlugClap::RequestFlush() const {
  if (mHostParams && mHostParams->requestFlush) mHostParams->requestFlush(mHost);
}

void IPlugClap::PushQueued(const clap::OutputEvents* out) {
  if (!out || !out->tryPush) return;
  // The audio thread only tries the queue's lock: while the panel's thread queues, the edits
  // go out with the next call.
  if (!mQueueLock.TryLock()) return;
  int sent = 0;
  for (; sent < mNumQueued; ++sent) {
    const Queued& q = mQueued[sent];
    bool taken = false;
    if (q.type == clap::kEventParamValue) {
      clap::EventParamValue ev{};
      ev.header = {sizeof ev, 0, clap::kCoreEventSpaceId, q.type, clap::kEventIsLive};
      ev.paramId = q.id;
      ev.noteId = -1;
      ev.portIndex = -1;
      ev.channel = -1;
      ev.key = -1;
      ev.value = q.value;
      taken = out->tryPush(out, &ev.header);
    } else {
      clap::EventParamGesture ev{};
      ev.header = {sizeof ev, 0, clap::kCoreEventSpaceId, q.type, clap::kEventIsLive};
      ev.paramId = q.id;
      taken = out->tryPush(out, &ev.header);
    }
    if (!taken) break;
  }
  std::copy(mQueued + sent, mQueued + mNumQueued, mQueued);
  mNumQueued -= sent;
  mQueueLock.Unlock();
}

// ---------------------------------------------------------------------------------------------
// Audio.

std::int32_t CLAP_CALL IPlugClap::ProcessCall(const clap::Plugin* plugin,
                                              const clap::Process* process) {
  IPlugClap* self = Self(plugin);
  if (!self || !process) return clap::kProcessError;
  const IPlugBase::AudioScope audio(self->mPlug);
  if (!self->mActive) return clap::kProcessError;
  self->Process(*process);
  return clap::kProcessContinue;
}

void IPlugClap::Process(const clap::Process& process) {
  const std::uint32_t frames = process.framesCount;
  std::uint32_t pos = 0;
  const clap::InputEvents* in = process.inEvents;
  if (in && in->size && in->get) {
    const std::uint32_t n = in->size(in);
    // A stepped parameter (a switch) is read from its last event only: flicked many times
    // within a block it lands where it was left, at that event's time, and Quality restarts
    // the model at most once per block, as VST 3 has it.
    std::uint32_t last[kMaxSteppedParams];
    for (std::uint32_t& l : last) l = n;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (const int idx = SteppedTarget(in->get(in, i)); idx >= 0) last[idx] = i;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      const clap::EventHeader* event = in->get(in, i);
      if (!event) continue;
      if (const int idx = SteppedTarget(event); idx >= 0 && last[idx] != i) continue;
      const std::uint32_t at = std::min(event->time, frames);
      if (at > pos) {
        RenderPiece(process, pos, at - pos);
        pos = at;
      }
      ApplyEvent(event);
    }
  }
  if (pos < frames) RenderPiece(process, pos, frames - pos);
  SilenceExtraOutputs(process);
  for (std::uint32_t p = 0; process.audioOutputs && p < process.audioOutputsCount; ++p) {
    process.audioOutputs[p].constantMask = 0;
  }
  PushQueued(process.outEvents);
}

namespace {

// Channel c of a host's buffer from frame start on, as the buffer's sample type, or nullptr
// where the buffer is missing, short of the channel or of that type.
template <typename Sample>
Sample* Channel(const clap::AudioBuffer* buffer, std::size_t c, std::uint32_t start) {
  if (!buffer || c >= buffer->channelCount) return nullptr;
  Sample** channels = nullptr;
  if constexpr (std::is_same_v<Sample, double>) {
    channels = buffer->data64;
  } else {
    channels = buffer->data64 ? nullptr : buffer->data32;
  }
  return channels && channels[c] ? channels[c] + start : nullptr;
}

template <typename Sample>
void Silence(const clap::AudioBuffer& buffer, std::size_t from, std::uint32_t frames) {
  for (std::size_t c = from; c < buffer.channelCount; ++c) {
    if (Sample* dest = Channel<Sample>(&buffer, c, 0)) std::fill(dest, dest + frames, Sample{0});
  }
}

}  // namespace

void IPlugClap::RenderPiece(const clap::Process& process, std::uint32_t start,
                            std::uint32_t count) {
  // The main ports only: the input port's channels (those the host left out read silence), the
  // output's (those left out are dropped).
  const clap::AudioBuffer* inBuf =
      process.audioInputs && process.audioInputsCount > 0 ? &process.audioInputs[0] : nullptr;
  const clap::AudioBuffer* outBuf =
      process.audioOutputs && process.audioOutputsCount > 0 ? &process.audioOutputs[0] : nullptr;
  const auto nIn = static_cast<std::size_t>(mNIn);
  const auto input = [&](auto sample) {
    using Sample = decltype(sample);
    return [=](std::size_t c) -> const Sample* {
      return c < nIn ? Channel<Sample>(inBuf, c, start) : nullptr;
    };
  };
  const auto run = [&](auto sample) {
    using Sample = decltype(sample);
    const auto output = [=](std::size_t c) { return Channel<Sample>(outBuf, c, start); };
    if (inBuf && inBuf->data64) {
      mEdge.Process<Sample>(mPlug, count, input(double{}), output);
    } else {
      mEdge.Process<Sample>(mPlug, count, input(float{}), output);
    }
  };
  if (outBuf && outBuf->data64) {
    run(double{});
  } else {
    run(float{});
  }
}

void IPlugClap::SilenceExtraOutputs(const clap::Process& process) const {
  for (std::uint32_t p = 0; process.audioOutputs && p < process.audioOutputsCount; ++p) {
    const clap::AudioBuffer& buffer = process.audioOutputs[p];
    const std::size_t from = p == 0 ? static_cast<std::size_t>(mNOut) : 0;
    if (buffer.data64) {
      Silence<double>(buffer, from, process.framesCount);
    } else {
      Silence<float>(buffer, from, process.framesCount);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// State: the program block.

bool CLAP_CALL IPlugClap::Save(const clap::Plugin* plugin, const clap::OStream* stream) {
  IPlugClap* self = Self(plugin);
  if (!self || !stream || !stream->write) return false;
  Lock lock(self->mPlug.Mutex());
  self->CheckMainThread("state.save");
  const std::uint8_t* data = nullptr;
  const int size = self->mPlug.GetStateBlock(false, &data);
  if (size <= 0) return false;
  // The host may take fewer bytes than offered: the rest goes in further writes.
  for (int done = 0; done < size;) {
    const std::int64_t n =
        stream->write(stream, data + done, static_cast<std::uint64_t>(size - done));
    if (n <= 0 || n > size - done) return false;
    done += static_cast<int>(n);
  }
  return true;
}

bool CLAP_CALL IPlugClap::Load(const clap::Plugin* plugin, const clap::IStream* stream) {
  IPlugClap* self = Self(plugin);
  if (!self || !stream || !stream->read) return false;
  self->CheckMainThread("state.load");
  // Read to the end, in whatever pieces the host gives; more than a state holds is foreign.
  std::uint8_t block[kMaxStateBytes];
  int size = 0;
  for (;;) {
    std::uint8_t* at = block + size;
    const std::uint64_t room = sizeof block - static_cast<std::size_t>(size);
    // (One byte past a full buffer tells a longer stream from one that fits exactly.)
    std::uint8_t spill = 0;
    const std::int64_t n =
        room > 0 ? stream->read(stream, at, room) : stream->read(stream, &spill, 1);
    if (n == 0) break;
    if (n < 0 || room == 0 || static_cast<std::uint64_t>(n) > room) return false;
    size += static_cast<int>(n);
  }
  Lock lock(self->mPlug.Mutex());
  // Only a block as this plug-in writes one: its size, and the header every block of this
  // version begins with (the block reader alone would also take a bare value list, and apply
  // the values of a short block up to its cut). Anything else changes nothing.
  const std::uint8_t* own = nullptr;
  const int ownSize = self->mPlug.GetStateBlock(false, &own);
  if (ownSize <= 0 || size != ownSize || ownSize < kStateHeaderBytes ||
      std::memcmp(block, own, kStateHeaderBytes) != 0) {
    return false;
  }
  return self->mPlug.SetStateBlock(false, block, size);
}

// ---------------------------------------------------------------------------------------------
// Latency, tail, render.

std::uint32_t CLAP_CALL IPlugClap::Latency(const clap::Plugin* plugin) {
  IPlugClap* self = Self(plugin);
  return self ? static_cast<std::uint32_t>(std::max(self->mPlug.GetLatency(), 0)) : 0;
}

std::uint32_t CLAP_CALL IPlugClap::Tail(const clap::Plugin* plugin) {
  (void)plugin;
  // As the VST 3 adapter answers: no tail for the host to play on for.
  return 0;
}

bool CLAP_CALL IPlugClap::HardRealtime(const clap::Plugin* plugin) {
  (void)plugin;
  return false;
}

bool CLAP_CALL IPlugClap::SetRenderMode(const clap::Plugin* plugin, std::int32_t mode) {
  // Offline rendering runs the same path: both modes are taken, an unknown one is not.
  return Self(plugin) && (mode == clap::kRenderRealtime || mode == clap::kRenderOffline);
}
