// The annotation cascade: the proteins still without a product are searched stage by stage
// (in-process protein search or profile scan) and the first hit of each names it.
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/process.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/profile/scan.hpp"
#include "orvan/search/cli/entries.hpp"
#include "orvan/search/stat/query_karlin.hpp"
#include "text.hpp"

namespace orvan::annotwell::annotate {

namespace {
constexpr const char* kTarget = "annotwell_core::annotate";
// read_hits takes these seven columns by position: 0 is the query number, 1 the subject and 6 the
// title. The title stays last because it may hold any text, so a change of order here needs the
// same change there.
constexpr const char* kOutfmt = "6 qseqid sseqid pident length evalue bitscore stitle";

const char* kind_name(SearchKind kind) { return kind == SearchKind::Lsearch ? "Lsearch" : "Profeng3"; }

std::string exponent_text(double value) {
  // 1e-30, 1e-9, 1.23456789e-5: the shortest digits that read back as the value, in exponent
  // notation (a fixed six-digit mantissa would hand the search another cut-off).
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return fmt::format("{}", value);
  const std::string t(buffer, end);
  const auto e = t.find('e');
  if (e == std::string::npos) return t;  // inf, nan
  // std::to_chars pads the exponent to two digits and signs it; reading it back as an int drops
  // both, so 1e-05 becomes 1e-5 and 1e+01 becomes 1e1.
  return fmt::format("{}e{}", t.substr(0, e), std::stoi(t.substr(e + 1)));
}

// The profile scan writes its own "Error:" lines for a missing library or query file before it
// throws: those are checked first, so that the failure is reported once, as the step's.
void check_profile_files(const AnnotationDb& stage, const std::filesystem::path& query) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string db = stage.path.string(), p3m = db + ".p3m";
  // Either the plain library or its .p3m is enough to pass this test, but the next one asks for
  // the .p3m in any case. The split only chooses which message is given: nothing there at all, or
  // a library that has not been pressed yet.
  if (!fs::exists(stage.path, ec) && !fs::exists(p3m, ec)) {
    throw CoreError::tool_failed("profscan",
                                 "HMM file " + db + " not found (nor an .p3m binary of it); also looked in PFAMDB");
  }
  if (!fs::exists(p3m, ec)) {
    throw CoreError::tool_failed("profscan", "Failed to open binary auxfiles for " + db + ": use profpress first");
  }
  for (const char* ext : {".p3f", ".p3p", ".p3i"}) {
    if (!fs::exists(db + ext, ec)) {
      throw CoreError::tool_failed("profscan", "Opened " + p3m + ", a pressed HMM file; but no " + ext + " file found");
    }
  }
  if (!fs::exists(query, ec)) {
    throw CoreError::tool_failed("profscan", "Failed to open sequence file " + query.string() + " for reading");
  }
}

// A stage's two files have names known before the run, in a folder that --force lets hold what an
// earlier run, or another user, left there: a file or a link there is removed first (a link, not
// the file it names), so that neither the query written nor the search's result goes through a link
// to a file outside the run. A folder there is left: the write then fails naming it.
void clear_stage_name(const std::filesystem::path& path) {
  // lstat looks at the link itself where stat would follow it, so a link to a folder is still
  // removed as a link. When lstat fails nothing is done here, and any real trouble with the path
  // shows up at the write.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
  // ENOENT means the name went away between the two calls, which is the wanted state, so it is no
  // error.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw CoreError::io(std::string(std::strerror(errno)) + ": " + path.string());
}

// A stage's query file: removed once its hits are read, unless the run keeps its temporary
// files (`--debug`), so only a kept one is forced to disk.
void write_stage_file(const RunOptions& options, const std::filesystem::path& path, std::string_view data) {
  if (options.debug)
    text::write_output(path, data);
  else
    text::write_scratch(path, data);
}

// `karlin` keeps the proteins' ungapped blocks from one stage's search to the next: each stage
// searches the proteins the ones before it left.
void run_lsearch_in_process(const RunOptions& options, const AnnotationDb& stage, const std::filesystem::path& query,
                            const std::filesystem::path& result, search::QueryKarlinCache& karlin) {
  // A stage's own cut-offs win over the run's; the run's values fill in where the stage sets none.
  const double evalue = stage.evalue.value_or(options.evalue);
  const std::uint32_t coverage = stage.coverage.value_or(options.coverage);
  log::info(kTarget, fmt::format("Running (lib-linked): lsearchp --query {} --db {} --evalue {} --outfmt \"{}\"",
                                 query.string(), stage.path.string(), plain_decimal(evalue), kOutfmt));
  search::cli::LsearchpArgs args;
  args.common.query = query.string();
  args.common.db = stage.path.string();
  args.common.out = result.string();
  args.common.outfmt = kOutfmt;
  args.common.evalue = evalue;
  args.common.num_threads = std::max<std::uint64_t>(options.cpus, 1);
  args.common.qcov_hsp_perc = coverage;
  // One target for each protein is enough, since apply_hits gives a protein a single name. The
  // table may still hold several rows for a query, and read_hits keeps the first of them.
  args.common.max_target_seqs = 1;
  // Follows the same choice as write_stage_file: the result is scratch unless --debug keeps it.
  args.common.scratch_out = !options.debug;
  args.matrix = "BLOSUM62";
  args.seg = "no";
  args.comp_based_stats = 2;
  try {
    search::cli::lsearchp::run_batched(std::move(args), karlin);
  } catch (const std::exception& e) {
    // Whatever the search throws leaves here as a tool failure, so callers see the same kind of
    // error from this path as from the outside program.
    throw CoreError::tool_failed("lsearchp", e.what());
  }
}

// Needs options.lsearchp_c to be set, as it is dereferenced without a test; run_cascade takes this
// path only then. The result lands in the same file with the same columns as the in-process
// search, so the reading that follows does not depend on which one ran.
void run_lsearch_outside(const RunOptions& options, const AnnotationDb& stage, const std::filesystem::path& query,
                         const std::filesystem::path& result) {
  const double evalue = stage.evalue.value_or(options.evalue);
  const std::uint32_t coverage = stage.coverage.value_or(options.coverage);
  const std::string program = options.lsearchp_c->string();
  std::vector<std::string> arguments = {"-query",
                                        query.string(),
                                        "-db",
                                        stage.path.string(),
                                        "-evalue",
                                        exponent_text(evalue),
                                        "-qcov_hsp_perc",
                                        std::to_string(coverage),
                                        "-num_threads",
                                        std::to_string(std::max<std::uint64_t>(options.cpus, 1)),
                                        "-max_target_seqs",
                                        "1",
                                        "-seg",
                                        "no",
                                        "-outfmt",
                                        kOutfmt,
                                        "-out",
                                        result.string()};
  // The joined text is for the log alone. The program gets the separate strings, so a path with a
  // space in it remains one argument.
  std::string joined;
  for (const auto& a : arguments) joined += (joined.empty() ? "" : " ") + a;
  log::info(kTarget, fmt::format("Running (shell-out): {} {}", program, joined));
  auto outcome = run_child(program, arguments, StreamMode::Inherit, StreamMode::Discard, StreamMode::Discard);
  // A program that could not be started has no exit status, so this case is told apart first and
  // reports the start error instead.
  if (!outcome.started) throw CoreError::tool_failed("lsearchp", fmt::format("{}: {}", program, outcome.start_error));
  if (!outcome.success()) {
    throw CoreError::tool_failed("lsearchp", fmt::format("{} a terminé avec {}", program, outcome.status_text(true)));
  }
}

void run_profile_scan(const RunOptions& options, const AnnotationDb& stage, const std::filesystem::path& query,
                      const std::filesystem::path& result) {
  // The cut-off is the run's; a stage's own evalue and coverage are not read for a profile scan.
  // The same text goes to the log and to the scan.
  const std::string evalue = plain_decimal(options.evalue);
  log::info(kTarget, fmt::format("Running (lib-linked): profscan --noali --notextw --acc --tblout {} -E {} {} {}",
                                 result.string(), evalue, stage.path.string(), query.string()));
  // Has to come before scan_run, which would otherwise print its own error lines as well.
  check_profile_files(stage, query);
  profile::ScanArgs args;
  args.hmmdb = stage.path;
  args.seqfile = query;
  // The readable report is thrown away; the hits are read from the tblout table alone.
  args.output = std::filesystem::path("/dev/null");
  args.tblout = result;
  args.e_value = evalue;
  args.cpu = std::to_string(options.cpus);
  args.noali = true;
  args.notextw = true;
  args.acc = true;
  args.scratch_outputs = !options.debug;
  try {
    profile::scan_run(args);
  } catch (const std::exception& e) {
    throw CoreError::tool_failed("profscan", e.what());
  }
}

void label_remaining(FeatureList& features, const std::string& label) {
  std::size_t n = 0;
  for (auto& f : features) {
    // Only proteins that still lack a product get the label, so names given by earlier stages
    // stay. With nothing left to label, no line is logged.
    if (f.ftype == FeatureType::Cds && !f.has_qualifier("product")) {
      f.add_qualifier("product", label);
      ++n;
    }
  }
  if (n > 0) log::info(kTarget, fmt::format("Labelling remaining {} proteins as '{}'", n, label));
}
}  // namespace

// A hit carries the 1-based number its protein had in the query file, and `pending` turns that
// into an index in `features`. With pending = {4, 9}, hit.query 2 reads pending[1] and names
// features[9]. `features` must therefore not be reordered, nor lose entries, between the building
// of `pending` and this call.
void apply_hits(FeatureList& features, const std::vector<std::size_t>& pending, const std::vector<SearchHit>& hits,
                const std::string& inference_prefix) {
  std::size_t cleaned = 0;
  for (const auto& hit : hits) {
    // Zero has to be refused before the subtraction below, which would wrap round to a huge index.
    if (hit.query == 0 || hit.query > pending.size()) continue;
    Feature& cds = features[pending[hit.query - 1]];
    std::string ec, gene, cog, product = hit.description;
    if (hit.description.find("~~~") != std::string::npos) {
      auto parts = text::split(hit.description, "~~~");
      if (parts.size() >= 3) {
        ec = text::replace_n_numbers(parts[0], "-");
        gene = std::string(parts[1]);
        product = std::string(parts[2]);
        if (parts.size() >= 4) cog = std::string(parts[3]);
      }
    }
    std::string clean = cleanup::clean_product(product);
    if (clean != product) {
      log::info(kTarget, fmt::format("Modify product: {} => {}", product, clean));
      ++cleaned;
      // The name was judged uninformative, so its original wording is kept as a note. Gene and EC
      // number are dropped both from the feature and from the local values, or the lines below
      // would add them again. A title that already reads "hypothetical protein" is not changed by
      // the cleaning and does not come here.
      if (clean == "hypothetical protein") {
        cds.add_qualifier("note", product);
        cds.remove_qualifiers("gene");
        cds.remove_qualifiers("EC_number");
        ec.clear();
        gene.clear();
        cog.clear();
      }
    }
    // This also takes the protein out of the cascade: later stages search only those without a
    // product, and "hypothetical protein" counts as one.
    cds.add_qualifier("product", clean);
    if (!ec.empty()) cds.add_qualifier("EC_number", ec);
    if (!gene.empty()) cds.add_qualifier("gene", gene);
    if (!cog.empty()) cds.add_qualifier("db_xref", fmt::format("COG:{}", cog));
    if (!inference_prefix.empty()) cds.add_qualifier("inference", inference_prefix + hit.subject);
  }
  if (cleaned > 0) log::info(kTarget, fmt::format("Cleaned {} /product names", cleaned));
}

void run_cascade(const RunOptions& options, const std::vector<Contig>& contigs, FeatureList& features,
                 const std::vector<AnnotationDb>& stages) {
  if (options.noanno) {
    log::info(kTarget, "Option --noanno enabled, so skipping CDS similarity searches");
    label_remaining(features, "unannotated protein");
    return;
  }
  if (stages.empty()) {
    log::warn(kTarget, "No annotation databases \u2014 all CDS will be labelled hypothetical.");
    label_remaining(features, "hypothetical protein");
    return;
  }
  log::info(kTarget, "Annotating CDS, please be patient.");
  log::info(kTarget, fmt::format("Will use {} CPUs for similarity searching.", options.cpus));
  // Holds pointers into `contigs`, which is not changed while the cascade runs. Should an id occur
  // twice, the later contig is the one found.
  std::unordered_map<std::string, const Contig*> by_id;
  for (const auto& c : contigs) by_id[c.id] = &c;
  std::size_t total = 0;
  for (const auto& f : features) total += f.ftype == FeatureType::Cds;
  search::QueryKarlinCache karlin;

  for (const auto& stage : stages) {
    if (options.fast && stage.kind == SearchKind::Profeng3) {
      log::info(kTarget, fmt::format("In --fast mode so skipping non-LSEARCH search against {}", stage.path.string()));
      continue;
    }
    // Collected afresh for each stage, because apply_hits has given products to some of the
    // proteins since the last one. The position in this list, plus one, is the protein's name in
    // the query file.
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < features.size(); ++i) {
      if (features[i].ftype == FeatureType::Cds && !features[i].has_qualifier("product")) pending.push_back(i);
    }
    // Every protein has a product here, so leaving without label_remaining misses nothing.
    if (pending.empty()) {
      log::info(kTarget, "All CDS annotated; cascade stops.");
      return;
    }
    // A path that ends in a slash has no file name, and a name that is not valid UTF-8 is not used
    // either; both fall back to "db".
    std::string name = stage.path.has_filename() ? stage.path.filename().string() : std::string();
    if (name.empty() || !base::utf8::is_valid(name)) name = "db";
    // Stages whose databases share a file name also share these two names, one more reason to
    // clear them before each stage.
    const auto query = options.outdir / fmt::format("{}.{}.tmp.faa", options.prefix, name);
    const auto result = options.outdir / fmt::format("{}.{}.tmp.{}", options.prefix, name,
                                                     stage.kind == SearchKind::Lsearch ? "tab" : "tblout");
    // The stage's two files are scratch (unless kept with --debug): a signal ending the run takes
    // them too, whichever stage it stops.
    std::optional<base::RemovedOnSignal> query_guard, result_guard;
    // The guards are set before either file is written, so a signal in between leaves nothing
    // behind. They last for one pass of the loop; with --debug they stay empty and the files are
    // kept.
    if (!options.debug) {
      query_guard.emplace(query);
      result_guard.emplace(result);
    }
    clear_stage_name(query);
    clear_stage_name(result);
    std::string faa;
    for (std::size_t k = 0; k < pending.size(); ++k) {
      const Feature& f = features[pending[k]];
      auto it = by_id.find(f.seqid);
      // A protein whose contig is unknown is left out of the query but keeps its number. If the
      // second of three is skipped, the records are >1 and >3, and a hit for 3 still reaches
      // pending[2]. Counting the written records instead would shift the names onto wrong
      // proteins.
      if (it == by_id.end()) continue;
      faa += fmt::format(">{}\n{}\n", k + 1, cds_protein(it->second->bases, f, options.gcode));
    }
    write_stage_file(options, query, faa);
    log::info(kTarget, fmt::format("There are still {} unannotated CDS left (started with {})", pending.size(), total));
    log::info(kTarget, fmt::format("Will use {} to search against {} with {} CPUs", kind_name(stage.kind),
                                   stage.path.string(), options.cpus));
    // Each branch leaves its table in `result` or throws, so the reading below serves all three.
    // The cache goes only to the in-process search.
    if (stage.kind == SearchKind::Profeng3)
      run_profile_scan(options, stage, query, result);
    else if (options.lsearchp_c)
      run_lsearch_outside(options, stage, query, result);
    else
      run_lsearch_in_process(options, stage, query, result, karlin);
    std::string table, error;
    if (!text::read_whole(result, table, error)) throw CoreError::io(error + ": " + result.string());
    apply_hits(features, pending, read_hits(table, stage.kind), stage.inference_prefix);
    // A failed removal is ignored, as the hits have already been applied and a leftover scratch
    // file does not spoil the annotation.
    if (!options.debug) {
      std::error_code ec;
      std::filesystem::remove(query, ec);
      std::filesystem::remove(result, ec);
    }
  }
  label_remaining(features, "hypothetical protein");
}

}  // namespace orvan::annotwell::annotate
