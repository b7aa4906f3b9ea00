#include "evolution/genome_recipe.h"

#include <algorithm>

#include "evolution/gene_draw.h"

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

}  // namespace varnok
