/*
 * Groups like communities from several covers in one greedy pass and then lets each group vote on
 * its members. The covers are first cleaned, sorted and ranked by content, so that the pass meets
 * the pooled communities in an order free of the input's. Each one joins a group or founds the
 * next, found through an index from nodes to groups. The pool and the groups hold only pointers
 * into the sorted copies, which must therefore stay unchanged until the votes are counted.
 */
#include "covers/consensus.h"

#include <algorithm>
#include <numeric>

namespace varnok {

namespace {

using Community = std::vector<int>;

// A pooled community: its members, ascending, and its cover's place in the
// canonical order of the covers.
struct Pooled {
  const Community* members;
  std::size_t cover;
};

// Larger communities come first, equal sizes by their members: {1,2,3} before {1,5} before {2,3}.
// Both sides must be ascending, or equal sets could compare as different.
bool lessCommunity(const Community& a, const Community& b) {
  if (a.size() != b.size()) return a.size() > b.size();
  return a < b;
}

// The covers' own order, independent of the order they were given in: by
// their communities, each cover read as its sorted list of sorted
// communities.
std::vector<std::size_t> canonicalCoverOrder(const std::vector<std::vector<Community>>& sorted) {
  std::vector<std::size_t> order(sorted.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::lexicographical_compare(sorted[a].begin(), sorted[a].end(), sorted[b].begin(), sorted[b].end(),
                                        lessCommunity);
  });
  return order;
}

}  // namespace

Consensus consensusOf(const std::vector<std::vector<Community>>& covers, int nodeCount,
                      const ConsensusOptions& options) {
  // Each cover's communities with their members ascending, the cover sorted.
  std::vector<std::vector<Community>> sorted(covers.size());
  for (std::size_t k = 0; k < covers.size(); ++k) {
    for (const Community& community : covers[k]) {
      if (community.empty()) continue;
      Community members = community;
      std::sort(members.begin(), members.end());
      // A node listed twice would be counted twice in the overlaps and in the votes below.
      members.erase(std::unique(members.begin(), members.end()), members.end());
      sorted[k].push_back(std::move(members));
    }
    std::sort(sorted[k].begin(), sorted[k].end(), lessCommunity);
  }
  const std::vector<std::size_t> coverOrder = canonicalCoverOrder(sorted);
  // Turns the order round: coverOrder gives the cover at a rank, rankOf the rank of a cover.
  std::vector<std::size_t> rankOf(covers.size());
  for (std::size_t r = 0; r < coverOrder.size(); ++r) rankOf[coverOrder[r]] = r;

  std::vector<Pooled> pooled;
  for (std::size_t k = 0; k < sorted.size(); ++k)
    for (const Community& community : sorted[k]) pooled.push_back({&community, rankOf[k]});
  // Identical communities from different covers are adjacent after this, ordered by their cover's
  // rank rather than its place in the input.
  std::sort(pooled.begin(), pooled.end(), [](const Pooled& a, const Pooled& b) {
    if (*a.members != *b.members) return lessCommunity(*a.members, *b.members);
    return a.cover < b.cover;
  });

  // Greedy grouping; groupsOf[v]: the groups whose first community holds v.
  struct Group {
    // Set when the group is founded and never moved: later communities are compared with this one,
    // not with each other. By the pool's order none of them is larger.
    const Community* first;
    std::vector<std::size_t> covers;  // ranks of the covers in it
    std::vector<const Community*> communities;
  };
  std::vector<Group> groups;
  // Node numbers index this table unchecked, so each must lie in 0..nodeCount-1.
  std::vector<std::vector<std::size_t>> groupsOf(static_cast<std::size_t>(std::max(nodeCount, 0)));
  // For the community at hand: how many of its nodes each group's first
  // community holds, counted from the groups of its nodes, so that no
  // group's members are walked.
  std::vector<std::size_t> sharedWith;  // by group
  std::vector<std::size_t> touched;
  for (std::size_t p = 0; p < pooled.size(); ++p) {
    const Pooled& item = pooled[p];
    touched.clear();
    for (const int v : *item.members)
      for (const std::size_t g : groupsOf[static_cast<std::size_t>(v)])
        if (sharedWith[g]++ == 0) touched.push_back(g);
    std::size_t best = groups.size();
    double bestSimilarity = -1.0;
    for (const std::size_t g : touched) {
      const std::size_t shared = sharedWith[g];
      // Cleared before any group is passed over, since the next community relies on finding zeros
      // here.
      sharedWith[g] = 0;
      const Group& group = groups[g];
      if (std::find(group.covers.begin(), group.covers.end(), item.cover) != group.covers.end()) continue;
      // The size of the union: 4 and 5 nodes sharing 3 give 4 + 5 - 3 = 6, a similarity of 0.5,
      // which just reaches the default threshold.
      const std::size_t either = item.members->size() + group.first->size() - shared;
      const double similarity = static_cast<double>(shared) / static_cast<double>(either);
      // The groups in touched stand in the order they were met, not by age, so a tie needs the
      // explicit test for the lower index.
      if (similarity >= options.jaccard &&
          (similarity > bestSimilarity || (similarity == bestSimilarity && g < best))) {
        best = g;
        bestSimilarity = similarity;
      }
    }
    // The unchanged best is also the index the new group is about to get, so the lines after this
    // block serve both cases. sharedWith grows in step with groups.
    if (best == groups.size()) {
      groups.push_back({item.members, {}, {}});
      sharedWith.push_back(0);
      for (const int v : *item.members) groupsOf[static_cast<std::size_t>(v)].push_back(best);
    }
    // A group takes one community per cover at most, so the size of covers is both its number of
    // communities and its number of distinct covers, and the share cannot pass 1.
    groups[best].covers.push_back(item.cover);
    groups[best].communities.push_back(item.members);
  }

  Consensus consensus;
  consensus.coverCount = covers.size();
  std::vector<int> count(static_cast<std::size_t>(std::max(nodeCount, 0)), 0);
  for (const Group& group : groups) {
    ConsensusGroup made;
    made.covers = static_cast<int>(group.covers.size());
    made.share = covers.empty() ? 0.0 : static_cast<double>(made.covers) / static_cast<double>(covers.size());
    made.kept = made.share >= options.minShare;
    std::vector<int> touched;
    for (const Community* community : group.communities)
      for (const int v : *community)
        if (count[static_cast<std::size_t>(v)]++ == 0) touched.push_back(v);
    std::sort(touched.begin(), touched.end());
    for (const int v : touched) {
      // Doubling keeps the test in integers: of 3 communities a node needs 2, of 4 also 2, and of
      // 2 just one, so a pair yields its union.
      if (2 * count[static_cast<std::size_t>(v)] >= made.covers) {
        made.members.push_back(v);
        made.memberCounts.push_back(count[static_cast<std::size_t>(v)]);
      }
      // Reset for members and rejected nodes alike, because the next group reuses the array.
      count[static_cast<std::size_t>(v)] = 0;
    }
    consensus.groups.push_back(std::move(made));
  }
  std::stable_sort(consensus.groups.begin(), consensus.groups.end(),
                   [](const ConsensusGroup& a, const ConsensusGroup& b) {
                     if (a.kept != b.kept) return a.kept;
                     if (a.covers != b.covers) return a.covers > b.covers;
                     if (a.members.size() != b.members.size()) return a.members.size() > b.members.size();
                     return a.members < b.members;
                   });
  return consensus;
}

}  // namespace varnok
