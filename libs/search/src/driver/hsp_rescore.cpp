/*
 * Turns raw scores into E-values and bit scores, and rescans alignments already found so that
 * their score and ends describe the best stretch. Both rescans make one left-to-right pass with a
 * running sum that starts over once it drops below zero, then write the result into the hit passed
 * in. Two more helpers count identities along an edit script and move a nucleotide hit's gapped
 * start into a run of matches. No state outlives a call.
 */
#include "orvan/search/driver/hsp_rescore.hpp"

#include <algorithm>
#include <cmath>

#include "orvan/search/core/numeric.hpp"

namespace orvan::search {

// The two lengths matter only when Gumbel parameters are present, and that branch is tested first.
// The -1.0 for a negative lambda is therefore a marker seen only without them, not an E-value.
double EvalueCtx::evalue(std::int32_t score, std::int32_t query_length, std::int64_t subject_length) const {
  // Clearing the lowest bit rounds down to an even score: 37 becomes 36, 36 stays.
  const std::int32_t s = round_down ? (score & ~1) : score;
  if (gumbel) return spouge_s_to_e(s, lambda, k, *gumbel, query_length, subject_length);
  if (lambda < 0) return -1.0;
  return std::exp(log_k - lambda * s) * static_cast<double>(search_space);
}

// With the same score, lambda and log_k, the closed formula in evalue equals search_space *
// 2^-bits.
double bit_score_of(std::int32_t score, double lambda, double log_k) { return (score * lambda - log_k) / kLn2; }

// Compares raw letter codes, so two equal ambiguity codes count as an identity too. Positions
// outside either sequence are passed over without counting.
std::uint32_t count_num_ident(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                              std::int32_t q_off, std::int32_t s_off, const GapEditScript& script) {
  std::int64_t q = q_off, s = s_off;
  const auto qn = static_cast<std::int64_t>(query.size()), sn = static_cast<std::int64_t>(subject.size());
  std::uint32_t ident = 0;
  for (std::size_t i = 0; i < script.ops.size(); ++i) {
    const std::int64_t n = script.counts[i];
    switch (script.ops[i]) {
      case GapEditOp::Substitution:
        for (std::int64_t k = 0; k < n; ++k) {
          const std::int64_t a = q + k, b = s + k;
          if (a >= 0 && b >= 0 && a < qn && b < sn && query[static_cast<std::size_t>(a)] == subject[static_cast<std::size_t>(b)])
            ++ident;
        }
        q += n;
        s += n;
        break;
      // A gap moves one sequence only. From q=0, s=0, three substitutions and a deletion of 2 put
      // the next substitution at q=3, s=5.
      case GapEditOp::Deletion: s += n; break;
      case GapEditOp::Insertion: q += n; break;
      default: break;
    }
  }
  return ident;
}

namespace {

// A point of the walk over an edit script: sequence positions, operation index and the
// number of positions of that operation already behind it.
struct WalkPoint {
  std::int32_t q = 0, s = 0;
  std::size_t op = 0;
  std::int32_t taken = 0;
};

}  // namespace

// Returns true when the hit misses the cutoff or has no edit script; its score and offsets are
// then left as they were. False means they were updated.
bool reevaluate_hsp_gapped(LsearchHSP& hsp, std::span<const std::uint8_t> query, std::int32_t query_length,
                           std::span<const std::uint8_t> subject, std::int32_t subject_length,
                           const ScoreMatrix& matrix, std::int32_t reward, std::int32_t penalty,
                           std::int32_t gap_open, std::int32_t gap_extend, std::int32_t cutoff) {
  std::int32_t factor = 1, go = gap_open, ge = gap_extend;
  if (gap_open == 0 && gap_extend == 0) {
    // With both gap costs zero, a gapped position costs reward/2 - penalty. An odd reward would
    // make that fractional, so scores are doubled during the walk: reward 1 and penalty -2 give
    // factor 2 and ge 5, that is 2.5 a position.
    factor = (reward % 2 != 0 && reward >= 0) ? 2 : 1;
    go = 0;
    ge = ((reward - 2 * penalty) * factor) / 2;
  }
  if (!hsp.edit_script) return true;
  const GapEditScript script = *hsp.edit_script;
  const std::int32_t* m = matrix.data.data();
  const std::size_t cols = matrix.cols;
  const auto qn = static_cast<std::int64_t>(query.size()), sn = static_cast<std::int64_t>(subject.size());

  std::int32_t q = hsp.query.offset, s = hsp.subject.offset;
  std::int32_t sum = 0, best = 0;
  WalkPoint cur{q, s, 0, 0}, best_start = cur, best_end = cur;

  // A best stretch that has reached the cutoff survives a restart; a lower one is forgotten, so a
  // later stretch need not beat it.
  auto restart_at = [&](WalkPoint p) {
    cur = p;
    sum = 0;
    if (best < cutoff) {
      best = 0;
      best_start = p;
      best_end = p;
    }
  };
  // The stretch from the current start to here, `taken` positions into operation i, when
  // it beats the best one.
  auto keep_if_best = [&](std::size_t i, std::int32_t taken) {
    // The strict comparison keeps the earliest, shortest of equally good stretches.
    if (sum <= best) return;
    best = sum;
    best_start = cur;
    best_end = WalkPoint{q, s, i, taken};
  };

  for (std::size_t i = 0; i < script.ops.size(); ++i) {
    const std::int32_t n = script.counts[i];
    if (n < 1) continue;
    const GapEditOp op = script.ops[i];
    if (op == GapEditOp::Substitution) {
      for (std::int32_t l = 1; l <= n; ++l) {
        // A position outside the sequences adds nothing, but q and s still advance to stay in step
        // with the script.
        if (q >= 0 && s >= 0 && q < qn && s < sn)
          sum += factor * m[static_cast<std::size_t>(query[static_cast<std::size_t>(q)] & 0x0F) * cols +
                            subject[static_cast<std::size_t>(s)]];
        ++q;
        ++s;
        if (sum < 0) {
          // After the last position of an operation the new start is the next operation with
          // nothing taken, so the rebuilt script never begins with an emptied one.
          restart_at(l < n ? WalkPoint{q, s, i, l} : WalkPoint{q, s, i + 1, 0});
        } else {
          keep_if_best(i, l);
        }
      }
    } else if (op == GapEditOp::Deletion || op == GapEditOp::Insertion) {
      if (op == GapEditOp::Deletion) {
        s += n;
      } else {
        q += n;
      }
      sum -= go + ge * n;
      if (sum < 0) {
        restart_at(WalkPoint{q, s, i + 1, 0});
      } else {
        keep_if_best(i, n);
      }
    } else {
      keep_if_best(i, n);
    }
  }
  // Back to unscaled units; a doubled 47 truncates to 23.
  best /= factor;

  // No query letters were covered, as when no sum rose above zero. There is nothing to extend, and
  // the edit script stays untouched.
  if (best_start.q >= best_end.q) {
    if (best < cutoff) return true;
    hsp.score = best;
    hsp.query.offset = best_start.q;
    hsp.query.end = best_end.q;
    hsp.subject.offset = best_start.s;
    hsp.subject.end = best_end.s;
    return false;
  }

  // Exact matches of unambiguous bases on both sides of the best stretch.
  std::int32_t left = 0;
  if (best_start.q > 0 && best_start.s > 0) {
    const std::int32_t limit = std::min(best_start.q, best_start.s);
    while (left < limit) {
      // best_start is the first position inside the stretch, hence the -1; best_end is one past
      // it, so the rightward walk begins at offset 0.
      const std::int64_t a = best_start.q - left - 1, b = best_start.s - left - 1;
      if (a >= qn || b >= sn) break;
      const std::uint8_t c = query[static_cast<std::size_t>(a)];
      if (c > 3 || c != subject[static_cast<std::size_t>(b)]) break;
      ++left;
    }
  }
  std::int32_t right = 0;
  if (best_end.q < query_length) {
    for (;;) {
      const std::int64_t a = best_end.q + right, b = best_end.s + right;
      if (a >= qn || b >= sn || b >= subject_length || a >= query_length || a < 0 || b < 0) break;
      const std::uint8_t c = query[static_cast<std::size_t>(a)];
      if (c > 3 || c != subject[static_cast<std::size_t>(b)]) break;
      ++right;
    }
  }

  GapEditScript fresh;
  // Merges neighbours of the same kind: 4 matches on the left followed by a substitution of 10
  // become one substitution of 14.
  auto push = [&fresh](GapEditOp op, std::int32_t n) {
    if (n < 1) return;
    if (!fresh.ops.empty() && fresh.ops.back() == op) {
      fresh.counts.back() += n;
    } else {
      fresh.ops.push_back(op);
      fresh.counts.push_back(n);
    }
  };
  push(GapEditOp::Substitution, left);
  for (std::size_t j = best_start.op; j <= best_end.op && j < script.ops.size(); ++j) {
    std::int32_t n = script.counts[j];
    // The end must be set before the start is subtracted, because both can fall in one operation:
    // with 15 taken at the end and 3 at the start, 12 remain.
    if (j == best_end.op) n = best_end.taken;
    if (j == best_start.op) n -= best_start.taken;
    push(script.ops[j], n);
  }
  push(GapEditOp::Substitution, right);
  if (!fresh.ops.empty()) *hsp.edit_script = std::move(fresh);

  // The added matches lie outside the walk, so each is credited with the plain reward.
  const std::int32_t score = best + reward * (left + right);
  if (score < cutoff) return true;
  hsp.score = score;
  hsp.query.offset = best_start.q - left;
  hsp.query.end = best_end.q + right;
  hsp.subject.offset = best_start.s - left;
  hsp.subject.end = best_end.s + right;
  return false;
}

// The gapless form of the same walk, with its length taken from the query range. With cutoff 5 and
// scores +1 +1 -3 followed by six +1, the first two are forgotten and the result is 6 over
// positions 3 to 9, end excluded.
bool reevaluate_hsp_ungapped(LsearchHSP& hsp, std::span<const std::uint8_t> query,
                             std::span<const std::uint8_t> subject, const ScoreMatrix& matrix, std::int32_t cutoff) {
  const std::int32_t* m = matrix.data.data();
  const std::size_t cols = matrix.cols;
  const auto qn = static_cast<std::int64_t>(query.size()), sn = static_cast<std::int64_t>(subject.size());
  std::int32_t q = hsp.query.offset, s = hsp.subject.offset;
  const std::int32_t n = hsp.query.end - hsp.query.offset;
  std::int32_t sum = 0, best = 0;
  std::int32_t start_q = q, start_s = s, bq0 = q, bs0 = s, bq1 = q, bs1 = s;
  for (std::int32_t k = 0; k < n && q >= 0 && s >= 0 && q < qn && s < sn; ++k) {
    sum += m[static_cast<std::size_t>(query[static_cast<std::size_t>(q)] & 0x0F) * cols +
             subject[static_cast<std::size_t>(s)]];
    ++q;
    ++s;
    if (sum < 0) {
      sum = 0;
      start_q = q;
      start_s = s;
      if (best < cutoff) {
        best = 0;
        bq0 = bq1 = q;
        bs0 = bs1 = s;
      }
    } else if (sum > best) {
      best = sum;
      bq0 = start_q;
      bs0 = start_s;
      bq1 = q;
      bs1 = s;
    }
  }
  // Written before the cutoff test, so a hit that fails still gets its new score but keeps its old
  // offsets.
  hsp.score = best;
  if (best < cutoff) return true;
  hsp.query.offset = bq0;
  hsp.query.end = bq1;
  hsp.subject.offset = bs0;
  hsp.subject.end = bs1;
  return false;
}

void start_for_gapped_alignment_nucl(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                                     LsearchHSP& hsp) {
  const auto qn = static_cast<std::int64_t>(query.size()), sn = static_cast<std::int64_t>(subject.size());
  const std::int32_t qg = hsp.query.gapped_start, sg = hsp.subject.gapped_start;
  auto same = [&](std::int64_t a, std::int64_t b) {
    return a >= 0 && b >= 0 && a < qn && b < sn && query[static_cast<std::size_t>(a)] == subject[static_cast<std::size_t>(b)];
  };
  constexpr std::int32_t kKeep = 12, kRun = 16;

  std::int32_t count = 0;
  for (std::int64_t a = qg, b = sg; a < hsp.query.end && same(a, b); ++a, ++b)
    if (++count >= kKeep) return;
  // The count carries on from the rightward pass and the start letter is counted in both, so 11
  // matching letters in a row around it are enough to keep the start.
  for (std::int64_t a = qg, b = sg; a >= 0 && b >= 0 && same(a, b); --a, --b)
    if (++count >= kKeep) return;

  // Steps back along the start's diagonal to whichever range begins nearer, so the scan stays
  // inside the hit on both sequences.
  const std::int32_t back = std::min(qg - hsp.query.offset, sg - hsp.subject.offset);
  const std::int32_t q1 = qg - back, s1 = sg - back;
  const std::int32_t n = std::min(hsp.subject.end - s1, hsp.query.end - q1);
  std::int32_t run = 0, best_run = 0, best_pos = 0;
  std::int32_t p = 0;
  for (; p < n; ++p) {
    const std::int64_t a = q1 + p, b = s1 + p;
    if (a >= qn || b >= sn) break;
    if (same(a, b)) {
      if (++run == kRun) {
        const std::int32_t pos = static_cast<std::int32_t>(a);
        // The run covers pos-15 to pos, so pos-7 is near its middle: 100 to 115 gives 108. Adding
        // sg - qg keeps the subject on the same diagonal.
        hsp.query.gapped_start = pos - 7;
        hsp.subject.gapped_start = pos - 7 + sg - qg;
        return;
      }
    } else {
      if (run > best_run) {
        best_run = run;
        // Here a is the mismatch just past the run: 94 to 99 ends at a=100 and gives 97.
        best_pos = static_cast<std::int32_t>(a) - run / 2;
      }
      run = 0;
    }
  }
  // A run that reaches the end of the scan meets no mismatch to close it, so it is weighed here.
  if (run > best_run) {
    best_run = run;
    best_pos = q1 + p - run / 2;
  }
  // Without a single match the original start stays.
  if (best_run > 0) {
    hsp.query.gapped_start = best_pos;
    hsp.subject.gapped_start = best_pos + sg - qg;
  }
}

}  // namespace orvan::search
