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

// A seeded network grown by preferential attachment: each new node joins
// five earlier ends of edges chosen uniformly (so nodes in proportion to
// their degree), mean degree 10, a few hubs of high degree.
inline Network generateAttachmentNetwork(int edgeCount, unsigned seed = 12345) {
  constexpr int kLinks = 5;
  std::mt19937 random(seed);
  std::vector<EdgeEnds> edges;
  std::vector<int> ends;  // every edge's two ends: a node appears once per degree
  edges.reserve(static_cast<std::size_t>(edgeCount));
  ends.reserve(2 * static_cast<std::size_t>(edgeCount));
  for (int v = 1; v <= kLinks && static_cast<int>(edges.size()) < edgeCount; ++v) {
    edges.push_back({0, v});
    ends.insert(ends.end(), {0, v});
  }
  int node = kLinks + 1;
  while (static_cast<int>(edges.size()) < edgeCount) {
    for (int k = 0; k < kLinks && static_cast<int>(edges.size()) < edgeCount; ++k) {
      const int other = ends[std::uniform_int_distribution<std::size_t>(0, ends.size() - 1)(random)];
      if (other == node) {  // an edge joins two nodes: draw again
        --k;
        continue;
      }
      edges.push_back({node, other});
      ends.insert(ends.end(), {node, other});
    }
    ++node;
  }
  Network network;
  network.build(node, edges);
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
