#pragma once

#include <cstddef>
#include <vector>

namespace varnok {

// The communities that recur across many covers of one network (runs with
// other seeds, say), and how sure each is.
//
// Nodes are numbers 0..nodeCount-1 that mean the same node in every cover.
// Every community of every cover is pooled and put in its content order:
// largest first, then by its members, then by its cover's content. Two
// communities of different covers match when their Jaccard similarity is at
// least `jaccard`. Groups are then made one at a time: the community left
// with the most matches (ties: the earlier in the content order) starts a
// group, and from each other cover the group takes its best match among the
// communities left (the highest similarity; ties: the earlier). So a group
// is the communities most alike its centre, whichever of them is largest.
// A group found by at least `minShare` of the covers, and by two of them or
// more (when there are two or more), is kept; its members are the nodes in
// at least half of its communities. Groups are given by share, then size,
// then smallest member. The same covers in any order give the same groups.
//
// Costs the sorting of the pooled communities, a prefix-filtered join of
// the distinct ones (a node in every community, a hub, is looked at last,
// so it adds no candidates), and for each group's centre its matches.
struct ConsensusOptions {
  double jaccard = 0.5;
  double minShare = 0.5;
};

struct ConsensusGroup {
  std::vector<int> members;       // ascending
  std::vector<int> memberCounts;  // for each member, the covers whose community holds it
  int covers = 0;                 // the covers it was found in
  double share = 0.0;             // covers / all covers
  bool kept = false;              // share at least minShare, found twice or more
};

struct Consensus {
  std::vector<ConsensusGroup> groups;  // kept first; in the order above
  std::size_t coverCount = 0;
};

// `covers[k]` is the k-th cover: its communities as node numbers (each once).
Consensus consensusOf(const std::vector<std::vector<std::vector<int>>>& covers, int nodeCount,
                      const ConsensusOptions& options = {});

}  // namespace varnok
