#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/output.h"
#include "fitness/balance.h"
#include "fitness/evaluator.h"
#include "fitness/partition_density.h"
#include "fitness/q_value.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::makeNetwork;

Individual withGenes(const std::vector<int>& genes) {
  Individual individual;
  for (int gene : genes) individual.appendGene(gene);
  return individual;
}

// Genes that put every edge of the network into one community.
Individual oneCommunity(int edgeCount) {
  Individual individual;
  individual.appendGene(0);
  for (int e = 1; e < edgeCount; ++e) individual.appendGene(e - 1);
  return individual;
}

struct Scores {
  double density, linkBalance, densityBalance, q;
};

Scores scoresOf(const Network& network, const Individual& individual) {
  Evaluator evaluator(network);
  ConsoleCapture quiet;
  return {evaluator.partitionDensity(individual), evaluator.linkDensityBalance(individual),
          evaluator.partitionDensityBalance(individual), evaluator.qValue(individual)};
}

// Scores computed straight from a list (for communities pruning leaves behind).
Scores scoresOf(const Network& network, const CommunityList& list) {
  NodeBalance balance(network);
  const std::vector<double> sums(balance.balanceSums(list).begin(), balance.balanceSums(list).end());
  return {partitionDensity(list, network), linkDensityBalance(list, sums), partitionDensityBalance(list, sums),
          qValue(list, network)};
}

std::vector<std::pair<int, int>> clique(int n) {
  std::vector<std::pair<int, int>> edges;
  for (int a = 0; a < n; ++a) {
    for (int b = a + 1; b < n; ++b) edges.push_back({a, b});
  }
  return edges;
}

TEST(Fitness, TriangleWithTail) {
  // {0-1, 1-2, 0-2} and {2-3}: node 2 lies in both communities.
  const Network network = makeNetwork({{0, 1}, {1, 2}, {0, 2}, {2, 3}});
  const Scores scores = scoresOf(network, withGenes({1, 2, 0, 3}));
  EXPECT_EQ(scores.density, 0.75);
  EXPECT_DOUBLE_EQ(scores.linkBalance, 41.0 / 72.0);
  EXPECT_DOUBLE_EQ(scores.densityBalance, 13.0 / 36.0);
  EXPECT_EQ(scores.q, -0.015625);
}

TEST(Fitness, ShapesWithKnownScores) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> edges;
    Scores expected;
  };
  const std::vector<Case> cases = {
      {"a clique", clique(6), {1.0, 1.0, 1.0, 0.0}},
      {"a single edge", {{0, 1}}, {0.0, 1.0, 0.0, 0.0}},
      {"parallel edges on two nodes", {{0, 1}, {1, 0}, {0, 1}}, {0.0, 3.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    const Network network = makeNetwork(c.edges);
    const Scores scores = scoresOf(network, oneCommunity(network.edgeCount()));
    EXPECT_EQ(scores.density, c.expected.density) << c.what;
    EXPECT_EQ(scores.linkBalance, c.expected.linkBalance) << c.what;
    EXPECT_EQ(scores.densityBalance, c.expected.densityBalance) << c.what;
    EXPECT_EQ(scores.q, c.expected.q) << c.what;
  }
  // Trees score 0 under the two partition densities.
  for (const auto& tree : {std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}},
                           std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {0, 3}, {3, 4}}}) {
    const Network network = makeNetwork(tree);
    const Scores scores = scoresOf(network, oneCommunity(network.edgeCount()));
    EXPECT_EQ(scores.density, 0.0);
    EXPECT_EQ(scores.densityBalance, 0.0);
  }
}

TEST(Fitness, CommunitiesThatPruningLeavesBehind) {
  // A triangle on 0..2 (which alone scores 1.0 under methods 2 and 3) and a
  // path 3-4-5 whose edges pruning took away.
  const Network network = makeNetwork({{0, 1}, {1, 2}, {0, 2}, {3, 4}, {4, 5}});
  const int triangleEdges[] = {0, 1, 2};
  const int triangleNodes[] = {0, 1, 2};
  const int pathNodes[] = {3, 4, 5};
  const std::span<const int> none;
  {
    // No edges on three nodes: 0 under methods 1 and 2; under method 3 fewer
    // edges than a tree on a positive balance scores negative: -2 * 6 / 6.
    CommunityList list;
    list.append(triangleEdges, triangleNodes);
    list.append(none, pathNodes);
    const Scores scores = scoresOf(network, list);
    EXPECT_EQ(scores.density, 2.0 * 1.5 / 5.0);
    EXPECT_EQ(scores.linkBalance, 0.5);
    EXPECT_EQ(scores.densityBalance, (1.0 - 2.0) / 2.0);
  }
  {
    // Two nodes without an edge, one node, no node: 0 everywhere, each still
    // counted in the mean of methods 2 and 3.
    CommunityList list;
    list.append(triangleEdges, triangleNodes);
    list.append(none, std::span<const int>(pathNodes, 2));
    list.append(none, std::span<const int>(pathNodes + 2, 1));
    list.append(none, none);
    const Scores scores = scoresOf(network, list);
    EXPECT_EQ(scores.density, 2.0 * 1.5 / 5.0);
    EXPECT_EQ(scores.linkBalance, 1.0 / 4.0);
    EXPECT_EQ(scores.densityBalance, 1.0 / 4.0);
  }
}

TEST(Fitness, LargeCommunitiesDoNotOverflow) {
  // A ring of 2 000 nodes as one community: n * n * (n - 1) and
  // (n - 1)(n - 2) n exceed 32 bits.
  std::vector<std::pair<int, int>> ring;
  for (int v = 0; v < 2000; ++v) ring.push_back({v, (v + 1) % 2000});
  const Network network = makeNetwork(ring);
  const Scores scores = scoresOf(network, oneCommunity(network.edgeCount()));
  EXPECT_EQ(scores.linkBalance, (2000.0 * (2.0 * 2000.0)) / (2000.0 * 2000.0 * 1999.0));
  EXPECT_EQ(scores.densityBalance, (1.0 * (2.0 * 2000.0)) / (1999.0 * 1998.0 * 2000.0));
  EXPECT_GT(scores.densityBalance, 0.0);
}

TEST(Fitness, EvaluateDispatchesOnTheMethod) {
  const Network network = makeNetwork({{0, 1}, {1, 2}, {0, 2}, {2, 3}});
  Evaluator evaluator(network);
  Individual individual = withGenes({1, 2, 0, 3});
  ConsoleCapture capture;
  evaluator.evaluate(individual, 1);
  EXPECT_EQ(individual.getFitness(), 0.75);
  evaluator.evaluate(individual, 3);
  EXPECT_DOUBLE_EQ(individual.getFitness(), 13.0 / 36.0);
  evaluator.evaluate(individual, 2);
  EXPECT_DOUBLE_EQ(individual.getFitness(), 41.0 / 72.0);
  const double before = individual.getFitness();

  const std::string decodingTrace = [&] {
    ConsoleCapture inner;
    evaluator.decodeCommunities(individual);
    return inner.text();
  }();
  ConsoleCapture invalid;
  for (int method : {0, 4, -1}) evaluator.evaluate(individual, method);
  EXPECT_EQ(individual.getFitness(), before);
  // No decoding, just the message, once per call.
  EXPECT_EQ(invalid.text(), "parameter method error\nparameter method error\nparameter method error\n");
  EXPECT_FALSE(decodingTrace.empty());
}

}  // namespace
}  // namespace varnok
