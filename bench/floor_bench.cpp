// One evaluation of a fresh random genome (drawn as the initial population
// draws them, untimed) by the product, methods 1 to 3, and by the floor of
// method 1 (bench/evaluation_floor.h), on generated networks of 10^4 to 10^7
// edges: random endpoints (kind 0) or preferential attachment (kind 1),
// mean degree 10. A new genome each time: one genome decoded again and
// again trains the branch predictor and halves the time.
//
//   varnok_bench --benchmark_filter='evaluationFloor|evaluationProduct'
//
// per_edge is the time an edge; the ratio of the product's to the floor's
// at the same size and kind is the figure to keep low.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/output.h"
#include "evaluation_floor.h"
#include "evolution/gene_draw.h"
#include "evolution/random.h"
#include "fitness/evaluator.h"
#include "generated_network.h"

namespace varnok::bench {
namespace {

// Where the floor's union-find beats its walk: as in the product, once the
// labelling table leaves a core's L2.
constexpr int kFloorUnionFindFrom = 1 << 18;

const Network& networkOfKind(int edgeCount, int kind) {
  static std::map<std::pair<int, int>, std::unique_ptr<Network>> networks;
  auto& network = networks[{edgeCount, kind}];
  if (!network) {
    network = std::make_unique<Network>(kind == 0 ? generateNetwork(edgeCount) : generateAttachmentNetwork(edgeCount));
  }
  return *network;
}

// Draws the next genome with the clock stopped.
class FreshGenomes {
 public:
  explicit FreshGenomes(const Network& network)
      : network_(network), random_(7), genes_(static_cast<std::size_t>(network.edgeCount())) {}
  std::span<const int> next(benchmark::State& state) {
    state.PauseTiming();
    drawGenome(network_, random_, genes_);
    state.ResumeTiming();
    return genes_;
  }
  std::span<const int> nextUntimed() {
    drawGenome(network_, random_, genes_);
    return genes_;
  }

 private:
  const Network& network_;
  RandomStream random_;
  std::vector<int> genes_;
};

void evaluationProduct(benchmark::State& state) {
  const int edgeCount = static_cast<int>(state.range(0));
  const Network& network = networkOfKind(edgeCount, static_cast<int>(state.range(1)));
  const int method = static_cast<int>(state.range(2));
  Evaluator evaluator(network);
  Output discarded(nullptr);
  FreshGenomes genomes(network);
  // The first evaluation fills the tables in, which a run pays once.
  benchmark::DoNotOptimize(evaluator.score(genomes.nextUntimed(), method, discarded));
  for (auto _ : state) benchmark::DoNotOptimize(evaluator.score(genomes.next(state), method, discarded));
  state.counters["per_edge"] = perEdge(edgeCount);
}

void evaluationFloor(benchmark::State& state) {
  const int edgeCount = static_cast<int>(state.range(0));
  const Network& network = networkOfKind(edgeCount, static_cast<int>(state.range(1)));
  EvaluationFloor floor(network, edgeCount >= kFloorUnionFindFrom);
  FreshGenomes genomes(network);
  // Honest only while it computes the same thing.
  Evaluator evaluator(network);
  Output discarded(nullptr);
  const std::span<const int> first = genomes.nextUntimed();
  if (floor.partitionDensity(first) != evaluator.partitionDensity(first, discarded)) {
    state.SkipWithError("the floor's score differs from the product's");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(floor.partitionDensity(genomes.next(state)));
  state.counters["per_edge"] = perEdge(edgeCount);
}

BENCHMARK(evaluationProduct)
    ->ArgsProduct({{10'000, 100'000, 1'000'000, 10'000'000}, {0, 1}, {1, 2, 3}})
    ->ArgNames({"edges", "kind", "method"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(evaluationFloor)
    ->ArgsProduct({{10'000, 100'000, 1'000'000, 10'000'000}, {0, 1}})
    ->ArgNames({"edges", "kind"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace varnok::bench
