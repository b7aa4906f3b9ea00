#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "driver/runs_elsewhere.h"
#include "evolution/parameters.h"
#include "network/network.h"

namespace varnok::mpi {

class RollCallAnswer;

// Rank 0's side of `varnok-mpi --runs`: every other rank runs whole
// searches, as many at once as it said it takes (`placesOfRank`, by rank),
// and sends back each one's result files' bytes, so that the ranks say
// nothing to each other while a run goes. A rank that sends nothing for
// `patience` (it says it is there every second) is lost: its runs fail and
// it takes no more; `anyLost` is set then. The ranks have been sent the
// network and the parameters.
std::unique_ptr<RunsElsewhere> rankRuns(const std::vector<int>& placesOfRank, std::chrono::seconds patience,
                                        std::atomic<bool>& anyLost);

// The parameters and the search's kind as they travel to the other ranks.
void sendParameters(const Parameters& parameters, SearchKind search, int rank);
Parameters receiveParameters(RollCallAnswer& rollCall, SearchKind& search);

// Another rank's side: tells rank 0 how many runs it takes at once on its
// `cpus` CPUs, then runs the searches rank 0 orders until it says stop.
void serveRuns(int rank, const Network& network, const Parameters& parameters, SearchKind search, int cpus,
               RollCallAnswer& rollCall);

}  // namespace varnok::mpi
