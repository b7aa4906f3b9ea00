#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "common/output.h"
#include "driver/command_line.h"
#include "driver/output_paths.h"
#include "driver/run_settings.h"
#include "evolution/parameters.h"
#include "evolution/run_plan.h"
#include "network/network.h"

namespace varnok {

// The steps that one run and many runs of the command take alike.

// One message on `errors`, after the program's name.
void say(std::FILE* errors, const std::string& message);

// Whether the fitness method scores anything (1, 2 or 3).
bool scoresAnything(const Parameters& parameters);

// Throws FatalError when the results could not be written where `paths`
// puts them: a network from a pipe or standard input without --output-dir,
// or a folder that takes no files. A missing --output-dir is made.
void checkResultFolder(const std::string& networkPath, const RunOptions& options, const ResultPaths& paths);
// The same for the folder of a checkpoint to be saved.
void checkCheckpointFolder(const std::optional<std::string>& path);

// The network and the parameter file, read once, with their warnings said.
struct JobInputs {
  Network network;
  ParameterFile parameterFile;
  std::optional<std::string> checkpoint;  // where saves go: --checkpoint, else the resumed file
};
// Checks the folders that the results (at `results`) and the checkpoint go
// to, then reads both files, writing what their readers print to `out`
// unless the run resumes (its standard output goes on where the saved one
// stood). None (and the message) when the network file does not exist;
// throws FatalError for a folder that takes no files or a network without
// edges. Linear in the two files.
std::optional<JobInputs> readJobInputs(const std::string& networkPath, const std::string& parameterPath,
                                       const RunSettings& settings, const ResultPaths& results, Output& out,
                                       std::FILE* errors);

// Why a search ended other than finished or stopped, as one message.
std::string describeEnding(const RunOutcome& outcome, const Parameters& parameters, const std::string& parameterPath);

}  // namespace varnok
