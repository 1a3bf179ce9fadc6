#include "IPlugLV2.h"

#include <lv2/atom/util.h>
#include <lv2/core/lv2_util.h>
#include <lv2/log/log.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace {

IPlugLV2* Instance(LV2_Handle handle) { return static_cast<IPlugLV2*>(handle); }

// The same float, bit for bit (NaN included), so a port that keeps a NaN counts as unchanged.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const LV2_State_Interface kStateInterface = {
    [](LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
       const LV2_Feature* const*) {
      return instance ? Instance(instance)->Save(store, handle) : LV2_STATE_ERR_UNKNOWN;
    },
    [](LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
       const LV2_Feature* const*) {
      return instance ? Instance(instance)->Restore(retrieve, handle) : LV2_STATE_ERR_UNKNOWN;
    },
};

}  // namespace

IPlugLV2::IPlugLV2(IPlugBase& plug, int nIn, int nOut, const char* pluginUri)
    : mPlug(plug),
      mNIn(std::max(nIn, 0)),
      mNOut(std::max(nOut, 0)),
      mUri(pluginUri ? pluginUri : ""),
      mAudio(static_cast<std::size_t>(mNIn + mNOut), nullptr),
      mControl(static_cast<std::size_t>(plug.NParams()), nullptr),
      mLastControl(static_cast<std::size_t>(plug.NParams()), 0.0f),
      mEdge(plug.NInChannels(), plug.NOutChannels()) {
  mEdge.Resize(kMaxScratchFrames, kMaxScratchFrames);
  if (mEdge.Frames() != kMaxScratchFrames) throw std::bad_alloc();
}

IPlugLV2::~IPlugLV2() = default;

LV2_Handle IPlugLV2::Instantiated(IPlugLV2* instance, double rate,
                                  const LV2_Feature* const* features) {
  if (!instance) return nullptr;
  const auto* map = static_cast<LV2_URID_Map*>(lv2_features_data(features, LV2_URID__map));
  IPlugBase& plug = instance->mPlug;
  plug.SetBusInputs(std::max(instance->mNIn, 1));
  // No rate at all (as the VST 2.4 adapter refuses it). A rate outside the plug-in's range is
  // taken: the plug-in passes its input through there, and the host's log hears why.
  if (!IPlugBase::IsSampleRate(rate)) {
    delete instance;
    return nullptr;
  }
  if (!plug.IsSampleRateSupported(rate)) {
    const auto* log = static_cast<LV2_Log_Log*>(lv2_features_data(features, LV2_LOG__log));
    if (log && log->printf && map && map->map) {
      log->printf(log->handle, map->map(map->handle, LV2_LOG__Warning),
                  "%s does not run at %.0f Hz: its input passes through untouched\n",
                  plug.GetEffectName(), rate);
    }
  }
  std::lock_guard<std::recursive_mutex> lock(plug.Mutex());
  // Without the host's URID map (hosts such as lv2apply give none) the audio and the control
  // ports work; the latch messages and the saved state need the map and stay unused.
  if (map && map->map) {
    instance->mUrids.Map(map, instance->mUri);
    lv2_atom_forge_init(&instance->mForge, const_cast<LV2_URID_Map*>(map));
  }
  // As a VST host starts an instance: the rate first, then the open that applies every
  // parameter in index order.
  instance->SetRate(rate);
  for (int i = 0; i < plug.NParams(); ++i) plug.OnParamChange(i);
  for (int i = 0; i < plug.NParams(); ++i) {
    instance->mLastControl[static_cast<std::size_t>(i)] =
        static_cast<float>(plug.GetParam(i)->Value());
  }
  return instance;
}

void IPlugLV2::ConnectPort(LV2_Handle handle, uint32_t port, void* data) {
  IPlugLV2* self = Instance(handle);
  if (!self || port >= static_cast<uint32_t>(self->NPorts())) return;
  const int p = static_cast<int>(port);
  if (p > self->LatencyPort()) {
    self->mAudio[static_cast<std::size_t>(p - self->LatencyPort())] = static_cast<float*>(data);
  } else if (p < self->FirstParamPort()) {
    // The first input, then the outputs after every input.
    const int slot = p < self->LeadingInputs() ? p : self->mNIn + p - self->LeadingInputs();
    self->mAudio[static_cast<std::size_t>(slot)] = static_cast<float*>(data);
  } else if (p < self->ControlPort()) {
    self->mControl[static_cast<std::size_t>(p - self->FirstParamPort())] =
        static_cast<const float*>(data);
  } else if (p == self->ControlPort()) {
    self->mControlIn = static_cast<const LV2_Atom_Sequence*>(data);
  } else if (p == self->NotifyPort()) {
    self->mNotifyOut = static_cast<LV2_Atom_Sequence*>(data);
  } else {
    self->mLatencyOut = static_cast<float*>(data);
  }
}

void IPlugLV2::Activate(LV2_Handle handle) {
  // The host resets the instance: no audio from before rings on.
  if (IPlugLV2* self = Instance(handle)) {
    std::lock_guard<std::recursive_mutex> lock(self->mPlug.Mutex());
    self->mPlug.OnActivate();
  }
}

void IPlugLV2::Deactivate(LV2_Handle handle) {
  // Like a VST suspend.
  if (IPlugLV2* self = Instance(handle)) {
    std::lock_guard<std::recursive_mutex> lock(self->mPlug.Mutex());
    self->mPlug.Reset();
  }
}

void IPlugLV2::Cleanup(LV2_Handle handle) {
  IPlugLV2* self = Instance(handle);
  if (!self) return;
  // Wait for a call still running on another thread; the lock goes with the instance.
  { std::lock_guard<std::recursive_mutex> lock(self->mPlug.Mutex()); }
  delete self;
}

const void* IPlugLV2::ExtensionData(const char* uri) {
  return uri && !std::strcmp(uri, LV2_STATE__interface) ? &kStateInterface : nullptr;
}

void IPlugLV2::Run(LV2_Handle handle, uint32_t nFrames) {
  IPlugLV2* self = Instance(handle);
  if (!self) return;
  // The audio thread: no lock; the control ports' changes apply inside the block.
  const IPlugBase::AudioScope audio(self->mPlug);
  self->ApplyControlPorts();
  self->ReadMessages();
  self->Process(nFrames);
  self->WriteNotify();
  if (self->mLatencyOut) *self->mLatencyOut = static_cast<float>(self->mPlug.GetLatency());
}

void IPlugLV2::ApplyControlPorts() {
  for (int i = 0; i < mPlug.NParams(); ++i) {
    const float* port = mControl[static_cast<std::size_t>(i)];
    if (!port) continue;
    const float value = *port;
    float& last = mLastControl[static_cast<std::size_t>(i)];
    if (SameBits(value, last)) continue;
    last = value;
    // NaN counts as the minimum, as a VST host's NaN or a text that is no number does.
    IParam* param = mPlug.GetParam(i);
    param->Set(std::isnan(value) ? param->GetMin() : static_cast<double>(value));
    mPlug.OnParamChange(i);
  }
}

void IPlugLV2::ReadMessages() {
  if (!mControlIn || mControlIn->atom.size < sizeof(LV2_Atom_Sequence_Body)) return;
  const auto* body = reinterpret_cast<const uint8_t*>(&mControlIn->body);
  const uint8_t* end = body + mControlIn->atom.size;
  LV2_ATOM_SEQUENCE_FOREACH(mControlIn, ev) {
    const auto* at = reinterpret_cast<const uint8_t*>(ev);
    // An event whose header or body would run past the sequence ends the reading.
    if (at + sizeof(LV2_Atom_Event) > end || at + sizeof(LV2_Atom_Event) + ev->body.size > end) {
      break;
    }
    bool latched = false;
    switch (lv2msg::Read(mUrids, &ev->body, &latched)) {
      case lv2msg::Kind::kLatch:
        if (latched != Latched()) SetLatched(latched);
        mReportPending = true;
        break;
      case lv2msg::Kind::kQuery:
        mReportPending = true;
        break;
      case lv2msg::Kind::kNone:
        break;
    }
  }
}

void IPlugLV2::WriteNotify() {
  if (!mNotifyOut || mUrids.atomObject == 0) return;
  // The host gave the buffer's capacity as the sequence's size.
  const uint32_t capacity = mNotifyOut->atom.size;
  lv2_atom_forge_set_buffer(&mForge, reinterpret_cast<uint8_t*>(mNotifyOut),
                            sizeof(LV2_Atom) + capacity);
  LV2_Atom_Forge_Frame frame;
  if (!lv2_atom_forge_sequence_head(&mForge, &frame, 0)) return;
  const bool latched = Latched();
  bool cut = false;
  if (mReportPending || latched != mReported) {
    if (lv2_atom_forge_frame_time(&mForge, 0) && lv2msg::WriteLatch(&mForge, mUrids, latched)) {
      mReportPending = false;
      mReported = latched;
    } else {
      cut = true;
    }
  }
  lv2_atom_forge_pop(&mForge, &frame);
  // The forge counts every part it wrote into the sequence, also those of an event it could not
  // finish: a host would read the rest past its buffer. The sequence stays empty instead and
  // the report waits for a run with room for it.
  if (cut) mNotifyOut->atom.size = sizeof(LV2_Atom_Sequence_Body);
}

void IPlugLV2::Process(uint32_t nFrames) {
  const auto nIn = static_cast<std::size_t>(mNIn);
  const auto nOut = static_cast<std::size_t>(mNOut);
  mEdge.Process<float>(
      mPlug, nFrames, [&](std::size_t c) -> const float* { return c < nIn ? mAudio[c] : nullptr; },
      [&](std::size_t c) -> float* { return c < nOut ? mAudio[nIn + c] : nullptr; });
}

LV2_State_Status IPlugLV2::Save(LV2_State_Store_Function store, LV2_State_Handle handle) {
  if (!store) return LV2_STATE_ERR_UNKNOWN;
  if (mUrids.stateVersion == 0) return LV2_STATE_ERR_NO_FEATURE;
  std::lock_guard<std::recursive_mutex> lock(mPlug.Mutex());
  const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  const int32_t version = kStateVersion;
  const int32_t latched = Latched() ? 1 : 0;
  const char* name = mPlug.GetPresetName(mPlug.GetCurrentPresetIdx());
  LV2_State_Status status =
      store(handle, mUrids.stateVersion, &version, sizeof version, mUrids.atomInt, flags);
  if (status == LV2_STATE_SUCCESS) {
    status = store(handle, mUrids.stateLatch, &latched, sizeof latched, mUrids.atomBool, flags);
  }
  if (status == LV2_STATE_SUCCESS) {
    status = store(handle, mUrids.stateProgramName, name, std::strlen(name) + 1, mUrids.atomString,
                   flags);
  }
  return status;
}

LV2_State_Status IPlugLV2::Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
  if (!retrieve) return LV2_STATE_ERR_UNKNOWN;
  if (mUrids.stateVersion == 0) return LV2_STATE_ERR_NO_FEATURE;
  std::size_t size = 0;
  uint32_t type = 0;
  uint32_t flags = 0;
  // Everything is read and checked before anything changes.
  const void* version = retrieve(handle, mUrids.stateVersion, &size, &type, &flags);
  if (!version) return LV2_STATE_ERR_NO_PROPERTY;
  if (type != mUrids.atomInt || size != sizeof(int32_t)) return LV2_STATE_ERR_BAD_TYPE;
  int32_t v = 0;
  std::memcpy(&v, version, sizeof v);
  if (v != kStateVersion) return LV2_STATE_ERR_UNKNOWN;

  const void* latch = retrieve(handle, mUrids.stateLatch, &size, &type, &flags);
  if (!latch) return LV2_STATE_ERR_NO_PROPERTY;
  if (type != mUrids.atomBool || size != sizeof(int32_t)) return LV2_STATE_ERR_BAD_TYPE;
  int32_t latched = 0;
  std::memcpy(&latched, latch, sizeof latched);

  const void* name = retrieve(handle, mUrids.stateProgramName, &size, &type, &flags);
  if (!name) return LV2_STATE_ERR_NO_PROPERTY;
  if (type != mUrids.atomString) return LV2_STATE_ERR_BAD_TYPE;
  // The string is read by its size: some hosts count its terminator and some do not (Carla
  // hands the name back without it). The first NUL inside the size ends the name.
  const auto* text = static_cast<const char*>(name);
  const std::size_t length = strnlen(text, size);

  std::lock_guard<std::recursive_mutex> lock(mPlug.Mutex());
  mPlug.SetPresetName(mPlug.GetCurrentPresetIdx(), text, length);
  if ((latched != 0) != Latched()) SetLatched(latched != 0);
  mReportPending = true;
  return LV2_STATE_SUCCESS;
}
