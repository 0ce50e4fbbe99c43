/*
 * Scans each query sequence against a pressed profile database and writes a text report with two
 * optional tables. Under a shared folder lock it checks and reads the pressed models and their
 * index, then releases the lock, reads the queries and probes the destinations. Worker threads
 * take query indexes from an atomic counter and fill one outcome slot per query. After the join,
 * the slots are appended in query order and the finished texts are written out. Command-line
 * numbers arrive as text and are parsed here, so defaults and user values take the same path.
 */
#include "orvan/profile/scan.hpp"

#include <fmt/format.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "../report/scan_report.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/folder_lock.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/profile/numfmt.hpp"
#include "orvan/profile/pipeline.hpp"
#include "orvan/profile/pressed.hpp"
#include "orvan/profile/profpress.hpp"
#include "orvan/profile/scan_tables.hpp"

namespace orvan::profile {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fatal_open_error(const std::string& db, const std::string& message) {
  // The printed detail is limited to 127 bytes, then shortened further until it no longer ends
  // inside a multi-byte character. The exception still carries the whole message.
  std::string cut = message.substr(0, 127);
  while (!cut.empty() && !base::utf8::is_valid(cut)) cut.pop_back();
  std::fprintf(stderr, "\nError: File existence/permissions problem in trying to open HMM file %s.\n%s\n", db.c_str(),
               cut.c_str());
  throw ScanFatal(message);
}

[[noreturn]] void fatal_plain(const std::string& message) {
  std::fprintf(stderr, "\n%s", message.c_str());
  throw ScanFatal(message);
}

[[noreturn]] void bad_option(const std::string& text, const std::string& reason) {
  throw base::Error("valeur d'option invalide « " + text + " » : " + reason);
}

double parse_double(const std::string& t) {
  if (t.empty()) bad_option(t, "texte vide");
  auto v = parse_f32(t);  // grammar check; the value is read again in double precision
  if (!v) bad_option(t, "nombre invalide");
  // std::from_chars takes no leading plus, so "+1e-3" is read as "1e-3". Comparing `end` with the
  // end of the text refuses trailing characters such as the x in "10x".
  std::string body = t[0] == '+' ? t.substr(1) : t;
  double d = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), d);
  if (ec == std::errc::result_out_of_range) bad_option(t, "nombre trop grand");
  if (ec != std::errc() || end != body.data() + body.size()) bad_option(t, "nombre invalide");
  return d;
}

template <class Int>
Int parse_unsigned(const std::string& t) {
  std::string_view body = t;
  // One leading plus is dropped, and what remains must be digits to its end. A value too big for
  // Int is refused rather than wrapped: 4294967296 fails for a 32-bit option.
  if (!body.empty() && body[0] == '+') body.remove_prefix(1);
  if (body.empty()) bad_option(t, "texte vide");
  Int v{};
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec == std::errc::result_out_of_range) bad_option(t, "nombre trop grand");
  if (ec != std::errc() || end != body.data() + body.size() || body[0] == '-') bad_option(t, "chiffre invalide");
  return v;
}

std::string text_or(const std::optional<std::string>& t, const char* def) { return t ? *t : std::string(def); }
// Compares spelling, not value: "10" differs from "10.0", so the report header prints a line for
// it although the threshold is the same.
bool differs(const std::optional<std::string>& t, const char* def) { return t && *t != def; }

// The Windows null device name that callers pass to discard the report.
bool is_null_device(const fs::path& p) { return p == "NUL"; }

// A destination that cannot be created fails the run before the search, not after it: the
// outputs are written whole at the end, so their places are checked here.
void check_destination(const std::optional<fs::path>& path) {
  if (!path || is_null_device(*path)) return;
  base::OutputSet probe;
  probe.add_output(*path);
}

void write_output(const std::optional<fs::path>& path, const std::string& data, bool scratch) {
  if (!path) {
    base::claim_standard_output("the report");
    std::fwrite(data.data(), 1, data.size(), stdout);
    // Flushing first brings a failed buffered write to light while ferror can still report it.
    std::fflush(stdout);
    if (std::ferror(stdout)) throw base::Error("écriture de la sortie standard impossible");
    return;
  }
  if (is_null_device(*path)) return;
  if (scratch)
    base::write_scratch_file(*path, data);
  else
    base::write_file_atomic(*path, data);
}

// Holds one model's vector filter parts, with the keys that go with them, outside any pipeline.
// Each worker keeps one per model, so parts built for one query are at hand for the next even
// though the pipeline itself is new.
struct VectorProfileCache {
  std::optional<MsvPart> msv;
  std::optional<WideMsvPart> wide_msv;
  std::optional<ViterbiPart> vit;
  std::optional<WideViterbiPart> wide_vit;
  std::optional<ForwardPart> fwd;
  Pipeline::Key msv_key, vit_key, fwd_key;
};

// Swapping is its own inverse: the call before a model's run lends the cached parts to the
// pipeline, and the same call afterwards takes them back with whatever the run built. Parts and
// keys must move together, or a key would describe another model's part.
void exchange(Pipeline& pl, VectorProfileCache& c) {
  std::swap(pl.msv, c.msv);
  std::swap(pl.wide_msv, c.wide_msv);
  std::swap(pl.vit, c.vit);
  std::swap(pl.wide_vit, c.wide_vit);
  std::swap(pl.fwd, c.fwd);
  std::swap(pl.msv_key, c.msv_key);
  std::swap(pl.vit_key, c.vit_key);
  std::swap(pl.fwd_key, c.fwd_key);
}

}  // namespace

void scan_run(const ScanArgs& a) {
  // Sets the flush-to-zero bit for this thread; the workers copy the register later. It stays set
  // after the function returns.
  _mm_setcsr(_mm_getcsr() | 0x8000);
  const std::string db = a.hmmdb.string();
  const std::string p3m = db + ".p3m";
  // The pressed files are looked at and read while no press renames a new set into place (it holds
  // the folder's lock then): the models and their index come from one press.
  std::optional<base::FolderLock> pressed(
      std::in_place, p3m, base::FolderLock::Kind::shared,
      db + ": a press is switching the pressed files of its folder; waiting for it");
  // Only the absence of both files ends here. A database without its .p3m gets the advice to press
  // it below, and a .p3m without its source file is enough to go on.
  if (!fs::exists(a.hmmdb) && !fs::exists(p3m)) {
    fatal_open_error(db, "HMM file " + db + " not found (nor an .p3m binary of it); also looked in PFAMDB");
  }
  if (!fs::exists(p3m)) fatal_plain("Error: Failed to open binary auxfiles for " + db + ": use profpress first\n");
  for (const char* ext : {".p3f", ".p3p", ".p3i"}) {
    if (!fs::exists(db + ext)) {
      fatal_open_error(db, "Opened " + p3m + ", a pressed HMM file; but no " + ext + " file found");
    }
  }
  if (!fs::exists(a.seqfile)) {
    fatal_plain("Error: Failed to open sequence file " + a.seqfile.string() + " for reading\n");
  }
  print_stage_timings();

  const double e_value = parse_double(text_or(a.e_value, "10.0"));
  const double inc_e = parse_double(text_or(a.inc_e, "0.01"));
  const auto textw = parse_unsigned<std::size_t>(text_or(a.textw, "120"));
  const double dom_e = parse_double(text_or(a.dom_e, "10.0"));
  const double incdom_e = parse_double(text_or(a.incdom_e, "0.01"));
  // In max mode the three filter thresholds stay at 1.0 and the texts given for them are not even
  // parsed.
  double f1 = 1.0, f2 = 1.0, f3 = 1.0;
  if (!a.max) {
    f1 = parse_double(text_or(a.f1, "0.02"));
    f2 = parse_double(text_or(a.f2, "1e-3"));
    f3 = parse_double(text_or(a.f3, "1e-5"));
  }
  const auto seed = parse_unsigned<std::uint32_t>(text_or(a.seed, "42"));
  std::optional<double> z, dom_z;
  // An empty text counts as not given; parse_double would refuse it.
  if (a.z && !a.z->empty()) z = parse_double(*a.z);
  if (a.dom_z && !a.dom_z->empty()) dom_z = parse_double(*a.dom_z);

  std::vector<std::size_t> offsets;
  auto read = read_pressed_models(p3m, &offsets);
  if (!read.ok()) throw base::Error("lecture de " + p3m + " : " + read.error().display());
  std::vector<Hmm> models = std::move(read.value());
  // The alphabet is later taken from models.front(), so an empty list must not get past this
  // point.
  if (models.empty()) throw base::Error("aucun profil lu dans " + p3m);
  // A models file cut at the end of a record reads as whole models: its index tells one is gone.
  const std::string p3i = db + ".p3i";
  if (const auto fault = pressed_index_fault(base::read_file(p3i), models, offsets)) {
    throw base::Error(p3m + " ne correspond pas à son index " + p3i + " : " + *fault);
  }
  // Models and index are now in memory and checked against each other, so a waiting press may go
  // ahead while the scan runs.
  pressed.reset();
  std::string text;
  try {
    text = base::read_file(a.seqfile);
  } catch (const base::Error& e) {
    throw base::Error(FastaError{FastaError::Kind::io, e.what()}.display());
  }
  auto parsed = parse_fasta_text(text, a.seqfile.string());
  if (!parsed.ok()) throw base::Error(parsed.error().display());
  const auto& queries = parsed.value();
  check_destination(a.output);
  check_destination(a.tblout);
  check_destination(a.domtblout);

  std::string report, tbl, domtbl;
  // This iterator appends to the same string as the += lines, so formatted and fixed lines stay in
  // the order written.
  auto o = std::back_inserter(report);
  const std::string sep = "# - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -\n";
  report += "# profprobe :: search sequence(s) against a profile database\n";
  report += "# profile search library 0.5.1 (striped vector filters); December 2026; local build\n";
  report += "# Copyright (C) the ORVAN ARG VIVADURIR authors.\n";
  report += "# Freely distributed under the terms of the project licence.\n";
  report += sep;
  fmt::format_to(o, "# query sequence file:             {}\n", a.seqfile.string());
  fmt::format_to(o, "# target HMM database:             {}\n", db);
  if (a.output) fmt::format_to(o, "# output directed to file:         {}\n", a.output->string());
  if (a.tblout) fmt::format_to(o, "# per-seq hits tabular output:     {}\n", a.tblout->string());
  if (a.domtblout) fmt::format_to(o, "# per-dom hits tabular output:     {}\n", a.domtblout->string());
  if (a.acc) report += "# prefer accessions over names:    yes\n";
  if (a.noali) report += "# show alignments in output:       no\n";
  if (a.notextw) {
    report += "# max ASCII text line length:      unlimited\n";
  } else if (differs(a.textw, "120")) {
    fmt::format_to(o, "# max ASCII text line length:      {}\n", *a.textw);
  }
  if (differs(a.e_value, "10.0"))
    fmt::format_to(o, "# profile reporting threshold:     E-value <= {}\n", format_g(e_value, 6));
  if (differs(a.inc_e, "0.01"))
    fmt::format_to(o, "# profile inclusion threshold:     E-value <= {}\n", format_g(inc_e, 6));
  if (differs(a.dom_e, "10.0"))
    fmt::format_to(o, "# domain reporting threshold:      E-value <= {}\n", format_g(dom_e, 6));
  if (differs(a.incdom_e, "0.01")) {
    fmt::format_to(o, "# domain inclusion threshold:      E-value <= {}\n", format_g(incdom_e, 6));
  }
  if (a.max) report += "# Max sensitivity mode:            on [all heuristic filters off]\n";
  if (differs(a.f1, "0.02")) fmt::format_to(o, "# MSV filter P threshold:       <= {}\n", format_g(f1, 6));
  if (differs(a.f2, "1e-3")) fmt::format_to(o, "# Vit filter P threshold:       <= {}\n", format_g(f2, 6));
  if (differs(a.f3, "1e-5")) fmt::format_to(o, "# Fwd filter P threshold:       <= {}\n", format_g(f3, 6));
  if (a.nobias) report += "# biased composition HMM filter:   off\n";
  if (a.nonull2) report += "# null2 bias corrections:          off\n";
  if (z) fmt::format_to(o, "# sequence search space set to:    {:.0f}\n", *z);
  if (dom_z) fmt::format_to(o, "# domain search space set to:      {:.0f}\n", *dom_z);
  if (differs(a.seed, "42")) {
    if (seed == 0) {
      report += "# random number seed:              one-time arbitrary\n";
    } else {
      fmt::format_to(o, "# random number seed set to:       {}\n", seed);
    }
  }
  // "0" prints nothing, while another spelling of zero such as "00" prints "off". The number shown
  // is the one asked for, before it is limited to the number of queries.
  if (differs(a.cpu, "0")) {
    const auto cpu = parse_unsigned<std::uint32_t>(*a.cpu);
    if (cpu > 0) {
      fmt::format_to(o, "# multithread parallelization:     {} workers\n", cpu);
    } else {
      report += "# multithread parallelization:     off\n";
    }
  }
  report += sep;
  report += "\n";

  // The first model's alphabet encodes every query, and its size chooses the background: K of 20
  // means amino acids, anything else the DNA model.
  const Alphabet alphabet = models.front().alphabet;
  const NullModel bg = alphabet.K == 20 ? NullModel::amino() : NullModel::dna();
  std::vector<Profile> profiles;
  std::uint64_t total_nodes = 0;
  for (const auto& h : models) {
    profiles.emplace_back(h);
    profiles.back().configure(h, bg, ProfileMode::local, 100);
    total_nodes += static_cast<std::uint64_t>(h.m);
  }
  PipelineOptions po;
  // Unless the caller sets it, the search space is the number of models in the database.
  po.z = z ? *z : static_cast<double>(models.size());
  po.domz = dom_z;
  po.f1 = f1;
  po.f2 = f2;
  po.f3 = f3;
  po.report_evalue = e_value;
  po.include_evalue = inc_e;
  po.dom_report_evalue = dom_e;
  po.dom_include_evalue = incdom_e;
  po.seed = seed;
  po.max_mode = a.max;
  po.do_biasfilter = !a.nobias;
  po.do_null2 = !a.nonull2;
  const ReportSettings settings{a.notextw ? 0 : textw, a.acc, !a.noali};
  bool tbl_header = false, domtbl_header = false;
  const double n_models = static_cast<double>(models.size());

  // Each query is scanned against every model on its own: the queries are shared among the
  // workers asked for (each with its own profiles and vector-profile caches, the pipeline fresh
  // per query as before), and their texts are joined in query order, the same bytes for any
  // count.
  struct QueryOutcome {
    bool scanned = false;
    std::string report, tbl, domtbl;
    TableWidths widths;
    std::exception_ptr failure;
  };
  // Sized before the threads start and never resized while they run, so each worker can write its
  // own query's slot without a lock.
  std::vector<QueryOutcome> outcomes(queries.size());
  // The `profiles` parameter and the local `report` and `o` hide the shared ones of the same name.
  // Threads run this body at the same time, so it must change only its arguments and its own
  // outcome slot.
  auto scan_query = [&](std::size_t qi, std::vector<Profile>& profiles, std::vector<VectorProfileCache>& caches) {
    const auto& q = queries[qi];
    QueryOutcome& out = outcomes[qi];
    auto digital = alphabet.digitize(q.sequence);
    // A query with a character outside the alphabet stays unscanned and adds nothing to the report
    // or the tables.
    if (!digital.ok()) return;
    out.scanned = true;
    std::string& report = out.report;
    auto o = std::back_inserter(report);
    const DigitalSequence& dsq = digital.value();
    // The digital sequence has a sentinel at each end, which the length leaves out.
    const int L = static_cast<int>(dsq.size()) - 2;
    Pipeline pl(po);
    TopHits th;
    for (std::size_t m = 0; m < models.size(); ++m) {
      exchange(pl, caches[m]);
      pl.last_model_name = profiles[m].name;
      auto hit = run_sequence(pl, profiles[m], bg, models[m], models[m].name, dsq, dsq.size());
      exchange(pl, caches[m]);
      if (!hit) continue;
      // Without a fixed search space, the E-value is scaled to the share of models seen so far.
      // With 4 models, an E-value of 20 from the second gives 20 * 2 / 4 = 10, which a limit of 10
      // still admits; apply_thresholds judges the kept hits again once all models have run.
      const double provisional = z ? hit->evalue : hit->evalue * static_cast<double>(m + 1) / n_models;
      // Written as a negated test so that a NaN is dropped too.
      if (!(provisional <= e_value)) continue;
      hit->name = models[m].name;
      hit->accession = models[m].accession;
      hit->description = models[m].description;
      th.push(std::move(*hit));
    }
    th.sort();
    th.apply_thresholds(e_value, inc_e, *po.z, dom_z.has_value(), dom_z.value_or(0), dom_e, incdom_e);
    pl.nmodels = models.size();
    pl.nnodes = total_nodes;

    fmt::format_to(o, "Query:       {}  [L={}]\n", q.name, q.sequence.size());
    if (!q.description.empty()) fmt::format_to(o, "Description: {}\n", q.description);
    report += "Scores for complete sequence (score includes all domains):\n";
    write_target_list(report, th, settings);
    report += "\n\n";
    fmt::format_to(o, "Domain annotation for each model{}:\n", settings.show_alignments ? " (and alignments)" : "");
    if (th.nreported == 0) {
      report += "\n   [No targets detected that satisfy reporting thresholds]\n";
    } else {
      // Walks the first nreported entries of the sorted order, so sorting and thresholds must both
      // come before this. A hit carries its model's name rather than an index, hence the lookup by
      // name.
      for (std::uint64_t r = 0; r < th.nreported; ++r) {
        Hit& hit = th.hits[th.order[r]];
        const Hmm* profile = nullptr;
        for (const auto& h : models) {
          if (h.name == hit.name) profile = &h;  // the last of equal names
        }
        if (profile) write_domain_annotation(report, hit, *profile, dsq, L, q.name, settings);
      }
    }
    report += "\n\n";
    if (a.domtblout || a.tblout) out.widths = table_widths(th, q.name);
    if (a.domtblout) write_domtblout_rows(out.domtbl, th, q.name, L, out.widths);
    if (a.tblout) write_tblout_rows(out.tbl, th, q.name, out.widths);
    ScanStats st;
    st.L = L;
    st.models = models.size();
    st.nodes = total_nodes;
    st.past_msv = pl.n_past_msv;
    st.past_bias = pl.n_past_bias;
    st.past_vit = pl.n_past_vit;
    st.past_fwd = pl.n_past_fwd;
    st.reported = th.nreported;
    st.f1 = f1;
    st.f2 = f2;
    st.f3 = f3;
    st.z = z;
    st.domz = dom_z;
    write_pipeline_stats(report, st);
    report += "//\n";
  };
  std::size_t workers = 1;
  if (a.cpu) workers = std::max<std::size_t>(1, parse_unsigned<std::uint32_t>(*a.cpu));
  // At least one worker and no more than there are queries: 8 asked for with 3 queries gives 3,
  // and 0 gives 1.
  workers = std::min(workers, std::max<std::size_t>(1, queries.size()));
  const unsigned int csr = _mm_getcsr();
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The vector filters expect denormals flushed to zero on every thread, as on the caller's.
    _mm_setcsr(csr);
    // Each run sets a profile to the query's length: every worker works on profiles of its own.
    std::vector<Profile> mine = profiles;
    std::vector<VectorProfileCache> caches(models.size());
    // The atomic increment hands out each index once, so a worker that finishes early simply takes
    // the next query.
    for (std::size_t qi = next++; qi < queries.size(); qi = next++) {
      try {
        scan_query(qi, mine, caches);
      } catch (...) {
        // An exception leaving a thread function would end the process, so it is stored with its
        // query and the worker goes on to the next one.
        outcomes[qi].failure = std::current_exception();
      }
    }
  };
  {
    std::vector<std::thread> helpers;
    // Counting starts at 1 because the calling thread is a worker too. All helpers are joined
    // before any outcome is read.
    for (std::size_t w = 1; w < workers; ++w) helpers.emplace_back(work);
    work();
    for (auto& h : helpers) h.join();
  }
  for (QueryOutcome& out : outcomes) {
    // Outcomes are visited in query order, so when several queries failed, the earliest one
    // decides the error, whichever thread finished first.
    if (out.failure) std::rethrow_exception(out.failure);
    if (!out.scanned) continue;
    report += out.report;
    if (a.domtblout) {
      // The header appears once, with the column widths of the first scanned query; each query's
      // rows were laid out with their own widths.
      if (!domtbl_header) write_domtblout_header(domtbl, out.widths);
      domtbl_header = true;
      domtbl += out.domtbl;
    }
    if (a.tblout) {
      if (!tbl_header) write_tblout_header(tbl, out.widths);
      tbl_header = true;
      tbl += out.tbl;
    }
    // Frees the query's texts once they are appended, so the outcomes do not keep a second copy of
    // the whole output.
    out = QueryOutcome{};
  }
  report += "[ok]\n";
  std::optional<std::string> cwd;
  std::error_code ec;
  auto here = fs::current_path(ec);
  // An unreadable working directory is passed on as an empty optional instead of failing a
  // finished scan.
  if (!ec) cwd = here.string();
  // The running program's own arguments when the caller names none (the scan runs inside it).
  const std::vector<std::string> arguments = a.program_arguments.empty() ? collect_args() : a.program_arguments;
  // Both trailers are added even if no table was asked for; the text is then just not written. A
  // requested table without any scanned query holds only this trailer.
  write_table_trailer(tbl, a.seqfile.string(), db, arguments, cwd);
  write_table_trailer(domtbl, a.seqfile.string(), db, arguments, cwd);
  write_output(a.output, report, a.scratch_outputs);
  if (a.tblout) write_output(a.tblout, tbl, a.scratch_outputs);
  if (a.domtblout) write_output(a.domtblout, domtbl, a.scratch_outputs);
  print_stage_timings();
}

}  // namespace orvan::profile
