// Mapping pieces of a reference back onto it: coordinates, strand and mapping quality.
#include "orvan/anchormap/map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "helpers.hpp"

namespace orvan::anchormap {
namespace {

using testing_helpers::random_dna;
using testing_helpers::revcomp;

TEST(Map, PiecesFallBackWhereTheyWereCut) {
  const std::string t0 = random_dna(30000, 21), t1 = random_dna(8000, 22);
  IndexOptions io;
  MapOptions mo;
  set_opt(std::nullopt, io, mo);
  ASSERT_FALSE(set_opt("asm5", io, mo));
  // The reset and asm5 both leave the seed cut-off at 0, so the test supplies one itself before
  // mapping.
  mo.max_seed_occ = 100;
  const AmIdx idx = AmIdx::from_seqs(io.w, io.k, false, {"t0", "t1"}, {t0, t1});
  struct Case {
    int tid;
    int start, len;
    bool rev;
  };
  const Case cases[] = {{0, 1000, 5000, false}, {0, 20000, 9999, true}, {1, 0, 8000, false}, {1, 3000, 700, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tid << ":" << c.start << (c.rev ? "-" : "+"));
    std::string piece = (c.tid ? t1 : t0).substr(static_cast<size_t>(c.start), static_cast<size_t>(c.len));
    // The new base always differs from the old one: C becomes T, anything else becomes C. The
    // 700-base piece changes at 50, 350 and 650. No base is inserted or removed, which the exact
    // offset check below relies on.
    for (size_t i = 50; i < piece.size(); i += 300) piece[i] = piece[i] == 'C' ? 'T' : 'C';
    if (c.rev) piece = revcomp(piece);
    const MappedRegions m = am_map(idx, mo, piece, "contig");
    ASSERT_EQ(m.regs.size(), 1u);
    const AmReg1& r = m.regs[0];
    EXPECT_EQ(r.target_id, c.tid);
    EXPECT_EQ(r.reverse, c.rev);
    EXPECT_EQ(r.parent, 0);
    // Chain ends lie within one seed of the piece's ends.
    EXPECT_NEAR(r.target_start, c.start, 40);
    EXPECT_NEAR(r.target_end, c.start + c.len, 40);
    // Without indels, the bases trimmed at the target start equal those trimmed at the matching
    // query end. Query coordinates stay on the given strand, so for a reverse piece that is the
    // tail: query end 9990 of 9999 means target start 20009.
    EXPECT_EQ(r.target_start - c.start, c.rev ? c.len - r.query_end : r.query_start);
    EXPECT_EQ(r.mapq, 60);
    EXPECT_EQ(m.rep_len, 0);
    // The same call gives the same regions.
    const MappedRegions again = am_map(idx, mo, piece, "contig");
    EXPECT_EQ(again.regs[0].target_start, r.target_start);
    EXPECT_EQ(again.regs[0].matches, r.matches);
  }
  EXPECT_TRUE(am_map(idx, mo, "", "empty").regs.empty());
  EXPECT_TRUE(am_map(idx, mo, random_dna(3000, 99), "unrelated").regs.empty());
}

TEST(Map, QueryHash) {
  // The name counts only up to its first NUL byte, so this two-byte view hashes like the empty
  // name.
  EXPECT_EQ(query_hash("", 100, 11), query_hash(std::string_view("\0x", 2), 100, 11));
  EXPECT_NE(query_hash("a", 100, 11), query_hash("b", 100, 11));
  EXPECT_NE(query_hash("a", 100, 11), query_hash("a", 100, 12));
}

}  // namespace
}  // namespace orvan::anchormap
