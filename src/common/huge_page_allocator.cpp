#include "common/huge_page_allocator.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace varnok {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

void* allocateLarge(std::size_t bytes, std::size_t alignment) {
  if (bytes < kHugePage) {
    if (alignment > alignof(std::max_align_t)) return ::operator new (bytes, std::align_val_t{alignment});
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  // Aligned operator new exists on every system, unlike aligned_alloc.
  void* block = ::operator new (rounded, std::align_val_t{kHugePage});
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  madvise(block, rounded, MADV_HUGEPAGE);  // a hint: failing it changes nothing
#endif
  return block;
}

void freeLarge(void* block, std::size_t bytes, std::size_t alignment) noexcept {
  if (bytes < kHugePage) {
    if (alignment > alignof(std::max_align_t)) {
      ::operator delete (block, std::align_val_t{alignment});
      return;
    }
    std::free(block);
  } else {
    ::operator delete (block, std::align_val_t{kHugePage});
  }
}

}  // namespace varnok
