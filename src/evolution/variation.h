#pragma once

#include "evolution/individual.h"
#include "network/network.h"

namespace varnok {

// The target takes the source's genes and fitness. Genomes of different
// lengths print "gene copy failed" (in GBK) and leave the target as it was.
void copyIndividual(const Individual& source, Individual& target);

// Redraws the genes at 20 random positions (half the edge count, rounded
// down, on networks of fewer than 20 edges) from their edge's neighbourhood.
// The fitness is left as it was.
void mutate(Individual& target, const Network& network);

// Uniform crossover: a random mask, drawn whole first, picks the positions at
// which the two genomes exchange their genes. Fitness is left as it was.
void crossover(Individual& first, Individual& second);

}  // namespace varnok
