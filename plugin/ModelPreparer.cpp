/*
 * Restarts a spare model at the wanted settings and trades the spares for an offer slot's models,
 * on the caller's thread or on a polling thread that answers standby wishes.
 */
#include "ModelPreparer.h"

ModelPreparer::ModelPreparer(HandOff& handOff, CircuitModel* spare0, CircuitModel* spare1)
    : mHandOff(handOff), mSpare{spare0, spare1}, mThread([this] { Run(); }) {}

ModelPreparer::~ModelPreparer() {
  {
    std::lock_guard<std::mutex> lock(mWakeMutex);
    mStop = true;
  }
  mWake.notify_all();
  mThread.join();
}

void ModelPreparer::Prepare(const RestartTag& tag, bool again) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mHandOff.Offers(tag, again)) return;
  restart::RestartModel(tag, *mSpare[0]);
  // Every channel's model restarts to the same state: the second is a copy of the first.
  if (tag.channels > 1) *mSpare[1] = *mSpare[0];
  // mSpare comes back holding the slot's former models, which later calls overwrite.
  mHandOff.Offer(tag, mSpare);
}

bool ModelPreparer::Offered(const RestartTag& tag) {
  std::lock_guard<std::mutex> lock(mMutex);
  return mHandOff.Offers(tag);
}

void ModelPreparer::SetStandbyEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mWakeMutex);
  mStandbyEnabled = enabled;
}

void ModelPreparer::Run() {
  std::unique_lock<std::mutex> lock(mWakeMutex);
  for (;;) {
    // A wish notifies nobody: the timeout finds it, and the notification only ends the wait for
    // mStop.
    mWake.wait_for(lock, kPollInterval, [this] { return mStop; });
    if (mStop) return;
    if (!mStandbyEnabled) continue;
    // Released so that SetStandbyEnabled need not wait out a model restart.
    lock.unlock();
    RestartTag tag;
    if (mHandOff.TakeStandbyWish(&tag)) Prepare(tag);
    lock.lock();
  }
}
