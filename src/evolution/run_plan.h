#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "../common/fatal_error.h"
#include "../common/output.h"
#include "../evolution/individual.h"
#include "../evolution/parameters.h"
#include "../evolution/search_types.h"
#include "../fitness/decoded_best.h"
#include "../fitness/evaluator.h"
#include "../network/network.h"

namespace varnok {

// The bounds every front end checks a request against: a seed is a clock
// reading in seconds as 32 bits hold it, and threads are at most this many.
inline constexpr unsigned long long kLargestSeed = 4294967295ull;
inline constexpr int kMostThreads = 4096;

// A time point that ends a search at its first generation boundary past
// it; many runs share one.
using RunDeadline = std::chrono::steady_clock::time_point;
// The deadline `seconds` from now (none for none, or past any run's life),
// and the seconds left until one, at least 0.
std::optional<RunDeadline> deadlineIn(std::optional<double> seconds);
std::optional<double> secondsUntil(std::optional<RunDeadline> deadline);

// What a user asked of one run, as typed: each is absent unless given.
// The command's options, Python's keywords and varnok-mpi's rank 0 all
// fill one of these.
struct RunRequest {
  std::optional<std::uint32_t> seed;          // the clock reading to start the stream from
  std::optional<int> threads;                 // evaluation threads; none: fitted to the CPUs and the network
  std::optional<double> timeLimitSeconds;     // end after the first generation past this
  std::optional<std::string> checkpointPath;  // save the search here now and then
  double checkpointEverySeconds = 600;
  std::optional<std::string> resumePath;     // go on from this checkpoint (and save to it)
  std::optional<std::string> historyPath;    // a CSV row per generation boundary
  std::optional<RunDeadline> deadline;       // end after the first generation past this, as the time limit
  SearchKind search = SearchKind::kClassic;  // how genomes are drawn and varied
  GeneWidth genes = GeneWidth::kAuto;        // how the population holds its genes
};

// A request that cannot be run: `field` names what is wrong ("threads",
// "time_limit", "checkpoint_every", "seed"), the message says how.
class RunRequestError : public FatalError {
 public:
  RunRequestError(std::string field, const std::string& message) : FatalError(message), field_(std::move(field)) {}
  const std::string& field() const { return field_; }

 private:
  std::string field_;
};

// Throws RunRequestError for what no front end may run: threads outside 1
// to kMostThreads, a time limit or a checkpoint interval that is not a
// number of seconds from 0 up. Constant time.
void checkRunRequest(const RunRequest& request);

// One run with everything decided: the seed, where it starts, how many
// threads, where it saves. Made only by resolveRunPlan.
struct RunPlan {
  std::uint32_t seed = 0;
  std::optional<SearchState> resumeFrom;  // none: a fresh population from the seed
  int firstGeneration = 0;                // resumeFrom's generation, or 0
  int workers = 1;
  std::optional<double> timeLimitSeconds;  // from the search's start
  std::optional<RunDeadline> deadline;
  std::optional<std::string> checkpointPath;  // where saves go: --checkpoint, else the resumed file
  double checkpointEverySeconds = 600;
  std::optional<std::string> historyPath;
  SearchKind search = SearchKind::kClassic;
  // Resolved by runPlan, which knows the scorers and whether a trace is
  // written (k16 was checked against the network).
  GeneWidth genes = GeneWidth::kAuto;
  // The scaled search's table: built by runPlan when none is given; runs of
  // one network may share one (see makeSearchTables).
  std::shared_ptr<const EdgeSimilarity> similarity;
};

// Resolves `request` for this network and these parameters: checks it
// (checkRunRequest), loads the
// checkpoint to resume from (throws FatalError when it does not fit, or when
// a seed is asked that is not its own), reads the clock for a seed not
// given, and fits the threads to `cpus` and the network when none are asked.
// Throws FatalError where 16-bit genes are asked and the network has an
// edge with too many neighbour edges for them. Linear in the checkpoint's
// size and the edges.
RunPlan resolveRunPlan(const RunRequest& request, int cpus, const Network& network, const Parameters& parameters);

// What the scaled search reads of a network, built once for any number of
// runs on it: null for the classic search. Linear in the adjacent-edge
// pairs (a float each).
std::shared_ptr<const EdgeSimilarity> makeSearchTables(const Network& network, SearchKind search);

// Above this many edges the classic search, whose merges of fragments take
// generations in proportion to the network, gets little far in any budget.
inline constexpr int kClassicSearchEdges = 10000;

// The line a front end tells once on standard error when the classic search
// is asked on a network that large, naming the scaled one; "" otherwise.
std::string searchAdvice(const Network& network, SearchKind search);

// What a caller adds to a planned run; every one may be left empty.
struct RunHooks {
  ProgressObserver observer;  // after each generation
  // Asked at each boundary before the time limit: true ends the search there.
  StopCondition stop;
  BoundaryObserver boundary;           // at each boundary, after the history row and the checkpoint
  std::function<void()> interruption;  // see SearchControls
  // Called once everything is open, just before the search starts.
  std::function<void()> starting;
  std::function<GenomeScorers(const Network&, const Parameters&)> remoteScorers;
  std::function<int(long long batch)> forcedWorkers;  // for tests, see SearchControls
  // A checkpoint save that failed (the search goes on), and the first that
  // worked again after one failed.
  std::function<void(const FatalError&)> checkpointFailed;
  std::function<void()> checkpointSavedAgain;
};

// Why a planned run's search stopped early, if it did.
enum class RunStop { kNone, kCaller, kTimeLimit };  // the deadline is a time limit

// A finished run: its best decoded, and how it ended.
struct RunOutcome {
  Individual best;  // its genes as edge ids
  int generation = 0;
  int elapsedMs = 0;  // of the generation loop
  long long evaluations = 0;
  SearchEnding ending = SearchEnding::kFinished;
  RunStop stop = RunStop::kNone;
  std::uint32_t seed = 0;
  bool checkpointFailed = false;         // some save failed (the last may have worked)
  int historyFailure = 0;                // errno of the history's first failed write, or 0
  std::unique_ptr<Evaluator> evaluator;  // what decoded the best, and holds its communities
  std::optional<DecodedBest> decoded;    // the trace is kept when `out` shows it
};

// Runs a plan to its end: opens the history (throws FatalError when it
// cannot), holds the genes as the plan says (kAuto: packed where the memory
// available would not hold them as edge ids, see holdsGenesPacked), saves
// checkpoints as planned, stops on the time limit or the caller's say, then
// lets the workers and the population go and decodes the best once. The search writes to `out`. Costs the search plus
// one decoding.
RunOutcome runPlan(RunPlan plan, const Network& network, const Parameters& parameters, const RunHooks& hooks,
                   Output& out);

}  // namespace varnok
