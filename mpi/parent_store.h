#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "evolution/genome_recipe.h"
#include "network/network.h"

namespace varnok::mpi {

// A genome this rank holds by name. One announced with a recipe is made
// the first time a job needs it, by that job's thread (a parent that no job
// here names before it leaves the population is never made); it keeps its
// own parents until then. Chains of parents not yet made grow with every
// generation that no job here reads, so they are made and let go without
// recursion: any depth takes the same stack.
class Held {
 public:
  explicit Held(std::vector<int> genes) : genes_(std::move(genes)), made_(true) {}
  Held(const GenomeRecipe& recipe, std::span<const GeneChange> changes, std::shared_ptr<Held> parent,
       std::shared_ptr<Held> otherParent)
      : recipe_(recipe),
        changes_(changes.begin(), changes.end()),
        parent_(std::move(parent)),
        otherParent_(std::move(otherParent)) {
    recipe_.changes = changes_;
  }
  ~Held();
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  // Makes this genome, and first every ancestor it still waits for, oldest
  // first. Linear in the genomes made; safe from several threads at once.
  std::span<const int> genes(const Network& network);

 private:
  void makeFromMadeParents(const Network& network);
  // Its parents while it is not made (empty ones once it is).
  std::vector<std::shared_ptr<Held>> waitingParents();

  std::mutex making_;
  std::vector<int> genes_;
  std::atomic<bool> made_{false};
  GenomeRecipe recipe_;
  std::vector<GeneChange> changes_;
  std::shared_ptr<Held> parent_;
  std::shared_ptr<Held> otherParent_;
};
using HeldGenome = std::shared_ptr<Held>;

// The parents a rank other than 0 holds, as rank 0 announces them after
// each sort: each new one with its recipe (made when a job first needs it)
// or its genes. Those of neither the last announcement nor the one before
// are let go: the replaced offspring of a generation just sorted may still
// name the parents it was planned from.
class ParentStore {
 public:
  explicit ParentStore(const Network& network) : network_(network) {}

  // Takes an announcement laid out as recipe_record.h says; the genes of a
  // parent sent whole are read with `receiveGenes`. False when it is
  // malformed or names a parent that is not held.
  bool take(std::span<const int> message, const std::function<void(std::span<int>)>& receiveGenes);
  // The genome named `id`, or null when it is not held.
  HeldGenome find(std::uint64_t id) const;
  std::size_t size() const { return held_.size(); }

 private:
  const Network& network_;
  std::unordered_map<std::uint64_t, HeldGenome> held_;
  std::vector<std::uint64_t> lastParents_;
};

}  // namespace varnok::mpi
