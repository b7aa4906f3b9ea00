#pragma once

#include <string>

#include "common/output.h"
#include "evolution/individual.h"
#include "network/network.h"

namespace varnok::testing {

struct ReferenceReport {
  std::string report;
  std::string community;
};

// The result files written the slow, obvious way: the genome decoded again
// by the reference decoder for the listing, for every node looked at while
// testing a two-node community and for the q value, each decoding writing its
// trace to `console`. The report that decodes once must give the same bytes.
ReferenceReport referenceReport(const Individual& best, int elapsedTime, int generation, const Network& network,
                                Output& console);

}  // namespace varnok::testing
