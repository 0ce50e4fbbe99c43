// Basic statistics of each assembly (counts, lengths, the N50 family, GC and N counts), the data
// the plots and pages draw from, and the statistics that need the reference.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>

#include "orvan/asmqual/fasta.hpp"
#include "orvan/asmqual/n50.hpp"
#include "orvan/asmqual/names.hpp"
#include "orvan/asmqual/pipeline/pipeline.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::asmqual::pipeline {

namespace fs = std::filesystem;
using report::FieldList;
using report::FieldValue;

namespace {

// Formats with a fixed number of places. The buffer is roomy: the largest double has 309 digits
// before the point, so the one or two places used here fit without being cut.
std::string decimals(double v, int places) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

bool is_n(char c) { return c == 'N' || c == 'n'; }
bool is_gc(char c) { return c == 'G' || c == 'C' || c == 'g' || c == 'c'; }

// Only N in either case counts as unknown; other ambiguity letters stay among the known bases
// wherever this count is subtracted from a length.
std::uint64_t count_n(std::string_view s) {
  return static_cast<std::uint64_t>(std::count_if(s.begin(), s.end(), is_n));
}
std::uint64_t count_gc(std::string_view s) {
  return static_cast<std::uint64_t>(std::count_if(s.begin(), s.end(), is_gc));
}

// An empty optional becomes an explicit "none" value, so a caller that puts it still creates the
// row.
FieldValue opt_int(const std::optional<std::uint64_t>& v) {
  return v ? FieldValue::integer(static_cast<std::int64_t>(*v)) : FieldValue::none();
}
// Keeps one decimal place, as the auN-type rows need; an empty optional becomes a "none" value.
FieldValue opt_decimal(const std::optional<double>& v) {
  return v ? FieldValue::str(decimals(*v, 1)) : FieldValue::none();
}

// Runs `f`, turning a FASTA reader's failure into the stage's error.
template <class F>
auto fasta_stage(F&& f) {
  // Only FastaError is translated. Other exceptions pass through unchanged, and the result of `f`
  // is returned as it is.
  try {
    return f();
  } catch (const FastaError& e) {
    throw PipelineError::fasta(e.what());
  }
}

}  // namespace

// A path ending in a slash has an empty filename, so it also falls back to "assembly". Labels are
// not unique yet at this point; assemblies_from_paths settles clashes.
std::string label_from_path(const fs::path& path) {
  std::string name = path.filename().string();
  // A name that is no UTF-8 text would put its bytes into every table, page and file name of the
  // run; such a file is labelled as one without a name.
  if (name.empty() || name == "." || name == ".." || !base::utf8::is_valid(name)) name = "assembly";
  return rm_extentions_for_fasta_file(name);
}

// Builds the list in the order of `paths`, in two steps: first a name for each path, from --labels
// or from the file name, then a number on names that still clash. Later code keys reports and
// output files by label, so the labels returned must differ from each other.
AssemblyList assemblies_from_paths(const std::vector<std::string>& paths, const std::optional<std::string>& labels) {
  std::vector<std::string> names;
  if (labels) {
    // The labels name files of the output folder: each must be a plain file name.
    std::string_view rest = *labels;
    // Splits at commas and keeps empty items so that they can be refused: "a,b," gives "a", "b"
    // and "", and the last one throws. When no comma is left, substr takes the whole rest and the
    // loop ends after checking it.
    while (true) {
      const std::size_t comma = rest.find(',');
      names.emplace_back(base::utf8::trim(rest.substr(0, comma)));
      const std::string& l = names.back();
      // The explicit length 2 keeps the NUL character in the searched set; built from a plain
      // literal, the view would stop at the slash.
      if (l.empty() || l == "." || l == ".." || l.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        throw base::Error("invalid assembly label '" + l + "' in --labels: a label must be a file name");
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    // Labels are matched to files by position, so the counts must agree before names[i] is read
    // for each path below.
    if (names.size() != paths.size()) {
      throw base::Error("--labels gives " + std::to_string(names.size()) + " labels for " +
                        std::to_string(paths.size()) + " contigs files");
    }
  } else {
    for (const auto& p : paths) names.push_back(label_from_path(fs::path(p)));
    // Files of one name in different folders (two assemblers' "contigs.fasta") take their folder's
    // name in front, as a user would label them.
    std::map<std::string, std::size_t> uses;
    // Counted before any renaming, so every file of a clashing group gets its folder in front, not
    // just the later ones. With a/x.fasta and b/x.fasta both labelled "x", the result is "a_x" and
    // "b_x".
    for (const auto& n : names) ++uses[n];
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (uses[names[i]] < 2) continue;
      // The path is made absolute first because a bare file name has no parent folder to take the
      // name from. An empty or non-UTF-8 folder name leaves the label as it was, for the numbering
      // below to tell apart.
      const std::string folder = abspath(fs::path(paths[i])).parent_path().filename().string();
      if (!folder.empty() && base::utf8::is_valid(folder)) names[i] = folder + "_" + names[i];
    }
  }
  // A label still shared gets a number after it: each assembly keeps its own report column and detail files.
  const std::set<std::string> all(names.begin(), names.end());
  std::set<std::string> seen;
  AssemblyList list;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string label = names[i];
    // Putting names[i] back keeps the loop going, since that name is already in `seen`. For "x",
    // "x", "x_2" the second file tries "x_2", finds it belongs to the third, and settles on "x_3";
    // the third keeps "x_2".
    for (std::size_t k = 2; seen.count(label); ++k) {
      label = names[i] + "_" + std::to_string(k);
      if (all.count(label)) label = names[i];  // taken by another assembly: try the next number
    }
    seen.insert(label);
    list.push_back({fs::path(paths[i]), std::move(label)});
  }
  return list;
}

report::Fields fields_from_config(const AsmqualConfig& config) {
  std::vector<std::uint64_t> coverage(config.coverage_thresholds.begin(), config.coverage_thresholds.end());
  return report::Fields(config.x_for_nx, config.contig_thresholds, coverage, config.gene_thresholds);
}

// GC share of the known letters as a whole percent, rounded down. A window shorter than 50, or
// with less than half its letters known, gives no value. A window of 100 with 20 N's and 36 G or C
// gives 3600 / 80 = 45.
std::optional<std::uint64_t> get_gc_percent(std::string_view window) {
  const std::uint64_t w = window.size();
  if (w < 50) return std::nullopt;
  const std::uint64_t known = w - count_n(window);
  if (known < w / 2 || known == 0) return std::nullopt;
  return count_gc(window) * 100 / known;
}

// Fills two histograms in one pass: windows by whole percent (101 places) and whole contigs in
// steps of 5 percent (21 places). The overall percentage is weighted by length, because it comes
// from summed counts and not from averaged contigs.
GcContent gc_content(const fs::path& path, std::uint64_t min_length) {
  GcContent gc;
  for (int x = 0; x <= 100; ++x) gc.gc_distribution_x.push_back(x);
  for (int x = 0; x <= 100; x += 5) gc.contig_gc_distribution_x.push_back(x);
  gc.gc_distribution_y.assign(101, 0);
  gc.contig_gc_distribution_y.assign(21, 0);
  std::uint64_t gc_total = 0, known_total = 0;
  FastaIter records(open_fasta(path));
  while (auto rec = records.next()) {
    if (rec->seq.size() < min_length) continue;
    const std::string_view seq = rec->seq;
    const std::uint64_t n = seq.size(), ns = count_n(seq);
    // Skips contigs made only of N's, and empty ones too, which would otherwise divide by zero in
    // the bin below.
    if (n == ns) continue;
    const std::uint64_t g = count_gc(seq);
    // The percentage divided by 5 and truncated: 41 G or C among 100 known letters gives 8.2, so
    // place 8, whose x value is 40. The last place, 20, is reached only at 100 percent.
    const auto bin = static_cast<std::size_t>(static_cast<double>(g) * 100.0 / static_cast<double>(n - ns) / 5.0);
    gc.contig_gc_distribution_y[std::min<std::size_t>(bin, 20)] += 1;
    auto window = [&](std::string_view w) {
      if (auto pct = get_gc_percent(w)) gc.gc_distribution_y[std::min<std::uint64_t>(*pct, 100)] += 1;
    };
    // A contig of 50 to 100 letters is one window. Longer ones are cut every 100 letters and a
    // tail shorter than 50 is dropped: 230 letters give two windows, 260 give three.
    if (n >= 50 && n <= 100) {
      window(seq);
    } else if (n > 100) {
      for (std::uint64_t at = 0; at < n; at += 100) {
        const std::string_view w = seq.substr(at, 100);
        if (w.size() >= 50) window(w);
      }
    }
    // These totals also take in contigs too short to give a window, so the overall percentage can
    // rest on more letters than the window histogram.
    gc_total += g;
    known_total += n - ns;
  }
  if (known_total != 0) gc.gc_percent = static_cast<double>(gc_total) * 100.0 / static_cast<double>(known_total);
  return gc;
}

// Reads the file separately for lengths, GC and N's. A reader failure in the first or last pass
// ends the stage through fasta_stage; one in the GC pass costs only its row. Rows put before a
// failure stay in the store.
void add_basic_stats(report::ReportStore& store, const fs::path& path, const std::string& label,
                     const AsmqualConfig& config) {
  fasta_stage([&] {
    const auto lengths_map = get_chr_lengths_from_fastafile(path);
    std::vector<std::uint64_t> kept;
    for (const auto& [name, len] : lengths_map) {
      if (len >= config.min_contig) kept.push_back(len);
    }
    // Sorting through reverse iterators gives descending order, which the N50-type functions work
    // from and which makes kept.front() the largest contig.
    std::sort(kept.rbegin(), kept.rend());
    std::uint64_t total = 0;
    for (auto l : kept) total += l;
    auto put = [&](const std::string& name, FieldValue v) {
      store.add_field(path, std::nullopt, label, name, std::move(v));
    };
    // The rows by threshold count every contig of the file at least that long, the shorter ones
    // too, as the tables' footnote says ("# contigs (>= 0 bp)" includes all contigs).
    FieldList counts, sums;
    // Each list has one entry per threshold in the order of contig_thresholds, the same order
    // fields_from_config hands to the report's fields, so that values and row names line up.
    for (auto t : config.contig_thresholds) {
      std::int64_t n = 0, s = 0;
      for (const auto& [name, l] : lengths_map) {
        if (l >= t) ++n, s += static_cast<std::int64_t>(l);
      }
      counts.push_back(FieldValue::integer(n));
      sums.push_back(FieldValue::integer(s));
    }
    put("# contigs (>= %d bp)", FieldValue::list(std::move(counts)));
    put("Total length (>= %d bp)", FieldValue::list(std::move(sums)));
    put("# contigs", FieldValue::integer(static_cast<std::int64_t>(kept.size())));
    put("Largest contig", FieldValue::integer(kept.empty() ? 0 : static_cast<std::int64_t>(kept.front())));
    put("Total length", FieldValue::integer(static_cast<std::int64_t>(total)));
    // With no contig kept, the count, largest and total rows above are still put as 0, while the
    // N, L and auN rows are not put at all.
    if (!kept.empty()) {
      const NxLx n50 = n_and_l(kept, 50.0), nx = n_and_l(kept, static_cast<double>(config.x_for_nx));
      // The row name carries the configured number: with 90 the rows are "N90" and "L90".
      const std::string x = std::to_string(config.x_for_nx);
      put("N50", opt_int(n50.nx));
      put("N" + x, opt_int(nx.nx));
      put("auN", opt_decimal(au_metric(kept, total)));
      put("L50", opt_int(n50.lx));
      put("L" + x, opt_int(nx.lx));
    }
    if (!config.no_gc) {
      try {
        const GcContent gc = gc_content(path, config.min_contig);
        if (gc.gc_percent) put("GC (%)", FieldValue::str(decimals(*gc.gc_percent, 2)));
      } catch (const FastaError&) {
        // Only the GC row is left out.
      }
    }
    std::uint64_t ns = 0;
    // Counts N's over the same contigs as `total`, those of at least min_contig, so that the rate
    // below compares like with like.
    FastaIter records(open_fasta(path));
    while (auto rec = records.next()) {
      if (rec->seq.size() >= config.min_contig) ns += count_n(rec->seq);
    }
    put("# N's", FieldValue::integer(static_cast<std::int64_t>(ns)));
    // Guards the division when no contig was kept. 30 N's in 2,000,000 bases give 30 * 100000 /
    // 2000000 = "1.50".
    if (total > 0) {
      put("# N's per 100 kbp",
          FieldValue::str(decimals(static_cast<double>(ns) * 100000.0 / static_cast<double>(total), 2)));
    }
  });
}

// Takes the digits right after the first "_cov_" that has any; a marker followed by something else
// is passed over. "NODE_1_length_500_cov_12.5" gives 12, as reading stops at the point.
std::optional<std::uint64_t> coverage_from_name(std::string_view name) {
  for (std::size_t at = name.find("_cov_"); at != std::string_view::npos; at = name.find("_cov_", at + 1)) {
    std::size_t p = at + 5, q = p;
    while (q < name.size() && name[q] >= '0' && name[q] <= '9') ++q;
    if (q == p) continue;
    std::uint64_t v = 0;
    for (std::size_t i = p; i < q; ++i) {
      const std::uint64_t d = static_cast<std::uint64_t>(name[i] - '0');
      // Tests before multiplying, so that v * 10 + d stays within the signed 64-bit range. A
      // number too large gives no coverage for the name, and later markers are not tried.
      if (v > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - d) / 10) return std::nullopt;
      v = v * 10 + d;
    }
    return v;
  }
  return std::nullopt;
}

namespace {

// The slugs of the run's labels, each its own: distinct labels can share one ("a.b" and "a-b", or two
// names of letters the slug drops), and the per-assembly files named by it would replace each other.
// A repeated slug takes a number after it, one that no other assembly's slug has.
std::vector<std::string> unique_slugs(const AssemblyList& assemblies) {
  std::vector<std::string> slugs;
  for (const auto& a : assemblies) slugs.push_back(slugify(a.label));
  const std::set<std::string> all(slugs.begin(), slugs.end());
  std::set<std::string> seen;
  for (auto& slug : slugs) {
    const std::string stem = slug;
    // The check against `all` starts only at k = 3, since an unchanged slug is always in that set
    // and would otherwise be renamed without need. For "a", "a", "a_2" the second becomes "a_2",
    // which is taken, then "a_3"; the third keeps "a_2".
    for (std::size_t k = 2; seen.count(slug) || (k > 2 && all.count(slug)); ++k) slug = stem + "_" + std::to_string(k);
    seen.insert(slug);
  }
  return slugs;
}

}  // namespace

// Returns one entry per assembly in the same order, with `index` its position. The slugs are made
// for the whole run beforehand, because uniqueness can't be judged one assembly at a time.
std::vector<BasicPlotData> collect_basic_plot_data(const AsmqualConfig& config, const AssemblyList& assemblies) {
  const std::vector<std::string> slugs = unique_slugs(assemblies);
  return fasta_stage([&] {
    std::vector<BasicPlotData> out;
    for (std::size_t i = 0; i < assemblies.size(); ++i) {
      BasicPlotData d;
      FastaIter records(open_fasta(assemblies[i].path));
      while (auto rec = records.next()) {
        if (rec->seq.size() < config.min_contig) continue;
        d.lengths.push_back(rec->seq.size());
        const auto c = coverage_from_name(rec->name);
        // A contig without a usable coverage still counts in `lengths`; it is only left out of the
        // coverage histogram. The upper limit also bounds how far one contig name can make the
        // vector grow.
        if (!c || *c > kMaxNameCoverage) continue;
        if (d.coverage.size() < *c + 1) d.coverage.resize(*c + 1, 0);
        // The histogram holds bases, not contigs: contigs of 500 and 300 letters at coverage 12
        // make coverage[12] equal 800.
        d.coverage[*c] += rec->seq.size();
      }
      std::sort(d.lengths.rbegin(), d.lengths.rend());
      // A reader failure here ends the stage, whereas add_basic_stats only leaves out its GC row.
      if (!config.no_gc) d.gc = gc_content(assemblies[i].path, config.min_contig);
      d.label = assemblies[i].label;
      d.slug = slugs[i];
      d.index = i;
      out.push_back(std::move(d));
    }
    return out;
  });
}

namespace {

// Converting a double outside the target's range is undefined in C++, so such values are clamped
// to the limits first and NaN becomes 0. Infinite values from the divisions in binning_coverage
// end up at the limits too.
std::int64_t trunc_i64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// The element at `rank` (from 0) of the multiset in which value c occurs hist[c] times.
std::int64_t weighted_at(const std::vector<std::uint64_t>& hist, std::uint64_t rank) {
  std::uint64_t seen = 0;
  for (std::size_t c = 0; c < hist.size(); ++c) {
    seen += hist[c];
    if (rank < seen) return static_cast<std::int64_t>(c);
  }
  return hist.empty() ? 0 : static_cast<std::int64_t>(hist.size() - 1);
}

}  // namespace

// Picks one bin size and one range for all assemblies, so that their bins can be compared, then
// fills a row per histogram. The first bin takes everything below the low edge and the last
// everything from the high edge up. Quartiles 10, 20, 30 with 1000 contigs and a maximum of 200
// give width 4 and range 0 to 50, hence 13 bins, the last from 48.
CoverageBins binning_coverage(const std::vector<std::vector<std::uint64_t>>& histograms,
                              const std::vector<std::uint64_t>& contig_counts) {
  CoverageBins r;
  // This is the longest histogram's size, so one more than its highest coverage value.
  for (const auto& h : histograms) r.max_coverage = std::max<std::int64_t>(r.max_coverage, h.size());
  std::optional<std::int64_t> w, v, high;
  for (std::size_t k = 0; k < std::min(histograms.size(), contig_counts.size()); ++k) {
    const auto& h = histograms[k];
    std::uint64_t total = 0;
    for (auto e : h) total += e;
    // An assembly without coverage data has no say in the range, but still gets its own row of
    // zeros in the last loop.
    if (total == 0) continue;
    const std::int64_t q1 = weighted_at(h, total / 4), median = weighted_at(h, total / 2),
                       q3 = weighted_at(h, 3 * total / 4);
    const double iqr = static_cast<double>(q3 - q1);
    const std::int64_t low_k = trunc_i64(static_cast<double>(median) - 1.5 * iqr);
    const std::int64_t high_k = trunc_i64(static_cast<double>(median) + 1.5 * iqr);
    // The Freedman-Diaconis width: twice the interquartile range over the cube root of the contig
    // count. An interquartile range of 0 gives width 0, which becomes a bin size of 1 below.
    const std::int64_t width_k = trunc_i64(2.0 * iqr / std::cbrt(static_cast<double>(contig_counts[k])));
    // The narrowest width and the widest range among the assemblies win, so no assembly's detail
    // is lost to another's.
    w = w ? std::min(*w, width_k) : width_k;
    v = v ? std::min(*v, low_k) : low_k;
    high = high ? std::max(*high, high_k) : high_k;
  }
  const std::int64_t width = w.value_or(1);
  const std::int64_t lowest = v.value_or(0);
  std::int64_t upper = high ? std::min(r.max_coverage, *high) : r.max_coverage;
  const std::int64_t lower = std::max<std::int64_t>(lowest, 0);
  const std::int64_t span = upper - lower;
  std::int64_t bin = width >= 2 ? width : 1;
  // Too few bins would say little, so the span is cut into about five instead: width 10 over a
  // span of 30 gives only 3, and the bin size becomes 30 / 5 = 6.
  if (width >= 2 && span / bin <= 4) bin = span / 5 >= 2 ? span / 5 : 1;
  std::int64_t lo = lower - lower % bin;
  std::int64_t hi = upper - upper % bin;
  // A range under 5 is widened by 2 on each side. `upper` must follow `hi`, because the number of
  // bins is computed from it.
  if (hi - lo < 5) {
    lo -= 2;
    hi += 2;
    upper = hi;
  }
  std::int64_t nbins = upper / bin + 1, shift = 0;
  // Drops the empty bins before the low edge but keeps one for lower values. With lo 40 and bin
  // size 10 the shift is 3, so coverage 40 lands in bin 1 and anything smaller in bin 0.
  if (lo > bin) {
    shift = lo / bin - 1;
    nbins -= shift;
  } else {
    lo = 0;
  }
  for (const auto& h : histograms) {
    std::vector<std::uint64_t> bins(nbins > 0 ? static_cast<std::size_t>(nbins) : 0, 0);
    for (std::size_t c = 0; c < h.size(); ++c) {
      const auto cv = static_cast<std::int64_t>(c);
      std::int64_t idx = cv < lo ? 0 : cv < hi ? cv / bin - shift : nbins - 1;
      // The range check keeps writes inside the vector, also when nbins is not positive and the
      // vector is empty.
      if (idx >= 0 && idx < nbins) bins[static_cast<std::size_t>(idx)] += h[c];
    }
    r.bins.push_back(std::move(bins));
  }
  r.bin_size = bin;
  r.low_edge = lo;
  r.high_edge = hi;
  return r;
}

// Handles the assemblies in list order; the first whose lengths or N's can't be read ends the run
// with an exception, and no store is returned.
report::ReportStore run_basic_pipeline(const AsmqualConfig& config, const AssemblyList& assemblies) {
  report::ReportStore store(fields_from_config(config));
  for (const auto& a : assemblies) add_basic_stats(store, a.path, a.label, config);
  return store;
}

// Works on a sorted copy, so the order of the input doesn't matter. Without blocks only the zero
// total is set and the other statistics keep their initial values.
AlignedStats compute_aligned_stats(const std::vector<std::uint64_t>& blocks_in, std::uint64_t assembly_length,
                                   std::uint64_t reference_length, double x) {
  AlignedStats s;
  std::vector<std::uint64_t> blocks = blocks_in;
  std::sort(blocks.rbegin(), blocks.rend());
  for (auto b : blocks) s.total_aligned_length += b;
  if (blocks.empty()) return s;
  s.largest_alignment = blocks.front();
  // Summed as doubles, because the square of a block longer than about 4.29 billion would not fit
  // in 64 bits. Blocks of 60 and 40 in an assembly of 200 give (3600 + 1600) / 200 = 26 for auNA.
  double squares = 0;
  for (auto b : blocks) squares += static_cast<double>(b) * static_cast<double>(b);
  // The NA family is measured against the assembly's length and the NGA family against the
  // reference's, with the same blocks; neither uses the sum of the blocks.
  const NxLx na50 = ng_and_lg(blocks, assembly_length, 50.0), nax = ng_and_lg(blocks, assembly_length, x);
  const NxLx nga50 = ng_and_lg(blocks, reference_length, 50.0), ngax = ng_and_lg(blocks, reference_length, x);
  s.na50 = na50.nx, s.la50 = na50.lx, s.nax = nax.nx, s.lax = nax.lx;
  s.nga50 = nga50.nx, s.lga50 = nga50.lx, s.ngax = ngax.nx, s.lgax = ngax.lx;
  if (assembly_length != 0) s.auna = squares / static_cast<double>(assembly_length);
  if (reference_length != 0) s.aunga = squares / static_cast<double>(reference_length);
  return s;
}

// Puts every row even when a statistic is empty, as a "none" value. The names for the configured x
// come from `fields`, which must therefore be built from the same configuration as the report.
void save_aligned_stats(report::Report& report, const report::Fields& fields, const AlignedStats& s) {
  auto put = [&](const std::string& name, FieldValue v) { report.add_field(fields, name, std::move(v)); };
  put("Largest alignment", FieldValue::integer(static_cast<std::int64_t>(s.largest_alignment)));
  put("Total aligned length", FieldValue::integer(static_cast<std::int64_t>(s.total_aligned_length)));
  put("NA50", opt_int(s.na50));
  put(fields.nax(), opt_int(s.nax));
  put("auNA", opt_decimal(s.auna));
  put("LA50", opt_int(s.la50));
  put(fields.lax(), opt_int(s.lax));
  put("NGA50", opt_int(s.nga50));
  put(fields.ngax(), opt_int(s.ngax));
  put("auNGA", opt_decimal(s.aunga));
  put("LGA50", opt_int(s.lga50));
  put(fields.lgax(), opt_int(s.lgax));
}

// Reads the reference before touching the store and then gives every assembly the same values. A
// failure while reading lengths is a stage error and adds no row; one while computing GC only
// leaves out the GC row.
void add_reference_stats(report::ReportStore& store, const fs::path& reference, const AssemblyList& assemblies) {
  const auto lengths = fasta_stage([&] { return get_chr_lengths_from_fastafile(reference); });
  std::uint64_t total = 0;
  for (const auto& [name, len] : lengths) total += len;
  std::optional<double> gc;
  try {
    gc = gc_content(reference).gc_percent;
  } catch (const FastaError&) {
  }
  for (const auto& a : assemblies) {
    store.add_field(a.path, std::nullopt, a.label, "Reference length",
                    FieldValue::integer(static_cast<std::int64_t>(total)));
    store.add_field(a.path, std::nullopt, a.label, "Reference fragments",
                    FieldValue::integer(static_cast<std::int64_t>(lengths.size())));
    if (gc) store.add_field(a.path, std::nullopt, a.label, "Reference GC (%)", FieldValue::str(decimals(*gc, 2)));
  }
}

// Meant to go on past bad files: each one that fails adds nothing, as its lengths are read in full
// before any is counted. `unreadable` may be null, and it must start empty to receive the first
// failure's message; later ones don't replace it.
std::uint64_t total_correct_contigs(const AssemblyList& assemblies, std::uint64_t min_length, std::string* unreadable) {
  std::uint64_t n = 0;
  for (const auto& a : assemblies) {
    try {
      for (const auto& [name, len] : get_chr_lengths_from_fastafile(a.path)) n += len >= min_length;
    } catch (const base::Error& e) {
      // An unreadable file counts no contig; the caller says why it was skipped.
      if (unreadable && unreadable->empty()) *unreadable = e.what();
    }
  }
  return n;
}

}  // namespace orvan::asmqual::pipeline
