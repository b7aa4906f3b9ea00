#include "covers/consensus.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "covers/similar_sets.h"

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

// The pooled communities in their content order, with the same members
// side by side: `distinct` holds where each run of equal members begins.
struct Pool {
  std::vector<Pooled> items;
  std::vector<std::size_t> distinctBegin;  // and items.size() last
  std::vector<std::size_t> distinctOf;     // by item
};

Pool poolOf(const std::vector<std::vector<Community>>& sorted) {
  const std::vector<std::size_t> coverOrder = canonicalCoverOrder(sorted);
  std::vector<std::size_t> rankOf(sorted.size());
  for (std::size_t r = 0; r < coverOrder.size(); ++r) rankOf[coverOrder[r]] = r;
  Pool pool;
  for (std::size_t k = 0; k < sorted.size(); ++k)
    for (const Community& community : sorted[k]) pool.items.push_back({&community, rankOf[k]});
  std::sort(pool.items.begin(), pool.items.end(), [](const Pooled& a, const Pooled& b) {
    if (*a.members != *b.members) return lessCommunity(*a.members, *b.members);
    return a.cover < b.cover;
  });
  for (std::size_t p = 0; p < pool.items.size(); ++p) {
    if (p == 0 || *pool.items[p].members != *pool.items[p - 1].members) pool.distinctBegin.push_back(p);
    pool.distinctOf.push_back(pool.distinctBegin.size() - 1);
  }
  pool.distinctBegin.push_back(pool.items.size());
  return pool;
}

// For each distinct community, the others it matches and how many nodes
// they share, a flat list by distinct community (`begin` as in a
// compressed sparse row).
struct Matches {
  std::vector<std::size_t> begin;
  std::vector<std::uint32_t> other;
  std::vector<std::uint32_t> shared;
};

Matches matchesOf(const Pool& pool, int nodeCount, double threshold) {
  const std::size_t distinct = pool.distinctBegin.size() - 1;
  std::vector<const Community*> sets(distinct);
  for (std::size_t d = 0; d < distinct; ++d) sets[d] = pool.items[pool.distinctBegin[d]].members;
  const std::vector<SimilarPair> pairs = similarPairs(sets, nodeCount, threshold);
  Matches matches;
  matches.begin.assign(distinct + 1, 0);
  for (const SimilarPair& pair : pairs) ++matches.begin[pair.first + 1], ++matches.begin[pair.second + 1];
  std::partial_sum(matches.begin.begin(), matches.begin.end(), matches.begin.begin());
  matches.other.resize(2 * pairs.size());
  matches.shared.resize(2 * pairs.size());
  std::vector<std::size_t> next(matches.begin.begin(), matches.begin.end() - 1);
  const auto add = [&](std::uint32_t from, std::uint32_t to, std::uint32_t shared) {
    matches.other[next[from]] = to;
    matches.shared[next[from]++] = shared;
  };
  for (const SimilarPair& pair : pairs) {
    add(pair.first, pair.second, pair.shared);
    add(pair.second, pair.first, pair.shared);
  }
  return matches;
}

// For each pooled community, its matches in the other covers: every copy
// of it or of a distinct community it matches, less those of its own cover.
std::vector<std::size_t> matchCounts(const Pool& pool, const Matches& matches, std::size_t coverCount) {
  const std::size_t distinct = pool.distinctBegin.size() - 1;
  const auto copies = [&](std::size_t d) { return pool.distinctBegin[d + 1] - pool.distinctBegin[d]; };
  std::vector<std::size_t> alike(distinct);  // copies of it and of its matches, in all covers
  for (std::size_t d = 0; d < distinct; ++d) {
    alike[d] = copies(d);
    for (std::size_t m = matches.begin[d]; m < matches.begin[d + 1]; ++m) alike[d] += copies(matches.other[m]);
  }
  std::vector<std::vector<std::size_t>> byCover(coverCount);
  for (std::size_t p = 0; p < pool.items.size(); ++p) byCover[pool.items[p].cover].push_back(p);
  std::vector<std::size_t> inCover(distinct, 0);  // copies in the cover at hand
  std::vector<std::size_t> counts(pool.items.size());
  for (const std::vector<std::size_t>& items : byCover) {
    for (const std::size_t p : items) ++inCover[pool.distinctOf[p]];
    for (const std::size_t p : items) {
      const std::size_t d = pool.distinctOf[p];
      std::size_t own = inCover[d];
      for (std::size_t m = matches.begin[d]; m < matches.begin[d + 1]; ++m) own += inCover[matches.other[m]];
      counts[p] = alike[d] - own;
    }
    for (const std::size_t p : items) inCover[pool.distinctOf[p]] = 0;
  }
  return counts;
}

struct Group {
  std::vector<const Community*> communities;
};

// The groups, each started by the community left with the most matches and
// given the best match left of each other cover.
std::vector<Group> groupsOf(const Pool& pool, const Matches& matches, std::size_t coverCount) {
  const std::vector<std::size_t> counts = matchCounts(pool, matches, coverCount);
  std::vector<std::size_t> starts(pool.items.size());
  std::iota(starts.begin(), starts.end(), 0);
  std::stable_sort(starts.begin(), starts.end(), [&](std::size_t a, std::size_t b) { return counts[a] > counts[b]; });
  // The copies of each distinct community not yet taken, in content order;
  // taken ones are dropped as they are met, so each is passed over once.
  const std::size_t distinct = pool.distinctBegin.size() - 1;
  std::vector<std::vector<std::size_t>> left(distinct);
  for (std::size_t d = 0; d < distinct; ++d)
    for (std::size_t p = pool.distinctBegin[d]; p < pool.distinctBegin[d + 1]; ++p) left[d].push_back(p);
  std::vector<char> taken(pool.items.size(), 0);
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> bestOf(coverCount, kNone);
  std::vector<double> bestJaccard(coverCount, 0.0);
  std::vector<std::size_t> offering;  // covers with a best match
  std::vector<Group> groups;
  for (const std::size_t start : starts) {
    if (taken[start]) continue;
    taken[start] = 1;
    const std::size_t home = pool.items[start].cover;
    const std::size_t centre = pool.distinctOf[start];
    offering.clear();
    const auto consider = [&](std::size_t d, double jaccard) {
      std::vector<std::size_t>& copies = left[d];
      std::erase_if(copies, [&](std::size_t p) { return taken[p] != 0; });
      for (const std::size_t p : copies) {
        const std::size_t cover = pool.items[p].cover;
        if (cover == home) continue;
        std::size_t& best = bestOf[cover];
        if (best == kNone) offering.push_back(cover);
        if (best == kNone || jaccard > bestJaccard[cover] || (jaccard == bestJaccard[cover] && p < best)) {
          best = p;
          bestJaccard[cover] = jaccard;
        }
      }
    };
    consider(centre, 1.0);
    const std::size_t size = pool.items[start].members->size();
    for (std::size_t m = matches.begin[centre]; m < matches.begin[centre + 1]; ++m) {
      const std::size_t other = matches.other[m];
      const std::size_t otherSize = pool.items[pool.distinctBegin[other]].members->size();
      consider(other, jaccardOf(matches.shared[m], size, otherSize));
    }
    Group& group = groups.emplace_back();
    group.communities.push_back(pool.items[start].members);
    std::sort(offering.begin(), offering.end());
    for (const std::size_t cover : offering) {
      taken[bestOf[cover]] = 1;
      group.communities.push_back(pool.items[bestOf[cover]].members);
      bestOf[cover] = kNone;
    }
  }
  return groups;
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
      members.erase(std::unique(members.begin(), members.end()), members.end());
      sorted[k].push_back(std::move(members));
    }
    std::sort(sorted[k].begin(), sorted[k].end(), lessCommunity);
  }
  const Pool pool = poolOf(sorted);
  const Matches matches = matchesOf(pool, nodeCount, options.jaccard);
  const std::vector<Group> groups = groupsOf(pool, matches, covers.size());

  Consensus consensus;
  consensus.coverCount = covers.size();
  const int fewestCovers = covers.size() >= 2 ? 2 : 1;
  std::vector<int> count(static_cast<std::size_t>(std::max(nodeCount, 0)), 0);
  for (const Group& group : groups) {
    ConsensusGroup made;
    made.covers = static_cast<int>(group.communities.size());
    made.share = covers.empty() ? 0.0 : static_cast<double>(made.covers) / static_cast<double>(covers.size());
    made.kept = made.share >= options.minShare && made.covers >= fewestCovers;
    std::vector<int> touched;
    for (const Community* community : group.communities)
      for (const int v : *community)
        if (count[static_cast<std::size_t>(v)]++ == 0) touched.push_back(v);
    std::sort(touched.begin(), touched.end());
    for (const int v : touched) {
      if (2 * count[static_cast<std::size_t>(v)] >= made.covers) {
        made.members.push_back(v);
        made.memberCounts.push_back(count[static_cast<std::size_t>(v)]);
      }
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
