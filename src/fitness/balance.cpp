#include "fitness/balance.h"

#include <algorithm>
#include <cstdint>

namespace varnok {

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

// For each edge end (v, w), the communities shared by v and w are those in
// which w counts as inside for v. The shorter membership list of the two is
// walked and looked up in the longer one, so a hub in many communities costs
// little per edge.
void NodeBalance::countInside(int communityCount) {
  inside_.assign(memberCommunity_.size(), 0);
  entryOfCommunity_.assign(static_cast<std::size_t>(communityCount), -1);
  for (int v = 0; v < network_.nodeCount(); ++v) {
    const int first = memberStart_[v];
    const int last = memberStart_[v + 1];
    if (first == last) continue;
    for (int at = first; at < last; ++at) entryOfCommunity_[memberCommunity_[at]] = at;
    for (int w : network_.neighbours(v)) {
      const int otherFirst = memberStart_[w];
      const int otherLast = memberStart_[w + 1];
      if (otherLast - otherFirst <= last - first) {
        for (int bt = otherFirst; bt < otherLast; ++bt) {
          const int at = entryOfCommunity_[memberCommunity_[bt]];
          if (at >= first && at < last) ++inside_[at];
        }
      } else {
        const auto otherBegin = memberCommunity_.begin() + otherFirst;
        const auto otherEnd = memberCommunity_.begin() + otherLast;
        for (int at = first; at < last; ++at) {
          if (std::binary_search(otherBegin, otherEnd, memberCommunity_[at])) ++inside_[at];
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
      // 64 bits: a hub of degree 65 536 in as many communities wraps 32.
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
