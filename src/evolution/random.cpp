#include "evolution/random.h"

#include <ctime>

namespace varnok {

RandomStream RandomStream::fromClock() { return RandomStream(static_cast<std::uint32_t>(std::time(nullptr))); }

double RandomStream::unit() { return unitFromRaw(raw()); }

RandomStream RandomStream::after(std::uint64_t draws) const {
  // Each draw applies x -> a x + c (mod 2^32); compose that map with itself
  // by squaring.
  std::uint32_t multiplier = 1;
  std::uint32_t increment = 0;
  std::uint32_t stepMultiplier = kMultiplier;
  std::uint32_t stepIncrement = kIncrement;
  for (; draws != 0; draws >>= 1) {
    if (draws & 1) {
      multiplier *= stepMultiplier;
      increment = increment * stepMultiplier + stepIncrement;
    }
    stepIncrement = stepIncrement * stepMultiplier + stepIncrement;
    stepMultiplier *= stepMultiplier;
  }
  return RandomStream(state_ * multiplier + increment);
}

double unitFromRaw(int raw) { return raw / 32767.0; }

}  // namespace varnok
