/*
 * Scores one envelope of a window again, against a background drawn partly from its own residues,
 * and returns the alignment, score and P-value. rescore_domain rewrites the match scores of a
 * profile copy, then runs Forward, Backward, posterior decoding and optimal accuracy in that
 * order, each step reading what the one before left in two shared matrices. The matrices are kept
 * in slots of LongTargetContext between calls, so one context serves one call at a time. If bias
 * is wanted, a second Forward with the unadjusted match scores gives the score to compare with.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "orvan/profile/long_target.hpp"
#include "orvan/profile/vector_profile.hpp"

namespace orvan::profile {
namespace {

constexpr float kNegInf = -std::numeric_limits<float>::infinity();

bool detail_timing() {
  const char* v = std::getenv("PROFILE_LONG_TARGET_DETAIL");
  return v && std::strcmp(v, "1") == 0;
}

double millis(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The envelope's own composition mixed with the background; the mix leans further towards
// the composition in longer windows.
std::vector<float> local_background(std::span<const std::uint8_t> sub, int Ls, int Lw, const NullModel& null) {
  // A degenerate code shares one count evenly among its members, so a code for two residues adds
  // 0.5 to each. Code K and the last two codes are not counted.
  const Alphabet& a = null.alphabet;
  const int K = a.K;
  std::vector<double> counts(static_cast<std::size_t>(K), 0.0);
  for (int i = 1; i <= Ls; ++i) {
    const int x = sub[static_cast<std::size_t>(i)];
    if (x < K) {
      counts[static_cast<std::size_t>(x)] += 1.0;
    } else if (x > K && x < a.Kp - 2 && a.degenerate_count[static_cast<std::size_t>(x)] > 0) {
      const double share = 1.0 / a.degenerate_count[static_cast<std::size_t>(x)];
      for (int j = 0; j < K; ++j)
        if (a.has_member(x, j)) counts[static_cast<std::size_t>(j)] += share;
    }
  }
  // Compensated sum keeps the total exact enough for long envelopes.
  double total = 0, carry = 0;
  for (double c : counts) {
    const double y = c - carry, t = total + y;
    carry = (t - total) - y;
    total = t;
  }
  // Weight of the background: 0.5 for windows up to 50 residues, 0.25 from 100 on, and 25 / 80 =
  // 0.3125 at 80.
  const float w = 25.0f / static_cast<float>(std::min(std::max(Lw, 50), 100));
  std::vector<float> f(static_cast<std::size_t>(K));
  for (int x = 0; x < K; ++x) {
    // An envelope without countable residues falls back to equal shares.
    const float c = total > 0 ? static_cast<float>(counts[static_cast<std::size_t>(x)] / total) : 1.0f / K;
    f[static_cast<std::size_t>(x)] = null.frequencies[static_cast<std::size_t>(x)] * w + c * (1.0f - w);
  }
  return f;
}

// The slot's matrix made M x Ls and zeroed, as a new one would be, in the storage it already
// has where that is large enough: a window's matrices run to a hundred megabytes, and fresh
// ones are mapped and faulted in page by page for every window that needs the Viterbi path.
DpMatrix& zeroed_matrix(std::optional<DpMatrix>& slot, int M, int Ls) {
  if (!slot || slot->allocated_m < M || slot->allocated_l < Ls) {
    slot.emplace(M, Ls);
  } else {
    // Only the logical size changes. allocated_m and allocated_l keep describing the storage, so a
    // small envelope does not stop a later, larger one from reusing it.
    DpMatrix& v = *slot;
    v.row_stride = 3 * (static_cast<std::size_t>(M) + 1);
    v.cells.assign(v.row_stride * (static_cast<std::size_t>(Ls) + 1), 0.0f);
    v.specials.assign(5 * (static_cast<std::size_t>(Ls) + 1), 0.0f);
    v.m = M;
    v.l = Ls;
  }
  return *slot;
}

}  // namespace

void rescore_match_scores(Profile& gm, const NullModel& null, std::span<const float> local) {
  const Alphabet& a = gm.alphabet;
  const int K = a.K, Kp = a.Kp;
  std::vector<float> work(static_cast<std::size_t>(Kp));
  // Odds times the background frequency give back the emission probability, which is then scored
  // against the local frequency: odds 2 at 0.25 give 0.5, and against 0.4 the new score is ln
  // 1.25, about 0.223. This overwrites gm, so callers pass a copy.
  for (int k = 1; k <= gm.m; ++k) {
    const std::size_t col = 2 * static_cast<std::size_t>(k);
    for (int x = 0; x < K; ++x) {
      // The same single-precision exponential as the striped Forward part's odds.
      const float e = odds_of(gm.residue_scores[static_cast<std::size_t>(x)][col]) *
                      null.frequencies[static_cast<std::size_t>(x)];
      const float fl = local[static_cast<std::size_t>(x)];
      work[static_cast<std::size_t>(x)] = (e > 0 && fl > 0) ? std::log(e / fl) : kNegInf;
    }
    // work is reused from node to node, so these codes are set again each time; the degenerate
    // ones get their values from fill_degenerate_scores.
    work[static_cast<std::size_t>(K)] = kNegInf;
    work[static_cast<std::size_t>(Kp - 2)] = kNegInf;
    work[static_cast<std::size_t>(Kp - 1)] = kNegInf;
    fill_degenerate_scores(a, work, local);
    for (int x = 0; x < Kp; ++x)
      gm.residue_scores[static_cast<std::size_t>(x)][col] = work[static_cast<std::size_t>(x)];
  }
}

std::optional<RescoreResult> rescore_domain(std::span<const std::uint8_t> window, int s, int e, int Lw,
                                            const Profile& gm, const Hmm& hmm, const NullModel& null,
                                            const std::string& target_name, LongTargetContext& ctx, bool compute_bias) {
  const int Ls = e - s + 1;
  if (Ls < 3) return std::nullopt;
  std::vector<std::uint8_t> sub;
  sub.reserve(static_cast<std::size_t>(Ls) + 2);
  sub.push_back(kSentinel);
  sub.insert(sub.end(), window.begin() + s, window.begin() + e + 1);
  sub.push_back(kSentinel);

  const std::vector<float> local = local_background(sub, Ls, Lw, null);
  Profile rp = gm;
  rp.reconfig_unihit(Ls);
  std::optional<Profile> control;
  // Taken after the length setup and before the rescoring, so the two profiles differ in their
  // match scores alone.
  if (compute_bias) control = rp;
  rescore_match_scores(rp, null, local);

  const int M = rp.m;
  const ForwardPart fp = VectorProfile::fill_forward_part(rp);
  const bool detail = detail_timing();
  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  VectorDpMatrix fmx = VectorDpMatrix::reuse_or_new(ctx.fwd_slot, M, Ls, fp.segments);
  const float fwd = forward_filter(sub, Ls, fp, fmx);
  auto t1 = Clock::now();
  VectorDpMatrix bmx = VectorDpMatrix::reuse_or_new(ctx.bck_slot, M, Ls, fp.segments);
  // Backward reuses Forward's scale factors, so it cannot run first.
  backward_filter(sub, Ls, fp, fmx.scales, bmx);
  auto t2 = Clock::now();
  posterior_decoding(Ls, fp, fmx, bmx);
  auto t3 = Clock::now();
  // bmx now holds the posteriors, and fmx is overwritten with accuracy values. The Forward score
  // is therefore kept in fwd, since it can no longer be read from the matrix.
  const float oa = optimal_accuracy(Ls, fp, bmx, fmx);
  auto t4 = Clock::now();
  // The traceback reads the accuracy values and the posteriors where the fill left them.
  Trace trace = Trace::from_striped_oa(rp, Ls, fmx, bmx);
  auto t5 = Clock::now();
  ctx.fwd_slot = std::move(fmx);
  ctx.bck_slot = std::move(bmx);
  const VectorDpMatrix& posteriors = *ctx.bck_slot;
  if (detail) {
    std::fprintf(stderr,
                 "[RESCORE DP] M=%d L=%d forward=%.3fms backward=%.3fms decoding=%.3fms oa=%.3fms trace=%.3fms\n", M,
                 Ls, millis(t1 - t0), millis(t2 - t1), millis(t3 - t2), millis(t4 - t3), millis(t5 - t4));
  }

  const bool has_match = std::any_of(trace.steps.begin(), trace.steps.end(),
                                     [](const TraceStep& st) { return st.state == TraceState::M; });
  // A path without a match state has nothing to align, so the Viterbi path replaces it.
  if (!has_match) {
    trace = generic_viterbi(sub, Ls, rp, zeroed_matrix(ctx.viterbi_slot, M, Ls)).trace;
  }

  auto display = AlignmentDisplay::build(trace.steps, rp, hmm, sub, target_name);
  if (!display) return std::nullopt;
  display->posterior_line = posterior_annotation_line(trace, posteriors);
  const int Ld = static_cast<int>(display->target_to) - static_cast<int>(display->target_from) + 1;
  if (Ld < 8) return std::nullopt;

  // The envelope score as if the envelope sat in a target of the model's window length.
  const int W = hmm.max_length;
  const int U = std::max(W, Ls);
  // Swaps the length costs of Ls for those of W. With Ls = 100, an alignment of Ld = 80 and W =
  // 400, the 20 unaligned residues at ln(100/102) come out and 320 at ln(400/402) go in, along
  // with the two move costs.
  float t1s = fwd;
  t1s = static_cast<float>(t1s - 2.0 * std::log(2.0 / (Ls + 2.0)));
  t1s = static_cast<float>(t1s + 2.0 * std::log(2.0 / (W + 2.0)));
  t1s = static_cast<float>(t1s - (Ls - Ld) * std::log(static_cast<double>(static_cast<float>(Ls) / (Ls + 2.0f))));
  t1s = static_cast<float>(t1s + (U - Ld) * std::log(static_cast<double>(static_cast<float>(W) / (W + 2.0f))));
  const float uq = static_cast<float>(U) / (static_cast<float>(U) + 1.0f);
  const float nullsc =
      static_cast<float>(std::log(1.0 - static_cast<double>(uq)) + U * std::log(static_cast<double>(uq)));
  RescoreResult r;
  r.score = static_cast<float>(static_cast<double>(t1s - nullsc) / std::log(2.0));
  const float tau = hmm.stats[4], lambda = hmm.stats[5];
  // Exponential tail above tau: with lambda 0.7, a score 10 above tau gives exp(-7), about 0.0009.
  // Below tau the P-value is 1.
  r.pvalue = r.score < tau ? 1.0 : std::exp(-static_cast<double>(lambda) * (static_cast<double>(r.score) - tau));

  if (control) {
    const ForwardPart cfp = VectorProfile::fill_forward_part(*control);
    auto c0 = Clock::now();
    // Two rows are enough because only the score is used. The separate slot leaves the main
    // matrices alone.
    VectorDpMatrix cmx = VectorDpMatrix::reuse_or_new_two_rows(ctx.control_slot, M, Ls, cfp.segments);
    const float fc = forward_filter(sub, Ls, cfp, cmx);
    ctx.control_slot = std::move(cmx);
    if (detail) std::fprintf(stderr, "[RESCORE CONTROL] M=%d L=%d forward=%.3fms\n", M, Ls, millis(Clock::now() - c0));
    r.bias = std::max(fc - fwd, 0.0f);
  }
  r.acc = oa / static_cast<float>(Ls);
  // From envelope to window positions: s = 101 and target_from = 5 give 105.
  r.ali_from = s + static_cast<int>(display->target_from) - 1;
  r.ali_to = s + static_cast<int>(display->target_to) - 1;
  r.env_from = s;
  r.env_to = e;
  r.hmm_from = display->model_from;
  r.hmm_to = display->model_to;
  r.alignment = std::move(*display);
  return r;
}

}  // namespace orvan::profile
