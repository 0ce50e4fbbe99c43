// The standard mapping run.
#include "orvan/refhits/run_driver.hpp"

#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>

#include "orvan/base/error.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/refhits/align_stage.hpp"
#include "orvan/refhits/assembly.hpp"
#include "orvan/refhits/assembly_texts.hpp"
#include "orvan/refhits/db_switch.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/hit_outputs.hpp"
#include "orvan/refhits/index_digest.hpp"
#include "orvan/refhits/length_file.hpp"
#include "orvan/refhits/matrix_events.hpp"
#include "orvan/refhits/query_input.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "orvan/refhits/result_table.hpp"
#include "orvan/refhits/run_dumps.hpp"
#include "orvan/refhits/selection_stage.hpp"
#include "orvan/refhits/significance.hpp"
#include "orvan/refhits/sparse_matches.hpp"
#include "orvan/refhits/stream_steps.hpp"
#include "orvan/refhits/template_results.hpp"
#include "orvan/refhits/variant_rows.hpp"
#include "orvan/refhits/vozarevo.hpp"

namespace orvan::refhits {

namespace {

// Returns one entry per line, in order, so entry i belongs to template i + 1. The stream is
// binary, so a carriage return before the newline stays in the name. A last line without a newline
// still counts, and a final newline adds no empty entry.
std::vector<std::string> read_names(const std::string& path) {
  std::ifstream in(held_file(path), std::ios::binary);
  if (!in) throw base::Error(path + ": " + std::strerror(errno));
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) names.push_back(line);
  return names;
}

}  // namespace

// An empty tmp_dir counts as not set and falls back to the default temporary folder.
std::filesystem::path scratch_folder(const MappingOptions& o) {
  if (o.tmp_dir && !o.tmp_dir->empty()) return base::usable_temp_folder(*o.tmp_dir, "-tmp");
  return base::temp_folder();
}

// The returned File owns the stream, so a stage's data is released by resetting it or by leaving
// the scope, on an exception too.
vozarevo::File scratch_file(const std::filesystem::path& folder) {
  return vozarevo::File(base::create_scratch_stream(folder));
}

// Data moves through a chain of scratch streams: converted queries, then ankers from the
// selection, then raw fragments from the alignment, then the batches from the assignment. Each
// stream is rewound before its reader starts and reset once its last reader is done. Errors leave
// as exceptions, while progress lines go to err and SAM text goes to stdout.
void run_mapping(const MappingOptions& o, std::ostream& err) {
  if (auto refused = check_pipeline_support(o, false)) throw *refused;
  // A damaged database is refused before any work (the sparse run reads the plain index).
  for (const auto& db : o.template_dbs) check_index_digests(database_files(db, o.decon && !o.sparse));
  // The sparse run branches off after the support and digest checks, so both kinds of run share
  // them. The digest loop covers each listed database, but the rest of this function maps against
  // the first one.
  if (o.sparse) return run_sparse_mapping(o, err);
  const std::string db = o.template_dbs.at(0);
  const bool profile = std::getenv("REFHITS_PROFILE") != nullptr;
  // Found before any work, so that a folder that cannot be used is refused first.
  const std::filesystem::path scratch = scratch_folder(o);
  // Holds scratch by reference and is later handed to vozarevo::run, so scratch has to stay alive
  // until that call returns.
  const auto temp_file = [&scratch] { return scratch_file(scratch); };

  // The steady clock does not jump when the system time is changed, so the reported durations
  // cannot turn negative.
  const auto seconds_since = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  };
  const auto two_decimals = [](double seconds) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", seconds);
    return std::string(buf);
  };

  // Database.
  const auto loading = std::chrono::steady_clock::now();
  const std::string comp = db + (o.decon ? ".decon.comp.b" : ".comp.b");
  HashMapRefhits map = load_mapping_index(comp, (o.shm_flags & 32) != 0);
  // Of the flag values 0 to 3, the two tests let through 0, and 2 when the map is in memory. For
  // example, flag 2 with in_memory false is refused by the second test, and flag 4 by the first.
  if (map.flag > 3)
    throw RunOptionError(RunOptionError::Kind::Unsupported,
                         "base prefix/flag inconnue non portée dans le pipeline actif");
  if (map.flag == 1 || map.flag == 3 || (map.flag == 2 && !map.in_memory))
    throw RunOptionError(RunOptionError::Kind::Unsupported, "HC native quick check requires Linux x86_64");
  auto [kmer_entry, template_lengths] = read_length_file(db);
  // Template numbers run from 1 to n - 1, and slot 0 is reserved. With three templates n is 4
  // while template_lengths has 3 entries, hence the + 1 in the comparison below.
  const std::uint32_t n = map.db_size;  // template 0 included
  if (template_lengths.size() + 1 != n) throw base::Error(db + ": the length file and the index disagree");
  check_packed_templates(db, template_lengths);
  // The k-mer entry of the length file matters when no size was requested, because k is then taken
  // from it. A requested size skips this check.
  if (o.kmer_size == 0) check_kmer_entry(db, kmer_entry);
  // Puts the k-mer entry in slot 0 so that lengths[t] is the length of template t. An entry of 16
  // and lengths 1200 and 900 give {16, 1200, 900}. Code that walks the lengths must start at 1.
  std::vector<std::uint32_t> lengths{kmer_entry};
  lengths.insert(lengths.end(), template_lengths.begin(), template_lengths.end());
  const auto names = read_names(db + ".name");
  // The name list has no slot 0, so template t is names[t - 1] and n - 1 names are enough. Surplus
  // lines are accepted. The error reports the first template without a name: 2 names with n = 4
  // reports template 3.
  if (names.size() + 1 < n) throw base::Error(template_name_absent(db, names.size() + 1));
  const std::uint32_t k = o.kmer_size ? static_cast<std::uint32_t>(o.kmer_size) : kmer_entry;
  if (!o.mem_mode) err << "# Running REFHITS.\n";
  report_peak_memory(profile, "db_load", seconds_since(loading), err);
  err << "#\n# Total time used for DB loading: " << two_decimals(seconds_since(loading)) << " s.\n#\n"
      << "# Finding k-mer ankers\n";

  // Query conversion into a temporary stream; the mapping time runs from here to the end of the
  // alignment stage.
  const auto mapping = std::chrono::steady_clock::now();
  auto queries = temp_file();
  {
    FileSink sink(queries.get());
    convert_all_inputs(o, sink, err);
    // Forces buffered bytes out and checks the result here, because the rewind before the
    // selection has no way to report a failed write.
    if (std::fflush(queries.get()) != 0) throw base::Error(std::string("query stream: ") + std::strerror(errno));
  }
  report_peak_memory(profile, "input", seconds_since(mapping), err);

  // The run's threads, started once and shared by the selection, the alignment and the assembly.
  std::optional<base::ThreadPool> pool;
  if (o.threads > 1) pool.emplace(static_cast<int>(o.threads));
  // Null when one thread is asked for, and the stages then receive no pool. The pool itself stays
  // in this scope, so the pointer remains valid through the assembly.
  base::ThreadPool* const threads = pool ? &*pool : nullptr;

  // Template selection into the anker stream.
  std::rewind(queries.get());
  auto ankers = temp_file();
  SelectionOptions sel;
  sel.step = step_settings(o);
  sel.threads = static_cast<std::uint32_t>(o.threads);
  sel.pool = threads;
  sel.one_to_one = o.one_to_one;
  sel.use_hmm = o.hmm;
  // Reads that no template takes never reach the alignment stage: their SAM records come from here.
  sel.sam_mode = o.sam_mode;
  // Adapts the SAM writer, which fills a string, to the byte vector used by the selection. Records
  // are appended to out, so earlier ones are kept.
  sel.unmapped_line = [](std::vector<std::uint8_t>& out, const std::uint8_t* codes, std::uint32_t count,
                         const Qseqs& header, std::uint32_t flag) {
    std::string line;
    stage::write_unmapped_sam(line, codes, static_cast<std::int32_t>(count), header.bytes.data(),
                              static_cast<std::int32_t>(header.length), static_cast<std::int32_t>(flag));
    out.insert(out.end(), line.begin(), line.end());
  };
  // Filled during the selection but held back until the SAM header has been built, since the
  // records must follow it.
  std::vector<std::uint8_t> unmapped_sam;
  const auto selecting = std::chrono::steady_clock::now();
  select_templates(sel, map, lengths, queries.get(), ankers.get(), unmapped_sam, profile);
  // Measured once, so that the profile line and the status line report the same duration.
  const double selected = seconds_since(selecting);
  report_peak_memory(profile, "ankers", selected, err);
  err << report_anker_time(o.status, selected);
  // The selection was the index's last reader: its memory goes before the alignment's tables.
  map = HashMapRefhits{};
  // The queries are no longer needed once the ankers are written. The anker stream was just
  // written, so it must go back to its start before the alignment reads it.
  queries.reset();
  std::rewind(ankers.get());

  // Alignment stage.
  stage::StageSettings st;
  st.thresholds.min_relative_score = o.min_relative_score;
  st.thresholds.min_coverage = o.min_query_coverage;
  // The assembly preset's soft proximity is the k-mer selection's; its alignments keep only the
  // best-scoring templates of a read.
  st.thresholds.proximity = o.assembly_mode ? 1.0 : o.proximity;
  st.thresholds.min_score = static_cast<std::int32_t>(k);
  // Negative limits become 0 before the cast. Without the clamp, -1 would turn into 4294967295 as
  // an unsigned value, a limit no real length could reach.
  st.thresholds.min_length = static_cast<std::uint32_t>(std::max(o.min_length, 0));
  st.thresholds.min_mapq = static_cast<std::uint32_t>(std::max(o.min_mapq, 0));
  st.thresholds.one_to_one = o.one_to_one;
  st.thresholds.exhaustive = o.exhaustive;
  st.thresholds.circular = o.circular;
  st.thresholds.seed_surround = o.seed_surround;
  st.pairing = static_cast<fragments::PairingMethod>(o.fragment_pairing_method);
  st.scoring = o.scoring;
  st.kmer_size = static_cast<std::int32_t>(k);
  st.sam_mode = o.sam_mode;
  st.all_mappings = o.all_mappings;
  st.mem_mode = o.mem_mode;
  st.threads = o.threads;
  st.pool = threads;
  st.profile = profile;
  std::vector<std::int32_t> signed_lengths(lengths.begin(), lengths.end());
  // Slot 0 holds the k-mer entry, not a length. It is cleared in this copy so that it does not
  // enter the offsets as if it were a template of that size. The original lengths vector keeps it
  // for the later stages.
  signed_lengths[0] = 0;
  const auto offsets = stage::template_offsets(signed_lengths);
  const std::string seq_path = db + ".seq.b";
  // Loads the index of one template on demand. It captures seq_path, offsets and signed_lengths by
  // reference, and it is used again by walk.template_index, so these must live until the results
  // are written.
  const stage::IndexLoader loader = [&](std::int32_t t) {
    return stage::load_template_index(seq_path, offsets[static_cast<std::size_t>(t)],
                                      signed_lengths[static_cast<std::size_t>(t)], k);
  };
  auto raw = temp_file();
  std::string sam_text, mappings;
  // A null pointer stands for an output that was not requested. The strings must outlive the
  // stage, because their text is used when the results are put together.
  stage::StageOutputs outputs{raw.get(), o.sam_mode ? &sam_text : nullptr, o.all_mappings ? &mappings : nullptr};
  // The result files are opened before the stage: the all-mappings lines reach theirs as they are
  // written, and every file still takes its name only once all are whole.
  TemplateWalk walk;
  // The two low bits of suppressed_outputs decide both outputs: 0 or 1 keeps both, 2 drops the
  // alignments but keeps the consensus, and 3 drops both. Alignments are therefore never wanted
  // without the consensus.
  walk.want_fsa = (o.suppressed_outputs & 3) != 3;
  walk.want_aln = (o.suppressed_outputs & 2) == 0;
  ResultStream files;
  open_result_files(o, walk, files);
  if (o.all_mappings)
    outputs.all_mappings_out = [&](std::string& lines) { files.write(o.output_prefix + ".frag_raw.gz", lines); };
  fragments::ScoreTotals totals(n - 1);
  // One slot per template number, with slot 0 included. The alignment stage receives these slots,
  // and the walk below reuses what is filled in and loads the rest.
  std::vector<std::shared_ptr<const align::HashMapCci>> slots(n);
  const auto aligning = std::chrono::steady_clock::now();
  stage::align_and_assemble(st, signed_lengths, loader, ankers.get(), outputs, totals, slots);
  report_peak_memory(profile, "alignment", seconds_since(aligning), err);
  ankers.reset();
  // The fragment file's end mark, which the assignment stops at.
  const std::uint8_t end_mark[4] = {0, 0, 0, 0};
  if (std::fwrite(end_mark, 1, 4, raw.get()) != 4 || std::fflush(raw.get()) != 0)
    throw base::Error(std::string("fragment stream: ") + std::strerror(errno));
  // Both the optional fragment dump and the assignment read this stream, so it is put back at its
  // start here.
  std::rewind(raw.get());
  if (o.mem_mode)
    err << stage::format_score_time_line(o.status, seconds_since(mapping))
        << "#\n# Sort, output and select k-mer alignments.\n";
  else
    err << stage::format_seconds_line(o.status, seconds_since(mapping))
        << "#\n# Sort, output and select REFHITS alignments.\n";
  // Diagnostic copies of the fragment file and the per-template scores; results are unchanged.
  if (const char* path = std::getenv("REFHITS_DUMP_FRAGS"); path && base::utf8::is_valid(path))
    write_dump_file(path, render_fragment_dump(read_whole_stream(raw.get())));
  if (const char* path = std::getenv("REFHITS_DUMP_GLOBAL_SCORES"))
    write_dump_file(path, render_global_scores(totals.align_score, totals.unique_score));

  // Assignment of fragments to templates.
  const vozarevo::Settings vz = vozarevo_settings_of(o);
  vozarevo::Tallies tallies(n);
  std::vector<vozarevo::File> batches;
  const auto assigning = std::chrono::steady_clock::now();
  const char* vozarevo_dump = std::getenv("REFHITS_DUMP_VOZAREVO");
  // The inputs are dumped before the call below, which is handed the same stream and score tables.
  // The text argument records the settings in a fixed order, with the two switches written as 0 or
  // 1.
  if (vozarevo_dump)
    dump_vozarevo_inputs(vozarevo_dump, raw.get(), lengths, totals.align_score, totals.unique_score,
                         std::to_string(o.vozarevo_version) + ' ' + (o.length_corrected ? '1' : '0') + ' ' +
                             std::to_string(o.max_fragments) + ' ' + (o.both_thresholds ? '1' : '0') + ' ' +
                             shortest_number(o.min_relative_score) + ' ' + shortest_number(o.p_value) + '\n');
  vozarevo::run(raw.get(), n, vz, totals.align_score, totals.unique_score, lengths, tallies, batches, temp_file);
  if (vozarevo_dump) {
    // Borrowed pointers for the dump. The batches keep ownership, because the walk reads them
    // afterwards.
    std::vector<std::FILE*> spills;
    for (auto& b : batches) spills.push_back(b.get());
    dump_vozarevo_outputs(vozarevo_dump, tallies.assigned, totals.unique_score, tallies.fragments, tallies.reads,
                          spills);
  }
  report_peak_memory(profile, "vozarevo", seconds_since(assigning), err);
  err << "# Total time for sorting and outputting REFHITS alignment\t" << two_decimals(seconds_since(assigning))
      << " s.\n#\n# Doing local assemblies of found templates, and output results\n";
  const auto assembling = std::chrono::steady_clock::now();
  // The assignment and its dumps have finished with the raw fragments, and from here on the
  // batches are the source.
  raw.reset();

  // Per-template results.
  ResultTexts texts;
  texts.res = kResultHeader;
  if (o.tsv_flag != 0) texts.tsv = tsv_header(o.tsv_flag);
  if (o.vcf_mode != 0) texts.vcf = vcf_header(db);
  if (o.extra_features != 0) {
    // Summed in 64 bits, starting at template 1, with negative tallies counted as 0. Tallies of 5,
    // -1 and 7 give 12.
    std::uint64_t fragment_total = 0;
    for (std::uint32_t j = 1; j < n; ++j)
      fragment_total += static_cast<std::uint64_t>(std::max(tallies.fragments[j], 0));
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    texts.mapstat = mapstat_header(db, fragment_total, o.command_line, date);
  }
  const auto matrix_events = MatrixEventFile::from_environment();
  // SAM: the header, the records of the selection and alignment stages, then each template's
  // records as its turn comes.
  if (o.sam_mode != 0) {
    // The name file may have more lines than there are templates, so the list is cut to the n - 1
    // names that have a length.
    texts.sam = sam_header(std::vector<std::string>(names.begin(), names.begin() + (n - 1)), lengths,
                           o.command_line.empty() ? std::nullopt : std::optional<std::string>(o.command_line));
    texts.sam.append(unmapped_sam.begin(), unmapped_sam.end());
    texts.sam += sam_text;
    // The text has been copied into texts.sam. Clearing alone may keep the buffer allocated, so
    // the shrink request asks for its memory back before the assembly.
    sam_text.clear();
    sam_text.shrink_to_fit();
  }
  // The walk borrows pointers to locals of this function and owns none of them, so they must stay
  // alive and in place until write_template_results and write_result_files return.
  walk.options = &o;
  walk.n = n;
  walk.lengths = &lengths;
  walk.names = &names;
  walk.tallies = &tallies;
  walk.batches = &batches;
  // Loads an index at its first use and keeps it in its slot, so the returned reference stays
  // valid after the call. A loader that returns nothing becomes an error here instead of a null
  // dereference.
  walk.template_index = [&](std::uint32_t j) -> const align::HashMapCci& {
    if (!slots[j]) slots[j] = loader(static_cast<std::int32_t>(j));
    if (!slots[j]) throw base::Error("template index loaded");
    return *slots[j];
  };
  walk.matrix_events = matrix_events.get();
  walk.sam_out = stdout;
  walk.results = &files;
  walk.pool = threads;
  // This call comes first because it is given texts to fill, and write_result_files then takes the
  // same texts and writes them out.
  write_template_results(walk, texts, err);
  write_result_files(o, walk, texts, mappings, files);
  // SAM text may still sit in the stdout buffer. Flushing here turns a full disk or closed pipe
  // into an error of the run, which a flush at process exit would not do.
  if (o.sam_mode != 0 && std::fflush(stdout) != 0)
    throw base::Error(std::string("SAM output: ") + std::strerror(errno));
  report_peak_memory(profile, "assembly", seconds_since(assembling), err);
  err << "# Total time used for local assembly: " << two_decimals(seconds_since(assembling)) << " s.\n#\n"
      << "# Closing files\n";
}

// Assembles all query fragments against one chosen template, with no template selection and no
// assignment between templates. Queries, fragments and result texts are held in memory, and the
// result files are handed over at the end.
void run_single_template(const MappingOptions& o, std::ostream& err) {
  if (o.xml_mode != 0 || o.qc_level > 1)
    throw base::Error("XML/QC détaillé : mémoire native C disponible sur Linux x86_64");
  const std::string db = o.template_dbs.empty() ? std::string() : o.template_dbs[0];
  check_index_digests(database_files(db));
  check_files_against_index_header(db);
  const auto [entry0, lengths] = read_length_file(db);
  const auto n = static_cast<std::uint64_t>(o.single_template);
  // The template number is 1-based. In unsigned arithmetic 0 - 1 wraps to the largest value, so
  // this one comparison refuses 0, negative numbers and numbers that are too high. With 5
  // templates, 5 passes as index 4 and 6 is refused.
  if (n - 1 >= lengths.size())
    throw base::Error(db + ".length.b : template " + std::to_string(n) + " hors de " + std::to_string(lengths.size()) +
                      " templates");
  check_packed_templates(db, lengths);
  const std::uint32_t L = lengths[n - 1];
  // A requested size of at least 4 wins, then an index entry from 4 to 32, then 16. A request of 0
  // with an entry of 40 gives 16, and a request of 3 is ignored in the same way.
  const std::uint32_t k = o.kmer_size >= 4                ? static_cast<std::uint32_t>(o.kmer_size)
                          : (entry0 >= 4 && entry0 <= 32) ? entry0
                                                          : 16;
  std::uint64_t offset = 0;
  // Each template takes length / 32 + 1 words of 8 bytes, so an exact multiple of 32 still has one
  // extra word. Lengths 100 and 64 take 4 and 3 words, which puts the third template at byte 56.
  for (std::uint64_t t = 0; t + 1 < n; ++t) offset += 8 * (std::uint64_t{lengths[t]} / 32 + 1);
  // Uses the same word count as the offset sum, so the read covers exactly this template. The
  // words are needed again for the assembly matrix, after the index is built.
  std::vector<std::uint64_t> words(L / 32 + 1);
  {
    FilePtr seq = open_with_mode(db + ".seq.b", "rb");
    if (std::fseek(seq.get(), static_cast<long>(offset), SEEK_SET) != 0)
      throw base::Error(db + ".seq.b: " + std::strerror(errno));
    read_exact(seq.get(), std::as_writable_bytes(std::span<std::uint64_t>(words)));
  }
  const auto index = align::HashMapCci::build(L, k, words.data(), words.size());
  const auto names = read_names(db + ".name");
  if (names.size() < n) throw base::Error(template_name_absent(db, n));
  std::string name = names[n - 1];
  // The names are read in binary, so a file with CRLF line ends leaves a carriage return that
  // would otherwise end up inside the SAM header and the result rows.
  if (!name.empty() && name.back() == '\r') name.pop_back();

  if (o.sam_mode != 0) {
    // Written before the queries are converted, so that the header precedes the records, which are
    // written once the assembly is done.
    const std::string head = std::string("@PG\tID:REFHITS\tPN:refhits\tVN:1.5.1\tCL:") + o.command_line +
                             "\n@SQ\tSN:" + name + "\tLN:" + std::to_string(L) + "\n";
    std::fwrite(head.data(), 1, head.size(), stdout);
  }
  err << "#\n# Doing local assemblies of found templates, and output results\n";
  const auto started = std::chrono::steady_clock::now();

  VectorSink stream;
  convert_all_inputs(o, stream, err);
  std::vector<assembly::AssemblyFragment> fragments;
  // The cursor points into the sink's buffer, so stream must not grow or move while fragments are
  // being read.
  Mt1Cursor cursor{stream.bytes.data(), stream.bytes.size(), 0};
  for (std::uint64_t i = 0;; ++i) {
    auto f = read_mt1_fragment(cursor, i);
    // An empty result marks the end of the input. With no fragments at all the run still continues
    // and writes its result files.
    if (!f) break;
    assembly::AssemblyFragment a;
    a.codes.assign(f->sequence.begin(), f->sequence.end());
    a.header.assign(f->name.begin(), f->name.end());
    // No alignment stage runs before this assembly, so the strand marker and the start and end
    // positions come from the values carried in the record itself.
    a.tag1 = static_cast<std::uint32_t>(f->carried[0]);
    a.strand_fixed = f->carried[1] != 0;
    a.t_start = f->carried[2];
    a.t_end = f->carried[3];
    a.tag2 = static_cast<std::uint32_t>(f->flag);
    a.flag = static_cast<std::uint32_t>(f->flag);
    fragments.push_back(std::move(a));
  }

  const align::AlignSettings as = align_settings_of(o);
  const assembly::ConsensusSettings cs = consensus_settings_of(o);
  auto columns = assembly::AssemblyColumns::with_columns(2 * L + 2);
  assembly::TemplateAssembly assembled;
  // One workspace is made whatever o.threads says.
  auto workspaces = align::AlignWorkspace::for_threads(1, o.scoring);
  std::string frag, sam;
  HitOutputs hits;
  hits.template_num = 0;
  hits.template_name = name;
  hits.template_len = L;
  hits.dense = o.dense;
  hits.columns = &columns;
  hits.assembled = &assembled;
  hits.sam = o.sam_mode != 0 ? &sam : nullptr;
  hits.fragments = o.no_frag_file ? nullptr : &frag;
  assembly::assemble_template(as, cs, *index, fragments, workspaces, hits);
  // The string stays empty when SAM output is off, because hits.sam is then null, so this test
  // also covers that case.
  if (!sam.empty() && std::fwrite(sam.data(), 1, sam.size(), stdout) != sam.size())
    throw base::Error(std::string("SAM output: ") + std::strerror(errno));

  const auto S = static_cast<std::uint64_t>(assembled.score_sum);
  TemplateStatistics stats;
  // The score itself serves as the test statistic, since no expected score is computed. A higher
  // score gives a smaller tail probability.
  stats.q = static_cast<double>(S);
  stats.p = chi_square_tail(static_cast<double>(S));
  const bool significant = stats.p <= o.p_value;
  const bool score_test = static_cast<double>(S) >= o.min_relative_score * L;
  // By default one passed test is enough, while both_thresholds requires both. With L = 1000, a
  // minimum of 0.5 and a significant score of 400, the score test fails (400 < 500): the default
  // accepts the template and both_thresholds refuses it. A score of 0 cannot pass through
  // significance.
  const bool accepted = o.no_thresholds     ? true
                        : o.both_thresholds ? significant && S > 0 && score_test
                                            : (significant && S > 0) || score_test;
  std::string res = kResultHeader, tsv, fsa, aln, vcf, mat;
  if (o.tsv_flag != 0) tsv = tsv_header(o.tsv_flag);
  if (o.vcf_mode != 0) vcf = vcf_header(db);
  // Captures by reference and is called from both the refused and the accepted branch, so the two
  // rows are built alike. It adds nothing when no TSV was requested.
  auto tsv_line = [&] {
    if (o.tsv_flag == 0) return;
    TsvRow row;
    row.name = &name;
    row.assembly = {assembled.identical, assembled.aligned, assembled.depth_sum};
    row.length = L;
    row.read_count = assembled.reads;
    row.reads = assembled.reads;
    row.score = S;
    row.expected = 0;  // this run computes no expected score
    row.q = static_cast<double>(S);
    row.p = stats.p;
    row.vozarevo_score = S;
    tsv += tsv_row(o.tsv_flag, row);
  };
  const bool want_fsa = (o.suppressed_outputs & 3) != 3, want_aln = (o.suppressed_outputs & 2) == 0;
  if (!accepted) {
    // A refused template still gets a row, with default figures, but only when no minimum identity
    // is set. An accepted template with no identical position gets no row.
    if (o.min_consensus_id == 0) {
      append_result_row(res, name, S, stats, L, TemplateFigures{});
      tsv_line();
    }
  } else if (assembled.identical > 0) {
    const auto figures = template_figures({assembled.identical, assembled.aligned, assembled.depth_sum}, L, false);
    // The separate test against 0 matters when min_consensus_id is 0, as the second comparison
    // would then accept an identity of 0.
    if (figures.template_identity > 0 && figures.template_identity >= o.min_consensus_id &&
        figures.depth >= o.min_depth) {
      append_result_row(res, name, S, stats, L, figures);
      tsv_line();
      if (want_fsa) {
        // Nesting this under want_fsa loses nothing, because want_aln is true only when want_fsa
        // is.
        if (want_aln) append_alignment_block(aln, name, assembled);
        append_consensus_record(fsa, name, assembled, o.ref_fsa);
      }
      if (o.assembly_matrix) append_assembly_matrix(mat, name, words.data(), L, columns);
      if (o.vcf_mode != 0) {
        VcfSettings vs = vcf_settings_of(o);
        // Replaces whatever vcf_settings_of chose for this field, for this run's rows.
        vs.base_from_n_without_a = false;
        append_vcf_rows(vcf, name, assembled, vs, L, columns);
      }
    }
  }
  ResultFiles files;
  // The requested files are handed over even when the template was refused, so the table may hold
  // just its header. An exception before commit() leaves that call unmade.
  files.text(o.output_prefix + ".res", res);
  if (o.tsv_flag != 0) files.text(o.output_prefix + ".tsv", tsv);
  if (!o.no_frag_file) files.gzip(o.output_prefix + ".frag.gz", frag);
  if (want_fsa) files.text(o.output_prefix + ".fsa", fsa);
  if (want_aln) files.text(o.output_prefix + ".aln", aln);
  if (o.vcf_mode != 0) files.gzip(o.output_prefix + ".vcf.gz", vcf);
  if (o.assembly_matrix) files.gzip(o.output_prefix + ".mat.gz", mat);
  files.commit();
  std::fflush(stdout);
  char buf[64];
  // The clock was started before the query conversion, so this figure covers conversion, assembly
  // and the writing of the files.
  std::snprintf(buf, sizeof buf, "%.2f",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  err << "# Total time used for local assembly: " << buf << " s.\n#\n";
}

}  // namespace orvan::refhits
