#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace varnok {

// How many of the pool's threads score, chosen from what the search gets
// done per second with each number. On a machine shared with other work a
// thread whose CPU the kernel hands to another process for a time slice
// holds up its whole generation, so fewer threads can finish sooner; on a
// machine that is quiet again, more pay once more.
//
// It measures windows of at least kWindow and kWindowJobs, and now and then
// tries half or twice as many threads for one window, keeping the change
// when it finishes enough jobs a second (kGainUp, kKeepDown). Fewer threads
// are tried only when the threads in use got clearly less CPU time than
// the wall time they ran (kBusyShare): on a quiet machine they get it all,
// and nothing is tried. A try that fails waits twice as long before the
// next in its direction, up to a cap. Constant time a call.
class WorkerGovernor {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kWindow = std::chrono::milliseconds(40);
  static constexpr std::size_t kWindowJobs = 24;
  static constexpr Clock::duration kFirstWait = std::chrono::milliseconds(100);
  static constexpr Clock::duration kLongestWait = std::chrono::seconds(1);
  // How much a second a change must finish, against the window before it,
  // to be kept: more threads must clearly pay; fewer are kept when they do
  // nearly as well, since they leave CPUs to others and wait on fewer.
  static constexpr double kGainUp = 1.05;
  static constexpr double kKeepDown = 0.97;
  // Below this share of their wall time as CPU time, the threads in use are
  // kept waiting by others.
  static constexpr double kBusyShare = 0.85;

  // Starts with every thread, `most` of them (the calling thread included).
  // `cpuSeconds` reads the CPU time of the threads it governs together.
  WorkerGovernor(int most, Clock::time_point now, std::function<double()> cpuSeconds);

  int workers() const { return workers_; }
  // A batch of `jobs` was finished at `now`: returns the threads to use from here.
  int batchFinished(std::size_t jobs, Clock::time_point now);

 private:
  struct Direction {
    Clock::time_point next;  // when to try again
    Clock::duration wait;    // how long after a failed try
  };
  void change(int workers, Clock::time_point now);
  void tried(bool kept, Direction& direction, Direction& opposite, Clock::time_point now);

  const int most_;
  const std::function<double()> cpuSeconds_;
  int workers_;
  int before_ = 0;        // the count a try started from; 0 when none is under way
  double rate_ = 0.0;     // jobs a second at workers_, from the last whole window
  bool settling_ = true;  // the first batch after a change ran partly with the count before
  Clock::time_point windowStart_;
  double windowCpu_ = 0.0;  // the CPU time at the window's start
  std::size_t windowJobs_ = 0;
  Clock::duration lastWindow_{};
  Direction up_;
  Direction down_;
};

}  // namespace varnok
