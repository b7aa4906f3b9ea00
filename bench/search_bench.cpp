// The whole search (population 20, 10 generations, fitness method 1) on
// generated networks, standard output discarded.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "common/output.h"
#include "evolution/genetic_search.h"
#include "generated_network.h"

namespace varnok::bench {
namespace {

void wholeSearch(benchmark::State& state) {
  const Network network = generateNetwork(static_cast<int>(state.range(0)));
  const Parameters parameters{0, 10, 0.8, 0.2, 20, 1};
  console().discard();
  long long evaluations = 0;
  for (auto _ : state) {
    GeneticSearch search(parameters, network, 42);
    evaluations += search.evaluationCount();
  }
  console().redirect(stdout);
  state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
}
BENCHMARK(wholeSearch)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace varnok::bench
