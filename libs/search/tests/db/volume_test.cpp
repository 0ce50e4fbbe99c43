#include "orvan/search/db/volume.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "db_test_util.hpp"
#include "orvan/search/db/alias.hpp"
#include "orvan/search/db/seq.hpp"
#include "orvan/search/db/writer.hpp"

namespace orvan::search::db {
namespace {

using namespace testing;

// Builds a volume of `count` sequences at `base`.
void build(const std::filesystem::path& base, int count, bool protein, const std::string& title = "t") {
  std::string fasta;
  for (int i = 0; i < count; ++i)
    fasta += ">s" + std::to_string(i) + "\n" + std::string(static_cast<std::size_t>(i + 1), 'A') + "\n";
  const auto src = std::filesystem::path(base.native() + ".fa");
  write_file(src, fasta);
  auto r = protein ? write_from_fasta(src, base, title, false) : write_from_fasta_nucl(src, base, title, false);
  ASSERT_TRUE(r.ok()) << r.error().message();
}

// Sets or clears LSEARCHDB for the life of the object.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::string& value) { ::setenv(kDbPathEnv, value.c_str(), 1); }
  ~ScopedEnv() { ::unsetenv(kDbPathEnv); }
};

TEST(Volume, SingleVolumeTitleAndTypes) {
  TempDir dir;
  build(dir / "db", 3, true, "Ma base");
  auto db = MultiVolDb::open((dir / "db").string(), true);
  ASSERT_TRUE(db.ok()) << db.error().message();
  EXPECT_EQ(db->title, "Ma base");
  EXPECT_EQ(db->volumes.size(), 1u);
  EXPECT_EQ(db->oid_offsets, (std::vector<std::uint32_t>{0, 3}));
  EXPECT_EQ(db->total_seqs, 3u);
  EXPECT_EQ(db->total_length, 6u);
  EXPECT_TRUE(db->volumes[0].has_headers());
  auto as_nucl = MultiVolDb::open((dir / "db").string(), false);
  ASSERT_FALSE(as_nucl.ok());
  EXPECT_EQ(as_nucl.error().kind(), DbError::Kind::Io);
}

TEST(Volume, AliasOverTwoVolumesNumbersOidsEndToEnd) {
  TempDir dir;
  build(dir / "a", 10, false);
  build(dir / "b", 5, false);
  build(dir / "db", 2, false);  // a single volume of the same name is ignored
  write_file(dir / "db.nal", "# two volumes\nTITLE  Both  \nDBLIST a b\nNSEQ 999\n");
  auto db = MultiVolDb::open((dir / "db").string(), false);
  ASSERT_TRUE(db.ok()) << db.error().message();
  EXPECT_EQ(db->title, "Both");
  EXPECT_EQ(db->oid_offsets, (std::vector<std::uint32_t>{0, 10, 15}));
  EXPECT_EQ(db->total_seqs, 15u);
  auto loc = db->locate(12);
  ASSERT_TRUE(loc.has_value());
  EXPECT_EQ(loc->first, 1u);
  EXPECT_EQ(loc->second, 2u);
  EXPECT_EQ(*get_nucl_seq_length(db->volumes[loc->first], loc->second), 3u);
  EXPECT_FALSE(db->locate(15).has_value());
}

TEST(Volume, AliasTitleFallsBackToStem) {
  TempDir dir;
  build(dir / "v", 1, true);
  write_file(dir / "proj.pal", "DBLIST v\n");
  auto db = MultiVolDb::open((dir / "proj").string(), true);
  ASSERT_TRUE(db.ok()) << db.error().message();
  EXPECT_EQ(db->title, "proj");
}

TEST(Volume, AliasFailures) {
  TempDir dir;
  build(dir / "a", 2, true);
  build(dir / "nohdr", 1, true);
  std::filesystem::remove(dir / "nohdr.phr");
  build(dir / "noseq", 1, true);
  std::filesystem::remove(dir / "noseq.psq");
  write_file(dir / "empty.pal", "DBLIST    \n");
  write_file(dir / "broken.pal", "DBLIST a noseq\n");
  write_file(dir / "nested.pal", "DBLIST empty\n");
  write_file(dir / "hdr.pal", "DBLIST nohdr\n");

  auto empty = MultiVolDb::open((dir / "empty").string(), true);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message(), "Format de fichier invalide : Alias pal ne référence aucun volume");
  auto broken = MultiVolDb::open((dir / "broken").string(), true);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().kind(), DbError::Kind::Io);
  // Alias files do not nest: the listed alias is opened as a volume and is not found.
  auto nested = MultiVolDb::open((dir / "nested").string(), true);
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ(nested.error().kind(), DbError::Kind::Io);
  // A volume without its header file is refused like one without its sequence file: its hits
  // would have no names.
  auto hdr = MultiVolDb::open((dir / "hdr").string(), true);
  ASSERT_FALSE(hdr.ok());
  EXPECT_EQ(hdr.error().kind(), DbError::Kind::Io);
  EXPECT_FALSE(SeqDbVol::open(dir / "nohdr", true).ok());
  // A corrupt index inside an alias is reported as such.
  write_file(dir / "bad.pin", Bytes{0, 0, 0, 9});
  write_file(dir / "bad.psq", Bytes{0});
  write_file(dir / "bad.phr", Bytes{});
  write_file(dir / "bad-alias.pal", "DBLIST bad\n");
  auto bad = MultiVolDb::open((dir / "bad-alias").string(), true);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "Format de fichier invalide : " + (dir / "bad.pin").string() +
                                       " endommagé : version d'index inconnue : 9 (attendu 4 ou 5)");
  // A name with an extension is a base: db.pin becomes db.pin.pin.
  auto ext = MultiVolDb::open((dir / "a.pin").string(), true);
  ASSERT_FALSE(ext.ok());
  EXPECT_EQ(ext.error().kind(), DbError::Kind::Io);
}

// A volume read on its structure alone (no checksum records) whose index header was changed is
// refused naming the index file, whatever the field: a database is several files.
TEST(Volume, DamagedIndexHeaderNamesTheFile) {
  TempDir dir;
  build(dir / "db", 2, false);
  for (const char* ext : {"nin", "nsq", "nhr"}) std::filesystem::remove(dir / ("db." + std::string(ext) + ".sha256"));
  std::filesystem::remove(dir / "db.nin.set.sha256");
  const Bytes good = read_bytes(dir / "db.nin");
  const std::size_t date = 12 + 4 + 1 + 4;  // version, type, volume number, title "t", empty LMDB name
  const std::size_t count = date + 4 + ((std::size_t{good[date + 2]} << 8) | good[date + 3]);
  struct Case {
    const char* field;
    std::size_t offset;
    std::uint8_t value;
    const char* reason;
  };
  for (const Case& c :
       {Case{"version", 3, 7, "version d'index inconnue : 7"},
        Case{"type", 7, 1, "Type de séquence incorrect : attendu nucleotide, trouvé protein"},
        Case{"title length", 12, 0x7F, "chaîne tronquée dans l'index"},
        Case{"sequence count", count, 0x7F, "index tronqué : attendu"}}) {
    Bytes changed = good;
    changed[c.offset] = c.value;
    write_file(dir / "db.nin", changed);
    auto vol = SeqDbVol::open(dir / "db", false);
    ASSERT_FALSE(vol.ok()) << c.field;
    EXPECT_THAT(vol.error().message(), ::testing::HasSubstr((dir / "db.nin").string() + " endommagé : " + c.reason))
        << c.field;
  }
  write_file(dir / "db.nin", good);
  EXPECT_TRUE(SeqDbVol::open(dir / "db", false).ok());
  // A type word other than 1 is a nucleotide volume: one of 2 opens and reads as the written one.
  Bytes other = good;
  other[7] = 2;
  write_file(dir / "db.nin", other);
  auto vol = SeqDbVol::open(dir / "db", false);
  ASSERT_TRUE(vol.ok()) << vol.error().message();
  EXPECT_FALSE(vol->is_protein);
  EXPECT_EQ(vol->num_seqs, 2u);
  // The same files under the protein names: the index reads as nucleotide, a volume of the other kind.
  for (const char* ext : {"in", "sq", "hr"})
    std::filesystem::copy_file(dir / ("db.n" + std::string(ext)), dir / ("db.p" + std::string(ext)));
  auto as_protein = SeqDbVol::open(dir / "db", true);
  ASSERT_FALSE(as_protein.ok());
  EXPECT_THAT(as_protein.error().message(),
              ::testing::HasSubstr("Type de séquence incorrect : attendu protein, trouvé nucleotide"));
}

TEST(Volume, FromSingle) {
  SeqDbVol vol;
  vol.title = "x";
  vol.num_seqs = 4;
  vol.total_length = 9;
  vol.is_protein = true;
  auto db = MultiVolDb::from_single(std::move(vol));
  EXPECT_EQ(db.oid_offsets, (std::vector<std::uint32_t>{0, 4}));
  EXPECT_EQ(db.title, "x");
  EXPECT_TRUE(db.is_protein);
}

TEST(Alias, LineRules) {
  const auto db = AliasDb::parse_str(
      "# comment\nTITLE  My  db  \nDBLIST\tvol1 \t vol2\n   DBPATH /x\n\tNSEQ 4\nLENGTH +12\nOther  a\tb \n"
      "dblist lower\r\n");
  EXPECT_EQ(db.title, "My  db");
  EXPECT_EQ(db.dblist, (std::vector<std::string>{"vol1", "vol2"}));
  EXPECT_EQ(db.dbpath, std::filesystem::path("/x"));
  EXPECT_FALSE(db.nseq.has_value());  // the line starting with a tab is skipped
  EXPECT_EQ(db.length, 12u);
  EXPECT_EQ(db.values.at("Other"), "a b");
  EXPECT_EQ(db.values.at("dblist"), "lower");
  EXPECT_EQ(db.path, std::filesystem::path("."));

  // A line whose spaces are followed by a tab has no key at all: it is skipped, not kept under
  // an empty key.
  const auto tabbed = AliasDb::parse_str("   \tDBLIST a\n  DBPATH /y\n");
  EXPECT_TRUE(tabbed.dblist.empty());
  EXPECT_EQ(tabbed.values.count(""), 0u);
  EXPECT_EQ(tabbed.dbpath, std::filesystem::path("/y"));

  EXPECT_TRUE(AliasDb::parse_str("DBLIST\n").dblist.empty());
  EXPECT_EQ(AliasDb::parse_str("DBLIST a\nDBLIST b c\n").dblist, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(AliasDb::parse_str("DBLIST a\xE2\x80\x83"
                               "b\n")
                .dblist,
            (std::vector<std::string>{"a", "b"}));
}

TEST(Alias, NumbersAreDigitsOnly) {
  struct Case {
    std::string value;
    std::optional<std::uint64_t> expect;
  };
  const Case cases[] = {{"+12", 12},
                        {" 7 ", 7},
                        {"-1", std::nullopt},
                        {"12a", std::nullopt},
                        {"", std::nullopt},
                        {"+", std::nullopt},
                        {"18446744073709551615", 18446744073709551615ull},
                        {"18446744073709551616", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(AliasDb::parse_str("NSEQ " + c.value + "\n").nseq, c.expect) << c.value;
}

TEST(Alias, ResolutionOrder) {
  TempDir dir;
  build(dir / "data" / "v", 1, false);
  build(dir / "alias" / "v", 1, false);
  build(dir / "env2" / "w", 1, false);
  write_file(dir / "alias" / "db.nal", "DBPATH " + (dir / "data").string() + "\nDBLIST v w /abs/none u\n");
  auto alias = AliasDb::parse(dir / "alias" / "db.nal");
  ASSERT_TRUE(alias.ok());
  {
    ScopedEnv env((dir / "env1").string() + "::" + (dir / "env2").string());
    const auto paths = alias->resolve_volumes();
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0], dir / "data" / "v");                  // DBPATH before the alias folder
    EXPECT_EQ(paths[1], dir / "env2" / "w");                  // LSEARCHDB, the empty piece skipped
    EXPECT_EQ(paths[2], std::filesystem::path("/abs/none"));  // absolute: unchanged
    EXPECT_EQ(paths[3], dir / "alias" / "u");                 // found nowhere: beside the alias
  }
  EXPECT_EQ(resolve_db_path("v", dir / "alias", std::nullopt), dir / "alias" / "v");
  EXPECT_TRUE(path_exists_as_db(dir / "data" / "v"));
  EXPECT_TRUE(path_exists_as_db(dir / "alias" / "db"));  // an alias file counts too
  EXPECT_FALSE(path_exists_as_db(dir / "data" / "nothing"));
  EXPECT_EQ(AliasDb::parse_str("DBLIST rel\n").resolve_volumes()[0], std::filesystem::path("./rel"));
}

TEST(Alias, UnreadableFiles) {
  TempDir dir;
  auto missing = AliasDb::parse(dir / "none.nal");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), DbError::Kind::Io);
  write_file(dir / "latin1.nal", "TITLE caf\xE9\n");
  auto latin1 = AliasDb::parse(dir / "latin1.nal");
  ASSERT_FALSE(latin1.ok());
  EXPECT_EQ(latin1.error().kind(), DbError::Kind::Io);
  auto db = MultiVolDb::open((dir / "latin1").string(), false);
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().kind(), DbError::Kind::Io);
}

}  // namespace
}  // namespace orvan::search::db
