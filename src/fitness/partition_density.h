#pragma once

#include "../decoding/community_list.h"
#include "../network/network.h"

namespace varnok {

// Fitness method 1: the partition density of the link communities,
// (2 / M) * sum of m (m - n + 1) / ((n - 2)(n - 1)) over the communities of
// more than two nodes (those of two nodes or fewer contribute 0). Linear in
// the number of communities: it reads only their edge and node counts.
double partitionDensity(const CommunityList& communities, const Network& network);

}  // namespace varnok
