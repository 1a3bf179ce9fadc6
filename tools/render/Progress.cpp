/*
 * Draws the bar from a thread of its own, fed by atomic counters that are bumped without a lock.
 * One mutex guards the stop flag that ends the drawing thread, the other the terminal and the note
 * that a bar has been drawn. The destructor joins the thread before it erases the line, so no
 * later tick can draw it again.
 */
#include "Progress.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace render {

namespace {
constexpr auto kDelay = std::chrono::milliseconds(700);  // no bar for quick jobs
constexpr auto kTick = std::chrono::milliseconds(100);
constexpr int kWidth = 30;
}  // namespace

namespace {
// What follows the share or the length: the file count of a batch and the speed.
std::string FilesAndSpeed(int filesDone, int files, double speed) {
  std::string line;
  char text[128];
  if (files > 1) {
    // Names the file under way: 2 of 5 done gives "file 3 of 5", and 5 done stays at "file 5 of
    // 5".
    std::snprintf(text, sizeof text, "  file %d of %d", filesDone < files ? filesDone + 1 : files,
                  files);
    line += text;
  }
  if (speed > 0.0) {
    std::snprintf(text, sizeof text, "  %.1fx real time", speed);
    line += text;
  }
  return line;
}

std::string MinutesSeconds(double seconds) {
  // Rounds before splitting, so 125.4 gives 2:05; minutes do not carry into hours, so 3725 gives
  // 62:05.
  const long s = std::lround(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}
}  // namespace

std::string ProgressLine(double part, int filesDone, int files, double speed, double secondsLeft) {
  part = part < 0.0 ? 0.0 : (part > 1.0 ? 1.0 : part);
  std::string line = "[";
  // Truncated like the percentage, so neither looks finished early: 0.999 fills 29 of 30 cells and
  // shows 99%.
  const int filled = static_cast<int>(part * kWidth);
  for (int i = 0; i < kWidth; ++i) line += i < filled ? '#' : '.';
  char text[128];
  std::snprintf(text, sizeof text, "] %3d%%", static_cast<int>(part * 100.0));
  line += text;
  line += FilesAndSpeed(filesDone, files, speed);
  if (secondsLeft >= 0.0) line += "  " + MinutesSeconds(secondsLeft) + " left";
  return line;
}

std::string UnsizedProgressLine(double audioSeconds, int filesDone, int files, double speed) {
  return MinutesSeconds(audioSeconds) + " rendered" + FilesAndSpeed(filesDone, files, speed);
}

Progress::Progress(std::int64_t total, int files, bool enabled) : mTotal(total), mFiles(files) {
  if (enabled && total != 0 && isatty(STDERR_FILENO)) mThread = std::thread([this] { Run(); });
}

Progress::~Progress() {
  if (mThread.joinable()) {
    {
      // Under the lock the flag cannot change between Run's check and its sleep, which would lose
      // the wake-up. The lock ends before join, as Run needs it to leave its wait.
      std::lock_guard<std::mutex> lock(mWake);
      mStop = true;
    }
    mWakeUp.notify_all();
    mThread.join();
    std::lock_guard<std::mutex> lock(mConsole);
    ClearLine();
  }
}

void Progress::Add(std::int64_t frames, int sampleRate) {
  mDone.fetch_add(frames, std::memory_order_relaxed);
  if (sampleRate > 0) {
    // Time rather than frames, so that inputs of different rates add up: 4800 frames at 48000 Hz
    // are 100000 microseconds.
    mAudioMicros.fetch_add(frames * 1000000 / sampleRate, std::memory_order_relaxed);
  }
}

void Progress::ClearLine() {
  // mShown belongs to mConsole, so the caller must hold that lock. If no bar was ever drawn, no
  // escape codes are sent.
  if (mShown) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
}

void Progress::Run() {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mWake);
  if (mWakeUp.wait_for(lock, kDelay, [this] { return mStop; })) return;
  while (!mStop) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double audio = static_cast<double>(mAudioMicros.load(std::memory_order_relaxed)) * 1e-6;
    const double speed = elapsed > 0.0 ? audio / elapsed : 0.0;
    const int filesDone = mFilesDone.load(std::memory_order_relaxed);
    std::string line;
    if (mTotal < 0) {
      line = UnsizedProgressLine(audio, filesDone, mFiles, speed);
    } else {
      const double part =
          static_cast<double>(mDone.load(std::memory_order_relaxed)) / static_cast<double>(mTotal);
      // Assumes the pace so far holds: a quarter done after 10 s gives 10 * 0.75 / 0.25 = 30 s.
      // With nothing done, -1 leaves the estimate out.
      const double left = part > 0.0 ? elapsed * (1.0 - part) / part : -1.0;
      line = ProgressLine(part, filesDone, mFiles, speed, left);
    }
    {
      std::lock_guard<std::mutex> console(mConsole);
      // Overwrites the line in place; the escape code at the end clears what a longer previous
      // text left behind.
      std::fprintf(stderr, "\r%s\033[K", line.c_str());
      std::fflush(stderr);
      mShown = true;
    }
    mWakeUp.wait_for(lock, kTick, [this] { return mStop; });
  }
}

}  // namespace render
