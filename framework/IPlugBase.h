// The format-agnostic plug-in base: parameters, identity, sample rate and block size, the
// instance lock and the four hooks a plug-in overrides. Nothing here knows a host format; the
// VST 2.4 adapter (IPlugVST) derives from it.
//
// Threads: the host may call from its audio, user-interface and automation threads. Every host
// call and every editor edit holds the instance's recursive lock (Mutex()).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IParam.h"

class IGraphics;

class IPlugBase {
 public:
  // The channel string lists input-output configurations, e.g. "1-1 2-2"; the channel counts
  // are the largest of each side. vendorVersion is packed 0xMMMMmmpp (major, minor, bugfix).
  IPlugBase(int nParams, const char* channelIOStr, int nPresets, const char* effectName,
            const char* productName, const char* mfrName, int vendorVersion, int uniqueID,
            int mfrID, int latency, bool plugDoesMidi, bool plugDoesChunks, bool plugIsInst);

  // Hook 1. Runs on the thread that closes the instance, after the lock was released.
  virtual ~IPlugBase();

  // Hook 2. After a sample-rate or block-size change, and when processing is switched off.
  // Any thread; the caller holds the lock.
  virtual void Reset() {}
  // Hook 3. After parameter paramIdx got a new value. Any thread; the caller holds the lock.
  virtual void OnParamChange(int paramIdx) { (void)paramIdx; }
  // Hook 4. One audio block: two input and two output buffers of nFrames doubles.
  // Audio thread; the caller holds the lock for the whole block.
  virtual void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames);

  IPlugBase(const IPlugBase&) = delete;
  IPlugBase& operator=(const IPlugBase&) = delete;

  // Parameters. GetParam answers nullptr for an index outside the list.
  IParam* GetParam(int idx);
  const IParam* GetParam(int idx) const;
  int NParams() const { return static_cast<int>(mParams.size()); }

  double GetSampleRate() const { return mSampleRate; }
  int GetBlockSize() const { return mBlockSize; }

  std::recursive_mutex& Mutex() const { return mMutex; }

  // Identity.
  const char* GetEffectName() const { return mEffectName.c_str(); }
  const char* GetProductName() const { return mProductName.c_str(); }
  const char* GetMfrName() const { return mMfrName.c_str(); }
  int GetUniqueID() const { return mUniqueID; }
  int GetMfrID() const { return mMfrID; }
  // The packed version written as major*10000 + minor*100 + bugfix.
  int GetEffectVersionDecimal() const;
  int GetLatency() const { return mLatency; }
  int NInChannels() const { return mMaxInputs; }
  int NOutChannels() const { return mMaxOutputs; }
  // True when one configuration of the channel string has exactly one input.
  bool HasMonoInput() const { return mHasMonoInput; }
  bool DoesMidi() const { return mDoesMidi; }
  bool DoesChunks() const { return mDoesChunks; }
  bool IsInstrument() const { return mIsInst; }
  int NPresetsRequested() const { return mNPresetsRequested; }

  // Presets. The first preset still uninitialised takes the name and the current values.
  void MakeDefaultPreset(const char* name, int nPresets);

  // The editor. The plug-in builds it in its constructor and hands it over here; the base owns
  // it from then on. Every control bound to a parameter receives that parameter's normalised
  // value as its first value.
  void AttachGraphics(IGraphics* graphics);
  IGraphics* GetGUI() const { return mGraphics.get(); }

  // Editor to parameters (window thread). Takes the lock: sets parameter idx from a normalised
  // value, tells the host as automation and runs OnParamChange. An index outside the list
  // changes nothing and reaches neither the host nor OnParamChange.
  void SetParameterFromGUI(int idx, double normalizedValue);
  // Around a mouse gesture on a control bound to parameter idx (window thread).
  void BeginInformHostOfParamChange(int idx);
  void EndInformHostOfParamChange(int idx);

 protected:
  // Host notifications; the format adapter forwards them to its host.
  virtual void InformHostOfParamChange(int idx, double normalizedValue) {
    (void)idx;
    (void)normalizedValue;
  }
  virtual void InformHostOfBeginEdit(int idx) { (void)idx; }
  virtual void InformHostOfEndEdit(int idx) { (void)idx; }

  // Called by AttachGraphics once the editor is in place (the adapter announces it to the host).
  virtual void OnGraphicsAttached() {}

  // For the format adapter, under the lock.
  void SetSampleRate(double rate) { mSampleRate = rate; }
  void SetBlockSize(int blockSize) { mBlockSize = blockSize; }
  // OnParamChange for every parameter in index order.
  void OnParamReset();
  // Every control bound to parameter idx shows the parameter's value (nothing is sent back).
  void SetControlsFromParam(int idx);
  // The same for every parameter.
  void RedrawParamControls();

 private:
  std::vector<IParam> mParams;
  std::string mEffectName;
  std::string mProductName;
  std::string mMfrName;
  int mVendorVersion;
  int mUniqueID;
  int mMfrID;
  int mLatency;
  int mMaxInputs = 0;
  int mMaxOutputs = 0;
  bool mHasMonoInput = false;
  bool mDoesMidi;
  bool mDoesChunks;
  bool mIsInst;
  int mNPresetsRequested;
  double mSampleRate = 44100.0;
  int mBlockSize = 1024;
  std::unique_ptr<IGraphics> mGraphics;
  mutable std::recursive_mutex mMutex;
};
