/*
 * Checks the reference community on graphs small enough to work out by hand: its node list, its
 * mean degree with and without one node, removal of nodes, and the messages of empty communities.
 * The edge numbers handed to communityOf are positions in the list given to makeNetwork.
 */
#include "link_community.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/gbk_texts.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::Collected;
using testing::LinkCommunity;
using testing::makeNetwork;

// Adds all edges before initNodes, which derives the nodes from the edges present at that moment.
// Its messages are dropped here.
LinkCommunity communityOf(const Network& network, const std::vector<int>& edges) {
  LinkCommunity community;
  for (int e : edges) community.addEdge(e);
  Collected messages;
  community.initNodes(network, messages.out());
  return community;
}

double averageDegree(const LinkCommunity& community, const Network& network, int mode, int node) {
  Collected messages;
  return community.averageDegree(network, mode, node, messages.out());
}

TEST(LinkCommunity, NodesAndMeanDegrees) {
  const Network triangle = makeNetwork({{0, 1}, {1, 2}, {0, 2}});
  const LinkCommunity all = communityOf(triangle, {2, 0, 1});
  EXPECT_EQ(all.nodeIds(), (std::vector<int>{0, 1, 2}));
  // Three edges over three nodes give 2 * 3 / 3 = 2. Without node 0 one edge and two nodes remain,
  // so 2 * 1 / 2 = 1.
  EXPECT_EQ(averageDegree(all, triangle, 0, 0), 2.0);
  EXPECT_EQ(averageDegree(all, triangle, 1, 0), 1.0);

  const Network single = makeNetwork({{0, 1}, {3, 5}, {2, 4}});
  const LinkCommunity edge = communityOf(single, {1});
  EXPECT_EQ(edge.nodeIds(), (std::vector<int>{3, 5}));
  EXPECT_EQ(averageDegree(edge, single, 0, 3), 1.0);
  // Leaving out one end of a single edge leaves one node and no edge: the mean is 0, not NaN.
  EXPECT_EQ(averageDegree(edge, single, 1, 3), 0.0);

  const Network path = makeNetwork({{2, 1}, {1, 0}});
  // The ends arrive as 2, 1, 1, 0, so this needs both the sorting and the removal of repeats.
  EXPECT_EQ(communityOf(path, {0, 1}).nodeIds(), (std::vector<int>{0, 1, 2}));

  const Network k4Tail = makeNetwork({{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {0, 4}});
  const LinkCommunity withTail = communityOf(k4Tail, {0, 1, 2, 3, 4, 5, 6});
  // Seven edges over five nodes give 14 / 5. Without node 4 the tail edge goes too, and the
  // remaining K4 has 2 * 6 / 4 = 3.
  EXPECT_EQ(averageDegree(withTail, k4Tail, 0, 4), 14.0 / 5.0);
  EXPECT_EQ(averageDegree(withTail, k4Tail, 1, 4), 3.0);
  EXPECT_TRUE(withTail.containsNode(4));
  EXPECT_FALSE(withTail.containsNode(5));
}

TEST(LinkCommunity, RemoveNodeTakesOnlyItsOwnEdges) {
  // K4 on 0..3 plus 0-4: taking node 0 out leaves node 4 without an edge.
  const Network network = makeNetwork({{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {0, 4}});
  LinkCommunity community = communityOf(network, {0, 1, 2, 3, 4, 5, 6});
  community.removeNode(network, 0);
  // Edges 0, 1, 2 and 6 touch node 0; the others keep their order.
  EXPECT_EQ(community.edgeIds(), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(community.nodeIds(), (std::vector<int>{1, 2, 3, 4}));

  // Node 4 has no edge left here, so only its place in the node list goes.
  community.removeNode(network, 4);
  EXPECT_EQ(community.edgeIds(), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(community.nodeIds(), (std::vector<int>{1, 2, 3}));
}

TEST(LinkCommunity, EmptyCommunitiesPrintTheirMessages) {
  const Network network = makeNetwork({{0, 1}});
  Collected messages;
  LinkCommunity empty;
  empty.initNodes(network, messages.out());
  EXPECT_TRUE(empty.nodeIds().empty());
  EXPECT_EQ(messages.text(), gbk::kCommunityHasNoEdges);

  Collected meanMessages;
  // It has an edge, but initNodes was not called, so its node count is 0. Both modes must then
  // return NaN and write the message, which is why the text is expected twice.
  LinkCommunity withoutNodes;
  withoutNodes.addEdge(0);
  EXPECT_TRUE(std::isnan(withoutNodes.averageDegree(network, 0, 0, meanMessages.out())));
  EXPECT_TRUE(std::isnan(withoutNodes.averageDegree(network, 1, 0, meanMessages.out())));
  EXPECT_EQ(meanMessages.text(),
            std::string(gbk::kCommunityNotInitialised) + std::string(gbk::kCommunityNotInitialised));
}

}  // namespace
}  // namespace varnok
