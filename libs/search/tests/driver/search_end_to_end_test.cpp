// Whole searches through the drivers: planted copies (with substitutions and indels) in
// random databases are found with the coordinates and the score of the optimal local
// alignment and with consistent expect values; a sequence searched against a database
// holding it gives its full-length identity hit.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <thread>

#include "driver_test_util.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/search/driver/engine.hpp"
#include "orvan/search/stat/score_blk.hpp"

namespace orvan::search {
namespace {

using namespace testing;

// The same database held twice, as a list in insertion order and as a map keyed by oid, because
// the shared driver call takes both. The tests fill it through add_subject, which keeps the two
// views and db_length in step; db_length counts letters, not stored bytes.
struct Planted {
  std::string query;
  SubjectList subjects;
  SubjectMap map;
  std::int64_t db_length = 0;
};

// Copy of `q` with substitutions every `step` positions from `first`, `del` letters removed
// at `del_at` and one letter inserted at `ins_at` (positions in `q`). `substituted` counts
// the substitutions.
std::string mutate(std::mt19937& rng, const std::string& q, const std::string& alphabet, std::size_t first,
                   std::size_t step, std::size_t del_at, std::size_t del, std::size_t ins_at,
                   int* substituted = nullptr) {
  // The result is built letter by letter from `q`, and a deleted position is skipped before
  // anything else is looked at, so a substitution or an insertion that falls inside the deleted
  // stretch has no effect and is not counted. An `ins_at` past the end of `q` means no insertion.
  std::string out;
  if (substituted != nullptr) *substituted = 0;
  for (std::size_t i = 0; i < q.size(); ++i) {
    if (i >= del_at && i < del_at + del) continue;
    if (i == ins_at) out += other_letter(rng, q[i], alphabet);
    char c = q[i];
    // The last test keeps the tail as free of substitutions as the head. With 600 letters, first
    // 25 and step 45 the changed positions are 25, 70, ... 565, which makes 13; the next, 610, is
    // past the end. Clean ends let an alignment reach the full length of the query.
    if (i >= first && (i - first) % step == 0 && i + first < q.size()) {
      c = other_letter(rng, c, alphabet);
      if (substituted != nullptr) ++*substituted;
    }
    out += c;
  }
  return out;
}

// The letter count is passed separately because a packed sequence does not hold one letter per
// byte. Oids must be distinct: a repeated one would be listed and counted again, while the map
// would keep its earlier entry.
void add_subject(Planted& p, std::uint32_t oid, SharedSeq seq, std::size_t residues) {
  p.subjects.emplace_back(oid, seq);
  p.map.emplace(oid, seq);
  p.db_length += static_cast<std::int64_t>(residues);
}

// The reference points into `r`, so the results must outlive it. The checks are EXPECT because the
// fatal gtest macros can be used only in functions returning void.
const LsearchHitList& hits_of(const LsearchHSPResults& r) {
  EXPECT_EQ(r.hitlists.size(), 1u);
  EXPECT_TRUE(r.hitlists[0].has_value());
  return *r.hitlists[0];
}

// Recomputes E = K * space * exp(-lambda * S) and the bit score from the statistics the search
// itself reports, so it shows that the hit and the statistics agree, not that the statistics have
// a given value. A fatal failure here leaves only this helper; the calling test goes on.
void expect_evalue_consistent(const LsearchHSPResults& r, const LsearchHSP& h) {
  ASSERT_TRUE(r.stats.has_value());
  const double expect = r.stats->k * static_cast<double>(r.stats->eff_searchsp) * std::exp(-r.stats->lambda * h.score);
  // The exponential underflows to zero once lambda * S passes about 745, which a long identity hit
  // can reach. The ratio below would then divide by zero, so the hit must report exactly zero
  // instead.
  if (expect == 0.0) {
    EXPECT_EQ(h.evalue, 0.0);
  } else {
    EXPECT_NEAR(h.evalue / expect, 1.0, 1e-9);
  }
  EXPECT_NEAR(h.bit_score, (h.score * r.stats->lambda - std::log(r.stats->k)) / std::log(2.0), 1e-9);
}

// The parameter is the pair of gap costs, opening then extension; an opening cost of 0 selects the
// linear scheme.
class DriverNucleotideSearch : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(DriverNucleotideSearch, PlantedCopiesOnBothStrands) {
  const auto [gap_open, gap_extend] = GetParam();
  std::mt19937 rng(1234);
  Planted p;
  p.query = random_bases(rng, 600);
  int substituted = 0;
  const std::string copy = mutate(rng, p.query, "ACGT", 25, 45, 300, 2, 450, &substituted);
  for (std::uint32_t oid = 0; oid < 12; ++oid) {
    std::string s = random_bases(rng, 3000);
    // As many letters are overwritten as the copy has, so the subject stays 3000 long. The copy
    // has 600 - 2 + 1 = 599 letters and fills positions 1000 to 1598.
    if (oid == 7) s.replace(1000, copy.size(), copy);
    // This subject carries the unchanged query on the other strand. The plus search must not
    // report it and the minus search must report nothing else, which shows that each call looks
    // only at the strand it is given.
    if (oid == 3) {
      std::string rc(p.query.rbegin(), p.query.rend());
      for (char& c : rc) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
      s.replace(500, rc.size(), rc);
    }
    add_subject(p, oid, packed(s), s.size());
  }
  const LsearchOptions o = lsearchn_options(gap_open, gap_extend);
  const std::vector<std::uint8_t> plus = na_codes(p.query);
  const std::vector<std::uint8_t> minus = revcomp_codes(plus);
  const LsearchQueryInfo qi = na_query_info(600);

  auto r = run_full_search_shared(o, plus, std::nullopt, qi, p.map, &p.subjects, p.db_length, 12);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  const LsearchHitList& hl = hits_of(*r);
  ASSERT_EQ(hl.hsplists.size(), 1u);
  const LsearchHSPList& list = hl.hsplists[0];
  EXPECT_EQ(list.oid, 7);
  ASSERT_FALSE(list.hsps.empty());
  const LsearchHSP& h = list.hsps[0];
  // The outermost substitutions lie at 25 and 565. The clean letters beyond them earn more than
  // one mismatch costs, so the best alignment crosses them and covers the whole query.
  EXPECT_EQ(h.query.offset, 0);
  EXPECT_EQ(h.query.end, 600);
  EXPECT_EQ(h.subject.offset, 1000);
  EXPECT_EQ(h.subject.end, 1000 + static_cast<std::int32_t>(copy.size()));
  ASSERT_TRUE(h.edit_script);

  // The optimal local alignment's score: affine costs as given; linear costs score gaps at
  // (reward - 2 penalty) / 2 a position, computed in doubled units.
  const std::vector<std::uint8_t> subj = na_codes(copy);
  // The expected score comes from a full dynamic-programming alignment against the planted copy
  // alone, independent of the seeding and extension being tested.
  LocalAlignment best;
  if (gap_open > 0) {
    best = smith_waterman(plus, subj, nucleotide_matrix(1, -2), gap_open, gap_extend);
  } else {
    // A linear gap position costs (1 + 4) / 2 = 2.5, which is not a whole number, so everything is
    // doubled: 2, -4 and 5. The planted path has 585 matches, 13 mismatches and 3 gap positions,
    // which gives 1170 - 52 - 15 = 1103 doubled units, or 551.5 plain ones.
    best = smith_waterman(plus, subj, nucleotide_matrix(2, -4), 0, 5);
    best.score /= 2;
  }
  EXPECT_EQ(h.score, best.score);
  EXPECT_EQ(h.identities, 600 - 2 - substituted);  // all but the substituted and the deleted letters
  EXPECT_LT(h.evalue, 1e-100);
  expect_evalue_consistent(*r, h);

  // The minus codes are passed as a query of their own, so query coordinates run from 0 to 600
  // along the reverse complement, while subject coordinates stay those of the stored strand.
  auto rm = run_full_search_shared(o, minus, std::nullopt, qi, p.map, &p.subjects, p.db_length, 12);
  ASSERT_TRUE(rm.has_value());
  const LsearchHitList& hm = hits_of(*rm);
  ASSERT_EQ(hm.hsplists.size(), 1u);
  EXPECT_EQ(hm.hsplists[0].oid, 3);
  const LsearchHSP& m = hm.hsplists[0].hsps[0];
  EXPECT_EQ(m.query.offset, 0);
  EXPECT_EQ(m.query.end, 600);
  EXPECT_EQ(m.subject.offset, 500);
  EXPECT_EQ(m.subject.end, 1100);
  EXPECT_EQ(m.score, 600);
  EXPECT_EQ(m.identities, 600);
}

// The first pair runs the linear gap scheme and the second the affine one, so both branches of the
// expected score are used.
INSTANTIATE_TEST_SUITE_P(GapCosts, DriverNucleotideSearch, ::testing::Values(std::pair{0, 0}, std::pair{5, 2}));

// Also with a query long enough for the minus strand's word table to be a mirror of the
// plus strand's.
TEST(DriverNucleotideSearch, BatchAgreesWithOneStrandAtATime) {
  for (const std::size_t length : {400, 20000}) {
    SCOPED_TRACE(length);
    std::mt19937 rng(99);
    Planted p;
    p.query = random_bases(rng, 400);
    const std::string copy = mutate(rng, p.query, "ACGT", 30, 50, 200, 1, 320);
    // The tail has its own generator, so the subjects drawn from `rng` below are the same for both
    // lengths. The copy was made before the tail is added and therefore matches only the first 400
    // letters.
    std::mt19937 tail_rng(5);
    p.query += random_bases(tail_rng, length - 400);
    for (std::uint32_t oid = 0; oid < 8; ++oid) {
      std::string s = random_bases(rng, 2000);
      // The copies start at 302 and 306, so a result credited to the wrong one of the two subjects
      // would show in its subject coordinates.
      if (oid == 2 || oid == 6) s.replace(300 + oid, copy.size(), copy);
      add_subject(p, oid, packed(s), s.size());
    }
    const LsearchOptions o = lsearchn_options();
    const std::vector<std::uint8_t> plus = na_codes(p.query), minus = revcomp_codes(plus);
    const LsearchQueryInfo qi = na_query_info(static_cast<std::int32_t>(length));
    std::vector<std::pair<ByteSpan, LsearchQueryInfo>> batch{{plus, qi}, {minus, qi}};
    auto b = run_full_search_batch(o, batch, p.map, &p.subjects, p.db_length, 8);
    // The call returns an expected value holding an optional, which in turn holds one result per
    // batch entry, in batch order. Both layers must be checked before `(**b)[i]` is read.
    ASSERT_TRUE(b.has_value());
    ASSERT_TRUE(b->has_value());
    ASSERT_EQ((*b)->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      auto one = run_full_search_shared(o, batch[i].first, std::nullopt, qi, p.map, &p.subjects, p.db_length, 8);
      ASSERT_TRUE(one.has_value());
      const auto& a = (**b)[i];
      ASSERT_EQ(a.hitlists[0].has_value(), one->hitlists[0].has_value());
      // Reached with no hit list only when both ways of searching lack one, which counts as
      // agreement.
      if (!a.hitlists[0]) continue;
      ASSERT_EQ(a.hitlists[0]->hsplists.size(), one->hitlists[0]->hsplists.size());
      for (std::size_t k = 0; k < a.hitlists[0]->hsplists.size(); ++k) {
        const auto& x = a.hitlists[0]->hsplists[k];
        const auto& y = one->hitlists[0]->hsplists[k];
        EXPECT_EQ(x.oid, y.oid);
        ASSERT_EQ(x.hsps.size(), y.hsps.size());
        for (std::size_t j = 0; j < x.hsps.size(); ++j) {
          EXPECT_EQ(x.hsps[j].score, y.hsps[j].score);
          EXPECT_EQ(x.hsps[j].query, y.hsps[j].query);
          EXPECT_EQ(x.hsps[j].subject, y.hsps[j].subject);
          // Compared exactly, not within a tolerance: the batch has to arrive at the very same
          // floating-point value as the single search.
          EXPECT_EQ(x.hsps[j].evalue, y.hsps[j].evalue);
        }
      }
    }
    // The plus strand finds both planted copies.
    ASSERT_TRUE((**b)[0].hitlists[0]);
    // Without this check the loop above would also pass if neither way of searching found
    // anything.
    EXPECT_EQ((**b)[0].hitlists[0]->hsplists.size(), 2u);
  }
}

TEST(DriverNucleotideSearch, SelfHitIsFullLengthIdentity) {
  std::mt19937 rng(7);
  Planted p;
  std::vector<std::string> seqs;
  for (std::uint32_t oid = 0; oid < 10; ++oid) {
    seqs.push_back(random_bases(rng, 700 + 37 * oid));
    add_subject(p, oid, packed(seqs.back()), seqs.back().size());
  }
  // Taken only after the loop, since a later push_back could move the strings and leave the
  // reference dangling. Sequence 4 has 700 + 4 * 37 = 848 letters.
  const std::string& q = seqs[4];
  const auto len = static_cast<std::int32_t>(q.size());
  auto r = run_full_search_shared(lsearchn_options(), na_codes(q), std::nullopt, na_query_info(len), p.map, &p.subjects,
                                  p.db_length, 10);
  ASSERT_TRUE(r.has_value());
  const LsearchHitList& hl = hits_of(*r);
  ASSERT_EQ(hl.hsplists.size(), 1u);
  const LsearchHSP& h = hl.hsplists[0].hsps[0];
  EXPECT_EQ(hl.hsplists[0].oid, 4);
  EXPECT_EQ(h.query.offset, 0);
  EXPECT_EQ(h.query.end, len);
  EXPECT_EQ(h.subject.offset, 0);
  EXPECT_EQ(h.subject.end, len);
  EXPECT_EQ(h.identities, len);
  // A match is worth 1, so an identity hit scores its own length.
  EXPECT_EQ(h.score, len);
  ASSERT_TRUE(h.edit_script);
  // The script stores runs of operations, so a single entry means one unbroken aligned stretch
  // without a gap.
  EXPECT_EQ(h.edit_script->ops.size(), 1u);
  expect_evalue_consistent(*r, h);
}

TEST(DriverNucleotideSearch, UngappedSearchFindsTheSubstitutedCopy) {
  std::mt19937 rng(5);
  Planted p;
  p.query = random_bases(rng, 300);
  std::string copy = p.query;
  // The replacement always differs from the original letter: A becomes C and anything else becomes
  // A.
  copy[150] = copy[150] == 'A' ? 'C' : 'A';
  for (std::uint32_t oid = 0; oid < 6; ++oid) {
    std::string s = random_bases(rng, 1500);
    if (oid == 1) s.replace(600, copy.size(), copy);
    add_subject(p, oid, packed(s), s.size());
  }
  LsearchOptions o = lsearchn_options();
  o.gapped = false;
  auto r = run_full_search_shared(o, na_codes(p.query), std::nullopt, na_query_info(300), p.map, &p.subjects,
                                  p.db_length, 6);
  ASSERT_TRUE(r.has_value());
  // An ungapped search reports no statistics block, so expect_evalue_consistent cannot be used
  // here and the expect value is only bounded below.
  EXPECT_FALSE(r->stats.has_value());
  const LsearchHitList& hl = hits_of(*r);
  ASSERT_EQ(hl.hsplists.size(), 1u);
  EXPECT_EQ(hl.hsplists[0].oid, 1);
  const LsearchHSP& h = hl.hsplists[0].hsps[0];
  EXPECT_EQ(h.query.offset, 0);
  EXPECT_EQ(h.query.end, 300);
  EXPECT_EQ(h.subject.offset, 600);
  EXPECT_EQ(h.subject.end, 900);
  // 299 matches less 2 for the mismatch make 297. The extension must run through the mismatch: the
  // 150 letters before it or the 149 after it alone would score far less.
  EXPECT_EQ(h.score, 299 - 2);
  EXPECT_EQ(h.identities, 299);
  EXPECT_FALSE(h.edit_script);
  EXPECT_LT(h.evalue, 1e-50);
}

// The parameter is the composition mode copied into comp_based_stats: 0 keeps the plain matrix, 2
// re-aligns under an adjusted one.
class DriverProteinSearch : public ::testing::TestWithParam<int> {};

TEST_P(DriverProteinSearch, PlantedCopyWithSubstitutionsAndDeletion) {
  const int cbs = GetParam();
  std::mt19937 rng(4321);
  Planted p;
  p.query = random_residues(rng, 200);
  // Substitutions fall every 5 letters from 12 to 187, and letters 120 to 122 are removed, leaving
  // 197. The insertion position 10000 lies past the query, so nothing is inserted.
  const std::string copy = mutate(rng, p.query, "ARNDCQEGHILKMFPSTWYV", 12, 5, 120, 3, 10000);
  for (std::uint32_t oid = 0; oid < 40; ++oid) {
    std::string s = random_residues(rng, 400);
    if (oid == 5) s.replace(100, copy.size(), copy);
    add_subject(p, oid, residues(s), s.size());
  }
  LsearchOptions o = default_lsearchp();
  o.comp_based_stats = static_cast<std::uint8_t>(cbs);
  const std::vector<std::uint8_t> q = db::encode_aa_iupac(p.query);
  auto r = run_full_search_shared(o, q, std::nullopt, aa_query_info(200), p.map, &p.subjects, p.db_length, 40);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  const LsearchHitList& hl = hits_of(*r);
  // Only a lower bound, because an unrelated random subject may also pass the loose default expect
  // value.
  ASSERT_GE(hl.hsplists.size(), 1u);
  // Sorting consumes the hit list and `hl` is a const view into `r`, so a copy is sorted and `r`
  // stays intact for its statistics.
  auto sorted = LsearchHitList(hl);
  const std::vector<LsearchHSPList> lists = std::move(sorted).into_sorted_hsplists();
  EXPECT_EQ(lists[0].oid, 5);
  const LsearchHSP& h = lists[0].hsps[0];
  // The first and last 12 letters hold no substitution. The alignment may stop short of the
  // query's ends, but it must cover everything from 12 to 188.
  EXPECT_LE(h.query.offset, 12);
  EXPECT_GE(h.query.end, 188);
  // Before the deletion the copy lies on diagonal 100, after it on 97, hence the tolerance of 3.
  EXPECT_NEAR(h.subject.offset - h.query.offset, 100, 3);
  EXPECT_LT(h.evalue, 1e-20);
  ASSERT_TRUE(h.edit_script);
  // The plain matrix with costs 11 and 1 predicts the score only when no adjustment is made; in
  // mode 2 the scores come from another matrix. The ends are compared, but not the starts.
  if (cbs == 0) {
    const std::vector<std::uint8_t>& subj = *p.map.at(5);
    const LocalAlignment opt = smith_waterman(q, subj, blosum62(), 11, 1);
    EXPECT_EQ(h.score, opt.score);
    EXPECT_EQ(h.query.end, opt.q_end);
    EXPECT_EQ(h.subject.end, opt.s_end);
    EXPECT_NEAR(h.bit_score, (h.score * r->stats->lambda - std::log(r->stats->k)) / std::log(2.0), 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(CompositionModes, DriverProteinSearch, ::testing::Values(0, 2));

TEST(DriverProteinSearch, SelfHitIsFullLengthIdentityInTheIndexedDriver) {
  std::mt19937 rng(11);
  SubjectTable table;
  std::vector<std::string> seqs;
  std::int64_t total = 0;
  for (int i = 0; i < 25; ++i) {
    seqs.push_back(random_residues(rng, 150 + 13 * i));
    table.push_back(residues(seqs.back()));
    total += static_cast<std::int64_t>(seqs.back().size());
  }
  const std::vector<std::uint8_t> q = db::encode_aa_iupac(seqs[17]);
  const auto len = static_cast<std::int32_t>(q.size());
  // Sum of each letter's score against itself, which is what a full-length identity alignment
  // scores under the unadjusted matrix.
  std::int32_t diagonal = 0;
  const ScoreMatrix m = blosum62();
  for (std::uint8_t c : q) diagonal += m.score(c, c);
  for (int cbs : {0, 2}) {
    LsearchOptions o = default_lsearchp();
    o.comp_based_stats = static_cast<std::uint8_t>(cbs);
    auto r = run_full_search_indexed(o, q, aa_query_info(len), table, total, 25);
    ASSERT_TRUE(r.has_value());
    const LsearchHitList& hl = hits_of(*r);
    const LsearchHSPList* self = nullptr;
    // The subject is looked up by oid, since neither the order of the lists nor the absence of
    // other hits is assumed. The pointer refers into `r` and is valid only within this pass of the
    // loop.
    for (const auto& l : hl.hsplists)
      if (l.oid == 17) self = &l;
    ASSERT_NE(self, nullptr) << "cbs " << cbs;
    const LsearchHSP& h = self->hsps[0];
    EXPECT_EQ(h.query.offset, 0);
    EXPECT_EQ(h.query.end, len);
    EXPECT_EQ(h.subject.offset, 0);
    EXPECT_EQ(h.subject.end, len);
    EXPECT_EQ(h.identities, len);
    // Coordinates and identities must hold in both modes, but the diagonal sum holds only without
    // an adjusted matrix.
    if (cbs == 0) {
      EXPECT_EQ(h.score, diagonal);
    }
  }
}

}  // namespace
}  // namespace orvan::search

namespace orvan::search {
namespace {

using namespace testing;

// Writes one fixed codon for each residue, so MW becomes ATGTGG and the result is three times as
// long. A letter outside the 20 in the table makes at() throw.
std::string back_translate(const std::string& protein) {
  static const std::map<char, std::string> kCodon = {
      {'A', "GCT"}, {'R', "CGT"}, {'N', "AAT"}, {'D', "GAT"}, {'C', "TGT"}, {'Q', "CAA"}, {'E', "GAA"},
      {'G', "GGT"}, {'H', "CAT"}, {'I', "ATT"}, {'L', "CTT"}, {'K', "AAA"}, {'M', "ATG"}, {'F', "TTT"},
      {'P', "CCT"}, {'S', "TCT"}, {'T', "ACT"}, {'W', "TGG"}, {'Y', "TAT"}, {'V', "GTT"}};
  std::string out;
  for (char c : protein) out += kCodon.at(c);
  return out;
}

std::string reverse_complement(const std::string& s) {
  // The table is built at compile time. The extra letter sets stay off because back_translate
  // writes only upper-case A, C, G and T.
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

TEST(DriverTranslatedSubjectSearch, CodingCopiesOnBothStrands) {
  std::mt19937 rng(77);
  const std::string protein = random_residues(rng, 120);
  const std::string dna = back_translate(protein);
  SubjectList list;
  SubjectMap map;
  std::int64_t total = 0;
  for (std::uint32_t oid = 0; oid < 10; ++oid) {
    std::string s = random_bases(rng, 3000);
    // 1001 leaves remainder 2 when divided by 3, so the coding copy is read in the third forward
    // frame.
    if (oid == 4) s.replace(1001, dna.size(), dna);                     // frame +3
    if (oid == 8) s.replace(500, dna.size(), reverse_complement(dna));  // a minus frame
    const SharedSeq seq = packed(s);
    list.emplace_back(oid, seq);
    map.emplace(oid, seq);
    total += 3000;
  }
  const std::vector<std::uint8_t> q = db::encode_aa_iupac(protein);
  std::int32_t diagonal = 0;
  const ScoreMatrix m = blosum62();
  for (std::uint8_t c : q) diagonal += m.score(c, c);
  auto r = run_full_search_shared(default_tlsearchn(), q, std::nullopt, aa_query_info(120, LsearchProgram::TlsearchN),
                                  map, &list, total, 10);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  ASSERT_TRUE(r->hitlists[0].has_value());
  std::map<std::int32_t, const LsearchHSP*> best;
  // Keeps the first HSP of each subject as a pointer into `r`, which must stay alive until the
  // checks below are done.
  for (const auto& l : r->hitlists[0]->hsplists) best[l.oid] = &l.hsps[0];
  ASSERT_TRUE(best.count(4));
  ASSERT_TRUE(best.count(8));
  const LsearchHSP& plus = *best[4];
  EXPECT_EQ(plus.subject.frame, 3);
  EXPECT_EQ(plus.subject.offset, 1001);
  // Subject coordinates are in nucleotides and query coordinates in residues: 120 residues span
  // 360 bases.
  EXPECT_EQ(plus.subject.end, 1001 + 360);
  EXPECT_EQ(plus.query.offset, 0);
  EXPECT_EQ(plus.query.end, 120);
  EXPECT_EQ(plus.score, diagonal);
  EXPECT_EQ(plus.identities, 120);
  const LsearchHSP& minus = *best[8];
  EXPECT_LT(minus.subject.frame, 0);
  // A minus-frame hit is still given in forward-strand coordinates with the offset below the end,
  // from 500 to 860; only the sign of the frame tells the strand.
  EXPECT_EQ(minus.subject.offset, 500);
  EXPECT_EQ(minus.subject.end, 860);
  EXPECT_EQ(minus.score, diagonal);
  EXPECT_LT(minus.evalue, 1e-30);
}

TEST(DriverNucleotideSearch, CullingDropsTheDominatedSubject) {
  std::mt19937 rng(15);
  const std::string q = random_bases(rng, 400);
  std::string weaker = q;
  // Changes the 8 positions 40, 80, ... 320, so the weaker copy scores 392 - 16 = 376 over the
  // same query range where the exact copy scores 400.
  for (std::size_t i = 40; i < 360; i += 40) weaker[i] = weaker[i] == 'A' ? 'G' : 'A';
  SubjectList list;
  SubjectMap map;
  for (std::uint32_t oid = 0; oid < 4; ++oid) {
    std::string s = random_bases(rng, 1500);
    if (oid == 1) s.replace(200, 400, q);
    if (oid == 2) s.replace(700, 400, weaker);
    list.emplace_back(oid, packed(s));
    map.emplace(oid, list.back().second);
  }
  LsearchOptions o = lsearchn_options();
  const std::vector<std::uint8_t> codes = na_codes(q);
  auto plain = run_full_search_shared(o, codes, std::nullopt, na_query_info(400), map, &list, 6000, 4);
  ASSERT_TRUE(plain.has_value());
  // Establishes that both subjects are found without culling, so the loss of one below can only
  // come from the limit.
  EXPECT_EQ(plain->hitlists[0]->hsplists.size(), 2u);
  // With a limit of 1, the weaker hit is dropped because a better one already covers its stretch
  // of the query.
  o.culling_limit = 1;
  auto culled = run_full_search_shared(o, codes, std::nullopt, na_query_info(400), map, &list, 6000, 4);
  ASSERT_TRUE(culled.has_value());
  ASSERT_EQ(culled->hitlists[0]->hsplists.size(), 1u);
  EXPECT_EQ(culled->hitlists[0]->hsplists[0].oid, 1);
  EXPECT_EQ(culled->hitlists[0]->hsplists[0].hsps[0].score, 400);
}

}  // namespace
}  // namespace orvan::search

namespace orvan::search {
namespace {

using namespace testing;

// Driver calls share nothing but read-only inputs: concurrent calls give the results of
// sequential ones.
TEST(DriverConcurrency, ParallelCallsMatchSequentialOnes) {
  std::mt19937 rng(31);
  SubjectList list;
  SubjectMap map;
  std::vector<std::string> seqs;
  for (std::uint32_t oid = 0; oid < 30; ++oid) {
    seqs.push_back(random_bases(rng, 1200));
    list.emplace_back(oid, packed(seqs.back()));
    map.emplace(oid, list.back().second);
  }
  std::vector<std::vector<std::uint8_t>> queries;
  // Query i is letters 100 to 599 of subject 3 * i, the last being subject 21, so each query is
  // certain to have a subject that contains it exactly.
  for (int i = 0; i < 8; ++i) queries.push_back(na_codes(seqs[static_cast<std::size_t>(i * 3)].substr(100, 500)));
  const LsearchOptions o = lsearchn_options();
  // Reduces a search to a flat list of oid, score and start positions, in the order reported, so a
  // difference in order also counts. A failed search gives an empty list, which the non-empty
  // check at the end catches.
  auto run = [&](std::size_t i) {
    auto r = run_full_search_shared(o, queries[i], std::nullopt, na_query_info(500), map, &list, 36000, 30);
    std::vector<std::int32_t> sig;
    if (r && r->hitlists[0])
      for (const auto& l : r->hitlists[0]->hsplists)
        for (const auto& h : l.hsps) sig.insert(sig.end(), {l.oid, h.score, h.query.offset, h.subject.offset});
    return sig;
  };
  // Both vectors get their full size before a thread starts. Each thread then writes only its own
  // element and nothing is reallocated, so no lock is needed.
  std::vector<std::vector<std::int32_t>> seq(queries.size()), par(queries.size());
  for (std::size_t i = 0; i < queries.size(); ++i) seq[i] = run(i);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop variable changes while the threads run;
  // everything else is shared by reference and outlives them through the joins below.
  for (std::size_t i = 0; i < queries.size(); ++i) threads.emplace_back([&, i] { par[i] = run(i); });
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < queries.size(); ++i) {
    EXPECT_FALSE(seq[i].empty());
    EXPECT_EQ(seq[i], par[i]);
  }
}

}  // namespace
}  // namespace orvan::search

namespace orvan::search {
namespace {

using namespace testing;

// A translated-query search hands one protein frame at a time to the driver: the frame is
// searched like a protein query, without composition re-alignment whatever the mode.
TEST(DriverTranslatedQuery, FrameFindsItsPlantedCopy) {
  std::mt19937 rng(55);
  const std::string frame = random_residues(rng, 150);
  SubjectList list;
  SubjectMap map;
  std::int64_t total = 0;
  for (std::uint32_t oid = 0; oid < 20; ++oid) {
    std::string s = random_residues(rng, 300);
    // The frame fills positions 40 to 189 of the subject, which keeps its 300 letters.
    if (oid == 13) s.replace(40, 150, frame);
    list.emplace_back(oid, residues(s));
    map.emplace(oid, list.back().second);
    total += 300;
  }
  const std::vector<std::uint8_t> q = db::encode_aa_iupac(frame);
  std::int32_t diagonal = 0;
  const ScoreMatrix m = blosum62();
  for (std::uint8_t c : q) diagonal += m.score(c, c);
  const LsearchOptions o = default_lsearchx();
  // The options do ask for mode 2. This makes the later check for mode 0 meaningful: the driver
  // itself must have left the re-alignment out.
  ASSERT_EQ(o.comp_based_stats, 2);
  auto r =
      run_full_search_shared(o, q, std::nullopt, aa_query_info(150, LsearchProgram::Lsearchx), map, &list, total, 20);
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(r->hitlists[0].has_value());
  const LsearchHSPList* hit = nullptr;
  for (const auto& l : r->hitlists[0]->hsplists)
    if (l.oid == 13) hit = &l;
  ASSERT_NE(hit, nullptr);
  const LsearchHSP& h = hit->hsps[0];
  EXPECT_EQ(h.query.offset, 0);
  EXPECT_EQ(h.query.end, 150);
  EXPECT_EQ(h.subject.offset, 40);
  EXPECT_EQ(h.subject.end, 190);
  // The plain diagonal sum is a valid expectation only because this search does not adjust the
  // matrix.
  EXPECT_EQ(h.score, diagonal);
  EXPECT_EQ(h.composition_mode, 0);
  ASSERT_TRUE(h.edit_script);
}

}  // namespace
}  // namespace orvan::search
