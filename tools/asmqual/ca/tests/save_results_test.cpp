/*
 * Feeds made-up analysis results to the report store and the file writer, and checks what each of
 * them leaves behind. The first test turns event lists, unaligned counts and indel lengths into
 * named metrics, including derived ones such as rates and the contig share of misassemblies. The
 * second writes prepared buffers to a temporary folder and reads the files back. Metrics are
 * looked up by their exact names, leading blanks included, since the blanks are part of the key.
 */
#include "orvan/asmqual/ca/save_results.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"

namespace orvan::asmqual::ca {

namespace {

std::int64_t int_of(const report::Report& r, const char* name) {
  const auto* v = r.get(name);
  EXPECT_NE(v, nullptr) << name;
  // A missing metric is recorded as a failure and gives -1, so the remaining checks still run. A
  // metric stored with another type makes std::get throw.
  return v ? std::get<std::int64_t>(*v) : -1;
}
std::string text_of(const report::Report& r, const char* name) {
  const auto* v = r.get(name);
  EXPECT_NE(v, nullptr) << name;
  return v ? std::get<std::string>(*v) : "";
}

const report::Fields& catalogue() {
  // Built on first use and shared by all calls, so every report here is filled from the same
  // catalogue.
  static const report::Fields f(90, {0, 1000, 5000, 10000, 25000, 50000}, {1, 5, 10}, {0, 300, 1500, 3000});
  return f;
}

}  // namespace

TEST(SaveResults, MetricsOfAnAssembly) {
  using M = Misassembly;
  AnalyzeResult r;
  r.misassembly_events = {M::Relocation, M::ScaffoldRelocation, M::Inversion, M::Local, M::InterspeciesTranslocation};
  r.misassembled_contigs = {{"a", 100}, {"b", 200}};
  r.misassembled_length = 300;
  r.fully_unaligned = 3;
  r.partially_unaligned = 2;
  r.fully_unaligned_length = 40;
  r.partially_unaligned_length = 2;
  r.aligned_bases = 50000;
  report::Report rep("asm");
  save_result(r, rep, catalogue(), {1, 5, 6, 40}, {10, 950, 1000}, CaParams{});
  // Relocation, Inversion and InterspeciesTranslocation make 3. ScaffoldRelocation only labels the
  // relocation it accompanies, and Local has its own metric.
  EXPECT_EQ(int_of(rep, "# misassemblies"), 3);  // interspecies ones count too
  EXPECT_EQ(int_of(rep, "    # relocations"), 1);
  EXPECT_EQ(int_of(rep, "  # scaffold misassemblies"), 1);
  EXPECT_EQ(int_of(rep, "    # s. relocations"), 1);
  // Derived by subtraction: 3 misassemblies less 1 in scaffolds. In the same way the single
  // relocation is the scaffold one, which leaves 0 contig relocations.
  EXPECT_EQ(int_of(rep, "  # contig misassemblies"), 2);
  EXPECT_EQ(int_of(rep, "    # c. relocations"), 0);
  EXPECT_EQ(int_of(rep, "# local misassemblies"), 1);
  // The interspecies rows are stored only with combined_ref, even though such an event is present
  // and counted in the total.
  EXPECT_EQ(rep.get("    # interspecies translocations"), nullptr);
  EXPECT_EQ(text_of(rep, "# unaligned contigs"), "3 + 2 part");
  EXPECT_EQ(int_of(rep, "Unaligned length"), 42);
  EXPECT_EQ(int_of(rep, "# indels"), 4);
  EXPECT_EQ(int_of(rep, "Indels length"), 52);
  // A length of 5 still counts as short, so 1 and 5 fall here, and 6 and 40 in the next metric.
  EXPECT_EQ(int_of(rep, "    # indels (<= 5 bp)"), 2);
  EXPECT_EQ(int_of(rep, "    # indels (> 5 bp)"), 2);
  EXPECT_EQ(text_of(rep, "Genome fraction (%)"), "95.000");
  // The rate uses the aligned bases, not the covered ones: 10 / 50000 * 100000 = 20.
  EXPECT_EQ(text_of(rep, "# mismatches per 100 kbp"), "20.00");
  // Aligned bases over covered bases: 50000 / 950 = 52.632.
  EXPECT_EQ(text_of(rep, "Duplication ratio"), "52.632");
  EXPECT_EQ(int_of(rep, "# unaligned mis. contigs"), 0);
  // Stored once per name, in first-stored order, after the report's own "Assembly".
  EXPECT_EQ(rep.fields()[1].first, "# local misassemblies");
  std::size_t misassemblies = 0;
  for (const auto& [n, v] : rep.fields()) misassemblies += n == "# misassemblies";
  EXPECT_EQ(misassemblies, 1u);

  // Every class with a count of its own, so that no two metrics can be read from each other.
  AnalyzeResult kinds;
  kinds.misassembly_events = {M::Translocation, M::Translocation,    M::ScaffoldTranslocation, M::Inversion,
                              M::ScaffoldGap,   M::LocalScaffoldGap, M::LocalScaffoldGap};
  kinds.fully_unaligned = 4;
  kinds.fully_unaligned_length = 7;
  kinds.partially_unaligned = 1;
  kinds.partially_unaligned_length = 9;
  report::Report rep3("asm");
  save_result(kinds, rep3, catalogue(), {}, {0, 0, 1000}, CaParams{});
  // Two translocations and one inversion; the scaffold gap events stay out of this total and
  // appear only under their own names.
  EXPECT_EQ(int_of(rep3, "# misassemblies"), 3);
  EXPECT_EQ(int_of(rep3, "    # relocations"), 0);
  EXPECT_EQ(int_of(rep3, "    # translocations"), 2);
  EXPECT_EQ(int_of(rep3, "    # inversions"), 1);
  EXPECT_EQ(int_of(rep3, "    # s. translocations"), 1);
  EXPECT_EQ(int_of(rep3, "    # c. translocations"), 1);
  EXPECT_EQ(int_of(rep3, "    # c. inversions"), 1);
  EXPECT_EQ(int_of(rep3, "# scaffold gap ext. mis."), 1);
  EXPECT_EQ(int_of(rep3, "# scaffold gap loc. mis."), 2);
  EXPECT_EQ(int_of(rep3, "# fully unaligned contigs"), 4);
  EXPECT_EQ(int_of(rep3, "Fully unaligned length"), 7);
  EXPECT_EQ(int_of(rep3, "# partially unaligned contigs"), 1);
  EXPECT_EQ(int_of(rep3, "Partially unaligned length"), 9);

  // Nothing covered: the rates are not stored; no events: zeros everywhere.
  AnalyzeResult empty;
  // An empty optional is different from 0: the metric is still stored, but as a value of no type.
  empty.unaligned_mis_contigs.reset();
  report::Report rep2("asm");
  CaParams combined;
  combined.combined_ref = true;
  save_result(empty, rep2, catalogue(), {}, {0, 0, 1000}, combined);
  EXPECT_EQ(rep2.get("Genome fraction (%)"), nullptr);
  EXPECT_EQ(rep2.get("Duplication ratio"), nullptr);
  EXPECT_EQ(int_of(rep2, "# misassemblies"), 0);
  EXPECT_EQ(int_of(rep2, "    # c. interspecies translocations"), 0);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*rep2.get("# unaligned mis. contigs")));
}

TEST(SaveResults, OutputFiles) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("asmqual_save_" + std::to_string(::getpid()));
  CaOutput out = CaOutput::prepared();
  out.stdout_f = "CONTIG: c (10bp)\n";
  // The folder does not exist yet, so this call also has to create it and the subfolders.
  write_ca_outputs(dir, "asm", out, "header\n", "c\n");
  EXPECT_EQ(base::read_file(dir / "contigs_reports" / "contigs_report_asm.stdout"), "CONTIG: c (10bp)\n");
  // Prepared buffers already hold their headings, so an assembly without any misassembly still
  // gets a valid GFF file with its version line.
  EXPECT_EQ(base::read_file(dir / "contigs_reports" / "asm.misassemblies.gff"), "##gff-version 3\n");
  EXPECT_EQ(base::read_file(dir / "contigs_reports" / "all_alignments_asm.tsv"),
            "S1\tE1\tS2\tE2\tReference\tContig\tIDY\tAmbiguous\tBest_group\n");
  EXPECT_EQ(base::read_file(dir / "contigs_reports" / "anchormap_output" / "asm.unaligned"), "c\n");
  EXPECT_EQ(base::read_file(dir / "contigs_reports" / "anchormap_output" / "asm.used_snps"), "");
  EXPECT_TRUE(fs::exists(dir / "contigs_reports" / "contigs_report_asm.unaligned.info"));
  EXPECT_TRUE(fs::exists(dir / "contigs_reports" / "anchormap_output" / "asm.coords.filtered"));
  EXPECT_TRUE(fs::exists(dir / "contigs_reports" / "contigs_report_asm.mis_contigs.info"));
  // An output folder that cannot be made: an error and no file.
  base::write_file_atomic(dir / "blocker", "x");
  EXPECT_THROW(write_ca_outputs(dir / "blocker", "asm", out, "", ""), base::Error);
  EXPECT_FALSE(fs::is_directory(dir / "blocker"));
  fs::remove_all(dir);
}

}  // namespace orvan::asmqual::ca
