#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <thread>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/profile/nucleotide_search.hpp"
#include "orvan/profile/text_io.hpp"

namespace orvan::profile {
namespace fs = std::filesystem;
namespace {

std::string read_whole(const fs::path& path) {
  // Read once through the shared opener: a device (which may never end) is refused by name.
  try {
    return base::read_file(path);
  } catch (const base::InputError& e) {
    // The system's own reason stays beside the name: a missing file and a refused access differ.
    const std::string what = e.special == base::SpecialFile::none
                                 ? "impossible d'ouvrir " + path.string() + " : " + e.reason
                                 : path.string() + " : " + e.reason;
    throw base::Error(FastaError{FastaError::Kind::io, what}.display());
  } catch (const base::Error&) {
    throw base::Error(FastaError{FastaError::Kind::io, "lecture de " + path.string()}.display());
  }
}

std::vector<FastaRecord> read_targets(const fs::path& path) {
  auto parsed = parse_fasta_text(read_whole(path), path.string());
  if (!parsed) throw base::Error(parsed.error().display());
  return std::move(parsed.value());
}

void write_destination(const std::optional<fs::path>& path, const std::string& data) {
  if (!path) {
    std::fwrite(data.data(), 1, data.size(), stdout);
    std::fflush(stdout);
    if (std::ferror(stdout)) throw base::Error("écriture de la sortie standard impossible");
    return;
  }
  if (*path == "NUL") return;  // the null device name callers pass to discard the report
  base::write_file_atomic(*path, data);
}

// The model whose name appears last decides the rank of a name.
bool hit_before(const std::map<std::string, std::size_t>& rank, const LongTargetHit& a, const LongTargetHit& b) {
  auto index = [&](const std::string& n) {
    auto it = rank.find(n);
    return it == rank.end() ? SIZE_MAX : it->second;
  };
  const std::size_t ia = index(a.query_name), ib = index(b.query_name);
  if (ia != ib) return ia < ib;
  if (a.score != b.score && !std::isnan(a.score) && !std::isnan(b.score)) return a.score > b.score;
  if (a.target_name != b.target_name) {
    return std::lexicographical_compare(
        a.target_name.begin(), a.target_name.end(), b.target_name.begin(), b.target_name.end(),
        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
  }
  const bool fa = a.ali_start < a.ali_end, fb = b.ali_start < b.ali_end;
  if (fa != fb) return fa;
  return a.ali_start < b.ali_start;
}

}  // namespace

void nprofeng_run(const NprofengArgs& args) {
  // Denormal results would slow the float filters down by orders of magnitude.
  _mm_setcsr(_mm_getcsr() | 0x8000);
  try {
    base::check_input(args.hmmfile);  // a device may never end
  } catch (const base::InputError& e) {
    throw base::Error(args.hmmfile.string() + " : " + e.reason);
  }
  errno = 0;
  std::ifstream hin(args.hmmfile);
  if (!hin) {
    const int err = errno ? errno : ENOENT;
    throw base::Error("impossible d'ouvrir " + args.hmmfile.string() + " : " + std::strerror(err));
  }
  std::vector<Hmm> models;
  for (;;) {
    auto r = read_ascii_hmm(hin);
    if (!r) {
      if (r.error().kind == HmmReadError::Kind::eof) break;
      // The search reads the sequences too: the refusal says which file is no profile.
      throw base::Error(args.hmmfile.string() + " : " + r.error().display());
    }
    models.push_back(std::move(r.value()));
  }
  if (models.empty()) throw base::Error("no HMM found in " + args.hmmfile.string());
  for (const Hmm& h : models) {
    if (h.K() != 4) {
      throw base::Error("nprofeng requires nucleotide HMMs (ALPH DNA), '" + h.name +
                        "' has K=" + std::to_string(h.K()));
    }
  }
  // A model without nodes has nothing to align.
  for (const Hmm& h : models)
    if (h.m < 1) throw base::Error("nprofeng: le modèle '" + h.name + "' n'a aucun noeud");
  if (args.w_length >= 1) {
    if (args.w_length < 4) throw base::Error("--w_length must be at least 4");
    for (Hmm& h : models) h.max_length = args.w_length;
  }
  NullModel null = NullModel::dna();
  std::vector<FastaRecord> targets = read_targets(args.seqdb);
  std::uint64_t total = 0;
  for (const auto& t : targets) total += t.sequence.size();
  const std::uint64_t ntargets = targets.size();
  const Alphabet alphabet = models.front().alphabet;
  null.alphabet = alphabet;

  LongTargetOptions lt;
  lt.use_database_size = true;
  lt.database_size = total;
  lt.fixed_window_length = 10000;
  lt.fixed_window_overlap = 1000;
  lt.report_evalue = args.e_value;
  lt.search_reverse = !args.top_strand_only;
  lt.compute_bias = !args.no_envelope_rescoring;

  std::map<std::string, LongTargetCounters> counters;
  std::vector<LongTargetHit> hits;
  // The targets of a model are shared among the workers asked for, each with its own profile,
  // pipeline and scratch context (its rescoring memo included); their hits are joined in
  // target order and their counts summed, so the outputs do not depend on the count.
  const std::size_t workers = std::clamp<std::size_t>(args.cpu > 0 ? static_cast<std::size_t>(args.cpu) : 1, 1,
                                                      std::max<std::size_t>(targets.size(), 1));
  const unsigned int csr = _mm_getcsr();
  for (std::size_t mi = 0; mi < models.size(); ++mi) {
    const Hmm& hmm = models[mi];
    if (mi > 0) targets = read_targets(args.seqdb);
    std::vector<std::vector<LongTargetHit>> found(targets.size());
    std::vector<std::exception_ptr> failed(targets.size());
    std::vector<LongTargetCounters> counts(workers);
    std::atomic<std::size_t> next{0};
    auto work = [&](std::size_t w) {
      _mm_setcsr(csr);  // the filters expect denormals flushed to zero on every thread
      Pipeline pl(long_target_pipeline_options(args.e_value, args.inc_e));
      Profile gm(hmm);
      gm.configure(hmm, null, ProfileMode::local, 100);
      LongTargetContext ctx;
      ctx.scoring.emplace(hmm, null, gm);
      DigitalSequence dsq;
      DigitizeError derr;
      for (std::size_t i = next++; i < targets.size(); i = next++) {
        try {
          const auto& t = targets[i];
          if (!alphabet.digitize_into(t.sequence, dsq, derr)) continue;
          found[i] = long_target_run(t.name, t.description, dsq, alphabet, hmm, null, gm, pl, lt, counts[w], ctx);
        } catch (...) {
          failed[i] = std::current_exception();
        }
      }
    };
    {
      std::vector<std::thread> helpers;
      for (std::size_t w = 1; w < workers; ++w) helpers.emplace_back(work, w);
      work(0);
      for (auto& h : helpers) h.join();
    }
    for (const auto& f : failed)
      if (f) std::rethrow_exception(f);
    LongTargetCounters& cnt = counters[hmm.name];
    for (const auto& c : counts) {
      cnt.past_msv += c.past_msv;
      cnt.past_bias += c.past_bias;
      cnt.past_viterbi += c.past_viterbi;
      cnt.past_forward += c.past_forward;
    }
    for (auto& list : found)
      for (auto& h : list) hits.push_back(std::move(h));
  }
  if (hits.size() >= 2) {
    std::map<std::string, std::size_t> rank;
    for (std::size_t i = 0; i < models.size(); ++i) rank[models[i].name] = i;
    std::stable_sort(hits.begin(), hits.end(),
                     [&](const LongTargetHit& a, const LongTargetHit& b) { return hit_before(rank, a, b); });
  }
  const std::string report = long_target_report(models, args, hits, ntargets, total, counters, !args.top_strand_only);
  write_destination(args.output, report);
  if (args.tblout) {
    if (args.scratch_table)
      base::write_scratch_file(*args.tblout, long_target_hits_table(hits, args));
    else
      base::write_file_atomic(*args.tblout, long_target_hits_table(hits, args));
  }
  print_stage_timings();
}

}  // namespace orvan::profile
