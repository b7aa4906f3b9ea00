#include "fitness/balance.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace varnok {

namespace {
// From this many nodes (a table of some 3 MB on networks of mean degree 10)
// the lists no longer stay in a core's own cache, and those of the higher
// neighbours of a node a few places ahead are asked for ahead of time, their
// starts twice as far ahead (measured on one CPU: at 10^5 edges 0.92 of the
// time of a method 2 evaluation without it, at 10^6 0.97-1.02, at 10^7
// about 0.75).
constexpr int kPrefetchFrom = 1 << 16;
constexpr int kPrefetchAhead = 4;

// Four ints in one vector register, the width every x86-64 processor has.
using FourInts __attribute__((vector_size(4 * sizeof(int)))) = int;
using TwoDoubles __attribute__((vector_size(2 * sizeof(double)))) = double;

FourInts loadFour(const int* from) {
  FourInts four;
  std::memcpy(&four, from, sizeof four);
  return four;
}
void storeFour(int* to, FourInts four) { std::memcpy(to, &four, sizeof four); }

// -1 in the lanes below `length` counting from `first`, 0 in the others.
FourInts lanesBelow(int length, int first) { return FourInts{first, first + 1, first + 2, first + 3} < length; }

// Lane i of a turn by R holds four[(i + R) % 4]; turning by 4 - R takes a
// lane back to where it came from.
template <int R>
FourInts turn(FourInts four) {
  return __builtin_shufflevector(four, four, R & 3, (R + 1) & 3, (R + 2) & 3, (R + 3) & 3);
}

// One turn of compareFour below: the far four turned by R against v's.
template <int R, int kParts>
inline void compareTurned(const FourInts (&mine)[kParts], FourInts (&inside)[kParts], FourInts far,
                          FourInts& farMatched) {
  const FourInts turned = turn<R>(far);
  FourInts matched{};
  for (int part = 0; part < kParts; ++part) {
    const FourInts match = turned == mine[part];
    inside[part] -= match;
    matched |= match;  // a far community matches one of v's at most
  }
  farMatched |= turn<4 - R>(matched);
}

// Four of a far end's communities (-1 where unused) against v's, in lanes,
// without branches: each match adds one to v's inside count, and the lanes
// of the far four that match come back as -1. The far four are turned round
// a lane at a time, so that every pair meets once; v's unused places hold
// -2, which matches nothing.
template <int kParts>
inline FourInts compareFour(const FourInts (&mine)[kParts], FourInts (&inside)[kParts], FourInts far) {
  FourInts farMatched{};
  compareTurned<0>(mine, inside, far, farMatched);
  compareTurned<1>(mine, inside, far, farMatched);
  compareTurned<2>(mine, inside, far, farMatched);
  compareTurned<3>(mine, inside, far, farMatched);
  return farMatched;
}

// degree(v) times v's memberships, in both lanes. 64 bits: the product
// passes 2^31 - 1 for a hub of degree 46 341 in as many communities.
TwoDoubles divisorOf(int degree, int length) {
  return TwoDoubles{} + static_cast<double>(static_cast<std::int64_t>(degree) * length);
}

// inside - outside for two places.
TwoDoubles balanceOf(int degree, const int* inside) {
  return TwoDoubles{static_cast<double>(inside[0] - (degree - inside[0])),
                    static_cast<double>(inside[1] - (degree - inside[1]))};
}

}  // namespace

NodeBalance::NodeBalance(const Network& network) : network_(network) {}

std::vector<std::size_t> NodeBalance::tableBytes() const {
  return {writtenBytes(longCommunity_), writtenBytes(longInside_), writtenBytes(entryOfCommunity_),
          writtenBytes(ownStart_),      writtenBytes(ownPlaces_),  writtenBytes(cursor_),
          writtenBytes(sums_)};
}

// A table of its own, from the list's memberships or else from its node
// lists (community by community).
std::span<const double> NodeBalance::balanceSums(const CommunityList& communities) {
  const int nodeCount = network_.nodeCount();
  ownStart_.assign(static_cast<std::size_t>(nodeCount) + 1, 0);
  if (communities.hasMemberships()) {
    for (int v = 0; v < nodeCount; ++v)
      ownStart_[v + 1] = ownStart_[v] + static_cast<int>(communities.memberships(v).size());
  } else {
    for (int c = 0; c < communities.size(); ++c) {
      for (int v : communities.nodeIds(c)) ++ownStart_[v + 1];
    }
    for (int v = 0; v < nodeCount; ++v) ownStart_[v + 1] += ownStart_[v];
  }
  ownPlaces_.assign(2 * static_cast<std::size_t>(ownStart_[nodeCount]) + MembershipTable::kSlack, 0);
  if (communities.hasMemberships()) {
    for (int v = 0; v < nodeCount; ++v) {
      const std::span<const int> list = communities.memberships(v);
      std::copy(list.begin(), list.end(), ownPlaces_.begin() + 2 * ownStart_[v]);
    }
  } else {
    cursor_.assign(static_cast<std::size_t>(nodeCount), 0);
    for (int c = 0; c < communities.size(); ++c) {
      for (int v : communities.nodeIds(c)) ownPlaces_[2 * ownStart_[v] + cursor_[v]++] = c;
    }
  }
  return balanceSums(communities, {ownStart_, ownPlaces_});
}

// inside(v, c) is the number of v's neighbours that lie in c as well. Each
// edge is compared once, at its lower end, and adds to both ends' counts; by
// the time the nodes reach v in ascending order, the edges to lower
// neighbours have been counted, so v's counts are complete after its own
// higher neighbours, and go straight into the sums in node order.
std::span<const double> NodeBalance::balanceSums(const CommunityList& communities, MembershipTable table) {
  const std::size_t communityCount = static_cast<std::size_t>(communities.size());
  // One more sum, past the communities', takes the terms of unused places.
  sums_.assign(communityCount + 1, 0.0);
  if (entryOfCommunity_.size() < communityCount) entryOfCommunity_.resize(communityCount, -1);
  start_ = table.start.data();
  places_ = table.places.data();
  prepareCounts();
  const int nodeCount = network_.nodeCount();
  const bool prefetch = nodeCount >= kPrefetchFrom;
  for (int v = 0; v < nodeCount; ++v) {
    if (prefetch && v + 2 * kPrefetchAhead < nodeCount) {
      for (int w : network_.higherNeighbours(v + 2 * kPrefetchAhead)) __builtin_prefetch(&start_[w]);
    }
    if (prefetch && v + kPrefetchAhead < nodeCount) {
      for (int w : network_.higherNeighbours(v + kPrefetchAhead)) {
        __builtin_prefetch(communitiesOf(w), 1);
        __builtin_prefetch(communitiesOf(w + 1) - 1, 1);
      }
    }
    const int length = lengthOf(v);
    if (length <= 4) {
      countShortNode<1>(v);
    } else if (length <= 8) {
      countShortNode<2>(v);
    } else if (length <= 12) {
      countShortNode<3>(v);
    } else if (length <= kShortest) {
      countShortNode<4>(v);
    } else {
      countLongNode(v);
    }
  }
  return {sums_.data(), communityCount};
}

// Zero counts; a list longer than kCopiedFrom is copied, sorted, to be
// searched, and its first count place says where the copy starts; the
// copy's counts are longInside_'s.
void NodeBalance::prepareCounts() {
  const int nodeCount = network_.nodeCount();
  longCommunity_.clear();
  for (int v = 0; v < nodeCount; ++v) {
    const int length = lengthOf(v);
    std::fill(countsOf(v), countsOf(v) + length, 0);
    if (length <= kCopiedFrom) continue;
    const int first = static_cast<int>(longCommunity_.size());
    countsOf(v)[0] = first;
    longCommunity_.insert(longCommunity_.end(), communitiesOf(v), communitiesOf(v) + length);
    std::sort(longCommunity_.begin() + first, longCommunity_.end());
  }
  longInside_.assign(longCommunity_.size() + 1, 0);
}

// v is in a few communities: each higher neighbour's list is compared with
// v's in lanes, four of its communities at a time, unless it is far longer
// (a hub), when v's few are searched for in it. The lanes past a list's end
// read what follows it, and are masked.
template <int kParts>
void NodeBalance::countShortNode(int v) {
  // Copies, which the stores below cannot be taken to change.
  const int* const start = start_;
  int* const places = places_;
  const auto communitiesAt = [&](int u) { return places + 2 * static_cast<std::ptrdiff_t>(start[u]); };
  const int length = start[v + 1] - start[v];
  const int* const beside = communitiesAt(v) + length;
  FourInts mine[kParts];
  FourInts inside[kParts];
  for (int part = 0; part < kParts; ++part) {
    const FourInts live = lanesBelow(length, 4 * part);
    mine[part] = (loadFour(communitiesAt(v) + 4 * part) & live) - (~live & 2);
    inside[part] = loadFour(beside + 4 * part) & live;
  }
  int community[4 * kParts];
  for (int part = 0; part < kParts; ++part) storeFour(community + 4 * part, mine[part]);
  int searched[4 * kParts + 1] = {};
  for (int w : network_.higherNeighbours(v)) {
    const int farLength = start[w + 1] - start[w];
    int* const far = communitiesAt(w);
    int* const farInside = far + farLength;
    if (farLength <= 8) {
      // Every load before the stores: the lanes past a short list read the
      // counts that the stores write.
      FourInts four[2];
      FourInts fourInside[2];
      for (int part = 0; part < 2; ++part) {
        four[part] = loadFour(far + 4 * part) | ~lanesBelow(farLength, 4 * part);
        fourInside[part] = loadFour(farInside + 4 * part);
      }
      for (int part = 0; part < 2; ++part)
        storeFour(farInside + 4 * part, fourInside[part] - compareFour(mine, inside, four[part]));
      continue;
    }
    if (farLength > kCopiedFrom) {
      searchLongList({community, static_cast<std::size_t>(length)}, searched, farInside[0], farLength);
      continue;
    }
    for (int at = 0; at < farLength; at += 4) {
      const FourInts four = loadFour(far + at) | ~lanesBelow(farLength, at);
      storeFour(farInside + at, loadFour(farInside + at) - compareFour(mine, inside, four));
    }
  }
  for (int part = 0; part < kParts; ++part)
    storeFour(searched + 4 * part, inside[part] + loadFour(searched + 4 * part));
  addShortToSums<4 * kParts>(v, community, searched);
}

// Adds one to listInside[k] for each community list[k] that the sorted long
// list at `first` holds, and one to that one's count.
void NodeBalance::searchLongList(std::span<const int> list, int* listInside, int first, int length) {
  const int* begin = longCommunity_.data() + first;
  const int* end = begin + length;
  for (std::size_t k = 0; k < list.size(); ++k) {
    const int* at = std::lower_bound(begin, end, list[k]);
    if (at == end || *at != list[k]) continue;
    ++listInside[k];
    ++longInside_[static_cast<std::size_t>(at - longCommunity_.data())];
  }
}

// v is in many communities: a table holds each one's place in v's list (and
// -1 for every other community, which is how v leaves it), and the far ends'
// communities are looked up in it, unless a far list is much longer still.
void NodeBalance::countLongNode(int v) {
  const int length = lengthOf(v);
  const bool copied = length > kCopiedFrom;
  const int* community = copied ? longCommunity_.data() + countsOf(v)[0] : communitiesOf(v);
  int* inside = copied ? longInside_.data() + countsOf(v)[0] : countsOf(v);
  int* entryOf = entryOfCommunity_.data();
  for (int k = 0; k < length; ++k) entryOf[community[k]] = k;
  for (int w : network_.higherNeighbours(v)) {
    const int farLength = lengthOf(w);
    const bool farCopied = farLength > kCopiedFrom;
    if (farCopied && farLength > kLookupRatio * length) {
      searchLongList({community, static_cast<std::size_t>(length)}, inside, countsOf(w)[0], farLength);
      continue;
    }
    const int* far = farCopied ? longCommunity_.data() + countsOf(w)[0] : communitiesOf(w);
    int* farInside = farCopied ? longInside_.data() + countsOf(w)[0] : countsOf(w);
    for (int j = 0; j < farLength; ++j) {
      const int k = entryOf[far[j]];
      if (k < 0) continue;
      ++inside[k];
      ++farInside[j];
    }
  }
  for (int k = 0; k < length; ++k) entryOf[community[k]] = -1;
  addToSums(v, community, inside);
}

// v's balance in each of its communities, added to the community's sum: node
// by node in ascending order, as the community's node list gives them. The
// quotients come two at a time (one division instruction, each rounded as
// alone); the lists have room for one more place past their end.
void NodeBalance::addToSums(int v, const int* community, const int* inside) {
  const int degree = network_.degree(v);
  const int length = lengthOf(v);
  const TwoDoubles divisor = divisorOf(degree, length);
  for (int k = 0; k < length; k += 2) {
    const TwoDoubles quotient = balanceOf(degree, inside + k) / divisor;
    double& sum = sums_[static_cast<std::size_t>(community[k])];
    sum = sum + quotient[0];
    if (k + 1 == length) break;
    double& next = sums_[static_cast<std::size_t>(community[k + 1])];
    next = next + quotient[1];
  }
}

// The same for a short list, all kPlaces places alike, without branches:
// an unused place (below 0) adds its term to the spare sum past the last
// community's.
template <int kPlaces>
void NodeBalance::addShortToSums(int v, const int* community, const int* inside) {
  const int degree = network_.degree(v);
  const int length = lengthOf(v);
  if (length == 0) return;
  const TwoDoubles divisor = divisorOf(degree, length);
  const int spare = static_cast<int>(sums_.size()) - 1;
  for (int k = 0; k < kPlaces; k += 2) {
    const TwoDoubles quotient = balanceOf(degree, inside + k) / divisor;
    double& sum = sums_[static_cast<std::size_t>(community[k] < 0 ? spare : community[k])];
    sum = sum + quotient[0];
    double& next = sums_[static_cast<std::size_t>(community[k + 1] < 0 ? spare : community[k + 1])];
    next = next + quotient[1];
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
