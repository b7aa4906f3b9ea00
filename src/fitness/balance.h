#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "../common/huge_page_allocator.h"
#include "../decoding/community_list.h"
#include "../network/network.h"

namespace varnok {

// Per community, the sum over its nodes v of (inside - outside) /
// (degree(v) * memberships(v)): inside counts the edge ends of v whose other
// node also lies in the community (whichever community holds the edge
// itself), outside the rest of v's degree. The terms are added in ascending
// node order, as the community's node list would give them.
//
// Cost: linear in the memberships, plus, per edge, a comparison of its two
// ends' lists: constant for nodes in a few communities, else the shorter
// list times a lookup (a table, or a search of a much longer list), so hubs
// shared by many communities stay cheap. The tables are reused.
class NodeBalance {
 public:
  // How many communities a node keeps in its fixed-size record: eight (a
  // 64-byte record) pays on networks whose nodes lie in several each, four
  // (32 bytes) keeps the memory of sparse networks with many nodes small.
  enum class RecordWidth { kByMeanDegree, kFour, kEight };
  explicit NodeBalance(const Network& network, RecordWidth width = RecordWidth::kByMeanDegree);
  // One sum per community, in list order; valid until the next call. Reads
  // the list's memberships when it has them, else its node ids.
  std::span<const double> balanceSums(const CommunityList& communities);

 private:
  // A node in at most kWidth communities keeps them and their inside counts
  // in one cache line, so an edge costs one random read of its far end.
  // Unused places hold -1. A node in more has kLong in community[0], where
  // its sorted list starts in longCommunity_ in community[1], and its length
  // in community[2].
  template <int kWidth>
  struct alignas(8 * kWidth) NodeRecord {
    static constexpr int kCommunities = kWidth;
    int community[kWidth];
    int inside[kWidth];
  };
  static constexpr int kLong = -2;

  template <typename Record>
  void countAll(LargeVector<Record>& records, const CommunityList& communities);
  void loadMemberships(const CommunityList& communities);
  template <typename Record>
  void fillRecords(LargeVector<Record>& records, const CommunityList& communities);
  template <typename Record>
  void countShortNode(LargeVector<Record>& records, int v);
  template <typename Record>
  void countLongNode(LargeVector<Record>& records, int v);
  void searchLongList(std::span<const int> list, int* listInside, int first, int length);
  void addToSums(int v, const int* community, const int* inside);
  template <int kWidth>
  void addShortToSums(int v, const int* community, const int* inside);
  using TwoDoubles __attribute__((vector_size(2 * sizeof(double)))) = double;
  TwoDoubles divisorOf(int v, int length) const;
  static TwoDoubles balanceOf(int degree, const int* inside);

  // Read in random order: on huge pages, so that a read seldom misses the TLB too.
  const Network& network_;
  bool wide_;
  LargeVector<int> memberStart_;  // node v is in memberStart_[v + 1] - memberStart_[v] communities
  LargeVector<NodeRecord<4>> narrowRecords_;
  LargeVector<NodeRecord<8>> wideRecords_;
  // The lists of nodes in more than a record holds, each ascending and
  // filled up with -1 to a whole number of fours, to be compared four at a
  // time.
  LargeVector<int> longCommunity_;
  LargeVector<int> longInside_;        // their inside counts, place for place
  LargeVector<int> entryOfCommunity_;  // per community: its place in the current long node's list, or -1
  LargeVector<int> gathered_;          // memberships gathered from node ids
  LargeVector<int> cursor_;            // where each node's next community goes, while gathering
  std::vector<double> sums_;
};

// Fitness method 2: the mean over communities of the link density
// 2m / (n (n - 1)) times the mean node balance S / n.
double linkDensityBalance(const CommunityList& communities, std::span<const double> balanceSums);

// Fitness method 3: the mean over communities of the community's partition
// density 2(m - n + 1) / ((n - 1)(n - 2)) times the mean node balance S / n;
// communities of two nodes or fewer score 0.
double partitionDensityBalance(const CommunityList& communities, std::span<const double> balanceSums);

}  // namespace varnok
