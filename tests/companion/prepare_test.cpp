#include "prepare.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <string>

#include "../test_support.h"
#include "edge_list_text.h"
#include "input_source.h"
#include "tool_error.h"

namespace varnok::tools {
namespace {

std::string fixture(const std::string& name) {
  return testing::readFile(std::string(VARNOK_SOURCE_DIR) + "/tests/companion/fixtures/" + name);
}

struct Prepared {
  std::string edges;
  std::string labels;
  PreparedEdgeList list;
  EdgeListCounts counts;
};

Prepared formatted(PreparedInput input) {
  Prepared result;
  result.edges = formatEdges(input.list);
  result.labels = formatLabels(input.list);
  result.list = std::move(input.list);
  result.counts = std::move(input.counts);
  return result;
}

Prepared prepare(const std::string& content, PrepareOptions options = {}) {
  return formatted(prepareEdgeList(content, "in", options));
}

// The same input handed over one line at a time, the way a stream may cut it.
Prepared prepareLineByLine(const std::string& content, PrepareOptions options = {}) {
  std::size_t at = 0;
  return formatted(prepareEdgeList(
      [&](std::string_view& lines) {
        if (at >= content.size()) return false;
        const std::size_t end = std::min(content.find('\n', at), content.size() - 1);
        lines = std::string_view(content).substr(at, end + 1 - at);
        at = end + 1;
        return true;
      },
      "in", options));
}

struct FixtureCase {
  const char* file;
  const char* edges;
  const char* labels;
};

// A failure names the fixture file, not the case's pointer bytes.
void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.file; }

class PrepareFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(PrepareFixture, WritesVarnokFormatAndLabels) {
  const std::string content = fixture(GetParam().file);
  const Prepared prepared = prepare(content);
  EXPECT_EQ(prepared.edges, GetParam().edges);
  EXPECT_EQ(prepared.labels, GetParam().labels);
}

std::string caseName(const ::testing::TestParamInfo<FixtureCase>& info) {
  std::string name = info.param.file;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, PrepareFixture,
                         ::testing::Values(
                             // Comment header, TAB, sparse ids: ids follow the numeric order.
                             FixtureCase{"collection-style.txt", "2\t3\n2\t4\n3\t4\n4\t0\n0\t1\n1\t2\n0\t3\n",
                                         "0\t41\n1\t977\n2\t1004\n3\t2001\n4\t3050\n"},
                             // A header of column names, quoted names holding the delimiter, a weight column.
                             FixtureCase{"names-with-header.csv", "0\t1\n1\t2\n2\t0\n2\t3\n",
                                         "0\tSmith, Anna\n1\tBob Lee\n2\tChen Wei\n3\tDana\n"},
                             // Space-separated, 1-based, a weight column, a % comment.
                             FixtureCase{"one-based-weighted.txt", "0\t1\n1\t2\n2\t0\n2\t3\n3\t4\n4\t5\n5\t3\n",
                                         "0\t1\n1\t2\n2\t3\n3\t4\n4\t5\n5\t6\n"},
                             // Self-loops dropped, the reverse and the repeat of 0-1 merged into the first.
                             FixtureCase{"loops-and-both-directions.txt", "0\t1\n1\t2\n2\t0\n2\t3\n",
                                         "0\t0\n1\t1\n2\t2\n3\t3\n"}),
                         caseName);

TEST(Prepare, CountsWhatItDroppedAndCanKeepRepeats) {
  const std::string content = fixture("loops-and-both-directions.txt");
  const Prepared merged = prepare(content);
  EXPECT_EQ(merged.list.edgesRead, 8u);
  EXPECT_EQ(merged.list.selfLoops, 2u);
  EXPECT_EQ(merged.list.repeatsMerged, 2u);
  const Prepared kept = prepare(content, {.keepDuplicates = true});
  EXPECT_EQ(kept.edges, "0\t1\n1\t0\n1\t2\n2\t0\n0\t1\n2\t3\n");
  EXPECT_EQ(kept.list.repeatsMerged, 0u);
}

TEST(Prepare, AValidFileComesOutUnchanged) {
  const std::string karate = testing::readFile(std::string(VARNOK_SOURCE_DIR) + "/examples/karate.txt");
  EXPECT_EQ(prepare(karate).edges, karate);
  const std::string hub = testing::readFile(std::string(VARNOK_SOURCE_DIR) + "/tests/golden/hub.txt");
  EXPECT_EQ(prepare(hub).edges, hub);
}

TEST(Prepare, NamesAndLineShapes) {
  struct Case {
    const char* content;
    const char* edges;
    const char* labels;
  };
  const Case cases[] = {
      // The delimiter is found outside quotes: a TAB inside a quoted name is no TAB column.
      {"\"a b\",\"c;d\"\n\"c;d\",e\n", "0\t1\n1\t2\n", "0\ta b\n1\tc;d\n2\te\n"},
      // CRLF, a byte-order mark, a doubled quote inside a quoted name, ; as delimiter.
      {"\xEF\xBB\xBF\"a \"\"x\"\"\";b\r\nb;c\r\n", "0\t1\n1\t2\n", "0\ta \"x\"\n1\tb\n2\tc\n"},
      // Integers by value: 7 and 007 are one node; a node of self-loops only is dropped.
      {"7 3\n007 5\n9 9\n-2 3\n", "3\t1\n3\t2\n0\t1\n", "0\t-2\n1\t3\n2\t5\n3\t7\n"},
      // One name that is not an integer makes the order that of first appearance.
      {"10,2\n2,x\n", "0\t1\n1\t2\n", "0\t10\n1\t2\n2\tx\n"},
      // A header found because the lines after it hold integers; // comments and blank lines.
      {"// exported\nnode_a node_b\n\n5 6\n6 7\n", "0\t1\n1\t2\n", "0\t5\n1\t6\n2\t7\n"},
      // Names with spaces inside TAB-separated columns, trimmed at their ends.
      {"New York \t Boston\tx\nBoston\tSan Jose\n", "0\t1\n1\t2\n", "0\tNew York\n1\tBoston\n2\tSan Jose\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const Prepared prepared = prepare(c.content);
    EXPECT_EQ(prepared.edges, c.edges);
    EXPECT_EQ(prepared.labels, c.labels);
  }
}

// Lines are numbered and merged as they come; whether a repeat or a
// self-loop is only known once every name is seen to be an integer, and the
// counts must be those of the lines as a whole.
TEST(Prepare, MergesAsTheLinesComeAndCountsLikeTheWholeFile) {
  const struct {
    const char* content;
    const char* edges;
    std::size_t selfLoops, repeats;
  } cases[] = {
      {"7 3\n007 3\n7 3\n3 7\n", "1\t0\n", 0, 3},
      {"7 007\n7 007\n1 2\n", "0\t1\n", 2, 0},
      {"7 007\n007 7\n7 x\n", "0\t1\n0\t2\n", 0, 1},
      {"a b\nb a\nc c\nb c\nc b\na b\n", "0\t1\n1\t2\n", 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    for (const Prepared& prepared : {prepare(c.content), prepareLineByLine(c.content)}) {
      EXPECT_EQ(prepared.edges, c.edges);
      EXPECT_EQ(prepared.list.selfLoops, c.selfLoops);
      EXPECT_EQ(prepared.list.repeatsMerged, c.repeats);
    }
  }
  // Headers, quotes and comments cut over runs of lines read as in one piece.
  for (const char* file : {"collection-style.txt", "names-with-header.csv", "one-based-weighted.txt"}) {
    const std::string content = fixture(file);
    const Prepared whole = prepare(content);
    const Prepared pieces = prepareLineByLine(content);
    EXPECT_EQ(pieces.edges, whole.edges) << file;
    EXPECT_EQ(pieces.labels, whole.labels) << file;
    EXPECT_EQ(pieces.counts.header, whole.counts.header) << file;
    EXPECT_EQ(pieces.counts.commentLines, whole.counts.commentLines) << file;
  }
}

TEST(Prepare, CountsTheLinesWithColumnsItLeavesOut) {
  const struct {
    const char* content;
    std::size_t lines, first;
  } cases[] = {{"a b\nb c\n", 0, 0}, {"a b 0.5\nb c\nc a 2\n", 2, 1}, {"a,b,\nb,c, 3\n", 1, 2}, {"\"a\tb\",c\n", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    try {
      const EdgeListCounts counts = prepareEdgeList(c.content, "in", {}).counts;
      EXPECT_EQ(counts.linesWithMoreColumns, c.lines);
      EXPECT_EQ(counts.firstLineWithMoreColumns, c.first);
    } catch (const InputError& error) {
      // A name with a TAB inside cannot go into the labels file, and is said so.
      EXPECT_NE(std::string(error.what()).find("holds a TAB"), std::string::npos) << error.what();
    }
  }
}

// The delimiter is the one that splits the first lines alike: names with
// commas in a space-separated file (co-authors as SURNAME,_I) stay whole.
TEST(Prepare, DelimiterSplitsTheFirstLinesAlike) {
  const struct {
    const char* content;
    Delimiter delimiter;
    bool passedOver;  // the first delimiter the first line holds was not it
    const char* labels;
  } cases[] = {
      {"DOE,_J ROE,_R\nROE,_R POE,_E\n", Delimiter::kWhitespace, true, "0\tDOE,_J\n1\tROE,_R\n2\tPOE,_E\n"},
      // A weight after the names counts as a third column.
      {"DOE,_J ROE,_R 2\nROE,_R POE,_E 1.5\n", Delimiter::kWhitespace, true, "0\tDOE,_J\n1\tROE,_R\n2\tPOE,_E\n"},
      // Names with and without commas: the commas split the lines unlike.
      {"DOE,_J ROE\nROE POE,_E,_F\n", Delimiter::kWhitespace, true, "0\tDOE,_J\n1\tROE\n2\tPOE,_E,_F\n"},
      // Commas that split alike stay the delimiter, spaces inside the names.
      {"New York,Boston\nBoston,San Jose\n", Delimiter::kComma, false, "0\tNew York\n1\tBoston\n2\tSan Jose\n"},
      {"a,b,1\nb,c,2\n", Delimiter::kComma, false, "0\ta\n1\tb\n2\tc\n"},
      // A header may name the weight column.
      {"from,to,weight\na,b,1\n", Delimiter::kComma, false, "0\ta\n1\tb\n"},
      {"a;b\nb;c\n", Delimiter::kSemicolon, false, "0\ta\n1\tb\n2\tc\n"},
      {"a\tb c\nb c\td\n", Delimiter::kTab, false, "0\ta\n1\tb c\n2\td\n"},
      // Nothing splits alike: the first found in the first line, as before.
      {"a,b,c,d\nb,c\n", Delimiter::kComma, false, "0\ta\n1\tb\n2\tc\n"},
      {"1\t2\t1\t99\n2\t3\t1\t98\n", Delimiter::kTab, false, "0\t1\n1\t2\n2\t3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    for (const Prepared& prepared : {prepare(c.content), prepareLineByLine(c.content)}) {
      EXPECT_EQ(prepared.labels, c.labels);
      EXPECT_EQ(prepared.counts.delimiter, c.delimiter);
      EXPECT_TRUE(prepared.counts.delimiterDetected);
      EXPECT_EQ(prepared.counts.delimiterPassedOver != Delimiter::kDetect, c.passedOver);
    }
  }
  // The first 20 data lines decide, past comments, however the lines come.
  std::string many = "# co-authors\n";
  for (int k = 0; k < 30; ++k) {
    many.append("A").append(std::to_string(k)).append(",_X A").append(std::to_string(k + 1)).append(",_Y\n");
  }
  for (const Prepared& prepared : {prepare(many), prepareLineByLine(many)}) {
    EXPECT_EQ(prepared.counts.delimiter, Delimiter::kWhitespace);
    EXPECT_EQ(prepared.list.edges.size(), 30u);
    EXPECT_EQ(prepared.counts.commentLines, 1u);
  }
  const Prepared given = prepare("DOE,_J ROE,_R\n", {.delimiter = Delimiter::kComma});
  EXPECT_EQ(given.labels, "0\tDOE\n1\t_J ROE\n");
  EXPECT_FALSE(given.counts.delimiterDetected);
}

TEST(Prepare, HeaderChoiceOverridesDetection) {
  EXPECT_EQ(prepare("p q\nr s\n", {.header = HeaderChoice::kPresent}).edges, "0\t1\n");
  EXPECT_EQ(prepare("source target\n1 2\n", {.header = HeaderChoice::kAbsent}).labels,
            "0\tsource\n1\ttarget\n2\t1\n3\t2\n");
  EXPECT_EQ(*prepare("from,to\nx,y\n").counts.header, "from,to");
}

TEST(Prepare, RefusesLinesItCannotRead) {
  struct Case {
    const char* content;
    const char* message;
    PrepareOptions options = {};
  };
  const Case cases[] = {
      {"1\t2\n3\n", "in:2: expected two node names, found one in '3'"},
      {"1,2\n,4\n", "in:2: expected two node names, found none in ',4'"},
      {"\"a,b\n", "in:1: a quoted name has no closing quote"},
      {"\"a\"x,b\n", "in:1: text follows a quoted name in its column"},
      {"\"a\tb\",c\n",
       "in:1: the node name 'a\\x09b' holds a TAB, which the labels file cannot hold",
       {.delimiter = Delimiter::kComma}},
  };
  for (const Case& c : cases) {
    try {
      prepare(c.content, c.options);
      ADD_FAILURE() << "no error for " << c.content;
    } catch (const InputError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(InputSource, ReadsGzipLikeThePlainFile) {
  const testing::TempDir folder;
  const std::string plain = fixture("collection-style.txt");
  const std::string packed = (folder.path() / "net.txt.gz").string();
  // Two gzip members one after another, as "cat a.gz b.gz" gives.
  for (const char* mode : {"wb", "ab"}) {
    gzFile file = gzopen(packed.c_str(), mode);
    ASSERT_NE(file, nullptr);
    const std::string half = std::string(mode) == "wb" ? plain.substr(0, 50) : plain.substr(50);
    ASSERT_EQ(gzwrite(file, half.data(), static_cast<unsigned>(half.size())), static_cast<int>(half.size()));
    gzclose(file);
  }
  EXPECT_EQ(readInput(packed, "edge list"), plain);

  const std::string whole = testing::readFile(packed);
  const std::string truncated = folder.write("cut.gz", whole.substr(0, whole.size() / 2));
  EXPECT_THROW(readInput(truncated, "edge list"), InputError);
  std::string corrupt = whole;
  corrupt[12] = static_cast<char>(corrupt[12] ^ 0x55);
  EXPECT_THROW(readInput(folder.write("bad.gz", corrupt), "edge list"), InputError);
}

// Runs of lines over block boundaries, from plain and from gzip data, put
// back together give the content, each run ending at a line feed.
TEST(InputSource, RunsOfLinesCoverTheContentExactly) {
  const testing::TempDir folder;
  std::string content = "\xEF\xBB\xBF";
  for (int k = 0; content.size() < (std::size_t{5} << 20); ++k)
    content += "node" + std::to_string(k * 7919LL % 100003) + (k % 3 ? "\t" : " x\t") + std::to_string(k) + "\n";
  content += "last line without a line feed";
  const std::string plain = folder.write("plain.txt", content);
  const std::string packed = (folder.path() / "packed.gz").string();
  gzFile file = gzopen(packed.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(gzwrite(file, content.data(), static_cast<unsigned>(content.size())), static_cast<int>(content.size()));
  gzclose(file);
  for (const std::string& path : {plain, packed}) {
    SCOPED_TRACE(path);
    InputStream input(path, "edge list");
    std::string joined;
    std::size_t runs = 0;
    for (std::string_view lines; input.nextLines(lines); ++runs) {
      joined.append(lines);
      if (joined.size() < content.size() - 3) {
        EXPECT_EQ(lines.back(), '\n');
      }
    }
    EXPECT_EQ(joined, content.substr(3));  // the byte-order mark left out
    EXPECT_GT(runs, 2u);
    EXPECT_EQ(readInput(path, "edge list"), content);
  }
}

}  // namespace
}  // namespace varnok::tools
