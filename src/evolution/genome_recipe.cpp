#include "evolution/genome_recipe.h"

#include <algorithm>
#include <stdexcept>

#include "evolution/gene_draw.h"
#include "evolution/packed_genes.h"

namespace varnok {

void makeGenome(const GenomeRecipe& recipe, std::span<const int> parent, std::span<const int> otherParent,
                const Network& network, std::span<int> genes) {
  RandomStream stream(recipe.streamState);
  switch (recipe.kind) {
    case GenomeRecipe::Kind::kDrawn:
      drawGenome(network, stream, genes);
      break;
    case GenomeRecipe::Kind::kMutated:
      std::copy(parent.begin(), parent.end(), genes.begin());
      applyMutation(genes, recipe.changes);
      break;
    case GenomeRecipe::Kind::kCrossed:
      crossInto(parent, otherParent, genes, stream);
      break;
  }
}

void makePackedGenome(const GenomeRecipe& recipe, std::span<const std::uint16_t> parent,
                      std::span<const std::uint16_t> otherParent, const Network& network,
                      std::span<std::uint16_t> genes) {
  RandomStream stream(recipe.streamState);
  switch (recipe.kind) {
    case GenomeRecipe::Kind::kDrawn:
      throw std::logic_error("a drawn genome is drawn as edge ids");
    case GenomeRecipe::Kind::kMutated:
      std::copy(parent.begin(), parent.end(), genes.begin());
      for (const GeneChange& change : recipe.changes) {
        genes[static_cast<std::size_t>(change.position)] = packGene(network, change.position, change.gene);
      }
      break;
    case GenomeRecipe::Kind::kCrossed:
      crossInto(parent, otherParent, genes, stream);
      break;
  }
}

}  // namespace varnok
