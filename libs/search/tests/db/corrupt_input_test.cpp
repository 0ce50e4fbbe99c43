// Damaged databases must be reported as DbError, never crash: every truncation of the index
// and header files, and seeded random byte changes of whole volumes.
#include <gtest/gtest.h>

#include <random>

#include "db_test_util.hpp"
#include "orvan/search/db/encoding.hpp"
#include "orvan/search/db/header.hpp"
#include "orvan/search/db/index.hpp"
#include "orvan/search/db/seq.hpp"
#include "orvan/search/db/volume.hpp"
#include "orvan/search/db/writer.hpp"

namespace orvan::search::db {
namespace {

using namespace testing;

struct Files {
  Bytes index, seq, header;
};

Files build(const TempDir& dir, bool protein) {
  write_file(dir / "in.fa", ">a one\nACGTNNNNRYACGTAC\n>b\n>c three\nMKWVTTTTTTTTTTTTTTTTTTTTGGGG\n");
  auto r = protein ? write_from_fasta(dir / "in.fa", dir / "v", "t", true)
                   : write_from_fasta_nucl(dir / "in.fa", dir / "v", "t", false);
  EXPECT_TRUE(r.ok());
  const std::string p = protein ? "p" : "n";
  return {read_bytes(dir / ("v." + p + "in")), read_bytes(dir / ("v." + p + "sq")),
          read_bytes(dir / ("v." + p + "hr"))};
}

// Reads everything a search would read; returns the number of failures met.
int read_all(bool protein, const Files& f) {
  auto vol = SeqDbVol::parse_index(protein, f.index, f.seq);
  if (!vol) return 1;
  vol->header_data = f.header;
  int failures = 0;
  for (std::uint32_t oid = 0; oid <= std::min<std::uint32_t>(vol->num_seqs, 100); ++oid) {
    if (protein) {
      failures += !get_prot_seq(*vol, oid).ok();
    } else {
      auto packed = get_nucl_seq(*vol, oid);
      auto na = get_nucl_seq_lsearchna(*vol, oid);
      if (packed && na) {
        EXPECT_EQ(na->size(), packed_ncbi2na_length(*packed));
      }
      failures += !na.ok();
    }
    failures += !parse_header(*vol, oid).ok();
  }
  return failures;
}

TEST(CorruptInput, EveryTruncationOfIndexAndHeaderIsAnError) {
  for (const bool protein : {false, true}) {
    TempDir dir;
    const Files f = build(dir, protein);
    ASSERT_EQ(read_all(protein, f), 2);  // only the OID one past the end fails, twice
    for (std::size_t n = 0; n < f.index.size(); ++n) {
      auto r = NinIndex::parse_bytes(protein, std::span<const std::uint8_t>(f.index.data(), n));
      ASSERT_FALSE(r.ok()) << n;
      EXPECT_EQ(r.error().kind(), DbError::Kind::Format);
    }
    for (std::size_t n = 0; n + 1 < f.header.size(); ++n) {
      Files cut = f;
      cut.header.resize(n);
      EXPECT_GT(read_all(protein, cut), 2) << n;
    }
    for (std::size_t n = 0; n < f.seq.size(); ++n) {
      Files cut = f;
      cut.seq.resize(n);
      EXPECT_GT(read_all(protein, cut), 2) << n;
    }
  }
}

TEST(CorruptInput, RandomByteChangesNeverCrash) {
  for (const bool protein : {false, true}) {
    TempDir dir;
    const Files f = build(dir, protein);
    std::mt19937 rng(protein ? 11 : 12);
    for (int round = 0; round < 4000; ++round) {
      Files m = f;
      Bytes* target = round % 3 == 0 ? &m.index : round % 3 == 1 ? &m.seq : &m.header;
      if (target->empty()) continue;
      const int changes = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < changes; ++k) {
        const std::size_t at = rng() % target->size();
        (*target)[at] = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0xFF : rng());
      }
      (void)read_all(protein, m);
    }
  }
}

TEST(CorruptInput, DamagedFilesOnDisk) {
  TempDir dir;
  build(dir, false);
  // Sequence offsets pointing past the sequence file: refused at open, naming the file.
  write_file(dir / "v.nsq", Bytes{0x1B});
  auto db = MultiVolDb::open((dir / "v").string(), false);
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().kind(), DbError::Kind::Format);
  EXPECT_EQ(db.error().message().rfind("Format de fichier invalide : " + (dir / "v.nsq").string() + " endommagé", 0),
            0u)
      << db.error().message();
  // A missing volume file.
  std::filesystem::remove(dir / "v.nsq");
  db = MultiVolDb::open((dir / "v").string(), false);
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().message(), "I/O : No such file or directory (os error 2)");
  // Two alias files naming each other: each name is opened as a volume, so there is no loop.
  write_file(dir / "a.nal", "DBLIST b\n");
  write_file(dir / "b.nal", "DBLIST a\n");
  db = MultiVolDb::open((dir / "a").string(), false);
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().kind(), DbError::Kind::Io);
  write_file(dir / "self.nal", "DBLIST self\n");
  db = MultiVolDb::open((dir / "self").string(), false);
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().kind(), DbError::Kind::Io);
}

}  // namespace
}  // namespace orvan::search::db
