#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "../common/output.h"
#include "../decoding/community_list.h"
#include "../decoding/genome_decoder.h"
#include "../fitness/balance.h"
#include "../network/network.h"

namespace varnok {

// Scores genomes on one network. Every call decodes the genome afresh, so its
// trace goes to the sink it is given; the working memory is reused, so one
// evaluator serves one thread. Each score costs one decoding plus a pass over
// the communities (and, for methods 2 and 3, over their nodes' neighbours).
class Evaluator {
 public:
  explicit Evaluator(const Network& network);

  // Valid until the next call.
  const CommunityList& decodeCommunities(std::span<const int> genes, Output& trace);

  double partitionDensity(std::span<const int> genes, Output& trace);
  double linkDensityBalance(std::span<const int> genes, Output& trace);
  double partitionDensityBalance(std::span<const int> genes, Output& trace);
  double qValue(std::span<const int> genes, Output& trace);

  // The score of fitness method 1, 2 or 3. Any other method decodes nothing:
  // it writes "parameter method error" and gives no score, so the caller
  // keeps the fitness it had.
  std::optional<double> score(std::span<const int> genes, int method, Output& trace);

  const Network& network() const { return network_; }

  // The bytes each of its scratch tables holds written now (the decoder's,
  // then the balance's), one figure a table in a fixed order: the largest
  // figures over many scores are what a worker's evaluator touches.
  // Constant time.
  std::vector<std::size_t> tableBytes() const;

 private:
  const Network& network_;
  GenomeDecoder decoder_;
  NodeBalance balance_;
};

}  // namespace varnok
