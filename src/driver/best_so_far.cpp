/*
 * Keeps a locked copy of the front individual of the latest boundary recorded and, on request from
 * any thread, decodes it again and writes both result files from it.
 */
#include "driver/best_so_far.h"

#include <exception>

#include "common/input_text.h"
#include "common/output.h"
#include "driver/report.h"
#include "evolution/packed_genes.h"
#include "fitness/evaluator.h"

namespace varnok {

void BestSoFar::record(const SearchBoundary& boundary) {
  const std::lock_guard lock(mutex_);
  best_ = boundary.population.front();
  generation_ = boundary.generation;
  elapsedMs_ = boundary.elapsedMs;
}

std::string BestSoFar::write(const Network& network, const std::string& reportPath, const std::string& communityPath) {
  // Tested before the lock, so a second caller is turned away at once instead of waiting for the
  // first one's write to end.
  if (written_.exchange(true)) return "the results are being written already";
  const std::lock_guard lock(mutex_);
  if (generation_ < 0) return "the search had not scored its first population: no results to write";
  // The lock stays held while decoding and writing, so a concurrent record() waits.
  try {
    Evaluator evaluator(network);
    Output nowhere(nullptr);
    const Individual best = withGenesAsIds(best_, network);
    writeReport({best, static_cast<int>(elapsedMs_), generation_}, decodeBest(evaluator, best.genes(), nowhere),
                network, reportPath, communityPath, nowhere);
  } catch (const std::exception& error) {
    return std::string("the results could not be written: ") + error.what();
  }
  return "wrote the best of generation " + std::to_string(generation_) + " to " + escapedPath(reportPath) + " and " +
         escapedPath(communityPath);
}

}  // namespace varnok
