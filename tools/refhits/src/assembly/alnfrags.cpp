/*
 * Scores one read or a read pair against a list of candidate templates, keeps the best matches,
 * adds them to per-template totals and appends a binary record for later use. Candidate lists
 * carry their count in slot 0 and signed template ids after it, the sign telling strand. Both
 * aligners fill the shared workspace lists by candidate, filter them in place against a fraction
 * of the best score, then write the read with the surviving templates and positions. The aligners
 * also change their inputs: SAM-style flag bits, the candidate count and, for pairs, the
 * orientation of the read codes.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "orvan/refhits/fragments.hpp"

namespace orvan::refhits::fragments {

// Both sizes are only starting points: the aligners grow the candidate lists when a call brings
// more candidates, and ensure_query_capacity grows the four 1024-entry buffers.
StageWorkspace::StageWorkspace(std::size_t n, const ScoreParams& p)
    : start(2 * n + 2, 0),
      end(2 * n + 2, 0),
      list1(2 * n + 2, 0),
      list2(2 * n + 2, 0),
      spare(2 * n + 2, 0),
      q1(1024, 0),
      q2(1024, 0),
      r1(1024, 0),
      r2(1024, 0),
      seeds(p),
      matrices(p),
      params(p) {}

// Keeps q strictly below the buffer size, so 1023 fits the initial 1024 entries while 1024 grows
// all four buffers to 2048. Growing may reallocate, so pointers into them must be fetched again
// afterwards.
void StageWorkspace::ensure_query_capacity(std::size_t q) {
  if (q < std::min(q1.size(), q2.size())) return;
  for (auto* b : {&q1, &q2, &r1, &r2}) b->resize(2 * q, 0);
}

namespace {

// Shifting out the bytes one by one fixes the order as little-endian on any host.
void put_i32(std::vector<std::uint8_t>& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  out.insert(out.end(), {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                         static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)});
}

// Filters the candidates, credits the totals and writes the record for both the single and the
// pair entry points; a null mate means single. The proximity x picks the rule: exactly 1.0 keeps
// ties with best, other non-negative values keep scores from x * best and credit best, negative
// values use -x as the fraction and credit each template its own score. With best 100 and scores
// 100, 92, 80, x = 0.9 credits 100 and 100, while x = -0.9 credits 100 and 92.
std::int32_t update(const MateRead& read, const MateRead* mate, double x, std::int32_t count, std::int32_t best,
                    std::int32_t* start, std::int32_t* end, std::int32_t* templates, const std::int32_t* scores,
                    ScoreTotals& totals, std::vector<std::uint8_t>& out) {
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    bool keep;
    std::int32_t add = best;
    if (x == 1.0) {
      keep = scores[i] == best;
    } else if (x < 0) {
      keep = scores[i] >= best * -x;
      add = scores[i];
    } else {
      keep = scores[i] >= x * best;
    }
    if (!keep) continue;
    totals.align_score[std::abs(templates[i])] += add;
    // Compacting in place works because kept never runs ahead of i. The scores are not moved, so
    // afterwards they no longer line up with the templates.
    templates[kept] = templates[i];
    start[kept] = start[i];
    end[kept] = end[i];
    ++kept;
  }
  // A template earns unique score only when it is the sole survivor.
  if (kept == 1) totals.unique_score[std::abs(templates[0])] += best;
  // The totals are already updated here; a read without codes just produces no record.
  if (read.codes.empty()) return kept;
  // A negated score marks a paired record, telling a reader that the mate block follows.
  write_fragment_record(out, read.codes.data(), static_cast<std::int32_t>(read.codes.size()), kept, mate ? -best : best,
                        read.header.data(), static_cast<std::int32_t>(read.header.size()), read.flag, start, end,
                        templates);
  if (mate) {
    put_i32(out, static_cast<std::int32_t>(mate->codes.size()));
    put_i32(out, static_cast<std::int32_t>(mate->header.size()));
    put_i32(out, mate->flag);
    out.insert(out.end(), mate->codes.begin(), mate->codes.end());
    out.insert(out.end(), mate->header.begin(), mate->header.end());
  }
  return kept;
}

struct MateScore {
  bool valid = false;
  std::int32_t raw = 0, adjusted = 0, len = 0, pos = 0, end = 0;
};

}  // namespace

// Layout: five 32-bit integers, the codes, the header bytes, then count starts, count ends and
// count templates. With len 3, header_len 4 and count 2 that is 20 + 3 + 4 + 24 = 51 bytes. An
// empty sequence writes nothing at all.
void write_fragment_record(std::vector<std::uint8_t>& out, const std::uint8_t* seq, std::int32_t len,
                           std::int32_t count, std::int32_t score, const std::uint8_t* header, std::int32_t header_len,
                           std::int32_t flag, const std::int32_t* start, const std::int32_t* end,
                           const std::int32_t* templates) {
  if (len <= 0) return;
  put_i32(out, len);
  put_i32(out, count);
  put_i32(out, score);
  put_i32(out, header_len);
  put_i32(out, flag);
  out.insert(out.end(), seq, seq + len);
  out.insert(out.end(), header, header + header_len);
  for (const std::int32_t* list : {start, end, templates})
    for (std::int32_t i = 0; i < count; ++i) put_i32(out, list[i]);
}

std::int32_t update_scores_single(const MateRead& read, double proximity, std::int32_t count, std::int32_t best,
                                  std::int32_t* start, std::int32_t* end, std::int32_t* templates,
                                  const std::int32_t* scores, ScoreTotals& totals, std::vector<std::uint8_t>& out) {
  return update(read, nullptr, proximity, count, best, start, end, templates, scores, totals, out);
}

std::int32_t update_scores_pair(const MateRead& first, const MateRead& mate, double proximity, std::int32_t count,
                                std::int32_t best, std::int32_t* start, std::int32_t* end, std::int32_t* templates,
                                const std::int32_t* scores, ScoreTotals& totals, std::vector<std::uint8_t>& out) {
  return update(first, &mate, proximity, count, best, start, end, templates, scores, totals, out);
}

// Scores both mates against each candidate, then chooses between a joint record, two separate
// records, or one record for the only mate that matched. Once candidates have been scored, the
// code is 0 when both mates are written, 2 for mate 1 alone, 1 for mate 2 alone and 3 for neither.
// With known strands, positive candidates must come before negative ones, since the mates are
// turned once and stay turned for the rest of the loop.
PairResult align_pair(const AlignThresholds& th, PairingMethod method, const IndexProvider& indexes,
                      const std::vector<std::int32_t>& tlens, std::vector<std::int32_t>& cand, MateRead& m1,
                      MateRead& m2, bool undetermined, StageWorkspace& ws, ScoreTotals& totals,
                      std::vector<std::uint8_t>& out) {
  PairResult res;
  const std::int32_t n = cand.empty() ? 0 : cand[0];
  if (n <= 0) return res;
  const auto L1 = static_cast<std::int32_t>(m1.codes.size()), L2 = static_cast<std::int32_t>(m2.codes.size());
  std::vector<std::uint8_t> rc1, rc2;
  // With unknown strand each candidate may need either orientation, so reverse complements are
  // kept beside the reads instead of turning the reads back and forth.
  if (undetermined) {
    rc1 = m1.codes;
    rc2 = m2.codes;
    align::reverse_complement_codes(rc1.data(), rc1.size());
    align::reverse_complement_codes(rc2.data(), rc2.size());
  }
  for (auto* v : {&ws.start, &ws.end, &ws.list1, &ws.list2, &ws.spare})
    if (v->size() < static_cast<std::size_t>(n) + 1) v->resize(static_cast<std::size_t>(n) + 1, 0);
  auto& st = ws.seeds;
  st.circular = th.circular;
  st.seeds_bound = th.seed_surround;
  st.count = 0;
  const std::int32_t LO = ws.params.local_open;
  // A negative proximity only changes how totals are credited, so the cutoffs here use its
  // magnitude.
  const double prox = std::fabs(th.proximity);
  bool turned = false;

  auto score_mate = [&](const align::HashMapCci& idx, const std::uint8_t* codes, std::int32_t L, std::int32_t T) {
    const align::AlignmentScore a = align::score_alignment(idx, codes, L, 0, L, th.min_mapq, st, ws.matrices);
    MateScore m;
    m.raw = a.score;
    m.len = a.len;
    m.pos = a.pos;
    m.end = a.pos + a.len - a.q_gaps;
    // Coverage may be met on either side: enough of the read aligned, or enough of the template. A
    // short template fully covered by a long read therefore still passes.
    m.valid = a.score > 0 && a.len >= static_cast<std::int32_t>(th.min_length) &&
              (L * th.min_coverage <= a.len - a.t_gaps || a.len - a.q_gaps >= T * th.min_coverage);
    // Takes local_open off once for each template edge the alignment reaches. With local_open at
    // -6, a raw score of 100 starting at position 0 and ending before T becomes 106.
    m.adjusted = a.score - (m.pos == 0 ? LO : 0) - (m.end == T ? LO : 0);
    return m;
  };
  auto turn = [](MateRead& m) { align::reverse_complement_codes(m.codes.data(), m.codes.size()); };

  // These pointers are taken after the resizing above, which could have moved the storage; the
  // lists must not grow from here on.
  std::int32_t* const start = ws.start.data();
  std::int32_t* const end = ws.end.data();
  std::int32_t* const list1 = ws.list1.data();
  std::int32_t* const list2 = ws.list2.data();
  std::int32_t kept = 0, forced_best = 0, pair_best = 0;
  std::vector<std::int32_t> forced_templates;
  for (std::int32_t j = 1; j <= n; ++j) {
    // The first negative candidate turns both mates in place; the flag stops later negatives from
    // turning them back.
    if (cand[j] < 0 && !turned) {
      turn(m1);
      turn(m2);
      turned = true;
    }
    const std::int32_t t = std::abs(cand[j]);
    const align::HashMapCci& idx = indexes(t);
    const std::int32_t T = tlens[t];
    const std::uint8_t* c1 = m1.codes.data();
    const std::uint8_t* c2 = m2.codes.data();
    bool none = false;
    if (undetermined) {
      // Only mate 1 decides the strand; mate 2 follows it, so the pair keeps its relative
      // orientation.
      const std::int32_t s =
          align::seed_strands(idx, m1.codes.data(), rc1.data(), L1, 0, L1, st, th.one_to_one, th.exhaustive);
      if (s < 0) {
        c1 = rc1.data();
        c2 = rc2.data();
      } else if (s == 0) {
        none = true;
        st.count = 0;
      } else {
        // In this mode a negated id marks a hit with the reads as given, and a positive id one on
        // the reverse complement. align_single uses the opposite signs.
        cand[j] = -cand[j];
      }
    }
    const std::int32_t pos = j - 1;
    // Forced pairing demands that both mates align validly to the same template. Accepted
    // candidates are packed at once, with templates in list1 and summed scores in list2.
    if (method == PairingMethod::kForced) {
      if (none) continue;
      const MateScore a = score_mate(idx, c1, L1, T);
      if (!a.valid) continue;
      const MateScore b = score_mate(idx, c2, L2, T);
      if (!b.valid) continue;
      const std::int32_t s_start = std::min(a.pos, b.pos);
      // The span ends where the later-starting mate ends: mates at 10..60 and 200..250 give
      // 10..250.
      const std::int32_t s_end = a.pos < b.pos ? b.end : a.end;
      // Starts from raw scores because the edge correction belongs to the joint span, once per
      // end, and not to each mate.
      const std::int32_t S = a.raw + b.raw - (s_start == 0 ? LO : 0) - (s_end == T ? LO : 0);
      const double ratio = static_cast<double>(S) / (a.len + b.len);
      if (S > th.min_score && th.min_relative_score <= ratio) {
        list1[kept] = cand[j];
        start[kept] = s_start;
        end[kept] = s_end;
        list2[kept] = S;
        ++kept;
        forced_best = std::max(forced_best, S);
      }
      continue;
    }
    // For the other methods the lists are indexed by candidate and hold each mate's score, with
    // zero meaning rejected. The reset matters because the workspace still holds values from
    // earlier calls.
    list1[pos] = list2[pos] = 0;
    start[pos] = end[pos] = -1;
    if (none) continue;
    const MateScore a = score_mate(idx, c1, L1, T);
    bool kept1 = false;
    if (a.valid && a.adjusted > th.min_score && th.min_relative_score <= static_cast<double>(a.adjusted) / a.len) {
      list1[pos] = a.adjusted;
      start[pos] = a.pos;
      end[pos] = a.end;
      res.best1 = std::max(res.best1, a.adjusted);
      kept1 = true;
    }
    const MateScore b = score_mate(idx, c2, L2, T);
    if (b.valid && b.adjusted > th.min_score && th.min_relative_score <= static_cast<double>(b.adjusted) / b.len) {
      list2[pos] = b.adjusted;
      res.best2 = std::max(res.best2, b.adjusted);
      if (kept1) {
        // Widens the span to cover both mates: a mate 2 that starts earlier moves the start,
        // otherwise its end replaces the end.
        if (b.pos < start[pos])
          start[pos] = b.pos;
        else
          end[pos] = b.end;
      } else {
        start[pos] = b.pos;
        end[pos] = b.end;
      }
    }
    pair_best = std::max(pair_best, list1[pos] + (b.valid ? b.adjusted : 0));
  }

  auto any_negative = [&](const std::int32_t* list, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
      if (list[i] < 0) return true;
    return false;
  };
  auto toggle = [](std::int32_t& f, std::int32_t bits) { f ^= bits; };
  // Paired write: templates in list1, scores in list2.
  auto write_paired = [&](std::int32_t count, std::int32_t best, bool turned_now) {
    // A leading negative id puts mate 2 first in the record and flips all signs, leaving the reads
    // as they currently stand. Otherwise mate 1 leads, and turning the reads also flips bits 0x10
    // and 0x20 on both, keeping the strand flags in step with the codes.
    if (count > 0 && list1[0] < 0) {
      for (std::int32_t i = 0; i < count; ++i) list1[i] = -list1[i];
      cand[0] = update_scores_pair(m2, m1, th.proximity, count, best, start, end, list1, list2, totals, out);
      return;
    }
    if (turned_now) {
      turn(m1);
      turn(m2);
      toggle(m1.flag, 0x30);
      toggle(m2.flag, 0x30);
    }
    cand[0] = update_scores_pair(m1, m2, th.proximity, count, best, start, end, list1, list2, totals, out);
  };

  if (method == PairingMethod::kForced) {
    res.best1 = res.best2 = forced_best;
    if (forced_best == 0) {
      res.code = 3;
      cand[0] = 0;
      return res;
    }
    // With unknown strand, no negative id means that every kept hit used the reverse complements,
    // so the stored reads must be turned to match.
    const bool turn_now = undetermined ? !any_negative(list1, kept) : turned;
    write_paired(kept, forced_best, turn_now);
    res.code = 0;
    return res;
  }

  if (res.best1 == 0 && res.best2 == 0) {
    res.code = 3;
    cand[0] = 0;
    return res;
  }
  // Tells the write steps whether the mates need turning. It must be computed before compacting
  // but after the loop, which may have changed the signs in cand.
  const bool counts_turned = (undetermined && !any_negative(cand.data() + 1, n)) || (!undetermined && turned);
  // Compacts the candidates passing `keep` into the front of list1 (templates), list2 (scores).
  auto compact = [&](auto keep, auto score_of) {
    // list1 changes meaning here, from mate-1 scores to signed templates, so callers hand in
    // predicates that read copies of the scores.
    std::int32_t k = 0;
    for (std::int32_t j = 1; j <= n; ++j) {
      const std::int32_t p = j - 1;
      if (!keep(p)) continue;
      const std::int32_t s = score_of(p);
      ws.spare[k] = s;
      start[k] = start[p];
      end[k] = end[p];
      list1[k] = cand[j];
      ++k;
    }
    for (std::int32_t i = 0; i < k; ++i) list2[i] = ws.spare[i];
    return k;
  };

  if (method == PairingMethod::kPenalty && pair_best != 0) {
    const std::int32_t r = pair_best + ws.params.pair_reward;
    // Pairing wins when the rewarded joint score reaches the proximity share of the separate
    // bests. With pair_best 180, reward 7, bests 100 and 95 and proximity 0.95, 187 beats 185.25
    // and a joint record is written; otherwise control falls through to the split write.
    if (r >= (res.best1 + res.best2) * prox) {
      res.best1 = res.best2 = r;
      const std::int32_t reward = ws.params.pair_reward;
      const std::vector<std::int32_t> s1(list1, list1 + n), s2(list2, list2 + n);
      const std::int32_t k = compact([&](std::int32_t p) { return s1[p] != 0 && s2[p] != 0; },
                                     [&](std::int32_t p) { return reward + s1[p] + s2[p]; });
      write_paired(k, r, counts_turned);
      res.code = 0;
      return res;
    }
  }
  if (res.best1 != 0 && res.best2 != 0 && method == PairingMethod::kUnion) {
    const std::vector<std::int32_t> s1(list1, list1 + n), s2(list2, list2 + n);
    const double b1 = res.best1 * prox, b2 = res.best2 * prox;
    bool common = false;
    // A joint record needs at least one template that is near the best for both mates at once;
    // without one, the mates are written apart.
    for (std::int32_t p = 0; p < n; ++p) common = common || (s1[p] >= b1 && s2[p] >= b2);
    if (common) {
      const std::int32_t k = compact([&](std::int32_t p) { return s1[p] >= b1 && s2[p] >= b2; },
                                     [&](std::int32_t p) { return s1[p] + s2[p]; });
      write_paired(k, res.best1 + res.best2, counts_turned);
      res.code = 0;
      return res;
    }
  }
  auto turn_back_mate1 = [&] {
    // Each mate's own 0x10 bit is mirrored by 0x20 on its partner, so turning one read has to
    // touch both flags.
    turn(m1);
    toggle(m1.flag, 0x10);
    toggle(m2.flag, 0x20);
  };
  auto turn_back_mate2 = [&] {
    turn(m2);
    toggle(m1.flag, 0x20);
    toggle(m2.flag, 0x10);
  };
  // A pair written apart is no longer a proper pair: the flag leaves `mine` and flips on `other`.
  auto drop_proper_pair = [&](auto& mine, auto& other) {
    if (mine.flag & 0x2) {
      mine.flag &= ~0x2;
      toggle(other.flag, 0x2);
    }
  };
  // Only `mapped` is written: it marks its mate unmapped and the mate flips its own unmapped bit.
  auto only_mapped_mate = [&](auto& mapped, auto& other) {
    mapped.flag |= 0x8;
    toggle(other.flag, 0x4);
    drop_proper_pair(mapped, other);
  };
  if (res.best1 != 0 && res.best2 != 0) {
    // Split write: candidates good enough for mate 1 go to its list, the others good enough for
    // mate 2 to the mate-2 list.
    const double b1 = res.best1 * prox, b2 = res.best2 * prox;
    std::vector<std::int32_t> e1, s1v, a1, z1, e2, s2v, a2, z2;
    for (std::int32_t j = 1; j <= n; ++j) {
      const std::int32_t p = j - 1;
      // A template near the best for both mates is listed under mate 1 only, so it is not credited
      // twice.
      if (list1[p] >= b1) {
        e1.push_back(cand[j]), s1v.push_back(list1[p]), a1.push_back(start[p]), z1.push_back(end[p]);
      } else if (list2[p] >= b2) {
        e2.push_back(cand[j]), s2v.push_back(list2[p]), a2.push_back(start[p]), z2.push_back(end[p]);
      }
    }
    if (counts_turned) {
      // Together the two calls flip 0x10 and 0x20 on both mates.
      turn_back_mate1();
      turn_back_mate2();
    }
    drop_proper_pair(m1, m2);
    const std::int32_t k1 = update_scores_single(m1, th.proximity, static_cast<std::int32_t>(e1.size()), res.best1,
                                                 a1.data(), z1.data(), e1.data(), s1v.data(), totals, out);
    const std::int32_t k2 = update_scores_single(m2, th.proximity, static_cast<std::int32_t>(e2.size()), res.best2,
                                                 a2.data(), z2.data(), e2.data(), s2v.data(), totals, out);
    cand[0] = k1 + k2;
    res.code = 0;
    return res;
  }
  if (res.best1 != 0) {
    const std::vector<std::int32_t> s1(list1, list1 + n);
    const std::int32_t k = compact([&](std::int32_t p) { return s1[p] != 0; }, [&](std::int32_t p) { return s1[p]; });
    // Negative ids are made positive and the read is written as it stands; only otherwise is it
    // turned.
    if (k > 0 && list1[0] < 0) {
      for (std::int32_t i = 0; i < k; ++i) list1[i] = -list1[i];
    } else if (counts_turned) {
      turn_back_mate1();
    }
    only_mapped_mate(m1, m2);
    cand[0] = update_scores_single(m1, th.proximity, k, res.best1, start, end, list1, list2, totals, out);
    res.code = 2;
    return res;
  }
  const std::vector<std::int32_t> s2(list2, list2 + n);
  const std::int32_t k = compact([&](std::int32_t p) { return s2[p] != 0; }, [&](std::int32_t p) { return s2[p]; });
  if (counts_turned) turn_back_mate2();
  only_mapped_mate(m2, m1);
  cand[0] = update_scores_single(m2, th.proximity, k, res.best2, start, end, list1, list2, totals, out);
  res.code = 1;
  return res;
}

// Works like update, but a candidate may also qualify by score per aligned base, O being the best
// such ratio. With x = 0.9, best 200 and O = 2.0, a score of 150 over length 75 misses 180 but
// passes 135, so it is kept and credited 200.
std::int32_t update_single_totals(double x, std::int32_t count, std::int32_t best, double O, std::int32_t* templates,
                                  std::int32_t* start, std::int32_t* end, const std::int32_t* scores,
                                  const std::int32_t* lengths, ScoreTotals& totals) {
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    bool keep;
    std::int64_t add = scores[i];
    if (x == 1.0) {
      keep = scores[i] == best || (lengths[i] != 0 && static_cast<double>(scores[i] / lengths[i]) == O);
    } else if (x < 0) {
      keep = scores[i] >= best * -x || scores[i] >= lengths[i] * O * -x;
    } else {
      keep = scores[i] >= best * x || scores[i] >= lengths[i] * O * x;
      add = best;
    }
    if (!keep) continue;
    totals.align_score[std::abs(templates[i])] += add;
    templates[kept] = templates[i];
    start[kept] = start[i];
    end[kept] = end[i];
    ++kept;
  }
  if (kept == 1) totals.unique_score[std::abs(templates[0])] += best;
  return kept;
}

// Aligns one read, optionally limited to a sub-range, and records the hits. On failure it sets the
// unmapped bit 0x4, returns false and leaves cand and out untouched; best_out, if given, is filled
// either way.
bool align_single(const AlignThresholds& th, const IndexProvider& indexes, const std::vector<std::int32_t>& tlens,
                  std::vector<std::int32_t>& cand, MateRead& read, bool undetermined, StageWorkspace& ws,
                  ScoreTotals& totals, std::vector<std::uint8_t>& out, std::int32_t* best_out) {
  const auto L = static_cast<std::int32_t>(read.codes.size());
  const std::int32_t n = cand.empty() ? 0 : cand[0];
  for (auto* v : {&ws.start, &ws.end, &ws.list1, &ws.list2, &ws.spare})
    if (v->size() < static_cast<std::size_t>(std::max(n, 0)) + 1) v->resize(static_cast<std::size_t>(n) + 1, 0);
  auto& st = ws.seeds;
  st.circular = th.circular;
  st.seeds_bound = th.seed_surround;
  st.count = 0;
  std::vector<std::uint8_t> rc(read.codes);
  align::reverse_complement_codes(rc.data(), rc.size());
  std::int32_t from = 0, to = L;
  const auto H = static_cast<std::int32_t>(read.header.size());
  // A zero byte nine from the end of the header announces two little-endian integers behind it,
  // the start and end of the range to align. Clamping keeps 0 <= from <= to <= L whatever they
  // contain.
  if (H >= 10 && read.header[H - 9] == 0) {
    auto le = [&](std::int32_t at) {
      return static_cast<std::int32_t>(std::uint32_t(read.header[at]) | std::uint32_t(read.header[at + 1]) << 8 |
                                       std::uint32_t(read.header[at + 2]) << 16 |
                                       std::uint32_t(read.header[at + 3]) << 24);
    };
    from = std::clamp(le(H - 8), 0, L);
    to = std::clamp(le(H - 4), from, L);
  }
  std::int32_t best = 0, kept = 0;
  double O = 0;
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t t = cand[j], T = std::abs(t);
    const align::HashMapCci& idx = indexes(T);
    const std::int32_t tlen = tlens[T];
    bool reverse = t < 0;
    if (undetermined) {
      const std::int32_t s =
          align::seed_strands(idx, read.codes.data(), rc.data(), L, from, to, st, th.one_to_one, th.exhaustive);
      if (s == 0) {
        st.count = 0;
        continue;
      }
      reverse = s < 0;
    }
    const std::uint8_t* codes = reverse ? rc.data() : read.codes.data();
    // The range is mirrored for the reverse strand: with L = 100, 10..30 becomes 70..90.
    const std::int32_t a = reverse ? L - to : from, b = reverse ? L - from : to;
    const align::AlignmentScore r = align::score_alignment(idx, codes, L, a, b, th.min_mapq, st, ws.matrices);
    std::int32_t score = 0;
    double N = 0;
    if (r.len >= static_cast<std::int32_t>(th.min_length) &&
        (r.len - r.t_gaps >= L * th.min_coverage || r.len - r.q_gaps >= tlen * th.min_coverage)) {
      score = r.score;
      // Dividing by at least the shorter of read and template stops a brief perfect stretch from
      // ranking high. A score of 100 over 50 bases, with L = 150 and a longer template, yields
      // 0.67 rather than 2.
      N = static_cast<double>(r.score) / std::max(r.len, std::min(L, tlen));
    }
    if (score <= th.min_score || N < th.min_relative_score) continue;
    std::int32_t end = r.pos + r.len - r.q_gaps;
    // An alignment running past the template end wraps to its beginning, so end may be smaller
    // than start.
    if (end > tlen) end -= tlen;
    // The read itself is never turned, so the sign of the id is what records the strand: negative
    // for reverse.
    ws.list1[kept] = undetermined ? (reverse ? -T : T) : t;
    ws.start[kept] = r.pos;
    ws.end[kept] = end;
    ws.list2[kept] = score;
    ws.spare[kept] = r.len;
    ++kept;
    best = std::max(best, score);
    O = std::max(O, N);
  }
  if (best_out) *best_out = best;
  if (best <= th.min_score) {
    read.flag |= 0x4;
    return false;
  }
  // Must run before the record is written, since it packs the surviving ids, starts and ends to
  // the front and returns how many there are.
  const std::int32_t k = update_single_totals(th.proximity, kept, best, O, ws.list1.data(), ws.start.data(),
                                              ws.end.data(), ws.list2.data(), ws.spare.data(), totals);
  write_fragment_record(out, read.codes.data(), L, k, best, read.header.data(), H, read.flag, ws.start.data(),
                        ws.end.data(), ws.list1.data());
  cand[0] = k;
  return true;
}

}  // namespace orvan::refhits::fragments
