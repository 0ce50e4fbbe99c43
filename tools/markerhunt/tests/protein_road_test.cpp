// The protein road's merge of hits, point-mutation flags and GFF locations, and the search
// report readers.
#include <gtest/gtest.h>

#include <algorithm>

#include "merge.hpp"
#include "test_support.hpp"

namespace orvan::markerhunt {
namespace {

using testing::ScratchDir;

LsearchHit hit(const std::string& q, const std::string& title, double pident, int length, int qstart, int qend,
               int sstart, int send, int slen, SearchKind kind = SearchKind::Lsearchp, int gapopen = 0) {
  LsearchHit h;
  h.qseqid = q;
  h.sseqid = "s";
  h.stitle = title;
  h.pident = pident;
  h.length = length;
  h.gapopen = gapopen;
  h.qstart = qstart;
  h.qend = qend;
  h.sstart = sstart;
  h.send = send;
  h.qlen = 1000;
  h.slen = slen;
  h.program = kind;
  return h;
}

TEST(MergeOfHits, AccessionsFromTitles) {
  EXPECT_EQ(merge::title_accession("x|AB_123456.1|y"), "AB_123456.1");
  EXPECT_EQ(merge::title_accession("x|ABC.1a|y"), "ABC.1a");
  EXPECT_EQ(merge::title_accession("ABC.2"), "");
  EXPECT_EQ(merge::title_accession("0|A_1.23"), "A_1.23");
  EXPECT_EQ(merge::title_accession("0|123.5|z"), "123.5");
  EXPECT_EQ(merge::title_accession("0|AB.12.3|z"), "AB.12.3");
}

TEST(MergeOfHits, MethodsSelectionAndFilters) {
  DatabaseTables tables;
  CatalogEntry point;
  point.refseq_protein_accession = "WP_9.1";
  point.gene_family = "gyrA";
  point.type = "AMR";
  point.subtype = "POINT";
  point.scope = "core";
  tables.catalog.push_back(point);
  CatalogEntry plus;
  plus.genbank_protein_accession = "WP_8.1";
  plus.gene_family = "qacE";
  plus.type = "STRESS";
  plus.scope = "plus";
  tables.catalog.push_back(plus);
  CatalogEntry amr_plus;
  amr_plus.genbank_protein_accession = "WP_7.1";
  amr_plus.gene_family = "blaY";
  amr_plus.type = "AMR";
  amr_plus.scope = "plus";
  tables.catalog.push_back(amr_plus);
  // Titles without catalog entry: symbol field 4, name field 10, class 8, subclass 9.
  const std::string t1 = "0|WP_1.1|1|1|symA|symA|allele|2|CLS|SUB|name_one";
  const std::string t2 = "0|WP_2.1|1|1|symB|symB|allele|2|CLS|SUB|name_two";
  const std::vector<LsearchHit> hits = {
      hit("p1", t1, 100, 297, 1, 297, 1, 297, 300),                         // exact: length >= slen - 3
      hit("p2", t1, 100, 180, 1, 180, 1, 180, 300),                         // 60 % coverage
      hit("p3", t2, 95, 120, 1, 120, 1, 120, 300),                          // partial at the query's start
      hit("p4", t2, 95, 99, 50, 148, 1, 99, 300, SearchKind::Lsearchp, 2),  // frame shift, partial
      hit("p5", "0|WP_9.1|x", 100, 300, 1, 300, 1, 300, 300),               // point subtype
      hit("p6", "0|WP_8.1|x", 100, 300, 1, 300, 1, 300, 300),               // plus scope
      hit("p7", t1, 80, 300, 1, 300, 1, 300, 300),                          // below the identity minimum
      hit("p8", t2, 95, 150, 50, 199, 1, 150, 300),                         // exactly 50 % coverage
      hit("p9", t2, 95, 149, 50, 198, 1, 149, 300),                         // just under 50 %
      hit("p10", "0|WP_7.1|x", 100, 300, 1, 300, 1, 300, 300),              // AMR of plus scope
  };
  auto calls = merge::merge_hits(hits, {}, tables, 90, 0, std::nullopt, false);
  std::map<std::string, std::string> methods;
  for (const MergedHit& c : calls) methods[c.protein_id] = c.method;
  EXPECT_EQ(methods["p1"], "EXACTX");
  EXPECT_EQ(methods["p2"], "LSEARCHX");
  EXPECT_EQ(methods["p3"], "PARTIAL_END_OF_CONTIGX");
  EXPECT_EQ(methods["p4"], "PARTIAL_FRAME_SHIFTX");
  EXPECT_EQ(methods.count("p5"), 0u);
  EXPECT_EQ(methods.count("p6"), 0u);
  EXPECT_EQ(methods.count("p10"), 0u);  // an AMR gene too: its scope alone keeps it out
  EXPECT_EQ(methods.count("p7"), 0u);
  EXPECT_EQ(methods["p8"], "LSEARCHX");
  EXPECT_EQ(methods["p9"], "PARTIALX");
  // A title in no catalog names its call from its own fields.
  const auto p1 = std::find_if(calls.begin(), calls.end(), [](const MergedHit& c) { return c.protein_id == "p1"; });
  ASSERT_NE(p1, calls.end());
  EXPECT_EQ((std::vector<std::string>{p1->element_symbol, p1->element_name, p1->scope, p1->type, p1->subtype,
                                      p1->class_, p1->subclass, p1->closest_reference_name}),
            (std::vector<std::string>{"symA", "name one", "core", "AMR", "AMR", "CLS", "SUB", "name one"}));
  calls = merge::merge_hits(hits, {}, tables, 90, 0, std::string("Escherichia"), true);
  methods.clear();
  for (const MergedHit& c : calls) methods[c.protein_id] = c.method;
  EXPECT_EQ(methods.count("p5"), 1u);
  EXPECT_EQ(methods.count("p6"), 1u);
  EXPECT_EQ(methods.count("p10"), 1u);
  // Suppression for the organism; without an organism the list is not consulted.
  tables.suppressed.push_back({"Escherichia", "WP_1.1", ""});
  calls = merge::merge_hits(hits, {}, tables, 90, 0, std::string("Escherichia"), true);
  for (const MergedHit& c : calls) EXPECT_NE(c.closest_reference_accession, "WP_1.1");
  calls = merge::merge_hits(hits, {}, tables, 90, 0, std::nullopt, true);
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                          [](const MergedHit& c) { return c.closest_reference_accession == "WP_1.1"; }));
  // The plus scope in any letter case stays out without --plus.
  tables.catalog[2].scope = "Plus";
  calls = merge::merge_hits(hits, {}, tables, 90, 0, std::nullopt, false);
  EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const MergedHit& c) { return c.protein_id == "p10"; }));
}

// A family's partial thresholds replace the caller's minima when either is above 0: a partial
// identity of 0 with a partial coverage of 80 lets any identity pass and asks 80 % coverage.
TEST(MergeOfHits, FamilyThresholdsReplaceTheMinima) {
  const struct {
    double partial_ident, partial_coverage;
    double pident;
    int length;
    bool kept;
  } cases[] = {
      {0, 0, 85, 300, false},   // both 0: the caller's 90 % identity holds
      {0, 80, 50, 240, true},   // any identity, 80 % coverage
      {0, 80, 100, 239, false},
      {70, 0, 75, 30, true},    // 70 % identity, any coverage
      {70, 0, 69, 300, false},
  };
  for (const auto& c : cases) {
    DatabaseTables tables;
    CatalogEntry e;
    e.refseq_protein_accession = "WP_5.1";
    e.gene_family = "fam";
    e.type = "AMR";
    e.scope = "core";
    tables.catalog.push_back(e);
    Family f;
    f.gene_symbol = "fam";
    f.lsearchrule_partial_ident = c.partial_ident;
    f.lsearchrule_partial_br_coverage = c.partial_coverage;
    tables.families.push_back(f);
    const auto calls = merge::merge_hits({hit("q", "0|WP_5.1|x", c.pident, c.length, 1, c.length, 1, c.length, 300)},
                                         {}, tables, 90, 50, std::nullopt, false);
    EXPECT_EQ(calls.size(), c.kept ? 1u : 0u) << c.partial_ident << " " << c.partial_coverage << " " << c.pident;
  }
}

// The method of one hit at the edges of its rules: only a reference that names an allele turns an
// exact hit into ALLELE (an empty or blank allele leaves EXACT, and ALLELE replaces nothing else);
// a partial hit touching either end of its contig, its first base or its last (query end equal to
// the contig's length), is PARTIAL_END_OF_CONTIG, one base inside either end is not.
TEST(MergeOfHits, MethodAtTheEdgesOfItsRules) {
  DatabaseTables tables;
  const std::pair<const char*, const char*> references[] = {
      {"WP_101.1", "blaTEM-1"}, {"WP_102.1", ""}, {"WP_103.1", " \t"}};
  for (const auto& [accession, allele] : references) {
    CatalogEntry e;
    e.refseq_protein_accession = accession;
    e.allele = allele;
    e.gene_family = "blaTEM";
    e.type = "AMR";
    e.scope = "core";
    tables.catalog.push_back(e);
  }
  const std::string no_entry = "0|WP_1.1|1|1|symA|symA|allele|2|CLS|SUB|name";
  struct Case {
    const char* what;
    LsearchHit hit;
    const char* method;
  };
  // Protein hits against references of 300 residues, on contigs of 1000 (the helper's query length).
  const Case cases[] = {
      {"exact, allele named", hit("q", "0|WP_101.1|x", 100, 300, 1, 300, 1, 300, 300), "ALLELEX"},
      {"exact, allele empty", hit("q", "0|WP_102.1|x", 100, 300, 1, 300, 1, 300, 300), "EXACTX"},
      {"exact, allele blank", hit("q", "0|WP_103.1|x", 100, 300, 1, 300, 1, 300, 300), "EXACTX"},
      {"exact, no catalog entry", hit("q", no_entry, 100, 300, 1, 300, 1, 300, 300), "EXACTX"},
      {"not exact, allele named", hit("q", "0|WP_101.1|x", 100, 180, 1, 180, 1, 180, 300), "LSEARCHX"},
      {"partial from the first base", hit("q", no_entry, 95, 120, 1, 120, 1, 120, 300), "PARTIAL_END_OF_CONTIGX"},
      {"partial from the second base", hit("q", no_entry, 95, 120, 2, 121, 1, 120, 300), "PARTIALX"},
      {"partial to the last base", hit("q", no_entry, 95, 120, 881, 1000, 1, 120, 300), "PARTIAL_END_OF_CONTIGX"},
      {"partial to the last but one", hit("q", no_entry, 95, 120, 880, 999, 1, 120, 300), "PARTIALX"},
      {"partial to the last base, frame shift",
       hit("q", no_entry, 95, 99, 902, 1000, 1, 99, 300, SearchKind::Lsearchp, 2), "PARTIAL_END_OF_CONTIGX"},
      // A frame shift: two gap openings or more, over fewer than 50 columns per opening.
      {"partial, two openings over 99 columns",
       hit("q", no_entry, 95, 99, 2, 100, 1, 99, 300, SearchKind::Lsearchp, 2), "PARTIAL_FRAME_SHIFTX"},
      {"partial, two openings over 100 columns",
       hit("q", no_entry, 95, 100, 2, 101, 1, 100, 300, SearchKind::Lsearchp, 2), "PARTIALX"},
      {"partial, one opening over 10 columns",
       hit("q", no_entry, 95, 10, 2, 11, 1, 10, 300, SearchKind::Lsearchp, 1), "PARTIALX"},
      {"full, four openings over 180 columns",
       hit("q", no_entry, 95, 180, 1, 180, 1, 180, 300, SearchKind::Lsearchp, 4), "LSEARCH_FRAME_SHIFTX"},
  };
  for (const Case& c : cases) {
    const auto calls = merge::merge_hits({c.hit}, {}, tables, 90, 0, std::nullopt, false);
    ASSERT_EQ(calls.size(), 1u) << c.what;
    EXPECT_EQ(calls[0].method, c.method) << c.what;
  }
  // The symbol is the allele when it holds more than blanks, else the gene family.
  for (const auto& [title, symbol] : {std::pair{"0|WP_101.1|x", "blaTEM-1"}, std::pair{"0|WP_103.1|x", "blaTEM"}}) {
    const auto calls =
        merge::merge_hits({hit("q", title, 100, 300, 1, 300, 1, 300, 300)}, {}, tables, 90, 0, std::nullopt, false);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].element_symbol, symbol);
  }
}

// A hit whose title is in no table meets --identity_min and --coverage_min as a catalogued one does:
// the coverage over the reference's length, a hit exactly at either threshold kept.
TEST(MergeOfHits, ThresholdsOfAnUncataloguedTitle) {
  const DatabaseTables tables;
  const std::string no_entry = "0|WP_1.1|1|1|symA|symA|allele|2|CLS|SUB|name";
  const struct {
    const char* what;
    LsearchHit hit;
    bool kept;
  } cases[] = {
      {"both met", hit("q", no_entry, 95, 200, 1, 200, 1, 200, 300), true},
      {"coverage exactly 50 %", hit("q", no_entry, 95, 150, 1, 150, 1, 150, 300), true},
      {"coverage under 50 %", hit("q", no_entry, 95, 149, 1, 149, 1, 149, 300), false},
      {"identity exactly 90 %", hit("q", no_entry, 90, 200, 1, 200, 1, 200, 300), true},
      {"identity under 90 %", hit("q", no_entry, 89.9, 200, 1, 200, 1, 200, 300), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(merge::merge_hits({c.hit}, {}, tables, 90, 50, std::nullopt, false).size(), c.kept ? 1u : 0u) << c.what;
  }
}

TEST(MergeOfHits, OverlapOnOneContigKeepsTheBetter) {
  DatabaseTables tables;
  const std::string t = "0|WP_1.1|1|1|symA|symA|allele|2|CLS|SUB|name";
  // Nucleotide hits: locations 100..399 and 300..600 overlap by 100 (both kept); 200..600 by 200.
  auto at = [&](int from, int to, double pident) {
    return hit("contig", t, pident, to - from + 1, from, to, 1, to - from + 1, to - from + 1, SearchKind::Lsearchn);
  };
  auto calls = merge::merge_hits({at(100, 399, 99), at(300, 600, 98)}, {}, tables, 0, 0, std::nullopt, false);
  EXPECT_EQ(calls.size(), 2u);
  calls = merge::merge_hits({at(100, 399, 99), at(200, 600, 98)}, {}, tables, 0, 0, std::nullopt, false);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].start, 100);
  EXPECT_EQ(calls[0].strand, '+');

  // A weaker call goes only when it overlaps the kept one by more than half of the shorter:
  // the kept call is 100..399 (300 bases), the weaker one 400 bases from `from` on.
  struct Case {
    int from;
    std::size_t calls;
  };
  const Case cases[] = {
      {251, 2},  // overlap 149
      {250, 2},  // 150: exactly half
      {249, 1},  // 151
  };
  for (const Case& c : cases) {
    calls = merge::merge_hits({at(100, 402, 99), at(c.from, c.from + 402, 98)}, {}, tables, 0, 0, std::nullopt, false);
    ASSERT_EQ(calls.size(), c.calls) << c.from;
    EXPECT_EQ(calls[0].start, 100) << c.from;
    EXPECT_EQ(calls[0].stop, 399) << c.from;
  }
}

// Of two overlapping calls of one priority and one identity, the one that covers more of its
// reference is reported, whichever comes first and whichever reference sorts first; at equal
// coverage the lower accession is.
TEST(MergeOfHits, EqualPriorityAndIdentityGoToTheGreaterCoverage) {
  const DatabaseTables tables;
  // Protein hits on one contig at the same place, 99 % identical: priority 1 each.
  auto at = [](const char* accession, const char* symbol, int length, int slen) {
    const std::string title = std::string("0|") + accession + "|1|1|" + symbol + "|" + symbol + "|a|2|CLS|SUB|name";
    return hit("contig", title, 99, length, 101, 100 + length, 1, length, slen);
  };
  const auto whole = at("WP_2.1", "whole", 300, 300);  // 100 % of its reference
  const auto most = at("WP_1.1", "most", 300, 301);    // 99.7 %
  const auto twin = at("WP_3.1", "twin", 300, 300);
  const struct {
    const char* what;
    std::vector<LsearchHit> hits;
    const char* reported;
  } cases[] = {
      {"the greater coverage second", {most, whole}, "whole"},
      {"the greater coverage first", {whole, most}, "whole"},
      {"equal coverage: the lower accession", {twin, whole}, "whole"},
  };
  for (const auto& c : cases) {
    const auto calls = merge::merge_hits(c.hits, {}, tables, 0, 0, std::nullopt, false);
    ASSERT_EQ(calls.size(), 1u) << c.what;
    EXPECT_EQ(calls[0].element_symbol, c.reported) << c.what;
  }
}

// A nucleotide call spans the whole reference less its stop codon. Forward: stop = start + L - 4
// (start + L - 1 for a reference shorter than four bases), reference letters before the aligned
// part moving the start back. On the minus strand the stop codon is the call's low end:
// start = stop - L + 4 (stop - L + 1 below four bases), reference letters before the aligned part
// moving the stop on.
TEST(MergeOfHits, NucleotideCallLeavesOutTheStopCodon) {
  struct Case {
    int qstart, qend, sstart, send, slen;
    char strand;
    std::int64_t start, stop;
  };
  const Case cases[] = {
      {101, 400, 1, 300, 300, '+', 101, 397},   // the whole reference aligned
      {111, 400, 11, 300, 300, '+', 101, 397},  // ten reference bases before the alignment
      {101, 380, 1, 280, 300, '+', 101, 397},   // the alignment ends before the reference does
      {50, 53, 1, 4, 4, '+', 50, 50},           // four bases: the shortest with a stop codon
      {50, 52, 1, 3, 3, '+', 50, 52},           // three: all of them
      {101, 400, 300, 1, 300, '-', 104, 400},   // the whole reference aligned
      {101, 390, 300, 11, 300, '-', 104, 400},  // ten reference bases before the alignment
      {121, 400, 280, 1, 300, '-', 104, 400},   // the alignment ends before the reference does
      {50, 54, 5, 1, 5, '-', 53, 54},           // five bases: one left beside the stop codon
      {50, 53, 4, 1, 4, '-', 53, 53},           // four bases: the shortest with a stop codon
      {50, 52, 3, 1, 3, '-', 50, 52},           // three: all of them
  };
  const std::string t = "0|WP_1.1|1|1|symA|symA|allele|2|CLS|SUB|name";
  for (const Case& c : cases) {
    const int length = c.qend - c.qstart + 1;
    auto calls = merge::merge_hits(
        {hit("contig", t, 100, length, c.qstart, c.qend, c.sstart, c.send, c.slen, SearchKind::Lsearchn)}, {},
        DatabaseTables{}, 0, 0, std::nullopt, false);
    ASSERT_EQ(calls.size(), 1u) << c.qstart << ".." << c.qend;
    EXPECT_EQ(calls[0].strand, c.strand) << c.qstart << ".." << c.qend;
    EXPECT_EQ(calls[0].start, c.start) << c.qstart << ".." << c.qend;
    EXPECT_EQ(calls[0].stop, c.stop) << c.qstart << ".." << c.qend;
  }
}

// The calls come out by contig, then start, then symbol, whatever order the hits came in.
TEST(MergeOfHits, CallsInContigStartSymbolOrder) {
  DatabaseTables tables;
  const std::vector<LsearchHit> hits = {
      hit("c", "0|WP_1.1|1|1|symA|symA|allele|2|CLS|SUB|n", 100, 300, 500, 799, 1, 300, 300),
      hit("c", "0|WP_2.1|1|1|symB|symB|allele|2|CLS|SUB|n", 100, 300, 100, 399, 1, 300, 300),
      hit("b", "0|WP_3.1|1|1|symC|symC|allele|2|CLS|SUB|n", 100, 300, 900, 1199, 1, 300, 300),
      hit("c", "0|WP_4.1|1|1|symA|symA|allele|2|CLS|SUB|n", 100, 300, 2000, 2299, 1, 300, 300),
      hit("c", "0|WP_5.1|1|1|symZ|symZ|allele|2|CLS|SUB|n", 100, 300, 2000, 2299, 1, 300, 300, SearchKind::Lsearchn),
  };
  std::vector<std::string> order;
  for (const MergedHit& c : merge::merge_hits(hits, {}, tables, 90, 0, std::nullopt, false)) {
    order.push_back(c.contig_id + ":" + std::to_string(c.start) + ":" + c.element_symbol);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"b:900:symC", "c:100:symB", "c:500:symA", "c:2000:symZ"}));
}

TEST(MergeOfHits, ProfileHitsAndFlags) {
  DatabaseTables tables;
  Family f;
  f.gene_symbol = "blaX";
  f.hmm_id = "blaX_profile";
  f.family_name = "blaX family";
  f.type = "AMR";
  tables.families.push_back(f);
  // A family without a profile carries "-" as its profile name; a profile of that name names it not.
  Family unprofiled = f;
  unprofiled.gene_symbol = "blaY";
  unprofiled.hmm_id = "-";
  tables.families.push_back(unprofiled);
  std::vector<ProfileHit> profile = {{"prot1", "blaX_profile", 1e-30, 100, 0, {}},
                                     {"prot1", "blaX_profile", 1e-9, 50, 0, {}},
                                     {"prot2", "-", 1e-30, 100, 0, {}}};
  auto calls = merge::merge_hits({}, profile, tables, 90, 50, std::nullopt, false);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "HMM");
  EXPECT_EQ(calls[0].hmm_accession, "blaX_profile");
  calls[0].closest_reference_accession = "WP_1.1";
  calls[0].method = "EXACTX";
  std::vector<MutationRow> rows = {{"Escherichia", "WP_1.1", 83, "gyrA_S83L", "", "", "", ""},
                                   {"Salmonella", "WP_1.1", 87, "gyrA_D87N", "", "", "", ""},
                                   {"Escherichia", "WP_1.1", 87, "gyrA_D87N", "", "", "", ""}};
  EXPECT_EQ(flag_mutation_references(calls, rows, "Escherichia"), 1u);
  EXPECT_EQ(calls[0].method, "EXACTX+POINTX(gyrA_S83L,gyrA_D87N)");
}

// Profile hits name a protein only when they reach their family's cut-offs (the full score the
// first, the best domain's the second); a protein takes its best-scoring such profile, whatever
// the library's order; a protein the sequence search called stays one row, with its profile.
TEST(MergeOfHits, ProfileCutOffsBestProfileAndOneRowPerProtein) {
  DatabaseTables tables;
  auto family = [](const char* symbol, double tc1, double tc2) {
    Family f;
    f.gene_symbol = symbol;
    f.hmm_id = std::string(symbol) + "_profile";
    f.family_name = std::string(symbol) + " family";
    f.type = "AMR";
    f.hmm_tc1 = tc1;
    f.hmm_tc2 = tc2;
    return f;
  };
  tables.families = {family("blaTEM", 300, 250), family("blaCTX-M", 300, 250), family("tet(A)", 400, 350)};
  auto ph = [](const char* protein, const char* profile, double score, std::optional<double> domain) {
    return ProfileHit{protein, profile, 1e-50, score, 0, domain};
  };
  const std::string title = "0|WP_5.1|1|1|blaCTX-M-15|blaCTX-M-15|allele|2|BETA-LACTAM|CEPHALOSPORIN|CTX-M-15";
  const std::vector<LsearchHit> hits = {hit("ctx", title, 100, 291, 1, 291, 1, 291, 291)};
  const std::vector<ProfileHit> profiles = {
      ph("ctx", "blaTEM_profile", 310, 300),           // the first profile of the library, weaker
      ph("ctx", "blaCTX-M_profile", 560, 550),         // the protein's own family
      ph("shv", "blaTEM_profile", 320, 310),           // no sequence hit: a profile call
      ph("shv", "blaCTX-M_profile", 350, 200),         // a better score, but its best domain below the cut-off
      ph("weak", "tet(A)_profile", 390, 380),          // below its family's cut-off
      ph("dom", "tet(A)_profile", 500, std::nullopt),  // no domain score: the full score stands for it
  };
  auto calls = merge::merge_hits(hits, profiles, tables, 90, 50, std::nullopt, false);
  std::map<std::string, const MergedHit*> by;
  for (const MergedHit& c : calls) {
    EXPECT_EQ(by.count(c.protein_id), 0u) << c.protein_id << " twice";
    by[c.protein_id] = &c;
  }
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(by.at("ctx")->element_symbol, "blaCTX-M-15");
  EXPECT_EQ(by.at("ctx")->method, "EXACTX");
  EXPECT_EQ(by.at("ctx")->hmm_accession, "blaCTX-M_profile");
  EXPECT_EQ(by.at("ctx")->hmm_description, "blaCTX-M family");
  EXPECT_EQ(by.at("shv")->element_symbol, "blaTEM");
  EXPECT_EQ(by.at("shv")->method, "HMM");
  EXPECT_EQ(by.at("dom")->element_symbol, "tet(A)");
  EXPECT_EQ(by.count("weak"), 0u);
}

}  // namespace
}  // namespace orvan::markerhunt
