/*
 * Searches one long target with one model and returns its hits on both strands. long_target_run
 * cuts each strand into windows, spools them to a temporary file and frees the sequence, then
 * reads the windows back one at a time, runs the pipeline on each and rescores the domains found.
 * Repeated envelopes take their result from a memo in LongTargetContext. Once all windows are
 * done, P-values become E-values, the hits are sorted, neighbours that describe the same copy are
 * merged, and the reporting limit is applied.
 */
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "orvan/base/error.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/profile/long_target.hpp"

namespace orvan::profile {
namespace {

bool env_equals(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, value) == 0;
}

// Reads errno, so it must be called straight after the failing call.
[[noreturn]] void spool_failure(const char* what) {
  throw base::Error(std::string(what) + ": " + std::strerror(errno));
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Spool = std::unique_ptr<std::FILE, FileCloser>;

// Records: strand byte, 64-bit start, 64-bit byte count, the window's bytes.
void write_spool(std::FILE* f, std::uint8_t strand, std::vector<TargetWindow> windows) {
  // The windows are taken by value and each buffer is released once written; a clear() would keep
  // its memory.
  for (auto& w : windows) {
    const std::uint64_t n = w.bytes.size();
    if (std::fwrite(&strand, 1, 1, f) != 1 || std::fwrite(&w.start, 8, 1, f) != 1 || std::fwrite(&n, 8, 1, f) != 1 ||
        (n && std::fwrite(w.bytes.data(), 1, n, f) != n)) {
      spool_failure("écriture du spool long-target");
    }
    std::vector<std::uint8_t>().swap(w.bytes);
  }
}

// False at the end of the spool.
bool read_spool(std::FILE* f, std::uint8_t& strand, TargetWindow& w) {
  // Only a missing strand byte counts as a normal end. A record cut short after it is an error.
  if (std::fread(&strand, 1, 1, f) != 1) {
    if (std::ferror(f)) spool_failure("lecture du spool long-target");
    return false;
  }
  std::uint64_t n = 0;
  if (std::fread(&w.start, 8, 1, f) != 1 || std::fread(&n, 8, 1, f) != 1) spool_failure("entête du spool long-target");
  w.bytes.resize(n);
  if (n && std::fread(w.bytes.data(), 1, n, f) != n) spool_failure("fenêtre du spool long-target");
  return true;
}

std::vector<std::uint8_t> reverse_complement(const std::vector<std::uint8_t>& dsq,
                                             const std::vector<std::uint8_t>& comp) {
  std::vector<std::uint8_t> rc(dsq);
  const std::size_t n = dsq.size();
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const std::uint8_t x = dsq[n - 1 - i];
    rc[i] = x < comp.size() && comp[x] != 255 ? comp[x] : x;
  }
  return rc;
}

bool same_copy(const LongTargetHit& a, const LongTargetHit& b) {
  if (a.query_name != b.query_name || a.target_name != b.target_name || a.reverse != b.reverse) return false;
  // The model ranges must share at least one node, since equal end nodes give 0 and pass.
  if (std::min(a.model_to, b.model_to) - std::max(a.model_from, b.model_from) < 0) return false;
  const std::int64_t alo = std::min(a.ali_start, a.ali_end), ahi = std::max(a.ali_start, a.ali_end);
  const std::int64_t blo = std::min(b.ali_start, b.ali_end), bhi = std::max(b.ali_start, b.ali_end);
  const double overlap = static_cast<double>(std::min(ahi, bhi) - std::max(alo, blo) + 1);
  const double la = static_cast<double>(ahi - alo + 1), lb = static_cast<double>(bhi - blo + 1);
  // Covering 95% of either hit is enough, and so are starts or ends within 3 residues: 100..199
  // and 102..260 match by their starts.
  return overlap >= 0.95 * la || overlap >= 0.95 * lb || std::llabs(alo - blo) <= 3 || std::llabs(ahi - bhi) <= 3;
}

}  // namespace

PipelineOptions long_target_pipeline_options(double report_evalue, double include_evalue) {
  PipelineOptions po;
  // The search space is left out here; long_target_run applies it at the end as Z / W.
  po.z = 1.0;
  po.f1 = 0.02;
  po.f2 = 0.003;
  po.f3 = 0.00003;
  po.report_evalue = report_evalue;
  po.include_evalue = include_evalue;
  po.long_target = true;
  return po;
}

std::vector<LongTargetHit> long_target_run(const std::string& target_name, const std::string& target_description,
                                           std::vector<std::uint8_t> dsq, const Alphabet& alphabet, const Hmm& hmm,
                                           const NullModel& null, Profile& gm, Pipeline& pl,
                                           const LongTargetOptions& options, LongTargetCounters& counters,
                                           LongTargetContext& ctx) {
  std::vector<LongTargetHit> hits;
  const std::size_t n = dsq.size();
  if (n <= 2) return hits;
  const std::int64_t L = static_cast<std::int64_t>(n - 2);
  const bool timing = env_equals("PROFILE_LONG_TARGET", "1");
  using Clock = std::chrono::steady_clock;
  Clock::duration t_windows{}, t_pipeline{}, t_rescore{};
  std::uint64_t rescore_calls = 0;

  const bool adaptive = !env_equals("PROFENG_FENETRAGE", "fixe");
  auto t = Clock::now();
  std::vector<TargetWindow> forward =
      prepare_windows(dsq, 0, hmm, null, pl.options.do_biasfilter, options.fixed_window_length,
                      options.fixed_window_overlap, counters, ctx, nullptr, adaptive);
  t_windows += Clock::now() - t;
  // In the run's temporary folder (TMPDIR's), which the caller counts, never a fixed one.
  Spool spool;
  try {
    spool.reset(base::create_scratch_stream(base::temp_folder()));
  } catch (const base::Error& e) {
    throw base::Error(std::string("création du spool long-target: ") + e.what());
  }
  // Forward windows are spooled and freed before the reverse ones are built, so the two sets are
  // not in memory together.
  write_spool(spool.get(), 0, std::move(forward));
  if (options.search_reverse && alphabet.complement) {
    t = Clock::now();
    std::vector<TargetWindow> reverse;
    if (adaptive) {
      reverse = prepare_windows(dsq, 1, hmm, null, pl.options.do_biasfilter, options.fixed_window_length,
                                options.fixed_window_overlap, counters, ctx, &*alphabet.complement, true);
    } else {
      reverse = fixed_windows(reverse_complement(dsq, *alphabet.complement), options.fixed_window_length,
                              options.fixed_window_overlap);
    }
    t_windows += Clock::now() - t;
    write_spool(spool.get(), 1, std::move(reverse));
  }
  // Each window carries its own residues and L is already saved, so the sequence is not needed
  // again.
  std::vector<std::uint8_t>().swap(dsq);
  // C requires a flush or a seek between writing and reading the same stream.
  if (std::fflush(spool.get()) != 0) spool_failure("écriture du spool long-target");
  if (std::fseek(spool.get(), 0, SEEK_SET) != 0) spool_failure("rembobinage du spool long-target");

  std::uint8_t strand = 0;
  TargetWindow w;
  while (read_spool(spool.get(), strand, w)) {
    t = Clock::now();
    std::optional<Hit> hit = run_sequence(pl, gm, null, hmm, target_name, w.bytes, w.bytes.size());
    t_pipeline += Clock::now() - t;
    if (!hit) continue;
    const int Lw = static_cast<int>(w.bytes.size()) - 2;
    counters.past_forward += static_cast<std::uint64_t>(Lw);
    // The rescoring keeps its own full matrices in the context: the pipeline's whole-target
    // matrices hold two rows only, so lending them would reallocate on both sides every window.
    t = Clock::now();
    for (const Domain& d : hit->domains) {
      ++rescore_calls;
      if (d.ienv < 1 || d.ienv > d.jenv || d.jenv > Lw) continue;
      // Lw is part of the key because the background mix in rescore_domain depends on it. The
      // model and compute_bias are not, so the memo holds for one model and one setting only.
      std::pair<int, std::vector<std::uint8_t>> key{Lw, {w.bytes.begin() + d.ienv, w.bytes.begin() + d.jenv + 1}};
      std::optional<RescoreResult> r;
      if (auto it = ctx.rescore_cache.find(key); it != ctx.rescore_cache.end()) {
        ++ctx.cache_hits;
        r = it->second.result;
        // The memo is keyed by residues alone: the alignment is labelled with this target.
        r->alignment.target_name = target_name;
        // The same residues may sit elsewhere in this window: a result stored for an envelope at
        // 50 and met again at 350 moves by 300.
        const int shift = d.ienv - it->second.env_start;
        r->ali_from += shift;
        r->ali_to += shift;
        r->env_from += shift;
        r->env_to += shift;
      } else {
        ++ctx.cache_misses;
        r = rescore_domain(w.bytes, d.ienv, d.jenv, Lw, gm, hmm, null, target_name, ctx, options.compute_bias);
        if (!r) continue;
        // An envelope reaching more than 20 residues past its alignment is trimmed and scored once
        // more, which also changes its local background. Envelope 100..400 with alignment 150..300
        // becomes 130..320.
        if (d.ienv < r->ali_from - 20 || d.jenv > r->ali_to + 20) {
          const int s2 = std::max(d.ienv, std::max(r->ali_from - 20, 1));
          const int e2 = std::min({d.jenv, Lw, r->ali_to + 20});
          r = rescore_domain(w.bytes, s2, e2, Lw, gm, hmm, null, target_name, ctx, options.compute_bias);
          if (!r) continue;
        }
        // Stored under the untrimmed envelope and its start, since that is what the next lookup
        // has. The result is copied because its alignment is moved into the hit below. Failed
        // rescorings are not stored.
        ctx.rescore_cache.emplace(std::move(key), LongTargetContext::Cached{*r, d.ienv});
      }
      auto to_target = [&](int c) {
        const std::int64_t s = c + w.start - 1;
        // Reverse hits are flipped to forward coordinates, so their start exceeds their end, which
        // the sort uses to tell strands apart. With L = 1000, w.start = 201 and c = 10, s is 210
        // and the result 791.
        return strand ? L + 1 - s : s;
      };
      LongTargetHit h;
      h.target_name = target_name;
      h.target_description = target_description;
      h.query_name = hmm.name;
      h.query_accession = hmm.accession ? *hmm.accession : "-";
      h.target_length = static_cast<std::uint64_t>(L);
      h.ali_start = to_target(r->ali_from);
      h.ali_end = to_target(r->ali_to);
      h.env_start = to_target(r->env_from);
      h.env_end = to_target(r->env_to);
      // Holds a plain P-value until the scaling by Z / W after the loop.
      h.evalue = r->pvalue;
      h.score = r->score;
      h.bias = r->bias;
      h.model_from = r->hmm_from;
      h.model_to = r->hmm_to;
      h.mean_posterior = r->acc;
      h.reverse = strand != 0;
      h.reported = true;
      h.alignment = std::move(r->alignment);
      hits.push_back(std::move(h));
    }
    t_rescore += Clock::now() - t;
  }
  if (timing) {
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::fprintf(stderr,
                 "[LONG TARGET] modele=%s sequence=%s brins=+/- fenetres=%.1fms pipeline=%.1fms rescore=%.1fms "
                 "appels_rescore=%llu cache_rescore=%llu/%llu\n",
                 hmm.name.c_str(), target_name.c_str(), ms(t_windows), ms(t_pipeline), ms(t_rescore),
                 static_cast<unsigned long long>(rescore_calls), static_cast<unsigned long long>(ctx.cache_hits),
                 static_cast<unsigned long long>(ctx.cache_misses));
  }

  double Z = options.use_database_size ? static_cast<double>(options.database_size) : static_cast<double>(L);
  if (options.search_reverse) Z *= 2;
  const double W = hmm.max_length < 2 ? 1.0 : static_cast<double>(hmm.max_length);
  // For L = 1,000,000, both strands and W = 400 the factor is 5000, so a P-value of 1e-6 becomes
  // 0.005.
  for (auto& h : hits) h.evalue *= Z / W;
  sort_long_target_hits(hits);

  std::vector<LongTargetHit> kept;
  kept.reserve(hits.size());
  for (auto& h : hits) {
    // Only the last kept hit is compared, so this relies on the sort just before. The lower
    // E-value wins, and a tie keeps the earlier hit.
    if (!kept.empty() && same_copy(kept.back(), h)) {
      if (h.evalue < kept.back().evalue) kept.back() = std::move(h);
    } else {
      kept.push_back(std::move(h));
    }
  }
  // Hits over the limit stay in the result, marked as not reported.
  for (auto& h : kept) h.reported = options.report_evalue >= h.evalue;
  return kept;
}

}  // namespace orvan::profile
