#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "../common/output.h"
#include "../evolution/evaluation_job.h"
#include "../evolution/genome_scorer.h"
#include "../evolution/individual.h"
#include "../evolution/worker_governor.h"
#include "../fitness/evaluator.h"
#include "../network/network.h"

namespace varnok {

// Scores genomes on worker threads, each with its own evaluator (one decoder
// working set per worker), and writes every job's messages and trace to the
// console exactly as scoring them one by one on the calling thread would.
//
// The order is one contract for every worker count and every sequence of
// calls:
// - jobs are written in the order they were queued (their sequence);
// - the jobs of a batch are written only once every batch queued before it
//   is finished, so that what the caller writes after finishOldest() comes
//   between two batches;
// - a job that fails stops every job queued after it; the jobs before it
//   are written, and its exception leaves finishOldest() of its batch.
// The calling thread is one of the workers: while it waits it scores jobs
// itself (alone, in queue order), the next one to write straight into the
// console and any other into its buffer until its turn.
//
// A generation of a small network is a few dozen evaluations of tens of
// microseconds, so handing them over must cost far less than a thread's
// sleep and wake-up: where every thread has a CPU of its own, idle workers
// (and the waiting caller) watch for work for a moment before they sleep.
// Where there are more threads than CPUs nobody spins, so that a waiting
// thread never takes a CPU from one that scores.
//
// Batches queue behind each other, so a caller that needs only some scores
// of a batch can go on with them and queue the next batch while the rest of
// the first is still being scored: workers need not wait for a batch's end.
// Traces wait in memory until their turn; a worker does not start a job that
// would take the buffered traces past a bound, except the next job to be
// written, so memory stays bounded whatever the workers' speed.
class EvaluationPool {
 public:
  static constexpr std::chrono::milliseconds kInterruptionCheck{100};
  // Traces held while they wait for their turn: one trace is about 16 bytes
  // per edge, so this holds 16 traces of a network of a million edges.
  static constexpr std::size_t kBufferedTraceBytes = std::size_t{256} << 20;

  // `first` is the search's own evaluator; the calling thread scores with it,
  // and `workers` - 1 threads with evaluators of their own. Each of `others`
  // (scorers that hand genomes elsewhere) gets a worker thread of its own
  // besides. `interruption`, when
  // given, is called while the caller waits (between evaluations on one
  // thread, every kInterruptionCheck otherwise); what it throws stops every
  // job, and leaves the waiting call once no worker is scoring any more.
  // `bufferedTraceBytes` bounds the traces held (tests make it small).
  EvaluationPool(Evaluator& first, int method, int workers, GenomeScorers others = {},
                 std::function<void()> interruption = {}, std::size_t bufferedTraceBytes = kBufferedTraceBytes);
  ~EvaluationPool();
  EvaluationPool(const EvaluationPool&) = delete;
  EvaluationPool& operator=(const EvaluationPool&) = delete;

  // Queues `jobs` behind the batches queued before. Workers take them in
  // `startOrder` (a permutation of their indices), so that the scores wanted
  // first come first. The jobs stay in place until the batch is finished.
  // Constant time per job.
  void submit(std::span<EvaluationJob> jobs, std::span<const int> startOrder, Output& console);
  // Waits until jobs[i] of the newest batch is scored for every i in
  // `needed`, writing meanwhile what can be written. False when a job has
  // failed instead: finishOldest() then reports it.
  bool awaitScores(std::span<const int> needed);
  // Waits until every job of the oldest batch is scored and written, and
  // drops the batch. An exception inside one of its evaluations is rethrown
  // here, once the jobs before it are written and no worker is scoring any
  // more.
  void finishOldest();
  // Scores and writes a whole batch: submit() then finishOldest().
  void run(std::span<EvaluationJob> jobs, Output& console);

  // True when no thread was started: jobs are scored, in order, only while
  // the caller waits for them.
  bool scoresHereOnly() const { return threads_.empty(); }
  // How long an idle thread watches for work before it sleeps (zero when
  // there are more threads than CPUs).
  std::chrono::microseconds spinBeforeSleep() const { return spin_; }
  // The threads of this machine that score now, the calling thread
  // included: as many as pay, which on a busy machine can be fewer than
  // were started (see WorkerGovernor). Remote scorers are not counted.
  int workersInUse() const { return 1 + localActive_.load(std::memory_order_relaxed); }
  // For tests: the threads that score each batch from the one after the
  // `batch`th finished (counted from 0), in place of the governor's choice.
  void forceWorkers(std::function<int(long long batch)> workers) { forcedWorkers_ = std::move(workers); }
  // The most traces held at once so far (scored, not yet written).
  std::size_t mostTracesHeld() const { return mostHeld_; }
  // Whether a batch of these jobs is queued and not finished (for checks).
  bool holds(std::span<const EvaluationJob> jobs);

 private:
  struct Batch {
    std::span<EvaluationJob> jobs;
    std::size_t end;        // the sequence after its last job
    std::size_t remaining;  // jobs not done yet, so that waiting costs no pass over the batch
  };

  void startWorker(std::size_t slot);
  void work(GenomeScorer& scorer, std::size_t slot);
  bool mayScore(std::size_t slot) const;
  void chooseWorkers(std::size_t jobs);
  void stopThreads();
  EvaluationJob* takeStartable();
  void scoreNextHere(std::unique_lock<std::mutex>& lock);
  void scoreHere(std::unique_lock<std::mutex>& lock, EvaluationJob& job);
  bool spinUntilChanged(const std::atomic<std::size_t>& counter, std::size_t seen) const;
  void relock(std::unique_lock<std::mutex>& lock) const;
  void announceWork();
  void stopStartingJobs();
  void finishJob(EvaluationJob& job);
  void markDone(EvaluationJob& job);
  void writeFinished(std::unique_lock<std::mutex>& lock, std::size_t end);
  void waitForJobs(std::unique_lock<std::mutex>& lock);
  void progress(std::unique_lock<std::mutex>& lock);
  void checkInterruption();

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr int kLockAttempts = 256;

  const int method_;
  std::function<void()> interruption_;
  const std::size_t bufferedTraceBytes_;
  Evaluator& first_;              // the first worker's, which also scores alone
  std::vector<int> callerGenes_;  // its buffer for a genome that is held packed
  std::vector<std::unique_ptr<Evaluator>> ownEvaluators_;
  GenomeScorers scorers_;  // the local workers' (wrapping the evaluators), then `others`
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable workReady_;  // a job, a free place in the window, or the end
  std::condition_variable jobDone_;
  std::condition_variable letIn_;         // more local threads may score
  std::deque<Batch> batches_;             // queued and not finished, oldest first
  std::deque<EvaluationJob*> toStart_;    // in the order workers take them
  std::deque<EvaluationJob*> toWrite_;    // every queued job not yet written, in order
  std::vector<std::string> spareTraces_;  // written traces' buffers, to be filled again
  Output* console_ = nullptr;
  bool discardTrace_ = false;
  std::size_t queued_ = 0;      // jobs ever queued: the next job's sequence
  std::size_t written_ = 0;     // the sequence of the next job to write
  std::size_t scoredHere_ = 0;  // alone: the sequence of the next job to score
  std::size_t window_ = 1;      // how far ahead of written_ a job may start
  std::size_t active_ = 0;      // jobs being scored now
  std::size_t held_ = 0;        // traces scored and not yet written
  std::size_t mostHeld_ = 0;
  std::size_t largestTrace_ = 0;  // bytes, over the run so far
  // The first failed job's sequence: nothing after it starts (0 once every
  // job is stopped).
  std::size_t failedAt_ = kNone;
  bool stopping_ = false;
  std::chrono::microseconds spin_{0};
  // Local worker threads that may take jobs (slots 0 to localActive_ - 1);
  // the others sleep. Scorers elsewhere always may.
  std::size_t localThreads_ = 0;
  std::atomic<int> localActive_{0};
  std::optional<WorkerGovernor> governor_;
  std::function<int(long long)> forcedWorkers_;
  long long batchesFinished_ = 0;
  // Counters that spinning threads watch: work announced, jobs finished.
  std::atomic<std::size_t> announced_{0};
  std::atomic<std::size_t> finished_{0};
  std::atomic<bool> stoppingSeen_{false};
};

// How many CPUs this process may run on (its affinity mask where the system
// has one), at least 1.
int availableCpus();

// How many workers pay on a network: a worker that is watching for work
// takes a genome in well under a microsecond, as long as scoring some 50
// edges, so there is at most one worker per 50 edges (the karate club's 78
// gain nothing from a second thread).
int usefulWorkers(int cpus, int edgeCount);

}  // namespace varnok
