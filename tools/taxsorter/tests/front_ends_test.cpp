/*
 * Checks that the ways of looking up minimizers in a hash table file agree with CompactHashTable,
 * the plain reader, and that they refuse bad files and small budgets with exact messages. Table
 * writes a real file from a fixed seed, and the tests load it through CheckedMmap, BoundedHash and
 * ParallelHash, the last two reading it through a cache of blocks. QueryCache wraps one of these
 * and remembers whole answers. Budgets are tested at the byte where they start to fail, so a
 * change in the size of the bookkeeping shows up here. Several tests rewrite or shorten the file
 * while a reader is open, so the order of their steps matters.
 */
#include "orvan/taxsorter/front_ends.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include "orvan/taxsorter/db_writer.hpp"
#include "orvan/taxsorter/query_cache.hpp"
#include "temp_dir.hpp"

namespace orvan::taxsorter {
namespace {

using testing::TempDir;

// A header of four words, then `cells` zero cells.
std::vector<std::uint8_t> raw(std::uint64_t capacity, std::uint64_t size, std::uint64_t key_bits,
                              std::uint64_t value_bits, std::size_t total_bytes) {
  // The length is given apart from the capacity, so a case can be shorter than its header claims.
  // The inner loop below stops at total_bytes, which lets even the header be cut, as with 31
  // bytes.
  std::vector<std::uint8_t> out(total_bytes, 0);
  const std::uint64_t words[] = {capacity, size, key_bits, value_bits};
  for (std::size_t w = 0; w < 4; ++w)
    for (std::size_t i = 0; i < 8 && w * 8 + i < total_bytes; ++i)
      out[w * 8 + i] = static_cast<std::uint8_t>(words[w] >> (8 * i));
  return out;
}

// Gives the text of the HashError that f throws, or an empty string when f returns normally, which
// matches none of the messages wanted here. Another type of exception passes through and fails the
// test.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const HashError& e) {
    return e.what();
  }
  return "";
}

// A real table of 2000 minimizers and its plain map.
struct Table {
  // Declared before path because path is built from it; members are initialized in this order.
  TempDir dir{"front"};
  std::string path = dir.file("hash.tsd");
  std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
  // Values run from 1 to 1000 and are never 0, since a lookup answers 0 for a minimizer that is
  // not stored. With 2000 entries in 3001 cells, about a third of the cells stay empty.
  Table() {
    std::mt19937_64 rng(3);
    for (int i = 0; i < 2000; ++i) entries.emplace_back(rng(), static_cast<std::uint32_t>(1 + rng() % 1000));
    dbwriter::write_file(path, dbwriter::encode_hash(entries, 3001, 12));
  }
  // Every stored minimizer and as many absent ones, against the plain map's answers.
  void same_answers(const HashLookup& t) const {
    // Loaded from path at each call, so the file must still be whole when this runs.
    const CompactHashTable plain = CompactHashTable::load(path);
    // A seed other than the constructor's 3, so the second loop does not replay the stored
    // minimizers.
    std::mt19937_64 rng(4);
    for (const auto& [m, _] : entries) ASSERT_EQ(t.lookup(m), plain.lookup(m));
    for (int i = 0; i < 2000; ++i) {
      const auto m = rng();
      ASSERT_EQ(t.lookup(m), plain.lookup(m));
    }
  }
};

TEST(CheckedMmap, RefusesWhatThePlainMapWouldTake) {
  TempDir dir("checked");
  const std::string path = dir.file("hash.tsd");
  const std::string widths = "Invalid hash file format: invalid capacity, occupancy or key/value bit widths";
  // The first four break one header rule each: no capacity, 3 entries in 2 cells, no value bits,
  // no key bits. Two cells need 32 + 2 * 4 = 40 bytes, so 39 is one short. 0x3ffffffffffffff8
  // cells take 2^64 - 32 bytes, and adding the header wraps past 64 bits. 0x2000000000000000 cells
  // take 2^63 bytes, which fits 64 unsigned bits but not a signed offset.
  const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
      {raw(0, 0, 16, 16, 32), widths},
      {raw(2, 3, 16, 16, 40), widths},
      {raw(2, 0, 32, 0, 40), widths},
      {raw(2, 0, 0, 32, 40), widths},
      {raw(2, 0, 16, 16, 31), "Invalid hash file format: hash header shorter than 32 bytes"},
      {raw(2, 0, 16, 16, 39), "Invalid hash file format: truncated hash table"},
      {raw(0x3ffffffffffffff8ULL, 0, 16, 16, 40), "Invalid hash file format: hash table size overflow"},
      {raw(0x2000000000000000ULL, 0, 16, 16, 40),
       "Invalid hash file format: hash table exceeds maximum safe address offset"},
  };
  for (const auto& [bytes, want] : cases) {
    dbwriter::write_file(path, bytes);
    EXPECT_EQ(message_of([&] { CheckedMmap::load(path); }), want);
  }
  EXPECT_EQ(message_of([&] { CheckedMmap::load(dir.file("absent")); }), "I/O error: No such file or directory");
  Table t;
  const auto checked = CheckedMmap::load(t.path);
  t.same_answers(*checked);
  EXPECT_EQ(checked->experiment_stats(), "mmap_checked=1");
}

TEST(ReadGuard, AWriterHoldingTheLockMakesItFail) {
  Table t;
  const int writer = ::open(t.path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // flock locks belong to the open file description, so this one conflicts with the guard's even
  // within one process.
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  EXPECT_THROW(ReadGuard g(t.path), std::system_error);
  ::close(writer);
  // Taken only after the close above has released the writer's lock; otherwise this would throw
  // too.
  ReadGuard held(t.path);
  // While held, a cooperating writer cannot take the file.
  const int again = ::open(t.path.c_str(), O_RDWR | O_CLOEXEC);
  // LOCK_NB makes the refusal immediate; without it the test would wait forever for a lock that it
  // holds itself.
  EXPECT_NE(::flock(again, LOCK_EX | LOCK_NB), 0);
  ::close(again);
}

// Bytes past the last cell are not the table's: every way of reading the file answers as it does
// without them, however many there are.
TEST(HashFrontEnds, EveryOneReadsAFileWithBytesPastItsLastCellAsWithout) {
  Table t;
  const std::vector<std::uint8_t> whole = dbwriter::encode_hash(t.entries, 3001, 12);
  // Loaders rather than loaded tables: each call opens the file as it stands at that moment, so
  // one list serves for every length tried below.
  const std::pair<const char*, std::function<std::unique_ptr<HashLookup>()>> front_ends[] = {
      {"plain", [&] { return std::make_unique<CompactHashTable>(CompactHashTable::load(t.path)); }},
      {"checked", [&] { return std::unique_ptr<HashLookup>(CheckedMmap::load(t.path)); }},
      {"bounded", [&] { return std::unique_ptr<HashLookup>(BoundedHash::load(t.path, 1 << 20, 4096)); }},
      {"parallel",
       [&] {
         return std::unique_ptr<HashLookup>(QueryCache::over(ParallelHash::load(t.path, 1 << 20, 4096, 2), 1 << 20));
       }},
  };
  // The answers of the table alone, for its keys and for others.
  std::vector<std::uint64_t> asked;
  for (const auto& [m, _] : t.entries) asked.push_back(m);
  std::mt19937_64 rng(5);
  for (int i = 0; i < 2000; ++i) asked.push_back(rng());
  auto answers = [&](const HashLookup& table) {
    std::vector<std::uint32_t> out;
    for (const std::uint64_t m : asked) out.push_back(table.lookup(m));
    return out;
  };
  dbwriter::write_file(t.path, whole);
  const std::vector<std::uint32_t> alone = answers(CompactHashTable::load(t.path));
  // Guards against an empty comparison: if every answer were 0, readers that find nothing would
  // pass.
  ASSERT_NE(std::count(alone.begin(), alone.end(), 0u), static_cast<std::ptrdiff_t>(alone.size()));
  // Less than a cell, exactly one cell, and as much as one block of the block readers.
  for (const std::size_t extra : {std::size_t{1}, std::size_t{4}, std::size_t{4096}}) {
    std::vector<std::uint8_t> longer = whole;
    // The filler is not zero, so a reader that took it for cells would not see zero cells.
    longer.resize(whole.size() + extra, 0xA5);
    dbwriter::write_file(t.path, longer);
    for (const auto& [name, load] : front_ends) {
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(extra) + " bytes past");
      EXPECT_EQ(answers(*load()), alone);
    }
  }
}

TEST(BoundedHash, BudgetsBlocksAndCounters) {
  Table t;
  // The budgets of the first two are ample, so only the block size can be refused. The third is
  // 159 bytes, one less than the 160 accepted below.
  const std::pair<std::function<void()>, std::string> refusals[] = {
      {[&] { BoundedHash::load(t.path, 1 << 20, 6); },
       "Invalid hash file format: cache block size must be a positive multiple of four"},
      {[&] { BoundedHash::load(t.path, 1 << 20, 0); },
       "Invalid hash file format: cache block size must be a positive multiple of four"},
      {[&] { BoundedHash::load(t.path, 80 + 64 + 15, 64); },
       "Invalid hash file format: cache budget cannot hold one block and metadata"},
      {[&] { BoundedHash::load(t.dir.file("absent"), 1 << 20, 64); }, "I/O error: No such file or directory"},
  };
  for (const auto& [f, want] : refusals) EXPECT_EQ(message_of(f), want);
  // Exactly one slot: 80 bytes fixed, plus a block of 64 and 16 bytes of its metadata.
  const auto one = BoundedHash::load(t.path, 80 + 64 + 16, 64);
  EXPECT_EQ(one->slots(), 1u);
  EXPECT_EQ(one->accounted_bytes(), 160u);

  // Capacity 3001 cells: 12004 bytes, so blocks of 64 leave a short last block.
  const auto b = BoundedHash::load(t.path, 80 + 10 * 80, 64);
  // Ten slots hold 640 of the 12004 bytes, so blocks must be replaced along the way. The last
  // block has 12004 - 187 * 64 = 36 bytes.
  t.same_answers(*b);
  const auto c = b->counts();
  EXPECT_GT(c.hits, 0u);
  EXPECT_GT(c.misses, 0u);
  // The counts were taken after the last lookup, so both views must agree. The accounted bytes are
  // 80 + 10 * (64 + 16) = 880.
  EXPECT_EQ(b->experiment_stats(),
            "block_hits=" + std::to_string(c.hits) + " block_misses=" + std::to_string(c.misses) +
                " block_bytes_read=" + std::to_string(c.bytes_read) + " block_accounted_bytes=880 block_slots=10");

  // A fresh reader: two lookups that start in the same block cost one miss and one hit.
  const auto fresh = BoundedHash::load(t.path, 1 << 20, 12004 + 4);
  // A block of 12008 bytes is larger than all the cells together, so both lookups fall in block 0
  // wherever their minimizers hash.
  fresh->lookup(t.entries[0].first);
  fresh->lookup(t.entries[1].first);
  EXPECT_EQ(fresh->counts().misses, 1u);
  // Counts the bytes really read, not the block size of 12008.
  EXPECT_EQ(fresh->counts().bytes_read, 12004u);
}

TEST(BoundedHash, ATableCutShortAfterLoadingFailsTheLookup) {
  Table t;
  const auto b = BoundedHash::load(t.path, 1 << 20, 4096);
  // Keeps only the 32 bytes of header, so the next block read finds no cells.
  std::filesystem::resize_file(t.path, 32);
  EXPECT_EQ(message_of([&] { b->lookup(t.entries[0].first); }), "I/O error: hash table read incomplete");
  // A miss is counted only once its block has been read, so the failed read leaves no trace here.
  EXPECT_EQ(b->counts().misses, 0u);
  // The slot stayed empty: once the file is whole again the block is read afresh.
  dbwriter::write_file(t.path, dbwriter::encode_hash(t.entries, 3001, 12));
  EXPECT_EQ(b->lookup(t.entries[0].first), t.entries[0].second);
}

TEST(ParallelHash, ReadersAndBudgets) {
  Table t;
  // 0 and 5 lie just outside the accepted range of one to four readers.
  EXPECT_EQ(message_of([&] { ParallelHash::load(t.path, 1 << 20, 64, 0); }),
            "Invalid hash file format: parallel cache needs between one and four readers");
  EXPECT_EQ(message_of([&] { ParallelHash::load(t.path, 1 << 20, 64, 5); }),
            "Invalid hash file format: parallel cache needs between one and four readers");
  EXPECT_EQ(message_of([&] { ParallelHash::load(t.path, 599, 4, 4); }),
            "Invalid hash file format: parallel cache budget cannot hold its headers");
  // 852 bytes: past the 600 for the headers, but one byte per reader short of four blocks of 64.
  EXPECT_EQ(message_of([&] { ParallelHash::load(t.path, 600 + 4 * 63, 64, 4); }),
            "Invalid hash file format: parallel cache budget cannot hold a block per reader");
  const auto p = QueryCache::over(ParallelHash::load(t.path, 1 << 16, 256, 4), 1 << 16);
  t.same_answers(*p);
  const std::string stats = *p->experiment_stats();
  // The statistics come through the QueryCache from the reader beneath it. No read may still be
  // active once the lookups have returned.
  EXPECT_NE(stats.find(" io_readers=4 io_active=0 "), std::string::npos) << stats;
  EXPECT_NE(stats.find(" io_errors=0 "), std::string::npos) << stats;
}

TEST(QueryCache, BudgetsHitsAndErrors) {
  Table t;
  EXPECT_EQ(message_of([&] { QueryCache::over(BoundedHash::load(t.path, 1 << 16, 64), 4247); }),
            "Invalid hash file format: query cache budget cannot hold one entry per shard");
  const auto least = QueryCache::over(BoundedHash::load(t.path, 1 << 16, 64), 4248);
  EXPECT_EQ(least->slots(), 64u);
  EXPECT_EQ(least->accounted_bytes(), 4248u);
  // The least budget depends on the front end beneath: 4248 over BoundedHash, but 4160 is enough
  // over ParallelHash.
  EXPECT_EQ(message_of([&] { QueryCache::over(ParallelHash::load(t.path, 1 << 16, 64, 1), 4159); }),
            "Invalid hash file format: query cache budget cannot hold one entry per shard");
  EXPECT_NO_THROW(QueryCache::over(ParallelHash::load(t.path, 1 << 16, 64, 1), 4160));
  EXPECT_EQ(message_of([&] { QueryCache::over(CheckedMmap::load(t.path), 4223); }),
            "Invalid hash file format: query cache budget cannot hold one entry per shard");
  const auto big = QueryCache::over(CheckedMmap::load(t.path), 234881024);
  // Slots are shared out evenly over 64 shards. The total fits 3200 + 16 * 14679808 = 234880128
  // bytes; the 896 left over cannot give each shard another 16-byte entry, which would take 1024.
  EXPECT_EQ(big->slots(), 64u * 229372u);
  EXPECT_EQ(big->accounted_bytes(), 234880128u);

  // The same minimizer twice, and an absent one twice: the second answers come from the cache.
  const auto q = QueryCache::over(BoundedHash::load(t.path, 1 << 16, 64), 1 << 16);
  EXPECT_EQ(q->lookup(t.entries[5].first), t.entries[5].second);
  EXPECT_EQ(q->lookup(t.entries[5].first), t.entries[5].second);
  // An absent minimizer's 0 is cached like any other answer, so the next line is a hit.
  EXPECT_EQ(q->lookup(12345), 0u);
  EXPECT_EQ(q->lookup(12345), 0u);
  const std::string stats = *q->experiment_stats();
  // Searching backwards from position 0 can only match at the start, so this tests a prefix.
  EXPECT_EQ(stats.rfind("query_hits=2 query_misses=2 query_errors=0 query_accounted_bytes=", 0), 0u) << stats;
  EXPECT_NE(stats.find(" block_hits="), std::string::npos);

  // A failing front end: one miss and one error, nothing cached.
  std::filesystem::resize_file(t.path, 32);
  // 777 has not been asked before; a minimizer already cached would be answered without touching
  // the shortened file.
  EXPECT_EQ(message_of([&] { q->lookup(777); }), "I/O error: hash table read incomplete");
  EXPECT_EQ(message_of([&] { q->lookup(777); }), "I/O error: hash table read incomplete");
  // Both failed calls count as misses, taking them from 2 to 4. Had the first failure been cached,
  // the second would have been a hit.
  EXPECT_EQ(q->experiment_stats()->rfind("query_hits=2 query_misses=4 query_errors=2 ", 0), 0u);
}

}  // namespace
}  // namespace orvan::taxsorter
