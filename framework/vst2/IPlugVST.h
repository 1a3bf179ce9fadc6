// The VST 2.4 adapter: fills the host's effect record and turns the host's calls (dispatcher
// opcodes, parameter get and set, the process calls) into calls on the plug-in base. The VST 3
// adapter (IPlugVST3) drives an instance through the same record and opcodes.
//
// Threads: the host calls from its audio, user-interface and automation threads. Every entry
// function holds the instance's recursive lock for its whole run; effClose releases it before
// the instance is destroyed.
#pragma once

#include <cstdint>
#include <vector>

#include "AudioEdge.h"
#include "IPlugBase.h"
#include "VstAbi.h"

class IPlugVST : public IPlugBase {
 public:
  // Bounded copies into host buffers, in bytes including the terminator. Hosts allocate at least
  // these (the old 8-character convention is too short for display strings of long values).
  static constexpr int kParamStringBytes = 32;   // parameter names, labels, display strings
  static constexpr int kEffectNameBytes = 32;    // effGetEffectName
  static constexpr int kVendorStringBytes = 64;  // effGetVendorString, effGetProductString
  static constexpr int kProgramNameBytes = 25;   // program names: 24 characters
  // The most frames converted per piece; a larger announced block is processed in pieces.
  static constexpr int kMaxScratchFrames = 65536;

  IPlugVST(vst::HostCallback host, int nParams, const char* channelIOStr, int nPresets,
           const char* effectName, const char* productName, const char* mfrName, int vendorVersion,
           int uniqueID, int mfrID, int latency, bool plugDoesMidi, bool plugDoesChunks,
           bool plugIsInst);
  ~IPlugVST() override;

  // The record handed to the host; its object field points back at this instance.
  vst::AEffect* GetAEffect() { return &mAEffect; }

  // What the host told about itself when it opened the instance.
  const char* GetHostProduct() const { return mHostProduct; }
  intptr_t GetHostVersion() const { return mHostVersion; }

 protected:
  void InformHostOfParamChange(int idx, double normalizedValue) override;
  void InformHostOfBeginEdit(int idx) override;
  void InformHostOfEndEdit(int idx) override;
  void OnGraphicsAttached() override;
  // The editor's window size in the rectangle effEditGetRect hands out.
  void SetEditRect(int width, int height);

 private:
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
  void SetParameterFromHost(int idx, double normalizedValue);
  template <typename Sample>
  void ProcessBlock(Sample** inputs, Sample** outputs, int nFrames);

  intptr_t CallHost(vst::int32 opcode, vst::int32 index = 0, intptr_t value = 0,
                    void* ptr = nullptr, float opt = 0.0f);

  vst::AEffect mAEffect{};
  vst::HostCallback mHost;
  vst::ERect mEditRect{};
  vst::VstSpeakerArrangement mInputArrangement{};
  vst::VstSpeakerArrangement mOutputArrangement{};
  char mHostProduct[kVendorStringBytes + 1] = {};
  intptr_t mHostVersion = 0;

  // Pins the host connected (effSetSpeakerArrangement); all of them until it says otherwise.
  std::vector<bool> mInputConnected;
  std::vector<bool> mOutputConnected;
  AudioEdge mEdge;
};
