// The report context read from a database folder: thresholds per node, the organism's
// mutations, susceptible and suppressed entries, and the error texts.
#include <gtest/gtest.h>

#include <set>

#include "report.hpp"
#include "test_support.hpp"

namespace orvan::markerhunt::report {
namespace {

using testing::ScratchDir;

// Gives the message of the base::Error that f throws, or a fixed text when f returns, so a missing
// error shows up as a failed comparison. Other exception types pass through to the test framework.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.top();
  }
  return "(no error)";
}

// Reloads the context after each change to the table files. The files in db stay between loads, so
// the organism parts below still rest on the fam.tsv written first, while the broken family tables
// go to a folder of their own.
TEST(ReportContext, ThresholdsAndErrors) {
  ScratchDir db;
  const std::string head = "#node_id\tp\tg\th\t1\t2\t7\t8\t9\t10\t11\t12\t13\tt\ts\tc\tsc\tname\n";
  // Column "7" holds the complete-match identity in percent and column "10" the partial one.
  // Family A sets both (98 and 85); B leaves them at 0 to show the default. The last line holds
  // only spaces and must add no family, hence the size of 2 below.
  db.write("fam.tsv", head + "A\t\tsymA\t-\t0\t0\t98\t0\t0\t85\t0\t0\t+2\tAMR\tAMR\tC\tS\tNULL\n" +
                          "B\tA\t-\t-\t0\t0\t0\t0\t0\t0\t0\t0\t300\tAMR\tAMR\tC\tS\tfamily B\n" + "   \n");
  ReportContext ctx = load_report_context(db.path(), {std::nullopt, -1, 0.5, false});
  ASSERT_EQ(ctx.families.size(), 2u);
  EXPECT_DOUBLE_EQ(ctx.families[0].complete_ident, 0.98);
  EXPECT_DOUBLE_EQ(ctx.families[0].partial_ident, 0.85);
  // A 0 in the table means no threshold of its own, so B gets 0.9.
  EXPECT_DOUBLE_EQ(ctx.families[1].complete_ident, 0.9);
  // "+2" reads as 2, sign and all, while B's 300 is not kept and gives 0.
  EXPECT_EQ(ctx.families[0].reportable, 2);
  EXPECT_EQ(ctx.families[1].reportable, 0);
  // "-" as a symbol and "NULL" as a name both become empty text.
  EXPECT_EQ(ctx.families[1].gene_symbol, "");
  EXPECT_EQ(ctx.families[0].family_name, "");
  // The parent is held as an index into families: B's parent A is entry 0.
  EXPECT_EQ(ctx.families[1].parent, 0u);
  ctx = load_report_context(db.path(), {std::nullopt, 0.95, 0.5, true});
  // A minimum identity given in the settings replaces the family's own partial threshold, here
  // 0.85 from the table. With -1, as in the first load, the table's value stands.
  EXPECT_DOUBLE_EQ(ctx.families[0].partial_ident, 0.95);
  EXPECT_EQ(ctx.min_reportable, 1);
  // -1 is the one negative value the identity accepts; -0.5 is refused just like 1.2. Coverage has
  // a further upper limit at 0.9, so 0.91 lies between 0 and 1 and still fails, with its own
  // message.
  const std::vector<std::pair<ReportSettings, std::string>> bad = {
      {{std::nullopt, 1.2, 0.5, false}, "-ident_min must be -1 or between 0 and 1"},
      {{std::nullopt, -0.5, 0.5, false}, "-ident_min must be -1 or between 0 and 1"},
      {{std::nullopt, -1, 1.5, false}, "-coverage_min must be -1 or between 0 and 1"},
      {{std::nullopt, -1, -0.5, false}, "-coverage_min must be -1 or between 0 and 1"},
      {{std::nullopt, -1, 0.91, false}, "-coverage_min must be less than 0.9 - threshod for complete matches"},
  };
  for (const auto& [settings, text] : bad) EXPECT_EQ(error_of([&] { load_report_context(db.path(), settings); }), text);
  // The limit itself passes: 0.9 is accepted where 0.91 was not.
  EXPECT_NO_THROW(load_report_context(db.path(), {std::nullopt, -1, 0.9, false}));
  // The second row for A stops after 13 of the 18 cells, yet the error is about the repeated id,
  // not the row's length.
  ScratchDir dup;
  dup.write("fam.tsv",
            head + "A\t\ts\t-\t0\t0\t98\t0\t0\t85\t0\t0\t2\tt\ts\tc\tsc\tn\nA\t\ts\t-\t0\t0\t1\t0\t0\t1\t0\t0\t2\n");
  EXPECT_EQ(error_of([&] { load_report_context(dup.path(), {}); }), "Family A is duplicated");
  // The parent Z has no row anywhere in the table.
  dup.write("fam.tsv", head + "A\tZ\ts\t-\t0\t0\t98\t0\t0\t85\t0\t0\t2\tt\ts\tc\tsc\tn\n");
  EXPECT_EQ(error_of([&] { load_report_context(dup.path(), {}); }), "parentFamId Z absent de fam.tsv");
  // The row ends after column "10", so the numbers that follow are missing. A missing number is an
  // error rather than 0, and the message ends in a space because there is no cell text to show.
  dup.write("fam.tsv", head + "A\t\ts\t-\t0\t0\t98\t0\t0\t85\n");
  EXPECT_EQ(error_of([&] { load_report_context(dup.path(), {}); }), "fam.tsv : nombre illisible ");
  // Organism rows: mutations sorted, duplicates refused, other groups' accessions kept apart.
  db.write("AMRProt-mutation.tsv",
           "#h\nEscherichia_coli\tWP_1.1\t87\tgyrA_D87N\tgyrA_D87N\tQ\tQ\tgyrA\n"
           "Escherichia_coli\tWP_1.1\t83\tgyrA_S83L\tgyrA_S83L\tQ\tQ\tgyrA\nSalmonella\tWP_2.1\tx\n");
  // The second line has no accession and must be passed over without an error.
  db.write("AMRProt-suppress.tsv", "Escherichia_coli WP_9.1\nEscherichia_coli\n");
  // The organism is written with a space here and with an underscore in the tables; both must
  // match.
  ctx = load_report_context(db.path(), {std::string("Escherichia coli"), -1, 0.5, false});
  ASSERT_EQ(ctx.mutations.at("WP_1.1").size(), 2u);
  // The file lists position 87 before 83, so finding 83 first shows the sorting.
  EXPECT_EQ(ctx.mutations.at("WP_1.1")[0].symbol, "gyrA_S83L");
  // The Salmonella row has only three cells: for another group the accession is enough.
  EXPECT_EQ(ctx.other_taxgroup_accessions.count("WP_2.1"), 1u);
  EXPECT_EQ(ctx.suppressed_accessions.count("WP_9.1"), 1u);
  // Susceptible rows of the organism, a later row of one accession replacing the earlier.
  db.write("AMRProt-susceptible.tsv",
           "#h\nEscherichia_coli symA WP_5.1 90 C S first\nEscherichia_coli symB WP_5.1 80 C S second_name\n"
           "Salmonella symC WP_6.1 90 C S x\nEscherichia_coli symD WP_7.1 NA C S\n");
  ctx = load_report_context(db.path(), {std::string("Escherichia_coli"), -1, 0.5, false});
  ASSERT_EQ(ctx.susceptible.count("WP_5.1"), 1u);
  EXPECT_EQ(ctx.susceptible.at("WP_5.1").symbol, "symB");
  // Underscores in the name become spaces, and the cutoff below goes from 80 percent to 0.8.
  EXPECT_EQ(ctx.susceptible.at("WP_5.1").name, "second name");
  EXPECT_DOUBLE_EQ(ctx.susceptible.at("WP_5.1").cutoff, 0.8);
  // "NA" gives a cutoff of 0, and this row's missing last cell gives an empty name.
  EXPECT_EQ(ctx.susceptible.at("WP_7.1").cutoff, 0);
  EXPECT_EQ(ctx.susceptible.at("WP_7.1").name, "");
  EXPECT_EQ(ctx.other_taxgroup_accessions.count("WP_6.1"), 1u);
  // There is no header line this time: both rows must be read as data for the repeat to be seen.
  // Two mutations of one accession were fine above; the same one twice is not.
  db.write("AMRProt-mutation.tsv",
           "Escherichia_coli\tWP_1.1\t83\tgyrA_S83L\nEscherichia_coli\tWP_1.1\t83\tgyrA_S83L\n");
  EXPECT_EQ(error_of([&] {
              load_report_context(db.path(), {std::string("Escherichia_coli"), -1, 0.5, false});
            }),
            "Duplicate mutations for WP_1.1");
}


// A nucleotide hit reports its mutations only when it aligns at least the smaller of its
// reference's length and 401 columns (401, not 400).
TEST(NucleotideRows, AHitShorterThanItsRequiredLengthGivesNoRow) {
  ScratchDir db;
  // The family table is a header alone and the protein mutation table is empty, so the rows can
  // come only from the nucleotide hits.
  db.write("fam.tsv", "#node_id\tparent_node_id\n");
  db.write("AMRProt-mutation.tsv", "");
  db.write("AMR_DNA-Org_one.tsv",
           "#reference\tposition\tsymbol\nACC1@ref_one@symA:1-2900\t10\tsymA_A10G\tsymA_A10G\tC\tS\tname_one\n"
           "ACC2@ref_two@symA:1-300\t10\tsymA_A10G\tsymA_A10G\tC\tS\tname_two\n");
  // One hit from the reference's first letter over `columns` columns, the contig carrying G at
  // reference position 10 and the reference's letters everywhere else.
  auto line = [](const std::string& contig, const std::string& reference, std::uint64_t columns, std::uint64_t slen) {
    std::string ref(columns, 'A'), con = ref;
    // Index 9 is reference position 10, the place of symA_A10G.
    con[9] = 'G';
    const std::string n = std::to_string(columns);
    return contig + "\t" + reference + "\t1\t" + n + "\t5000\t1\t" + n + "\t" + std::to_string(slen) + "\t" + con +
           "\t" + ref + "\t1";
  };
  // Each reference is tried one column below its limit and right at it: min(2900, 401) = 401 for
  // the long one, min(300, 401) = 300 for the short one.
  const struct {
    const char* contig;
    const char* reference;
    std::uint64_t columns, slen;
    bool reported;
  } cases[] = {
      {"c1", "ACC1@ref_one@symA:1-2900", 400, 2900, false},
      {"c2", "ACC1@ref_one@symA:1-2900", 401, 2900, true},
      {"c3", "ACC2@ref_two@symA:1-300", 299, 300, false},
      {"c4", "ACC2@ref_two@symA:1-300", 300, 300, true},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(line(c.contig, c.reference, c.columns, c.slen));
  const auto [rows, all] = build_rows(db.path(), {std::string("Org_one"), -1, 0.5, false}, {}, lines, false);
  std::set<std::string> reported;
  for (const ReportRow& r : rows) {
    EXPECT_EQ(r[5], "symA_A10G");
    reported.insert(r[1]);
  }
  for (const auto& c : cases) EXPECT_EQ(reported.count(c.contig), c.reported ? 1u : 0u) << c.contig;
  EXPECT_TRUE(all.empty());
  // The row's columns: contig interval, lengths, coverage and identity, accession and name.
  const ReportRow expected = {"NA",   "c2",     "1",      "401",   "+",          "symA_A10G",
                              "name one", "core", "AMR",  "POINT", "C",          "S",
                              "POINTN", "401",  "2900", "13.83", "99.75",      "401",
                              "ACC1:1-2900", "ref one", "NA", "NA"};
  // Coverage is 401 / 2900 = 13.83 percent, and identity 400 / 401 = 99.75 percent because the
  // mutation is the one mismatch. The loop would pass without a c2 row, but the check of the cases
  // above already demands one.
  for (const ReportRow& r : rows) {
    if (r[1] == "c2") {
      EXPECT_EQ(r, expected);
    }
  }
}

}  // namespace
}  // namespace orvan::markerhunt::report
