#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "../common/huge_page_allocator.h"
#include "../decoding/community_list.h"
#include "../decoding/community_signature.h"
#include "../network/network.h"

namespace varnok {

// Per community, the sum over its nodes v of (inside - outside) /
// (degree(v) * memberships(v)): inside counts the edge ends of v whose other
// node also lies in the community (whichever community holds the edge
// itself), outside the rest of v's degree. The terms are added in ascending
// node order, as the community's node list would give them.
//
// An edge counts inside the community that holds it at both ends, and the
// decoder has counted those already; what is left are the edges whose ends
// share another community, which are rare. The signatures of the two ends
// show which edges may have one, and only for those are the ends' lists
// compared: in lanes where both are short, else the shorter list searched
// for in a sorted copy of the longer, so hubs shared by many communities
// stay cheap.
//
// Cost: linear in the memberships and edges, plus the comparisons of the
// edges that the signatures let through. The counts live in the decoder's
// table when it lends it, so that the balance adds little memory of its
// own; its tables are reused from call to call.
class NodeBalance {
 public:
  // `signatureBits` (1 to 7) spreads the communities over fewer bits in
  // the signatures of a table of its own, for tests, so that edges are
  // often compared; the result is the same for any.
  explicit NodeBalance(const Network& network, int signatureBits = 7);
  // One sum per community, in list order; valid until the next call. Reads
  // the list's memberships when it has them, else its node ids, into a
  // table of its own.
  std::span<const double> balanceSums(const CommunityList& communities);
  // The same, counting on in `table`, which holds the list's memberships.
  std::span<const double> balanceSums(const CommunityList& communities, MembershipTable table);

  // The bytes each table of its own holds written now, one figure a table
  // in a fixed order. Constant time.
  std::vector<std::size_t> tableBytes() const;

  // The table of quotients, held once the balance has counted.
  static constexpr std::size_t kQuotientTableBytes = std::size_t{32} * 8 * 32 * sizeof(double);

 private:
  // Lists of up to kShortest memberships are compared in lanes with each
  // other, those of up to kInLanes in lanes with any up to kSortedFrom;
  // a longer one looks the other's communities up in a table, unless the
  // other is longer still by kLookupRatio and sorted (as lists longer than
  // kSortedFrom are), when its own are searched for there.
  static constexpr int kShortest = 8;
  static constexpr int kInLanes = 16;
  static constexpr int kSortedFrom = 128;
  static constexpr int kLookupRatio = 8;
  // Below this degree a node's balance terms come from a table made once:
  // the quotient of each inside count by degree times memberships, as the
  // division gives it.
  static constexpr int kTabledDegree = 32;
  static constexpr std::size_t quotientRow(int degree, int kept) {
    return (static_cast<std::size_t>(degree) * kShortest + static_cast<std::size_t>(kept - 1)) * kTabledDegree;
  }
  static_assert(kQuotientTableBytes == kTabledDegree * kShortest * kTabledDegree * sizeof(double));

  int lengthOf(int v) const { return start_[v + 1] - start_[v]; }
  NodeMembership* membersOf(int v) const { return members_ + start_[v]; }
  std::span<NodeMembership> listOf(int v) const { return {membersOf(v), static_cast<std::size_t>(lengthOf(v))}; }
  void tabulateQuotients();
  void sortLongLists();
  void compareShortLists(int v, int w, int skipped);
  void compareInBlocks(int v, int w, int skipped);
  template <int kParts>
  void compareInBlocks(int inLanes, int inBlocks, int skipped);
  void compareWithTable(int v, int w, int skipped);
  void forgetTable();
  void searchSorted(std::span<NodeMembership> list, std::span<NodeMembership> sorted, int skipped);
  void addToSums(int v);
  void addLongToSums(int v);

  const Network& network_;
  const CommunityBits ownBits_;
  const int* start_ = nullptr;
  NodeMembership* members_ = nullptr;
  int spare_ = 0;  // the first of the sums that take the terms of unused lanes
  // Per community: its place in the list of tableOwner_ (a node in many
  // communities), or -1.
  LargeVector<int> entryOf_;
  int tableOwner_ = -1;
  // The table of balanceSums(communities) alone.
  LargeVector<int> ownStart_;
  LargeVector<NodeMembership> ownMembers_;
  LargeVector<int> ownEdgeCommunity_;
  LargeVector<CommunitySignature> ownSignatures_;
  std::vector<int> ownCompared_;
  LargeVector<int> cursor_;  // how many communities each node has so far, while gathering
  std::vector<double> quotients_;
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
