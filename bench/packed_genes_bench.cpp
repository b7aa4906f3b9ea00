// What 16-bit genes cost: unpacking a fresh genome into edge ids (what each
// evaluation of a packed search pays) and packing one (what a search pays
// for each genome it resumes and each first genome of the scaled search),
// the other steps and the draw with the clock stopped, on generated
// networks of 10^5 to 10^7 edges, random endpoints (kind 0) or
// preferential attachment (kind 1), mean degree 10. Set unpacking's
// per_edge beside evaluationProduct's at the same size and kind
// (floor_bench.cpp) for the share it adds to an evaluation.
//
//   varnok_bench --benchmark_filter=packedGenes
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "evolution/gene_draw.h"
#include "evolution/packed_genes.h"
#include "evolution/random.h"
#include "generated_network.h"

namespace varnok::bench {
namespace {

void packedGenes(benchmark::State& state, bool timesUnpacking) {
  const int edgeCount = static_cast<int>(state.range(0));
  const Network network = state.range(1) == 0 ? generateNetwork(edgeCount) : generateAttachmentNetwork(edgeCount);
  if (!packingProblem(network).empty()) {
    state.SkipWithError("the network's genes do not fit 16 bits");
    return;
  }
  RandomStream random(7);
  std::vector<int> genes(static_cast<std::size_t>(edgeCount));
  std::vector<std::uint16_t> packed(genes.size());
  std::vector<int> unpacked(genes.size());
  for (auto _ : state) {
    state.PauseTiming();
    drawGenome(network, random, genes);
    if (timesUnpacking) {
      packGenes(network, genes, packed);
      state.ResumeTiming();
      unpackGenes(network, packed, unpacked);
    } else {
      state.ResumeTiming();
      packGenes(network, genes, packed);
      state.PauseTiming();
      unpackGenes(network, packed, unpacked);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(unpacked.data());
  }
  if (unpacked != genes) state.SkipWithError("a genome did not come back as it was");
  state.counters["per_edge"] = perEdge(edgeCount);
}

BENCHMARK_CAPTURE(packedGenes, unpack, true)
    ->ArgsProduct({{100'000, 1'000'000, 10'000'000}, {0, 1}})
    ->ArgNames({"edges", "kind"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(packedGenes, pack, false)
    ->ArgsProduct({{100'000, 1'000'000, 10'000'000}, {0, 1}})
    ->ArgNames({"edges", "kind"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace varnok::bench
