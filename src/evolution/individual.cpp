/*
 * Ranks individuals by fitness and picks the parents' median by place, so medianParentFitness
 * relies on sortBestFirst having run.
 */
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

// With 5 parents it reads place 2; with 4 it averages places 1 and 2.
double medianParentFitness(const std::vector<Individual>& population, int parents) {
  const std::size_t middle = static_cast<std::size_t>(parents) / 2;
  if (parents % 2 == 1) return population[middle].getFitness();
  return (population[middle - 1].getFitness() + population[middle].getFitness()) / 2.0;
}

}  // namespace varnok
