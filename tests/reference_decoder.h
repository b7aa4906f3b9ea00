#pragma once

#include <span>
#include <vector>

#include "common/output.h"
#include "link_community.h"
#include "network/network.h"

namespace varnok::testing {

// The decoding done the slow, obvious way, one community and one node at a
// time, with its trace and messages written to `trace`. The fast decoder must
// agree with it exactly.
std::vector<LinkCommunity> referenceDecode(const Network& network, std::span<const int> genes, Output& trace);

}  // namespace varnok::testing
