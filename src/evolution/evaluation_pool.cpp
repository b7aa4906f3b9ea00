#include "evolution/evaluation_pool.h"

#include <algorithm>
#include <system_error>

#include "common/platform.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace varnok {

namespace {

// Written traces keep their buffers for the next ones, up to this many.
constexpr std::size_t kSpareTracesPerThread = 2;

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

int usefulWorkers(int cpus, int edgeCount) { return std::max(1, std::min(cpus, edgeCount / 50)); }

EvaluationPool::EvaluationPool(Evaluator& first, int method, int workers, GenomeScorers others,
                               std::function<void()> interruption, std::size_t bufferedTraceBytes)
    : method_(method), interruption_(std::move(interruption)), bufferedTraceBytes_(bufferedTraceBytes), first_(first) {
  // Until a trace has been seen: about 16 bytes per edge and per node.
  const Network& network = first.network();
  largestTrace_ = 16 * (static_cast<std::size_t>(network.edgeCount()) + static_cast<std::size_t>(network.nodeCount()));
  if (workers <= 1 && others.empty()) return;
  const std::size_t local = static_cast<std::size_t>(std::max(workers, 1)) - 1;  // besides the caller
  ownEvaluators_.resize(local);
  for (std::size_t slot = 0; slot < local; ++slot) scorers_.push_back(std::make_unique<EvaluatorScorer>());
  for (auto& other : others) scorers_.push_back(std::move(other));
  // Set before any thread reads it. Scorers elsewhere sleep while they wait
  // for their answers: only local threads count against the CPUs.
  constexpr std::chrono::microseconds kSpin{200};
  if (static_cast<int>(local) + 1 <= availableCpus()) spin_ = kSpin;
  // Every local thread may score from its start (set before any starts,
  // so that none waits to be let in); fewer if fewer start.
  localActive_ = static_cast<int>(local);
  try {
    for (std::size_t slot = 0; slot < local; ++slot) {
      threads_.emplace_back([this, slot] { startWorker(slot); });
      localThreads_ = slot + 1;
    }
    for (std::size_t slot = local; slot < scorers_.size(); ++slot) {
      threads_.emplace_back([this, slot] { work(*scorers_[slot], slot); });
    }
  } catch (const std::system_error&) {
    // The system would start no more threads (a limit, no memory for a
    // stack): carry on with those that did start, or on this thread alone.
  }
  if (threads_.empty()) ownEvaluators_.clear();
  localActive_ = static_cast<int>(localThreads_);
  {
    std::lock_guard lock(mutex_);  // a thread between its check and its wait sees this
  }
  letIn_.notify_all();
  if (localThreads_ > 0) {
    // Its own threads' time: another search of this process is other work.
    std::vector<std::thread::native_handle_type> local;
    for (std::size_t slot = 0; slot < localThreads_; ++slot) local.push_back(threads_[slot].native_handle());
    governor_.emplace(1 + static_cast<int>(localThreads_), std::chrono::steady_clock::now(), threadsCpuSeconds(local));
  }
}

// Slots of local threads beyond the number in use wait; scorers elsewhere
// (slots from localThreads_ on) always take jobs.
bool EvaluationPool::mayScore(std::size_t slot) const {
  return slot >= localThreads_ || slot < static_cast<std::size_t>(localActive_.load(std::memory_order_relaxed));
}

// Under the lock, once a batch is finished: how many local threads score
// from here, as the governor finds (or a test forces). Threads let back in
// are woken; the others finish the job they hold and then sleep.
void EvaluationPool::chooseWorkers(std::size_t jobs) {
  if (!governor_) return;
  const int chosen = forcedWorkers_ ? forcedWorkers_(batchesFinished_)
                                    : governor_->batchFinished(jobs, std::chrono::steady_clock::now());
  ++batchesFinished_;
  const int local = std::clamp(chosen - 1, 0, static_cast<int>(localThreads_));
  const int before = localActive_.load(std::memory_order_relaxed);
  if (local == before) return;
  localActive_.store(local, std::memory_order_relaxed);
  if (local > before) letIn_.notify_all();
}

// Each worker builds its evaluator on its own thread, which only reserves
// the tables; its first evaluations fill them in, side by side with the
// other workers'.
void EvaluationPool::startWorker(std::size_t slot) {
  try {
    ownEvaluators_[slot] = std::make_unique<Evaluator>(first_.network());
  } catch (...) {
    return;  // one worker fewer (no memory for its tables); the others take its share
  }
  static_cast<EvaluatorScorer&>(*scorers_[slot]).attach(*ownEvaluators_[slot]);
  work(*scorers_[slot], slot);
}

EvaluationPool::~EvaluationPool() { stopThreads(); }

void EvaluationPool::stopThreads() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    stoppingSeen_ = true;
  }
  workReady_.notify_all();
  letIn_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void EvaluationPool::submit(std::span<EvaluationJob> jobs, std::span<const int> startOrder, Output& console) {
  std::lock_guard lock(mutex_);
  console_ = &console;
  discardTrace_ = console.discards();
  const std::size_t perTrace = std::max<std::size_t>(largestTrace_, 1);
  window_ = discardTrace_ ? kNone : std::max(threads_.size(), bufferedTraceBytes_ / perTrace);
  std::size_t remaining = 0;
  for (EvaluationJob& job : jobs) {
    job.sequence = queued_++;
    job.score.reset();
    job.failure = nullptr;
    job.done = job.unread && discardTrace_;
    remaining += !job.done;
    toWrite_.push_back(&job);
  }
  batches_.push_back({jobs, queued_, remaining});
  if (threads_.empty()) return;  // scored in order when they are waited for
  for (const int k : startOrder) {
    EvaluationJob& job = jobs[static_cast<std::size_t>(k)];
    if (!job.done) toStart_.push_back(&job);
  }
  announceWork();
}

// Under the lock: wakes the sleeping workers and tells the spinning ones.
void EvaluationPool::announceWork() {
  announced_.fetch_add(1, std::memory_order_release);
  workReady_.notify_all();
}

// Watches `counter` for a change for at most spin_; true when it changed.
bool EvaluationPool::spinUntilChanged(const std::atomic<std::size_t>& counter, std::size_t seen) const {
  // With fewer threads in use than started the CPUs are wanted elsewhere:
  // watching would take them from whoever has work.
  if (spin_.count() == 0 || localActive_.load(std::memory_order_relaxed) < static_cast<int>(localThreads_)) {
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + spin_;
  while (counter.load(std::memory_order_acquire) == seen) {
    if (stoppingSeen_.load(std::memory_order_relaxed)) return true;
    for (int k = 0; k < 64; ++k) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() > until) return false;
  }
  return true;
}

// Takes the lock, trying for a moment before sleeping on it where threads
// have CPUs of their own: the lock is held for well under a microsecond,
// while a thread put to sleep on it takes several to wake, and on each
// announcement every watching worker reaches for it at once.
void EvaluationPool::relock(std::unique_lock<std::mutex>& lock) const {
  if (spin_.count() != 0) {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
      if (lock.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  }
  lock.lock();
}

bool EvaluationPool::holds(std::span<const EvaluationJob> jobs) {
  std::lock_guard lock(mutex_);
  return std::any_of(batches_.begin(), batches_.end(),
                     [&](const Batch& batch) { return !jobs.empty() && batch.jobs.data() == jobs.data(); });
}

void EvaluationPool::run(std::span<EvaluationJob> jobs, Output& console) {
  std::vector<int> inOrder(jobs.size());
  for (std::size_t k = 0; k < jobs.size(); ++k) inOrder[k] = static_cast<int>(k);
  submit(jobs, inOrder, console);
  finishOldest();
}

bool EvaluationPool::awaitScores(std::span<const int> needed) {
  const std::span<EvaluationJob> batch = batches_.back().jobs;
  std::unique_lock lock(mutex_, std::defer_lock);
  relock(lock);
  // A job stays done once done, so each needed one is looked at until it is
  // and never again: linear in `needed` however the waits fall.
  std::size_t ready = 0;
  while (true) {
    writeFinished(lock, batches_.front().end);
    if (failedAt_ != kNone) return false;
    while (ready < needed.size() && batch[static_cast<std::size_t>(needed[ready])].done) ++ready;
    if (ready == needed.size()) return true;
    progress(lock);
  }
}

void EvaluationPool::finishOldest() {
  const std::span<EvaluationJob> batch = batches_.front().jobs;
  const std::size_t end = batches_.front().end;
  std::unique_lock lock(mutex_, std::defer_lock);
  relock(lock);
  while (true) {
    writeFinished(lock, end);
    // Jobs before a failed one are written first; with nothing to write,
    // the failure ends the batch at once.
    if (failedAt_ < end && (discardTrace_ || written_ == failedAt_)) break;
    const bool allDone = batches_.front().remaining == 0;
    if (allDone && (discardTrace_ || written_ >= end)) break;
    progress(lock);
  }
  if (failedAt_ < end) {
    // Nothing may still be writing into the jobs when the failure leaves.
    const std::exception_ptr failure = batch[failedAt_ - (end - batch.size())].failure;
    stopStartingJobs();
    jobDone_.wait(lock, [&] { return active_ == 0; });
    std::rethrow_exception(failure);
  }
  // With nothing written, the jobs still count as written once done.
  while (!toWrite_.empty() && toWrite_.front()->sequence < end) toWrite_.pop_front();
  written_ = std::max(written_, end);
  scoredHere_ = std::max(scoredHere_, end);
  batches_.pop_front();
  chooseWorkers(batch.size());
  announceWork();
}

// What the waiting caller does for the jobs to move on: alone, it scores
// the next one itself; with workers, it scores one that may start, or waits
// for theirs.
void EvaluationPool::progress(std::unique_lock<std::mutex>& lock) {
  if (threads_.empty()) {
    scoreNextHere(lock);
    return;
  }
  if (EvaluationJob* job = takeStartable()) {
    lock.unlock();
    checkInterruption();
    relock(lock);
    ++active_;
    scoreHere(lock, *job);
    --active_;
    return;
  }
  const std::size_t seen = finished_.load(std::memory_order_acquire);
  lock.unlock();
  const bool changed = spinUntilChanged(finished_, seen);
  relock(lock);
  if (!changed && finished_.load(std::memory_order_acquire) == seen) waitForJobs(lock);
}

// Alone, jobs are scored in queue order. The next one to write goes straight
// into the console when its batch is the oldest; any other waits in its
// buffer until writeFinished() reaches it.
void EvaluationPool::scoreNextHere(std::unique_lock<std::mutex>& lock) {
  while (toWrite_[scoredHere_ - written_]->done) ++scoredHere_;  // jobs nobody reads
  lock.unlock();
  checkInterruption();
  lock.lock();
  EvaluationJob& job = *toWrite_[scoredHere_ - written_];
  ++scoredHere_;
  scoreHere(lock, job);
}

// The caller scores a job with its own evaluator: straight into the console
// when it is the next to write and its batch is the oldest, else into its
// buffer. The lock is let go meanwhile.
void EvaluationPool::scoreHere(std::unique_lock<std::mutex>& lock, EvaluationJob& job) {
  const bool direct = !discardTrace_ && job.sequence == written_ && job.sequence < batches_.front().end;
  lock.unlock();
  try {
    // Made before its messages go out, so that a genome that cannot be made
    // leaves them unwritten, as on a worker.
    if (job.genome.make) job.genome.make(callerGenes_);
    if (direct) {
      console_->write(job.messages);
      job.score = first_.score(job.genome.genes, method_, *console_);
    } else {
      Output trace(job.trace);
      Output nowhere(nullptr);
      job.score = first_.score(job.genome.genes, method_, discardTrace_ ? nowhere : trace);
      trace.flush();
    }
  } catch (...) {
    job.failure = std::current_exception();
  }
  relock(lock);
  markDone(job);
  finished_.fetch_add(1, std::memory_order_release);
  if (job.failure) {
    failedAt_ = std::min(failedAt_, job.sequence);
  } else if (direct) {
    toWrite_.pop_front();
    ++written_;
    announceWork();  // the window moved
  } else if (!discardTrace_) {
    mostHeld_ = std::max(mostHeld_, ++held_);
  }
}

void EvaluationPool::checkInterruption() {
  if (interruption_) interruption_();
}

// Waits for a job to finish, asking the interruption at intervals; when it
// throws, nothing more starts, and the exception leaves once the jobs being
// scored are done (they write into jobs that may go with it).
void EvaluationPool::waitForJobs(std::unique_lock<std::mutex>& lock) {
  if (!interruption_) {
    jobDone_.wait(lock);
    return;
  }
  if (jobDone_.wait_for(lock, kInterruptionCheck) == std::cv_status::no_timeout) return;
  lock.unlock();
  try {
    interruption_();
  } catch (...) {
    lock.lock();
    stopStartingJobs();
    jobDone_.wait(lock, [&] { return active_ == 0; });
    throw;
  }
  lock.lock();
}

// Writes, in order, every finished job whose turn has come, up to the
// sequence `end` (the end of the oldest batch: what follows it must wait for
// what the caller writes after that batch). The lock is let go while
// writing; only this thread writes or takes jobs off toWrite_.
void EvaluationPool::writeFinished(std::unique_lock<std::mutex>& lock, std::size_t end) {
  if (discardTrace_) return;
  bool wroteAny = false;
  while (!toWrite_.empty() && toWrite_.front()->sequence < end && toWrite_.front()->done &&
         toWrite_.front()->sequence != failedAt_) {
    EvaluationJob& job = *toWrite_.front();
    lock.unlock();
    console_->write(job.messages);
    console_->write(job.trace);
    lock.lock();
    finishJob(job);
    toWrite_.pop_front();
    written_ = job.sequence + 1;
    wroteAny = true;
  }
  if (wroteAny) announceWork();
}

// Under the lock. Batches in flight are few (two generations overlap at
// most), so finding the job's batch costs next to nothing.
void EvaluationPool::markDone(EvaluationJob& job) {
  job.done = true;
  for (Batch& batch : batches_) {
    if (job.sequence < batch.end) {
      --batch.remaining;
      return;
    }
  }
}

// A written job's trace buffer goes back for the next job to fill.
void EvaluationPool::finishJob(EvaluationJob& job) {
  largestTrace_ = std::max(largestTrace_, job.trace.size());
  --held_;
  job.trace.clear();
  if (spareTraces_.size() < kSpareTracesPerThread * std::max<std::size_t>(threads_.size(), 1)) {
    spareTraces_.push_back(std::move(job.trace));
  }
  std::string().swap(job.trace);
}

// The first job in start order that the window lets start, taken off the list.
EvaluationJob* EvaluationPool::takeStartable() {
  for (auto at = toStart_.begin(); at != toStart_.end(); ++at) {
    EvaluationJob* job = *at;
    if (job->sequence >= failedAt_) continue;
    if (window_ != kNone && job->sequence >= written_ + window_) continue;
    toStart_.erase(at);  // nearly always the first: constant time
    return job;
  }
  return nullptr;
}

// Under the lock, once a job has failed or the wait was interrupted: no
// job starts any more, and every job still queued counts as stopped.
void EvaluationPool::stopStartingJobs() {
  toStart_.clear();
  failedAt_ = 0;
}

void EvaluationPool::work(GenomeScorer& scorer, std::size_t slot) {
  // One writer a worker, pointed at each job's buffer in turn, so that its
  // own buffer is not taken anew for every evaluation.
  std::string unused;
  Output trace(unused);
  std::unique_lock lock(mutex_);
  while (true) {
    if (!mayScore(slot)) {
      // Left out for now: sleep until let back in, undisturbed by the
      // announcements that wake the threads in use.
      if (stopping_) return;
      letIn_.wait(lock, [&] { return stopping_ || mayScore(slot); });
      continue;
    }
    EvaluationJob* next = takeStartable();
    if (next == nullptr) {
      if (stopping_) return;
      // Nothing to start: watch for a moment, then sleep until there is.
      const std::size_t seen = announced_.load(std::memory_order_acquire);
      lock.unlock();
      spinUntilChanged(announced_, seen);
      relock(lock);
      if (announced_.load(std::memory_order_acquire) == seen) {
        workReady_.wait(lock, [&] { return stopping_ || announced_.load(std::memory_order_acquire) != seen; });
      }
      continue;
    }
    EvaluationJob& job = *next;
    ++active_;
    const bool discard = discardTrace_;
    if (!discard && !spareTraces_.empty()) {
      job.trace.swap(spareTraces_.back());
      spareTraces_.pop_back();
    }
    lock.unlock();
    try {
      trace.redirect(job.trace);
      Output nowhere(nullptr);
      job.score = scorer.scoreGenome(job.genome, method_, discard ? nowhere : trace);
      trace.flush();
    } catch (...) {
      job.failure = std::current_exception();
    }
    trace.dropBuffered();
    trace.redirect(unused);
    relock(lock);
    markDone(job);
    --active_;
    finished_.fetch_add(1, std::memory_order_release);
    if (!discard && !job.failure) mostHeld_ = std::max(mostHeld_, ++held_);
    if (job.failure) failedAt_ = std::min(failedAt_, job.sequence);
    jobDone_.notify_all();
  }
}

}  // namespace varnok
