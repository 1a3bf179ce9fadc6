#include "Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "VstHost.h"

namespace render {

namespace {
// Temporary files that exist right now, for the interrupt handler. Fixed slots so that the
// handler only reads plain memory.
constexpr int kSlots = 256;
// An empty first character marks a free slot; static storage starts zeroed, so the whole table is
// free at startup.
char gPending[kSlots][4096];
std::mutex gPendingLock;

// Answers the slot taken, or -1 when the table is full or the path with its terminator does not
// fit in 4096 bytes. A file without a slot works as usual, but an interrupt leaves it on disk.
int Register(const std::string& temp) {
  std::lock_guard<std::mutex> lock(gPendingLock);
  for (int i = 0; i < kSlots; ++i) {
    if (gPending[i][0] == '\0' && temp.size() < sizeof gPending[i]) {
      std::memcpy(gPending[i], temp.c_str(), temp.size() + 1);
      return i;
    }
  }
  return -1;
}

// Clearing the first byte is enough to free the slot. The -1 of a failed Register is accepted, so
// callers need no check.
void Unregister(int slot) {
  if (slot < 0) return;
  std::lock_guard<std::mutex> lock(gPendingLock);
  gPending[slot][0] = '\0';
}

// Every signal whose default action ends the process, with the action it had before: the
// handler removes the pending files, puts that action back and raises the signal again, so the
// process ends as it would have (a sanitizer's report of a fault included).
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                  SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM,
                                  SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS};
constexpr int kNumEndingSignals = sizeof kEndingSignals / sizeof kEndingSignals[0];
struct sigaction gBefore[kNumEndingSignals];

extern "C" void OnEndingSignal(int signo) {
  for (auto& name : gPending) {
    if (name[0] != '\0') unlink(name);
  }
  for (int i = 0; i < kNumEndingSignals; ++i) {
    if (kEndingSignals[i] == signo) sigaction(signo, &gBefore[i], nullptr);
  }
  raise(signo);
}

// A bare name such as "out.wav" has an empty parent; "." keeps the temporary's path relative
// instead of starting at the root.
std::string FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// A file in $TMPDIR without a name from the start: nothing is left behind however the process
// ends. Answers its descriptor, or -1 with errno set.
int AnonymousTempFile() {
  std::string pattern = TempFolder() + "/.varno-render.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd >= 0) unlink(name.data());
  return fd;
}

// Writes all n bytes; false (with errno set) when the descriptor takes no more.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t n) {
  // write may take fewer bytes than offered, so the loop goes on from the first byte not yet
  // taken.
  for (std::size_t done = 0; done < n;) {
    const ssize_t put = ::write(fd, data + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Tells which side of a copy failed, which errno alone cannot; SpooledStdin words its message by
// it.
enum class CopyFailure { kNone, kRead, kWrite };

// Everything from one descriptor to another, up to the end of the first; errno tells why not.
CopyFailure CopyAll(int from, int to) {
  std::vector<std::uint8_t> chunk(1 << 16);
  for (;;) {
    const ssize_t got = ::read(from, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return CopyFailure::kRead;
    if (got == 0) return CopyFailure::kNone;
    if (!WriteAll(to, chunk.data(), static_cast<std::size_t>(got))) return CopyFailure::kWrite;
  }
}

}  // namespace

bool IsStdout(const std::string& name) { return name == "-" || name == "/dev/stdout"; }
bool IsStdin(const std::string& name) { return name == "-" || name == "/dev/stdin"; }

PendingFile::PendingFile(std::string target) : mTarget(std::move(target)) {
  mToStdout = IsStdout(mTarget);
  if (mToStdout) {
    mFd = AnonymousTempFile();
    if (mFd < 0) {
      throw Error("cannot keep the output for standard output in " + Quoted(TempFolder()) + ": " +
                  std::strerror(errno));
    }
    return;
  }
  const std::string folder = FolderOf(mTarget);
  std::string pattern =
      folder + "/." + std::filesystem::path(mTarget).filename().string() + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  mFd = mkstemp(name.data());
  if (mFd < 0) {
    throw Error("cannot write to folder " + Quoted(folder) + " for " + Quoted(mTarget) + ": " +
                std::strerror(errno));
  }
  fchmod(mFd, 0644);
  mTemp = name.data();
  mSlot = Register(mTemp);
}

PendingFile::~PendingFile() {
  if (mFd >= 0) close(mFd);
  if (!mCommitted && !mTemp.empty()) unlink(mTemp.c_str());
  Unregister(mSlot);
}

// For a file, the caller now owns the descriptor and must close it before Commit, which then finds
// mFd at -1 and goes straight to the rename. Write cannot be used after that.
int PendingFile::ReleaseFd() {
  // The copy to standard output reads the file back at the end: libsndfile gets a duplicate.
  if (mToStdout) return dup(mFd);
  const int fd = mFd;
  mFd = -1;
  return fd;
}

void PendingFile::Write(const std::vector<std::uint8_t>& bytes) {
  if (!WriteAll(mFd, bytes.data(), bytes.size())) {
    throw Error("cannot write " + Quoted(mTarget) + ": " + std::strerror(errno));
  }
}

void PendingFile::Commit() {
  if (mToStdout) {
    if (lseek(mFd, 0, SEEK_SET) != 0 || CopyAll(mFd, STDOUT_FILENO) != CopyFailure::kNone) {
      throw Error(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
    close(mFd);
    mFd = -1;
    mCommitted = true;
    return;
  }
  if (mFd >= 0) {
    if (close(mFd) != 0) {
      mFd = -1;
      throw Error("cannot write " + Quoted(mTarget) + ": " + std::strerror(errno));
    }
    mFd = -1;
  }
  if (std::rename(mTemp.c_str(), mTarget.c_str()) != 0) {
    throw Error("cannot write " + Quoted(mTarget) + ": " + std::strerror(errno));
  }
  mCommitted = true;
}

void InstallInterruptCleanup() {
  for (int i = 0; i < kNumEndingSignals; ++i) {
    sigaction(kEndingSignals[i], nullptr, &gBefore[i]);
    // A signal the caller ignores (nohup) stays ignored: the render goes on.
    if (gBefore[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    sigaction(kEndingSignals[i], &action, nullptr);
  }
  // A reader that goes away, or a file beyond the size limit, fails the write instead of ending
  // the process: the render reports it in one line and cleans up.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A streaming writer cannot go back to enter the lengths, so an RF64 stream from a pipe carries
// zeros in its ds64 chunk (its 32-bit fields say "see ds64"), which libsndfile reads as no audio.
// In the spooled copy those zeros become the lengths the copy has, as a writer with a seekable
// file would have entered them.
void SizeStreamedRf64(int fd) {
  std::uint8_t head[4096];
  const ssize_t got = pread(fd, head, sizeof head, 0);
  const off_t length = lseek(fd, 0, SEEK_END);
  if (got < 48 || length < 0 || std::memcmp(head, "RF64", 4) != 0 ||
      std::memcmp(head + 8, "WAVEds64", 8) != 0)
    return;
  const auto have = static_cast<std::size_t>(got);
  constexpr std::size_t kSizes = 20;  // riff size, data size, frame count: 64 bits each
  const std::uint32_t ds64Size = Le32(head + 16);
  if (ds64Size < 24 ||
      std::any_of(head + kSizes, head + kSizes + 24, [](std::uint8_t b) { return b != 0; }))
    return;  // lengths entered: read as they are
  std::uint32_t blockAlign = 0;
  for (std::size_t at = kSizes + ds64Size + (ds64Size & 1); at + 8 <= have;) {
    const std::uint32_t size = Le32(head + at + 4);
    if (std::memcmp(head + at, "fmt ", 4) == 0 && at + 22 <= have)
      blockAlign = static_cast<std::uint32_t>(head[at + 20] | head[at + 21] << 8);
    if (std::memcmp(head + at, "data", 4) == 0) {
      if (size != 0xFFFFFFFFu || blockAlign == 0) return;
      const std::uint64_t data = static_cast<std::uint64_t>(length) - (at + 8);
      const std::uint64_t values[3] = {static_cast<std::uint64_t>(length) - 8, data,
                                       data / blockAlign};
      std::uint8_t sizes[24];
      for (int v = 0; v < 3; ++v) {
        for (int b = 0; b < 8; ++b)
          sizes[v * 8 + b] = static_cast<std::uint8_t>(values[v] >> (8 * b));
      }
      if (pwrite(fd, sizes, sizeof sizes, kSizes) != static_cast<ssize_t>(sizeof sizes)) return;
      return;
    }
    if (size > have) return;
    at += 8 + size + (size & 1);
  }
}

}  // namespace

const std::string& SpooledStdin() {
  static std::string path;
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    if (isatty(STDIN_FILENO)) {
      failure = "standard input is a terminal: pipe audio into '-' or name an input file";
      return;
    }
    // Open for the whole run; libsndfile opens it again through /proc.
    const int fd = AnonymousTempFile();
    if (fd < 0) {
      failure =
          "cannot keep standard input in " + Quoted(TempFolder()) + ": " + std::strerror(errno);
      return;
    }
    switch (CopyAll(STDIN_FILENO, fd)) {
      case CopyFailure::kNone:
        break;
      case CopyFailure::kRead:
        failure = std::string("cannot read standard input: ") + std::strerror(errno);
        return;
      case CopyFailure::kWrite:
        failure =
            "cannot keep standard input in " + Quoted(TempFolder()) + ": " + std::strerror(errno);
        return;
    }
    SizeStreamedRf64(fd);
    path = "/proc/self/fd/" + std::to_string(fd);
  });
  if (!failure.empty()) throw Error(failure);
  return path;
}

// Climbs from the folder to the first ancestor that exists, putting each missing one in front.
// With only "a" present, "a/b/c" gives "a/b", then "a/b/c".
std::vector<std::string> MakeFolders(const std::string& folder) {
  std::vector<std::string> missing;
  std::error_code ec;
  for (std::filesystem::path p = std::filesystem::path(folder).lexically_normal();
       !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
    missing.insert(missing.begin(), p.string());
    // The root is its own parent, so the climb would not end there by itself.
    if (p == p.parent_path()) break;
  }
  std::vector<std::string> made;
  for (const std::string& f : missing) {
    // False without an error code means that the folder is already there, as for "out/new/" after
    // "out/new" has been made.
    if (!std::filesystem::create_directory(f, ec) && ec) {
      RemoveEmptyFolders(made);
      throw Error("cannot make output folder " + Quoted(f) + ": " + ec.message());
    }
    made.push_back(f);
  }
  // Catches a path that exists as a plain file, for which the climb found nothing missing.
  if (!std::filesystem::is_directory(folder, ec)) {
    throw Error("output folder " + Quoted(folder) + " is not a folder");
  }
  return made;
}

// Going backwards matters: an outer folder becomes empty once the inner one is gone.
void RemoveEmptyFolders(const std::vector<std::string>& made) {
  std::error_code ec;
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    if (std::filesystem::is_empty(*it, ec)) std::filesystem::remove(*it, ec);
  }
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, const char* what) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    throw Error(std::string(what) + " " + Quoted(path) + " does not exist");
  }
  if (std::filesystem::is_directory(path, ec)) {
    throw Error(std::string(what) + " " + Quoted(path) + " is a folder");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(std::string(what) + " " + Quoted(path) + " cannot be read");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) throw Error(std::string(what) + " " + Quoted(path) + " cannot be read");
  return bytes;
}

std::string Extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// Existing files are compared by identity, so links to one file match. If either is missing, the
// resolved paths are compared instead.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec)) {
    return std::filesystem::equivalent(a, b, ec);
  }
  return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

}  // namespace render
