#pragma once

#include "network/network.h"

namespace varnok {

// A random gene for edge e: a neighbour edge or e itself, uniformly as far
// as a 15-bit draw can split them. Takes one draw from the stream, or none
// when e has no neighbour edge.
int drawGene(const Network& network, int e);

}  // namespace varnok
