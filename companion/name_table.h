#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::tools {

// Gives each distinct name a number, in order of first appearance, and keeps
// a copy of each name, so the text a name came from may go (inputs are read
// a block at a time). Expected constant time per lookup: open addressing
// over a compact copy of the names, so that a lookup touches two cache lines
// however large and scattered the input is.
class NameTable {
 public:
  NameTable();
  // The number of `name`, a new one (the current size) if it is new.
  int intern(std::string_view name) { return intern(name, hashOf(name)); }
  // The same with the name's hash known; callers that look up many names
  // hash ahead and prefetch() so that the table's cache misses overlap.
  int intern(std::string_view name, std::uint64_t hash);
  static std::uint64_t hashOf(std::string_view name);
  void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }
  // The number of `name`, or -1 if it has none.
  int find(std::string_view name) const;
  int size() const { return static_cast<int>(hashes_.size()); }
  // Valid until the next intern() of a new name.
  std::string_view name(int number) const {
    return {records_.data() + starts_[number] + sizeof(std::int32_t), lengthOf(number)};
  }

 private:
  struct Slot {
    std::uint32_t tag = 0;          // high half of the name's hash
    std::uint32_t length = 0;       // of the name
    std::uint64_t record = kEmpty;  // where its record starts in records_
  };
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  std::size_t slotOf(std::string_view name, std::uint64_t hash) const;
  void grow();

  std::size_t lengthOf(int number) const {
    const std::size_t end = number + 1 < size() ? starts_[number + 1] : records_.size();
    return end - starts_[number] - sizeof(std::int32_t);
  }

  std::vector<std::uint64_t> starts_;  // by number: where its record starts
  std::vector<std::uint64_t> hashes_;  // by number, for rehashing
  std::vector<Slot> slots_;
  // Per name: its number (4 bytes), then its bytes.
  std::string records_;
};

}  // namespace varnok::tools
