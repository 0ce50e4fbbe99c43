// "report.html": the page skeleton with its scripts and style sheets (embedded, or referred to
// by relative address), the JSON blocks put in by name, and the page of a run's results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/asmqual/report/store.hpp"

namespace orvan::asmqual::report {

// The built-in asset of that exact name, line ends as "\n"; an unknown name is a programming
// fault ("asset embarqué inconnu : <name>").
std::string asset_text(std::string_view name);
std::vector<std::string> asset_names();
std::string js_asset(std::string_view name, bool portable);
std::string css_asset(std::string_view name, bool portable);
// The skeleton with its scripts, style sheets and glossary in place.
std::string init_html(bool skip_gc, bool portable);
// The names of the scripts and style sheets the page of `init_html` names, in table order (under
// "static", relative to the page): the files a page that does not embed them needs beside it.
std::vector<std::string> page_asset_names(bool skip_gc);
// Every "{{ name }}" of the page replaced by the block text.
std::string insert(std::string page, std::string_view name, std::string_view block);

// The contig analysis of one assembly, as the page's aligned-length and misassembly curves need it.
struct AssemblyAnalysisRecord {
  std::string label;
  std::uint64_t total_length = 0;
  std::vector<std::uint64_t> aligned_lengths;         // every aligned block
  std::vector<std::uint64_t> contig_aligned_lengths;  // per contig
  std::vector<std::uint64_t> contig_mis_counts;       // per contig
  bool has_alignments = false;                        // its alignment coordinate text is not blank
};

// What the page of one run is made from.
struct ReportHtmlInput {
  std::vector<std::string> labels;                                            // run order
  std::vector<std::vector<std::uint64_t>> contig_lengths;                     // per assembly, as read
  std::vector<std::uint64_t> color_numbers;                                   // per assembly
  std::vector<std::pair<std::vector<double>, std::vector<std::int64_t>>> gc;  // per assembly (may be empty)
  std::vector<std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>>> contigs_gc;
  std::optional<std::vector<std::uint64_t>> reference_lengths;  // with a reference
  std::optional<std::pair<std::vector<double>, std::vector<std::int64_t>>> reference_gc;
  std::string reference_path;  // empty without a reference
  bool skip_gc = false, portable = true, plots = true, contigview = true, combined_reference = false,
       all_metrics = false;
  std::uint64_t min_contig = 500;
  std::vector<AssemblyAnalysisRecord> analyses;  // with a reference, one per analysed assembly
  // The contig browser page the run wrote, relative to the output folder; empty when it wrote none,
  // so the page links no page that is not there.
  std::string contigview_link;
};
// The whole page; with a reference and the contig browser on, the similarity rows of every
// assembly are first set to 0 in the store.
std::string build_report_html(const ReportHtmlInput& in, ReportStore& store);

}  // namespace orvan::asmqual::report
