// System figures and the memory helpers.
#include "orvan/protscan/system.hpp"

#include <gtest/gtest.h>

namespace orvan::protscan {
namespace {

TEST(SystemFigures, ReadTheirFieldsAndFallBack) {
  const std::string status =
      "Name:\tx\r\nVmPeak:\t  900 kB\nVmRSS:\t  +12 kB\nBad:\tx12 kB\nHuge:\t99999999999999999999 kB\n";
  EXPECT_EQ(system::kilobytes_field(status, "VmRSS:"), 12u * 1024);
  EXPECT_EQ(system::kilobytes_field(status, "VmPeak:"), 900u * 1024);
  EXPECT_EQ(system::kilobytes_field(status, "Bad:"), 0u);
  EXPECT_EQ(system::kilobytes_field(status, "Huge:"), 0u);
  EXPECT_EQ(system::kilobytes_field(status, "Missing:"), 0u);
  EXPECT_EQ(system::size_with_suffix(" 8192K\n"), 8388608u);
  EXPECT_EQ(system::size_with_suffix("2M"), 2u * 1024 * 1024);
  EXPECT_FALSE(system::size_with_suffix("x").has_value());
  EXPECT_GT(system::current_rss(), 0u);
  EXPECT_GE(system::peak_rss(), system::current_rss());
  EXPECT_GT(system::total_ram(), 0u);
  EXPECT_GT(system::l3_cache_size(), 0u);
  EXPECT_GE(system::hardware_concurrency(), 1u);
  SimpleThreadPool pool(2);
  EXPECT_EQ(pool.pool().threads(), 2);
}

TEST(MemoryHelpers, MonotonicBufferAndAlignedAllocation) {
  auto b = MonotonicBuffer::with_capacity(4);
  std::uint8_t* base = b.allocate(5, 1);
  EXPECT_EQ(b.cursor(), 5u);
  std::uint8_t* second = b.allocate(3, 8);
  base = second - 8;
  EXPECT_EQ(second - base, 8);
  EXPECT_EQ(b.cursor(), 11u);
  EXPECT_EQ(b.allocate(0, 1), b.allocate(0, 1));
  for (std::size_t i = 0; i < b.size(); ++i) EXPECT_EQ(base[i], 0);

  void* p = memory::aligned_alloc(100, 64);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
  memory::aligned_dealloc(p, 100, 64);
  void* none = memory::aligned_alloc(0, 16);
  EXPECT_NE(none, nullptr);
  memory::aligned_dealloc(none, 0, 16);
  EXPECT_DEATH(memory::aligned_alloc(8, 3), "invalid layout");
}

}  // namespace
}  // namespace orvan::protscan
