#pragma once

#include <atomic>
#include <cstdio>
#include <string>

namespace varnok {

// A result file that appears whole or not at all (costs an fsync and a
// rename on top of the writing). It is written under a
// temporary name beside the final one and renamed over it by commit(); a
// file that is never committed (a failed write, an exception, a signal seen
// by installResultCleanup()) leaves the final name as it was.
//
// A final name that exists as something other than a regular file (a
// device, a pipe) cannot be replaced by renaming and is written in place.
// A symbolic link is followed, so the file it names is the one replaced.
// A replaced file's permission bits (and, where the process may, its owner
// and group) carry over to the new one; a new file gets what a plain create
// gives under the umask.
class ResultFile {
 public:
  // How the temporary is named: a fresh name each time, or always the final
  // name with ".partial" after it, so that a save cut short by SIGKILL (a
  // checkpoint of hundreds of megabytes) is replaced by the next save
  // instead of staying behind.
  enum class Temporary { kFresh, kReused };
  explicit ResultFile(const std::string& path, Temporary temporary = Temporary::kFresh);
  ~ResultFile();
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // False when the file could not be opened as the tool has always opened
  // its results: the final name is a folder or an unwritable file, or no
  // file can be created in its folder.
  bool isOpen() const { return file_ != nullptr; }
  // The errno of the failed open, when it failed.
  int openError() const { return openError_; }
  std::FILE* get() const { return file_; }

  // Flushes, syncs and closes the file, then gives it its final name. Throws
  // a FatalError "cannot write PATH: reason" on any failure, the temporary
  // then removed. `earlierError` is the errno of a write that already failed
  // on the way, 0 if none did.
  void commit(int earlierError = 0);
  // The two halves of commit(), for files that take their names together:
  // finish() every one of them, then publish() them under a SignalsHeld.
  void finish(int earlierError = 0);
  void publish();

 private:
  void discardTemporary() noexcept;

  std::string path_;       // the final name, as given
  std::string target_;     // the file that is replaced (path_ with links followed)
  std::string temporary_;  // empty when writing in place
  std::FILE* file_ = nullptr;
  std::atomic<const char*>* slot_ = nullptr;  // where the temporary is registered for signal cleanup
  int openError_ = 0;
};

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the
// temporaries of uncommitted result files and then end the process by the
// same signal, as it would have ended without them.
void installResultCleanup();

// What those handlers do: removes the temporaries and ends the process by
// `signal`; safe in a signal handler. Under a SignalsHeld it waits instead.
void endProcessBySignal(int signal) noexcept;

// While one lives, a signal that would end the process waits for its end, so
// that files renamed meanwhile (a report and its community file) are either
// all renamed or none is.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// Removes every uncommitted temporary; safe to call from a signal handler or
// a terminate handler.
void removeResultTemporaries() noexcept;

}  // namespace varnok
