/*
 * Extends a seed pair of positions in two sequences into a local alignment, by one run towards the
 * start and one towards the end, then joins the halves. The functions come in three strengths: a
 * score with or without its ends, an affine alignment with its edit script, and a greedy alignment
 * whose script is scored afterwards. The matrix-scored functions share the caller's
 * GapAlignContext, reset once before the first run. They count the seed pair in the left run,
 * while the greedy one counts it in the right run. Ends computed from a completed right extension
 * are exclusive.
 */
#include "orvan/search/align/orch.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "orvan/search/align/align_ex.hpp"
#include "orvan/search/align/gap_reduction.hpp"
#include "orvan/search/align/greedy.hpp"
#include "orvan/search/align/semi_gapped.hpp"

namespace orvan::search {
namespace {

// An offset equal to the size gives an empty span, as does one past it. The test has no lower
// bound, so off must be 0 or more.
std::span<const std::uint8_t> from(std::span<const std::uint8_t> s, std::int32_t off) {
  return off <= static_cast<std::int32_t>(s.size()) ? s.subspan(static_cast<std::size_t>(off))
                                                    : std::span<const std::uint8_t>{};
}

// The non-affine greedy work spaces of this thread, reused by every extension with the same
// settings: a fresh one costs a table of about 8 MB. The two traceback passes of a subject
// extend with two X-drops in turn, so the thread keeps one work space for each of the last
// two settings used.
GreedyAlignMem& greedy_work_space(std::int32_t xdrop, std::int32_t reward, std::int32_t penalty) {
  struct Cached {
    std::optional<GreedyAlignMem> mem;
    std::int32_t xdrop = 0, reward = 0, penalty = 0;
    std::uint64_t last_use = 0;
  };
  thread_local std::array<Cached, 2> cached;
  thread_local std::uint64_t uses = 0;
  ++uses;
  for (Cached& c : cached) {
    if (c.mem && c.xdrop == xdrop && c.reward == reward && c.penalty == penalty) {
      c.last_use = uses;
      // The contents belong to the latest extension, so a caller must be done with the work space
      // before asking again with the same settings.
      c.mem->prepare_reuse();
      return *c.mem;
    }
  }
  // A slot never filled has last_use 0 while uses starts at 1, so empty slots go first, then the
  // one least recently used. With settings A, B, A, C in turn, C replaces B.
  Cached& c = cached[0].last_use <= cached[1].last_use ? cached[0] : cached[1];
  c.mem = GreedyAlignMem::new_nonaff(1000, xdrop, reward, penalty);
  c.xdrop = xdrop, c.reward = reward, c.penalty = penalty;
  c.last_use = uses;
  return *c.mem;
}

}  // namespace

// Only scores and ends are found here, with no edit script. The returned score is the sum of both
// runs, and a fence hit in either one marks the whole result.
ScoreOnlyResult gapped_score_only(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                                  std::int32_t q_seed, std::int32_t s_seed, std::int32_t query_length,
                                  std::int32_t subject_length, const ScoreMatrix& matrix, std::int32_t gap_open,
                                  std::int32_t gap_extend, GapAlignContext& ctx, bool restricted) {
  ctx.reset_for_alignment();
  // The restricted kernel lets gaps run only in every tenth row and column, so its score can miss
  // what the full one finds, and it reports no fence hit. The other kernel may return the kept
  // result of an equal earlier run on this thread.
  auto kernel = restricted ? lsearch_restricted_gapped_align : lsearch_semi_gapped_align_reusing;
  // The length q_seed + 1 makes the seed letter the first one read backwards, so the seed pair is
  // scored here and must not be scored again on the right.
  const ExtensionResult left = kernel(query, q_seed + 1, subject, s_seed + 1, matrix, gap_open, gap_extend, ctx, true);
  ScoreOnlyResult r;
  // The extent counts letters including the seed: with q_seed 10 and an extent of 4, the alignment
  // covers 7 to 10 and starts at 10 - 4 + 1 = 7.
  r.q_start = q_seed - left.a_extent + 1;
  r.s_start = s_seed - left.b_extent + 1;
  r.score = left.score;
  r.fence_hit = left.fence_hit;
  if (q_seed < query_length && s_seed < subject_length) {
    // The slices start at the seed, but a forward run reads its first letter at index 1, hence the
    // lengths one shorter. When the seed is the last letter the length is 0, the kernel returns
    // zeros, and the end becomes q_seed + 1.
    const ExtensionResult right = kernel(from(query, q_seed), query_length - q_seed - 1, from(subject, s_seed),
                                         subject_length - s_seed - 1, matrix, gap_open, gap_extend, ctx, false);
    r.q_end = q_seed + 1 + right.a_extent;
    r.s_end = s_seed + 1 + right.b_extent;
    r.score += right.score;
    r.fence_hit = r.fence_hit || right.fence_hit;
  } else {
    r.q_end = q_seed - 1;
    r.s_end = s_seed - 1;
  }
  return r;
}

// Makes the same two runs as gapped_score_only with the restricted kernel, but drops the extents,
// for callers that need just the number.
std::int32_t restricted_gapped_score(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                                     std::int32_t q_seed, std::int32_t s_seed, std::int32_t query_length,
                                     std::int32_t subject_length, const ScoreMatrix& matrix, std::int32_t gap_open,
                                     std::int32_t gap_extend, GapAlignContext& ctx) {
  ctx.reset_for_alignment();
  const ExtensionResult left =
      lsearch_restricted_gapped_align(query, q_seed + 1, subject, s_seed + 1, matrix, gap_open, gap_extend, ctx, true);
  if (q_seed >= query_length || s_seed >= subject_length) return left.score;
  const ExtensionResult right =
      lsearch_restricted_gapped_align(from(query, q_seed), query_length - q_seed - 1, from(subject, s_seed),
                                      subject_length - s_seed - 1, matrix, gap_open, gap_extend, ctx, false);
  return left.score + right.score;
}

// Both runs record their edits in separate blocks, which become one script only when neither hit
// the fence. The ends and the score are then corrected together with the script, so the three must
// stay in step.
TracebackResult gapped_align_and_traceback(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                                           std::int32_t q_seed, std::int32_t s_seed, std::int32_t query_length,
                                           std::int32_t subject_length, const ScoreMatrix& matrix,
                                           std::int32_t gap_open, std::int32_t gap_extend, GapAlignContext& ctx) {
  ctx.reset_for_alignment();
  GapPrelimEditBlock left_block = GapPrelimEditBlock::create();
  GapPrelimEditBlock right_block = GapPrelimEditBlock::create();
  const ExtensionResult left =
      align_ex(query, q_seed + 1, subject, s_seed + 1, matrix, gap_open, gap_extend, ctx, true, left_block);
  TracebackResult r;
  r.q_start = q_seed - left.a_extent + 1;
  r.s_start = s_seed - left.b_extent + 1;
  std::int32_t left_score = left.score, right_score = 0;
  // A fence hit on the left already decides the outcome, so the right run is skipped.
  const bool right_runs = q_seed < query_length && s_seed < subject_length && !left.fence_hit;
  if (right_runs) {
    const ExtensionResult right =
        align_ex(from(query, q_seed), query_length - q_seed - 1, from(subject, s_seed), subject_length - s_seed - 1,
                 matrix, gap_open, gap_extend, ctx, false, right_block);
    r.q_end = q_seed + 1 + right.a_extent;
    r.s_end = s_seed + 1 + right.b_extent;
    right_score = right.score;
    // The result carries the partial score and no script; fence_hit must be checked before the
    // alignment is used.
    if (right.fence_hit) {
      r.fence_hit = true;
      r.score = left_score + right_score;
      return r;
    }
  } else {
    r.q_end = q_seed - 1;
    r.s_end = s_seed - 1;
    if (left.fence_hit) {
      r.fence_hit = true;
      r.score = left_score;
      return r;
    }
  }
  std::optional<GapEditScript> script = prelim_to_edit_script(left_block, right_block);
  if (script) {
    // Gaps at either end cost without aligning anything: trim them.
    std::size_t head = 0;
    while (head < script->size() && script->ops[head] != GapEditOp::Substitution) {
      // Gives back what the extension charged for the gap: with open 5, extend 2 and a gap of 3,
      // that is 5 + 3 * 2 = 11. An insertion takes up query letters and a deletion subject
      // letters, so only that side's start moves.
      left_score += gap_open + script->counts[head] * gap_extend;
      if (script->ops[head] == GapEditOp::Insertion)
        r.q_start += script->counts[head];
      else if (script->ops[head] == GapEditOp::Deletion)
        r.s_start += script->counts[head];
      ++head;
    }
    std::size_t tail = script->size();
    // Stopping at head keeps a script made of gaps alone from being refunded twice.
    while (tail > head && script->ops[tail - 1] != GapEditOp::Substitution) {
      right_score += gap_open + script->counts[tail - 1] * gap_extend;
      if (script->ops[tail - 1] == GapEditOp::Insertion)
        r.q_end -= script->counts[tail - 1];
      else if (script->ops[tail - 1] == GapEditOp::Deletion)
        r.s_end -= script->counts[tail - 1];
      --tail;
    }
    if (head == tail) {
      script.reset();
    } else if (head > 0 || tail < script->size()) {
      script->ops = std::vector<GapEditOp>(script->ops.begin() + static_cast<std::ptrdiff_t>(head),
                                           script->ops.begin() + static_cast<std::ptrdiff_t>(tail));
      script->counts = std::vector<std::int32_t>(script->counts.begin() + static_cast<std::ptrdiff_t>(head),
                                                 script->counts.begin() + static_cast<std::ptrdiff_t>(tail));
    }
  }
  r.script = std::move(script);
  r.score = left_score + right_score;
  return r;
}

// The right run starts on the seed letter itself and the left run on the letter before it, so the
// halves meet without overlap. A failed run on either side gives an empty result.
TracebackResult greedy_align_and_traceback(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                                           std::int32_t q_seed, std::int32_t s_seed, std::int32_t query_length,
                                           std::int32_t subject_length, std::int32_t reward, std::int32_t penalty,
                                           std::int32_t xdrop) {
  const std::int32_t r = std::abs(reward), p = std::abs(penalty);
  const std::int32_t qlen = std::min<std::int32_t>(query_length, static_cast<std::int32_t>(query.size()));
  const std::int32_t slen = std::min<std::int32_t>(subject_length, static_cast<std::int32_t>(subject.size()));
  // The subject is cut to the query's length plus 100 letters each side of the seed: with qlen 150
  // and s_seed 1000, the window is 750 to 1250, within the subject's bounds. The sums are 64-bit
  // so that a seed near the top of the 32-bit range cannot overflow.
  const std::int32_t rs_end =
      static_cast<std::int32_t>(std::min<std::int64_t>(slen, static_cast<std::int64_t>(s_seed) + qlen + 100));
  const std::int32_t ls_begin =
      static_cast<std::int32_t>(std::max<std::int64_t>(0, static_cast<std::int64_t>(s_seed) - qlen - 100));

  GapPrelimEditBlock left_block = GapPrelimEditBlock::create();
  GapPrelimEditBlock right_block = GapPrelimEditBlock::create();
  std::int32_t q_r = 0, s_r = 0, q_l = 0, s_l = 0;
  GreedySeed seed_r, seed_l;
  if (qlen - q_seed > 0 && rs_end - s_seed > 0) {
    GreedyAlignMem& mem = greedy_work_space(xdrop, r, p);
    const auto qw = query.subspan(static_cast<std::size_t>(q_seed), static_cast<std::size_t>(qlen - q_seed));
    const auto sw = subject.subspan(static_cast<std::size_t>(s_seed), static_cast<std::size_t>(rs_end - s_seed));
    if (lsearch_affine_greedy_align(qw, static_cast<std::int32_t>(qw.size()), sw, static_cast<std::int32_t>(sw.size()),
                                    false, xdrop, r, p, 0, 0, q_r, s_r, mem, &right_block, 4, seed_r) == -1)
      return {};
  }
  if (q_seed > 0 && s_seed - ls_begin > 0) {
    // Has the settings of the right run, so it gets the same work space back, readied for reuse.
    // The right run's edits and extents are already held outside it.
    GreedyAlignMem& mem = greedy_work_space(xdrop, r, p);
    const auto qw = query.first(static_cast<std::size_t>(q_seed));
    const auto sw = subject.subspan(static_cast<std::size_t>(ls_begin), static_cast<std::size_t>(s_seed - ls_begin));
    if (lsearch_affine_greedy_align(qw, static_cast<std::int32_t>(qw.size()), sw, static_cast<std::int32_t>(sw.size()),
                                    true, xdrop, r, p, 0, 0, q_l, s_l, mem, &left_block, 4, seed_l) == -1)
      return {};
  }
  TracebackResult res;
  res.q_start = std::max(0, q_seed - q_l);
  res.q_end = std::min(qlen, q_seed + q_r);
  res.s_start = std::max(0, s_seed - s_l);
  res.s_end = std::min(slen, s_seed + s_r);

  std::int32_t g = 0, f = 0;
  std::pair<std::int32_t, std::int32_t> right_start{q_seed, s_seed}, left_start{q_seed, s_seed};
  // A run starting at or beyond the end of the extension is ignored; otherwise the lengths below
  // could be negative.
  if (seed_r.q_start < q_r && seed_r.s_start < s_r) {
    // Half of the run, clipped to the extension, leads to its middle: a run of 30 at offset 10
    // gives g = 15, a point 25 letters past the seed.
    g = std::min({seed_r.run_length, s_r - seed_r.s_start, q_r - seed_r.q_start}) / 2;
    right_start = {q_seed + seed_r.q_start, s_seed + seed_r.s_start};
  }
  if (seed_l.s_start < s_l && seed_l.q_start < q_l) {
    f = std::min({seed_l.run_length, s_l - seed_l.s_start, q_l - seed_l.q_start}) / 2;
    left_start = {q_seed - seed_l.q_start, s_seed - seed_l.s_start};
  }
  // The side with the longer half run wins and a tie goes left. With no usable run on either side
  // both halves are 0 and the point is the original seed.
  res.greedy_seed = f < g ? std::pair{right_start.first + g, right_start.second + g}
                          : std::pair{left_start.first - f, left_start.second - f};

  res.script = prelim_to_edit_script(left_block, right_block);
  if (res.script && res.s_start < res.s_end && res.q_start < res.q_end &&
      res.q_end <= static_cast<std::int32_t>(query.size()) && res.s_end <= static_cast<std::int32_t>(subject.size())) {
    // The spans hold just the aligned letters, so the script's first operation lines up with index
    // 0 of both.
    reduce_gaps(
        *res.script,
        query.subspan(static_cast<std::size_t>(res.q_start), static_cast<std::size_t>(res.q_end - res.q_start)),
        subject.subspan(static_cast<std::size_t>(res.s_start), static_cast<std::size_t>(res.s_end - res.s_start)));
  }
  if (res.script) {
    // Scores the final script, after reduce_gaps, in doubled units because a gap letter costs p
    // plus half the reward. With reward 1 and penalty -2, 20 matches, a mismatch and one gap
    // letter give 40 - 4 - 5 = 31.
    std::int64_t total = 0;
    std::int64_t qi = res.q_start, si = res.s_start;
    const std::int64_t qn = static_cast<std::int64_t>(query.size()), sn = static_cast<std::int64_t>(subject.size());
    for (std::size_t i = 0; i < res.script->size(); ++i) {
      const std::int64_t c = std::max(res.script->counts[i], 0);
      switch (res.script->ops[i]) {
        case GapEditOp::Substitution:
          for (std::int64_t k = 0; k < c; ++k, ++qi, ++si) {
            // A substitution covers matches and mismatches alike, so the letters decide; a
            // position outside either slice counts as a mismatch.
            const bool inside = qi >= 0 && qi < qn && si >= 0 && si < sn;
            total += (inside && query[static_cast<std::size_t>(qi)] == subject[static_cast<std::size_t>(si)])
                         ? 2 * reward
                         : 2 * penalty;
          }
          break;
        case GapEditOp::Insertion:
          total -= c * (reward + 2 * p);
          qi += c;
          break;
        case GapEditOp::Deletion:
          total -= c * (reward + 2 * p);
          si += c;
          break;
        default:
          break;
      }
    }
    // Halving drops a remaining half point towards zero: a total of 31 gives 15. Without a script
    // the score keeps its default.
    res.score = static_cast<std::int32_t>(total / 2);
  }
  return res;
}

}  // namespace orvan::search
