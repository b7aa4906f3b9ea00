#include "evolution/random.h"

#include <ctime>

namespace varnok {

namespace {
std::uint32_t state = 0;
}

void seedRandom() { state = static_cast<std::uint32_t>(std::time(nullptr)); }

void seedRandomWith(std::uint32_t seed) { state = seed; }

int rawRandom() {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

double unitFromRaw(int raw) { return raw / 32767.0; }

int intFromRaw(int low, int high, int raw) {
  const std::int64_t n = static_cast<std::int64_t>(high) - low + 1;
  return static_cast<int>(low + (n * raw) / 32768);
}

double randomUnit() { return unitFromRaw(rawRandom()); }

int randomInt(int low, int high) { return intFromRaw(low, high, rawRandom()); }

}  // namespace varnok
