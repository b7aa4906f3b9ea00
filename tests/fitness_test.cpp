#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decoding/genome_decoder.h"
#include "fitness/balance.h"
#include "fitness/evaluator.h"
#include "fitness/partition_density.h"
#include "fitness/q_value.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::Collected;
using testing::makeNetwork;

using Genes = std::vector<int>;

// Genes that put every edge of the network into one community.
Genes oneCommunity(int edgeCount) {
  Genes genes{0};
  for (int e = 1; e < edgeCount; ++e) genes.push_back(e - 1);
  return genes;
}

struct Scores {
  double density, linkBalance, densityBalance, q;
};

Scores scoresOf(const Network& network, const Genes& genes) {
  Evaluator evaluator(network);
  Output quiet(nullptr);
  return {evaluator.partitionDensity(genes, quiet), evaluator.linkDensityBalance(genes, quiet),
          evaluator.partitionDensityBalance(genes, quiet), evaluator.qValue(genes, quiet)};
}

// Scores computed straight from a list (for communities pruning leaves behind).
Scores scoresOf(const Network& network, const CommunityList& list) {
  NodeBalance balance(network);
  const std::span<const double> sums = balance.balanceSums(list);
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
  const Scores scores = scoresOf(network, {1, 2, 0, 3});
  EXPECT_EQ(scores.density, 0.75);
  // In the measures' own order of operations: (2 * 3 * (13/6)) / 18 and
  // (2 * 1 * (5/6)) / 4, summed, over 2; (1 * (2 * 13/6)) / 6 over 2.
  const double nodeBalance0 = ((1.0 + 1.0) + 1.0 / 6.0);
  const double nodeBalance1 = (-1.0 / 6.0 + 1.0);
  EXPECT_EQ(scores.linkBalance, (0.0 + (3.0 * (2.0 * nodeBalance0)) / 18.0 + (1.0 * (2.0 * nodeBalance1)) / 4.0) / 2.0);
  EXPECT_EQ(scores.densityBalance, (0.0 + (1.0 * (2.0 * nodeBalance0)) / 6.0 + 0.0) / 2.0);
  EXPECT_NEAR(scores.linkBalance, 41.0 / 72.0, 1e-15);
  EXPECT_NEAR(scores.densityBalance, 13.0 / 36.0, 1e-15);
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

TEST(Fitness, ScoreDispatchesOnTheMethod) {
  const Network network = makeNetwork({{0, 1}, {1, 2}, {0, 2}, {2, 3}});
  const Genes genes{1, 2, 0, 3};
  const Scores expected = scoresOf(network, genes);
  Evaluator evaluator(network);
  Collected trace;
  EXPECT_EQ(evaluator.score(genes, 1, trace.out()), expected.density);
  EXPECT_EQ(evaluator.score(genes, 2, trace.out()), expected.linkBalance);
  EXPECT_EQ(evaluator.score(genes, 3, trace.out()), expected.densityBalance);
  Collected decoding;
  evaluator.decodeCommunities(genes, decoding.out());
  EXPECT_FALSE(decoding.text().empty());
  EXPECT_EQ(trace.text(), decoding.text() + decoding.text() + decoding.text());

  // No decoding and no score, just the message, once per call.
  Collected invalid;
  for (int method : {0, 4, -1}) EXPECT_EQ(evaluator.score(genes, method, invalid.out()), std::nullopt);
  EXPECT_EQ(invalid.text(), "parameter method error\nparameter method error\nparameter method error\n");
}

// The balance sums the slow, obvious way: membership lists per node, and a
// scan of the neighbour's list for every edge end.
std::vector<double> literalBalanceSums(const Network& network, const CommunityList& list) {
  std::vector<std::vector<int>> memberships(static_cast<std::size_t>(network.nodeCount()));
  for (int c = 0; c < list.size(); ++c) {
    for (int v : list.nodeIds(c)) memberships[v].push_back(c);
  }
  std::vector<double> sums;
  for (int c = 0; c < list.size(); ++c) {
    double sum = 0.0;
    for (int v : list.nodeIds(c)) {
      int inside = 0, outside = 0;
      for (int w : network.neighbours(v)) {
        const auto& of = memberships[w];
        (std::find(of.begin(), of.end(), c) != of.end() ? inside : outside) += 1;
      }
      sum = sum + static_cast<double>(inside - outside) /
                      static_cast<double>(static_cast<std::int64_t>(network.degree(v)) * memberships[v].size());
    }
    sums.push_back(sum);
  }
  return sums;
}

// Each gene an adjacent edge or the edge itself, all equally likely, or with
// the share `alone` of the edges in communities of their own first.
Genes randomGenes(const Network& network, std::mt19937& random, double alone = 0.0) {
  std::uniform_real_distribution<double> share(0.0, 1.0);
  Genes genes;
  for (int e = 0; e < network.edgeCount(); ++e) {
    if (share(random) < alone) {
      genes.push_back(e);
      continue;
    }
    const int choice = static_cast<int>(random() % (network.adjacentCount(e) + 1));
    genes.push_back(choice == network.adjacentCount(e) ? e : network.adjacentEdge(e, choice));
  }
  return genes;
}

// The same network with node ids turned end for end (v becomes n - 1 - v)
// and the same edge ids, so a genome means the same edges on both.
Network mirrored(const Network& network) {
  const int last = network.nodeCount() - 1;
  std::vector<std::pair<int, int>> edges;
  for (int e = 0; e < network.edgeCount(); ++e)
    edges.push_back({last - network.edge(e).source, last - network.edge(e).target});
  return makeNetwork(edges);
}

// Decoded genomes, their node lists and (as the balance measures are given
// them) each node's communities in the order its edges reach them, not
// ascending: the sums from both must be the literal ones. Each network is
// also tried mirrored, so that its hub meets its leaves from the higher id
// as well as from the lower.
TEST(Fitness, BalanceSumsAgreeWithTheLiteralCount) {
  std::mt19937 random(7);
  struct Shape {
    int extraNodes, maxExtraEdges;
    double hubShare, alone;
  };
  // A hub at node 0 for a share of the extra edges, parallel edges now and
  // then; the last shape leaves the hub in dozens of communities, its leaves
  // in a few.
  for (const Shape shape : {Shape{12, 25, 0.5, 0.0}, Shape{20, 120, 0.4, 0.0}, Shape{40, 150, 0.8, 0.8}}) {
    for (int round = 0; round < 150; ++round) {
      const Network drawn = testing::randomNetwork(random, shape.extraNodes, shape.maxExtraEdges, shape.hubShare);
      const Genes genes = randomGenes(drawn, random, shape.alone);
      for (const Network& network : {drawn, mirrored(drawn)}) {
        Output quiet(nullptr);
        GenomeDecoder withNodes(network), withMemberships(network);
        const CommunityList& list = withNodes.decodeCommunities(genes, quiet, DecodedIds::kNodes);
        const std::vector<double> literal = literalBalanceSums(network, list);
        const CommunityList& memberships = withMemberships.decodeCommunities(genes, quiet, DecodedIds::kMemberships);
        NodeBalance fromNodes(network), fromMemberships(network), inDecoder(network);
        const std::span<const double> a = fromNodes.balanceSums(list);
        EXPECT_EQ(std::vector<double>(a.begin(), a.end()), literal) << "round " << round;
        const std::span<const double> b = fromMemberships.balanceSums(memberships);
        EXPECT_EQ(std::vector<double>(b.begin(), b.end()), literal) << "round " << round;
        // Counting in the decoder's own table, as the evaluator does.
        const std::span<const double> c = inDecoder.balanceSums(memberships, withMemberships.membershipTable());
        EXPECT_EQ(std::vector<double>(c.begin(), c.end()), literal) << "round " << round;
      }
    }
  }
}

// Larger networks, with hubs, decoded into hundreds of communities, so that
// nodes often have two communities on one bit of their signatures, and
// counted in the decoder's table, where an edge's own community is left
// out of the comparison: the sums must still be the literal ones.
TEST(Fitness, BalanceSumsInTheDecodersTableAgreeWithTheLiteralCountOnLargerNetworks) {
  std::mt19937 random(23);
  for (int round = 0; round < 12; ++round) {
    const Network network = testing::randomNetwork(random, 300 + 50 * round, 1500 + 300 * round, 0.05 * round);
    const Genes genes = randomGenes(network, random, round % 3 == 0 ? 0.3 : 0.0);
    Output quiet(nullptr);
    GenomeDecoder withNodes(network), withMemberships(network);
    const CommunityList& list = withNodes.decodeCommunities(genes, quiet, DecodedIds::kNodes);
    const CommunityList& memberships = withMemberships.decodeCommunities(genes, quiet, DecodedIds::kMemberships);
    NodeBalance balance(network);
    const std::span<const double> sums = balance.balanceSums(memberships, withMemberships.membershipTable());
    EXPECT_EQ(std::vector<double>(sums.begin(), sums.end()), literalBalanceSums(network, list)) << "round " << round;
  }
}

// A hub in far more communities than its neighbours, with edges both ways
// round and one parallel pair: the neighbours' communities are searched for
// in the hub's list, from either end of an edge.
TEST(Fitness, BalanceSumsOfAHubInManyCommunitiesAgreeWithTheLiteralCount) {
  std::vector<std::pair<int, int>> edges;
  for (int leaf = 1; leaf <= 30; ++leaf) edges.push_back(leaf % 2 == 0 ? std::pair{0, leaf} : std::pair{leaf, 0});
  edges.push_back({1, 2});
  edges.push_back({2, 1});
  const Network network = makeNetwork(edges);
  CommunityList list;
  const std::span<const int> none;
  for (int leaf = 1; leaf <= 30; ++leaf) {
    const int pair[] = {0, leaf};
    list.append(none, pair);
  }
  const int leaves[] = {1, 2, 3};
  list.append(none, leaves);
  const int hubAndTwo[] = {0, 1, 2};
  list.append(none, hubAndTwo);
  NodeBalance balance(network);
  const std::span<const double> fast = balance.balanceSums(list);
  EXPECT_EQ(std::vector<double>(fast.begin(), fast.end()), literalBalanceSums(network, list));
}

// Lists that no decoding would give, sized so that a node may lie in 1 to
// hundreds of communities: every way of comparing the lists at an edge's two
// ends (lanes against lanes or against a longer list, a table, a search of a
// far longer list) meets every other. One node joins more often than the
// rest; it is the lowest id or the highest, because each edge is compared
// from its lower end.
TEST(Fitness, BalanceSumsOfAnyMembershipsAgreeWithTheLiteralCount) {
  struct Case {
    int extraNodes, maxExtraEdges, communities, largestCommunity;
    double hubShare;
    bool oftenJoinerLast;
    int oftenOneIn;
  };
  const Case cases[] = {
      {10, 30, 8, 4, 0.0, false, 3},    // a few memberships each
      {10, 60, 40, 5, 0.3, false, 3},   // up to 16 or so
      {14, 80, 120, 4, 0.6, false, 3},  // a hub in dozens, leaves in a few
      {14, 80, 120, 4, 0.6, true, 3},   // the same hub, met from its leaves' side
      {6, 40, 200, 7, 0.0, false, 3},   // everyone in dozens
      {40, 90, 400, 3, 0.0, true, 2},   // dozens each, one node in hundreds
  };
  std::mt19937 random(11);
  for (const Case& shape : cases) {
    for (int round = 0; round < 60; ++round) {
      const Network network = testing::randomNetwork(random, shape.extraNodes, shape.maxExtraEdges, shape.hubShare);
      const int nodeCount = network.nodeCount();
      const int oftenJoiner = shape.oftenJoinerLast ? nodeCount - 1 : 0;
      CommunityList list;
      const std::span<const int> none;
      for (int c = 0; c < shape.communities; ++c) {
        std::vector<int> nodes;
        const int size = 1 + static_cast<int>(random() % shape.largestCommunity);
        for (int k = 0; k < size; ++k) {
          nodes.push_back(random() % shape.oftenOneIn == 0 ? oftenJoiner : static_cast<int>(random() % nodeCount));
        }
        std::sort(nodes.begin(), nodes.end());
        nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
        list.append(none, nodes);
      }
      // Signatures of 1, 3 and 127 bits: from every edge compared to few.
      const std::vector<double> literal = literalBalanceSums(network, list);
      for (const int signatureBits : {1, 2, 7}) {
        NodeBalance balance(network, signatureBits);
        const std::span<const double> fast = balance.balanceSums(list);
        EXPECT_EQ(std::vector<double>(fast.begin(), fast.end()), literal)
            << shape.communities << " communities, round " << round << ", " << signatureBits << " bits";
      }
    }
  }
}

TEST(Fitness, HubsOfHighDegreeDoNotOverflow) {
  // A star whose every leaf edge is its own community: the hub has degree d
  // and d memberships, and d * d outgrows 32 bits at d = 65 536. Each
  // community {hub, leaf} has balances (1 - (d - 1)) / (d * d) for the hub
  // and 1 for the leaf.
  for (const int leaves : {65536, 70000}) {
    std::vector<std::pair<int, int>> star;
    for (int leaf = 1; leaf <= leaves; ++leaf) star.push_back({0, leaf});
    const Network network = makeNetwork(star);
    Genes selfPointing(static_cast<std::size_t>(leaves));
    for (int e = 0; e < leaves; ++e) selfPointing[e] = e;
    Evaluator evaluator(network);
    Output quiet(nullptr);
    const double d = leaves;
    const double sum = (2.0 - d) / (d * d) + 1.0;
    const double each = (1.0 * (2.0 * sum)) / 4.0;  // m = 1, n = 2
    double total = 0.0;
    for (int c = 0; c < leaves; ++c) total = total + each;
    EXPECT_EQ(evaluator.linkDensityBalance(selfPointing, quiet), total / d) << leaves;
    EXPECT_GT(evaluator.linkDensityBalance(selfPointing, quiet), 0.4999) << leaves;
  }
}

}  // namespace
}  // namespace varnok
