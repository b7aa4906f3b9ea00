#pragma once

#include <array>
#include <cstdint>

namespace varnok {

// 128 bits that digest a node's communities: a community sets one bit, from
// the low bits of its number (as good as random among a node's few), and
// bit 0 is set when two of the node's communities set the same bit. Two
// nodes with no bit in common share no community; a signature of more
// communities than a node keeps is still a sound digest, only coarser.
using CommunitySignature __attribute__((vector_size(16))) = std::uint64_t;

class CommunityBits {
 public:
  // Communities spread over 2^bitsUsed - 1 bits (1 to 7 bits used; fewer
  // for tests, so that bits are often shared).
  explicit CommunityBits(int bitsUsed = 7) {
    const int mask = (1 << (bitsUsed < 1 ? 1 : bitsUsed > 7 ? 7 : bitsUsed)) - 1;
    for (int low = 0; low < 128; ++low) {
      const int bit = (low & mask) == 0 ? mask : low & mask;
      bitOf_[low] = CommunitySignature{} + 0;
      bitOf_[low][bit / 64] = std::uint64_t{1} << (bit % 64);
    }
  }

  // The bit of a community (never bit 0).
  CommunitySignature of(int community) const { return bitOf_[community & 127]; }

  // Adds a community to a signature being built; `twice` gathers the bits
  // set again.
  void add(int community, CommunitySignature& signature, CommunitySignature& twice) const {
    const CommunitySignature one = of(community);
    twice |= signature & one;
    signature |= one;
  }
  // Could the two ends of an edge that `community` holds (-1: none) share
  // another community? Both ends lie in the edge's own, so its bit is left
  // out; a community sharing that bit with it at both ends sets bit 0 at
  // both.
  bool mayShareMore(CommunitySignature mine, CommunitySignature far, int community) const {
    const std::uint64_t held = ~static_cast<std::uint64_t>(static_cast<std::int64_t>(community >> 31));
    const CommunitySignature common = mine & far & ~(of(community) & held);
    return (common[0] | common[1]) != 0;
  }

  static CommunitySignature finished(CommunitySignature signature, CommunitySignature twice) {
    signature[0] |= static_cast<std::uint64_t>((twice[0] | twice[1]) != 0);
    return signature;
  }

 private:
  std::array<CommunitySignature, 128> bitOf_;
};

}  // namespace varnok
