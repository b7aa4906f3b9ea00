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

// A machine: the jobs a second that a thread count finishes, and the share
// of their wall time that those threads get as CPU time.
struct Machine {
  std::function<double(int)> jobsPerSecond;
  double cpuShare = 1.0;
};

// Runs batches of 50 jobs on `machine` for `duration`, counting how long
// each thread count was in use.
struct Simulation {
  double cpu = 0.0;
  WorkerGovernor governor;
  Clock::time_point now;
  std::map<int, Clock::duration> timeAt;

  explicit Simulation(int most) : governor(most, Clock::time_point{}, [this] { return cpu; }), now{} {}

  void run(Clock::duration duration, const Machine& machine) {
    const Clock::time_point end = now + duration;
    int workers = governor.workers();
    while (now < end) {
      const double seconds = 50.0 / machine.jobsPerSecond(workers);
      const auto batch = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
      now += batch;
      cpu += seconds * workers * machine.cpuShare;
      timeAt[workers] += batch;
      workers = governor.batchFinished(50, now);
    }
  }
  double shareAt(int workers, Clock::duration of) const {
    const auto found = timeAt.find(workers);
    return found == timeAt.end() ? 0.0 : std::chrono::duration<double>(found->second) / of;
  }
};

// A quiet machine: more threads finish more, with less gain each, and they
// get all the CPU time they run.
const Machine quiet{[](int workers) { return 20'000.0 * workers / (1.0 + 0.1 * workers); }, 1.0};
// A busy one: every thread beyond the first waits on others' time slices.
const Machine busy{[](int workers) { return 20'000.0 / (1.0 + 0.8 * (workers - 1)); }, 0.5};

TEST(WorkerGovernor, KeepsEveryThreadOnAQuietMachine) {
  Simulation simulation(8);
  simulation.run(std::chrono::seconds(10), quiet);
  // Threads that get all their CPU time are not kept waiting: fewer are
  // never tried.
  EXPECT_EQ(simulation.timeAt.size(), 1u) << "a count other than 8 was tried";
  // Even where fewer would do as well, while the CPUs are all theirs.
  Simulation flat(8);
  flat.run(std::chrono::seconds(2), Machine{[](int) { return 30'000.0; }, 1.0});
  EXPECT_EQ(flat.timeAt.size(), 1u) << "a count other than 8 was tried";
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
  const Machine peaked{[](int workers) {
                         const std::map<int, double> rates{{1, 10'000}, {2, 17'000}, {4, 25'000}, {8, 8'000}};
                         return rates.at(workers);
                       },
                       0.6};
  Simulation simulation(8);
  simulation.run(std::chrono::seconds(5), peaked);
  // Most of the run at four; the rest is the tries around it.
  EXPECT_GT(simulation.shareAt(4, std::chrono::seconds(5)), 0.8);
}

TEST(WorkerGovernor, OneThreadHasNothingToChoose) {
  WorkerGovernor alone(1, Clock::time_point{}, [] { return 0.0; });
  for (int batch = 1; batch < 100; ++batch)
    EXPECT_EQ(alone.batchFinished(50, Clock::time_point{} + milliseconds(batch)), 1);
}

}  // namespace
}  // namespace varnok
