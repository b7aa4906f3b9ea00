#include "name_table.h"

#include <cstring>
#include <functional>

namespace varnok::tools {

namespace {

std::uint32_t tagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

}  // namespace

NameTable::NameTable() : slots_(1024) {}

std::size_t NameTable::slotOf(std::string_view name, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t tag = tagOf(hash);
  std::size_t slot = hash & mask;
  while (slots_[slot].record != kEmpty) {
    const Slot& entry = slots_[slot];
    if (entry.tag == tag && entry.length == name.size() &&
        std::memcmp(records_.data() + entry.record + sizeof(std::int32_t), name.data(), name.size()) == 0)
      return slot;
    slot = (slot + 1) & mask;
  }
  return slot;
}

std::uint64_t NameTable::hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

int NameTable::intern(std::string_view name, std::uint64_t hash) {
  const std::size_t slot = slotOf(name, hash);
  if (slots_[slot].record != kEmpty) {
    std::int32_t number;
    std::memcpy(&number, records_.data() + slots_[slot].record, sizeof number);
    return number;
  }
  const std::int32_t number = size();
  slots_[slot] = {tagOf(hash), static_cast<std::uint32_t>(name.size()), records_.size()};
  records_.append(reinterpret_cast<const char*>(&number), sizeof number);
  records_.append(name);
  starts_.push_back(slots_[slot].record);
  hashes_.push_back(hash);
  if (2 * hashes_.size() > slots_.size()) grow();
  return number;
}

int NameTable::find(std::string_view name) const {
  const std::size_t slot = slotOf(name, hashOf(name));
  if (slots_[slot].record == kEmpty) return -1;
  std::int32_t number;
  std::memcpy(&number, records_.data() + slots_[slot].record, sizeof number);
  return number;
}

void NameTable::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& entry : old) {
    if (entry.record == kEmpty) continue;
    std::int32_t number;
    std::memcpy(&number, records_.data() + entry.record, sizeof number);
    std::size_t slot = hashes_[number] & mask;
    while (slots_[slot].record != kEmpty) slot = (slot + 1) & mask;
    slots_[slot] = entry;
  }
}

}  // namespace varnok::tools
