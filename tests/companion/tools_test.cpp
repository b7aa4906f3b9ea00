#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../test_support.h"
#include "common/input_text.h"
#include "common/run_list.h"
#include "palette.h"

namespace varnok::tools {
namespace {

using testing::readFile;
using testing::runProgram;
using testing::TempDir;

testing::ProcessResult tools(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                             const std::string& setUp = "") {
  return runProgram(VARNOK_TOOLS_EXECUTABLE, arguments, folder, "", setUp);
}

std::string fixturePath(const std::string& name) {
  return std::string(VARNOK_SOURCE_DIR) + "/tests/companion/fixtures/" + name;
}

std::vector<std::vector<std::string>> linesOfTabbedTokens(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    auto& tokens = lines.emplace_back();
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      tokens.push_back(line.substr(start, tab - start));
    if (start < line.size()) tokens.push_back(line.substr(start));
  }
  return lines;
}

TEST(Tools, PrepareRunLabelGivesCommunitiesInTheOriginalNames) {
  const TempDir folder;
  // The karate club with every member given a name, in a CSV with a header.
  std::string csv = "from,to\n";
  std::istringstream karate(readFile(std::string(VARNOK_SOURCE_DIR) + "/examples/karate.txt"));
  for (int a, b; karate >> a >> b;) csv += "member " + std::to_string(a) + ",member " + std::to_string(b) + "\n";
  folder.write("club.csv", csv);
  folder.write("club.par", "0\n5\n0.8\n0.2\n10\n1\n");

  const auto prepared = tools({"prepare", "club.csv", "-o", "club.txt"}, folder.path());
  ASSERT_EQ(prepared.status, 0) << prepared.err;
  EXPECT_NE(prepared.err.find("header skipped"), std::string::npos);
  const auto run = runProgram(VARNOK_EXECUTABLE, {"club.txt", "club.par"}, folder.path(), ">/dev/null");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto labelled = tools({"label", "club.txt_community.txt", "club.txt.labels", "-o", "named.txt"}, folder.path());
  ASSERT_EQ(labelled.status, 0) << labelled.err;

  std::map<std::string, std::string> nameOf;
  for (const auto& line : linesOfTabbedTokens(readFile(folder.path() / "club.txt.labels"))) nameOf[line[0]] = line[1];
  const auto ids = linesOfTabbedTokens(readFile(folder.path() / "club.txt_community.txt"));
  const auto names = linesOfTabbedTokens(readFile(folder.path() / "named.txt"));
  ASSERT_EQ(names.size(), ids.size());
  ASSERT_FALSE(ids.empty());
  for (std::size_t line = 0; line < ids.size(); ++line) {
    ASSERT_EQ(names[line].size(), ids[line].size());
    for (std::size_t k = 0; k < ids[line].size(); ++k) {
      EXPECT_EQ(names[line][k], nameOf.at(ids[line][k]));
      EXPECT_EQ(names[line][k].rfind("member ", 0), 0u);
    }
  }
  // The named cover compares as equal to the numbered one it came from.
  const auto compared = tools({"compare", "named.txt", "named.txt", "--json"}, folder.path());
  EXPECT_EQ(compared.status, 0) << compared.err;
  EXPECT_NE(compared.out.find("\"onmi_max\": 1,"), std::string::npos) << compared.out;

  // Ids never need to meet: the cover in ids compares by the names the
  // labels give it, and the page takes the cover in names.
  const auto byLabels =
      tools({"compare", "club.txt_community.txt", "named.txt", "--json", "--labels", "club.txt.labels"}, folder.path());
  EXPECT_EQ(byLabels.status, 0) << byLabels.err;
  EXPECT_EQ(byLabels.out, compared.out);
  const auto page =
      tools({"report", "club.txt", "named.txt", "--labels", "club.txt.labels", "-o", "named.html"}, folder.path());
  ASSERT_EQ(page.status, 0) << page.err;
  const auto fromIds = tools(
      {"report", "club.txt", "club.txt_community.txt", "--labels", "club.txt.labels", "-o", "ids.html"}, folder.path());
  ASSERT_EQ(fromIds.status, 0) << fromIds.err;
  EXPECT_EQ(readFile(folder.path() / "named.html"), readFile(folder.path() / "ids.html"));
}

// With labels, a cover is read in ids or in names, whichever it is; one that
// reads both ways with other nodes (integer names that are not their ids)
// is refused rather than read one way at random.
TEST(Tools, CoversInIdsOrNamesAreReadWhicheverTheyAre) {
  const TempDir folder;
  folder.write("net.txt", "0\t1\n1\t2\n2\t3\n");
  folder.write("shifted.labels", "0\t1\n1\t2\n2\t3\n3\t4\n");
  folder.write("same.labels", "0\t0\n1\t1\n2\t2\n3\t3\n");
  folder.write("ids.txt", "1\t2\t3\n");
  folder.write("names.txt", "4\t3\t2\n");
  struct Case {
    const char* cover;
    const char* labels;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"ids.txt", "same.labels", 0, ""},       // both readings agree
      {"names.txt", "shifted.labels", 0, ""},  // "4" is no id: names
      {"ids.txt", "shifted.labels", 1, "every entry is both a node id and a node name of the labels"},
      {"names.txt", "same.labels", 1, "the node '4' is not a node id of net.txt (0 to 3) nor a name of the labels"},
  };
  for (const Case& c : cases) {
    const auto result = tools({"report", "net.txt", c.cover, "--labels", c.labels, "-o", "page.html"}, folder.path());
    EXPECT_EQ(result.status, c.status) << c.cover << " " << c.labels << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

TEST(Tools, GzipFromStandardInputGivesTheSameFiles) {
  const TempDir folder;
  const std::string packed = (folder.path() / "net.txt.gz").string();
  const std::string plain = readFile(fixturePath("collection-style.txt"));
  gzFile file = gzopen(packed.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  gzwrite(file, plain.data(), static_cast<unsigned>(plain.size()));
  gzclose(file);
  ASSERT_EQ(tools({"prepare", fixturePath("collection-style.txt"), "-o", "plain.txt"}, folder.path()).status, 0);
  const std::string command = "cd '" + folder.path().string() +
                              "' && '" VARNOK_TOOLS_EXECUTABLE "' prepare - -o piped.txt <net.txt.gz 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(readFile(folder.path() / "piped.txt"), readFile(folder.path() / "plain.txt"));
  EXPECT_EQ(readFile(folder.path() / "piped.txt.labels"), readFile(folder.path() / "plain.txt.labels"));
}

TEST(Tools, StatusAndMessagesForBadUsageAndBadInput) {
  const TempDir folder;
  folder.write("short.txt", "1 2\n3\n");
  folder.write("cover.txt", "0 1 2\n");
  folder.write("labels.txt", "0\ta\n1\tb\n");
  folder.write("named.txt", "a b\nc\n");
  folder.write("net.txt", "0\t1\n1\t2\n");
  folder.write("pair.txt", "0 1\n");
  folder.write("nodes.tsv", "node\tcommunity\tshare\n0\t0\t1.0000\n2\t0\t0.5000\n");
  std::filesystem::create_directories(folder.path() / "runs" / "seed-1");
  folder.write("runs/seed-1/net.txt_community.txt", "0 1\n");
  folder.write("table.tsv",
               "community\tnodes\truns\tshare\tmin_member_share\tmedian_member_share\tsize_share\tlarge\tmembers\n"
               "0\t2\t4\t1.0000\t1.0000\t1.0000\t0.6667\t0\t0 1\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;  // on standard error
  };
  const Case cases[] = {
      {{}, 2, "usage: varnok-tools"},
      {{"frobnicate"}, 2, "no subcommand 'frobnicate'"},
      {{"prepare", "short.txt"}, 2, "varnok-tools prepare: missing --output OUT"},
      {{"prepare", "short.txt", "-o", "x", "--colour"}, 2, "unknown option '--colour'"},
      {{"prepare", "short.txt", "-o", "x", "--delimiter", "pipe"}, 2, "--delimiter takes tab"},
      {{"prepare", "short.txt", "-o", "x"}, 1, "varnok-tools prepare: short.txt:2: expected two node names"},
      {{"prepare", "absent.txt", "-o", "x"}, 1, "cannot read edge list absent.txt: No such file or directory"},
      {{"label", "cover.txt", "labels.txt", "-o", "y"}, 1, "cover.txt:1: the node id 2 has no name in labels.txt"},
      {{"compare", "cover.txt"}, 2, "missing FOUND and TRUTH"},
      // Names against ids: refused rather than scored near 0.
      {{"compare", "cover.txt", "named.txt"},
       1,
       "cover.txt and named.txt share no node: is one in names and the other"},
      {{"compare", "cover.txt", "named.txt", "--json", "--allow-disjoint"}, 0, ""},
      {{"ids", "named.txt", "labels.txt", "-o", "z"}, 1, "named.txt:2: the name 'c' has no id in labels.txt"},
      {{"summary", "cover.txt", "--network", "short.txt"}, 1, "short.txt:1:"},
      // A consensus table must be that of the cover it comes with.
      {{"report", "net.txt", "cover.txt", "--consensus", "table.tsv", "-o", "p.html"},
       1,
       "table.tsv: community 0 has 2 nodes in the table but 3 in the cover"},
      {{"report", "net.txt", "cover.txt", "--consensus", "cover.txt", "-o", "p.html"}, 1, "not a consensus table"},
      // A node table must be the consensus's: node 2 is in no community of the cover.
      {{"report", "net.txt", "pair.txt", "--consensus", "table.tsv", "--node-shares", "nodes.tsv", "-o", "p.html"},
       1,
       "nodes.tsv:3: node '2' is not in community 0 of the cover: the table is of another consensus"},
      {{"report", "net.txt", "pair.txt", "--consensus", "table.tsv", "--node-shares", "table.tsv", "-o", "p.html"},
       1,
       "not a consensus's node table"},
      // The runs' agreement needs the consensus, and two runs or more.
      {{"report", "net.txt", "pair.txt", "--runs-folder", "runs", "-o", "p.html"},
       2,
       "--runs-folder goes with --consensus TABLE"},
      {{"report", "net.txt", "pair.txt", "--consensus", "table.tsv", "--runs-folder", "runs", "-o", "p.html"},
       1,
       "runs holds one community file of runs"},
  };
  for (const Case& c : cases) {
    const auto result = tools(c.arguments, folder.path());
    SCOPED_TRACE(result.err);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.err.find(c.message), std::string::npos);
  }
  // Nothing was written for the failed runs.
  EXPECT_EQ(testing::filesIn(folder.path()),
            (std::vector<std::string>{"cover.txt", "labels.txt", "named.txt", "net.txt", "nodes.tsv", "pair.txt",
                                      "runs", "short.txt", "table.tsv"}));

  // A first line that may name columns but was not recognised is read as an
  // edge, with a warning that says how to skip it.
  folder.write("odd-header.csv", "member,other\nann,bob\nbob,cy\n");
  const auto warned = tools({"prepare", "odd-header.csv", "-o", "odd.txt"}, folder.path());
  EXPECT_EQ(warned.status, 0);
  EXPECT_NE(warned.err.find("warning: odd-header.csv:1: 'member,other' was read as an edge"), std::string::npos)
      << warned.err;
  // The summary says which delimiter split the columns, and why.
  folder.write("coauthors.txt", "DOE,_J ROE,_R\nROE,_R POE,_E\n");
  const auto split = tools({"prepare", "coauthors.txt", "-o", "co.txt"}, folder.path());
  EXPECT_NE(split.err.find("  columns split by     white space (commas split the first lines unlike: they are part "
                           "of the names)\n"),
            std::string::npos)
      << split.err;
  // ids turns names back into the ids they came from.
  folder.write("both.txt", "b\ta\tb\n# a comment\n\na\n");
  const auto numbered = tools({"ids", "both.txt", "labels.txt", "-o", "-"}, folder.path());
  EXPECT_EQ(numbered.status, 0) << numbered.err;
  EXPECT_EQ(numbered.out, "1\t0\t\n0\t\n");
  for (const char* subcommand : {"prepare", "label", "ids", "compare", "summary", "draw", "report"}) {
    const auto help = tools({subcommand, "--help"}, folder.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: varnok-tools ") + subcommand, 0), 0u) << help.out;
  }
}

// A consensus table's share is a share of runs, in (0, 1]: anything else
// (nan once made a page that threw at every hover) is refused.
TEST(Tools, ConsensusTableSharesAreSharesOfRuns) {
  const TempDir folder;
  folder.write("net.txt", "0\t1\n1\t2\n");
  folder.write("pair.txt", "0 1\n");
  const struct {
    const char* runs;
    const char* share;
    int status;
  } cases[] = {{"4", "1.0000", 0}, {"1", "0.2500", 0}, {"4", "nan", 1},    {"4", "-nan", 1},   {"4", "inf", 1},
               {"4", "0", 1},      {"4", "-0.5", 1},   {"4", "1.0001", 1}, {"4", "1e-300", 1}, {"0", "0.5", 1}};
  for (const auto& c : cases) {
    folder.write("table.tsv", std::string("community\tnodes\truns\tshare\tmin_member_share\tmedian_member_share\t"
                                          "size_share\tlarge\tmembers\n0\t2\t") +
                                  c.runs + "\t" + c.share + "\t1.0000\t1.0000\t0.6667\t0\t0 1\n");
    const auto result =
        tools({"report", "net.txt", "pair.txt", "--consensus", "table.tsv", "-o", "p.html"}, folder.path());
    EXPECT_EQ(result.status, c.status) << c.runs << " runs, share " << c.share << ": " << result.err;
    if (c.status != 0) {
      EXPECT_NE(result.err.find("table.tsv:2: not a row of a consensus table"), std::string::npos) << result.err;
    }
  }
}

// The runs' agreement counts the runs the folder's run list names: folders
// an earlier, larger --runs left are left out, and said so; without a list
// every folder counts, as before.
TEST(Tools, RunsFolderCountsTheRunsOfItsRunList) {
  const TempDir folder;
  folder.write("net.txt", "0\t1\n1\t2\n2\t3\n");
  folder.write("pair.txt", "0 1\n");
  folder.write("table.tsv",
               "community\tnodes\truns\tshare\tmin_member_share\tmedian_member_share\tsize_share\tlarge\tmembers\n"
               "0\t2\t2\t1.0000\t1.0000\t1.0000\t0.5000\t0\t0 1\n");
  for (const int seed : {5, 6, 7, 8}) {
    std::filesystem::create_directories(folder.path() / "runs" / ("seed-" + std::to_string(seed)));
    folder.write("runs/seed-" + std::to_string(seed) + "/net.txt_community.txt", seed < 7 ? "0 1\n" : "2 3\n");
  }
  const std::string head = runListText({1, 0}).substr(0, runListText({1, 0}).find('\n') + 1);
  const struct {
    const char* list;  // nullptr: none
    int status;
    const char* compared;  // in the page, or the message
  } cases[] = {
      {nullptr, 0, "\"compared\":4"},
      {"runs 2 seed 5\n", 0, "\"compared\":2"},
      {"runs 4 seed 5\n", 0, "\"compared\":4"},
      {"runs 1 seed 6\n", 1, "runs holds one community file of runs"},
      {"runs x seed 5\n", 1, "runs.txt: not a run list"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(folder.path() / "runs" / kRunListName);
    if (c.list != nullptr) folder.write(std::string("runs/") + kRunListName, head + c.list);
    const auto result =
        tools({"report", "net.txt", "pair.txt", "--consensus", "table.tsv", "--runs-folder", "runs", "-o", "p.html"},
              folder.path());
    ASSERT_EQ(result.status, c.status) << result.err;
    if (c.status == 0) {
      EXPECT_NE(readFile(folder.path() / "p.html").find(c.compared), std::string::npos) << c.compared;
    } else {
      EXPECT_NE(result.err.find(c.compared), std::string::npos) << result.err;
    }
  }
  folder.write(std::string("runs/") + kRunListName, head + "runs 2 seed 5\n");
  const auto noted =
      tools({"report", "net.txt", "pair.txt", "--consensus", "table.tsv", "--runs-folder", "runs", "-o", "p.html"},
            folder.path());
  EXPECT_NE(noted.err.find("runs: 2 of its folders are of no run of its run list (seeds 5 to 6) and are left out"),
            std::string::npos)
      << noted.err;
}

// The fitness chart is bounded whatever the history: a best that changes at
// every generation is thinned to a bounded number of rows (a history of 10^6
// such generations once gave an 81 MB page), a short history stays whole,
// and a change kept comes with the row before it, so that its step is square.
TEST(Tools, PageChartsABoundedHistory) {
  const TempDir folder;
  folder.write("net.txt", "0\t1\n1\t2\n");
  folder.write("pair.txt", "0 1\n");
  const struct {
    int generations;
    bool bestChangesEachTime;
    std::size_t fewest, most;  // rows charted
  } cases[] = {{100, true, 101, 101}, {200000, true, 1000, 6004}, {200000, false, 1900, 2002}};
  for (const auto& c : cases) {
    std::string history = "# varnok 1 seed 1 parameters 0 5 0.8 0.2 8 1\ngeneration,best_fitness\n";
    for (int g = 0; g <= c.generations; ++g) {
      const double best = c.bestChangesEachTime ? g * 1e-6 : 0.5;
      history.append(std::to_string(g)).append(",").append(std::to_string(best)).append(",0.1,0.2,");
      history.append(std::to_string(g * 8)).append(",").append(std::to_string(g)).append("\n");
    }
    folder.write("history.csv", history);
    const auto result =
        tools({"report", "net.txt", "pair.txt", "--history", "history.csv", "-o", "p.html"}, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string page = readFile(folder.path() / "p.html");
    const std::size_t from = page.find("\"history\":[[");
    ASSERT_NE(from, std::string::npos);
    const std::string charted = page.substr(from, page.find("]]", from) - from);
    std::size_t rows = 1;
    for (std::size_t at = charted.find("],["); at != std::string::npos; at = charted.find("],[", at + 1)) ++rows;
    EXPECT_GE(rows, c.fewest) << c.generations;
    EXPECT_LE(rows, c.most) << c.generations;
    EXPECT_LT(page.size(), 600000u) << c.generations;
    if (c.bestChangesEachTime && c.generations > 1000) {
      // The last change and the row before it: the step at the end is drawn square.
      const std::string last = std::to_string(c.generations);
      const std::string before = std::to_string(c.generations - 1);
      EXPECT_NE(charted.find("[" + before + ","), std::string::npos);
      EXPECT_NE(charted.find("[" + last + ","), std::string::npos);
    }
  }
}

// A file name holding a line feed or an escape sequence reaches the terminal
// as \xNN, whatever message names it.
TEST(Tools, FileNamesInMessagesCannotSteerTheTerminal) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows names cannot hold these bytes";
#else
  const TempDir folder;
  const std::string odd = "a\n\x1b[2Jb";
  const std::string shown = "a\\x0a\\x1b[2Jb";
  folder.write(odd + ".txt", "1 2\n3\n");
  folder.write(odd + ".cover", "\n");
  folder.write("cover.txt", "0 7\n");
  folder.write("net.txt", "0\t1\n");
  folder.write(odd + ".net", "0\t1\n");
  folder.write("fits.txt", "0 1\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"prepare", odd + ".txt", "-o", "x"}, shown + ".txt:2: expected two node names"},
      {{"compare", odd + ".cover", "cover.txt"}, shown + ".cover: no communities found"},
      {{"summary", "cover.txt", "--network", odd + ".txt"}, shown + ".txt:1:"},
      {{"draw", odd + ".absent", "cover.txt", "-o", "d.svg"}, shown + ".absent"},
      {{"draw", odd + ".net", "cover.txt", "-o", "d.svg"}, "is not a node id of " + shown + ".net"},
      {{"report", "net.txt", "fits.txt", "-o", odd + "/p.html"}, "cannot write " + shown + "/p.html"},
      {{odd}, "no subcommand '" + shown + "'"},
      {{"compare", "cover.txt", "cover.txt", odd}, "unexpected argument '" + shown + "'"},
  };
  for (const Case& c : cases) {
    const auto result = tools(c.arguments, folder.path());
    EXPECT_NE(result.status, 0) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << c.message;
    // One line a message, never one cut by the name.
    EXPECT_EQ(result.err.find("a\n"), std::string::npos) << c.message;
  }
#endif
}

// The consensus command: the cover, its table and the nodes' shares; the
// same bytes whatever the order of the covers; refusals.
TEST(Tools, ConsensusOfRunsGivesTheSameBytesInAnyOrder) {
  const TempDir folder;
  folder.write("a.txt", "0\t1\t2\t3\t4\t\n6\t7\t8\t9\t\n");
  folder.write("b.txt", "0\t1\t2\t3\t4\t5\t\n5\t6\t\n");
  folder.write("c.txt", "4\t3\t2\t1\t0\t\n9\t8\t7\t6\t\n");
  folder.write("names.txt", "a b c d e\nf g h\n");
  const auto run =
      tools({"consensus", "a.txt", "b.txt", "c.txt", "-o", "out.txt", "--table", "t.tsv", "--nodes", "n.tsv", "--all"},
            folder.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(folder.path() / "out.txt"), "0\t1\t2\t3\t4\t\n6\t7\t8\t9\t\n");
  EXPECT_EQ(readFile(folder.path() / "t.tsv"),
            "community\tnodes\truns\tshare\tmin_member_share\tmedian_member_share\tsize_share\tlarge\tkept\tmembers\n"
            "0\t5\t3\t1.0000\t1.0000\t1.0000\t0.5000\t0\t1\t0 1 2 3 4\n"
            "1\t4\t2\t0.6667\t0.6667\t0.6667\t0.4000\t0\t1\t6 7 8 9\n"
            "2\t2\t1\t0.3333\t0.3333\t0.3333\t0.2000\t0\t0\t5 6\n");
  const std::string nodes = readFile(folder.path() / "n.tsv");
  EXPECT_NE(nodes.find("6\t1\t0.6667\n"), std::string::npos) << nodes;
  EXPECT_NE(nodes.find("5\t-\t0.0000\n"), std::string::npos) << nodes;
  for (const std::vector<std::string>& order :
       std::vector<std::vector<std::string>>{{"c.txt", "a.txt", "b.txt"}, {"b.txt", "c.txt", "a.txt"}}) {
    std::vector<std::string> words{"consensus"};
    words.insert(words.end(), order.begin(), order.end());
    const auto again = tools(words, folder.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, readFile(folder.path() / "out.txt"));
  }
  const struct {
    std::vector<std::string> words;
    int status;
    const char* message;
  } refusals[] = {
      {{"consensus", "a.txt"}, 2, "consensus needs two covers or more"},
      {{"consensus", "a.txt", "names.txt"}, 1, "a.txt shares only 0 of its 9 nodes with the other covers"},
      {{"consensus", "a.txt", "b.txt", "--jaccard", "0"}, 2, "--jaccard takes a number above 0 and at most 1"},
  };
  for (const auto& refusal : refusals) {
    const auto result = tools(refusal.words, folder.path());
    EXPECT_EQ(result.status, refusal.status) << result.err;
    EXPECT_NE(result.err.find(refusal.message), std::string::npos) << result.err;
  }
  // Most runs made the same block of nearly everything: said so.
  folder.write("x.txt", "0\t1\t2\t3\t4\t5\t6\t\n7\t8\t\n");
  folder.write("y.txt", "0\t1\t2\t3\t4\t5\t6\t7\t\n");
  const auto block = tools({"consensus", "x.txt", "y.txt"}, folder.path());
  EXPECT_EQ(block.status, 0);
  EXPECT_NE(block.err.find("more than half"), std::string::npos) << block.err;
  // Runs that split the same nodes each their own way: not to be trusted.
  folder.write("p.txt", "0\t1\t2\t\n3\t4\t5\t\n");
  folder.write("q.txt", "0\t3\t\n1\t4\t\n2\t5\t\n");
  const auto split = tools({"consensus", "p.txt", "q.txt"}, folder.path());
  EXPECT_EQ(split.status, 0);
  for (const char* said : {"warning: the runs agree at a median ONMI of only 0.000",
                           "warning: the consensus puts only 0 of the 6 nodes (0 %) in a community"})
    EXPECT_NE(split.err.find(said), std::string::npos) << split.err;
}

TEST(Tools, SummaryWithTheNetworkGivesThePartitionDensity) {
  const TempDir folder;
  // Triangle 0-1-2 and the pendant edge 2-3 (M = 4), covered by {0,1,2} and {2,3}:
  // the triangle adds 3 * (3 - 3 + 1) / ((3 - 2)(3 - 1)) = 1.5, the pair nothing;
  // density 2 * 1.5 / 4 = 0.75.
  folder.write("net.txt", "0\t1\n1\t2\n0\t2\n2\t3\n");
  folder.write("cover.txt", "0\t1\t2\t\n2\t3\t\n");
  const auto result = tools({"summary", "cover.txt", "--network", "net.txt"}, folder.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("communities          2\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("nodes covered        4 of 4 (100.0%)\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("in 2+ communities    1 (25.0% of those covered)\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("partition density    0.750000\n"), std::string::npos) << result.out;
  const auto json = tools({"summary", "cover.txt", "--network", "net.txt", "--json"}, folder.path());
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(
      json.out,
      "{\"communities\": 2, \"sizes\": {\"min\": 2, \"median\": 2.5, \"mean\": 2.5, \"max\": 3, \"bins\": [[2, 2, 1], "
      "[3, 4, 1]]}, \"nodes_covered\": 4, \"network_nodes\": 4, \"in_two_or_more\": 1, "
      "\"memberships_per_covered_node\": 1.25, \"partition_density\": 0.75}\n");
}

// Enough of XML to tell a well-formed document: nested elements with quoted
// attributes, text with entity references, comments and the declaration.
class XmlChecker {
 public:
  explicit XmlChecker(const std::string& text) : text_(text) {}
  // Returns an empty string when well formed, else what is wrong.
  std::string check() {
    std::vector<std::string> open;
    bool sawRoot = false;
    while (at_ < text_.size()) {
      if (text_[at_] != '<') {
        const std::size_t next = text_.find('<', at_);
        const std::string text = text_.substr(at_, next - at_);
        if (open.empty() && text.find_first_not_of(" \n\r\t") != std::string::npos) return "text outside the root";
        if (!entitiesValid(text)) return "bad entity in text";
        at_ = next == std::string::npos ? text_.size() : next;
        continue;
      }
      if (text_.compare(at_, 5, "<?xml") == 0) {
        at_ = text_.find("?>", at_);
        if (at_ == std::string::npos) return "unclosed declaration";
        at_ += 2;
        continue;
      }
      const std::size_t end = text_.find('>', at_);
      if (end == std::string::npos) return "unclosed tag";
      std::string tag = text_.substr(at_ + 1, end - at_ - 1);
      at_ = end + 1;
      if (tag[0] == '/') {
        if (open.empty() || open.back() != tag.substr(1)) return "mismatched </" + tag.substr(1) + ">";
        open.pop_back();
        continue;
      }
      const bool selfClosing = tag.back() == '/';
      if (selfClosing) tag.pop_back();
      const std::size_t nameEnd = tag.find_first_of(" \n\t");
      const std::string name = tag.substr(0, nameEnd);
      if (name.empty()) return "empty tag name";
      if (open.empty() && sawRoot) return "second root element";
      sawRoot = true;
      if (nameEnd != std::string::npos && !attributesValid(tag.substr(nameEnd)))
        return "bad attributes in <" + name + ">";
      if (!selfClosing) open.push_back(name);
    }
    return open.empty() ? (sawRoot ? "" : "no root") : "unclosed <" + open.back() + ">";
  }

 private:
  static bool entitiesValid(const std::string& text) {
    for (std::size_t i = text.find('&'); i != std::string::npos; i = text.find('&', i + 1)) {
      const std::size_t semicolon = text.find(';', i);
      if (semicolon == std::string::npos) return false;
      const std::string entity = text.substr(i + 1, semicolon - i - 1);
      static const std::set<std::string> known = {"amp", "lt", "gt", "quot", "apos"};
      if (!known.count(entity) && (entity.empty() || entity[0] != '#')) return false;
    }
    return text.find('<') == std::string::npos;
  }
  static bool attributesValid(const std::string& text) {
    std::set<std::string> seen;
    std::size_t at = 0;
    while (true) {
      at = text.find_first_not_of(" \n\t", at);
      if (at == std::string::npos) return true;
      const std::size_t equals = text.find('=', at);
      if (equals == std::string::npos || equals + 1 >= text.size() || text[equals + 1] != '"') return false;
      if (!seen.insert(text.substr(at, equals - at)).second) return false;
      const std::size_t close = text.find('"', equals + 2);
      if (close == std::string::npos || !entitiesValid(text.substr(equals + 2, close - equals - 2))) return false;
      at = close + 1;
    }
  }
  const std::string& text_;
  std::size_t at_ = 0;
};

std::size_t countOf(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(Tools, DrawingIsWellFormedSvgWithAShapePerNodeAndEdge) {
  const TempDir folder;
  std::filesystem::copy(std::string(VARNOK_SOURCE_DIR) + "/examples/karate.txt", folder.path() / "karate.txt");
  // A community file that the tool wrote in one of the golden runs.
  std::filesystem::copy(std::string(VARNOK_SOURCE_DIR) + "/tests/golden/karate-density.community",
                        folder.path() / "karate.txt_community.txt");
  // Markup and broken UTF-8 in a name: escaped, and replaced by U+FFFD.
  folder.write("karate.labels", "0\tMr <Hi> & co\n1\tbad\xff\xc3x\xed\xa0\x80\n");
  const auto drawn =
      tools({"draw", "karate.txt", "karate.txt_community.txt", "-o", "karate.svg", "--labels", "karate.labels"},
            folder.path());
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  const std::string svg = readFile(folder.path() / "karate.svg");
  EXPECT_EQ(XmlChecker(svg).check(), "");
  EXPECT_EQ(countOf(svg, "class=\"node\""), 34u);
  EXPECT_EQ(countOf(svg, "class=\"edge\""), 78u);
  EXPECT_NE(svg.find("Mr &lt;Hi&gt; &amp; co"), std::string::npos);
  EXPECT_EQ(validUtf8(svg), svg) << "the picture is not UTF-8 throughout";
  EXPECT_NE(svg.find("bad\xEF\xBF\xBD\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos);
  // Nodes in several communities are pies of several slices.
  EXPECT_GT(countOf(svg, "<path "), 0u);
  // The same input always gives the same picture.
  ASSERT_EQ(tools({"draw", "karate.txt", "karate.txt_community.txt", "-o", "again.svg", "--labels", "karate.labels"},
                  folder.path())
                .status,
            0);
  EXPECT_EQ(readFile(folder.path() / "again.svg"), svg);

  std::string path;
  for (int v = 0; v < 5001; ++v) path += std::to_string(v) + "\t" + std::to_string(v + 1) + "\n";
  folder.write("long.txt", path);
  folder.write("one.txt", "0\t1\n");
  const auto refused = tools({"draw", "long.txt", "one.txt", "-o", "long.svg"}, folder.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("5002 nodes; draw takes at most 5000"), std::string::npos) << refused.err;
  // A part of it fits: the limit is the part's.
  folder.write("some.txt", "10 11 12\n4999\n");
  const auto part = tools({"draw", "long.txt", "one.txt", "--nodes", "some.txt", "-o", "part.svg"}, folder.path());
  ASSERT_EQ(part.status, 0) << part.err;
  const std::string partSvg = readFile(folder.path() / "part.svg");
  EXPECT_EQ(countOf(partSvg, "class=\"node\""), 4u);
  EXPECT_EQ(countOf(partSvg, "class=\"edge\""), 2u);  // 10-11 and 11-12
}

TEST(Tools, DrawingChosenPartsWithNamesAndDistinctColours) {
  const TempDir folder;
  std::filesystem::copy(std::string(VARNOK_SOURCE_DIR) + "/examples/karate.txt", folder.path() / "karate.txt");
  std::filesystem::copy(std::string(VARNOK_SOURCE_DIR) + "/tests/golden/karate-density.community",
                        folder.path() / "found.txt");
  const auto communities = linesOfTabbedTokens(readFile(folder.path() / "found.txt"));
  ASSERT_GE(communities.size(), 3u);
  // A few nodes carry their names as text, not only in their titles.
  ASSERT_EQ(tools({"draw", "karate.txt", "found.txt", "-o", "all.svg"}, folder.path()).status, 0);
  const std::string all = readFile(folder.path() / "all.svg");
  EXPECT_EQ(countOf(all, "</text>\n") - countOf(all, "nodes</text>"), 34u + 3u);  // names, title, two notes
  // --top 2: the two largest communities in colour, the legend of two.
  ASSERT_EQ(tools({"draw", "karate.txt", "found.txt", "--top", "2", "-o", "top.svg"}, folder.path()).status, 0);
  const std::string top = readFile(folder.path() / "top.svg");
  EXPECT_EQ(countOf(top, "class=\"node\""), 34u);
  EXPECT_NE(top.find(">2 communities</text>"), std::string::npos);
  EXPECT_GT(countOf(top, "fill=\"#9a9a9a\""), 0u);
  // --community 1: it and the nodes next to it.
  std::set<int> near;
  std::map<int, std::set<int>> neighbours;
  std::istringstream karate(readFile(folder.path() / "karate.txt"));
  for (int a, b; karate >> a >> b;) {
    neighbours[a].insert(b);
    neighbours[b].insert(a);
  }
  for (const std::string& v : communities[0]) {
    near.insert(std::stoi(v));
    for (const int w : neighbours[std::stoi(v)]) near.insert(w);
  }
  ASSERT_EQ(tools({"draw", "karate.txt", "found.txt", "--community", "1", "-o", "one.svg"}, folder.path()).status, 0);
  EXPECT_EQ(countOf(readFile(folder.path() / "one.svg"), "class=\"node\""), near.size());
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } refused[] = {
      {{"draw", "karate.txt", "found.txt", "-o", "x.png"}, "draw writes SVG, not png"},
      {{"draw", "karate.txt", "found.txt", "--top", "0", "-o", "x.svg"}, "--top takes a number from 1 up"},
      {{"draw", "karate.txt", "found.txt", "--community", "99", "-o", "x.svg"}, "--community 99"},
      {{"draw", "karate.txt", "found.txt", "--top", "2", "--nodes", "f", "-o", "x.svg"}, "give one of them"},
  };
  for (const auto& c : refused) {
    const auto result = tools(c.arguments, folder.path());
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// Communities next to each other in a list get colours far apart, however
// many there are; the first 24 are all far apart.
TEST(Tools, PaletteKeepsNeighbouringCommunitiesApart) {
  const auto distance = [](std::size_t a, std::size_t b) {
    const auto x = communityRgb(a), y = communityRgb(b);
    double sum = 0;
    for (int c = 0; c < 3; ++c) sum += (x[c] - y[c]) * (x[c] - y[c]);
    return std::sqrt(sum);
  };
  for (std::size_t k = 0; k + 1 < 200; ++k) EXPECT_GT(distance(k, k + 1), 55.0) << k;
  for (std::size_t a = 0; a < kPickedColours; ++a)
    for (std::size_t b = a + 1; b < kPickedColours; ++b) EXPECT_GT(distance(a, b), 55.0) << a << " " << b;
  EXPECT_EQ(communityColour(0), "#1f77b4");
  EXPECT_EQ(communityColour(30).size(), 7u);
  // As people see them: CIE76 distance in CIELAB (D65) between every two
  // hand-picked colours.
  const auto lab = [](std::size_t k) {
    const auto rgb = communityRgb(k);
    double linear[3];
    for (int c = 0; c < 3; ++c) {
      const double v = rgb[c] / 255.0;
      linear[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    const double x = (0.4124 * linear[0] + 0.3576 * linear[1] + 0.1805 * linear[2]) / 0.95047;
    const double y = 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
    const double z = (0.0193 * linear[0] + 0.1192 * linear[1] + 0.9505 * linear[2]) / 1.08883;
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return std::array<double, 3>{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
  };
  for (std::size_t a = 0; a < kPickedColours; ++a)
    for (std::size_t b = a + 1; b < kPickedColours; ++b) {
      const auto p = lab(a), q = lab(b);
      EXPECT_GT(std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]), 20.0)
          << communityColour(a) << " " << communityColour(b);
    }
}

}  // namespace
}  // namespace varnok::tools

namespace varnok::tools {
namespace {

// The page's data, as the script reads it (the browser test looks at what it draws).
std::string pageData(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"run-data\">";
  const std::size_t start = page.find(open);
  if (start == std::string::npos) return "";
  return page.substr(start + open.size(), page.find("</script>", start) - start - open.size());
}

// A page charts every change of the best and a bounded number of other
// generations, so that a history of a million rows gives a small page.
TEST(Tools, PageOfALongHistoryStaysSmall) {
  const TempDir folder;
  folder.write("net.txt", "0\t1\n1\t2\n2\t0\n2\t3\n");
  folder.write("cover.txt", "0\t1\t2\t\n2\t3\t\n");
  std::string history = "# varnok 0.3.0 seed 1 parameters 0 999999 0.8 0.2 50 1\n";
  history += "generation,best_fitness,worst_parent_fitness,median_parent_fitness,evaluations,search_ms,workers\n";
  constexpr int kRows = 1'000'000;
  for (int g = 0; g < kRows; ++g) {
    // The best changes every 5 000 generations: 199 changes.
    history += std::to_string(g) + "," + std::to_string(0.1 + 0.001 * (g / 5000)) + ",0.1,0.2," +
               std::to_string(50LL * g) + "," + std::to_string(g) + ",8\n";
  }
  folder.write("h.csv", history);
  const auto page = tools({"report", "net.txt", "cover.txt", "--history", "h.csv", "-o", "page.html"}, folder.path());
  ASSERT_EQ(page.status, 0) << page.err;
  const std::string html = readFile(folder.path() / "page.html");
  EXPECT_LT(html.size(), 300'000u);
  // The generations charted: the first field of each row of the history.
  const std::size_t at = html.find("\"history\":[[");
  ASSERT_NE(at, std::string::npos);
  std::set<long long> charted;
  for (std::size_t row = at + 11; row < html.size() && html[row] == '['; row = html.find(']', row) + 2)
    charted.insert(std::stoll(html.substr(row + 1)));
  EXPECT_GE(charted.size(), 2000u);
  EXPECT_LE(charted.size(), 2000u + 199u + 1u);
  EXPECT_TRUE(charted.count(0) && charted.count(kRows - 1)) << "the first and the last generation";
  for (int change = 1; change < 200; ++change) EXPECT_TRUE(charted.count(change * 5000LL)) << change * 5000;
}

TEST(Tools, ReportIsOnePageWithItsDataAndNothingToFetch) {
  const TempDir folder;
  folder.write("net.txt", "0\t1\n1\t2\n2\t0\n2\t3\n3\t4\n4\t5\n5\t3\n");
  folder.write("found.txt", "0\t1\t2\n3\t4\t5\n2\t3\n");
  folder.write("truth.txt", "zero\tone\ttwo\nthree\tfour\t</script><b>five\n");
  folder.write("net.txt.labels", "0\tzero\n1\tone\n2\ttwo\n3\tthree\n4\tfour\n5\t</script><b>five\n");
  folder.write("h.csv",
               "# varnok 0.3.0 seed 9 parameters 0 2 0.8 0.2 4 1\n"
               "generation,best_fitness,worst_parent_fitness,median_parent_fitness,evaluations,search_ms\n"
               "0,0.1,0.05,0.07,8,0\n1,0.2,0.1,0.15,12,1\n2,0.3,0.2,0.25,16,2\n");
  const auto made = tools({"report", "net.txt", "found.txt", "--labels", "net.txt.labels", "--truth", "truth.txt",
                           "--history", "h.csv", "-o", "page.html"},
                          folder.path());
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string page = readFile(folder.path() / "page.html");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  // Nothing outside the page: no address to fetch from, everything inline.
  for (const char* fetching : {"https:", "src=", "<link", "@import", "url(", "fetch(", "XMLHttpRequest"})
    EXPECT_EQ(page.find(fetching), std::string::npos) << fetching;
  const std::string data = pageData(page);
  ASSERT_FALSE(data.empty());
  // A name cannot end the script it sits in.
  EXPECT_EQ(data.find("</"), std::string::npos);
  EXPECT_NE(data.find("\"\\u003c/script>\\u003cb>five\""), std::string::npos) << data;
  EXPECT_NE(data.find("\"member\":[[0],[0],[0,2],[1,2],[1],[1]]"), std::string::npos) << data;
  // Internal edges, and each community's best truth match with its F1.
  EXPECT_NE(data.find("\"communities\":[[3,0,1.0000],[3,1,1.0000],[1,0,0.4000]]"), std::string::npos) << data;
  EXPECT_NE(data.find("\"seed\":9,\"parameters\":\"0 2 0.8 0.2 4 1\""), std::string::npos) << data;
  EXPECT_NE(data.find("\"history\":[[0,0.10000000000000001,0.050000000000000003,0.070000000000000007,8,0],"),
            std::string::npos)
      << data;
  EXPECT_NE(data.find("\"drawn\":{\"whole\":true,\"communitiesShown\":3,\"nodes\":[0,1,2,3,4,5]"), std::string::npos);

  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  } refused[] = {
      {{"report", "net.txt", "found.txt"}, 2, "--output"},
      {{"report", "net.txt", "found.txt", "-o", "x.svg"}, 2, "the page is HTML"},
      {{"report", "net.txt", "found.txt", "--truth", "truth.txt", "-o", "p.html"}, 1, "is not a node id"},
  };
  for (const auto& c : refused) {
    const auto result = tools(c.arguments, folder.path());
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace varnok::tools

namespace varnok::tools {
namespace {

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer needs far more address space than the limit
// One node in thousands of communities on both sides meets every pair of
// them; compare keeps only one community's overlaps at a time, so a small
// input stays within a small memory.
TEST(Tools, CompareOfCoversSharingAHubStaysInSmallMemory) {
  if (!testing::canRedirectLikeAShell()) GTEST_SKIP() << "limits on address space need a POSIX shell (ulimit -v)";
  const TempDir folder;
  std::string found, truth;
  for (int k = 0; k < 5000; ++k) {
    found += "hub\tf" + std::to_string(k) + "\n";
    truth += "hub\tt" + std::to_string(k) + "\tf" + std::to_string(k) + "\n";
  }
  folder.write("found.txt", found);
  folder.write("truth.txt", truth);
  // 25 million overlapping pairs: holding them (twice) took over 500 MB.
  const auto result = tools({"compare", "found.txt", "truth.txt", "--json"}, folder.path(), "ulimit -v 150000");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("\"f1\": "), std::string::npos) << result.out;
}

// A large input of a small network is read a block at a time: 150 MB of one
// repeated edge (and of comments around one community) fits in an address
// space smaller than the input, gzipped or not; holding the text took over
// eight times its size.
TEST(Tools, LargeInputsOfSmallNetworksAreReadInSmallMemory) {
  if (!testing::canRedirectLikeAShell()) GTEST_SKIP() << "limits on address space need a POSIX shell (ulimit -v)";
  const TempDir folder;
  const auto make = [&](const std::string& command, const char* file) {
    ASSERT_EQ(std::system((command + " > '" + (folder.path() / file).string() + "'").c_str()), 0) << command;
  };
  make("yes 'alpha\tbeta' | head -n 13600000", "repeated.txt");
  make("yes 'alpha\tbeta' | head -n 13600000 | gzip -1", "repeated.txt.gz");
  make("(echo 'a b c'; yes '#' | head -n 75000000; echo 'b c d') | gzip -1", "cover.gz");
  for (const char* input : {"repeated.txt", "repeated.txt.gz"}) {
    const auto result = tools({"prepare", input, "-o", "net.txt"}, folder.path(), "ulimit -v 150000");
    EXPECT_EQ(result.status, 0) << input << ": " << result.err;
    EXPECT_EQ(testing::readFile(folder.path() / "net.txt"), "0\t1\n") << input;
    EXPECT_NE(result.err.find("repeats merged       13599999"), std::string::npos) << result.err;
  }
  const auto compared = tools({"compare", "cover.gz", "cover.gz", "--json"}, folder.path(), "ulimit -v 150000");
  EXPECT_EQ(compared.status, 0) << compared.err;
  EXPECT_NE(compared.out.find("\"found\": {\"communities\": 2, \"nodes\": 4}"), std::string::npos) << compared.out;
}

// Inputs that would be read until memory runs out are refused at a bound,
// with a line that says why, under a memory limit far below their size.
TEST(Tools, EndlessAndExplodingInputsAreRefusedInBoundedMemory) {
  if (!testing::canRedirectLikeAShell()) GTEST_SKIP() << "needs a POSIX shell, /dev/zero and ulimit -v";
  const TempDir folder;
  // 320 MiB of zeros, gzipped to a third of a megabyte.
  ASSERT_EQ(
      std::system(("head -c 335544320 /dev/zero | gzip -1 > '" + (folder.path() / "bomb.gz").string() + "'").c_str()),
      0);
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"prepare", "/dev/zero", "-o", "x.txt"}, "/dev/zero: no line feed in the first 256 MiB"},
      {{"prepare", "bomb.gz", "-o", "x.txt"}, "bomb.gz: the gzip data inflates to more than 100 times its size"},
      {{"compare", "bomb.gz", "bomb.gz"}, "refused as a likely gzip bomb"},
  };
  for (const auto& c : cases) {
    const auto result = tools(c.arguments, folder.path(), "ulimit -v 1200000");
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  const auto varnok = runProgram(VARNOK_EXECUTABLE, {"--output-dir", ".", "/dev/zero", "none.par"}, folder.path(), "",
                                 "ulimit -v 1200000");
  EXPECT_EQ(varnok.status, 1);
  EXPECT_NE(varnok.err.find("/dev/zero: no line feed in the first 256 MiB"), std::string::npos) << varnok.err;
}
#endif

}  // namespace
}  // namespace varnok::tools
