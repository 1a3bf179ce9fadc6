// Files the renderer writes appear whole or not at all: each is written to a temporary file in
// the target folder and renamed over the target only when everything succeeded. Standard output
// ("-") is written the same way: into a nameless temporary file in $TMPDIR that is copied out
// at the end, so that nothing of it can be left behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

class PendingFile {
 public:
  // Creates the temporary file beside target (in $TMPDIR for standard output); throws Error
  // when the folder is not writable.
  explicit PendingFile(std::string target);
  ~PendingFile();  // removes the temporary file unless committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  int Fd() const { return mFd; }
  const std::string& Target() const { return mTarget; }
  // Hands a descriptor over to someone who closes it (libsndfile).
  int ReleaseFd();
  void Write(const std::vector<std::uint8_t>& bytes);
  // Renames the temporary file to the target (or copies it to standard output); throws Error
  // on failure.
  void Commit();

 private:
  bool mToStdout = false;
  std::string mTarget;
  std::string mTemp;
  int mFd = -1;
  int mSlot = -1;  // entry in the interrupt handler's list
  bool mCommitted = false;
};

// On every signal that ends the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, a fault...)
// the temporary files still pending are removed first. SIGPIPE and SIGXFSZ are ignored, so that
// a reader that went away or a size limit fails the write, which the render reports.
void InstallInterruptCleanup();

// "-" (and /dev/stdout, /dev/stdin) name the standard streams.
bool IsStdout(const std::string& name);
bool IsStdin(const std::string& name);
// The path (under /proc/self/fd) of a nameless temporary file in $TMPDIR holding everything
// standard input brings, read once, on the first call; an RF64 stream whose writer could not
// enter its lengths gets them there. Throws Error when standard input is a terminal or cannot
// be read.
const std::string& SpooledStdin();

// Makes the folder and its missing parents; answers the folders made, outermost first.
// Throws Error naming the folder when it cannot be made.
std::vector<std::string> MakeFolders(const std::string& folder);
// Removes those of the folders that are empty, innermost first.
void RemoveEmptyFolders(const std::vector<std::string>& made);

// The whole file; throws Error naming it when it cannot be read.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path, const char* what);

// The lower-case extension without the dot ("" when there is none).
std::string Extension(const std::string& path);

// True when both names lead to the same file (or to the same absolute path).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace render
