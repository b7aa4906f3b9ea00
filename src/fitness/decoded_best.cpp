#include "fitness/decoded_best.h"

namespace varnok {

DecodedBest decodeBest(Evaluator& evaluator, std::span<const int> genes, const Output& console) {
  if (console.discards()) {
    Output nowhere(nullptr);
    return {evaluator.decodeCommunities(genes, nowhere), ""};
  }
  std::string trace;
  Output collected(trace);
  const CommunityList& communities = evaluator.decodeCommunities(genes, collected);
  collected.flush();
  return {communities, std::move(trace)};
}

}  // namespace varnok
