#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "evolution/individual.h"
#include "evolution/search_types.h"
#include "network/network.h"

namespace varnok {

// The best individual of the last generation boundary, kept for a run that
// must end from another thread while the search cannot reach its next
// boundary (a rank of an MPI job that is lost): the results are then
// written from here, as a clean stop would have written them. Recording
// copies one genome a boundary.
class BestSoFar {
 public:
  void record(const SearchBoundary& boundary);

  // Writes the two result files of the best recorded, once, from any
  // thread; the decoding trace goes nowhere. Returns what it did, for a
  // message: "wrote the best of generation N to REPORT and COMMUNITIES", or
  // why it could not.
  std::string write(const Network& network, const std::string& reportPath, const std::string& communityPath);

 private:
  std::mutex mutex_;
  Individual best_;
  int generation_ = -1;  // none recorded yet
  long long elapsedMs_ = 0;
  std::atomic<bool> written_{false};
};

}  // namespace varnok
