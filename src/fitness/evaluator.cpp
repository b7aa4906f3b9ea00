#include "fitness/evaluator.h"

#include "common/output.h"
#include "fitness/partition_density.h"
#include "fitness/q_value.h"

namespace varnok {

Evaluator::Evaluator(const Network& network) : network_(network), decoder_(network), balance_(network) {}

const CommunityList& Evaluator::decodeCommunities(const Individual& individual) {
  return decoder_.decodeCommunities(individual.genes());
}

double Evaluator::partitionDensity(const Individual& individual) {
  return varnok::partitionDensity(decodeCommunities(individual), network_);
}

double Evaluator::linkDensityBalance(const Individual& individual) {
  const CommunityList& communities = decodeCommunities(individual);
  return varnok::linkDensityBalance(communities, balance_.balanceSums(communities));
}

double Evaluator::partitionDensityBalance(const Individual& individual) {
  const CommunityList& communities = decodeCommunities(individual);
  return varnok::partitionDensityBalance(communities, balance_.balanceSums(communities));
}

double Evaluator::qValue(const Individual& individual) {
  return varnok::qValue(decodeCommunities(individual), network_);
}

void Evaluator::evaluate(Individual& individual, int method) {
  switch (method) {
    case 1:
      individual.setFitness(partitionDensity(individual));
      break;
    case 2:
      individual.setFitness(linkDensityBalance(individual));
      break;
    case 3:
      individual.setFitness(partitionDensityBalance(individual));
      break;
    default:
      console().write("parameter method error\n");
  }
}

}  // namespace varnok
