#include "fitness/balance.h"

#include <algorithm>
#include <cstdint>

namespace varnok {

namespace {
// Above this ratio of lengths, a node's communities are searched for in its
// neighbour's list instead of the neighbour's looked up among them.
constexpr int kLookupRatio = 8;
// Lists longer than this are kept sorted, for those searches.
constexpr int kSortedFrom = kLookupRatio + 1;
// Up to this many communities, a node's list is compared with each far end's
// entry by entry: a few dozen comparisons cost less than reads of marks
// elsewhere in memory.
constexpr int kShortList = 16;
}  // namespace

NodeBalance::NodeBalance(const Network& network) : network_(network) {}

// Each node's communities: the decoder's, or else gathered from the node
// lists (community by community, which leaves them ascending).
void NodeBalance::loadMemberships(const CommunityList& communities) {
  const int nodeCount = network_.nodeCount();
  memberStart_.assign(static_cast<std::size_t>(nodeCount) + 1, 0);
  if (communities.hasMemberships()) {
    for (int v = 0; v < nodeCount; ++v)
      memberStart_[v + 1] = memberStart_[v] + static_cast<int>(communities.memberships(v).size());
    memberCommunity_.resize(static_cast<std::size_t>(memberStart_[nodeCount]));
    for (int v = 0; v < nodeCount; ++v) {
      const std::span<const int> of = communities.memberships(v);
      const auto at = memberCommunity_.begin() + memberStart_[v];
      std::copy(of.begin(), of.end(), at);
      if (of.size() >= kSortedFrom) std::sort(at, at + static_cast<std::ptrdiff_t>(of.size()));
    }
    return;
  }
  for (int c = 0; c < communities.size(); ++c) {
    for (int v : communities.nodeIds(c)) ++memberStart_[v + 1];
  }
  for (int v = 0; v < nodeCount; ++v) memberStart_[v + 1] += memberStart_[v];
  memberCommunity_.resize(static_cast<std::size_t>(memberStart_[nodeCount]));
  LargeVector<int>& cursor = inside_;  // free until the counting
  cursor.assign(memberStart_.begin(), memberStart_.end() - 1);
  for (int c = 0; c < communities.size(); ++c) {
    for (int v : communities.nodeIds(c)) memberCommunity_[cursor[v]++] = c;
  }
}

// Each edge (v, w) adds one to the inside count of v and of w in every
// community that both belong to, so the two membership lists meet once per
// edge, at its source. v's communities are marked with v's entries, and w's
// are looked up there one by one: independent reads of a small table, where
// a merge would wait on each comparison. When w's list is far longer (a hub
// in many communities), v's communities are searched for in it instead, so
// a hub costs little per edge.
void NodeBalance::countInside(int communityCount) {
  // One more entry: a miss counts there, so no branch on the coin toss of
  // whether a community is shared.
  inside_.assign(memberCommunity_.size() + 1, 0);
  const int missed = static_cast<int>(memberCommunity_.size());
  entryOfCommunity_.assign(static_cast<std::size_t>(communityCount), -1);
  const int* community = memberCommunity_.data();
  int* inside = inside_.data();
  int* entryOf = entryOfCommunity_.data();
  // The far ends' lists of a node's edges, gathered (and asked for) while the
  // node before it is counted: their reads go out together, ahead of use,
  // instead of each waiting for the one before.
  const auto gather = [&](int v, std::vector<Range>& ranges) {
    ranges.clear();
    for (const IncidentEdge& edge : network_.incidentEdges(v)) {
      if (edge.source != v) continue;  // counted at the other end
      const Range range{memberStart_[edge.target], memberStart_[edge.target + 1]};
      __builtin_prefetch(community + range.first);
      __builtin_prefetch(inside + range.first, 1);
      ranges.push_back(range);
    }
  };
  const int nodeCount = network_.nodeCount();
  if (nodeCount > 0) gather(0, ranges_[0]);
  for (int v = 0; v < nodeCount; ++v) {
    if (v + 1 < nodeCount) gather(v + 1, ranges_[(v + 1) % 2]);
    const int first = memberStart_[v];
    const int last = memberStart_[v + 1];
    if (first == last) continue;
    const bool shortList = last - first <= kShortList;
    if (!shortList) {
      for (int at = first; at < last; ++at) entryOf[community[at]] = at;
    }
    for (const Range& range : ranges_[v % 2]) {
      const int otherFirst = range.first;
      const int otherLast = range.last;
      if (shortList && otherLast - otherFirst <= kLookupRatio * kShortList) {
        // v's few communities, compared in registers with each of w's.
        for (int bt = otherFirst; bt < otherLast; ++bt) {
          const int c = community[bt];
          int matches = 0;
          for (int at = first; at < last; ++at) {
            const bool same = community[at] == c;
            inside[at] += same;
            matches += same;
          }
          inside[bt] += matches;
        }
        continue;
      }
      if (!shortList && otherLast - otherFirst <= kLookupRatio * (last - first)) {
        for (int bt = otherFirst; bt < otherLast; ++bt) {
          const int at = entryOf[community[bt]];
          const bool shared = at >= first && at < last;
          ++inside[shared ? at : missed];
          inside[bt] += shared;
        }
        continue;
      }
      // w's list is far longer (a short list never meets a long one above), so sorted.
      for (int at = first; at < last; ++at) {
        const int* found = std::lower_bound(community + otherFirst, community + otherLast, community[at]);
        if (found != community + otherLast && *found == community[at]) {
          ++inside[at];
          ++inside[found - community];
        }
      }
    }
  }
}

std::span<const double> NodeBalance::balanceSums(const CommunityList& communities) {
  loadMemberships(communities);
  countInside(communities.size());
  sums_.assign(static_cast<std::size_t>(communities.size()), 0.0);
  for (int v = 0; v < network_.nodeCount(); ++v) {
    const int degree = network_.degree(v);
    // 64 bits: degree times memberships passes 2^31 - 1 for a hub of degree
    // 46 341 in as many communities.
    const std::int64_t product = static_cast<std::int64_t>(degree) * (memberStart_[v + 1] - memberStart_[v]);
    for (int at = memberStart_[v]; at < memberStart_[v + 1]; ++at) {
      const int inside = inside_[at];
      const int difference = inside - (degree - inside);
      // Node by node in ascending order, as the community's node list gives them.
      double& sum = sums_[static_cast<std::size_t>(memberCommunity_[at])];
      sum = sum + static_cast<double>(difference) / static_cast<double>(product);
    }
  }
  return sums_;
}

namespace {

// The mean over the communities of score(m, n, S), summed in list order.
template <typename Score>
double meanOverCommunities(const CommunityList& communities, std::span<const double> balanceSums, Score score) {
  double total = 0.0;
  for (int c = 0; c < communities.size(); ++c) {
    total = total + score(communities.edgeCount(c), communities.nodeCount(c), balanceSums[c]);
  }
  return total / static_cast<double>(communities.size());
}

}  // namespace

double linkDensityBalance(const CommunityList& communities, std::span<const double> balanceSums) {
  return meanOverCommunities(communities, balanceSums, [](int m, int n, double sum) {
    if (n < 2) return 0.0;
    const double t = 2.0 * sum;
    const double u = static_cast<double>(m) * t;
    // 64 bits: the product outgrows 32 once a community has 1 291 nodes.
    const std::int64_t divisor = static_cast<std::int64_t>(n) * n * (n - 1);
    return u / static_cast<double>(divisor);
  });
}

double partitionDensityBalance(const CommunityList& communities, std::span<const double> balanceSums) {
  return meanOverCommunities(communities, balanceSums, [](int m, int n, double sum) {
    if (n <= 2) return 0.0;
    const double t = 2.0 * sum;
    const int k = m - n + 1;
    const double u = static_cast<double>(k) * t;
    const std::int64_t divisor = static_cast<std::int64_t>(n - 1) * (n - 2) * n;
    return u / static_cast<double>(divisor);
  });
}

}  // namespace varnok
