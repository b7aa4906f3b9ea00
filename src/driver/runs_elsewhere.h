#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "evolution/parameters.h"
#include "evolution/run_plan.h"
#include "evolution/search_types.h"
#include "network/network.h"

namespace varnok {

// One whole run of `--runs` made by another process, as it comes back: the
// bytes of its two result files and what the summary lines tell of it.
struct RunMadeElsewhere {
  bool wrote = false;   // the texts are whole
  std::string failure;  // why it did not end well, if it did not
  std::string report;
  std::string community;
  double fitness = 0.0;
  int generation = 0;
  SearchEnding ending = SearchEnding::kFinished;
  RunStop stop = RunStop::kNone;        // kCaller: a signal where it ran
  std::vector<std::vector<int>> cover;  // its listed communities, by node id
};

// Places elsewhere (the other ranks of an MPI job, several places a rank)
// that each run one whole search at a time, beside this process's own runs.
class RunsElsewhere {
 public:
  virtual ~RunsElsewhere() = default;
  virtual int places() const = 0;
  // Runs the search with `seed` at `place` (0 to places() - 1), stopping at
  // the first generation boundary after `secondsLeft` or after a stop
  // signal there; waits for it. A place that is lost returns a failure, and
  // takes no more runs.
  virtual RunMadeElsewhere run(int place, std::uint32_t seed, std::optional<double> secondsLeft) = 0;
  virtual bool lost(int place) const = 0;
};

// What such a place does with its order: one search on `threads` threads
// (as many as pay on the network), its result files made as texts. The
// scaled search reads `tables` (see makeSearchTables), shared by a place's
// runs.
RunMadeElsewhere runWholeSearch(const Network& network, const Parameters& parameters, std::uint32_t seed,
                                std::optional<double> secondsLeft, int threads,
                                SearchKind search = SearchKind::kClassic,
                                std::shared_ptr<const EdgeSimilarity> tables = nullptr);

}  // namespace varnok
