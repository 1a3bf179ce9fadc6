// The format-agnostic plug-in base: parameters, identity, sample rate and block size, the
// instance lock and the hooks a plug-in overrides. Nothing here knows a host format; each
// format's adapter holds an instance and turns its host's calls into these.
//
// Threads: the host may call from its audio, user-interface and automation threads. The
// host's other threads and the editor's edits hold the instance's recursive lock (Mutex())
// while they change the instance; the audio thread never takes it. An adapter runs every call
// of the host's audio thread inside an AudioScope, so a hook can tell a change made inside a
// block (OnAudioThread()) from one made by another thread, whose effect the plug-in hands to
// the audio thread as values it takes at the start of a block.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ByteBlock.h"
#include "IEditTarget.h"
#include "IEditorWindow.h"
#include "IParam.h"

class IPlugBase;
class IStateBlocks;

// An adapter that holds an instance and takes the instance's own edits (a control moved, a
// gesture begun or ended) itself. Called under the instance lock.
class IEditListener {
 public:
  // Parameter idx took a new value from the panel: normalizedValue as the control gave it; the
  // parameter holds it already.
  virtual void ParamEdited(int idx, double normalizedValue) = 0;
  virtual void EditBegun(int idx) = 0;
  virtual void EditEnded(int idx) = 0;

 protected:
  ~IEditListener() = default;
};

// One program slot: a name and the plain values the slot was last given.
struct IPreset {
  bool initialized = false;
  std::string name;
  std::vector<double> values;  // one per parameter, in index order
};

// What builds a plug-in's panel when a host first opens it: the panel's size, which hosts ask
// for before that, and the function that builds it for the instance (the result is attached).
struct IEditorMaker {
  int width = 0;
  int height = 0;
  IEditorWindow* (*make)(IPlugBase& plug) = nullptr;
};

class IPlugBase : public IEditTarget {
 public:
  // The channel string lists input-output configurations, e.g. "1-1 2-2"; the channel counts
  // are the largest of each side. vendorVersion is packed 0xMMMMmmpp (major, minor, bugfix).
  IPlugBase(int nParams, const char* channelIOStr, int nPresets, const char* effectName,
            const char* productName, const char* mfrName, int vendorVersion, int uniqueID,
            int mfrID, int latency, bool plugDoesMidi, bool plugDoesChunks, bool plugIsInst);

  // Hook 1. Runs on the thread that closes the instance, after the lock was released.
  ~IPlugBase() override;

  // Hook 2. After a sample-rate or block-size change, and when processing is switched off.
  // Any thread; the caller holds the lock.
  virtual void Reset() {}
  // Hook 3. After parameter paramIdx got a new value. Any thread; a thread other than the
  // audio thread holds the lock, the audio thread (inside a block) holds none.
  virtual void OnParamChange(int paramIdx) { (void)paramIdx; }
  // Hook 3b. The same from a thread that could not take the lock at once and must not wait for
  // it (a VST 2.4 host's audio thread setting a parameter between its blocks while another
  // thread holds the instance). The base waits for the lock and calls OnParamChange.
  virtual void OnParamChangeUnlocked(int paramIdx) {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    OnParamChange(paramIdx);
  }
  // Hook 4. One audio block: two input and two output buffers of nFrames doubles.
  // Audio thread, inside the adapter's AudioScope; no lock held.
  virtual void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames);

  // Hook 5. Before and after a whole set of values is applied at once (a state block, a
  // program change): OnParamsRestoring, then OnParamChange for every parameter, then
  // OnParamsRestored. Any thread; the caller holds the lock.
  virtual void OnParamsRestoring() {}
  virtual void OnParamsRestored() {}

  // Hook 6. Processing switched on again, which starts the audio state afresh (VST 3
  // setActive, CLAP activate and reset, LV2 activate, a VST 2.4 resume after a suspend). Any
  // thread; a thread other than the audio thread holds the lock.
  virtual void OnActivate() {}

  // The input channels the host's bus carries, 1 until an adapter whose format lets the host
  // choose its buses (VST 3, LV2's stereo plug-in) says otherwise while processing is off; the
  // VST 2.4 adapter never does. Hook 7 runs after a change. The caller holds the lock.
  void SetBusInputs(int channels) {
    if (channels == mBusInputs) return;
    mBusInputs = channels;
    OnBusInputsChanged();
  }
  int BusInputs() const { return mBusInputs; }
  virtual void OnBusInputsChanged() {}

  IPlugBase(const IPlugBase&) = delete;
  IPlugBase& operator=(const IPlugBase&) = delete;

  // Parameters. GetParam answers nullptr for an index outside the list.
  IParam* GetParam(int idx);
  const IParam* GetParam(int idx) const;
  int NParams() const { return static_cast<int>(mParams.size()); }

  double GetSampleRate() const { return mSampleRate; }
  // A rate (Hz) a host can set at all: positive and finite. A format adapter refuses any other
  // value, and the instance keeps the rate it had.
  static bool IsSampleRate(double rate) { return rate > 0.0 && std::isfinite(rate); }
  // Whether the plug-in processes at this host rate (Hz). The adapters take every rate
  // IsSampleRate allows; the plug-in decides what it does at one outside its range. The base
  // processes at all of them.
  virtual bool IsSampleRateSupported(double rate) const { return IsSampleRate(rate); }
  int GetBlockSize() const { return mBlockSize; }
  // A host rate from a format adapter: a rate IsSampleRate refuses changes nothing and answers
  // false; any other is taken and the plug-in is Reset. Takes the lock.
  bool SetRateFromHost(double rate);

  // An adapter holding the instance takes its edits from here on (nullptr: the InformHostOf
  // hooks below take them again). Takes the lock.
  void SetEditListener(IEditListener* listener);

  // The host's audio thread inside one of its calls (a process call and the parameter changes
  // and resets it delivers): an adapter holds one for the call's whole run. Hooks called in
  // between see OnAudioThread() true. Takes no lock and makes no system call.
  // The outermost scope of a call runs OnAudioCall first.
  class AudioScope {
   public:
    explicit AudioScope(IPlugBase& plug)
        : mPlug(plug), mOuter(plug.mAudioThread.exchange(std::this_thread::get_id())) {
      if (mOuter != std::this_thread::get_id()) mPlug.OnAudioCall();
    }
    ~AudioScope() { mPlug.mAudioThread.store(mOuter); }
    AudioScope(const AudioScope&) = delete;
    AudioScope& operator=(const AudioScope&) = delete;

   private:
    IPlugBase& mPlug;
    std::thread::id mOuter;
  };
  // Hook 8. The audio thread enters one of its calls, before anything of the call applies:
  // a plug-in takes what the other threads handed it. Audio thread; no lock; may not block.
  virtual void OnAudioCall() {}
  // True on the thread inside an AudioScope of this instance.
  bool OnAudioThread() const { return mAudioThread.load() == std::this_thread::get_id(); }

  std::recursive_mutex& Mutex() const { return mMutex; }
  std::recursive_mutex& EditLock() const override { return mMutex; }
  bool HasParam(int idx) const override { return GetParam(idx) != nullptr; }
  // "Name  value" for the panel's readout: the name and display string the host shows.
  std::string ParamReadout(int idx) const override;
  // The editor scale the user picked (per cent), 0 while none. It lives with the instance and
  // in no state block; the VST 3 adapter keeps it in the host's editor state.
  int ChosenEditorScale() const override { return mChosenEditorScale.load(); }
  void SetChosenEditorScale(int percent) override { mChosenEditorScale.store(percent); }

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

  // Program slots, index 0 to NPresets() - 1. All of these take the lock.
  static constexpr int kMaxPresetNameLength = 255;  // bytes, without a terminator
  int NPresets() const { return static_cast<int>(mPresets.size()); }
  int GetCurrentPresetIdx() const { return mCurrentPresetIdx; }
  // The slot's name; "" for an index outside the list.
  const char* GetPresetName(int idx) const;
  bool IsPresetInitialized(int idx) const;
  // The values slot idx was last given, NParams() of them; nullptr outside the list.
  const double* GetPresetValues(int idx) const;
  // The first length bytes of name, cut to kMaxPresetNameLength, become the slot's name.
  void SetPresetName(int idx, const char* name, std::size_t length);
  void SetPresetInitialized(int idx, bool initialized);
  // The live parameter values become the stored values of slot idx.
  void StorePresetValues(int idx);
  // The first count values become the stored values of slot idx (as they are: the caller
  // limits them); the live values stay.
  void SetPresetValues(int idx, const double* values, int count);
  // The live values go into the current slot; a non-empty name replaces the slot's name (read
  // up to kMaxPresetNameLength bytes).
  void ModifyCurrentPreset(const char* name = nullptr);
  // Selects slot idx: an initialised slot's values become the live values (OnParamChange runs
  // for every parameter); an uninitialised one is initialised from the live values and named
  // "user preset N". Controls follow. False, with the current index unchanged, when idx is no
  // slot or the values could not be applied.
  bool RestorePreset(int idx);
  // Every slot still uninitialised becomes a program named "Empty" holding the live values.
  void EnsureDefaultPreset();
  // Parameters 0 to count - 1 take the plain values (limited to their range, not rounded to the
  // step); the others keep theirs. Then OnParamChange runs for every parameter.
  void ApplyParamValues(const double* values, int count);

  // State blocks (host chunk calls), under the lock. The layouts come from the plug-in.
  void SetStateBlocks(const IStateBlocks* format) { mStateBlocks = format; }
  // Builds a bank block (bank) or a program block in the instance's buffer of that kind and
  // points *data at it. Returns its size, 0 when nothing was built. The block stays valid until
  // the next get or set of the same kind, or until the instance is destroyed.
  int GetStateBlock(bool bank, const std::uint8_t** data);
  // Copies size bytes into the buffer of that kind and applies them. True when the block was
  // read whole. The controls then show the values in force, also after a refused block that
  // applied some values before failing. A null pointer or a negative size changes nothing and
  // answers false.
  bool SetStateBlock(bool bank, const void* data, int size);
  // A program block for a format that takes only the block exactly as GetStateBlock builds it:
  // any other is refused before anything is applied. ProgramBlockBytes is its size, 0 without
  // state blocks.
  bool SetExactProgramBlock(const void* data, int size);
  int ProgramBlockBytes() const;

  // The editor. The base owns it once it is attached; every control bound to a parameter
  // receives that parameter's normalised value as its first value.
  void AttachGraphics(IEditorWindow* graphics);
  // The panel while it exists, else nullptr. Any thread: the panel, once attached, lives as
  // long as the instance.
  IEditorWindow* GetGUI() const { return mGui.load(std::memory_order_acquire); }
  // A plug-in with a panel names its maker in its constructor; the panel is built by the first
  // OpenGraphics (a host opening the editor or asking for the size it opens at), never before.
  // The panel is built without the instance lock (building it decodes the bitmaps and may take
  // tens of milliseconds); only its attachment takes the lock. Callers that open at once get
  // the same panel. A caller should not hold the lock.
  void SetEditorMaker(const IEditorMaker* maker);
  IEditorWindow* OpenGraphics();
  bool HasEditor() const {
    const IEditorMaker* maker = mEditorMaker.load(std::memory_order_acquire);
    return GetGUI() || (maker && maker->make);
  }
  // The panel's size, known before it is built; 0 without one.
  int EditorWidth() const;
  int EditorHeight() const;

  // Editor to parameters (window thread). Takes the lock: sets parameter idx from a normalised
  // value, tells the host as automation and runs OnParamChange. An index outside the list
  // changes nothing and reaches neither the host nor OnParamChange.
  void SetParameterFromGUI(int idx, double normalizedValue) override;
  // Around a mouse gesture on a control bound to parameter idx (window thread).
  void BeginInformHostOfParamChange(int idx) override;
  void EndInformHostOfParamChange(int idx) override;

  // For the format adapters, under the lock.
  void SetSampleRate(double rate) { mSampleRate = rate; }
  void SetBlockSize(int blockSize) { mBlockSize = blockSize; }
  // OnParamChange for every parameter in index order.
  void OnParamReset();
  // Every control bound to parameter idx shows the parameter's value (nothing is sent back).
  void SetControlsFromParam(int idx);

 protected:
  // Host notifications; the format adapter forwards them to its host.
  virtual void InformHostOfParamChange(int idx, double normalizedValue) {
    (void)idx;
    (void)normalizedValue;
  }
  virtual void InformHostOfBeginEdit(int idx) { (void)idx; }
  virtual void InformHostOfEndEdit(int idx) { (void)idx; }

  // The same as SetControlsFromParam for every parameter.
  void RedrawParamControls();

 private:
  // Members go in the reverse of the order a closing instance lets go of them: the state-block
  // buffers first, then the editor (its window may still reach for the lock while it closes),
  // then the parameters and slots, the lock last.
  mutable std::recursive_mutex mMutex;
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
  std::vector<IPreset> mPresets;
  int mCurrentPresetIdx = 0;
  const IStateBlocks* mStateBlocks = nullptr;
  double mSampleRate = 44100.0;
  int mBlockSize = 1024;
  std::atomic<const IEditorMaker*> mEditorMaker{nullptr};
  IEditListener* mEditListener = nullptr;
  int mBusInputs = 1;
  std::atomic<int> mChosenEditorScale{0};
  std::unique_ptr<IEditorWindow> mGraphics;
  std::atomic<IEditorWindow*> mGui{nullptr};  // mGraphics, for readers without the lock
  mutable std::atomic<std::thread::id> mAudioThread{};
  ByteBlock mBankBlock;
  ByteBlock mProgramBlock;
};
