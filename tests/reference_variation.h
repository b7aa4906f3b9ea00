#pragma once

#include "common/output.h"
#include "evolution/individual.h"
#include "evolution/random.h"
#include "network/network.h"

namespace varnok::testing {

// The variations done whole and in place, the plain way: the search's own
// halves (drawMutation and applyMutation, crossInto one child at a time)
// must take the same draws and make the same genomes.

// Redraws the genes at 20 random positions (half the edge count, rounded
// down, on networks of fewer than 20 edges) from their edge's neighbourhood.
void mutate(Individual& target, const Network& network, RandomStream& random, Output& messages);

// Uniform crossover: one draw per position, in position order, decides
// whether the two genomes exchange the gene there.
void crossover(Individual& first, Individual& second, RandomStream& random);

}  // namespace varnok::testing
