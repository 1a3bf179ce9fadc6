// The VST 2.4 adapter: holds an instance of the core, fills the host's effect record and turns
// the host's calls (dispatcher opcodes, parameter get and set, the process calls) into calls on
// the instance; the instance's own edits reach the host as its automation calls.
//
// Threads: the host calls from its audio, user-interface and automation threads. The process
// calls run inside the instance's AudioScope and take no lock. The editor's opcodes (its size,
// open, close and idle) hold only the adapter's editor lock: building the panel and idling it
// never hold up another thread's call on the instance. Every other entry function holds the
// instance's recursive lock for its whole run, but setParameter and getParameter, which hosts
// call from their audio thread too: setParameter only tries the lock and, when another thread
// holds it, hands the value to the instance's audio side without it. effClose releases the
// lock before the adapter and its instance are destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "AudioEdge.h"
#include "IPlugBase.h"
#include "VstAbi.h"

class IPlugVST final : private IEditListener {
 public:
  // Bounded copies into host buffers, in bytes including the terminator. Hosts allocate at least
  // these (the old 8-character convention is too short for display strings of long values).
  static constexpr int kParamStringBytes = 32;   // parameter names, labels, display strings
  static constexpr int kEffectNameBytes = 32;    // effGetEffectName
  static constexpr int kVendorStringBytes = 64;  // effGetVendorString, effGetProductString
  static constexpr int kProgramNameBytes = 25;   // program names: 24 characters
  // The most frames converted per piece; a larger announced block is processed in pieces.
  static constexpr int kMaxScratchFrames = AudioEdge::kMaxAnnouncedFrames;

  // The adapter takes the instance's edits (its edit listener) and owns it: effClose deletes
  // both. The record's object field points at the adapter.
  IPlugVST(vst::HostCallback host, std::unique_ptr<IPlugBase> plug);
  ~IPlugVST();
  IPlugVST(const IPlugVST&) = delete;
  IPlugVST& operator=(const IPlugVST&) = delete;

  // A new adapter over plug, its record ready for the host (at least one program); nullptr,
  // with plug deleted, when either is missing or cannot be made.
  static vst::AEffect* Open(vst::HostCallback host, std::unique_ptr<IPlugBase> plug);

  // The record handed to the host.
  vst::AEffect* GetAEffect() { return &mAEffect; }
  IPlugBase& Plug() { return *mPlug; }

  // What the host told about itself when it opened the instance.
  const char* GetHostProduct() const { return mHostProduct; }
  intptr_t GetHostVersion() const { return mHostVersion; }

 private:
  void ParamEdited(int idx, double normalizedValue) override;
  void EditBegun(int idx) override;
  void EditEnded(int idx) override;
  // The panel, built on first use; a panel seen for the first time gets the scale listener,
  // through which the host resizes its frame to a scale picked on the panel.
  IEditorWindow* OpenPanel();
  // The editor's window size in the rectangle effEditGetRect hands out.
  void SetEditRect(int width, int height);

  static intptr_t VST_CALL VSTDispatcher(vst::AEffect* effect, vst::int32 opcode, vst::int32 index,
                                         intptr_t value, void* ptr, float opt);
  static void VST_CALL VSTProcess(vst::AEffect* effect, float** inputs, float** outputs,
                                  vst::int32 nFrames);
  static void VST_CALL VSTProcessDouble(vst::AEffect* effect, double** inputs, double** outputs,
                                        vst::int32 nFrames);
  static void VST_CALL VSTSetParameter(vst::AEffect* effect, vst::int32 idx, float value);
  static float VST_CALL VSTGetParameter(vst::AEffect* effect, vst::int32 idx);

  // Under the lock.
  intptr_t Dispatch(vst::int32 opcode, vst::int32 index, intptr_t value, void* ptr, float opt);
  intptr_t DispatchParam(vst::int32 opcode, vst::int32 index, void* ptr);
  intptr_t DispatchProgram(vst::int32 opcode, vst::int32 index, intptr_t value, void* ptr);
  intptr_t DispatchVendorSpecific(vst::int32 index, intptr_t value, void* ptr, float opt);
  intptr_t PinProperties(bool input, vst::int32 index, void* ptr) const;
  void OpenHost();
  // locked: the caller holds the instance lock; else it could not take it at once.
  void SetParameterFromHost(int idx, double normalizedValue, bool locked = true);
  template <typename Sample>
  void ProcessBlock(Sample** inputs, Sample** outputs, int nFrames);

  intptr_t CallHost(vst::int32 opcode, vst::int32 index = 0, intptr_t value = 0,
                    void* ptr = nullptr, float opt = 0.0f);

  std::unique_ptr<IPlugBase> mPlug;
  vst::AEffect mAEffect{};
  vst::HostCallback mHost;
  vst::ERect mEditRect{};
  vst::VstSpeakerArrangement mInputArrangement{};
  vst::VstSpeakerArrangement mOutputArrangement{};
  char mHostProduct[kVendorStringBytes + 1] = {};
  intptr_t mHostVersion = 0;
  const IEditorWindow* mListenedPanel = nullptr;  // the panel the scale listener is set on

  // Pins the host connected (effSetSpeakerArrangement); all of them until it says otherwise.
  // Set while the host has processing off, read by the process calls.
  std::vector<std::atomic<bool>> mInputConnected;
  std::vector<std::atomic<bool>> mOutputConnected;
  std::mutex mEditorMutex;  // the editor's opcodes, one at a time
  bool mSuspended = false;  // effMainsChanged(0) came, its resume has not
  AudioEdge mEdge;
};
