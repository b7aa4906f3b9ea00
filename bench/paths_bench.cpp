// The clash check of many runs: every path that --runs K writes (K folders,
// result files, checkpoints with their temporaries and locks, histories),
// each looked up once, in a folder where none exists yet.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "driver/output_paths.h"

namespace varnok::bench {
namespace {

void clashCheckOfManyRuns(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "varnok-bench-paths";
  std::filesystem::create_directories(folder);
  RunOptions options;
  options.runs = static_cast<int>(state.range(0));
  options.checkpointPath = (folder / "runs.ckpt").string();
  options.historyPath = (folder / "history.csv").string();
  const std::string network = (folder / "net.txt").string();
  const std::string parameters = (folder / "par.txt").string();
  for (auto _ : state) {
    const RunPaths paths = runPaths(network, parameters, options, 1);
    benchmark::DoNotOptimize(outputClash(paths));
  }
  std::filesystem::remove_all(folder);
  state.counters["runs/s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(clashCheckOfManyRuns)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnok::bench
