/*
 * Scores one cover against another and prints the figures as a table or as JSON. Both covers are
 * read through one NameTable, so a node has the same number in each and the measures can compare
 * plain integers. When labels are given, the found cover is first read with a table of its own and
 * then translated into names. Empty covers, and covers with too few nodes in common, are refused
 * before anything is measured or printed.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "arguments.h"
#include "commands.h"
#include "common/input_text.h"
#include "cover.h"
#include "covers/cover_measures.h"
#include "input_source.h"
#include "label.h"
#include "tool_error.h"

namespace varnok::tools {

const std::string_view kCompareHelp =
    "usage: varnok-tools compare FOUND TRUTH [--json] [--allow-disjoint] [--labels LABELS]\n"
    "\n"
    "Scores the cover FOUND against the cover TRUTH. Each holds one community per\n"
    "line: node names or ids separated by TABs (when the line has one) or white\n"
    "space; blank lines and lines starting with # are skipped. Files may be gzipped.\n"
    "\n"
    "  ONMI (max)   overlapping normalised mutual information, McDaid, Greene and\n"
    "               Hurley (2011), normalised by the larger of the two entropies\n"
    "  ONMI (LFK)   the same, as Lancichinetti, Fortunato and Kertesz (2009) define it\n"
    "  Omega index  agreement on how many communities each pair of nodes shares,\n"
    "               corrected for chance (1 for equal covers, about 0 by chance;\n"
    "               it can be negative)\n"
    "  F1           average best-match F1, taken from FOUND to TRUTH and from TRUTH\n"
    "               to FOUND; their mean is the figure given\n"
    "\n"
    "The node universe: both ONMI and the Omega index are taken over the nodes that\n"
    "either cover holds (a node missing from one cover counts as in none of its\n"
    "communities). F1 looks only at the communities' own nodes.\n"
    "\n"
    "Covers that share no node, or fewer than half of the nodes of the smaller one,\n"
    "are refused (status 1): most often one is in names and the other in ids\n"
    "(label and ids convert between them).\n"
    "\n"
    "  --json            print the figures as one JSON object\n"
    "  --labels LABELS   FOUND is in node ids (as varnok writes it): score it by the\n"
    "                    names LABELS (prepare's .labels file) gives them, against a\n"
    "                    TRUTH in names\n"
    "  --allow-disjoint  score covers that share few nodes all the same\n";

namespace {

// A cover in node ids, its nodes named as the labels name them: the ids
// that varnok numbered never meet the ids of a file of one's own.
Cover readCoverInNames(const std::string& path, const std::string& labelsPath, NameTable& names) {
  const std::string labelsContent = readInput(labelsPath, "labels file");
  // The entries are views, so labelsContent stays in a local variable for as long as they are
  // used.
  const std::vector<std::string_view> labels = readLabels(labelsContent, displayName(labelsPath));
  // A separate table keeps the id tokens out of names, where they would enlarge the universe and
  // could coincide with real names. The numbers in it are not the node ids: if token "7" has
  // number 0 here, named[0] receives the number that names gives to labels[7].
  NameTable ids;
  Cover cover = readCoverFile(path, "cover", ids);
  std::vector<int> named(static_cast<std::size_t>(ids.size()));
  for (int number = 0; number < ids.size(); ++number) {
    const std::string_view token = ids.name(number);
    int id = -1;
    const auto [stop, error] = std::from_chars(token.data(), token.data() + token.size(), id);
    // The whole token must be a number: for "12x" the parse stops at x, and "-1" parses but is
    // negative. The range test comes before labels[id] is read. A null data pointer marks an id
    // without a label, as distinct from an empty label.
    if (error != std::errc() || stop != token.data() + token.size() || id < 0 ||
        static_cast<std::size_t>(id) >= labels.size() || labels[id].data() == nullptr)
      throw InputError(displayName(path) + ": the node " + quotedExcerpt(token) + " is not a node id named in " +
                       displayName(labelsPath));
    named[static_cast<std::size_t>(number)] = names.intern(labels[id]);
  }
  // Two ids of one name (a labels file with a name twice) count once, in
  // file order as ever.
  std::vector<std::size_t> lastCommunityOf;
  // Translates each community in place. lastCommunityOf holds, by name number, the last community
  // that took the name, so it needs no clearing between communities; SIZE_MAX stands for none yet.
  // If nodes 0, 1, 2 have the names 5, 5, 9, the community becomes 5, 9 and kept ends at 2.
  for (std::size_t k = 0; k < cover.communities.size(); ++k) {
    std::vector<int>& community = cover.communities[k];
    std::size_t kept = 0;
    for (const int node : community) {
      const int name = named[static_cast<std::size_t>(node)];
      if (static_cast<std::size_t>(name) >= lastCommunityOf.size()) lastCommunityOf.resize(name + 1, SIZE_MAX);
      if (lastCommunityOf[static_cast<std::size_t>(name)] == k) continue;
      lastCommunityOf[static_cast<std::size_t>(name)] = k;
      // kept never runs ahead of the member being read, so writing here cannot overwrite one still
      // to come.
      community[kept++] = name;
    }
    community.resize(kept);
  }
  return cover;
}

// JSON has no notation for infinity or NaN, so these become null. Seventeen significant digits are
// enough to read the same double back.
void printJsonNumber(double value) {
  if (std::isfinite(value)) {
    std::printf("%.17g", value);
  } else {
    std::printf("null");
  }
}

}  // namespace

const Arguments::Options kCompareOptions = {.valued = {"--labels"}, .flags = {"--json", "--allow-disjoint"}};

int runCompare(const std::vector<std::string>& words) {
  const Arguments arguments(words, kCompareOptions);
  arguments.expectPositional(2, "FOUND and TRUTH");
  const std::string& foundPath = arguments.positional()[0];
  const std::string& truthPath = arguments.positional()[1];
  // Standard input can be read through only once, so it cannot supply both covers.
  if (foundPath == "-" && truthPath == "-") throw UsageError("only one input can be standard input");
  // Must be shared by both reads: the same name then gets the same number, which the counts and
  // the measures below rely on.
  NameTable names;
  const Cover found = arguments.value("--labels") ? readCoverInNames(foundPath, *arguments.value("--labels"), names)
                                                  : readCoverFile(foundPath, "cover", names);
  const Cover truth = readCoverFile(truthPath, "cover", names);
  for (const auto& [cover, path] : {std::pair{&found, &foundPath}, std::pair{&truth, &truthPath}})
    if (cover->communities.empty()) throw InputError(displayName(*path) + ": no communities found");
  // Every name in the table belongs to a community of at least one cover, so its size is the size
  // of the union.
  const int universe = names.size();
  const int foundNodes = coveredNodeCount(found, universe);
  const int truthNodes = coveredNodeCount(truth, universe);
  // The intersection follows from the union: 10 found and 8 truth nodes in a universe of 12 share
  // 10 + 8 - 12 = 6. The test below compares twice this number with the smaller cover: with 8
  // nodes there, 3 shared are refused (6 < 8) and 4 are accepted.
  const int sharedNodes = foundNodes + truthNodes - universe;
  // Scores of covers over different nodes mean nothing, and look like a
  // poor match rather than a mistake.
  if (!arguments.has("--allow-disjoint") && 2 * sharedNodes < std::min(foundNodes, truthNodes)) {
    throw InputError(displayName(foundPath) + " and " + displayName(truthPath) +
                     (sharedNodes == 0
                          ? std::string(" share no node")
                          : " share only " + std::to_string(sharedNodes) + " of their " + std::to_string(foundNodes) +
                                " and " + std::to_string(truthNodes) + " nodes") +
                     ": is one in names and the other in ids? (label and ids convert; --allow-disjoint scores "
                     "them anyway)");
  }
  const OverlappingNmi nmi = overlappingNmi(found, truth, universe);
  const double omega = omegaIndex(found, truth, universe);
  const BestMatchF1 f1 = bestMatchF1(found, truth, universe);

  // The object is printed piece by piece because each score goes through printJsonNumber; the
  // counts are integers and need no such care.
  if (arguments.has("--json")) {
    std::printf("{\"found\": {\"communities\": %zu, \"nodes\": %d}, ", found.communities.size(), foundNodes);
    std::printf("\"truth\": {\"communities\": %zu, \"nodes\": %d}, ", truth.communities.size(), truthNodes);
    std::printf("\"universe\": %d, \"shared_nodes\": %d, \"onmi_max\": ", universe, sharedNodes);
    printJsonNumber(nmi.max);
    std::printf(", \"onmi_lfk\": ");
    printJsonNumber(nmi.lfk);
    std::printf(", \"omega\": ");
    printJsonNumber(omega);
    std::printf(", \"f1\": ");
    printJsonNumber(f1.mean);
    std::printf(", \"f1_found_to_truth\": ");
    printJsonNumber(f1.xToY);
    std::printf(", \"f1_truth_to_found\": ");
    printJsonNumber(f1.yToX);
    std::printf("}\n");
  } else {
    std::printf("%-14s found %d, truth %d; %d in either (the universe), %d in both\n", "nodes", foundNodes, truthNodes,
                universe, sharedNodes);
    std::printf("%-14s found %zu, truth %zu\n", "communities", found.communities.size(), truth.communities.size());
    std::printf("%-14s %.6f\n", "ONMI (max)", nmi.max);
    std::printf("%-14s %.6f\n", "ONMI (LFK)", nmi.lfk);
    std::printf("%-14s %.6f\n", "Omega index", omega);
    std::printf("%-14s %.6f (found to truth %.6f, truth to found %.6f)\n", "F1", f1.mean, f1.xToY, f1.yToX);
  }
  // Output is buffered, so a failed write, such as on a full disk, may show only when it is
  // flushed. Checking here turns it into an error instead of a status of 0.
  if (std::fflush(stdout) != 0) throw InputError("cannot write standard output");
  return 0;
}

}  // namespace varnok::tools
