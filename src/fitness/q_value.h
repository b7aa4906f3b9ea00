#pragma once

#include "../decoding/community_list.h"
#include "../network/network.h"

namespace varnok {

// The modularity formula over link communities, printed in the report:
// the sum over communities of m / M - (K / 2M)^2, K being the total network
// degree of the community's nodes (a shared node counts in full in each).
// Linear in the communities' node lists.
double qValue(const CommunityList& communities, const Network& network);

}  // namespace varnok
