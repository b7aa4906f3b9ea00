#pragma once

#include <cstdint>

namespace varnok {

// Numbers as the little-endian bytes that saved files and digests use,
// whatever the machine's own order.
inline void storeU32(unsigned char* bytes, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[k] = static_cast<unsigned char>(value >> (8 * k));
}

inline void storeU64(unsigned char* bytes, std::uint64_t value) {
  storeU32(bytes, static_cast<std::uint32_t>(value));
  storeU32(bytes + 4, static_cast<std::uint32_t>(value >> 32));
}

inline std::uint32_t loadU32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline std::uint64_t loadU64(const unsigned char* bytes) {
  return static_cast<std::uint64_t>(loadU32(bytes)) | static_cast<std::uint64_t>(loadU32(bytes + 4)) << 32;
}

}  // namespace varnok
