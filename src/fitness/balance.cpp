#include "fitness/balance.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fitness/membership_lanes.h"

namespace varnok {

namespace {

using TwoDoubles __attribute__((vector_size(2 * sizeof(double)))) = double;
using lanes::addInside;
using lanes::compareFour;
using lanes::FourInts;
using lanes::Lanes;
using lanes::lanesOf;
using lanes::leaveOut;
using lanes::storeFour;
using lanes::storeLanes;
using lanes::storeLanesWithin;

bool byCommunity(const NodeMembership& a, const NodeMembership& b) { return a.community < b.community; }

// (inside - outside) / (degree * kept) for every place of the lanes, two
// quotients a division (each rounded as alone).
void divideInLanes(const Lanes<2>& lanes, int degree, int kept, double* quotient) {
  // 64 bits: the product passes 2^31 - 1 for a hub of degree 46 341 in as
  // many communities.
  const TwoDoubles divisor = TwoDoubles{} + static_cast<double>(static_cast<std::int64_t>(degree) * kept);
  for (int part = 0; part < 2; ++part) {
    // inside - outside
    const FourInts difference = lanes.counts[part] - (degree - lanes.counts[part]);
    const TwoDoubles low = __builtin_convertvector(__builtin_shufflevector(difference, difference, 0, 1), TwoDoubles);
    const TwoDoubles high = __builtin_convertvector(__builtin_shufflevector(difference, difference, 2, 3), TwoDoubles);
    const TwoDoubles lowQuotient = low / divisor;
    const TwoDoubles highQuotient = high / divisor;
    std::memcpy(quotient + 4 * part, &lowQuotient, sizeof lowQuotient);
    std::memcpy(quotient + 4 * part + 2, &highQuotient, sizeof highQuotient);
  }
}

}  // namespace

NodeBalance::NodeBalance(const Network& network, int signatureBits) : network_(network), ownBits_(signatureBits) {}

// Made at the first count, so that an evaluator that never counts holds
// no table.
void NodeBalance::tabulateQuotients() {
  quotients_.resize(kQuotientTableBytes / sizeof(double));
  for (int degree = 1; degree < kTabledDegree; ++degree) {
    for (int kept = 1; kept <= kShortest; ++kept) {
      const double divisor = static_cast<double>(degree * kept);
      for (int inside = 0; inside <= degree; ++inside)
        quotients_[quotientRow(degree, kept) + inside] = static_cast<double>(inside - (degree - inside)) / divisor;
    }
  }
}

std::vector<std::size_t> NodeBalance::tableBytes() const {
  return {writtenBytes(entryOf_),    writtenBytes(ownCompared_),      writtenBytes(ownStart_),
          writtenBytes(ownMembers_), writtenBytes(ownEdgeCommunity_), writtenBytes(ownSignatures_),
          writtenBytes(cursor_),     writtenBytes(quotients_),        writtenBytes(sums_)};
}

// A table of its own, from the list's memberships or else from its node
// lists (community by community). It knows no edge's community, so every
// edge whose ends may share one is compared.
std::span<const double> NodeBalance::balanceSums(const CommunityList& communities) {
  const int nodeCount = network_.nodeCount();
  ownStart_.assign(static_cast<std::size_t>(nodeCount) + 1, 0);
  cursor_.assign(static_cast<std::size_t>(nodeCount), 0);
  if (communities.hasMemberships()) {
    for (int v = 0; v < nodeCount; ++v) ownStart_[v + 1] = static_cast<int>(communities.memberships(v).size());
  } else {
    for (int c = 0; c < communities.size(); ++c) {
      for (int v : communities.nodeIds(c)) ++ownStart_[v + 1];
    }
  }
  for (int v = 0; v < nodeCount; ++v) ownStart_[v + 1] += ownStart_[v];
  ownMembers_.assign(static_cast<std::size_t>(ownStart_[nodeCount]) + MembershipTable::kSlack, {0, 0});
  if (communities.hasMemberships()) {
    for (int v = 0; v < nodeCount; ++v) {
      for (int c : communities.memberships(v)) ownMembers_[ownStart_[v] + cursor_[v]++] = {c, 0};
    }
  } else {
    for (int c = 0; c < communities.size(); ++c) {
      for (int v : communities.nodeIds(c)) ownMembers_[ownStart_[v] + cursor_[v]++] = {c, 0};
    }
  }
  ownSignatures_.resize(static_cast<std::size_t>(nodeCount));
  for (int v = 0; v < nodeCount; ++v) {
    CommunitySignature signature{};
    CommunitySignature twice{};
    for (int m = ownStart_[v]; m < ownStart_[v + 1]; ++m) ownBits_.add(ownMembers_[m].community, signature, twice);
    ownSignatures_[v] = CommunityBits::finished(signature, twice);
  }
  ownEdgeCommunity_.assign(static_cast<std::size_t>(network_.edgeCount()), -1);
  ownCompared_.clear();
  const std::span<const int> slots = network_.lowerEndSlots();
  for (int edge = 0; edge < network_.edgeCount(); ++edge) {
    const int w = network_.allNeighbours()[slots[edge]];
    if (ownBits_.mayShareMore(ownSignatures_[network_.lowerEnds()[edge]], ownSignatures_[w], -1))
      ownCompared_.push_back(edge);
  }
  return balanceSums(communities, {ownStart_, ownMembers_, ownEdgeCommunity_, ownCompared_});
}

// inside(v, c) is the number of v's neighbours that lie in c as well. The
// table's counts hold the edges of c itself; each listed edge has its ends'
// lists compared and adds to both ends' counts, the lists of a few edges
// ahead asked for. The sums come last, node by node in ascending order.
std::span<const double> NodeBalance::balanceSums(const CommunityList& communities, MembershipTable table) {
  constexpr int kAhead = 8;
  const std::size_t communityCount = static_cast<std::size_t>(communities.size());
  // Past the communities' sums, one for each lane takes the terms of
  // places that hold none.
  sums_.assign(communityCount + kShortest, 0.0);
  spare_ = static_cast<int>(communityCount);
  if (entryOf_.size() < communityCount) entryOf_.resize(communityCount, -1);
  start_ = table.start.data();
  members_ = table.members.data();
  if (quotients_.empty()) tabulateQuotients();
  sortLongLists();
  const int* const lower = network_.lowerEnds().data();
  const int* const slots = network_.lowerEndSlots().data();
  const int* const neighbours = network_.allNeighbours().data();
  const int* const edgeCommunity = table.edgeCommunity.data();
  const int* const compared = table.compared.data();
  const int count = static_cast<int>(table.compared.size());
  for (int k = 0; k < count; ++k) {
    // The far ends' starts twice as far ahead as their lists.
    if (k + 2 * kAhead < count) __builtin_prefetch(&start_[neighbours[slots[compared[k + 2 * kAhead]]]]);
    if (k + kAhead < count) {
      const NodeMembership* ahead = membersOf(neighbours[slots[compared[k + kAhead]]]);
      __builtin_prefetch(ahead, 1);
      __builtin_prefetch(ahead + kShortest - 1, 1);
    }
    const int edge = compared[k];
    const int v = lower[edge];
    const int w = neighbours[slots[edge]];
    const int skipped = edgeCommunity[edge];
    if (lengthOf(v) <= kShortest && lengthOf(w) <= kShortest) {
      compareShortLists(v, w, skipped);
    } else if (lengthOf(v) > kInLanes) {
      compareWithTable(v, w, skipped);
    } else if (lengthOf(w) > kSortedFrom) {
      searchSorted(listOf(v), listOf(w), skipped);
    } else {
      compareInBlocks(v, w, skipped);
    }
  }
  forgetTable();
  for (int v = 0; v < network_.nodeCount(); ++v) {
    if (lengthOf(v) <= kShortest) {
      addToSums(v);
    } else {
      addLongToSums(v);
    }
  }
  return {sums_.data(), communityCount};
}

// Each list longer than kSortedFrom sorted in place by community, the
// communities the node has left moved past the rest (as the largest
// number, which no community has).
void NodeBalance::sortLongLists() {
  for (int v = 0; v < network_.nodeCount(); ++v) {
    if (lengthOf(v) <= kSortedFrom) continue;
    const std::span<NodeMembership> list = listOf(v);
    for (NodeMembership& member : list) {
      if (member.edges < 0) member.community = std::numeric_limits<int>::max();
    }
    std::sort(list.begin(), list.end(), byCommunity);
  }
}

// Both lists short: all their places against each other in lanes, without
// branches, the edge's own community turned into one that matches nothing
// (v's places that hold none are -2, w's -1). v's lanes are stored first:
// past its end they may reach w's list, which w's store then writes.
void NodeBalance::compareShortLists(int v, int w, int skipped) {
  Lanes<2> mine = lanesOf<2>(membersOf(v), lengthOf(v), -2);
  Lanes<2> far = lanesOf<2>(membersOf(w), lengthOf(w), -1);
  leaveOut(mine, skipped);
  FourInts inside[2] = {};
  const FourInts farMatched[2] = {compareFour(mine.community, inside, far.community[0]),
                                  compareFour(mine.community, inside, far.community[1])};
  addInside(mine, inside);
  addInside(far, {-farMatched[0], -farMatched[1]});
  storeLanes(membersOf(v), mine);
  storeLanes(membersOf(w), far);
}

// The shorter list in lanes (up to kInLanes places), against the other's
// four places at a time; the lanes' counts go back last, to their own
// places only, since the other's are written in between.
void NodeBalance::compareInBlocks(int v, int w, int skipped) {
  const int inLanes = lengthOf(w) < lengthOf(v) ? w : v;
  const int inBlocks = inLanes == v ? w : v;
  if (lengthOf(inLanes) <= kShortest) {
    compareInBlocks<kShortest / 4>(inLanes, inBlocks, skipped);
  } else {
    compareInBlocks<kInLanes / 4>(inLanes, inBlocks, skipped);
  }
}

template <int kParts>
void NodeBalance::compareInBlocks(int inLanes, int inBlocks, int skipped) {
  Lanes<kParts> mine = lanesOf<kParts>(membersOf(inLanes), lengthOf(inLanes), -2);
  leaveOut(mine, skipped);
  FourInts inside[kParts] = {};
  NodeMembership* const far = membersOf(inBlocks);
  const int farLength = lengthOf(inBlocks);
  for (int from = 0; from < farLength; from += 4) {
    Lanes<1> four = lanesOf<1>(far + from, farLength - from, -1);
    addInside(four, {-compareFour(mine.community, inside, four.community[0])});
    storeLanes(far + from, four);
  }
  addInside(mine, inside);
  storeLanesWithin(membersOf(inLanes), mine, lengthOf(inLanes));
}

// v in many communities: a table gives each of them its place in v's list
// (kept from one edge of v's to the next), and w's communities are looked
// up in it, unless w's list is much longer still and sorted, when v's are
// searched for in it.
void NodeBalance::compareWithTable(int v, int w, int skipped) {
  const int farLength = lengthOf(w);
  if (farLength > kSortedFrom && farLength > kLookupRatio * lengthOf(v)) {
    searchSorted(listOf(v), listOf(w), skipped);
    return;
  }
  if (tableOwner_ != v) {
    forgetTable();
    tableOwner_ = v;
    for (int k = 0; k < lengthOf(v); ++k) {
      if (membersOf(v)[k].edges >= 0) entryOf_[membersOf(v)[k].community] = k;
    }
  }
  NodeMembership* const mine = membersOf(v);
  for (NodeMembership& member : listOf(w)) {
    if (member.edges < 0) continue;
    const int k = entryOf_[member.community];
    if (k < 0 || member.community == skipped) continue;
    ++mine[k].edges;
    ++member.edges;
  }
}

void NodeBalance::forgetTable() {
  if (tableOwner_ < 0) return;
  for (const NodeMembership& member : listOf(tableOwner_)) {
    if (member.edges >= 0) entryOf_[member.community] = -1;
  }
  tableOwner_ = -1;
}

// Each community of `list` but the edge's own searched for in the sorted
// `sorted`.
void NodeBalance::searchSorted(std::span<NodeMembership> list, std::span<NodeMembership> sorted, int skipped) {
  for (NodeMembership& member : list) {
    if (member.edges < 0 || member.community == skipped) continue;
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), member, byCommunity);
    if (at == sorted.end() || at->community != member.community) continue;
    ++member.edges;
    ++at->edges;
  }
}

// v's balance in each of its communities, added to the community's sum:
// eight places at a time, without branches, the quotients from the table
// where the degree is small, else in divisions of two (each rounded as
// alone); a place that holds no community adds to a spare sum of its own.
void NodeBalance::addToSums(int v) {
  const Lanes<2> lanes = lanesOf<2>(membersOf(v), lengthOf(v), 0);
  const FourInts heldCount = lanes.held[0] + lanes.held[1];
  const int kept = -(heldCount[0] + heldCount[1] + heldCount[2] + heldCount[3]);
  if (kept == 0) return;
  const int degree = network_.degree(v);
  int place[kShortest];
  double quotient[kShortest];
  for (int part = 0; part < 2; ++part) {
    const FourInts community =
        (lanes.community[part] & lanes.held[part]) | (~lanes.held[part] & (FourInts{0, 1, 2, 3} + (spare_ + 4 * part)));
    storeFour(place + 4 * part, community);
  }
  if (degree < kTabledDegree) {
    const double* const tabled = quotients_.data() + quotientRow(degree, kept);
    int inside[kShortest];
    for (int part = 0; part < 2; ++part) storeFour(inside + 4 * part, lanes.counts[part] & lanes.held[part]);
    for (int k = 0; k < kShortest; ++k) quotient[k] = tabled[inside[k]];
  } else {
    divideInLanes(lanes, degree, kept, quotient);
  }
  for (int k = 0; k < kShortest; ++k) {
    double& sum = sums_[static_cast<std::size_t>(place[k])];
    sum = sum + quotient[k];
  }
}

void NodeBalance::addLongToSums(int v) {
  const std::span<const NodeMembership> list = listOf(v);
  const auto held = [](const NodeMembership& member) { return member.edges >= 0; };
  const auto kept = std::count_if(list.begin(), list.end(), held);
  const int degree = network_.degree(v);
  const double divisor = static_cast<double>(static_cast<std::int64_t>(degree) * kept);
  for (const NodeMembership& member : list) {
    if (!held(member)) continue;
    double& sum = sums_[static_cast<std::size_t>(member.community)];
    sum = sum + static_cast<double>(member.edges - (degree - member.edges)) / divisor;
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
