// The RNA-seq aligner's final alignment summaries (one per run folder: read counts, rates and
// splice counts, with the unmapped reads split by cause) and its per-gene count tables (summary
// rows and the gene rows' totals for each of the three counting modes).

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/modules/group_g.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kStarLog("star");

// One value of the summary: the first capture group of the expression is the text that gets parsed
// and stored under the key.
struct SummaryKey {
  const char* key;
  const char* expression;
};

// Sought in this order; the first match of each counts.
constexpr std::array<SummaryKey, 23> kSummaryKeys{{
    {"total_reads", R"(Number of input reads \|\s+(\d+))"},
    {"avg_input_read_length", R"(Average input read length \|\s+([\d\.]+))"},
    {"uniquely_mapped", R"(Uniquely mapped reads number \|\s+(\d+))"},
    {"uniquely_mapped_percent", R"(Uniquely mapped reads % \|\s+([\d\.]+))"},
    {"avg_mapped_read_length", R"(Average mapped length \|\s+([\d\.]+))"},
    {"num_splices", R"(Number of splices: Total \|\s+(\d+))"},
    {"num_annotated_splices", R"(Number of splices: Annotated \(sjdb\) \|\s+(\d+))"},
    {"num_GTAG_splices", R"(Number of splices: GT/AG \|\s+(\d+))"},
    {"num_GCAG_splices", R"(Number of splices: GC/AG \|\s+(\d+))"},
    {"num_ATAC_splices", R"(Number of splices: AT/AC \|\s+(\d+))"},
    {"num_noncanonical_splices", R"(Number of splices: Non-canonical \|\s+(\d+))"},
    {"mismatch_rate", R"(Mismatch rate per base, % \|\s+([\d\.]+))"},
    {"deletion_rate", R"(Deletion rate per base \|\s+([\d\.]+))"},
    {"deletion_length", R"(Deletion average length \|\s+([\d\.]+))"},
    {"insertion_rate", R"(Insertion rate per base \|\s+([\d\.]+))"},
    {"insertion_length", R"(Insertion average length \|\s+([\d\.]+))"},
    {"multimapped", R"(Number of reads mapped to multiple loci \|\s+(\d+))"},
    {"multimapped_percent", R"(% of reads mapped to multiple loci \|\s+([\d\.]+))"},
    {"multimapped_toomany", R"(Number of reads mapped to too many loci \|\s+(\d+))"},
    {"multimapped_toomany_percent", R"(% of reads mapped to too many loci \|\s+([\d\.]+))"},
    {"unmapped_mismatches_percent", R"(% of reads unmapped: too many mismatches \|\s+([\d\.]+))"},
    {"unmapped_tooshort_percent", R"(% of reads unmapped: too short \|\s+([\d\.]+))"},
    {"unmapped_other_percent", R"(% of reads unmapped: other \|\s+([\d\.]+))"},
}};

// Compiles the expressions once, on the first call, and hands out the same vector from then on.
// Pattern i belongs to entry i of kSummaryKeys, and the parser indexes both with the same number.
// A new expression has to compile, since the result is dereferenced as it is.
const std::vector<core::Regex>& summary_patterns() {
  static const std::vector<core::Regex> patterns = [] {
    std::vector<core::Regex> out;
    for (const SummaryKey& k : kSummaryKeys) out.push_back(*core::Regex::compile(k.expression));
    return out;
  }();
  return patterns;
}

// The member as a float when it is a JSON number.
std::optional<double> number_at(const Json& record, const char* key) {
  // A missing member and one of another type look the same to the caller, who can then test
  // several values together before doing arithmetic with them.
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// Nearest integer, halves away from zero, held at the signed 64-bit limits; NaN as 0.
std::int64_t rounded_count(double x) {
  // The NaN test has to come first: NaN fails both limit comparisons below and would reach the
  // cast, where the result is undefined.
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  // The bound is 2^63, which a double holds exactly, while the largest signed 64-bit integer is
  // one less and has no exact double. Hence >= here, but a plain < below, because -2^63 is itself
  // a valid integer. For ordinary values, 2.5 gives 3 and -2.5 gives -3.
  if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

Json header(std::initializer_list<std::pair<const char*, Json>> entries) {
  Json out = Json::object();
  for (const auto& [k, v] : entries) out[k] = v;
  return out;
}

// Rows whose first field is one of these names are stored under that name and stay out of the gene
// totals. The comparison is exact, so a row with any other first field counts as a gene.
constexpr std::array<const char*, 4> kGeneSummaryRows{"N_unmapped", "N_multimapping", "N_noFeature", "N_ambiguous"};

}  // namespace

StarModule::StarModule()
    : GroupGModule(BaseReportfoldModule("star", "STAR", "star", "https://github.com/alexdobin/STAR",
                                        "Universal RNA-seq aligner.", std::nullopt, "10.1093/bioinformatics/bts635")) {}

// Reads one summary into a record, derives the counts the log doesn't give, and stores the record
// under the sample name. Each derived value is added only when all its inputs were found, so later
// readers must expect missing keys.
void StarModule::parse_alignment_summary(const Json& f) {
  const std::string text = text_member(f, "f");
  const std::string s_name = base.clean_s_name(text_member(f, "root"), f);
  // When the cleaned name is empty or just the bare file name, there is nothing to tell the sample
  // by, and the file is left out before anything is recorded.
  if (s_name.empty() || s_name == "Log.final.out") return;
  Json record = Json::object();
  for (std::size_t i = 0; i < kSummaryKeys.size(); ++i) {
    const auto groups = summary_patterns()[i].captures(text);
    // A line that is absent from the log leaves its key out of the record instead of storing a
    // zero.
    if (!groups || groups->size() < 2) continue;
    // The expressions accept any run of digits and points, so the strict parse has the last word
    // on whether the text is a number.
    if (const auto value = strict_float((*groups)[1])) record[kSummaryKeys[i].key] = float_json(*value);
  }
  if (record.empty()) return;
  const auto unique = number_at(record, "uniquely_mapped"), multi = number_at(record, "multimapped"),
             toomany = number_at(record, "multimapped_toomany"), total = number_at(record, "total_reads");
  if (unique && multi && toomany && total) {
    // Reads mapped to too many loci are taken off as well, so they don't count as unmapped here.
    // With 1000 reads in total, 800 unique, 100 multimapped and 20 at too many loci, 80 are left.
    const double unmapped = *total - ((*unique + *multi) + *toomany);
    const auto mismatches = number_at(record, "unmapped_mismatches_percent"),
               tooshort = number_at(record, "unmapped_tooshort_percent"),
               other = number_at(record, "unmapped_other_percent");
    if (mismatches && tooshort && other) {
      // The percentages serve only as weights for sharing out the unmapped reads. With 80 unmapped
      // reads and percentages of 0 for mismatches, 6 for too short and 2 for other, the sum is 8
      // and the counts become 0, 60 and 20. Each count is rounded on its own, so the three may not
      // add up exactly to the unmapped total.
      const double sum = (*mismatches + *tooshort) + *other;
      if (sum > 0) {
        record["unmapped_tooshort"] = rounded_count(*tooshort / sum * unmapped);
        record["unmapped_other"] = rounded_count(*other / sum * unmapped);
        record["unmapped_mismatches"] = rounded_count(unmapped * (*mismatches / sum));
      } else {
        // With all three percentages at zero there are no weights, and the division above would
        // have a zero divisor.
        record["unmapped_tooshort"] = 0;
        record["unmapped_other"] = 0;
        record["unmapped_mismatches"] = 0;
      }
    }
  }
  const auto unique_pct = number_at(record, "uniquely_mapped_percent"),
             multi_pct = number_at(record, "multimapped_percent");
  // Unique plus multimapped, for the percentages here and for the counts below: 80 % and 10 % give
  // 90 %. Reads at too many loci are not part of either sum.
  if (unique_pct && multi_pct) record["mapped_percent"] = float_json(*unique_pct + *multi_pct);
  if (unique && multi) record["mapped"] = float_json(*unique + *multi);
  // A repeated name is only logged; the assignment at the end lets the later file win.
  if (alignment.count(s_name)) kStarLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  base.add_data_source(f);
  // Called before the assignment, while the map still holds any earlier record of this name.
  base.note_record(alignment, s_name, f);
  alignment[s_name] = std::move(record);
}

// Reads one count table into three records, one per counting mode, and stores them under the same
// sample name in three maps. Nothing is stored unless at least one gene row was read.
void StarModule::parse_gene_counts(const Json& f) {
  const std::string text = text_member(f, "f");
  const std::string s_name = base.clean_s_name(text_member(f, "root"), f);
  if (s_name.empty() || s_name == "ReadsPerGene.out.tab") return;
  // Record m belongs to field m + 1 of a line: the first is unstranded, the second the first
  // strand, the third the second strand.
  std::array<Json, 3> records;
  // N_genes starts at zero and adds up the counts of the gene rows, not the number of genes. Two
  // gene rows with 5, 3, 2 and 7, 0, 7 end as 12, 3 and 9.
  for (Json& r : records) r = Json{{"N_genes", 0}};
  int errors = 0;
  std::size_t genes = 0;
  for (std::string_view line : text_lines(text)) {
    const auto fields = split_at(line, '\t');
    if (fields.size() < 4) {
      // The eleventh bad line ends the parse if no gene row has been read by then. After the first
      // gene row, bad lines are skipped without limit. Lines with unreadable counts raise the same
      // counter, but only a short line makes this test.
      if (++errors >= 11 && genes == 0) {
        kStarLog(LogLevel::Debug, "Error parsing genecounts in sample " + s_name);
        return;
      }
      continue;
    }
    // All three counts are parsed before any record is touched, so a line with one unreadable
    // count changes none of the totals and the three modes keep covering the same rows.
    std::array<double, 3> values{};
    bool ok = true;
    for (std::size_t m = 0; m < 3 && ok; ++m) {
      const auto v = strict_float(fields[m + 1]);
      ok = v.has_value();
      if (v) values[m] = *v;
    }
    if (!ok) {
      ++errors;
      continue;
    }
    const bool summary_row =
        std::find(kGeneSummaryRows.begin(), kGeneSummaryRows.end(), fields[0]) != kGeneSummaryRows.end();
    for (std::size_t m = 0; m < 3; ++m) {
      if (summary_row) {
        records[m][std::string(fields[0])] = float_json(values[m]);
      } else if (records[m]["N_genes"].is_number()) {
        records[m]["N_genes"] = float_json(records[m]["N_genes"].get<double>() + values[m]);
      }
    }
    // Counted once per line, not once per mode.
    if (!summary_row) ++genes;
  }
  // A table with summary rows alone is dropped here, before the file is noted as a data source.
  if (genes == 0) return;
  if (unstranded.count(s_name))
    kStarLog(LogLevel::Debug, "Duplicate ReadsPerGene sample name found! Overwriting: " + s_name);
  base.add_data_source(f);
  base.note_record(unstranded, s_name, f);
  // The three maps are filled together under one name. That is why the run can test the unstranded
  // map alone to learn whether there were gene counts.
  unstranded[s_name] = std::move(records[0]);
  first_strand[s_name] = std::move(records[1]);
  second_strand[s_name] = std::move(records[2]);
}

// Builds the general columns from the alignment records alone; gene counts add none. The two
// percentages are shown, while the four read counts are marked hidden and have the same shared
// key. The header keys must match the record keys set by parse_alignment_summary.
void StarModule::add_general_stats() const {
  std::map<std::string, Json> headers;
  headers["mapped"] = header({{"title", "Aligned"},
                              {"description", "Mapped reads"},
                              {"scale", "PuRd"},
                              {"shared_key", "read_count"},
                              {"hidden", true}});
  headers["mapped_percent"] =
      header({{"title", "Aligned"}, {"description", "% Mapped reads"}, {"suffix", "%"}, {"scale", "PuRd"}});
  headers["multimapped"] = header({{"title", "Multimapped"},
                                   {"description", "Multiple mapped reads"},
                                   {"scale", "PuRd"},
                                   {"shared_key", "read_count"},
                                   {"hidden", true}});
  headers["total_reads"] = header({{"title", "Total reads"},
                                   {"description", "Number of input reads"},
                                   {"scale", "Blues"},
                                   {"shared_key", "read_count"},
                                   {"hidden", true}});
  headers["uniquely_mapped"] = header({{"title", "Uniq aligned"},
                                       {"description", "Uniquely mapped reads"},
                                       {"scale", "YlGn"},
                                       {"shared_key", "read_count"},
                                       {"hidden", true}});
  headers["uniquely_mapped_percent"] = header(
      {{"title", "Uniq aligned"}, {"description", "% Uniquely mapped reads"}, {"suffix", "%"}, {"scale", "YlGn"}});
  base.general_stats_addcols(sample_values(alignment), std::move(headers));
}

// Makes one bar per sample from whichever of the counts its record holds. The section is added
// even when there is nothing to plot.
void StarModule::add_alignment_section() {
  Section section("Alignment Scores", "star_alignments", "star_alignments", "star");
  section.description = "Alignment scores from STAR.";
  Json samples = Json::object();
  for (const auto& [s_name, record] : alignment) {
    Json row = Json::object();
    const auto unique = number_at(record, "uniquely_mapped"), multi = number_at(record, "multimapped"),
               total = number_at(record, "total_reads");
    if (unique) row["Uniquely mapped"] = *unique;
    if (multi) row["Multimapped"] = *multi;
    // Unlike the split in parse_alignment_summary, this remainder includes the reads at too many
    // loci: 1000 in total, 800 unique and 100 multimapped give 100 here, even if 20 of them had
    // too many loci.
    if (unique && multi && total) row["Unmapped"] = float_json((*total - *unique) - *multi);
    // A sample with none of these counts gets no bar instead of an empty one.
    if (!row.empty()) samples[s_name] = std::move(row);
  }
  if (!samples.empty())
    section.plot = plot_spec("bar", "samples", std::move(samples),
                             Json{{"id", "star_alignments"}, {"title", "STAR Alignment Scores"}});
  base.add_section(std::move(section));
}

// Parses both kinds of file first, then filters, then reports. The sections read the maps
// directly, so filtering has to come before any of them is built.
std::optional<std::string> StarModule::run() {
  for (const Json& f : base.find_log_files("star")) parse_alignment_summary(f);
  for (const Json& f : base.find_log_files("star/genecounts")) parse_gene_counts(f);
  alignment = base.ignore_samples(std::move(alignment));
  // All three strand maps go through the same filter, so that their sample names stay in step.
  unstranded = base.ignore_samples(std::move(unstranded));
  first_strand = base.ignore_samples(std::move(first_strand));
  second_strand = base.ignore_samples(std::move(second_strand));
  // Either kind of file is enough for the module to report. The two maps need not hold the same
  // samples, and each block below depends only on its own map.
  if (alignment.empty() && unstranded.empty()) return "ModuleNoSamplesFound";
  if (!alignment.empty() && !unstranded.empty()) {
    kStarLog(LogLevel::Info, "Found " + std::to_string(alignment.size()) + " reports and " +
                                 std::to_string(unstranded.size()) + " gene count files");
  } else if (!alignment.empty()) {
    kStarLog(LogLevel::Info, "Found " + std::to_string(alignment.size()) + " reports");
  } else {
    kStarLog(LogLevel::Info, "Found " + std::to_string(unstranded.size()) + " gene count files");
  }
  if (!alignment.empty()) {
    save_sample_table(base, alignment, "reportfold_star");
    add_general_stats();
    add_alignment_section();
    Section summary("Summary Statistics", "star_summary", "star_summary_table", "star");
    summary.description = "Summary statistics from the STAR alignment";
    base.add_section(std::move(summary));
  }
  if (!unstranded.empty()) {
    Section counts("Gene Counts", "star_geneCounts", "star_gene_counts", "star");
    counts.description =
        "Statistics from results generated using <code>--quantMode GeneCounts</code>. The three tabs show counts "
        "for unstranded RNA-seq, counts for the 1st read strand aligned with RNA and counts for the 2nd read "
        "strand aligned with RNA.";
    base.add_section(std::move(counts));
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_star() { return std::make_unique<StarModule>(); }

}  // namespace orvan::reportfold::modules
