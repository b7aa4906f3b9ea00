#include "fitness/balance.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace varnok {

namespace {
// Above this ratio of lengths, a node's communities are searched for in its
// neighbour's list instead of the neighbour's looked up among them.
constexpr int kLookupRatio = 8;
// Lists longer than this are kept sorted, for those searches.
constexpr int kSortedFrom = kLookupRatio + 1;
// Up to this many communities, a node's list is compared with each far end's
// in vector lanes: a few dozen comparisons cost less than reads of marks
// elsewhere in memory.
constexpr int kShortList = 16;
// A far end's list of up to this many communities is copied as one block of
// this size, whatever its length: no loop, so no branch to mispredict. The
// membership table keeps this many spare entries at its end for it.
constexpr int kBlock = 8;
// From this many memberships (1 MiB of ids) the table outgrows a core's own
// cache, and the lists of the node after next are asked for ahead of time;
// below, that costs more than the waits it saves (measured: 20 % dearer at
// 10^5 edges, 15-25 % cheaper at 10^6).
constexpr int kPrefetchFrom = 1 << 18;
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
    memberCommunity_.resize(static_cast<std::size_t>(memberStart_[nodeCount]) + kBlock);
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
  memberCommunity_.resize(static_cast<std::size_t>(memberStart_[nodeCount]) + kBlock);
  cursor_.assign(memberStart_.begin(), memberStart_.end() - 1);
  for (int c = 0; c < communities.size(); ++c) {
    for (int v : communities.nodeIds(c)) memberCommunity_[cursor_[v]++] = c;
  }
}

namespace {

// Four ints in one vector register, the width every x86-64 processor has.
using FourInts __attribute__((vector_size(4 * sizeof(int)))) = int;

}  // namespace

// inside(v, c) is the number of v's neighbours that lie in c as well. Every
// edge is counted from both ends, each end adding only to its own counts, so
// a node's counts are complete once its own neighbours are read: they go
// straight into the sums, and the far ends' lists are only ever read.
std::span<const double> NodeBalance::balanceSums(const CommunityList& communities) {
  loadMemberships(communities);
  sums_.assign(static_cast<std::size_t>(communities.size()), 0.0);
  if (entryOfCommunity_.size() < sums_.size()) entryOfCommunity_.resize(sums_.size(), -1);
  const int nodeCount = network_.nodeCount();
  const bool prefetch = memberStart_.back() > kPrefetchFrom;
  for (int v = 0; v < nodeCount; ++v) {
    if (prefetch && v + 2 < nodeCount) {
      for (int w : network_.neighbours(v + 2)) __builtin_prefetch(memberCommunity_.data() + memberStart_[w]);
    }
    const int length = memberStart_[v + 1] - memberStart_[v];
    if (length == 0) continue;
    if (static_cast<int>(inside_.size()) < length) inside_.resize(static_cast<std::size_t>(length));
    const std::span<const int> farEnds = gatherFarEnds(v, length);
    if (length <= 4) {
      countWithLanes<4>(v, farEnds);
    } else if (length <= 8) {
      countWithLanes<8>(v, farEnds);
    } else if (length <= kShortList) {
      countWithLanes<kShortList>(v, farEnds);
    } else {
      countWithMarks(v, farEnds);
    }
    for (const Range& range : longFarEnds_) countInLongList(v, range);
    addToSums(v);
  }
  return sums_;
}

// The communities of v's neighbours, one list after another; a list far
// longer than v's own goes to longFarEnds_ instead, to be searched.
std::span<const int> NodeBalance::gatherFarEnds(int v, int length) {
  longFarEnds_.clear();
  int count = 0;
  for (int w : network_.neighbours(v)) {
    const int first = memberStart_[w];
    const int size = memberStart_[w + 1] - first;
    if (static_cast<int>(farEnds_.size()) < count + std::max(size, kBlock)) {
      farEnds_.resize(2 * static_cast<std::size_t>(count + std::max(size, kBlock)));
    }
    const int* from = memberCommunity_.data() + first;
    if (size <= kBlock) {
      std::memcpy(farEnds_.data() + count, from, kBlock * sizeof(int));
      count += size;
    } else if (size > kLookupRatio * length) {
      longFarEnds_.push_back({first, first + size});
    } else {
      std::copy(from, from + size, farEnds_.data() + count);
      count += size;
    }
  }
  return {farEnds_.data(), static_cast<std::size_t>(count)};
}

// A node's few communities side by side, four to a vector (padding lanes hold
// -1, which no community id equals), and their inside counts the same way: a
// far end's community is compared with all of them at once, without branches.
template <int kLanes>
void NodeBalance::countWithLanes(int v, std::span<const int> farEnds) {
  constexpr int kVectors = kLanes / 4;
  const int first = memberStart_[v];
  const int length = memberStart_[v + 1] - first;
  const int* community = memberCommunity_.data();
  FourInts mine[kVectors];
  FourInts counts[kVectors];
  for (int k = 0; k < kLanes; ++k) mine[k / 4][k % 4] = k < length ? community[first + k] : -1;
  for (FourInts& count : counts) count = FourInts{};
  for (const int farEnd : farEnds) {
    const FourInts wanted = FourInts{} + farEnd;
    // A lane that matches is -1.
    for (int k = 0; k < kVectors; ++k) counts[k] -= (mine[k] == wanted);
  }
  for (int k = 0; k < length; ++k) inside_[k] = counts[k / 4][k % 4];
}

// v is in many communities: each far-end community is looked up in a table
// that holds, for each of v's communities, its place in v's list (and -1 for
// every other community, which is how v leaves it).
void NodeBalance::countWithMarks(int v, std::span<const int> farEnds) {
  const std::span<const int> mine(memberCommunity_.data() + memberStart_[v],
                                  static_cast<std::size_t>(memberStart_[v + 1] - memberStart_[v]));
  int* entryOf = entryOfCommunity_.data();
  for (std::size_t k = 0; k < mine.size(); ++k) {
    entryOf[mine[k]] = static_cast<int>(k);
    inside_[k] = 0;
  }
  for (const int farEnd : farEnds) {
    const int k = entryOf[farEnd];
    if (k >= 0) ++inside_[k];
  }
  for (int c : mine) entryOf[c] = -1;
}

// The far end's list is far longer (a hub in many communities), so sorted:
// each of v's communities is searched for in it.
void NodeBalance::countInLongList(int v, Range farEnd) {
  const int* community = memberCommunity_.data();
  const int first = memberStart_[v];
  for (int k = 0; k < memberStart_[v + 1] - first; ++k) {
    inside_[k] += std::binary_search(community + farEnd.first, community + farEnd.last, community[first + k]);
  }
}

// v's balance in each of its communities, added to the community's sum: node
// by node in ascending order, as the community's node list gives them.
void NodeBalance::addToSums(int v) {
  const int degree = network_.degree(v);
  const int first = memberStart_[v];
  const int length = memberStart_[v + 1] - first;
  // 64 bits: degree times memberships passes 2^31 - 1 for a hub of degree
  // 46 341 in as many communities.
  const std::int64_t product = static_cast<std::int64_t>(degree) * length;
  for (int k = 0; k < length; ++k) {
    const int difference = inside_[k] - (degree - inside_[k]);
    double& sum = sums_[static_cast<std::size_t>(memberCommunity_[first + k])];
    sum = sum + static_cast<double>(difference) / static_cast<double>(product);
  }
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
