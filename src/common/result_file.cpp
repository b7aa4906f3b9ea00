#include "common/result_file.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "common/fatal_error.h"
#include "common/input_text.h"
#include "common/platform.h"

namespace varnok {

namespace {

// Every temporary not yet committed, for the signal handler to remove. Many
// runs write at once, so there is no fixed bound: the registry is a chain of
// blocks of slots that only grows. A handler walks it with atomic loads only
// (no lock, no allocation), and a block, once linked in, is never freed, so
// the walk never meets freed memory.
constexpr int kSlotsPerBlock = 16;
struct SlotBlock {
  std::atomic<const char*> slots[kSlotsPerBlock] = {};
  std::atomic<SlotBlock*> next{nullptr};
};
SlotBlock firstBlock;

// The slot handed out, or nullptr when no slot is free (memory ran out).
std::atomic<const char*>* registerTemporary(const char* path) noexcept {
  for (SlotBlock* block = &firstBlock;;) {
    for (auto& slot : block->slots) {
      const char* expected = nullptr;
      if (slot.compare_exchange_strong(expected, path)) return &slot;
    }
    SlotBlock* next = block->next.load();
    if (next == nullptr) {
      auto* grown = new (std::nothrow) SlotBlock;
      if (grown == nullptr) return nullptr;
      // Another thread may have linked a block meanwhile: then use that one.
      if (block->next.compare_exchange_strong(next, grown)) {
        next = grown;
      } else {
        delete grown;
      }
    }
    block = next;
  }
}

void unregisterTemporary(std::atomic<const char*>* slot) noexcept {
  if (slot != nullptr) slot->store(nullptr);
}

// Final names that exist are replaced only where the tool could have opened
// them for writing; errno says why not.
bool isReplaceable(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return mayWrite(path);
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

std::atomic<int> holding{0};
std::atomic<int> heldSignal{0};

void handleSignal(int signal) { endProcessBySignal(signal); }

}  // namespace

ResultFile::ResultFile(const std::string& path, Temporary temporary) : path_(path), target_(followLinks(path)) {
  if (!isReplaceable(target_)) {
    openError_ = errno != 0 ? errno : EACCES;
    return;
  }
  if (!isRegularOrAbsent(target_)) {
    file_ = std::fopen(target_.c_str(), "wb");
    if (file_ == nullptr) openError_ = errno;
    return;
  }
  std::string pattern = target_ + (temporary == Temporary::kReused ? ".partial" : ".XXXXXX");
  // A signal between creating the temporary and registering it would leave
  // it behind: it waits until the temporary can be found.
  const SignalsHeld registering;
  if (temporary == Temporary::kReused) {
    removeFile(pattern.c_str());  // what a killed save left
    file_ = createNewFile(pattern);
  } else {
    file_ = createTemporaryFile(pattern);
  }
  if (file_ == nullptr) {
    openError_ = errno;
    return;
  }
  temporary_ = pattern;
  slot_ = registerTemporary(temporary_.c_str());
  // A replaced file's permissions stay: a private report stays private.
  takeModeAndOwner(file_, target_);
}

ResultFile::~ResultFile() {
  if (file_ != nullptr) std::fclose(file_);
  discardTemporary();
}

void ResultFile::discardTemporary() noexcept {
  if (temporary_.empty()) return;
  // Removed before it is forgotten, so that a signal in between still finds it.
  removeFile(temporary_.c_str());
  unregisterTemporary(slot_);
  slot_ = nullptr;
  temporary_.clear();
}

void ResultFile::commit(int earlierError) {
  finish(earlierError);
  publish();
}

void ResultFile::finish(int earlierError) {
  errno = earlierError;
  bool failed = earlierError != 0 || std::ferror(file_) != 0 || std::fflush(file_) != 0;
  int error = errno;
  if (!failed && !temporary_.empty() && !syncToDisk(file_)) {
    failed = true;
    error = errno;
  }
  if (std::fclose(file_) != 0 && !failed) {
    failed = true;
    error = errno;
  }
  file_ = nullptr;
  if (failed) {
    discardTemporary();
    throw FatalError("cannot write " + escapedPath(path_) + ": " + std::strerror(error != 0 ? error : EIO));
  }
}

void ResultFile::publish() {
  if (!temporary_.empty() && !replaceFile(temporary_, target_)) {
    const int error = errno;
    discardTemporary();
    throw FatalError("cannot write " + escapedPath(path_) + ": " + std::strerror(error != 0 ? error : EIO));
  }
  unregisterTemporary(slot_);
  slot_ = nullptr;
  temporary_.clear();
}

void installResultCleanup() {
#if defined(SIGHUP)
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
#else
  for (int signal : {SIGINT, SIGTERM}) {
#endif
    // A signal that the caller chose to ignore stays ignored.
    if (std::signal(signal, handleSignal) == SIG_IGN) std::signal(signal, SIG_IGN);
  }
}

void endProcessBySignal(int signal) noexcept {
  if (holding.load() > 0) {
    heldSignal.store(signal);
    return;
  }
  removeResultTemporaries();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

SignalsHeld::SignalsHeld() { holding.fetch_add(1); }

SignalsHeld::~SignalsHeld() {
  if (holding.fetch_sub(1) != 1) return;
  if (const int signal = heldSignal.exchange(0)) endProcessBySignal(signal);
}

void removeResultTemporaries() noexcept {
  for (const SlotBlock* block = &firstBlock; block != nullptr; block = block->next.load()) {
    for (const auto& slot : block->slots) {
      const char* path = slot.load();
      if (path != nullptr) removeFile(path);
    }
  }
}

}  // namespace varnok
