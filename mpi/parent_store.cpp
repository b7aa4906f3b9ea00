/*
 * Holds genomes by id and turns a recipe into genes when they are asked for. ParentStore::take
 * reads an announcement and files a Held for each new genome, tied to its parents by shared
 * pointers; genes() follows those ties and makes what is missing, parents before children. The
 * made_ flag, stored with release after the genes are written, lets threads read them without the
 * lock. ParentStore has no lock of its own, so take must not run beside another call on the same
 * store.
 */
#include "parent_store.h"

#include <unordered_set>
#include <utility>

#include "recipe_record.h"

namespace varnok::mpi {

Held::~Held() {
  // Letting go of a long chain one link at a time: each genome whose last
  // owner is this loop hands its parents over before it goes.
  std::vector<std::shared_ptr<Held>> pending;
  pending.push_back(std::move(parent_));
  pending.push_back(std::move(otherParent_));
  while (!pending.empty()) {
    std::shared_ptr<Held> next = std::move(pending.back());
    pending.pop_back();
    // A count of one makes this loop the last owner, so the parents move to the list before `next`
    // is destroyed, and its destructor finds both pointers empty.
    if (next && next.use_count() == 1) {
      pending.push_back(std::move(next->parent_));
      pending.push_back(std::move(next->otherParent_));
    }
  }
}

std::vector<std::shared_ptr<Held>> Held::waitingParents() {
  const std::lock_guard lock(making_);
  if (made_.load(std::memory_order_acquire)) return {};
  std::vector<std::shared_ptr<Held>> parents;
  for (const std::shared_ptr<Held>& parent : {parent_, otherParent_}) {
    if (parent && !parent->made_.load(std::memory_order_acquire)) parents.push_back(parent);
  }
  return parents;
}

void Held::makeFromMadeParents(const Network& network) {
  const std::lock_guard lock(making_);
  // Another thread may have made it during the wait for the lock, which also orders the two, so
  // relaxed is enough.
  if (made_.load(std::memory_order_relaxed)) return;
  genes_.resize(static_cast<std::size_t>(network.edgeCount()));
  const auto genesOf = [](const std::shared_ptr<Held>& held) {
    return held ? std::span<const int>(held->genes_) : std::span<const int>{};
  };
  makeGenome(recipe_, genesOf(parent_), genesOf(otherParent_), network, genes_);
  parent_.reset();
  otherParent_.reset();
  made_.store(true, std::memory_order_release);
}

std::span<const int> Held::genes(const Network& network) {
  if (made_.load(std::memory_order_acquire)) return genes_;
  // Depth first, on a stack of our own: a genome is made once both its
  // parents are. The entries own what they name, so that a parent let go
  // by another thread's making stays alive while it is on the stack.
  struct Entry {
    Held* held;
    std::shared_ptr<Held> owner;  // null for this genome, which the caller holds
    bool parentsPushed;
  };
  std::vector<Entry> stack{{this, nullptr, false}};
  while (!stack.empty()) {
    Entry& top = stack.back();
    if (top.held->made_.load(std::memory_order_acquire)) {
      stack.pop_back();
    } else if (top.parentsPushed) {
      Held* held = top.held;
      stack.pop_back();
      held->makeFromMadeParents(network);
    } else {
      // Set before the pushes, which may move the entries and leave `top` dangling. A genome with
      // nothing to wait for is made on the next pass.
      top.parentsPushed = true;
      Held* held = top.held;
      for (std::shared_ptr<Held>& parent : held->waitingParents()) {
        Held* raw = parent.get();
        stack.push_back({raw, std::move(parent), false});
      }
    }
  }
  return genes_;
}

bool ParentStore::take(std::span<const int> message, const std::function<void(std::span<int>)>& receiveGenes) {
  const int* at = message.data();
  const int* end = at + message.size();
  // Each id takes two ints: 2 ids in a message of 6 ints pass, since (6 - 1) / 2 is 2; in 4 ints
  // they do not.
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
    // The parent may have come earlier in this message or be about to leave: held_ is thinned out
    // only after the loop.
    if (recipe.kind != GenomeRecipe::Kind::kDrawn && !(parent = find(recipe.parent.id))) return false;
    if (recipe.kind == GenomeRecipe::Kind::kCrossed && !(other = find(recipe.otherParent.id))) return false;
    held_[recipe.id] = std::make_shared<Held>(recipe, changes, std::move(parent), std::move(other));
  }
  if (at != end) return false;
  std::unordered_set<std::uint64_t> keep(ids.begin(), ids.end());
  keep.insert(lastParents_.begin(), lastParents_.end());
  // After announcements {1, 2}, {2, 3} and {3, 4}, genome 1 goes and 2 stays. A genome dropped
  // here lives on while a request or a child still points to it.
  std::erase_if(held_, [&](const auto& entry) { return keep.count(entry.first) == 0; });
  lastParents_ = std::move(ids);
  return true;
}

HeldGenome ParentStore::find(std::uint64_t id) const {
  const auto found = held_.find(id);
  return found == held_.end() ? nullptr : found->second;
}

}  // namespace varnok::mpi
