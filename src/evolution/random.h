#pragma once

#include <cstdint>

namespace varnok {

// The run's one random stream: a 15-bit linear congruential generator, the
// same on every platform, so a run can be replayed from its seed.

// Seeds the stream from the calendar clock (whole seconds).
void seedRandom();
// Seeds the stream with a given state (tests, benchmarks).
void seedRandomWith(std::uint32_t seed);

// One raw draw, 0..32767.
int rawRandom();

// The raw draw r as a double in [0, 1]: r / 32767.
double unitFromRaw(int raw);
// The raw draw r as an int in [low, high]: low + (n * r) / 32768, n = high - low + 1.
int intFromRaw(int low, int high, int raw);

double randomUnit();
int randomInt(int low, int high);

}  // namespace varnok
