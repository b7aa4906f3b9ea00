/*
 * Computes the index without walking all pairs of nodes. Nodes are first grouped into classes of
 * equal memberships; the pairs within and between classes are then added to histograms of how many
 * communities they share in each cover. Pairs that share nothing are never visited but found by
 * subtraction at the end. From the histograms come the observed agreement and the one expected by
 * chance.
 */
#include <cstdint>
#include <string>
#include <unordered_map>

#include "covers/cover_measures.h"

namespace varnok {

namespace {

// Nodes grouped by their memberships in both covers: every pair inside a
// class, and every pair between two given classes, shares the same number
// of communities, so pairs are counted class by class.
struct NodeClasses {
  std::vector<std::int64_t> size;
  std::vector<std::vector<int>> inX, inY;                // each class's communities
  std::vector<std::vector<int>> classesOfX, classesOfY;  // each community's classes
};

// Communities are taken in ascending order, so each node's list is ascending and nodes with the
// same memberships get identical lists, as the byte keys in classify() need.
std::vector<std::vector<int>> membershipsOf(const Cover& cover, int universe) {
  std::vector<std::vector<int>> memberships(universe);
  for (int k = 0; k < static_cast<int>(cover.communities.size()); ++k)
    for (const int node : cover.communities[k]) memberships[node].push_back(k);
  return memberships;
}

NodeClasses classify(const Cover& x, const Cover& y, int universe) {
  const auto inX = membershipsOf(x, universe);
  const auto inY = membershipsOf(y, universe);
  NodeClasses classes;
  classes.classesOfX.resize(x.communities.size());
  classes.classesOfY.resize(y.communities.size());
  std::unordered_map<std::string, int> classOf;
  std::string key;
  for (int node = 0; node < universe; ++node) {
    // Nodes in no community of either cover form no class; their pairs end up in the remainder
    // that omegaIndex() computes.
    if (inX[node].empty() && inY[node].empty()) continue;
    // The count of X memberships first, so the key splits one way only.
    const int countX = static_cast<int>(inX[node].size());
    // Without the count, a node in X's 1 and Y's 2 would have the same key as one in X's 1 and 2
    // and none of Y's.
    key.assign(reinterpret_cast<const char*>(&countX), sizeof countX);
    key.append(reinterpret_cast<const char*>(inX[node].data()), inX[node].size() * sizeof(int));
    key.append(reinterpret_cast<const char*>(inY[node].data()), inY[node].size() * sizeof(int));
    // The next free class number is offered each time but stored only if the key is new.
    const auto [found, isNew] = classOf.emplace(key, static_cast<int>(classes.size.size()));
    if (isNew) {
      const int c = found->second;
      classes.size.push_back(0);
      classes.inX.push_back(inX[node]);
      classes.inY.push_back(inY[node]);
      for (const int k : inX[node]) classes.classesOfX[k].push_back(c);
      for (const int l : inY[node]) classes.classesOfY[l].push_back(c);
    }
    ++classes.size[found->second];
  }
  return classes;
}

// Pair counts by number of shared communities; grows as needed.
class Histogram {
 public:
  void add(std::size_t shared, std::uint64_t pairs) {
    if (shared >= counts_.size()) counts_.resize(shared + 1, 0);
    counts_[shared] += pairs;
  }
  std::uint64_t at(std::size_t shared) const { return shared < counts_.size() ? counts_[shared] : 0; }
  std::size_t size() const { return counts_.size(); }

 private:
  std::vector<std::uint64_t> counts_;
};

}  // namespace

double omegaIndex(const Cover& x, const Cover& y, int universe) {
  const NodeClasses classes = classify(x, y, universe);
  const std::uint64_t nodes = static_cast<std::uint64_t>(universe);
  // No nodes or one gives 0 pairs: for 0 the subtraction wraps, but the product is still 0.
  const std::uint64_t allPairs = nodes * (nodes - 1) / 2;
  if (allPairs == 0) return 1.0;
  Histogram inX, inY, agreeing;
  std::uint64_t sharingPairs = 0;  // pairs sharing a community in either cover
  const auto count = [&](std::size_t sharedX, std::size_t sharedY, std::uint64_t pairs) {
    // A class of one node has no inner pairs, and returning here keeps it from lengthening the
    // histograms.
    if (pairs == 0) return;
    inX.add(sharedX, pairs);
    inY.add(sharedY, pairs);
    // Agreement is about the number shared, not about which communities they are.
    if (sharedX == sharedY) agreeing.add(sharedX, pairs);
    sharingPairs += pairs;
  };
  const int classCount = static_cast<int>(classes.size.size());
  std::vector<int> sharedX(classCount, 0), sharedY(classCount, 0);
  std::vector<int> touched;
  for (int a = 0; a < classCount; ++a) {
    const std::uint64_t size = static_cast<std::uint64_t>(classes.size[a]);
    // Two nodes of one class share all of its communities. A class of 4 nodes has 4 * 3 / 2 = 6
    // such pairs.
    count(classes.inX[a].size(), classes.inY[a].size(), size * (size - 1) / 2);
    const auto visit = [&](const std::vector<int>& communities, const std::vector<std::vector<int>>& classesOf,
                           std::vector<int>& shared) {
      for (const int k : communities)
        for (const int b : classesOf[k]) {
          // Each pair of classes is counted once, from the lower number; the class with itself was
          // handled above.
          if (b <= a) continue;
          // Tested on both counters before the increment, so a class met through X and again
          // through Y is listed once. Both visits must finish before the counts are read.
          if (sharedX[b] == 0 && sharedY[b] == 0) touched.push_back(b);
          ++shared[b];
        }
    };
    visit(classes.inX[a], classes.classesOfX, sharedX);
    visit(classes.inY[a], classes.classesOfY, sharedY);
    for (const int b : touched) {
      // Classes of 3 and 4 nodes contribute 3 * 4 = 12 pairs, all sharing the same numbers.
      count(sharedX[b], sharedY[b], size * static_cast<std::uint64_t>(classes.size[b]));
      sharedX[b] = sharedY[b] = 0;
    }
    touched.clear();
  }
  // Every other pair shares nothing in either cover.
  const std::uint64_t apart = allPairs - sharingPairs;
  inX.add(0, apart);
  inY.add(0, apart);
  agreeing.add(0, apart);

  // The products of two pair counts below can exceed 64 bits, hence floating point.
  const long double total = static_cast<long double>(allPairs);
  long double observed = 0, expected = 0;
  for (std::size_t j = 0; j < agreeing.size(); ++j) observed += static_cast<long double>(agreeing.at(j));
  for (std::size_t j = 0; j < std::max(inX.size(), inY.size()); ++j)
    expected += static_cast<long double>(inX.at(j)) * static_cast<long double>(inY.at(j));
  observed /= total;
  expected /= total * total;
  if (expected == 1.0L) return 1.0;  // every pair in one state in both covers: they agree
  // For 4 nodes, X = {0,1},{2,3} and Y = {0,1}, 5 of 6 pairs agree; chance gives (4 * 5 + 2 * 1) /
  // 36 = 22/36, so the index is (30 - 22) / (36 - 22) = 0.571. Agreement below chance gives a
  // negative value.
  return static_cast<double>((observed - expected) / (1.0L - expected));
}

}  // namespace varnok
