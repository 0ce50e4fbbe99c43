// report.html and the contig browser of a run, fed from the store and the plot data.
#include <algorithm>
#include <system_error>

#include "orvan/asmqual/fasta.hpp"
#include "orvan/asmqual/pipeline/pipeline.hpp"
#include "orvan/asmqual/report/contigview.hpp"
#include "orvan/asmqual/report/html_page.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::asmqual::pipeline {

namespace fs = std::filesystem;
using report::FieldValue;

namespace {

// Hands back whatever f returns. A FastaError comes out as a PipelineError of the fasta kind, so
// callers here deal with one error type; any other exception passes through unchanged.
template <class F>
auto fasta_stage(F&& f) {
  try {
    return f();
  } catch (const FastaError& e) {
    throw PipelineError::fasta(e.what());
  }
}

}  // namespace

// Gives the path of the written page, or nothing when the configuration asks for no HTML report.
// Labels follow assemblies while lengths, colours and GC data follow basic, so position k must
// mean the same assembly in both lists.
std::optional<fs::path> write_report_html(report::ReportStore& store, const AsmqualConfig& config,
                                          const AssemblyList& assemblies, const fs::path& output_dir,
                                          const std::vector<BasicPlotData>& basic, const std::vector<RefPlotData>& ref,
                                          const std::string& contigview_link) {
  if (!config.html_report) return std::nullopt;
  report::ReportHtmlInput in;
  for (const auto& a : assemblies) in.labels.push_back(a.label);
  for (const auto& b : basic) {
    in.contig_lengths.push_back(b.lengths);
    in.color_numbers.push_back(b.index);
    if (b.gc) {
      in.gc.push_back({std::vector<double>(b.gc->gc_distribution_x.begin(), b.gc->gc_distribution_x.end()),
                       std::vector<std::int64_t>(b.gc->gc_distribution_y.begin(), b.gc->gc_distribution_y.end())});
      in.contigs_gc.push_back(
          {b.gc->contig_gc_distribution_x,
           std::vector<std::int64_t>(b.gc->contig_gc_distribution_y.begin(), b.gc->contig_gc_distribution_y.end())});
    } else {
      // An assembly without GC data still takes a slot: dropping it would shift the GC entries
      // after it against contig_lengths and labels.
      in.gc.push_back({});
      in.contigs_gc.push_back({});
    }
  }
  if (config.reference) {
    std::vector<std::uint64_t> lengths;
    fasta_stage([&] {
      for (const auto& [name, len] : get_chr_lengths_from_fastafile(*config.reference)) lengths.push_back(len);
      return 0;
    });
    // A reference file without records leaves reference_lengths unset rather than set to an empty
    // list.
    if (!lengths.empty()) in.reference_lengths = lengths;
    if (!config.no_gc) {
      // A reference that fails here stops the page, whereas the GC plot of
      // generate_basic_stats_plots_with_data goes on without the reference's curve.
      const GcContent gc = fasta_stage([&] { return gc_content(*config.reference); });
      in.reference_gc = std::pair{std::vector<double>(gc.gc_distribution_x.begin(), gc.gc_distribution_x.end()),
                                  std::vector<std::int64_t>(gc.gc_distribution_y.begin(), gc.gc_distribution_y.end())};
    }
    // The page names the reference as text: bytes of its path that are no UTF-8 read as U+FFFD.
    in.reference_path = base::utf8::decode_lossy(config.reference->string());
  }
  in.skip_gc = config.no_gc;
  in.portable = config.portable_html;
  in.plots = config.draw_plots;
  in.contigview = config.contigview;
  in.contigview_link = contigview_link;
  in.min_contig = config.min_contig;
  for (const auto& r : ref) {
    report::AssemblyAnalysisRecord a;
    a.label = r.label;
    a.total_length = r.total_length;
    a.aligned_lengths = r.aligned_lengths;
    a.contig_aligned_lengths = r.contig_aligned_lengths;
    // A negative count is taken as 0, since a plain cast would turn -1 into 18446744073709551615.
    for (auto c : r.contig_misassemblies) a.contig_mis_counts.push_back(c < 0 ? 0 : static_cast<std::uint64_t>(c));
    a.has_alignments = r.has_alignments;
    in.analyses.push_back(std::move(a));
  }
  // The whole page is held in memory before the first file is written, so a throw while it is
  // built leaves no asset files behind.
  const std::string page = report::build_report_html(in, store);
  const fs::path path = output_dir / "report.html";
  try {
    // A page that does not embed its scripts and style sheets finds them where it names them,
    // written before it so that it never names a file the run has not written.
    if (!config.portable_html) {
      for (const auto& name : report::page_asset_names(config.no_gc)) {
        const fs::path file = output_dir / name;
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        // Thrown as base::Error so that the handler below reports a folder that cannot be made in
        // the same way as a file that cannot be written.
        if (ec) throw base::Error("create_dir_all " + file.parent_path().string() + ": " + ec.message());
        base::write_own_file(file, report::asset_text(name));
      }
    }
    base::write_own_file(path, page);
  } catch (const base::Error& e) {
    throw PipelineError::io(e.what());
  }
  return path;
}

namespace {

// The size viewer's input of one assembly: its report's figures and its contigs file.
report::NoRefContigViewInput size_viewer_input(const report::ReportStore& store, const AsmqualConfig& config,
                                               const Assembly& a) {
  // The report is looked up by the assembly's path, so its basic statistics must be in the store
  // before this is called.
  const report::Report* rep = store.get(a.path, std::nullopt);
  if (!rep) throw PipelineError::message("rapport absent pour " + a.path.string());
  // A field that is absent and one that holds something other than an integer both give nullopt,
  // so callers need only one test.
  auto int_of = [&](std::string_view name) -> std::optional<std::int64_t> {
    const FieldValue* v = rep->get_field(name);
    if (v && std::holds_alternative<std::int64_t>(*v)) return std::get<std::int64_t>(*v);
    return std::nullopt;
  };
  // The same text serves as the field name to look up and as the name shown: an x_for_nx of 90
  // gives N90, and NG90 for ngx_name.
  const std::string nx = "N" + std::to_string(config.x_for_nx);
  report::NoRefContigViewInput in;
  const auto total = int_of("Total length");
  // The total length is the one figure the viewer cannot do without. A missing contig count falls
  // back to 0, and the N50 and Nx values may stay empty.
  if (!total) throw PipelineError::message("champ Total length absent du rapport");
  in.total_length = *total;
  in.num_contigs = int_of("# contigs").value_or(0);
  in.n50_length = int_of("N50");
  in.nx_length = int_of(nx);
  in.label = a.label;
  in.nx_name = nx;
  in.ngx_name = "NG" + std::to_string(config.x_for_nx);
  in.min_contig = config.min_contig;
  // The contigs are read again from the file because the report holds totals only. With a
  // min_contig of 500, a contig of 500 is listed, while one of 499 or one without a known size is
  // left out.
  for (const auto& c : fasta_stage([&] { return report::parse_contigs_fpath(a.path); })) {
    if (c.size && *c.size >= config.min_contig) in.contigs.emplace_back(c.name, *c.size);
  }
  return in;
}

}  // namespace

// Gathers the browser data of each assembly under its label, first from the alignments and then
// from the size viewer. The label is the only key joining the two, so it has to be the same text
// in ref and in assemblies, and different for each assembly.
void add_contigview_html(const fs::path& output_dir, const AsmqualConfig& config, const AssemblyList& assemblies,
                         const report::ReportStore& store, const std::vector<RefPlotData>& ref) {
  std::map<std::string, report::AssemblyBrowserData> analyses;
  for (const auto& r : ref) {
    auto& d = analyses[r.label];
    d.covered_bases = r.covered_by_sequence;
    d.misassembled_contigs = r.misassembled_contigs;
  }
  for (const auto& a : assemblies) {
    auto [script, limited] = report::size_viewer_script(size_viewer_input(store, config, a));
    // Finds the entry filled from ref above, or makes a fresh one, so an assembly without
    // alignment data still gets its size viewer.
    auto& d = analyses[a.label];
    d.size_script = std::move(script);
    if (limited) d.size_load_limit = 1000;
  }
  // Stays empty when the run has no reference, and is passed on like that.
  std::map<std::string, std::uint64_t> lengths;
  if (config.reference) {
    const GenomeStats stats = fasta_stage([&] { return get_genome_stats(*config.reference); });
    for (const auto& [name, len] : stats.record_lengths) lengths[name] = len;
  }
  std::vector<std::string> labels;
  for (const auto& a : assemblies) labels.push_back(a.label);
  const std::string err =
      report::generate_contigview(output_dir, labels, lengths, {}, report::contigview_static_assets(), analyses);
  // generate_contigview tells of a failure by returning a text, and an empty text means success.
  if (!err.empty()) throw PipelineError::message(err);
}

// Handles exactly one assembly: an empty list returns without writing anything, and two or more
// are refused before any file is touched.
void write_contigview_no_ref(const report::ReportStore& store, const AsmqualConfig& config,
                             const AssemblyList& assemblies, const fs::path& output_dir) {
  if (assemblies.empty()) return;
  if (assemblies.size() > 1) {
    throw PipelineError::message("ContigView sans référence : multi-assemblage non supporté (asmqual)");
  }
  const report::NoRefContigViewInput in = size_viewer_input(store, config, assemblies.front());
  auto written = report::write_contigview_no_ref(output_dir, in, config.portable_html);
  // The result holds either the outcome or a ContigViewError, and only the latter becomes an
  // exception.
  if (auto* e = std::get_if<report::ContigViewError>(&written)) throw PipelineError::message(e->display());
}

}  // namespace orvan::asmqual::pipeline
