#include "evolution/random.h"

#include <ctime>

namespace varnok {

RandomStream RandomStream::fromClock() { return RandomStream(static_cast<std::uint32_t>(std::time(nullptr))); }

double RandomStream::unit() { return unitFromRaw(raw()); }

int RandomStream::intIn(int low, int high) { return intFromRaw(low, high, raw()); }

double unitFromRaw(int raw) { return raw / 32767.0; }

int intFromRaw(int low, int high, int raw) {
  const std::int64_t n = static_cast<std::int64_t>(high) - low + 1;
  return static_cast<int>(low + (n * raw) / 32768);
}

}  // namespace varnok
