/*
 * Turns the argument words into one CommandLine holding the action, the option values and the file
 * paths. One table of rows drives both the parser and the help text, so an option's names, help
 * and handler stand together. The parser goes through the words once, looks up each dashed one in
 * that table and then in the caller's extra rows, and passes its value to the row's handler. A
 * handler writes into the line and returns an empty string, or returns a message, which ends the
 * parsing as a usage error.
 */
#include "driver/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "common/input_text.h"
#include "evolution/many_runs_plan.h"

namespace varnok {

namespace {

// Accepts digits only, because strtoull by itself would also take leading blanks and a sign, and
// would turn "-1" into a huge positive number. Leading zeros are fine: "007" gives 7. Only the
// upper bound is checked here, so a caller that cannot use 0 has to refuse it itself.
std::optional<unsigned long long> wholeNumber(const std::string& text, unsigned long long largest) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  // strtoull sets errno on overflow but does not clear it on success, so an ERANGE left by an
  // earlier call would make a good number look too large.
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE || value > largest) return std::nullopt;
  return value;
}
// The character test keeps out the signs, exponents, hexadecimal forms, "inf" and "nan" that
// strtod would accept. What passes it can still be malformed: "1.2.3" stops at the second point
// and "." converts nothing, so both leave `end` short of the terminator. A digit string too long
// for a double becomes infinity and is refused as well.
std::optional<double> seconds(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Returns the message for a bad value, or an empty string once `into` is set; on failure `into`
// keeps what it held.
std::string takeSeconds(std::string_view name, const std::string& value, std::optional<double>& into) {
  const auto limit = seconds(value);
  if (!limit) return std::string(name) + " takes a number of seconds such as 3600 or 0.5, not " + quotedExcerpt(value);
  into = *limit;
  return "";
}

std::string takeFile(std::string_view name, const std::string& value, std::optional<std::string>& into) {
  if (value.empty()) return std::string(name) + " takes a file";
  into = value;
  return "";
}

using Line = CommandLine;

// The help lists the rows in this order. An empty value name marks a flag, whose handler receives
// an empty string, and an empty help text keeps a row out of the list, as with --help and
// --version.
const std::vector<OptionRow> kCommandOptions = {
    {"--help", "-h", "", "",
     [](const std::string&, Line& line) {
       line.action = CommandLine::Action::kHelp;
       return std::string();
     }},
    {"--version", "", "", "",
     [](const std::string&, Line& line) {
       // Help wins over the version in either order: --help sets its action unconditionally, and
       // this test keeps a later --version from replacing it.
       if (line.action != CommandLine::Action::kHelp) line.action = CommandLine::Action::kVersion;
       return std::string();
     }},
    {"--seed", "", "S",
     "start the random stream where a run whose clock reads S\n"
     "seconds would (0 to 4294967295), to repeat a run\n",
     [](const std::string& value, Line& line) {
       // The range is checked while the number is still 64 bits wide, before the cast below
       // narrows it.
       const auto seed = wholeNumber(value, kLargestSeed);
       if (!seed)
         return "--seed takes a whole number of seconds from 0 to " + std::to_string(kLargestSeed) + ", not " +
                quotedExcerpt(value);
       line.options.seed = static_cast<std::uint32_t>(*seed);
       return std::string();
     }},
    {"--threads", "", "N",
     "score with N threads (default: every CPU the process may\n"
     "use, one per 50 edges at most)\n",
     [](const std::string& value, Line& line) {
       const auto threads = wholeNumber(value, static_cast<unsigned long long>(kMostThreads));
       // Zero passes wholeNumber(), which knows no lower bound, so it is refused here.
       if (!threads || *threads == 0)
         return "--threads takes a number from 1 to " + std::to_string(kMostThreads) + ", not " + quotedExcerpt(value);
       line.options.threads = static_cast<int>(*threads);
       return std::string();
     }},
    {"--output-dir", "", "DIR",
     "write both result files into DIR (made if missing),\n"
     "named after the network file's last path component\n",
     [](const std::string& value, Line& line) {
       if (value.empty()) return std::string("--output-dir takes a folder");
       line.options.outputDir = value;
       return std::string();
     }},
    {"--quiet", "-q", "",
     "nothing on standard output; its messages go to standard\n"
     "error\n",
     [](const std::string&, Line& line) {
       line.options.quiet = true;
       return std::string();
     }},
    {"--time-limit", "", "SECONDS",
     "end the search after the first generation that finishes\n"
     "SECONDS after it started, and write the best so far\n",
     [](const std::string& value, Line& line) {
       return takeSeconds("--time-limit", value, line.options.timeLimitSeconds);
     }},
    {"--checkpoint", "", "FILE",
     "save the whole search to FILE now and then and where it\n"
     "stops, so that --resume can go on with it\n",
     [](const std::string& value, Line& line) { return takeFile("--checkpoint", value, line.options.checkpointPath); }},
    {"--checkpoint-every", "", "SECONDS", "how often to save (default 600; 0: every generation)\n",
     [](const std::string& value, Line& line) {
       // Read through a temporary, so that a bad value leaves the interval already set alone.
       std::optional<double> every;
       std::string problem = takeSeconds("--checkpoint-every", value, every);
       if (every) line.options.checkpointEverySeconds = *every;
       return problem;
     }},
    {"--history", "", "FILE",
     "write a CSV row per generation to FILE as the search goes\n"
     "(generation, best, worst and median parent fitness,\n"
     "evaluations, search milliseconds, threads)\n",
     [](const std::string& value, Line& line) { return takeFile("--history", value, line.options.historyPath); }},
    {"--resume", "", "FILE",
     "go on with the run saved in FILE (with the same network\n"
     "and parameter files, and --seed only if it is the\n"
     "saved one), saving to FILE again unless --checkpoint\n"
     "names another\n",
     [](const std::string& value, Line& line) { return takeFile("--resume", value, line.options.resumePath); }},
    {"--search", "", "KIND",
     "how the search draws and varies genomes: classic (the\n"
     "default) or scaled, which draws genes along similar\n"
     "edges and merges fragments; for networks past a few\n"
     "thousand edges, where classic needs generations in\n"
     "proportion to the network\n",
     [](const std::string& value, Line& line) {
       const std::optional<SearchKind> kind = searchKindNamed(value);
       if (!kind) return "--search takes classic or scaled, not " + quotedExcerpt(value);
       line.options.search = *kind;
       return std::string();
     }},
    {"--genes", "", "BITS",
     "how the population holds its genes: 32 (edge ids), 16\n"
     "(half the memory, about a quarter slower; networks whose\n"
     "edges have at most 65534 neighbour edges) or auto (the\n"
     "default: 16 only where the memory would not hold 32);\n"
     "the results are the same\n",
     [](const std::string& value, Line& line) {
       const std::optional<GeneWidth> width = geneWidthNamed(value);
       if (!width) return "--genes takes 16, 32 or auto, not " + quotedExcerpt(value);
       line.options.genes = *width;
       return std::string();
     }},
    {"--runs", "", "K",
     "run K searches with the seeds S, S+1, ... (S: --seed, or\n"
     "the clock), side by side, each writing its results\n"
     "under NETWORK_FILE_runs/seed-SEED/, then write the\n"
     "communities most of them find (their consensus) as\n"
     "NETWORK_FILE_consensus.txt, with a table of how sure\n"
     "each is; --threads, --time-limit and the checkpoint\n"
     "and history files then hold for all runs together\n",
     [](const std::string& value, Line& line) {
       const auto runs = wholeNumber(value, static_cast<unsigned long long>(kMostRuns));
       if (!runs || *runs == 0)
         return "--runs takes a number from 1 to " + std::to_string(kMostRuns) + ", not " + quotedExcerpt(value);
       line.options.runs = static_cast<int>(*runs);
       return std::string();
     }},
};

// The built-in rows are searched first, so an extra row with the same name cannot replace one. The
// pointer returned leads into one of the two tables and is good only as long as that table is.
const OptionRow* findOption(std::string_view name, const std::vector<OptionRow>& extra) {
  for (const std::vector<OptionRow>* rows : {&kCommandOptions, &extra})
    for (const OptionRow& row : *rows)
      if (row.name == name || (!row.shortName.empty() && row.shortName == name)) return &row;
  return nullptr;
}

// Starts from a fresh line, so whatever earlier options had set is dropped, an action chosen by
// --help included.
CommandLine usageError(std::string problem) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.problem = std::move(problem);
  return line;
}

}  // namespace

const std::vector<OptionRow>& commandOptions() { return kCommandOptions; }

std::string optionList(const std::vector<OptionRow>& rows) {
  constexpr std::size_t kColumn = 25;
  std::string list;
  for (const OptionRow& row : rows) {
    if (row.help.empty()) continue;
    std::string names = "  ";
    if (!row.shortName.empty()) names.append(row.shortName).append(", ");
    names.append(row.name);
    if (!row.valueName.empty()) names.append(" ").append(row.valueName);
    list += names;
    // Help text starts at column 25. "  --seed S" has 10 characters and gets 15 blanks, while "
    // --checkpoint-every SECONDS" has 28, so its help moves to the next line. Names of exactly 25
    // characters move too, since no blank would be left between them and the text.
    if (names.size() < kColumn) {
      list.append(kColumn - names.size(), ' ');
    } else {
      list.append("\n").append(kColumn, ' ');
    }
    // Each help text must end in a newline: without one find() gives npos, adding 1 wraps it to 0,
    // and `at` would return to the start for ever. The first line needs no indent because the
    // names or the padding above already reach the column.
    for (std::size_t at = 0; at < row.help.size();) {
      const std::size_t end = row.help.find('\n', at) + 1;
      if (at > 0) list.append(kColumn, ' ');
      list.append(row.help.substr(at, end - at));
      at = end;
    }
  }
  return list;
}

// Built on the first call and kept, so the reference stays valid for later callers. It covers the
// built-in rows only; extra rows given to the parser have to be listed through optionList().
const std::string& commandHelp() {
  static const std::string help =
      std::string(
          "usage: varnok [OPTIONS] NETWORK_FILE PARAMETER_FILE\n"
          "       varnok --resume CHECKPOINT [OPTIONS] NETWORK_FILE PARAMETER_FILE\n"
          "       varnok --help | --version\n"
          "Finds overlapping communities in the network and writes NETWORK_FILE_VARNOK_result.txt\n"
          "and NETWORK_FILE_community.txt beside it. See varnok(1).\n"
          "\n"
          "NETWORK_FILE: one edge per line, two node ids (0 to N-1) separated by a TAB;\n"
          "- reads it from standard input (then --output-dir is needed, and the results\n"
          "are named after \"stdin\").\n"
          "PARAMETER_FILE: six bare numbers separated by white space, no comments:\n"
          "  termination mode       0: run the generation limit; other: until converged\n"
          "  generation limit       generations to run in mode 0\n"
          "  crossover probability  such as 0.8\n"
          "  mutation probability   such as 0.2\n"
          "  population size        parents, at least 1 (the population holds twice as many)\n"
          "  fitness method         1 partition density, 2 link-density balance,\n"
          "                         3 partition-density balance\n"
          "For example, a file of the six lines 0, 100, 0.8, 0.2, 50, 1.\n"
          "\n"
          "Options (before or after the two files; none changes what the run finds):\n") +
      optionList(kCommandOptions) +
      "  --                     ends the options\n"
      "\n"
      "SIGINT, SIGTERM or SIGUSR1 ends the search at the end of the generation\n"
      "running, writes the results (and the checkpoint) and exits with 128 + the\n"
      "signal's number; a second one stops at once. Before the search starts there is\n"
      "nothing to write, and the first one ends the run at once.\n";
  return help;
}

CommandLine parseCommandLine(int argc, const char* const* argv, const std::vector<OptionRow>& extra) {
  CommandLine line;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // A lone "-" is shorter than two characters and so counts as a file, which is how standard
    // input is named. After "--" even a dashed word is a file.
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      files.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    // Only words with two dashes are split, at the first "=": "--output-dir=a=b" gives the name
    // "--output-dir" and the value "a=b". "-q=1" stays whole and matches no built-in row.
    const std::size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
    const std::string name = word.substr(0, equals);
    const OptionRow* option = findOption(name, extra);
    // Before or after the two files, a dashed word that is none of ours is a
    // mistyped option (--time-limt): run without it, the run would not be
    // the one asked for. Other words after the files stay ignored.
    if (option == nullptr) return usageError("unknown option " + escapedText(name));
    std::string value;
    if (option->valueName.empty()) {
      if (equals != std::string::npos) return usageError(name + " takes no value");
    } else if (equals != std::string::npos) {
      value = word.substr(equals + 1);
    } else if (i + 1 < argc) {
      // The next word is the value whatever it looks like, and advancing `i` keeps it from being
      // read again: "--seed --quiet" hands "--quiet" to the seed handler, which refuses it.
      value = argv[++i];
    } else {
      return usageError(name + " needs a value");
    }
    if (std::string problem = option->take(value, line); !problem.empty()) return usageError(problem);
  }
  // Help and version need no files, so they return before the files are counted. The whole line
  // has been read by then, so an unknown option after --help is still a usage error.
  if (line.action != CommandLine::Action::kRun) return line;
  // With no message to give, the action alone tells the caller that this is a usage error.
  if (files.size() < 2) return usageError("");
  line.networkPath = files[0];
  line.parameterPath = files[1];
  // At least two files are certain here, so begin() + 2 is valid; with exactly two, the ignored
  // list is empty.
  line.ignored.assign(files.begin() + 2, files.end());
  return line;
}

}  // namespace varnok
