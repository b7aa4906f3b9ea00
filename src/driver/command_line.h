#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "evolution/run_plan.h"

namespace varnok {

// What the options before the two files ask for; each is absent (or off)
// unless given, and then the run is the same as without options. The run's
// own (--seed, --threads, --time-limit, --checkpoint, --checkpoint-every,
// --resume, --history) are those any front end may ask for.
struct RunOptions : RunRequest {
  std::optional<std::string> outputDir;  // --output-dir: where the two result files go
  bool quiet = false;                    // --quiet: nothing on standard output
  std::optional<int> runs;               // --runs: that many searches and their consensus
};

// The command line taken apart.
struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::string problem;  // for kUsageError: what is wrong, or "" for too few arguments
  RunOptions options;
  std::string networkPath;
  std::string parameterPath;
  std::vector<std::string> ignored;  // words after the two files
};

// GNU style: options (--name VALUE, --name=VALUE, -q) come before the two
// files, and "--" ends them.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The usage and the options, as --help prints them.
extern const std::string_view kCommandHelp;

}  // namespace varnok
