#include "common/huge_page_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace varnok {
namespace {

struct alignas(64) CacheLine {
  int values[16];
};

// Small tables come from the heap and large ones from huge pages; both must
// start where the element type asks. Several small ones are alive at once,
// so that the heap cannot hand out aligned blocks by chance alone.
TEST(HugePageAllocator, HonoursTheAlignmentOfItsElements) {
  std::vector<LargeVector<CacheLine>> tables;
  for (const std::size_t count : {1, 2, 3, 5, 7, 11, 100, 40'000}) tables.emplace_back(count);
  for (const LargeVector<CacheLine>& table : tables) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.data()) % alignof(CacheLine), 0u) << table.size();
  }
}

}  // namespace
}  // namespace varnok
