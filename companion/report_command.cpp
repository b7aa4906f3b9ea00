/*
 * Turns the report command's words into one HTML page: runReport fills a RunPage from the input
 * files, and reportPage renders it. The network is loaded first, then the labels, then the cover,
 * because the later readers resolve names through the labels and check their rows against the
 * cover's communities. Node shares and the agreement of the runs are accepted only after
 * readShares has filled page.shares. What the readers here reject is thrown as InputError, a wrong
 * combination of options as UsageError, and the output is written last, so neither gets as far as
 * writing.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "common/input_text.h"
#include "common/run_list.h"
#include "cover.h"
#include "covers/cover_measures.h"
#include "input_source.h"
#include "label.h"
#include "network_cover.h"
#include "output_files.h"
#include "report_page.h"
#include "text_lines.h"
#include "tool_error.h"

namespace varnok::tools {

const std::string_view kReportHelp =
    "usage: varnok-tools report NET COMMUNITIES -o OUT.html [--labels LABELS]\n"
    "                           [--truth TRUTH] [--history HISTORY] [--report REPORT]\n"
    "                           [--consensus TABLE [--node-shares NODES]\n"
    "                           [--runs-folder FOLDER]]\n"
    "\n"
    "Writes one HTML page about a run that works offline, from a file, with\n"
    "nothing fetched: the network drawn as draw lays it out (hover a node for its\n"
    "name and communities; click a community in the legend or the table to pick it\n"
    "out; wheel to zoom, drag to pan), a sortable table of the communities (size,\n"
    "internal edges, density, best-matching known community and its F1, members),\n"
    "charts of community sizes and memberships per node, and with a history the\n"
    "best and worst parent's fitness by generation. NET is in varnok's format and\n"
    "COMMUNITIES holds its node ids, as varnok's community file.\n"
    "\n"
    "  --labels LABELS    the .labels file of prepare: nodes by their names, and\n"
    "                     COMMUNITIES may then be in names too (as label writes them)\n"
    "  --truth TRUTH      known communities (node ids, or names with --labels): the\n"
    "                     scores of compare and each community's best match\n"
    "  --history HISTORY  what varnok --history wrote: the fitness chart, the seed\n"
    "                     and the parameters\n"
    "  --report REPORT    varnok's report file: generations, time, fitness, q value\n"
    "  --consensus TABLE  for a consensus cover (varnok --runs, varnok-tools\n"
    "                     consensus): its stability table, whose shares go into\n"
    "                     the tables and the legend, and fade the communities that\n"
    "                     few runs found\n"
    "  --node-shares NODES  with --consensus: its node table (varnok --runs writes\n"
    "                     NETWORK_consensus_nodes.tsv): each node's share of the\n"
    "                     runs in each of its communities, in the nodes' table\n"
    "  --runs-folder FOLDER  with --consensus: the folder of its runs (varnok --runs\n"
    "                     writes NETWORK_runs, a folder per seed): how much the runs\n"
    "                     agree, in the page's header, from the *_community.txt one\n"
    "                     folder down, of the runs its runs.txt lists (all, without)\n"
    "\n"
    "Above 500 nodes the page opens on a map of the communities (a disc each, a\n"
    "link where two share nodes); a disc opens its community in the drawing. Above\n"
    "5000 nodes the drawing shows the largest communities that fit, with the edges\n"
    "among them; the tables show 50 rows a page. The fitness chart keeps about\n"
    "2 000 generations spread evenly and, of those where the best changed, the\n"
    "first and last in each of 1 000 spans of its (log) generation axis. Pages\n"
    "measured: the karate club, football and polbooks with a history of 1 000\n"
    "generations about 115 kB each, 1 224 nodes and 16 715 edges (polblogs' size)\n"
    "317 kB, 10^5 nodes and 4 x 10^5 edges 1.2 MB (5 000 nodes drawn); a history\n"
    "of 10^6 generations adds under 400 kB, even with a new best at every one.\n";

namespace {

// A consensus table's shares, one per community of the cover, checked
// against the cover: a row per community, in its order, of its size.
void readShares(const std::string& path, RunPage& page) {
  const std::string text = readInput(path, "consensus table");
  TextLines lines(text);
  bool header = true;
  for (std::string_view view; lines.next(view);) {
    if (view.empty()) continue;
    const std::string line(view);
    if (header) {
      // A prefix test: the tab after "share" demands that further columns follow, but their names
      // are not checked.
      if (line.rfind("community\tnodes\truns\tshare\t", 0) != 0)
        throw InputError(displayName(path) +
                         ": not a consensus table (its header starts community, nodes, runs, share)");
      header = false;
      continue;
    }
    // Four fields and the last one are stored; the three between are matched with %*f, which
    // sscanf does not count, so a full row returns 5. Communities are numbered from 0 without
    // gaps: the number must equal the count of shares stored so far, so a skipped, repeated or
    // reordered row is refused.
    int community = -1;
    int nodes = 0;
    int runs = 0;
    double share = 0.0;
    int large = 0;
    // A share is of the runs: above 0 and at most 1 (never nan, which every
    // comparison lets through, nor so small that the runs it implies overflow).
    if (std::sscanf(line.c_str(), "%d\t%d\t%d\t%lf\t%*f\t%*f\t%*f\t%d", &community, &nodes, &runs, &share, &large) !=
            5 ||
        !(share > 0.0 && share <= 1.0) || runs < 1 || !(runs / share < 1e9) ||
        community != static_cast<int>(page.shares.size()))
      throw InputError(displayName(path) + ":" + std::to_string(lines.number()) +
                       ": not a row of a consensus table in its order");
    // The row has passed the format check by now, but with a share stored for every community it
    // is not compared with the cover, and nothing after it is read.
    if (page.shares.size() >= page.communities.size()) break;  // the groups not kept (--all)
    if (static_cast<std::size_t>(nodes) != page.communities[page.shares.size()].size())
      throw InputError(displayName(path) + ": community " + std::to_string(community) + " has " +
                       std::to_string(nodes) + " nodes in the table but " +
                       std::to_string(page.communities[page.shares.size()].size()) +
                       " in the cover: the table is of another consensus");
    // The table gives no total, so it is worked out from each row: found in 3 runs with a share of
    // 0.333, 3 / 0.333 is 9.009, which rounds to 9 runs. Rounding absorbs the digits lost in the
    // printed share, and the largest result over the rows is kept.
    page.consensusRuns = std::max(page.consensusRuns, static_cast<int>(std::lround(runs / share)));
    page.consensusHasLarge = page.consensusHasLarge || large != 0;
    page.shares.push_back(share);
  }
  // Only a table that is too short gets here with a difference, since the loop stops once every
  // community has its share.
  if (page.shares.size() != page.communities.size())
    throw InputError(displayName(path) + ": " + std::to_string(page.shares.size()) + " rows for " +
                     std::to_string(page.communities.size()) + " communities: the table is of another consensus");
}

// Known communities in node ids, or in names that the labels give ids.
std::vector<std::vector<int>> readTruth(const std::string& path, const Network& network,
                                        const std::vector<std::string_view>& labels, const std::string& networkPath) {
  if (labels.empty()) return readCoverOfNetwork(path, network.nodeCount(), networkPath);
  // The cover read here holds the table's numbers, not node ids. Each distinct name is therefore
  // resolved once into idOf, and the communities are then translated by index.
  NameTable names;
  const Cover cover = readCoverFile(path, "truth file", names);
  const IdsByName ids = idsByName(labels);
  std::vector<int> idOf(static_cast<std::size_t>(names.size()));
  for (int number = 0; number < names.size(); ++number) {
    const std::string_view name = names.name(number);
    const int id = nodeNamed(name, ids, network.nodeCount());
    if (id < 0)
      throw InputError(displayName(path) + ": " + quotedExcerpt(name) +
                       " is neither a name of the labels nor a node id");
    idOf[static_cast<std::size_t>(number)] = id;
  }
  std::vector<std::vector<int>> communities;
  for (const auto& community : cover.communities) {
    // From here to the end of the loop body `ids` is the community being built and hides the name
    // lookup of the same name above.
    auto& ids = communities.emplace_back();
    for (const int number : community) ids.push_back(idOf[static_cast<std::size_t>(number)]);
    // Two different names can stand for one node, for instance its label in one place and its id
    // in another, so the translated list may hold an id twice. Sorting brings such repeats
    // together for unique, and leaves the members ascending.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  }
  return communities;
}

// A consensus's node table (node, community, share; "-" for a node in no
// kept community), checked against the cover: every row names a node of one
// of its communities, by id or by the labels' name.
void readNodeShares(const std::string& path, RunPage& page) {
  const std::string text = readInput(path, "node table");
  const IdsByName ids = idsByName(page.labels);
  const int nodeCount = page.network->nodeCount();
  // Each node's communities, to check the rows against: as large as the cover.
  std::vector<std::vector<int>> communitiesOf(static_cast<std::size_t>(nodeCount));
  // Communities are visited in ascending k, so each node's list comes out sorted, which the binary
  // search in isMember relies on.
  for (std::size_t k = 0; k < page.communities.size(); ++k)
    for (const int v : page.communities[k]) communitiesOf[static_cast<std::size_t>(v)].push_back(static_cast<int>(k));
  const auto isMember = [&](int v, int k) {
    const std::vector<int>& of = communitiesOf[static_cast<std::size_t>(v)];
    return std::binary_search(of.begin(), of.end(), k);
  };
  // One entry per node, even for nodes that get no row: the page takes an empty memberShares to
  // mean that no node table was given, and otherwise indexes it by node id.
  page.memberShares.assign(static_cast<std::size_t>(nodeCount), {});
  TextLines lines(text);
  bool header = true;
  for (std::string_view line; lines.next(line);) {
    if (line.empty()) continue;
    // A lambda, so that the position is put together only when a row is refused, with the line
    // number of that moment.
    const auto where = [&] { return displayName(path) + ":" + std::to_string(lines.number()); };
    if (header) {
      if (line != "node\tcommunity\tshare")
        throw InputError(where() + ": not a consensus's node table (its header is node, community, share)");
      header = false;
      continue;
    }
    const std::size_t first = line.find('\t');
    // A missing first tab is carried over into `second`, so the one test below covers both. A
    // third tab would stay inside the share field, where the number no longer reaches the field's
    // end and the row is refused.
    const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos) throw InputError(where() + ": not a row of node, community and share");
    const std::string_view node = line.substr(0, first);
    const std::string_view community = line.substr(first + 1, second - first - 1);
    // Skipped before the numbers are parsed, so neither the share nor the node name of such a row
    // is checked.
    if (community == "-") continue;  // in no kept community
    const std::string_view shareField = line.substr(second + 1);
    int k = -1;
    double share = 0.0;
    const auto [kStop, kError] = std::from_chars(community.data(), community.data() + community.size(), k);
    const auto [shareStop, shareError] =
        std::from_chars(shareField.data(), shareField.data() + shareField.size(), share);
    // from_chars stops at the first character it cannot use, so both stops must be the field's
    // end: "3x" would otherwise pass as community 3. The share's range is written as a negated
    // condition so that nan, which from_chars accepts, is refused too.
    if (kError != std::errc() || kStop != community.data() + community.size() || shareError != std::errc() ||
        shareStop != shareField.data() + shareField.size() || !(share > 0.0 && share <= 1.0))
      throw InputError(where() + ": not a row of node, community and share");
    const int v = nodeNamed(node, ids, nodeCount);
    // The order of the tests matters: isMember indexes communitiesOf by v, so a name that resolves
    // to no node has to be ruled out first.
    if (v < 0 || k < 0 || static_cast<std::size_t>(k) >= page.communities.size() || !isMember(v, k))
      throw InputError(where() + ": node " + quotedExcerpt(node) + " is not in community " + std::string(community) +
                       " of the cover: the table is of another consensus");
    // Stored with its community number because the rows may come in any order; the page looks a
    // share up by k and writes null for a membership that has no row.
    page.memberShares[static_cast<std::size_t>(v)].emplace_back(k, share);
  }
}

// The community files one folder down: of the runs its run list names (as
// varnok --runs writes it), or of every folder when it has none. A folder
// that no run of the list wrote (an earlier, larger --runs left it) is left
// out, and said so.
std::vector<std::filesystem::path> runCommunityFiles(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  const auto addFilesOf = [&](const std::filesystem::path& run) {
    // With an error code the iterator of a folder that cannot be opened is simply at its end, so
    // that run adds no files instead of stopping the report.
    std::error_code error;
    for (const auto& file : std::filesystem::directory_iterator(run, error)) {
      const std::string name = file.path().filename().string();
      // The suffix is 14 characters long; asking for more than 14 requires something before it and
      // keeps the subtraction from wrapping.
      if (name.size() > 14 && name.compare(name.size() - 14, 14, "_community.txt") == 0) files.push_back(file.path());
    }
  };
  const std::filesystem::path listPath = std::filesystem::path(folder) / kRunListName;
  std::error_code error;
  std::vector<std::filesystem::path> runs;
  for (const auto& run : std::filesystem::directory_iterator(folder, error))
    if (run.is_directory()) runs.push_back(run.path());
  // Checked after the loop because a failed open yields an empty range: without this, an
  // unreadable folder would look like one without runs.
  if (error) throw InputError("cannot read the folder " + displayName(folder) + ": " + error.message());
  if (!std::filesystem::exists(listPath)) {
    for (const auto& run : runs) addFilesOf(run);
    return files;
  }
  const std::optional<RunList> list = parseRunList(readInput(listPath.string(), "run list"));
  if (!list)
    throw InputError(displayName(listPath.string()) +
                     ": not a run list (varnok --runs writes one: a comment line, then runs N seed S)");
  std::size_t listed = 0;
  for (const auto& run : runs) {
    const std::string name = run.filename().string();
    std::uint32_t seed = 0;
    // Parsing starts after the five characters of "seed-"; the min keeps the start within a
    // shorter name, which the prefix test below then turns down.
    const auto [stop, parseError] =
        std::from_chars(name.data() + std::min<std::size_t>(5, name.size()), name.data() + name.size(), seed);
    // The name must also be exactly what runFolderName gives for the parsed seed, so another
    // spelling of the same number is not counted as that run. The seed range is half open: with
    // first seed 5 and 3 runs, 5 to 7 pass and 8 fails, as 8 - 5 is not below 3. Testing seed >=
    // firstSeed first keeps the unsigned difference from wrapping.
    const bool ofTheList = name.rfind("seed-", 0) == 0 && parseError == std::errc() &&
                           stop == name.data() + name.size() && name == runFolderName(seed) &&
                           seed >= list->firstSeed && seed - list->firstSeed < static_cast<std::uint32_t>(list->runs);
    if (!ofTheList) continue;
    ++listed;
    addFilesOf(run);
  }
  if (listed < runs.size())
    std::fprintf(stderr,
                 "varnok-tools report: note: %s: %zu of its folders are of no run of its run list (seeds %u to %u) "
                 "and are left out\n",
                 displayName(folder).c_str(), runs.size() - listed, list->firstSeed,
                 list->firstSeed + static_cast<std::uint32_t>(list->runs - 1));
  return files;
}

// How much the runs of a consensus agree: the median ONMI of every pair of
// their community files, read as they are (ids or names alike).
void readRunsAgreement(const std::string& folder, RunPage& page) {
  std::vector<std::filesystem::path> files = runCommunityFiles(folder);
  if (files.size() < 2)
    throw InputError(
        displayName(folder) + " holds " +
        (files.size() == 1 ? std::string("one community file") : std::to_string(files.size()) + " community files") +
        " of runs (FOLDER/*/*_community.txt): their agreement needs two or more");
  // Directory iteration has no specified order; sorting makes the order of the covers, and the
  // numbering of names that follows from it, the same on every call.
  std::sort(files.begin(), files.end());
  // Shared by all the files, so that a name has the same number in every cover and the covers can
  // be compared. Its size is the number of nodes for the measure, so it is read only after the
  // last file.
  NameTable names;
  std::vector<Cover> covers;
  for (const auto& file : files) covers.push_back(readCoverFile(file.string(), "community file", names));
  page.runsAgreement = medianPairwiseNmi(covers, names.size());
  page.runsCompared = static_cast<int>(covers.size());
}

}  // namespace

const Arguments::Options kReportOptions = {.valued = {"-o", "--output", "--labels", "--truth", "--history", "--report",
                                                      "--consensus", "--node-shares", "--runs-folder"},
                                           .aliases = {{"-o", "--output"}}};

int runReport(const std::vector<std::string>& words) {
  const Arguments arguments(words, kReportOptions);
  arguments.expectPositional(2, "NET and COMMUNITIES");
  const std::string output = arguments.required("--output");
  const std::string& networkPath = arguments.positional()[0];
  const std::string& communitiesPath = arguments.positional()[1];
  // Standard input can be read only once, so it cannot supply both files.
  if (networkPath == "-" && communitiesPath == "-") throw UsageError("only one input can be standard input");
  if (output.size() >= 4 && output.compare(output.size() - 4, 4, ".svg") == 0)
    throw UsageError("the page is HTML: name it .html (draw writes SVG pictures)");
  Network network;
  loadNetworkFile(networkPath, network);
  RunPage page;
  page.title = networkPath == "-" ? "standard input" : networkPath;  // the page escapes what it shows
  // Keeps what follows the last separator of either kind, so "data/karate.txt" is titled
  // "karate.txt".
  const std::size_t slash = page.title.find_last_of("/\\");
  if (slash != std::string::npos) page.title = page.title.substr(slash + 1);
  page.network = &network;
  // Declared outside the block below because page.labels holds string_views: the text has to live
  // until reportPage has run. The same goes for `network`, which the page refers to by pointer.
  std::string labelsContent;
  if (const auto labelsPath = arguments.value("--labels")) {
    labelsContent = readInput(*labelsPath, "labels file");
    page.labels = readLabels(labelsContent, displayName(*labelsPath));
  }
  page.communities = readCoverOfNetwork(communitiesPath, network.nodeCount(), networkPath, page.labels);
  if (const auto truthPath = arguments.value("--truth"))
    page.truth = readTruth(*truthPath, network, page.labels, networkPath);
  if (const auto historyPath = arguments.value("--history")) page.historyText = readInput(*historyPath, "history file");
  if (const auto reportPath = arguments.value("--report")) page.reportText = readInput(*reportPath, "report file");
  if (const auto tablePath = arguments.value("--consensus")) readShares(*tablePath, page);
  if (const auto nodesPath = arguments.value("--node-shares")) {
    // page.shares is filled only by readShares, so an empty one here stands for a missing
    // --consensus; that option therefore has to be handled before this one.
    if (page.shares.empty()) throw UsageError("--node-shares goes with --consensus TABLE");
    readNodeShares(*nodesPath, page);
  }
  if (const auto runsFolder = arguments.value("--runs-folder")) {
    if (page.shares.empty()) throw UsageError("--runs-folder goes with --consensus TABLE");
    readRunsAgreement(*runsFolder, page);
  }
  writeOutputFiles({{output, reportPage(page)}});
  return 0;
}

}  // namespace varnok::tools
