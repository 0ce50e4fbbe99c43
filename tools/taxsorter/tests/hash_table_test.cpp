/*
 * Writes table files byte by byte, loads them back and checks which headers are refused, how a
 * lookup probes and what a mapped file holds. Hand-made files come from `header` and `set_cell`,
 * so the layout they encode is the contract the loader is held to; the last test takes its file
 * from `dbwriter::encode_hash` instead. `load_bytes` sends the images through a real file in the
 * test's own `TempDir`, so loading always goes by a path. A lookup result of 0 means absent
 * throughout, which is why every stored value here is nonzero.
 */
#include "orvan/taxsorter/hash_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <system_error>
#include <unordered_map>

#include "orvan/taxsorter/db_writer.hpp"
#include "orvan/taxsorter/mapped_file.hpp"
#include "temp_dir.hpp"

namespace orvan::taxsorter {
namespace {

using testing::TempDir;

// Lays out four 64-bit words, lowest byte first: capacity, the occupied count (left 0), key bits,
// value bits. `total_bytes` may cut the header short: with 31 the bound in the inner loop drops
// the last byte of the fourth word instead of writing past the end. Bytes after the header stay 0.
std::vector<std::uint8_t> header(std::uint64_t capacity, std::uint64_t key_bits, std::uint64_t value_bits,
                                 std::size_t total_bytes) {
  std::vector<std::uint8_t> out(total_bytes, 0);
  const std::uint64_t words[] = {capacity, 0, key_bits, value_bits};
  for (std::size_t w = 0; w < 4; ++w)
    for (int i = 0; i < 8 && w * 8 + i < total_bytes; ++i)
      out[w * 8 + i] = static_cast<std::uint8_t>(words[w] >> (8 * i));
  return out;
}

// Cell `index` sits at byte 32 + 4 * index, lowest byte first, so cell 2 takes bytes 40 to 43.
// There is no bounds check: the file must already have been sized for its capacity.
void set_cell(std::vector<std::uint8_t>& file, std::uint64_t index, std::uint32_t cell) {
  for (int i = 0; i < 4; ++i) file[32 + 4 * index + i] = static_cast<std::uint8_t>(cell >> (8 * i));
}

// Each call writes the same hash.tsd again, so the tests finish querying one table before they
// load the next.
CompactHashTable load_bytes(const TempDir& dir, const std::vector<std::uint8_t>& bytes) {
  dbwriter::write_file(dir.file("hash.tsd"), bytes);
  return CompactHashTable::load(dir.file("hash.tsd"));
}

TEST(HashTable, Fmix64KnownValues) {
  EXPECT_EQ(fmix64(0), 0u);
  // Reference values of MurmurHash3's finalizer.
  EXPECT_EQ(fmix64(1), 0xb456bcfc34c2cb2cULL);
}

TEST(HashTable, RefusedHeaders) {
  TempDir dir("hash_hdr");
  // Each header passes the checks before the one it is meant to fail: 32 + 0 gives the right sum
  // and so reaches the nonzero check. Two cases guard against 64-bit wrap-around. Key bits of 2^64
  // - 16 plus 48 would wrap to exactly 32, and a capacity of 2^63 - 1 needs 2^65 + 28 bytes, which
  // would wrap to 28 and seem to fit a 32-byte file.
  const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
      {header(0, 16, 16, 31), "Invalid hash file format: file too small : 31 bytes (need >= 32 for header)"},
      {header(0, 0, 0, 32), "Invalid hash file format: key_bits (0) + value_bits (0) != 32"},
      {header(0, 32, 0, 32), "Invalid hash file format: key_bits and value_bits must be nonzero"},
      {header(0, ~std::uint64_t(15), 48, 32),
       "Invalid hash file format: key_bits (18446744073709551600) + value_bits (48) != 32"},
      {header(10, 16, 16, 71), "Invalid hash file format: file truncated : have 71 bytes, need 72 (capacity=10)"},
      {header(~std::uint64_t(0) / 2, 16, 16, 32),
       "Invalid hash file format: file truncated : have 32 bytes, need 36893488147419103260 "
       "(capacity=9223372036854775807)"},
  };
  for (const auto& [bytes, want] : cases) {
    try {
      load_bytes(dir, bytes);
      ADD_FAILURE() << want;
    } catch (const HashError& e) {
      EXPECT_EQ(e.kind(), HashError::Kind::InvalidFormat);
      EXPECT_EQ(std::string(e.what()), want);
    }
  }
  try {
    CompactHashTable::load(dir.file("absent.tsd"));
    ADD_FAILURE();
  } catch (const HashError& e) {
    EXPECT_EQ(e.kind(), HashError::Kind::Io);
    EXPECT_EQ(std::string(e.what()).rfind("I/O error: ", 0), 0u);
  }
}

// The table mapped for lookups: every byte in place, on a 2 MiB boundary from 2 MiB up (where the
// map is placed by hand and the range around it given back, a byte would be lost at the edges).
TEST(HashTable, MapForLookupsKeepsEveryByte) {
  TempDir dir("hash_map");
  constexpr std::size_t kLarge = std::size_t{2} << 20;
  std::mt19937 rng(11);
  // Sizes on both sides of the 2 MiB limit, and one whose last 5 bytes fall past a whole number of
  // large pages.
  for (const std::size_t size : {std::size_t{1}, std::size_t{33}, kLarge - 1, kLarge, kLarge + 1, 3 * kLarge + 5}) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    dbwriter::write_file(dir.file("blob"), bytes);
    MappedFile read = MappedFile::open(dir.file("blob"), MappedFile::Use::lookups);
    ASSERT_EQ(read.size(), size);
    if (size >= kLarge) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(read.bytes().data()) % kLarge, 0u) << size;
    }
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), read.bytes().begin())) << size;
    // After a move the source must report size 0 while the target still reads through to the last
    // byte.
    MappedFile moved = std::move(read);
    EXPECT_EQ(read.size(), 0u);
    EXPECT_EQ(moved.size(), size);
    EXPECT_EQ(moved.bytes().back(), bytes.back());
  }
  dbwriter::write_file(dir.file("empty"), {});
  EXPECT_EQ(MappedFile::open(dir.file("empty"), MappedFile::Use::lookups).size(), 0u);
  // A missing file and a directory both have to fail with an error that names the path.
  for (const std::string& path : {dir.file("absent"), dir.str()}) {
    try {
      MappedFile::open(path, MappedFile::Use::lookups);
      ADD_FAILURE() << path;
    } catch (const std::system_error& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

TEST(HashTable, EmptyAndExactSizes) {
  TempDir dir("hash_sizes");
  // With capacity 0 there is no cell to start from, and a start taken as hash % capacity would
  // divide by zero; the lookup must answer 0.
  const auto zero = load_bytes(dir, header(0, 16, 16, 32));
  EXPECT_EQ(zero.lookup(12345), 0u);
  EXPECT_FALSE(zero.experiment_stats().has_value());
  const auto ten = load_bytes(dir, header(10, 16, 16, 72));
  EXPECT_EQ(ten.capacity(), 10u);
  EXPECT_EQ(ten.lookup(12345), 0u);
  // Bytes past the last cell are not the table's, and the occupied count is not checked against
  // the capacity: all of these load.
  auto overfull = header(10, 16, 16, 72);
  // Byte 8 is the lowest byte of the occupied count, so this claims 11 entries in 10 cells.
  overfull[8] = 11;
  for (const auto& bytes : {header(10, 16, 16, 73), header(10, 16, 16, 4096), header(0, 16, 16, 36), overfull}) {
    const auto t = load_bytes(dir, bytes);
    // The capacities here are below 256, so the first byte alone holds the whole number.
    EXPECT_EQ(t.capacity(), bytes[0]);
    EXPECT_EQ(t.lookup(12345), 0u);
  }
}

TEST(HashTable, ProbingFindsPastOthersAndWraps) {
  TempDir dir("hash_probe");
  const std::uint64_t cap = 8, vb = 12;
  const std::uint64_t m = 0xabcdef0123ULL;
  const std::uint64_t h = fmix64(m);
  // A cell keeps the top 20 bits of the hash above 12 value bits: the shift by 44 leaves just
  // those 20.
  const std::uint32_t key = static_cast<std::uint32_t>(h >> (32 + vb));
  // Flipping the lowest key bit gives a key sure to differ from the wanted one.
  const std::uint32_t other = (key ^ 1u) << vb;
  const std::uint64_t start = h % cap;

  auto file = header(cap, 32 - vb, vb, 32 + 4 * cap);
  set_cell(file, start, other | 5);
  set_cell(file, (start + 1) % cap, other | 6);
  set_cell(file, (start + 2) % cap, (key << vb) | 77);
  EXPECT_EQ(load_bytes(dir, file).lookup(m), 77u);

  // Every cell taken by other keys: a full turn, then absent.
  for (std::uint64_t i = 0; i < cap; ++i) set_cell(file, i, other | 3);
  EXPECT_EQ(load_bytes(dir, file).lookup(m), 0u);

  // Stored at index 0 while the start is the last cell: found by wrapping.
  std::uint64_t w = 0;
  while (fmix64(w) % cap != cap - 1) ++w;
  const std::uint32_t wkey = static_cast<std::uint32_t>(fmix64(w) >> (32 + vb));
  auto wrap = header(cap, 32 - vb, vb, 32 + 4 * cap);
  // The start cell, 7, holds another key, so the probe has to step to (7 + 1) % 8 = 0.
  set_cell(wrap, cap - 1, ((wkey ^ 1u) << vb) | 9);
  set_cell(wrap, 0, (wkey << vb) | 41);
  EXPECT_EQ(load_bytes(dir, wrap).lookup(w), 41u);
}

TEST(HashTable, WriterAndReaderAgreeOnManyKeys) {
  TempDir dir("hash_many");
  std::mt19937_64 rng(7);
  // Serves only to turn away a key drawn twice, so that each key has one expected value.
  std::unordered_map<std::uint64_t, std::uint32_t> truth;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
  while (entries.size() < 3000) {
    const std::uint64_t m = rng();
    // Values run from 1 to 1000: never 0, which would read as absent, and within the 4095 that 12
    // bits can hold.
    const auto v = static_cast<std::uint32_t>(1 + rng() % 1000);
    if (truth.emplace(m, v).second) entries.emplace_back(m, v);
  }
  const auto t = load_bytes(dir, dbwriter::encode_hash(entries, 4001, 12));
  EXPECT_EQ(t.size(), 3000u);
  for (const auto& [m, v] : entries) EXPECT_EQ(t.lookup(m), v) << m;
  // Each cell compared matches a foreign key about once in 1048576, so 3000 lookups expect well
  // under one false hit.
  std::size_t false_hits = 0;
  for (int i = 0; i < 3000; ++i) false_hits += t.lookup(rng()) != 0;
  // 20-bit stored keys: a stray match is rare but possible.
  EXPECT_LT(false_hits, 10u);
}

}  // namespace
}  // namespace orvan::taxsorter
