#pragma once

#include <span>
#include <vector>

#include "decoding/link_community.h"
#include "network/network.h"

namespace varnok::testing {

// A direct, slow transcription of the decoding procedure, one community and
// one node at a time, written to the console the same way. The fast decoder
// must agree with it exactly.
std::vector<LinkCommunity> referenceDecode(const Network& network, std::span<const int> genes);

}  // namespace varnok::testing
