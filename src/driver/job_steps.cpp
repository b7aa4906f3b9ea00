/*
 * Holds the checks, the reading and the messages around a search. The folders for results and
 * checkpoint are tested first, then the network and the parameter file are read, so that a place
 * that cannot be written is found before time goes into reading and searching. Problems that make
 * the job pointless throw FatalError, while questionable input is only reported and the run goes
 * on. The ending of a search is put into words here as well.
 */
#include "driver/job_steps.h"

#include <filesystem>

#include "common/fatal_error.h"
#include "common/input_text.h"
#include "common/platform.h"
#include "driver/output_paths.h"
#include "network/edge_list_reader.h"

namespace varnok {

void say(std::FILE* errors, const std::string& message) { std::fprintf(errors, "varnok: %s\n", message.c_str()); }

// A network read from a pipe or a device has no folder of its own to take
// the results: they would land beside it, in /dev say. A folder that takes
// no files is better found before the search than after it.
void checkResultFolder(const std::string& networkPath, const RunOptions& options, const ResultPaths& paths) {
  std::error_code error;
  std::string folder;
  if (options.outputDir) {
    // A missing folder and a failed lookup both give false; only the missing one leaves the error
    // clear, and only then is the folder made. A failure of either call is reported just below.
    if (!std::filesystem::exists(*options.outputDir, error) && !error)
      std::filesystem::create_directories(*options.outputDir, error);
    if (error)
      throw FatalError("cannot make the folder --output-dir " + escapedPath(*options.outputDir) + ": " +
                       error.message());
    // Needed for a path that exists but is a file: it was not created above and set no error.
    if (!std::filesystem::is_directory(*options.outputDir, error))
      throw FatalError("--output-dir " + escapedPath(*options.outputDir) + " is not a folder");
    folder = *options.outputDir;
  } else if (networkPath == kStandardInputName) {
    throw FatalError(
        "the network comes from standard input (-), so there is no folder beside it for the results; "
        "name one with --output-dir DIR");
  } else {
    const std::filesystem::file_status status = std::filesystem::status(networkPath, error);
    // Refuses only what exists and is neither a regular file nor a folder. A network file that
    // does not exist passes this test, so that readJobInputs can give its own message.
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status)) {
      throw FatalError(escapedPath(networkPath) +
                       " is not a regular file (a pipe or a device), so there is no folder beside it for the "
                       "results; name one with --output-dir DIR");
    }
    // A report path without a folder part, such as "net.txt", gives an empty string, which the
    // message below shows as ".".
    folder = std::filesystem::path(paths.report).parent_path().string();
  }
  // A result that is a device or a pipe is written in place, whatever its folder.
  const std::filesystem::file_status report = std::filesystem::status(paths.report, error);
  // Returns before the folder test, because writing in place creates no new name in the folder.
  if (std::filesystem::exists(report) && !std::filesystem::is_regular_file(report)) return;
  if (const std::string problem = folderWriteProblem(folder); !problem.empty())
    throw FatalError("cannot write the results into " + escapedPath(folder.empty() ? "." : folder) + ": " + problem);
}

// A checkpoint that cannot be written is better found before the search.
void checkCheckpointFolder(const std::optional<std::string>& path) {
  if (!path) return;
  std::filesystem::path folder = std::filesystem::path(*path).parent_path();
  // A bare file name has an empty parent path, which stands for the current folder; is_directory
  // would say no to an empty path.
  if (folder.empty()) folder = ".";
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    throw FatalError("cannot write the checkpoint " + escapedPath(*path) + ": its folder " +
                     escapedPath(folder.string()) + " does not exist");
  if (const std::string problem = folderWriteProblem(folder.string()); !problem.empty())
    throw FatalError("cannot write the checkpoint " + escapedPath(*path) + " into its folder " +
                     escapedPath(folder.string()) + ": " + problem);
}

// Used for the warning about the parameter file and for the exit status of many runs, which is 1
// when nothing is scored.
bool scoresAnything(const Parameters& parameters) {
  return parameters.fitnessMethod >= 1 && parameters.fitnessMethod <= 3;
}

namespace {

// Only warns: none of these findings stops the run.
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
    // Names just the first value that is not a number, with its position, however many there are.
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

}  // namespace

// Both folder checks come before the first read, so a bad folder costs no reading. The network is
// read before the parameter file, and a missing or empty network ends the job before the
// parameters are looked at.
std::optional<JobInputs> readJobInputs(const std::string& networkPath, const std::string& parameterPath,
                                       const RunSettings& settings, const ResultPaths& results, Output& out,
                                       std::FILE* errors) {
  const RunOptions& options = settings.options;
  checkResultFolder(networkPath, options, results);
  const std::optional<std::string> checkpoint = options.checkpointPath ? options.checkpointPath : options.resumePath;
  checkCheckpointFolder(checkpoint);
  Output unseen(nullptr);
  Output& beforeSearch = options.resumePath ? unseen : out;
  // Made in place at the start, so that the reader fills the network inside the value that is
  // returned.
  std::optional<JobInputs> inputs(std::in_place);
  inputs->checkpoint = checkpoint;
  Network& network = inputs->network;
  EdgeListReader reader(network, networkPath, beforeSearch);
  if (!reader.fileFound()) {
    // The caller learns of the missing file from the empty result in both cases; the message
    // itself depends on this setting.
    if (settings.echoToErrors) say(errors, "the network file " + escapedPath(networkPath) + " does not exist");
    return std::nullopt;
  }
  // A file that exists but yields no edge throws, unlike a missing one, which returns none.
  if (network.edgeCount() == 0) throw FatalError(escapedPath(networkPath) + ": the network has no edges");
  if (const EdgeListFacts& facts = reader.facts(); facts.linesWithMoreColumns > 0) {
    say(errors, escapedPath(networkPath) + ": columns after the two node ids are not used (varnok reads no weights): " +
                    std::to_string(facts.linesWithMoreColumns) + " lines, the first line " +
                    std::to_string(facts.firstLineWithMoreColumns));
  }
  inputs->parameterFile = readParameters(parameterPath, beforeSearch);
  warnAboutParameters(errors, parameterPath, inputs->parameterFile);
  return inputs;
}

// An empty string means the search ended well. runMany relies on this: it stores the text as the
// run's failure, so a text for an ordinary ending would turn its exit status to 1.
std::string describeEnding(const RunOutcome& outcome, const Parameters& parameters, const std::string& parameterPath) {
  switch (outcome.ending) {
    case SearchEnding::kCannotConverge:
      return escapedPath(parameterPath) + ": no trial can ever change the population (" + trialFigures(parameters) +
             "), so it cannot converge; stopped after generation " + std::to_string(outcome.generation);
    case SearchEnding::kCounterFull:
      return "the population did not converge in " + std::to_string(outcome.generation) +
             " generations, the most that can be counted; stopped there";
    // Both are listed rather than left to a default, so that a compiler can warn when a new ending
    // has no case here.
    case SearchEnding::kFinished:
    case SearchEnding::kStopped:
      break;
  }
  return "";
}

}  // namespace varnok
