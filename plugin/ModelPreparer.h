// Prepares restarted models off the audio thread and offers them through the hand-off: on the
// thread that asks (a state load, a Quality switch from the panel or a host's main thread, a
// rate or an activation call), and on a thread of its own for the standby the audio thread
// asks for, the model of the other Quality at the knobs in force, so that a Quality change
// that arrives inside a block finds its model ready.
//
// Threads: Prepare runs on any thread but the audio thread; the preparer's lock serialises it
// with the standby thread. The standby thread looks for a wish every kPollInterval.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "HandOff.h"

class ModelPreparer {
 public:
  static constexpr std::chrono::milliseconds kPollInterval{10};

  // spare0, spare1: the models the preparer restarts into, its own until it offers them.
  ModelPreparer(HandOff& handOff, CircuitModel* spare0, CircuitModel* spare1);
  ~ModelPreparer();
  ModelPreparer(const ModelPreparer&) = delete;
  ModelPreparer& operator=(const ModelPreparer&) = delete;

  // Restarts models at tag and offers them, unless a model restarted at tag stands offered
  // already; with again, unless one stands offered since the audio thread last took changes (a
  // restart asked for now may come after the audio thread took the one offered for the restart
  // before it, but many asked for between two takes are one). The models are offered when the
  // call returns.
  void Prepare(const RestartTag& tag, bool again = false);
  // Whether a model restarted at tag stands offered.
  bool Offered(const RestartTag& tag);
  // Off: the standby thread prepares nothing (a test's way to make every restart without a
  // standby ready take the audio thread's own path).
  void SetStandbyEnabled(bool enabled);

 private:
  void Run();

  HandOff& mHandOff;
  std::mutex mMutex;  // the spares, and one preparation at a time
  CircuitModel* mSpare[2];
  std::mutex mWakeMutex;
  std::condition_variable mWake;
  bool mStop = false;
  bool mStandbyEnabled = true;
  std::thread mThread;  // last: it starts once the rest is built
};
