// The profile search program: reads the targets once, then searches, reports and tabulates
// one model of the library at a time.
#include "orvan/profile/profsearch.hpp"

#include <fmt/format.h>
#include <xmmintrin.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <unordered_map>

#include "../report/scan_report.hpp"
#include "library_file.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/profile/numfmt.hpp"
#include "orvan/profile/pipeline.hpp"
#include "orvan/profile/profpress.hpp"
#include "orvan/profile/scan_tables.hpp"
#include "orvan/profile/text_io.hpp"
#include "search_workers.hpp"

namespace orvan::profile::profsearch {

namespace fs = std::filesystem;

namespace {

const char* const kRule = "# - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -\n";

// Where a report or table goes: standard output, a file descriptor of the output set, or
// nowhere ("NUL", the name callers use for the null device).
class Sink {
 public:
  // Descriptor 1 is written directly; the flag makes write() flush stdio first.
  static Sink standard_output() { return Sink(1, true); }
  static Sink nowhere() { return Sink(-1, false); }
  static Sink file(int fd) { return Sink(fd, false); }

  // run() asks this to decide whether to build the report text at all.
  bool discards() const { return fd_ < 0; }

  void write(const std::string& text) const {
    if (fd_ < 0 || text.empty()) return;
    // Text still held in the stdio buffer would otherwise come out after what is written straight
    // to the descriptor.
    if (stdout_) std::fflush(stdout);
    // The write result is zero on success and otherwise an error number, turned here into the
    // system's message.
    if (int err = base::write_all(fd_, text)) throw base::Error(std::strerror(err));
  }

 private:
  Sink(int fd, bool is_stdout) : fd_(fd), stdout_(is_stdout) {}
  int fd_;
  bool stdout_;
};

// Opens `path` through the output set and records its descriptor in `opened`, which run() closes
// before the commit. "NUL" is neither registered nor opened, so it takes no part in the set's
// checks.
Sink open_sink(base::OutputSet& outputs, const fs::path& path, std::vector<int>& opened) {
  if (path == "NUL") return Sink::nowhere();
  opened.push_back(outputs.open(path));
  return Sink::file(opened.back());
}

// The presence of PHASE_TRACE counts, not its content: an empty value turns tracing on too, and
// one that is not valid UTF-8 leaves it off.
bool phase_tracing() {
  const char* v = std::getenv("PHASE_TRACE");
  return v != nullptr && base::utf8::is_valid(v);
}

// The effective values of one search. run() starts from these defaults and replaces them through
// derive_settings once the targets are counted, so a default changed here must be changed there as
// well.
struct Settings {
  double E = 10.0, incE = 0.01, domE = 10.0, incdomE = 0.01;
  double F1 = 0.02, F2 = 1e-3, F3 = 1e-5;
  double Z = 0;
  std::uint64_t textw = 120;
  bool unlimited = false;
  std::uint32_t seed = 42;
  bool bias_filter = true, null2 = true;
};

// Resolves the options into one set of values. `max` wins over the single filter options: with
// `max` and an f1 of 0.05, F1 is 1.0 and the bias filter is off. It leaves null2 alone, which only
// `no_null2` turns off.
Settings derive_settings(const ProfsearchArgs& a, std::size_t ntargets) {
  Settings s;
  s.E = a.e_value.value_or(10.0);
  s.incE = a.inc_e.value_or(0.01);
  s.domE = a.dom_e.value_or(10.0);
  s.incdomE = a.incdom_e.value_or(0.01);
  s.F1 = a.max ? 1.0 : a.f1.value_or(0.02);
  s.F2 = a.max ? 1.0 : a.f2.value_or(1e-3);
  s.F3 = a.max ? 1.0 : a.f3.value_or(1e-5);
  // Without a given search space size, the number of targets read is used, so the FASTA file must
  // be parsed before this call.
  s.Z = a.z.value_or(static_cast<double>(ntargets));
  s.textw = a.textw.value_or(120);
  // A text width of 0 means the same as `no_textw`; report_model then passes on a width of 0,
  // whatever textw holds.
  s.unlimited = a.no_textw || (a.textw && *a.textw == 0);
  s.seed = static_cast<std::uint32_t>(a.seed.value_or(42));
  s.bias_filter = !a.no_bias && !a.max;
  s.null2 = !a.no_null2;
  return s;
}

// Carries the settings into the form the pipeline takes. It needs the result of derive_settings,
// since Z and the filter thresholds are final only there; the domain search space stays optional,
// so that an absent value can be told from a given one.
PipelineOptions pipeline_options(const ProfsearchArgs& a, const Settings& s) {
  PipelineOptions o;
  o.z = s.Z;
  o.domz = a.dom_z;
  o.f1 = s.F1;
  o.f2 = s.F2;
  o.f3 = s.F3;
  o.report_evalue = s.E;
  o.include_evalue = s.incE;
  o.dom_report_evalue = s.domE;
  o.dom_include_evalue = s.incdomE;
  o.rt1 = 0.25f;
  o.rt2 = 0.10f;
  o.rt3 = 0.20f;
  o.seed = s.seed;
  o.max_mode = a.max;
  o.do_biasfilter = s.bias_filter;
  o.do_null2 = s.null2;
  o.long_target = false;
  // The per-sequence table alone (the report discarded) shows no domain accuracy.
  o.domain_accuracy = !(a.output && *a.output == "NUL") || a.domtblout.has_value();
  return o;
}

// Lists the files and just those options the caller gave, reading the arguments rather than the
// derived settings, so a default in effect does not show. The formatted lines and the plain ones
// append to the same string, which keeps them in order.
std::string banner(const ProfsearchArgs& a) {
  std::string out;
  auto o = std::back_inserter(out);
  out += "# profsearch :: search profile(s) against a sequence database\n";
  out += "# PROFENG 3.4 (December 2026); ORVAN ARG VIVADURIR, see its README.md\n";
  out += "# Copyright (C) the ORVAN ARG VIVADURIR authors.\n";
  out += "# Freely distributed under the terms of the project licence.\n";
  out += kRule;
  fmt::format_to(o, "# query HMM file:                  {}\n", a.hmm_file.string());
  fmt::format_to(o, "# target sequence database:        {}\n", a.seq_file.string());
  if (a.output) fmt::format_to(o, "# output directed to file:         {}\n", a.output->string());
  if (a.tblout) fmt::format_to(o, "# per-seq hits tabular output:     {}\n", a.tblout->string());
  if (a.domtblout) fmt::format_to(o, "# per-dom hits tabular output:     {}\n", a.domtblout->string());
  if (a.no_ali) out += "# show alignments in output:       no\n";
  if (a.no_textw) out += "# max ASCII text line length:      unlimited\n";
  if (a.textw) fmt::format_to(o, "# max ASCII text line length:      {}\n", *a.textw);
  if (a.e_value) fmt::format_to(o, "# sequence reporting threshold:    E-value <= {}\n", format_g(*a.e_value, 6));
  if (a.dom_e) fmt::format_to(o, "# domain reporting threshold:      E-value <= {}\n", format_g(*a.dom_e, 6));
  if (a.inc_e) fmt::format_to(o, "# sequence inclusion threshold:    E-value <= {}\n", format_g(*a.inc_e, 6));
  if (a.incdom_e) fmt::format_to(o, "# domain inclusion threshold:      E-value <= {}\n", format_g(*a.incdom_e, 6));
  if (a.max) out += "# Max sensitivity mode:            on [all heuristic filters off]\n";
  if (a.f1) fmt::format_to(o, "# MSV filter P threshold:       <= {}\n", format_g(*a.f1, 6));
  if (a.f2) fmt::format_to(o, "# Vit filter P threshold:       <= {}\n", format_g(*a.f2, 6));
  if (a.f3) fmt::format_to(o, "# Fwd filter P threshold:       <= {}\n", format_g(*a.f3, 6));
  if (a.no_bias) out += "# biased composition HMM filter:   off\n";
  if (a.no_null2) out += "# null2 bias corrections:          off\n";
  if (a.z) fmt::format_to(o, "# sequence search space set to:    {:.0f}\n", *a.z);
  if (a.dom_z) fmt::format_to(o, "# domain search space set to:      {:.0f}\n", *a.dom_z);
  if (a.seed) {
    if (*a.seed == 0) {
      out += "# random number seed:              one-time arbitrary\n";
    } else {
      fmt::format_to(o, "# random number seed set to:       {}\n", *a.seed);
    }
  }
  if (a.threads) fmt::format_to(o, "# number of worker threads:        {}\n", *a.threads);
  out += kRule;
  out += "\n";
  return out;
}

// Totals for one model over the whole target set; run() starts a new one for each model.
struct Counters {
  std::uint64_t nseqs = 0, nres = 0, msv = 0, bias = 0, vit = 0, fwd = 0;
};

// Closes a model's report section with its filter counts and search spaces. The model count is a
// fixed 1 because a section covers a single model, and the "//" line marks its end.
void write_statistics(std::string& out, const Hmm& hmm, const Counters& c, const ProfsearchArgs& a, const Settings& s,
                      std::uint64_t nreported) {
  auto o = std::back_inserter(out);
  out += "Internal pipeline statistics summary:\n";
  out += "-------------------------------------\n";
  fmt::format_to(o, "Query model(s):                            1  ({} nodes)\n", hmm.m);
  fmt::format_to(o, "Target sequences:                    {:>7}  ({} residues searched)\n", c.nseqs, c.nres);
  const double n = static_cast<double>(c.nseqs);
  write_filter_passes(out, 37, 7, {c.msv, c.bias, c.vit, c.fwd}, n, s.F1, s.F2, s.F3);
  // The target search space is handed over as set only when the caller gave one; otherwise the
  // empty optional goes with the target count n.
  write_search_spaces(out, a.z ? std::optional<double>(s.Z) : std::nullopt, n, a.dom_z, static_cast<double>(nreported));
  out += "//\n";
}

// Everything one call keeps across models.
struct Search {
  // A reference to run()'s own parameter, which outlives this object.
  const ProfsearchArgs& args;
  Settings settings;
  PipelineOptions options;
  std::vector<TargetRecord> records;
  // Runs parallel to `records`: dsqs[i] is the digital form of records[i], and the scans index
  // both with the same number.
  std::vector<DigitalSequence> dsqs;
  std::unordered_map<std::string, std::size_t> by_name;  // the last record of each name
  NullModel null_model;
  // Null when fewer than two threads were asked for; the scan then runs on the calling thread.
  std::unique_ptr<base::ThreadPool> pool;
};

// The reported hits' domain alignments (their displays and alignment coordinates), written into
// the report's domain annotation when there is a report.
void align_reported_hits(Search& s, const Hmm& hmm, const Profile& profile, TopHits& th, std::string* report,
                         const ReportSettings& rs) {
  const std::size_t width = rs.width;
  // The reported hits are taken from the front of the sorted order, so the list must be sorted and
  // its thresholds applied before this runs.
  for (std::uint64_t r = 0; r < th.nreported && r < th.order.size(); ++r) {
    Hit& hit = th.hits[th.order[r]];
    if (report) {
      auto o = std::back_inserter(*report);
      const std::string desc = hit.description ? *hit.description : std::string();
      if (desc.empty()) {
        fmt::format_to(o, ">> {}\n", hit.name);
      } else {
        // The 5 is ">> " and the two spaces before the description. At width 120 a name of 10
        // leaves 105 characters; at width 40 a name of 20 leaves 15, which is raised to 32, so the
        // line may then pass the width.
        const std::size_t used = hit.name.size() + 5;
        const std::string shown =
            width == 0 ? desc : cut_description(desc, std::max<std::size_t>(32, width > used ? width - used : 0));
        fmt::format_to(o, ">> {}  {}\n", hit.name, shown);
      }
    }
    // Stays the length stored in the hit when the record is not found or its text does not
    // digitize; the domains are then written without the alignment step.
    int L = hit.target_length;
    if (auto it = s.by_name.find(hit.name); it != s.by_name.end()) {
      auto dsq = hmm.alphabet.digitize(s.records[it->second].sequence);
      if (dsq.ok()) {
        // The digital form carries a sentinel at each end: 102 codes are 100 residues.
        L = static_cast<int>(dsq.value().size()) - 2;
        align_hit_domains(hit, profile, hmm, dsq.value(), L, hit.name);
      }
    }
    if (report) write_hit_domains(*report, hit, hmm.m, L, rs);
  }
}

// The model's report section (with the alignment step), then its table rows. A discarded report
// (null) is not written; the alignments are then worked out only for the domain table, whose
// rows give their coordinates, and not at all without one: they are the costliest part of a
// model's report, and the per-sequence table uses none of them.
void report_model(Search& s, const Hmm& hmm, const Profile& profile, TopHits& th, const Counters& c,
                  std::string* report, std::string* tbl, std::string* domtbl, bool tables_opened) {
  // The three output strings are independent, and a null one is skipped. `tables_opened` is false
  // for the first model alone, so each table gets a single header however many models follow.
  const ProfsearchArgs& a = s.args;
  // Zero is how the report writers are told not to limit the line.
  const std::size_t width = s.settings.unlimited ? 0 : s.settings.textw;
  ReportSettings rs{width, false, !a.no_ali, "Sequence"};

  if (report) {
    auto o = std::back_inserter(*report);
    fmt::format_to(o, "Query:       {}  [M={}]\n", hmm.name, hmm.m);
    if (hmm.accession && !hmm.accession->empty()) fmt::format_to(o, "Accession:   {}\n", *hmm.accession);
    if (hmm.description && !hmm.description->empty()) fmt::format_to(o, "Description: {}\n", *hmm.description);
    *report += "Scores for complete sequences (score includes all domains):\n";
    write_target_list(*report, th, rs);
    *report += "\n\n";
    fmt::format_to(o, "Domain annotation for each sequence{}:\n", a.no_ali ? "" : " (and alignments)");
    if (th.nreported == 0) *report += "\n   [No targets detected that satisfy reporting thresholds]\n";
  }
  // This must come before the table rows below, since the domain rows print coordinates that the
  // alignment step stores in the hits.
  if (report || domtbl) align_reported_hits(s, hmm, profile, th, report, rs);
  if (report) {
    *report += "\n\n";
    write_statistics(*report, hmm, c, a, s.settings, th.nreported);
  }

  // An empty accession is treated like a missing one; the rows then show "-".
  const std::optional<std::string> qacc =
      hmm.accession && !hmm.accession->empty() ? hmm.accession : std::optional<std::string>();
  // Column widths are worked out again for each model from its own hits and names; both tables of
  // that model share them.
  const TableWidths w = table_widths(th, hmm.name, qacc);
  if (tbl) {
    if (!tables_opened) write_tblout_header(*tbl, w);
    write_tblout_rows(*tbl, th, hmm.name, w, qacc.value_or("-"));
  }
  if (domtbl) {
    if (!tables_opened) write_domtblout_header(*domtbl, w);
    write_model_domtblout_rows(*domtbl, th, hmm.name, qacc.value_or("-"), hmm.m, w);
  }
}

}  // namespace

// Turns FASTA text into target records, moving the strings out of the parser's result instead of
// copying whole sequences. A parse failure becomes a base::Error with the parser's message.
std::vector<TargetRecord> parse_targets(std::string_view text, std::string_view file) {
  auto parsed = parse_fasta_text(text, file);
  if (!parsed.ok()) throw base::Error(parsed.error().message);
  std::vector<TargetRecord> out;
  out.reserve(parsed.value().size());
  for (auto& r : parsed.value()) out.push_back({std::move(r.name), std::move(r.description), std::move(r.sequence)});
  return out;
}

// Prints the time since `clock` to standard error and restarts it, so each call measures the
// stretch since the previous one. Without tracing, `clock` is left untouched.
void phase_mark(bool tracing, const std::string& phase, std::chrono::steady_clock::time_point& clock) {
  if (!tracing) return;
  const auto now = std::chrono::steady_clock::now();
  const double ms = now > clock ? std::chrono::duration<double, std::milli>(now - clock).count() : 0.0;
  const std::string line = fmt::format("PHASE {:>20} : {:>6.2f} ms\n", phase, ms);
  std::fwrite(line.data(), 1, line.size(), stderr);
  // Read again rather than set to `now`, so the time spent printing is not charged to the next
  // phase.
  clock = std::chrono::steady_clock::now();
}

// Loads the first model and all targets, opens the outputs, then loops over the library:
// configure, scan, collect hits, report, read the next model. The targets are parsed and digitized
// once and serve every model, while profile, hits and counters are rebuilt each time. Any failure
// leaves by exception, before the commit at the end.
void run(ProfsearchArgs args) {
  // Sets the flush-to-zero bit of the SSE control register: results too small for a normal float
  // become zero, which avoids slow denormal arithmetic. The other bits are kept.
  _mm_setcsr(_mm_getcsr() | 0x8000);
  const bool tracing = phase_tracing();
  auto clock = std::chrono::steady_clock::now();

  std::ifstream lib;
  // The stream reads through this array, so it has to stay in place as long as models are read,
  // which is until the loop ends.
  char buffer[kLibraryBuffer];
  open_library(lib, buffer, args.hmm_file);
  auto first = read_ascii_hmm(lib);
  // A library without a first model fails here, whereas the end of the file after a later model
  // simply ends the loop.
  if (!first.ok()) throw base::Error(first.error().display());
  std::optional<Hmm> hmm(std::move(first.value()));
  phase_mark(tracing, "read_hmm", clock);

  // The values follow the field order of Search, so a field moved there must be moved here. An
  // alphabet of 20 letters takes the amino null model, any other the DNA one.
  Search s{args, {}, {}, {}, {}, {}, hmm->alphabet.K == 20 ? NullModel::amino() : NullModel::dna(), nullptr};
  // A copy, so that it does not depend on `hmm`, whose model is replaced in the loop.
  const Alphabet alphabet = hmm->alphabet;
  const std::string text = base::read_file(args.seq_file);
  // A compressed file is named as such, where its bytes would be text that is not UTF-8.
  if (const base::Compression c = base::detect_compression(text); c != base::Compression::none)
    throw base::Error(args.seq_file.string() + ": " + base::compressed_input_reason(c, "profsearch", "plain FASTA"));
  if (!base::utf8::is_valid(text)) {
    throw base::Error(fmt::format("{}: stream did not contain valid UTF-8", args.seq_file.string()));
  }
  s.records = parse_targets(text, args.seq_file.string());
  phase_mark(tracing, "read_fasta", clock);

  if (args.threads && *args.threads >= 2) {
    // Capped before the narrowing to int: a request for 5000 threads gives 1024.
    const auto n = std::min<std::uint64_t>(*args.threads, 1024);
    s.pool = std::make_unique<base::ThreadPool>(static_cast<int>(n));
  }
  for (std::size_t i = 0; i < s.records.size(); ++i) s.by_name[s.records[i].name] = i;
  // Done after the pool exists, so that the work can be shared out, and before the loop, so that
  // it is paid for once.
  s.dsqs = digitize_targets(s.records, alphabet, s.pool.get());
  phase_mark(tracing, "digitize_dsq", clock);

  // Every output is checked against the inputs and the others, written under a temporary
  // name and renamed only when the whole search succeeded.
  base::OutputSet outputs;
  outputs.add_input(args.hmm_file);
  outputs.add_input(args.seq_file);
  std::vector<int> opened;
  // Without -o the report goes to the standard output: "-", one stream with /dev/stdout.
  if (!args.output) outputs.add_output("-");
  const Sink report_sink = args.output ? open_sink(outputs, *args.output, opened) : Sink::standard_output();
  report_sink.write(banner(args));
  // An option not given leaves its sink empty and the table unbuilt. "NUL" gives a sink that is
  // present but discards, so that table's text is still put together.
  std::optional<Sink> tbl_sink, domtbl_sink;
  if (args.tblout) tbl_sink = open_sink(outputs, *args.tblout, opened);
  if (args.domtblout) domtbl_sink = open_sink(outputs, *args.domtblout, opened);

  // Held back until here because the default Z is the number of records.
  s.settings = derive_settings(args, s.records.size());
  s.options = pipeline_options(args, s.settings);
  bool tables_opened = false;
  for (;;) {
    Profile profile(*hmm);
    profile.configure(*hmm, s.null_model, ProfileMode::local, 100);
    phase_mark(tracing, "gm_config", clock);

    std::vector<ScanItem> items;
    if (s.pool) {
      items = scan_parallel(*s.pool, s.records, s.dsqs, s.null_model, *hmm, profile, s.options);
    } else {
      // The sequential scan takes a profile it may change; the copy keeps `profile` as configured
      // for the alignment step. The parallel scan makes its own copies, one per chunk.
      Profile copy = profile;
      Pipeline pl(s.options);
      items = scan_sequential(s.records, s.dsqs, s.null_model, *hmm, copy, pl);
    }
    phase_mark(tracing, "pipeline_scan", clock);

    TopHits th;
    Counters c;
    c.nseqs = s.records.size();
    // Items stand in target order, with or without a hit, so the totals cover every target and i +
    // 1 is the number of targets seen so far.
    for (std::size_t i = 0; i < items.size(); ++i) {
      ScanItem& item = items[i];
      c.nres += item.residues;
      c.msv += item.msv_passed;
      c.bias += item.bias_passed;
      c.vit += item.vit_passed;
      c.fwd += item.fwd_passed;
      if (!item.hit) continue;
      // Judges the hit as if the search had stopped at this target. With Z = 1000, E = 10 and an
      // E-value of 50, the share per target is 0.05: at target 100 that makes 5 and passes, at
      // target 300 it makes 15 and does not. A given Z is used as it is, so the E-value itself is
      // compared.
      const double running = args.z ? s.settings.Z : static_cast<double>(i + 1);
      // A search space of zero would divide by zero; the E-value is then taken unscaled.
      const double per_target = s.settings.Z > 0 ? item.hit->evalue / s.settings.Z : item.hit->evalue;
      item.hit->reportable_when_found = per_target * running <= s.settings.E;
      th.push(std::move(*item.hit));
    }
    items.clear();
    th.sort();
    // The flag goes with the value so that a domain search space given as 0 differs from none
    // given.
    th.apply_thresholds(s.settings.E, s.settings.incE, s.settings.Z, args.dom_z.has_value(), args.dom_z.value_or(0),
                        s.settings.domE, s.settings.incdomE);
    phase_mark(tracing, "aggregate_sort", clock);

    std::string report, tbl, domtbl;
    report_model(s, *hmm, profile, th, c, report_sink.discards() ? nullptr : &report, tbl_sink ? &tbl : nullptr,
                 domtbl_sink ? &domtbl : nullptr, tables_opened);
    // Written model by model, so the text of one model is all that is held in memory.
    report_sink.write(report);
    if (tbl_sink) tbl_sink->write(tbl);
    if (domtbl_sink) domtbl_sink->write(domtbl);

    auto next = read_ascii_hmm(lib);
    if (!next.ok()) {
      if (next.error().kind == HmmReadError::Kind::eof) break;
      // A later model that does not read ends the search as a failure: the output files are not
      // committed, but what went to standard output for the earlier models is already out.
      throw base::Error(next.error().display());
    }
    tables_opened = true;
    // Replaces the finished model in place; references into the old one end here.
    hmm.emplace(std::move(next.value()));
  }

  // Reached only after a clean end of the library, so this line tells a complete report from one
  // cut short.
  report_sink.write("[ok]\n");
  const std::string tail = tabular_tail(args.hmm_file.string(), args.seq_file.string(), collect_args());
  if (tbl_sink) tbl_sink->write(tail);
  if (domtbl_sink) domtbl_sink->write(tail);
  print_stage_timings();
  // The descriptors are closed before the commit gives the files their final names; nothing may be
  // written to the sinks after this.
  for (int fd : opened) outputs.close(fd);
  outputs.commit();
}

}  // namespace orvan::profile::profsearch
