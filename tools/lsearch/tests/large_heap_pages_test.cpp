// The search programs' heap: once a program linking the setting runs, the allocator serves it
// with large pages and whole segments (set before the allocator starts, see large_heap_pages.cpp).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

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

// Memory that is not there is std::bad_alloc, which a program reports: the allocator's own entries
// ended the process by an abort, with nothing said.
TEST(LargeHeapPages, MemoryThatIsNotThereIsBadAlloc) {
#if !defined(ORVAN_LSEARCH_HEAP_PAGES)
  GTEST_SKIP() << "built without the general-purpose allocator (sanitizer builds keep their own)";
#endif
  volatile std::size_t huge = std::size_t{1} << 62;
  EXPECT_THROW(::operator delete(::operator new(huge)), std::bad_alloc);
  EXPECT_THROW(delete[] new char[huge], std::bad_alloc);
  EXPECT_THROW(::operator delete (::operator new (huge, std::align_val_t{64}), std::align_val_t{64}), std::bad_alloc);
  // What is there is served as before.
  void* p = ::operator new (std::size_t{1} << 20, std::align_val_t{4096});
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 4096, 0u);
  ::operator delete (p, std::align_val_t{4096});
}

}  // namespace
