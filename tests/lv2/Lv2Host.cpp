/*
 * Runs the built LV2 plug-in inside the test process through lilv. One World, shared by the whole
 * process, loads the bundle and supplies the URID map, unmap and log features; an Instance owns
 * the plug-in's port buffers and drives it. Between runs, messages are appended to an open atom
 * sequence in the control buffer; RunRaw closes that sequence, runs the plug-in, reads what it
 * wrote to the notify port and opens a new sequence. State is saved to and restored from Turtle
 * text, with lilv calling back for the control values.
 */
#include "Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/util.h>
#include <lv2/state/state.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "Ports.h"

namespace lv2host {

namespace {

// The handle is the World that its constructor put into mLog. Text beyond 511 characters is cut
// from the stored line, while the return value is still the full length, as with printf.
int LogVprintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, va_list ap) {
  char text[512];
  const int n = std::vsnprintf(text, sizeof text, fmt, ap);
  World* world = static_cast<World*>(handle);
  // UnmapUrid and AddLogLine each take mLock themselves, so neither may be called with it held:
  // the mutex is not recursive.
  const char* typeUri = world->UnmapUrid(type);
  world->AddLogLine(std::string(typeUri ? typeUri : "?") + " " + text);
  return n;
}

int LogPrintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = LogVprintf(handle, type, fmt, ap);
  va_end(ap);
  return n;
}

}  // namespace

void World::AddLogLine(std::string line) {
  std::lock_guard<std::mutex> lock(mLock);
  mLogLines.push_back(std::move(line));
}

// Swapping empties the store under the lock, so each line is handed out once.
std::vector<std::string> World::TakeLog() {
  std::lock_guard<std::mutex> lock(mLock);
  std::vector<std::string> lines;
  lines.swap(mLogLines);
  return lines;
}

World& World::Get() {
  static World world;
  return world;
}

World::World() {
  mWorld = lilv_world_new();
  // lilv wants a bundle's URI to end in a slash.
  LilvNode* bundle = lilv_new_file_uri(mWorld, nullptr, VD_LV2_BUNDLE "/");
  lilv_world_load_bundle(mWorld, bundle);
  lilv_node_free(bundle);
  // A URI that the bundle does not hold leaves its pointer null, which Instance's constructor
  // checks for.
  for (auto [name, plugin] : {std::pair{kUri, &mPlugin}, std::pair{kStereoUri, &mStereoPlugin}}) {
    LilvNode* uri = lilv_new_uri(mWorld, name);
    *plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(mWorld), uri);
    lilv_node_free(uri);
  }
  // The features carry this object's address, so World must stay in one place. The callbacks use
  // the handle rather than World::Get(), which would re-enter the static's initialisation while
  // this constructor runs.
  mMap.handle = this;
  mMap.map = [](LV2_URID_Map_Handle h, const char* u) { return static_cast<World*>(h)->Urid(u); };
  mUnmap.handle = this;
  mUnmap.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID id) {
    return static_cast<World*>(h)->UnmapUrid(id);
  };
  mFeatures[0] = {LV2_URID__map, &mMap};
  mFeatures[1] = {LV2_URID__unmap, &mUnmap};
  mLog = {this, LogPrintf, LogVprintf};
  mFeatures[2] = {LV2_LOG__log, &mLog};
  mFeaturePtrs[0] = &mFeatures[0];
  mFeaturePtrs[1] = &mFeatures[1];
  mFeaturePtrs[2] = &mFeatures[2];
  // LV2 feature lists end with a null pointer.
  mFeaturePtrs[3] = nullptr;
  mUris.reserve(1024);  // URIs stay where they are: unmap hands out pointers into them
  // Has to follow the reserve: mapping comes back into Urid, which throws when size equals
  // capacity, as 0 and 0 would in an unreserved table.
  mUrids.Map(&mMap, kUri);
}

// A URID is the table index plus one, since LV2 keeps 0 for "none": the first URI mapped gets 1,
// and asking for it again finds the same entry.
LV2_URID World::Urid(const char* uri) {
  std::lock_guard<std::mutex> lock(mLock);
  for (std::size_t i = 0; i < mUris.size(); ++i) {
    if (mUris[i] == uri) return static_cast<LV2_URID>(i + 1);
  }
  // Throws rather than grow: a reallocation would move the strings and leave earlier unmap results
  // dangling.
  if (mUris.size() == mUris.capacity()) throw std::runtime_error("URID table full");
  mUris.emplace_back(uri);
  return static_cast<LV2_URID>(mUris.size());
}

const char* World::UnmapUrid(LV2_URID urid) {
  std::lock_guard<std::mutex> lock(mLock);
  return urid >= 1 && urid <= mUris.size() ? mUris[urid - 1].c_str() : nullptr;
}

// On failure the constructor returns early with no plug-in instance, and the destructor then has
// nothing to release.
Instance::Instance(double rate, bool activate, bool stereo)
    : mControls(kNumParams, 0.0f),
      mControlBuffer(sizeof(LV2_Atom) + kAtomCapacity),
      mNotifyBuffer(sizeof(LV2_Atom) + kAtomCapacity) {
  World& world = World::Get();
  const LilvPlugin* plugin = stereo ? world.StereoPlugin() : world.Plugin();
  if (!plugin) return;
  mInstance = lilv_plugin_instantiate(plugin, rate, world.Features());
  if (!mInstance) return;
  // Every control port starts at the default the Turtle gives.
  std::vector<float> defaults(lilv_plugin_get_num_ports(plugin));
  // The array is indexed by port, not by parameter: parameter i sits at kFirstParam + i.
  lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
  for (int i = 0; i < kNumParams; ++i) {
    mControls[static_cast<std::size_t>(i)] =
        defaults[static_cast<std::size_t>(lv2ports::kFirstParam + i)];
  }
  ConnectControls();
  lv2_atom_forge_init(&mForge, world.Map());
  lv2_atom_forge_set_buffer(&mForge, mControlBuffer.data(), mControlBuffer.size());
  // The sequence frame stays open after this, so that QueueAtom can append events until RunRaw
  // pops it.
  lv2_atom_forge_sequence_head(&mForge, &mSequenceFrame, 0);
  if (activate) {
    lilv_instance_activate(mInstance);
    mActive = true;
  }
}

Instance::~Instance() {
  if (!mInstance) return;
  if (mActive) lilv_instance_deactivate(mInstance);
  lilv_instance_free(mInstance);
}

// The plug-in keeps these addresses. A value written to mControls is seen by the next run without
// reconnecting, but the vector must not be resized.
void Instance::ConnectControls() {
  for (int i = 0; i < kNumParams; ++i) {
    lilv_instance_connect_port(mInstance, static_cast<uint32_t>(lv2ports::kFirstParam + i),
                               &mControls[static_cast<std::size_t>(i)]);
  }
  lilv_instance_connect_port(mInstance, lv2ports::kControl, mControlBuffer.data());
  lilv_instance_connect_port(mInstance, lv2ports::kNotify, mNotifyBuffer.data());
  lilv_instance_connect_port(mInstance, lv2ports::kLatency, &mLatency);
}

// The capacity counts the bytes after the atom header: 100 gives a buffer of 108. Both assign and
// shrink_to_fit may move the storage, so the port is reconnected last.
void Instance::SetNotifyCapacity(uint32_t capacity) {
  mNotifyCapacity = capacity;
  mNotifyBuffer.assign(sizeof(LV2_Atom) + capacity, 0);
  mNotifyBuffer.shrink_to_fit();  // no slack behind the buffer: a write past it is caught
  lilv_instance_connect_port(mInstance, lv2ports::kNotify, mNotifyBuffer.data());
}

// Queued atoms all get frame time 0 and reach the plug-in in the order they were queued, at the
// next run.
void Instance::QueueAtom(const LV2_Atom* atom) {
  lv2_atom_forge_frame_time(&mForge, 0);
  lv2_atom_forge_write(&mForge, atom, static_cast<uint32_t>(sizeof(LV2_Atom) + atom->size));
}

// The message is built with a forge of its own, because mForge is in the middle of the open
// sequence; the finished atom is then copied in whole. It has to fit the 64 bytes.
void Instance::SendLatch(bool latched) {
  uint8_t buffer[64];
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, World::Get().Map());
  lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
  lv2msg::WriteLatch(&forge, World::Get().Urids(), latched);
  QueueAtom(reinterpret_cast<const LV2_Atom*>(buffer));
}

void Instance::SendQuery() {
  uint8_t buffer[64];
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, World::Get().Map());
  lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
  lv2msg::WriteQuery(&forge, World::Get().Urids());
  QueueAtom(reinterpret_cast<const LV2_Atom*>(buffer));
}

// A null in2 leaves the second input port connected as it was. The other audio ports are
// reconnected for each run, so callers may pass new buffers every time.
void Instance::RunRaw(const float* in, float* out0, float* out1, uint32_t nFrames,
                      const float* in2) {
  lilv_instance_connect_port(mInstance, lv2ports::kAudioIn, const_cast<float*>(in));
  if (in2) lilv_instance_connect_port(mInstance, lv2ports::kAudioIn2, const_cast<float*>(in2));
  lilv_instance_connect_port(mInstance, lv2ports::kAudioOut0, out0);
  lilv_instance_connect_port(mInstance, lv2ports::kAudioOut1, out1);
  lv2_atom_forge_pop(&mForge, &mSequenceFrame);
  auto* notify = reinterpret_cast<LV2_Atom_Sequence*>(mNotifyBuffer.data());
  // Tells the plug-in how much room it has. If it writes nothing, the type stays 0 and NotifyAtoms
  // returns an empty list instead of the previous run's events.
  notify->atom.type = 0;
  notify->atom.size = mNotifyCapacity;
  lilv_instance_run(mInstance, nFrames);
  ReadNotify();
  // A fresh, empty sequence for the next run.
  lv2_atom_forge_set_buffer(&mForge, mControlBuffer.data(), mControlBuffer.size());
  lv2_atom_forge_sequence_head(&mForge, &mSequenceFrame, 0);
}

// Splits the input into blocks, the last one shorter: 1000 frames at 512 run as 512 and 488.
// blockSize must be above zero or the loop never advances, in2 must be as long as in, and neither
// output may be an input vector, as both are zeroed first.
void Instance::Process(const std::vector<float>& in, std::vector<float>* out0,
                       std::vector<float>* out1, uint32_t blockSize,
                       const std::vector<float>* in2) {
  out0->assign(in.size(), 0.0f);
  out1->assign(in.size(), 0.0f);
  for (std::size_t start = 0; start < in.size(); start += blockSize) {
    const auto n = static_cast<uint32_t>(std::min<std::size_t>(blockSize, in.size() - start));
    RunRaw(in.data() + start, out0->data() + start, out1->data() + start, n,
           in2 ? in2->data() + start : nullptr);
  }
}

// mReports covers the latest run alone, so after Process it holds the latch reports of the last
// block.
void Instance::ReadNotify() {
  mReports.clear();
  for (const auto& bytes : NotifyAtoms()) {
    bool latched = false;
    if (lv2msg::Read(World::Get().Urids(), reinterpret_cast<const LV2_Atom*>(bytes.data()),
                     &latched) == lv2msg::Kind::kLatch) {
      mReports.push_back(latched);
    }
  }
}

// Copies each event's atom, header and body, without its time stamp. The copies outlive the next
// run, which reuses the buffer.
std::vector<std::vector<uint8_t>> Instance::NotifyAtoms() const {
  std::vector<std::vector<uint8_t>> atoms;
  const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(mNotifyBuffer.data());
  if (seq->atom.type != World::Get().Urid(LV2_ATOM__Sequence)) return atoms;
  LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
    const auto* start = reinterpret_cast<const uint8_t*>(&ev->body);
    atoms.emplace_back(start, start + sizeof(LV2_Atom) + ev->body.size);
  }
  return atoms;
}

namespace {

// lilv calls this for a port's value while saving. Ports outside the parameter range give null;
// for the rest the pointer leads straight into the instance's controls.
const void* PortValue(const char* symbol, void* user, uint32_t* size, uint32_t* type) {
  auto* self = static_cast<Instance*>(user);
  const LilvPlugin* plugin = World::Get().Plugin();
  LilvNode* sym = lilv_new_string(World::Get().Lilv(), symbol);
  const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, sym);
  lilv_node_free(sym);
  if (!port) return nullptr;
  const int idx = static_cast<int>(lilv_port_get_index(plugin, port)) - lv2ports::kFirstParam;
  if (idx < 0 || idx >= kNumParams) return nullptr;
  *size = sizeof(float);
  *type = World::Get().Urid(LV2_ATOM__Float);
  return &self->Control(idx);
}

// The counterpart for restoring: a value that is not a float, or a port that is no parameter, is
// ignored and the controls stay as they were. The plug-in sees the new value at its next run.
void SetPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
  auto* self = static_cast<Instance*>(user);
  const LilvPlugin* plugin = World::Get().Plugin();
  LilvNode* sym = lilv_new_string(World::Get().Lilv(), symbol);
  const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, sym);
  lilv_node_free(sym);
  if (!port || size != sizeof(float) || type != World::Get().Urid(LV2_ATOM__Float)) return;
  const int idx = static_cast<int>(lilv_port_get_index(plugin, port)) - lv2ports::kFirstParam;
  if (idx >= 0 && idx < kNumParams) std::memcpy(&self->Control(idx), value, sizeof(float));
}

}  // namespace

// An empty string means that no state could be made or written.
std::string Instance::SaveState() {
  World& world = World::Get();
  LilvState* state =
      lilv_state_new_from_instance(world.Plugin(), mInstance, world.Map(), nullptr, nullptr,
                                   nullptr, nullptr, PortValue, this, 0, nullptr);
  if (!state) return {};
  char* text = lilv_state_to_string(world.Lilv(), world.Map(), world.Unmap(), state,
                                    "urn:vd:test-state", nullptr);
  std::string turtle = text ? text : "";
  lilv_free(text);
  lilv_state_free(state);
  return turtle;
}

// True means that the text was parsed into a state, not that every value in it was taken.
bool Instance::RestoreState(const std::string& turtle) {
  World& world = World::Get();
  LilvState* state = lilv_state_new_from_string(world.Lilv(), world.Map(), turtle.c_str());
  if (!state) return false;
  lilv_state_restore(state, mInstance, SetPortValue, this, 0, nullptr);
  lilv_state_free(state);
  return true;
}

// The same seed gives the same samples. The top 24 bits of s scale to at least -1 and below 1
// before the amplitude: 0 gives -1, 8388608 gives 0.
std::vector<float> Noise(std::size_t n, float amplitude, std::uint32_t seed) {
  std::vector<float> x(n);
  std::uint32_t s = seed;
  for (float& v : x) {
    s = s * 1664525u + 1013904223u;
    v = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
  }
  return x;
}

}  // namespace lv2host
