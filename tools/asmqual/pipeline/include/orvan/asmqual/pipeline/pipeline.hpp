// The run of asmqual: the stages in their fixed order (pre-processing, basic statistics, the
// reference road, gene finding, the report tables, the PDF and HTML reports, the contig browser),
// the data they hand on to each other and the error every stage fails with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/asmqual/ca/params.hpp"
#include "orvan/asmqual/config.hpp"
#include "orvan/asmqual/plots/report_pdf.hpp"
#include "orvan/asmqual/report/fields.hpp"
#include "orvan/asmqual/report/store.hpp"
#include "orvan/base/error.hpp"

namespace orvan::asmqual {
class AsmqualLogger;
}

namespace orvan::asmqual::pipeline {

// The failure of a stage; what() is its display text ("I/O: ...", "FASTA: ...", "tracé: ..." or
// the message alone).
class PipelineError : public base::Error {
 public:
  enum class Kind { Io, Fasta, Plot, Message };
  static PipelineError io(std::string text) { return PipelineError(Kind::Io, "I/O: " + text); }
  static PipelineError fasta(std::string text) { return PipelineError(Kind::Fasta, "FASTA: " + text); }
  static PipelineError plot(std::string text) { return PipelineError(Kind::Plot, "tracé: " + text); }
  static PipelineError message(std::string text) { return PipelineError(Kind::Message, std::move(text)); }
  Kind kind() const { return kind_; }

 private:
  PipelineError(Kind kind, std::string text) : base::Error(std::move(text)), kind_(kind) {}
  Kind kind_;
};

// One contigs file of the run: its path as given and its label.
struct Assembly {
  std::filesystem::path path;
  std::string label;
};
using AssemblyList = std::vector<Assembly>;

// The label of a contigs path: its file name ("assembly" when it has none) without the FASTA
// and compression extensions.
std::string label_from_path(const std::filesystem::path& path);
// The assemblies of the run in command-line order, each with its own label: the comma-separated
// `labels` when given (one file name per contigs file, else base::Error), otherwise the label of
// its path. Labels are made unique: a shared one takes the file's folder name in front, then a
// number after it.
AssemblyList assemblies_from_paths(const std::vector<std::string>& paths,
                                   const std::optional<std::string>& labels = std::nullopt);

// ---- basic statistics ----
struct GcContent {
  std::optional<double> gc_percent;
  std::vector<std::int64_t> gc_distribution_x;          // 0 .. 100
  std::vector<std::uint64_t> gc_distribution_y;         // 100-base windows per GC percentage
  std::vector<std::int64_t> contig_gc_distribution_x;   // 0, 5, .. 100
  std::vector<std::uint64_t> contig_gc_distribution_y;  // records per 5-point bin
};
// Throws FastaError.
// Over the records of at least `min_length` bases (an assembly's kept contigs; every record of a
// reference).
GcContent gc_content(const std::filesystem::path& path, std::uint64_t min_length = 0);
// The GC percentage of one window, when at least 50 bases long and half of them known.
std::optional<std::uint64_t> get_gc_percent(std::string_view window);

struct BasicPlotData {
  std::optional<GcContent> gc;
  std::string label;
  std::string slug;
  std::vector<std::uint64_t> lengths;   // kept contigs, longest first
  std::vector<std::uint64_t> coverage;  // bases per coverage value read from the contig names
  std::size_t index = 0;
};
struct CoverageBins {
  std::vector<std::vector<std::uint64_t>> bins;
  std::int64_t bin_size = 1;
  std::int64_t low_edge = 0;
  std::int64_t high_edge = 0;
  std::int64_t max_coverage = 0;
};
// The coverage a contig name carries after "_cov_", if any.
std::optional<std::uint64_t> coverage_from_name(std::string_view name);
// The largest coverage a histogram keeps; contigs naming a higher one are left out of it, so a
// name cannot make the histogram grow without bound.
inline constexpr std::uint64_t kMaxNameCoverage = 1'000'000;

report::Fields fields_from_config(const AsmqualConfig& config);
// Throw PipelineError.
void add_basic_stats(report::ReportStore& store, const std::filesystem::path& path, const std::string& label,
                     const AsmqualConfig& config);
std::vector<BasicPlotData> collect_basic_plot_data(const AsmqualConfig& config, const AssemblyList& assemblies);
CoverageBins binning_coverage(const std::vector<std::vector<std::uint64_t>>& histograms,
                              const std::vector<std::uint64_t>& contig_counts);
report::ReportStore run_basic_pipeline(const AsmqualConfig& config, const AssemblyList& assemblies);

// ---- reference and aligned statistics ----
struct AlignedStats {
  std::optional<std::uint64_t> na50, la50, nax, lax;
  std::optional<double> auna;
  std::optional<std::uint64_t> nga50, lga50, ngax, lgax;
  std::optional<double> aunga;
  std::uint64_t largest_alignment = 0;
  std::uint64_t total_aligned_length = 0;
};
AlignedStats compute_aligned_stats(const std::vector<std::uint64_t>& blocks, std::uint64_t assembly_length,
                                   std::uint64_t reference_length, double x);
void save_aligned_stats(report::Report& report, const report::Fields& fields, const AlignedStats& stats);
void add_reference_stats(report::ReportStore& store, const std::filesystem::path& reference,
                         const AssemblyList& assemblies);
// Records of at least `min_length` bases over the files; an unreadable file counts 0, and when
// `unreadable` is given the first such file's cause is put there.
std::uint64_t total_correct_contigs(const AssemblyList& assemblies, std::uint64_t min_length,
                                    std::string* unreadable = nullptr);

// ---- the reference road ----
struct RefPlotData {
  std::string label;
  std::vector<std::uint64_t> aligned_lengths;
  std::vector<std::uint64_t> contig_aligned_lengths;
  std::vector<std::int64_t> contig_misassemblies;
  std::uint64_t total_length = 0;
  std::optional<std::int64_t> relocations, translocations, inversions, interspecies_translocations;
  std::size_t index = 0;
  bool has_alignments = false;
  // For the contig browser: reference bases covered by the alignments, by sequence name, and the
  // contigs the analysis found misassembled.
  std::map<std::string, std::uint64_t> covered_by_sequence;
  std::set<std::string> misassembled_contigs;
};
struct PipelineOutput {
  report::ReportStore store;
  std::vector<plots::ReportPage> report_pages;
  std::vector<BasicPlotData> basic_plot_data;
  std::vector<RefPlotData> ref_plot_data;
};
PipelineOutput run_reference_pipeline_native(const AsmqualConfig& config, const AssemblyList& assemblies,
                                             const std::filesystem::path& output_dir);
// The contig analyzer's options of the reference road: fixed, whatever the command line says, but
// for the minimum contig length that every statistic of the run shares.
ca::CaParams analyzer_options(std::uint64_t min_contig);

// Coverage of one reference sequence (index 0 unused): one byte per base.
struct GapsResult {
  std::string text;
  std::uint64_t gaps = 0;
};
// The gaps file text of an assembly over the reference sequences (names in file order) and
// the covered bases per sequence.
struct SequenceCoverage {
  std::string name;
  std::uint64_t length = 0;
  std::vector<std::uint64_t> n_positions;                     // 1-based
  std::vector<std::pair<std::int64_t, std::int64_t>> aligns;  // (start, end), start > end over the origin
};
GapsResult coverage_gaps(const std::vector<SequenceCoverage>& sequences, std::vector<std::uint64_t>& covered);
struct CoverageEntry {
  std::string label;
  std::filesystem::path path;
  std::vector<std::uint64_t> covered;  // per reference sequence
  std::uint64_t gaps = 0;
};
std::string genome_info_text(const std::vector<SequenceCoverage>& sequences, const std::vector<CoverageEntry>& entries,
                             const report::ReportStore& store);

// ---- gene finding ----
struct Gene {
  std::string seq_name;
  std::optional<std::int64_t> start, end;
  std::optional<std::string> id;
  std::string name;
  std::map<std::string, std::string> attributes;
  std::uint64_t number = 0;
};
std::vector<Gene> parse_gff(std::string_view text, std::string_view feature);
struct GeneCounts {
  std::vector<std::uint64_t> by_threshold;
  std::uint64_t total = 0;
};
GeneCounts count_predicted_genes(const std::vector<Gene>& genes, const std::vector<std::uint64_t>& thresholds);
std::vector<std::string> build_genecall_cmdline(const std::string& program, const std::string& input,
                                                const std::string& output);
// The second name looked up on PATH when genecall is not there.
inline constexpr const char* kSecondGenePredictor = "genecall-compat";
// Throws GeneCallError.
class GeneCallError : public base::Error {
 public:
  using base::Error::Error;
};
GeneCounts run_genecall(const std::filesystem::path& contigs, const std::filesystem::path& gff,
                        const std::vector<std::uint64_t>& thresholds);
void add_gene_finding_one(report::Report& report, const report::Fields& fields, const AsmqualConfig& config,
                          const std::filesystem::path& contigs, const std::string& label,
                          const std::filesystem::path& output_dir);
void add_gene_finding(report::ReportStore& store, const AsmqualConfig& config, const AssemblyList& assemblies,
                      const std::filesystem::path& output_dir);

// ---- reports, plots and pages ----
std::vector<report::Metric> misassemblies_order();
std::vector<report::Metric> unaligned_order();
void save_reports(const report::ReportStore& store, const AsmqualConfig& config, const std::filesystem::path& out);
void save_detail_reports(const report::ReportStore& store, const AsmqualConfig& config,
                         const std::filesystem::path& out);
plots::ReportTable report_table(const report::ReportStore& store, const AsmqualConfig& config, const std::string& title,
                                const std::vector<report::Metric>& order);
void log_saved(const AsmqualLogger* logger, const std::filesystem::path& plot, plots::PlotFormat format);

std::vector<plots::ReportPage> generate_basic_stats_plots_with_data(const AsmqualConfig& config,
                                                                    const std::vector<BasicPlotData>& data,
                                                                    const std::filesystem::path& output_dir,
                                                                    const AsmqualLogger* logger);
void draw_coverage_histograms(const std::vector<BasicPlotData>& data, const std::filesystem::path& folder,
                              plots::PlotFormat format, std::vector<plots::ReportPage>& pages,
                              const AsmqualLogger* logger);
std::vector<plots::ReportPage> generate_reference_plots(const AsmqualConfig& config,
                                                        const std::vector<RefPlotData>& data,
                                                        std::int64_t reference_length,
                                                        const std::vector<std::uint64_t>& reference_lengths,
                                                        const std::filesystem::path& output_dir);
void fill_all_pdf_file(const report::ReportStore& store, const AsmqualConfig& config,
                       const std::vector<plots::ReportPage>& pages, const std::filesystem::path& output_dir);
// The path of the page written, or nothing with the HTML report off.
std::optional<std::filesystem::path> write_report_html(report::ReportStore& store, const AsmqualConfig& config,
                                                       const AssemblyList& assemblies,
                                                       const std::filesystem::path& output_dir,
                                                       const std::vector<BasicPlotData>& basic,
                                                       const std::vector<RefPlotData>& ref,
                                                       const std::string& contigview_link = {});
// The browser of a run with a reference; `ref` gives its menu figures, `store` and the contigs
// files its size viewers.
void add_contigview_html(const std::filesystem::path& output_dir, const AsmqualConfig& config,
                         const AssemblyList& assemblies, const report::ReportStore& store,
                         const std::vector<RefPlotData>& ref);
void write_contigview_no_ref(const report::ReportStore& store, const AsmqualConfig& config,
                             const AssemblyList& assemblies, const std::filesystem::path& output_dir);

// ---- the run ----
// The display text of a stored metric ("None" for the missing value), or nothing.
std::optional<std::string> field_text(const report::ReportStore& store, const std::filesystem::path& path,
                                      const std::string& metric);
// The index text of an assembly in the console listings (1-based position n of `count`).
std::string index_text(std::size_t n, std::size_t count);
// Refuses (base::Error) a contigs, reference or features file that the run configured by
// `config` would write over in the output folder `out`: one of the files of its top level that
// this run writes (by file identity, links followed), or a file under one of the folders it
// fills. A file elsewhere in the folder is only read.
void refuse_outputs_over_inputs(const AsmqualCli& cli, const AsmqualConfig& config, const std::filesystem::path& out);
// The whole run; the return value is the exit status (0, 2 or 4).
int run(const AsmqualCli& cli, const std::vector<std::string>& args);
// The program entry: parses the command line and runs.
int main_entry(int argc, char** argv);

}  // namespace orvan::asmqual::pipeline
