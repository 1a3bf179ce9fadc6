#include "IPlugVST.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "IEditorWindow.h"

namespace {

using vst::int32;

// Vendor-specific calls of the "hasCockosExtensions" family, and their answers.
constexpr auto kCockosAnswer = static_cast<intptr_t>(0xbeef0000u);  // negative on 32 bits
constexpr intptr_t kCockosReply = 0xbeef;
constexpr int32 kVendorParamDisplay = vst::effGetParamDisplay;  // value: param, opt: normalised
constexpr int32 kVendorParamUsesIntStep = 8;                    // value: param

// Copies text into a host buffer of at least capacity bytes: at most capacity - 1 characters,
// always terminated.
void CopyToHost(void* ptr, const char* text, int capacity) {
  auto* dest = static_cast<char*>(ptr);
  std::size_t n = text ? std::strlen(text) : 0;
  n = std::min(n, static_cast<std::size_t>(capacity - 1));
  if (n) std::memcpy(dest, text, n);
  dest[n] = '\0';
}

// An identity string into the host's buffer: 1 when the host gave one.
intptr_t AnswerText(void* ptr, const char* text, int capacity) {
  if (!ptr) return 0;
  CopyToHost(ptr, text, capacity);
  return 1;
}

IPlugVST* Instance(vst::AEffect* effect) {
  return effect ? static_cast<IPlugVST*>(effect->object) : nullptr;
}

// A parameter index carried in a pointer-sized argument.
int ParamIndexFrom(intptr_t value) {
  return value >= 0 && value <= std::numeric_limits<int>::max() ? static_cast<int>(value) : -1;
}

void FillStereo(vst::VstSpeakerArrangement& arrangement) {
  arrangement = vst::VstSpeakerArrangement{};
  arrangement.type = vst::kSpeakerArrStereo;
  arrangement.numChannels = 2;
}

}  // namespace

IPlugVST::IPlugVST(vst::HostCallback host, std::unique_ptr<IPlugBase> plug)
    : mPlug(std::move(plug)),
      mHost(host),
      mInputConnected(static_cast<std::size_t>(mPlug->NInChannels())),
      mOutputConnected(static_cast<std::size_t>(mPlug->NOutChannels())),
      mEdge(mPlug->NInChannels(), mPlug->NOutChannels()) {
  for (std::atomic<bool>& connected : mInputConnected) connected.store(true);
  for (std::atomic<bool>& connected : mOutputConnected) connected.store(true);
  mAEffect.magic = vst::kEffectMagic;
  mAEffect.dispatcher = &VSTDispatcher;
  mAEffect.process = &VSTProcess;
  mAEffect.setParameter = &VSTSetParameter;
  mAEffect.getParameter = &VSTGetParameter;
  mAEffect.numPrograms = std::max(mPlug->NPresetsRequested(), 1);
  mAEffect.numParams = mPlug->NParams();
  mAEffect.numInputs = mPlug->NInChannels();
  mAEffect.numOutputs = mPlug->NOutChannels();
  mAEffect.flags = vst::effFlagsCanReplacing | vst::effFlagsCanDoubleReplacing;
  if (mPlug->HasMonoInput()) mAEffect.flags |= vst::effFlagsCanMono;
  if (mPlug->DoesChunks()) mAEffect.flags |= vst::effFlagsProgramChunks;
  if (mPlug->IsInstrument()) mAEffect.flags |= vst::effFlagsIsSynth;
  if (mPlug->HasEditor()) mAEffect.flags |= vst::effFlagsHasEditor;
  mAEffect.initialDelay = mPlug->GetLatency();
  mAEffect.ioRatio = 1.0f;
  mAEffect.object = this;
  mAEffect.uniqueID = mPlug->GetUniqueID();
  mAEffect.version = mPlug->GetEffectVersionDecimal();
  mAEffect.processReplacing = &VSTProcess;
  mAEffect.processDoubleReplacing = &VSTProcessDouble;
  FillStereo(mInputArrangement);
  FillStereo(mOutputArrangement);
  SetEditRect(mPlug->EditorWidth(), mPlug->EditorHeight());
  mEdge.Resize(mPlug->GetBlockSize(), kMaxScratchFrames);
  mPlug->SetEditListener(this);
}

IPlugVST::~IPlugVST() {
  // Edits made while the panel closes no longer reach this adapter's host.
  mPlug->SetEditListener(nullptr);
  mPlug.reset();
}

vst::AEffect* IPlugVST::Open(vst::HostCallback host, std::unique_ptr<IPlugBase> plug) {
  if (!plug) return nullptr;
  IPlugVST* adapter = nullptr;
  try {
    adapter = new IPlugVST(host, std::move(plug));
  } catch (...) {
    return nullptr;
  }
  vst::AEffect* effect = adapter->GetAEffect();
  if (effect->numPrograms < 1) effect->numPrograms = 1;
  return effect;
}

intptr_t IPlugVST::CallHost(int32 opcode, int32 index, intptr_t value, void* ptr, float opt) {
  return mHost ? mHost(&mAEffect, opcode, index, value, ptr, opt) : 0;
}

void IPlugVST::ParamEdited(int idx, double normalizedValue) {
  CallHost(vst::audioMasterAutomate, idx, 0, nullptr, static_cast<float>(normalizedValue));
}

void IPlugVST::EditBegun(int idx) { CallHost(vst::audioMasterBeginEdit, idx); }

void IPlugVST::EditEnded(int idx) { CallHost(vst::audioMasterEndEdit, idx); }

IEditorWindow* IPlugVST::OpenPanel() {
  IEditorWindow* gui = mPlug->OpenGraphics();
  if (gui && gui != mListenedPanel) {
    mListenedPanel = gui;
    gui->SetScaleListener([this](int w, int h) {
      SetEditRect(w, h);
      CallHost(vst::audioMasterSizeWindow, w, h);
    });
  }
  return gui;
}

void IPlugVST::SetEditRect(int width, int height) {
  mEditRect.bottom = static_cast<vst::int16>(height);
  mEditRect.right = static_cast<vst::int16>(width);
}

void IPlugVST::OpenHost() {
  char product[kVendorStringBytes * 4] = {};
  CallHost(vst::audioMasterGetProductString, 0, 0, product);
  product[sizeof product - 1] = '\0';
  CopyToHost(mHostProduct, product, sizeof mHostProduct);
  mHostVersion = CallHost(vst::audioMasterGetVendorVersion);
  mPlug->OnParamReset();
}

void IPlugVST::SetParameterFromHost(int idx, double normalizedValue, bool locked) {
  IParam* param = mPlug->GetParam(idx);
  if (!param) return;
  // Below 0 (or NaN) counts as 0; the controls never see a position outside [0, 1].
  if (!(normalizedValue > 0.0)) normalizedValue = 0.0;
  if (IEditorWindow* gui = mPlug->GetGUI()) {
    gui->SetParameterFromPlug(idx, std::min(normalizedValue, 1.0));
  }
  param->SetNormalized(normalizedValue);
  if (locked) {
    mPlug->OnParamChange(idx);
  } else {
    mPlug->OnParamChangeUnlocked(idx);
  }
}

// ---------------------------------------------------------------------------------------------
// Entry functions. Each takes the instance lock for its whole run, but the editor's opcodes,
// which take the editor lock, and the process calls, which take none.

namespace {

bool IsEditorOpcode(vst::int32 opcode) {
  return opcode == vst::effEditGetRect || opcode == vst::effEditOpen ||
         opcode == vst::effEditClose || opcode == vst::effEditIdle;
}

}  // namespace

intptr_t VST_CALL IPlugVST::VSTDispatcher(vst::AEffect* effect, int32 opcode, int32 index,
                                          intptr_t value, void* ptr, float opt) {
  IPlugVST* plug = Instance(effect);
  if (!plug) return 0;
  if (opcode == vst::effClose) {
    // Wait for a call still running on another thread, then let go: the lock goes with the
    // instance.
    {
      std::lock_guard<std::mutex> editor(plug->mEditorMutex);
      std::lock_guard<std::recursive_mutex> lock(plug->mPlug->Mutex());
    }
    delete plug;
    return 1;
  }
  try {
    if (IsEditorOpcode(opcode)) {
      std::lock_guard<std::mutex> lock(plug->mEditorMutex);
      return plug->Dispatch(opcode, index, value, ptr, opt);
    }
    std::lock_guard<std::recursive_mutex> lock(plug->mPlug->Mutex());
    return plug->Dispatch(opcode, index, value, ptr, opt);
  } catch (...) {
    // Nothing may unwind into the host.
    return 0;
  }
}

void VST_CALL IPlugVST::VSTProcess(vst::AEffect* effect, float** inputs, float** outputs,
                                   int32 nFrames) {
  if (IPlugVST* plug = Instance(effect)) plug->ProcessBlock(inputs, outputs, nFrames);
}

void VST_CALL IPlugVST::VSTProcessDouble(vst::AEffect* effect, double** inputs, double** outputs,
                                         int32 nFrames) {
  if (IPlugVST* plug = Instance(effect)) plug->ProcessBlock(inputs, outputs, nFrames);
}

void VST_CALL IPlugVST::VSTSetParameter(vst::AEffect* effect, int32 idx, float value) {
  IPlugVST* plug = Instance(effect);
  if (!plug) return;
  // Hosts call this from their audio thread too, between its blocks, for automation: it never
  // waits for another thread's call on the instance (a state load, the panel). While one holds
  // the lock, the value goes to the instance's audio side without it.
  std::unique_lock<std::recursive_mutex> lock(plug->mPlug->Mutex(), std::try_to_lock);
  plug->SetParameterFromHost(idx, value, lock.owns_lock());
}

float VST_CALL IPlugVST::VSTGetParameter(vst::AEffect* effect, int32 idx) {
  IPlugVST* plug = Instance(effect);
  if (!plug) return 0.0f;
  // (A parameter's value is one atomic: no lock, as for setParameter.)
  const IParam* param = plug->mPlug->GetParam(idx);
  return param ? static_cast<float>(param->GetNormalized()) : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Audio. Host buffers of either precision reach the plug-in through the audio edge, in pieces
// of at most the announced block size. Unconnected (or null) inputs read silence, output
// written to unconnected ones is dropped. Nothing here allocates.

template <typename Sample>
void IPlugVST::ProcessBlock(Sample** inputs, Sample** outputs, int nFrames) {
  if (!inputs || !outputs || nFrames <= 0) return;
  const IPlugBase::AudioScope audio(*mPlug);
  mEdge.Process<Sample>(
      *mPlug, static_cast<std::size_t>(nFrames),
      [&](std::size_t c) -> const Sample* { return mInputConnected[c] ? inputs[c] : nullptr; },
      [&](std::size_t c) -> Sample* { return mOutputConnected[c] ? outputs[c] : nullptr; });
}

template void IPlugVST::ProcessBlock<float>(float**, float**, int);
template void IPlugVST::ProcessBlock<double>(double**, double**, int);

// ---------------------------------------------------------------------------------------------
// Dispatcher.

intptr_t IPlugVST::Dispatch(int32 opcode, int32 index, intptr_t value, void* ptr, float opt) {
  switch (opcode) {
    case vst::effOpen:
      OpenHost();
      return 0;

    case vst::effSetProgram:
    case vst::effGetProgram:
    case vst::effSetProgramName:
    case vst::effGetProgramName:
    case vst::effGetProgramNameIndexed:
    case vst::effGetChunk:
    case vst::effSetChunk:
      return DispatchProgram(opcode, index, value, ptr);

    case vst::effGetParamLabel:
    case vst::effGetParamDisplay:
    case vst::effGetParamName:
    case vst::effString2Parameter:
      return DispatchParam(opcode, index, ptr);

    case vst::effCanBeAutomated:
      return 1;

    case vst::effSetSampleRate:
      return mPlug->SetRateFromHost(opt) ? 1 : 0;

    case vst::effSetBlockSize:
      if (value <= 0) return 0;
      mPlug->SetBlockSize(
          static_cast<int>(std::min<intptr_t>(value, std::numeric_limits<int>::max())));
      mEdge.Resize(mPlug->GetBlockSize(), kMaxScratchFrames);
      mPlug->Reset();
      return 1;

    case vst::effMainsChanged:
      // A resume after a suspend starts from rest, as another format's activation does: a host
      // that runs two renders on one instance (a preview, then the render itself) hears no
      // tail of the first in the second.
      if (value == 0) {
        mSuspended = true;
        mPlug->Reset();
      } else if (mSuspended) {
        mSuspended = false;
        mPlug->OnActivate();
      }
      return 1;

    case vst::effEditGetRect: {
      if (!ptr || !mPlug->HasEditor()) return 0;
      // The window's size at the scale it opens at: a host asks for it to open the editor, so
      // the panel is built here.
      if (IEditorWindow* gui = OpenPanel()) {
        gui->SettleScale();
        SetEditRect(gui->WindowWidth(), gui->WindowHeight());
      }
      *static_cast<vst::ERect**>(ptr) = &mEditRect;
      return 1;
    }
    case vst::effEditOpen: {
      IEditorWindow* gui = OpenPanel();
      return gui && gui->OpenWindow(ptr, nullptr) ? 1 : 0;
    }
    case vst::effEditClose: {
      IEditorWindow* gui = mPlug->GetGUI();
      if (!gui) return 0;
      gui->CloseWindow();
      return 1;
    }
    case vst::effEditIdle: {
      IEditorWindow* gui = mPlug->GetGUI();
      if (!gui || !gui->WindowIsOpen()) return 0;
      gui->Idle();
      return 1;
    }

    case vst::effIdentify:
      return vst::FourCC('N', 'v', 'E', 'f');

    case vst::effGetInputProperties:
    case vst::effGetOutputProperties:
      return PinProperties(opcode == vst::effGetInputProperties, index, ptr);

    case vst::effGetPlugCategory:
      return vst::kPlugCategEffect;

    case vst::effSetSpeakerArrangement: {
      const auto* in = reinterpret_cast<const vst::VstSpeakerArrangement*>(value);
      const auto* out = static_cast<const vst::VstSpeakerArrangement*>(ptr);
      if (!in || !out) return 0;
      for (std::size_t c = 0; c < mInputConnected.size(); ++c) {
        mInputConnected[c] = static_cast<int32>(c) < in->numChannels;
      }
      for (std::size_t c = 0; c < mOutputConnected.size(); ++c) {
        mOutputConnected[c] = static_cast<int32>(c) < out->numChannels;
      }
      return 1;
    }
    case vst::effGetSpeakerArrangement: {
      auto** in = reinterpret_cast<vst::VstSpeakerArrangement**>(value);
      auto** out = static_cast<vst::VstSpeakerArrangement**>(ptr);
      if (!in || !out) return 0;
      *in = &mInputArrangement;
      *out = &mOutputArrangement;
      return 1;
    }

    case vst::effGetEffectName:
      return AnswerText(ptr, mPlug->GetEffectName(), kEffectNameBytes);
    case vst::effGetVendorString:
      return AnswerText(ptr, mPlug->GetMfrName(), kVendorStringBytes);
    case vst::effGetProductString:
      return AnswerText(ptr, mPlug->GetProductName(), kVendorStringBytes);

    case vst::effVendorSpecific:
      return DispatchVendorSpecific(index, value, ptr, opt);

    case vst::effCanDo: {
      const char* question = static_cast<const char*>(ptr);
      if (!question) return 0;
      if (!std::strcmp(question, "receiveVstTimeInfo")) return 1;
      if (!std::strcmp(question, "hasCockosExtensions") ||
          !std::strcmp(question, "hasCockosViewAsConfig")) {
        return kCockosAnswer;
      }
      return 0;  // MIDI questions included: the instance takes and sends no events
    }

    case vst::effGetVstVersion:
      return vst::kVstVersion;

    case vst::effSetProcessPrecision:
      return value == 0 || value == 1 ? 1 : 0;

    default:
      // effGetVendorVersion, effGetTailSize, effSetBypass, effProcessEvents,
      // effGetParameterProperties, effStartProcess, effStopProcess and unknown opcodes.
      return 0;
  }
}

intptr_t IPlugVST::DispatchParam(int32 opcode, int32 index, void* ptr) {
  IParam* param = mPlug->GetParam(index);
  if (!param) return 0;
  switch (opcode) {
    case vst::effGetParamName:
      if (ptr) CopyToHost(ptr, param->GetName(), kParamStringBytes);
      return 0;
    case vst::effGetParamLabel:
      if (ptr) CopyToHost(ptr, param->LabelForHost(), kParamStringBytes);
      return 0;
    case vst::effGetParamDisplay:
      if (ptr) CopyToHost(ptr, param->DisplayString().c_str(), kParamStringBytes);
      return 0;
    case vst::effString2Parameter: {
      const char* text = static_cast<const char*>(ptr);
      if (!text) return 1;
      double v = 0.0;
      if (!param->TextToValue(text, &v)) return 0;
      param->Set(v);
      mPlug->SetControlsFromParam(index);
      mPlug->OnParamChange(index);
      return 1;
    }
    default:
      return 0;
  }
}

intptr_t IPlugVST::DispatchProgram(int32 opcode, int32 index, intptr_t value, void* ptr) {
  switch (opcode) {
    case vst::effGetProgram:
      return mPlug->GetCurrentPresetIdx();
    case vst::effSetProgram:
      mPlug->ModifyCurrentPreset();
      if (value >= 0 && value < mPlug->NPresets()) mPlug->RestorePreset(static_cast<int>(value));
      return 0;
    case vst::effSetProgramName:
      if (ptr) mPlug->ModifyCurrentPreset(static_cast<const char*>(ptr));
      return 0;
    case vst::effGetProgramName:
      if (ptr)
        CopyToHost(ptr, mPlug->GetPresetName(mPlug->GetCurrentPresetIdx()), kProgramNameBytes);
      return 0;
    case vst::effGetProgramNameIndexed: {
      if (!ptr) return 0;
      const char* name = mPlug->GetPresetName(index);
      CopyToHost(ptr, name, kProgramNameBytes);
      return *name ? 1 : 0;
    }
    case vst::effGetChunk: {
      if (!ptr) return 0;
      const std::uint8_t* data = nullptr;
      const int size = mPlug->GetStateBlock(index == 0, &data);
      if (size > 0) *static_cast<void**>(ptr) = const_cast<std::uint8_t*>(data);
      return size;
    }
    case vst::effSetChunk:
      if (!ptr || value < 0 || value > std::numeric_limits<int>::max()) return 0;
      return mPlug->SetStateBlock(index == 0, ptr, static_cast<int>(value)) ? 1 : 0;
    default:
      return 0;
  }
}

intptr_t IPlugVST::DispatchVendorSpecific(int32 index, intptr_t value, void* ptr, float opt) {
  const IParam* param = mPlug->GetParam(ParamIndexFrom(value));
  switch (index) {
    case kVendorParamDisplay:
      if (!ptr) return 0;
      if (param) {
        CopyToHost(ptr, param->DisplayString(param->PlainAt(opt)).c_str(), kParamStringBytes);
      }
      return kCockosReply;
    case kVendorParamUsesIntStep:
      return param && (param->Type() == IParam::kTypeBool || param->Type() == IParam::kTypeInt)
                 ? kCockosReply
                 : 0;
    default:
      return 0;
  }
}

intptr_t IPlugVST::PinProperties(bool input, int32 index, void* ptr) const {
  const int32 pins = input ? mPlug->NInChannels() : mPlug->NOutChannels();
  if (!ptr || index < 0 || index >= pins) return 0;
  auto* props = static_cast<vst::VstPinProperties*>(ptr);
  *props = vst::VstPinProperties{};
  std::snprintf(props->label, sizeof props->label, "%s %d", input ? "Input" : "Output",
                static_cast<int>(index) + 1);
  props->flags = vst::kVstPinIsActive;
  // Pins pair up as stereo from the first of each pair.
  if (index % 2 == 0 && index + 1 < pins) props->flags |= vst::kVstPinIsStereo;
  return 1;
}
