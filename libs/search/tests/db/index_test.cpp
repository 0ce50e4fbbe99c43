/*
 * Checks how a volume index is parsed, first from byte images built in memory, then from files in
 * a temporary folder. Sound images are compared field by field; damaged ones go through error_of,
 * which turns the refusal into its message. Those messages are compared whole, which fixes both
 * their wording and the order in which the parser makes its checks.
 */
#include "orvan/search/db/index.hpp"

#include <gtest/gtest.h>

#include "db_test_util.hpp"

namespace orvan::search::db {
namespace {

using namespace testing;

// EXPECT_FALSE records a failure without leaving the function, so the return still has to cover a
// parse that succeeded: it yields an empty string instead of asking a good result for its error.
std::string error_of(bool protein, const Bytes& data) {
  auto r = NinIndex::parse_bytes(protein, data);
  EXPECT_FALSE(r.ok());
  return r.ok() ? std::string() : r.error().message();
}

TEST(Index, Version5NucleotideReadsEveryField) {
  // Two sequences take three offsets, the last closing the second: sequence 1 runs from 3 to 7.
  // The final 20 and 12 come back as total and longest length.
  const Bytes data = make_index(5, 0, "titre é", {0, 10, 25}, {0, 3, 7}, {2, 7, 9}, 20, 12);
  auto r = NinIndex::parse_bytes(false, data);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->version, 5u);
  EXPECT_EQ(r->volume_number, 0u);
  EXPECT_EQ(r->title, "titre é");
  EXPECT_EQ(r->lmdb_file, "");
  EXPECT_EQ(r->date, "date");
  EXPECT_EQ(r->num_seqs, 2u);
  EXPECT_EQ(r->total_length, 20u);
  EXPECT_EQ(r->max_seq_len, 12u);
  EXPECT_EQ(r->header_offsets, (std::vector<std::uint32_t>{0, 10, 25}));
  EXPECT_EQ(r->seq_offsets, (std::vector<std::uint32_t>{0, 3, 7}));
  EXPECT_EQ(r->amb_offsets, (std::vector<std::uint32_t>{2, 7, 9}));
  EXPECT_FALSE(r->is_protein);
}

TEST(Index, Version4HasNoVolumeNumberNorLmdbName) {
  const Bytes data = make_index(4, 1, "p", {0, 5}, {1, 4}, {});
  auto r = NinIndex::parse_bytes(true, data);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->version, 4u);
  EXPECT_EQ(r->volume_number, 0u);
  EXPECT_EQ(r->title, "p");
  EXPECT_EQ(r->date, "date");
  EXPECT_TRUE(r->amb_offsets.empty());
  EXPECT_TRUE(r->is_protein);
}

TEST(Index, ExactLengthParsesOneByteLessDoesNotExtraIsIgnored) {
  const Bytes data = make_index(5, 0, "t", {0, 1}, {0, 1}, {1, 1});
  EXPECT_TRUE(NinIndex::parse_bytes(false, data).ok());
  Bytes longer = data;
  longer.push_back(0xFF);
  EXPECT_TRUE(NinIndex::parse_bytes(false, longer).ok());
  // The message gives the size of the whole index, not the count of missing bytes.
  Bytes shorter(data.begin(), data.end() - 1);
  EXPECT_EQ(error_of(false, shorter), "Format de fichier invalide : index tronqué : attendu " +
                                          std::to_string(data.size()) + " octets, disponible " +
                                          std::to_string(data.size() - 1));
}

TEST(Index, ChecksComeInOrderVersionTypeThenLengths) {
  struct Case {
    Bytes data;
    bool protein;
    std::string message;
  };
  const std::string fmt = "Format de fichier invalide : ";
  // The images stop early, so the message tells which check ran first. Version 3 is refused with
  // no type word behind it, and 5 followed by 1 is refused for its type although the volume number
  // is absent.
  const Case cases[] = {
      {{}, false, fmt + "index tronqué (u32 BE)"},
      {{0, 0, 0, 3}, false, fmt + "version d'index inconnue : 3 (attendu 4 ou 5)"},
      {cat({u32be(3), u32be(1)}), false, fmt + "version d'index inconnue : 3 (attendu 4 ou 5)"},
      {{0, 0, 0, 5}, false, fmt + "index tronqué (u32 BE)"},
      {cat({u32be(5), u32be(0)}), false, fmt + "index tronqué (u32 BE)"},
      {cat({u32be(5), u32be(1)}), false, "Type de séquence incorrect : attendu nucleotide, trouvé protein"},
      {cat({u32be(4), u32be(0)}), true, "Type de séquence incorrect : attendu protein, trouvé nucleotide"},
      {cat({u32be(4), u32be(2)}), true, "Type de séquence incorrect : attendu protein, trouvé nucleotide"},
      {cat({u32be(5), u32be(0x01000000)}), false, fmt + "index tronqué (u32 BE)"},
      {cat({u32be(4), u32be(0), u32be(10), bytes_of("abc")}), false, fmt + "chaîne tronquée dans l'index"},
      {cat({u32be(4), u32be(0), str_field("t"), str_field("d"), u32be(0), Bytes{1, 2, 3}}), false,
       fmt + "index tronqué (u64 LE vol_len)"},
      {cat({u32be(4), u32be(0), str_field("t"), str_field("d"), u32be(0), u64le(0), Bytes{1}}), false,
       fmt + "index tronqué (u32 BE)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.protein, c.data), c.message);
}

// The type word is 1 for protein and any other value for nucleotide: a word of 2 (or all bits set)
// reads as a nucleotide volume when nucleotide is asked for, and is a volume of the other kind when
// protein is; the words the writer puts (0 and 1) read as their kind.
TEST(Index, TypeWordOtherThanOneIsNucleotide) {
  for (const bool protein : {false, true}) {
    SCOPED_TRACE(protein);
    auto sound = NinIndex::parse_bytes(protein, make_index(5, protein ? 1 : 0, "t", {0}, {0}, {0}));
    ASSERT_TRUE(sound.ok()) << sound.error().message();
    EXPECT_EQ(sound->is_protein, protein);
    // With no sequences a nucleotide index still has its one closing ambiguity offset.
    EXPECT_EQ(sound->amb_offsets.size(), protein ? 0u : 1u);
  }
  // 0x01000000 is 1 with its bytes reversed, so it would pass for protein if the word were read in
  // the wrong byte order.
  for (const std::uint32_t type : {2u, 0x01000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(type);
    auto nucl = NinIndex::parse_bytes(false, make_index(5, type, "t", {0, 4}, {0, 1}, {1, 1}, 4, 4));
    ASSERT_TRUE(nucl.ok()) << nucl.error().message();
    EXPECT_FALSE(nucl->is_protein);
    EXPECT_EQ(nucl->num_seqs, 1u);
    EXPECT_EQ(nucl->amb_offsets.size(), 2u);
    EXPECT_EQ(error_of(true, make_index(5, type, "t", {0}, {0}, {0})),
              "Type de séquence incorrect : attendu protein, trouvé nucleotide");
  }
}

TEST(Index, InvalidUtf8InStringsBecomesReplacementCharacter) {
  // The literal is split because a hex escape takes every hex digit after it: \xFFb would be one
  // escape, not the byte FF and the letter b.
  Bytes data = make_index(5, 0,
                          "a\xFF"
                          "b",
                          {0}, {0}, {0});
  auto r = NinIndex::parse_bytes(false, data);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->title,
            "a\xEF\xBF\xBD"
            "b");
}

TEST(Index, FileReadersCheckTypeAndReportMissingFiles) {
  TempDir dir;
  write_file(dir / "x.nin", make_index(5, 0, "t", {0}, {0}, {0}));
  EXPECT_TRUE(parse_nin(dir / "x.nin").ok());
  // The file exists and is sound, so the refusal is about its type word of 0 rather than about
  // reading it.
  auto wrong = parse_pin(dir / "x.nin");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().kind(), DbError::Kind::WrongSeqType);
  auto missing = parse_nin(dir / "absent.nin");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), DbError::Kind::Io);
  // Error 2 is ENOENT and the wording is that of the Linux C library, so this line depends on the
  // platform.
  EXPECT_EQ(missing.error().message(), "I/O : No such file or directory (os error 2)");
  EXPECT_TRUE(missing.error().cause().has_value());
}

}  // namespace
}  // namespace orvan::search::db
