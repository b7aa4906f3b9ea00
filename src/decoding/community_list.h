#pragma once

#include <cassert>
#include <span>
#include <vector>

#include "../common/huge_page_allocator.h"

namespace varnok {

// One of a node's communities and how many of the node's edges lie in it;
// a community the node has left keeps its place, with a count below 0.
struct NodeMembership {
  int community;
  int edges;
};

// Each node's communities: node v's are members[start[v] .. start[v + 1]),
// and `members` runs on for kSlack more, so that a reader may load a few
// past the last. The counts are the reader's to count on from.
//
// edgeCommunity has one entry an edge, in the order of
// Network::lowerEndSlots(): the community that holds the edge, or -1 for an
// edge in none. `compared` lists, ascending, the places in that order of
// the edges whose ends may share another community as well (by digests of
// their communities): no other edge's ends do. A table whose counts are all
// 0, whose edges are all at -1 and that lists every edge is as valid, only
// slower to read.
struct MembershipTable {
  static constexpr int kSlack = 16;
  std::span<const int> start;
  std::span<NodeMembership> members;
  std::span<const int> edgeCommunity;
  std::span<const int> compared;
};

// The link communities of one decoded genome, stored contiguously: community c
// owns a slice of the edge ids (in the order they joined it, less the pruned
// ones) and a slice of the node ids (ascending, without repeats).
//
// A decoder asked only for what a measure reads may leave out the ids: the
// counts are always there, the node ids when hasNodeIds(), the edge ids when
// hasEdgeIds(), and each node's communities when hasMemberships().
class CommunityList {
 public:
  int size() const { return static_cast<int>(edgeStart_.size()) - 1; }
  int edgeCount(int c) const { return edgeStart_[c + 1] - edgeStart_[c]; }
  int nodeCount(int c) const { return nodeStart_[c + 1] - nodeStart_[c]; }
  bool hasEdgeIds() const { return hasEdgeIds_; }
  bool hasNodeIds() const { return hasNodeIds_; }
  bool hasMemberships() const { return hasMemberships_; }
  std::span<const int> edgeIds(int c) const {
    assert(hasEdgeIds_);
    return {edgeIds_.data() + edgeStart_[c], static_cast<std::size_t>(edgeCount(c))};
  }
  std::span<const int> nodeIds(int c) const {
    assert(hasNodeIds_);
    return {nodeIds_.data() + nodeStart_[c], static_cast<std::size_t>(nodeCount(c))};
  }

  // The communities that node v lies in, each once, in no particular order
  // (a copy: for checks, not for hot paths).
  std::vector<int> memberships(int v) const {
    assert(hasMemberships_);
    std::vector<int> communities;
    for (int m = memberships_.start[v]; m < memberships_.start[v + 1]; ++m) {
      if (memberships_.members[m].edges >= 0) communities.push_back(memberships_.members[m].community);
    }
    return communities;
  }

  // Appends a community (the decoder fills the list directly).
  void append(std::span<const int> edgeIds, std::span<const int> nodeIds) {
    edgeIds_.insert(edgeIds_.end(), edgeIds.begin(), edgeIds.end());
    edgeStart_.push_back(static_cast<int>(edgeIds_.size()));
    nodeIds_.insert(nodeIds_.end(), nodeIds.begin(), nodeIds.end());
    nodeStart_.push_back(static_cast<int>(nodeIds_.size()));
  }

 private:
  friend class GenomeDecoder;

  // The starts are written and read in community order, so ordinary pages
  // serve them as well as huge ones; and as they are sized by the community
  // count, a huge page would leave most of its last 2 MiB resident unused.
  std::vector<int> edgeStart_{0};  // community c's edges are edgeIds_[edgeStart_[c] .. edgeStart_[c+1])
  LargeVector<int> edgeIds_;
  std::vector<int> nodeStart_{0};
  LargeVector<int> nodeIds_;
  MembershipTable memberships_;  // the decoder's, until its next decoding
  bool hasEdgeIds_ = true;
  bool hasNodeIds_ = true;
  bool hasMemberships_ = false;
};

}  // namespace varnok
