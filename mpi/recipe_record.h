#pragma once

// How recipes and announcements of parents are laid out in the messages
// between rank 0 and the other ranks: arrays of ints, with no MPI in sight.
#include <cstdint>
#include <span>
#include <vector>

#include "evolution/genome_recipe.h"

namespace varnok::mpi {

// An announcement of parents (sent with tag kParentsTag) tells a rank the
// parents that plans may name from now on: their count, their names, the
// count of new ones, and a recipe record for each new one, in that order. A record
// whose kind is kGenesFollow has its genes in a message of their own, with
// the same tag, right after. A rank keeps the parents of this announcement
// and of the one before, and lets every other genome go.
constexpr int kGenesFollow = -1;

// A recipe record: kind, stream state, the genome's name, its parents'
// names, the mutation's change count, then the changes (position, gene).
// Names are 64 bits, sent as two ints, low half first.
void writeRecipe(const GenomeRecipe& recipe, std::vector<int>& message);
void writeGenesFollow(std::uint64_t id, std::vector<int>& message);
// Reads a record at `at`, moving past it; false when it is cut short or
// malformed. The recipe's changes point into `changes`.
bool readRecipe(const int*& at, const int* end, int edgeCount, int& kind, GenomeRecipe& recipe,
                std::vector<GeneChange>& changes);
void writeId(std::uint64_t id, std::vector<int>& message);
// The whole announcement of parents `ids`, with a record for each new one:
// its recipe, or kGenesFollow for one without (its genes are sent after).
void writeAnnouncement(std::span<const std::uint64_t> ids, std::span<const NewParent> newParents,
                       std::vector<int>& message);
std::uint64_t readId(const int* at);

}  // namespace varnok::mpi
