#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "../evolution/parameters.h"
#include "../evolution/search_types.h"

namespace varnok {

// What a history row holds: the figures of one generation boundary.
struct HistoryRow {
  int generation = 0;
  double best = 0.0;
  double worstParent = 0.0;
  double medianParent = 0.0;
  long long evaluations = 0;
  long long searchMs = 0;
  int workers = 1;
};
// The row of `boundary` for a search of `parents` parents.
HistoryRow historyRow(const SearchBoundary& boundary, int parents);

// The search's history as CSV, one row per generation boundary (the first for
// the initial population), written and flushed as the search goes so that
// it can be watched or plotted while it runs. A comment line before the
// header says what run it is:
//   # varnok 0.3.0 seed 1797855701 parameters 0 100 0.8 0.2 50 1
//   generation,best_fitness,worst_parent_fitness,median_parent_fitness,evaluations,search_ms,workers
// The fitness values are written exactly (17 significant digits); workers
// is the number of this machine's threads scoring at that boundary, which
// the pool lowers on a busy machine and raises again when it pays. A resumed
// run keeps the rows up to the generation it resumes from and goes on after
// it, so that no row is repeated or lost. Costs a row a generation.
class HistoryFile {
 public:
  // Throws FatalError "cannot write PATH: reason" when the file cannot be
  // opened. `resumedFrom`: the generation a resumed search starts from.
  HistoryFile(const std::string& path, std::optional<int> resumedFrom, std::uint32_t seed,
              const Parameters& parameters);
  ~HistoryFile();
  HistoryFile(const HistoryFile&) = delete;
  HistoryFile& operator=(const HistoryFile&) = delete;

  // Writes the boundary's row; the first write that fails is kept.
  void record(const SearchBoundary& boundary, int parents);
  // The errno of the first failed write, 0 while none failed.
  int failure() const { return failure_; }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  std::optional<int> resumedFrom_;
  int failure_ = 0;
};

}  // namespace varnok
