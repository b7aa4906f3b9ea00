// The fitness of a known cover, to tell the search's shortfall from the
// objective's: builds a genome whose components are the known communities
// (each edge joins the community its two ends share, else the first of its
// source's; the genes of each group form a tree over the adjacent edges of
// the group, the root pointing at itself) and scores it with each method.
//   varnok_planted_fitness NETWORK.txt TRUTH
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/output.h"
#include "fitness/evaluator.h"
#include "network/edge_list_reader.h"

namespace {

std::vector<std::vector<int>> communitiesOfNodes(const std::string& path, int nodes) {
  std::vector<std::vector<int>> of(static_cast<std::size_t>(nodes));
  std::ifstream in(path);
  std::string line;
  for (int c = 0; std::getline(in, line); ++c) {
    std::istringstream words(line);
    for (int v; words >> v;) {
      if (v >= 0 && v < nodes) of[static_cast<std::size_t>(v)].push_back(c);
    }
  }
  return of;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: varnok_planted_fitness NETWORK.txt TRUTH\n");
    return 2;
  }
  using namespace varnok;
  Network network;
  Output quiet(nullptr);
  EdgeListReader reader(network, argv[1], quiet);
  const auto of = communitiesOfNodes(argv[2], network.nodeCount());
  const int edges = network.edgeCount();
  std::vector<int> group(static_cast<std::size_t>(edges), -1);
  for (int e = 0; e < edges; ++e) {
    const auto& a = of[static_cast<std::size_t>(network.edge(e).source)];
    const auto& b = of[static_cast<std::size_t>(network.edge(e).target)];
    for (const int c : a) {
      for (const int d : b) {
        if (c == d && group[static_cast<std::size_t>(e)] < 0) group[static_cast<std::size_t>(e)] = c;
      }
    }
    if (group[static_cast<std::size_t>(e)] < 0) group[static_cast<std::size_t>(e)] = a.empty() ? -2 - e : a.front();
  }
  // A breadth-first tree over each group's adjacent edges.
  std::vector<int> genes(static_cast<std::size_t>(edges), -1);
  std::vector<int> queue;
  int components = 0;
  for (int root = 0; root < edges; ++root) {
    if (genes[static_cast<std::size_t>(root)] >= 0) continue;
    ++components;
    genes[static_cast<std::size_t>(root)] = root;
    queue.assign(1, root);
    for (std::size_t at = 0; at < queue.size(); ++at) {
      const int e = queue[at];
      for (int k = 0; k < network.adjacentCount(e); ++k) {
        const int f = network.adjacentEdge(e, k);
        if (genes[static_cast<std::size_t>(f)] < 0 &&
            group[static_cast<std::size_t>(f)] == group[static_cast<std::size_t>(e)]) {
          genes[static_cast<std::size_t>(f)] = e;
          queue.push_back(f);
        }
      }
    }
  }
  Evaluator evaluator(network);
  std::printf("known cover as a genome: %d components;", components);
  for (int method = 1; method <= 3; ++method) {
    std::printf(" method %d fitness %.6f", method, evaluator.score(genes, method, quiet).value_or(0.0));
  }
  std::printf("\n");
  return 0;
}
