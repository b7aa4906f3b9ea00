/*
 * Carries out the consensus subcommand: it reads two or more covers, refuses covers that share too
 * few nodes with the rest, and writes the communities that recur. The covers are read through one
 * NameTable, so an int means the same node in all of them and can index the per-node vectors.
 * Control runs straight down runConsensus: options, reading, the overlap check, the median
 * agreement, the grouping by consensusFiles, warnings, output. Writing comes last, so bad input or
 * usage thrown on the way leaves the output files untouched.
 */
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "common/input_text.h"
#include "cover.h"
#include "covers/consensus_files.h"
#include "covers/cover_measures.h"
#include "input_source.h"
#include "output_files.h"
#include "tool_error.h"

namespace varnok::tools {

// The 0.5 printed for --jaccard and --min-share is plain text, while the values in force are the
// defaults of ConsensusOptions, so the two have to change together. 2016 is the number of pairs
// among 64 covers, 64 * 63 / 2.
const std::string_view kConsensusHelp =
    "usage: varnok-tools consensus COVER COVER... [-o OUT] [--table TABLE] [--nodes NODES]\n"
    "                              [--jaccard 0.5] [--min-share 0.5] [--all]\n"
    "\n"
    "The communities that recur across covers of one network (runs with other\n"
    "seeds, from anywhere), and how sure each is. Two communities of different\n"
    "covers match when their Jaccard similarity is at least --jaccard. The\n"
    "community with the most matches starts a group, which takes from each other\n"
    "cover its best match left; then the community left with the most matches, and\n"
    "so on. A group found in at least --min-share of the covers, and in two or\n"
    "more, is kept; its members are the nodes in at least half of its\n"
    "communities. The same covers in any order give the same bytes: communities by\n"
    "share, then size, then smallest member (ids by number, names by text).\n"
    "\n"
    "  -o OUT          the consensus cover, one community a line as varnok writes\n"
    "                  them (compare, summary, label, draw and report take it);\n"
    "                  standard output without it\n"
    "  --table TABLE   a TSV row per community: its number (its line in OUT), nodes,\n"
    "                  the covers it was found in, its share of them, the smallest\n"
    "                  and the median share of its members (the share of the covers\n"
    "                  that put the node there), its size as a share of all nodes,\n"
    "                  large (1 above one half), the members\n"
    "  --nodes NODES   a TSV row per node and kept community with the node's share,\n"
    "                  then the nodes in no kept community (community -)\n"
    "  --all           the table lists the groups below --min-share too (after the\n"
    "                  kept ones, kept 0)\n"
    "\n"
    "A community holding more than half of the nodes, or a consensus that keeps\n"
    "nothing, gets a warning on standard error: most runs made the same mistake, or\n"
    "agree on nothing. So do covers that agree at a median ONMI below 0.3 (2016\n"
    "pairs drawn beyond 64 covers) and a consensus that leaves more than half of\n"
    "the nodes out: it is not to be trusted there. Covers that share fewer than half of their nodes with the\n"
    "others (one in names, another in ids?) are refused, as compare refuses them.\n";

namespace {

// Reads an option that is a share in (0, 1], or gives `fallback` when it is absent.
double numberOption(const Arguments& arguments, const std::string& name, double fallback) {
  const auto text = arguments.value(name);
  if (!text) return fallback;
  double value = 0.0;
  const auto [stop, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole text has to be a number: "0.5x" parses but stops short of the end. from_chars also
  // accepts "nan", for which both > and <= are false, so !(value > 0.0) turns it down where value
  // <= 0.0 would let it through.
  if (error != std::errc() || stop != text->data() + text->size() || !(value > 0.0) || value > 1.0)
    throw UsageError(name + " takes a number above 0 and at most 1, not " + quotedExcerpt(*text));
  return value;
}

}  // namespace

// The extern declaration in commands.h gives this const external linkage; without that include
// other files could not link to it.
const Arguments::Options kConsensusOptions = {
    .valued = {"-o", "--output", "--table", "--nodes", "--jaccard", "--min-share"},
    .flags = {"--all"},
    .aliases = {{"-o", "--output"}}};

int runConsensus(const std::vector<std::string>& words) {
  const Arguments arguments(words, kConsensusOptions);
  const std::vector<std::string>& paths = arguments.positional();
  if (paths.size() < 2) throw UsageError("consensus needs two covers or more");
  ConsensusOptions options;
  options.jaccard = numberOption(arguments, "--jaccard", options.jaccard);
  options.minShare = numberOption(arguments, "--min-share", options.minShare);
  // Standard input can be read to its end only once, so a second "-" would find nothing left.
  if (std::count(paths.begin(), paths.end(), "-") > 1) throw UsageError("only one input can be standard input");

  NameTable names;
  std::vector<Cover> read;
  for (const std::string& path : paths) {
    read.push_back(readCoverFile(path, "cover", names));
    if (read.back().communities.empty()) throw InputError(displayName(path) + ": no communities found");
  }
  // Taken after the last cover is read, because the table grows with each new name and the vectors
  // below are sized by it.
  const int universe = names.size();
  // Ids against names share nothing: refused rather than agreed on nothing.
  std::vector<int> coversOf(static_cast<std::size_t>(universe), 0);
  // holds[k][v] is 1 once cover k has node v, and coversOf[v] counts such covers. The flag is
  // tested first because communities of one cover may overlap: a node in three communities of a
  // single cover still adds 1.
  std::vector<std::vector<char>> holds(read.size(), std::vector<char>(static_cast<std::size_t>(universe), 0));
  for (std::size_t k = 0; k < read.size(); ++k)
    for (const auto& community : read[k].communities)
      for (const int node : community)
        if (!holds[k][static_cast<std::size_t>(node)]) {
          holds[k][static_cast<std::size_t>(node)] = 1;
          ++coversOf[static_cast<std::size_t>(node)];
        }
  for (std::size_t k = 0; k < read.size(); ++k) {
    int own = 0;
    int shared = 0;
    for (int v = 0; v < universe; ++v) {
      if (!holds[k][static_cast<std::size_t>(v)]) continue;
      ++own;
      // The cover being checked is itself counted in coversOf, so a node is shared only from 2 up.
      shared += coversOf[static_cast<std::size_t>(v)] > 1;
    }
    // Doubling avoids a rounded half: of 5 own nodes, 2 shared is refused (4 < 5) and 3 passes;
    // exactly half, such as 2 of 4, passes too.
    if (2 * shared < own)
      throw InputError(displayName(paths[k]) + " shares only " + std::to_string(shared) + " of its " +
                       std::to_string(own) +
                       " nodes with the other covers: is one in names and another in ids? (label and ids convert)");
  }

  // Over the nodes that some cover puts in a community, as varnok --runs;
  // on every CPU, which changes no bit of it.
  const std::optional<double> agreement =
      medianPairwiseNmi(read, universe, static_cast<int>(std::thread::hardware_concurrency()));
  // The communities are moved out of `read`, which leaves its covers empty, so medianPairwiseNmi
  // has to come first.
  std::vector<std::vector<std::vector<int>>> covers;
  for (Cover& cover : read) covers.push_back(std::move(cover.communities));
  std::vector<std::string> nameList(static_cast<std::size_t>(universe));
  for (int number = 0; number < universe; ++number) nameList[static_cast<std::size_t>(number)] = names.name(number);
  const ConsensusFiles made = consensusFiles(covers, nameList, options, arguments.has("--all"));
  std::vector<std::string> warnings = made.warnings;
  for (std::string& warning : distrustWarnings(agreement, made.covered, nameList.size()))
    warnings.push_back(std::move(warning));
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "varnok-tools consensus: warning: %s\n", warning.c_str());

  std::vector<std::pair<std::string, std::string>> files{{arguments.value("--output").value_or("-"), made.cover}};
  if (const auto path = arguments.value("--table")) files.emplace_back(*path, made.table);
  if (const auto path = arguments.value("--nodes")) files.emplace_back(*path, made.nodes);
  writeOutputFiles(files);
  return 0;
}

}  // namespace varnok::tools
