// Loading edge lists of 10^4 to 10^6 edges from a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/output.h"
#include "generated_network.h"
#include "network/edge_list_reader.h"

namespace varnok::bench {
namespace {

// The input file is written and removed outside the timed loop, so an iteration times the loading
// alone: building a fresh Network, reading the file into it and destroying it.
void loadEdgeList(benchmark::State& state) {
  const int edgeCount = static_cast<int>(state.range(0));
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("varnok-bench-" + std::to_string(edgeCount) + ".txt");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the first iteration reads it.
  std::ofstream(path, std::ios::binary) << edgeListText(generateEdges(edgeCount));
  Output nowhere(nullptr);
  for (auto _ : state) {
    Network network;
    EdgeListReader reader(network, path.string(), nowhere);
    benchmark::DoNotOptimize(network.edgeCount());
  }
  std::filesystem::remove(path);
  // The rate multiplies edgeCount by the number of iterations.
  state.counters["edges/s"] =
      benchmark::Counter(static_cast<double>(edgeCount), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(loadEdgeList)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnok::bench

BENCHMARK_MAIN();
