#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "decoding/community_list.h"
#include "network/network.h"

namespace varnok {

// The balance sums of the communities: for each community, the sum over its
// nodes v of (inside - outside) / (degree(v) * memberships(v)), where inside
// counts v's edges whose other end lies in the community (by node, whichever
// community holds the edge) and outside counts the rest.
//
// Membership of a neighbour is tested in constant time against a bitmap of
// the community's nodes (one bit a node, so it stays in cache), set and
// cleared community by community: the work is the sum of the degrees of the
// communities' nodes.
class NodeBalance {
 public:
  explicit NodeBalance(const Network& network);
  // One sum per community, in list order; valid until the next call.
  std::span<const double> balanceSums(const CommunityList& communities);

 private:
  const Network& network_;
  std::vector<int> membershipCount_;        // per node
  std::vector<std::uint64_t> inCommunity_;  // bit v: node v lies in the community being summed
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
