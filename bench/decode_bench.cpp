// Decoding random genomes (drawn as the initial population draws them) on
// generated networks of 10^3 to 10^6 edges, with the trace discarded or
// collected in memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/output.h"
#include "decoding/genome_decoder.h"
#include "evolution/gene_draw.h"
#include "evolution/random.h"
#include "fitness/balance.h"
#include "fitness/evaluator.h"
#include "generated_network.h"

namespace varnok::bench {
namespace {

std::vector<std::vector<int>> randomGenomes(const Network& network, int count) {
  RandomStream random(99);
  std::vector<std::vector<int>> genomes(static_cast<std::size_t>(count));
  for (auto& genes : genomes) {
    for (int e = 0; e < network.edgeCount(); ++e) genes.push_back(drawGene(network, e, random));
  }
  return genomes;
}

void decodeGenomes(benchmark::State& state, bool collectTrace) {
  const int edgeCount = static_cast<int>(state.range(0));
  const Network network = generateNetwork(edgeCount);
  const auto genomes = randomGenomes(network, 4);
  GenomeDecoder decoder(network);
  std::string trace;
  Output collected(trace);
  Output discarded(nullptr);
  Output& out = collectTrace ? collected : discarded;
  std::size_t next = 0;
  for (auto _ : state) {
    trace.clear();
    const CommunityList& list = decoder.decodeCommunities(genomes[next++ % genomes.size()], out);
    out.flush();
    benchmark::DoNotOptimize(list.size());
  }
  state.counters["per_edge"] = perEdge(edgeCount);
}

void decodeTraceDiscarded(benchmark::State& state) { decodeGenomes(state, false); }
void decodeTraceCollected(benchmark::State& state) { decodeGenomes(state, true); }

BENCHMARK(decodeTraceDiscarded)->RangeMultiplier(10)->Range(1'000, 1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeTraceCollected)->RangeMultiplier(10)->Range(1'000, 1'000'000)->Unit(benchmark::kMillisecond);

// The network and random genomes of one size, made once for all threads.
struct Workload {
  Network network;
  std::vector<std::vector<int>> genomes;
};
const Workload& workload(int edgeCount) {
  static std::mutex made;
  static std::map<int, std::unique_ptr<Workload>> bySize;
  const std::lock_guard<std::mutex> lock(made);
  std::unique_ptr<Workload>& entry = bySize[edgeCount];
  if (!entry) {
    entry = std::make_unique<Workload>();
    entry->network = generateNetwork(edgeCount);
    entry->genomes = randomGenomes(entry->network, 8);
  }
  return *entry;
}

// A whole evaluation: decoding plus the measure of fitness method 1, 2 or 3.
// On several threads at once, each with its own evaluator, as a search runs
// them: the cache is then shared, as it is there.
void evaluateGenomes(benchmark::State& state) {
  const int edgeCount = static_cast<int>(state.range(0));
  const int method = static_cast<int>(state.range(1));
  const Workload& work = workload(edgeCount);
  Evaluator evaluator(work.network);
  Output discarded(nullptr);
  std::size_t next = static_cast<std::size_t>(state.thread_index());
  // The first evaluation fills the evaluator's tables in (page faults on
  // tens of megabytes at 10^6 edges), which a run pays once: not timed.
  benchmark::DoNotOptimize(evaluator.score(work.genomes[next % work.genomes.size()], method, discarded));
  for (auto _ : state) {
    benchmark::DoNotOptimize(evaluator.score(work.genomes[next++ % work.genomes.size()], method, discarded));
  }
  state.counters["per_edge"] = perEdge(edgeCount);
}
BENCHMARK(evaluateGenomes)
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {1, 2, 3}})
    ->ArgNames({"edges", "method"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(8);

// The balance sums alone, in the decoder's own table as the evaluator
// counts; each genome decoded afresh with the clock stopped, since the
// balance counts on in the table it is lent.
void balanceSumsOfDecoded(benchmark::State& state) {
  const int edgeCount = static_cast<int>(state.range(0));
  const Workload& work = workload(edgeCount);
  GenomeDecoder decoder(work.network);
  Output discarded(nullptr);
  NodeBalance balance(work.network);
  std::size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const CommunityList& list =
        decoder.decodeCommunities(work.genomes[next++ % work.genomes.size()], discarded, DecodedIds::kMemberships);
    state.ResumeTiming();
    benchmark::DoNotOptimize(balance.balanceSums(list, decoder.membershipTable()).data());
  }
  state.counters["per_edge"] = perEdge(edgeCount);
}
BENCHMARK(balanceSumsOfDecoded)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnok::bench
