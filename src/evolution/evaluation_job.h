#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>

#include "../evolution/genome_scorer.h"

namespace varnok {

// One genome to score, in the order in which the search would have scored it.
// A job may be queued again once its batch is finished.
struct EvaluationJob {
  GenomeToScore genome;
  std::string messages;  // what the search wrote just before this evaluation
  std::optional<double> score;
  // Nothing will read its score, and its trace goes nowhere: it counts as
  // done without being made or scored.
  bool unread = false;

  // Filled by the pool and its workers.
  std::size_t sequence = 0;  // the job's place among all jobs ever queued, in writing order
  std::string trace;
  std::exception_ptr failure;
  bool done = false;
};

}  // namespace varnok
