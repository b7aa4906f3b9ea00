#pragma once

#include <cstdint>

namespace varnok {

// The raw draw r as a double in [0, 1]: r / 32767.
double unitFromRaw(int raw);
// The raw draw r as an int in [low, high]: low + (n * r) / 32768, n = high - low + 1.
inline int intFromRaw(int low, int high, int raw) {
  const std::int64_t n = static_cast<std::int64_t>(high) - low + 1;
  return static_cast<int>(low + (n * raw) / 32768);
}

// A run's random stream: a 15-bit linear congruential generator, the same on
// every platform, so that a run can be replayed from its seed. The search
// owns one and takes every draw in a fixed order; where workers draw a part
// of it (a genome, a crossover's mask) they draw from a copy moved ahead to
// that part with after().
class RandomStream {
 public:
  explicit RandomStream(std::uint32_t seed) : state_(seed) {}
  // Seeded with the calendar clock's whole seconds.
  static RandomStream fromClock();

  // One raw draw, 0..32767.
  int raw() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }
  double unit();                                                         // one draw as a double in [0, 1]
  int intIn(int low, int high) { return intFromRaw(low, high, raw()); }  // one draw as an int in [low, high]

  // The stream as it will be after `draws` more draws, in O(log draws): a
  // part of the stream can then be drawn elsewhere, in parallel, exactly.
  RandomStream after(std::uint64_t draws) const;

  // Where the stream stands: RandomStream(state()) draws what this one will.
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_;
};

}  // namespace varnok
