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
    state_ = step(state_);
    return rawOf(state_);
  }
  // `count` raw draws, handed to each(raw) one by one in order: what raw()
  // would give, but drawn as eight interleaved streams, so that a draw does
  // not wait for the one before it. Leaves the stream after the last.
  template <typename Each>
  void drawMany(std::uint64_t count, Each each);
  double unit();                                                         // one draw as a double in [0, 1]
  int intIn(int low, int high) { return intFromRaw(low, high, raw()); }  // one draw as an int in [low, high]

  // The stream as it will be after `draws` more draws, in O(log draws): a
  // part of the stream can then be drawn elsewhere, in parallel, exactly.
  RandomStream after(std::uint64_t draws) const;

  // Where the stream stands: RandomStream(state()) draws what this one will.
  std::uint32_t state() const { return state_; }

 private:
  static constexpr std::uint32_t kMultiplier = 214013u;
  static constexpr std::uint32_t kIncrement = 2531011u;
  static constexpr std::uint32_t step(std::uint32_t state) { return state * kMultiplier + kIncrement; }
  static constexpr int rawOf(std::uint32_t state) { return static_cast<int>((state >> 16) & 0x7FFFu); }

  std::uint32_t state_;
};

template <typename Each>
void RandomStream::drawMany(std::uint64_t count, Each each) {
  constexpr int kLanes = 8;
  // kLanes steps at once: x -> multiplier x + increment.
  constexpr std::uint32_t kLanesMultiplier = [] {
    std::uint32_t m = 1;
    for (int k = 0; k < kLanes; ++k) m *= kMultiplier;
    return m;
  }();
  constexpr std::uint32_t kLanesIncrement = [] {
    std::uint32_t c = 0;
    for (int k = 0; k < kLanes; ++k) c = step(c);
    return c;
  }();
  const RandomStream end = after(count);
  std::uint32_t lanes[kLanes];
  std::uint32_t state = state_;
  for (std::uint32_t& lane : lanes) lane = state = step(state);
  for (; count >= kLanes; count -= kLanes) {
    for (std::uint32_t& lane : lanes) {
      each(rawOf(lane));
      lane = lane * kLanesMultiplier + kLanesIncrement;
    }
  }
  for (std::uint64_t k = 0; k < count; ++k) each(rawOf(lanes[k]));
  state_ = end.state_;
}

}  // namespace varnok
