// How the node balance's inputs look on random genomes (drawn as the initial
// population draws them), to judge shortcuts in its per-edge comparison
// before building them: how many communities a node keeps, how many edges
// join two nodes of one community each, how many edges still lie in their
// own community at both ends, how many share a community besides it, and
// how many a 64-bit signature of each node's communities (bit c mod 64, all
// bits for a node with two communities on one bit) would show to share
// nothing besides it.
//   varnok_balance_shapes [EDGES...]   (default 10^4 10^5 10^6)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/output.h"
#include "decoding/genome_decoder.h"
#include "evolution/gene_draw.h"
#include "evolution/random.h"
#include "generated_network.h"

namespace {

using varnok::CommunityList;
using varnok::Network;

struct Shapes {
  double membershipsPerNode = 0;
  double nodesInAtMostTwo = 0;
  double edgesBetweenSingles = 0;
  double edgesInOwnCommunity = 0;
  double edgesSharingMore = 0;
  double edgesPassedBySignature = 0;
};

std::uint64_t signatureOf(const std::vector<int>& communities) {
  std::uint64_t signature = 0;
  for (int c : communities) {
    const std::uint64_t bit = std::uint64_t{1} << (c & 63);
    if ((signature & bit) != 0) return ~std::uint64_t{0};
    signature |= bit;
  }
  return signature;
}

Shapes measure(const Network& network, const CommunityList& list) {
  const auto nodes = static_cast<std::size_t>(network.nodeCount());
  std::vector<std::vector<int>> communitiesOf(nodes);
  std::vector<int> ownOf(static_cast<std::size_t>(network.edgeCount()), -1);
  for (int c = 0; c < list.size(); ++c) {
    for (int v : list.nodeIds(c)) communitiesOf[static_cast<std::size_t>(v)].push_back(c);
    for (int e : list.edgeIds(c)) ownOf[static_cast<std::size_t>(e)] = c;
  }
  std::vector<std::uint64_t> signature(nodes);
  Shapes shapes;
  for (std::size_t v = 0; v < nodes; ++v) {
    signature[v] = signatureOf(communitiesOf[v]);
    shapes.membershipsPerNode += static_cast<double>(communitiesOf[v].size());
    shapes.nodesInAtMostTwo += communitiesOf[v].size() <= 2 ? 1 : 0;
  }
  for (int e = 0; e < network.edgeCount(); ++e) {
    const varnok::Edge& edge = network.edge(e);
    const auto& at = communitiesOf[static_cast<std::size_t>(edge.source)];
    const auto& far = communitiesOf[static_cast<std::size_t>(edge.target)];
    const int own = ownOf[static_cast<std::size_t>(e)];
    shapes.edgesBetweenSingles += at.size() <= 1 && far.size() <= 1 ? 1 : 0;
    shapes.edgesInOwnCommunity += own >= 0 ? 1 : 0;
    bool more = false;
    for (int c : at) {
      for (int d : far) more = more || (c == d && c != own);
    }
    shapes.edgesSharingMore += more ? 1 : 0;
    const std::uint64_t ownBit = own >= 0 ? std::uint64_t{1} << (own & 63) : 0;
    const std::uint64_t common =
        signature[static_cast<std::size_t>(edge.source)] & signature[static_cast<std::size_t>(edge.target)] & ~ownBit;
    shapes.edgesPassedBySignature += common == 0 ? 1 : 0;
  }
  const double nodeCount = static_cast<double>(nodes);
  const double edgeCount = static_cast<double>(network.edgeCount());
  return {shapes.membershipsPerNode / nodeCount,  shapes.nodesInAtMostTwo / nodeCount,
          shapes.edgesBetweenSingles / edgeCount, shapes.edgesInOwnCommunity / edgeCount,
          shapes.edgesSharingMore / edgeCount,    shapes.edgesPassedBySignature / edgeCount};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10'000, 100'000, 1'000'000};
  std::printf(
      "| network | edges | memberships/node | nodes in <= 2 | edges between singles | edges in own community |"
      " edges sharing more | passed by signature |\n|---|---|---|---|---|---|---|---|\n");
  for (int kind = 0; kind < 2; ++kind) {
    for (int edgeCount : sizes) {
      const Network network =
          kind == 0 ? varnok::bench::generateNetwork(edgeCount) : varnok::bench::generateAttachmentNetwork(edgeCount);
      varnok::RandomStream random(99);
      std::vector<int> genes;
      for (int e = 0; e < network.edgeCount(); ++e) genes.push_back(varnok::drawGene(network, e, random));
      varnok::GenomeDecoder decoder(network);
      varnok::Output discarded(nullptr);
      const Shapes s = measure(network, decoder.decodeCommunities(genes, discarded));
      std::printf("| %s | %d | %.2f | %.3f | %.3f | %.3f | %.3f | %.3f |\n", kind == 0 ? "random" : "attachment",
                  edgeCount, s.membershipsPerNode, s.nodesInAtMostTwo, s.edgesBetweenSingles, s.edgesInOwnCommunity,
                  s.edgesSharingMore, s.edgesPassedBySignature);
    }
  }
  return 0;
}
