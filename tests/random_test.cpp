/*
 * Holds RandomStream to exact integers for two seeds, then checks its shortcuts against plain
 * one-by-one drawing: the mapped draws, the jump ahead and the bulk draw must all match what
 * repeated raw() calls give. The two mappings from a raw value, to a unit double and to an integer
 * range, are tested on their own at their edges.
 */
#include "evolution/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace varnok {
namespace {

TEST(Random, FirstDrawsAfterSeeding) {
  RandomStream zero(0);
  EXPECT_EQ(zero.raw(), 38);
  EXPECT_EQ(zero.raw(), 7719);
  EXPECT_EQ(zero.raw(), 21238);
  RandomStream one(1);
  EXPECT_EQ(one.raw(), 41);
  EXPECT_EQ(one.raw(), 18467);
  EXPECT_EQ(one.raw(), 6334);
}

TEST(Random, EachDrawIsOneRawValue) {
  RandomStream raw(7);
  const int first = raw.raw();
  const int second = raw.raw();
  RandomStream mapped(7);
  // The order of these two checks matters: intIn must use up exactly the first draw, or unit would
  // not see the second.
  EXPECT_EQ(mapped.intIn(0, 3), intFromRaw(0, 3, first));
  EXPECT_EQ(mapped.unit(), unitFromRaw(second));
}

TEST(Random, JumpingAheadLandsWhereDrawingDoes) {
  for (const std::uint64_t draws : {0ull, 1ull, 2ull, 77ull, 100'000ull, (1ull << 32) + 5}) {
    RandomStream drawn(2026);
    const std::uint64_t steps = draws % (1ull << 32);  // the stream repeats after 2^32 draws
    for (std::uint64_t i = 0; i < steps; ++i) drawn.raw();
    // For (1ull << 32) + 5 the loop above draws only 5 times, while after() gets the full count.
    RandomStream jumped = RandomStream(2026).after(draws);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(jumped.raw(), drawn.raw()) << draws;
  }
}

// Counts below, at and past the interleaving's width, and a long run.
TEST(Random, DrawingManyGivesTheDrawsOneByOneAndEndsWhereTheyDo) {
  for (const std::uint64_t count : {0ull, 1ull, 7ull, 8ull, 9ull, 16ull, 23ull, 100'003ull}) {
    RandomStream single(99);
    std::vector<int> expected;
    for (std::uint64_t i = 0; i < count; ++i) expected.push_back(single.raw());
    RandomStream many(99);
    std::vector<int> drawn;
    many.drawMany(count, [&](int raw) { drawn.push_back(raw); });
    EXPECT_EQ(drawn, expected) << count;
    // Equal values alone would not show a draw too many, so the end states are compared as well.
    EXPECT_EQ(many.state(), single.state()) << count;
  }
}

TEST(Random, UnitMapsBothEndsExactly) {
  EXPECT_EQ(unitFromRaw(0), 0.0);
  EXPECT_EQ(unitFromRaw(32767), 1.0);
  EXPECT_EQ(unitFromRaw(16384), 16384 / 32767.0);
}

TEST(Random, IntBands) {
  struct Case {
    int low, high, raw, expected;
  };
  // Expected values follow low + floor(raw * (high - low + 1) / 32768). For 0..4, raw 26214 gives
  // 131070 / 32768, just under 4, so 3, and 26215 gives 4. Wide ranges cannot reach their top:
  // 0..99999 ends at 99996.
  const Case cases[] = {
      {0, 0, 0, 0},
      {0, 0, 32767, 0},
      {0, 3, 8191, 0},
      {0, 3, 8192, 1},
      {0, 3, 16383, 1},
      {0, 3, 16384, 2},
      {0, 3, 24575, 2},
      {0, 3, 24576, 3},
      {0, 3, 32767, 3},
      {0, 4, 26214, 3},
      {0, 4, 26215, 4},
      {0, 4, 32767, 4},
      {0, 99999, 32767, 99996},
      {5, 9, 0, 5},
      {5, 9, 32767, 9},
      {0, 2147483646, 32767, 2147418111},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(intFromRaw(c.low, c.high, c.raw), c.expected) << c.low << ".." << c.high << " raw " << c.raw;
  }
}

}  // namespace
}  // namespace varnok
