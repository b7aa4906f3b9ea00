// The scaled search's pieces: the similarity table against a literal
// Jaccard index, the weighted draws, and the first genomes and mutations.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "evolution/edge_similarity.h"
#include "evolution/scaled_variation.h"
#include "test_support.h"

namespace varnok {
namespace {

// The Jaccard index of the two nodes' neighbourhoods, each with its node.
double literalJaccard(const Network& network, int i, int j) {
  std::set<int> a{i};
  std::set<int> b{j};
  for (const int v : network.neighbours(i)) a.insert(v);
  for (const int v : network.neighbours(j)) b.insert(v);
  int shared = 0;
  for (const int v : a) shared += static_cast<int>(b.count(v));
  return static_cast<double>(shared) / static_cast<double>(a.size() + b.size() - shared);
}

// The end of e that f does not share with it.
int farEnd(const Network& network, int e, int f) {
  const Edge& a = network.edge(e);
  const Edge& b = network.edge(f);
  return a.source == b.source || a.source == b.target ? a.target : a.source;
}

// Simple random networks (no parallel edges, where the table is exact).
Network simpleNetwork(std::mt19937& random, int nodes, int edges) {
  std::set<std::pair<int, int>> pairs;
  for (int v = 0; v + 1 < nodes; ++v) pairs.insert({v, v + 1});
  while (static_cast<int>(pairs.size()) < edges) {
    const int a = static_cast<int>(random() % nodes);
    const int b = static_cast<int>(random() % nodes);
    if (a != b) pairs.insert({std::min(a, b), std::max(a, b)});
  }
  std::vector<EdgeEnds> ends;
  for (const auto& [a, b] : pairs) ends.push_back({a, b});
  std::shuffle(ends.begin(), ends.end(), random);
  Network network;
  network.build(nodes, ends);
  return network;
}

TEST(EdgeSimilarity, WeighsByTheJaccardIndexOfTheFarEnds) {
  std::mt19937 random(7);
  for (const auto& [nodes, edges] : {std::pair{2, 1}, std::pair{5, 7}, std::pair{30, 120}, std::pair{60, 90}}) {
    const Network network = simpleNetwork(random, nodes, edges);
    const EdgeSimilarity similarity(network);
    for (int e = 0; e < network.edgeCount(); ++e) {
      for (int k = 0; k < network.adjacentCount(e); ++k) {
        const int f = network.adjacentEdge(e, k);
        const double jaccard = literalJaccard(network, farEnd(network, e, f), farEnd(network, f, e));
        ASSERT_NEAR(similarity.weight(e, k), std::pow(jaccard, 4), 1e-6) << "edge " << e << ", neighbour " << k;
      }
    }
  }
}

// Every edge's draws, over many, fall on its neighbours in proportion to
// their weights, and never on the one to avoid.
TEST(EdgeSimilarity, DrawsFollowTheWeightsAndAvoidWhatTheyAreTold) {
  std::mt19937 random(11);
  const Network network = simpleNetwork(random, 12, 30);
  const EdgeSimilarity similarity(network);
  RandomStream stream(5);
  for (int e = 0; e < network.edgeCount(); ++e) {
    const int count = network.adjacentCount(e);
    if (count < 2) continue;
    double total = 0.0;
    for (int k = 0; k < count; ++k) total += similarity.weight(e, k);
    std::vector<int> seen(static_cast<std::size_t>(count), 0);
    constexpr int kDraws = 20000;
    for (int d = 0; d < kDraws; ++d) ++seen[static_cast<std::size_t>(similarity.drawNeighbour(e, stream, 0))];
    EXPECT_EQ(seen[0], 0) << "edge " << e;
    const double rest = total - similarity.weight(e, 0);
    for (int k = 1; k < count; ++k) {
      EXPECT_NEAR(seen[static_cast<std::size_t>(k)] / static_cast<double>(kDraws), similarity.weight(e, k) / rest, 0.02)
          << "edge " << e << ", neighbour " << k;
    }
  }
}

// What the memory fit counts for the table is what a built table holds:
// 8 bytes an edge and a float per neighbour edge, parallel edges included.
TEST(EdgeSimilarity, ItsBytesAreKnownBeforeItIsBuilt) {
  std::mt19937 random(3);
  std::vector<Network> networks;
  networks.push_back(testing::makeNetwork({{0, 1}, {0, 2}, {0, 3}, {0, 4}}));  // a star: 4 x 3 neighbour edges
  networks.push_back(testing::makeNetwork({{0, 1}, {1, 0}, {1, 2}}));          // 3 + 3 + 2
  networks.push_back(simpleNetwork(random, 30, 120));
  networks.push_back(simpleNetwork(random, 60, 90));
  const unsigned long long starBytes = 8 * 5 + 4 * 12;
  const unsigned long long parallelBytes = 8 * 4 + 4 * 8;
  EXPECT_EQ(edgeSimilarityBytes(networks[0]), starBytes);
  EXPECT_EQ(edgeSimilarityBytes(networks[1]), parallelBytes);
  for (const Network& network : networks) {
    unsigned long long neighbourEdges = 0;
    for (int e = 0; e < network.edgeCount(); ++e)
      neighbourEdges += static_cast<unsigned long long>(network.adjacentCount(e));
    const unsigned long long bytes = edgeSimilarityBytes(network);
    EXPECT_EQ(bytes, 8 * (static_cast<unsigned long long>(network.edgeCount()) + 1) + 4 * neighbourEdges);
    EXPECT_EQ(EdgeSimilarity(network).tableBytes(), bytes) << network.edgeCount() << " edges";
  }
}

TEST(ScaledVariation, FirstGenomesPointAlongNeighboursAndDrawTheirShare) {
  std::mt19937 random(3);
  for (int round = 0; round < 10; ++round) {
    const Network network = testing::randomNetwork(random, 40, 120, round % 2 == 0 ? 0.0 : 0.3);
    const EdgeSimilarity similarity(network);
    std::vector<int> genes(static_cast<std::size_t>(network.edgeCount()));
    RandomStream stream(static_cast<std::uint32_t>(round));
    const RandomStream start = stream;
    drawScaledGenome(similarity, stream, genes);
    std::uint64_t used = 0;
    for (RandomStream at = start; at.state() != stream.state(); at.raw()) ++used;
    EXPECT_LE(used, scaledDrawsPerGenome(network)) << "round " << round;
    int mutualPairs = 0;
    for (int e = 0; e < network.edgeCount(); ++e) {
      const int gene = genes[static_cast<std::size_t>(e)];
      if (network.adjacentCount(e) == 0) {
        EXPECT_EQ(gene, e);
        continue;
      }
      bool adjacent = false;
      for (int k = 0; k < network.adjacentCount(e); ++k) adjacent = adjacent || network.adjacentEdge(e, k) == gene;
      EXPECT_TRUE(adjacent) << "round " << round << ": gene " << e << " names " << gene;
      mutualPairs += gene > e && genes[static_cast<std::size_t>(gene)] == e;
    }
    // Broken up where the lower edge has another neighbour; a few form again.
    EXPECT_LE(mutualPairs, network.edgeCount() / 10) << "round " << round;
  }
}

// The components of a gene graph, by union-find.
int componentCount(const std::vector<int>& genes) {
  std::vector<int> up(genes.size());
  for (std::size_t e = 0; e < up.size(); ++e) up[e] = static_cast<int>(e);
  const auto root = [&](int e) {
    while (up[static_cast<std::size_t>(e)] != e) e = up[static_cast<std::size_t>(e)];
    return e;
  };
  int count = static_cast<int>(genes.size());
  for (std::size_t e = 0; e < genes.size(); ++e) {
    const int a = root(static_cast<int>(e));
    const int b = root(genes[e]);
    if (a != b) {
      up[static_cast<std::size_t>(a)] = b;
      --count;
    }
  }
  return count;
}

TEST(ScaledVariation, MergesJoinTwoComponentsIntoOne) {
  // Two triangles joined at node 2: edges 0..2 on nodes 0-2, 3..5 on 2-4,
  // each its own component, closed by a mutual pair. With more than 40
  // edges' worth of moves in a mutation, the network needs more edges than
  // these: a path of 40 nodes hangs off node 4, its genes along it.
  std::vector<EdgeEnds> ends{{0, 1}, {1, 2}, {0, 2}, {2, 3}, {3, 4}, {2, 4}};
  std::vector<int> parent{1, 0, 0, 4, 3, 3};
  for (int v = 4; v < 44; ++v) {
    ends.push_back({v, v + 1});
    parent.push_back(static_cast<int>(parent.size()) == 6 ? 4 : static_cast<int>(parent.size()) - 1);
  }
  Network network;
  network.build(45, ends);
  const EdgeSimilarity similarity(network);
  ASSERT_EQ(componentCount(parent), 2);
  ScaledMutation mutation(similarity);
  RandomStream stream(1);
  std::vector<GeneChange> changes;
  int joined = 0;
  for (int round = 0; round < 50; ++round) {
    mutation.draw(parent, stream, changes);
    std::vector<int> child = parent;
    applyMutation(child, changes);
    for (int e = 0; e < network.edgeCount(); ++e) {
      const int gene = child[static_cast<std::size_t>(e)];
      ASSERT_NE(gene, e);
      ASSERT_NE(similarity.weight(e, 0), 0.0);
      bool adjacent = false;
      for (int k = 0; k < network.adjacentCount(e); ++k) adjacent = adjacent || network.adjacentEdge(e, k) == gene;
      ASSERT_TRUE(adjacent) << "gene " << e << " names " << gene;
    }
    joined += componentCount(child) == 1;
  }
  EXPECT_GT(joined, 0);
}

// On random networks, a mutation's merges lower the number of components
// of a first genome far more than its random moves raise it.
TEST(ScaledVariation, MutationsOfAFirstGenomeMergeItsFragments) {
  std::mt19937 random(17);
  const Network network = simpleNetwork(random, 400, 1600);
  const EdgeSimilarity similarity(network);
  std::vector<int> genes(static_cast<std::size_t>(network.edgeCount()));
  RandomStream stream(9);
  drawScaledGenome(similarity, stream, genes);
  const int first = componentCount(genes);
  ScaledMutation mutation(similarity);
  std::vector<GeneChange> changes;
  for (int round = 0; round < 5; ++round) {
    mutation.draw(genes, stream, changes);
    applyMutation(genes, changes);
  }
  EXPECT_GT(first, 20);
  EXPECT_LE(componentCount(genes), first / 3) << "from " << first;
}

}  // namespace
}  // namespace varnok
