#include "decoding/genome_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/gbk_texts.h"
#include "reference_decoder.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::Collected;
using testing::makeNetwork;

struct Decoded {
  std::vector<std::vector<int>> edges;
  std::vector<std::vector<int>> nodes;
  std::string trace;
};

Decoded decodeCommunities(const Network& network, const std::vector<int>& genes) {
  GenomeDecoder decoder(network);
  Collected trace;
  const CommunityList& list = decoder.decodeCommunities(genes, trace.out());
  Decoded decoded;
  for (int c = 0; c < list.size(); ++c) {
    decoded.edges.emplace_back(list.edgeIds(c).begin(), list.edgeIds(c).end());
    decoded.nodes.emplace_back(list.nodeIds(c).begin(), list.nodeIds(c).end());
  }
  decoded.trace = trace.text();
  return decoded;
}

// GBK forms of the trace lines.
std::string communityLine(int edges, int nodes) {
  return std::string(gbk::kEdgesLabel) + std::to_string(edges) + std::string(gbk::kNodesLabel) + std::to_string(nodes) +
         "\n";
}
std::string nodeLine(int v, const std::string& memberships) {
  return std::string(gbk::kNodeLabel) + std::to_string(v) + ":" + memberships + "\n";
}

using Lists = std::vector<std::vector<int>>;

const std::vector<std::pair<int, int>> kK4WithTail = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {0, 4}, {4, 5}};

TEST(GenomeDecoder, SelfPointingGenesGiveOneCommunityPerEdge) {
  const Network network = makeNetwork({{0, 1}, {1, 2}, {2, 0}});
  const Decoded decoded = decodeCommunities(network, {0, 1, 2});
  EXPECT_EQ(decoded.edges, (Lists{{0}, {1}, {2}}));
  EXPECT_EQ(decoded.nodes, (Lists{{0, 1}, {1, 2}, {0, 2}}));
  EXPECT_EQ(decoded.trace, communityLine(1, 2) + "0,1,\n" + communityLine(1, 2) + "1,2,\n" + communityLine(1, 2) +
                               "0,2,\n" + nodeLine(0, "0,2,") + nodeLine(1, "0,1,") + nodeLine(2, "1,2,"));
}

TEST(GenomeDecoder, JoiningWalksFollowInReverse) {
  const Network chain = makeNetwork({{0, 1}, {1, 2}, {3, 4}, {2, 3}});
  const Decoded decoded = decodeCommunities(chain, {1, 0, 3, 1});
  EXPECT_EQ(decoded.edges, (Lists{{0, 1, 3, 2}}));
  EXPECT_EQ(decoded.nodes, (Lists{{0, 1, 2, 3, 4}}));
  std::string expected = communityLine(4, 5) + "0,1,2,3,4,\n";
  for (int v = 0; v < 5; ++v) expected += nodeLine(v, "0,");
  EXPECT_EQ(decoded.trace, expected);

  // A walk that closes at once is joined by later walks.
  const Network path = makeNetwork({{0, 1}, {1, 2}, {2, 3}});
  EXPECT_EQ(decodeCommunities(path, {0, 2, 0}).edges, (Lists{{0, 2, 1}}));
}

TEST(GenomeDecoder, TailNodeLeavesTheCommunityItWeakens) {
  const Network network = makeNetwork(kK4WithTail);
  const Decoded decoded = decodeCommunities(network, {1, 2, 0, 0, 0, 1, 0, 7});
  EXPECT_EQ(decoded.edges, (Lists{{0, 1, 2, 3, 4, 5}, {7}}));
  EXPECT_EQ(decoded.nodes, (Lists{{0, 1, 2, 3}, {4, 5}}));
  // The trace shows the communities before pruning.
  EXPECT_EQ(decoded.trace, communityLine(7, 5) + "0,1,2,3,4,\n" + communityLine(1, 2) + "4,5,\n" + nodeLine(0, "0,") +
                               nodeLine(1, "0,") + nodeLine(2, "0,") + nodeLine(3, "0,") + nodeLine(4, "0,1,") +
                               nodeLine(5, "1,"));
}

TEST(GenomeDecoder, EqualGainsKeepTheNodeInTheFirstCommunityOnly) {
  // K4 on 0..3 plus 0-4, and K4 on 5..8 plus 4-5: node 4 weakens both equally.
  const Network network = makeNetwork(
      {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {0, 4}, {5, 6}, {5, 7}, {5, 8}, {6, 7}, {6, 8}, {7, 8}, {4, 5}});
  const Decoded decoded = decodeCommunities(network, {1, 2, 0, 0, 0, 1, 0, 8, 9, 7, 7, 7, 8, 7});
  EXPECT_EQ(decoded.edges, (Lists{{0, 1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}));
  EXPECT_EQ(decoded.nodes, (Lists{{0, 1, 2, 3, 4}, {5, 6, 7, 8}}));
}

// A path through every node and random edges (either way round) up to
// `edgeCount`, in random order.
Network randomNetwork(std::mt19937& random, int nodeCount, int edgeCount) {
  std::vector<std::pair<int, int>> edges;
  for (int v = 0; v + 1 < nodeCount; ++v) edges.push_back({v, v + 1});  // every id occurs
  while (static_cast<int>(edges.size()) < edgeCount) {
    const int a = static_cast<int>(random() % nodeCount);
    const int b = static_cast<int>(random() % nodeCount);
    if (a != b) edges.push_back(random() % 2 ? std::pair{a, b} : std::pair{b, a});
  }
  std::shuffle(edges.begin(), edges.end(), random);
  return makeNetwork(edges);
}

// Decodes many random genomes of small random networks with both decoders;
// the lists and the traces must be the same to the byte. The fast decoder's
// union-find labelling, meant for large networks, is forced on a second
// decoder, which must give the same counts, ids and trace where it applies.
TEST(GenomeDecoder, AgreesWithTheLiteralProcedure) {
  std::mt19937 random(2024);
  int genomesThatLostEdges = 0;
  for (int round = 0; round < 400; ++round) {
    const int nodeCount = 2 + static_cast<int>(random() % 9);
    const int edgeCount = 1 + static_cast<int>(random() % 16);
    const Network network = randomNetwork(random, nodeCount, edgeCount + nodeCount - 1);
    GenomeDecoder decoder(network);
    GenomeDecoder unitingDecoder(network, 0);
    for (int genome = 0; genome < 10; ++genome) {
      std::vector<int> genes;
      for (int e = 0; e < network.edgeCount(); ++e) {
        const int choice = static_cast<int>(random() % (network.adjacentCount(e) + 1));
        genes.push_back(choice == network.adjacentCount(e) ? e : network.adjacentEdge(e, choice));
      }
      std::string fastTrace;
      std::string slowTrace;
      Lists fastEdges, fastNodes, slowEdges, slowNodes;
      {
        Collected trace;
        const CommunityList& list = decoder.decodeCommunities(genes, trace.out());
        for (int c = 0; c < list.size(); ++c) {
          fastEdges.emplace_back(list.edgeIds(c).begin(), list.edgeIds(c).end());
          fastNodes.emplace_back(list.nodeIds(c).begin(), list.nodeIds(c).end());
        }
        fastTrace = trace.text();
      }
      {
        Collected trace;
        for (const testing::LinkCommunity& community : testing::referenceDecode(network, genes, trace.out())) {
          slowEdges.push_back(community.edgeIds());
          slowNodes.push_back(community.nodeIds());
        }
        slowTrace = trace.text();
      }
      ASSERT_EQ(fastEdges, slowEdges) << "round " << round << " genome " << genome;
      ASSERT_EQ(fastNodes, slowNodes) << "round " << round << " genome " << genome;
      ASSERT_EQ(fastTrace, slowTrace) << "round " << round << " genome " << genome;
      // Asked for less, the same decoder gives the same counts (and nodes),
      // whatever it decoded before, and so does the one that labels by
      // union-find; its trace is the walk's.
      for (GenomeDecoder* reducing : {&decoder, &unitingDecoder}) {
        for (const DecodedIds ids : {DecodedIds::kCountsOnly, DecodedIds::kMemberships, DecodedIds::kNodes}) {
          Collected reducedTrace;
          Output nowhere(nullptr);
          const bool traced = reducing == &unitingDecoder && ids == DecodedIds::kCountsOnly;
          const CommunityList& reduced = reducing->decodeCommunities(genes, traced ? reducedTrace.out() : nowhere, ids);
          if (traced) {
            ASSERT_EQ(reducedTrace.text(), slowTrace) << "round " << round << " genome " << genome;
          }
          ASSERT_EQ(reduced.size(), static_cast<int>(slowEdges.size()));
          EXPECT_FALSE(reduced.hasEdgeIds());
          EXPECT_EQ(reduced.hasNodeIds(), ids == DecodedIds::kNodes);
          EXPECT_EQ(reduced.hasMemberships(), ids == DecodedIds::kMemberships);
          if (reduced.hasMemberships()) {
            // Each node's communities are those whose node lists hold it.
            std::vector<std::vector<int>> expected(static_cast<std::size_t>(network.nodeCount()));
            for (std::size_t c = 0; c < slowNodes.size(); ++c) {
              for (int v : slowNodes[c]) expected[v].push_back(static_cast<int>(c));
            }
            for (int v = 0; v < network.nodeCount(); ++v) {
              std::vector<int> found = reduced.memberships(v);
              std::sort(found.begin(), found.end());
              ASSERT_EQ(found, expected[v]) << "round " << round << " node " << v;
            }
          }
          for (int c = 0; c < reduced.size(); ++c) {
            ASSERT_EQ(reduced.edgeCount(c), static_cast<int>(slowEdges[c].size())) << "round " << round;
            ASSERT_EQ(reduced.nodeCount(c), static_cast<int>(slowNodes[c].size())) << "round " << round;
            if (reduced.hasNodeIds()) {
              ASSERT_EQ(std::vector<int>(reduced.nodeIds(c).begin(), reduced.nodeIds(c).end()), slowNodes[c]);
            }
          }
        }
      }
      std::size_t edgesLeft = 0;
      for (const auto& communityEdges : fastEdges) edgesLeft += communityEdges.size();
      if (static_cast<int>(edgesLeft) < network.edgeCount()) ++genomesThatLostEdges;
    }
  }
  // The cases must reach the pruning that takes edges out.
  EXPECT_GT(genomesThatLostEdges, 100);
}

// On a network of thousands of edges, long enough for the union-find's
// reads ahead and for deep trees, both labellings give the same trace and
// counts.
TEST(GenomeDecoder, UnionFindLabellingAgreesWithTheWalkOnALargerNetwork) {
  std::mt19937 random(77);
  const Network network = randomNetwork(random, 600, 3000);
  GenomeDecoder walking(network);
  GenomeDecoder uniting(network, 0);
  for (int genome = 0; genome < 6; ++genome) {
    std::vector<int> genes;
    for (int e = 0; e < network.edgeCount(); ++e) {
      // Half the genomes point mostly at the lower neighbour edges, which
      // makes long chains.
      const int adjacent = network.adjacentCount(e);
      int choice = static_cast<int>(random() % (adjacent + 1));
      if (genome % 2 == 1 && adjacent > 0) choice = static_cast<int>(random() % ((adjacent + 3) / 4));
      genes.push_back(choice == adjacent ? e : network.adjacentEdge(e, choice));
    }
    Collected walkTrace;
    Collected uniteTrace;
    const CommunityList& walked = walking.decodeCommunities(genes, walkTrace.out(), DecodedIds::kCountsOnly);
    std::vector<std::pair<int, int>> walkCounts;
    for (int c = 0; c < walked.size(); ++c) walkCounts.push_back({walked.edgeCount(c), walked.nodeCount(c)});
    const CommunityList& united = uniting.decodeCommunities(genes, uniteTrace.out(), DecodedIds::kCountsOnly);
    std::vector<std::pair<int, int>> uniteCounts;
    for (int c = 0; c < united.size(); ++c) uniteCounts.push_back({united.edgeCount(c), united.nodeCount(c)});
    EXPECT_GT(walkCounts.size(), 1u);
    EXPECT_EQ(uniteCounts, walkCounts) << "genome " << genome;
    EXPECT_EQ(uniteTrace.text(), walkTrace.text()) << "genome " << genome;
  }
}

// What the decoder lends with the memberships: each node's count in each
// community is its edges left there, each edge (from its lower end, in the
// network's order) names the community that kept it, and every edge whose
// ends share another community is among those listed for comparison. Hubs
// and parallel edges included; both labellings.
TEST(GenomeDecoder, LentMembershipsCountEachNodesEdgesAndNameEachEdgesCommunity) {
  std::mt19937 random(31);
  int edgesOutOfAll = 0;
  int edgesSharingMore = 0;
  for (int round = 0; round < 40; ++round) {
    const Network network = testing::randomNetwork(random, 30 + round * 5, 200 + round * 40, 0.3);
    GenomeDecoder full(network), lending(network, round % 2 == 0 ? GenomeDecoder::kUnionFindFromEdges : 0);
    std::vector<int> genes;
    for (int e = 0; e < network.edgeCount(); ++e) {
      const int choice = static_cast<int>(random() % (network.adjacentCount(e) + 1));
      genes.push_back(choice == network.adjacentCount(e) ? e : network.adjacentEdge(e, choice));
    }
    Output quiet(nullptr);
    const CommunityList& list = full.decodeCommunities(genes, quiet);
    std::vector<int> communityOf(static_cast<std::size_t>(network.edgeCount()), -1);
    std::vector<std::vector<int>> communitiesOf(static_cast<std::size_t>(network.nodeCount()));
    for (int c = 0; c < list.size(); ++c) {
      for (int e : list.edgeIds(c)) communityOf[e] = c;
      for (int v : list.nodeIds(c)) communitiesOf[v].push_back(c);
    }
    lending.decodeCommunities(genes, quiet, DecodedIds::kMemberships);
    const MembershipTable table = lending.membershipTable();
    std::vector<int> expectedEdgeCommunity;
    std::vector<int> mustCompare;
    for (int v = 0; v < network.nodeCount(); ++v) {
      for (std::size_t k = 0; k < network.neighbours(v).size(); ++k) {
        const int w = network.neighbours(v)[k];
        if (w < v) continue;
        const int own = communityOf[network.incidentEdges(v)[k]];
        bool sharesMore = false;
        for (int c : communitiesOf[v]) {
          sharesMore = sharesMore || (c != own && std::count(communitiesOf[w].begin(), communitiesOf[w].end(), c) > 0);
        }
        if (sharesMore) mustCompare.push_back(static_cast<int>(expectedEdgeCommunity.size()));
        expectedEdgeCommunity.push_back(own);
      }
    }
    EXPECT_EQ(std::vector<int>(table.edgeCommunity.begin(), table.edgeCommunity.end()), expectedEdgeCommunity)
        << "round " << round;
    edgesOutOfAll += static_cast<int>(std::count(expectedEdgeCommunity.begin(), expectedEdgeCommunity.end(), -1));
    edgesSharingMore += static_cast<int>(mustCompare.size());
    const std::vector<int> listed(table.compared.begin(), table.compared.end());
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    for (const int edge : mustCompare)
      EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), edge)) << "round " << round << " edge " << edge;
    for (int v = 0; v < network.nodeCount(); ++v) {
      for (int m = table.start[v]; m < table.start[v + 1]; ++m) {
        const NodeMembership member = table.members[m];
        if (member.edges < 0) continue;
        int edges = 0;
        for (int e : network.incidentEdges(v)) edges += communityOf[e] == member.community ? 1 : 0;
        EXPECT_EQ(member.edges, edges) << "round " << round << " node " << v;
      }
    }
  }
  EXPECT_GT(edgesSharingMore, 0);
  EXPECT_GT(edgesOutOfAll, 0);  // pruning took edges out
}

}  // namespace
}  // namespace varnok
