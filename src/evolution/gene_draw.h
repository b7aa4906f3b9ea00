#pragma once

#include "network/network.h"

namespace varnok {

// A random gene for edge e: one of its adjacent edges or e itself, each with
// equal chance up to the resolution of the stream. One draw when e has
// adjacent edges, none otherwise.
int drawGene(const Network& network, int e);

}  // namespace varnok
