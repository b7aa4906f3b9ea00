#pragma once

#include <span>
#include <string>

#include "../common/output.h"
#include "../decoding/community_list.h"
#include "../fitness/evaluator.h"

namespace varnok {

// A genome decoded once: its communities, and the trace that decoding
// writes, which a report replays wherever the format decodes the genome
// again (decoding is deterministic).
struct DecodedBest {
  const CommunityList& communities;  // valid until the evaluator decodes again
  std::string trace;                 // empty when the console discards
};

// Decodes `genes`, keeping the trace only for a console that shows it.
// Linear in the network plus the trace.
DecodedBest decodeBest(Evaluator& evaluator, std::span<const int> genes, const Output& console);

}  // namespace varnok
