#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "../covers/consensus.h"

namespace varnok {

// A consensus written out: the cover (one TAB-terminated line of names a
// community, as varnok writes communities), the stability table (a TSV row a
// group: its number, which is its line in the cover, nodes, covers, share,
// the smallest and median share of its members, its size as a share of all
// nodes, whether it holds more than half of them, with `all` whether it was
// kept, and its members) and the node table (a row per node and kept
// community with the node's share, then the nodes in no kept community).
struct ConsensusFiles {
  std::string cover;
  std::string table;
  std::string nodes;
  std::size_t kept = 0;
  std::size_t covered = 0;            // nodes in a kept community
  std::vector<std::string> warnings;  // a community of most nodes, or nothing kept
};

// A group's figures in the stability table: the smallest and the median
// share of its members, its size as a share of all `nodeCount` nodes, and
// whether it holds more than half of them. Linear in its members.
struct ConsensusRow {
  double minMemberShare = 0.0;
  double medianMemberShare = 0.0;
  double sizeShare = 0.0;
  bool large = false;
};
ConsensusRow consensusRow(const ConsensusGroup& group, std::size_t coverCount, int nodeCount);

// The consensus of `covers` (node numbers 0..names.size()-1, named by
// `names`), formatted. Nodes are put in an order that does not depend on
// their numbers, ids by value and then other names by text, so that the
// same covers read in any order give the same bytes. `all`: the table lists
// the groups below the share too. Costs the consensus plus the sorting of
// the names.
ConsensusFiles consensusFiles(const std::vector<std::vector<std::vector<int>>>& covers,
                              const std::vector<std::string>& names, const ConsensusOptions& options, bool all);

// The files of a consensus already made of covers of node numbers
// 0..names.size()-1, node k named names[k], the nodes in their numbers'
// order; `options` are those it was made with. consensusFiles is this with
// the nodes numbered in the order of their names. Linear in the members.
ConsensusFiles consensusTexts(const Consensus& consensus, const std::vector<std::string>& names,
                              const ConsensusOptions& options, bool all);

// Why a consensus is not to be trusted, if it is not, a line each to print
// after "warning: ": its runs agree at a median ONMI (`agreement`, none for
// one run) below 0.3, or its kept communities hold fewer than half of the
// `nodes`. Measured on planted networks, either is where the consensus
// stops matching the truth.
std::vector<std::string> distrustWarnings(std::optional<double> agreement, std::size_t covered, std::size_t nodes);

// " (2016 of the 4950 pairs drawn)" where the runs' agreement was measured
// on a sample of the pairs of `covers` covers, else nothing.
std::string sampledPairsNote(std::size_t covers);

}  // namespace varnok
