/*
 * Runs one target through a chain of ever costlier tests and builds a hit from what is left. The
 * MSV score, composition bias, Viterbi and Forward each may drop the target; survivors go through
 * Backward, decoding and domain definition before the final scores and E-values. The Pipeline
 * object carries counters, model parts and matrices from one target to the next, with keys that
 * tell which model size and length a part was made for. Stage timers add to process-wide totals,
 * printed on request.
 */
#include "orvan/profile/pipeline.hpp"

#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "../diagnostics/dump.hpp"

namespace orvan::profile {

namespace {

// Process-wide stage timers in nanoseconds; they count only when profiling is on.
enum Stage : int {
  kRunTarget,
  kPreMsv,
  kOpMsvCfg,
  kMsv,
  kBias,
  kVit,
  kOpFwdCfg,
  kFwdParserSimd,
  kFwdFull,
  kBckFull,
  kDecode,
  kRegion,
  kDomain,
  // Must stay last, since it sizes the timer arrays.
  kStageCount
};
// Atomic, so that pipelines on several threads can add to the same totals.
std::array<std::atomic<std::uint64_t>, kStageCount> g_stage_ns{};

// Only the exact value "1" counts; an unset variable or "true" gives false.
bool env_is_one(const char* name) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, "1") == 0;
}

// The variable is read once, at the first call, and later changes to it have no effect here.
bool profiling_on() {
  static const bool on = env_is_one("PROFILE_PROFENG");
  return on;
}

// Adds the time from construction (or restart) to stop or destruction to one stage.
class StageTimer {
 public:
  explicit StageTimer(Stage stage) : stage_(stage), on_(profiling_on()) {
    if (on_) start_ = std::chrono::steady_clock::now();
  }
  ~StageTimer() { stop(); }
  StageTimer(const StageTimer&) = delete;
  StageTimer& operator=(const StageTimer&) = delete;
  // Drops the span: it adds nothing.
  void cancel() { on_ = false; }
  // Clears on_ first, so a span is added once even though the destructor calls this again. On an
  // early return the destructor alone closes the span.
  void stop() {
    if (!on_) return;
    on_ = false;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
    // Relaxed order is enough, as the totals guard no other data.
    g_stage_ns[stage_].fetch_add(static_cast<std::uint64_t>(ns.count()), std::memory_order_relaxed);
  }

 private:
  Stage stage_;
  bool on_;
  std::chrono::steady_clock::time_point start_{};
};

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kLn2 = 0.69314718055994530942;

// Log scores are kept in nats and tested in bits: a difference of 6.93 nats is about 10 bits.
float bits(float nats_difference) { return static_cast<float>(static_cast<double>(nats_difference) / kLn2); }

// Probability that a Gumbel variable exceeds s. For tiny y, 1 - exp(-y) would lose its digits to
// cancellation, and y itself is the better value: lambda 0.7 with s 30 above mu gives y of about
// 7.6e-10, returned as it is. An infinite s gives 0.
double gumbel_survival(float s, float mu, float lambda) {
  const double y = std::exp(-static_cast<double>(lambda) * (static_cast<double>(s) - mu));
  return std::fabs(y) < 5e-9 ? y : 1.0 - std::exp(-y);
}

// Exponential tail that starts at tau; lower scores get probability 1, which is also the value at
// tau itself.
double exp_tail(float s, float tau, float lambda) {
  if (tau > s) return 1.0;
  return std::exp(-static_cast<double>(lambda) * (static_cast<double>(s) - tau));
}

// The MSV score recomputed over the generic profile, for when the byte filter has no answer.
float generic_msv_recompute(std::span<const std::uint8_t> dsq, int L, const Profile& gm) {
  const int M = gm.m;
  // Every start and end pair on the model is equally likely, hence 2 / (M(M + 1)); for M = 100
  // this is ln(1/5050), about -8.53.
  const float entry = std::log(2.0f / (static_cast<float>(M + 1) * static_cast<float>(M)));
  std::vector<float> prev(M + 1, -kInf), cur(M + 1, -kInf);
  float N = 0, B = gm.xsc(kNMove), J = -kInf, C = -kInf;
  for (int i = 1; i <= L; ++i) {
    float E = -kInf;
    cur[0] = -kInf;
    for (int k = 1; k <= M; ++k) {
      // The best ungapped path either extends the diagonal or enters afresh. B still holds the
      // previous row's value here, so it must be updated only after the node loop.
      cur[k] = std::max(prev[k - 1], B + entry) + gm.msc(dsq[i], k);
      E = std::max(E, cur[k]);
    }
    J = std::max(J + gm.xsc(kJLoop), E + gm.xsc(kELoop));
    C = std::max(C + gm.xsc(kCLoop), E + gm.xsc(kEMove));
    N = N + gm.xsc(kNLoop);
    B = std::max(N + gm.xsc(kNMove), J + gm.xsc(kJMove));
    // Two rows suffice, as a cell looks back one row; the old one is overwritten in full on the
    // next turn.
    std::swap(prev, cur);
  }
  return C + gm.xsc(kCMove);
}

}  // namespace

// The flag set below is flush-to-zero in the SSE control register. That register belongs to the
// calling thread, and the setting stays on after construction.
Pipeline::Pipeline(const PipelineOptions& o) : options(o) {
  // Denormal results would slow the float filters down by orders of magnitude.
  _mm_setcsr(_mm_getcsr() | 0x8000);
  // The wide filters need both the request and a processor that supports them.
  wide = env_is_one("PROFENG_AVX2") && cpu_has_avx2();
}

// Returns the hit, or nothing when a stage drops the target or no domain is found. It changes gm,
// whose length is set to this target, and the counters, parts and matrices in pl, so neither may
// be shared by concurrent calls.
std::optional<Hit> run_sequence(Pipeline& pl, Profile& gm, const NullModel& null_model, const Hmm& hmm,
                                const std::string& target_name, std::span<const std::uint8_t> dsq, std::size_t n) {
  StageTimer run_timer(kRunTarget);
  StageTimer pre_msv_timer(kPreMsv);
  const auto& o = pl.options;
  // Two models can have the same node count, which the keys alone could not tell apart, so a new
  // name voids them all.
  if (!pl.last_model_name || *pl.last_model_name != gm.name) {
    pl.msv_key = pl.vit_key = pl.fwd_key = pl.env_key = Pipeline::Key{};
    pl.last_model_name = gm.name;
  }
  pl.nmodels = 1;
  // Counted before the check for an empty target, so empty ones also enter the default Z below.
  pl.nseqs += 1;
  pl.nres += n;
  pl.nnodes = static_cast<std::uint64_t>(gm.m);
  const int L = n >= 2 ? static_cast<int>(n - 2) : 0;
  if (L == 0) return std::nullopt;
  const int M = gm.m;
  const ProfileMode mode = gm.mode;
  gm.reconfig_length(L);
  // The null model's length term is L ln(L/(L+1)) + ln(1/(L+1)); for L = 100 that is -0.995 -
  // 4.615 = -5.61 nats.
  const float ratio = static_cast<float>(L) / static_cast<float>(L + 1);
  const float null_score =
      static_cast<float>(L * std::log(static_cast<double>(ratio)) + std::log(1.0 - static_cast<double>(ratio)));
  // Three pairs of location and slope: 0 and 1 for MSV, 2 and 3 for Viterbi, 4 and 5 for Forward.
  // A slope that is not positive switches the matching test off.
  const auto& st = gm.stats;
  pre_msv_timer.stop();

  // MSV filter (local modes only).
  float msv_score = -kInf;
  float s = 0;
  const bool local = is_local(mode);
  if (local) {
    // For the same model at another length only the length-dependent scores are refreshed; a
    // change in node count rebuilds the part. An exact match of both reuses it untouched.
    if (pl.msv_key.m == M && pl.msv_key.l != L) {
      if (pl.wide && pl.wide_msv) VectorProfile::reconfig_msv_length(*pl.wide_msv, gm);
      if (!pl.wide && pl.msv) VectorProfile::reconfig_msv_length(*pl.msv, gm);
      pl.msv_key.l = L;
    } else if (pl.msv_key.m != M) {
      StageTimer cfg_timer(kOpMsvCfg);
      // The part is filled from a temporary profile, which leaves gm's own setup alone.
      Profile tmp(hmm);
      tmp.configure(hmm, null_model, mode, L);
      if (pl.wide) {
        pl.wide_msv = VectorProfile::fill_wide_msv_part(tmp);
        pl.msv.reset();
      } else {
        pl.msv = VectorProfile::fill_msv_part(tmp);
      }
      pl.msv_key = {M, L};
    }
    StageTimer msv_timer(kMsv);
    // NaN stands for "no answer", so a missing part leads to the generic recomputation as well.
    float r = std::numeric_limits<float>::quiet_NaN();
    if (pl.wide && pl.wide_msv) r = msv_filter_wide(dsq, L, *pl.wide_msv, pl.wide_msv_ws);
    if (!pl.wide && pl.msv) r = msv_filter(dsq, L, *pl.msv, pl.msv_ws);
    msv_timer.stop();  // the generic recomputation is not the filter's time
    // Positive infinity is kept: it gives p = 0, and the target passes.
    if (r == -kInf || std::isnan(r)) r = generic_msv_recompute(dsq, L, gm);
    msv_score = r;
    s = msv_score == kInf ? kInf : bits(msv_score - null_score);
  }
  double p = 0;
  if (!o.max_mode && st[1] > 0) {
    p = gumbel_survival(s, st[0], st[1]);
    if (p > o.f1) return std::nullopt;
  }
  ++pl.n_past_msv;

  // Composition bias.
  float filter_score = null_score;
  // Without a bias correction, filter_score remains the plain null score, and the later tests use
  // it unchanged.
  if (o.do_biasfilter && std::any_of(hmm.composition.begin(), hmm.composition.end(), [](float c) { return c > 0; })) {
    StageTimer bias_timer(kBias);
    filter_score = null_model.bias_filter_score(dsq, L, hmm.composition, hmm.m);
    if (!o.max_mode && st[1] > 0) {
      // An infinite MSV score keeps its earlier s, so the correction cannot turn it into a
      // failure.
      if (std::isfinite(msv_score)) s = bits(msv_score - filter_score);
      p = gumbel_survival(s, st[0], st[1]);
      if (p > o.f1) {
        bias_timer.cancel();  // only targets that pass the test add to its time
        return std::nullopt;
      }
    }
  }
  if (dump::on("PROFENG_DUMP_FILT")) {
    std::fprintf(stderr, "#FILT %s usc=%.9f nullsc=%.9f filtersc=%.9f P=%.9f f1=%.9f f2=%.9f\n", target_name.c_str(),
                 msv_score, null_score, filter_score, p, o.f1, o.f2);
  }
  ++pl.n_past_bias;

  // Viterbi filter, only where the MSV evidence is still weak.
  if (p > o.f2 && !o.max_mode && st[3] > 0) {
    if (pl.vit_key.m == M && pl.vit_key.l != L) {
      if (pl.wide_vit) VectorProfile::reconfig_viterbi_length(*pl.wide_vit, gm);
      if (pl.vit) VectorProfile::reconfig_viterbi_length(*pl.vit, gm);
      pl.vit_key.l = L;
    } else if (pl.vit_key.m != M) {
      VectorProfile vp = VectorProfile::from_hmm(hmm, null_model, mode, L);
      if (pl.wide) {
        pl.wide_vit = VectorProfile::fill_wide_viterbi_part(vp);
        pl.vit.reset();
      } else {
        pl.vit = VectorProfile::fill_viterbi_part(vp);
      }
      pl.vit_key = {M, L};
    }
    // The timer spans the filter alone, not the making of its part.
    StageTimer vit_timer(kVit);
    float v = std::numeric_limits<float>::quiet_NaN();
    if (pl.wide_vit) {
      v = viterbi_filter_wide(dsq, L, *pl.wide_vit);
    } else if (pl.vit) {
      v = viterbi_filter(dsq, L, *pl.vit);
    }
    vit_timer.stop();
    // A score that is not finite gives no evidence either way, so the target goes on with its
    // earlier p.
    if (std::isfinite(v)) {
      const float vs = bits(v - filter_score);
      p = gumbel_survival(vs, st[2], st[3]);
      if (dump::on("PROFENG_DUMP_FILT")) {
        std::fprintf(stderr, "#VIT %s vfsc=%.9f filtersc=%.9f score=%.9f P=%.9f F2=%.9f vmu=%.9f vlambda=%.9f\n",
                     target_name.c_str(), v, filter_score, vs, p, o.f2, st[2], st[3]);
      }
      if (p > o.f2) return std::nullopt;
    }
  }
  ++pl.n_past_vit;

  // Forward.
  StageTimer fwd_cfg_timer(kOpFwdCfg);
  if (pl.fwd_key.m != M) {
    Profile tmp(hmm);
    tmp.configure(hmm, null_model, mode, L);
    pl.fwd = VectorProfile::fill_forward_part(tmp);
    pl.fwd_key = {M, L};
  } else if (pl.fwd_key.l != L) {
    if (pl.fwd) VectorProfile::reconfig_length(*pl.fwd, gm.target_length, gm.mode);
    pl.fwd_key.l = L;
  }
  fwd_cfg_timer.stop();
  DomainCurves curves;
  float fwd_score = -kInf, full_fwd_score = -kInf;
  // A long-target window is tested on its whole Forward score; other targets may already be
  // dropped on it when it is finite.
  auto forward_fails = [&](float score) {
    // Returning false means "not dropped": a score that is not finite is left to the check after
    // the matrices are stored.
    if (!std::isfinite(score) || st[5] <= 0) return false;
    if (!o.long_target && o.max_mode) return false;
    p = exp_tail(bits(score - filter_score), st[4], st[5]);
    return p > o.f3;
  };
  // Forward, its test, Backward and the decoding curves over either path's matrices; false
  // when the target is dropped.
  auto whole_target = [&](auto& fmx, auto& bmx, auto&& forward, auto&& backward, auto&& decode) {
    StageTimer fwd_timer(kFwdFull);
    full_fwd_score = forward(fmx);
    fwd_timer.stop();
    fwd_score = o.long_target ? -kInf : full_fwd_score;
    // Testing here spares failing targets the cost of Backward and decoding.
    if (forward_fails(o.long_target ? full_fwd_score : fwd_score)) return false;
    StageTimer bck_timer(kBckFull);
    // Forward's matrix is passed along because the vector Backward needs the row scales that
    // Forward left in it.
    backward(fmx, bmx);
    bck_timer.stop();
    StageTimer decode_timer(kDecode);
    curves = decode(fmx, bmx);
    return true;
  };
  bool passed = false;
  if (env_is_one("PROFENG_NO_SIMD") || !pl.fwd) {
    // Scalar path: log-space fills over the generic profile.
    auto take = [&](std::optional<DpMatrix>& slot) {
      // The swap empties the slot, so the pipeline does not own the matrix while it is being
      // filled.
      std::optional<DpMatrix> taken;
      taken.swap(slot);
      // Being large enough is not sufficient: the stride depends on M, three cells for each of M +
      // 1 nodes, so M = 100 needs exactly 303.
      if (taken && taken->allocated_m >= M && taken->allocated_l >= L &&
          taken->row_stride == 3 * (std::size_t(M) + 1)) {
        return std::move(*taken);
      }
      return DpMatrix(M, L);
    };
    DpMatrix fmx = take(pl.scalar_fwd), bmx = take(pl.scalar_bck);
    passed = whole_target(
        fmx, bmx, [&](DpMatrix& f) { return generic_forward(dsq, L, gm, f); },
        [&](DpMatrix&, DpMatrix& bk) { generic_backward(dsq, L, gm, bk); },
        [&](const DpMatrix& f, const DpMatrix& bk) { return decode_domains_generic(L, f, bk, gm); });
    // Stored even when the target was dropped, so the next one can reuse the memory.
    pl.scalar_fwd = std::move(fmx);
    pl.scalar_bck = std::move(bmx);
  } else {
    const ForwardPart& fp = *pl.fwd;
    // The score pass and the whole-target Forward are the same fill over a two-row matrix: it
    // is done once and both tests read its score.
    VectorDpMatrix fmx = VectorDpMatrix::reuse_or_new_two_rows(pl.fwd_matrix, M, L, fp.segments);
    VectorDpMatrix bmx = VectorDpMatrix::reuse_or_new_two_rows(pl.bck_matrix, M, L, fp.segments);
    passed = whole_target(
        fmx, bmx, [&](VectorDpMatrix& f) { return forward_filter(dsq, L, fp, f); },
        [&](VectorDpMatrix& f, VectorDpMatrix& bk) { backward_filter(dsq, L, fp, f.scales, bk); },
        [&](const VectorDpMatrix& f, const VectorDpMatrix& bk) { return decode_domains(L, f, bk, fp); });
    pl.fwd_matrix = std::move(fmx);
    pl.bck_matrix = std::move(bmx);
  }
  if (!passed) return std::nullopt;
  // Catches the scores that forward_fails let through for not being finite. Negative infinity
  // gives p = 1 and is dropped at any f3 below 1, while positive infinity gives p = 0 and goes on.
  if (!std::isfinite(fwd_score) && !o.long_target && !o.max_mode && st[5] > 0) {
    p = exp_tail(bits(full_fwd_score - filter_score), st[4], st[5]);
    if (p > o.f3) return std::nullopt;
  }
  ++pl.n_past_fwd;

  StageTimer domain_timer(kDomain);
  DomainResult dr = define_domains(pl, gm, dsq, L, curves, null_score, filter_score);
  domain_timer.stop();
  if (pl.nregions == 0 || dr.domains.empty()) {
    // Puts gm back to the hit mode read at the start, for this length, before giving up.
    if (is_multihit(mode)) {
      gm.reconfig_multihit(L);
    } else {
      gm.reconfig_unihit(L);
    }
    return std::nullopt;
  }
  Hit hit;
  hit.name = target_name;
  hit.target_length = L;
  hit.nexpected = pl.nexpected;
  hit.nregions = pl.nregions;
  hit.nclustered = pl.nclustered;
  hit.noverlaps = pl.noverlaps;
  hit.nenvelopes = pl.nenvelopes;
  // Long-target windows leave here with their domains alone; the sequence score and E-values below
  // are not computed for them.
  if (o.long_target) {
    ++pl.n_output;
    hit.domains = std::move(dr.domains);
    hit.ndom = static_cast<int>(hit.domains.size());
    return hit;
  }

  float seq_null2 = 0, comp = 0;
  for (float v : dr.null2) {
    // Compensated summation: comp carries the low bits lost in each addition, so many small terms
    // do not drift in float. Reordering this arithmetic would cancel the effect.
    float y = v - comp, t = seq_null2 + y;
    comp = (t - seq_null2) - y;
    seq_null2 = t;
  }
  if (is_multihit(mode)) {
    gm.reconfig_multihit(L);
  } else {
    gm.reconfig_unihit(L);
  }
  constexpr double kNull2Prior = -5.545177444479562;  // ln(1/256)
  float seq_bias = 0, sum_bias = 0;
  if (o.do_null2) {
    // Computes ln(1 + e^x), mixing the correction in with a prior of 1/256. A zero sum therefore
    // costs only about 0.004 nats.
    seq_bias = log_sum(static_cast<float>(seq_null2 + kNull2Prior));
    sum_bias = log_sum(static_cast<float>(dr.sum_domcorr + kNull2Prior));
  }
  const float seq_score = bits(full_fwd_score - (null_score + seq_bias));
  const float len_ratio = static_cast<float>(L) / static_cast<float>(L + 3);
  // Residues outside the domains each add ln(L/(L+3)). With L = 100 and 40 residues in domains,
  // the other 60 add about -1.77 nats.
  const auto sum_nats = static_cast<float>(dr.sum_envsc + static_cast<double>(L - dr.ld_total) *
                                                              std::log(static_cast<double>(len_ratio)));
  const float sum_score = bits(sum_nats - (null_score + sum_bias));
  float score = seq_score, pre_nats = full_fwd_score;
  // The sum over domains wins only when it beats the whole-sequence score. pre_nats must switch
  // with it, or the bias below would mix two scores.
  if (dr.ld_total > 0 && sum_score > seq_score) {
    score = sum_score;
    pre_nats = sum_nats;
  }
  // Without a set Z, the number of targets seen so far is used, and domZ falls back to Z.
  const double Z = o.z ? *o.z : static_cast<double>(pl.nseqs);
  const double domZ = o.domz ? *o.domz : Z;
  if (st[5] > 0) {
    hit.evalue = exp_tail(score, st[4], st[5]) * Z;
    for (auto& d : dr.domains) {
      const double dp = exp_tail(d.bitscore, st[4], st[5]);
      d.pvalue = dp;
      d.c_evalue = dp * domZ;
      d.i_evalue = dp * Z;
    }
  } else {
    // Without a usable slope there is no p-value, and infinity keeps the hit above every finite
    // threshold.
    hit.evalue = kInf;
    for (auto& d : dr.domains) d.pvalue = d.c_evalue = d.i_evalue = kInf;
  }
  for (std::size_t d = 1; d < dr.domains.size(); ++d) {
    // The strict comparison keeps the first of equal domains.
    if (dr.domains[d].bitscore > dr.domains[hit.best_domain].bitscore) hit.best_domain = d;
  }
  ++pl.n_output;
  hit.domains = std::move(dr.domains);
  hit.ndom = static_cast<int>(hit.domains.size());
  hit.score = score;
  // The bias is the score against the plain null model minus the corrected score, in bits.
  hit.bias = bits(pre_nats - null_score) - score;
  return hit;
}

// Prints the summed stage times to stderr, and nothing unless profiling is on. The sums cover all
// threads, so they can exceed the elapsed time.
void print_stage_timings() {
  if (!env_is_one("PROFILE_PROFENG")) return;
  std::array<double, kStageCount> ms{};
  for (int i = 0; i < kStageCount; ++i) ms[i] = static_cast<double>(g_stage_ns[i].load()) / 1e6;
  double sum = 0;
  // The total run and the time before MSV stay out of this sum; the latter therefore shows up
  // within "unmeasured" and on its own.
  for (int i : {kMsv, kBias, kVit, kFwdParserSimd, kFwdFull, kBckFull, kDecode, kRegion, kDomain, kOpFwdCfg, kOpMsvCfg})
    sum += ms[i];
  const double run = ms[kRunTarget];
  // Stage shares are taken from the measured sum, but the unmeasured share from the run: with run
  // 200 ms, sum 150 ms and msv 30 ms, they are 20% for msv and 25% unmeasured.
  const double unmeasured = run - sum > 0 ? run - sum : 0.0;
  const double un_share = run > 0 ? unmeasured * 100 / run : 0.0;
  auto share = [&](int i) { return sum > 0 ? ms[i] * 100 / sum : 0.0; };
  std::fprintf(stderr,
               "[PROFENG PROFILE] run_target=%.1fms  sum_measured=%.1fms  unmeasured=%.1fms (%.0f%% runt)\n"
               "  msv=%.1fms (%.0f%%)  bias=%.1fms (%.0f%%)  vit=%.1fms (%.0f%%)\n"
               "  fwd_parser_simd=%.1fms (%.0f%%)  fwd_full=%.1fms (%.0f%%)  bck_full=%.1fms (%.0f%%)  decode=%.1fms "
               "(%.0f%%)\n"
               "  region=%.1fms (%.0f%%)  domain=%.1fms (%.0f%%)\n"
               "  op_msv_cfg=%.1fms (%.0f%%)  op_fwd_cfg=%.1fms (%.0f%%)  pre_msv=%.1fms\n",
               run, sum, unmeasured, un_share, ms[kMsv], share(kMsv), ms[kBias], share(kBias), ms[kVit], share(kVit),
               ms[kFwdParserSimd], share(kFwdParserSimd), ms[kFwdFull], share(kFwdFull), ms[kBckFull], share(kBckFull),
               ms[kDecode], share(kDecode), ms[kRegion], share(kRegion), ms[kDomain], share(kDomain), ms[kOpMsvCfg],
               share(kOpMsvCfg), ms[kOpFwdCfg], share(kOpFwdCfg), ms[kPreMsv]);
}

}  // namespace orvan::profile
