// A progress bar on stderr for long renders: drawn only when stderr is a terminal, and only
// once the job has run for more than a moment.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace render {

class Progress {
 public:
  // total: frames of all inputs together. enabled: false for --quiet.
  Progress(std::int64_t total, bool enabled);
  ~Progress();  // erases the bar
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Add(std::int64_t frames) { mDone.fetch_add(frames, std::memory_order_relaxed); }
  // Serialises a line of output with the bar: erases it first, the next tick redraws it.
  std::mutex& ConsoleLock() { return mConsole; }
  void ClearLine();

 private:
  void Run();
  std::int64_t mTotal;
  std::atomic<std::int64_t> mDone{0};
  std::mutex mConsole;
  std::mutex mWake;
  std::condition_variable mWakeUp;
  bool mStop = false;
  bool mShown = false;
  std::thread mThread;
};

}  // namespace render
