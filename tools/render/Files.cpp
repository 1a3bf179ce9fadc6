#include "Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
char gPending[kSlots][4096];
std::mutex gPendingLock;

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

void Unregister(int slot) {
  if (slot < 0) return;
  std::lock_guard<std::mutex> lock(gPendingLock);
  gPending[slot][0] = '\0';
}

extern "C" void OnInterrupt(int signo) {
  for (auto& name : gPending) {
    if (name[0] != '\0') unlink(name);
  }
  _exit(128 + signo);
}

std::string FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}
}  // namespace

PendingFile::PendingFile(std::string target) : mTarget(std::move(target)) {
  const std::string folder = FolderOf(mTarget);
  const std::string base = std::filesystem::path(mTarget).filename().string();
  std::string pattern = folder + "/." + base + ".XXXXXX";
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
  if (!mCommitted) unlink(mTemp.c_str());
  Unregister(mSlot);
}

int PendingFile::ReleaseFd() {
  const int fd = mFd;
  mFd = -1;
  return fd;
}

void PendingFile::Write(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(mFd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Error("cannot write " + Quoted(mTarget) + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
}

void PendingFile::Commit() {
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
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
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

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec)) {
    return std::filesystem::equivalent(a, b, ec);
  }
  return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

}  // namespace render
