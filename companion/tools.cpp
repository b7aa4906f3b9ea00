#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "common/fatal_error.h"
#include "common/input_text.h"
#include "common/result_file.h"
#include "common/version.h"
#include "tool_error.h"

namespace varnok::tools {

const std::vector<Subcommand>& subcommands() {
  static const std::vector<Subcommand> table = {
      {"prepare", runPrepare, &kPrepareHelp, &kPrepareOptions,
       "turn an edge list of any common shape into varnok's format"},
      {"label", runLabel, &kLabelHelp, &kLabelOptions, "turn the node ids of a community file back into names"},
      {"ids", runIds, &kIdsHelp, &kIdsOptions, "turn a cover in names into node ids (the other way from label)"},
      {"compare", runCompare, &kCompareHelp, &kCompareOptions, "score a cover against another (ONMI, Omega, F1)"},
      {"summary", runSummary, &kSummaryHelp, &kSummaryOptions,
       "describe a cover: sizes, coverage, overlap, partition density"},
      {"draw", runDraw, &kDrawHelp, &kDrawOptions, "draw a network and its communities as an SVG picture"},
      {"report", runReport, &kReportHelp, &kReportOptions, "one HTML page of a run: drawing, table, charts, scores"},
      {"consensus", runConsensus, &kConsensusHelp, &kConsensusOptions,
       "the communities that recur across covers, and how sure each is"},
  };
  return table;
}

namespace {

void printOverview(std::FILE* to) {
  std::fprintf(to,
               "usage: varnok-tools SUBCOMMAND ARGUMENTS...\n"
               "       varnok-tools help [SUBCOMMAND] | --version\n"
               "\n"
               "Companion commands for varnok's input and output files:\n");
  for (const Subcommand& subcommand : subcommands())
    std::fprintf(to, "  %-9s %.*s\n", std::string(subcommand.name).c_str(), static_cast<int>(subcommand.summary.size()),
                 subcommand.summary.data());
  std::fprintf(to,
               "\n"
               "A typical round: prepare, run varnok on the prepared file, label its\n"
               "community file, then compare, summary or draw. 'varnok-tools SUBCOMMAND\n"
               "--help' tells more. Exit status: 0 done, 1 bad input, 2 bad usage.\n");
}

const Subcommand* find(std::string_view name) {
  for (const Subcommand& subcommand : subcommands())
    if (subcommand.name == name) return &subcommand;
  return nullptr;
}

bool asksForHelp(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--") return false;
    if (word == "--help" || word == "-h") return true;
  }
  return false;
}

int runSubcommand(const Subcommand& subcommand, const std::vector<std::string>& words) {
  const std::string name(subcommand.name);
  if (asksForHelp(words)) {
    std::fwrite(subcommand.help->data(), 1, subcommand.help->size(), stdout);
    return 0;
  }
  try {
    return subcommand.run(words);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "varnok-tools %s: %s\nRun 'varnok-tools %s --help' for its usage.\n", name.c_str(),
                 error.what(), name.c_str());
    return kStatusBadUsage;
  } catch (const InputError& error) {
    std::fprintf(stderr, "varnok-tools %s: %s\n", name.c_str(), error.what());
  } catch (const FatalError& error) {
    std::fprintf(stderr, "varnok-tools %s: %s\n", name.c_str(), error.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "varnok-tools %s: out of memory\n", name.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "varnok-tools %s: internal error: %s\n", name.c_str(), error.what());
  }
  return kStatusBadInput;
}

}  // namespace

int runTools(int argc, char** argv) {
  installResultCleanup();
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (words.empty()) {
    printOverview(stderr);
    return kStatusBadUsage;
  }
  const std::string& first = words[0];
  if (first == "--version") {
    std::printf("varnok-tools " VARNOK_VERSION "\n");
    return 0;
  }
  if (first == "help" || first == "--help" || first == "-h") {
    if (words.size() > 1) {
      if (const Subcommand* subcommand = find(words[1])) {
        std::fwrite(subcommand->help->data(), 1, subcommand->help->size(), stdout);
        return 0;
      }
      std::fprintf(stderr, "varnok-tools: no subcommand '%s'; 'varnok-tools help' lists them\n",
                   escapedText(words[1]).c_str());
      return kStatusBadUsage;
    }
    printOverview(stdout);
    return 0;
  }
  const Subcommand* subcommand = find(first);
  if (subcommand == nullptr) {
    std::fprintf(stderr, "varnok-tools: no subcommand '%s'; 'varnok-tools help' lists them\n",
                 escapedText(first).c_str());
    return kStatusBadUsage;
  }
  return runSubcommand(*subcommand, {words.begin() + 1, words.end()});
}

}  // namespace varnok::tools
