// The consensus rule alone on 80 covers of 40 000 nodes, each a planted
// partition into communities of 20 with a tenth of the nodes moved at
// random, as runs that mostly agree; with a hub, node 0 is in every
// community of every cover.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "covers/consensus.h"

namespace varnok::bench {
namespace {

std::vector<std::vector<std::vector<int>>> plantedCovers(bool hub) {
  constexpr int kNodes = 40'000, kCovers = 80, kSize = 20;
  std::mt19937 random(2027);
  std::vector<std::vector<std::vector<int>>> covers(kCovers);
  for (auto& cover : covers) {
    cover.assign(kNodes / kSize, {});
    for (int v = 1; v < kNodes; ++v) {
      const bool moved = random() % 10 == 0;
      cover[static_cast<std::size_t>(moved ? static_cast<int>(random() % (kNodes / kSize)) : v / kSize)].push_back(v);
    }
    if (hub)
      for (auto& community : cover) community.insert(community.begin(), 0);
  }
  return covers;
}

void consensusOfPlantedCovers(benchmark::State& state) {
  const auto covers = plantedCovers(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(consensusOf(covers, 40'000).groups.size());
}
BENCHMARK(consensusOfPlantedCovers)->ArgName("hub")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnok::bench
