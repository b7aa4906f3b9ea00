/*
 * Turns a search paused between two generations into a checkpoint file and back, and builds the
 * observer that saves on a timer. The header carries the seed, counters, random state and digests;
 * the individuals follow in population order. Loading settles the header first, then checks the
 * genes individual by individual, and returns a state only if everything passes. Saving and
 * loading take the parameters' digest from one helper, so changing it would make files already
 * saved be refused.
 */
#include "evolution/search_checkpoint.h"

#include <chrono>
#include <memory>

#include "common/checkpoint_file.h"
#include "common/file_lock.h"
#include "common/input_text.h"
#include "evolution/packed_genes.h"

namespace varnok {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& problem) {
  throw FatalError("cannot resume from " + escapedPath(path) + ": " + problem);
}

std::string sizeText(int nodes, int edges) {
  return std::to_string(nodes) + " nodes and " + std::to_string(edges) + " edges";
}

// The parameters' digest, told apart for the scaled search so that neither
// search goes on from the other's population; a classic checkpoint's bytes
// stay as they were.
std::uint64_t searchDigest(const Parameters& parameters, SearchKind search) {
  // XOR with a nonzero constant always changes the digest, so the same parameters never give both
  // searches one value.
  constexpr std::uint64_t kScaledMark = 0x5ca1ed5ea4c40001ull;
  const std::uint64_t digest = parametersDigest(parameters);
  return search == SearchKind::kScaled ? digest ^ kScaledMark : digest;
}

}  // namespace

void saveSearchCheckpoint(const std::string& path, std::uint32_t seed, const Network& network,
                          const Parameters& parameters, SearchKind search, const SearchBoundary& boundary) {
  CheckpointHeader header;
  header.seed = seed;
  header.networkDigest = networkDigest(network);
  header.parametersDigest = searchDigest(parameters, search);
  header.nodeCount = network.nodeCount();
  header.edgeCount = network.edgeCount();
  header.individuals = static_cast<int>(boundary.population.size());
  header.generation = boundary.generation;
  header.evaluations = boundary.evaluations;
  header.elapsedMs = boundary.elapsedMs;
  header.randomState = boundary.randomState;
  CheckpointWriter writer(path, header);
  std::vector<int> unpacked;
  for (const Individual& individual : boundary.population)
    writer.writeIndividual(individual.getFitness(), genesAsIds(individual, network, unpacked));
  // Reached only once every individual is written; an exception in the loop leaves the checkpoint
  // uncommitted.
  writer.commit();
}

SavedSearch loadSearchCheckpoint(const std::string& path, const Network& network, const Parameters& parameters,
                                 SearchKind search, bool packed) {
  CheckpointReader reader(path);
  const CheckpointHeader& header = reader.header();
  if (header.networkDigest != networkDigest(network)) {
    // Equal edge counts can make both sizes read the same, say 34 nodes and 78 edges twice, so the
    // message then adds that the edges differ.
    refuse(path, "it was made on another network (" + sizeText(header.nodeCount, header.edgeCount) + "; this one has " +
                     sizeText(network.nodeCount(), network.edgeCount()) +
                     (header.edgeCount == network.edgeCount() ? ", other edges)" : ")"));
  }
  if (header.parametersDigest != searchDigest(parameters, search)) {
    const SearchKind other = search == SearchKind::kScaled ? SearchKind::kClassic : SearchKind::kScaled;
    // A match under the other kind's digest means that only the search differs, which earns a more
    // precise message.
    if (header.parametersDigest == searchDigest(parameters, other)) {
      refuse(path,
             other == SearchKind::kScaled ? "it was made with --search scaled" : "it was made with --search classic");
    }
    refuse(path, "it was made with other parameters");
  }
  // Checked before the population is sized from the header: a populationSize of 100 accepts
  // exactly 200 individuals.
  if (header.individuals != 2 * parameters.populationSize || header.edgeCount != network.edgeCount() ||
      header.generation < 0 || header.evaluations < 0 || header.elapsedMs < 0) {
    refuse(path, "the file is corrupt (its counts do not fit its network and parameters)");
  }
  SavedSearch saved;
  saved.seed = header.seed;
  saved.state.generation = header.generation;
  saved.state.evaluations = header.evaluations;
  saved.state.elapsedMs = header.elapsedMs;
  saved.state.randomState = header.randomState;
  saved.state.population.resize(static_cast<std::size_t>(header.individuals));
  std::vector<int> genes;
  for (Individual& individual : saved.state.population) {
    // The stored fitness is taken as it is, without rescoring; the same call fills `genes`.
    individual.setFitness(reader.readIndividual(genes));
    for (int e = 0; e < network.edgeCount(); ++e) {
      const int gene = genes[static_cast<std::size_t>(e)];
      // Genes are edge ids, so 78 edges allow 0 to 77. This comes before either way of storing
      // them.
      if (gene < 0 || gene >= network.edgeCount()) refuse(path, "the file is corrupt (a gene names no edge)");
    }
    if (packed) {
      individual.resizePackedGenes(network.edgeCount());
      try {
        packGenes(network, genes, individual.packedGenesToWrite());
      } catch (const FatalError& error) {
        // Thrown again through refuse so that the message names the file.
        refuse(path, error.what());
      }
    } else {
      individual.resizeGenes(network.edgeCount());
      individual.copyGenesFrom(genes);
    }
  }
  return saved;
}

BoundaryObserver periodicCheckpoints(const std::string& path, double everySeconds, std::uint32_t seed,
                                     const Network& network, const Parameters& parameters, SearchKind search,
                                     std::function<void(const FatalError&)> failed, std::function<void()> saved) {
  using Clock = std::chrono::steady_clock;
  // Shared, so that copies of the observer keep one timer and the non-mutable lambda can still
  // update it.
  auto lastSave = std::make_shared<Clock::time_point>(Clock::now());
  // Held while the observer lives: a second run saving to the same path is
  // told so now, not by saves that fail in turn.
  auto lock = std::make_shared<const FileLock>(checkpointLockPath(path), path);
  // The network and parameters are held by reference and must outlive the observer; the rest is
  // copied or moved in.
  return [=, lock = std::move(lock), &network, &parameters](const SearchBoundary& boundary) {
    (void)lock;  // kept, not used
    const Clock::time_point now = Clock::now();
    // The steady clock never runs backwards, so with 0 seconds this never returns early.
    if (!boundary.last && std::chrono::duration<double>(now - *lastSave).count() < everySeconds) return;
    try {
      saveSearchCheckpoint(path, seed, network, parameters, search, boundary);
      if (saved) saved();
    } catch (const FatalError& error) {
      // A failed save restarts the interval too, so the next try waits its full length unless the
      // search ends first.
      failed(error);
    }
    *lastSave = Clock::now();
  };
}

}  // namespace varnok
