/*
 * Feeds edge lists to the reader and checks the edges and node indexes stored, the text written to
 * the output and the error thrown. The constructor of EdgeListReader does the whole read, so
 * building one is the act under test. Accepted content goes through load; tests of refused input
 * build the reader themselves, because they look at the network and the output after the throw.
 * The limit test calls loadEdgeList on text in memory.
 */
#include "network/edge_list_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "common/output.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::TempDir;

struct Loaded {
  Network network;
  std::string out;
};

Loaded load(const std::string& content) {
  TempDir dir;
  const std::string path = dir.write("net.txt", content);
  Loaded loaded;
  testing::Collected capture;
  EdgeListReader reader(loaded.network, path, capture.out());
  loaded.out = capture.text();
  return loaded;
}

// In index order with the ends as stored, so a comparison also catches lines out of order and
// swapped ends.
std::vector<std::pair<int, int>> edgesOf(const Network& network) {
  std::vector<std::pair<int, int>> edges;
  for (int e = 0; e < network.edgeCount(); ++e) edges.push_back({network.edge(e).source, network.edge(e).target});
  return edges;
}

TEST(EdgeListReader, ReadsLinesWithAnyLineEnd) {
  const std::vector<std::pair<int, int>> expected{{0, 1}, {1, 2}, {2, 0}, {2, 3}};
  // Blank lines pass here because no edge follows them. The byte-order mark is a literal of its
  // own: \xBF directly followed by 0 would be read as one longer hex escape.
  for (const std::string content : {"0\t1\n1\t2\n2\t0\n2\t3\n", "0\t1\n1\t2\n2\t0\n2\t3",
                                    "\xEF\xBB\xBF"
                                    "0\t1\n1\t2\n2\t0\n2\t3\n",
                                    "0\t1\r\n1\t2\r\n2\t0\r\n2\t3\r\n", "0\t1\n1\t2\n2\t0\n2\t3\n\n  \n"}) {
    const Loaded loaded = load(content);
    EXPECT_EQ(loaded.out, "finish reading txt\n");
    EXPECT_EQ(loaded.network.nodeCount(), 4);
    EXPECT_EQ(edgesOf(loaded.network), expected);
    EXPECT_EQ(loaded.network.adjacentEdge(2, 0), 1);
  }
}

TEST(EdgeListReader, NodesAreIndexedByIdWhateverOrderTheyAreMet) {
  const Loaded loaded = load("3\t1\n0\t2\n1\t0\n");
  ASSERT_EQ(loaded.network.nodeCount(), 4);
  const int degrees[] = {2, 2, 1, 1};
  for (int v = 0; v < 4; ++v) EXPECT_EQ(loaded.network.degree(v), degrees[v]) << "node " << v;
  // Node 1 is on the first line (3 1) and the third (1 0): edges 0 and 2, with neighbours 3 and 0
  // at the same positions, in file order and not by id.
  EXPECT_EQ(loaded.network.incidentEdges(1)[0], 0);
  EXPECT_EQ(loaded.network.incidentEdges(1)[1], 2);
  EXPECT_EQ(loaded.network.neighbours(1)[0], 3);
  EXPECT_EQ(loaded.network.neighbours(1)[1], 0);
  // Node 0 has degree 2, from edge 1 (0 to 2) and edge 2 (1 to 0), but one adjacent edge: the one
  // that has it as target.
  ASSERT_EQ(loaded.network.adjacentCount(0), 1);
  EXPECT_EQ(loaded.network.adjacentEdge(0, 0), 2);
}

TEST(EdgeListReader, FieldsReadLikeAtoi) {
  struct Case {
    const char* line;
    int source;
    int target;
  };
  const Case cases[] = {
      {"3\t4\t1", 3, 4},    // a third column is ignored
      {"  3\t   4", 3, 4},  // leading spaces
      {"12abc\t4", 12, 4},  // digits up to the first other character
      {"\t4", 0, 4},        // an empty field reads 0
      {"+3\t\t4", 3, 4},    // sign; the second TAB is leading white space of the field
      {"x\t4", 0, 4},       // no digits reads 0
  };
  for (const Case& c : cases) {
    // Complete the ids 0..12 so that the file meets the id rule.
    std::string content = std::string(c.line) + "\n";
    // Without this chain, 12abc, read as 12, would be refused because id 0 never occurs. The chain
    // also repeats the pair 3 4, which the reader accepts.
    for (int v = 0; v < 12; ++v) content += std::to_string(v) + "\t" + std::to_string(v + 1) + "\n";
    const Loaded loaded = load(content);
    EXPECT_EQ(loaded.network.edge(0).source, c.source) << c.line;
    EXPECT_EQ(loaded.network.edge(0).target, c.target) << c.line;
  }
}

TEST(EdgeListReader, ReadsLongLinesWhole) {
  // If the line were cut at a smaller buffer size, its rest would be taken for a line without a
  // TAB and refused.
  const std::string comment(500, 'x');
  const Loaded loaded = load("0\t1\t" + comment + "\n1\t2\n");
  EXPECT_EQ(loaded.network.edgeCount(), 2);
}

TEST(EdgeListReader, RejectsBrokenInputNamingLineAndProblem) {
  struct Case {
    std::string content;
    std::string expected;  // what the message must contain after "net.txt:"
  };
  const std::vector<Case> cases = {
      {"0\t1\n1 2\n", "net.txt:2: no TAB between the two node ids"},
      {"0\t1\n\n1\t2\n", "net.txt:2: empty line"},
      {"0\t1\n1\t2147483648\n", "net.txt:2: node id '2147483648' does not fit a 32-bit integer"},
      {"0\t-2147483649\n", "net.txt:1: node id '-2147483649' does not fit a 32-bit integer"},
      {"0\t1\n1\t-1\n", "net.txt:2: negative node id -1"},
      {"0\t1\n2\t2\n", "net.txt:2: the line joins node 2 to itself"},
      {"1\t2\n2\t3\n", "net.txt:2: node id 3 is used but node id 0 never occurs"},
      {"0\t1\n1\t5\n5\t0\n", "net.txt:2: node id 5 is used but node id 2 never occurs"},
      {"0\t2000000000\n", "net.txt:1: node id 2000000000 is used but node id 1 never occurs"},
      // Fields are quoted cut short, with control bytes escaped.
      {"0\t" + std::string(10'000, '9') + "\n", "net.txt:1: node id '" + std::string(40, '9') + "'... does not fit"},
      {"0\t99999999999\x1b[2J\n", "net.txt:1: node id '99999999999\\x1b[2J' does not fit"},
      // A mark that is not at the very start is no byte-order mark.
      {"0\t1\n\xEF\xBB\xBF"
       "1\t0\n",
       "net.txt:2: the line joins node 0 to itself"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.write("net.txt", c.content);
    Network network;
    testing::Collected capture;
    try {
      EdgeListReader reader(network, path, capture.out());
      ADD_FAILURE() << "accepted: " << c.content;
    } catch (const FatalError& error) {
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
    }
    // Holds even when good lines precede the broken one: edges read before the error must not stay
    // in the network, nor may the finish line be written.
    EXPECT_EQ(network.edgeCount(), 0);
    EXPECT_EQ(capture.text(), "");
  }
}

TEST(EdgeListReader, EmptyFileGivesEmptyNetwork) {
  const Loaded loaded = load("");
  EXPECT_EQ(loaded.out, "finish reading txt\n");
  EXPECT_EQ(loaded.network.edgeCount(), 0);
  EXPECT_EQ(loaded.network.nodeCount(), 0);
}

TEST(EdgeListReader, FolderIsAnUnreadableFile) {
  TempDir dir;
  Network network;
  testing::Collected capture;
  try {
    // A folder exists, so this throws, while a missing file is reported in the output.
    EdgeListReader reader(network, dir.path().string(), capture.out());
    ADD_FAILURE() << "a folder was read";
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot read network file " + dir.path().string() + ": Is a directory");
  }
  EXPECT_EQ(capture.text(), "");
}

TEST(EdgeListReader, RefusesMoreEdgesThanTheLimit) {
  const std::string content = "0\t1\n1\t2\n2\t0\n2\t3\n";
  Network network;
  // The limit is inclusive: four edges pass under 4, and under 3 the fourth line is named. The
  // file name only labels messages.
  loadEdgeList(content, "net.txt", network, 4);
  EXPECT_EQ(network.edgeCount(), 4);
  try {
    Network tooLarge;
    loadEdgeList(content, "net.txt", tooLarge, 3);
    ADD_FAILURE() << "four edges under a limit of three";
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.what()), "net.txt:4: the network has more than 3 edges, the most that varnok can hold");
  }
  EXPECT_EQ(kLargestEdgeCount, (std::size_t{1} << 30) - 1);
}

TEST(EdgeListReader, UnsearchablePathIsNotAMissingFile) {
#if defined(_WIN32)
  GTEST_SKIP() << "symbolic links need extra privileges on Windows";
#endif
  TempDir dir;
  // A link can be made before its target exists. Each target is looked up in the folder of its
  // link, so the two lead to each other without end.
  std::filesystem::create_symlink("loop-b", dir.path() / "loop-a");
  std::filesystem::create_symlink("loop-a", dir.path() / "loop-b");
  Network network;
  testing::Collected capture;
  const std::string path = (dir.path() / "loop-a").string();
  try {
    EdgeListReader reader(network, path, capture.out());
    ADD_FAILURE() << "a loop of links was read";
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot read network file " + path + ": Too many levels of symbolic links");
  }
  EXPECT_EQ(capture.text(), "");
}

TEST(EdgeListReader, MissingFileSaysSoWithoutLineEnd) {
  Network network;
  testing::Collected capture;
  // The constructor returns normally here; the caller learns of the missing file from fileFound.
  EdgeListReader reader(network, "no/such/net.txt", capture.out());
  EXPECT_FALSE(reader.fileFound());
  EXPECT_EQ(capture.text(), "inputfile no/such/net.txt does not exist!");
  EXPECT_EQ(network.edgeCount(), 0);
}

}  // namespace
}  // namespace varnok
