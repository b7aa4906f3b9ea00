// Resident memory in bytes per edge: of one worker's evaluator, after four
// evaluations of fresh random genomes less that before the evaluator was
// made (the network and the genome already in place); and of the network.
// Run one size and method a process, so that no freed block is reused:
//
//   for m in 1 2 3; do varnok_bench --benchmark_filter="evaluatorMemory/edges:1000000/method:$m/"; done
//
// Linux only (it reads /proc/self/statm); huge pages round each large
// table up to 2 MiB, a few bytes an edge at 10^6 edges.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/output.h"
#include "evolution/gene_draw.h"
#include "evolution/random.h"
#include "fitness/evaluator.h"
#include "generated_network.h"

namespace varnok::bench {
namespace {

double residentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0.0;
  long size = 0;
  long resident = 0;
  const int read = std::fscanf(statm, "%ld %ld", &size, &resident);
  std::fclose(statm);
  return read == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0.0;
}

void evaluatorMemory(benchmark::State& state) {
  const int edgeCount = static_cast<int>(state.range(0));
  const int method = static_cast<int>(state.range(1));
  const Network network = generateNetwork(edgeCount);
  std::vector<int> genes(static_cast<std::size_t>(edgeCount));
  RandomStream random(5);
  drawGenome(network, random, genes);
  Output discarded(nullptr);
  double touched = 0.0;
  std::vector<std::size_t> written;  // each table's largest, over the scores
  for (auto _ : state) {
    const double before = residentBytes();
    Evaluator evaluator(network);
    for (int k = 0; k < 4; ++k) {
      drawGenome(network, random, genes);
      benchmark::DoNotOptimize(evaluator.score(genes, method, discarded));
      const std::vector<std::size_t> now = evaluator.tableBytes();
      written.resize(now.size());
      for (std::size_t t = 0; t < now.size(); ++t) written[t] = std::max(written[t], now[t]);
    }
    touched = residentBytes() - before;
  }
  state.counters["bytes_per_edge"] = touched / edgeCount;
  double writtenTotal = 0.0;
  for (const std::size_t bytes : written) writtenTotal += static_cast<double>(bytes);
  state.counters["written_per_edge"] = writtenTotal / edgeCount;
  state.counters["nodes_per_edge"] = static_cast<double>(network.nodeCount()) / edgeCount;
}
BENCHMARK(evaluatorMemory)
    ->ArgsProduct({{100'000, 1'000'000, 10'000'000}, {1, 2, 3}})
    ->ArgNames({"edges", "method"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The memory a network holds, in bytes per edge: resident memory after it is
// built from its edges less that before (the edges already in place).
//
//   varnok_bench --benchmark_filter="networkMemory/edges:1000000"
void networkMemory(benchmark::State& state) {
  const int edgeCount = static_cast<int>(state.range(0));
  const std::vector<EdgeEnds> edges = generateEdges(edgeCount);
  int nodeCount = 0;
  for (const EdgeEnds& e : edges) nodeCount = std::max({nodeCount, e.source + 1, e.target + 1});
  double held = 0.0;
  for (auto _ : state) {
    const double before = residentBytes();
    Network network;
    network.build(nodeCount, edges);
    held = residentBytes() - before;
    benchmark::DoNotOptimize(network.edgeCount());
  }
  state.counters["bytes_per_edge"] = held / edgeCount;
}
BENCHMARK(networkMemory)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->ArgName("edges")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnok::bench
