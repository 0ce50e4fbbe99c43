#include "orvan/search/db/seq.hpp"

#include <gtest/gtest.h>

#include "db_test_util.hpp"
#include "orvan/search/db/encoding.hpp"

namespace orvan::search::db {
namespace {

using namespace testing;

// A nucleotide volume whose sequences are the packed bases and ambiguity tables given.
SeqDbVol nucl_volume(const std::vector<std::pair<Bytes, Bytes>>& seqs) {
  SeqDbVol vol;
  vol.is_protein = false;
  vol.num_seqs = static_cast<std::uint32_t>(seqs.size());
  vol.seq_offsets.push_back(0);
  for (const auto& [packed, amb] : seqs) {
    vol.seq_data.insert(vol.seq_data.end(), packed.begin(), packed.end());
    vol.amb_offsets.push_back(static_cast<std::uint32_t>(vol.seq_data.size()));
    vol.seq_data.insert(vol.seq_data.end(), amb.begin(), amb.end());
    vol.seq_offsets.push_back(static_cast<std::uint32_t>(vol.seq_data.size()));
  }
  vol.amb_offsets.push_back(static_cast<std::uint32_t>(vol.seq_data.size()));
  return vol;
}

SeqDbVol prot_volume(const Bytes& data, const std::vector<std::uint32_t>& offsets) {
  SeqDbVol vol;
  vol.is_protein = true;
  vol.num_seqs = static_cast<std::uint32_t>(offsets.size() - 1);
  vol.seq_offsets = offsets;
  vol.seq_data = data;
  return vol;
}

TEST(Seq, NucleotidePackedLengthAndExpansion) {
  const auto vol = nucl_volume({{pack_ncbi2na("ACGT"), {}}, {pack_ncbi2na("ACG"), {}}, {{}, {}}});
  auto packed = get_nucl_seq(vol, 0);
  ASSERT_TRUE(packed.ok());
  EXPECT_EQ(Bytes(packed->begin(), packed->end()), (Bytes{0x1B, 0x00}));
  EXPECT_EQ(*get_nucl_seq_length(vol, 0), 4u);
  EXPECT_EQ(*get_nucl_seq_length(vol, 1), 3u);
  EXPECT_EQ(*get_nucl_seq_length(vol, 2), 0u);
  EXPECT_EQ(*get_nucl_seq_na8(vol, 0), (Bytes{1, 2, 4, 8}));
  EXPECT_EQ(*get_nucl_seq_lsearchna(vol, 1), (Bytes{0, 1, 2}));
  EXPECT_TRUE(get_nucl_seq_na8(vol, 2)->empty());
}

TEST(Seq, AmbiguityRunsShortAndLongForm) {
  const std::string bases(24, 'A');
  struct Case {
    Bytes amb;
    std::vector<std::pair<std::size_t, std::uint8_t>> expect;  // positions that change, NCBI4na
  };
  const Case cases[] = {
      // Short form: one run of N (15), extra length 3, at 16.
      {cat({u32be(1), u32be((15u << 28) | (3u << 24) | 16)}), {{16, 15}, {17, 15}, {18, 15}, {19, 15}}},
      // A run reaching past the end stops at the last base.
      {cat({u32be(1), u32be((5u << 28) | (15u << 24) | 22)}), {{22, 5}, {23, 5}}},
      // Count 0 changes nothing; stray bytes after the last whole word are ignored.
      {cat({u32be(0), Bytes{0xFF, 0xFF}}), {}},
      // Long form: code R (5), extra length 1 in bits 16-27, position in the next word.
      {cat({u32be(0x80000002u), u32be((5u << 28) | (1u << 16)), u32be(3)}), {{3, 5}, {4, 5}}},
      // A count claiming more words than the table holds is read up to its last word.
      {cat({u32be(9), u32be((2u << 28) | 0)}), {{0, 2}}},
      // Long form whose position word is missing starts at 0.
      {cat({u32be(0x80000001u), u32be((8u << 28) | (0u << 16))}), {{0, 8}}},
  };
  for (const auto& c : cases) {
    const auto vol = nucl_volume({{pack_ncbi2na(bases), c.amb}});
    Bytes expect(bases.size(), 1);
    for (auto [p, code] : c.expect) expect[p] = code;
    auto na8 = get_nucl_seq_na8(vol, 0);
    ASSERT_TRUE(na8.ok()) << na8.error().message();
    EXPECT_EQ(*na8, expect);
    auto amb = get_ambiguity(vol, 0);
    EXPECT_EQ(Bytes(amb->begin(), amb->end()), c.amb);
    Bytes ls = expect;
    for (auto& b : ls) b = ncbi4na_to_lsearchna(b);
    EXPECT_EQ(*get_nucl_seq_lsearchna(vol, 0), ls);
  }
}

TEST(Seq, ProteinDropsClosingZeroOnly) {
  // Sequences: MK (closed by 0), an empty range, and a region without its 0.
  const auto vol = prot_volume({0, 12, 10, 0, 25, 3}, {1, 4, 4, 6});
  auto a = get_prot_seq(vol, 0);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(Bytes(a->begin(), a->end()), (Bytes{12, 10}));
  EXPECT_TRUE(get_prot_seq(vol, 1)->empty());
  auto c = get_prot_seq(vol, 2);
  EXPECT_EQ(Bytes(c->begin(), c->end()), (Bytes{25, 3}));
}

TEST(Seq, ErrorsComeInOrderTypeOidOffsets) {
  const auto nucl = nucl_volume({{pack_ncbi2na("ACGT"), {}}});
  const auto prot = prot_volume({0, 1, 0}, {1, 3});
  SeqDbVol empty_prot = prot_volume({0}, {1});
  const std::string fmt = "Format de fichier invalide : ";
  EXPECT_EQ(get_prot_seq(nucl, 9).error().message(), "Type de séquence incorrect : attendu protein, trouvé nucleotide");
  EXPECT_EQ(get_nucl_seq(prot, 9).error().message(), "Type de séquence incorrect : attendu nucleotide, trouvé protein");
  EXPECT_EQ(get_nucl_seq_na8(prot, 0).error().kind(), DbError::Kind::WrongSeqType);
  EXPECT_EQ(get_nucl_seq(nucl, 1).error().message(), "OID hors limites : 1 (max 0)");
  EXPECT_EQ(get_prot_seq(empty_prot, 0).error().message(), "OID hors limites : 0 (max 0)");

  auto bad_nucl = nucl_volume({{pack_ncbi2na("ACGT"), {}}});
  bad_nucl.amb_offsets[0] = 50;
  EXPECT_EQ(get_nucl_seq(bad_nucl, 0).error().message(),
            fmt + "offsets nucl incohérents pour OID 0 : seq_start=0, amb_start=50, données=2 octets");
  EXPECT_EQ(get_ambiguity(bad_nucl, 0).error().message(),
            fmt + "offsets ambiguïté incohérents pour OID 0 : start=50, end=2");
  EXPECT_EQ(get_nucl_seq_lsearchna(bad_nucl, 0).error().kind(), DbError::Kind::Format);
  auto bad_prot = prot_volume({0, 1, 0}, {3, 1});
  EXPECT_EQ(get_prot_seq(bad_prot, 0).error().message(),
            fmt + "offsets incohérents pour OID 0 : start=3, end=1, données=3 octets");
  // Offset arrays shorter than the sequence count are refused, not read past.
  auto short_arrays = prot_volume({0, 1, 0}, {1, 3});
  short_arrays.num_seqs = 5;
  EXPECT_EQ(get_prot_seq(short_arrays, 3).error().kind(), DbError::Kind::Format);
}

}  // namespace
}  // namespace orvan::search::db
