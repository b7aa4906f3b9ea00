#include "fitness/balance.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace varnok {

BalanceSums::BalanceSums(const Network& network)
    : network_(network),
      membershipCount_(static_cast<std::size_t>(network.nodeCount()), 0),
      mark_(static_cast<std::size_t>(network.nodeCount()), 0) {}

std::span<const double> BalanceSums::compute(const CommunityList& communities) {
  std::fill(membershipCount_.begin(), membershipCount_.end(), 0);
  for (int c = 0; c < communities.size(); ++c) {
    for (int v : communities.nodeIds(c)) ++membershipCount_[v];
  }

  sums_.assign(static_cast<std::size_t>(communities.size()), 0.0);
  for (int c = 0; c < communities.size(); ++c) {
    if (round_ == std::numeric_limits<unsigned>::max()) {
      std::fill(mark_.begin(), mark_.end(), 0);
      round_ = 0;
    }
    ++round_;
    for (int v : communities.nodeIds(c)) mark_[v] = round_;

    double sum = 0.0;
    for (int v : communities.nodeIds(c)) {
      int inside = 0;
      int outside = 0;
      for (int w : network_.neighbours(v)) {
        if (mark_[w] == round_) ++inside;
        else ++outside;
      }
      const int difference = inside - outside;
      const std::uint32_t product =
          static_cast<std::uint32_t>(network_.degree(v)) * static_cast<std::uint32_t>(membershipCount_[v]);
      sum = sum + static_cast<double>(difference) / static_cast<double>(product);
    }
    sums_[c] = sum;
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
