// The contig road's report side: mutation notation, aligned-hit lines, point-mutation calling,
// the report context, row order and the table form.
#include "report.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "test_support.hpp"
#include "translated_hits.hpp"

namespace orvan::markerhunt::report {
namespace {

using testing::ScratchDir;

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.top();
  }
  return "(no error)";
}

TEST(MutationNotation, Symbols) {
  struct Case {
    std::string symbol, gene, reference, alternative;
    std::int64_t symbol_position, frame_shift;
    MutationKind kind;
  };
  const std::vector<Case> cases = {
      {"gene1_S83L", "gene1", "S", "L", 82, 0, MutationKind::Substitution},
      {"my_gene_AB10del", "my_gene", "AB", "", 9, 0, MutationKind::Substitution},
      {"gene1_Q40STOP", "gene1", "Q", "*", 39, 0, MutationKind::Substitution},
      {"gene1_C-15T", "gene1", "C", "T", -16, 0, MutationKind::Substitution},
      {"gene1_K12fsTer30del1", "gene1", "K", "", 11, -1, MutationKind::Frameshift},
      {"gene1_K12fsTer30ins2", "gene1", "K", "", 11, 2, MutationKind::Frameshift},
      {"gene1_S83", "gene1", "S", "", 82, 0, MutationKind::Substitution},
      {"gene1_S83Del", "gene1", "S", "Del", 82, 0, MutationKind::Substitution},
      {"gene1_K12_L14del", "gene1_K12", "L", "", 13, 0, MutationKind::Substitution},
  };
  for (const Case& c : cases) {
    PointMutation m = parse_mutation(5, c.symbol, "r", "cl", "sub", "a_name");
    EXPECT_EQ(m.gene, c.gene) << c.symbol;
    EXPECT_EQ(m.reference, c.reference) << c.symbol;
    EXPECT_EQ(m.alternative, c.alternative) << c.symbol;
    EXPECT_EQ(m.symbol_position, c.symbol_position) << c.symbol;
    EXPECT_EQ(m.frame_shift, c.frame_shift) << c.symbol;
    EXPECT_EQ(m.kind, c.kind) << c.symbol;
    EXPECT_EQ(m.position, 4u);
    EXPECT_EQ(m.name, "a name");
    EXPECT_EQ(m.symbol, c.symbol);
  }
  EXPECT_EQ(parse_mutation(1, "g_K12fsTer30del1", "", "", "", "").ter_distance, 30u);
  const std::vector<std::pair<std::string, std::string>> errors = {
      {"gene1_83L", "mutation illisible : gene1_83L"},
      {"_S83L", "mutation illisible : _S83L"},
      {"gene1_S8.3L", "position illisible : gene1_S8.3L"},
      {"gene1_K12fsTer30", "décalage de cadre illisible : gene1_K12fsTer30"},
      {"gene1_K12fsTerdel1", "décalage de cadre illisible : gene1_K12fsTerdel1"},
      {"gene1_K12fsTer3del2ins1", "décalage de cadre illisible : gene1_K12fsTer3del2ins1"},
  };
  for (const auto& [symbol, text] : errors) {
    EXPECT_EQ(error_of([&] { parse_mutation(5, symbol, "", "", "", ""); }), text);
  }
  EXPECT_EQ(error_of([&] { parse_mutation(0, "??", "", "", "", ""); }), "position de mutation nulle : ??");
}

TEST(AlignedHit, TranslatedTerminalStopAndStrands) {
  // Plus strand, both ending in a stop: the stop column goes, the contig interval shrinks.
  AlignedHit h = parse_aligned_hit("c1\tref\t1\t30\t100\t1\t10\t10\tMAAAAAAAA*\tMAAAAAAAA*", true);
  EXPECT_EQ(h.stop_codon, 1);
  EXPECT_EQ(h.reference_end, 9u);
  EXPECT_EQ(h.query_end, 27u);
  EXPECT_EQ(h.reference_length, 9u);
  EXPECT_EQ(h.identities, 9u);
  // A contig letter opposite the reference's stop, and a disagreeing column before it.
  h = parse_aligned_hit("c1 ref 1 30 100 1 10 10 MAAAAAAAWQ MAAAAAAAA*", true);
  EXPECT_EQ(h.stop_codon, 0);
  EXPECT_EQ(h.query_seq, "MAAAAAAA");
  // Reverse strand.
  h = parse_aligned_hit("c1\tref\t300\t271\t400\t1\t10\t20\tMAAAAAAAAA\tMAAAAAAAAA", true);
  EXPECT_FALSE(h.plus_strand);
  EXPECT_EQ(h.query_start, 270u);
  EXPECT_EQ(h.query_end, 300u);
  // One letter short of the reference's end with room for a codon beyond: no stop there.
  EXPECT_EQ(parse_aligned_hit("c\tr\t1\t30\t33\t1\t10\t11\tAAAAAAAAAA\tAAAAAAAAAA", true).stop_codon, 0);
  EXPECT_EQ(parse_aligned_hit("c\tr\t1\t30\t32\t1\t10\t11\tAAAAAAAAAA\tAAAAAAAAAA", true).stop_codon, 2);
}

// A letter that crosses a gap run goes to the column where the run began, and the walk goes on
// comparing the run's later letters with that column: in a run of equal letters the gap ends at
// the run's right end, and a run met again after a move keeps its first column.
TEST(AlignedHit, GapsMoveRightFromTheRunsFirstColumn) {
  struct Case {
    std::string query, reference, want_query, want_reference;
  };
  const std::vector<Case> cases = {
      {"ACGGT", "AC-GT", "ACGGT", "ACG-T"},
      {"AC-GT", "ACGGT", "ACG-T", "ACGGT"},
      {"TTTT", "T--T", "TTTT", "TT--"},
      {"CACACCCACACCCC", "CACCA-C-CAC-CA", "CACACCCACACCCC", "CACCACCAC--C-A"},
      // Gaps facing gaps at the end are dropped with their columns.
      {"ACG--", "AC-T-", "ACG-", "AC-T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query + " / " + c.reference);
    std::string q = c.query, r = c.reference;
    normalise_gaps(q, r);
    EXPECT_EQ(q, c.want_query);
    EXPECT_EQ(r, c.want_reference);
  }
}

TEST(AlignedHit, NucleotideReverseAndGaps) {
  AlignedHit h = parse_aligned_hit("c\tr\t11\t20\t50\t10\t1\t10\tACGTACGTTA\tACGTACGTTA", false);
  EXPECT_FALSE(h.plus_strand);
  EXPECT_EQ(h.query_seq, "TAACGTACGT");
  EXPECT_EQ(h.reference_seq, "TAACGTACGT");
  EXPECT_EQ(h.reference_start, 0u);
  std::string iupac = "AcRKBDNSW-";
  reverse_complement(iupac);
  EXPECT_EQ(iupac, "-WSNHVMYgT");
  EXPECT_EQ(h.reference_end, 10u);
  std::string q = "AC-GT", r = "ACGGT";
  normalise_gaps(q, r);
  EXPECT_EQ(q, "ACG-T");
  q = "TTTT";
  r = "T--T";
  normalise_gaps(q, r);
  EXPECT_EQ(r, "TT--");
  std::string u = "ACU";
  EXPECT_EQ(error_of([&] { reverse_complement(u); }), "nucléotide inattendu U");
  const std::vector<std::pair<std::string, std::string>> errors = {
      {"c\tr\t1\t30\t100\t1\t10", "ligne LSEARCH incomplète : "},
      {"c\tr\t-1\t30\t100\t1\t10\t10\tA\tA", "champ 3 non numérique : "},
      {"c\tr\t1\t30\t100\t1\t10\t10\tAA\tA", "alignement incohérent : "},
      {"c\tr\t5\t5\t100\t1\t10\t10\tA\tA", "alignement vide : "},
      {"c\tr\t0\t30\t100\t1\t10\t10\tA\tA", "coordonnée nulle : "},
      {"c\tr\t1\t3\t100\t1\t1\t1\t*\t*", "alignement réduit au codon stop : "},
  };
  for (const auto& [line, prefix] : errors) {
    EXPECT_EQ(error_of([&] { parse_aligned_hit(line, true); }), prefix + line);
  }
}

TEST(MutationCalling, KnownUnknownAndWildtype) {
  // Reference positions 0..9; definitions at 1-based 3 (known change) and 8 (kept).
  std::vector<PointMutation> defs = {parse_mutation(3, "g_C3T", "g_C3T", "Q", "Q", "n"),
                                     parse_mutation(8, "g_G8A", "g_G8A", "Q", "Q", "n")};
  sort_point_mutations(defs);
  AlignedHit h = parse_aligned_hit("c\tr\t1\t10\t10\t1\t10\t10\tAATAAAAGAC\tAACAAAAGAA", false);
  call_point_mutations(h, defs, 0);
  ASSERT_EQ(h.mutations.size(), 3u);
  EXPECT_EQ(h.mutations[0].site_length, 0u);  // wildtype observation of G8 first
  EXPECT_EQ(h.mutations[0].definitions[0].symbol, "g_G8A");
  EXPECT_EQ(h.mutations[1].definitions.size(), 1u);
  EXPECT_EQ(h.mutations[1].contig_position, 2u);
  EXPECT_TRUE(h.mutations[2].definitions.empty());
  EXPECT_EQ(unknown_mutation_label(h.mutations[2]), "A10C");
  // Two known changes: each site takes the definition at its place.
  std::vector<PointMutation> both = {parse_mutation(3, "g_C3T", "g_C3T", "Q", "Q", "n"),
                                     parse_mutation(10, "g_A10C", "g_A10C", "Q", "Q", "n")};
  AlignedHit two = parse_aligned_hit("c\tr\t1\t10\t10\t1\t10\t10\tAATAAAAGAC\tAACAAAAGAA", false);
  call_point_mutations(two, both, 0);
  ASSERT_EQ(two.mutations.size(), 2u);
  ASSERT_EQ(two.mutations[0].definitions.size(), 1u);
  EXPECT_EQ(two.mutations[0].definitions[0].symbol, "g_C3T");
  ASSERT_EQ(two.mutations[1].definitions.size(), 1u);
  EXPECT_EQ(two.mutations[1].definitions[0].symbol, "g_A10C");
  FoundMutation f;
  f.reference_letters = "A";
  f.reference_position = 2057;
  EXPECT_EQ(unknown_mutation_label(f), "A2058DEL");
  f.contig_letters = "*";
  EXPECT_EQ(unknown_mutation_label(f), "A2058STOP");
}

// A reference standing for one mutation (its sequence carries the altered letter): the change is
// called at the last reference position the hit covers, as inside it; one past the hit's end is
// not looked for.
TEST(MutationCalling, SingleMutationAtTheHitsLastReferencePosition) {
  struct Case {
    const char* what;
    std::string line, symbol;
    std::uint64_t position;  // 1-based, on the reference
    bool called;
  };
  const Case cases[] = {
      {"at the last position", "c\tr\t1\t10\t10\t1\t10\t10\tAAAAAAAAAT\tAAAAAAAAAT", "g_A10T", 10, true},
      {"one before it", "c\tr\t1\t10\t10\t1\t10\t10\tAAAAAAAATA\tAAAAAAAATA", "g_A9T", 9, true},
      {"past a hit that ends one short", "c\tr\t1\t9\t20\t1\t9\t10\tAAAAAAAAA\tAAAAAAAAA", "g_A10T", 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<PointMutation> defs = {parse_mutation(c.position, c.symbol, c.symbol, "Q", "Q", "n")};
    AlignedHit h = parse_aligned_hit(c.line, false);
    h.mutation = parse_mutation(c.position, c.symbol, c.symbol, "X", "X", "X");
    call_point_mutations(h, defs, 0);
    ASSERT_EQ(h.mutations.size(), c.called ? 1u : 0u);
    if (!c.called) continue;
    const FoundMutation& m = h.mutations[0];
    ASSERT_EQ(m.definitions.size(), 1u);
    EXPECT_EQ(m.definitions[0].symbol, c.symbol);
    EXPECT_EQ(m.reference_position, c.position - 1);
    EXPECT_EQ(m.contig_position, c.position - 1);
    EXPECT_EQ(m.contig_letters, "T");
  }
}

// An insertion in the contig (a gap in the reference) is reported with the column before it.
TEST(MutationCalling, AnInsertionTakesTheColumnBeforeIt) {
  AlignedHit h = parse_aligned_hit("c\tr\t1\t5\t5\t1\t4\t4\tACTGT\tAC-GT", false);
  call_point_mutations(h, {}, 0);
  ASSERT_EQ(h.mutations.size(), 1u);
  const FoundMutation& m = h.mutations[0];
  EXPECT_EQ(m.alignment_column, 1u);
  EXPECT_EQ(m.site_length, 2u);
  EXPECT_EQ(m.reference_letters, "C");
  EXPECT_EQ(m.contig_letters, "CT");
  EXPECT_EQ(m.reference_position, 1u);
  EXPECT_EQ(m.reference_end, 2u);
}

// A frameshift reference: its stop must stand in both sequences where the definition puts it, and
// the column before the change must agree.
TEST(MutationCalling, SingleFrameshiftNeedsTheStopAndAnAgreeingColumnBefore) {
  const struct {
    const char* what;
    std::string contig;
    bool called;
  } cases[] = {
      {"stop in both", "AAAAKAA*AA", true},
      {"no stop in the contig", "AAAAKAAQAA", false},
      {"the column before differs", "AAACKAA*AA", false},
  };
  const std::vector<PointMutation> defs = {
      parse_mutation(5, "g_K5fsTer3del1", "g_K5fsTer3del1", "Q", "Q", "n")};
  for (const auto& c : cases) {
    AlignedHit h = parse_aligned_hit("c\tr\t1\t30\t100\t1\t10\t20\t" + c.contig + "\tAAAAKAA*AA", true);
    h.mutation = parse_mutation(5, "g_K5fsTer3del1", "g_K5fsTer3del1", "X", "X", "X");
    call_point_mutations(h, defs, 0);
    EXPECT_EQ(h.mutations.size(), c.called ? 1u : 0u) << c.what;
  }
}

TEST(MutationCalling, NeighbourhoodWindow) {
  // A substitution at column 200 of 402 aligned columns covering the whole reference: 200
  // counted columns on each side (column 201 is not counted); accepted with 16 differing
  // neighbours (0.04), refused with 17.
  for (int differing : {16, 17}) {
    std::string ref(402, 'A'), con(402, 'A');
    con[200] = 'G';
    for (int k = 0; k < differing; ++k) con[k * 2] = 'C';
    const std::string line = "c\tr\t1\t402\t402\t1\t402\t402\t" + con + "\t" + ref;
    AlignedHit h = parse_aligned_hit(line, false);
    call_point_mutations(h, {}, 200);
    const bool found = std::any_of(h.mutations.begin(), h.mutations.end(),
                                   [](const FoundMutation& m) { return m.alignment_column == 200; });
    EXPECT_EQ(found, differing == 16) << differing;
  }
}

TEST(ReportRows, OrderTableAndTexts) {
  std::vector<ReportRow> rows = {{"NA", "c", "10", "20"}, {"NA", "c", "9", "20"}, {"NA", "c", "9", "20"}};
  sort_rows(rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][2], "9");
  rows.push_back({"NA", "c", "NA", "1"});
  sort_rows(rows);
  EXPECT_EQ(rows[0][2], "10");  // one "NA" makes the column text
  // The key columns in their order: contig, start, stop, strand, protein, symbol; then every
  // column from the first.
  const struct {
    ReportRow first, second;
  } keys[] = {
      {{"NA", "a", "5", "9", "+"}, {"NA", "b", "1", "9", "+"}},
      {{"NA", "a", "1", "3", "+"}, {"NA", "a", "1", "9", "+"}},
      {{"B", "a", "1", "9", "+"}, {"A", "a", "1", "9", "-"}},
      {{"A", "a", "1", "9", "+", "y"}, {"B", "a", "1", "9", "+", "x"}},
      {{"A", "a", "1", "9", "+", "x", "b"}, {"A", "a", "1", "9", "+", "y", "a"}},
      {{"A", "a", "1", "9", "+", "x", "a", "z"}, {"A", "a", "1", "9", "+", "x", "b", "a"}},
  };
  for (const auto& k : keys) {
    std::vector<ReportRow> pair = {k.second, k.first};
    sort_rows(pair);
    EXPECT_EQ(pair[0], k.first);
  }
  std::vector<ReportRow> contigs = {{"", "10"}, {"", "2"}};
  sort_rows(contigs);
  EXPECT_EQ(contigs[0][1], "2");
  std::vector<ReportRow> equal_numbers = {{"", "c", "1.0"}, {"", "c", "1"}};
  sort_rows(equal_numbers);
  EXPECT_EQ(equal_numbers.size(), 2u);
  EXPECT_EQ(equal_numbers[0][2], "1.0");
  std::ostringstream out;
  write_table({{"a", "", "b"}}, out);
  EXPECT_EQ(out.str().substr(out.str().find('\n') + 1), "a\t\tb\n");
  EXPECT_EQ(out.str().rfind("Protein id\tContig id\tStart", 0), 0u);
  EXPECT_EQ(collapse_whitespace("\tx\r\ny "), "x  y");
  EXPECT_EQ(collapse_whitespace("   "), "");
  EXPECT_EQ(percent_text(100), "100.00");
  EXPECT_EQ(percent_text(100.0 / 3), "33.33");
  EXPECT_EQ(percent_text(200.0 / 3), "66.67");
  EXPECT_EQ(join_distinct({"A", "A/B"}, true), "A/B");
  EXPECT_EQ(join_distinct({"X", "Y", "X"}, false), "X/Y");
}

TEST(TranslatedHits, MethodLabels) {
  ReportContext ctx;
  struct Case {
    std::string line;
    std::string label;
    std::string kind = "";
  };
  const std::string exact(100, 'A');
  const std::string partial(60, 'A');
  const std::string stopped = std::string(30, 'A') + "*" + std::string(29, 'A');
  const std::vector<Case> cases = {
      // Whole reference with its stop: exact.
      {"c\tr\t4\t306\t400\t1\t101\t101\t" + exact + "*\t" + exact + "*", "EXACTX"},
      // Full coverage without the stop seen (contig goes on): similarity.
      {"c\tr\t4\t303\t400\t1\t100\t101\t" + exact + "\t" + exact, "LSEARCHX"},
      // Partial, the reference's start missing at the contig's start.
      {"c\tr\t2\t181\t400\t41\t100\t101\t" + partial + "\t" + partial, "PARTIAL_CONTIG_ENDX"},
      // Three bases before the gene are still the contig's end; four are not.
      {"c\tr\t4\t183\t400\t41\t100\t101\t" + partial + "\t" + partial, "PARTIAL_CONTIG_ENDX"},
      {"c\tr\t5\t184\t400\t41\t100\t101\t" + partial + "\t" + partial, "PARTIALX"},
      // The same at the contig's other end, the reference's end missing.
      {"c\tr\t218\t397\t400\t1\t60\t101\t" + partial + "\t" + partial, "PARTIAL_CONTIG_ENDX"},
      {"c\tr\t217\t396\t400\t1\t60\t101\t" + partial + "\t" + partial, "PARTIALX"},
      {"c\tr\t50\t229\t400\t41\t100\t101\t" + partial + "\t" + partial, "PARTIALX"},
      {"c\tr\t4\t303\t400\t1\t100\t101\t" + exact.substr(1) + "*\t" + exact, "INTERNAL_STOP"},
      // A stop inside a partial hit, at a contig end or not; a point-mutation hit keeps its label.
      {"c\tr\t2\t181\t400\t41\t100\t101\t" + stopped + "\t" + partial, "INTERNAL_STOP"},
      {"c\tr\t50\t229\t400\t41\t100\t101\t" + stopped + "\t" + partial, "INTERNAL_STOP"},
      {"c\tr\t50\t229\t400\t41\t100\t101\t" + stopped + "\t" + partial, "POINTX", "mutation"},
  };
  for (const Case& c : cases) {
    TranslatedHit t;
    t.hit = parse_aligned_hit(c.line, true);
    t.parts = 1;
    t.reference_kind = c.kind;
    t.internal_stop = t.hit.query_seq.find('*') != std::string::npos;
    EXPECT_EQ(method_label(t, ctx), c.label) << c.line;
  }
}

// Which surviving hits give a report row: a family level reaching the context's minimum, or an
// exact allele of a reference reportable on its own; never an accession suppressed for the organism.
TEST(TranslatedHits, WhichHitsGiveRows) {
  ReportContext ctx;
  FamilyNode low, core;
  low.reportable = 1;
  core.reportable = 2;
  ctx.families = {low, core};
  ctx.family_index = {{"low", 0}, {"core", 1}};
  ctx.min_reportable = 2;
  ctx.suppressed_accessions = {"SUP1"};
  const std::string whole = "1\t303\t1000\t1\t101\t101\t" + std::string(100, 'A') + "*\t" + std::string(100, 'A') + "*";
  const struct {
    const char* contig;
    const char* title;
    bool row;
  } cases[] = {
      {"c1", "A1|1|1|lowC|low|allele|2|S|C|prod", true},    // exact allele, reportable on its own
      {"c2", "A2|1|1|lowC|low|allele|1|S|C|prod", false},   // exact allele, not reportable on its own
      {"c3", "A3|1|1|low|low|allele|2|S|C|prod", false},    // exact, but its node is its parent
      {"c4", "SUP1|1|1|core|core|allele|2|S|C|prod", false}, // suppressed for the organism
      {"c5", "OK1|1|1|core|core|allele|2|S|C|prod", true},   // the family's level is enough
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(std::string(c.contig) + "\t" + c.title + "\t" + whole);
  const auto [rows, all] = report_translated_hits(lines, ctx, false);
  std::set<std::string> reported;
  for (const ReportRow& r : rows) reported.insert(r[1]);
  for (const auto& c : cases) EXPECT_EQ(reported.count(c.contig), c.row ? 1u : 0u) << c.contig;
  EXPECT_TRUE(all.empty());
}

// The definition line read from its end, the hierarchy walk judged on the uncorrected
// identities, the contig end, the codon count and the alternative start.
TEST(TranslatedHits, DecodingOfDefinitionLines) {
  ReportContext ctx;
  FamilyNode parent, child;
  parent.complete_ident = 0.9;
  parent.complete_coverage = 0.9;
  parent.partial_ident = 0.9;
  parent.partial_coverage = 0.5;
  child = parent;
  child.complete_ident = 1.0;
  child.partial_ident = 1.0;
  child.parent = 0;
  ctx.families = {parent, child};
  ctx.family_index = {{"famP", 0}, {"famC", 1}};
  // One hundred aligned residues over the whole reference (101 letters with its stop).
  auto line = [](const std::string& title, const std::string& contig_letters, const std::string& coords) {
    return "c\t" + title + "\t" + coords + "\t" + contig_letters + "\t" + std::string(contig_letters.size(), 'A');
  };
  const std::string whole = "1\t300\t1000\t1\t100\t101";
  const std::string same(100, 'A');
  const std::vector<std::pair<std::string, std::string>> errors = {
      {"S|C|prod", "reportable"},
      {"x|2|S|C|prod", "parts"},
      {"famC|famP|allele|2|S|C|prod", "parts"},
      {"1|famC|famP|allele|2|S|C|prod", "part"},
      {"1|1|famC|famP|allele|2|S|C|prod", "accession"},
      {"ACC|1|1|famC|famP|allele|256|S|C|prod", "reportable"},
      {"ACC|1|-1|famC|famP|allele|2|S|C|prod", "parts"},
      {"ACC:x:g_G12D|1|1|famC|famP|mutation|2|S|C|prod", "mutation"},
      {":12:g_G12D|1|1|famC|famP|mutation|2|S|C|prod", "accession"},
  };
  for (const auto& [title, label] : errors) {
    const std::string l = line(title, same, whole);
    EXPECT_EQ(error_of([&] { decode_translated_hit(l, ctx); }), "Bad MarkerHunt database (" + label + ")\n" + l)
        << title;
  }
  const std::string unknown_node = line("ACC|1|1|zz|yy|allele|2|S|C|prod", same, whole);
  EXPECT_EQ(error_of([&] { decode_translated_hit(unknown_node, ctx); }), "Cannot find hierarchy for: zz / yy");
  // A kind that needs no hierarchy node, and leading fields beyond the ten ignored.
  TranslatedHit t =
      *decode_translated_hit(line("a|b|ACC:12:g_G12D|+1|1|zz|yy|mutation|+2|S_x|C_y|a_prod", same, whole), ctx);
  EXPECT_EQ(t.accession, "ACC");
  EXPECT_EQ(t.hit.reference_title, "ACC");
  ASSERT_TRUE(t.hit.mutation.has_value());
  EXPECT_EQ(t.hit.mutation->symbol, "g_G12D");
  EXPECT_EQ(t.hit.mutation->position, 11u);
  EXPECT_EQ(t.reportable, 2);
  EXPECT_EQ(t.part, 1u);
  EXPECT_EQ(t.class_, "C y");
  EXPECT_EQ(t.subclass, "S x");
  EXPECT_EQ(t.product_name, "a prod");
  EXPECT_FALSE(t.rule_node);
  EXPECT_EQ(t.kind_thresholds[1], ctx.complete_coverage);
  EXPECT_TRUE(decode_translated_hit(" \t ", ctx) == std::nullopt);
  // The hierarchy: identity 1 meets the node's own rule, 0.95 only its parent's, 0.5 neither.
  auto decoded = [&](const std::string& letters, const std::string& coords = "1\t300\t1000\t1\t100\t101") {
    return *decode_translated_hit(line("ACC|1|1|famC|famP|allele|2|S|C|prod", letters, coords), ctx);
  };
  EXPECT_EQ(decoded(same).rule_node, std::optional<std::size_t>(1));
  EXPECT_EQ(decoded(std::string(5, 'W') + std::string(95, 'A')).rule_node, std::optional<std::size_t>(0));
  EXPECT_FALSE(decoded(std::string(50, 'W') + std::string(50, 'A')).rule_node);
  // An alternative start letter counts as identical, after the rule node was judged: V gains
  // one identity (the node's own rule still fails on 99 of 100), W does not.
  t = decoded("V" + std::string(99, 'A'));
  EXPECT_EQ(t.hit.identities, 100u);
  EXPECT_EQ(t.rule_node, std::optional<std::size_t>(0));
  EXPECT_EQ(decoded("W" + std::string(99, 'A')).hit.identities, 99u);
  // The reference's first five residues missing where the hit starts at the contig's first base:
  // cut by the contig end from a span of 30 contig positions on, not with 27, nor 11 bases in.
  t = decoded(std::string(30, 'A'), "1\t90\t1000\t6\t35\t101");
  EXPECT_TRUE(t.contig_end);
  EXPECT_EQ(t.aligned_codons, 30u);
  EXPECT_TRUE(decoded(std::string(10, 'A'), "1\t30\t1000\t6\t15\t101").contig_end);
  EXPECT_FALSE(decoded(std::string(9, 'A'), "1\t27\t1000\t6\t14\t101").contig_end);
  EXPECT_FALSE(decoded(std::string(10, 'A'), "12\t41\t1000\t6\t15\t101").contig_end);
  const std::string ragged =
      line("ACC|1|1|famC|famP|allele|2|S|C|prod", std::string(10, 'A'), "1\t31\t1000\t1\t10\t101");
  EXPECT_EQ(error_of([&] { decode_translated_hit(ragged, ctx); }),
            "longueur d'alignement non multiple de 3 : " + ragged);
}

TranslatedHit hit_at(std::uint64_t start, std::uint64_t end, std::uint64_t ref_start, std::uint64_t ref_end,
                     const std::string& accession, std::uint64_t identities = 50) {
  TranslatedHit t;
  t.hit.contig = "c";
  t.hit.reference_title = accession;
  t.hit.query_start = start;
  t.hit.query_end = end;
  t.hit.query_length = 5000;
  t.hit.reference_start = ref_start;
  t.hit.reference_end = ref_end;
  t.hit.reference_length = 300;
  t.hit.identities = identities;
  t.hit.query_seq = std::string(100, 'A');
  t.hit.reference_seq = t.hit.query_seq;
  t.hit.query_step = 3;
  t.hit.translated = true;
  t.accession = accession;
  t.parts = 1;
  t.reference_kind = "allele";
  return t;
}

FoundMutation frameshift_at(std::uint64_t contig_position, std::int64_t symbol_position, std::int64_t shift) {
  FoundMutation f;
  f.site_length = 1;
  f.contig_position = contig_position;
  PointMutation d;
  d.kind = MutationKind::Frameshift;
  d.symbol_position = symbol_position;
  d.frame_shift = shift;
  f.definitions.push_back(d);
  return f;
}

TEST(ContigPasses, FrameshiftNeedsAJunction) {
  // p covers contig [100, 400) and reference [0, 100); c covers [401, 700) and [100, 200):
  // offset (401 - 100) - 3 x 100 = 1, a junction at contig 400, reference 100.
  for (std::int64_t shift : {1, 2}) {
    HitList hits = {hit_at(100, 400, 0, 100, "ACC"), hit_at(401, 700, 100, 200, "ACC"),
                    hit_at(100, 700, 0, 200, "ACC")};
    hits[2].hit.mutations.push_back(frameshift_at(400, 100, shift));
    confirm_frameshifts(hits, {0, 2, 1});
    EXPECT_EQ(hits[2].hit.mutations.size(), shift == 1 ? 1u : 0u) << shift;
  }
  // Reverse strand: p covers contig [100, 400) and reference [100, 200), c [401, 701) and [0, 100):
  // offset (701 - 400) + 3 x (0 - 100) = 1, a junction at contig 401 - 3 = 398, reference 100.
  for (const std::uint64_t at : {398, 401}) {
    HitList reverse = {hit_at(100, 400, 100, 200, "ACC"), hit_at(401, 701, 0, 100, "ACC"),
                       hit_at(100, 701, 0, 200, "ACC")};
    for (TranslatedHit& t : reverse) t.hit.plus_strand = false;
    reverse[2].hit.mutations.push_back(frameshift_at(at, 100, 1));
    confirm_frameshifts(reverse, {0, 2, 1});
    EXPECT_EQ(reverse[2].hit.mutations.size(), at == 398 ? 1u : 0u) << at;
  }
  // Without the shift in the contig (c starts at 400: offset 0) nothing is confirmed.
  HitList hits = {hit_at(100, 400, 0, 100, "ACC"), hit_at(400, 700, 100, 200, "ACC"), hit_at(100, 700, 0, 200, "ACC")};
  hits[2].hit.mutations.push_back(frameshift_at(400, 100, 1));
  confirm_frameshifts(hits, {0, 2, 1});
  EXPECT_TRUE(hits[2].hit.mutations.empty());
}

TEST(ContigPasses, PreferenceAndSharedSites) {
  ReportContext ctx;
  // Same accession: more identities win; the loser is dropped whatever the order.
  HitList hits = {hit_at(100, 400, 0, 300, "ACC", 90), hit_at(100, 400, 0, 300, "ACC", 95)};
  EXPECT_EQ(select_preferred_hits(hits, {0, 1}, ctx), (std::vector<std::size_t>{1}));
  EXPECT_EQ(select_preferred_hits(hits, {1, 0}, ctx), (std::vector<std::size_t>{1}));
  // Different accessions preferring each other: the smaller accession stays.
  hits = {hit_at(100, 400, 0, 300, "B", 95), hit_at(100, 400, 0, 300, "A", 95)};
  EXPECT_EQ(select_preferred_hits(hits, {0, 1}, ctx), (std::vector<std::size_t>{1}));
  // Two point-mutation hits that prefer each other both stay, whichever comes first.
  hits = {hit_at(100, 400, 0, 300, "B", 95), hit_at(100, 400, 0, 300, "A", 95)};
  for (TranslatedHit& t : hits) t.reference_kind = "mutation";
  EXPECT_EQ(select_preferred_hits(hits, {0, 1}, ctx), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(select_preferred_hits(hits, {1, 0}, ctx), (std::vector<std::size_t>{1, 0}));
  // Hits far apart do not compete.
  hits = {hit_at(100, 400, 0, 300, "A", 95), hit_at(1000, 1300, 0, 300, "B", 95)};
  EXPECT_EQ(select_preferred_hits(hits, {0, 1}, ctx).size(), 2u);
  // One site reported by two hits with equal fractions: the hit of higher identity keeps it.
  hits = {hit_at(100, 400, 0, 300, "A", 90), hit_at(100, 400, 0, 300, "B", 95)};
  FoundMutation site;
  site.site_length = 1;
  site.contig_position = 150;
  site.definitions.push_back(parse_mutation(5, "g_S5L", "g_S5L", "", "", ""));
  hits[0].hit.mutations = {site};
  hits[1].hit.mutations = {site};
  settle_shared_sites(hits, {0, 1});
  EXPECT_TRUE(hits[0].hit.mutations[0].suppressed);
  EXPECT_FALSE(hits[1].hit.mutations[0].suppressed);
}

// Two hits to one reference: more identities, then the earlier start, the later end, the earlier
// reference start and the later reference end win; all equal, each is as good as the other.
TEST(ContigPasses, SameReferenceTieBreaks) {
  ReportContext ctx;
  const struct {
    const char* what;
    TranslatedHit a, b;
    bool a_over_b, b_over_a;
  } cases[] = {
      {"identities", hit_at(100, 400, 0, 300, "ACC", 95), hit_at(100, 400, 0, 300, "ACC", 90), true, false},
      {"start", hit_at(100, 400, 0, 300, "ACC"), hit_at(110, 400, 0, 300, "ACC"), true, false},
      {"end", hit_at(100, 410, 0, 300, "ACC"), hit_at(100, 400, 0, 300, "ACC"), true, false},
      {"reference start", hit_at(100, 400, 0, 300, "ACC"), hit_at(100, 400, 3, 300, "ACC"), true, false},
      {"reference end", hit_at(100, 400, 0, 300, "ACC"), hit_at(100, 400, 0, 297, "ACC"), true, false},
      {"all equal", hit_at(100, 400, 0, 300, "ACC"), hit_at(100, 400, 0, 300, "ACC"), true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prefer_hit(c.a, c.b, false, ctx), c.a_over_b) << c.what;
    EXPECT_EQ(prefer_hit(c.b, c.a, false, ctx), c.b_over_a) << c.what;
  }
}

// A partial hit that reaches past another of its symbol competes with it from 60 shared positions
// on; a partial hit of a reference span of 35 letters or fewer, away from the contig's ends, is no
// candidate; a susceptible hit reports at level 2 and a split gene at its parts' highest level.
TEST(ContigPasses, OverlapFilterAndLevel) {
  ReportContext ctx;
  const TranslatedHit wide = hit_at(340, 800, 0, 300, "B");
  EXPECT_TRUE(hits_overlap(hit_at(100, 400, 0, 100, "A"), wide, ctx));
  EXPECT_FALSE(hits_overlap(hit_at(100, 399, 0, 100, "A"), wide, ctx));
  EXPECT_TRUE(hits_overlap(hit_at(800, 1100, 0, 100, "A"), hit_at(340, 860, 0, 300, "B"), ctx));
  EXPECT_FALSE(hits_overlap(hit_at(801, 1100, 0, 100, "A"), hit_at(340, 860, 0, 300, "B"), ctx));
  HitList hits = {hit_at(1000, 1105, 0, 35, "A"), hit_at(1000, 1108, 0, 36, "A")};
  for (TranslatedHit& t : hits) t.rule_node = 0;
  EXPECT_FALSE(passes_report_filter(hits, ctx, 0));
  EXPECT_TRUE(passes_report_filter(hits, ctx, 1));
  ctx.families.resize(2);
  ctx.families[0].reportable = 1;
  ctx.families[1].reportable = 2;
  hits = {hit_at(100, 400, 0, 300, "A"), hit_at(100, 400, 0, 300, "A"), hit_at(100, 400, 0, 300, "A")};
  hits[0].susceptible = SusceptibleEntry{};
  EXPECT_EQ(report_level(hits, 0, ctx), 2);
  hits[1].rule_node = 0;
  hits[2].rule_node = 1;
  EXPECT_EQ(report_level(hits, 1, ctx), 1);
  hits[1].part_hits = {1, 2};
  EXPECT_EQ(report_level(hits, 1, ctx), 2);
  hits[2].part_hits = {2, 1};
  EXPECT_EQ(report_level(hits, 2, ctx), 2);
}

// What a row of a translated hit says: symbol, name, scope, type, subtype, class and subclass,
// from the susceptible entry, the allele itself or its family node, first that applies; a split
// gene joins its parts'; point-mutation hits name wildtype and unknown sites.
TEST(TranslatedHits, ElementValuesOfARow) {
  ReportContext ctx;
  FamilyNode node;
  node.gene_symbol = "gs";
  node.family_name = "fam";
  node.type = "AMR";
  node.subtype = "NT";
  node.class_ = "NC";
  node.subclass = "NS";
  node.reportable = 1;
  ctx.families = {node, node};
  ctx.families[1].reportable = 2;
  ctx.families[1].class_ = "A/B";
  ctx.families[1].subtype = "NT/NU";
  ctx.families[1].subclass = "NS/X";
  ctx.families[1].gene_symbol = "gt";
  auto translated = [](std::uint64_t identities, bool exact_length) {
    TranslatedHit t = hit_at(100, 400, 0, exact_length ? 300 : 290, "ACC", identities);
    t.hit.query_seq = std::string(exact_length ? 300 : 290, 'A');
    t.node_id = "al1";
    t.parent_node_id = "fam1";
    t.class_ = "CLS";
    t.subclass = "SUB";
    t.product_name = "prod";
    t.reportable = 2;
    t.rule_node = 0;
    return t;
  };
  const TranslatedHit exact = translated(300, true);
  TranslatedHit similar = translated(280, false), parted = similar, bare = similar, susceptible = similar;
  parted.parts = 2;
  bare.rule_node.reset();
  susceptible.susceptible = SusceptibleEntry{"sus", "SC", "SS", "sus name", 0.9};
  const struct {
    const char* what;
    const TranslatedHit& hit;
    std::vector<std::string> columns;  // symbol, name, scope, type, subtype, class, subclass, method
  } cases[] = {
      {"exact allele", exact, {"al1", "prod", "core", "AMR", "NT", "CLS", "SUB", "ALLELEX"}},
      {"family node", similar, {"gs", "fam", "plus", "AMR", "NT", "NC", "NS", "LSEARCHX"}},
      {"parts", parted, {"gs", "prod", "plus", "AMR", "NT", "NC", "NS", "LSEARCHX"}},
      {"nothing known", bare, {"NA", "NA", "plus", "NA", "NA", "NA", "NA", "LSEARCHX"}},
      {"susceptible", susceptible, {"sus", "sus name", "core", "AMR", "AMR", "SC", "SS", "LSEARCHX"}},
  };
  for (const auto& c : cases) {
    std::vector<ReportRow> rows;
    make_hit_rows(c.hit, {}, ctx, RowMode::Report, rows);
    ASSERT_EQ(rows.size(), 1u) << c.what;
    EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 5, rows[0].begin() + 13), c.columns) << c.what;
  }
  // A split gene: the parts' symbols in order, core when one part is, the distinct types and
  // subtypes whole, the distinct classes and subclasses cut at "/".
  HitList parts = {similar, similar};
  parts[1].rule_node = 1;
  parts[0].part_hits = {0, 1};
  std::vector<ReportRow> rows;
  make_hit_rows(parts[0], parts, ctx, RowMode::Report, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 5, rows[0].begin() + 12),
            (std::vector<std::string>{"gs/gt", "fam", "core", "AMR", "NT/NT/NU", "A/B/NC", "NS/X"}));
  parts[1].rule_node = 0;
  rows.clear();
  make_hit_rows(parts[0], parts, ctx, RowMode::Report, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][7], "plus");
  // Point-mutation sites in the all-mutations rows.
  TranslatedHit point = similar;
  point.reference_kind = "mutation";
  FoundMutation wildtype;
  wildtype.definitions.push_back(parse_mutation(83, "gyrA_S83L", "gyrA_S83L", "Q", "QS", "gyrA"));
  FoundMutation unknown;
  unknown.site_length = 1;
  unknown.reference_letters = "S";
  unknown.contig_letters = "F";
  unknown.reference_position = 82;
  point.hit.mutations = {wildtype, unknown};
  rows.clear();
  make_hit_rows(point, {}, ctx, RowMode::AllMutations, rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 5, rows[0].begin() + 13),
            (std::vector<std::string>{"gyrA_S83S", "prod [WILDTYPE]", "core", "AMR", "POINT", "Q", "QS", "POINTX"}));
  EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 5, rows[1].begin() + 13),
            (std::vector<std::string>{"fam1_S83F", "prod [UNKNOWN]", "core", "AMR", "POINT", "NA", "NA", "POINTX"}));
  rows.clear();
  make_hit_rows(point, {}, ctx, RowMode::Report, rows);
  EXPECT_TRUE(rows.empty());
}

// Two nucleotide hits calling a mutation at one contig position: the call with fewer mismatches
// around it stands, whichever hit comes first; at another position both stand.
TEST(NucleotideSites, FewerMismatchesKeepTheSharedSite) {
  auto kept_hit = [](const std::string& reference, double mismatch_fraction, std::uint64_t position,
                     std::uint64_t identities) {
    KeptNucleotideHit k;
    k.hit.contig = "c";
    k.hit.reference_title = reference;
    k.hit.query_seq = std::string(100, 'A');
    k.hit.identities = identities;
    FoundMutation site;
    site.site_length = 1;
    site.contig_position = position;
    site.mismatch_fraction = mismatch_fraction;
    site.definitions.push_back(parse_mutation(5, "g_C5T", "g_C5T", "", "", ""));
    k.hit.mutations = {site};
    return k;
  };
  for (const bool cleaner_first : {true, false}) {
    SCOPED_TRACE(cleaner_first ? "cleaner hit first" : "cleaner hit second");
    // The cleaner call sits on the hit of lower identity, so identity alone would pick the other.
    std::vector<KeptNucleotideHit> kept = {kept_hit("clean", 0.01, 150, 90), kept_hit("noisy", 0.03, 150, 99)};
    if (!cleaner_first) std::swap(kept[0], kept[1]);
    settle_shared_nucleotide_sites(kept);
    for (const KeptNucleotideHit& k : kept) {
      EXPECT_EQ(k.hit.mutations[0].suppressed, k.hit.reference_title == "noisy") << k.hit.reference_title;
    }
  }
  std::vector<KeptNucleotideHit> apart = {kept_hit("clean", 0.01, 150, 90), kept_hit("noisy", 0.03, 151, 99)};
  settle_shared_nucleotide_sites(apart);
  EXPECT_FALSE(apart[0].hit.mutations[0].suppressed);
  EXPECT_FALSE(apart[1].hit.mutations[0].suppressed);
  // Equal fractions: the hit of higher identity keeps the site; equal identities too: both keep
  // it; on the other strand nothing is compared.
  const struct {
    std::uint64_t identities_a, identities_b;
    bool other_strand, a_suppressed, b_suppressed;
  } ties[] = {
      {95, 90, false, false, true},
      {90, 95, false, true, false},
      {90, 90, false, false, false},
      {95, 90, true, false, false},
  };
  for (const auto& t : ties) {
    std::vector<KeptNucleotideHit> kept = {kept_hit("a", 0.02, 150, t.identities_a),
                                           kept_hit("b", 0.02, 150, t.identities_b)};
    kept[1].hit.plus_strand = !t.other_strand;
    kept[0].hit.plus_strand = true;
    settle_shared_nucleotide_sites(kept);
    EXPECT_EQ(kept[0].hit.mutations[0].suppressed, t.a_suppressed) << t.identities_a << " " << t.identities_b;
    EXPECT_EQ(kept[1].hit.mutations[0].suppressed, t.b_suppressed) << t.identities_a << " " << t.identities_b;
  }
}

TEST(ContigPasses, SplitGenePartsLink) {
  // Parts 1, 1, 2 over one interval: the first pair does not link, the second and third do.
  HitList hits = {hit_at(100, 400, 0, 300, "ACC"), hit_at(100, 400, 0, 300, "ACC"), hit_at(100, 400, 0, 300, "ACC")};
  hits[0].part = 1;
  hits[1].part = 1;
  hits[2].part = 2;
  link_split_parts(hits, {0, 1, 2});
  EXPECT_TRUE(hits[0].part_hits.empty());
  EXPECT_EQ(hits[1].part_hits, (std::vector<std::size_t>{1, 2}));
  EXPECT_TRUE(hits[2].reported_with_part);
  EXPECT_FALSE(hits[1].reported_with_part);
}

}  // namespace
}  // namespace orvan::markerhunt::report
