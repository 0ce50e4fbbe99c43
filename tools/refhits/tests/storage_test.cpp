/*
 * Compares values read from packed file bytes with the same values held in vectors, so that a
 * caller may use either kind of storage. The mapped cases are built from a byte vector through
 * FileMapping::from_bytes, then read through a range given by its start and end offsets. Reads
 * outside a range must throw base::Error, while an unsupported element width ends the process.
 */
#include "orvan/refhits/storage.hpp"

#include <gtest/gtest.h>

#include "orvan/base/error.hpp"

namespace orvan::refhits {
namespace {

std::shared_ptr<const FileMapping> bytes_of(std::initializer_list<unsigned> bs) {
  std::vector<std::byte> v;
  for (unsigned b : bs) v.push_back(std::byte(b));
  return FileMapping::from_bytes(v);
}

TEST(Storage, MappedReadsLittleEndianUnalignedWidths) {
  auto m = bytes_of({0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF});
  // The range is bytes 1 up to but not including 9, and the index counts elements of the requested
  // width: get(3, 2) starts at 1 + 3 * 2 = 7 and reads 07 08.
  MappedInts r{m, 1, 9};
  EXPECT_EQ(r.get(0, 2), 0x0201u);
  EXPECT_EQ(r.get(3, 2), 0x0807u);
  EXPECT_EQ(r.get(1, 4), 0x08070605u);
  EXPECT_EQ(r.get(0, 8), 0x0807060504030201ull);
  EXPECT_THROW(r.get(4, 2), base::Error);
  EXPECT_THROW(r.get(1, 8), base::Error);
  // The end lies past the ten-byte mapping, so even element 0, whose bytes 4 and 5 exist, must be
  // refused.
  MappedInts bad{m, 4, 20};
  EXPECT_THROW(bad.get(0, 2), base::Error);
}

TEST(Storage, ValueListsAgreeAcrossKinds) {
  // Lists [2: 7 9] and [0] and [1: 65000].
  std::vector<std::uint16_t> v16{2, 7, 9, 0, 1, 65000};
  std::vector<std::uint32_t> v32(v16.begin(), v16.end());
  std::vector<std::byte> raw{std::byte(0x55)};  // odd offset: unaligned 2-byte elements
  for (auto x : v16) {
    // Low byte first: 65000 is 0xFDE8 and goes in as E8 FD.
    raw.push_back(std::byte(x & 0xFF));
    raw.push_back(std::byte(x >> 8));
  }
  auto m = FileMapping::from_bytes(raw);
  const ValueStorage kinds[] = {ValueStorage::of_u16(v16), ValueStorage::of_u32(v32),
                                ValueStorage::mapped({m, 1, raw.size()}, 2)};
  for (const auto& s : kinds) {
    EXPECT_EQ(s.size(), 6u);
    EXPECT_EQ(value_list_to_vec(s.tail_from(0)), (std::vector<std::uint32_t>{7, 9}));
    EXPECT_TRUE(value_list_to_vec(s.tail_from(3)).empty());
    EXPECT_EQ(value_list_to_vec(s.tail_from(4)), (std::vector<std::uint32_t>{65000}));
    // Starting exactly at the end gives an empty tail; one further throws.
    EXPECT_EQ(s.tail_from(6).size(), 0u);
    EXPECT_THROW(s.tail_from(7), base::Error);
    // A list whose count runs past the array's end is refused, never read.
    EXPECT_THROW(value_list_to_vec(s.tail_from(5)), base::Error);
  }
}

TEST(Storage, WideArraysAgreeAcrossKinds) {
  std::vector<std::uint32_t> a32{1, 0xFFFFFFFFu, 3};
  std::vector<std::byte> raw;
  for (auto x : a32)
    for (int i = 0; i < 4; ++i) raw.push_back(std::byte((x >> (8 * i)) & 0xFF));
  auto m = FileMapping::from_bytes(raw);
  const IntArray kinds[] = {IntArray::of_u32(a32), IntArray::of_u64({1, 0xFFFFFFFFu, 3}),
                            IntArray::mapped({m, 0, raw.size()}, 4)};
  for (const auto& a : kinds) {
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a.get(1), 0xFFFFFFFFull);  // widened without sign extension
    EXPECT_EQ(a.get(2), 3u);
    EXPECT_THROW(a.get(3), base::Error);
  }
  IntArray absent;
  EXPECT_FALSE(absent.present());
  EXPECT_THROW(absent.get(0), base::Error);
}

TEST(StorageDeathTest, UnknownWidthStops) {
  auto m = bytes_of({1, 2, 3});
  EXPECT_DEATH(MappedInts({m, 0, 3}).get(0, 3), "entered unreachable code: integer width");
}

}  // namespace
}  // namespace orvan::refhits
