// The database tables: lookup by candidate names, the column-named readers and the
// point-mutation table's own line reader, with the core error texts.
#include "tables.hpp"

#include <gtest/gtest.h>

#include "core_error.hpp"
#include "test_support.hpp"
#include "update_index.hpp"

namespace orvan::markerhunt {
namespace {

using testing::ScratchDir;

// Eighteen columns, and the reader's messages count them from 0: hmm_tc1 is field 4 and reportable
// is field 12. The expected texts below rest on these positions, and on the byte length of this
// line, so a column added or moved here changes them.
const std::string kFamHeader =
    "#node_id\tparent_node_id\tgene_symbol\thmm_id\thmm_tc1\thmm_tc2\tlsearchrule_complete_ident\t"
    "lsearchrule_complete_wp_coverage\tlsearchrule_complete_br_coverage\tlsearchrule_partial_ident\t"
    "lsearchrule_partial_wp_coverage\tlsearchrule_partial_br_coverage\treportable\ttype\tsubtype\tclass\tsubclass\t"
    "family_name\n";

// The cells stand in the order of kFamHeader, with only the id, reportable and hmm_tc1 open to the
// caller. The id fills node_id, gene_symbol and the start of family_name, so fam_row("a") ends in
// "a family".
std::string fam_row(const std::string& id, const std::string& reportable = "2", const std::string& tc1 = "1e-3") {
  return id + "\tAMR\t" + id + "\t-\t" + tc1 + "\t-1\t98\t90\t90\t85\t50\t50\t" + reportable +
         "\tAMR\tAMR\tBETA-LACTAM\tBETA-LACTAM\t" + id + " family\n";
}

// Only the outermost message comes back, not its causes. A call that succeeds gives "(no error)",
// so a missing refusal shows up as a text mismatch, while an exception of another type escapes and
// fails the test.
std::string error_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.top();
  }
  return "(no error)";
}

TEST(TableLookup, FirstCandidateWinsAndMissingNamesTheList) {
  ScratchDir dir;
  // Both names exist, so the order of the candidate list alone decides.
  dir.write("fam.tab", "");
  dir.write("fam.tsv", "");
  EXPECT_EQ(database::find_table_file(dir.path(), {"fam.tab", "fam.tsv"}), dir.path() / "fam.tab");
  // The ".tab" name is not among the candidates passed below, so its presence must not matter. The
  // first candidate, without an extension, is absent and the search moves on to the ".tsv".
  std::filesystem::create_directory(dir.path() / "AMRProt-suppress.tab");
  dir.write("AMRProt-suppress.tsv", "");
  EXPECT_EQ(database::find_table_file(dir.path(), {"AMRProt-suppress", "AMRProt-suppress.tsv"}),
            dir.path() / "AMRProt-suppress.tsv");
  try {
    database::find_table_file(dir.path(), {"ReferenceGeneCatalog.txt"});
    FAIL();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.kind(), CoreErrorKind::MissingFile);
    EXPECT_EQ(e.top(),
              "Missing required file: " + dir.path().string() + " (none of [\"ReferenceGeneCatalog.txt\"] found)");
    // A missing table is an error of its own with no cause beneath it, hence a single message.
    EXPECT_EQ(e.messages().size(), 1u);
  }
  // With nothing in the folder, load_tables reports the family table, so that is the first
  // required table it fails on.
  ScratchDir empty;
  EXPECT_EQ(error_text([&] { database::load_tables(empty.path()); }),
            "Missing required file: " + empty.path().string() + " (none of [\"fam.tab\", \"fam.tsv\"] found)");
}

// Each table is read from its first candidate present: "fam.tab", "taxgroup.tab",
// "AMRProt-mutation.tab", the suppression table without extension; the ".tsv" twins are left.
TEST(TableLookup, TheTablesComeFromTheirFirstCandidates) {
  ScratchDir dir;
  for (const char* ext : {".tab", ".tsv"}) {
    // Each twin carries its own mark in its rows, so the value loaded tells which file was read:
    // "first" for ".tab", "second" for ".tsv".
    const std::string mark = std::string(ext) == ".tab" ? "first" : "second";
    dir.write(std::string("fam") + ext, kFamHeader + fam_row(mark));
    dir.write(std::string("taxgroup") + ext, "#taxgroup\tgpipe_taxgroup\tnumber_of_nucl_ref_genes\n" + mark + "\tg\t1\n");
    dir.write(std::string("AMRProt-mutation") + ext, "taxgroup\taccession_version\n" + mark + "\tWP_1.1\n");
  }
  dir.write("AMRProt-suppress", "#taxgroup\tprotein_accession\nfirst\tWP_1.1\n");
  dir.write("AMRProt-suppress.tsv", "#taxgroup\tprotein_accession\nsecond\tWP_1.1\n");
  // The catalog must exist for load_tables to succeed, but an empty file is enough and gives no
  // rows.
  dir.write("ReferenceGeneCatalog.txt", "");
  const DatabaseTables t = database::load_tables(dir.path());
  ASSERT_EQ(t.families.size(), 1u);
  EXPECT_EQ(t.families[0].node_id, "first");
  ASSERT_EQ(t.taxgroups.size(), 1u);
  EXPECT_EQ(t.taxgroups[0].taxgroup, "first");
  ASSERT_EQ(t.mutations.size(), 1u);
  EXPECT_EQ(t.mutations[0].taxgroup, "first");
  ASSERT_EQ(t.suppressed.size(), 1u);
  EXPECT_EQ(t.suppressed[0].taxgroup, "first");
  EXPECT_TRUE(t.catalog.empty());
}

TEST(TableLookup, FolderNamedLikeTheTableIsFoundThenFailsToLoad) {
  ScratchDir dir;
  // The lookup asks only whether the name exists, not whether it is a regular file, so the failure
  // surfaces later, in the loader, as a Csv error and not as MissingFile.
  std::filesystem::create_directory(dir.path() / "fam.tab");
  auto path = database::find_table_file(dir.path(), {"fam.tab", "fam.tsv"});
  try {
    database::load_family_table(path);
    FAIL();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.kind(), CoreErrorKind::Csv);
    // rfind with position 0 is a prefix test: the rest of the text comes from the reader and is
    // left open.
    EXPECT_EQ(e.top().rfind("CSV parse error: ", 0), 0u);
    EXPECT_EQ(e.messages().size(), 2u);  // the reader's error is the cause
  }
}

TEST(FamilyTable, LoadsByNameInAnyColumnOrder) {
  ScratchDir dir;
  // The first row gives reportable as "0x1F", which reads as 1 * 16 + 15 = 31. The blank line
  // between the rows is skipped, and two rows with the same node_id both stay, in file order.
  auto fam = database::load_family_table(
      dir.write("fam.tsv", kFamHeader + fam_row("blaTEM", "0x1F") + "\n" + fam_row("blaTEM")));
  ASSERT_EQ(fam.size(), 2u);
  EXPECT_EQ(fam[0].reportable, 31);
  EXPECT_DOUBLE_EQ(fam[0].hmm_tc1, 1e-3);
  EXPECT_DOUBLE_EQ(fam[0].lsearchrule_partial_ident, 85);
  EXPECT_EQ(fam[0].family_name, "blaTEM family");
  EXPECT_EQ(fam[1].node_id, "blaTEM");
  // A header without rows, and a file without even a header, are both empty tables and not errors.
  EXPECT_TRUE(database::load_family_table(dir.write("h.tsv", kFamHeader)).empty());
  EXPECT_TRUE(database::load_family_table(dir.write("e.tsv", "")).empty());
}

TEST(FamilyTable, BadRowsGiveTheReaderMessages) {
  struct Case {
    std::string header, row, expected;
  };
  const std::string where = "CSV parse error: CSV deserialize error: record 1 (line: 2, byte: ";
  // The byte in a message is the offset at which the record starts, counted from 0. For the first
  // data row that equals the header's length, its line end included.
  const std::size_t byte = kFamHeader.size();
  const std::string at = where + std::to_string(byte) + "): ";
  std::string renamed = kFamHeader;
  // The first 8 characters are "#node_id". Dropping the "#" leaves a column the reader does not
  // know, and makes the header one byte shorter, which is why the last case computes its own
  // offset from renamed.size().
  renamed.replace(0, 8, "node_id");
  // An integer cell must be whole digits within signed 32 bits: "1.0" fails on the point,
  // 2147483648 is one past the maximum. Float cells are not trimmed, so " 1" fails, and an empty
  // cell has a message of its own. A row with too few cells is refused without naming a field.
  const std::vector<Case> cases = {
      {kFamHeader, fam_row("a", "1.0"), at + "field 12: invalid digit found in string"},
      {kFamHeader, fam_row("a", "2147483648"), at + "field 12: number too large to fit in target type"},
      {kFamHeader, fam_row("a", "2", "NA"), at + "field 4: invalid float literal"},
      {kFamHeader, fam_row("a", "2", ""), at + "field 4: cannot parse float from empty string"},
      {kFamHeader, fam_row("a", "2", " 1"), at + "field 4: invalid float literal"},
      {kFamHeader, "a\tb\n", at + "expected field, but got end of row"},
      {renamed, fam_row("a"), where + std::to_string(renamed.size()) + "): missing field `#node_id`"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    auto path = dir.write("fam.tsv", c.header + c.row);
    EXPECT_EQ(error_text([&] { database::load_family_table(path); }), c.expected) << c.row;
  }
  ScratchDir dir;
  // "NaN" is a valid float literal, unlike the "NA" refused above.
  EXPECT_NO_THROW(database::load_family_table(dir.write("fam.tsv", kFamHeader + fam_row("a", "2", "NaN"))));
}

TEST(SmallTables, TaxgroupSuppressAndCatalog) {
  ScratchDir dir;
  auto tax = database::load_taxgroup_table(
      dir.write("taxgroup.tsv", "#taxgroup\tgpipe_taxgroup\tnumber_of_nucl_ref_genes\nEscherichia\tE.coli\t0x10\n"));
  ASSERT_EQ(tax.size(), 1u);
  // "0x10" is read as hexadecimal, so the count is 16 and not 10.
  EXPECT_EQ(tax[0].number_of_nucl_ref_genes, 16);
  EXPECT_NE(error_text([&] {
              database::load_taxgroup_table(dir.write("t2.tsv",
                                                      "#taxgroup\tgpipe_taxgroup\tnumber_of_nucl_ref_genes\n"
                                                      "E\tE\t12.0\n"));
            }).find("invalid digit found in string"),
            std::string::npos);
  // Only a lower-case "0x" opens a hexadecimal count.
  EXPECT_NE(error_text([&] {
              database::load_taxgroup_table(dir.write("t3.tsv",
                                                      "#taxgroup\tgpipe_taxgroup\tnumber_of_nucl_ref_genes\n"
                                                      "E\tE\t0X10\n"));
            }).find("field 2: invalid digit found in string"),
            std::string::npos);
  auto sup = database::load_suppress_table(
      dir.write("AMRProt-suppress", "#taxgroup\tprotein_accession\nEscherichia\t WP_1.1 \nEscherichia\tWP_2.1\n"));
  ASSERT_EQ(sup.size(), 2u);
  // Cells keep their surrounding blanks; this reader does not trim, so a comparison with a bare
  // accession would not match.
  EXPECT_EQ(sup[0].protein_accession, " WP_1.1 ");
  // The optional third column is absent from this header, which leaves the field empty instead of
  // failing the row.
  EXPECT_EQ(sup[1].protein_gi, "");
  // The header and its row are built together, so each column has exactly one cell. Only synonyms
  // differs from "NA": its comma must survive, since tabs alone separate cells.
  std::string header, row;
  for (const char* n : {"allele",
                        "gene_family",
                        "whitelisted_taxa",
                        "product_name",
                        "scope",
                        "type",
                        "subtype",
                        "class",
                        "subclass",
                        "refseq_protein_accession",
                        "refseq_nucleotide_accession",
                        "curated_refseq_start",
                        "genbank_protein_accession",
                        "genbank_nucleotide_accession",
                        "genbank_strand",
                        "genbank_start",
                        "genbank_stop",
                        "refseq_strand",
                        "refseq_start",
                        "refseq_stop",
                        "pubmed_reference",
                        "blacklisted_taxa",
                        "synonyms",
                        "hierarchy_node",
                        "db_version"}) {
    header += std::string(header.empty() ? "" : "\t") + n;
    row += std::string(row.empty() ? "" : "\t") + (std::string(n) == "synonyms" ? "a,b" : "NA");
  }
  // Several reader rules in one file: an unknown leading column is ignored, CR LF and LF ends may
  // mix, and a blank line is skipped. A row starting with "#" is data here, so two rows are
  // expected. row.substr(2) drops the first "NA" (the allele) but keeps the tab after it, so the
  // quoted cell takes its place, and its doubled quote reads as a single one.
  auto cat = database::load_reference_catalog(
      dir.write("ReferenceGeneCatalog.txt",
                "extra\t" + header + "\r\n\r\nx\t" + row + "\r\n#c\t\"q\"\"t\"" + row.substr(2) + "\n"));
  ASSERT_EQ(cat.size(), 2u);
  EXPECT_EQ(cat[0].synonyms, "a,b");
  EXPECT_EQ(cat[0].allele, "NA");
  EXPECT_EQ(cat[1].allele, "q\"t");
  std::string no_scope = header;
  // Column names match by exact case, so "Scope" does not stand in for "scope". The added 1 in the
  // expected byte is the header's line end, which no_scope does not hold.
  no_scope.replace(no_scope.find("scope"), 5, "Scope");
  EXPECT_EQ(error_text([&] { database::load_reference_catalog(dir.write("c2.txt", no_scope + "\n" + row + "\n")); }),
            "CSV parse error: CSV deserialize error: record 1 (line: 2, byte: " + std::to_string(no_scope.size() + 1) +
                "): missing field `scope`");
}

// The reader's other messages: a column named twice, a data row that is no UTF-8 text, and a
// header that is no text, whose rows then fill the fields by position.
TEST(SmallTables, ReaderMessagesAndThePositionalForm) {
  // This line is 50 bytes long with its line end, the offset expected for the row that is not
  // UTF-8. The header with "#taxgroup" twice is 10 bytes longer, hence 60.
  const std::string head = "#taxgroup\tgpipe_taxgroup\tnumber_of_nucl_ref_genes\n";
  // In UTF-8 this byte opens a three-byte sequence. Followed by a tab or the letter's line end it
  // is invalid, which makes the cell or header no text.
  const std::string latin1 = "\xE9";
  const std::string at = "CSV parse error: CSV deserialize error: record 1 (line: 2, byte: ";
  const struct {
    std::string text, expected;
  } cases[] = {
      {"#taxgroup\tgpipe_taxgroup\t#taxgroup\tnumber_of_nucl_ref_genes\nE\tE\tE\t1\n",
       at + "60): duplicate field `#taxgroup`"},
      {head + "E\tE" + latin1 + "\t1\n",
       "CSV parse error: CSV parse error: record 1 (line 2, field: 1, byte: 50): invalid utf-8: invalid UTF-8 in "
       "field 1 near byte index 1"},
      {"#tax" + latin1 + "\tg\tn\nE\tE\n", at + "10): invalid length 2, expected struct TaxGroup with 3 elements"},
      {"#tax" + latin1 + "\tg\tn\nE\tE\tx\n", at + "10): field 2: invalid digit found in string"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    EXPECT_EQ(error_text([&] { database::load_taxgroup_table(dir.write("taxgroup.tsv", c.text)); }), c.expected)
        << c.text;
  }
  ScratchDir dir;
  // Read by position, the row needs its three cells; the fourth, "more", is ignored.
  const auto tax = database::load_taxgroup_table(dir.write("taxgroup.tsv", "#tax" + latin1 + "\tg\tn\nE\tG\t7\tmore\n"));
  ASSERT_EQ(tax.size(), 1u);
  EXPECT_EQ(tax[0].gpipe_taxgroup, "G");
  EXPECT_EQ(tax[0].number_of_nucl_ref_genes, 7);
  // Two cells fill a suppressed entry without its optional third; one does not.
  const auto sup = database::load_suppress_table(dir.write("s.tsv", "#tax" + latin1 + "\tp\nE\tWP_1.1\n"));
  ASSERT_EQ(sup.size(), 1u);
  EXPECT_EQ(sup[0].protein_accession, "WP_1.1");
  // The header is 8 bytes: "#tax", the odd byte, a tab, "p" and the line end. The message still
  // speaks of 3 elements although two are enough.
  EXPECT_EQ(error_text([&] { database::load_suppress_table(dir.write("s1.tsv", "#tax" + latin1 + "\tp\nE\n")); }),
            at + "8): invalid length 1, expected struct SuppressedEntry with 3 elements");
}

// A point-mutation position is a signed 32-bit decimal; anything else, the first value past
// either end of the range included, gives 0.
TEST(MutationTable, PositionsWithinTheSigned32BitRange) {
  const struct {
    const char* cell;
    std::int32_t position;
  } cases[] = {{"2147483647", 2147483647}, {"2147483648", 0},  {"-2147483648", INT32_MIN}, {"-2147483649", 0},
               {"+12", 12},                {"-", 0},           {"1.5", 0},                 {"12a", 0}};
  for (const auto& c : cases) {
    ScratchDir dir;
    // The row is kept whatever its position cell holds: a bad number becomes 0 and does not drop
    // the mutation.
    const auto rows = database::load_mutation_table(dir.write(
        "m.tsv", std::string("taxgroup\taccession_version\tmutation_position\nE\tWP_1.1\t") + c.cell + "\n"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mutation_position, c.position) << c.cell;
  }
}

TEST(MutationTable, OwnLineReaderRules) {
  ScratchDir dir;
  // The header's leading "#" characters and the blanks around a column name are dropped before
  // matching. Among the rows, the comment and the blank line are skipped, which leaves four of the
  // six lines after the header.
  auto rows = database::load_mutation_table(dir.write(
      "AMRProt-mutation.tsv",
      "##taxgroup\t accession_version \tmutation_position\tmutation_symbol\tclass\tsubclass\tmutated_protein_name\n"
      "Escherichia\tWP_1.1\t83\tgyrA_S83L\tQUINOLONE\tQUINOLONE\tgyrA\r\n"
      "#comment\n"
      "\n"
      "Escherichia\tWP_1.1\t+87\tgyrA_D87N\n"
      "Salmonella\tWP_2.1\t 5\tx\n"
      "Salmonella\tWP_2.1\t99999999999\tx\n"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].mutation_position, 83);
  EXPECT_EQ(rows[0].standard_mutation_symbol, "gyrA_S83L");
  // With a single mutation_symbol column, both the standard and the reported symbol take its
  // value.
  EXPECT_EQ(rows[0].reported_mutation_symbol, "gyrA_S83L");
  EXPECT_EQ(rows[0].mutated_protein_name, "gyrA");
  EXPECT_EQ(rows[1].mutation_position, 87);
  // This row ends after its fourth cell; the columns it lacks are empty strings.
  EXPECT_EQ(rows[1].class_, "");
  // " 5" gives 0 because cells are not trimmed before the number is read; the next row gives 0
  // because its value is past 32 bits.
  EXPECT_EQ(rows[2].mutation_position, 0);
  EXPECT_EQ(rows[3].mutation_position, 0);
  auto matching = database::mutation_rows_matching(rows, "WP_1.1", "Escherichia");
  ASSERT_EQ(matching.size(), 2u);
  // The matches are pointers into rows, not copies, so they hold only while that vector lives and
  // is not resized. The taxgroup comparison is case-sensitive, as the lower-case name shows.
  EXPECT_EQ(matching[1], &rows[1]);
  EXPECT_TRUE(database::mutation_rows_matching(rows, "WP_1.1", "escherichia").empty());
  EXPECT_EQ(error_text([&] { database::load_mutation_table(dir.write("bad.tsv", "taxgroup\n\xff\n")); }),
            "I/O error: stream did not contain valid UTF-8");
  EXPECT_TRUE(database::load_mutation_table(dir.write("empty.tsv", "")).empty());
  // A path handed straight to the loader fails with the system's I/O text; the "Missing required
  // file" message belongs to the lookup.
  EXPECT_EQ(error_text([&] { database::load_mutation_table(dir.path() / "absent.tsv"); }),
            "I/O error: No such file or directory");
}

TEST(CoreErrorText, DisplayForms) {
  EXPECT_EQ(CoreError::invalid_db("a/b", "bad").top(), "Invalid database file `a/b`: bad");
  EXPECT_EQ(CoreError(CoreErrorKind::Lsearch, "x").top(), "LSEARCH wrapper error: x");
  // messages() runs from the cause to the outermost text, and top() is that last one.
  EXPECT_EQ(CoreError(CoreErrorKind::Io, "disk").messages(), (std::vector<std::string>{"disk", "I/O error: disk"}));
}

// Indexing after a download: the fixed FASTA files and every "AMR_DNA-*.fa" become search
// databases (no other name does), the profile library is pressed again over stale files, and
// the plain copies are made only where absent.
TEST(UpdateIndexing, BuildsWhatTheSearchesReadAndKeepsExistingCopies) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  const fs::path small = testing::small_database(), folder = dir.path();
  // Every decoy gets real gene sequences, so its name alone can keep it from being indexed.
  const std::string genes = testing::read_file(small / "AMR_DNA-Escherichia.fa");
  for (const char* name : {"AMRProt.fa", "AMR_CDS.fa", "AMR.LIB"}) fs::copy_file(small / name, folder / name);
  for (const char* name : {"AMR_DNA-Klebsiella_pneumoniae.fa", "AMR_DNA-Salmonella.tsv", "amr_dna-Escherichia.fa",
                           "AMR_DNA-Campylobacter.fasta"}) {
    dir.write(name, genes);
  }
  // A text that differs from AMR_CDS.fa: were the copy made again, the check at the end would no
  // longer read "kept".
  dir.write("AMR_CDS", "kept\n");
  for (const char* ext : {".p3f", ".p3i", ".p3m", ".p3p"}) dir.write(std::string("AMR.LIB") + ext, "stale\n");
  update::index_database(folder);
  for (const char* built : {"AMRProt.pin", "AMR_CDS.nin", "AMR_DNA-Klebsiella_pneumoniae.nin"}) {
    EXPECT_TRUE(fs::exists(folder / built)) << built;
  }
  // The first three have a source whose suffix or letter case does not fit "AMR_DNA-*.fa". The
  // last two have no source in the folder at all, and that must not stop the indexing.
  for (const char* left : {"AMR_DNA-Salmonella.nin", "amr_dna-Escherichia.nin", "AMR_DNA-Campylobacter.nin",
                           "AMRProt-susceptible.pin", "amr_targets.nin"}) {
    EXPECT_FALSE(fs::exists(folder / left)) << left;
  }
  for (const char* ext : {".p3f", ".p3i", ".p3m", ".p3p"}) {
    EXPECT_NE(testing::read_file(folder / (std::string("AMR.LIB") + ext)), "stale\n") << ext;
  }
  EXPECT_EQ(testing::read_file(folder / "AMRProt"), testing::read_file(small / "AMRProt.fa"));
  EXPECT_EQ(testing::read_file(folder / "AMR_CDS"), "kept\n");
  // A folder holding none of the files is left as it is.
  ScratchDir empty;
  update::index_database(empty.path());
  EXPECT_TRUE(fs::is_empty(empty.path()));
}

}  // namespace
}  // namespace orvan::markerhunt
