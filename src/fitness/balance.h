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
// shared by many communities stay cheap. The counts live beside the
// memberships, in the decoder's table when it lends it, so that the balance
// adds little memory of its own; the other tables are reused.
class NodeBalance {
 public:
  explicit NodeBalance(const Network& network);
  // One sum per community, in list order; valid until the next call. Reads
  // the list's memberships when it has them, else its node ids, into a
  // table of its own.
  std::span<const double> balanceSums(const CommunityList& communities);
  // The same, counting in the free places of `table`, which holds the
  // list's memberships.
  std::span<const double> balanceSums(const CommunityList& communities, MembershipTable table);

  // The bytes each table of its own holds written now, one figure a table
  // in a fixed order. Constant time.
  std::vector<std::size_t> tableBytes() const;

 private:
  // A node in up to this many communities holds them in vectors of four
  // lanes (one to four), to be compared with its neighbours' four at a
  // time; one in more looks its neighbours' communities up in a table.
  static constexpr int kShortest = 16;
  // Above this ratio of lengths, the shorter list's communities are
  // searched for in the longer one instead of the longer one's looked up;
  // lists longer than kCopiedFrom have a sorted copy for it.
  static constexpr int kLookupRatio = 8;
  static constexpr int kCopiedFrom = kLookupRatio * kShortest;

  int lengthOf(int v) const { return start_[v + 1] - start_[v]; }
  int* communitiesOf(int v) const { return places_ + 2 * static_cast<std::ptrdiff_t>(start_[v]); }
  // Right after v's communities: its counts, place for place, or for a list
  // with a copy where the copy starts.
  int* countsOf(int v) const { return communitiesOf(v) + lengthOf(v); }
  void prepareCounts();
  template <int kParts>
  void countShortNode(int v);
  void countLongNode(int v);
  void searchLongList(std::span<const int> list, int* listInside, int first, int length);
  void addToSums(int v, const int* community, const int* inside);
  template <int kPlaces>
  void addShortToSums(int v, const int* community, const int* inside);

  const Network& network_;
  const int* start_ = nullptr;
  int* places_ = nullptr;
  // Read in random order: on huge pages, so that a read seldom misses the TLB too.
  LargeVector<int> longCommunity_;     // the sorted copies
  LargeVector<int> longInside_;        // their inside counts, place for place
  LargeVector<int> entryOfCommunity_;  // per community: its place in the current long node's list, or -1
  // The table of balanceSums(communities) alone.
  LargeVector<int> ownStart_;
  LargeVector<int> ownPlaces_;
  LargeVector<int> cursor_;  // how many communities each node has so far, while gathering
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
