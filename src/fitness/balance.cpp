#include "fitness/balance.h"

#include <algorithm>
#include <cstdint>

namespace varnok {

namespace {
// Above this ratio of lengths, a node's communities are searched for in its
// neighbour's list instead of the neighbour's looked up among them.
constexpr int kLookupRatio = 8;
}  // namespace

NodeBalance::NodeBalance(const Network& network) : network_(network) {}

void NodeBalance::collectMemberships(const CommunityList& communities) {
  const int nodeCount = network_.nodeCount();
  memberStart_.assign(static_cast<std::size_t>(nodeCount) + 1, 0);
  for (int c = 0; c < communities.size(); ++c) {
    for (int v : communities.nodeIds(c)) ++memberStart_[v + 1];
  }
  for (int v = 0; v < nodeCount; ++v) memberStart_[v + 1] += memberStart_[v];
  const std::size_t total = static_cast<std::size_t>(memberStart_[nodeCount]);
  memberCommunity_.resize(total);
  entryOfSlot_.resize(total);
  cursor_.assign(memberStart_.begin(), memberStart_.end() - 1);
  // Communities in list order leave every node's memberships ascending.
  std::size_t slot = 0;
  for (int c = 0; c < communities.size(); ++c) {
    for (int v : communities.nodeIds(c)) {
      const int entry = cursor_[v]++;
      memberCommunity_[entry] = c;
      entryOfSlot_[slot++] = entry;
    }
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
  for (int v = 0; v < network_.nodeCount(); ++v) {
    const int first = memberStart_[v];
    const int last = memberStart_[v + 1];
    if (first == last) continue;
    for (int at = first; at < last; ++at) entryOf[community[at]] = at;
    for (const IncidentEdge& edge : network_.incidentEdges(v)) {
      if (edge.source != v) continue;  // counted at the other end
      const int otherFirst = memberStart_[edge.target];
      const int otherLast = memberStart_[edge.target + 1];
      if (otherLast - otherFirst <= kLookupRatio * (last - first)) {
        for (int bt = otherFirst; bt < otherLast; ++bt) {
          const int at = entryOf[community[bt]];
          const bool shared = at >= first && at < last;
          ++inside[shared ? at : missed];
          inside[bt] += shared;
        }
        continue;
      }
      int from = otherFirst;
      for (int at = first; at < last && from < otherLast; ++at) {
        from = static_cast<int>(std::lower_bound(community + from, community + otherLast, community[at]) - community);
        if (from < otherLast && community[from] == community[at]) {
          ++inside[at];
          ++inside[from++];
        }
      }
    }
  }
}

std::span<const double> NodeBalance::balanceSums(const CommunityList& communities) {
  collectMemberships(communities);
  countInside(communities.size());
  sums_.assign(static_cast<std::size_t>(communities.size()), 0.0);
  std::size_t slot = 0;
  for (int c = 0; c < communities.size(); ++c) {
    double sum = 0.0;
    for (int v : communities.nodeIds(c)) {
      const int inside = inside_[entryOfSlot_[slot++]];
      const int degree = network_.degree(v);
      const int difference = inside - (degree - inside);
      // 64 bits: degree times memberships passes 2^31 - 1 for a hub of degree
      // 46 341 in as many communities.
      const std::int64_t memberships = memberStart_[v + 1] - memberStart_[v];
      const std::int64_t product = static_cast<std::int64_t>(degree) * memberships;
      sum = sum + static_cast<double>(difference) / static_cast<double>(product);
    }
    sums_[c] = sum;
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
