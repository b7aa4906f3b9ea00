#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/output.h"

namespace varnok {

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

  // A scorer elsewhere may draw a random genome itself, where it scores it,
  // rather than be sent its genes: a few bytes travel instead of a genome,
  // and the drawing is spread with the scoring. The genome takes one draw
  // per edge that has a neighbour edge, in edge order, from the stream that
  // stands at `streamState`; its genes come back into `genes` (one per edge).
  virtual bool drawsGenomes() const { return false; }
  virtual std::optional<double> drawAndScore(std::uint32_t streamState, std::span<int> genes, int method,
                                             Output& trace);
};

using GenomeScorers = std::vector<std::unique_ptr<GenomeScorer>>;

}  // namespace varnok
