// The CLAP host: varno-durnel.clap loaded as hosts load it (clap_entry, init with its path, the
// plug-in factory's first descriptor), the instance made, initialised and activated;
// start_processing, process (with parameter value events at the first frame) and
// stop_processing on the audio thread; activation, the state and the editor from the main
// thread. The host offers no extensions: the editor then runs its window on a thread of its
// own.
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ClapAbi.h"
#include "RtHost.h"
#include "RtMailbox.h"
#include "RtWindow.h"
#include "VstModule.h"

#ifndef VD_CLAP_PATH
#error "VD_CLAP_PATH must name the built varno-durnel.clap"
#endif

namespace rt {

namespace {

// Value events for one process call, made up front: one per parameter at most.
class Events {
 public:
  // The callbacks receive only the list, so ctx leads back to this object; it must therefore stay
  // at the address where it was built.
  Events() {
    mList.ctx = this;
    mList.size = [](const clap::InputEvents* list) {
      return static_cast<const Events*>(list->ctx)->mCount;
    };
    mList.get = [](const clap::InputEvents* list, std::uint32_t index) {
      const auto* self = static_cast<const Events*>(list->ctx);
      return index < self->mCount ? &self->mEvents[index].header : nullptr;
    };
  }
  void Clear() { mCount = 0; }
  // A value event at the first frame, as a host sends an automation point.
  void Add(clap::Id id, double value) {
    // The array holds kNumParams entries, so at most that many calls may come between two Clears.
    clap::EventParamValue& ev = mEvents[mCount++];
    ev = {};
    ev.header = {sizeof ev, 0, clap::kCoreEventSpaceId, clap::kEventParamValue, 0};
    ev.paramId = id;
    // In CLAP, -1 in these four fields is a wildcard: the value applies to the parameter as a
    // whole, not to one note or voice.
    ev.noteId = -1;
    ev.portIndex = -1;
    ev.channel = -1;
    ev.key = -1;
    ev.value = value;
  }
  const clap::InputEvents* List() const { return &mList; }

 private:
  clap::InputEvents mList{};
  std::array<clap::EventParamValue, kNumParams> mEvents{};
  std::uint32_t mCount = 0;
};

class ClapHost final : public Host {
 public:
  // A constructor that throws does not run its own class's destructor, so Release is handed over
  // to undo a half-finished Open.
  explicit ClapHost(const Config& config) : Host(config), mLibrary(VD_CLAP_PATH) {
    OpenOrRelease([this] { Open(); }, [this] { Release(); });
  }
  ~ClapHost() override { Release(); }

  // The answer is kept so that Halt stops processing only when the plug-in agreed to start it.
  void Go() override { mProcessing = mPlugin->startProcessing(mPlugin); }
  void Halt() override {
    if (mProcessing) mPlugin->stopProcessing(mPlugin);
    mProcessing = false;
  }

  void Process(const float* in0, const float* in1, int frames) override {
    (void)in1;  // one mono input port
    // Without this the previous call's events would be sent again.
    mEvents.Clear();
    // Values posted by Change on the main thread become events here, on the audio thread; the
    // parameter index serves as the CLAP id.
    mMailbox.TakeEach(
        [this](int p, double value) { mEvents.Add(static_cast<clap::Id>(p), value); });
    // The buffer struct takes pointers to mutable floats, hence the cast.
    float* ins[1] = {const_cast<float*>(in0)};
    float* outs[2] = {mOut0.data(), mOut1.data()};
    clap::AudioBuffer in{};
    in.data32 = ins;
    in.channelCount = 1;
    clap::AudioBuffer out{};
    out.data32 = outs;
    out.channelCount = 2;
    clap::Process process{};
    process.steadyTime = mSteadyTime;
    process.framesCount = static_cast<std::uint32_t>(frames);
    process.audioInputs = &in;
    process.audioOutputs = &out;
    process.audioInputsCount = 1;
    process.audioOutputsCount = 1;
    process.inEvents = mEvents.List();
    process.outEvents = &mOutEvents;
    mPlugin->process(mPlugin, &process);
    // Advances by the frames just processed and is not reset by a hold or a rate change, so the
    // plug-in sees a time that only moves forward.
    mSteadyTime += frames;
  }

  void Change(Action action, int tick) override {
    switch (action) {
      case Action::kQualityHost:
        // Does not call the plug-in: the value waits in the mailbox for the next Process.
        mMailbox.Post(kQuality, QualityAt(tick));
        break;
      case Action::kState:
        Load(mStates[SettingsAt(tick)]);
        break;
      case Action::kRate:
        // (The audio thread has stopped processing.)
        mPlugin->deactivate(mPlugin);
        // Cleared before Activate, which may throw; Release would otherwise deactivate an instance
        // that is already inactive.
        mActive = false;
        // Set before Activate, which passes it on, and read by the audio thread through Rate once
        // it is released. Starting from 48000, tick 0 gives 44100 and tick 1 goes back to 48000.
        mRate = RateAt(tick);
        Activate();
        break;
      case Action::kActivate:
        // The same cycle at an unchanged rate.
        mPlugin->deactivate(mPlugin);
        mActive = false;
        Activate();
        break;
      default:
        break;
    }
  }

 private:
  // The module initialised, the instance made and initialised, the two settings saved as
  // states (through params.flush while inactive), the first one loaded, the instance active.
  void Open() {
    if (!mLibrary.IsOpen())
      throw std::runtime_error("cannot load " VD_CLAP_PATH ": " + mLibrary.Error());
    mEntry = static_cast<const clap::PluginEntry*>(mLibrary.Symbol("clap_entry"));
    if (!mEntry || !mEntry->init(VD_CLAP_PATH)) throw std::runtime_error("clap_entry refused");
    // Set only after init has succeeded, so that deinit is called only to match it.
    mInitialized = true;
    const auto* factory =
        static_cast<const clap::PluginFactory*>(mEntry->getFactory(clap::kPluginFactoryId));
    const clap::PluginDescriptor* desc = factory && factory->getPluginCount(factory) > 0
                                             ? factory->getPluginDescriptor(factory, 0)
                                             : nullptr;
    if (!desc) throw std::runtime_error("no CLAP plug-in factory");
    mHost.clapVersion = clap::kVersion;
    // The plug-in is given a pointer to mHost, which is a member because it has to stay valid
    // until destroy.
    mHost.hostData = this;
    mHost.name = "vd_rt_bench";
    mHost.vendor = "VARNO AUDIO";
    mHost.url = "";
    mHost.version = "1.0.0";
    mHost.getExtension = [](const clap::Host*, const char*) -> const void* { return nullptr; };
    mHost.requestRestart = [](const clap::Host*) {};
    mHost.requestProcess = [](const clap::Host*) {};
    mHost.requestCallback = [](const clap::Host*) {};
    mOutEvents.ctx = this;
    // Output events are accepted and dropped.
    mOutEvents.tryPush = [](const clap::OutputEvents*, const clap::EventHeader*) { return true; };
    mPlugin = factory->createPlugin(factory, &mHost, desc->id);
    if (!mPlugin) throw std::runtime_error("createPlugin refused");
    if (!mPlugin->init(mPlugin)) {
      mPlugin->destroy(mPlugin);
      // Cleared because Release runs next and would destroy the instance a second time.
      mPlugin = nullptr;
      throw std::runtime_error("the plug-in's init refused");
    }
    // CLAP allows get_extension only after init. A missing gui is accepted here and matters only
    // once OpenEditor needs it.
    mParams =
        static_cast<const clap::PluginParams*>(mPlugin->getExtension(mPlugin, clap::kExtParams));
    mState = static_cast<const clap::PluginState*>(mPlugin->getExtension(mPlugin, clap::kExtState));
    mGui = static_cast<const clap::PluginGui*>(mPlugin->getExtension(mPlugin, clap::kExtGui));
    if (!mParams || !mState) throw std::runtime_error("no params or state extension");
    for (int which = 0; which < 2; ++which) {
      // A fresh list each round starts at zero events. Both rounds set the same parameters, so
      // nothing of the first settings remains in the second state. CLAP takes plain values, so
      // they go in without Normalized.
      Events settings;
      for (int p = 0; p < kNumParams; ++p) {
        if (SetBySettings(p)) settings.Add(static_cast<clap::Id>(p), Settings(which)[p]);
      }
      mParams->flush(mPlugin, settings.List(), &mOutEvents);
      mStates[which] = Save();
    }
    // The loop leaves the second settings in place; going back to the first makes tick 0, which
    // loads the second, a real change.
    Load(mStates[0]);
    // Comes after the flushes because CLAP expects flush on the main thread only while the plug-in
    // is inactive.
    Activate();
  }

  // Undoes Open in reverse order and copes with any stage it reached, as each step is guarded by
  // its own flag or pointer. It runs from the destructor body or a failed constructor, while
  // mLibrary still exists and the plug-in's code is loaded.
  void Release() {
    CloseEditor();
    if (mPlugin) {
      if (mActive) mPlugin->deactivate(mPlugin);
      mPlugin->destroy(mPlugin);
      mPlugin = nullptr;
    }
    if (mInitialized) mEntry->deinit();
    mInitialized = false;
  }

  void Activate() {
    const auto frames = static_cast<std::uint32_t>(mConfig.frames);
    // The block size may range from 1 to the configured frames, and Run always passes the latter.
    if (!mPlugin->activate(mPlugin, mRate, 1, frames)) throw std::runtime_error("activate refused");
    mActive = true;
  }

  std::vector<std::uint8_t> Save() {
    std::vector<std::uint8_t> bytes;
    clap::OStream out{&bytes, [](const clap::OStream* s, const void* buffer, std::uint64_t size) {
                        auto* b = static_cast<std::vector<std::uint8_t>*>(s->ctx);
                        const auto* from = static_cast<const std::uint8_t*>(buffer);
                        b->insert(b->end(), from, from + size);
                        // Reporting the full size tells the plug-in that everything was written.
                        // An empty result counts as a failure below.
                        return static_cast<std::int64_t>(size);
                      }};
    if (!mState->save(mPlugin, &out) || bytes.empty())
      throw std::runtime_error("state.save gave no state");
    return bytes;
  }

  // state.load over a stream of the bytes.
  void Load(const std::vector<std::uint8_t>& bytes) {
    struct Reader {
      const std::vector<std::uint8_t>* bytes;
      std::size_t pos;
    } reader{&bytes, 0};
    clap::IStream in{&reader, [](const clap::IStream* s, void* buffer, std::uint64_t size) {
                       auto* r = static_cast<Reader*>(s->ctx);
                       // Hands out what is left, at most size: 100 bytes read in pieces of 64 give
                       // 64, then 36, then 0, which marks the end of the stream.
                       const std::size_t n = std::min<std::size_t>(size, r->bytes->size() - r->pos);
                       if (n > 0) std::memcpy(buffer, r->bytes->data() + r->pos, n);
                       r->pos += n;
                       return static_cast<std::int64_t>(n);
                     }};
    mState->load(mPlugin, &in);
  }

  // gui: create (embedded X11), set_parent, the size, show.
  void OpenEditor() override {
    // The false asks for an embedded window rather than a floating one.
    if (!mGui || !mGui->isApiSupported(mPlugin, clap::kWindowApiX11, false) ||
        !mGui->create(mPlugin, clap::kWindowApiX11, false))
      throw std::runtime_error("no embedded X11 editor");
    // Set straight after create, so that CloseEditor also destroys an editor whose later steps
    // were refused.
    mEditorMade = true;
    clap::Window window{};
    window.api = clap::kWindowApiX11;
    // The parent must be set here; RunCase makes one only for actions that need a display.
    window.x11 = mConfig.parent->Id();
    if (!mGui->setParent(mPlugin, &window)) throw std::runtime_error("gui.set_parent refused");
    std::uint32_t width = 0, height = 0;
    if (mGui->getSize(mPlugin, &width, &height))
      mConfig.parent->Resize(static_cast<int>(width), static_cast<int>(height));
    if (!mGui->show(mPlugin)) throw std::runtime_error("gui.show refused");
  }
  void CloseEditor() override {
    // Release calls this whether or not an editor was opened, and a second call does nothing.
    if (!mEditorMade) return;
    mGui->hide(mPlugin);
    mGui->destroy(mPlugin);
    mEditorMade = false;
  }

  // Declared before the other members so that it is destroyed after them.
  vsthost::Module mLibrary;  // (a plain shared object: opened and looked into as any module)
  const clap::PluginEntry* mEntry = nullptr;
  bool mInitialized = false;
  clap::Host mHost{};
  const clap::Plugin* mPlugin = nullptr;
  const clap::PluginParams* mParams = nullptr;
  const clap::PluginState* mState = nullptr;
  const clap::PluginGui* mGui = nullptr;
  bool mActive = false;
  bool mProcessing = false;  // audio thread's
  bool mEditorMade = false;
  clap::OutputEvents mOutEvents{};
  Events mEvents;
  ValueMailbox mMailbox;
  std::int64_t mSteadyTime = 0;
  std::array<std::vector<std::uint8_t>, 2> mStates;
};

}  // namespace

// The host comes back already active; start_processing is left to Go on the audio thread.
std::unique_ptr<Host> MakeClapHost(const Config& config) {
  return std::make_unique<ClapHost>(config);
}

}  // namespace rt
