#include "network/network.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"

namespace varnok {
namespace {

using testing::makeNetwork;

std::vector<int> adjacent(const Network& network, int e) {
  std::vector<int> result;
  for (int k = 0; k < network.adjacentCount(e); ++k) result.push_back(network.adjacentEdge(e, k));
  return result;
}

std::vector<int> listOf(std::span<const int> values) { return {values.begin(), values.end()}; }

TEST(Network, SingleEdge) {
  const Network network = makeNetwork({{0, 1}});
  ASSERT_EQ(network.nodeCount(), 2);
  ASSERT_EQ(network.edgeCount(), 1);
  for (int v : {0, 1}) {
    EXPECT_EQ(network.degree(v), 1);
    EXPECT_EQ(listOf(network.incidentEdges(v)), std::vector<int>{0});
  }
  EXPECT_EQ(network.edge(0).source, 0);
  EXPECT_EQ(network.edge(0).target, 1);
  EXPECT_EQ(listOf(network.neighbours(0)), std::vector<int>{1});
  EXPECT_EQ(listOf(network.neighbours(1)), std::vector<int>{0});
  EXPECT_EQ(network.adjacentCount(0), 0);
}

TEST(Network, TriangleWithTailKeepsEveryListOrder) {
  const Network network = makeNetwork({{0, 1}, {1, 2}, {2, 0}, {2, 3}});
  EXPECT_EQ(network.degree(0), 2);
  EXPECT_EQ(network.degree(1), 2);
  EXPECT_EQ(network.degree(2), 3);
  EXPECT_EQ(network.degree(3), 1);
  EXPECT_EQ(listOf(network.incidentEdges(2)), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(listOf(network.neighbours(2)), (std::vector<int>{1, 0, 3}));
  EXPECT_EQ(listOf(network.neighbours(0)), (std::vector<int>{1, 2}));
  // An edge keeps its line's orientation: edge 2, at node 0's second entry, reads 2-0.
  EXPECT_EQ(network.incidentEdges(0)[1], 2);
  EXPECT_EQ(network.edge(2).source, 2);
  EXPECT_EQ(network.edge(2).target, 0);
  EXPECT_EQ(adjacent(network, 0), (std::vector<int>{2, 1}));
  EXPECT_EQ(adjacent(network, 1), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(adjacent(network, 2), (std::vector<int>{1, 3, 0}));
  EXPECT_EQ(adjacent(network, 3), (std::vector<int>{1, 2}));
}

// Each edge once, from its lower end, parallel edges each time, in the order
// of the node's entries.
TEST(Network, LowerEndsHoldEachEdgeOnce) {
  const Network network = makeNetwork({{2, 0}, {0, 1}, {3, 2}, {1, 2}, {0, 2}, {2, 4}});
  const std::vector<std::vector<int>> expected = {{2, 1, 2}, {2}, {3, 4}, {}, {}};
  std::vector<int> lowerEnds;
  for (int v = 0; v < network.nodeCount(); ++v) {
    std::vector<int> higher;
    for (int k = network.lowerFirst(v); k < network.lowerFirst(v + 1); ++k) {
      const int slot = network.lowerEndSlots()[k];
      EXPECT_EQ(network.edgeAtSlot(slot), network.incidentEdges(v)[slot - network.node(v).firstIncident]);
      higher.push_back(network.allNeighbours()[slot]);
      lowerEnds.push_back(network.lowerEnds()[k]);
    }
    EXPECT_EQ(higher, expected[v]) << v;
  }
  EXPECT_EQ(lowerEnds, (std::vector<int>{0, 0, 0, 1, 2, 2}));
  EXPECT_EQ(network.lowerFirst(network.nodeCount()), network.edgeCount());
}

TEST(Network, ReversedDuplicateLinesListEachOtherTwice) {
  const Network network = makeNetwork({{0, 1}, {1, 0}});
  EXPECT_EQ(adjacent(network, 0), (std::vector<int>{1, 1}));
  EXPECT_EQ(adjacent(network, 1), (std::vector<int>{0, 0}));
  EXPECT_EQ(listOf(network.neighbours(0)), (std::vector<int>{1, 1}));
}

TEST(Network, StarEdgesListTheOtherEdgesInOrder) {
  std::vector<std::pair<int, int>> star;
  for (int leaf = 1; leaf <= 6; ++leaf) star.push_back({0, leaf});
  const Network network = makeNetwork(star);
  for (int e = 0; e < 6; ++e) {
    std::vector<int> expected;
    for (int other = 0; other < 6; ++other) {
      if (other != e) expected.push_back(other);
    }
    EXPECT_EQ(adjacent(network, e), expected) << "edge " << e;
  }
}

TEST(Network, HighDegreeNodeNeedsNoQuadraticTable) {
  // Edge e of a star of 20 000 leaves has 19 999 neighbours; nothing of that
  // size is stored, yet every entry is at hand.
  std::vector<std::pair<int, int>> star;
  for (int leaf = 1; leaf <= 20000; ++leaf) star.push_back({leaf, 0});
  const Network network = makeNetwork(star);
  EXPECT_EQ(network.adjacentCount(12345), 19999);
  EXPECT_EQ(network.adjacentEdge(12345, 0), 0);
  EXPECT_EQ(network.adjacentEdge(12345, 12344), 12344);
  EXPECT_EQ(network.adjacentEdge(12345, 12345), 12346);
  EXPECT_EQ(network.adjacentEdge(12345, 19998), 19999);
}

}  // namespace
}  // namespace varnok
