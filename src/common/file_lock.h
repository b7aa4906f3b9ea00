#pragma once

#include <string>

namespace varnok {

// An exclusive hold on a path that other processes (and other holders in
// this one) see: two runs that would save to one checkpoint learn it before
// either saves, instead of failing their saves in turn. It is the lock file
// `path`, created when missing and removed when the hold ends; a process
// that dies leaves the file but not the hold, so the next run takes it.
class FileLock {
 public:
  // Throws FatalError "another run holds PATH (...)" when another holder
  // has it, "cannot lock PATH: reason" when it cannot be made.
  explicit FileLock(const std::string& path, const std::string& heldFor);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  std::string path_;
  long long handle_ = -1;  // a descriptor (POSIX) or a HANDLE (Windows)
};

// The lock file of a checkpoint: its name with ".lock" after it.
std::string checkpointLockPath(const std::string& checkpointPath);

}  // namespace varnok
