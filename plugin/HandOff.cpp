#include "HandOff.h"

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
  mCount = 0;
  mSnapshotPosted = false;
  mRestartPosted = false;
  mLock.Unlock();
  return true;
}

void HandOff::Offer(const RestartTag& tag, CircuitModel* models[2]) noexcept {
  HandOffHeld held(mLock);
  OfferSlot* slot = &mOffers[0];
  for (OfferSlot& s : mOffers) {
    if (!s.valid) {
      slot = &s;
      break;
    }
    if (s.serial < slot->serial) slot = &s;
  }
  std::swap(slot->models[0], models[0]);
  std::swap(slot->models[1], models[1]);
  slot->tag = tag;
  slot->valid = true;
  slot->serial = ++mSerial;
}

bool HandOff::Offers(const RestartTag& tag) noexcept {
  HandOffHeld held(mLock);
  for (const OfferSlot& s : mOffers) {
    if (s.valid && s.tag == tag) return true;
  }
  return false;
}

bool HandOff::TakeOffer(const RestartTag& tag, CircuitModel* engine[2]) noexcept {
  if (!mLock.TryLock()) return false;
  bool taken = false;
  for (OfferSlot& s : mOffers) {
    if (!s.valid || !(s.tag == tag)) continue;
    for (int c = 0; c < tag.channels && c < 2; ++c) std::swap(s.models[c], engine[c]);
    s.valid = false;
    taken = true;
    break;
  }
  mLock.Unlock();
  return taken;
}

void HandOff::WantStandby(const RestartTag& tag) noexcept {
  if (!mLock.TryLock()) return;
  bool offered = false;
  for (const OfferSlot& s : mOffers) offered = offered || (s.valid && s.tag == tag);
  if (!offered && !(mStandbyWanted && mStandbyTag == tag)) {
    mStandbyWanted = true;
    mStandbyTag = tag;
  }
  mLock.Unlock();
}

bool HandOff::TakeStandbyWish(RestartTag* tag) noexcept {
  HandOffHeld held(mLock);
  if (!mStandbyWanted) return false;
  mStandbyWanted = false;
  *tag = mStandbyTag;
  return true;
}

void HandOff::SetOfferModels(int slot, CircuitModel* model0, CircuitModel* model1) noexcept {
  HandOffHeld held(mLock);
  mOffers[slot].models[0] = model0;
  mOffers[slot].models[1] = model1;
}
