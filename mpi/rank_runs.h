#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "driver/runs_elsewhere.h"
#include "evolution/parameters.h"
#include "network/network.h"

namespace varnok::mpi {

class RollCallAnswer;

// Rank 0's side of `varnok-mpi --runs`: every other rank is a place that
// runs one whole search at a time on its own threads and sends back its
// result files' bytes, so that the ranks say nothing to each other while a
// run goes. A rank that sends nothing for `patience` (it says it is there
// every second while it runs) is lost: its run fails and it takes no more.
// The ranks have been sent the network and the parameters. `anyLost` is
// set when a rank is lost.
std::unique_ptr<RunsElsewhere> rankRuns(int ranks, std::chrono::seconds patience, std::atomic<bool>& anyLost);

// The parameters as they travel to the other ranks.
void sendParameters(const Parameters& parameters, int rank);
Parameters receiveParameters(RollCallAnswer& rollCall);

// Another rank's side: runs the searches rank 0 orders, on `cpus` CPUs,
// until it says stop.
void serveRuns(int rank, const Network& network, const Parameters& parameters, int cpus, RollCallAnswer& rollCall);

}  // namespace varnok::mpi
