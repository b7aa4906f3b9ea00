#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "../common/little_endian.h"

namespace varnok {

// 64-bit FNV-1a over bytes: the same value on every platform for the same
// bytes, so saved files can name what they were made from. About a
// nanosecond a byte.
class Digest {
 public:
  void add(std::span<const unsigned char> bytes) {
    for (const unsigned char byte : bytes) {
      value_ ^= byte;
      value_ *= kPrime;
    }
  }
  // Integers and doubles go in as their little-endian bytes.
  void addU32(std::uint32_t value) {
    unsigned char bytes[4];
    storeU32(bytes, value);
    add(bytes);
  }
  void addU64(std::uint64_t value) {
    unsigned char bytes[8];
    storeU64(bytes, value);
    add(bytes);
  }
  void addDouble(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    addU64(bits);
  }
  std::uint64_t value() const { return value_; }

 private:
  static constexpr std::uint64_t kPrime = 0x100000001b3ull;
  std::uint64_t value_ = 0xcbf29ce484222325ull;
};

}  // namespace varnok
