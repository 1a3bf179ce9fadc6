// A lock between a host's audio thread and its other threads, held only to copy a few values.
// The audio thread only tries it: when another thread holds it, the audio thread goes on
// with what it has and looks again at its next block; it never waits and makes no system
// call. The other threads wait for it, spinning and yielding their time slice.
#pragma once

#include <atomic>
#include <thread>

class HandOffLock {
 public:
  bool TryLock() noexcept {
    return !mHeld.load(std::memory_order_relaxed) &&
           !mHeld.exchange(true, std::memory_order_acquire);
  }
  void Lock() noexcept {
    while (!TryLock()) std::this_thread::yield();
  }
  void Unlock() noexcept { mHeld.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> mHeld{false};
};

// Holds the lock for one scope (threads other than the audio thread).
class HandOffHeld {
 public:
  explicit HandOffHeld(HandOffLock& lock) noexcept : mLock(lock) { mLock.Lock(); }
  ~HandOffHeld() { mLock.Unlock(); }
  HandOffHeld(const HandOffHeld&) = delete;
  HandOffHeld& operator=(const HandOffHeld&) = delete;

 private:
  HandOffLock& mLock;
};
