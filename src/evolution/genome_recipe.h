#pragma once

#include <cstdint>
#include <span>

#include "../evolution/variation.h"

namespace varnok {

// A genome of the search named for scorers elsewhere, which may hold a copy
// of it under that name: ids are never reused within a search.
struct NamedGenome {
  std::uint64_t id = 0;
  std::span<const int> genes;  // this process's copy, to send where it is not held
  // The same copy packed in 16 bits, where the search holds it so; `genes` is then empty.
  std::span<const std::uint16_t> packed;
  // Where the copy is held, either way: to tell genomes apart.
  const void* memory() const {
    return packed.empty() ? static_cast<const void*>(genes.data()) : static_cast<const void*>(packed.data());
  }
};

// How a genome to score is made, in a few numbers instead of its genes, so
// that a scorer elsewhere can make it where it scores it:
// - kDrawn: one draw per edge that has a neighbour edge, in edge order, from
//   the stream at `streamState`;
// - kMutated: the parent's genes with `changes` applied;
// - kCrossed: crossInto(parent, otherParent) with the mask drawn from the
//   stream at `streamState`.
// The genome made is named `id`.
struct GenomeRecipe {
  enum class Kind { kDrawn, kMutated, kCrossed };
  Kind kind = Kind::kDrawn;
  std::uint64_t id = 0;
  std::uint32_t streamState = 0;
  NamedGenome parent;
  NamedGenome otherParent;
  std::span<const GeneChange> changes;
};

// A genome that has just become a parent, for scorers elsewhere that keep
// copies of the parents: they make it from its recipe, whose own parents
// were parents at the announcement before, or, without one, copy its genes.
struct NewParent {
  NamedGenome genome;
  const GenomeRecipe* recipe = nullptr;
};

// Makes the genome into `genes` (one per edge), with the parents' genes as
// given: what the search's own workers build from the same plan.
void makeGenome(const GenomeRecipe& recipe, std::span<const int> parent, std::span<const int> otherParent,
                const Network& network, std::span<int> genes);
// The same, packed (packed_genes.h) from packed parents, for a mutation or
// a crossover; what it makes unpacks to what makeGenome makes.
void makePackedGenome(const GenomeRecipe& recipe, std::span<const std::uint16_t> parent,
                      std::span<const std::uint16_t> otherParent, const Network& network,
                      std::span<std::uint16_t> genes);

}  // namespace varnok
