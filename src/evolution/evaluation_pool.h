#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/output.h"
#include "evolution/genome_scorer.h"
#include "fitness/evaluator.h"
#include "network/network.h"

namespace varnok {

// One genome to score, in the order in which the search would have scored it.
struct EvaluationJob {
  // Run just before scoring, where the scoring runs: work that only this
  // genome needs, such as drawing it. It may set `genes`.
  std::function<void()> prepare;
  std::span<const int> genes;
  std::string messages;  // what the search wrote just before this evaluation
  std::optional<double> score;

  // Filled by a worker.
  std::string trace;
  std::exception_ptr failure;
  bool done = false;
};

// Scores batches of genomes on worker threads, each with its own evaluator
// (one decoder working set per worker), and writes every job's messages and
// trace to the console in job order, exactly as scoring them one by one on
// the calling thread would have. With one worker nothing runs elsewhere: the
// jobs are scored on the calling thread straight into the console.
//
// Traces wait in memory until their turn; a worker does not start a job that
// would take the buffered traces past a bound, except the next job to be
// written, so memory stays bounded whatever the workers' speed.
class EvaluationPool {
 public:
  // `first` is the search's own evaluator; it serves as the first worker's.
  // Each of `others` (scorers that hand genomes elsewhere) gets a worker
  // thread of its own besides the `workers` local ones.
  EvaluationPool(Evaluator& first, int method, int workers, GenomeScorers others = {});
  ~EvaluationPool();
  EvaluationPool(const EvaluationPool&) = delete;
  EvaluationPool& operator=(const EvaluationPool&) = delete;

  // Scores every job and writes its messages and trace to `console`, in
  // order. An exception inside an evaluation is rethrown here, once the
  // workers have stopped touching the batch.
  void run(std::span<EvaluationJob> jobs, Output& console);

 private:
  void startWorker(std::size_t slot);
  void work(GenomeScorer& scorer);
  void stopThreads();
  bool mayStart(std::size_t job) const;

  const int method_;
  Evaluator& first_;  // the first worker's, which also scores alone
  std::vector<std::unique_ptr<Evaluator>> ownEvaluators_;
  GenomeScorers scorers_;  // the local workers' (wrapping the evaluators), then `others`
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable workReady_;  // a batch, a free place in the window, or the end
  std::condition_variable jobDone_;
  std::span<EvaluationJob> batch_;
  bool discardTrace_ = false;
  std::size_t nextJob_ = 0;       // the first job no worker has taken
  std::size_t finished_ = 0;      // jobs scored (or failed)
  std::size_t written_ = 0;       // jobs already handed to the console
  std::size_t window_ = 1;        // how far ahead of written_ a job may start
  std::size_t active_ = 0;        // jobs being scored now
  std::size_t largestTrace_ = 0;  // bytes, over the run so far
  bool abandoning_ = false;       // an evaluation failed: start nothing more
  bool stopping_ = false;
};

// How many CPUs this process may run on (its affinity mask where the system
// has one), at least 1.
int availableCpus();

// How many workers pay on a network: handing a genome to another thread
// costs tens of microseconds, as much as scoring a few thousand edges, so
// there is at most one worker per 2 500 edges.
int usefulWorkers(int cpus, int edgeCount);

}  // namespace varnok
