#include "Progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace render {

namespace {
constexpr auto kDelay = std::chrono::milliseconds(700);  // no bar for quick jobs
constexpr auto kTick = std::chrono::milliseconds(100);
constexpr int kWidth = 40;
}  // namespace

Progress::Progress(std::int64_t total, bool enabled) : mTotal(total) {
  if (enabled && total > 0 && isatty(STDERR_FILENO)) mThread = std::thread([this] { Run(); });
}

Progress::~Progress() {
  if (mThread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mWake);
      mStop = true;
    }
    mWakeUp.notify_all();
    mThread.join();
    std::lock_guard<std::mutex> lock(mConsole);
    ClearLine();
  }
}

void Progress::ClearLine() {
  if (mShown) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
}

void Progress::Run() {
  std::unique_lock<std::mutex> lock(mWake);
  if (mWakeUp.wait_for(lock, kDelay, [this] { return mStop; })) return;
  while (!mStop) {
    const double part = static_cast<double>(mDone.load(std::memory_order_relaxed)) /
                        static_cast<double>(mTotal);
    const int filled = static_cast<int>(part * kWidth);
    {
      std::lock_guard<std::mutex> console(mConsole);
      std::fputc('\r', stderr);
      std::fputc('[', stderr);
      for (int i = 0; i < kWidth; ++i) std::fputc(i < filled ? '#' : '.', stderr);
      std::fprintf(stderr, "] %3d%%", static_cast<int>(part * 100.0));
      std::fflush(stderr);
      mShown = true;
    }
    mWakeUp.wait_for(lock, kTick, [this] { return mStop; });
  }
}

}  // namespace render
