#include "evolution/evaluation_pool.h"

#include <algorithm>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif

namespace varnok {

namespace {
// Traces buffered while waiting for their turn; one trace is about 16 bytes
// per edge, so this holds 16 traces of a network of a million edges.
constexpr std::size_t kBufferedTraceBytes = std::size_t{256} << 20;

// A local worker's scorer: an evaluator on this machine, given once it is
// built (each worker builds its own, on its own thread).
class EvaluatorScorer : public GenomeScorer {
 public:
  explicit EvaluatorScorer(Evaluator* evaluator = nullptr) : evaluator_(evaluator) {}
  void attach(Evaluator& evaluator) { evaluator_ = &evaluator; }
  std::optional<double> score(std::span<const int> genes, int method, Output& trace) override {
    return evaluator_->score(genes, method, trace);
  }

 private:
  Evaluator* evaluator_;
};
}  // namespace

int availableCpus() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

int usefulWorkers(int cpus, int edgeCount) { return std::max(1, std::min(cpus, edgeCount / 2500)); }

EvaluationPool::EvaluationPool(Evaluator& first, int method, int workers, GenomeScorers others)
    : method_(method), first_(first) {
  // Until a trace has been seen: about 16 bytes per edge and per node.
  const Network& network = first.network();
  largestTrace_ = 16 * (static_cast<std::size_t>(network.edgeCount()) + static_cast<std::size_t>(network.nodeCount()));
  if (workers <= 1 && others.empty()) return;
  const std::size_t local = static_cast<std::size_t>(std::max(workers, 1));
  ownEvaluators_.resize(local - 1);
  scorers_.push_back(std::make_unique<EvaluatorScorer>(&first));
  for (std::size_t slot = 0; slot < ownEvaluators_.size(); ++slot) scorers_.push_back(std::make_unique<EvaluatorScorer>());
  for (auto& other : others) scorers_.push_back(std::move(other));
  try {
    threads_.emplace_back([this] { work(*scorers_[0]); });
    for (std::size_t slot = 0; slot < ownEvaluators_.size(); ++slot) {
      threads_.emplace_back([this, slot] { startWorker(slot); });
    }
    for (std::size_t slot = local; slot < scorers_.size(); ++slot) {
      threads_.emplace_back([this, slot] { work(*scorers_[slot]); });
    }
  } catch (const std::system_error&) {
    // The system would start no more threads (a limit, no memory for a
    // stack): carry on with those that did start, or on this thread alone.
  }
  if (threads_.size() < 2 && scorers_.size() == local) {
    stopThreads();
    ownEvaluators_.clear();
  }
}

// Each worker builds its evaluator on its own thread, which only reserves
// the tables; its first evaluations fill them in, side by side with the
// other workers'.
void EvaluationPool::startWorker(std::size_t slot) {
  try {
    ownEvaluators_[slot] = std::make_unique<Evaluator>(first_.network());
  } catch (const std::bad_alloc&) {
    return;  // one worker fewer; the others take its share
  }
  static_cast<EvaluatorScorer&>(*scorers_[slot + 1]).attach(*ownEvaluators_[slot]);
  work(*scorers_[slot + 1]);
}

EvaluationPool::~EvaluationPool() { stopThreads(); }

void EvaluationPool::stopThreads() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  workReady_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

bool EvaluationPool::mayStart(std::size_t job) const { return job < batch_.size() && job < written_ + window_; }

void EvaluationPool::run(std::span<EvaluationJob> jobs, Output& console) {
  if (threads_.empty()) {
    for (EvaluationJob& job : jobs) {
      if (job.prepare) job.prepare();
      console.write(job.messages);
      job.score = first_.score(job.genes, method_, console);
    }
    return;
  }
  {
    std::lock_guard lock(mutex_);
    batch_ = jobs;
    discardTrace_ = console.discards();
    nextJob_ = 0;
    finished_ = 0;
    written_ = 0;
    abandoning_ = false;
    const std::size_t perTrace = std::max<std::size_t>(largestTrace_, 1);
    window_ = discardTrace_ ? jobs.size() : std::max(threads_.size(), kBufferedTraceBytes / perTrace);
  }
  workReady_.notify_all();

  std::exception_ptr failure;
  if (discardTrace_) {
    // Nothing to write in order: wait once for the whole batch.
    std::unique_lock lock(mutex_);
    jobDone_.wait(lock, [&] { return finished_ == jobs.size(); });
    for (const EvaluationJob& job : jobs) {
      if (job.failure && !failure) failure = job.failure;
    }
  }
  for (std::size_t j = 0; j < jobs.size() && !discardTrace_; ++j) {
    {
      std::unique_lock lock(mutex_);
      jobDone_.wait(lock, [&] { return jobs[j].done; });
    }
    EvaluationJob& job = jobs[j];
    if (job.failure) {
      failure = job.failure;
      break;
    }
    console.write(job.messages);
    console.write(job.trace);
    {
      std::lock_guard lock(mutex_);
      largestTrace_ = std::max(largestTrace_, job.trace.size());
      written_ = j + 1;
    }
    std::string().swap(job.trace);
    workReady_.notify_all();
  }

  // Nothing may still be writing into the batch when it goes back to the caller.
  std::unique_lock lock(mutex_);
  abandoning_ = true;
  jobDone_.wait(lock, [&] { return active_ == 0; });
  batch_ = {};
  lock.unlock();
  if (failure) std::rethrow_exception(failure);
}

void EvaluationPool::work(GenomeScorer& scorer) {
  std::unique_lock lock(mutex_);
  while (true) {
    workReady_.wait(lock, [&] { return stopping_ || (!abandoning_ && mayStart(nextJob_)); });
    if (stopping_) return;
    EvaluationJob& job = batch_[nextJob_++];
    ++active_;
    const bool discard = discardTrace_;
    lock.unlock();
    try {
      if (job.prepare) job.prepare();
      Output trace(job.trace);
      Output nowhere(nullptr);
      job.score = scorer.score(job.genes, method_, discard ? nowhere : trace);
      trace.flush();
    } catch (...) {
      job.failure = std::current_exception();
    }
    lock.lock();
    job.done = true;
    --active_;
    ++finished_;
    // The writer waits for jobs in order, or, with nothing to write, for all.
    if (!discardTrace_ || finished_ == batch_.size() || job.failure || abandoning_) jobDone_.notify_all();
  }
}

}  // namespace varnok
