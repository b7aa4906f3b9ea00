#include "evolution/worker_governor.h"

#include <algorithm>

namespace varnok {

WorkerGovernor::WorkerGovernor(int most, Clock::time_point now, std::function<double()> cpuSeconds)
    : most_(std::max(1, most)),
      cpuSeconds_(std::move(cpuSeconds)),
      workers_(most_),
      windowStart_(now),
      up_{now + kFirstWait, kFirstWait},
      down_{now, kFirstWait} {}

void WorkerGovernor::change(int workers, Clock::time_point now) {
  workers_ = workers;
  settling_ = true;
  windowStart_ = now;
  windowJobs_ = 0;
}

// A try that paid is followed by the next in the same direction at once;
// one that did not waits longer each time, up to the cap (or twenty windows,
// where windows are long, so that tries stay a small share of the run).
void WorkerGovernor::tried(bool kept, Direction& direction, Direction& opposite, Clock::time_point now) {
  if (kept) {
    direction.wait = kFirstWait;
    direction.next = now;
    // Going straight back would only undo what was just found.
    opposite.next = std::max(opposite.next, now + opposite.wait);
    return;
  }
  const Clock::duration cap = std::max<Clock::duration>(kLongestWait, 20 * lastWindow_);
  direction.wait = std::min(cap, 2 * direction.wait);
  direction.next = now + direction.wait;
}

int WorkerGovernor::batchFinished(std::size_t jobs, Clock::time_point now) {
  if (most_ == 1) return 1;
  if (settling_) {
    settling_ = false;
    windowStart_ = now;
    windowCpu_ = cpuSeconds_();
    windowJobs_ = 0;
    return workers_;
  }
  windowJobs_ += jobs;
  const Clock::duration span = now - windowStart_;
  if (span < kWindow || windowJobs_ < kWindowJobs) return workers_;
  const double seconds = std::chrono::duration<double>(span).count();
  const double rate = static_cast<double>(windowJobs_) / seconds;
  const double cpu = cpuSeconds_();
  const bool keptWaiting = cpu - windowCpu_ < kBusyShare * seconds * workers_;
  lastWindow_ = span;
  windowStart_ = now;
  windowCpu_ = cpu;
  windowJobs_ = 0;

  if (before_ != 0) {
    const bool wentUp = workers_ > before_;
    const bool kept = rate > (wentUp ? kGainUp : kKeepDown) * rate_;
    tried(kept, wentUp ? up_ : down_, wentUp ? down_ : up_, now);
    if (kept) {
      rate_ = rate;
    } else {
      change(before_, now);
    }
    before_ = 0;
    return workers_;
  }
  rate_ = rate;
  if (workers_ < most_ && now >= up_.next) {
    before_ = workers_;
    change(std::min(most_, 2 * workers_), now);
  } else if (workers_ > 1 && keptWaiting && now >= down_.next) {
    before_ = workers_;
    change(std::max(1, workers_ / 2), now);
  }
  return workers_;
}

}  // namespace varnok
