#include "evolution/individual.h"

#include <algorithm>
#include <cmath>

namespace varnok {

bool fitterThan(const Individual& a, const Individual& b) {
  const double x = a.getFitness();
  const double y = b.getFitness();
  if (std::isnan(x)) return false;
  return std::isnan(y) || x > y;
}

void sortBestFirst(std::vector<Individual>& population) {
  std::stable_sort(population.begin(), population.end(), fitterThan);
}

}  // namespace varnok
