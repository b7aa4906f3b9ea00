#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "driver/runs_elsewhere.h"
#include "evolution/genome_scorer.h"
#include "evolution/parameters.h"
#include "last_results.h"
#include "network/network.h"
#include "roll_call.h"

namespace varnok::mpi {

class Courier;

// Rank 0's side: the other ranks of MPI_COMM_WORLD as evaluation workers.
// start() sends them the network and the fitness method and returns two
// scorers per thread that each rank offers (so that a thread finds its next
// genome waiting). A scorer hands its genome to one courier thread, the only
// one that talks to the other ranks during the search, and sleeps until the
// fitness (and the trace, unless its sink discards) is back. stop() tells
// every rank to end, whether it was started or not; the destructor does too.
class RemoteWorkers {
 public:
  // A rank that sends no answer for `patience` (and for a hundred times the
  // slowest answer so far) ends the job with a message that names it.
  RemoteWorkers(int ranks, std::chrono::seconds patience);
  ~RemoteWorkers();
  RemoteWorkers(const RemoteWorkers&) = delete;
  RemoteWorkers& operator=(const RemoteWorkers&) = delete;

  GenomeScorers start(const Network& network, const Parameters& parameters);
  // Instead of start(), for --runs: the other ranks take whole runs.
  std::unique_ptr<RunsElsewhere> startRuns(const Network& network, const Parameters& parameters, SearchKind search);
  // Call once the scorers are gone.
  void stop();
  // Where the driver offers the writing of its best results so far, for
  // the job to write them before it ends on a lost rank.
  LastResults& lastResults() { return lastResults_; }
  // Whether a rank running whole runs was lost: the job cannot end normally then.
  bool lostARank() const { return lostARank_; }

 private:
  // What `rank` sent as it started: call once for each rank.
  static int cpusOf(int rank);
  // Sends every other rank the network, and what it is for.
  void sendNetwork(const Network& network, std::int64_t purpose, int method);

  int ranks_;
  std::chrono::seconds patience_;
  bool started_ = false;
  bool stopped_ = false;
  std::atomic<bool> lostARank_{false};
  LastResults lastResults_;
  RollCall rollCall_;  // names a rank lost when the job is stopped
};

}  // namespace varnok::mpi
