#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "../evolution/parameters.h"
#include "../evolution/run_plan.h"
#include "../network/network.h"

namespace varnok {

// How many runs of a search the memory holds at once (at least one), with
// the figures behind it.
struct MemoryFit {
  unsigned long long available = 0;  // what the process may still take
  unsigned long long perRun = 0;     // a generous guess of a run's most
  unsigned long long shared = 0;     // held once for all the runs: the scaled search's table
  unsigned long long runs = 1;
  // What the runs themselves may take.
  unsigned long long forRuns() const { return available > shared ? available - shared : 0; }
};
// The runs that `available` bytes hold beside `shared` ones, at `perRun`
// each (at least one). Constant time.
MemoryFit fitRuns(unsigned long long available, unsigned long long perRun, unsigned long long shared);
// None where the system does not say what is available. `packed`: runs
// that hold their genes in 16 bits. Constant time for the classic search;
// the scaled search's table is counted once, before it is built (linear in
// the nodes).
std::optional<MemoryFit> memoryFit(const Parameters& parameters, const Network& network, int threads,
                                   SearchKind search = SearchKind::kClassic, bool packed = false);

// How many whole runs a machine of `cpus` CPUs takes at once: one a CPU,
// fewer when its memory holds fewer, at least one. What the process holds
// already (a search table built before) is no longer available, so it is
// not counted again.
int runsAtOnce(int cpus, const Network& network, const Parameters& parameters);

// The most runs that one request may ask for.
inline constexpr int kMostRuns = 10000;

// What a user asked of many runs, as typed.
struct ManyRunsRequest {
  int runs = 1;
  std::uint32_t firstSeed = 0;             // the runs take this seed and the next ones
  std::optional<int> threads;              // for all runs together; none: the CPUs
  std::optional<double> timeLimitSeconds;  // for all runs together, from runMany's start
  SearchKind search = SearchKind::kClassic;
  GeneWidth genes = GeneWidth::kAuto;  // each run's; runs at once are fitted to 16 bits only when asked
};

// Many runs with everything decided: as many at once as the threads (and
// the memory) allow, each with its share of the threads.
struct ManyRunsPlan {
  int runs = 1;
  std::uint32_t firstSeed = 0;
  int threads = 1;  // all runs together
  int atOnce = 1;
  int threadsOfARun = 1;
  bool threadsGiven = false;  // a run takes exactly threadsOfARun, not what pays on the network
  std::optional<double> timeLimitSeconds;
  std::optional<MemoryFit> memoryLimited;  // set when the memory holds fewer runs than the threads
  SearchKind search = SearchKind::kClassic;
  GeneWidth genes = GeneWidth::kAuto;
  // The scaled search's table, built once for all the runs (null for the
  // classic search): give it to each run's RunPlan.
  std::shared_ptr<const EdgeSimilarity> similarity;
  // The request of the run with this index (0 to runs - 1): its seed, its
  // threads, and the deadline that all runs share.
  RunRequest runRequest(int index, std::optional<RunDeadline> deadline) const;
  // What the threads of one run are fitted to when no threads are given.
  int cpusOfARun() const { return threadsOfARun; }
};

// Throws RunRequestError naming what does not fit: runs not 1 to kMostRuns, seeds
// past kLargestSeed, threads or a time limit checkRunRequest refuses.
// Constant time.
void checkManyRunsRequest(const ManyRunsRequest& request);

// Checks `request` (throws RunRequestError naming what does not fit: runs, the
// seeds, threads, the time limit) and decides how many runs go at once on
// `cpus` CPUs and this network. Constant time, plus the scaled search's
// table (linear in the adjacent-edge pairs).
ManyRunsPlan resolveManyRunsPlan(const ManyRunsRequest& request, int cpus, const Network& network,
                                 const Parameters& parameters);

// Where runs go: each place runs one run at a time, start to end.
class RunPlaces {
 public:
  virtual ~RunPlaces() = default;
  virtual int count() const = 0;
  // Runs the run of `index` at `place`, to its end or to the deadline.
  virtual void run(int place, int index, std::optional<RunDeadline> deadline) = 0;
  // A place that is lost (a rank gone) takes no more runs.
  virtual bool lost(int /*place*/) const { return false; }
  // True once no more runs are to start (a signal, the caller's say).
  virtual bool stopped() const { return false; }
};

// What became of the runs: which started, and whether the deadline passed
// before all of them did.
struct ManyRunsTally {
  std::vector<char> started;  // by index
  int notStarted = 0;
  bool deadlinePassed = false;
};

// Runs the plan's runs at `places`: every place takes a run, whatever the
// clock says, then the next one while there are runs, until the deadline
// (the time limit from now) or a stop. A run that a lost place did not
// start goes to another place. Costs the runs.
ManyRunsTally runMany(const ManyRunsPlan& plan, RunPlaces& places);

}  // namespace varnok
