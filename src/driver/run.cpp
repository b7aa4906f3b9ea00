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

void say(std::FILE* errors, const std::string& message) { std::fprintf(errors, "varnok: %s\n", message.c_str()); }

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

std::string describeEnding(const RunOutcome& outcome, const Parameters& parameters, const std::string& parameterPath) {
  switch (outcome.ending) {
    case SearchEnding::kCannotConverge:
      return escapedPath(parameterPath) + ": no trial can ever change the population (" + trialFigures(parameters) +
             "), so it cannot converge; stopped after generation " + std::to_string(outcome.generation);
    case SearchEnding::kCounterFull:
      return "the population did not converge in " + std::to_string(outcome.generation) +
             " generations, the most that can be counted; stopped there";
    case SearchEnding::kFinished:
    case SearchEnding::kStopped:
      break;
  }
  return "";
}

// A network read from a pipe or a device has no folder of its own to take
// the results: they would land beside it, in /dev say. A folder that takes
// no files is better found before the search than after it.
void checkResultFolder(const std::string& networkPath, const RunOptions& options, const ResultPaths& paths) {
  std::error_code error;
  std::string folder;
  if (options.outputDir) {
    if (!std::filesystem::exists(*options.outputDir, error) && !error)
      std::filesystem::create_directories(*options.outputDir, error);
    if (error)
      throw FatalError("cannot make the folder --output-dir " + escapedPath(*options.outputDir) + ": " +
                       error.message());
    if (!std::filesystem::is_directory(*options.outputDir, error))
      throw FatalError("--output-dir " + escapedPath(*options.outputDir) + " is not a folder");
    folder = *options.outputDir;
  } else if (networkPath == kStandardInputName) {
    throw FatalError(
        "the network comes from standard input (-), so there is no folder beside it for the results; "
        "name one with --output-dir DIR");
  } else {
    const std::filesystem::file_status status = std::filesystem::status(networkPath, error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status)) {
      throw FatalError(escapedPath(networkPath) +
                       " is not a regular file (a pipe or a device), so there is no folder beside it for the "
                       "results; name one with --output-dir DIR");
    }
    folder = std::filesystem::path(paths.report).parent_path().string();
  }
  // A result that is a device or a pipe is written in place, whatever its folder.
  const std::filesystem::file_status report = std::filesystem::status(paths.report, error);
  if (std::filesystem::exists(report) && !std::filesystem::is_regular_file(report)) return;
  if (const std::string problem = folderWriteProblem(folder); !problem.empty())
    throw FatalError("cannot write the results into " + escapedPath(folder.empty() ? "." : folder) + ": " + problem);
}

// A checkpoint that cannot be written is better found before the search.
void checkCheckpointFolder(const std::optional<std::string>& path) {
  if (!path) return;
  std::filesystem::path folder = std::filesystem::path(*path).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    throw FatalError("cannot write the checkpoint " + escapedPath(*path) + ": its folder " +
                     escapedPath(folder.string()) + " does not exist");
  if (const std::string problem = folderWriteProblem(folder.string()); !problem.empty())
    throw FatalError("cannot write the checkpoint " + escapedPath(*path) + " into its folder " +
                     escapedPath(folder.string()) + ": " + problem);
}

bool scoresAnything(const Parameters& parameters) {
  return parameters.fitnessMethod >= 1 && parameters.fitnessMethod <= 3;
}

void warnAboutParameters(std::FILE* errors, const std::string& path, const ParameterFile& file) {
  if (!file.ignored.empty()) {
    std::string values;
    for (const std::string& value : file.ignored) {
      if (!values.empty()) values += ' ';
      values += quotedExcerpt(value);
    }
    const std::size_t count = file.ignored.size();
    say(errors, escapedPath(path) + ": " + std::to_string(count) + (count == 1 ? " value" : " values") +
                    " after the sixth " + (count == 1 ? "is" : "are") + " ignored: " + values);
  }
  if (!file.notNumbers.empty()) {
    const auto& [position, value] = file.notNumbers.front();
    say(errors, escapedPath(path) + ": value " + std::to_string(position) + " " + quotedExcerpt(value) +
                    " is not a number: the file takes six bare numbers separated by white space, with no comments "
                    "or names (varnok --help shows them)");
  }
  const int method = file.parameters.fitnessMethod;
  if (!scoresAnything(file.parameters)) {
    say(errors, escapedPath(path) + ": fitness method " + std::to_string(method) +
                    " is not 1, 2 or 3: no evaluation scores anything, every fitness stays 0");
  }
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
  checkResultFolder(networkPath, options, paths);
  const std::optional<std::string> checkpoint = options.checkpointPath ? options.checkpointPath : options.resumePath;
  checkCheckpointFolder(checkpoint);
  // A resumed run's standard output goes on where the saved one stood: what
  // comes before the search was written by the run that saved it.
  Output unseen(nullptr);
  Output& beforeSearch = options.resumePath ? unseen : out;

  Network network;
  EdgeListReader reader(network, networkPath, beforeSearch);
  if (!reader.fileFound()) {
    if (settings.echoToErrors) say(errors, "the network file " + escapedPath(networkPath) + " does not exist");
    return 1;
  }
  if (network.edgeCount() == 0) throw FatalError(escapedPath(networkPath) + ": the network has no edges");
  if (const EdgeListFacts& facts = reader.facts(); facts.linesWithMoreColumns > 0) {
    say(errors, escapedPath(networkPath) + ": columns after the two node ids are not used (varnok reads no weights): " +
                    std::to_string(facts.linesWithMoreColumns) + " lines, the first line " +
                    std::to_string(facts.firstLineWithMoreColumns));
  }
  const ParameterFile parameterFile = readParameters(parameterPath, beforeSearch);
  const Parameters& parameters = parameterFile.parameters;
  warnAboutParameters(errors, parameterPath, parameterFile);

  RunPlan plan = resolveRunPlan(options, settings.cpus, network, parameters);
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
  }
  return 1;
}

std::string resultFileName(const std::string& networkPath) { return networkPath + "_VARNOK_result.txt"; }

std::string communityFileName(const std::string& networkPath) { return networkPath + "_community.txt"; }

ResultPaths resultPaths(const std::string& networkPath, const std::optional<std::string>& outputDir) {
  if (!outputDir) return {resultFileName(networkPath), communityFileName(networkPath)};
  const std::filesystem::path name = networkPath == kStandardInputName ? std::filesystem::path("stdin")
                                                                       : std::filesystem::path(networkPath).filename();
  const std::string inFolder = (std::filesystem::path(*outputDir) / name).string();
  return {resultFileName(inFolder), communityFileName(inFolder)};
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

  const CommandLine line = parseCommandLine(argc, argv);
  int status = 0;
  switch (line.action) {
    case CommandLine::Action::kHelp:
      console().write(kCommandHelp);
      break;
    case CommandLine::Action::kVersion:
      console().write(kVersion);
      break;
    case CommandLine::Action::kUsageError:
      if (!line.problem.empty()) say(stderr, line.problem);
      std::fwrite(kCommandHelp.data(), 1, kCommandHelp.find("\n\n") + 1, stderr);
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
      const ResultPaths paths = resultPaths(line.networkPath, line.options.outputDir);
      if (const std::string clash = outputClash(line, paths.report, paths.community); !clash.empty()) {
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
