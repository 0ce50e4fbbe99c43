// The contig browser of a run without a reference: the data script the browser pages read
// (assemblies, contigs by length with the N50 and N<x> marks, the short ones lumped together),
// the menu and size viewer pages, and the helpers both roads of the browser share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "orvan/asmqual/report/jsontemplate.hpp"
#include "orvan/asmqual/report/pyjson.hpp"

namespace orvan::asmqual::report {

struct NoRefContigViewInput {
  std::optional<std::int64_t> n50_length, nx_length;
  std::string label;
  std::int64_t total_length = 0;
  std::int64_t num_contigs = 0;
  std::string nx_name = "N90", ngx_name = "NG90";
  std::vector<std::pair<std::string, std::uint64_t>> contigs;  // at least min_contig bases, file order
  std::uint64_t min_contig = 500;
};

struct ContigViewError {
  std::variant<std::error_code, TemplateError> error;
  // "I/O : <error>" or the template error's own text.
  std::string display() const;
};

struct Contig {
  std::optional<std::uint64_t> size;
  std::string name;
  std::string contig_type;
  std::vector<std::string> structure;
};

// (declarations, assignments) of the assembly part of the data script.
std::pair<std::string, std::string> get_assemblies_data(const NoRefContigViewInput& in);
// The contig part of the data script, and whether more than 1000 contigs were given.
std::pair<std::string, bool> get_contigs_data(const NoRefContigViewInput& in,
                                              const std::vector<std::pair<std::string, std::uint64_t>>& contigs,
                                              std::string_view nx_name, std::string_view ngx_name,
                                              std::uint64_t min_contig);
std::variant<std::string, TemplateError> render_contigview_html(std::string_view templ, const Json& context,
                                                                bool embed);
// The two pages ("contigview.html", then "contigview_viewers/contig_size_viewer.html").
std::variant<std::pair<std::filesystem::path, std::filesystem::path>, ContigViewError> write_contigview_no_ref(
    const std::filesystem::path& output_dir, const NoRefContigViewInput& in, bool embed);

// The built-in browser asset of that exact name, line ends as "\n"; an unknown name is a
// programming fault ("asset ContigView embarqué inconnu : <name>").
std::string contigview_asset_text(std::string_view name);
// Script and style sheet reference tags replaced by the asset texts (unchanged without embed).
std::string embed_css_and_scripts(std::string_view page, bool embed);
// The records of a contigs file (plain or gzip), in file order; throws the FASTA reader's errors.
std::vector<Contig> parse_contigs_fpath(const std::filesystem::path& path);
std::error_code copy_assets_recursive(const std::filesystem::path& from, const std::filesystem::path& to);
// Digits grouped by three with spaces: 1000 gives "1 000".
std::string format_long_numbers(std::int64_t value);
// A name or label written between double quotes in a script, unable to end the string or the
// script element.
std::string script_string(std::string_view text);

// One row of an assembly's alignment table.
struct AlignRow {
  std::string reference, contig;
  std::int64_t s1 = 0, e1 = 0, s2 = 0, e2 = 0;
};
// The rows of an alignment table text: the header, empty lines and lines of fewer than seven
// fields are passed over; a coordinate that is no integer reads as 0.
std::vector<AlignRow> read_align_rows(std::string_view text);
// The data script of the alignment viewer of one assembly on one reference sequence; every row's
// fields misassemblies and mis_ends are empty.
std::string alignment_data_script(std::string_view label, std::string_view reference, std::int64_t length,
                                  const std::vector<AlignRow>& rows);
// Digits grouped by three with commas: 1000 gives "1,000".
std::string format_long_number(std::int64_t value);
// A name made safe for a page file name: every character but ASCII letters, digits, ".", "-"
// and "_" becomes "_".
std::string file_safe_name(std::string_view name);

// One reference row of the menu of the browser with a reference.
struct RefEntry {
  std::optional<std::uint64_t> num_assemblies;
  std::string link, name, tooltip, size_text, gf_text;
  std::uint64_t fragments = 0, misassembled_blocks = 0;
};
// One checkbox of the misassembly selector of an alignment viewer.
struct MisassemblyChoice {
  std::string ms_type, ms_name;
  std::uint64_t count = 0;
};
// Text made safe inside HTML text and attribute values.
std::string html_escape(std::string_view text);
// A viewer page: the fixed blocks, the title with its optional sentences, the data script (none
// when empty) and the browser's script tags.
std::string viewer_html(std::string_view title, std::string_view data_script,
                        const std::vector<MisassemblyChoice>& selector, bool size_viewer,
                        const std::optional<std::string>& reference, const std::optional<std::uint64_t>& load_limit);
// The menu page of the browser with a reference. Its links are relative to the browser folder and
// to the output folder (which holds "report.html"): `to_browser` and `to_report` lead from where
// the page is written to each ("" and "../" in the browser folder, "contigview/" and "" beside
// the report).
std::string menu_html(const std::vector<std::string>& labels, std::string_view contig_size_link,
                      const std::optional<RefEntry>& single, const std::optional<std::vector<RefEntry>>& list,
                      std::string_view to_browser = "", std::string_view to_report = "");
// The alignment viewer page of one assembly on one reference sequence.
std::string generate_alignment_viewer(std::string_view label, std::string_view reference, std::int64_t length,
                                      const std::vector<AlignRow>& rows);
// What the contig analysis and the contigs file give the browser of one assembly.
struct AssemblyBrowserData {
  // Reference bases covered by the assembly's alignments, by reference sequence name.
  std::map<std::string, std::uint64_t> covered_bases;
  // The contigs the analysis found misassembled: the menu counts their blocks.
  std::set<std::string> misassembled_contigs;
  // The size viewer's data script (as built for the browser without a reference), empty for none,
  // and the number of contigs it was cut to, when it was.
  std::string size_script;
  std::optional<std::uint64_t> size_load_limit;
};
// The mean genome fraction text of a menu row: covered bases in percent of the sequence length,
// three decimals ("0.000" for a sequence of length 0).
std::string genome_fraction_text(std::uint64_t covered, std::uint64_t length);
// The data script of a contig size viewer (assemblies, then contigs), and whether the contigs were
// cut to the 1000 longest.
std::pair<std::string, bool> size_viewer_script(const NoRefContigViewInput& in);
// One static file of the browser with a reference: its path below the browser folder, its bytes.
struct BrowserAsset {
  std::string_view path;
  std::string_view bytes;
};
// The browser's static files (style sheets, scripts), built into the program.
const std::vector<BrowserAsset>& contigview_static_assets();
// The browser of a run with a reference, from each assembly's alignment table under
// "contigs_reports", with the static files `assets` written below its folder and the analysis
// figures of `analyses` (by label; an assembly without an entry shows none); an empty text on
// success, else the first failure.
std::string generate_contigview(const std::filesystem::path& output_dir, const std::vector<std::string>& assemblies,
                                const std::map<std::string, std::uint64_t>& reference_lengths,
                                const std::map<std::string, std::string>& tooltips,
                                const std::vector<BrowserAsset>& assets,
                                const std::map<std::string, AssemblyBrowserData>& analyses = {});
// The static files of the browser written below `folder`, each by its path; an empty text on
// success, else the first failure. `viewers` names the folder the viewer pages lie in.
std::string write_browser_assets(const std::filesystem::path& folder, const std::vector<BrowserAsset>& assets,
                                 std::string_view viewers = "viewers");

}  // namespace orvan::asmqual::report
