#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"

namespace varnok::tools {

// Each subcommand takes the words after its name and returns the exit
// status; bad input and bad usage are thrown (see tool_error.h).
int runPrepare(const std::vector<std::string>& words);
int runLabel(const std::vector<std::string>& words);
int runCompare(const std::vector<std::string>& words);
int runSummary(const std::vector<std::string>& words);
int runDraw(const std::vector<std::string>& words);
int runReport(const std::vector<std::string>& words);
int runIds(const std::vector<std::string>& words);
int runConsensus(const std::vector<std::string>& words);

extern const std::string_view kPrepareHelp;
extern const std::string_view kLabelHelp;
extern const std::string_view kCompareHelp;
extern const std::string_view kSummaryHelp;
extern const std::string_view kDrawHelp;
extern const std::string_view kReportHelp;
extern const std::string_view kIdsHelp;
extern const std::string_view kConsensusHelp;

// What each subcommand takes besides its positional arguments.
extern const Arguments::Options kPrepareOptions;
extern const Arguments::Options kLabelOptions;
extern const Arguments::Options kCompareOptions;
extern const Arguments::Options kSummaryOptions;
extern const Arguments::Options kDrawOptions;
extern const Arguments::Options kReportOptions;
extern const Arguments::Options kIdsOptions;
extern const Arguments::Options kConsensusOptions;

// The subcommands, in the order the overview lists them: one table that
// dispatches, gives each one's help and options, and the shell completion.
struct Subcommand {
  std::string_view name;
  int (*run)(const std::vector<std::string>&);
  const std::string_view* help;
  const Arguments::Options* options;
  std::string_view summary;
};
const std::vector<Subcommand>& subcommands();

// The whole command line; returns the exit status.
int runTools(int argc, char** argv);

}  // namespace varnok::tools
