// Region alignment: contigs cut from a reference with planted differences come back with the
// exact coordinates, CIGAR and counts; the CIGAR tidying rules on hand-made cases.
#include "orvan/anchormap/align.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "helpers.hpp"
#include "orvan/anchormap/map.hpp"
#include "orvan/anchormap/paf.hpp"

namespace orvan::anchormap {
namespace {

using testing_helpers::random_dna;
using testing_helpers::revcomp;

// A tab at the very end adds no empty field, and an empty line gives an empty list.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream ss(line);
  for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
  return f;
}

// Returns what follows the first field starting with key. The marker for a missing tag keeps it
// distinct from a tag that is present but empty.
std::string tag(const std::vector<std::string>& f, const std::string& key) {
  for (const auto& x : f)
    if (x.rfind(key, 0) == 0) return x.substr(key.size());
  return "<none>";
}

// A site in [from, to) where a gap of len bases at p cannot slide left: s[p-1] != s[p+len-1].
size_t rigid_site(const std::string& s, size_t from, size_t len) {
  // from must be at least 1, because the base before the gap is read. In ACGTTA with len 1 and
  // from 4, the T at 4 equals the T before it, so the site moves on to 5.
  size_t p = from;
  while (s[p - 1] == s[p + len - 1]) ++p;
  return p;
}

// The result always differs from the input, so a planted substitution is a real mismatch.
char other_base(char c) { return c == 'A' ? 'C' : 'A'; }

// A contig together with the alignment it must produce, worked out while the differences are
// planted rather than by the code under test.
struct Planted {
  std::string contig;
  std::string cigar;
  int matches = 0, block = 0;
};

// A substitution, an insertion of 3 and a deletion of 5, each at a place where the gap has one
// leftmost position.
Planted plant(const std::string& piece) {
  const size_t sub = 1000, ins = 2000, del = rigid_site(piece, 3000, 5);
  // The last inserted base must differ from the base before the gap, or the insertion could sit
  // one place further left with the same score. After a C, for instance, GTA is used.
  std::string ins_bases = "GTC";
  if (ins_bases.back() == piece[ins - 1]) ins_bases = "GTA";
  if (ins_bases.back() == piece[ins - 1]) ins_bases = "GTG";
  std::string c = piece.substr(0, ins);
  // The substitution lies ahead of both gaps, so its index is the same in the piece and in the
  // contig.
  c[sub] = other_base(c[sub]);
  c += ins_bases + piece.substr(ins, del - ins) + piece.substr(del + 5);
  Planted p;
  p.contig = c;
  const size_t len = piece.size();
  // For a piece of 9000 with the deletion at 3000 this gives 2000M3I1000M5D5995M.
  p.cigar = std::to_string(ins) + "M3I" + std::to_string(del - ins) + "M5D" + std::to_string(len - del - 5) + "M";
  // The five deleted bases and the substituted one do not match. The block counts every column,
  // gaps included, so a piece of 9000 gives 8994 matches and a block of 9003.
  p.matches = static_cast<int>(len - 5 - 1);
  p.block = static_cast<int>(len - 5 + 8);
  return p;
}

// Builds an index and options from one preset. The members stay open, so a test can still change
// the mapping options afterwards; changing io later has no effect on the built index.
struct Mapper {
  IndexOptions io;
  MapOptions mo;
  AmIdx idx;
  Mapper(const std::vector<std::string>& names, const std::vector<std::string>& seqs, const char* preset) {
    // The reset must come first, because a preset sets only some of the fields.
    set_opt(std::nullopt, io, mo);
    // An ASSERT macro returns from the function on failure and cannot be used in a constructor, so
    // this is an EXPECT.
    EXPECT_FALSE(set_opt(preset, io, mo));
    mo.max_seed_occ = 100;
    mo.flags |= FLAG_CIGAR | FLAG_OUT_CG | FLAG_OUT_CS;
    idx = AmIdx::from_seqs(io.w, io.k, io.flags & 1, names, seqs);
  }
};

TEST(Align, PlantedDifferencesComeBackExactly) {
  const std::string t0 = random_dna(40000, 31), t1 = random_dna(12000, 32);
  for (const char* preset : {"asm5", "asm20", "map-ont", "map-iclr"}) {  // the last reads the full matrix
    Mapper m({"chrA", "plasmidB"}, {t0, t1}, preset);
    struct Case {
      int tid;
      size_t start, len;
      bool rev;
    };
    // The cases cover the inside of a target on both strands, a whole target on both strands, and
    // a piece that ends exactly at the target's end.
    const Case cases[] = {{0, 5000, 9000, false},
                          {0, 20000, 7000, true},
                          {1, 0, 12000, false},
                          {1, 0, 12000, true},
                          {0, 36000, 4000, false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << preset << " " << c.tid << ":" << c.start << (c.rev ? "-" : "+"));
      const std::string& t = c.tid ? t1 : t0;
      const Planted p = plant(t.substr(c.start, c.len));
      // Only the query is flipped. The CIGAR and target coordinates follow the target's strand, so
      // the same expectations hold for both directions.
      const std::string q = c.rev ? revcomp(p.contig) : p.contig;
      const auto lines = am_map_paf(m.idx, m.mo, q, "contig_1");
      ASSERT_EQ(lines.size(), 1u) << lines[0];
      const auto f = split_tabs(lines[0]);
      ASSERT_GE(f.size(), 12u);
      EXPECT_EQ(f[0], "contig_1");
      EXPECT_EQ(f[1], std::to_string(q.size()));
      EXPECT_EQ(f[2], "0");
      EXPECT_EQ(f[3], std::to_string(q.size()));
      EXPECT_EQ(f[4], c.rev ? "-" : "+");
      EXPECT_EQ(f[5], c.tid ? "plasmidB" : "chrA");
      EXPECT_EQ(f[6], std::to_string(t.size()));
      EXPECT_EQ(f[7], std::to_string(c.start));
      EXPECT_EQ(f[8], std::to_string(c.start + c.len));
      EXPECT_EQ(f[9], std::to_string(p.matches));
      EXPECT_EQ(f[10], std::to_string(p.block));
      // 60 is the cap that set_mapq applies.
      EXPECT_EQ(f[11], "60");
      // One substitution, three inserted and five deleted bases, which is also block minus
      // matches.
      EXPECT_EQ(tag(f, "NM:i:"), "9");
      EXPECT_EQ(tag(f, "tp:A:"), "P");
      EXPECT_EQ(tag(f, "cg:Z:"), p.cigar);
      // The cs string spells the same differences.
      const std::string cs = tag(f, "cs:Z:");
      EXPECT_NE(cs.find('*'), std::string::npos);
      EXPECT_NE(cs.find('+'), std::string::npos);
      EXPECT_NE(cs.find('-'), std::string::npos);
    }
  }
}

TEST(Align, QueryPairAndAppend) {
  const QueryPair qp = build_qseq0("ACgtNr");
  // Lower case is read like upper case, and anything outside ACGT becomes 4. The reverse strand is
  // read from the end with each base complemented, while 4 stays 4.
  EXPECT_EQ(qp.forward, (std::vector<uint8_t>{0, 1, 2, 3, 4, 4}));
  EXPECT_EQ(qp.reverse, (std::vector<uint8_t>{4, 4, 0, 1, 2, 3}));
  EXPECT_TRUE(build_qseq0("").forward.empty());
  AmReg1 r;
  // Appending nothing must still create the alignment record, as later code may rely on it being
  // there.
  append_cigar(r, std::vector<uint32_t>{});
  ASSERT_TRUE(r.alignment);
  EXPECT_TRUE(r.alignment->cigar.empty());
  append_cigar(r, std::vector<uint32_t>{5 << 4 | CIGAR_M, 2 << 4 | CIGAR_I});
  // The first operation here is of the same kind as the last one stored, so 2I and 3I must join
  // into 5I instead of standing side by side. The deletion appended next follows an M and stays
  // separate.
  append_cigar(r, std::vector<uint32_t>{3 << 4 | CIGAR_I, 4 << 4 | CIGAR_M});
  append_cigar(r, std::vector<uint32_t>{1 << 4 | CIGAR_D});
  EXPECT_EQ(r.alignment->cigar,
            (std::vector<uint32_t>{5 << 4 | CIGAR_M, 5 << 4 | CIGAR_I, 4 << 4 | CIGAR_M, 1 << 4 | CIGAR_D}));
}

std::vector<uint32_t> parse_cigar(const std::string& s) {
  std::vector<uint32_t> c;
  uint32_t n = 0;
  for (const char ch : s) {
    if (ch >= '0' && ch <= '9') {
      n = n * 10 + static_cast<uint32_t>(ch - '0');
    } else {
      // A word holds the length above the low four bits and the operation in them; "12M" builds up
      // 1, then 12, before being stored.
      c.push_back(n << 4 | (ch == 'M' ? CIGAR_M : ch == 'I' ? CIGAR_I : CIGAR_D));
      n = 0;
    }
  }
  return c;
}

std::string cigar_string(const std::vector<uint32_t>& c) {
  std::string s;
  for (const uint32_t w : c) s += std::to_string(w >> 4) + "MID"[w & 0xf];
  return s;
}

TEST(Align, CigarTidying) {
  struct Case {
    const char* what;
    const char* q;
    const char* t;
    const char* in;
    const char* out;
    bool rev;
    int dqs, dqe, dts;  // expected moves of query start, query end and target start
  };
  // In the first case the inserted T can sit beside any of three Ts, and the leftmost place
  // follows ACG, hence 3M1I5M. In the third, the gap slides to the very start and is then cut off,
  // which moves the query start by one.
  const Case cases[] = {
      {"gap moved left in a run", "ACGTTTGCA", "ACGTTGCA", "5M1I3M", "3M1I5M", false, 0, 0, 0},
      {"deletion moved left", "ACGTGCA", "ACGTTGCA", "4M1D3M", "3M1D4M", false, 0, 0, 0},
      {"gap moved to the start, then removed", "AACG", "ACG", "1M1I2M", "3M", false, 1, 0, 0},
      {"insertion then deletion stays", "AAAAAAAAAAAA", "AAAAAAAAAAA", "4M3I2D3M", "4M3I2D3M", false, 0, 0, 0},
      {"three-word run merged", "ACGTACGTACGTACGT", "ACGTACGTACGTACG", "4M3I2D1I4M", "4M4I2D4M", false, 0, 0, 0},
      {"lone insertion kept", "ACG", "", "3I", "3I", false, 0, 0, 0},
      {"leading insertion, plus strand", "GGACGT", "ACGT", "2I4M", "4M", false, 2, 0, 0},
      {"leading insertion, minus strand", "GGACGT", "ACGT", "2I4M", "4M", true, 0, -2, 0},
      {"leading deletion", "ACGT", "TTACGT", "2D4M", "4M", false, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AmReg1 r;
    r.reverse = c.rev;
    // Nonzero starting coordinates let a move in either direction show up. On the minus strand a
    // leading insertion is taken off the query end, since query coordinates follow the query's own
    // strand.
    r.query_start = 10, r.query_end = 10 + static_cast<int32_t>(std::string(c.q).size());
    r.target_start = 100;
    r.alignment.emplace();
    r.alignment->cigar = parse_cigar(c.in);
    const QueryPair qp = build_qseq0(c.q), tp = build_qseq0(c.t);
    int32_t qshift = 0, tshift = 0;
    fix_cigar(r, qp.forward.data(), tp.forward.data(), qshift, tshift);
    EXPECT_EQ(cigar_string(r.alignment->cigar), c.out);
    EXPECT_EQ(r.query_start - 10, c.dqs);
    EXPECT_EQ(r.query_end - 10 - static_cast<int32_t>(std::string(c.q).size()), c.dqe);
    EXPECT_EQ(r.target_start - 100, c.dts);
  }
}

TEST(Align, SplitAtAnUnalignableStretch) {
  // Two halves of a contig with a long unrelated middle: the gap fill is cut by the Z-drop and
  // the part after it becomes a region of its own, aligned in its turn.
  const std::string t = random_dna(30000, 41), junk = random_dna(2500, 42);
  // The inserted block shifts everything after 14000 by 2500, so the second half of the query, cut
  // from 14000 to 22000 of t, lies at 16500 to 24500 here. The query's own middle has the same
  // length but a different seed.
  const std::string t_mod = t.substr(0, 14000) + junk + t.substr(14000);
  Mapper m({"ref"}, {t_mod}, "asm5");
  const std::string q = t.substr(6000, 8000) + random_dna(2500, 43) + t.substr(14000, 8000);
  const MappedRegions mr = am_map(m.idx, m.mo, q, "chimera");
  ASSERT_EQ(mr.regs.size(), 2u);
  int split_bits = 0;
  for (const AmReg1& r : mr.regs) {
    ASSERT_TRUE(r.alignment);
    // The two halves carry bits 1 and 2, so a combined 3 shows that both sides of the cut were
    // marked, whichever region comes first.
    split_bits |= r.split;
    const bool first = r.target_start < 14000;
    EXPECT_EQ(r.target_start, first ? 6000 : 16500);
    EXPECT_EQ(r.target_end, first ? 14000 : 24500);
    EXPECT_EQ(r.query_start, first ? 0 : 10500);
    EXPECT_EQ(r.query_end, first ? 8000 : 18500);
    EXPECT_EQ(r.matches, 8000);
    EXPECT_EQ(cigar_string(r.alignment->cigar), "8000M");
  }
  EXPECT_EQ(split_bits, 3);
}

TEST(Align, GenomeAgainstItselfFindsItsRepeatNotItsDiagonal) {
  const std::string rep = random_dna(3000, 61);
  std::string rep2 = rep;
  // Each replacement differs from the old base, so positions 100, 250 and so on up to 2950 give
  // exactly 20 substitutions.
  for (size_t i = 100; i < rep2.size(); i += 150) rep2[i] = rep2[i] == 'G' ? 'T' : 'G';
  // The copies start at 10000 and at 10000 + 3000 + 10000 = 23000.
  const std::string g = random_dna(10000, 62) + rep + random_dna(10000, 63) + rep2 + random_dna(5000, 64);
  IndexOptions io;
  MapOptions mo;
  set_opt(std::nullopt, io, mo);
  ASSERT_FALSE(set_opt("ava-ont", io, mo));
  mo.max_seed_occ = 100;
  mo.flags |= FLAG_CIGAR;
  const AmIdx idx = AmIdx::from_seqs(io.w, io.k, io.flags & 1, {"g"}, {g});
  const MappedRegions m = am_map(idx, mo, g, "g");
  // One region per direction: each copy as query against the other. The full-length match of the
  // genome with itself must not appear.
  ASSERT_EQ(m.regs.size(), 2u);
  for (const AmReg1& r : m.regs) {
    ASSERT_TRUE(r.alignment);
    EXPECT_FALSE(r.reverse);
    EXPECT_NE(r.query_start, r.target_start);
    const bool first = r.query_start < 20000;
    // The bases beside the copies are random and may agree by chance, so the ends can run a little
    // past the repeat.
    EXPECT_NEAR(r.query_start, first ? 10000 : 23000, 5);
    EXPECT_NEAR(r.query_end, first ? 13000 : 26000, 5);
    EXPECT_NEAR(r.target_start, first ? 23000 : 10000, 5);
    EXPECT_NEAR(r.target_end, first ? 26000 : 13000, 5);
    EXPECT_EQ(r.block_length - r.matches, 20) << "the planted substitutions";
  }
}

// Forward anchors of span 15 on the diagonal target = query + shift, given by query end positions.
std::vector<Am128> diagonal_anchors(std::initializer_list<int> qends, int shift) {
  // The upper half of x stays zero, meaning target 0 on the forward strand. Query end 514 with
  // shift 1000 covers 500 to 514 on the query and 1500 to 1514 on the target. The ends must be
  // given in ascending order, because reg_set_coor takes the first and last anchors as the
  // region's limits.
  std::vector<Am128> a;
  for (const int q : qends)
    a.push_back({static_cast<uint64_t>(q + shift), uint64_t{15} << 32 | static_cast<uint64_t>(q)});
  return a;
}

AmReg1 region_of(const std::vector<Am128>& a, int32_t qlen) {
  AmReg1 r;
  // The count has to be set before reg_set_coor, which uses it to find the last anchor. The chain
  // score of 100 is a round figure that makes a later split easy to check.
  r.anchor_count = static_cast<int32_t>(a.size());
  r.chain_score = r.initial_chain_score = 100;
  reg_set_coor(r, qlen, a, false);
  return r;
}

TEST(Align, SingleAnchorExtendsBothWays) {
  const std::string t = random_dna(3000, 71), q = t.substr(1000, 1000);
  IndexOptions io;
  MapOptions mo;
  set_opt(std::nullopt, io, mo);
  const AmIdx idx = AmIdx::from_seqs(io.w, io.k, false, {"t"}, {t});
  // The lone anchor lies in the middle of the query, so both ends can be reached only by
  // extension.
  const auto a = diagonal_anchors({514}, 1000);
  AmReg1 r = region_of(a, 1000), r2;
  ExtensionResult ez;
  am_align1(mo, idx, 1000, build_qseq0(q), r, r2, a, ez);
  ASSERT_TRUE(r.alignment);
  EXPECT_EQ(cigar_string(r.alignment->cigar), "1000M");
  EXPECT_EQ(r.query_start, 0);
  EXPECT_EQ(r.query_end, 1000);
  EXPECT_EQ(r.target_start, 1000);
  EXPECT_EQ(r.target_end, 2000);
  EXPECT_EQ(r.matches, 1000);
  // 1000 matches scoring 2000 means the default match score is 2.
  EXPECT_EQ(r.alignment->max_local_score, 2000);
  // Nothing was cut, so the second region stays empty.
  EXPECT_EQ(r2.anchor_count, 0);
}

TEST(Align, CutGapFillTruncatesAndSplitsOnlyWithEnoughAnchors) {
  // Matching sequence, then 1500 unrelated bases on both sides, then matching again.
  const std::string t = random_dna(6000, 81);
  const std::string q = t.substr(0, 3000) + random_dna(1500, 82) + t.substr(4500, 700);
  const AmIdx idx = AmIdx::from_seqs(10, 15, false, {"t"}, {t});
  // Six anchors lie in the first matching part and two in the last, with the unrelated stretch
  // between 2614 and 4614.
  const auto a = diagonal_anchors({114, 614, 1114, 1614, 2114, 2614, 4614, 4914}, 0);
  for (const int min_cnt : {3, 2}) {
    SCOPED_TRACE(min_cnt);
    MapOptions mo;
    IndexOptions io;
    set_opt(std::nullopt, io, mo);
    mo.flags |= FLAG_NO_END_FILTER;
    mo.min_anchor_count = min_cnt;
    AmReg1 r = region_of(a, static_cast<int32_t>(q.size())), r2;
    ExtensionResult ez;
    am_align1(mo, idx, static_cast<int32_t>(q.size()), build_qseq0(q), r, r2, a, ez);
    ASSERT_TRUE(r.alignment);
    EXPECT_EQ(r.query_start, 0);
    EXPECT_EQ(r.target_start, 0);
    // Random bases after 3000 may match by chance, so the end is allowed a small slip, and the
    // CIGAR is checked against the end actually reported.
    EXPECT_NEAR(r.query_end, 3000, 3);
    EXPECT_EQ(r.query_end, r.target_end);
    EXPECT_EQ(cigar_string(r.alignment->cigar), std::to_string(r.query_end) + "M");
    // The two anchors past the cut are too few for a minimum of 3, so no second region is made and
    // r keeps its count of 8 although its alignment is shortened. With a minimum of 2 they become
    // r2.
    if (min_cnt == 3) {
      EXPECT_EQ(r2.anchor_count, 0);
      EXPECT_EQ(r.anchor_count, 8);
      EXPECT_EQ(r.split, 0);
    } else {
      EXPECT_EQ(r2.anchor_count, 2);
      EXPECT_EQ(r2.first_anchor, 6);
      EXPECT_EQ(r.anchor_count, 6);
      EXPECT_EQ(r.split, 1);
      EXPECT_EQ(r2.split, 2);
      EXPECT_EQ(r2.chain_score, 25);  // 100 * 2 / 8, rounded
      EXPECT_EQ(r.chain_score, 75);
      // The first remaining anchor ends at 4614 and spans 15 bases, so it starts at 4600. These
      // are chain coordinates; r2 has not been aligned yet and still needs its own pass.
      EXPECT_EQ(r2.target_start, 4600);
      EXPECT_FALSE(r2.alignment);
    }
  }
}

TEST(Align, RefusedByTheCellLimit) {
  // Every kernel call is refused: the gap fill counts as cut with no CIGAR, so the record
  // exists, empty, and the counts are zero; the region ends where it started.
  const std::string t = random_dna(3000, 91), q = t.substr(1000, 1500);
  const AmIdx idx = AmIdx::from_seqs(10, 15, false, {"t"}, {t});
  MapOptions mo;
  IndexOptions io;
  set_opt(std::nullopt, io, mo);
  mo.max_dp_cells = 1;
  mo.min_anchor_count = 2;
  const auto a = diagonal_anchors({300, 1100}, 1000);
  AmReg1 r = region_of(a, 1500), r2;
  ExtensionResult ez;
  am_align1(mo, idx, 1500, build_qseq0(q), r, r2, a, ez);
  ASSERT_TRUE(r.alignment);
  EXPECT_TRUE(r.alignment->cigar.empty());
  EXPECT_EQ(r.matches, 0);
  EXPECT_EQ(r.block_length, 0);
  EXPECT_EQ(r.alignment->max_local_score, 0);
  // The first anchor covers 286 to 300, and the region collapses to a point 7 bases into it, which
  // is 1293 on the target.
  EXPECT_EQ(r.query_start, 293);
  EXPECT_EQ(r.query_end, 293);
  EXPECT_EQ(r.target_start, 1293);
  EXPECT_EQ(r.target_end, 1293);
}

TEST(Align, RandomEditsKeepCigarCoordinatesAndCountsCoherent) {
  // Whatever the alignment chose, its CIGAR must walk exactly the reported stretches, and the
  // reported counts must be those of that walk over the real sequences.
  const std::string t = random_dna(60000, 101);
  // The values are drawn straight from the generator with a fixed seed, so a failing round can be
  // repeated with the same build.
  std::mt19937 rng(102);
  for (const char* preset : {"asm10", "map-ont"}) {
    Mapper m({"t"}, {t}, preset);
    for (int round = 0; round < 12; ++round) {
      const size_t len = 2000 + rng() % 8000, st = rng() % (t.size() - len);
      std::string q = t.substr(st, len);
      for (int e = 0; e < 40; ++e) {
        // Staying 60 bases clear of the end keeps an erase of up to 12 bases inside the query. The
        // limit is taken anew each time because the edits change the length.
        const size_t p = rng() % (q.size() - 60);
        const int kind = static_cast<int>(rng() % 4);
        if (kind == 0)
          q[p] = "ACGT"[rng() % 4];
        else if (kind == 1)
          q.erase(p, 1 + rng() % 12);
        else if (kind == 2)
          q.insert(p, random_dna(1 + rng() % 12, static_cast<uint32_t>(rng())));
        else
          q[p] = 'N';
      }
      const bool rev = rng() % 2;
      if (rev) q = revcomp(q);
      SCOPED_TRACE(testing::Message() << preset << " round " << round);
      const MappedRegions mr = am_map(m.idx, m.mo, q, "q");
      ASSERT_FALSE(mr.regs.empty());
      const std::string fwd = rev ? revcomp(q) : q;  // the query on the target's strand
      for (const AmReg1& r : mr.regs) {
        ASSERT_TRUE(r.alignment);
        EXPECT_EQ(r.reverse, rev);
        // Reported query coordinates follow the strand the query was given in. For a minus-strand
        // region at 200 to 4900 of a query of 5000, the walk along fwd starts at 100.
        const int32_t qs = rev ? static_cast<int32_t>(q.size()) - r.query_end : r.query_start;
        int32_t qi = qs, ti = r.target_start, matches = 0, block = 0;
        for (const uint32_t w : r.alignment->cigar) {
          const auto n = static_cast<int32_t>(w >> 4);
          if ((w & 0xf) == CIGAR_M) {
            for (int32_t k = 0; k < n; ++k) {
              const char a = fwd[static_cast<size_t>(qi + k)], b = t[static_cast<size_t>(ti + k)];
              // An N in the query counts neither as a match nor towards the block, though it still
              // uses up a column of the CIGAR.
              if (a != 'N') ++block, matches += a == b;
            }
            qi += n, ti += n;
          } else if ((w & 0xf) == CIGAR_I) {
            // N is skipped among inserted bases too, while a deletion below counts in full, as it
            // uses no query bases.
            for (int32_t k = 0; k < n; ++k) block += fwd[static_cast<size_t>(qi + k)] != 'N';
            qi += n;
          } else {
            block += n, ti += n;
          }
        }
        // The walk must end exactly where the region does on both sequences, so a lost or doubled
        // CIGAR word is noticed.
        EXPECT_EQ(qi - qs, r.query_end - r.query_start);
        EXPECT_EQ(ti, r.target_end);
        EXPECT_EQ(matches, r.matches);
        EXPECT_EQ(block, r.block_length);
        // Extension can run slightly past the cut piece where neighbouring bases agree by chance,
        // hence the slack of 30.
        EXPECT_GE(r.target_start, static_cast<int32_t>(st) - 30);
        EXPECT_LE(r.target_end, static_cast<int32_t>(st + len) + 30);
      }
    }
  }
}

TEST(Align, WithoutCigarRegionsKeepChainEstimates) {
  const std::string t = random_dna(20000, 51);
  Mapper m({"ref"}, {t}, "asm5");
  // Clearing this one flag turns off base alignment. The request for a cg tag is still set, yet
  // none may appear because there is no CIGAR to print.
  m.mo.flags &= ~FLAG_CIGAR;
  const auto lines = am_map_paf(m.idx, m.mo, t.substr(3000, 5000), "piece");
  ASSERT_EQ(lines.size(), 1u);
  const auto f = split_tabs(lines[0]);
  EXPECT_EQ(tag(f, "cg:Z:"), "<none>");
  EXPECT_EQ(tag(f, "NM:i:"), "<none>");
  // The primary mark comes from the chains, so it is present without an alignment.
  EXPECT_EQ(tag(f, "tp:A:"), "P");
}

}  // namespace
}  // namespace orvan::anchormap
