// The LV2 adapter: turns the host's calls on an LV2 instance (instantiate, connect_port,
// activate, run, deactivate, cleanup, the State interface) into calls on a plug-in base, as the
// VST 2.4 adapter does for its opcodes. The plug-in instance itself is built by the format's
// entry (a subclass), which also gives the adapter the latch the editor sets by message.
//
// Ports, in index order: the first audio input, the audio outputs, one control input per
// parameter in parameter order (plain values), the control atom input, the notify atom output,
// the latency output, then any further audio inputs (so a plug-in with a second input keeps
// the port numbers of the one with one).
//
// run() reads the control ports, applies only those that changed (limited to the range as the VST
// text entry does; NaN reads as the minimum) in index order, then the messages of the
// control port, then processes: host samples are converted to double at this edge, as the VST
// single-precision path does, so both give the same bits.
//
// Threads: run() on the host's audio thread, inside the instance's AudioScope, without a lock;
// the State calls on another thread, under the instance's lock.
#pragma once

#include <atomic>

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AudioEdge.h"
#include "IPlugBase.h"
#include "LV2Messages.h"

class IPlugLV2 {
 public:
  // The most frames converted per piece; a longer run() is processed in pieces.
  static constexpr int kMaxScratchFrames = 4096;
  // The version written into the saved state; another version is refused.
  static constexpr int kStateVersion = 1;

  virtual ~IPlugLV2();
  IPlugLV2(const IPlugLV2&) = delete;
  IPlugLV2& operator=(const IPlugLV2&) = delete;

  // Port indices.
  int NAudioInputs() const { return mNIn; }
  int NAudioOutputs() const { return mNOut; }
  int InputPort(int c) const { return c == 0 ? 0 : LatencyPort() + c; }
  int OutputPort(int c) const { return LeadingInputs() + c; }
  int FirstParamPort() const { return LeadingInputs() + mNOut; }
  int ControlPort() const { return FirstParamPort() + mPlug.NParams(); }
  int NotifyPort() const { return ControlPort() + 1; }
  int LatencyPort() const { return ControlPort() + 2; }
  int NPorts() const { return ControlPort() + 3 + mNIn - LeadingInputs(); }

  // The descriptor functions; instantiate belongs to the entry, which builds the subclass and
  // hands it over through Instantiated.
  static void ConnectPort(LV2_Handle instance, uint32_t port, void* data);
  static void Activate(LV2_Handle instance);
  static void Run(LV2_Handle instance, uint32_t nFrames);
  static void Deactivate(LV2_Handle instance);
  static void Cleanup(LV2_Handle instance);
  static const void* ExtensionData(const char* uri);
  // Checks the rate; on success the instance is rated, opened and returned as the handle.
  // Otherwise it is destroyed and the answer is null. Without the host's URID map the latch
  // messages and the State interface stay unused.
  static LV2_Handle Instantiated(IPlugLV2* instance, double rate,
                                 const LV2_Feature* const* features);

  // State interface.
  LV2_State_Status Save(LV2_State_Store_Function store, LV2_State_Handle handle);
  LV2_State_Status Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

  IPlugBase& Plug() { return mPlug; }

 protected:
  // plug: the instance, owned by the subclass and alive as long as this adapter. nIn, nOut:
  // the audio ports. pluginUri: the plug-in's URI, the base of its message and state URIs.
  IPlugLV2(IPlugBase& plug, int nIn, int nOut, const char* pluginUri);

  // The latch the editor sets. run() (audio thread, no lock) and Restore (the lock).
  virtual bool Latched() const = 0;
  virtual void SetLatched(bool latched) = 0;
  // Rates the instance for the host's rate (its SetSampleRate and Reset). Under the lock.
  virtual void SetRate(double rate) = 0;

 private:
  int LeadingInputs() const { return mNIn > 0 ? 1 : 0; }
  void ApplyControlPorts();
  void ReadMessages();
  void WriteNotify();
  void Process(uint32_t nFrames);

  IPlugBase& mPlug;
  const int mNIn;
  const int mNOut;
  const std::string mUri;
  lv2msg::Urids mUrids;
  LV2_Atom_Forge mForge{};

  std::vector<float*> mAudio;          // input ports, then output ports
  std::vector<const float*> mControl;  // one per parameter
  std::vector<float> mLastControl;     // the value each control port had when last applied
  const LV2_Atom_Sequence* mControlIn = nullptr;
  LV2_Atom_Sequence* mNotifyOut = nullptr;
  float* mLatencyOut = nullptr;

  std::atomic<bool> mReportPending{true};  // the editor is to hear the latch's state
  bool mReported = false;                  // the state it heard last

  // The plug-in's input channels (those without a port silent) and outputs, in pieces.
  AudioEdge mEdge;
};
