#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace varnok::mpi {

// Where rank 0 finds, when a rank is lost and the job must end from the
// thread that noticed it, the call that writes the best results so far. The
// driver hands the call over while its search runs and takes it back after,
// so it never outlives what it writes.
class LastResults {
 public:
  void offer(std::function<std::string()> write) {
    const std::lock_guard lock(mutex_);
    write_ = std::move(write);
  }
  // What writing them did, for the message that ends the job; "" when
  // there is nothing to write (the search has not started, or has ended).
  std::string write() {
    const std::lock_guard lock(mutex_);
    return write_ ? write_() : "";
  }

 private:
  std::mutex mutex_;
  std::function<std::string()> write_;
};

}  // namespace varnok::mpi
