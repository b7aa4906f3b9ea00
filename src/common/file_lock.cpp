#include "common/file_lock.h"

#include <cerrno>
#include <cstring>

#include "common/fatal_error.h"
#include "common/input_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnok {

namespace {

FatalError heldElsewhere(const std::string& path, const std::string& heldFor) {
  return FatalError("another run holds " + escapedPath(path) + " (it is saving to " + escapedPath(heldFor) +
                    "); give this run a checkpoint of its own");
}

FatalError cannotLock(const std::string& path, int error) {
  return FatalError("cannot lock " + escapedPath(path) + ": " + std::strerror(error != 0 ? error : EIO));
}

}  // namespace

std::string checkpointLockPath(const std::string& checkpointPath) { return checkpointPath + ".lock"; }

#if defined(_WIN32)

FileLock::FileLock(const std::string& path, const std::string& heldFor) : path_(path) {
  // Opened with no sharing, the file is the lock: a second open fails until
  // the handle is closed, which also deletes the file.
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_SHARING_VIOLATION) throw heldElsewhere(path, heldFor);
    throw cannotLock(path, EACCES);
  }
  handle_ = reinterpret_cast<long long>(handle);
}

FileLock::~FileLock() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

#else

FileLock::FileLock(const std::string& path, const std::string& heldFor) : path_(path) {
  // The file that is locked must still be the one under the name: a holder
  // that ended removes the name, and a lock on the removed file holds nothing.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) throw cannotLock(path, errno);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(descriptor);
      if (error == EWOULDBLOCK) throw heldElsewhere(path, heldFor);
      throw cannotLock(path, error);
    }
    struct stat locked {};
    struct stat named {};
    if (::fstat(descriptor, &locked) == 0 && ::stat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
        locked.st_ino == named.st_ino) {
      handle_ = descriptor;
      return;
    }
    ::close(descriptor);
  }
  throw cannotLock(path, EAGAIN);
}

FileLock::~FileLock() {
  // Removed while held, so that nobody takes a lock on a name about to go.
  ::unlink(path_.c_str());
  ::close(static_cast<int>(handle_));
}

#endif

}  // namespace varnok
