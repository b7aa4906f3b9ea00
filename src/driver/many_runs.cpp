#include "driver/many_runs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "common/fatal_error.h"
#include "common/input_text.h"
#include "common/platform.h"
#include "common/read_file.h"
#include "common/result_file.h"
#include "covers/consensus_files.h"
#include "covers/cover_measures.h"
#include "decoding/listed_communities.h"
#include "driver/job_steps.h"
#include "driver/output_paths.h"
#include "driver/report.h"
#include "driver/runs_elsewhere.h"
#include "driver/stop_signals.h"
#include "evolution/evaluation_pool.h"
#include "evolution/run_plan.h"

namespace varnok {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kManifestHead = "# varnok runs: each run's checkpoint lies beside this file\n";

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct TextFile {
  const std::string& path;
  const std::string& text;
};

// Writes the files whole, and gives them their names together.
void writeTogether(std::initializer_list<TextFile> texts) {
  std::vector<std::unique_ptr<ResultFile>> files;
  for (const TextFile& text : texts) {
    ResultFile& file = *files.emplace_back(std::make_unique<ResultFile>(text.path));
    if (!file.isOpen())
      throw FatalError("cannot write " + escapedPath(text.path) + ": " +
                       std::strerror(file.openError() != 0 ? file.openError() : EIO));
    errno = 0;
    const bool written = std::fwrite(text.text.data(), 1, text.text.size(), file.get()) == text.text.size();
    file.finish(written ? 0 : (errno != 0 ? errno : EIO));
  }
  const SignalsHeld together;
  for (const auto& file : files) file->publish();
}

// Which runs a checkpoint of many runs belongs to.
struct Manifest {
  int runs = 0;
  std::uint32_t firstSeed = 0;
};

std::string manifestText(const Manifest& manifest) {
  return std::string(kManifestHead) + "runs " + std::to_string(manifest.runs) + " seed " +
         std::to_string(manifest.firstSeed) + "\n";
}

Manifest readManifest(const std::string& path) {
  const std::string text = readWholeFile(path, "the checkpoint");
  Manifest manifest;
  unsigned long long runs = 0;
  unsigned long long seed = 0;
  if (text.rfind(kManifestHead, 0) != 0 ||
      std::sscanf(text.c_str() + kManifestHead.size(), "runs %llu seed %llu", &runs, &seed) != 2 || runs == 0 ||
      seed > kLargestSeed) {
    throw FatalError(escapedPath(path) +
                     " is not the checkpoint of many runs (varnok --runs --checkpoint FILE writes one); a single "
                     "run's checkpoint is resumed without --runs");
  }
  manifest.runs = static_cast<int>(std::min<unsigned long long>(runs, 1u << 30));
  manifest.firstSeed = static_cast<std::uint32_t>(seed);
  return manifest;
}

// What a search of these parameters holds at its largest: the population
// and the offspring of two generations (a gene is 4 bytes), and a decoder
// per thread. A generous guess, to start no more runs than fit.
unsigned long long runMemoryBytes(const Parameters& parameters, const Network& network, int threads) {
  const unsigned long long edges = static_cast<unsigned long long>(network.edgeCount());
  const unsigned long long parents = static_cast<unsigned long long>(parameters.populationSize);
  return 16 * parents * edges + 160 * edges * static_cast<unsigned long long>(threads) + (1ULL << 20);
}

// How many runs of `threads` threads each the memory available holds (at
// least one), with the figures behind it; none where the system does not say.
struct MemoryFit {
  unsigned long long available = 0;
  unsigned long long perRun = 0;
  unsigned long long runs = 1;
};
std::optional<MemoryFit> memoryFit(const Parameters& parameters, const Network& network, int threads) {
  const unsigned long long available = availableMemoryBytes();
  if (available == 0) return std::nullopt;
  const unsigned long long perRun = runMemoryBytes(parameters, network, threads);
  return MemoryFit{available, perRun, std::max<unsigned long long>(1, available / perRun)};
}

// One run's end.
struct RunResult {
  bool started = false;
  bool wrote = false;   // its two result files are there
  std::string failure;  // why it did not end well, if it did not
  double fitness = 0.0;
  std::vector<std::vector<int>> cover;  // its listed communities, by node id
};

// The communities a run's community file lists, by node id.
std::vector<std::vector<int>> listedCover(const CommunityList& communities, int nodeCount) {
  const std::vector<char> covered = nodesOutsidePairs(communities, nodeCount);
  std::vector<std::vector<int>> cover;
  for (int c = 0; c < communities.size(); ++c) {
    if (isLeftOutPair(communities, c, covered)) continue;
    const auto nodes = communities.nodeIds(c);
    cover.emplace_back(nodes.begin(), nodes.end());
  }
  return cover;
}

// One status line on a terminal for all runs: done, running, the best.
class RunsStatus {
 public:
  RunsStatus(std::FILE* errors, int runs) : terminal_(isTerminal(errors) ? errors : nullptr), runs_(runs) {}
  bool active() const { return terminal_ != nullptr; }
  // Called with the lock held.
  void draw(int done, int running, double best, bool force) {
    if (terminal_ == nullptr) return;
    const Clock::time_point now = Clock::now();
    if (!force && drawn_ && now - lastDrawn_ < std::chrono::milliseconds(250)) return;
    lastDrawn_ = now;
    char line[160];
    std::snprintf(line, sizeof line, "\r\x1b[Kruns: %d of %d done, %d running; best fitness %.6f", done, runs_, running,
                  best);
    std::fputs(line, terminal_);
    std::fflush(terminal_);
    drawn_ = true;
  }
  void clear() {
    if (terminal_ == nullptr || !drawn_) return;
    std::fputs("\r\x1b[K", terminal_);
    std::fflush(terminal_);
    drawn_ = false;
  }

 private:
  std::FILE* terminal_;
  int runs_;
  bool drawn_ = false;
  Clock::time_point lastDrawn_{};
};

std::string fixed(double value, const char* format = "%.6f") {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string endLine(int generation, double fitness) {
  return std::to_string(generation) + (generation == 1 ? " generation" : " generations") + ", best fitness " +
         fixed(fitness);
}

}  // namespace

int runsAtOnce(int cpus, const Network& network, const Parameters& parameters) {
  const int most = std::max(cpus, 1);
  const std::optional<MemoryFit> fit = memoryFit(parameters, network, 1);
  return fit ? static_cast<int>(std::min<unsigned long long>(fit->runs, static_cast<unsigned long long>(most))) : most;
}

RunMadeElsewhere runWholeSearch(const Network& network, const Parameters& parameters, std::uint32_t seed,
                                std::optional<double> secondsLeft, int threads) {
  RunMadeElsewhere made;
  try {
    RunRequest request;
    request.seed = seed;
    RunPlan plan = resolveRunPlan(request, threads, network, parameters);
    const Clock::time_point start = Clock::now();
    RunHooks hooks;
    hooks.stop = [&](const SearchProgress& progress) {
      return stopSignal() != 0 || (secondsLeft && progress.generation > 0 && secondsSince(start) >= *secondsLeft);
    };
    Output nowhere(nullptr);
    const RunOutcome outcome = runPlan(std::move(plan), network, parameters, hooks, nowhere);
    ReportTexts texts =
        reportTexts({outcome.best, outcome.elapsedMs, outcome.generation}, *outcome.decoded, network, nowhere);
    made.report = std::move(texts.report);
    made.community = std::move(texts.community);
    made.fitness = outcome.best.getFitness();
    made.generation = outcome.generation;
    made.ending = outcome.ending;
    made.cover = listedCover(outcome.decoded->communities, network.nodeCount());
    made.wrote = true;
  } catch (const std::bad_alloc&) {
    made.failure = "out of memory";
  } catch (const std::exception& error) {
    made.failure = error.what();
  } catch (...) {
    made.failure = "internal error";
  }
  return made;
}

int runsInCheckpoint(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  char head[160] = {};
  const std::size_t got = std::fread(head, 1, sizeof head - 1, file);
  std::fclose(file);
  const std::string_view text(head, got);
  unsigned runs = 0;
  if (text.substr(0, kManifestHead.size()) != kManifestHead ||
      std::sscanf(head + kManifestHead.size(), "runs %u", &runs) != 1)
    return 0;
  return static_cast<int>(std::min(runs, 1u << 30));
}

int runMany(const std::string& networkPath, const std::string& parameterPath, const RunSettings& settings, Output& out,
            std::FILE* errors) {
  const Clock::time_point started = Clock::now();
  const RunOptions& options = settings.options;
  const int runs = options.runs.value_or(1);
  const ManyRunPaths paths = manyRunPaths(networkPath, options.outputDir);
  Manifest manifest{runs, 0};
  if (options.resumePath) {
    const Manifest saved = readManifest(*options.resumePath);
    if (saved.runs != runs)
      throw FatalError(escapedPath(*options.resumePath) + " holds " + std::to_string(saved.runs) +
                       " runs, not --runs " + std::to_string(runs));
    if (options.seed && *options.seed != saved.firstSeed)
      throw FatalError("--seed " + std::to_string(*options.seed) + " is not the first seed of " +
                       escapedPath(*options.resumePath) + " (" + std::to_string(saved.firstSeed) + ")");
    manifest.firstSeed = saved.firstSeed;
  } else {
    manifest.firstSeed = options.seed ? *options.seed : static_cast<std::uint32_t>(std::time(nullptr));
  }
  if (manifest.firstSeed + static_cast<unsigned long long>(runs) - 1 > kLargestSeed)
    throw FatalError("--runs " + std::to_string(runs) + " from seed " + std::to_string(manifest.firstSeed) +
                     " would go past the largest seed, " + std::to_string(kLargestSeed));
  if (const std::string clash = outputClash(runPaths(networkPath, parameterPath, options, manifest.firstSeed));
      !clash.empty()) {
    say(errors, clash);
    return 2;
  }
  std::optional<JobInputs> inputs =
      readJobInputs(networkPath, parameterPath, settings, {paths.consensus, paths.table}, out, errors);
  if (!inputs) return 1;
  const Network& network = inputs->network;
  const Parameters& parameters = inputs->parameterFile.parameters;
  const std::optional<std::string>& checkpoint = inputs->checkpoint;

  std::unique_ptr<RunsElsewhere> elsewhere;
  if (settings.runsElsewhere) elsewhere = settings.runsElsewhere(network, parameters);
  const int placesElsewhere = elsewhere ? elsewhere->places() : 0;
  if (checkpoint) writeTogether({{*checkpoint, manifestText(manifest)}});

  // As many runs at once as threads, each with its share of them, unless
  // the memory holds fewer.
  const int threads = std::max(1, options.threads.value_or(settings.cpus));
  int inFlight = std::min(runs, threads);
  const auto threadsOfARun = [&] { return std::max(1, threads / inFlight); };
  const auto searchThreads = [&] {
    return options.threads ? threadsOfARun() : usefulWorkers(threadsOfARun(), network.edgeCount());
  };
  if (const std::optional<MemoryFit> fit = memoryFit(parameters, network, searchThreads());
      fit && fit->runs < static_cast<unsigned long long>(inFlight)) {
    inFlight = static_cast<int>(fit->runs);
    say(errors, std::to_string(inFlight) + (inFlight == 1 ? " run" : " runs") +
                    " at a time, as many as the memory available holds (" + std::to_string(fit->available >> 20) +
                    " MB, about " + std::to_string((fit->perRun >> 20) + 1) + " MB a run)");
  }

  std::filesystem::create_directories(paths.runsFolder);
  std::vector<RunResult> results(static_cast<std::size_t>(runs));
  std::mutex mutex;  // guards the lines on `errors`, the status line and the figures below
  RunsStatus status(errors, runs);
  int done = 0;
  int running = 0;
  double best = 0.0;
  bool anyBest = false;
  std::atomic<bool> onTime{false};
  std::atomic<bool> asked{false};
  std::atomic<int> next{0};
  const Clock::time_point searchStart = Clock::now();
  const auto timeIsUp = [&] {
    return options.timeLimitSeconds && secondsSince(searchStart) >= *options.timeLimitSeconds;
  };

  const auto prefix = [&](int index) {
    return "run " + std::to_string(index + 1) + " of " + std::to_string(runs) + ", seed " +
           std::to_string(manifest.firstSeed + static_cast<std::uint32_t>(index)) + ": ";
  };
  // What every run's end tells, wherever it ran.
  const auto runEnded = [&](int index, const std::string& lead, const std::string& message) {
    const RunResult& result = results[static_cast<std::size_t>(index)];
    const std::lock_guard<std::mutex> lock(mutex);
    status.clear();
    if (!message.empty()) say(errors, lead + message);
    if (!result.failure.empty()) say(errors, lead + result.failure);
    if (result.wrote && (!anyBest || result.fitness > best)) best = result.fitness;
    anyBest = anyBest || result.wrote;
    ++done;
    --running;
    status.draw(done, running, best, true);
  };

  const auto runOne = [&](int index) {
    RunResult& result = results[static_cast<std::size_t>(index)];
    const std::uint32_t seed = manifest.firstSeed + static_cast<std::uint32_t>(index);
    std::string message;
    try {
      RunRequest request;
      request.seed = seed;
      if (options.threads) request.threads = threadsOfARun();
      if (checkpoint) request.checkpointPath = perRunFile(*checkpoint, seed);
      request.checkpointEverySeconds = options.checkpointEverySeconds;
      if (options.resumePath && std::filesystem::exists(perRunFile(*options.resumePath, seed)))
        request.resumePath = perRunFile(*options.resumePath, seed);
      if (options.historyPath) request.historyPath = perRunFile(*options.historyPath, seed);
      const std::string folder = runFolder(paths, seed);
      std::filesystem::create_directories(folder);
      RunPlan plan = resolveRunPlan(request, threadsOfARun(), network, parameters);
      const int firstGeneration = plan.firstGeneration;

      RunHooks hooks;
      hooks.stop = [&, firstGeneration](const SearchProgress& progress) {
        if (stopSignal() != 0) return true;
        if (settings.stopWhen && settings.stopWhen(progress)) {
          asked = true;
          return true;
        }
        if (progress.generation > firstGeneration && timeIsUp()) {
          onTime = true;
          return true;
        }
        return false;
      };
      if (status.active()) {
        hooks.observer = [&](const SearchProgress& progress) {
          const std::lock_guard<std::mutex> lock(mutex);
          if (!anyBest || progress.best > best) best = progress.best;
          anyBest = true;
          status.draw(done, running, best, false);
        };
      }
      hooks.forcedWorkers = settings.forcedWorkers;
      Output nowhere(nullptr);
      const RunOutcome outcome = runPlan(std::move(plan), network, parameters, hooks, nowhere);
      const ResultPaths files = resultPaths(networkPath, folder);
      writeReport({outcome.best, outcome.elapsedMs, outcome.generation}, *outcome.decoded, network, files.report,
                  files.community, nowhere);
      result.wrote = true;
      result.fitness = outcome.best.getFitness();
      result.cover = listedCover(outcome.decoded->communities, network.nodeCount());
      message = endLine(outcome.generation, result.fitness);
      if (outcome.ending != SearchEnding::kFinished && outcome.ending != SearchEnding::kStopped)
        result.failure = describeEnding(outcome, parameters, parameterPath);
      if (outcome.checkpointFailed) result.failure = "a checkpoint could not be saved";
      if (outcome.historyFailure != 0)
        result.failure = "cannot write the history " + escapedPath(*request.historyPath) + ": " +
                         std::strerror(outcome.historyFailure);
    } catch (const FatalError& error) {
      result.failure = error.what();
    } catch (const std::bad_alloc&) {
      result.failure = "out of memory";
    } catch (const std::exception& error) {
      result.failure = std::string("internal error: ") + error.what();
    } catch (...) {
      result.failure = "internal error";
    }
    runEnded(index, prefix(index), message);
  };

  // A run at a place elsewhere: its files come back as texts, written here.
  const auto runThere = [&](int place, int index) {
    RunResult& result = results[static_cast<std::size_t>(index)];
    const std::uint32_t seed = manifest.firstSeed + static_cast<std::uint32_t>(index);
    std::optional<double> secondsLeft;
    if (options.timeLimitSeconds) secondsLeft = std::max(0.0, *options.timeLimitSeconds - secondsSince(searchStart));
    RunMadeElsewhere made = elsewhere->run(place, seed, secondsLeft);
    std::string message;
    try {
      if (made.wrote) {
        const std::string folder = runFolder(paths, seed);
        std::filesystem::create_directories(folder);
        const ResultPaths files = resultPaths(networkPath, folder);
        // The community file first, as a run here publishes them.
        writeTogether({{files.community, made.community}, {files.report, made.report}});
        result.wrote = true;
        result.fitness = made.fitness;
        result.cover = std::move(made.cover);
        message = endLine(made.generation, made.fitness);
        RunOutcome ended;
        ended.ending = made.ending;
        ended.generation = made.generation;
        result.failure = describeEnding(ended, parameters, parameterPath);
      }
    } catch (const FatalError& error) {
      result.failure = error.what();
    } catch (const std::exception& error) {
      result.failure = std::string("cannot write its results: ") + error.what();
    }
    if (!made.failure.empty()) result.failure = made.failure;
    runEnded(index, prefix(index), message);
  };

  searchStarts();
  std::vector<std::thread> slots;
  // Each place here or elsewhere starts with a run of its own, the places
  // here first, then takes the next run when it is free. The first runs
  // start whatever the clock says, as a single run always runs its first
  // generation.
  const int places = inFlight + placesElsewhere;
  next = places;
  const auto takeRuns = [&](int placeElsewhere, int first) {
    for (int index = first;; index = next++) {
      if (stopSignal() != 0 || asked || (index >= places && timeIsUp())) return;
      if (placeElsewhere >= 0 && elsewhere->lost(placeElsewhere)) return;
      if (index >= runs) return;
      {
        const std::lock_guard<std::mutex> lock(mutex);
        ++running;
        results[static_cast<std::size_t>(index)].started = true;
      }
      if (placeElsewhere >= 0) {
        runThere(placeElsewhere, index);
      } else {
        runOne(index);
      }
    }
  };
  for (int place = 0; place < placesElsewhere; ++place) slots.emplace_back(takeRuns, place, inFlight + place);
  for (int slot = 1; slot < inFlight; ++slot) slots.emplace_back(takeRuns, -1, slot);
  takeRuns(-1, 0);
  for (std::thread& slot : slots) slot.join();
  status.clear();

  // The consensus of the runs that wrote their results, over the nodes that
  // some run puts in a community, named by their ids.
  std::vector<int> numberOf(static_cast<std::size_t>(network.nodeCount()), -1);
  std::vector<std::string> names;
  std::vector<std::vector<std::vector<int>>> covers;
  int wrote = 0;
  int failed = 0;
  int notStarted = 0;
  double bestFitness = 0.0;
  std::uint32_t bestSeed = 0;
  for (int index = 0; index < runs; ++index) {
    RunResult& result = results[static_cast<std::size_t>(index)];
    if (!result.started) ++notStarted;
    if (!result.failure.empty()) ++failed;
    if (!result.wrote) continue;
    if (wrote == 0 || result.fitness > bestFitness) {
      bestFitness = result.fitness;
      bestSeed = manifest.firstSeed + static_cast<std::uint32_t>(index);
    }
    ++wrote;
    auto& cover = covers.emplace_back();
    for (const auto& community : result.cover) {
      auto& numbered = cover.emplace_back();
      for (const int node : community) {
        int& number = numberOf[static_cast<std::size_t>(node)];
        if (number < 0) {
          number = static_cast<int>(names.size());
          names.push_back(std::to_string(node));
        }
        numbered.push_back(number);
      }
    }
  }

  int exitStatus = failed > 0 || !scoresAnything(parameters) ? 1 : 0;
  const std::string resumeHint = checkpoint ? "; go on with --resume " + escapedPath(*checkpoint) : "";
  if (stopSignal() != 0) {
    say(errors, std::string("stopped by ") + signalName(stopSignal()) + ": " + std::to_string(wrote) + " of " +
                    std::to_string(runs) + " runs wrote their results" + resumeHint);
    exitStatus = 128 + stopSignal();
  } else if (onTime || asked || notStarted > 0) {
    say(errors, std::string(asked ? "stopped as asked: " : "stopped on time: ") + std::to_string(wrote) + " of " +
                    std::to_string(runs) + " runs wrote their results" +
                    (notStarted > 0 ? ", " + std::to_string(notStarted) + " never started" : "") + resumeHint);
  }
  if (wrote == 0) {
    say(errors, "no run ended, so there is no consensus to write");
    return exitStatus == 0 ? 1 : exitStatus;
  }

  const ConsensusFiles made = consensusFiles(covers, names, {}, false);
  writeTogether({{paths.consensus, made.cover}, {paths.table, made.table}, {paths.nodes, made.nodes}});
  for (const std::string& warning : made.warnings) say(errors, "warning: " + warning);

  std::vector<Cover> agreeing(covers.size());
  for (std::size_t k = 0; k < covers.size(); ++k)
    agreeing[k].communities = std::move(covers[k]);  // the consensus is made
  const std::optional<double> agreement = medianPairwiseNmi(agreeing, static_cast<int>(names.size()), threads);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", secondsSince(started));
  const std::uint32_t lastSeed = manifest.firstSeed + static_cast<std::uint32_t>(runs - 1);
  say(errors, (wrote == runs ? std::to_string(runs) : std::to_string(wrote) + " of " + std::to_string(runs)) +
                  (runs == 1 ? " run" : " runs") + ", seeds " + std::to_string(manifest.firstSeed) + " to " +
                  std::to_string(lastSeed) + ", best fitness " + fixed(bestFitness) + " (seed " +
                  std::to_string(bestSeed) + "); wrote them under " + escapedPath(paths.runsFolder) +
                  " and the consensus " + escapedPath(paths.consensus) + " in " + seconds +
                  "; the runs agree at a median ONMI of " +
                  (agreement ? fixed(*agreement, "%.3f") : std::string("- (one run)")) + ", the consensus keeps " +
                  std::to_string(made.kept) + (made.kept == 1 ? " community" : " communities"));
  return exitStatus;
}

}  // namespace varnok
