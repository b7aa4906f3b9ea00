// Loads an edge list, draws one random genome as the search would, decodes
// it into link communities and scores it by the three fitness methods.
#include <varnok/common/fatal_error.h>
#include <varnok/common/read_file.h>
#include <varnok/evolution/gene_draw.h>
#include <varnok/evolution/random.h>
#include <varnok/fitness/evaluator.h>
#include <varnok/network/edge_list_reader.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: score_genome EDGE_LIST [SEED]\n");
    return 2;
  }
  try {
    varnok::Network network;
    varnok::loadEdgeList(varnok::readWholeFile(argv[1], "network file"), argv[1], network);
    varnok::RandomStream random(argc > 2 ? static_cast<std::uint32_t>(std::stoul(argv[2])) : 1u);
    std::vector<int> genes(static_cast<std::size_t>(network.edgeCount()));
    for (int e = 0; e < network.edgeCount(); ++e)
      genes[static_cast<std::size_t>(e)] = varnok::drawGene(network, e, random);

    varnok::Evaluator evaluator(network);
    varnok::Output nowhere(nullptr);  // the decoding trace, not wanted here
    const varnok::CommunityList& communities = evaluator.decodeCommunities(genes, nowhere);
    std::printf("%d nodes, %d edges: %d link communities\n", network.nodeCount(), network.edgeCount(),
                communities.size());
    for (int method = 1; method <= 3; ++method)
      std::printf("fitness method %d: %.6f\n", method, evaluator.score(genes, method, nowhere).value_or(0.0));
    std::printf("q value: %.6f\n", evaluator.qValue(genes, nowhere));
  } catch (const varnok::FatalError& error) {
    std::fprintf(stderr, "score_genome: %s\n", error.what());
    return 1;
  }
  return 0;
}
