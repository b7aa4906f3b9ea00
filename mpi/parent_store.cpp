#include "parent_store.h"

#include <unordered_set>
#include <utility>

#include "recipe_record.h"

namespace varnok::mpi {

bool ParentStore::take(std::span<const int> message, const std::function<void(std::span<int>)>& receiveGenes) {
  const int* at = message.data();
  const int* end = at + message.size();
  if (end - at < 1 || at[0] < 0 || (end - at - 1) / 2 < at[0]) return false;
  std::vector<std::uint64_t> ids(static_cast<std::size_t>(at[0]));
  ++at;
  for (std::uint64_t& id : ids) {
    id = readId(at);
    at += 2;
  }
  if (end - at < 1 || at[0] < 0) return false;
  const int newCount = *at++;
  GenomeRecipe recipe;
  std::vector<GeneChange> changes;
  for (int k = 0; k < newCount; ++k) {
    int kind = 0;
    if (!readRecipe(at, end, network_.edgeCount(), kind, recipe, changes)) return false;
    if (kind == kGenesFollow) {
      std::vector<int> genes(static_cast<std::size_t>(network_.edgeCount()));
      receiveGenes(genes);
      held_[recipe.id] = std::make_shared<Held>(std::move(genes));
      continue;
    }
    HeldGenome parent;
    HeldGenome other;
    if (recipe.kind != GenomeRecipe::Kind::kDrawn && !(parent = find(recipe.parent.id))) return false;
    if (recipe.kind == GenomeRecipe::Kind::kCrossed && !(other = find(recipe.otherParent.id))) return false;
    held_[recipe.id] = std::make_shared<Held>(recipe, changes, std::move(parent), std::move(other));
  }
  if (at != end) return false;
  std::unordered_set<std::uint64_t> keep(ids.begin(), ids.end());
  keep.insert(lastParents_.begin(), lastParents_.end());
  std::erase_if(held_, [&](const auto& entry) { return keep.count(entry.first) == 0; });
  lastParents_ = std::move(ids);
  return true;
}

HeldGenome ParentStore::find(std::uint64_t id) const {
  const auto found = held_.find(id);
  return found == held_.end() ? nullptr : found->second;
}

}  // namespace varnok::mpi
