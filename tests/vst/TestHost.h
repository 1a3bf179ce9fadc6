// A small VST 2.4 host for the tests: loads the built varno-durnel.so once per process and
// drives instances only through their effect records.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "VstAbi.h"
#include "VstChunks.h"
#include "VstInstance.h"
#include "VstModule.h"

namespace testhost {

using vsthost::ChunkKind;
using vsthost::kBank;
using vsthost::kProgram;

// The module under test, loaded on first use and kept for the whole process.
const vsthost::Module& Module();

// What an instance told its host through the callback.
struct HostEvent {
  vst::int32 opcode;
  vst::int32 index;
  float opt;
};

// One instance, made through the entry point and closed with effClose (after effMainsChanged(0)
// when Start() switched it on).
class Plugin : public vsthost::Instance {
 public:
  explicit Plugin(const char* entryName = "VSTPluginMain");
  // Closed here, while the event log the callback writes to still exists.
  ~Plugin() { Close(); }
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // What a host does before audio; by default one that configures first: rate, block size,
  // open, resume.
  void Start(float rate = 44100.0f, int blockSize = 4096,
             vsthost::StartOrder order = vsthost::StartOrder::kSettingsFirst) {
    Instance::Start(rate, blockSize, order);
  }

  // A text query into a 256-byte buffer pre-filled with a marker byte; the answer is the text up
  // to the terminator. *written is the number of bytes touched (text plus terminator).
  std::string Text(vst::int32 opcode, vst::int32 index = 0, intptr_t value = 0,
                   intptr_t* result = nullptr, int* written = nullptr, float opt = 0.0f) const;

  float Get(int idx) const { return Effect()->getParameter(Effect(), idx); }
  void Set(int idx, float value) const { Effect()->setParameter(Effect(), idx, value); }
  std::string Display(int idx) const { return Text(vst::effGetParamDisplay, idx); }
  std::string Label(int idx) const { return Text(vst::effGetParamLabel, idx); }
  std::string ProgramName() const { return Text(vst::effGetProgramName); }
  std::array<float, 9> Values() const;

  // State blocks: the block the instance hands out, and handing one back.
  std::vector<std::uint8_t> GetChunk(ChunkKind kind) const;
  intptr_t SetChunk(ChunkKind kind, const std::vector<std::uint8_t>& block) const;

  // Process calls on channel vectors of equal length, or on the host's own pointers.
  using Instance::Process;
  void Process(std::vector<float>* in, std::vector<float>* out) const;
  void Process(std::vector<double>* in, std::vector<double>* out) const;

  std::vector<HostEvent> Events() const;
  void ClearEvents();

  // The host callback all instances share; it finds the instance through the record's user field.
  static intptr_t VST_CALL Callback(vst::AEffect* effect, vst::int32 opcode, vst::int32 index,
                                    intptr_t value, void* ptr, float opt);

 private:
  mutable std::mutex mEventLock;
  std::array<HostEvent, 64> mEvents{};
  int mNumEvents = 0;
};

// Deterministic white noise in [-amplitude, amplitude].
std::vector<double> Noise(std::size_t n, double amplitude = 0.5, std::uint32_t seed = 1);

// A program block of nine plain values with the header.
std::vector<std::uint8_t> ProgramBlock(const std::array<double, 9>& values, bool header = true);
// A bank block of one slot.
std::vector<std::uint8_t> BankBlock(const std::string& name, bool initialized,
                                    const std::array<double, 9>& values);
// The first n bytes of a block.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> block, std::size_t n);
void PutInt32(std::vector<std::uint8_t>& block, std::int32_t v);
void PutDouble(std::vector<std::uint8_t>& block, double v);

}  // namespace testhost
