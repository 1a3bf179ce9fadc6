// The LV2 host, on lilv: the built varno-durnel.lv2 bundle loaded into a world, the mono or the
// dual-mono plug-in instantiated at the rate with the URID map, every port connected by what
// the bundle's description says of it, runs on the audio thread with the control ports' new
// values written just before the run that reads them; the state restored through the state
// interface (lilv_state_restore) while the audio thread holds off, factory presets applied
// through the control ports.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ParamTable.h"
#include "RtHost.h"
#include "RtMailbox.h"

#ifndef VD_LV2_BUNDLE
#error "VD_LV2_BUNDLE must name the built varno-durnel.lv2 bundle"
#endif

namespace rt {

namespace {

constexpr const char* kUri = "http://www.varnoaudio.com/plugins/varno-durnel";
constexpr const char* kStereoUri = "http://www.varnoaudio.com/plugins/varno-durnel-stereo";
constexpr std::uint32_t kAtomCapacity = 4096;

// The parameter a control port's symbol names, or -1.
int ParamOfSymbol(const char* symbol) {
  for (const ParamEntry& entry : kParamTable) {
    if (std::strcmp(entry.symbol, symbol) == 0) return entry.index;
  }
  return -1;
}

// urid:map and urid:unmap; URIs keep their place, so unmap hands out stable pointers.
class Urids {
 public:
  Urids() {
    mMap = {this, [](LV2_URID_Map_Handle h, const char* uri) {
              return static_cast<Urids*>(h)->Map(uri);
            }};
    mUnmap = {this, [](LV2_URID_Unmap_Handle h, LV2_URID urid) {
                return static_cast<Urids*>(h)->Unmap(urid);
              }};
    mFeatures[0] = {LV2_URID__map, &mMap};
    mFeatures[1] = {LV2_URID__unmap, &mUnmap};
  }
  LV2_URID Map(const char* uri) {
    std::lock_guard<std::mutex> lock(mLock);
    for (std::size_t i = 0; i < mUris.size(); ++i) {
      if (mUris[i] == uri) return static_cast<LV2_URID>(i + 1);
    }
    mUris.emplace_back(uri);
    return static_cast<LV2_URID>(mUris.size());
  }
  const char* Unmap(LV2_URID urid) {
    std::lock_guard<std::mutex> lock(mLock);
    return urid >= 1 && urid <= mUris.size() ? mUris[urid - 1].c_str() : nullptr;
  }
  LV2_URID_Map* MapFeature() { return &mMap; }
  const LV2_Feature* const* Features() const { return mFeatureList; }

 private:
  std::mutex mLock;
  std::deque<std::string> mUris;
  LV2_URID_Map mMap{};
  LV2_URID_Unmap mUnmap{};
  LV2_Feature mFeatures[2]{};
  const LV2_Feature* mFeatureList[3] = {&mFeatures[0], &mFeatures[1], nullptr};
};

class Lv2Host final : public Host {
 public:
  Lv2Host(const Config& config, bool stereo) : Host(config), mStereo(stereo) {
    OpenOrRelease([this] { Open(); }, [this] { Release(); });
  }
  ~Lv2Host() override { Release(); }

  void Process(const float* in0, const float* in1, int frames) override {
    mMailbox.TakeEach([this](int p, double value) {
      mControls[static_cast<std::size_t>(p)] = static_cast<float>(value);
    });
    const float* ins[2] = {in0, in1};
    for (std::size_t k = 0; k < mAudioIns.size(); ++k)
      lilv_instance_connect_port(mInstance, mAudioIns[k], const_cast<float*>(ins[k]));
    // An empty input sequence; the output one's capacity, as the host hands it over each run.
    mAtomIn.atom = {static_cast<std::uint32_t>(sizeof(LV2_Atom_Sequence_Body)), mSequence};
    mAtomIn.body = {0, 0};
    auto* out = reinterpret_cast<LV2_Atom*>(mAtomOut.data());
    *out = {kAtomCapacity, mChunk};
    lilv_instance_run(mInstance, static_cast<std::uint32_t>(frames));
  }

  void Ready(Action action) override {
    if (action != Action::kProgram) return;
    // The factory presets the settings name, from the bundle's preset descriptions. The
    // dual-mono plug-in has the same control ports, so it takes them the same way.
    const LilvPlugin* mono = PluginOf(kUri);
    LilvNode* presetClass = lilv_new_uri(mWorld, LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(mono, presetClass);
    lilv_node_free(presetClass);
    LILV_FOREACH(nodes, i, presets) {
      const LilvNode* preset = lilv_nodes_get(presets, i);
      lilv_world_load_resource(mWorld, preset);
      LilvState* state = lilv_state_new_from_world(mWorld, mUrids.MapFeature(), preset);
      const char* label = state ? lilv_state_get_label(state) : nullptr;
      for (int which = 0; which < 2 && state; ++which) {
        if (label && !mPresets[which] && std::strcmp(label, SettingsName(which)) == 0) {
          mPresets[which] = state;
          state = nullptr;
        }
      }
      if (state) lilv_state_free(state);
    }
    lilv_nodes_free(presets);
    if (!mPresets[0] || !mPresets[1]) throw std::runtime_error("the factory presets are missing");
  }

  void Change(Action action, int tick) override {
    switch (action) {
      case Action::kQualityHost:
        mMailbox.Post(kQuality, QualityAt(tick));
        break;
      case Action::kState:
        // The plug-in's properties through its restore, the port values through set_value (the
        // audio thread holds off: the restore may not overlap a run).
        Apply(mStates[SettingsAt(tick)], mInstance);
        break;
      case Action::kProgram:
        // Port values only: lilv calls no restore for a preset without properties.
        Apply(mPresets[SettingsAt(tick)], nullptr);
        break;
      case Action::kActivate:
        lilv_instance_deactivate(mInstance);
        lilv_instance_activate(mInstance);
        break;
      default:
        break;
    }
  }

 private:
  const LilvPlugin* PluginOf(const char* uri) {
    LilvNode* node = lilv_new_uri(mWorld, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(mWorld), node);
    lilv_node_free(node);
    if (!plugin) throw std::runtime_error(std::string("no ") + uri + " in " VD_LV2_BUNDLE);
    return plugin;
  }

  // The bundle loaded, the instance made and every port connected, the two settings saved as
  // states, the first settings on the control ports, the instance activated.
  void Open() {
    mWorld = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(mWorld, nullptr, VD_LV2_BUNDLE "/");
    lilv_world_load_bundle(mWorld, bundle);
    lilv_node_free(bundle);
    mPlugin = PluginOf(mStereo ? kStereoUri : kUri);
    mSequence = mUrids.Map(LV2_ATOM__Sequence);
    mChunk = mUrids.Map(LV2_ATOM__Chunk);
    mFloat = mUrids.Map(LV2_ATOM__Float);
    mDouble = mUrids.Map(LV2_ATOM__Double);
    mInt = mUrids.Map(LV2_ATOM__Int);
    mInstance = lilv_plugin_instantiate(mPlugin, mRate, mUrids.Features());
    if (!mInstance) throw std::runtime_error("lilv_plugin_instantiate refused");
    mAtomOut.assign(sizeof(LV2_Atom) + kAtomCapacity, 0);
    ConnectPorts();
    for (int which = 0; which < 2; ++which) {
      SetControls(Settings(which));
      mStates[which] =
          lilv_state_new_from_instance(mPlugin, mInstance, mUrids.MapFeature(), nullptr, nullptr,
                                       nullptr, nullptr, PortValue, this, 0, mUrids.Features());
      if (!mStates[which]) throw std::runtime_error("lilv_state_new_from_instance gave no state");
    }
    SetControls(Settings(0));
    lilv_instance_activate(mInstance);
    mActive = true;
  }

  void Release() {
    for (auto* states : {&mStates, &mPresets}) {
      for (LilvState*& state : *states) {
        if (state) lilv_state_free(state);
        state = nullptr;
      }
    }
    if (mInstance) {
      if (mActive) lilv_instance_deactivate(mInstance);
      lilv_instance_free(mInstance);
      mInstance = nullptr;
    }
    if (mWorld) lilv_world_free(mWorld);
    mWorld = nullptr;
  }

  // Audio ports by direction in index order, control inputs by symbol, the latency output, the
  // atom ports to sequence buffers; anything else stays unconnected.
  void ConnectPorts() {
    LilvNode* audio = lilv_new_uri(mWorld, LILV_URI_AUDIO_PORT);
    LilvNode* control = lilv_new_uri(mWorld, LILV_URI_CONTROL_PORT);
    LilvNode* atom = lilv_new_uri(mWorld, LV2_ATOM__AtomPort);
    LilvNode* input = lilv_new_uri(mWorld, LILV_URI_INPUT_PORT);
    float* outs[2] = {mOut0.data(), mOut1.data()};
    std::size_t outputs = 0;
    for (std::uint32_t i = 0; i < lilv_plugin_get_num_ports(mPlugin); ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(mPlugin, i);
      const bool in = lilv_port_is_a(mPlugin, port, input);
      void* buffer = nullptr;
      if (lilv_port_is_a(mPlugin, port, audio)) {
        if (in)
          mAudioIns.push_back(i);
        else if (outputs < 2)
          buffer = outs[outputs++];
      } else if (lilv_port_is_a(mPlugin, port, control)) {
        const int p = ParamOfSymbol(lilv_node_as_string(lilv_port_get_symbol(mPlugin, port)));
        buffer = in && p >= 0 ? &mControls[static_cast<std::size_t>(p)] : &mControlOutput;
      } else if (lilv_port_is_a(mPlugin, port, atom)) {
        buffer = in ? static_cast<void*>(&mAtomIn) : mAtomOut.data();
      }
      lilv_instance_connect_port(mInstance, i, buffer);
    }
    lilv_node_free(audio);
    lilv_node_free(control);
    lilv_node_free(atom);
    lilv_node_free(input);
    if (mAudioIns.size() != (mStereo ? 2u : 1u) || outputs != 2)
      throw std::runtime_error("unexpected audio ports");
  }

  void SetControls(const std::array<double, kNumParams>& values) {
    for (int p = 0; p < kNumParams; ++p) {
      if (SetBySettings(p)) mControls[static_cast<std::size_t>(p)] = static_cast<float>(values[p]);
    }
  }

  // lilv_state_restore with the port values gathered by set_value and handed to the audio
  // thread all at once, for its next run.
  void Apply(const LilvState* state, LilvInstance* instance) {
    mRestored = {};
    mRestoredMask = 0;
    lilv_state_restore(state, instance, SetPortValue, this, 0, mUrids.Features());
    mMailbox.Post(mRestored, mRestoredMask);
  }

  static const void* PortValue(const char* symbol, void* user, std::uint32_t* size,
                               std::uint32_t* type) {
    auto* self = static_cast<Lv2Host*>(user);
    const int p = ParamOfSymbol(symbol);
    if (p < 0) return nullptr;
    *size = sizeof(float);
    *type = self->mFloat;
    return &self->mControls[static_cast<std::size_t>(p)];
  }

  static void SetPortValue(const char* symbol, void* user, const void* value, std::uint32_t size,
                           std::uint32_t type) {
    auto* self = static_cast<Lv2Host*>(user);
    const int p = ParamOfSymbol(symbol);
    if (p < 0) return;
    double v = 0.0;
    if (type == self->mFloat && size == sizeof(float)) {
      float f;
      std::memcpy(&f, value, sizeof f);
      v = f;
    } else if (type == self->mDouble && size == sizeof(double)) {
      std::memcpy(&v, value, sizeof v);
    } else if (type == self->mInt && size == sizeof(std::int32_t)) {
      std::int32_t n;
      std::memcpy(&n, value, sizeof n);
      v = n;
    } else {
      return;
    }
    self->mRestored[static_cast<std::size_t>(p)] = v;
    self->mRestoredMask |= 1u << p;
  }

  bool mStereo;
  Urids mUrids;
  LilvWorld* mWorld = nullptr;
  const LilvPlugin* mPlugin = nullptr;
  LilvInstance* mInstance = nullptr;
  bool mActive = false;
  LV2_URID mSequence = 0, mChunk = 0, mFloat = 0, mDouble = 0, mInt = 0;
  std::vector<std::uint32_t> mAudioIns;
  std::array<float, kNumParams> mControls{};  // the audio thread's, once it runs
  float mControlOutput = 0.0f;
  LV2_Atom_Sequence mAtomIn{};
  std::vector<std::uint8_t> mAtomOut;
  std::array<LilvState*, 2> mStates{}, mPresets{};
  ValueMailbox mMailbox;
  ValueMailbox::Values mRestored{};
  std::uint32_t mRestoredMask = 0;
};

}  // namespace

std::unique_ptr<Host> MakeLv2Host(const Config& config, bool stereo) {
  return std::make_unique<Lv2Host>(config, stereo);
}

}  // namespace rt
