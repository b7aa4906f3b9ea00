#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "network/network.h"

namespace varnok::bench {

// A seeded random network with edgeCount edges on edgeCount / 5 nodes (mean
// degree 10): a ring through every node so that all ids occur, the rest random.
inline std::vector<EdgeEnds> generateEdges(int edgeCount, unsigned seed = 12345) {
  const int nodeCount = std::max(3, edgeCount / 5);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> anyNode(0, nodeCount - 1);
  std::vector<EdgeEnds> edges;
  edges.reserve(static_cast<std::size_t>(edgeCount));
  for (int e = 0; e < edgeCount; ++e) {
    if (e < nodeCount) {
      edges.push_back({e, (e + 1) % nodeCount});
      continue;
    }
    int a = anyNode(random);
    int b = anyNode(random);
    while (b == a) b = anyNode(random);
    edges.push_back({a, b});
  }
  return edges;
}

inline Network generateNetwork(int edgeCount, unsigned seed = 12345) {
  const std::vector<EdgeEnds> edges = generateEdges(edgeCount, seed);
  int nodeCount = 0;
  for (const EdgeEnds& e : edges) nodeCount = std::max({nodeCount, e.source + 1, e.target + 1});
  Network network;
  network.build(nodeCount, edges);
  return network;
}

// The time per edge of one iteration (printed like "120n": 120 ns).
inline benchmark::Counter perEdge(int edgeCount) {
  return benchmark::Counter(static_cast<double>(edgeCount),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

inline std::string edgeListText(const std::vector<EdgeEnds>& edges) {
  std::string text;
  for (const EdgeEnds& e : edges) text += std::to_string(e.source) + "\t" + std::to_string(e.target) + "\n";
  return text;
}

}  // namespace varnok::bench
