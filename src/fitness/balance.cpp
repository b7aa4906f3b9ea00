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

double linkDensityBalance(const CommunityList& communities, std::span<const double> balanceSums) {
  double total = 0.0;
  for (int c = 0; c < communities.size(); ++c) {
    const int m = communities.edgeCount(c);
    const int n = communities.nodeCount(c);
    double score = 0.0;
    if (n >= 2) {
      const double t = 2.0 * balanceSums[c];
      const double u = static_cast<double>(m) * t;
      // 64 bits: the product outgrows 32 once a community has 1 291 nodes.
      const std::int64_t divisor = static_cast<std::int64_t>(n) * n * (n - 1);
      score = u / static_cast<double>(divisor);
    }
    total = total + score;
  }
  return total / static_cast<double>(communities.size());
}

double partitionDensityBalance(const CommunityList& communities, std::span<const double> balanceSums) {
  double total = 0.0;
  for (int c = 0; c < communities.size(); ++c) {
    const int m = communities.edgeCount(c);
    const int n = communities.nodeCount(c);
    double score = 0.0;
    if (n > 2) {
      const double t = 2.0 * balanceSums[c];
      const int k = m - n + 1;
      const double u = static_cast<double>(k) * t;
      const std::int64_t divisor = static_cast<std::int64_t>(n - 1) * (n - 2) * n;
      score = u / static_cast<double>(divisor);
    }
    total = total + score;
  }
  return total / static_cast<double>(communities.size());
}

}  // namespace varnok
