#include "driver/run.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <new>
#include <string_view>

#include "common/fatal_error.h"
#include "common/input_text.h"
#include "common/output.h"
#include "common/platform.h"
#include "common/result_file.h"
#include "common/version.h"
#include "driver/best_so_far.h"
#include "driver/job_steps.h"
#include "driver/many_runs.h"
#include "driver/output_paths.h"
#include "driver/report.h"
#include "driver/stop_signals.h"
#include "driver/terminal_progress.h"
#include "evolution/evaluation_pool.h"
#include "evolution/run_plan.h"
#include "network/edge_list_reader.h"
#include "network/network.h"

namespace varnok {

namespace {

constexpr std::string_view kVersion = "varnok " VARNOK_VERSION "\n";

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The last resort for an exception that meets a noexcept boundary: one line
// and status 1 instead of an abort, with no temporary left behind.
[[noreturn]] void endOnUncaughtException() {
  const char* message = "varnok: internal error\n";
  try {
    if (std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
  } catch (const std::bad_alloc&) {
    message = "varnok: out of memory\n";
  } catch (...) {
  }
  removeResultTemporaries();
  writeToStandardError(message);
  std::_Exit(1);
}

std::string describeStop(const RunOutcome& outcome, bool bySignal, const std::optional<std::string>& checkpoint) {
  const std::string after = " after generation " + std::to_string(outcome.generation);
  std::string text;
  switch (outcome.stop) {
    case RunStop::kTimeLimit:
      text = "stopped on time" + after;
      break;
    case RunStop::kCaller:
      text = bySignal ? std::string("stopped by ") + signalName(stopSignal()) + after : "stopped as asked" + after;
      break;
    case RunStop::kNone:
      return "";
  }
  if (checkpoint) text += "; go on with --resume " + escapedPath(*checkpoint);
  return text;
}

std::string summary(const RunOutcome& outcome, const ResultPaths& paths, double seconds) {
  char figures[96];
  std::snprintf(figures, sizeof figures, "best fitness %.6f, seed %u", outcome.best.getFitness(),
                static_cast<unsigned>(outcome.seed));
  char time[32];
  std::snprintf(time, sizeof time, "%.1f s", seconds);
  const int generations = outcome.generation;
  return std::to_string(generations) + (generations == 1 ? " generation, " : " generations, ") + figures + "; wrote " +
         escapedPath(paths.report) + " and " + escapedPath(paths.community) + " in " + time;
}

int runSequence(const std::string& networkPath, const std::string& parameterPath, const RunSettings& settings,
                Output& out, std::FILE* errors) {
  const Clock::time_point started = Clock::now();
  const RunOptions& options = settings.options;
  const ResultPaths paths = resultPaths(networkPath, options.outputDir);
  std::optional<JobInputs> inputs = readJobInputs(networkPath, parameterPath, settings, paths, out, errors);
  if (!inputs) return 1;
  const Network& network = inputs->network;
  const Parameters& parameters = inputs->parameterFile.parameters;
  const std::optional<std::string>& checkpoint = inputs->checkpoint;

  if (options.resumePath) {
    if (const int runs = runsInCheckpoint(*options.resumePath); runs > 0)
      throw FatalError(escapedPath(*options.resumePath) + " is the checkpoint of " + std::to_string(runs) +
                       " runs: go on with all of them with --runs " + std::to_string(runs));
  }
  RunPlan plan = resolveRunPlan(options, settings.cpus, network, parameters);
  if (const std::string advice = searchAdvice(network, plan.search); !advice.empty()) say(errors, advice);
  const std::uint32_t seed = plan.seed;
  TerminalProgress progress(errors, parameters, seed);
  if (plan.resumeFrom) progress.startFrom(plan.firstGeneration, plan.resumeFrom->evaluations);

  RunHooks hooks;
  if (progress.active()) hooks.observer = [&](const SearchProgress& p) { progress.update(p); };
  bool stoppedBySignal = false;
  hooks.stop = [&](const SearchProgress& p) {
    stoppedBySignal = stopSignal() != 0;
    return stoppedBySignal || (settings.stopWhen && settings.stopWhen(p));
  };
  hooks.checkpointFailed = [&](const FatalError& error) {
    progress.clear();
    say(errors, std::string(error.what()) + "; the search goes on");
  };
  hooks.checkpointSavedAgain = [&] {
    progress.clear();
    say(errors, "saved the checkpoint " + escapedPath(*checkpoint) + " again");
  };
  hooks.remoteScorers = settings.remoteScorers;
  hooks.forcedWorkers = settings.forcedWorkers;
  hooks.starting = [] { searchStarts(); };
  // The writer is taken back when the search is over, however it ends, and
  // before this run writes its own results.
  struct Offer {
    const RunSettings& settings;
    ~Offer() { withdraw(); }
    void withdraw() const {
      if (settings.offerResultWriter) settings.offerResultWriter({});
    }
  } offer{settings};
  std::optional<BestSoFar> bestSoFar;
  if (settings.offerResultWriter) {
    bestSoFar.emplace();
    hooks.boundary = [&](const SearchBoundary& boundary) { bestSoFar->record(boundary); };
    settings.offerResultWriter([&] { return bestSoFar->write(network, paths.report, paths.community); });
  }
  const RunOutcome outcome = runPlan(std::move(plan), network, parameters, hooks, out);
  offer.withdraw();
  progress.clear();
  if (const std::string warning = replayedTraceWarning(*outcome.decoded, network); !warning.empty()) {
    out.flush();
    say(errors, warning);
  }
  writeReport({outcome.best, outcome.elapsedMs, outcome.generation}, *outcome.decoded, network, paths.report,
              paths.community, out);

  out.flush();
  // A method that scores nothing gives a report as the format has it, but
  // no answer: a script must not take it for one.
  int status = outcome.checkpointFailed || !scoresAnything(parameters) ? 1 : 0;
  if (outcome.historyFailure != 0) {
    say(errors,
        "cannot write the history " + escapedPath(*options.historyPath) + ": " + std::strerror(outcome.historyFailure));
    status = 1;
  }
  if (outcome.ending == SearchEnding::kStopped) {
    say(errors, describeStop(outcome, stoppedBySignal, checkpoint));
    if (stoppedBySignal && outcome.stop == RunStop::kCaller) status = 128 + stopSignal();
  } else if (outcome.ending != SearchEnding::kFinished) {
    say(errors, describeEnding(outcome, parameters, parameterPath));
    status = 1;
  }
  say(errors, summary(outcome, paths, secondsSince(started)));
  return status;
}

}  // namespace

int runJob(const std::string& networkPath, const std::string& parameterPath, const RunSettings& settings, Output& out,
           std::FILE* errors) {
  try {
    if (settings.options.runs) return runMany(networkPath, parameterPath, settings, out, errors);
    return runSequence(networkPath, parameterPath, settings, out, errors);
  } catch (const FatalError& error) {
    out.flush();
    if (!error.alreadyReported() || (settings.echoToErrors && *error.what() != '\0')) say(errors, error.what());
  } catch (const std::bad_alloc&) {
    out.flush();
    say(errors, "out of memory");
  } catch (const std::exception& error) {
    out.flush();
    say(errors, std::string("internal error: ") + error.what());
  } catch (...) {
    out.flush();
    say(errors, "internal error");
  }
  return 1;
}

int run(int argc, char** argv) { return run(argc, argv, RunSettings{}); }

int run(int argc, char** argv, const RunSettings& given) {
  prepareStandardStreams();
  installResultCleanup();
  std::set_terminate(endOnUncaughtException);
  // The trace runs to many lines per decoding: buffer standard output fully.
  static char stdoutBuffer[1 << 16];
  std::setvbuf(stdout, stdoutBuffer, _IOFBF, sizeof stdoutBuffer);
  // Standard output sent to the null device is read by nobody: nothing is
  // formatted for it at all, which saves most of the time of a large run.
  if (standardOutputIsNullDevice()) console().discard();

  const CommandLine line = parseCommandLine(argc, argv, given.extraOptions);
  int status = 0;
  switch (line.action) {
    case CommandLine::Action::kHelp:
      console().write(commandHelp());
      break;
    case CommandLine::Action::kVersion:
      console().write(kVersion);
      break;
    case CommandLine::Action::kUsageError:
      if (!line.problem.empty()) say(stderr, line.problem);
      {
        const std::string& help = commandHelp();
        std::fwrite(help.data(), 1, help.find("\n\n") + 1, stderr);
      }
      return 2;
    case CommandLine::Action::kRun: {
      RunSettings settings = given;
      settings.options = line.options;
      if (line.options.quiet) console().discard();
      settings.echoToErrors = line.options.quiet || !standardStreamsShareATerminal();
      if (!line.ignored.empty()) {
        std::string words;
        for (const std::string& word : line.ignored) {
          words += ' ';
          words += escapedText(word);
        }
        say(stderr, "ignoring what follows the two files:" + words + " (no option of varnok)");
      }
      if (line.options.runs && given.remoteScorers && !given.runsElsewhere) {
        say(stderr,
            "--runs is for varnok itself: its runs share this machine's CPUs (run one job per seed to spread "
            "them over ranks)");
        return 2;
      }
      if (line.options.runs && given.runsElsewhere &&
          (line.options.checkpointPath || line.options.resumePath || line.options.historyPath)) {
        // Each rank would keep its runs' saves and histories on its own host.
        say(stderr,
            "--runs over ranks takes no --checkpoint, --resume or --history: use varnok --runs on one machine for "
            "those, or one job per seed");
        return 2;
      }
      // The runs' own files are checked once their seeds are known.
      const RunPaths paths = runPaths(line.networkPath, line.parameterPath, line.options, std::nullopt);
      if (const std::string clash = outputClash(paths); !clash.empty()) {
        say(stderr, clash);
        return 2;
      }
      installCleanStop();
      status = runJob(line.networkPath, line.parameterPath, settings, console(), stderr);
      break;
    }
  }
  console().flush();
  if (const int failure = console().failure()) {
    say(stderr, std::string("cannot write standard output: ") + std::strerror(failure));
    status = 1;
  }
  return status;
}

}  // namespace varnok
