// A progress bar on stderr for long renders: drawn only when stderr is a terminal, and only
// once the job has run for more than a moment. It shows the share done, the file count of a
// batch, the speed as a multiple of real time and the time left (for inputs of unknown length:
// the audio rendered, the file count and the speed).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace render {

// The bar's text: share done (0 to 1), files finished and in all, audio seconds rendered per
// second, seconds left (negative when not known yet).
std::string ProgressLine(double part, int filesDone, int files, double speed, double secondsLeft);
// The same for inputs that do not say their length (a FLAC stream from a pipe): the audio
// rendered so far and the speed, without a share or the time left.
std::string UnsizedProgressLine(double audioSeconds, int filesDone, int files, double speed);

class Progress {
 public:
  // total: frames of all inputs together, -1 when one does not say its length; files: how
  // many. enabled: false for --quiet.
  Progress(std::int64_t total, int files, bool enabled);
  ~Progress();  // erases the bar
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // frames more of an input at this sample rate are rendered.
  void Add(std::int64_t frames, int sampleRate);
  void FileDone() { mFilesDone.fetch_add(1, std::memory_order_relaxed); }
  // Serialises a line of output with the bar: erases it first, the next tick redraws it.
  std::mutex& ConsoleLock() { return mConsole; }
  void ClearLine();

 private:
  void Run();
  std::int64_t mTotal;
  int mFiles;
  std::atomic<std::int64_t> mDone{0};
  std::atomic<std::int64_t> mAudioMicros{0};
  std::atomic<int> mFilesDone{0};
  std::mutex mConsole;
  std::mutex mWake;
  std::condition_variable mWakeUp;
  bool mStop = false;
  bool mShown = false;
  std::thread mThread;
};

}  // namespace render
