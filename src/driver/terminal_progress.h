#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "evolution/parameters.h"
#include "evolution/search_types.h"

namespace varnok {

// One status line on a terminal, redrawn in place at most four times a
// second: the generation (of the limit, or the gap still to close when the
// run converges), the best fitness, evaluations per second, the time so far
// and, with a limit, the time left, the threads scoring and the seed. It
// fits the terminal's width, dropping the threads, the seed and then the
// rate where the line would not fit, so that no redraw leaves a wrapped row
// behind. Nothing is written unless
// the stream is a terminal, so logs and pipes see none of it.
class TerminalProgress {
 public:
  using Clock = std::chrono::steady_clock;

  TerminalProgress(std::FILE* terminal, const Parameters& parameters, std::uint32_t seed);
  // Draws on `stream` whatever it is, `columns` wide (0: the terminal's
  // width), with the time read from `clock`: for tests.
  TerminalProgress(std::FILE* stream, int columns, std::function<Clock::time_point()> clock,
                   const Parameters& parameters, std::uint32_t seed);
  ~TerminalProgress() { clear(); }
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  // A resumed run's rate and time left count from where it resumed.
  void startFrom(int generation, long long evaluations);
  bool active() const { return terminal_ != nullptr; }
  void update(const SearchProgress& progress);
  // Removes the line, before whatever the run prints last.
  void clear();

  // The line's text for a width (without the carriage return and the erase).
  std::string lineFor(const SearchProgress& progress, double elapsedSeconds, int columns) const;

 private:
  std::FILE* terminal_;  // nullptr: not a terminal
  int columns_ = 0;
  std::function<Clock::time_point()> clock_;
  const Parameters& parameters_;
  std::uint32_t seed_;
  Clock::time_point start_;
  Clock::time_point lastDrawn_{};
  bool drawn_ = false;
  int startGeneration_ = 0;
  long long startEvaluations_ = 0;
};

// The status line of many runs ("runs 3/10, 4 running, best 0.410867": done
// of all, running, the best fitness so far once a run has one), fitted to `columns` as the line above is: the
// running count goes first, then the best; the rest is cut. It fits 40
// columns up to 10^4 runs.
std::string runsLineFor(int done, int runs, int running, std::optional<double> best, int columns);

// That line on a terminal, redrawn in place at most four times a second
// unless forced; nothing unless the stream is a terminal (or `columns` is
// given, for tests). The caller serialises the calls.
class RunsProgress {
 public:
  RunsProgress(std::FILE* terminal, int runs, int columns = 0);
  ~RunsProgress() { clear(); }
  RunsProgress(const RunsProgress&) = delete;
  RunsProgress& operator=(const RunsProgress&) = delete;
  bool active() const { return terminal_ != nullptr; }
  void draw(int done, int running, std::optional<double> best, bool force);
  void clear();

 private:
  std::FILE* terminal_;
  int runs_;
  int columns_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDrawn_{};
};

}  // namespace varnok
