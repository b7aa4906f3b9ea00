/*
 * Turns a genome into one number in two steps: the decoder builds the communities, then a free
 * function with the method's own name reduces them to a score. Methods 2 and 3 put the node
 * balance between these steps, and it counts on in the decoder's own membership table. The
 * community list is only lent by the decoder, so a score has to be finished before the next
 * decoding starts.
 */
#include "fitness/evaluator.h"

#include "fitness/partition_density.h"
#include "fitness/q_value.h"

namespace varnok {

Evaluator::Evaluator(const Network& network) : network_(network), decoder_(network), balance_(network) {}

std::vector<std::size_t> Evaluator::tableBytes() const {
  std::vector<std::size_t> bytes = decoder_.tableBytes();
  const std::vector<std::size_t> balance = balance_.tableBytes();
  bytes.insert(bytes.end(), balance.begin(), balance.end());
  return bytes;
}

const CommunityList& Evaluator::decodeCommunities(std::span<const int> genes, Output& trace) {
  return decoder_.decodeCommunities(genes, trace);
}

// Each measure has the decoder build only the ids it reads.
double Evaluator::partitionDensity(std::span<const int> genes, Output& trace) {
  // The varnok:: prefix is needed: inside the class the bare name finds the member, which hides
  // the free function.
  return varnok::partitionDensity(decoder_.decodeCommunities(genes, trace, DecodedIds::kCountsOnly), network_);
}

double Evaluator::linkDensityBalance(std::span<const int> genes, Output& trace) {
  const CommunityList& communities = decoder_.decodeCommunities(genes, trace, DecodedIds::kMemberships);
  // Decoding has a statement of its own above because arguments are evaluated in no fixed order,
  // and the table must be fetched after it.
  return varnok::linkDensityBalance(communities, balance_.balanceSums(communities, decoder_.membershipTable()));
}

double Evaluator::partitionDensityBalance(std::span<const int> genes, Output& trace) {
  const CommunityList& communities = decoder_.decodeCommunities(genes, trace, DecodedIds::kMemberships);
  return varnok::partitionDensityBalance(communities, balance_.balanceSums(communities, decoder_.membershipTable()));
}

double Evaluator::qValue(std::span<const int> genes, Output& trace) {
  return varnok::qValue(decoder_.decodeCommunities(genes, trace, DecodedIds::kNodes), network_);
}

std::optional<double> Evaluator::score(std::span<const int> genes, int method, Output& trace) {
  switch (method) {
    case 1:
      return partitionDensity(genes, trace);
    case 2:
      return linkDensityBalance(genes, trace);
    case 3:
      return partitionDensityBalance(genes, trace);
    default:
      trace.write("parameter method error\n");
      return std::nullopt;
  }
}

}  // namespace varnok
