#include "fitness/balance.h"

#include <algorithm>
#include <cstdint>

namespace varnok {

NodeBalance::NodeBalance(const Network& network)
    : network_(network),
      membershipCount_(static_cast<std::size_t>(network.nodeCount()), 0),
      inCommunity_(static_cast<std::size_t>(network.nodeCount()) / 64 + 1, 0) {}

std::span<const double> NodeBalance::balanceSums(const CommunityList& communities) {
  std::fill(membershipCount_.begin(), membershipCount_.end(), 0);
  for (int c = 0; c < communities.size(); ++c) {
    for (int v : communities.nodeIds(c)) ++membershipCount_[v];
  }

  sums_.assign(static_cast<std::size_t>(communities.size()), 0.0);
  for (int c = 0; c < communities.size(); ++c) {
    const std::span<const int> nodes = communities.nodeIds(c);
    for (int v : nodes) inCommunity_[v >> 6] |= std::uint64_t{1} << (v & 63);

    double sum = 0.0;
    for (int v : nodes) {
      int inside = 0;
      int outside = 0;
      for (int w : network_.neighbours(v)) {
        if ((inCommunity_[w >> 6] >> (w & 63)) & 1)
          ++inside;
        else
          ++outside;
      }
      const int difference = inside - outside;
      const std::uint32_t product =
          static_cast<std::uint32_t>(network_.degree(v)) * static_cast<std::uint32_t>(membershipCount_[v]);
      sum = sum + static_cast<double>(difference) / static_cast<double>(product);
    }
    sums_[c] = sum;
    for (int v : nodes) inCommunity_[v >> 6] = 0;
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
