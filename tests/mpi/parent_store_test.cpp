// The parents a rank holds as rank 0 announces them: each made from its
// recipe exactly as the search makes it, and kept for one announcement more.
#include "parent_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "../test_support.h"
#include "evolution/genome_recipe.h"
#include "recipe_record.h"

namespace varnok::mpi {
namespace {

class Announcements {
 public:
  explicit Announcements(const Network& network) : network_(network) {}

  // A genome of the search, made here as the search would make it.
  const std::vector<int>& make(const GenomeRecipe& recipe) {
    std::vector<int>& genes = genomes_[recipe.id];
    genes.resize(static_cast<std::size_t>(network_.edgeCount()));
    makeGenome(recipe, genomeOf(recipe.parent.id), genomeOf(recipe.otherParent.id), network_, genes);
    return genes;
  }
  std::span<const int> genomeOf(std::uint64_t id) {
    return id == 0 ? std::span<const int>{} : std::span<const int>(genomes_.at(id));
  }

  // The message for parents `ids`, with the new ones' recipes (a null one:
  // its genes follow).
  static std::vector<int> message(const std::vector<std::uint64_t>& ids,
                                  const std::vector<std::pair<std::uint64_t, const GenomeRecipe*>>& newOnes) {
    std::vector<NewParent> parents;
    for (const auto& [id, recipe] : newOnes) parents.push_back({{id, {}, {}}, recipe});
    std::vector<int> out;
    writeAnnouncement(ids, parents, out);
    return out;
  }

 private:
  const Network& network_;
  std::map<std::uint64_t, std::vector<int>> genomes_;
};

GenomeRecipe drawn(std::uint64_t id, std::uint32_t stream) {
  GenomeRecipe recipe;
  recipe.id = id;
  recipe.streamState = stream;
  return recipe;
}

TEST(ParentStore, MakesAnnouncedParentsAndKeepsThemOneAnnouncementMore) {
  std::mt19937 random(5);
  const Network network = testing::randomNetwork(random, 40, 120);
  Announcements search(network);
  ParentStore store(network);
  const auto noGenes = [](std::span<int>) { FAIL() << "no genes were to follow"; };
  const auto holds = [&](std::uint64_t id) {
    const HeldGenome held = store.find(id);
    if (!held) return ::testing::AssertionFailure() << "genome " << id << " is not held";
    const std::span<const int> genes = held->genes(network);
    if (!std::equal(genes.begin(), genes.end(), search.genomeOf(id).begin(), search.genomeOf(id).end()))
      return ::testing::AssertionFailure() << "genome " << id << " differs from the search's";
    return ::testing::AssertionSuccess();
  };

  // The first population's parents, drawn.
  const GenomeRecipe one = drawn(1, 11);
  const GenomeRecipe two = drawn(2, 12);
  search.make(one);
  search.make(two);
  ASSERT_TRUE(store.take(Announcements::message({1, 2}, {{1, &one}, {2, &two}}), noGenes));

  // Children of both kinds, and one whose parent will be let go before a
  // job first needs it.
  const std::vector<GeneChange> changes = {{0, network.edgeCount() - 1}, {3, 2}};
  GenomeRecipe mutated;
  mutated.kind = GenomeRecipe::Kind::kMutated;
  mutated.id = 3;
  mutated.parent = {1, {}, {}};
  mutated.changes = changes;
  GenomeRecipe crossed;
  crossed.kind = GenomeRecipe::Kind::kCrossed;
  crossed.id = 4;
  crossed.streamState = 77;
  crossed.parent = {1, {}, {}};
  crossed.otherParent = {2, {}, {}};
  search.make(mutated);
  search.make(crossed);
  ASSERT_TRUE(store.take(Announcements::message({3, 4}, {{3, &mutated}, {4, &crossed}}), noGenes));
  EXPECT_TRUE(holds(1));  // kept: plans of the announcement before may name them
  EXPECT_TRUE(holds(2));
  EXPECT_TRUE(holds(3));

  GenomeRecipe grandchild = crossed;
  grandchild.id = 5;
  grandchild.parent = {4, {}, {}};
  grandchild.otherParent = {2, {}, {}};
  search.make(grandchild);
  const std::vector<int> sentWhole(static_cast<std::size_t>(network.edgeCount()), 1);
  const auto sendWhole = [&](std::span<int> genes) { std::copy(sentWhole.begin(), sentWhole.end(), genes.begin()); };
  ASSERT_TRUE(store.take(Announcements::message({3, 5, 6}, {{5, &grandchild}, {6, nullptr}}), sendWhole));
  EXPECT_FALSE(store.find(1));
  EXPECT_FALSE(store.find(2));
  ASSERT_TRUE(store.find(6));
  EXPECT_EQ(std::vector<int>(store.find(6)->genes(network).begin(), store.find(6)->genes(network).end()), sentWhole);

  // 4 goes with this one; 5, never made yet, still is made from it.
  ASSERT_TRUE(store.take(Announcements::message({5}, {}), noGenes));
  EXPECT_FALSE(store.find(4));
  EXPECT_TRUE(holds(3));
  EXPECT_TRUE(holds(5));
  EXPECT_EQ(store.size(), 3u);  // 3 and 6 (the announcement before) and 5
}

// Generations of parents that no job here read: each is made from the one
// before when the last is first needed, and the chain goes, without
// recursion either way (10^5 links overflowed the stack when they did).
TEST(ParentStore, ADeepChainOfParentsNotYetMadeIsMadeAndLetGo) {
  std::mt19937 random(7);
  const Network network = testing::randomNetwork(random, 12, 20);
  Announcements search(network);
  ParentStore store(network);
  const auto noGenes = [](std::span<int>) { FAIL() << "no genes were to follow"; };
  const GenomeRecipe first = drawn(1, 5);
  const GenomeRecipe other = drawn(2, 6);
  search.make(first);
  search.make(other);
  ASSERT_TRUE(store.take(Announcements::message({1, 2}, {{1, &first}, {2, &other}}), noGenes));
  constexpr std::uint64_t kGenerations = 100'000;
  std::vector<GeneChange> changes;
  for (std::uint64_t id = 3; id < 3 + kGenerations; ++id) {
    GenomeRecipe child;
    // Mostly mutations, with a crossover with the drawn genome now and then.
    child.kind = id % 7 == 0 ? GenomeRecipe::Kind::kCrossed : GenomeRecipe::Kind::kMutated;
    child.id = id;
    child.parent = {id - 1, {}, {}};
    if (child.kind == GenomeRecipe::Kind::kCrossed) {
      child.otherParent = {2, {}, {}};
      child.streamState = static_cast<std::uint32_t>(id);
    } else {
      const int edge = static_cast<int>(id % static_cast<std::uint64_t>(network.edgeCount()));
      changes = {{edge, network.adjacentCount(edge) > 0 ? network.adjacentEdge(edge, 0) : edge}};
      child.changes = changes;
    }
    search.make(child);
    ASSERT_TRUE(store.take(Announcements::message({id, 2}, {{id, &child}}), noGenes)) << id;
  }
  const HeldGenome last = store.find(2 + kGenerations);
  ASSERT_TRUE(last);
  const std::span<const int> genes = last->genes(network);
  const std::span<const int> expected = search.genomeOf(2 + kGenerations);
  EXPECT_TRUE(std::equal(genes.begin(), genes.end(), expected.begin(), expected.end()));
  // A second chain, never made, is let go whole when the store goes.
  ParentStore unread(network);
  ASSERT_TRUE(unread.take(Announcements::message({1, 2}, {{1, &first}, {2, &other}}), noGenes));
  GenomeRecipe child;
  child.kind = GenomeRecipe::Kind::kMutated;
  for (std::uint64_t id = 3; id < 3 + kGenerations; ++id) {
    child.id = id;
    child.parent = {id - 1, {}, {}};
    ASSERT_TRUE(unread.take(Announcements::message({id}, {{id, &child}}), noGenes));
  }
  EXPECT_LE(unread.size(), 3u);
}

TEST(ParentStore, RefusesWhatItCannotMake) {
  std::mt19937 random(6);
  const Network network = testing::randomNetwork(random, 20, 50);
  ParentStore store(network);
  const auto noGenes = [](std::span<int>) {};
  GenomeRecipe orphan;
  orphan.kind = GenomeRecipe::Kind::kMutated;
  orphan.id = 9;
  orphan.parent = {8, {}, {}};  // never announced
  const std::vector<int> wellFormed = Announcements::message({9}, {{9, &orphan}});
  EXPECT_FALSE(store.take(wellFormed, noGenes));
  const GenomeRecipe one = drawn(1, 3);
  std::vector<int> cut = Announcements::message({1}, {{1, &one}});
  cut.pop_back();
  EXPECT_FALSE(store.take(cut, noGenes));
  std::vector<int> longer = Announcements::message({1}, {{1, &one}});
  longer.push_back(0);
  EXPECT_FALSE(store.take(longer, noGenes));
  EXPECT_FALSE(store.take(std::vector<int>{-1}, noGenes));
}

}  // namespace
}  // namespace varnok::mpi
