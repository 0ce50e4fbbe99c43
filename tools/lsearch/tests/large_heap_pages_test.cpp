// The search programs' heap: once a program linking the setting runs, the allocator serves it
// with large pages and whole segments (set before the allocator starts, see large_heap_pages.cpp).
#include <gtest/gtest.h>

#include <cstdlib>

#if defined(ORVAN_LSEARCH_HEAP_PAGES)
#include <mimalloc.h>
#endif

namespace {

TEST(LargeHeapPages, AllocatorRunsWithLargePagesAndWholeSegments) {
#if defined(ORVAN_LSEARCH_HEAP_PAGES)
  if (std::getenv("MIMALLOC_LARGE_OS_PAGES") != nullptr || std::getenv("MIMALLOC_EAGER_COMMIT_DELAY") != nullptr)
    GTEST_SKIP() << "the allocator's settings come from the environment";
  EXPECT_TRUE(mi_option_is_enabled(mi_option_large_os_pages));
  EXPECT_EQ(mi_option_get(mi_option_eager_commit_delay), 0);
  // The C library's entry points reach the allocator too, not only its own.
  void* p = std::malloc(1 << 20);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(mi_is_in_heap_region(p));
  std::free(p);
#else
  GTEST_SKIP() << "built without the general-purpose allocator (sanitizer builds keep their own)";
#endif
}

}  // namespace
