// Files the renderer writes appear whole or not at all: each is written to a temporary file in
// the target folder and renamed over the target only when everything succeeded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

class PendingFile {
 public:
  // Creates the temporary file beside target; throws Error when the folder is not writable.
  explicit PendingFile(std::string target);
  ~PendingFile();  // removes the temporary file unless committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  int Fd() const { return mFd; }
  const std::string& Target() const { return mTarget; }
  // Hands the descriptor over to someone who closes it (libsndfile).
  int ReleaseFd();
  void Write(const std::vector<std::uint8_t>& bytes);
  // Renames the temporary file to the target; throws Error on failure.
  void Commit();

 private:
  std::string mTarget;
  std::string mTemp;
  int mFd = -1;
  int mSlot = -1;  // entry in the interrupt handler's list
  bool mCommitted = false;
};

// Removes every temporary file still pending and leaves the process (SIGINT, SIGTERM).
void InstallInterruptCleanup();

// The whole file; throws Error naming it when it cannot be read.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path, const char* what);

// The lower-case extension without the dot ("" when there is none).
std::string Extension(const std::string& path);

// True when both names lead to the same file (or to the same absolute path).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace render
