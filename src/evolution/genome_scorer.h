#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "../common/output.h"
#include "../evolution/genome_recipe.h"
#include "../evolution/individual.h"

namespace varnok {

// The genome one job scores: its genes as given, or made just before
// scoring on the thread that scores it.
struct GenomeToScore {
  std::span<const int> genes;
  // Makes the genes (and points `genes` at them); empty when they are given.
  // `unpacked` is the scoring thread's own buffer, for a genome that is
  // held packed and is unpacked there to be scored.
  std::function<void(std::vector<int>& unpacked)> make;
  // How `make` makes them, in a few numbers, for scorers that make genomes
  // themselves; null where there is no recipe.
  const GenomeRecipe* recipe = nullptr;
  // Where the genes made elsewhere come back to, `geneCount` of them; null
  // when nobody here reads them.
  Individual* madeInto = nullptr;
  int geneCount = 0;
};

// Scores genomes for one worker of the evaluation pool. The pool's own
// workers score with an Evaluator of their own; a scorer can also hand each
// genome to a process elsewhere and wait for its answer.
class GenomeScorer {
 public:
  virtual ~GenomeScorer() = default;
  // The score of `genes` by fitness method `method`, with the decoding trace
  // (and a wrong method's message) written to `trace`, formatted only when
  // the sink does not discard; nothing for a method that has no measure.
  virtual std::optional<double> score(std::span<const int> genes, int method, Output& trace) = 0;

  // A scorer elsewhere may make a genome itself from its recipe, where it
  // scores it, rather than be sent its genes: a few bytes travel instead of
  // a genome. It then keeps copies of the parents, told of each new one by
  // parentsAre(). The genes come back into `genes` (one per edge) unless it
  // is empty.
  virtual bool makesGenomes() const { return false; }
  virtual std::optional<double> makeAndScore(const GenomeRecipe& recipe, std::span<int> genes, int method,
                                             Output& trace);
  // After each sort: the parents that the next plans may name (`ids`), and
  // those among them that were not parents at the announcement before. The
  // plans still running may name the parents of the announcement before, so
  // a scorer keeps those too, and may let every other genome go.
  virtual void parentsAre(std::span<const std::uint64_t> /*ids*/, std::span<const NewParent> /*newParents*/) {}

  // Scores a job's genome the way this scorer takes it: made here and
  // scored, or, for a scorer that makes genomes, sent as its recipe.
  std::optional<double> scoreGenome(GenomeToScore& genome, int method, Output& trace);

 private:
  std::vector<int> unpacked_;  // this worker's genes of a packed genome
};

using GenomeScorers = std::vector<std::unique_ptr<GenomeScorer>>;

}  // namespace varnok
