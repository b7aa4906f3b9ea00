/*
 * Runs a series of searches over one network with consecutive seeds, writes the results of those
 * that end well enough, and joins their communities into a consensus. runMany settles the seeds,
 * refuses clashing output paths, reads the inputs, plans the load and makes the folders before the
 * first search starts. It then hands a CommandRuns to the scheduler, which calls run() with a
 * place number that decides between a search in this process and one through RunsElsewhere. A run
 * fills the result slot of its own index, while the progress figures shared between runs sit
 * behind one mutex or in atomics. Once the scheduler returns, the slots are read in seed order for
 * the exit status, the best seed and the consensus. runWholeSearch is the counterpart that makes
 * one search and hands back texts instead of writing files.
 */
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
#include "common/run_list.h"
#include "covers/consensus_files.h"
#include "covers/cover_measures.h"
#include "decoding/listed_communities.h"
#include "driver/job_steps.h"
#include "driver/output_paths.h"
#include "driver/report.h"
#include "driver/runs_elsewhere.h"
#include "driver/stop_signals.h"
#include "driver/terminal_progress.h"
#include "evolution/evaluation_pool.h"
#include "evolution/many_runs_plan.h"
#include "evolution/run_plan.h"

namespace varnok {

namespace {

using Clock = std::chrono::steady_clock;

// The writer and both readers match this text byte for byte, newline included. Changing it makes
// checkpoints saved earlier unrecognisable: readManifest would throw and runsInCheckpoint would
// return 0.
constexpr std::string_view kManifestHead = "# varnok runs: each run's checkpoint lies beside this file\n";

// A steady clock keeps the elapsed time right even if the system's time of day is changed during
// the runs.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Both members are references, so the strings must outlive the writeTogether call. Temporaries
// made inside the call, such as manifestText(manifest), last long enough; a TextFile kept for
// later would not.
struct TextFile {
  const std::string& path;
  const std::string& text;
};

// Writes the files whole, and gives them their names together.
void writeTogether(std::initializer_list<TextFile> texts) {
  // Two passes: this first one opens, fills and finishes all the files, and the names are given
  // only afterwards. A throw here therefore leaves before any publish() call, so a failure on the
  // last file does not leave the first ones published beside old ones.
  std::vector<std::unique_ptr<ResultFile>> files;
  for (const TextFile& text : texts) {
    ResultFile& file = *files.emplace_back(std::make_unique<ResultFile>(text.path));
    if (!file.isOpen())
      throw FatalError("cannot write " + escapedPath(text.path) + ": " +
                       std::strerror(file.openError() != 0 ? file.openError() : EIO));
    // Cleared so that a short write which sets no errno is reported as EIO below, not as some
    // leftover error from an earlier call.
    errno = 0;
    // An empty text counts as written, since fwrite then returns 0 and the size is 0 too.
    const bool written = std::fwrite(text.text.data(), 1, text.text.size(), file.get()) == text.text.size();
    file.finish(written ? 0 : (errno != 0 ? errno : EIO));
  }
  // Held until the function returns, so it spans the whole publishing loop. The files are
  // published in the order of the list, which runThere relies on to put the community file first.
  const SignalsHeld together;
  for (const auto& file : files) file->publish();
}

// Which runs a checkpoint of many runs belongs to.
struct Manifest {
  int runs = 0;
  // Run number index, counted from 0, has the seed firstSeed + index, so these two numbers are
  // enough to name all the runs.
  std::uint32_t firstSeed = 0;
};

// Three runs from seed 7 give the head line followed by "runs 3 seed 7", the form that
// readManifest scans.
std::string manifestText(const Manifest& manifest) {
  return std::string(kManifestHead) + "runs " + std::to_string(manifest.runs) + " seed " +
         std::to_string(manifest.firstSeed) + "\n";
}

Manifest readManifest(const std::string& path) {
  const std::string text = readWholeFile(path, "the checkpoint");
  Manifest manifest;
  unsigned long long runs = 0;
  unsigned long long seed = 0;
  // The order of these tests matters: the scan starts at an offset of the head's length, which
  // lies inside the text only once the text is known to begin with that head. A count of zero runs
  // is refused along with a malformed line.
  if (text.rfind(kManifestHead, 0) != 0 ||
      std::sscanf(text.c_str() + kManifestHead.size(), "runs %llu seed %llu", &runs, &seed) != 2 || runs == 0 ||
      seed > kLargestSeed) {
    throw FatalError(escapedPath(path) +
                     " is not the checkpoint of many runs (varnok --runs --checkpoint FILE writes one); a single "
                     "run's checkpoint is resumed without --runs");
  }
  // The clamp keeps the cast to int from overflowing: a count of 5000000000 becomes 1073741824.
  // runsInCheckpoint uses the same bound.
  manifest.runs = static_cast<int>(std::min<unsigned long long>(runs, 1u << 30));
  manifest.firstSeed = static_cast<std::uint32_t>(seed);
  return manifest;
}

// One run's end.
struct RunResult {
  bool wrote = false;                  // its two result files are there
  bool beforeFirstGeneration = false;  // stopped with the initial population alone
  // Can be set together with wrote: a run whose checkpoint could not be saved still has its result
  // files, so it counts as failed and yet takes part in the consensus.
  std::string failure;                 // why it did not end well, if it did not
  double fitness = 0.0;
  std::vector<std::vector<int>> cover;  // its listed communities, by node id
};

// The communities a run's community file lists, by node id.
std::vector<std::vector<int>> listedCover(const CommunityList& communities, int nodeCount) {
  // Worked out once over the whole list, because whether a pair is left out depends on this table
  // and not on the pair alone.
  const std::vector<char> covered = nodesOutsidePairs(communities, nodeCount);
  std::vector<std::vector<int>> cover;
  for (int c = 0; c < communities.size(); ++c) {
    // Skipped communities leave no gap, so a position in the cover can be lower than the
    // community's number c in the list.
    if (isLeftOutPair(communities, c, covered)) continue;
    const auto nodes = communities.nodeIds(c);
    cover.emplace_back(nodes.begin(), nodes.end());
  }
  return cover;
}

// The format must take exactly one double. Text beyond 63 characters is cut off by snprintf
// instead of overrunning the buffer.
std::string fixed(double value, const char* format = "%.6f") {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// For example, endLine(1, 0.5) gives "1 generation, best fitness 0.500000".
std::string endLine(int generation, double fitness) {
  return std::to_string(generation) + (generation == 1 ? " generation" : " generations") + ", best fitness " +
         fixed(fitness);
}

}  // namespace

// Failures come back in made.failure instead of being thrown, since the caller may have no way to
// catch them. The time limit arrives as seconds left and is turned into a deadline here, at the
// start of the search.
RunMadeElsewhere runWholeSearch(const Network& network, const Parameters& parameters, std::uint32_t seed,
                                std::optional<double> secondsLeft, int threads, SearchKind search,
                                std::shared_ptr<const EdgeSimilarity> tables) {
  RunMadeElsewhere made;
  try {
    RunRequest request;
    request.seed = seed;
    request.deadline = deadlineIn(secondsLeft);
    request.search = search;
    RunPlan plan = resolveRunPlan(request, threads, network, parameters);
    plan.similarity = std::move(tables);
    RunHooks hooks;
    // A signal is the one thing this hook stops for. runThere depends on that when it reads a stop
    // by the caller as a signal at the place where the run was made.
    hooks.stop = [](const SearchProgress&) { return stopSignal() != 0; };
    Output nowhere(nullptr);
    const RunOutcome outcome = runPlan(std::move(plan), network, parameters, hooks, nowhere);
    ReportTexts texts =
        reportTexts({outcome.best, outcome.elapsedMs, outcome.generation}, *outcome.decoded, network, nowhere);
    made.report = std::move(texts.report);
    made.community = std::move(texts.community);
    made.fitness = outcome.best.getFitness();
    made.generation = outcome.generation;
    made.ending = outcome.ending;
    made.stop = outcome.stop;
    made.cover = listedCover(outcome.decoded->communities, network.nodeCount());
    // Set last, so that an exception anywhere above leaves it false even if some of the texts are
    // already filled in.
    made.wrote = true;
  } catch (const std::bad_alloc&) {
    // This handler must stand before the one for std::exception, from which bad_alloc derives, or
    // the plain wording would never be used.
    made.failure = "out of memory";
  } catch (const std::exception& error) {
    made.failure = error.what();
  } catch (...) {
    made.failure = "internal error";
  }
  return made;
}

// A quick probe that answers 0 instead of throwing for a file that cannot be opened or has another
// head. It does not look at the seed, so a file accepted here can still be refused by
// readManifest.
int runsInCheckpoint(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  // Filled with zeros and read one byte short of its size, so the text always ends in a zero byte
  // for sscanf, however short the file is.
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

namespace {

// Every run's folder, made before the searches: one that cannot take files
// is better found before than after a run's search.
void makeRunFolders(const ManyRunPaths& paths, const ManyRunsPlan& plan) {
  for (int index = 0; index < plan.runs; ++index) {
    const std::string folder = runFolder(paths, plan.firstSeed + static_cast<std::uint32_t>(index));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw FatalError("cannot make the folder " + escapedPath(folder) + ": " + error.message());
    // Asked separately so that a name already taken by something other than a folder is refused
    // even if create_directories reported no error.
    if (!std::filesystem::is_directory(folder, error))
      throw FatalError("cannot make the folder " + escapedPath(folder) + ": something else has that name");
    // Existing folders pass the steps above without showing whether files can be created in them,
    // so that is tested on its own.
    if (const std::string problem = folderWriteProblem(folder); !problem.empty())
      throw FatalError("cannot write the results into " + escapedPath(folder) + ": " + problem);
  }
  // Which of the folders are this job's: others that an earlier, larger
  // --runs left are not counted by report --runs-folder.
  writeTogether(
      {{(std::filesystem::path(paths.runsFolder) / kRunListName).string(), runListText({plan.runs, plan.firstSeed})}});
}

// Which runs these are: what a checkpoint of many runs holds, else the
// seed given or the clock's.
Manifest runsOfTheJob(const RunOptions& options, int runs) {
  Manifest manifest{runs, 0};
  if (!options.resumePath) {
    // Without --seed the clock's seconds, cut to 32 bits, give the first seed, so two jobs started
    // within the same second get the same seeds.
    manifest.firstSeed = options.seed ? *options.seed : static_cast<std::uint32_t>(std::time(nullptr));
    return manifest;
  }
  // On resuming, the saved manifest decides. --runs must equal its count, and --seed may be left
  // out but must match if given: a file holding 5 runs from seed 7 is refused with --runs 8 or
  // with --seed 9.
  const Manifest saved = readManifest(*options.resumePath);
  if (saved.runs != runs)
    throw FatalError(escapedPath(*options.resumePath) + " holds " + std::to_string(saved.runs) + " runs, not --runs " +
                     std::to_string(runs));
  if (options.seed && *options.seed != saved.firstSeed)
    throw FatalError("--seed " + std::to_string(*options.seed) + " is not the first seed of " +
                     escapedPath(*options.resumePath) + " (" + std::to_string(saved.firstSeed) + ")");
  manifest.firstSeed = saved.firstSeed;
  return manifest;
}

// The runs of one command at its places: those of this process, then those
// elsewhere. Each run's files are written as it ends, and its end is told.
class CommandRuns final : public RunPlaces {
 public:
  // The paths, settings, inputs and plan are kept by reference and the pointers are not owned, so
  // all of them must outlive this object. A null elsewhere means that there are no places beyond
  // this process.
  CommandRuns(const std::string& networkPath, const std::string& parameterPath, const RunSettings& settings,
              const JobInputs& inputs, const ManyRunsPlan& plan, RunsElsewhere* elsewhere, std::FILE* errors)
      : networkPath_(networkPath),
        parameterPath_(parameterPath),
        settings_(settings),
        inputs_(inputs),
        plan_(plan),
        paths_(manyRunPaths(networkPath, settings.options.outputDir)),
        elsewhere_(elsewhere),
        errors_(errors),
        status_(errors, plan.runs),
        results_(static_cast<std::size_t>(plan.runs)),
        signalledThere_(static_cast<std::size_t>(elsewhere ? elsewhere->places() : 0), 0) {}

  // Places of this process come first. With atOnce 4 and two places elsewhere the count is 6:
  // places 0 to 3 run here, and 4 and 5 are places 0 and 1 of elsewhere_.
  int count() const override { return plan_.atOnce + (elsewhere_ ? elsewhere_->places() : 0); }
  bool lost(int place) const override {
    if (place < plan_.atOnce) return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    // When the place has no mark of its own, elsewhere_->lost is called with mutex_ held, so it
    // must not call back into a method here that takes the same mutex.
    return signalledThere_[static_cast<std::size_t>(place - plan_.atOnce)] || elsewhere_->lost(place - plan_.atOnce);
  }
  // asked_ is never reset, so one run whose stopWhen said yes stops the whole job, not just
  // itself.
  bool stopped() const override { return stopSignal() != 0 || asked_; }
  void run(int place, int index, std::optional<RunDeadline> deadline) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ++running_;
    }
    std::string message;
    // Whatever the run throws becomes the failure text of its own slot, so one bad run does not
    // end the others. ended() is then reached in each case, which keeps running_ and done_ in
    // step.
    try {
      message = place < plan_.atOnce ? runHere(index, deadline) : runThere(place - plan_.atOnce, index, deadline);
    } catch (const FatalError& error) {
      result(index).failure = error.what();
    } catch (const std::bad_alloc&) {
      result(index).failure = "out of memory";
    } catch (const std::exception& error) {
      result(index).failure = std::string("internal error: ") + error.what();
    } catch (...) {
      result(index).failure = "internal error";
    }
    ended(index, message);
  }

  // Takes no lock. While the searches go on, a run touches only the slot of its own index, and
  // runMany reads the slots after the scheduler has returned. The vector is sized once in the
  // constructor, so the references stay valid.
  RunResult& result(int index) { return results_[static_cast<std::size_t>(index)]; }
  bool asked() const { return asked_; }
  bool onTime() const { return onTime_; }
  void clearStatus() { status_.clear(); }

 private:
  std::uint32_t seedOf(int index) const { return plan_.firstSeed + static_cast<std::uint32_t>(index); }

  // A run in this process, its files written here.
  std::string runHere(int index, std::optional<RunDeadline> deadline) {
    // Starts from the plan's request for this index and adds the per-seed files, so that runs
    // going on at the same time do not write to one another's checkpoint or history.
    const RunOptions& options = settings_.options;
    const Network& network = inputs_.network;
    const Parameters& parameters = inputs_.parameterFile.parameters;
    const std::uint32_t seed = seedOf(index);
    RunRequest request = plan_.runRequest(index, deadline);
    if (inputs_.checkpoint) request.checkpointPath = perRunFile(*inputs_.checkpoint, seed);
    request.checkpointEverySeconds = options.checkpointEverySeconds;
    // A run whose own checkpoint file is not there, for instance because it had not started when
    // the job was stopped, simply begins from its seed.
    if (options.resumePath && std::filesystem::exists(perRunFile(*options.resumePath, seed)))
      request.resumePath = perRunFile(*options.resumePath, seed);
    if (options.historyPath) request.historyPath = perRunFile(*options.historyPath, seed);
    RunPlan plan = resolveRunPlan(request, plan_.cpusOfARun(), network, parameters);
    // Copied, not moved as in runWholeSearch, because the other runs of this plan need the tables
    // too.
    plan.similarity = plan_.similarity;

    RunHooks hooks;
    // Called during the search, so a stop takes effect at a run's next check. Raising asked_ in
    // one run makes the hooks of the others answer yes as well. stopWhen is called without mutex_,
    // so with several runs at once it has to bear calls from several threads.
    hooks.stop = [this](const SearchProgress& progress) {
      if (stopSignal() != 0) return true;
      if (settings_.stopWhen && settings_.stopWhen(progress)) asked_ = true;
      return asked_.load();
    };
    if (status_.active()) {
      hooks.observer = [this](const SearchProgress& progress) {
        const std::lock_guard<std::mutex> lock(mutex_);
        // anyBest_ tells whether best_ holds a real value. Without it, a first fitness below zero
        // would lose against the initial 0.0.
        if (!anyBest_ || progress.best > best_) best_ = progress.best;
        anyBest_ = true;
        status_.draw(done_, running_, best_, false);  // a best is known here
      };
    }
    hooks.forcedWorkers = settings_.forcedWorkers;
    Output nowhere(nullptr);
    const RunOutcome outcome = runPlan(std::move(plan), network, parameters, hooks, nowhere);
    // Only remembered here and told once for the whole job by sayWhyRunsStopped; reaching the time
    // limit does not make the run a failure.
    if (outcome.stop == RunStop::kTimeLimit) onTime_ = true;
    const ResultPaths files = resultPaths(networkPath_, runFolder(paths_, seed));
    writeReport({outcome.best, outcome.elapsedMs, outcome.generation}, *outcome.decoded, network, files.report,
                files.community, nowhere);
    RunResult& made = result(index);
    // Comes after writeReport, so if writing throws, the run does not count as written and stays
    // out of the consensus.
    made.wrote = true;
    made.fitness = outcome.best.getFitness();
    made.cover = listedCover(outcome.decoded->communities, network.nodeCount());
    made.beforeFirstGeneration = outcome.ending == SearchEnding::kStopped && outcome.generation == 0;
    if (outcome.ending != SearchEnding::kFinished && outcome.ending != SearchEnding::kStopped)
      made.failure = describeEnding(outcome, parameters, parameterPath_);
    // There is one failure text per run and later checks replace earlier ones: a history failure
    // wins over a checkpoint failure, which wins over the way the search ended.
    if (outcome.checkpointFailed) made.failure = "a checkpoint could not be saved";
    if (outcome.historyFailure != 0)
      made.failure = "cannot write the history " + escapedPath(*request.historyPath) + ": " +
                     std::strerror(outcome.historyFailure);
    return endLine(outcome.generation, made.fitness);
  }

  // A run at a place elsewhere: its files come back as texts, written here.
  std::string runThere(int place, int index, std::optional<RunDeadline> deadline) {
    // The place gets the time remaining, not the deadline itself, and makes its own deadline from
    // that.
    RunMadeElsewhere made = elsewhere_->run(place, seedOf(index), secondsUntil(deadline));
    RunResult& result = this->result(index);
    result.failure = made.failure;
    // The empty message makes ended() print the failure alone, without a line about generations
    // and fitness.
    if (!made.wrote) return "";
    // A run cut short by a signal at its own place is not a whole run, and
    // the place, stopping, takes no more.
    if (made.stop == RunStop::kCaller && stopSignal() == 0) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        // From now on lost() answers true for this place, which tells the scheduler not to count
        // on it. The result slot keeps wrote false, so the partial run is neither written nor
        // merged. If this process has itself been signalled, the branch is skipped and the run's
        // files are written like those of a local run.
        signalledThere_[static_cast<std::size_t>(place)] = 1;
      }
      result.failure = "stopped by a signal where it ran, after generation " + std::to_string(made.generation) +
                       "; not written, nor taken into the consensus";
      return "";
    }
    if (made.stop == RunStop::kTimeLimit) onTime_ = true;
    const ResultPaths files = resultPaths(networkPath_, runFolder(paths_, seedOf(index)));
    // The community file first, as a run here publishes them.
    writeTogether({{files.community, made.community}, {files.report, made.report}});
    result.wrote = true;
    result.fitness = made.fitness;
    result.cover = std::move(made.cover);
    result.beforeFirstGeneration = made.ending == SearchEnding::kStopped && made.generation == 0;
    // describeEnding takes a whole RunOutcome, so one is made up from the two fields that came
    // back with the run.
    RunOutcome ended;
    ended.ending = made.ending;
    ended.generation = made.generation;
    // A reason that came back from the place is kept; it is not replaced by the general
    // description of the ending.
    if (result.failure.empty())
      result.failure = describeEnding(ended, inputs_.parameterFile.parameters, parameterPath_);
    return endLine(made.generation, made.fitness);
  }

  // What every run's end tells, wherever it ran.
  void ended(int index, const std::string& message) {
    const RunResult& made = result(index);
    const std::string lead = "run " + std::to_string(index + 1) + " of " + std::to_string(plan_.runs) + ", seed " +
                             std::to_string(seedOf(index)) + ": ";
    const std::lock_guard<std::mutex> lock(mutex_);
    // The status line is taken away before the messages and drawn again after the counts have
    // changed, all under one lock, so lines of runs ending together do not mix.
    status_.clear();
    if (!message.empty()) say(errors_, lead + message);
    if (!made.failure.empty()) say(errors_, lead + made.failure);
    if (made.beforeFirstGeneration)
      say(errors_, lead + "stopped before its first generation, so the consensus leaves it out");
    if (made.wrote && (!anyBest_ || made.fitness > best_)) best_ = made.fitness;
    // Must follow the line above, which needs the old value to tell whether best_ can be compared
    // yet.
    anyBest_ = anyBest_ || made.wrote;
    ++done_;
    --running_;
    status_.draw(done_, running_, anyBest_ ? std::optional<double>(best_) : std::nullopt, true);
  }

  const std::string& networkPath_;
  const std::string& parameterPath_;
  const RunSettings& settings_;
  const JobInputs& inputs_;
  const ManyRunsPlan& plan_;
  const ManyRunPaths paths_;
  RunsElsewhere* elsewhere_;
  std::FILE* errors_;
  mutable std::mutex mutex_;  // guards the lines on `errors`, the status line and the figures below
  RunsProgress status_;
  int done_ = 0;
  int running_ = 0;
  double best_ = 0.0;
  bool anyBest_ = false;
  // Atomic because the stop hooks and stopped() read it without taking mutex_.
  std::atomic<bool> asked_{false};
  std::atomic<bool> onTime_{false};
  std::vector<RunResult> results_;
  std::vector<char> signalledThere_;  // by place elsewhere: a run there was stopped by a signal there
};

// The covers of the runs that wrote whole results, over the nodes that some
// run puts in a community, numbered in the order met and named by their ids.
struct RunCovers {
  // Indexed by run, then community, then node. The numbers inside are positions in names, not node
  // ids.
  std::vector<std::vector<std::vector<int>>> covers;
  std::vector<std::string> names;
};
// If the first run lists the community 40, 7 and the second 7, 9, the names become "40", "7", "9"
// and the covers 0, 1 and 1, 2. Going by index, not by the order of finishing, gives the same
// numbering however the runs were scheduled.
RunCovers consensusInputs(CommandRuns& runs, int count, int nodeCount) {
  RunCovers made;
  std::vector<int> numberOf(static_cast<std::size_t>(nodeCount), -1);
  for (int index = 0; index < count; ++index) {
    RunResult& result = runs.result(index);
    // Applies to failed runs only as far as they wrote nothing; a run that wrote its files and
    // failed in some other way is still taken in.
    if (!result.wrote || result.beforeFirstGeneration) continue;
    auto& cover = made.covers.emplace_back();
    for (const auto& community : result.cover) {
      auto& numbered = cover.emplace_back();
      for (const int node : community) {
        int& number = numberOf[static_cast<std::size_t>(node)];
        if (number < 0) {
          number = static_cast<int>(made.names.size());
          made.names.push_back(std::to_string(node));
        }
        numbered.push_back(number);
      }
    }
  }
  return made;
}

// What the runs came to: how many wrote their files, how many failed, and
// the best of them.
struct RunsEnded {
  int runs = 0;
  int wrote = 0;
  int failed = 0;
  double bestFitness = 0.0;
  std::uint32_t bestSeed = 0;
};
RunsEnded howTheRunsEnded(CommandRuns& places, const ManyRunsPlan& plan) {
  RunsEnded ended;
  ended.runs = plan.runs;
  for (int index = 0; index < plan.runs; ++index) {
    const RunResult& result = places.result(index);
    if (!result.failure.empty()) ++ended.failed;
    if (!result.wrote) continue;
    // The strict comparison gives a tie to the lowest seed. The first written run is taken
    // whatever its fitness, so values below zero work too.
    if (ended.wrote == 0 || result.fitness > ended.bestFitness) {
      ended.bestFitness = result.fitness;
      ended.bestSeed = plan.firstSeed + static_cast<std::uint32_t>(index);
    }
    ++ended.wrote;
  }
  return ended;
}

// The line that says the runs were stopped, if they were (by a signal, as
// asked or on time, or some never started); the status a signal gives, or 0.
int sayWhyRunsStopped(const CommandRuns& places, const ManyRunsTally& tally, const RunsEnded& ended,
                      const std::optional<std::string>& checkpoint, std::FILE* errors) {
  const std::string resumeHint = checkpoint ? "; go on with --resume " + escapedPath(*checkpoint) : "";
  const std::string wrote =
      std::to_string(ended.wrote) + " of " + std::to_string(ended.runs) + " runs wrote their results";
  const int notStarted = tally.notStarted;
  // A signal outranks the other reasons and sets the status by the shell's custom: 128 plus its
  // number, so an interrupt (2) gives 130. Stops on time or as asked are told below but return 0,
  // leaving the exit status to the runs.
  if (stopSignal() != 0) {
    say(errors, std::string("stopped by ") + signalName(stopSignal()) + ": " + wrote + resumeHint);
    return 128 + stopSignal();
  }
  if (places.onTime() || places.asked() || tally.deadlinePassed || notStarted > 0) {
    say(errors, std::string(places.asked() ? "stopped as asked: " : "stopped on time: ") + wrote +
                    (notStarted > 0 ? ", " + std::to_string(notStarted) + " never started" : "") + resumeHint);
  }
  return 0;
}

}  // namespace

int runMany(const std::string& networkPath, const std::string& parameterPath, const RunSettings& settings, Output& out,
            std::FILE* errors) {
  const Clock::time_point started = Clock::now();
  const RunOptions& options = settings.options;
  const int runs = options.runs.value_or(1);
  const ManyRunPaths paths = manyRunPaths(networkPath, options.outputDir);
  const Manifest manifest = runsOfTheJob(options, runs);
  ManyRunsRequest request;
  request.runs = runs;
  request.firstSeed = manifest.firstSeed;
  request.threads = options.threads;
  request.timeLimitSeconds = options.timeLimitSeconds;
  request.search = options.search;
  request.genes = options.genes;
  checkManyRunsRequest(request);
  // Refused before the inputs are read and before anything is written, with the status 2.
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
  // Saved before the first search, so that a job interrupted at any later point can be resumed,
  // and after the inputs were read, so that a wrong path does not replace an existing checkpoint.
  // Resuming without --checkpoint writes the same seeds back into the resumed file.
  if (checkpoint) writeTogether({{*checkpoint, manifestText(manifest)}});

  if (const std::string advice = searchAdvice(network, options.search); !advice.empty()) say(errors, advice);
  const ManyRunsPlan plan = resolveManyRunsPlan(request, settings.cpus, network, parameters);
  // Shifting by 20 turns bytes into megabytes. The available memory is rounded down and the needs
  // are raised by 1, so 1.5 MB a run is told as about 2 MB.
  if (const std::optional<MemoryFit>& fit = plan.memoryLimited) {
    say(errors, std::to_string(plan.atOnce) + (plan.atOnce == 1 ? " run" : " runs") +
                    " at a time, as many as the memory available holds (" + std::to_string(fit->available >> 20) +
                    " MB, about " + std::to_string((fit->perRun >> 20) + 1) + " MB a run" +
                    (fit->shared != 0 ? " and " + std::to_string((fit->shared >> 20) + 1) + " MB shared by all" : "") +
                    ")");
  }
  makeRunFolders(paths, plan);

  CommandRuns places(networkPath, parameterPath, settings, *inputs, plan, elsewhere.get(), errors);
  searchStarts();
  // This is the scheduling overload, which takes a plan and its places, not a call of this
  // function to itself.
  const ManyRunsTally tally = runMany(plan, places);
  places.clearStatus();

  const RunsEnded ended = howTheRunsEnded(places, plan);
  const int wrote = ended.wrote;
  const double bestFitness = ended.bestFitness;
  const std::uint32_t bestSeed = ended.bestSeed;
  int exitStatus = ended.failed > 0 || !scoresAnything(parameters) ? 1 : 0;
  // A status of 0 means no signal and keeps what the runs gave; otherwise the signal's status
  // replaces even a 1.
  if (const int stopped = sayWhyRunsStopped(places, tally, ended, checkpoint, errors)) exitStatus = stopped;
  RunCovers inConsensus = consensusInputs(places, runs, network.nodeCount());
  std::vector<std::vector<std::vector<int>>>& covers = inConsensus.covers;
  // Can happen though some runs wrote files, if they all stopped with the initial population. The
  // status is then at least 1, and a signal's status is kept.
  if (covers.empty()) {
    say(errors, "no run ended after a generation or more, so there is no consensus to write");
    return exitStatus == 0 ? 1 : exitStatus;
  }

  const ConsensusFiles made = consensusFiles(covers, inConsensus.names, {}, false);
  writeTogether({{paths.consensus, made.cover}, {paths.table, made.table}, {paths.nodes, made.nodes}});
  for (const std::string& warning : made.warnings) say(errors, "warning: " + warning);

  // The communities are moved out, so covers must not be read for its contents after this loop;
  // only consensusFiles above needed them.
  std::vector<Cover> agreeing(covers.size());
  for (std::size_t k = 0; k < covers.size(); ++k)
    agreeing[k].communities = std::move(covers[k]);  // the consensus is made
  // A stop asked for after the last run ends the agreement's measuring.
  std::optional<double> agreement;
  bool outOfMemory = false;
  try {
    agreement = medianPairwiseNmi(agreeing, static_cast<int>(inConsensus.names.size()), plan.threads,
                                  [] { return stopSignal() != 0; });
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
    say(errors,
        "out of memory while measuring how much the runs agree: their files and the consensus are whole, "
        "their agreement is not measured");
    if (exitStatus == 0) exitStatus = 1;
  }
  // A status of 128 or more means that the signal came during the runs and has been told already;
  // this keeps it from being told twice.
  const bool stoppedMeasuring = stopSignal() != 0 && exitStatus < 128;
  if (stoppedMeasuring) {
    say(errors, std::string("stopped by ") + signalName(stopSignal()) +
                    " after the runs: their files and the consensus are whole, their agreement is not measured");
    exitStatus = 128 + stopSignal();
  }
  std::string agreed = outOfMemory ? "- (out of memory)" : stoppedMeasuring ? "- (stopped)" : "- (one run)";
  if (agreement) agreed = fixed(*agreement, "%.3f") + sampledPairsNote(agreeing.size());
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", secondsSince(started));
  // The last seed is included: 3 runs from seed 7 end at 9, hence the minus 1.
  const std::uint32_t lastSeed = manifest.firstSeed + static_cast<std::uint32_t>(runs - 1);
  say(errors, (wrote == runs ? std::to_string(runs) : std::to_string(wrote) + " of " + std::to_string(runs)) +
                  (runs == 1 ? " run" : " runs") + ", seeds " + std::to_string(manifest.firstSeed) + " to " +
                  std::to_string(lastSeed) + ", best fitness " + fixed(bestFitness) + " (seed " +
                  std::to_string(bestSeed) + "); wrote them under " + escapedPath(paths.runsFolder) +
                  " and the consensus " + escapedPath(paths.consensus) + " in " + seconds +
                  "; the runs agree at a median ONMI of " + agreed + ", the consensus keeps " +
                  std::to_string(made.kept) + (made.kept == 1 ? " community" : " communities"));
  for (const std::string& warning : distrustWarnings(agreement, made.covered, inConsensus.names.size()))
    say(errors, "warning: " + warning);
  return exitStatus;
}

}  // namespace varnok
