// Parameter values the main thread hands to the audio thread for its next process call, as a
// host's queue of changes does: one set at a time, taken whole, without a lock or an
// allocation. One thread posts, one thread takes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "ParamIndices.h"

namespace rt {

class ValueMailbox {
 public:
  using Values = std::array<double, kNumParams>;

  // Main thread: hands over the values whose bits are set in mask. False, and nothing handed
  // over, while the audio thread has not yet taken the last set.
  bool Post(const Values& values, std::uint32_t mask) {
    if (mFull.load(std::memory_order_acquire)) return false;
    mValues = values;
    mMask = mask;
    mFull.store(true, std::memory_order_release);
    return true;
  }
  bool Post(int index, double value) {
    Values values{};
    values[static_cast<std::size_t>(index)] = value;
    return Post(values, 1u << index);
  }

  // Audio thread: apply(index, value) for each value of the set handed over since the last
  // call, if there is one.
  template <typename Apply>
  void TakeEach(Apply apply) {
    if (!mFull.load(std::memory_order_acquire)) return;
    for (int p = 0; p < kNumParams; ++p) {
      if (mMask & (1u << p)) apply(p, mValues[static_cast<std::size_t>(p)]);
    }
    mFull.store(false, std::memory_order_release);
  }

 private:
  std::atomic<bool> mFull{false};
  Values mValues{};
  std::uint32_t mMask = 0;
};

}  // namespace rt
