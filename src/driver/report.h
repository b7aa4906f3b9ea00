#pragma once

#include <string>

#include "evolution/individual.h"
#include "fitness/evaluator.h"
#include "network/network.h"

namespace varnok {

// What the report tells of a finished search.
struct SearchOutcome {
  const Individual& best;
  int elapsedTime = 0;  // milliseconds
  int generation = 0;
};

// Writes the result report and the community file (both emptied first): the
// network's size, the run's time and generations, the best genome, its
// communities with their edges and nodes, its fitness, its q value and the
// size of every community; the community file gets one line of node ids per
// listed community.
//
// A community of exactly two nodes, each of which also lies in a community
// of other than two nodes, is left out of the listing (but still counted).
//
// A file that cannot be opened prints the warning for it on standard output
// and throws a FatalError; so does a failed write, with its reason.
void writeReport(const SearchOutcome& outcome, Evaluator& evaluator, const std::string& reportPath,
                 const std::string& communityPath);

}  // namespace varnok
