#include "decoding/link_community.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/output.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::makeNetwork;

const char* const kNotInitialised = "\xc9\xe7\xcd\xc5\xb3\xf5\xca\xbc\xbb\xaf\xc3\xbb\xd3\xd0\xcd\xea\xb3\xc9\n";

LinkCommunity communityOf(const Network& network, const std::vector<int>& edges) {
  LinkCommunity community;
  for (int e : edges) community.addEdge(e);
  community.initNodes(network);
  return community;
}

TEST(LinkCommunity, NodesAndMeanDegrees) {
  const Network triangle = makeNetwork({{0, 1}, {1, 2}, {0, 2}});
  const LinkCommunity all = communityOf(triangle, {2, 0, 1});
  EXPECT_EQ(all.nodeIds(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(all.averageDegree(triangle, 0, 0), 2.0);
  EXPECT_EQ(all.averageDegree(triangle, 1, 0), 1.0);

  const Network single = makeNetwork({{0, 1}, {3, 5}, {2, 4}});
  const LinkCommunity edge = communityOf(single, {1});
  EXPECT_EQ(edge.nodeIds(), (std::vector<int>{3, 5}));
  EXPECT_EQ(edge.averageDegree(single, 0, 3), 1.0);
  EXPECT_EQ(edge.averageDegree(single, 1, 3), 0.0);

  const Network path = makeNetwork({{2, 1}, {1, 0}});
  EXPECT_EQ(communityOf(path, {0, 1}).nodeIds(), (std::vector<int>{0, 1, 2}));

  const Network k4Tail = makeNetwork({{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {0, 4}});
  const LinkCommunity withTail = communityOf(k4Tail, {0, 1, 2, 3, 4, 5, 6});
  EXPECT_EQ(withTail.averageDegree(k4Tail, 0, 4), 14.0 / 5.0);
  EXPECT_EQ(withTail.averageDegree(k4Tail, 1, 4), 3.0);
  EXPECT_TRUE(withTail.containsNode(4));
  EXPECT_FALSE(withTail.containsNode(5));
}

TEST(LinkCommunity, RemoveNodeTakesOnlyItsOwnEdges) {
  // K4 on 0..3 plus 0-4: taking node 0 out leaves node 4 without an edge.
  const Network network = makeNetwork({{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {0, 4}});
  LinkCommunity community = communityOf(network, {0, 1, 2, 3, 4, 5, 6});
  community.removeNode(network, 0);
  EXPECT_EQ(community.edgeIds(), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(community.nodeIds(), (std::vector<int>{1, 2, 3, 4}));

  // A node that no edge of the community touches only leaves the node list.
  community.removeNode(network, 4);
  EXPECT_EQ(community.edgeIds(), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(community.nodeIds(), (std::vector<int>{1, 2, 3}));
}

TEST(LinkCommunity, EmptyCommunitiesPrintTheirMessages) {
  const Network network = makeNetwork({{0, 1}});
  ConsoleCapture capture;
  LinkCommunity empty;
  empty.initNodes(network);
  EXPECT_TRUE(empty.nodeIds().empty());
  EXPECT_EQ(capture.text(),
            "\xc9\xe7\xcd\xc5\xc3\xbb\xd3\xd0\xb1\xdf\xd0\xc5\xcf\xa2\xa3\xac\xb2\xbb\xc4\xdc\xbd\xf8\xd0\xd0\xbd\xe1"
            "\xb5\xe3\xb3\xf5\xca\xbc\xbb\xaf\xa3\xa1\n");

  LinkCommunity withoutNodes;
  withoutNodes.addEdge(0);
  EXPECT_TRUE(std::isnan(withoutNodes.averageDegree(network, 0, 0)));
  EXPECT_TRUE(std::isnan(withoutNodes.averageDegree(network, 1, 0)));
  EXPECT_EQ(capture.text().substr(capture.text().size() - 2 * std::string(kNotInitialised).size()),
            std::string(kNotInitialised) + kNotInitialised);
}

}  // namespace
}  // namespace varnok
