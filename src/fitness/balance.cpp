#include "fitness/balance.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace varnok {

namespace {
// Above this ratio of lengths, the shorter list's communities are searched
// for in the longer one instead of the longer one's looked up.
constexpr int kLookupRatio = 8;
// From this many nodes (512 KiB of eight-place records, half a core's L2
// here) the records no longer stay in the nearer caches, and those of the
// higher neighbours of a node a few places ahead are asked for ahead of
// time (measured: at 10^5 edges 0.95 of the whole run's time, on one thread
// or eight; at 10^6 without it the balance takes twice as long).
constexpr int kPrefetchFrom = 1 << 13;
constexpr int kPrefetchAhead = 4;

// Eight places from this mean degree on: below it most nodes lie in four
// communities or fewer, and a record per node would cost more memory than the
// lists themselves.
constexpr int kWideFromMeanDegree = 6;

// Four ints in one vector register, the width every x86-64 processor has.
using FourInts __attribute__((vector_size(4 * sizeof(int)))) = int;

FourInts loadFour(const int* from) {
  FourInts four;
  std::memcpy(&four, from, sizeof four);
  return four;
}
void storeFour(int* to, FourInts four) { std::memcpy(to, &four, sizeof four); }

}  // namespace

NodeBalance::NodeBalance(const Network& network, RecordWidth width)
    : network_(network),
      wide_(width == RecordWidth::kEight ||
            (width == RecordWidth::kByMeanDegree &&
             2 * static_cast<std::int64_t>(network.edgeCount()) >=
                 kWideFromMeanDegree * static_cast<std::int64_t>(network.nodeCount()))) {}

// Each node's communities: the decoder's, or else gathered from the node
// lists (community by community).
void NodeBalance::loadMemberships(const CommunityList& communities) {
  const int nodeCount = network_.nodeCount();
  memberStart_.assign(static_cast<std::size_t>(nodeCount) + 1, 0);
  if (communities.hasMemberships()) {
    for (int v = 0; v < nodeCount; ++v)
      memberStart_[v + 1] = memberStart_[v] + static_cast<int>(communities.memberships(v).size());
    return;
  }
  for (int c = 0; c < communities.size(); ++c) {
    for (int v : communities.nodeIds(c)) ++memberStart_[v + 1];
  }
  for (int v = 0; v < nodeCount; ++v) memberStart_[v + 1] += memberStart_[v];
  gathered_.resize(static_cast<std::size_t>(memberStart_[nodeCount]));
  cursor_.assign(memberStart_.begin(), memberStart_.end() - 1);
  for (int c = 0; c < communities.size(); ++c) {
    for (int v : communities.nodeIds(c)) gathered_[cursor_[v]++] = c;
  }
}

template <typename Record>
void NodeBalance::fillRecords(LargeVector<Record>& records, const CommunityList& communities) {
  const int nodeCount = network_.nodeCount();
  records.resize(static_cast<std::size_t>(nodeCount));
  longCommunity_.clear();
  const bool fromDecoder = communities.hasMemberships();
  for (int v = 0; v < nodeCount; ++v) {
    const std::size_t length = static_cast<std::size_t>(memberStart_[v + 1] - memberStart_[v]);
    const std::span<const int> list =
        fromDecoder ? communities.memberships(v) : std::span<const int>(gathered_.data() + memberStart_[v], length);
    Record& record = records[v];
    std::fill(std::begin(record.community), std::end(record.community), -1);
    std::fill(std::begin(record.inside), std::end(record.inside), 0);
    if (list.size() <= Record::kCommunities) {
      std::copy(list.begin(), list.end(), record.community);
      continue;
    }
    const int first = static_cast<int>(longCommunity_.size());
    record.community[0] = kLong;
    record.community[1] = first;
    record.community[2] = static_cast<int>(list.size());
    longCommunity_.insert(longCommunity_.end(), list.begin(), list.end());
    std::sort(longCommunity_.begin() + first, longCommunity_.end());
    longCommunity_.resize((longCommunity_.size() + 3) / 4 * 4, -1);
  }
  longInside_.assign(longCommunity_.size(), 0);
}

// inside(v, c) is the number of v's neighbours that lie in c as well. Each
// edge is compared once, at its lower end, and adds to both ends' counts; by
// the time the nodes reach v in ascending order, the edges to lower
// neighbours have been counted, so v's counts are complete after its own
// higher neighbours, and go straight into the sums in node order.
std::span<const double> NodeBalance::balanceSums(const CommunityList& communities) {
  loadMemberships(communities);
  const std::size_t communityCount = static_cast<std::size_t>(communities.size());
  // One more sum, past the communities', takes the terms of unused places.
  sums_.assign(communityCount + 1, 0.0);
  if (entryOfCommunity_.size() < communityCount) entryOfCommunity_.resize(communityCount, -1);
  if (wide_) {
    countAll(wideRecords_, communities);
  } else {
    countAll(narrowRecords_, communities);
  }
  return {sums_.data(), communityCount};
}

template <typename Record>
void NodeBalance::countAll(LargeVector<Record>& records, const CommunityList& communities) {
  fillRecords(records, communities);
  const int nodeCount = network_.nodeCount();
  const bool prefetch = nodeCount >= kPrefetchFrom;
  for (int v = 0; v < nodeCount; ++v) {
    if (prefetch && v + kPrefetchAhead < nodeCount) {
      for (int w : network_.higherNeighbours(v + kPrefetchAhead)) __builtin_prefetch(&records[w], 1);
    }
    if (records[v].community[0] == kLong) {
      countLongNode(records, v);
    } else {
      countShortNode(records, v);
    }
  }
}

namespace {

// Four of a far end's communities (-1 where unused) against v's, in lanes,
// without branches: each match adds one to the inside counts at both ends.
// The far four are turned round a lane at a time, so that every pair meets
// once; v's unused places hold -2, which matches nothing.
template <int kVectors>
inline void compareFour(const FourInts (&mine)[kVectors], FourInts (&inside)[kVectors], const int* farCommunity,
                        int* farInside) {
  const FourInts far = loadFour(farCommunity);
  FourInts farCount = loadFour(farInside);
  // A lane that matches is -1. Lane i of a turn by r holds far[(i + r) % 4];
  // turning by 4 - r takes a match back to the far lane it came from.
  const auto turn = [](FourInts four, int r) { return __builtin_shuffle(four, FourInts{r, r + 1, r + 2, r + 3} & 3); };
  for (int r = 0; r < 4; ++r) {
    const FourInts turned = turn(far, r);
    FourInts matched{};
    for (int part = 0; part < kVectors; ++part) {
      const FourInts match = turned == mine[part];
      inside[part] -= match;
      matched |= match;  // a far community matches one of v's at most
    }
    farCount -= turn(matched, (4 - r) & 3);
  }
  storeFour(farInside, farCount);
}

}  // namespace

// v is in a few communities: each higher neighbour's list is compared with
// v's in lanes, four of its communities at a time, unless it is far longer
// (a hub), when v's few are searched for in it.
template <typename Record>
void NodeBalance::countShortNode(LargeVector<Record>& records, int v) {
  constexpr int kVectors = Record::kCommunities / 4;
  Record& mine = records[v];
  const FourInts unused = FourInts{} - 1;
  FourInts mineVectors[kVectors];
  FourInts inside[kVectors];
  for (int part = 0; part < kVectors; ++part) {
    mineVectors[part] = loadFour(mine.community + 4 * part);
    mineVectors[part] += (mineVectors[part] == unused);
    inside[part] = loadFour(mine.inside + 4 * part);
  }
  const std::span<const int> mineList(mine.community, static_cast<std::size_t>(memberStart_[v + 1] - memberStart_[v]));
  int searched[Record::kCommunities] = {};
  for (int w : network_.higherNeighbours(v)) {
    Record& far = records[w];
    if (far.community[0] != kLong) {
      for (int part = 0; part < kVectors; ++part) {
        compareFour(mineVectors, inside, far.community + 4 * part, far.inside + 4 * part);
      }
      continue;
    }
    const int first = far.community[1];
    const int length = far.community[2];
    if (length > kLookupRatio * Record::kCommunities) {
      searchLongList(mineList, searched, first, length);
      continue;
    }
    for (int at = first; at < first + length; at += 4) {
      compareFour(mineVectors, inside, longCommunity_.data() + at, longInside_.data() + at);
    }
  }
  for (int part = 0; part < kVectors; ++part)
    storeFour(mine.inside + 4 * part, inside[part] + loadFour(searched + 4 * part));
  addShortToSums<Record::kCommunities>(v, mine.community, mine.inside);
}

// A list against a much longer one (sorted, at `first` of the long lists):
// each of its communities is searched for there.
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
template <typename Record>
void NodeBalance::countLongNode(LargeVector<Record>& records, int v) {
  const Record& mine = records[v];
  const int first = mine.community[1];
  const int length = mine.community[2];
  const int* community = longCommunity_.data() + first;
  int* inside = longInside_.data() + first;
  int* entryOf = entryOfCommunity_.data();
  for (int k = 0; k < length; ++k) entryOf[community[k]] = k;
  for (int w : network_.higherNeighbours(v)) {
    Record& far = records[w];
    if (far.community[0] != kLong) {
      for (int j = 0; j < Record::kCommunities && far.community[j] >= 0; ++j) {
        const int k = entryOf[far.community[j]];
        if (k < 0) continue;
        ++inside[k];
        ++far.inside[j];
      }
      continue;
    }
    const int farFirst = far.community[1];
    const int farLength = far.community[2];
    if (farLength > kLookupRatio * length) {
      searchLongList({community, static_cast<std::size_t>(length)}, inside, farFirst, farLength);
      continue;
    }
    for (int j = farFirst; j < farFirst + farLength; ++j) {
      const int k = entryOf[longCommunity_[j]];
      if (k < 0) continue;
      ++inside[k];
      ++longInside_[j];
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
  const int length = memberStart_[v + 1] - memberStart_[v];
  const TwoDoubles divisor = divisorOf(v, length);
  for (int k = 0; k < length; k += 2) {
    const TwoDoubles quotient = balanceOf(network_.degree(v), inside + k) / divisor;
    double& sum = sums_[static_cast<std::size_t>(community[k])];
    sum = sum + quotient[0];
    if (k + 1 == length) break;
    double& next = sums_[static_cast<std::size_t>(community[k + 1])];
    next = next + quotient[1];
  }
}

// The same for a node's record, all its places alike, without branches:
// an unused place (-1) adds its term to the spare sum past the last
// community's.
template <int kWidth>
void NodeBalance::addShortToSums(int v, const int* community, const int* inside) {
  const int length = memberStart_[v + 1] - memberStart_[v];
  if (length == 0) return;
  const TwoDoubles divisor = divisorOf(v, length);
  const int spare = static_cast<int>(sums_.size()) - 1;
  for (int k = 0; k < kWidth; k += 2) {
    const TwoDoubles quotient = balanceOf(network_.degree(v), inside + k) / divisor;
    double& sum = sums_[static_cast<std::size_t>(community[k] < 0 ? spare : community[k])];
    sum = sum + quotient[0];
    double& next = sums_[static_cast<std::size_t>(community[k + 1] < 0 ? spare : community[k + 1])];
    next = next + quotient[1];
  }
}

// degree(v) times v's memberships, in both lanes. 64 bits: the product
// passes 2^31 - 1 for a hub of degree 46 341 in as many communities.
NodeBalance::TwoDoubles NodeBalance::divisorOf(int v, int length) const {
  return TwoDoubles{} + static_cast<double>(static_cast<std::int64_t>(network_.degree(v)) * length);
}

// inside - outside for two places.
NodeBalance::TwoDoubles NodeBalance::balanceOf(int degree, const int* inside) {
  return TwoDoubles{static_cast<double>(inside[0] - (degree - inside[0])),
                    static_cast<double>(inside[1] - (degree - inside[1]))};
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
