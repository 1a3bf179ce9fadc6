// A small LV2 host for the tests, built on lilv: loads the installed varno-durnel.lv2 bundle
// (VD_LV2_BUNDLE) once per process and runs instances of it through the descriptor, with its
// own URID map, atom buffers for the control and notify ports and float audio buffers.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LV2Messages.h"

namespace lv2host {

inline constexpr const char* kUri = "http://www.varnoaudio.com/plugins/varno-durnel";
inline constexpr const char* kStereoUri = "http://www.varnoaudio.com/plugins/varno-durnel-stereo";

// The world with the bundle loaded, and the URID map every instance shares.
class World {
 public:
  static World& Get();
  LilvWorld* Lilv() const { return mWorld; }
  const LilvPlugin* Plugin() const { return mPlugin; }
  const LilvPlugin* StereoPlugin() const { return mStereoPlugin; }
  LV2_URID_Map* Map() { return &mMap; }
  LV2_URID_Unmap* Unmap() { return &mUnmap; }
  LV2_URID Urid(const char* uri);
  const char* UnmapUrid(LV2_URID urid);
  // urid:map, urid:unmap and log:log, null-terminated.
  const LV2_Feature* const* Features() const { return mFeaturePtrs; }
  // The lines instances wrote to the log since the last call, each with the URI of its type.
  std::vector<std::string> TakeLog();
  void AddLogLine(std::string line);
  const lv2msg::Urids& Urids() const { return mUrids; }

 private:
  World();
  LilvWorld* mWorld = nullptr;
  const LilvPlugin* mPlugin = nullptr;
  const LilvPlugin* mStereoPlugin = nullptr;
  std::mutex mLock;
  std::vector<std::string> mUris;
  LV2_URID_Map mMap{};
  LV2_URID_Unmap mUnmap{};
  LV2_Log_Log mLog{};
  std::vector<std::string> mLogLines;
  LV2_Feature mFeatures[3]{};
  const LV2_Feature* mFeaturePtrs[4]{};
  lv2msg::Urids mUrids;
};

// One instance with every port connected to buffers of its own.
class Instance {
 public:
  static constexpr uint32_t kAtomCapacity = 4096;

  // activate: call activate as hosts do (some never do). stereo: the dual-mono plug-in.
  explicit Instance(double rate, bool activate = true, bool stereo = false);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool Ok() const { return mInstance != nullptr; }
  LilvInstance* Raw() const { return mInstance; }
  // The control port of parameter idx.
  float& Control(int idx) { return mControls[static_cast<std::size_t>(idx)]; }

  // Runs in blocks of at most blockSize frames; out0 and out1 receive both outputs. in2: the
  // dual-mono plug-in's second input.
  void Process(const std::vector<float>& in, std::vector<float>* out0, std::vector<float>* out1,
               uint32_t blockSize, const std::vector<float>* in2 = nullptr);
  // One run with no audio ports connected to anything but what the caller gives (null allowed).
  void RunRaw(const float* in, float* out0, float* out1, uint32_t nFrames,
              const float* in2 = nullptr);

  // Messages queued for the control port of the next run.
  void QueueAtom(const LV2_Atom* atom);
  void SendLatch(bool latched);
  void SendQuery();
  // The latch reports of the last run's notify port.
  std::vector<bool> Reports() const { return mReports; }
  // A notify buffer of exactly this capacity (bytes after the sequence's atom header), as a host
  // with a small buffer gives it; the instance is connected to it.
  void SetNotifyCapacity(uint32_t capacity);
  // The size the last run wrote into the notify sequence's header.
  uint32_t NotifySize() const {
    return reinterpret_cast<const LV2_Atom*>(mNotifyBuffer.data())->size;
  }
  // The notify port's last sequence as bytes (atoms, for an editor's port events).
  std::vector<std::vector<uint8_t>> NotifyAtoms() const;
  float Latency() const { return mLatency; }

  // Saves the state (port values included) and gives it back as Turtle.
  std::string SaveState();
  // Restores a state saved by SaveState.
  bool RestoreState(const std::string& turtle);

 private:
  void ConnectControls();
  void ReadNotify();

  LilvInstance* mInstance = nullptr;
  std::vector<float> mControls;
  float mLatency = -1.0f;
  std::vector<uint8_t> mControlBuffer;
  std::vector<uint8_t> mNotifyBuffer;
  uint32_t mNotifyCapacity = kAtomCapacity;
  LV2_Atom_Forge mForge{};
  LV2_Atom_Forge_Frame mSequenceFrame{};
  std::vector<bool> mReports;
  bool mActive = false;
};

// Deterministic white noise in [-amplitude, amplitude], as floats.
std::vector<float> Noise(std::size_t n, float amplitude, std::uint32_t seed);

}  // namespace lv2host
