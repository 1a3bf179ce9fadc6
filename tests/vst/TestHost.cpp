/*
 * Drives the built plug-in as a host would and makes the byte blocks that the state tests feed it.
 * A Plugin takes its entry point from one module shared by the whole process, then stores itself
 * in the effect's user field so that the static callback can find it again. Callbacks append to an
 * event list under a lock, and tests copy or reset that list. The free helpers give repeatable
 * noise and little-endian program and bank blocks.
 */
#include "TestHost.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testhost {

namespace {
// Prefill for Text's buffer. A trailing byte the plug-in itself wrote as 0x7f would count as
// untouched.
constexpr char kMarker = 0x7f;
}

const vsthost::Module& Module() {
  // The module built in this tree, or the one VD_PLUGIN names (an installed copy, say).
  // Never unloaded: instances made by other tests may outlive any one of them.
  const char* given = std::getenv("VD_PLUGIN");
  // The path is fixed on the first call; changing the variable later has no effect. An empty value
  // counts as unset.
  static const auto* module = new vsthost::Module(given && *given ? given : VD_PLUGIN_PATH);
  return *module;
}

namespace {
vst::EntryProc EntryPoint(const char* entryName) {
  vst::EntryProc entry = Module().Entry(entryName);
  if (!entry) throw std::runtime_error("no entry point: " + Module().Error());
  return entry;
}
}  // namespace

// EntryPoint throws before the base is built if the export is missing, so Instance gets a non-null
// entry.
Plugin::Plugin(const char* entryName) : Instance(EntryPoint(entryName), &Callback) {
  if (!Effect()) throw std::runtime_error("the entry point made no instance");
  // The callback casts this pointer back to Plugin, so the object must stay at its address while
  // the effect can call.
  Effect()->user = this;
}

std::string Plugin::Text(vst::int32 opcode, vst::int32 index, intptr_t value, intptr_t* result,
                         int* written, float opt) const {
  char buf[256];
  std::memset(buf, kMarker, sizeof buf);
  const intptr_t r = Dispatch(opcode, index, value, buf, opt);
  if (result) *result = r;
  int touched = 0;
  for (int i = 0; i < static_cast<int>(sizeof buf); ++i) {
    // Keeps the last changed position, terminator included: 24 characters and a zero give 25.
    if (buf[i] != kMarker) touched = i + 1;
  }
  if (written) *written = touched;
  const void* end = std::memchr(buf, '\0', sizeof buf);
  // Without a terminator in the 256 bytes the result is empty, which avoids reading past the
  // buffer.
  return end ? std::string(buf) : std::string(buf, 0);
}

std::array<float, 9> Plugin::Values() const {
  std::array<float, 9> v{};
  for (int i = 0; i < 9; ++i) v[static_cast<std::size_t>(i)] = Get(i);
  return v;
}

std::vector<std::uint8_t> Plugin::GetChunk(ChunkKind kind) const {
  return vsthost::GetChunk(Effect(), kind);
}

intptr_t Plugin::SetChunk(ChunkKind kind, const std::vector<std::uint8_t>& block) const {
  return vsthost::SetChunk(Effect(), kind, block);
}

template <typename T>
static void ProcessChannels(const Plugin& plug, std::vector<T>* in, std::vector<T>* out) {
  T* ins[2] = {in[0].data(), in[1].data()};
  T* outs[2] = {out[0].data(), out[1].data()};
  // The frame count comes from in[0] alone; the other three vectors must be at least as long.
  plug.Process(ins, outs, static_cast<int>(in[0].size()));
}

void Plugin::Process(std::vector<float>* in, std::vector<float>* out) const {
  ProcessChannels(*this, in, out);
}

void Plugin::Process(std::vector<double>* in, std::vector<double>* out) const {
  ProcessChannels(*this, in, out);
}

std::vector<HostEvent> Plugin::Events() const {
  std::lock_guard<std::mutex> lock(mEventLock);
  return std::vector<HostEvent>(mEvents.begin(), mEvents.begin() + mNumEvents);
}

void Plugin::ClearEvents() {
  std::lock_guard<std::mutex> lock(mEventLock);
  mNumEvents = 0;
}

intptr_t VST_CALL Plugin::Callback(vst::AEffect* effect, vst::int32 opcode, vst::int32 index,
                                   intptr_t value, void* ptr, float opt) {
  (void)value;
  // Version and product queries return before effect is looked at, so they work while no instance
  // is attached yet.
  switch (opcode) {
    case vst::audioMasterVersion:
      return vst::kVstVersion;
    case vst::audioMasterGetProductString:
      if (ptr) std::strcpy(static_cast<char*>(ptr), "VD Test Host");
      return 1;
    case vst::audioMasterGetVendorVersion:
      return 1;
    case vst::audioMasterAutomate:
    case vst::audioMasterBeginEdit:
    case vst::audioMasterEndEdit:
    case vst::audioMasterSizeWindow:
      break;
    default:
      return 0;
  }
  auto* plug = effect ? static_cast<Plugin*>(effect->user) : nullptr;
  if (!plug) return 0;
  std::lock_guard<std::mutex> lock(plug->mEventLock);
  // When the list is full, further events are dropped but still answered with 1.
  if (plug->mNumEvents < static_cast<int>(plug->mEvents.size())) {
    plug->mEvents[static_cast<std::size_t>(plug->mNumEvents++)] = {opcode, index, opt};
  }
  return 1;
}

std::vector<double> Noise(std::size_t n, double amplitude, std::uint32_t seed) {
  std::vector<double> v(n);
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (double& s : v) {
    x = x * 1664525u + 1013904223u;
    // x >> 8 spans 0 to 16777215, so the quotient spans 0 to 2 and the sample -amplitude to
    // +amplitude, both ends included.
    s = amplitude * (static_cast<double>(x >> 8) / 8388607.5 - 1.0);
  }
  return v;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> block, std::size_t n) {
  // A length beyond the block's size would pad it with zeros instead of cutting.
  block.resize(n);
  return block;
}

void PutInt32(std::vector<std::uint8_t>& block, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  // Low byte first: 0x00010000 becomes 00 00 01 00.
  for (int s = 0; s < 32; s += 8) block.push_back(static_cast<std::uint8_t>(u >> s));
}

void PutDouble(std::vector<std::uint8_t>& block, double v) {
  std::uint64_t u = 0;
  // Copies the bit pattern, so NaN and -0.0 survive: 1.0 ends up as six zero bytes, then F0 3F.
  std::memcpy(&u, &v, sizeof u);
  for (int s = 0; s < 64; s += 8) block.push_back(static_cast<std::uint8_t>(u >> s));
}

std::vector<std::uint8_t> ProgramBlock(const std::array<double, 9>& values, bool header) {
  std::vector<std::uint8_t> block;
  if (header) {
    PutInt32(block, 0x70666674);
    PutInt32(block, 0x00010000);
  }
  // Nine doubles take 72 bytes, 80 with the header.
  for (double v : values) PutDouble(block, v);
  return block;
}

std::vector<std::uint8_t> BankBlock(const std::string& name, bool initialized,
                                    const std::array<double, 9>& values) {
  std::vector<std::uint8_t> block;
  PutInt32(block, 0x70666674);
  PutInt32(block, 0x00010000);
  // The full length is written even above 255, which lets a test hand over an overlong name.
  PutInt32(block, static_cast<std::int32_t>(name.size()));
  block.insert(block.end(), name.begin(), name.end());
  block.push_back(initialized ? 1 : 0);
  // With a flag of 0 the block ends here and values is ignored. With 1 and a 10-byte name it is 8
  // + 4 + 10 + 1 + 72 = 95 bytes.
  if (initialized) {
    for (double v : values) PutDouble(block, v);
  }
  return block;
}

}  // namespace testhost
