#include "common/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/fatal_error.h"

namespace varnok {

namespace {

// A run has at most two result files open at once; a few spare slots cost nothing.
constexpr int kSlots = 4;
std::atomic<const char*> temporaries[kSlots];

int registerTemporary(const char* path) {
  for (int slot = 0; slot < kSlots; ++slot) {
    const char* expected = nullptr;
    if (temporaries[slot].compare_exchange_strong(expected, path)) return slot;
  }
  return -1;
}

void unregisterTemporary(int slot) {
  if (slot >= 0) temporaries[slot].store(nullptr);
}

// Final names that exist are replaced only where the tool could have opened
// them for writing.
bool isReplaceable(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (S_ISDIR(info.st_mode)) return false;
  return ::access(path.c_str(), W_OK) == 0;
}

std::string followLinks(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  return error ? path : resolved.string();
}

bool isRegularOrAbsent(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return true;
  return S_ISREG(info.st_mode);
}

mode_t creationMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void handleSignal(int signal) {
  removeResultTemporaries();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

ResultFile::ResultFile(const std::string& path) : path_(path), target_(followLinks(path)) {
  if (!isReplaceable(target_)) return;
  if (!isRegularOrAbsent(target_)) {
    file_ = std::fopen(target_.c_str(), "w");
    return;
  }
  std::string pattern = target_ + ".XXXXXX";
  const int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) return;
  temporary_ = pattern;
  slot_ = registerTemporary(temporary_.c_str());
  ::fchmod(descriptor, creationMode());  // as a plain fopen would have created it
  file_ = ::fdopen(descriptor, "w");
  if (file_ == nullptr) {
    ::close(descriptor);
    discardTemporary();
  }
}

ResultFile::~ResultFile() {
  if (file_ != nullptr) std::fclose(file_);
  discardTemporary();
}

void ResultFile::discardTemporary() noexcept {
  if (temporary_.empty()) return;
  unregisterTemporary(slot_);
  slot_ = -1;
  ::unlink(temporary_.c_str());
  temporary_.clear();
}

void ResultFile::commit(int earlierError) {
  errno = earlierError;
  bool failed = earlierError != 0 || std::ferror(file_) != 0 || std::fflush(file_) != 0;
  int error = errno;
  if (!failed && !temporary_.empty() && ::fsync(::fileno(file_)) != 0) {
    failed = true;
    error = errno;
  }
  if (std::fclose(file_) != 0 && !failed) {
    failed = true;
    error = errno;
  }
  file_ = nullptr;
  if (!failed && !temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    failed = true;
    error = errno;
  }
  if (failed) {
    discardTemporary();
    throw FatalError("cannot write " + path_ + ": " + std::strerror(error != 0 ? error : EIO));
  }
  unregisterTemporary(slot_);
  slot_ = -1;
  temporary_.clear();
}

void installResultCleanup() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal that the caller chose to ignore stays ignored.
    if (std::signal(signal, handleSignal) == SIG_IGN) std::signal(signal, SIG_IGN);
  }
}

void removeResultTemporaries() noexcept {
  for (auto& slot : temporaries) {
    const char* path = slot.load();
    if (path != nullptr) ::unlink(path);
  }
}

}  // namespace varnok
