#pragma once

#include <cstdint>
#include <functional>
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

// One option of a program: its names, what its value is called, its line
// in --help, and what it does to the command line taken apart. One table of
// these gives the parsing, --help and the option list that the man page and
// the shell completion are checked against.
struct OptionRow {
  std::string_view name;       // "--seed"
  std::string_view shortName;  // "-q", or ""
  std::string_view valueName;  // "S", or "" for a flag
  std::string_view help;       // wrapped lines, each ending in \n; "" keeps it out of --help
  // Takes the value (empty for a flag): "" when it is fine, else what is wrong.
  std::function<std::string(const std::string& value, CommandLine& line)> take;
};

// The command's options, in the order --help lists them.
const std::vector<OptionRow>& commandOptions();

// GNU style: options (--name VALUE, --name=VALUE, -q) come before the two
// files, and "--" ends them. `extra` rows (another front end's own options)
// are taken beside the command's.
CommandLine parseCommandLine(int argc, const char* const* argv, const std::vector<OptionRow>& extra = {});

// The options' part of --help: a row's names and value in the first 25
// columns, its help beside them (below them when they are wider).
std::string optionList(const std::vector<OptionRow>& rows);

// The usage and the options, as --help prints them.
const std::string& commandHelp();

}  // namespace varnok
