#include "recipe_record.h"

#include <cstddef>

namespace varnok::mpi {

void writeId(std::uint64_t id, std::vector<int>& message) {
  message.push_back(static_cast<int>(static_cast<std::uint32_t>(id)));
  message.push_back(static_cast<int>(static_cast<std::uint32_t>(id >> 32)));
}

std::uint64_t readId(const int* at) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(at[0])) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(at[1])) << 32;
}

namespace {
constexpr std::ptrdiff_t kRecordInts = 9;  // before the changes
}  // namespace

void writeRecipe(const GenomeRecipe& recipe, std::vector<int>& message) {
  message.push_back(static_cast<int>(recipe.kind));
  message.push_back(static_cast<int>(recipe.streamState));
  writeId(recipe.id, message);
  writeId(recipe.parent.id, message);
  writeId(recipe.otherParent.id, message);
  message.push_back(static_cast<int>(recipe.changes.size()));
  for (const GeneChange& change : recipe.changes) {
    message.push_back(change.position);
    message.push_back(change.gene);
  }
}

void writeGenesFollow(std::uint64_t id, std::vector<int>& message) {
  message.push_back(kGenesFollow);
  message.push_back(0);
  writeId(id, message);
  writeId(0, message);
  writeId(0, message);
  message.push_back(0);
}

bool readRecipe(const int*& at, const int* end, int edgeCount, int& kind, GenomeRecipe& recipe,
                std::vector<GeneChange>& changes) {
  if (end - at < kRecordInts) return false;
  kind = at[0];
  const int changeCount = at[8];
  if (kind < kGenesFollow || kind > static_cast<int>(GenomeRecipe::Kind::kCrossed) || changeCount < 0 ||
      (end - at - kRecordInts) / 2 < changeCount) {
    return false;
  }
  recipe.kind = kind == kGenesFollow ? GenomeRecipe::Kind::kDrawn : static_cast<GenomeRecipe::Kind>(kind);
  recipe.streamState = static_cast<std::uint32_t>(at[1]);
  recipe.id = readId(at + 2);
  recipe.parent = {readId(at + 4), {}, {}};
  recipe.otherParent = {readId(at + 6), {}, {}};
  at += kRecordInts;
  changes.clear();
  for (int k = 0; k < changeCount; ++k, at += 2) {
    if (at[0] < 0 || at[0] >= edgeCount || at[1] < 0 || at[1] >= edgeCount) return false;
    changes.push_back({at[0], at[1]});
  }
  recipe.changes = changes;
  return true;
}

void writeAnnouncement(std::span<const std::uint64_t> ids, std::span<const NewParent> newParents,
                       std::vector<int>& message) {
  message.push_back(static_cast<int>(ids.size()));
  for (const std::uint64_t id : ids) writeId(id, message);
  message.push_back(static_cast<int>(newParents.size()));
  for (const NewParent& parent : newParents) {
    if (parent.recipe != nullptr) {
      writeRecipe(*parent.recipe, message);
    } else {
      writeGenesFollow(parent.genome.id, message);
    }
  }
}

}  // namespace varnok::mpi
