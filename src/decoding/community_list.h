#pragma once

#include <cassert>
#include <span>
#include <vector>

#include "../common/huge_page_allocator.h"

namespace varnok {

// Each node's communities, with room for one int beside each: node v's n =
// start[v + 1] - start[v] communities are places[2 start[v] ..] and the n
// places after them are free for whoever reads them. `places` runs on for
// kSlack ints past the last node's, so that a reader may load a few more.
struct MembershipTable {
  static constexpr int kSlack = 16;
  std::span<const int> start;
  std::span<int> places;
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

  // The communities that node v lies in, each once, in no particular order.
  std::span<const int> memberships(int v) const {
    assert(hasMemberships_);
    const int first = memberships_.start[v];
    return {memberships_.places.data() + 2 * static_cast<std::size_t>(first),
            static_cast<std::size_t>(memberships_.start[v + 1] - first)};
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
