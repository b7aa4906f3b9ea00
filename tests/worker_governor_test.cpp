// The choice of how many threads score, against machines simulated by how
// many jobs a second each thread count finishes: it must settle on the best
// count, come back to all threads within about a second of the machine
// going quiet, and spend little of a quiet run trying fewer.
#include "evolution/worker_governor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

namespace varnok {
namespace {

using Clock = WorkerGovernor::Clock;
using std::chrono::milliseconds;

// Runs batches of 50 jobs at the rate that `machine` gives the current count
// (it may change with the time) for `duration`, and returns how long each
// count was in use.
struct Simulation {
  WorkerGovernor governor;
  Clock::time_point now;
  std::map<int, Clock::duration> timeAt;

  explicit Simulation(int most) : governor(most, Clock::time_point{}), now{} {}

  void run(Clock::duration duration, const std::function<double(int, Clock::time_point)>& jobsPerSecond) {
    const Clock::time_point end = now + duration;
    int workers = governor.workers();
    while (now < end) {
      const auto batch = std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(50.0 / jobsPerSecond(workers, now)));
      now += batch;
      timeAt[workers] += batch;
      workers = governor.batchFinished(50, now);
    }
  }
  double shareAt(int workers, Clock::duration of) const {
    const auto found = timeAt.find(workers);
    return found == timeAt.end() ? 0.0 : std::chrono::duration<double>(found->second) / of;
  }
};

// A quiet machine: more threads finish more, with less gain each.
double quiet(int workers, Clock::time_point) { return 20'000.0 * workers / (1.0 + 0.1 * workers); }
// A busy one: every thread beyond the first waits on others' time slices.
double busy(int workers, Clock::time_point) { return 20'000.0 / (1.0 + 0.8 * (workers - 1)); }

TEST(WorkerGovernor, KeepsEveryThreadOnAQuietMachine) {
  Simulation simulation(8);
  simulation.run(std::chrono::seconds(10), quiet);
  EXPECT_EQ(simulation.governor.workers(), 8);
  // Tries of fewer cost little of the run.
  EXPECT_GT(simulation.shareAt(8, std::chrono::seconds(10)), 0.95);
}

TEST(WorkerGovernor, SettlesOnOneThreadOnABusyMachineAndComesBack) {
  Simulation simulation(8);
  simulation.run(std::chrono::seconds(5), busy);
  EXPECT_EQ(simulation.governor.workers(), 1);
  EXPECT_GT(simulation.shareAt(1, std::chrono::seconds(5)), 0.85);
  // The machine goes quiet: all threads again within about a second.
  simulation.timeAt.clear();
  simulation.run(std::chrono::milliseconds(1500), quiet);
  EXPECT_EQ(simulation.governor.workers(), 8);
}

TEST(WorkerGovernor, FindsTheBestCountBetween) {
  // Four threads finish the most; eight are slower than one.
  const auto peaked = [](int workers, Clock::time_point) {
    const std::map<int, double> rates{{1, 10'000}, {2, 17'000}, {4, 25'000}, {8, 8'000}};
    return rates.at(workers);
  };
  Simulation simulation(8);
  simulation.run(std::chrono::seconds(5), peaked);
  // Most of the run at four; the rest is the tries around it.
  EXPECT_GT(simulation.shareAt(4, std::chrono::seconds(5)), 0.8);
}

TEST(WorkerGovernor, OneThreadHasNothingToChoose) {
  WorkerGovernor alone(1, Clock::time_point{});
  for (int batch = 1; batch < 100; ++batch)
    EXPECT_EQ(alone.batchFinished(50, Clock::time_point{} + milliseconds(batch)), 1);
}

}  // namespace
}  // namespace varnok
