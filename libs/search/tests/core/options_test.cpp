/*
 * Pins the fixed values and small mappings the search options promise to their callers. Two tests
 * walk a table of rows with non-fatal checks, so one wrong row does not hide the others. The last
 * test checks the protein defaults field by field, then uses them as the baseline for the other
 * two default sets. The tests share no state and can run in any order.
 */
#include "orvan/search/core/options.hpp"

#include <gtest/gtest.h>

namespace orvan::search {
namespace {

TEST(Options, ProgramNamesAndContexts) {
  struct Case { LsearchProgram p; const char* name; int contexts; bool na; bool prot; };
  // The two flags are not opposites: TlsearchX, RpsLsearch and RpsTlsearchn have both false, so
  // neither flag can be computed by negating the other.
  const Case cases[] = {
      {LsearchProgram::Lsearchn, "Lsearchn", 2, true, false},
      {LsearchProgram::Lsearchp, "Lsearchp", 1, false, true},
      {LsearchProgram::Lsearchx, "Lsearchx", 6, false, true},
      {LsearchProgram::TlsearchN, "TlsearchN", 1, false, true},
      {LsearchProgram::TlsearchX, "TlsearchX", 6, false, false},
      {LsearchProgram::PsiLsearch, "PsiLsearch", 1, false, true},
      {LsearchProgram::RpsLsearch, "RpsLsearch", 1, false, false},
      {LsearchProgram::RpsTlsearchn, "RpsTlsearchn", 1, false, false},
      {LsearchProgram::DeltaLsearch, "DeltaLsearch", 1, false, true},
      {LsearchProgram::MegaLsearch, "MegaLsearch", 2, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(program_name(c.p), c.name);
    EXPECT_EQ(contexts_per_query(c.p), c.contexts) << c.name;
    EXPECT_EQ(is_nucleotide_program(c.p), c.na) << c.name;
    EXPECT_EQ(is_protein_scored(c.p), c.prot) << c.name;
  }
}

TEST(Options, FilterString) {
  // A disengaged optional means that filter is off, which differs from a filter that is on with
  // its usual values.
  struct Case {
    std::optional<DustOptions> dust;
    std::optional<SegOptions> seg;
    bool lcase;
    const char* text;
  };
  // Parts come in the order dust, seg, lower case, each closed by a semicolon; "F" appears only
  // when all three are off. Usual values shorten to "L;" for dust and seg alike, and one changed
  // value spells the whole filter out: dust 20 64 1 gives "L;", 20 64 2 gives "D 20 64 2;". The
  // seg value 2.25 is exact in binary, so printing one decimal rounds the tie to even, 2.2.
  const Case cases[] = {
      {std::nullopt, std::nullopt, false, "F"},
      {DustOptions{20, 64, 1}, std::nullopt, false, "L;"},
      {DustOptions{20, 64, 1}, std::nullopt, true, "L;m;"},
      {std::nullopt, std::nullopt, true, "m;"},
      {DustOptions{5, 32, 2}, std::nullopt, false, "D 5 32 2;"},
      {std::nullopt, SegOptions{12, 2.2, 2.5}, false, "L;"},
      {std::nullopt, SegOptions{12, 2.2, 2.6}, false, "S 12 2.2 2.6;"},
      {std::nullopt, SegOptions{10, 2.25, 3.0}, false, "S 10 2.2 3.0;"},
      {DustOptions{20, 64, 1}, SegOptions{12, 2.2, 2.5}, false, "L;L;"},
      {DustOptions{20, 64, 2}, SegOptions{12, 2.2, 2.5}, true, "D 20 64 2;L;m;"},
  };
  for (const auto& c : cases) {
    // A new object for each row keeps a filter set by one row out of the next.
    QuerySetUpOptions q;
    q.dust = c.dust;
    q.seg = c.seg;
    q.lcase_masking = c.lcase;
    EXPECT_EQ(q.filter_string(), c.text);
  }
}

TEST(Options, ProteinDefaults) {
  const LsearchOptions p = default_lsearchp();
  EXPECT_EQ(p.program, LsearchProgram::Lsearchp);
  EXPECT_FALSE(p.query_setup.seg);
  EXPECT_FALSE(p.query_setup.dust);
  // This flag is on although dust itself is unset; it adds nothing to the filter string, which is
  // still "F" below.
  EXPECT_TRUE(p.query_setup.dust_seed_mask);
  EXPECT_EQ(p.query_setup.strand, 0);
  EXPECT_EQ(p.matrix_name, "BLOSUM62");
  EXPECT_EQ(p.gap_open, 11);
  EXPECT_EQ(p.gap_extend, 1);
  EXPECT_EQ(p.gap_x_dropoff, 15.0);
  EXPECT_EQ(p.gap_x_dropoff_final, 25.0);
  EXPECT_EQ(p.comp_based_stats, 2);
  EXPECT_TRUE(p.gapped);
  EXPECT_EQ(p.threshold, 11.0);
  EXPECT_EQ(p.word_size, 3);
  EXPECT_EQ(p.use_na_lookup, 3);
  EXPECT_EQ(p.gap_trigger, 22.0);
  EXPECT_EQ(p.x_dropoff, 7.0);
  EXPECT_EQ(p.window_size, 40);
  EXPECT_EQ(p.evalue, 10.0);
  EXPECT_EQ(p.hitlist_size, 500);
  EXPECT_EQ(p.max_hsps, 0);
  EXPECT_EQ(p.db_genetic_code, 1);
  EXPECT_EQ(p.query_setup.filter_string(), "F");

  // The other two sets differ only in program, threshold and (lsearchx) strand.
  LsearchOptions x = default_lsearchx();
  EXPECT_EQ(x.program, LsearchProgram::Lsearchx);
  EXPECT_EQ(x.threshold, 12.0);
  EXPECT_EQ(x.query_setup.strand, 3);
  EXPECT_EQ(x.comp_based_stats, 2);
  // Fields already checked as different are set back to the baseline, so the loop below can
  // compare x and t with p alike. The strand of t needs no reset because it is 0 already.
  x.program = p.program;
  x.threshold = p.threshold;
  x.query_setup.strand = p.query_setup.strand;
  LsearchOptions t = default_tlsearchn();
  EXPECT_EQ(t.program, LsearchProgram::TlsearchN);
  EXPECT_EQ(t.threshold, 13.0);
  EXPECT_EQ(t.query_setup.strand, 0);
  t.program = p.program;
  t.threshold = p.threshold;
  for (const LsearchOptions* o : {&x, &t}) {
    EXPECT_EQ(o->matrix_name, p.matrix_name);
    EXPECT_EQ(o->gap_open, p.gap_open);
    EXPECT_EQ(o->window_size, p.window_size);
    EXPECT_EQ(o->comp_based_stats, p.comp_based_stats);
    EXPECT_EQ(o->query_setup.strand, p.query_setup.strand);
  }
}

}  // namespace
}  // namespace orvan::search
