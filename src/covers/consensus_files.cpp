/*
 * Turns a consensus of covers into the text of its cover, table and node files, together with the
 * warnings to print beside them. Nodes are first renumbered by the order of their names, because
 * the grouping breaks ties by node number and lists members in ascending number; the formatter
 * then needs names indexed by those same new numbers. One pass over the groups fills all three
 * texts and marks the nodes placed so far, and the nodes left unmarked are appended after it. The
 * remaining functions judge and annotate the agreement between runs from figures the caller passes
 * in.
 */
#include "covers/consensus_files.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "covers/cover_measures.h"

namespace varnok {

namespace {

// Node names in an order that does not depend on the files' order: ids by
// number first, then other names by their text.
std::vector<int> canonicalRanks(const std::vector<std::string>& names) {
  // The views point into `names`, which must outlive the keys; `number` remembers the node's old
  // place once the keys are sorted.
  struct Key {
    bool isId;
    long long id;
    std::string_view name;
    int number;
  };
  std::vector<Key> keys;
  for (int number = 0; number < static_cast<int>(names.size()); ++number) {
    const std::string_view name = names[static_cast<std::size_t>(number)];
    long long id = -1;
    const auto [stop, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    // Only a name that is a whole non-negative number in range is an id: "12a" stops early, "-5"
    // is negative and an overflowing number gives an error, so all three are ordered as text.
    const bool isId = error == std::errc() && stop == name.data() + name.size() && id >= 0;
    keys.push_back({isId, id, name, number});
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.isId != b.isId) return a.isId;
    if (a.isId && a.id != b.id) return a.id < b.id;
    // Ids of equal value but different spelling still need a fixed order: "07" comes before "7".
    return a.name < b.name;
  });
  std::vector<int> rank(names.size());
  // Inverts the sorted order: names {"b", "10", "9"} sort as 9, 10, b, so the ranks by old number
  // are {2, 1, 0}.
  for (std::size_t r = 0; r < keys.size(); ++r) rank[static_cast<std::size_t>(keys[r].number)] = static_cast<int>(r);
  return rank;
}

std::string fixed(double value, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string share(double value) { return fixed(value, "%.4f"); }

}  // namespace

ConsensusRow consensusRow(const ConsensusGroup& group, std::size_t coverCount, int nodeCount) {
  const double runs = static_cast<double>(coverCount);
  std::vector<int> counts = group.memberCounts;
  std::sort(counts.begin(), counts.end());
  ConsensusRow row;
  if (!counts.empty()) {
    row.minMemberShare = counts.front() / runs;
    // The two indices meet in the middle for an odd count and straddle it for an even one: counts
    // 2, 3, 4, 5 over 5 runs give (3 + 4) / 10 = 0.7.
    row.medianMemberShare = (counts[(counts.size() - 1) / 2] + counts[counts.size() / 2]) / (2.0 * runs);
  }
  row.sizeShare = static_cast<double>(group.members.size()) / nodeCount;
  // Compared in whole numbers and strictly: 5 of 10 nodes is not large, 6 is.
  row.large = 2 * group.members.size() > static_cast<std::size_t>(nodeCount);
  return row;
}

ConsensusFiles consensusFiles(const std::vector<std::vector<std::vector<int>>>& byNumber,
                              const std::vector<std::string>& names, const ConsensusOptions& options, bool all) {
  const int universe = static_cast<int>(names.size());
  const std::vector<int> rank = canonicalRanks(names);
  std::vector<std::vector<std::vector<int>>> covers(byNumber.size());
  for (std::size_t k = 0; k < byNumber.size(); ++k)
    for (const auto& community : byNumber[k]) {
      auto& ranked = covers[k].emplace_back();
      for (const int node : community) ranked.push_back(rank[static_cast<std::size_t>(node)]);
    }
  std::vector<std::string> rankedNames(static_cast<std::size_t>(universe));
  // The names must move with their nodes, so that a rank used as a node number finds its own name.
  for (int number = 0; number < universe; ++number)
    rankedNames[static_cast<std::size_t>(rank[static_cast<std::size_t>(number)])] =
        names[static_cast<std::size_t>(number)];
  return consensusTexts(consensusOf(covers, universe, options), rankedNames, options, all);
}

ConsensusFiles consensusTexts(const Consensus& consensus, const std::vector<std::string>& names,
                              const ConsensusOptions& options, bool all) {
  const int universe = static_cast<int>(names.size());
  const auto nameOf = [&](int node) -> const std::string& { return names[static_cast<std::size_t>(node)]; };

  ConsensusFiles files;
  files.table = "community\tnodes\truns\tshare\tmin_member_share\tmedian_member_share\tsize_share\tlarge";
  if (all) files.table += "\tkept";
  files.table += "\tmembers\n";
  files.nodes = "node\tcommunity\tshare\n";
  std::vector<char> inKept(static_cast<std::size_t>(universe), 0);
  const double runs = static_cast<double>(consensus.coverCount);
  // `g` serves as both table number and cover line, which holds only because the kept groups come
  // first; groups listed through `all` take the numbers after them.
  for (std::size_t g = 0; g < consensus.groups.size(); ++g) {
    const ConsensusGroup& group = consensus.groups[g];
    if (group.kept) ++files.kept;
    if (!group.kept && !all) continue;
    std::string members;
    for (std::size_t m = 0; m < group.members.size(); ++m) {
      if (m > 0) members += ' ';
      members.append(nameOf(group.members[m]));
    }
    const ConsensusRow row = consensusRow(group, consensus.coverCount, universe);
    const bool large = row.large;
    std::vector<std::string> fields{std::to_string(g),
                                    std::to_string(group.members.size()),
                                    std::to_string(group.covers),
                                    share(group.share),
                                    share(row.minMemberShare),
                                    share(row.medianMemberShare),
                                    share(row.sizeShare),
                                    large ? "1" : "0"};
    if (all) fields.emplace_back(group.kept ? "1" : "0");
    fields.push_back(members);
    for (std::size_t f = 0; f < fields.size(); ++f) files.table.append(f == 0 ? "" : "\t").append(fields[f]);
    files.table.push_back('\n');
    if (!group.kept) continue;
    for (std::size_t m = 0; m < group.members.size(); ++m) {
      // The TAB follows every name, the last one included.
      files.cover.append(nameOf(group.members[m])).push_back('\t');
      // Communities may overlap, so the mark is tested before it is set: a node in two kept
      // communities counts once here but gets two node rows.
      files.covered += inKept[static_cast<std::size_t>(group.members[m])] == 0;
      inKept[static_cast<std::size_t>(group.members[m])] = 1;
      files.nodes.append(nameOf(group.members[m])).append("\t").append(std::to_string(g)).append("\t");
      // Divided by all covers, not by those in the group: a node held in 3 of 4 runs has share
      // 0.7500 even if the group was found in just 3.
      files.nodes.append(share(group.memberCounts[m] / runs)).append("\n");
    }
    files.cover.push_back('\n');
    if (large)
      files.warnings.push_back("community " + std::to_string(g) + " holds " + std::to_string(group.members.size()) +
                               " of the " + std::to_string(universe) +
                               " nodes, more than half: most runs may have merged true communities into one");
  }
  for (int r = 0; r < universe; ++r)
    if (!inKept[static_cast<std::size_t>(r)]) files.nodes.append(nameOf(r)).append("\t-\t0.0000\n");
  if (files.kept == 0)
    files.warnings.push_back("no community was found in " + share(options.minShare) +
                             " of the covers or more: they agree on nothing");
  return files;
}

// The two tests are independent, so both warnings can be returned; without an agreement value only
// the coverage is judged.
std::vector<std::string> distrustWarnings(std::optional<double> agreement, std::size_t covered, std::size_t nodes) {
  std::vector<std::string> warnings;
  if (agreement && *agreement < 0.3)
    warnings.push_back("the runs agree at a median ONMI of only " + fixed(*agreement, "%.3f") +
                       " (below 0.3): each run alone is far from the others, so the consensus is only what "
                       "recurs among them, true communities or a mistake most of them share; read the shares in "
                       "its table; try more generations or more runs");
  // Exactly half is enough: 50 of 100 nodes gives no warning, 49 does.
  if (2 * covered < nodes) {
    const double percent = nodes == 0 ? 0.0 : 100.0 * static_cast<double>(covered) / static_cast<double>(nodes);
    warnings.push_back("the consensus puts only " + std::to_string(covered) + " of the " + std::to_string(nodes) +
                       " nodes (" + fixed(percent, "%.0f") +
                       " %) in a community: the runs agree on little of the network; try --jaccard 0.3 or "
                       "--min-share 0.25 (varnok-tools consensus on the runs' files), or more generations");
  }
  return warnings;
}

std::string sampledPairsNote(std::size_t covers) {
  const std::size_t all = covers < 2 ? 0 : covers * (covers - 1) / 2;
  const std::size_t measured = measuredPairs(covers);
  // Up to 64 covers both figures are equal and the note is empty; 65 covers have 2080 pairs, of
  // which 2016 are drawn.
  if (measured == all) return "";
  return " (" + std::to_string(measured) + " of the " + std::to_string(all) + " pairs drawn)";
}

}  // namespace varnok
