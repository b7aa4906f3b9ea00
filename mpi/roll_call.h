#pragma once

#include <atomic>
#include <thread>

#include "last_results.h"

namespace varnok::mpi {

// When a rank dies, mpirun ends the others with SIGTERM (and SIGKILL a
// second later), which under -q leaves no word of what happened. So after
// a stop signal every other rank tells rank 0 that it is still there, and
// rank 0 names the ranks that stay silent before the job is gone.

// On ranks other than 0, called while waiting for rank 0: sends the answer,
// once, when a stop signal has come.
class RollCallAnswer {
 public:
  void answerIfStopped();

 private:
  bool answered_ = false;
};

// On rank 0: a thread that, once a stop signal has come, waits a moment for
// every other rank's answer and names on standard error those that send
// none. mpirun ends the job soon after: the best results so far are written
// first, since the search cannot reach its boundary without the lost rank.
class RollCall {
 public:
  RollCall(int ranks, LastResults& lastResults);
  ~RollCall() { finish(); }
  RollCall(const RollCall&) = delete;
  RollCall& operator=(const RollCall&) = delete;
  // Ends the watch; call before the other ranks are told to end, as a rank
  // that has ended answers nothing.
  void finish();

 private:
  void watch();

  int ranks_;
  LastResults& lastResults_;
  std::atomic<bool> finishing_{false};
  std::thread thread_;
};

}  // namespace varnok::mpi
