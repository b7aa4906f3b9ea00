// The extension module behind the Python package `varnok`: the search of
// the command-line tool on a network handed over as two id lists, with no
// trace, the interpreter free to run other threads meanwhile.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/output.h"
#include "common/version.h"
#include "covers/consensus.h"
#include "covers/consensus_files.h"
#include "covers/cover_measures.h"
#include "decoding/listed_communities.h"
#include "evolution/evaluation_pool.h"
#include "evolution/genetic_search.h"
#include "evolution/history_file.h"
#include "evolution/many_runs_plan.h"
#include "evolution/packed_genes.h"
#include "evolution/parameters.h"
#include "evolution/run_plan.h"
#include "fitness/q_value.h"
#include "network/edge_list_reader.h"
#include "network/network.h"

namespace py = pybind11;

namespace varnok {
namespace {

[[noreturn]] void refuse(const std::string& keyword, const std::string& message) {
  throw py::value_error(keyword + ": " + message);
}

// A Python int of any size as one of the parameter file's integers.
int asInt32(const py::object& value, int position, const std::string& keyword) {
  if (!PyIndex_Check(value.ptr()) || PyBool_Check(value.ptr())) throw py::type_error(keyword + ": expected an int");
  const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  int overflow = 0;
  const long long wide = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  if (overflow != 0 || wide < INT_MIN || wide > INT_MAX)
    refuse(keyword, integerTooLargeMessage(position, py::str(py::handle(number)).cast<std::string>()));
  return static_cast<int>(wide);
}

Parameters checkedParameters(bool untilConverged, const py::object& generations, double crossover, double mutation,
                             const py::object& population, const py::object& method) {
  Parameters parameters;
  parameters.terminationMode = untilConverged ? 1 : 0;
  parameters.maxGenerations = asInt32(generations, 2, "generations");
  parameters.crossoverProbability = crossover;
  parameters.mutationProbability = mutation;
  parameters.populationSize = asInt32(population, 5, "population");
  parameters.fitnessMethod = asInt32(method, 6, "method");
  if (parameters.maxGenerations < 0)
    refuse("generations", "the generation limit must be at least 0, not " + std::to_string(parameters.maxGenerations));
  if (const std::string problem = parameterProblem(parameters); !problem.empty()) refuse("population", problem);
  if (parameters.fitnessMethod < 1 || parameters.fitnessMethod > 3)
    refuse("method", "the fitness method must be 1, 2 or 3, not " + std::to_string(parameters.fitnessMethod));
  if (untilConverged && !trialsCanChangePopulation(parameters)) {
    refuse("until_converged",
           "no trial can ever change the population (" + trialFigures(parameters) + "), so it cannot converge");
  }
  return parameters;
}

Network checkedNetwork(const std::vector<int>& sources, const std::vector<int>& targets, int nodeCount) {
  if (sources.size() != targets.size()) throw py::value_error("graph: the two id lists differ in length");
  if (sources.empty()) refuse("graph", "the network has no edges");
  if (sources.size() > kLargestEdgeCount)
    refuse("graph",
           "the network has more than " + std::to_string(kLargestEdgeCount) + " edges, the most that varnok can hold");
  std::vector<EdgeEnds> ends(sources.size());
  for (std::size_t e = 0; e < sources.size(); ++e) {
    const int a = sources[e], b = targets[e];
    if (a < 0 || b < 0 || a >= nodeCount || b >= nodeCount || a == b)
      throw py::value_error("graph: edge " + std::to_string(e) + " is not a pair of two different node ids");
    ends[e] = {a, b};
  }
  Network network;
  network.build(nodeCount, ends);
  return network;
}

// A count as a request holds it. The request's check names the number
// given, so one that no int holds is refused here, as given, not clamped.
int countOf(const char* keyword, long long count) {
  if (count < std::numeric_limits<int>::min() || count > std::numeric_limits<int>::max())
    refuse(keyword, std::to_string(count) + " is far outside what it takes");
  return static_cast<int>(count);
}

// The threads asked, as a request holds them.
std::optional<int> threadCount(std::optional<long long> threads) {
  if (!threads) return std::nullopt;
  return countOf("threads", *threads);
}

// The library's refusal of a request as Python's, naming the keyword.
template <typename Check>
void refuseWhatCannotRun(Check check) {
  try {
    check();
  } catch (const RunRequestError& error) {
    refuse(error.field(), error.what());
  }
}

// Ctrl-C reaches Python only where the interpreter runs: asked while the
// search waits, at most every kSignalCheck, so that a long initial
// population or generation stops within a fraction of a second.
class SignalCheck {
 public:
  void operator()() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kSignalCheck) return;
    last_ = now;
    py::gil_scoped_acquire interpreter;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }

 private:
  static constexpr std::chrono::milliseconds kSignalCheck{100};
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// A row of the history as Python gets it.
using HistoryRows = std::vector<std::tuple<int, double, double, double, long long, long long>>;

// A run's end as the dict that find_communities turns into a Result.
py::dict resultDict(const RunOutcome& done, const Network& network, const HistoryRows& history) {
  const Individual& best = done.best;
  const CommunityList& communities = done.decoded->communities;
  py::dict result;
  const std::vector<char> covered = nodesOutsidePairs(communities, network.nodeCount());
  py::list listed;
  py::list listedEdges;
  for (int c = 0; c < communities.size(); ++c) {
    if (isLeftOutPair(communities, c, covered)) continue;
    py::list nodes;
    for (const int v : communities.nodeIds(c)) nodes.append(v);
    listed.append(nodes);
    py::list edges;
    for (const int e : communities.edgeIds(c)) edges.append(e);
    listedEdges.append(edges);
  }
  result["communities"] = listed;
  result["edges"] = listedEdges;
  result["fitness"] = best.getFitness();
  result["q"] = qValue(communities, network);
  result["generations"] = done.generation;
  result["genome"] = std::vector<int>(best.genes().begin(), best.genes().end());
  result["elapsed_ms"] = done.elapsedMs;
  result["community_count"] = communities.size();
  result["seed"] = done.seed;
  result["history"] = history;
  result["stopped"] = done.ending == SearchEnding::kStopped;
  return result;
}

// The rows of a history, as the command's --history writes them; a resumed
// search's rows start after the one it resumed from.
BoundaryObserver historyRecorder(HistoryRows& history, int populationSize, std::optional<int> resumedFrom) {
  return [&history, populationSize, resumedFrom](const SearchBoundary& boundary) {
    if (resumedFrom && boundary.generation <= *resumedFrom) return;
    const HistoryRow row = historyRow(boundary, populationSize);
    history.emplace_back(row.generation, row.best, row.worstParent, row.medianParent, row.evaluations, row.searchMs);
  };
}

// The search's kind as Python names it.
SearchKind searchKindOf(const std::string& name) {
  const std::optional<SearchKind> kind = searchKindNamed(name);
  if (!kind) refuse("search", "takes \"classic\" or \"scaled\", not \"" + name + "\"");
  return *kind;
}

// How the population holds its genes, as Python names it ("auto", "16" or
// "32"; the package passes the ints 16 and 32 as these); 16 bits checked
// against the network here, so that the refusal names the keyword.
GeneWidth geneWidthOf(const std::string& name, const Network& network) {
  const std::optional<GeneWidth> width = geneWidthNamed(name);
  if (!width) refuse("genes", "takes \"auto\", 16 or 32, not \"" + name + "\"");
  if (*width == GeneWidth::k16) {
    if (const std::string problem = packingProblem(network); !problem.empty()) refuse("genes", "16: " + problem);
  }
  return *width;
}

py::dict search(const std::vector<int>& sources, const std::vector<int>& targets, int nodeCount,
                const py::object& generations, const py::object& population, double crossover, double mutation,
                const py::object& method, bool untilConverged, std::optional<long long> seed,
                std::optional<long long> threads, py::object progress, std::optional<double> timeLimit,
                std::optional<std::string> checkpoint, double checkpointEvery, std::optional<std::string> resume,
                const std::string& searchKind, const std::string& genes) {
  const Parameters parameters = checkedParameters(untilConverged, generations, crossover, mutation, population, method);
  if (seed && (*seed < 0 || *seed > static_cast<long long>(kLargestSeed)))
    refuse("seed", "must be 0 to " + std::to_string(kLargestSeed) + " (a clock reading in seconds), not " +
                       std::to_string(*seed));
  if (seed && resume) refuse("seed", "a resumed search keeps the seed it started with");
  RunRequest request;
  if (!resume) request.seed = seed ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*seed)) : std::nullopt;
  request.threads = threadCount(threads);
  request.timeLimitSeconds = timeLimit;
  request.checkpointPath = checkpoint;
  request.checkpointEverySeconds = checkpointEvery;
  request.resumePath = resume;
  request.search = searchKindOf(searchKind);
  refuseWhatCannotRun([&] { checkRunRequest(request); });
  const Network network = checkedNetwork(sources, targets, nodeCount);
  request.genes = geneWidthOf(genes, network);
  RunPlan plan;
  try {
    plan = resolveRunPlan(request, availableCpus(), network, parameters);
  } catch (const RunRequestError& error) {
    refuse(error.field(), error.what());
  } catch (const FatalError& error) {
    refuse("resume", error.what());
  }
  const int firstGeneration = plan.firstGeneration;
  const bool resumed = plan.resumeFrom.has_value();

  // `progress` runs once per generation, in order. Where the search could
  // go on it runs as the stop condition, so that returning False ends the
  // search right after that generation; after the last one, as the observer.
  int reported = firstGeneration;
  const auto callProgress = [&progress, &reported](const SearchProgress& step) {
    py::gil_scoped_acquire interpreter;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    reported = step.generation;
    if (progress.is_none()) return true;
    const py::object answer = progress(step.generation, step.best);
    return !(py::isinstance<py::bool_>(answer) && !answer.cast<bool>());
  };
  RunHooks hooks;
  hooks.stop = [&](const SearchProgress& step) { return step.generation > reported && !callProgress(step); };
  hooks.observer = [&](const SearchProgress& step) {
    if (step.generation > reported) callProgress(step);
  };
  hooks.interruption = SignalCheck();
  std::string checkpointFailure;
  hooks.checkpointFailed = [&](const FatalError& error) { checkpointFailure = error.what(); };
  HistoryRows history;
  hooks.boundary =
      historyRecorder(history, parameters.populationSize, resumed ? std::optional<int>(firstGeneration) : std::nullopt);
  Output nobody(nullptr);
  std::optional<RunOutcome> run;
  {
    py::gil_scoped_release others;
    run.emplace(runPlan(std::move(plan), network, parameters, hooks, nobody));
  }
  if (!checkpointFailure.empty() && PyErr_WarnEx(PyExc_RuntimeWarning, checkpointFailure.c_str(), 1) != 0)
    throw py::error_already_set();
  return resultDict(*run, network, history);
}

// `progress` for many runs: one call at a time, from the threads that run
// them; once it raises (or Ctrl-C comes) no run calls it again, and every
// run stops at its next generation. The first exception is kept.
class SharedProgress {
 public:
  explicit SharedProgress(py::object progress) : progress_(std::move(progress)) {}
  bool stopped() const { return stopped_; }
  // Whether the run goes on after this generation.
  bool call(const SearchProgress& step) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return false;
    py::gil_scoped_acquire interpreter;
    try {
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      if (progress_.is_none()) return true;
      const py::object answer = progress_(step.generation, step.best);
      return !(py::isinstance<py::bool_>(answer) && !answer.cast<bool>());
    } catch (...) {
      fail(std::current_exception());
      return false;
    }
  }
  // A run that failed another way (Ctrl-C while scoring, no memory).
  void fail(std::exception_ptr error) {
    if (!failure_) failure_ = std::move(error);
    stopped_ = true;
  }
  void failLocked(std::exception_ptr error) {
    const std::lock_guard<std::mutex> lock(mutex_);
    fail(std::move(error));
  }
  void rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::mutex mutex_;
  py::object progress_;
  std::atomic<bool> stopped_{false};
  std::exception_ptr failure_;
};

// The runs of find_communities(runs=K), at as many places as the plan has.
class PythonRuns final : public RunPlaces {
 public:
  PythonRuns(const ManyRunsPlan& plan, const Network& network, const Parameters& parameters, SharedProgress& progress)
      : plan_(plan),
        network_(network),
        parameters_(parameters),
        progress_(progress),
        outcomes_(static_cast<std::size_t>(plan.runs)),
        histories_(static_cast<std::size_t>(plan.runs)) {}
  int count() const override { return plan_.atOnce; }
  bool stopped() const override { return progress_.stopped(); }
  void run(int, int index, std::optional<RunDeadline> deadline) override {
    try {
      RunPlan plan = resolveRunPlan(plan_.runRequest(index, deadline), plan_.cpusOfARun(), network_, parameters_);
      plan.similarity = plan_.similarity;
      // A generation once reported is not reported again as the last one.
      int reported = 0;
      RunHooks hooks;
      hooks.stop = [&](const SearchProgress& step) {
        if (step.generation <= reported) return progress_.stopped();
        reported = step.generation;
        return !progress_.call(step);
      };
      hooks.observer = [&](const SearchProgress& step) {
        if (step.generation > reported) {
          reported = step.generation;
          progress_.call(step);
        }
      };
      hooks.interruption = SignalCheck();
      hooks.boundary =
          historyRecorder(histories_[static_cast<std::size_t>(index)], parameters_.populationSize, std::nullopt);
      Output nobody(nullptr);
      outcomes_[static_cast<std::size_t>(index)].emplace(
          runPlan(std::move(plan), network_, parameters_, hooks, nobody));
    } catch (...) {
      progress_.failLocked(std::current_exception());
    }
  }
  // The runs' results, in the order of their seeds; the GIL held.
  py::list results() const {
    py::list made;
    for (std::size_t k = 0; k < outcomes_.size(); ++k)
      if (outcomes_[k]) made.append(resultDict(*outcomes_[k], network_, histories_[k]));
    return made;
  }

 private:
  const ManyRunsPlan& plan_;
  const Network& network_;
  const Parameters& parameters_;
  SharedProgress& progress_;
  std::vector<std::optional<RunOutcome>> outcomes_;
  std::vector<HistoryRows> histories_;
};

// K searches with the seeds from `firstSeed` on, as many at once as the
// threads (all runs together) allow, stopped together by the time limit
// (for all runs together), by progress or by Ctrl-C; as varnok --runs K
// runs them. A list of the results of the runs that ended, by seed.
py::list searchMany(const std::vector<int>& sources, const std::vector<int>& targets, int nodeCount,
                    const py::object& generations, const py::object& population, double crossover, double mutation,
                    const py::object& method, bool untilConverged, long long firstSeed, long long runs,
                    std::optional<long long> threads, py::object progress, std::optional<double> timeLimit,
                    const std::string& searchKind, const std::string& genes) {
  const Parameters parameters = checkedParameters(untilConverged, generations, crossover, mutation, population, method);
  if (firstSeed < 0 || firstSeed > static_cast<long long>(kLargestSeed))
    refuse("seed", "must be 0 to " + std::to_string(kLargestSeed) + " (a clock reading in seconds), not " +
                       std::to_string(firstSeed));
  ManyRunsRequest request;
  request.runs = countOf("runs", runs);
  request.firstSeed = static_cast<std::uint32_t>(firstSeed);
  request.threads = threadCount(threads);
  request.timeLimitSeconds = timeLimit;
  request.search = searchKindOf(searchKind);
  refuseWhatCannotRun([&] { checkManyRunsRequest(request); });
  const Network network = checkedNetwork(sources, targets, nodeCount);
  request.genes = geneWidthOf(genes, network);
  const ManyRunsPlan plan = resolveManyRunsPlan(request, availableCpus(), network, parameters);
  SharedProgress shared(std::move(progress));
  PythonRuns places(plan, network, parameters, shared);
  {
    py::gil_scoped_release others;
    runMany(plan, places);
  }
  shared.rethrow();
  return places.results();
}

// Refuses covers with a node number outside 0..nodeCount-1, naming `what`.
void checkNodeNumbers(const std::vector<std::vector<std::vector<int>>>& covers, int nodeCount, const char* what) {
  for (const auto& cover : covers)
    for (const auto& community : cover)
      for (const int node : community)
        if (node < 0 || node >= nodeCount)
          throw py::value_error(std::string(what) + ": a node number outside the nodes");
}

// The library's consensus of covers given as lists of node numbers: a
// (members, member counts, covers, kept, share, smallest member share,
// median member share, size share, large) tuple per group, in its order,
// the figures of the stability table.
py::list consensus(const std::vector<std::vector<std::vector<int>>>& covers, int nodeCount, double jaccard,
                   double minShare) {
  checkNodeNumbers(covers, nodeCount, "consensus");
  Consensus made;
  {
    py::gil_scoped_release others;
    made = consensusOf(covers, nodeCount, {jaccard, minShare});
  }
  py::list groups;
  for (const ConsensusGroup& group : made.groups) {
    const ConsensusRow row = consensusRow(group, made.coverCount, nodeCount);
    groups.append(py::make_tuple(group.members, group.memberCounts, group.covers, group.kept, group.share,
                                 row.minMemberShare, row.medianMemberShare, row.sizeShare, row.large));
  }
  return groups;
}

// The consensus files (cover, stability table, node table) of covers of
// node numbers 0..names.size()-1, node k written as names[k], in the
// numbers' order: the bytes varnok --runs writes for the same covers.
py::tuple consensusFileTexts(const std::vector<std::vector<std::vector<int>>>& covers,
                             const std::vector<std::string>& names, double jaccard, double minShare) {
  const int nodeCount = static_cast<int>(names.size());
  checkNodeNumbers(covers, nodeCount, "consensus_files");
  ConsensusFiles files;
  {
    py::gil_scoped_release others;
    const ConsensusOptions options{jaccard, minShare};
    files = consensusTexts(consensusOf(covers, nodeCount, options), names, options, false);
  }
  return py::make_tuple(files.cover, files.table, files.nodes);
}

// The median ONMI over the pairs of covers given as lists of node numbers.
std::optional<double> agreement(const std::vector<std::vector<std::vector<int>>>& covers, int nodeCount) {
  checkNodeNumbers(covers, nodeCount, "agreement");
  std::vector<Cover> pairs(covers.size());
  for (std::size_t k = 0; k < covers.size(); ++k) pairs[k].communities = covers[k];
  py::gil_scoped_release others;
  return medianPairwiseNmi(pairs, nodeCount);
}

}  // namespace
}  // namespace varnok

PYBIND11_MODULE(_varnok, module) {
  module.doc() = "The compiled search of varnok; use the package's find_communities().";
  module.def("search", &varnok::search, py::arg("sources"), py::arg("targets"), py::arg("node_count"),
             py::arg("generations"), py::arg("population"), py::arg("crossover"), py::arg("mutation"),
             py::arg("method"), py::arg("until_converged"), py::arg("seed"), py::arg("threads"), py::arg("progress"),
             py::arg("time_limit"), py::arg("checkpoint"), py::arg("checkpoint_every"), py::arg("resume"),
             py::arg("search"), py::arg("genes"),
             "Runs the search on a network of node ids 0..node_count-1 given as two lists of edge ends.");
  module.def("search_many", &varnok::searchMany, py::arg("sources"), py::arg("targets"), py::arg("node_count"),
             py::arg("generations"), py::arg("population"), py::arg("crossover"), py::arg("mutation"),
             py::arg("method"), py::arg("until_converged"), py::arg("first_seed"), py::arg("runs"), py::arg("threads"),
             py::arg("progress"), py::arg("time_limit"), py::arg("search"), py::arg("genes"),
             "Runs `runs` searches with consecutive seeds as varnok --runs does: a result dict per run, by seed.");
  module.def("consensus", &varnok::consensus, py::arg("covers"), py::arg("node_count"), py::arg("jaccard"),
             py::arg("min_share"),
             "The consensus of covers of node numbers 0..node_count-1, as varnok-tools gives it.");
  module.def("consensus_files", &varnok::consensusFileTexts, py::arg("covers"), py::arg("names"), py::arg("jaccard"),
             py::arg("min_share"),
             "The consensus cover, table and node table of covers of node numbers 0..len(names)-1, as texts.");
  module.def("agreement", &varnok::agreement, py::arg("covers"), py::arg("node_count"),
             "The median ONMI (max) over the pairs of covers of node numbers 0..node_count-1.");
  module.def("distrust", &varnok::distrustWarnings, py::arg("agreement"), py::arg("covered"), py::arg("node_count"),
             "Why a consensus of that agreement, covering that many of the nodes, is not to be trusted.");
  module.attr("__version__") = VARNOK_VERSION;
}
