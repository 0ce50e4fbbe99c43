// The annotation cascade: the proteins still without a product are searched stage by stage
// (in-process protein search or profile scan) and the first hit of each names it.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/process.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/base/error.hpp"
#include "orvan/profile/hmm.hpp"
#include "orvan/profile/pressed.hpp"
#include "orvan/profile/scan.hpp"
#include "orvan/search/cli/entries.hpp"
#include "orvan/search/stat/query_karlin.hpp"
#include "text.hpp"

namespace orvan::annotwell::annotate {

namespace {
constexpr const char* kTarget = "annotwell_core::annotate";
constexpr const char* kOutfmt = "6 qseqid sseqid pident length evalue bitscore stitle";

const char* kind_name(SearchKind kind) { return kind == SearchKind::Lsearch ? "Lsearch" : "Profeng3"; }

std::string exponent_text(double value) {
  // 1e-30, 1e-9: the shortest form in exponent notation.
  std::string t = fmt::format("{:e}", value);
  auto e = t.find('e');
  std::string mantissa = t.substr(0, e);
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  return fmt::format("{}e{}", mantissa, std::stoi(t.substr(e + 1)));
}

// An E-value as the log shows it: the plain decimal form (0.000000001) while it stays short,
// the exponent form past that (1e-300 is not written with 300 digits).
std::string shown_evalue(double value) {
  std::string plain = plain_decimal(value);
  return plain.size() <= 20 ? plain : exponent_text(value);
}

// The profile scan writes its own "Error:" lines for a missing library or query file before it
// throws: those are checked first, so that the failure is reported once, as the step's.
void check_profile_files(const AnnotationDb& stage, const std::filesystem::path& query) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string db = stage.path.string(), p3m = db + ".p3m";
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
                            const std::filesystem::path& result, search::QueryKarlinCache& karlin,
                            std::uint64_t max_targets = 1) {
  const double evalue = stage.evalue.value_or(options.evalue);
  const std::uint32_t coverage = stage.coverage.value_or(options.coverage);
  log::info(kTarget, fmt::format("Running (lib-linked): lsearchp --query {} --db {} --evalue {} --outfmt \"{}\"",
                                 query.string(), stage.path.string(), shown_evalue(evalue), kOutfmt));
  search::cli::LsearchpArgs args;
  args.common.query = query.string();
  args.common.db = stage.path.string();
  args.common.out = result.string();
  args.common.outfmt = kOutfmt;
  args.common.evalue = evalue;
  args.common.num_threads = std::max<std::uint64_t>(options.cpus, 1);
  args.common.qcov_hsp_perc = coverage;
  args.common.max_target_seqs = max_targets;
  args.common.scratch_out = !options.debug;
  args.matrix = "BLOSUM62";
  args.seg = "no";
  args.comp_based_stats = 2;
  try {
    search::cli::lsearchp::run_batched(std::move(args), karlin);
  } catch (const std::exception& e) {
    throw CoreError::tool_failed("lsearchp", e.what());
  }
}

void run_lsearch_outside(const RunOptions& options, const AnnotationDb& stage, const std::filesystem::path& query,
                         const std::filesystem::path& result, std::uint64_t max_targets = 1) {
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
                                        std::to_string(max_targets),
                                        "-seg",
                                        "no",
                                        "-outfmt",
                                        kOutfmt,
                                        "-out",
                                        result.string()};
  std::string joined;
  for (const auto& a : arguments) joined += (joined.empty() ? "" : " ") + a;
  log::info(kTarget, fmt::format("Running (shell-out): {} {}", program, joined));
  auto outcome = run_child(program, arguments, StreamMode::Inherit, StreamMode::Discard, StreamMode::Discard);
  if (!outcome.started) throw CoreError::tool_failed("lsearchp", fmt::format("{}: {}", program, outcome.start_error));
  if (!outcome.success()) {
    throw CoreError::tool_failed("lsearchp", fmt::format("{} a terminé avec {}", program, outcome.status_text(true)));
  }
}

void run_profile_scan(const RunOptions& options, const AnnotationDb& stage, const std::filesystem::path& query,
                      const std::filesystem::path& result) {
  const std::string evalue = plain_decimal(options.evalue);
  log::info(kTarget, fmt::format("Running (lib-linked): profscan --noali --notextw --acc --tblout {} -E {} {} {}",
                                 result.string(), shown_evalue(options.evalue), stage.path.string(), query.string()));
  check_profile_files(stage, query);
  profile::ScanArgs args;
  args.hmmdb = stage.path;
  args.seqfile = query;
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

// The trusted score (TC1) of each profile of a pressed library, by the name the per-target
// table shows. Empty unless every profile carries one: a family profile names a protein only
// above its trusted score, and a library without cut-off lines keeps the E-value test alone.
std::unordered_map<std::string, float> trusted_cutoffs(const AnnotationDb& stage) {
  std::unordered_map<std::string, float> cutoffs;
  auto models = profile::read_pressed_models(stage.path.string() + ".p3m");
  if (!models.ok() || models.value().empty()) return cutoffs;
  for (const auto& h : models.value()) {
    if (!(h.flags & profile::hmm_flags::kTc)) return {};
    // Two profiles under one name: the stricter score holds for both.
    auto [it, fresh] = cutoffs.try_emplace(h.name, h.cutoffs[2]);
    if (!fresh) it->second = std::max(it->second, h.cutoffs[2]);
  }
  return cutoffs;
}

// The per-target table without the rows whose full-sequence score is below the profile's
// trusted score, so that the next profile of the query (if any passes) is the best one.
std::string above_trusted(std::string_view table, const std::unordered_map<std::string, float>& cutoffs) {
  std::string kept;
  for (std::string_view line : text::lines(table)) {
    if (!line.empty() && line[0] != '#') {
      auto fields = text::split_ascii_ws(line);
      if (fields.size() >= 6) {
        auto it = cutoffs.find(std::string(fields[0]));
        float score = 0;
        const std::string_view t = fields[5];
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), score);
        if (it != cutoffs.end() && (ec != std::errc() || p != t.data() + t.size() || score < it->second)) continue;
      }
    }
    kept += line;
    kept += '\n';
  }
  return kept;
}

// A protein of the kingdom's resistance set names a CDS, from whichever similarity stage, only
// when the CDS is that gene: at this identity, the alignment spanning this share of both
// proteins. The named-protein set holds the resistance proteins under their gene names and is
// searched at the ordinary E-value, where the nearest hit of a chromosomal relative (a
// reductase, a dehydrogenase at 40-88 %) is often a resistance protein; and a long relative
// (a chaperone of 700 residues at 62 %) passes even the resistance stage's E-value. Alleles of
// one gene lie above the floor.
constexpr double kSameGeneIdentity = 90.0;
constexpr double kSameGeneCoverage = 90.0;

// The proteins of the kingdom's resistance set, by identifier, with their lengths, read from the
// set's sequence file. Empty when the cascade has no such stage or its file holds no sequence
// records, so that other databases keep the E-value and coverage tests alone.
std::unordered_map<std::string, std::size_t> resistance_set(const RunOptions& options,
                                                            const std::vector<AnnotationDb>& stages) {
  std::unordered_map<std::string, std::size_t> lengths;
  if (!options.dbdir) return lengths;
  const auto amr = *options.dbdir / "kingdom" / kingdom_name(options.kingdom) / "AMR";
  auto is_resistance = [&](const AnnotationDb& s) { return s.kind == SearchKind::Lsearch && s.path == amr; };
  if (std::none_of(stages.begin(), stages.end(), is_resistance)) return lengths;
  std::string records, error;
  if (!text::read_whole(amr, records, error)) return lengths;
  std::size_t* length = nullptr;
  for (std::string_view line : text::lines(records)) {
    if (line.starts_with('>')) {
      line.remove_prefix(1);
      const auto end = line.find_first_of(" \t\r");
      length = &lengths[std::string(line.substr(0, end))];
      *length = 0;
    } else if (length) {
      for (char c : line) *length += c != '*' && static_cast<unsigned char>(c) > ' ';
    }
  }
  return lengths;
}

// The similarity table without the rows that would name a CDS after a resistance protein it is
// not: below the identity, or an alignment short of either protein's length. Rows of other
// subjects are kept as they are.
template <typename QueryLength>
std::string same_gene_rows(std::string_view table, const std::unordered_map<std::string, std::size_t>& resistance,
                           QueryLength&& query_length) {
  std::string kept;
  for (std::string_view line : text::lines(table)) {
    if (!line.empty() && line[0] != '#') {
      auto fields = text::split(line, "\t");
      if (fields.size() >= 4) {
        auto it = resistance.find(std::string(fields[1]));
        if (it != resistance.end()) {
          const auto query = parse_u64(fields[0]);
          const auto identity = parse_f64(fields[2]);
          const auto aligned = parse_u64(fields[3]);
          const double span = aligned ? 100.0 * static_cast<double>(*aligned) : 0.0;
          const std::size_t qlen = query ? query_length(*query) : 0;
          if (!identity || *identity < kSameGeneIdentity || qlen == 0 ||
              span < kSameGeneCoverage * static_cast<double>(qlen) ||
              span < kSameGeneCoverage * static_cast<double>(it->second))
            continue;
        }
      }
    }
    kept += line;
    kept += '\n';
  }
  return kept;
}

// A similarity stage's hits under the same-gene rule. The stage's search keeps one target per
// protein; where that target is a resistance protein the CDS is not, the CDS is searched again
// for as many targets as the resistance set holds and one more, and takes the first that passes,
// so that the stage's other proteins name it as they would without the resistance proteins.
std::vector<SearchHit> same_gene_hits(const RunOptions& options, const AnnotationDb& stage, const FeatureList& features,
                                      const std::vector<std::size_t>& pending,
                                      const std::unordered_map<std::string, const Contig*>& by_id,
                                      const std::unordered_map<std::string, std::size_t>& resistance,
                                      std::string_view table, const std::filesystem::path& query,
                                      const std::filesystem::path& result, search::QueryKarlinCache& karlin) {
  auto protein = [&](std::uint64_t k) {
    if (k == 0 || k > pending.size()) return std::string();
    const Feature& f = features[pending[k - 1]];
    auto it = by_id.find(f.seqid);
    return it == by_id.end() ? std::string() : cds_protein(it->second->bases, f, options.gcode);
  };
  // Only the rows on resistance proteins need the query's length: those few are translated again.
  auto length = [&](std::uint64_t k) { return protein(k).size(); };
  auto hits = read_hits(same_gene_rows(table, resistance, length), SearchKind::Lsearch);
  std::unordered_set<std::uint64_t> named;
  for (const auto& h : hits) named.insert(h.query);
  std::string faa;
  std::size_t again = 0;
  for (const auto& h : read_hits(table, SearchKind::Lsearch)) {
    if (named.count(h.query)) continue;
    faa += fmt::format(">{}\n{}\n", h.query, protein(h.query));
    ++again;
  }
  if (again == 0) return hits;
  auto second = [](const std::filesystem::path& p) {
    auto q = p;
    return q.replace_filename(p.stem().string() + ".again" + p.extension().string());
  };
  const auto query_again = second(query), result_again = second(result);
  write_stage_file(options, query_again, faa);
  log::info(kTarget, fmt::format("{} CDS nearest to a resistance protein they are not: searching {} again", again,
                                 stage.path.string()));
  const std::uint64_t targets = resistance.size() + 1;
  if (options.lsearchp_c)
    run_lsearch_outside(options, stage, query_again, result_again, targets);
  else
    run_lsearch_in_process(options, stage, query_again, result_again, karlin, targets);
  std::string more, error;
  if (!text::read_whole(result_again, more, error)) throw CoreError::io(error + ": " + result_again.string());
  for (auto& h : read_hits(same_gene_rows(more, resistance, length), SearchKind::Lsearch)) hits.push_back(std::move(h));
  std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) { return a.query < b.query; });
  if (!options.debug) {
    std::error_code ec;
    std::filesystem::remove(query_again, ec);
    std::filesystem::remove(result_again, ec);
  }
  return hits;
}

void label_remaining(FeatureList& features, const std::string& label) {
  std::size_t n = 0;
  for (auto& f : features) {
    if (f.ftype == FeatureType::Cds && !f.has_qualifier("product")) {
      f.add_qualifier("product", label);
      ++n;
    }
  }
  if (n > 0) log::info(kTarget, fmt::format("Labelling remaining {} proteins as '{}'", n, label));
}
}  // namespace

void apply_hits(FeatureList& features, const std::vector<std::size_t>& pending, const std::vector<SearchHit>& hits,
                const std::string& inference_prefix) {
  std::size_t cleaned = 0;
  for (const auto& hit : hits) {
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
      if (clean == "hypothetical protein") {
        cds.add_qualifier("note", product);
        cds.remove_qualifiers("gene");
        cds.remove_qualifiers("EC_number");
        ec.clear();
        gene.clear();
        cog.clear();
      }
    }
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
  std::unordered_map<std::string, const Contig*> by_id;
  for (const auto& c : contigs) by_id[c.id] = &c;
  std::size_t total = 0;
  for (const auto& f : features) total += f.ftype == FeatureType::Cds;
  const auto resistance = resistance_set(options, stages);
  search::QueryKarlinCache karlin;

  for (const auto& stage : stages) {
    if (options.fast && stage.kind == SearchKind::Profeng3) {
      log::info(kTarget, fmt::format("In --fast mode so skipping non-LSEARCH search against {}", stage.path.string()));
      continue;
    }
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < features.size(); ++i) {
      if (features[i].ftype == FeatureType::Cds && !features[i].has_qualifier("product")) pending.push_back(i);
    }
    if (pending.empty()) {
      log::info(kTarget, "All CDS annotated; cascade stops.");
      return;
    }
    std::string name = stage.path.has_filename() ? stage.path.filename().string() : std::string("db");
    const auto query = options.outdir / fmt::format("{}.{}.tmp.faa", options.prefix, name);
    const auto result = options.outdir / fmt::format("{}.{}.tmp.{}", options.prefix, name,
                                                     stage.kind == SearchKind::Lsearch ? "tab" : "tblout");
    std::string faa;
    for (std::size_t k = 0; k < pending.size(); ++k) {
      const Feature& f = features[pending[k]];
      auto it = by_id.find(f.seqid);
      if (it == by_id.end()) continue;
      faa += fmt::format(">{}\n{}\n", k + 1, cds_protein(it->second->bases, f, options.gcode));
    }
    write_stage_file(options, query, faa);
    log::info(kTarget, fmt::format("There are still {} unannotated CDS left (started with {})", pending.size(), total));
    log::info(kTarget, fmt::format("Will use {} to search against {} with {} CPUs", kind_name(stage.kind),
                                   stage.path.string(), options.cpus));
    if (stage.kind == SearchKind::Profeng3)
      run_profile_scan(options, stage, query, result);
    else if (options.lsearchp_c)
      run_lsearch_outside(options, stage, query, result);
    else
      run_lsearch_in_process(options, stage, query, result, karlin);
    std::string table, error;
    if (!text::read_whole(result, table, error)) throw CoreError::io(error + ": " + result.string());
    if (stage.kind == SearchKind::Profeng3) {
      const auto cutoffs = trusted_cutoffs(stage);
      if (!cutoffs.empty()) table = above_trusted(table, cutoffs);
    }
    std::vector<SearchHit> hits;
    if (stage.kind == SearchKind::Lsearch && !resistance.empty()) {
      hits = same_gene_hits(options, stage, features, pending, by_id, resistance, table, query, result, karlin);
    } else {
      hits = read_hits(table, stage.kind);
    }
    apply_hits(features, pending, hits, stage.inference_prefix);
    if (!options.debug) {
      std::error_code ec;
      std::filesystem::remove(query, ec);
      std::filesystem::remove(result, ec);
    }
  }
  label_remaining(features, "hypothetical protein");
}

}  // namespace orvan::annotwell::annotate
