#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/huge_page_allocator.h"
#include "decoding/community_list.h"
#include "network/network.h"

namespace varnok {

// Per community, the sum over its nodes v of (inside - outside) /
// (degree(v) * memberships(v)): inside counts the edge ends of v whose other
// node also lies in the community (whichever community holds the edge
// itself), outside the rest of v's degree. The terms are added in ascending
// node order, as the community's node list would give them.
//
// Cost: linear in the memberships, plus, per edge end, the far end's
// membership list (or the near end's, times a logarithm, when the far one is
// much longer), so hubs shared by many communities stay cheap. The tables
// are reused.
class NodeBalance {
 public:
  explicit NodeBalance(const Network& network);
  // One sum per community, in list order; valid until the next call. Reads
  // the list's memberships when it has them, else its node ids.
  std::span<const double> balanceSums(const CommunityList& communities);

 private:
  void loadMemberships(const CommunityList& communities);
  struct Range {
    int first, last;
  };
  std::span<const int> gatherFarEnds(int v, int length);
  template <int kLanes>
  void countWithLanes(int v, std::span<const int> farEnds);
  void countWithMarks(int v, std::span<const int> farEnds);
  void countInLongList(int v, Range farEnd);
  void addToSums(int v);

  // Read in random order: on huge pages, so that a read seldom misses the TLB too.
  const Network& network_;
  LargeVector<int> memberStart_;       // node v's communities are memberCommunity_[memberStart_[v] ..]
  LargeVector<int> memberCommunity_;   // ascending where a node has more than a few
  LargeVector<int> entryOfCommunity_;  // per community: its place in the current node's list, or -1
  LargeVector<int> cursor_;            // where each node's next community goes, while gathering from node ids
  std::vector<int> inside_;            // the current node's inside count in each of its communities
  std::vector<double> sums_;
  std::vector<int> farEnds_;        // the current node's neighbours' communities, one list after another
  std::vector<Range> longFarEnds_;  // its neighbours' lists that are searched instead
};

// Fitness method 2: the mean over communities of the link density
// 2m / (n (n - 1)) times the mean node balance S / n.
double linkDensityBalance(const CommunityList& communities, std::span<const double> balanceSums);

// Fitness method 3: the mean over communities of the community's partition
// density 2(m - n + 1) / ((n - 1)(n - 2)) times the mean node balance S / n;
// communities of two nodes or fewer score 0.
double partitionDensityBalance(const CommunityList& communities, std::span<const double> balanceSums);

}  // namespace varnok
