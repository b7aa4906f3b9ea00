/*
 * Scores two covers against each other in one pass over their overlapping pairs: a pair's F1 may
 * raise the best score of both its communities, and the two lists of bests are then averaged
 * apart.
 */
#include "covers/cover_measures.h"

namespace varnok {

BestMatchF1 bestMatchF1(const Cover& x, const Cover& y, int universe) {
  // A community that overlaps nothing keeps 0 and still counts in its mean.
  std::vector<double> bestX(x.communities.size(), 0.0);
  std::vector<double> bestY(y.communities.size(), 0.0);
  forEachOverlap(x, y, universe, [&](int k, const std::vector<Shared>& overlaps) {
    for (const Shared& overlap : overlaps) {
      // A shared node makes size positive. Sizes 4 and 6 sharing 3 nodes give 2 * 3 / 10 = 0.6.
      const double size = static_cast<double>(x.communities[k].size() +
                                              y.communities[static_cast<std::size_t>(overlap.community)].size());
      const double f1 = 2.0 * overlap.nodes / size;
      bestX[k] = std::max(bestX[k], f1);
      bestY[overlap.community] = std::max(bestY[overlap.community], f1);
    }
  });
  const auto mean = [](const std::vector<double>& values) {
    double sum = 0;
    for (const double value : values) sum += value;
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
  };
  BestMatchF1 result;
  result.xToY = mean(bestX);
  result.yToX = mean(bestY);
  result.mean = (result.xToY + result.yToX) / 2.0;
  return result;
}

}  // namespace varnok
