// The hand-off between the host's other threads and its audio thread: the setting changes
// those threads made, in the order they made them, and models restarted ahead of time, each
// tagged with the settings it was restarted at.
//
// Threads: one lock guards the changes and the standby wish, held only to copy a few values.
// The audio thread only ever tries it (TryLock): when another thread holds it at that moment,
// the audio thread keeps playing what it has and looks again at its next block. The offered
// models take no lock at all: each offer slot is owned in turn by the thread that fills it and
// by the audio thread, which claims a ready slot with one atomic exchange, so a restart never
// misses a model that stands offered because another thread was busy with the hand-off. The
// other threads wait for the lock (spinning, yielding), and the caller serialises them (the
// instance lock, the preparer's lock). Nothing here allocates or makes a system call on the
// audio thread.
#pragma once

#include <atomic>

#include "HandOffLock.h"
#include "ParamIndices.h"
#include "Restart.h"

struct CircuitModel;

// One change of the instance's settings, as the hook that made it saw it.
struct SettingChange {
  enum class Kind : unsigned char {
    kParam,      // parameter index took value (plain); latched: the footswitch then
    kRate,       // the host rate became value (Hz)
    kRestored,   // a whole set of values was applied at once
    kActivated,  // processing switched on again where the format makes that a reset
    kBusInputs,  // the host's bus carries index input channels
  };
  Kind kind = Kind::kParam;
  bool latched = false;
  int index = 0;
  double value = 0.0;
};

// Every setting at once, for when more changes arrive between two blocks than the queue
// holds: the audio thread then applies these as one series of changes (activated and the rate
// first, the bus, every parameter in index order, and a restart when any change asked for one).
struct SettingSnapshot {
  double params[kNumParams] = {};
  bool latched = false;
  double hostRate = 0.0;
  int busInputs = 1;
  bool restored = false;
  bool activated = false;
};

class HandOff {
 public:
  static constexpr int kMaxChanges = 256;
  static constexpr int kOffers = 2;

  // What the audio thread receives at the start of a block.
  struct Taken {
    SettingChange changes[kMaxChanges];
    int count = 0;
    bool snapshotTaken = false;
    SettingSnapshot snapshot;
  };

  // Other threads. The changes, appended in order; when the queue cannot hold them all, the
  // queue becomes the snapshot (the caller's settings as they stand now, after the changes).
  void Post(const SettingChange* changes, int count, const SettingSnapshot& now) noexcept;
  // Whether a change that will restart the model is posted and not yet taken.
  bool RestartPosted() noexcept;

  // Other threads. Offers models restarted at tag (models[c] for c < tag.channels): they go
  // into the offer slot that is free or oldest, and models[] receives that slot's models,
  // which the caller owns from then on.
  void Offer(const RestartTag& tag, CircuitModel* models[2]) noexcept;
  // Whether a model restarted at tag stands offered (the filling threads, serialised); and
  // whether one stands offered since before the audio thread last took changes, so that no
  // restart can have come between (the changes posted since will restart it with that one).
  bool Offers(const RestartTag& tag, bool sinceLastTake = false) noexcept;

  // Audio thread. The changes posted since the last take, in taken (false while another
  // thread holds the lock: nothing is taken, nothing lost).
  bool TakeChanges(Taken& taken) noexcept;
  // Audio thread. When a model restarted at tag stands offered, the engine's models
  // (engine[c] for c < tag.channels) and the offer's change places: true. False when none
  // matches or the lock is held.
  bool TakeOffer(const RestartTag& tag, CircuitModel* engine[2]) noexcept;
  // Audio thread. Asks for a standby restarted at tag unless one stands offered. False when
  // the lock was busy and nothing could be asked (the caller asks again later).
  bool WantStandby(const RestartTag& tag) noexcept;
  // Other threads: the standby last asked for, if one is wanted (the want is consumed).
  bool TakeStandbyWish(RestartTag* tag) noexcept;

  // Models for the offer slots, handed in once by the owner before any use.
  void SetOfferModels(int slot, CircuitModel* model0, CircuitModel* model1) noexcept;

 private:
  // A slot's state: kEmpty while the filling thread owns it, kReady while it stands offered,
  // kClaimed while the audio thread looks at it. Its tag, models and serial belong to whoever
  // owns it.
  enum SlotState : int { kEmpty, kReady, kClaimed };
  struct OfferSlot {
    std::atomic<int> state{kEmpty};
    RestartTag tag;
    CircuitModel* models[2] = {nullptr, nullptr};
    unsigned serial = 0;
    unsigned takes = 0;  // mTakes when it was offered
  };
  static bool RestartsModel(const SettingChange& change) noexcept;

  HandOffLock mLock;
  SettingChange mChanges[kMaxChanges];
  int mCount = 0;
  bool mSnapshotPosted = false;
  SettingSnapshot mSnapshot;
  bool mRestartPosted = false;
  OfferSlot mOffers[kOffers];
  unsigned mSerial = 0;
  std::atomic<unsigned> mTakes{0};  // how often the audio thread took changes
  bool mStandbyWanted = false;
  RestartTag mStandbyTag;
};
