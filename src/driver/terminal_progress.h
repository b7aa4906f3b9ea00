#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "evolution/genetic_search.h"
#include "evolution/parameters.h"

namespace varnok {

// One status line on a terminal, redrawn in place at most four times a
// second: the generation (of the limit, or the gap still to close when the
// run converges), the best fitness, evaluations per second, the time so far
// and, with a limit, the time left. Nothing is written unless the stream is
// a terminal, so logs and pipes see none of it.
class TerminalProgress {
 public:
  TerminalProgress(std::FILE* terminal, const Parameters& parameters, std::uint32_t seed);
  ~TerminalProgress() { clear(); }
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  bool active() const { return terminal_ != nullptr; }
  void update(const SearchProgress& progress);
  // Removes the line, before whatever the run prints last.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;

  std::FILE* terminal_;  // nullptr: not a terminal
  const Parameters& parameters_;
  std::uint32_t seed_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDrawn_{};
  bool drawn_ = false;
};

}  // namespace varnok
