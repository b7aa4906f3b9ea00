#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace varnok {

// Allocates large blocks on 2 MiB-aligned memory and asks the kernel for
// transparent huge pages there. The decoder's per-edge tables are read in
// random order; with 4 KiB pages nearly every such read on a large network
// also misses the TLB. Smaller blocks come from the heap, aligned as the
// element type asks (a cache line, for some).
void* allocateLarge(std::size_t bytes, std::size_t alignment = alignof(std::max_align_t));
void freeLarge(void* block, std::size_t bytes, std::size_t alignment = alignof(std::max_align_t)) noexcept;

template <typename T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) {}

  T* allocate(std::size_t count) { return static_cast<T*>(allocateLarge(count * sizeof(T), alignof(T))); }
  void deallocate(T* block, std::size_t count) noexcept { freeLarge(block, count * sizeof(T), alignof(T)); }

  template <typename U>
  bool operator==(const HugePageAllocator<U>&) const {
    return true;
  }
};

// A vector for tables that grow with the network.
template <typename T>
using LargeVector = std::vector<T, HugePageAllocator<T>>;

// The bytes of a table's elements, the reserved room beyond them left out.
template <typename Table>
std::size_t writtenBytes(const Table& table) {
  return table.size() * sizeof(typename Table::value_type);
}

}  // namespace varnok
