#include "HandOff.h"

#include <thread>
#include <utility>

bool HandOff::RestartsModel(const SettingChange& change) noexcept {
  return change.kind != SettingChange::Kind::kParam || change.index == kQuality;
}

void HandOff::Post(const SettingChange* changes, int count, const SettingSnapshot& now) noexcept {
  if (count <= 0) return;
  HandOffHeld held(mLock);
  for (int i = 0; i < count; ++i) mRestartPosted = mRestartPosted || RestartsModel(changes[i]);
  if (!mSnapshotPosted && mCount + count <= kMaxChanges) {
    for (int i = 0; i < count; ++i) mChanges[mCount++] = changes[i];
    return;
  }
  // Too many between two blocks: the settings as they stand replace the queue. A restart or
  // an activation asked for by any change stays asked for.
  bool restored = mSnapshotPosted && mSnapshot.restored;
  bool activated = mSnapshotPosted && mSnapshot.activated;
  auto fold = [&](const SettingChange& c) {
    restored = restored || RestartsModel(c);
    activated = activated || c.kind == SettingChange::Kind::kActivated;
  };
  for (int i = 0; i < mCount; ++i) fold(mChanges[i]);
  for (int i = 0; i < count; ++i) fold(changes[i]);
  mSnapshot = now;
  mSnapshot.restored = restored;
  mSnapshot.activated = activated;
  mSnapshotPosted = true;
  mCount = 0;
}

bool HandOff::RestartPosted() noexcept {
  HandOffHeld held(mLock);
  return mRestartPosted;
}

bool HandOff::TakeChanges(Taken& taken) noexcept {
  taken.count = 0;
  taken.snapshotTaken = false;
  if (!mLock.TryLock()) return false;
  for (int i = 0; i < mCount; ++i) taken.changes[i] = mChanges[i];
  taken.count = mCount;
  if (mSnapshotPosted) {
    taken.snapshot = mSnapshot;
    taken.snapshotTaken = true;
  }
  if (mCount > 0 || mSnapshotPosted) mTakes.fetch_add(1, std::memory_order_acq_rel);
  mCount = 0;
  mSnapshotPosted = false;
  mRestartPosted = false;
  mLock.Unlock();
  return true;
}

void HandOff::Offer(const RestartTag& tag, CircuitModel* models[2]) noexcept {
  // A slot of its own: an empty one, else the oldest offer, taken back from the audio thread
  // unless it claims it this instant (then it is free again a moment later).
  OfferSlot* slot = nullptr;
  while (!slot) {
    for (OfferSlot& s : mOffers) {
      if (s.state.load(std::memory_order_acquire) == kEmpty) {
        slot = &s;
        break;
      }
    }
    if (slot) break;
    OfferSlot* oldest = &mOffers[0];
    for (OfferSlot& s : mOffers) {
      if (s.serial < oldest->serial) oldest = &s;
    }
    int ready = kReady;
    if (oldest->state.compare_exchange_strong(ready, kEmpty, std::memory_order_acquire)) {
      slot = oldest;
    } else {
      std::this_thread::yield();
    }
  }
  std::swap(slot->models[0], models[0]);
  std::swap(slot->models[1], models[1]);
  slot->tag = tag;
  slot->serial = ++mSerial;
  slot->takes = mTakes.load(std::memory_order_acquire);
  slot->state.store(kReady, std::memory_order_release);
}

bool HandOff::Offers(const RestartTag& tag, bool sinceLastTake) noexcept {
  // (Called by the filling threads only, which own every slot that is not ready; a ready one's
  // tag changes only when they refill it.)
  const unsigned takes = mTakes.load(std::memory_order_acquire);
  for (OfferSlot& s : mOffers) {
    if (s.state.load(std::memory_order_acquire) != kEmpty && s.tag == tag &&
        (!sinceLastTake || s.takes == takes))
      return true;
  }
  return false;
}

bool HandOff::TakeOffer(const RestartTag& tag, CircuitModel* engine[2]) noexcept {
  for (OfferSlot& s : mOffers) {
    int ready = kReady;
    if (!s.state.compare_exchange_strong(ready, kClaimed, std::memory_order_acquire)) continue;
    if (!(s.tag == tag)) {
      s.state.store(kReady, std::memory_order_release);
      continue;
    }
    for (int c = 0; c < tag.channels && c < 2; ++c) std::swap(s.models[c], engine[c]);
    // The slot now holds the models the engine let go of: the filling threads' to reuse.
    s.state.store(kEmpty, std::memory_order_release);
    return true;
  }
  return false;
}

bool HandOff::WantStandby(const RestartTag& tag) noexcept {
  if (!mLock.TryLock()) return false;
  // A wish only when no ready slot holds the standby (a look at a ready slot's tag needs the
  // slot claimed for that moment).
  bool offered = false;
  for (OfferSlot& s : mOffers) {
    int ready = kReady;
    if (!s.state.compare_exchange_strong(ready, kClaimed, std::memory_order_acquire)) continue;
    offered = offered || s.tag == tag;
    s.state.store(kReady, std::memory_order_release);
  }
  if (!offered && !(mStandbyWanted && mStandbyTag == tag)) {
    mStandbyWanted = true;
    mStandbyTag = tag;
  }
  mLock.Unlock();
  return true;
}

bool HandOff::TakeStandbyWish(RestartTag* tag) noexcept {
  HandOffHeld held(mLock);
  if (!mStandbyWanted) return false;
  mStandbyWanted = false;
  *tag = mStandbyTag;
  return true;
}

void HandOff::SetOfferModels(int slot, CircuitModel* model0, CircuitModel* model1) noexcept {
  mOffers[slot].models[0] = model0;
  mOffers[slot].models[1] = model1;
}
