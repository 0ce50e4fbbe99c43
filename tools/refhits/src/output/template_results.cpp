// The walk over the templates after assignment: acceptance, assembly and every per-template output.
#include "orvan/refhits/template_results.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "orvan/base/error.hpp"
#include "orvan/refhits/assembly_texts.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/hit_outputs.hpp"
#include "orvan/refhits/matrix_events.hpp"
#include "orvan/refhits/result_table.hpp"

namespace orvan::refhits {

align::AlignSettings align_settings_of(const MappingOptions& o) {
  align::AlignSettings as;
  as.min_relative_score = o.min_relative_score;
  as.min_coverage = o.min_query_coverage;
  as.min_length = o.min_length;
  as.min_mapq = o.min_mapq;
  as.sam_flag = o.sam_mode;
  as.seed_trim = static_cast<std::uint32_t>(o.seed_trim);
  as.one_to_one = o.one_to_one;
  as.exhaustive = o.exhaustive;
  as.circular = o.circular;
  as.seeds_bound = o.seed_surround;
  return as;
}

assembly::ConsensusSettings consensus_settings_of(const MappingOptions& o) {
  assembly::ConsensusSettings cs;
  cs.p_value = o.p_value;
  cs.min_call_depth = o.min_call_depth;
  cs.assembly_support = o.assembly_support;
  cs.call_mode = o.call_mode;
  cs.gap_call_mode = o.gap_call_mode;
  cs.ref_fsa = o.ref_fsa;
  cs.dense = o.dense;
  return cs;
}

VcfSettings vcf_settings_of(const MappingOptions& o) {
  VcfSettings vs;
  vs.alpha = o.p_value;
  vs.support = o.output_support;
  vs.min_depth = o.min_call_depth;
  vs.level = o.vcf_mode;
  vs.gap_mode = o.gap_call_mode;
  vs.support_rule = o.call_mode;
  vs.rule_share = o.assembly_support;
  vs.gaps_as_n = o.ref_fsa == 1;
  return vs;
}

vozarevo::Settings vozarevo_settings_of(const MappingOptions& o) {
  vozarevo::Settings vz;
  vz.version = o.vozarevo_version;
  vz.length_corrected = o.length_corrected;
  // Held at 1 or more before the cast, since a negative max_fragments would become a huge unsigned
  // batch size.
  vz.batch_size = static_cast<std::uint64_t>(std::max(o.max_fragments, 1));
  vz.min_relative_score = o.min_relative_score;
  vz.p_value = o.p_value;
  vz.both_thresholds = o.both_thresholds;
  return vz;
}

namespace {

// Each result text with the file it goes to, in the order the files are opened and renamed.
struct ResultOutput {
  // Pointer to the member of ResultTexts that holds this output's text, so one loop can serve all
  // the outputs.
  std::string ResultTexts::*text;
  const char* suffix;
  bool gzip;
};

// The single place that decides which files a run has. Opening and writing both walk this list, so
// a new output added here is opened and sent without further changes. SAM is not in it; that text
// goes to w.sam_out.
std::vector<ResultOutput> result_outputs(const MappingOptions& o, const TemplateWalk& w) {
  std::vector<ResultOutput> out{{&ResultTexts::res, ".res", false}};
  if (w.want_fsa) out.push_back({&ResultTexts::fsa, ".fsa", false});
  if (w.want_aln) out.push_back({&ResultTexts::aln, ".aln", false});
  if (!o.no_frag_file) out.push_back({&ResultTexts::frag, ".frag.gz", true});
  if (o.tsv_flag != 0) out.push_back({&ResultTexts::tsv, ".tsv", false});
  if (o.vcf_mode != 0) out.push_back({&ResultTexts::vcf, ".vcf.gz", true});
  if (o.assembly_matrix) out.push_back({&ResultTexts::mat, ".mat.gz", true});
  if (o.extra_features != 0) out.push_back({&ResultTexts::mapstat, ".mapstat", false});
  return out;
}

// Texts are sent on once they hold this much, so that no result is kept whole in memory.
constexpr std::size_t kResultChunk = std::size_t{1} << 20;

// With at_least 0 this sends whatever is left; with kResultChunk only texts that have grown to
// 1048576 bytes or more.
void send_result_texts(const MappingOptions& o, const TemplateWalk& w, ResultTexts& t, ResultStream& files,
                       std::size_t at_least) {
  for (const ResultOutput& r : result_outputs(o, w)) {
    std::string& text = t.*r.text;
    if (!text.empty() && text.size() >= at_least) files.write(o.output_prefix + r.suffix, text);
  }
}

}  // namespace

void open_result_files(const MappingOptions& o, const TemplateWalk& w, ResultStream& files) {
  for (const ResultOutput& r : result_outputs(o, w)) {
    if (r.gzip)
      files.gzip(o.output_prefix + r.suffix);
    else
      files.text(o.output_prefix + r.suffix);
  }
  // Opened apart from the list because its text is not part of ResultTexts; write_result_files
  // receives it as a string of its own.
  if (o.all_mappings) files.gzip(o.output_prefix + ".frag_raw.gz");
}

// Walks the templates in ascending number. For each one with a score it gathers the fragments from
// all batches, tests acceptance, assembles and then appends to the result texts. Template numbers
// start at 1, so arrays indexed by j have an unused entry 0, while names starts at 0 and is read
// at j - 1.
void write_template_results(const TemplateWalk& w, ResultTexts& t, std::ostream& err) {
  const MappingOptions& o = *w.options;
  const std::uint32_t n = w.n;
  const auto& lengths = *w.lengths;
  const auto& names = *w.names;
  const auto& tallies = *w.tallies;

  const VcfSettings vs = vcf_settings_of(o);
  auto tsv_row_of = [&](const std::string& name, const assembly::TemplateAssembly& a, std::uint32_t L, std::uint32_t j,
                        std::uint64_t S, const TemplateStatistics& stats) {
    TsvRow row;
    row.name = &name;
    row.assembly = {a.identical, a.aligned, a.depth_sum};
    row.length = L;
    // A negative tally is taken as 0, since the cast would turn it into a huge count.
    row.read_count = static_cast<std::uint64_t>(std::max(tallies.reads[j], 0));
    row.reads = a.reads;
    row.score = S;
    row.expected = stats.expected;
    row.q = stats.q;
    row.p = stats.p;
    // Both scores are the same S in this run, so the quality column comes down to 40 * ln(S).
    row.vozarevo_score = S;
    t.tsv += tsv_row(o.tsv_flag, row, TsvTable::mapping_run);
  };
  const auto counts_of = [&](std::uint32_t j) {
    return TemplateCounts{static_cast<std::uint64_t>(std::max(tallies.reads[j], 0)),
                          static_cast<std::uint64_t>(std::max(tallies.fragments[j], 0))};
  };
  std::vector<vozarevo::VozarevoReader> readers;
  for (auto& b : *w.batches) {
    // The batch files may stand at any position, so each is taken back to its start before a
    // reader is attached.
    std::rewind(b.get());
    readers.emplace_back(b.get());
    readers.back().reset(static_cast<std::int32_t>(n));
  }
  // Both totals must be complete before the walk, because the expected score of each template
  // depends on all the others.
  std::uint64_t total_length = 0, total_score = 0;
  std::uint32_t longest = 0;
  for (std::uint32_t j = 1; j < n; ++j) {
    total_length += lengths[j];
    total_score += tallies.assigned[j];
    longest = std::max(longest, lengths[j]);
  }
  // The total divides the progress percentage, so it is never left at 0.
  if (total_score == 0) total_score = 1;
  const AcceptanceValues acc{o.min_consensus_id,   o.min_depth,       o.p_value,
                             o.min_relative_score, o.both_thresholds, o.no_thresholds};
  const align::AlignSettings as = align_settings_of(o);
  const assembly::ConsensusSettings cs = consensus_settings_of(o);
  auto columns = assembly::AssemblyColumns::with_columns(2 * longest + 2);
  assembly::TemplateAssembly assembled;
  // One set of workspaces serves all templates, and at least one is made even for a thread count
  // of 0.
  auto workspaces = align::AlignWorkspace::for_threads(std::max<std::uint64_t>(o.threads, 1), o.scoring);
  std::vector<assembly::AssemblyFragment> fragments;
  std::string matrix_lines;
  // Per-read lines can outgrow the result rows, so they are sent on after each template. Without
  // w.sam_out the SAM text stays in t.sam for the caller.
  const auto drain_per_read_lines = [&] {
    if (!t.sam.empty() && w.sam_out) {
      if (std::fwrite(t.sam.data(), 1, t.sam.size(), w.sam_out) != t.sam.size())
        throw base::Error(std::string("SAM output: ") + std::strerror(errno));
      t.sam.clear();
    }
    if (w.matrix_events && !matrix_lines.empty()) {
      w.matrix_events->write_text(matrix_lines);
      matrix_lines.clear();
    }
  };
  // Text the caller has already put into t.sam goes out here, ahead of any read line.
  drain_per_read_lines();
  // Fragments of rejected templates go to SAM unless the setting leaves out unmapped records
  // (always in the split-database run).
  const bool rejected_sam = o.sam_mode != 0 && (w.split_db || (o.sam_mode & (0x10 | 0x20 | 0x800)) == 0);
  std::uint64_t progress_sum = 0;
  if (o.verbose != 0) err << "# Template\tScore\tProgress\n";
  auto next_part = w.part_starts.begin();
  for (std::uint32_t j = 1; j < n; ++j) {
    // Without w.results the texts simply grow in t.
    if (w.results) send_result_texts(o, w, t, *w.results, kResultChunk);
    // Template numbers listed in part_starts produce no output at all. Only the next entry is
    // compared, so the list must be in ascending order; an entry out of order would block those
    // after it.
    if (next_part != w.part_starts.end() && *next_part == j) {
      ++next_part;
      continue;
    }
    const std::uint64_t S = tallies.assigned[j];
    // A template without score gets no row, and its fragments are not asked for.
    if (S == 0) continue;
    fragments.clear();
    // Each reader is drained for template j before the next one starts, so fragments follow batch
    // order and, within a batch, the reader's order.
    for (auto& reader : readers)
      while (auto f = reader.next_fragment(static_cast<std::int32_t>(j))) {
        assembly::AssemblyFragment a;
        a.codes = std::move(f->codes);
        a.header = std::move(f->header);
        a.tag1 = static_cast<std::uint32_t>(f->count);
        // A score other than 0 marks the strand as settled; the score value itself is not carried
        // over.
        a.strand_fixed = f->score != 0;
        a.t_start = f->start;
        a.t_end = f->end;
        a.tag2 = static_cast<std::uint32_t>(f->flag);
        a.flag = static_cast<std::uint32_t>(f->flag);
        fragments.push_back(std::move(a));
      }
    // The percentage uses whole-number division: 250 of 1000 gives 25%. The check after the write
    // turns a closed standard error into a failure of the run.
    if (o.verbose != 0) {
      progress_sum += S;
      char line[96];
      std::snprintf(line, sizeof line, "# %u / %u\t%llu\t%3llu%%\n", j, n, static_cast<unsigned long long>(S),
                    static_cast<unsigned long long>(progress_sum * 100 / total_score));
      err << line;
      if (!err) throw base::Error("progress lines: standard error cannot be written");
    }
    const std::uint32_t L = lengths[j];
    const auto stats = template_statistics(total_score, total_length, S, L);
    const std::string& name = names[j - 1];
    // Set only when rejected reads belong in SAM. The lambda holds references to t and name, so it
    // is good only within this pass of the loop.
    assembly::UnmappedSink unassembled_sam;
    if (rejected_sam)
      unassembled_sam = [&](const assembly::AssemblyFragment& f, std::uint32_t flag) {
        append_unassembled_sam(t.sam, f, flag, name);
      };
    // Rejected templates skip alignment, but their fragments still pass through skip_assembly,
    // which fills assembled and can hand them to SAM. They are listed in the tables only when
    // min_consensus_id is 0, as any higher minimum would exclude them.
    if (!template_accepted(acc, stats, S, L)) {
      assembly::skip_assembly(o.sam_mode, static_cast<std::int32_t>(L), fragments, assembled, unassembled_sam);
      drain_per_read_lines();
      if (o.min_consensus_id == 0) {
        const std::uint64_t bases = assembled.depth_sum;
        append_result_row(t.res, name, S, stats, L, rejected_figures(bases, L, o.mem_mode));
        // Set before the table rows below, which are given assembled.
        assembled.fragments = static_cast<std::uint32_t>(fragments.size());
        if (o.tsv_flag != 0) tsv_row_of(name, assembled, L, j, S, stats);
        if (o.extra_features != 0) append_mapstat_rejected_row(t.mapstat, name, counts_of(j), assembled);
      }
      continue;
    }
    // Asked for only after acceptance, so rejected templates never need their index.
    const align::HashMapCci& index = w.template_index(j);
    if (o.skip_alignment) {
      assembly::skip_assembly(o.sam_mode, static_cast<std::int32_t>(L), fragments, assembled, unassembled_sam);
    } else {
      // Null pointers switch outputs off, and write_hit tests for them. Matrix events go into
      // matrix_lines first and reach the file at the next drain, not read by read.
      HitOutputs hits;
      hits.template_num = j;
      hits.template_name = name;
      hits.template_len = L;
      hits.dense = o.dense;
      hits.columns = &columns;
      hits.assembled = &assembled;
      hits.matrix_events = w.matrix_events ? &matrix_lines : nullptr;
      hits.sam = o.sam_mode != 0 ? &t.sam : nullptr;
      hits.fragments = o.no_frag_file ? nullptr : &t.frag;
      assembly::assemble_template(as, cs, index, fragments, workspaces, hits, w.pool);
    }
    // Drained before the hit test, so reads of a template that fails it still appear in the SAM
    // and matrix outputs.
    drain_per_read_lines();
    const AssemblyFigures af{assembled.identical, assembled.aligned, assembled.depth_sum};
    const auto figures = template_figures(af, L, o.mem_mode);
    // Acceptance judged the score before assembly; this judges the consensus after it. A template
    // that fails here leaves no row in any of the result tables.
    if (!is_hit(acc, af, figures, L, w.split_db, o.mem_mode)) continue;
    append_result_row(t.res, name, S, stats, L, figures);
    if (o.tsv_flag != 0) tsv_row_of(name, assembled, L, j, S, stats);
    // With skip_alignment nothing has been piled into columns, so an empty set is passed in its
    // place.
    if (o.assembly_matrix)
      append_assembly_matrix(t.mat, name, index.words().data(), L,
                             o.skip_alignment ? assembly::AssemblyColumns{} : columns);
    if (o.vcf_mode != 0) append_vcf_rows(t.vcf, name, assembled, vs, L, columns);
    if (o.extra_features != 0)
      append_mapstat_row(t.mapstat, name, counts_of(j), assembled, columns, index.words().data(), L);
    // The alignment block is nested here, so want_aln has an effect only together with want_fsa.
    if (w.want_fsa) {
      if (w.want_aln) append_alignment_block(t.aln, name, assembled);
      append_consensus_record(t.fsa, name, assembled, o.ref_fsa);
    }
  }
  // Brings out buffered write errors as an exception, which the closing of the file would not do.
  if (w.matrix_events) w.matrix_events->flush();
}

// Call it after the walk: it sends the remaining texts whatever their size, then the mappings, and
// commits last. If a write throws, commit is not reached.
void write_result_files(const MappingOptions& o, const TemplateWalk& walk, ResultTexts& texts, std::string& mappings,
                        ResultStream& files) {
  send_result_texts(o, walk, texts, files, 0);
  if (o.all_mappings) files.write(o.output_prefix + ".frag_raw.gz", mappings);
  files.commit();
}

}  // namespace orvan::refhits
