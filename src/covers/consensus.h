#pragma once

#include <cstddef>
#include <vector>

namespace varnok {

// The communities that recur across many covers of one network (runs with
// other seeds, say), and how sure each is.
//
// Nodes are numbers 0..nodeCount-1 that mean the same node in every cover.
// Every community of every cover is pooled and taken in a fixed order
// (largest first, then by its members, then by its cover's content), and
// joins the group whose first community it is most alike, by Jaccard
// similarity of at least `jaccard` (ties: the older group), unless that
// group already holds a community of its cover; otherwise it starts a
// group. A group found by at least `minShare` of the covers is kept; its
// members are the nodes in at least half of its communities. Groups are
// given by share, then size, then smallest member. The same covers in any
// order give the same groups.
//
// Costs the sorting of the pooled communities plus, for each, the members
// of the groups it shares a node with.
struct ConsensusOptions {
  double jaccard = 0.5;
  double minShare = 0.5;
};

struct ConsensusGroup {
  std::vector<int> members;       // ascending
  std::vector<int> memberCounts;  // for each member, the covers whose community holds it
  int covers = 0;                 // the covers it was found in
  double share = 0.0;             // covers / all covers
  bool kept = false;              // share at least minShare
};

struct Consensus {
  std::vector<ConsensusGroup> groups;  // kept first; in the order above
  std::size_t coverCount = 0;
};

// `covers[k]` is the k-th cover: its communities as node numbers (each once).
Consensus consensusOf(const std::vector<std::vector<std::vector<int>>>& covers, int nodeCount,
                      const ConsensusOptions& options = {});

}  // namespace varnok
