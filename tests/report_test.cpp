#include "driver/report.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "common/output.h"
#include "reference_report.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::Collected;
using testing::makeNetwork;
using testing::randomNetwork;
using testing::readFile;
using testing::TempDir;

Individual withGenes(const std::vector<int>& genes, double fitness) {
  Individual individual;
  for (int gene : genes) individual.appendGene(gene);
  individual.setFitness(fitness);
  return individual;
}

// The report as the driver writes it: the best individual decoded once.
void reportWith(const SearchOutcome& outcome, Evaluator& evaluator, const std::string& reportPath,
                const std::string& communityPath, Output& console) {
  writeReport(outcome, decodeBest(evaluator, outcome.best.genes(), console), evaluator.network(), reportPath,
              communityPath, console);
}

struct Written {
  std::string report;
  std::string communities;
  std::string out;
};

Written write(const Network& network, const Individual& best, int elapsed, int generation) {
  TempDir dir;
  Evaluator evaluator(network);
  Collected console;
  reportWith({best, elapsed, generation}, evaluator, (dir.path() / "r.txt").string(), (dir.path() / "c.txt").string(),
             console.out());
  return {readFile(dir.path() / "r.txt"), readFile(dir.path() / "c.txt"), console.text()};
}

std::string traceOf(const Network& network, const Individual& individual) {
  Evaluator evaluator(network);
  Collected trace;
  evaluator.decodeCommunities(individual.genes(), trace.out());
  return trace.text();
}

TEST(Report, TriangleWithTail) {
  const Network network = makeNetwork({{0, 1}, {1, 2}, {0, 2}, {2, 3}});
  const Individual best = withGenes({1, 2, 0, 3}, 0.75);
  const Written written = write(network, best, 12, 7);
  EXPECT_EQ(written.report,
            "\n\n ------------result solution:---------------\n"
            "\n the best solutioin:\n"
            "the network has 4 nodes and 4 edges.\n"
            "the used time: 12 \n"
            "the running generation: 7\n"
            "the gene is:\n"
            "1 2 0 3 \n"
            " there is 2 clusters :\n"
            " Cluster 0:\n Source \t Target\n0\t1:\n1\t2:\n0\t2:\nthe vertexes is as followed:\n0-1-2-\n"
            " Cluster 1:\n Source \t Target\n2\t3:\nthe vertexes is as followed:\n2-3-\n"
            "\n the evaluation value is   0.750000:\n"
            "\n q value is  -0.015625:\n"
            "each of the size of clusters is as followed(Node):\n"
            "3 2 \n");
  EXPECT_EQ(written.communities, "0\t1\t2\t\n2\t3\t\n");
  // Decoded for the listing, for each node of the pair (node 2 is covered,
  // node 3 is not, so the pair is listed), and for the q value.
  const std::string trace = traceOf(network, best);
  EXPECT_EQ(written.out, trace + trace + trace + trace);

  // A pair whose first node is not covered costs one decoding.
  const Network reversed = makeNetwork({{1, 2}, {2, 3}, {1, 3}, {0, 1}});
  const Individual pairFirst = withGenes({1, 2, 0, 3}, 0.75);
  const std::string reversedTrace = traceOf(reversed, pairFirst);
  EXPECT_EQ(write(reversed, pairFirst, 0, 1).out, reversedTrace + reversedTrace + reversedTrace);
}

TEST(Report, CoveredPairIsCountedButNotListed) {
  // Triangles 0-1-2 and 3-4-5 with the pair 0-3 between them, in the middle
  // of the list.
  const Network network = makeNetwork({{0, 1}, {1, 2}, {0, 2}, {0, 3}, {3, 4}, {4, 5}, {3, 5}});
  const Individual best = withGenes({1, 2, 0, 3, 5, 6, 4}, 0.5);
  const Written written = write(network, best, 0, 1);
  EXPECT_NE(written.report.find(" there is 3 clusters :\n Cluster 0:"), std::string::npos);
  EXPECT_EQ(written.report.find(" Cluster 1:"), std::string::npos);
  EXPECT_NE(written.report.find("0-1-2-\n Cluster 2:\n"), std::string::npos);
  EXPECT_NE(written.report.find("followed(Node):\n3 2 3 \n"), std::string::npos);
  EXPECT_EQ(written.communities, "0\t1\t2\t\n3\t4\t5\t\n");
  // Listing, both nodes of the pair, q value.
  const std::string trace = traceOf(network, best);
  EXPECT_EQ(written.out, trace + trace + trace + trace);
}

TEST(Report, PairsWithAnUncoveredNodeAreListed) {
  // Two single edges sharing node 1, their other nodes in no other community.
  const Network network = makeNetwork({{0, 1}, {1, 2}});
  const Written written = write(network, withGenes({0, 1}, 1.0), 0, 1);
  EXPECT_NE(written.report.find(" Cluster 0:"), std::string::npos);
  EXPECT_NE(written.report.find(" Cluster 1:"), std::string::npos);
  EXPECT_EQ(written.communities, "0\t1\t\n1\t2\t\n");
}

// Every failure leaves the result names as they were: no new file, no
// temporary, an earlier run's file untouched.
TEST(Report, UnopenableFilesWarnAndLeaveTheNamesAlone) {
  const Network network = makeNetwork({{0, 1}});
  const Individual best = withGenes({0}, 0.0);
  Evaluator evaluator(network);
  TempDir dir;
  const std::string folder = dir.path().string();  // a folder cannot be opened as a file
  const std::string community = (dir.path() / "c.txt").string();
  const std::string report = dir.write("r.txt", "an earlier report\n");
  const std::string readOnly = dir.write("read-only.txt", "kept\n");
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
  struct Case {
    std::string reportPath, communityPath, warning;
  };
  const std::vector<Case> cases = {
      {folder, community, "Warning: Can not open the output file!\n"},
      {report, folder, "Warning: Can not open the community file!\n"},
      {(dir.path() / "no-such-folder" / "r.txt").string(), community, "Warning: Can not open the output file!\n"},
  };
  for (const Case& c : cases) {
    Collected console;
    try {
      reportWith({best, 0, 1}, evaluator, c.reportPath, c.communityPath, console.out());
      ADD_FAILURE() << "wrote " << c.reportPath;
    } catch (const FatalError& error) {
      EXPECT_TRUE(error.alreadyReported());
    }
    EXPECT_EQ(console.text(), c.warning);
  }
#if defined(_WIN32)
  const bool readOnlyIsRefused = false;  // under Wine, the file's Unix owner decides
#else
  const bool readOnlyIsRefused = ::geteuid() != 0;  // root may write a read-only file
#endif
  if (readOnlyIsRefused) {
    Collected console;
    EXPECT_THROW(reportWith({best, 0, 1}, evaluator, readOnly, community, console.out()), FatalError);
    EXPECT_EQ(console.text(), "Warning: Can not open the output file!\n");
  }
  EXPECT_EQ(readFile(report), "an earlier report\n");
  EXPECT_EQ(readFile(readOnly), "kept\n");
  EXPECT_EQ(testing::filesIn(dir.path()), (std::vector<std::string>{"r.txt", "read-only.txt"}));
}

TEST(Report, WriteErrorsAreReported) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no /dev/full";
#endif
  const Network network = makeNetwork({{0, 1}});
  Evaluator evaluator(network);
  TempDir dir;
  Collected console;
  try {
    reportWith({withGenes({0}, 0.0), 0, 1}, evaluator, "/dev/full", (dir.path() / "c.txt").string(), console.out());
    ADD_FAILURE() << "a full device took the report";
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot write /dev/full: No space left on device");
  }
  // The device is written in place, never replaced.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST(Report, ReplacesThroughASymbolicLink) {
#if defined(_WIN32)
  GTEST_SKIP() << "symbolic links need extra privileges on Windows";
#endif
  const Network network = makeNetwork({{0, 1}});
  Evaluator evaluator(network);
  TempDir dir;
  const std::string real = dir.write("real.txt", "old\n");
  std::filesystem::create_symlink(real, dir.path() / "link.txt");
  Collected console;
  reportWith({withGenes({0}, 1.0), 0, 1}, evaluator, (dir.path() / "link.txt").string(),
             (dir.path() / "c.txt").string(), console.out());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.txt"));
  EXPECT_NE(readFile(real).find(" there is 1 clusters :\n"), std::string::npos);
}

// The report decodes the best genome once and replays its trace where the
// format decodes it again; the literal procedure, decoding each time, must
// give the same files and the same standard output on random networks and
// genomes. Self-pointing genes are drawn often so that many communities are
// two-node ones, covered or not.
TEST(Report, AgreesWithTheLiteralProcedure) {
  std::mt19937 random(77);
  int leftOut = 0;
  for (int round = 0; round < 300; ++round) {
    const int nodeCount = 2 + static_cast<int>(random() % 9);
    const Network network = randomNetwork(random, nodeCount, 1 + static_cast<int>(random() % 20), 0.2);
    Evaluator evaluator(network);
    std::vector<int> genes;
    for (int e = 0; e < network.edgeCount(); ++e) {
      const int choice = static_cast<int>(random() % (network.adjacentCount(e) + 3));
      genes.push_back(choice >= network.adjacentCount(e) ? e : network.adjacentEdge(e, choice));
    }
    const Individual best = withGenes(genes, static_cast<double>(random() % 2000) / 1000.0 - 1.0);
    const SearchOutcome outcome{best, static_cast<int>(random() % 5000), static_cast<int>(random() % 100)};
    Collected fastConsole;
    const DecodedBest decoded = decodeBest(evaluator, best.genes(), fastConsole.out());
    const std::uint64_t foretold = replayedTraceBytes(decoded, network);
    const ReportTexts fast = reportTexts(outcome, decoded, network, fastConsole.out());
    Collected slowConsole;
    const testing::ReferenceReport slow =
        testing::referenceReport(best, outcome.elapsedTime, outcome.generation, network, slowConsole.out());
    ASSERT_EQ(fast.report, slow.report) << "round " << round;
    ASSERT_EQ(fast.community, slow.community) << "round " << round;
    ASSERT_EQ(fastConsole.text(), slowConsole.text()) << "round " << round;
    ASSERT_EQ(foretold, slowConsole.text().size()) << "round " << round;
    int listed = 0;
    for (std::size_t at = slow.report.find(" Cluster "); at != std::string::npos;
         at = slow.report.find(" Cluster ", at + 1))
      ++listed;
    leftOut += evaluator.decodeCommunities(best.genes(), fastConsole.out()).size() - listed;
  }
  EXPECT_GT(leftOut, 50);
}

// A report that would write more trace than the limit says so, with how
// often it writes it; up to the limit it says nothing.
TEST(Report, WarnsOfTraceBeyondTheLimit) {
  const Network network = makeNetwork({{0, 1}, {1, 2}, {0, 2}, {2, 3}});
  Evaluator evaluator(network);
  Collected console;
  const DecodedBest decoded = decodeBest(evaluator, withGenes({1, 2, 0, 3}, 0.75).genes(), console.out());
  const std::uint64_t bytes = replayedTraceBytes(decoded, network);
  EXPECT_EQ(bytes, 4 * traceOf(network, withGenes({1, 2, 0, 3}, 0.75)).size());
  EXPECT_EQ(replayedTraceWarning(decoded, network, bytes), "");
  const std::string warning = replayedTraceWarning(decoded, network, bytes - 1);
  EXPECT_EQ(warning.rfind("warning: the report writes the decoding trace 4 times to standard output (", 0), 0u)
      << warning;
  // A console that discards keeps no trace: nothing to warn of.
  Output nowhere(nullptr);
  EXPECT_EQ(replayedTraceWarning(decodeBest(evaluator, withGenes({1, 2, 0, 3}, 0.75).genes(), nowhere), network, 0),
            "");
}

}  // namespace
}  // namespace varnok
