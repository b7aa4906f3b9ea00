#include "evolution/many_runs_plan.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/fatal_error.h"
#include "common/platform.h"
#include "evolution/edge_similarity.h"
#include "evolution/evaluation_pool.h"
#include "evolution/genetic_search.h"

namespace varnok {

namespace {

using Clock = std::chrono::steady_clock;

// What a search of these parameters holds at its largest, writing its trace
// (the larger case), with what each thread reserves of an address space
// that ulimit -v limits: to start no more runs than fit.
unsigned long long runMemoryBytes(const Parameters& parameters, const Network& network, int threads, bool packed,
                                  SearchKind search) {
  return searchMemoryBytes(parameters, network, threads, true, packed, search) +
         addressSpaceOfAThread() * static_cast<unsigned long long>(threads);
}

}  // namespace

MemoryFit fitRuns(unsigned long long available, unsigned long long perRun, unsigned long long shared) {
  MemoryFit fit{available, perRun, shared, 1};
  fit.runs = std::max<unsigned long long>(1, fit.forRuns() / std::max<unsigned long long>(perRun, 1));
  return fit;
}

std::optional<MemoryFit> memoryFit(const Parameters& parameters, const Network& network, int threads, SearchKind search,
                                   bool packed) {
  const unsigned long long available = availableMemoryBytes();
  if (available == 0) return std::nullopt;
  const unsigned long long shared = search == SearchKind::kClassic ? 0 : edgeSimilarityBytes(network);
  return fitRuns(available, runMemoryBytes(parameters, network, threads, packed, search), shared);
}

int runsAtOnce(int cpus, const Network& network, const Parameters& parameters) {
  const int most = std::max(cpus, 1);
  const std::optional<MemoryFit> fit = memoryFit(parameters, network, 1);
  return fit ? static_cast<int>(std::min<unsigned long long>(fit->runs, static_cast<unsigned long long>(most))) : most;
}

RunRequest ManyRunsPlan::runRequest(int index, std::optional<RunDeadline> deadline) const {
  RunRequest request;
  request.seed = firstSeed + static_cast<std::uint32_t>(index);
  if (threadsGiven) request.threads = threadsOfARun;
  request.deadline = deadline;
  request.search = search;
  request.genes = genes;
  return request;
}

void checkManyRunsRequest(const ManyRunsRequest& request) {
  if (request.runs < 1 || request.runs > kMostRuns)
    throw RunRequestError("runs", "must be a whole number from 1 to " + std::to_string(kMostRuns) + ", not " +
                                      std::to_string(request.runs));
  if (request.firstSeed + static_cast<unsigned long long>(request.runs) - 1 > kLargestSeed)
    throw RunRequestError("seed", std::to_string(request.runs) + " runs from seed " +
                                      std::to_string(request.firstSeed) + " would go past the largest seed, " +
                                      std::to_string(kLargestSeed));
  RunRequest oneRun;
  oneRun.threads = request.threads;
  oneRun.timeLimitSeconds = request.timeLimitSeconds;
  checkRunRequest(oneRun);
}

ManyRunsPlan resolveManyRunsPlan(const ManyRunsRequest& request, int cpus, const Network& network,
                                 const Parameters& parameters) {
  checkManyRunsRequest(request);

  ManyRunsPlan plan;
  plan.runs = request.runs;
  plan.firstSeed = request.firstSeed;
  plan.timeLimitSeconds = request.timeLimitSeconds;
  plan.threadsGiven = request.threads.has_value();
  // As many runs at once as threads, each with its share of them, unless
  // the memory holds fewer.
  const int threads = std::max(1, request.threads.value_or(cpus));
  plan.threads = threads;
  plan.atOnce = std::min(plan.runs, threads);
  plan.threadsOfARun = std::max(1, threads / plan.atOnce);
  const auto searchThreads = [&](int ofARun) {
    return plan.threadsGiven ? ofARun : usefulWorkers(ofARun, network.edgeCount());
  };
  const bool packed = request.genes == GeneWidth::k16;
  if (const std::optional<MemoryFit> fit =
          memoryFit(parameters, network, searchThreads(plan.threadsOfARun), request.search, packed);
      fit && fit->runs < static_cast<unsigned long long>(plan.atOnce)) {
    plan.atOnce = static_cast<int>(fit->runs);
    // Fewer runs at once may take more threads each, as far as the memory
    // holds those threads too: each costs its decoder and, under ulimit -v,
    // its stack and malloc arena. At most `threads` steps.
    int ofARun = std::max(1, threads / plan.atOnce);
    while (ofARun > plan.threadsOfARun &&
           static_cast<unsigned long long>(plan.atOnce) *
                   runMemoryBytes(parameters, network, searchThreads(ofARun), packed, request.search) >
               fit->forRuns())
      --ofARun;
    plan.threadsOfARun = ofARun;
    plan.memoryLimited = fit;
  }
  plan.search = request.search;
  plan.genes = request.genes;
  plan.similarity = makeSearchTables(network, request.search);
  return plan;
}

namespace {

// Hands out the runs' indices: each place's first is its own number, the
// rest go in order, and a run that a place could not start goes back.
class RunQueue {
 public:
  RunQueue(int runs, int places) : runs_(runs), next_(places) {}
  int take(int place, bool first) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (first && place < runs_) return place;
    if (!returned_.empty()) {
      const int index = returned_.back();
      returned_.pop_back();
      return index;
    }
    return next_ < runs_ ? next_++ : -1;
  }
  void giveBack(int index) {
    const std::lock_guard<std::mutex> lock(mutex_);
    returned_.push_back(index);
  }
  bool empty() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return returned_.empty() && next_ >= runs_;
  }

 private:
  std::mutex mutex_;
  const int runs_;
  int next_;
  std::vector<int> returned_;
};

}  // namespace

ManyRunsTally runMany(const ManyRunsPlan& plan, RunPlaces& places) {
  const std::optional<RunDeadline> deadline = deadlineIn(plan.timeLimitSeconds);
  ManyRunsTally tally;
  tally.started.assign(static_cast<std::size_t>(plan.runs), 0);
  const int count = std::max(1, places.count());
  RunQueue queue(plan.runs, count);
  // A place lost before it starts leaves its first run to the others.
  std::vector<int> going;
  for (int place = 0; place < count; ++place) {
    if (!places.lost(place)) {
      going.push_back(place);
    } else if (place < plan.runs) {
      queue.giveBack(place);
    }
  }
  std::mutex mutex;  // guards deadlinePassed
  const auto takeRuns = [&](int place) {
    for (bool first = true;; first = false) {
      // The first run of a place starts whatever the clock says, as a
      // single run always runs its first generation.
      const bool late = !first && deadline && Clock::now() >= *deadline;
      if (places.stopped() || places.lost(place) || late) {
        if (late && !queue.empty()) {
          const std::lock_guard<std::mutex> lock(mutex);
          tally.deadlinePassed = true;
        }
        return;
      }
      const int index = queue.take(place, first);
      if (index < 0) return;
      tally.started[static_cast<std::size_t>(index)] = 1;
      places.run(place, index, deadline);
    }
  };
  std::vector<std::thread> others;
  for (std::size_t k = 1; k < going.size(); ++k) {
    try {
      others.emplace_back(takeRuns, going[k]);
    } catch (const std::system_error&) {
      // The system would start no more threads (a limit, no memory for a
      // stack): the places that started take the runs of those that did not.
      for (std::size_t left = k; left < going.size(); ++left)
        if (going[left] < plan.runs) queue.giveBack(going[left]);
      break;
    }
  }
  if (!going.empty()) takeRuns(going.front());
  for (std::thread& place : others) place.join();
  tally.notStarted = static_cast<int>(std::count(tally.started.begin(), tally.started.end(), 0));
  return tally;
}

}  // namespace varnok
