/*
 * Checks the .psdb database format by writing small databases with make_db and then either
 * comparing their raw bytes or reading them back with read_all_sequences. The layout is 96 bytes
 * of headers, the records, then an index of 16-byte entries, and several tests patch bytes at
 * fixed offsets in it, so a change of layout means changing those offsets too. Damaged files are
 * made by reading a good file, altering the copy and writing it out again. Reads that must fail
 * are expected to throw IoError, in some tests with its exact message.
 */
#include "orvan/protscan/psdb.hpp"

#include <cstring>
#include <random>

#include "test_files.hpp"

namespace orvan::protscan {
namespace {

using Bytes = std::vector<std::uint8_t>;
class PsdbTest : public testing::TempDir {};

// Copies the bytes because fields such as the index at 105 are not aligned for a direct 64-bit
// read. The caller must leave eight bytes from the offset on.
std::uint64_t u64_at(const Bytes& b, std::size_t at) {
  std::uint64_t v = 0;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}

TEST_F(PsdbTest, OneSequenceFileIsLaidOutByteForByte) {
  const auto header = make_db(path("one.psdb"), {{Letters{0, 1, 2}, "a b"}}, 178);
  EXPECT_EQ(header.seq_info_offset, 105u);
  EXPECT_EQ(header.letter_count, 3u);
  EXPECT_EQ(header.sequence_count, 1u);
  const Bytes file = read_bytes(path("one.psdb"));
  // 96 bytes of headers, 9 of record and two index entries of 16 make 137.
  ASSERT_EQ(file.size(), 137u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0x6D, 0x18, 0xEE, 0x15, 0xA4, 0xF8, 0x4A, 0x02}));
  EXPECT_EQ(file[8], 178);
  EXPECT_EQ(file[12], 3);
  // The second header's size does not count its own eight bytes: 40 + 8 + 48 is 96, where the
  // first record starts.
  EXPECT_EQ(u64_at(file, 40), 48u);
  EXPECT_EQ(Bytes(file.begin() + 96, file.begin() + 105), (Bytes{0xFF, 0, 1, 2, 0xFF, 'a', ' ', 'b', 0}));
  EXPECT_EQ(u64_at(file, 105), 96u);
  EXPECT_EQ(u64_at(file, 113), 3u);  // length then zero padding
  // A closing entry marks the end of the last record and has length 0, so one sequence needs two
  // entries.
  EXPECT_EQ(u64_at(file, 121), 105u);
  EXPECT_EQ(u64_at(file, 129), 0u);
  // The hash covers the letters and then the title, without the 0xFF marks or the closing zero.
  const murmur3_protscan::Hash128 want = murmur3_protscan::murmur3_cumulative({Bytes{0, 1, 2}, Bytes{'a', ' ', 'b'}});
  EXPECT_EQ(u64_at(file, 48), want[0]);
  EXPECT_EQ(u64_at(file, 56), want[1]);
}

TEST_F(PsdbTest, EmptyDatabase) {
  make_db(path("empty.psdb"), {}, 178);
  // Even without records the closing index entry is written: 96 + 16 is 112.
  EXPECT_EQ(read_bytes(path("empty.psdb")).size(), 112u);
  const auto [header, records] = read_all_sequences(path("empty.psdb"));
  EXPECT_EQ(header.seq_info_offset, 96u);
  EXPECT_TRUE(records.empty());
}

TEST_F(PsdbTest, RoundTripKeepsMaskMarksTitlesAndOrderAlsoThroughGzip) {
  const std::vector<SequenceRecord> records = {
      {Letters{11, static_cast<std::int8_t>(0x8B), 0, 25}, "sp|P1| first protein"},
      {Letters{}, "empty"},
      {Letters(20000, 7), "long \xc3\xa9 title"},
  };
  make_db(path("db.psdb"), records, 178);
  const auto [header, back] = read_all_sequences(path("db.psdb"));
  EXPECT_EQ(back, records);
  // The mask mark is the top bit: 0x8B is letter 11 with 0x80 added, which reads as -117 in a
  // signed byte.
  EXPECT_EQ(back[0].first[1], -117);
  EXPECT_EQ(header.letter_count, 20004u);
  write_bytes(path("db.psdb.gz"), gzip(read_bytes(path("db.psdb"))));
  EXPECT_EQ(read_all_sequences(path("db.psdb.gz")).second, records);
}

TEST_F(PsdbTest, HeaderCheck) {
  struct Case {
    std::uint64_t magic;
    std::uint32_t build, version;
    bool valid;
  };
  // The accepted limits are tried from both sides: builds from 74 up, versions 2 to 4, and the
  // exact magic.
  for (const Case c :
       {Case{kPsdbMagic, 73, 3, false}, Case{kPsdbMagic, 178, 1, false}, Case{kPsdbMagic, 178, 5, false},
        Case{kPsdbMagic, 74, 2, true}, Case{kPsdbMagic, 178, 4, true}, Case{kPsdbMagic + 1, 178, 3, false}}) {
    ReferenceHeader h;
    h.magic = c.magic;
    h.build = c.build;
    h.db_version = c.version;
    EXPECT_EQ(ReferenceHeader::is_valid_psdb(h), c.valid) << c.build << " " << c.version;
  }
  // Writing an old build number succeeds; the refusal comes on reading.
  make_db(path("old.psdb"), {}, 73);
  try {
    read_all_sequences(path("old.psdb"));
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.payload(),
              path("old.psdb") + ": Invalid .psdb magic/version: magic=0x24af8a415ee186d build=73 db_version=3");
  }
}

TEST_F(PsdbTest, WrongOpeningMarkIsNamed) {
  make_db(path("m.psdb"), {{Letters{1}, "t"}}, 178);
  Bytes file = read_bytes(path("m.psdb"));
  // Byte 96 is the 0xFF that opens the first record.
  file[96] = 0x3E;
  write_bytes(path("m.psdb"), file);
  try {
    read_all_sequences(path("m.psdb"));
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::Format);
    EXPECT_EQ(e.payload(), path("m.psdb") + ": Expected sentinel 0xFF, got 0x3e");
  }
}

TEST_F(PsdbTest, OrderChangesTheContentHash) {
  make_db(path("ab.psdb"), {{Letters{1}, "a"}, {Letters{2}, "b"}}, 178);
  make_db(path("ba.psdb"), {{Letters{2}, "b"}, {Letters{1}, "a"}}, 178);
  const Bytes ab = read_bytes(path("ab.psdb")), ba = read_bytes(path("ba.psdb"));
  EXPECT_NE(Bytes(ab.begin() + 48, ab.begin() + 64), Bytes(ba.begin() + 48, ba.begin() + 64));
}

TEST_F(PsdbTest, TitlesThatCannotBeStoredAreRefused) {
  // The explicit length 3 keeps the inner zero in the string. Stored, that zero would end the
  // title after "a".
  EXPECT_THROW(make_db(path("z.psdb"), {{Letters{1}, std::string("a\0b", 3)}}, 178), IoError);
  // As a byte, -1 is 0xFF, the mark that ends a sequence.
  EXPECT_THROW(make_db(path("f.psdb"), {{Letters{1, -1}, "a"}}, 178), IoError);
}

// The refusal of a database file, which must name it (a run reads other files besides it).
std::string refusal_of(const std::string& file) {
  // Another exception type is not caught here, so it fails the calling test instead of counting as
  // a refusal.
  try {
    read_all_sequences(file);
  } catch (const IoError& e) {
    const std::string what = e.what();
    return what.find(file) == std::string::npos ? "refused without its name: " + what : "refused";
  }
  return "read";
}

// A cut or damaged database must fail with IoError rather than return altered proteins.
TEST_F(PsdbTest, EveryTruncationAndEveryByteDamageIsAnIoError) {
  make_db(path("d.psdb"), {{Letters{0, 1, static_cast<std::int8_t>(0x85)}, "first"}, {Letters{4, 5}, "second"}}, 178);
  const Bytes good = read_bytes(path("d.psdb"));
  // Starts with an empty file and ends one byte short of the whole.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    write_bytes(path("t.psdb"), Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_EQ(refusal_of(path("t.psdb")), "refused") << "cut at " << cut;
  }
  std::mt19937 rng(42);
  const auto [head, records] = read_all_sequences(path("d.psdb"));
  for (std::size_t at = 0; at < good.size(); ++at) {
    if (at >= 8 && at < 12) continue;  // the build number: any value from 74 up names a valid build
    Bytes bad = good;
    // The mask lies between 1 and 255 and is never 0, so the byte really changes; the fixed seed
    // repeats the same damage in each run.
    bad[at] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    write_bytes(path("x.psdb"), bad);
    // The second header's size field (40..47) and reserved fields (64..95) are not read: any
    // value there gives the same proteins.
    if ((at >= 40 && at < 48) || (at >= 64 && at < 96)) {
      EXPECT_EQ(read_all_sequences(path("x.psdb")).second, records) << "damage at " << at;
      continue;
    }
    EXPECT_EQ(refusal_of(path("x.psdb")), "refused") << "damage at " << at;
  }
  // Bytes after the index are not read: the same proteins.
  for (const Bytes& tail : {Bytes{0}, Bytes(4096, 0), Bytes{0xFF, 'x', 0}}) {
    Bytes longer = good;
    longer.insert(longer.end(), tail.begin(), tail.end());
    write_bytes(path("l.psdb"), longer);
    EXPECT_EQ(read_all_sequences(path("l.psdb")).second, records) << tail.size();
  }
  EXPECT_EQ(refusal_of(path("none.psdb")), "refused");
}

TEST_F(PsdbTest, HugeCountInADamagedHeaderDoesNotReserveMemory) {
  make_db(path("h.psdb"), {{Letters{1}, "a"}}, 178);
  Bytes file = read_bytes(path("h.psdb"));
  // The count at byte 16 becomes 2^63 - 1. Reserving room for that many records would end in an
  // allocation or length error, not the IoError expected below.
  const std::uint64_t huge = ~0ULL >> 1;
  std::memcpy(file.data() + 16, &huge, 8);
  write_bytes(path("h.psdb"), file);
  EXPECT_THROW(read_all_sequences(path("h.psdb")), IoError);
}

TEST_F(PsdbTest, BlockKeepsPairsAndTotal) {
  Block b;
  b.push(Letters{1, 2}, "x");
  b.push(Letters{3}, "y");
  EXPECT_EQ(b.total_letters, 3u);
  // With two sequences and one title left, iter gives only the complete pair.
  b.titles.pop_back();
  ASSERT_EQ(b.iter().size(), 1u);
  EXPECT_EQ(*b.iter()[0].second, "x");
}

}  // namespace
}  // namespace orvan::protscan
