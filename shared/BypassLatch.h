// The footswitch's on/off state: true while the effect is bypassed. Written on the editor's
// window thread, read under the instance lock by OnParamChange; a single atomic flag, so every
// reading is a whole value. Starts released.
#pragma once

#include <atomic>

class BypassLatch {
 public:
  bool Latched() const noexcept { return mLatched.load(); }
  void Toggle() noexcept {
    bool was = mLatched.load();
    while (!mLatched.compare_exchange_weak(was, !was)) {
    }
  }
  void Clear() noexcept { mLatched.store(false); }

 private:
  std::atomic<bool> mLatched{false};
};
