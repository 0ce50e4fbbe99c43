// The road with a reference: every assembly aligned in process, its alignments analysed, the
// analysis files, the genome coverage with its gaps and the genome summary written, and the
// reference-based metrics stored.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <system_error>
#include <unordered_map>

#include "orvan/asmqual/ca/align_contigs.hpp"
#include "orvan/asmqual/ca/analyze_contigs.hpp"
#include "orvan/asmqual/ca/coverage.hpp"
#include "orvan/asmqual/ca/save_results.hpp"
#include "orvan/asmqual/fasta.hpp"
#include "orvan/asmqual/n50.hpp"
#include "orvan/asmqual/pipeline/pipeline.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/temp_files.hpp"

namespace orvan::asmqual::pipeline {

namespace fs = std::filesystem;
using report::FieldValue;

namespace {

void make_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw PipelineError::io(ec.message());
}

// Whole files only: a failed write leaves the earlier file (or none) under the name.
void write(const fs::path& path, std::string_view text) {
  try {
    base::write_own_file(path, text);
  } catch (const base::Error& e) {
    throw PipelineError::io(e.what());
  }
}

template <class F>
auto fasta_stage(F&& f) {
  try {
    return f();
  } catch (const FastaError& e) {
    throw PipelineError::fasta(e.what());
  }
}

// Fixed notation with one digit after the point, so 1234.56 becomes 1234.6. snprintf cuts the text
// at the buffer's size rather than writing past it.
std::string one_decimal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// One assembly on its way through the analysis. The path is its key in the report store, the label
// names its output files, and coords is the alignment file that must exist before
// run_full_pipeline_collect reads it.
struct Run {
  fs::path path;
  std::string label;
  fs::path coords;
};

// The same facts in two shapes: sequences keeps the order of record_lengths for the coverage and
// the genome summary, while the two maps serve the analyzer's lookups by name. The total counts N
// positions too.
struct Reference {
  std::vector<SequenceCoverage> sequences;  // names, lengths, N positions; no alignments
  std::uint64_t total = 0;
  ca::RefLengths lengths;
  std::unordered_map<std::string, std::vector<std::uint64_t>> n_positions;
};

Reference read_reference(const fs::path& path) {
  const GenomeStats stats = fasta_stage([&] { return get_genome_stats(path); });
  Reference ref;
  for (const auto& [name, len] : stats.record_lengths) {
    SequenceCoverage s;
    s.name = name;
    s.length = len;
    // A sequence without N keeps an empty list and still gets its entry in ref.n_positions, so
    // both maps hold the same names.
    if (const auto* ns = stats.n_positions.find(name)) s.n_positions = *ns;
    ref.total += len;
    ref.lengths[name] = static_cast<std::int64_t>(len);
    ref.n_positions[name] = s.n_positions;
    // Moved only now, because the lines above still copy from s.
    ref.sequences.push_back(std::move(s));
  }
  return ref;
}

// The analysis files of one assembly, in their fixed order.
void write_analysis_files(const fs::path& output_dir, const std::string& label, const fs::path& reference,
                          const ca::CaOutput& out, const std::string& unaligned_names,
                          const std::string& unaligned_info) {
  const fs::path reports = output_dir / "contigs_reports", mapper = reports / "anchormap_output";
  make_dirs(mapper);
  // Gives a view into the text that out holds, without a copy, so it must not outlive out. A text
  // that is absent becomes an empty one, so its file is written empty rather than left out.
  auto opt = [](const std::optional<std::string>& b) { return std::string_view(b ? *b : std::string_view()); };
  write(reports / ("contigs_report_" + label + ".stdout"), out.stdout_f);
  write(reports / ("contigs_report_" + label + ".stderr"),
        "[M::main] aligneur natif anchormap2 (mode ASMQUAL), coords: " + label +
            ".coords\n[M::main] Real time: N/A (in-process); Peak RSS: N/A\n");
  write(mapper / (label + ".coords_tmp"), "");
  write(mapper / (label + ".sf"),
        "# asmqual v1.0 — cache .sf non implémenté (alignement natif in-process)\n# Assembly: " + label +
            "\n# Reference: " + reference.string() + "\n");
  write(mapper / (label + ".used_snps"), opt(out.used_snps_f));
  write(reports / ("contigs_report_" + label + ".mis_contigs.info"), opt(out.misassembly_f));
  write(reports / (label + ".misassemblies.gff"), opt(out.misassembly_gff_f));
  write(reports / ("contigs_report_" + label + ".unaligned.info"), unaligned_info);
  write(mapper / (label + ".coords.filtered"), opt(out.coords_filtered_f));
  write(mapper / (label + ".unaligned"), unaligned_names);
  write(reports / ("all_alignments_" + label + ".tsv"), opt(out.contigview_out_f));
}

// Reads the assembly a second time and keeps the records whose names the analysis marked, in file
// order. They are all held in memory until the write.
void write_misassembled_contigs(const fs::path& output_dir, const Run& run,
                                const std::map<std::string, std::int64_t>& misassembled) {
  std::vector<FastaRecord> kept;
  fasta_stage([&] {
    FastaIter records(open_fasta(run.path));
    while (true) {
      std::optional<FastaRecord> rec;
      // Only a failure to open the file reaches fasta_stage, since errors of single records are
      // caught here. Going on after one counts on next() moving past the record that failed.
      try {
        rec = records.next();
      } catch (const FastaError&) {
        continue;  // a record that does not read is passed over
      }
      if (!rec) break;
      if (misassembled.count(rec->name)) kept.push_back(std::move(*rec));
    }
    return 0;
  });
  try {
    const fs::path file = output_dir / "contigs_reports" / (run.label + ".mis_contigs.fa");
    // A name of the run's own: a link or a FIFO found there goes itself, never written through.
    struct stat at {};
    // lstat looks at the name itself and does not follow a link. When nothing is there it fails,
    // and the write goes straight ahead; a regular file or a folder is left for write_fasta to
    // deal with.
    if (::lstat(file.c_str(), &at) == 0 && !S_ISREG(at.st_mode) && !S_ISDIR(at.st_mode) &&
        base::clear_own_name(file) != 0)
      throw base::Error("cannot write " + file.string() + ": " + std::strerror(errno));
    write_fasta(file, kept);
  } catch (const base::Error& e) {
    throw PipelineError::io(e.what());
  }
}

// An absent field and a field of another type both give nullopt, so a missing count stays apart
// from a count of 0.
std::optional<std::int64_t> int_field(const report::Report& r, std::string_view name) {
  const FieldValue* v = r.get_field(name);
  if (v && std::holds_alternative<std::int64_t>(*v)) return std::get<std::int64_t>(*v);
  return std::nullopt;
}

// Keeps a negative number from wrapping round to a huge unsigned one: -1 gives 0 and 42 gives 42.
std::uint64_t non_negative(std::int64_t v) { return v < 0 ? 0 : static_cast<std::uint64_t>(v); }

// Expects the coords file of every run to be in place already. Basic statistics and plots come
// first, then each assembly is analysed in turn and its figures stored, and last come the parts
// that need all assemblies: the reference plots, the genome summary and the reference's own
// statistics.
PipelineOutput run_full_pipeline_collect(const AsmqualConfig& config, const std::vector<Run>& runs,
                                         const ca::ChromosomeTable& chromosomes, const ca::CaParams& params,
                                         const fs::path& output_dir) {
  const report::Fields fields = fields_from_config(config);
  PipelineOutput out{report::ReportStore(fields), {}, {}, {}};
  for (const auto& r : runs) add_basic_stats(out.store, r.path, r.label, config);
  AssemblyList assemblies;
  for (const auto& r : runs) assemblies.push_back({r.path, r.label});
  out.basic_plot_data = collect_basic_plot_data(config, assemblies);
  out.report_pages = generate_basic_stats_plots_with_data(config, out.basic_plot_data, output_dir, nullptr);

  const Reference ref = read_reference(*config.reference);
  const fs::path genome_stats = output_dir / "genome_stats";
  make_dirs(genome_stats);
  std::vector<CoverageEntry> entries;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    std::string coords_text;
    try {
      // The text is kept beyond parsing, because has_alignments is later read off it. The name
      // goes through held_name first, so run.coords is not opened directly.
      coords_text = base::read_file(base::PublishedTogether::held_name(run.coords));
    } catch (const base::Error& e) {
      throw PipelineError::io(e.what());
    }
    const auto coords = ca::parse_coords(coords_text);
    ca::CaOutput ca_out = ca::CaOutput::prepared();
    std::string unaligned_names, unaligned_info;
    ca::AssemblyAnalysis an;
    try {
      // Results come back in two ways: the returned value holds the figures, while ca_out and the
      // two strings are filled in place with the text that write_analysis_files puts on disk.
      an = ca::analyze_assembly(ca_out, run.path, unaligned_names, unaligned_info, coords, ref.lengths, ref.n_positions,
                                chromosomes, params);
    } catch (const base::Error& e) {
      throw PipelineError::io(e.what());
    }
    write_analysis_files(output_dir, run.label, *config.reference, ca_out, unaligned_names, unaligned_info);
    write_misassembled_contigs(output_dir, run, an.result.misassembled_contigs);

    // Genome coverage and the gaps file.
    std::vector<SequenceCoverage> seqs = ref.sequences;
    // Works on this assembly's own copy of the sequences, so alignments do not pile up from one
    // assembly to the next. A sequence without alignments keeps an empty list and counts as
    // uncovered.
    for (auto& s : seqs) {
      if (auto it = an.result.ref_aligns.find(s.name); it != an.result.ref_aligns.end()) {
        for (const auto& m : it->second) s.aligns.emplace_back(m.s1, m.e1);
      }
    }
    CoverageEntry entry{run.label, run.path, {}, 0};
    // Also fills entry.covered, one number for each sequence in the order of seqs, which is why
    // the loop below can pair names and numbers by index.
    const GapsResult gaps = coverage_gaps(seqs, entry.covered);
    std::map<std::string, std::uint64_t> covered_by_sequence;
    for (std::size_t k = 0; k < seqs.size() && k < entry.covered.size(); ++k) {
      covered_by_sequence[seqs[k].name] = entry.covered[k];
    }
    entry.gaps = gaps.gaps;
    write(genome_stats / (run.label + "_gaps.txt"), gaps.text);
    // entries keeps the order of the runs, which becomes the order of the rows in genome_info.txt.
    entries.push_back(std::move(entry));

    // Kept contigs and their per-contig values.
    const auto record_lengths = fasta_stage([&] { return get_chr_lengths_from_fastafile(run.path); });
    std::vector<std::uint64_t> kept;
    for (const auto& [name, len] : record_lengths) {
      // A contig exactly as long as min_contig is kept.
      if (len >= config.min_contig) kept.push_back(len);
    }
    // Longest first, the order in which NG50 and LG50 add lengths up.
    std::sort(kept.rbegin(), kept.rend());
    std::uint64_t kept_total = 0;
    for (auto l : kept) kept_total += l;
    // Measured against the reference's length and not the assembly's. With kept contigs of 500,
    // 300 and 200 and a reference of 1200, half is 600; 500 falls short and 500 + 300 passes it,
    // so NG50 is 300 and LG50 is 2.
    const NxLx ng50 = ng_and_lg(kept, ref.total, 50.0);
    const NxLx ngx = ng_and_lg(kept, ref.total, static_cast<double>(config.x_for_nx));
    std::optional<double> aung;
    // Left unset when there is no contig to measure or no reference length to measure against, and
    // stored as none further down.
    if (!kept.empty() && ref.total > 0) aung = au_metric(kept, ref.total);

    // The blocks of the kept contigs only: the assembly length they are measured against counts
    // no shorter contig, so theirs would carry the aligned length past the assembly's.
    std::vector<std::uint64_t> blocks;
    const auto& owners = an.result.aligned_block_contig_lengths;
    for (std::size_t k = 0; k < an.result.aligned_lengths.size(); ++k) {
      // owners[k] is the length of the contig that block k lies on. With a min_contig of 500,
      // owners 400 and 900 and blocks 380 and 850, only 850 stays. A block without an owner entry
      // is kept.
      if (k < owners.size() && non_negative(owners[k]) < config.min_contig) continue;
      blocks.push_back(non_negative(an.result.aligned_lengths[k]));
    }
    // Takes both totals: kept_total for the figures relative to the assembly, and ref.total for
    // those relative to the reference.
    const AlignedStats aligned =
        compute_aligned_stats(blocks, kept_total, ref.total, static_cast<double>(config.x_for_nx));

    // A reference into the store, so what is added to rep below lands in the output directly. The
    // key is the path with no second part, the same one genome_info_text looks up.
    report::Report& rep = out.store.get_or_create(run.path, std::nullopt, run.label);
    ca::CoverageSummary cov{an.mismatches, an.covered_bases, static_cast<std::int64_t>(ref.total)};
    ca::save_result(an.result, rep, fields, an.indel_lengths, cov, params);
    save_aligned_stats(rep, fields, aligned);
    // A value that could not be reached is stored as none, so the report can tell it from a real
    // 0.
    auto opt_int = [](const std::optional<std::uint64_t>& v) {
      return v ? FieldValue::integer(static_cast<std::int64_t>(*v)) : FieldValue::none();
    };
    rep.add_field(fields, "NG50", opt_int(ng50.nx));
    rep.add_field(fields, fields.ngx(), opt_int(ngx.nx));
    // Stored as text with one decimal, unlike the integer fields around it, so int_field would not
    // find a number here.
    rep.add_field(fields, "auNG", aung ? FieldValue::str(one_decimal(*aung)) : FieldValue::none());
    rep.add_field(fields, "LG50", opt_int(ng50.lx));
    rep.add_field(fields, fields.lgx(), opt_int(ngx.lx));
    if (config.gene_finding) add_gene_finding_one(rep, fields, config, run.path, run.label, output_dir);

    RefPlotData pd;
    pd.label = run.label;
    pd.aligned_lengths = blocks;
    // The analysis judged the kept contigs only: one value each, in file order.
    for (auto l : an.result.contig_aligned_lengths) pd.contig_aligned_lengths.push_back(non_negative(l));
    // Copied with its sign; write_report_html takes negative counts as 0 when it fills the page.
    pd.contig_misassemblies = an.result.contig_mis_counts;
    pd.total_length = kept_total;
    // The counts are read back from the report, so this has to stay after the results are saved
    // into it. A count that is not there stays empty.
    pd.relocations = int_field(rep, "    # relocations");
    pd.translocations = int_field(rep, "    # translocations");
    pd.inversions = int_field(rep, "    # inversions");
    pd.interspecies_translocations = int_field(rep, "    # interspecies translocations");
    pd.index = 0;
    // Takes the first run with the same path: if runs 0 and 2 name one file, both get index 0,
    // just as they share one report in the store.
    for (std::size_t j = 0; j < runs.size(); ++j) {
      if (runs[j].path == run.path) {
        pd.index = j;
        break;
      }
    }
    // True when the coords text holds anything but white space. The empty file written for an
    // assembly whose outcome is not Written therefore gives false, which can switch off the
    // misassembly charts.
    pd.has_alignments = coords_text.find_first_not_of(" \t\r\n\v\f") != std::string::npos;
    pd.covered_by_sequence = std::move(covered_by_sequence);
    for (const auto& [name, length] : an.result.misassembled_contigs) pd.misassembled_contigs.insert(name);
    out.ref_plot_data.push_back(std::move(pd));
  }

  std::vector<std::uint64_t> ref_lengths;
  for (const auto& s : ref.sequences) ref_lengths.push_back(s.length);
  // The cumulative plot gets these as they are, so they are put longest first here.
  std::sort(ref_lengths.rbegin(), ref_lengths.rend());
  auto ref_pages = generate_reference_plots(config, out.ref_plot_data, static_cast<std::int64_t>(ref.total),
                                            ref_lengths, output_dir);
  // Appended after the basic pages, so the page order of the report is the order in which the two
  // plot stages ran.
  out.report_pages.insert(out.report_pages.end(), std::make_move_iterator(ref_pages.begin()),
                          std::make_move_iterator(ref_pages.end()));
  // The table reads the genome fraction and the duplication ratio from the store, so it can be
  // built only after the loop has saved the results of every assembly.
  write(genome_stats / "genome_info.txt", genome_info_text(ref.sequences, entries, out.store));
  add_reference_stats(out.store, *config.reference, assemblies);
  return out;
}

}  // namespace

// Only min_contig comes from the run's configuration, the rest is fixed. The same values go to the
// aligner and to the analysis, so a change here reaches both.
ca::CaParams analyzer_options(std::uint64_t min_contig) {
  ca::CaParams p;
  p.min_contig = min_contig;
  p.extensive_mis_size = 1000;
  p.scaffold_gap_max_size = 10000;
  p.fragmented_max_indent = 200;
  p.scaffold_gap_min_ns = 10;
  p.min_alignment = 65;
  p.local_mis_size = 200;
  p.ambiguity_score = 0.99;
  p.short_indel_threshold = 5;
  p.min_identity = 95.0;
  p.unaligned_part_size = 500;
  p.unaligned_mis_threshold = 0.5;
  p.ambiguity_usage = 1;
  p.fragmented_ref = false;
  p.combined_ref = false;
  p.large_genome = false;
  p.strict_na = false;
  return p;
}

// Marks the covered positions of each sequence and lists its gaps, a gap being at least 50
// positions in a row that are neither covered nor N. The text holds each name, followed by one
// line with the first and last position of each gap, counted from 1. covered is cleared first and
// gets one number for each sequence, in order.
GapsResult coverage_gaps(const std::vector<SequenceCoverage>& sequences, std::vector<std::uint64_t>& covered) {
  GapsResult r;
  covered.clear();
  for (const auto& s : sequences) {
    const std::uint64_t len = s.length;
    // Positions count from 1, so slot 0 stays unused and the extra element makes index len valid.
    // This takes two bytes for each base of the sequence. A sequence of length 0 runs through with
    // no covered position and no gap.
    std::vector<std::uint8_t> cov(len + 1, 0), is_n(len + 1, 0);
    // Both ends are held within 1 and len, so coordinates outside the sequence cannot write
    // outside the array. A range whose end lies before its start marks nothing.
    auto mark = [&](std::int64_t from, std::int64_t to) {
      if (from < 1) from = 1;
      for (std::int64_t p = from; p <= to && p <= static_cast<std::int64_t>(len); ++p)
        cov[static_cast<std::size_t>(p)] = 1;
    };
    for (const auto& [start, end] : s.aligns) {
      if (start < end) {
        mark(start, std::min<std::int64_t>(end, static_cast<std::int64_t>(len)));
      } else {
        // A start past the end means that the alignment runs over the end of the sequence and on
        // from its beginning. With a length of 100, start 90 and end 10 cover 90 to 100 and 1 to
        // 10.
        mark(start, static_cast<std::int64_t>(len));
        mark(1, std::min<std::int64_t>(end, static_cast<std::int64_t>(len)));
      }
    }
    for (auto n : s.n_positions) {
      // Has to come after the alignments are marked: an N under an alignment is taken out again
      // and does not count as covered. Positions beyond the sequence are ignored.
      if (n <= len) cov[n] = 0, is_n[n] = 1;
    }
    std::uint64_t count = 0;
    for (std::uint64_t p = 1; p <= len; ++p) count += cov[p];
    covered.push_back(count);
    r.text += s.name + "\n";
    std::uint64_t g = 0;
    for (std::uint64_t p = 1; p <= len; ++p) {
      // An N ends a run just as a covered position does, so two uncovered stretches of 30 with an
      // N between them are not a gap of 60.
      if (!cov[p] && !is_n[p]) {
        ++g;
        continue;
      }
      // p is the position that ended the run, so the run spans p - g to p - 1: with g = 50 and p =
      // 151 the line reads 101 150. A run of 49 is dropped.
      if (g >= 50) {
        r.text += std::to_string(p - g) + " " + std::to_string(p - 1) + "\n";
        ++r.gaps;
      }
      g = 0;
    }
    // A run that reaches the end of the sequence has no position after it to close it, so it is
    // written here: a length of 200 with g = 60 gives 141 200.
    if (g >= 50) {
      r.text += std::to_string(len - g + 1) + " " + std::to_string(len) + "\n";
      ++r.gaps;
    }
  }
  return r;
}

// Builds the text of the genome summary: one line for each reference sequence, then a table with
// one row for each entry. Covered lengths are matched to sequences by index, so entries must have
// been computed over the same sequences in the same order.
std::string genome_info_text(const std::vector<SequenceCoverage>& sequences, const std::vector<CoverageEntry>& entries,
                             const report::ReportStore& store) {
  std::string t = "reference chromosomes:\n";
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    const auto& s = sequences[i];
    std::uint64_t best = 0;
    for (const auto& e : entries) {
      // The highest covered length among the assemblies, not their union: 700 and 800 give 800,
      // even where they cover different parts. An entry with no number for this sequence is passed
      // over.
      if (i < e.covered.size()) best = std::max(best, e.covered[i]);
    }
    total += s.length;
    // The length without N is the full length less the number of listed N positions: 1000 with 20
    // of them gives 980.
    t += "\t" + s.name + " (total length: " + std::to_string(s.length) +
         " bp, total length without N's: " + std::to_string(s.length - s.n_positions.size()) +
         " bp, maximal covered length: " + std::to_string(best) + " bp)\n";
  }
  t += "\ntotal genome size: " + std::to_string(total) + "\n\n";
  t += "gap min size: 50\n";
  t += "partial gene/operon min size: 100\n\n";
  t += "\n\n";
  // Reads eight cells, so each caller must pass at least that many. A short cell is padded with
  // spaces to its column's width; a longer one is not cut and pushes the rest of its row to the
  // right.
  auto row = [&](const std::vector<std::string>& cells) {
    static constexpr std::size_t widths[] = {25, 10, 12, 10, 10, 10, 10, 10};
    for (std::size_t k = 0; k < 8; ++k) {
      std::string c = cells[k];
      if (c.size() < widths[k]) c.append(widths[k] - c.size(), ' ');
      t += c + (k == 7 ? "|\n" : "| ");
    }
  };
  row({"assembly", "genome", "duplication", "gaps", "genes", "partial", "operons", "partial"});
  row({"", "fraction", "ratio", "number", "", "genes", "", "operons"});
  t += std::string(120, '=') + "\n";
  for (const auto& e : entries) {
    const report::Report* rep = store.get(e.path, std::nullopt);
    // A dash stands both for an assembly without a report and for a metric that its report does
    // not hold.
    auto cell = [&](std::string_view metric) {
      const FieldValue* v = rep ? rep->get_field(metric) : nullptr;
      return v ? v->text() : std::string("-");
    };
    std::string label = e.label;
    // Cut to 24 characters (not bytes), so a name never ends inside a character.
    std::size_t chars = 0, at = 0;
    while (at < label.size() && chars < 24) {
      // Steps over the first byte of a character, then over the UTF-8 continuation bytes
      // (10xxxxxx) that follow, so a two-byte é counts once. A label of 24 characters or fewer is
      // left whole.
      ++at;
      while (at < label.size() && (static_cast<unsigned char>(label[at]) & 0xC0) == 0x80) ++at;
      ++chars;
    }
    label.resize(at);
    // The four gene and operon columns are always dashes, as nothing is passed in to fill them.
    row({label, cell("Genome fraction (%)"), cell("Duplication ratio"), std::to_string(e.gaps), "-", "-", "-", "-"});
  }
  return t;
}

// Aligns all assemblies first and only then starts the analysis, so an assembly that fails to
// align ends the run before any statistics or plots are made. The reference must be set in config.
PipelineOutput run_reference_pipeline_native(const AsmqualConfig& config, const AssemblyList& assemblies,
                                             const fs::path& output_dir) {
  const ca::CaParams params = analyzer_options(config.min_contig);
  // A reference without a base would measure every assembly against nothing ("Reference length 0",
  // every contig unaligned): it is refused before anything is aligned.
  std::uint64_t ref_bases = 0;
  // The sum is 0 both for a file without records and for one whose records are all empty, and the
  // test below refuses either.
  try {
    for (const auto& [name, len] : get_chr_lengths_from_fastafile(*config.reference)) ref_bases += len;
  } catch (const base::Error& e) {
    throw PipelineError::io(e.what());  // as the aligner, which read it first, reported it
  }
  if (ref_bases == 0) {
    throw PipelineError::message("the reference " + config.reference->string() + " holds no sequence");
  }
  const fs::path mapper = output_dir / "contigs_reports" / "anchormap_output";
  // The folder must exist before the first alignment, as the coords files go into it.
  // write_analysis_files asks for it again, which changes nothing by then.
  make_dirs(mapper);
  std::vector<Run> runs;
  for (const auto& a : assemblies) {
    const fs::path coords = mapper / (a.label + ".coords");
    ca::AlignOutcome outcome;
    try {
      outcome = ca::align_contigs_native(coords, *config.reference, a.path, params);
    } catch (const base::Error& e) {
      throw PipelineError::io(e.what());
    }
    // Without a written alignment an empty coords file takes its place, since the analysis reads
    // one for each run and would otherwise stop with an input error.
    if (outcome != ca::AlignOutcome::Written) write(coords, "");
    runs.push_back({a.path, a.label, coords});
  }
  // The empty braces pass a chromosome table without entries, which goes on to analyze_assembly as
  // it is.
  return run_full_pipeline_collect(config, runs, {}, params, output_dir);
}

}  // namespace orvan::asmqual::pipeline
