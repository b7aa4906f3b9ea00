#pragma once

#include "decoding/community_list.h"
#include "decoding/genome_decoder.h"
#include "evolution/individual.h"
#include "fitness/balance.h"
#include "network/network.h"

namespace varnok {

// Scores individuals on one network. Every call decodes the genome afresh
// (and so writes the decoding trace); the working memory is reused.
class Evaluator {
 public:
  explicit Evaluator(const Network& network);

  const CommunityList& decodeCommunities(const Individual& individual);

  double partitionDensity(const Individual& individual);
  double linkDensityBalance(const Individual& individual);
  double partitionDensityBalance(const Individual& individual);
  double qValue(const Individual& individual);

  // Stores the score of fitness method 1, 2 or 3 in the individual. Any other
  // method prints "parameter method error" and leaves the fitness as it was.
  void evaluate(Individual& individual, int method);

  const Network& network() const { return network_; }

 private:
  const Network& network_;
  GenomeDecoder decoder_;
  NodeBalance balance_;
};

}  // namespace varnok
