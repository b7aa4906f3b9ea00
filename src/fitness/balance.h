#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "decoding/community_list.h"
#include "network/network.h"

namespace varnok {

// Per community, the sum over its nodes v of (inside - outside) /
// (degree(v) * memberships(v)): inside counts the edge ends of v whose other
// node also lies in the community (whichever community holds the edge
// itself), outside the rest of v's degree.
//
// Cost: linear in the memberships, plus, per edge, its two ends' membership
// lists (only the shorter, times a logarithm, when the other is far longer),
// so hubs shared by many communities stay cheap. The tables are reused.
class NodeBalance {
 public:
  explicit NodeBalance(const Network& network);
  // One sum per community, in list order; valid until the next call.
  std::span<const double> balanceSums(const CommunityList& communities);

 private:
  void collectMemberships(const CommunityList& communities);
  void countInside(int communityCount);

  const Network& network_;
  std::vector<int> memberStart_;       // node v's memberships are entries memberStart_[v] ..
  std::vector<int> memberCommunity_;   // per entry: the community, ascending for each node
  std::vector<int> entryOfSlot_;       // per node slot of the list (community by community): its entry
  std::vector<int> cursor_;            // per node, while filling
  std::vector<int> entryOfCommunity_;  // per community: the current node's entry for it, if any
  std::vector<int> inside_;            // per entry: the inside count
  std::vector<double> sums_;
};

// Fitness method 2: the mean over communities of the link density
// 2m / (n (n - 1)) times the mean node balance S / n.
double linkDensityBalance(const CommunityList& communities, std::span<const double> balanceSums);

// Fitness method 3: the mean over communities of the community's partition
// density 2(m - n + 1) / ((n - 1)(n - 2)) times the mean node balance S / n;
// communities of two nodes or fewer score 0.
double partitionDensityBalance(const CommunityList& communities, std::span<const double> balanceSums);

}  // namespace varnok
