#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "decoding/mean_degree.h"
#include "decoding/overlap_rule.h"
#include "network/network.h"

namespace varnok::bench {

// The least a method-1 evaluation must do, written as one tight function to
// measure the product against: label the edges, give every entry its
// community, count each community's nodes, prune shared nodes by the same
// rule and sum the partition density. No trace, no ids, no dispatch; the
// tables are the fewest that pruning needs (about 32 bytes an edge); the
// labelling is a walk or, on large networks, a union-find with reads ahead,
// and the communities' counts are asked for ahead too. Its score must equal
// the product's, which the benchmark checks.
class EvaluationFloor {
 public:
  explicit EvaluationFloor(const Network& network, bool unionFind) : network_(network), unionFind_(unionFind) {
    const std::size_t edges = static_cast<std::size_t>(network.edgeCount());
    label_.resize(edges);
    entry_.resize(2 * edges);
    memberStart_.resize(static_cast<std::size_t>(network.nodeCount()) + 1);
    memberCommunity_.resize(2 * edges);
    memberEdges_.resize(2 * edges);
    int largestDegree = 0;
    for (int v = 0; v < network.nodeCount(); ++v) largestDegree = std::max(largestDegree, network.degree(v));
    gains_.resize(static_cast<std::size_t>(largestDegree));
    leaves_.resize(static_cast<std::size_t>(largestDegree));
  }

  double partitionDensity(std::span<const int> genes) {
    const int communityCount = unionFind_ ? unite(genes) : walk(genes);
    count(communityCount);
    prune();
    double sum = 0.0;
    for (int c = 0; c < communityCount; ++c) {
      const int m = communities_[c].edges;
      const int n = communities_[c].nodes;
      if (n <= 2) continue;
      const std::int64_t d = static_cast<std::int64_t>(n - 2) * (n - 1);
      sum = static_cast<double>(m) * (static_cast<double>(m - n + 1) / static_cast<double>(d)) + sum;
    }
    return (2.0 * sum) / static_cast<double>(network_.edgeCount());
  }

 private:
  int walk(std::span<const int> genes) {
    const int edgeCount = network_.edgeCount();
    std::fill(label_.begin(), label_.end(), -1);
    int current = -1;
    for (int start = 0; start < edgeCount; ++start) {
      if (label_[start] != -1) continue;
      ++current;
      int j = start;
      while (label_[j] == -1) {
        label_[j] = current;
        j = genes[j];
      }
      const int reached = label_[j];
      if (reached != current) {
        for (j = start; label_[j] == current; j = genes[j]) label_[j] = reached;
        --current;
      }
    }
    return current + 1;
  }

  int unite(std::span<const int> genes) {
    constexpr int kAhead = 16;
    const int edgeCount = network_.edgeCount();
    for (int e = 0; e < edgeCount; ++e) label_[e] = e;
    auto root = [&](int e) {
      while (label_[e] != e) e = label_[e] = label_[label_[e]];
      return e;
    };
    for (int e = 0; e < edgeCount; ++e) {
      if (e + kAhead < edgeCount) __builtin_prefetch(&label_[genes[e + kAhead]]);
      const int a = root(e);
      const int b = root(genes[e]);
      if (a != b) label_[std::max(a, b)] = std::min(a, b);
    }
    int count = 0;
    for (int e = 0; e < edgeCount; ++e) label_[e] = label_[e] == e ? count++ : label_[label_[e]];
    return count;
  }

  void count(int communityCount) {
    communities_.assign(static_cast<std::size_t>(communityCount), Community{0, 0, -1, 0});
    for (int e = 0; e < network_.edgeCount(); ++e) {
      const Edge& edge = network_.edge(e);
      entry_[edge.sourceSlot] = entry_[edge.targetSlot] = label_[e];
    }
    constexpr int kAhead = 16;
    const int slots = 2 * network_.edgeCount();
    int total = 0;
    for (int v = 0; v < network_.nodeCount(); ++v) {
      memberStart_[v] = total;
      const int first = network_.node(v).firstIncident;
      for (int at = first; at < first + network_.degree(v); ++at) {
        if (at + kAhead < slots) __builtin_prefetch(&communities_[entry_[at + kAhead]]);
        const int c = entry_[at];
        Community& community = communities_[c];
        ++community.edges;
        if (community.lastNode != v) {
          community.lastNode = v;
          community.lastIndex = total;
          ++community.nodes;
          memberCommunity_[total] = c;
          memberEdges_[total++] = 0;
        }
        entry_[at] = community.lastIndex;
        ++memberEdges_[community.lastIndex];
      }
    }
    memberStart_[network_.nodeCount()] = total;
    for (Community& community : communities_) community.edges /= 2;
  }

  void prune() {
    Output nowhere(nullptr);
    for (int v = 0; v < network_.nodeCount(); ++v) {
      const int first = memberStart_[v];
      const std::size_t count = static_cast<std::size_t>(memberStart_[v + 1] - first);
      if (count < 2) continue;
      for (std::size_t k = 0; k < count; ++k) {
        const Community& community = communities_[memberCommunity_[first + k]];
        gains_[k] = meanInternalDegree(community.edges, community.nodes, nowhere) -
                    meanInternalDegreeWithout(community.edges, community.nodes, memberEdges_[first + k], nowhere);
      }
      const std::span<char> leaves(leaves_.data(), count);
      if (!chooseCommunitiesToLeave({gains_.data(), count}, {memberCommunity_.data() + first, count}, leaves)) continue;
      const int firstIncident = network_.node(v).firstIncident;
      for (int at = firstIncident; at < firstIncident + network_.degree(v); ++at) {
        const int member = entry_[at] - first;
        if (member < 0 || !leaves[member]) continue;
        int& partner = entry_[network_.partnerSlot(at)];
        --memberEdges_[partner];
        partner = -1;
        --communities_[memberCommunity_[entry_[at]]].edges;
      }
      for (std::size_t k = 0; k < count; ++k) communities_[memberCommunity_[first + k]].nodes -= leaves[k];
    }
  }

  // What pruning reads of a community, in one place.
  struct Community {
    int edges;
    int nodes;
    int lastNode;   // the node last found in it
    int lastIndex;  // and that node's membership
  };
  const Network& network_;
  bool unionFind_;
  std::vector<int> label_;  // per edge
  std::vector<int> entry_;  // per incident entry: its community, then its membership
  std::vector<int> memberStart_;
  std::vector<int> memberCommunity_;
  std::vector<int> memberEdges_;
  std::vector<Community> communities_;
  std::vector<double> gains_;
  std::vector<char> leaves_;
};

}  // namespace varnok::bench
