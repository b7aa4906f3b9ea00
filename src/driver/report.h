#pragma once

#include <cstdint>
#include <string>

#include "common/output.h"
#include "decoding/community_list.h"
#include "evolution/individual.h"
#include "fitness/decoded_best.h"
#include "network/network.h"

namespace varnok {

// What the report tells of a finished search.
struct SearchOutcome {
  const Individual& best;
  int elapsedTime = 0;  // milliseconds
  int generation = 0;
};

// Writes the two result files of a run. The report is for people: the run's
// figures, the best genome and each community with its edges and nodes, then
// the fitness, the q value and every community's size. The community file is
// for programs: a line of TAB-terminated node ids per listed community.
//
// A two-node community whose nodes both belong to some larger (or smaller)
// community elsewhere adds nothing a reader needs, so it is counted but not
// listed. The decoding trace goes to `console` once for the listing, once per
// node examined for such pairs and once for the q value, as if the genome were
// decoded each time. Linear in the network plus the trace written.
//
// Both files appear complete or not at all. One that cannot be opened writes
// its warning to `console` and throws a FatalError already reported there; a
// failed write throws a FatalError with its reason.
void writeReport(const SearchOutcome& outcome, const DecodedBest& decoded, const Network& network,
                 const std::string& reportPath, const std::string& communityPath, Output& console);

// The bytes that writeReport() writes to a console that keeps the trace:
// the trace once per decoding the format asks for, which grows with the
// square of the network (a random genome of 10^6 edges: 16 MB, 39 000 times).
// Linear in the communities.
std::uint64_t replayedTraceBytes(const DecodedBest& decoded, const Network& network);

// A warning for standard error when the report would write more than
// `limitBytes` of trace (a gigabyte by default), or "".
std::string replayedTraceWarning(const DecodedBest& decoded, const Network& network,
                                 std::uint64_t limitBytes = 1'000'000'000);

// The same two files' bytes, for a process that sends them to be written
// elsewhere.
struct ReportTexts {
  std::string report;
  std::string community;
};
ReportTexts reportTexts(const SearchOutcome& outcome, const DecodedBest& decoded, const Network& network,
                        Output& console);

}  // namespace varnok
