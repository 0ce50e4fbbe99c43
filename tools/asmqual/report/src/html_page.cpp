/*
 * Assembles the HTML report page by filling `{{ name }}` placeholders in an embedded template.
 * `init_html` loads the template and puts in scripts, style sheets and glossary, inlined when
 * `portable` is set and linked by name otherwise. `build_report_html` then passes the page by
 * value through successive `insert` calls, one for each JSON data block. A block whose input is
 * absent is not inserted, and its placeholder text then stays in the page. The `ReportStore` is
 * both read and, for the contig view, extended, which has to happen before the total report table
 * is built from it.
 */
#include "orvan/asmqual/report/html_page.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "orvan/asmqual/names.hpp"
#include "orvan/asmqual/report/html_blocks.hpp"
#include "page_assets.hpp"

namespace orvan::asmqual::report {

namespace {

// The two build scripts have placeholders of their own in the template, so `init_html` keeps them
// out of the general script list. Both strings must match names in the asset table exactly: a
// portable page looks them up through `asset_text`, which aborts on an unknown name.
constexpr std::string_view kBuildScript = "static/scripts/build_report.js";
constexpr std::string_view kBuildTotalScript = "static/scripts/build_total_report.js";

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty, since an empty pattern matches at every position and
// the loop would not end.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    at += to.size();
  }
  return s;
}

}  // namespace

// Returns an embedded asset with its line ends normalised to "\n". An unknown name ends the
// process, so callers pass only names from the table or constants known to be in it.
std::string asset_text(std::string_view name) {
  for (const auto& a : page_assets()) {
    if (name != a.name) continue;
    std::string text(a.data, a.size);
    if (text.find('\r') == std::string::npos) return text;
    // The pair "\r\n" has to go first: replacing lone "\r" beforehand would turn each pair into
    // two newlines.
    return replace_all(replace_all(std::move(text), "\r\n", "\n"), "\r", "\n");
  }
  std::fprintf(stderr, "asset embarqué inconnu : %.*s\n", static_cast<int>(name.size()), name.data());
  std::abort();
}

std::vector<std::string> asset_names() {
  std::vector<std::string> out;
  for (const auto& a : page_assets()) out.emplace_back(a.name);
  return out;
}

std::string js_asset(std::string_view name, bool portable) {
  if (portable) return "<script type=\"text/javascript\">\n" + asset_text(name) + "\n</script>\n";
  return "<script type=\"text/javascript\" src=\"" + std::string(name) + "\"/></script>\n";
}

std::string css_asset(std::string_view name, bool portable) {
  if (portable) return "<style rel=\"stylesheet\">\n" + asset_text(name) + "\n</style>\n";
  return "<link rel=\"stylesheet\" href=\"" + std::string(name) + "\"/>\n";
}

std::vector<std::string> page_asset_names(bool skip_gc) {
  // Every script and style sheet the page refers to, in table order: the script list of the page's
  // head, its two build scripts, the style sheets. Without GC content the GC plot's script is left out.
  std::vector<std::string> names;
  for (const auto& a : page_assets()) {
    const std::string_view n = a.name;
    // The match is on a part of the name, so the plot script is found whatever its directory or
    // suffix.
    if (skip_gc && n.find("draw_gc_plot") != std::string_view::npos) continue;
    if (ends_with(n, ".js") || ends_with(n, ".css")) names.emplace_back(n);
  }
  return names;
}

std::string init_html(bool skip_gc, bool portable) {
  std::string page = asset_text("template.html");
  std::vector<std::string> tags;
  for (const auto& n : page_asset_names(skip_gc)) {
    if (n == kBuildScript || n == kBuildTotalScript) continue;
    if (ends_with(n, ".js")) tags.push_back(js_asset(n, portable));
  }
  std::string scripts;
  // Each tag already ends in a newline, so the separator leaves one blank line between two tags
  // and none after the last.
  for (std::size_t i = 0; i < tags.size(); ++i) scripts += (i ? "\n" : "") + tags[i];
  page = replace_all(std::move(page), "{{ allscripts }}", scripts);
  page = replace_all(std::move(page), "{{ buildreport }}", js_asset(kBuildScript, portable));
  page = replace_all(std::move(page), "{{ buildtotalreport }}", js_asset(kBuildTotalScript, portable));
  page = replace_all(std::move(page), "{{ metascripts }}", "");
  page = replace_all(std::move(page), "{{ bootstrap }}", css_asset("static/bootstrap/bootstrap.min.css", portable));
  page = replace_all(std::move(page), "{{ common }}", css_asset("static/common.css", portable));
  page = replace_all(std::move(page), "{{ report }}", css_asset("static/report.css", portable));
  // The glossary goes in after the other assets, so the replacements above do not search its text.
  return replace_all(std::move(page), "{{ glossary }}", asset_text("glossary.json"));
}

// Fills every occurrence of the placeholder. The name needs exactly one space on each side inside
// the braces, as in "{{ tickX }}"; if the page has no such text, it comes back unchanged and
// without an error.
std::string insert(std::string page, std::string_view name, std::string_view block) {
  return replace_all(std::move(page), "{{ " + std::string(name) + " }}", block);
}

std::string build_report_html(const ReportHtmlInput& in, ReportStore& store) {
  std::string page = init_html(in.skip_gc, in.portable);
  // `longest` is the length of the longest contig over all assemblies, `most` the largest number
  // of contigs in one assembly. Both stay 0 when there is no input.
  std::uint64_t longest = 0, most = 0;
  for (const auto& l : in.contig_lengths) {
    most = std::max<std::uint64_t>(most, l.size());
    for (auto x : l) longest = std::max(longest, x);
  }
  auto [lists, m] = corr_lists_of_lengths(in.contig_lengths, 1500);
  std::optional<std::uint64_t> ref_total;
  if (in.reference_lengths) {
    // The input is const, so a copy is sorted in descending order. `ref_total` stays unset without
    // reference lengths, and that is what later turns off the NGx, NGAx and misassembly curves.
    auto sorted = *in.reference_lengths;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    std::uint64_t total = 0;
    for (auto l : sorted) total += l;
    ref_total = total;
    page = insert(std::move(page), "referenceLength",
                  json_reference_lengths(corr_reference_lengths(sorted, m, most, 1500)));
  }
  for (auto& l : lists) std::sort(l.begin(), l.end(), std::greater<>());
  page = insert(std::move(page), "contigsLengths", json_contigs_lengths(in.labels, lists));
  page = insert(std::move(page), "tickX", json_tick_x(m));
  if (!in.skip_gc) {
    auto gc = in.gc;
    // Resizing gives exactly one entry per label, adding empty ones where GC data is short. The
    // reference is then appended behind the assemblies, so its index equals the number of labels:
    // with 2 assemblies they hold 0 and 1 and the reference gets 2.
    gc.resize(in.labels.size());
    auto contigs_gc = in.contigs_gc;
    contigs_gc.resize(in.labels.size());
    std::optional<std::int64_t> ref_index;
    if (in.reference_gc) {
      ref_index = static_cast<std::int64_t>(in.labels.size());
      gc.push_back(*in.reference_gc);
    }
    page = insert(std::move(page), "gcInfos", json_gc_info(in.labels, gc, contigs_gc, ref_index));
  }
  // One point per length drop of more than T bases, for assemblies of many contigs.
  const double t = longest == 0 ? 0.0 : std::ceil(static_cast<double>(longest) / 1000.0 / 600.0);
  const auto threshold = static_cast<std::int64_t>(std::min(t, 9.2e18));
  // Builds one curve per assembly, in the order of `in.labels`. With `total` set, every assembly
  // is measured against that same length (NGx); without it, each is measured against the sum of
  // its own contigs (Nx). The threshold applies only when some assembly has more than 1500
  // contigs; otherwise 0 is passed.
  auto coords = [&](std::optional<std::uint64_t> total) {
    std::vector<std::vector<double>> xs;
    std::vector<std::vector<std::uint64_t>> ys;
    for (const auto& l : in.contig_lengths) {
      std::uint64_t sum = 0;
      for (auto x : l) sum += x;
      auto [x, y] = nx_coords(l, total ? *total : sum, most > 1500 ? threshold : 0, in.plots);
      xs.push_back(std::move(x));
      ys.push_back(std::move(y));
    }
    return json_coord_lengths(in.labels, xs, ys, in.plots);
  };
  page = insert(std::move(page), "coordNx", coords(std::nullopt));
  if (ref_total && !in.combined_reference) page = insert(std::move(page), "coordNGx", coords(ref_total));
  // The aligned curves decide on thinning by their own count of blocks, not by `most`, because an
  // assembly's number of aligned blocks can differ from its number of contigs.
  std::uint64_t most_blocks = 0;
  for (const auto& a : in.analyses) {
    most_blocks = std::max<std::uint64_t>(most_blocks, a.aligned_lengths.size());
  }
  if (!in.analyses.empty()) {
    // Labels come from the analyses rather than `in.labels`, so that label and curve match by
    // position even if the two lists differ.
    std::vector<std::string> labels;
    std::vector<std::uint64_t> totals;
    for (const auto& a : in.analyses) {
      labels.push_back(a.label);
      totals.push_back(a.total_length);
    }
    page = insert(std::move(page), "assembliesLengths", json_assembly_lengths(labels, totals));
    // The aligned counterpart of `coords`. Without a reference total it uses the recorded
    // `total_length`, not the sum of the aligned blocks, so unaligned sequence still counts in the
    // denominator.
    auto aligned = [&](std::optional<std::uint64_t> total) {
      std::vector<std::vector<double>> xs;
      std::vector<std::vector<std::uint64_t>> ys;
      for (const auto& a : in.analyses) {
        auto [x, y] =
            nx_coords(a.aligned_lengths, total ? *total : a.total_length, most_blocks > 1500 ? threshold : 0, in.plots);
        xs.push_back(std::move(x));
        ys.push_back(std::move(y));
      }
      return json_coord_lengths(labels, xs, ys, in.plots);
    };
    page = insert(std::move(page), "coordNAx", aligned(std::nullopt));
    if (ref_total && !in.combined_reference) page = insert(std::move(page), "coordNGAx", aligned(ref_total));
    const bool aligned_any = std::any_of(in.analyses.begin(), in.analyses.end(),
                                         [](const AssemblyAnalysisRecord& a) { return a.has_alignments; });
    if (aligned_any && ref_total) {
      // The highest misassembly total of a single assembly sets a common limit for all curves:
      // totals of 3 and 7 give 7, and `frc_coords` receives 8. Capping at INT64_MAX - 1 leaves
      // room for that added 1.
      std::uint64_t most_mis = 0;
      for (const auto& a : in.analyses) {
        std::uint64_t sum = 0;
        for (auto c : a.contig_mis_counts) sum += c;
        most_mis = std::max(most_mis, sum);
      }
      std::vector<std::string> frc_labels;
      std::vector<std::vector<std::int64_t>> xs;
      std::vector<std::vector<double>> ys;
      for (const auto& a : in.analyses) {
        // An assembly without aligned lengths or misassembly counts gets no curve, hence the
        // separate `frc_labels`, which grows in step with `xs` and `ys`.
        if (a.aligned_lengths.empty() || a.contig_mis_counts.empty()) continue;
        auto [x, y] = frc_coords(a.contig_aligned_lengths, a.contig_mis_counts, *ref_total,
                                 static_cast<std::int64_t>(std::min<std::uint64_t>(most_mis, INT64_MAX - 1)) + 1);
        frc_labels.push_back(a.label);
        xs.push_back(std::move(x));
        ys.push_back(std::move(y));
      }
      page = insert(std::move(page), "coordmisassemblies", json_coord_frc(frc_labels, xs, ys));
    }
  }
  if (in.contigview && !in.labels.empty()) {
    if (!in.contigview_link.empty()) {
      page = insert(std::move(page), "contigview",
                    json_contigview_links({in.contigview_link}, {"View in ContigView contig browser"}));
    }
    if (in.reference_lengths) {
      for (const auto& p : store.assembly_paths()) {
        const Report* r = store.get(p, std::nullopt);
        const FieldValue* name = r ? r->get_field("Assembly") : nullptr;
        // The label is copied before `add_field` changes the store, so nothing reads through `r`
        // or `name` after that change. These zero fields must be in the store before
        // `build_table_grouped` runs below.
        const std::string label = name ? name->text() : std::string();
        store.add_field(p, std::nullopt, label, "# similar correct contigs", FieldValue::integer(0));
        store.add_field(p, std::nullopt, label, "# similar misassembled blocks", FieldValue::integer(0));
      }
    }
  }
  page = insert(std::move(page), "colors", json_colors(in.color_numbers));
  page = insert(std::move(page), "broken_scaffolds", json_broken_scaffolds({}));
  TotalReport total;
  for (const auto& p : store.assembly_paths()) {
    const Report* r = store.get(p, std::nullopt);
    const FieldValue* name = r ? r->get_field("Assembly") : nullptr;
    // An assembly without a name still adds an empty string, which keeps the names in step with
    // the assembly paths.
    total.assemblies_names.push_back(name ? name->text() : std::string());
  }
  if (!in.reference_path.empty())
    total.reference_name = os_splitext(std::filesystem::path(in.reference_path).filename().string()).first;
  total.report =
      store.build_table_grouped(store.fields().groups(), std::nullopt, in.all_metrics, in.combined_reference);
  total.min_contig = in.min_contig;
  return insert(std::move(page), "totalReport", json_total_report(total));
}

}  // namespace orvan::asmqual::report
