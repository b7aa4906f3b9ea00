// The whole search (population 50, three generations, so about 235
// evaluations, and twenty at 10^5 edges) on generated networks of 10^4 to 10^6
// edges, with 1, 2, 4, 8 and all workers, standard output discarded or
// written to a file.
//
//   varnok_bench --benchmark_filter=wholeSearch
//
// Reports evaluations per second and edge-evaluations per second; the
// speed-up is the ratio of a row's evaluations/s to the one-worker row's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "common/output.h"
#include "evolution/evaluation_pool.h"
#include "evolution/genetic_search.h"
#include "generated_network.h"

namespace varnok::bench {
namespace {

const Network& networkOf(int edgeCount) {
  static std::map<int, std::unique_ptr<Network>> networks;
  auto& network = networks[edgeCount];
  if (!network) network = std::make_unique<Network>(generateNetwork(edgeCount));
  return *network;
}

void wholeSearch(benchmark::State& state) {
  const int edgeCount = static_cast<int>(state.range(0));
  const int workers = state.range(1) == 0 ? availableCpus() : static_cast<int>(state.range(1));
  const bool toFile = state.range(2) != 0;
  const int method = static_cast<int>(state.range(3));
  const int generations = static_cast<int>(state.range(4));
  const Network& network = networkOf(edgeCount);
  const Parameters parameters{0, generations, 0.8, 0.2, 50, method};
  std::FILE* file = toFile ? std::tmpfile() : nullptr;
  const Output::Target previous = console().target();
  console().redirect(file);  // nullptr discards: nothing is formatted
  long long evaluations = 0;
  for (auto _ : state) {
    GeneticSearch search(parameters, network, 42, {.workers = workers}, console());
    evaluations += search.evaluationCount();
    console().flush();
    if (file != nullptr) std::rewind(file);
  }
  console().redirect(previous);
  if (file != nullptr) std::fclose(file);
  state.counters["workers"] = workers;
  state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
  state.counters["edge-evaluations/s"] =
      benchmark::Counter(static_cast<double>(evaluations) * edgeCount, benchmark::Counter::kIsRate);
}

// {edges, workers (0: all), to a file, method, generations}. Three
// generations weigh the initial population (100 of the 235 evaluations, each
// also drawing its genome) and starting the workers; twenty come closer to
// the long runs that searches need.
void searchArguments(benchmark::internal::Benchmark* benchmark) {
  for (int edges : {10'000, 100'000}) {
    for (int method : {1, 3}) {
      for (int toFile : {0, 1}) {
        for (int workers : {1, 2, 4, 8, 0}) benchmark->Args({edges, workers, toFile, method, 3});
      }
    }
  }
  for (int workers : {1, 2, 4, 8, 0}) benchmark->Args({100'000, workers, 0, 1, 20});
  for (int workers : {1, 2, 4, 8, 0}) benchmark->Args({1'000'000, workers, 0, 1, 3});
  benchmark->Args({1'000'000, 0, 1, 1, 3});
}
BENCHMARK(wholeSearch)
    ->Apply(searchArguments)
    ->ArgNames({"edges", "workers", "file", "method", "generations"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// One generation of a two-edge network with a population of 10^4 to 10^6:
// nearly all of it is handing genomes out and taking their scores in, which
// must cost the same per genome however large the batch.
void largePopulation(benchmark::State& state) {
  const int populationSize = static_cast<int>(state.range(0));
  const int workers = static_cast<int>(state.range(1));
  Network network;
  const std::vector<EdgeEnds> path{{0, 1}, {1, 2}};
  network.build(3, path);
  const Parameters parameters{0, 1, 0.8, 0.2, populationSize, 1};
  const Output::Target previous = console().target();
  console().redirect(nullptr);
  long long evaluations = 0;
  for (auto _ : state) {
    GeneticSearch search(parameters, network, 42, {.workers = workers}, console());
    evaluations += search.evaluationCount();
  }
  console().redirect(previous);
  state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
}
BENCHMARK(largePopulation)
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {1, 4}})
    ->ArgNames({"population", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace varnok::bench
