/*
 * Turns the ungapped hits found in one subject into gapped alignments with scores, e-values and
 * identities. The first pass picks a start point inside each hit, extends from there and keeps
 * what passes the cutoffs; it can compute scores only or full edit scripts. A variant aligns a
 * protein query against the six translated frames of a subject and maps the ranges back to bases.
 * The second nucleotide pass takes a list of alignments already found and aligns each again to
 * obtain its edit script. All three set the drop-off in the caller's GapAlignContext, so one
 * context must not be shared by calls running at the same time.
 */
#include "orvan/search/driver/subject_traceback.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>

#include "orvan/search/align/orch.hpp"
#include "orvan/search/core/diag.hpp"
#include "orvan/search/core/itree.hpp"
#include "orvan/search/core/numeric.hpp"
#include "orvan/search/driver/stage_profile.hpp"

namespace orvan::search {
namespace {

// Programs whose start point is searched for with a sliding window in first_pass_start; the other
// non-nucleotide ones start at the hit's own offsets.
bool window_start_kind(LsearchProgram p) {
  return p == LsearchProgram::Lsearchp || p == LsearchProgram::Lsearchx || p == LsearchProgram::TlsearchN ||
         p == LsearchProgram::PsiLsearch || p == LsearchProgram::DeltaLsearch;
}

// Positions outside either sequence score 0, so a window that runs past an end can still be summed
// without reading out of bounds.
std::int32_t score_at(ByteSlice query, ByteSlice subject, const ScoreMatrix& m, std::int64_t q, std::int64_t s) {
  if (q < 0 || s < 0 || q >= static_cast<std::int64_t>(query.size()) || s >= static_cast<std::int64_t>(subject.size()))
    return 0;
  return m.data[static_cast<std::size_t>(query[static_cast<std::size_t>(q)]) * m.cols +
                subject[static_cast<std::size_t>(s)]];
}

const char* tf(bool b) { return b ? "true" : "false"; }

// Checks the stated length and the real size of the slice, as the two can differ; an empty slice
// rejects every position.
bool inside(std::int32_t pos, std::int32_t length, ByteSlice seq) {
  return pos >= 0 && pos < length && static_cast<std::size_t>(pos) < seq.size();
}

// Tallies for one subject, kept local during the loop. Only some of them are added to the
// process-wide counters afterwards; the trace line prints them all.
struct Counters {
  std::uint32_t entries = 0, itree = 0, evalue = 0, dup = 0, reeval = 0, redo = 0, retained = 0;
};

// The lowest score a reevaluated alignment may have; it is at least 1 even when the option is zero
// or negative.
std::int32_t reeval_floor(const LsearchOptions& o) { return std::max(o.reserved_hit_saving, 1); }

// Returns the total gap length and the number of gap runs. Runs of 10 aligned, 2 deleted, 5
// aligned and 1 inserted give {3, 2}; no script gives {0, 0}.
std::pair<std::int32_t, std::int32_t> gap_totals(const std::optional<GapEditScript>& script) {
  std::int32_t gaps = 0, opens = 0;
  if (script) {
    for (std::size_t i = 0; i < script->ops.size(); ++i) {
      if (script->ops[i] == GapEditOp::Deletion || script->ops[i] == GapEditOp::Insertion) {
        gaps += script->counts[i];
        ++opens;
      }
    }
  }
  return {gaps, opens};
}

}  // namespace

// Picks the pair of positions from which the gapped extension goes both ways. Nucleotide hits use
// the middle of the hit, a point 3 past the offsets, or the offsets themselves, depending on the
// gap cost and on how far the hit reaches. Window programs use the middle of a short hit or the
// centre of the best 11-letter window of a long one. The result is not checked against the
// sequence ends, so callers test it with inside().
std::pair<std::int32_t, std::int32_t> first_pass_start(LsearchProgram program, const InitHSP& h, ByteSlice query,
                                                       ByteSlice subject, const ScoreMatrix& matrix,
                                                       std::int32_t gap_open) {
  if (is_nucleotide_program(program)) {
    if (gap_open == 0 && h.len > 0) return {h.hsp_q + h.len / 2, h.hsp_s + h.len / 2};
    if (gap_open > 0 && h.len > 0 && h.hsp_s + h.len >= h.s_off + 8) return {h.q_off + 3, h.s_off + 3};
    return {h.q_off, h.s_off};
  }
  if (!window_start_kind(program) || h.len < 1) return {h.q_off, h.s_off};
  std::int32_t q0;
  if (h.len <= 11) {
    q0 = h.hsp_q + h.len / 2;
  } else {
    // The diagonal is the constant distance from a query position to its subject position, so one
    // index is enough to walk the ungapped hit.
    const std::int64_t diag = static_cast<std::int64_t>(h.hsp_s) - h.hsp_q;
    std::int32_t sum = 0;
    for (std::int64_t k = 0; k < 11; ++k) sum += score_at(query, subject, matrix, h.hsp_q + k, h.hsp_q + k + diag);
    std::int32_t best = sum;
    std::int64_t best_end = h.hsp_q + 10;
    // Slides the window by one: the entering pair is added and the one 11 positions back is
    // removed, so each step costs two lookups. For hsp_q = 20 and len = 30 the first window is 20
    // to 30 and the last ends at 49.
    for (std::int64_t end = h.hsp_q + 11; end <= static_cast<std::int64_t>(h.hsp_q) + h.len - 1; ++end) {
      sum += score_at(query, subject, matrix, end, end + diag);
      sum -= score_at(query, subject, matrix, end - 11, end - 11 + diag);
      // The strict comparison keeps the earliest window when several have the same sum.
      if (sum > best) {
        best = sum;
        best_end = end;
      }
    }
    // The centre lies 5 before the window's end: a best window of 26 to 36 gives 31. If no window
    // has a positive sum, the start falls back to the first position of the hit.
    q0 = best > 0 ? static_cast<std::int32_t>(best_end - 5) : h.hsp_q;
  }
  return {q0, q0 + (h.s_off - h.q_off)};
}

// Aligns the hits of one subject from best to worst, skipping those the interval tree reports as
// contained in an alignment already kept. With score_only the non-nucleotide results carry no edit
// script and therefore 0 identities. Lsearchp may begin in a restricted mode, which works with a
// lowered cutoff and can restart the whole subject in full mode.
LsearchHSPList traceback_one_subject(const LsearchOptions& options, ByteSlice query, ByteSlice ident_query,
                                     std::int32_t query_length, ByteSlice subject, std::int32_t subject_length,
                                     HspList msg, const ScoreMatrix& matrix, const ScoreMatrix* alt_matrix,
                                     const GapCosts& costs, std::int32_t xdrop, double lambda, double log_k,
                                     double evalue_threshold, GapAlignContext& ctx, const EvalueCtx& ectx,
                                     std::int32_t cutoff, bool score_only, const ScoreMatrix* na_matrix) {
  ctx.x_dropoff = xdrop;
  LsearchHSPList out = LsearchHSPList::create(options.max_hsps);
  out.oid = static_cast<std::int32_t>(msg.oid);
  IntervalTree tree(0, query_length + 1, 0, subject_length + 1);
  const LsearchProgram program = options.program;
  const bool nucleotide = is_nucleotide_program(program);
  // The alternative matrix changes only the non-nucleotide alignment itself; start points are
  // still chosen with the main matrix.
  const ScoreMatrix& align_matrix = (!nucleotide && alt_matrix != nullptr) ? *alt_matrix : matrix;

  const std::vector<InitHSP>& hits = msg.hsps;
  std::vector<std::size_t> order(hits.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts indices and leaves the hits in place. Strong hits come first so that their alignments
  // are in the tree before weaker overlapping hits are tested; the tie-breaks on position and
  // length keep the result independent of the incoming order, except for hits equal in all four
  // keys.
  std::stable_sort(order.begin(), order.end(), [&hits](std::size_t ia, std::size_t ib) {
    const InitHSP& a = hits[ia];
    const InitHSP& b = hits[ib];
    if (a.score != b.score) return a.score > b.score;
    if (a.hsp_s != b.hsp_s) return a.hsp_s < b.hsp_s;
    if (a.len != b.len) return a.len > b.len;
    return a.hsp_q < b.hsp_q;
  });

  // The lowered cutoff of restricted mode, truncated to an integer: cutoff 60 gives 40.8, hence
  // 40.
  const std::int32_t rcut = trunc_i32(0.68 * cutoff);
  // Restricted mode needs even the best hit to score below rcut. As the hits are sorted, looking
  // at the first is enough, and the test for an empty order must come before that access.
  bool restricted = cutoff >= 1 && program == LsearchProgram::Lsearchp && options.evalue <= 10.0 && !order.empty() &&
                    hits[order[0]].score < rcut;
  const bool itree_trace = diag::itree_trace();
  const bool na2_trace = diag::na2_trace();
  Counters n;

  for (std::size_t idx = 0; idx < order.size(); ++idx) {
    const InitHSP& h = hits[order[idx]];
    ++n.entries;
    if (itree_trace)
      diag::trace_line(fmt::format("RAW q={} qe={} s={} se={} sc={}\n", h.hsp_q, h.hsp_q + h.len, h.hsp_s,
                                   h.hsp_s + h.len, h.score));
    const ItreeHsp region{h.score, h.hsp_q, h.hsp_q + h.len, h.hsp_s, h.hsp_s + h.len, 0};
    // Tests the ungapped range before any alignment is done, which saves the costly step for hits
    // already covered.
    if (tree.contains(region, 0, options.min_diag_separation)) {
      ++n.itree;
      if (itree_trace)
        diag::trace_line(fmt::format("ITREE-DROP q={} qe={} s={} se={} sc={}\n", h.hsp_q, h.hsp_q + h.len, h.hsp_s,
                                     h.hsp_s + h.len, h.score));
      continue;
    }
    const auto [q0, s0] = first_pass_start(program, h, query, subject, matrix, costs.gap_open);
    // A start outside either sequence (a subject missing from the caller's sources reads as
    // empty) cannot be aligned: the hit yields nothing.
    if (!inside(q0, query_length, query) || !inside(s0, subject_length, subject)) continue;

    TracebackResult r;
    bool greedy_ran = false;
    if (!nucleotide) {
      if (!score_only) {
        if (restricted) {
          // A preliminary score decides whether the full traceback is worth running: hits under
          // rcut are dropped here, and the others are aligned again without the restriction.
          const std::int32_t rs = restricted_gapped_score(query, subject, q0, s0, query_length, subject_length,
                                                          align_matrix, costs.gap_open, costs.gap_extend, ctx);
          if (rs < rcut) continue;
        }
        r = gapped_align_and_traceback(query, subject, q0, s0, query_length, subject_length, align_matrix,
                                       costs.gap_open, costs.gap_extend, ctx);
      } else {
        const ScoreOnlyResult so = gapped_score_only(query, subject, q0, s0, query_length, subject_length, align_matrix,
                                                     costs.gap_open, costs.gap_extend, ctx, restricted);
        // A restricted score has three outcomes. With cutoff 60 and rcut 40, a score of 39 drops
        // the hit, 50 is too close to call and restarts the subject in full mode, and 60 is
        // accepted.
        if (restricted && so.score < rcut) {
          profile::rejects_approx.fetch_add(1);
          continue;
        }
        if (restricted && so.score < cutoff) {
          ++n.redo;
          profile::redo.fetch_add(1);
          // The restart must empty both the tree and the list. Otherwise hits kept so far would be
          // found contained in their own earlier alignments, and results of the two modes would be
          // mixed. Clearing restricted means this can happen only once per subject.
          tree.reset();
          out.clear();
          restricted = false;
          idx = static_cast<std::size_t>(-1);  // the loop's increment brings it back to 0
          continue;
        }
        // Only score and ranges are copied; the script stays empty, and the later steps that need
        // one test for it.
        r.score = so.score;
        r.q_start = so.q_start;
        r.q_end = so.q_end;
        r.s_start = so.s_start;
        r.s_end = so.s_end;
        r.fence_hit = so.fence_hit;
      }
    } else if (costs.gap_open > 0) {
      // The caller's matrix of the search when given; built here only without one.
      std::optional<ScoreMatrix> own;
      // own is declared outside the condition because nmatrix may refer to it until the alignment
      // is done.
      if (na_matrix == nullptr) own = nucleotide_matrix(options.reward, options.penalty);
      const ScoreMatrix& nmatrix = na_matrix != nullptr ? *na_matrix : *own;
      // Moves the start forward to the last position of a group of four in the subject, and the
      // query by the same amount to stay on the diagonal. For s0 = 10, d is 2, s1 is 12 and ss is
      // 11; for s0 = 12, d is 4 and ss is 15.
      const std::int32_t d = 4 - (s0 % 4);
      const std::int32_t q1 = q0 + d, s1 = s0 + d;
      std::int32_t qs = q1 - 1, ss = s1 - 1;
      // If the shifted point passes the end of either sequence, both positions go back by one
      // group of four, so 11 becomes 7.
      if (!(q1 <= query_length && s1 <= subject_length)) {
        qs = q1 - 5;
        ss = s1 - 5;
      }
      // A hit scoring less than the drop-off is extended with its own score as drop-off: 30
      // becomes 22 for a hit of 22. The former value has to be restored, since the context serves
      // the following hits too.
      const std::int32_t saved = ctx.x_dropoff;
      if (h.len > 0 && h.score < ctx.x_dropoff) ctx.x_dropoff = h.score;
      const ScoreOnlyResult so = gapped_score_only(query, subject, qs, ss, query_length, subject_length, nmatrix,
                                                   costs.gap_open, costs.gap_extend, ctx, false);
      ctx.x_dropoff = saved;
      r.score = so.score;
      r.q_start = so.q_start;
      r.q_end = so.q_end;
      r.s_start = so.s_start;
      r.s_end = so.s_end;
      r.fence_hit = so.fence_hit;
    } else {
      // Without a gap opening cost the greedy aligner is used. It returns an edit script and may
      // report a better seed point, which is why greedy_ran is recorded.
      r = greedy_align_and_traceback(query, subject, q0, s0, query_length, subject_length, options.reward,
                                     options.penalty, ctx.x_dropoff);
      greedy_ran = true;
    }

    if (na2_trace)
      diag::trace_line(fmt::format(
          "[na1] oid={} restr={} cutoff={} rcut={} xdrop={} graine q{} s{} ung q{}+{} sc{} → ancre q{} s{} → HSP "
          "q{}-{} s{}-{} score={}\n",
          msg.oid, tf(restricted), cutoff, rcut, ctx.x_dropoff, h.q_off, h.s_off, h.hsp_q, h.len, h.score, q0, s0,
          r.q_start, r.q_end, r.s_start, r.s_end, r.score));

    if (r.score <= 0 || r.fence_hit) continue;
    // A cutoff below 1 turns this filter off; only the test for a positive score then remains.
    if (cutoff >= 1 && r.score < cutoff) {
      if (score_only) profile::rejects_cutoff.fetch_add(1);
      continue;
    }

    std::int32_t qg = q0, sg = s0;
    if (greedy_ran && r.greedy_seed) {
      const auto [gq, gs] = *r.greedy_seed;
      // The greedy seed replaces the start point only if it lies within both sequences; otherwise
      // the original start is kept.
      if (gq >= 0 && gq < query_length && gs >= 0 && gs < subject_length) {
        qg = gq;
        sg = gs;
      }
    }
    LsearchHSP hsp =
        LsearchHSP::create(r.q_start, r.q_end, r.s_start, r.s_end, qg, sg, 0, 0, 0, r.score, std::move(r.script));
    hsp.bit_score = bit_score_of(hsp.score, lambda, log_k);
    hsp.evalue = ectx.evalue(hsp.score, query_length, subject_length);
    // Identities are counted on ident_query, which the caller can pass separately from the query
    // used for scoring.
    hsp.identities = hsp.edit_script ? static_cast<std::int32_t>(count_num_ident(ident_query, subject, hsp.query.offset,
                                                                                 hsp.subject.offset, *hsp.edit_script))
                                     : 0;

    if (nucleotide && hsp.edit_script) {
      // A true result means the alignment no longer qualifies and is dropped. It works on hsp
      // itself, so the identities, bit score and e-value computed above are computed again from
      // the new state.
      if (reevaluate_hsp_gapped(hsp, query, query_length, subject, subject_length, matrix, options.reward,
                                options.penalty, options.gap_open, options.gap_extend, reeval_floor(options))) {
        ++n.reeval;
        continue;
      }
      hsp.identities = static_cast<std::int32_t>(
          count_num_ident(ident_query, subject, hsp.query.offset, hsp.subject.offset, *hsp.edit_script));
      hsp.bit_score = bit_score_of(hsp.score, lambda, log_k);
      hsp.evalue = ectx.evalue(hsp.score, query_length, subject_length);
      // Only reevaluated alignments are tested here, before they enter the tree; the others are
      // filtered by e-value after the loop.
      if (hsp.evalue > evalue_threshold) continue;
    }

    ++n.retained;
    // The ranges are copied before hsp is moved into the list. The tree receives the final gapped
    // range, so it can cover more later hits than the ungapped one would.
    const ItreeHsp saved{hsp.score,          hsp.query.offset, hsp.query.end,
                         hsp.subject.offset, hsp.subject.end,  hsp.subject.frame};
    out.save_hsp(std::move(hsp));
    tree.add(saved, 0);
  }

  // The process-wide counters take the subject's counts once: every worker adding one per seed
  // to the same counters made them pass their cache line around at each seed.
  profile::seeds.fetch_add(n.entries, std::memory_order_relaxed);
  (score_only ? profile::score_only_accept : profile::chemin_complet_accept)
      .fetch_add(n.retained, std::memory_order_relaxed);

  // Without traceback, different hits can end in alignments sharing an endpoint, so these are
  // purged before the order by score is restored.
  if (score_only) {
    out.purge_with_common_endpoints();
    if (!out.is_sorted_by_score()) out.sort_by_score();
  }
  // The largest double stands for no threshold, in which case nothing is removed by e-value.
  if (evalue_threshold < std::numeric_limits<double>::max()) {
    const std::size_t before = out.hsps.size();
    out.reap_by_evalue(evalue_threshold);
    const std::size_t removed = before - out.hsps.size();
    n.evalue += static_cast<std::uint32_t>(removed);
    if (score_only) profile::rejects_evalue.fetch_add(removed);
  }
  if (diag::tb_trace())
    diag::trace_line(fmt::format("[tb] oid={} entrées={} itree={} evalue={} dup={} reeval={} redo={} retenus={}\n",
                                 msg.oid, n.entries, n.itree, n.evalue, n.dup, n.reeval, n.redo, n.retained));
  return out;
}

// Aligns each hit in its translated frame, in the order received and without an interval tree, so
// different hits may lead to the same alignment and duplicates are checked explicitly. Lengths and
// e-values use the frame, while the stored subject range is in bases.
LsearchHSPList traceback_one_subject_tlsearchn(const LsearchOptions& options, ByteSlice query,
                                               std::int32_t query_length,
                                               const std::array<std::vector<std::uint8_t>, 6>& frames,
                                               std::int32_t subject_length, HspList msg, const ScoreMatrix& matrix,
                                               const GapCosts& costs, std::int32_t xdrop, double lambda, double log_k,
                                               double evalue_threshold, GapAlignContext& ctx, const EvalueCtx& ectx) {
  ctx.x_dropoff = xdrop;
  LsearchHSPList out = LsearchHSPList::create(options.max_hsps);
  out.oid = static_cast<std::int32_t>(msg.oid);
  const std::int64_t L = subject_length;
  for (const InitHSP& h : msg.hsps) {
    const int f = h.frame;
    if (f == 0 || f < -3 || f > 3) continue;
    // Frames 1, 2, 3 map to indices 0, 1, 2 and frames -1, -2, -3 to 3, 4, 5. Frame 0 and values
    // outside this range were skipped above, so the index stays within the array.
    const std::size_t fi = f > 0 ? static_cast<std::size_t>(f - 1) : static_cast<std::size_t>(2 - f);
    const ByteSlice T(frames[fi]);
    const auto G = static_cast<std::int32_t>(T.size());
    if (!inside(h.q_off, query_length, query) || !inside(h.s_off, G, T)) continue;
    TracebackResult r = gapped_align_and_traceback(query, T, h.q_off, h.s_off, query_length, G, matrix, costs.gap_open,
                                                   costs.gap_extend, ctx);
    if (r.score <= 0 || r.fence_hit) continue;
    const double bits = bit_score_of(r.score, lambda, log_k);
    const double ev = ectx.evalue(r.score, query_length, G);
    if (ev > evalue_threshold) continue;
    std::int64_t start, end;
    // Positions in a frame count from 1 here. In frame 2, the range 1 to 11 becomes 1 to 31, which
    // is 10 residues over 30 bases.
    if (f > 0) {
      start = 3 * static_cast<std::int64_t>(r.s_start) + f - 4;
      end = 3 * static_cast<std::int64_t>(r.s_end) + f - 4;
    } else {
      // Reverse frames run from the end of the subject, so start and end swap roles. With L = 100
      // and frame -1, the range 1 to 11 becomes 70 to 100.
      start = L + 4 + f - 3 * static_cast<std::int64_t>(r.s_end);
      end = L + 4 + f - 3 * static_cast<std::int64_t>(r.s_start);
    }
    // Drops an alignment whose converted range is empty or leaves the subject.
    if (!(0 <= start && start < end && end <= L)) continue;
    const bool dup = std::any_of(out.hsps.begin(), out.hsps.end(), [&](const LsearchHSP& o) {
      return o.query.offset == r.q_start && o.query.end == r.q_end && o.subject.offset == start &&
             o.subject.end == end && o.subject.frame == f;
    });
    if (dup) continue;
    // Counted with the positions in the frame, which is what T is indexed by, and before the
    // script is moved into the HSP.
    const std::int32_t ident =
        r.script ? static_cast<std::int32_t>(count_num_ident(query, T, r.q_start, r.s_start, *r.script)) : 0;
    LsearchHSP hsp =
        LsearchHSP::create(r.q_start, r.q_end, static_cast<std::int32_t>(start), static_cast<std::int32_t>(end),
                           h.q_off, h.s_off, 0, 0, static_cast<std::int16_t>(f), r.score, std::move(r.script));
    hsp.bit_score = bits;
    hsp.evalue = ev;
    hsp.identities = ident;
    out.save_hsp(std::move(hsp));
  }
  return out;
}

// Second nucleotide pass: derives a new start point from each first-pass alignment, aligns again
// from there, and keeps the reevaluated result if it meets the e-value threshold and is not a
// duplicate.
LsearchHSPList retraceback_one_subject_na(const LsearchOptions& options, ByteSlice query, std::int32_t query_length,
                                          ByteSlice subject, std::int32_t subject_length, LsearchHSPList first,
                                          const ScoreMatrix& matrix, const GapCosts& costs, std::int32_t xdrop,
                                          double lambda, double log_k, double evalue_threshold, GapAlignContext& ctx,
                                          const EvalueCtx& ectx) {
  ctx.x_dropoff = xdrop;
  LsearchHSPList out = LsearchHSPList::create(options.max_hsps);
  out.oid = first.oid;
  // Best scores go first, so when two inputs lead to the same ranges the one from the stronger
  // input is kept.
  if (first.hsps.size() > 1 && !first.is_sorted_by_score()) first.sort_by_score();
  const bool trace = diag::na2_trace();
  for (const LsearchHSP& in : first.hsps) {
    // The start point is written into a copy, as the input list is only read in this loop.
    LsearchHSP copy = in;
    start_for_gapped_alignment_nucl(query, subject, copy);
    if (!inside(copy.query.gapped_start, query_length, query) ||
        !inside(copy.subject.gapped_start, subject_length, subject))
      continue;
    if (trace)
      diag::trace_line(fmt::format("[na2] prélim q{}-{} s{}-{} score={} départ q{} s{}\n", copy.query.offset,
                                   copy.query.end, copy.subject.offset, copy.subject.end, copy.score,
                                   copy.query.gapped_start, copy.subject.gapped_start));
    // A nonzero gap opening cost selects the matrix-based aligner; with zero the greedy one is
    // used with reward and penalty.
    TracebackResult r =
        costs.gap_open != 0
            ? gapped_align_and_traceback(query, subject, copy.query.gapped_start, copy.subject.gapped_start,
                                         query_length, subject_length, matrix, costs.gap_open, costs.gap_extend, ctx)
            : greedy_align_and_traceback(query, subject, copy.query.gapped_start, copy.subject.gapped_start,
                                         query_length, subject_length, options.reward, options.penalty, ctx.x_dropoff);
    if (trace) {
      const auto [gaps, opens] = gap_totals(r.script);
      diag::trace_line(fmt::format("[na2->] résultat q{}-{} s{}-{} score={} gaps={} ouv={}\n", r.q_start, r.q_end,
                                   r.s_start, r.s_end, r.score, gaps, opens));
    }
    if (r.score < 1 || r.fence_hit) continue;
    LsearchHSP hsp =
        LsearchHSP::create(r.q_start, r.q_end, r.s_start, r.s_end, copy.query.gapped_start, copy.subject.gapped_start,
                           copy.context, copy.query.frame, copy.subject.frame, r.score, std::move(r.script));
    if (reevaluate_hsp_gapped(hsp, query, query_length, subject, subject_length, matrix, options.reward,
                              options.penalty, options.gap_open, options.gap_extend, reeval_floor(options)))
      continue;
    hsp.identities = static_cast<std::int32_t>(
        count_num_ident(query, subject, hsp.query.offset, hsp.subject.offset, *hsp.edit_script));
    hsp.bit_score = bit_score_of(hsp.score, lambda, log_k);
    hsp.evalue = ectx.evalue(hsp.score, query_length, subject_length);
    if (hsp.evalue > evalue_threshold) continue;
    // Compared only after reevaluation, on the ranges that will be stored, since two different
    // starts can end in the same alignment.
    const bool dup = std::any_of(out.hsps.begin(), out.hsps.end(), [&](const LsearchHSP& o) {
      return o.query.offset == hsp.query.offset && o.query.end == hsp.query.end &&
             o.subject.offset == hsp.subject.offset && o.subject.end == hsp.subject.end;
    });
    if (dup) continue;
    out.save_hsp(std::move(hsp));
  }
  if (trace) diag::trace_line(fmt::format("[na2=] {} HSP retenus en fin de passe 2\n", out.hsps.size()));
  return out;
}

}  // namespace orvan::search
