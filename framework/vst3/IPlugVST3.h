// The VST 3 adapter: one object that is the host's component (IComponent, IAudioProcessor) and
// its edit controller (IEditController) at once, over one plug-in instance.
//
// The adapter holds an instance of the core, made by the plug-in's instance factory: it opens
// it, rates it, switches it on and off and runs its audio through the audio edge (the path every
// adapter's audio takes, so the output is the other formats' sample for sample), and reaches
// parameters, state blocks and the editor through the plug-in base. The editor's edits reach the
// adapter through the base's edit listener and go to the host's component handler as begin,
// perform and end edit.
//
// One object rather than a processor and a separate controller: parameters, the footswitch latch
// and the editor live in one instance, as in the VST 2.4 build; a second instance for the
// controller would hold a second latch the audio never follows.
//
// Threads: the host calls from its user-interface thread and its audio thread. process runs
// inside the instance's AudioScope and takes no lock; the view's calls take the editor lock;
// every other call takes the instance's recursive lock (a state is read from its stream before
// the lock is taken). The reference count and what process reads of the set-up are atomic. The
// component handler is called on the thread of the host call that leads to it (its UI thread),
// never from process: the editor's edits, and restartComponent after a state load.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "AudioEdge.h"
#include "IPlugBase.h"
#include "Vst3Abi.h"

class IPlugVST3View;

class IPlugVST3 final : public vst3::IComponent,
                        public vst3::IAudioProcessor,
                        public vst3::IEditController,
                        public vst3::IProcessContextRequirements,
                        private IEditListener {
 public:
  // The plug-in's instance factory: a new instance, or nullptr.
  using CreateProc = std::unique_ptr<IPlugBase> (*)();
  // The most parameter queues one process call follows; further ones are ignored.
  static constexpr int kMaxQueues = 32;
  // The longest state block the component reads (the plug-in's program block).
  static constexpr int kMaxStateBytes = 8 + 8 * 64;
  // The controller state's tag before the editor scale.
  static constexpr char kEditorStateMagic[4] = {'V', 'D', 's', 'c'};

  // A new object with one reference, or nullptr when the instance could not be made.
  static IPlugVST3* Create(CreateProc create);

  // FUnknown.
  vst3::tresult VST3_CALL queryInterface(const void* iid, void** obj) override;
  vst3::uint32 VST3_CALL addRef() override;
  vst3::uint32 VST3_CALL release() override;

  // IPluginBase (reached through both the component and the controller).
  vst3::tresult VST3_CALL initialize(vst3::FUnknown* context) override;
  vst3::tresult VST3_CALL terminate() override;

  // IComponent.
  vst3::tresult VST3_CALL getControllerClassId(char* cid) override;
  vst3::tresult VST3_CALL setIoMode(vst3::IoMode mode) override;
  vst3::int32 VST3_CALL getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
  vst3::tresult VST3_CALL getBusInfo(vst3::MediaType type, vst3::BusDirection dir,
                                     vst3::int32 index, vst3::BusInfo* bus) override;
  vst3::tresult VST3_CALL getRoutingInfo(vst3::RoutingInfo* in, vst3::RoutingInfo* out) override;
  vst3::tresult VST3_CALL activateBus(vst3::MediaType type, vst3::BusDirection dir,
                                      vst3::int32 index, vst3::TBool state) override;
  vst3::tresult VST3_CALL setActive(vst3::TBool state) override;
  vst3::tresult VST3_CALL setState(vst3::IBStream* state) override;
  vst3::tresult VST3_CALL getState(vst3::IBStream* state) override;

  // IAudioProcessor.
  vst3::tresult VST3_CALL setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                             vst3::SpeakerArrangement* outputs,
                                             vst3::int32 numOuts) override;
  vst3::tresult VST3_CALL getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                            vst3::SpeakerArrangement* arr) override;
  vst3::tresult VST3_CALL canProcessSampleSize(vst3::int32 symbolicSampleSize) override;
  vst3::uint32 VST3_CALL getLatencySamples() override;
  vst3::tresult VST3_CALL setupProcessing(vst3::ProcessSetup* setup) override;
  vst3::tresult VST3_CALL setProcessing(vst3::TBool state) override;
  vst3::tresult VST3_CALL process(vst3::ProcessData* data) override;
  vst3::uint32 VST3_CALL getTailSamples() override;

  // IProcessContextRequirements: no timing information is needed.
  vst3::uint32 VST3_CALL getProcessContextRequirements() override { return 0; }

  // IEditController.
  vst3::tresult VST3_CALL setComponentState(vst3::IBStream* state) override;
  vst3::tresult VST3_CALL setControllerState(vst3::IBStream* state) override;
  vst3::tresult VST3_CALL getControllerState(vst3::IBStream* state) override;
  vst3::int32 VST3_CALL getParameterCount() override;
  vst3::tresult VST3_CALL getParameterInfo(vst3::int32 index, vst3::ParameterInfo* info) override;
  vst3::tresult VST3_CALL getParamStringByValue(vst3::ParamID id, vst3::ParamValue normalized,
                                                vst3::char16* string) override;
  vst3::tresult VST3_CALL getParamValueByString(vst3::ParamID id, vst3::char16* string,
                                                vst3::ParamValue* normalized) override;
  vst3::ParamValue VST3_CALL normalizedParamToPlain(vst3::ParamID id,
                                                    vst3::ParamValue normalized) override;
  vst3::ParamValue VST3_CALL plainParamToNormalized(vst3::ParamID id,
                                                    vst3::ParamValue plain) override;
  vst3::ParamValue VST3_CALL getParamNormalized(vst3::ParamID id) override;
  vst3::tresult VST3_CALL setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
  vst3::tresult VST3_CALL setComponentHandler(vst3::IComponentHandler* handler) override;
  vst3::IPlugView* VST3_CALL createView(vst3::FIDString name) override;

  // For the view.
  IPlugBase* Plug() const { return mPlug.get(); }
  // The view whose window is open (nullptr: none); only that view may close it.
  // The views' lock: attaching, sizing, scaling and removing a view, and the view's run loop.
  // Never the instance lock, so building the panel holds up no other call on the instance.
  std::recursive_mutex& EditorMutex() { return mEditorMutex; }
  IPlugVST3View* AttachedView() const { return mAttachedView; }
  void SetAttachedView(IPlugVST3View* view) { mAttachedView = view; }

 private:
  explicit IPlugVST3(std::unique_ptr<IPlugBase> plug);
  ~IPlugVST3();

  // The editor's edits (IEditListener), under the lock. The value of an edit is read from the
  // parameter itself. A change outside a gesture (the footswitch's contact closing as it is
  // pressed) is sent as a gesture of its own, so that every perform the host hears lies between
  // a begin and an end.
  void ParamEdited(int idx, double normalizedValue) override;
  void EditBegun(int idx) override;
  void EditEnded(int idx) override;

  // A host value for parameter id at the current point of the block. Caller holds the lock.
  void ApplyHostValue(vst3::ParamID id, double normalized);
  // The set-up a host gave (checked); the audio thread is not running through the buffers.
  void ApplySetup(const vst3::ProcessSetup& setup);

  // A state block: the bytes of the plug-in's program block.
  struct StateBytes {
    unsigned char bytes[kMaxStateBytes] = {};
    vst3::int32 size = 0;

    bool Same(const StateBytes& other) const;
    // The instance's state as it stands; empty when it writes none. Caller holds the lock.
    void TakeCurrent(IPlugBase& plug);
  };
  // Reads one state block from where the stream stands, without the lock: a host's stream that
  // stalls holds up nothing else. False when the stream held no block of the right size.
  bool ReadState(vst3::IBStream* stream, StateBytes* state);
  // Applies a state block under the lock; false changes nothing. A load that moved a value
  // tells the handler to read the values again (on this thread, the host's calling one).
  bool LoadState(const StateBytes& state);
  // Runs frames [start, start + count) of the host's buffers through the audio edge, into the
  // first outputs channels of the output bus.
  template <typename Sample>
  void RenderPiece(const vst3::ProcessData& data, vst3::int32 outputs, vst3::int32 start,
                   vst3::int32 count);
  void SetHandler(vst3::IComponentHandler* handler);
  void Deactivate();

  // The instance goes last, after everything that reaches into it.
  std::unique_ptr<IPlugBase> mPlug;
  std::atomic<vst3::uint32> mRefCount{1};
  AudioEdge mEdge;
  vst3::IComponentHandler* mHandler = nullptr;
  IPlugVST3View* mAttachedView = nullptr;
  std::recursive_mutex mEditorMutex;
  std::vector<bool> mOpenEdits;  // one per parameter: a gesture began and has not ended
  // Until the host asks for another: the design's one input on both outputs.
  vst3::SpeakerArrangement mInputArrangement = vst3::kArrMono;
  vst3::SpeakerArrangement mOutputArrangement = vst3::kArrStereo;
  std::atomic<vst3::int32> mSampleSize{vst3::kSample32};
  // The output bus's channels; process silences any further channel a host hands it.
  std::atomic<vst3::int32> mOutputChannels{2};
  // A set-up given while active, taken at the next activation.
  vst3::ProcessSetup mPendingSetup{};
  bool mSetupPending = false;
  // The last state block the component took, as the host gave it, and the instance's state
  // right after: the controller's setComponentState of the same bytes is that load again.
  StateBytes mTakenState;
  StateBytes mHeldState;
  bool mInitialized = false;
  std::atomic<bool> mActive{false};
};
