#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/runs_elsewhere.h"
#include "evolution/evaluation_pool.h"
#include "evolution/genetic_search.h"
#include "evolution/genome_scorer.h"
#include "evolution/parameters.h"
#include "network/network.h"

namespace varnok {

// What the command takes from the machine and its caller, and tests
// choose instead. What the user asked for is all in `options`.
struct RunSettings {
  RunOptions options = {};     // the command line's, in place of these when run() parses one
  int cpus = availableCpus();  // the CPUs that threads are fitted to when --threads is not given
  // Called once the network and the parameters are read, just before the
  // search: scorers that evaluate elsewhere, beside the local workers.
  std::function<GenomeScorers(const Network&, const Parameters&)> remoteScorers = {};
  // The same moment for --runs: places elsewhere that take whole runs,
  // beside this process's own (a caller without them cannot take --runs
  // when it gives remote scorers).
  std::function<std::unique_ptr<RunsElsewhere>(const Network&, const Parameters&)> runsElsewhere = {};
  // Whether the messages that standard output carries are said on `errors`
  // too: not when both are one terminal and the person sees them already.
  bool echoToErrors = true;
  // Asked at each generation boundary besides signals and the time limit:
  // true stops the run there as a signal would, but with status 0.
  StopCondition stopWhen = {};
  // Given, as the search starts, a call that writes the best of the last
  // generation boundary as the result files and says what it did, for a
  // caller that may have to end the process from another thread (a lost
  // MPI rank); given an empty call once the search is over, and waits then
  // for a write under way.
  std::function<void(std::function<std::string()>)> offerResultWriter = {};
  // For tests: the threads that score each batch, in place of the pool's
  // own choice (it changes no byte either way).
  std::function<int(long long batch)> forcedWorkers = {};
  // Options of another front end, taken beside the command's.
  std::vector<OptionRow> extraOptions = {};
};

}  // namespace varnok
