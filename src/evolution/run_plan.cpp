/*
 * Turns a checked request into a run and carries it out. resolveRunPlan settles what can be known
 * beforehand (seed, threads, starting generation, save path), reading a checkpoint if one is
 * resumed; runPlan then wires stop rule, checkpoints, history and caller hooks into the controls
 * of one GeneticSearch. Those callbacks refer to locals of runPlan, so the search lives in an
 * inner block and ends before them. Its results are copied out there, and the best is decoded
 * afterwards.
 */
#include "evolution/run_plan.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <utility>

#include "common/input_text.h"
#include "common/platform.h"
#include "evolution/edge_similarity.h"
#include "evolution/evaluation_pool.h"
#include "evolution/genetic_search.h"
#include "evolution/history_file.h"
#include "evolution/packed_genes.h"
#include "evolution/search_checkpoint.h"

namespace varnok {

std::optional<RunDeadline> deadlineIn(std::optional<double> seconds) {
  // A time point that far would not be held.
  constexpr double kCentury = 100.0 * 365 * 24 * 3600;
  // The negated comparison also turns NaN away, which a plain > would let through. A century is
  // about 3.15e9 seconds, or 3.15e18 nanoseconds, which still fits a signed 64-bit tick count.
  if (!seconds || !(*seconds <= kCentury)) return std::nullopt;
  using Clock = std::chrono::steady_clock;
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds));
}

std::optional<double> secondsUntil(std::optional<RunDeadline> deadline) {
  if (!deadline) return std::nullopt;
  // A deadline 3 seconds past gives 0, not -3, so the result can serve as a time limit that
  // checkRunRequest accepts.
  return std::max(0.0, std::chrono::duration<double>(*deadline - std::chrono::steady_clock::now()).count());
}

void checkRunRequest(const RunRequest& request) {
  if (request.threads && (*request.threads < 1 || *request.threads > kMostThreads))
    throw RunRequestError("threads",
                          "must be 1 to " + std::to_string(kMostThreads) + ", not " + std::to_string(*request.threads));
  // NaN fails the >= test and infinity fails isfinite, so both are refused; 0 passes. An absent
  // limit is not checked.
  if (request.timeLimitSeconds && !(*request.timeLimitSeconds >= 0.0 && std::isfinite(*request.timeLimitSeconds)))
    throw RunRequestError("time_limit", "must be a number of seconds, at least 0");
  if (!(request.checkpointEverySeconds >= 0.0 && std::isfinite(request.checkpointEverySeconds)))
    throw RunRequestError("checkpoint_every", "must be a number of seconds, at least 0");
}

RunPlan resolveRunPlan(const RunRequest& request, int cpus, const Network& network, const Parameters& parameters) {
  checkRunRequest(request);
  RunPlan plan;
  // A thread count that was asked is taken as it is, even above `cpus`; only the fitted one looks
  // at the machine and the edges.
  plan.workers = request.threads ? *request.threads : usefulWorkers(cpus, network.edgeCount());
  plan.timeLimitSeconds = request.timeLimitSeconds;
  plan.deadline = request.deadline;
  // A resumed run without a checkpoint path of its own saves over the file it started from.
  plan.checkpointPath = request.checkpointPath ? request.checkpointPath : request.resumePath;
  plan.checkpointEverySeconds = request.checkpointEverySeconds;
  plan.historyPath = request.historyPath;
  plan.search = request.search;
  plan.genes = request.genes;
  // Only an explicit request for 16 bits can fail here; kAuto stays unresolved in the plan until
  // runPlan decides.
  if (request.genes == GeneWidth::k16) {
    if (const std::string problem = packingProblem(network); !problem.empty())
      throw FatalError("--genes 16: " + problem);
  }
  if (request.resumePath) {
    SavedSearch saved =
        loadSearchCheckpoint(*request.resumePath, network, parameters, request.search, request.genes == GeneWidth::k16);
    // Asking for the very seed the checkpoint holds is accepted; only a different one is refused.
    if (request.seed && *request.seed != saved.seed) {
      throw FatalError("--seed " + std::to_string(*request.seed) + " is not the seed of " +
                       escapedPath(*request.resumePath) + " (" + std::to_string(saved.seed) +
                       "): a resumed run keeps the seed it started with");
    }
    plan.seed = saved.seed;
    // The generation is read before the next line moves the state away.
    plan.firstGeneration = saved.state.generation;
    plan.resumeFrom = std::move(saved.state);
  } else {
    // Read where the search itself would read it, once the parameters are known.
    plan.seed = request.seed ? *request.seed : static_cast<std::uint32_t>(std::time(nullptr));
  }
  return plan;
}

std::shared_ptr<const EdgeSimilarity> makeSearchTables(const Network& network, SearchKind search) {
  if (search == SearchKind::kClassic) return nullptr;
  return std::make_shared<const EdgeSimilarity>(network);
}

// The threshold itself is still quiet: 10000 edges give "", 10001 give the advice.
std::string searchAdvice(const Network& network, SearchKind search) {
  if (search != SearchKind::kClassic || network.edgeCount() <= kClassicSearchEdges) return "";
  return "the network has " + std::to_string(network.edgeCount()) + " edges, more than " +
         std::to_string(kClassicSearchEdges) +
         ": the classic search needs generations in proportion to the network to merge its fragments; "
         "--search scaled is made for networks this large";
}

namespace {

using Clock = std::chrono::steady_clock;

// The caller's stop first, then the time limit, counted from the search's
// start, and the deadline; never before a resumed search's first new
// generation.
struct StopRule {
  const StopCondition& asked;
  std::optional<double> limitSeconds;
  std::optional<RunDeadline> deadline;
  int firstGeneration = 0;
  Clock::time_point start = Clock::now();
  RunStop reason = RunStop::kNone;

  bool timeIsUp() const {
    const Clock::time_point now = Clock::now();
    return (limitSeconds && std::chrono::duration<double>(now - start).count() >= *limitSeconds) ||
           (deadline && now >= *deadline);
  }
  // The caller is asked even when time is up, and its reason wins when both apply. A search
  // resumed at generation 40 with a limit of 0 is not stopped by time at 40 but at 41, so each
  // resumed run gains at least one generation.
  bool operator()(const SearchProgress& progress) {
    if (asked && asked(progress)) {
      reason = RunStop::kCaller;
    } else if (progress.generation > firstGeneration && timeIsUp()) {
      reason = RunStop::kTimeLimit;
    }
    return reason != RunStop::kNone;
  }
};

}  // namespace

RunOutcome runPlan(RunPlan plan, const Network& network, const Parameters& parameters, const RunHooks& hooks,
                   Output& out) {
  RunOutcome outcome;
  outcome.seed = plan.seed;
  SearchControls controls;
  controls.workers = plan.workers;
  controls.observer = hooks.observer;
  controls.interruption = hooks.interruption;
  controls.forcedWorkers = hooks.forcedWorkers;
  controls.resumeFrom = std::move(plan.resumeFrom);
  controls.similarity = plan.similarity ? plan.similarity : makeSearchTables(network, plan.search);
  StopRule stopRule{hooks.stop, plan.timeLimitSeconds, plan.deadline, plan.firstGeneration};
  // Wrapped by reference because a std::function would hold a copy of the rule: the start set
  // below and the reason read at the end must belong to the same object the search asks.
  controls.stop = [&stopRule](const SearchProgress& progress) { return stopRule(progress); };

  // A save that fails is told once, not at every boundary, and once more
  // when saving works again.
  bool checkpointFailing = false;
  BoundaryObserver saveCheckpoint;
  if (plan.checkpointPath) {
    // With saves that fail, fail, work, work, fail, the hooks hear failed, saved again, failed.
    // The outcome's flag stays true after the first failure, while checkpointFailing follows the
    // latest save.
    saveCheckpoint = periodicCheckpoints(
        *plan.checkpointPath, plan.checkpointEverySeconds, plan.seed, network, parameters, plan.search,
        [&](const FatalError& error) {
          if (!checkpointFailing && hooks.checkpointFailed) hooks.checkpointFailed(error);
          outcome.checkpointFailed = checkpointFailing = true;
        },
        [&] {
          if (checkpointFailing && hooks.checkpointSavedAgain) hooks.checkpointSavedAgain();
          checkpointFailing = false;
        });
  }
  std::optional<HistoryFile> history;
  if (plan.historyPath) {
    // Whether the run is resumed is asked of the controls, which took over the plan's state above.
    // A resumed run passes its first generation, a fresh one nothing.
    history.emplace(*plan.historyPath, controls.resumeFrom ? std::optional<int>(plan.firstGeneration) : std::nullopt,
                    plan.seed, parameters);
  }
  // With nothing to do at a boundary the observer stays empty.
  if (saveCheckpoint || history || hooks.boundary) {
    controls.boundary = [&](const SearchBoundary& boundary) {
      if (history) history->record(boundary, parameters.populationSize);
      if (saveCheckpoint) saveCheckpoint(boundary);
      if (hooks.boundary) hooks.boundary(boundary);
    };
  }
  if (hooks.remoteScorers) controls.remoteScorers = hooks.remoteScorers(network, parameters);
  const bool scorersElsewhere = std::any_of(controls.remoteScorers.begin(), controls.remoteScorers.end(),
                                            [](const auto& scorer) { return scorer->makesGenomes(); });
  // The scorers must be known by now, since one that makes genomes enters the decision. Available
  // memory is queried only for kAuto; a fixed width passes 0.
  controls.packedGenes =
      holdsGenesPacked(plan.genes, parameters, network, plan.workers, !out.discards(), scorersElsewhere,
                       plan.genes == GeneWidth::kAuto ? availableMemoryBytes() : 0, plan.search);
  if (hooks.starting) hooks.starting();
  // The rule was built before the history was opened and the scorers were set up; restarting its
  // clock keeps that time out of the limit. The deadline is a fixed time point and does not shift.
  stopRule.start = Clock::now();
  {
    // The search, its workers and its population go before the decoding.
    GeneticSearch search(parameters, network, plan.seed, std::move(controls), out);
    // Converted to edge ids while the search still exists, so that the decoding below needs
    // nothing from it.
    outcome.best = withGenesAsIds(search.best(), network);
    outcome.generation = search.generation();
    outcome.elapsedMs = search.elapsedTime();
    outcome.evaluations = search.evaluationCount();
    outcome.ending = search.ending();
  }
  // The rule's reason counts only if the search reports that it was stopped; with any other ending
  // it is dropped.
  outcome.stop = outcome.ending == SearchEnding::kStopped ? stopRule.reason : RunStop::kNone;
  if (history) outcome.historyFailure = history->failure();
  // The outcome owns the evaluator, so the communities it holds after decoding stay available to
  // the caller.
  outcome.evaluator = std::make_unique<Evaluator>(network);
  outcome.decoded.emplace(decodeBest(*outcome.evaluator, outcome.best.genes(), out));
  return outcome;
}

}  // namespace varnok
