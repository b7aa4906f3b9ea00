#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "network/network.h"

namespace varnok::tools {

// What the page shows of a run; the subcommand gathers it from the files.
struct RunPage {
  std::string title;                                   // the network file's name
  const Network* network = nullptr;                    // the whole network
  std::vector<std::vector<int>> communities;           // node ids, as the community file
  std::vector<std::string_view> labels;                // names by id; empty: the ids
  std::optional<std::vector<std::vector<int>>> truth;  // node ids
  std::string reportText;                              // the run's report file, or ""
  std::string historyText;                             // the run's history file, or ""
  // For a consensus cover: each community's share of the runs that found
  // it, as the consensus table gives them (empty: not a consensus), the
  // runs it was made of, and whether a community holds most nodes.
  std::vector<double> shares;
  int consensusRuns = 0;
  bool consensusHasLarge = false;
  // With the runs' own covers: how much they agree (the median ONMI of
  // their pairs), and of how many runs.
  std::optional<double> runsAgreement;
  int runsCompared = 0;
  // With the consensus's node table: for each node, the share of all runs
  // that put it in each community it is in, by community.
  std::vector<std::vector<std::pair<int, double>>> memberShares;
};

// At most this many nodes are drawn: above it, the largest communities.
inline constexpr int kMostDrawnNodes = 5000;

// One self-contained HTML page: every script and style inline, the data as
// JSON in the page, nothing fetched. Linear in the network and the cover,
// plus the layout of the drawn part.
std::string reportPage(const RunPage& page);

// The JSON string literal of a text: quotes, backslashes, control characters
// and "<" escaped, so that nothing in it can end or alter the script it sits in.
std::string jsonString(std::string_view text);

}  // namespace varnok::tools
