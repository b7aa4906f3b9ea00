// Writing the result report and the community file of a random genome (drawn
// as the initial population draws them) on generated networks of 10^4 to
// 10^6 edges, as at the end of a run with standard output discarded: in
// memory, and to real files (temporary, synced, renamed). The counters give
// the trace that one decoding writes and how often the report replays it
// when standard output is kept: once per node looked at in a two-node
// community, plus two, so standard output grows with the square of the
// network while the files grow with the network.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/output.h"
#include "driver/report.h"
#include "evolution/gene_draw.h"
#include "evolution/random.h"
#include "fitness/decoded_best.h"
#include "fitness/evaluator.h"
#include "generated_network.h"

namespace varnok::bench {
namespace {

Individual randomIndividual(const Network& network) {
  RandomStream random(7);
  Individual best;
  for (int e = 0; e < network.edgeCount(); ++e) best.appendGene(drawGene(network, e, random));
  best.setFitness(0.5);
  return best;
}

// The bytes of one decoding's trace, and how many times the report writes it.
void countTrace(benchmark::State& state, Evaluator& evaluator, const Individual& best) {
  std::string kept;
  Output console(kept);
  const DecodedBest decoded = decodeBest(evaluator, best.genes(), console);
  const double bytes = static_cast<double>(replayedTraceBytes(decoded, evaluator.network()));
  state.counters["trace_MB"] = static_cast<double>(decoded.trace.size()) / 1e6;
  state.counters["replays"] = bytes / static_cast<double>(decoded.trace.size());
  state.counters["stdout_GB"] = bytes / 1e9;
}

void reportOfRandomGenome(benchmark::State& state, bool toFiles) {
  const int edgeCount = static_cast<int>(state.range(0));
  const Network network = generateNetwork(edgeCount);
  const Individual best = randomIndividual(network);
  Evaluator evaluator(network);
  Output console(nullptr);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("varnok-bench-report-" + std::to_string(edgeCount));
  std::filesystem::create_directories(folder);
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Decoding the best genome is part of writing the report.
    const DecodedBest decoded = decodeBest(evaluator, best.genes(), console);
    const SearchOutcome outcome{best, 1000, 2};
    if (toFiles) {
      writeReport(outcome, decoded, network, (folder / "r.txt").string(), (folder / "c.txt").string(), console);
    } else {
      const ReportTexts texts = reportTexts(outcome, decoded, network, console);
      bytes = texts.report.size() + texts.community.size();
      benchmark::DoNotOptimize(texts.report.data());
    }
  }
  if (toFiles) bytes = std::filesystem::file_size(folder / "r.txt") + std::filesystem::file_size(folder / "c.txt");
  std::filesystem::remove_all(folder);
  state.counters["per_edge"] = perEdge(edgeCount);
  state.counters["files_MB"] = static_cast<double>(bytes) / 1e6;
  countTrace(state, evaluator, best);
}

void reportInMemory(benchmark::State& state) { reportOfRandomGenome(state, false); }
void reportToFiles(benchmark::State& state) { reportOfRandomGenome(state, true); }

BENCHMARK(reportInMemory)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(reportToFiles)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnok::bench
