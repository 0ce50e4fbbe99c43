/*
 * Scores chains of ankers, picks the best one and lists the templates that support it. Ankers sit
 * in an array and are also linked by next up to kNoAnker: prune_ankers and best_anker relink that
 * chain, while find_tied_anker and chain_templates walk the array indices downward.
 * chain_templates rebuilds the score per template from the best anker back, pricing the joins with
 * chain_step, and zeroes the chain_score of ankers it joins, which makes best_anker drop them
 * later. Template lists hold their count in slot 0 and their entries from slot 1.
 */
#include "orvan/refhits/kmeranker.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvan::refhits {

std::int32_t chain_step(std::int32_t K, std::int32_t s, std::int32_t m, const ScoreParams& p) {
  const std::int32_t M = p.match, X = p.mismatch, U = p.gap_extend, G = p.gap_open;
  if (K == -s) return -(s - 1) * M;
  if (K == 0) return X;
  // Overlapping letters were scored in both ankers, so K * M takes them back once: K = -3 with M =
  // 1 subtracts 3 before the gap or mismatch cost.
  if (K < 0) return s == m ? K * M + G + (-K - 1) * U : K * M + X;
  if (K <= 2) return std::max((K - 1) * U + G, K * X);
  // q is K / s rounded up, but at least 2. With K = 10 and s = 4, q and r / M are both 3, so the
  // result is the better of one gap of 10 and 3 * X + 3 * M.
  std::int32_t q = (K + s - 1) / s;
  if (q < 3) q = 2;
  const std::int32_t r = std::min({q, s, K - q}) * M;
  return std::max((K - 1) * U + G, q * X + r);
}

std::uint32_t prune_ankers(KmerAnker* a, std::int32_t minimum) {
  // The chain is entered at slot 0, so the array must hold at least one anker.
  std::uint32_t i = 0;
  while (i != kNoAnker && a[i].chain_score < minimum) i = a[i].next;
  if (i == kNoAnker) return kNoAnker;
  const std::uint32_t head = i;
  std::uint32_t last = i;
  for (i = a[i].next; i != kNoAnker; i = a[i].next) {
    if (a[i].chain_score >= minimum) {
      a[last].next = i;
      last = i;
    }
  }
  // The last kept anker may still link to a dropped one, so the chain is ended here.
  a[last].next = kNoAnker;
  return head;
}

std::uint32_t best_anker(KmerAnker* a, std::uint32_t& head, std::int32_t& ties, bool weighted) {
  ties = 0;
  std::uint32_t i = head;
  while (i != kNoAnker && a[i].chain_score == 0) i = a[i].next;
  if (i == kNoAnker) {
    head = kNoAnker;
    return kNoAnker;
  }
  head = i;
  std::uint32_t best = i, tail = i;
  for (std::uint32_t b = a[i].next; b != kNoAnker;) {
    const std::uint32_t nb = a[b].next;
    if (a[b].chain_score != 0) {
      if (!weighted) {
        const double vb = a[b].chain_score, vbest = a[best].chain_score;
        if (vb > vbest) {
          best = b;
          ties = 0;
        } else if (vb == vbest) {
          // On a tie the later anker wins; ties counts the equals met since the last strict
          // improvement.
          best = b;
          ++ties;
        }
      } else {
        // The score is scaled to the weight of the current best. A best of 50 at weight 100 meets
        // 100 at weight 200 as 100 / 200 * 100 = 50, a tie that the higher raw score then wins.
        const double v = a[b].weight == a[best].weight ? double(a[b].weighted_score)
                                                       : double(a[b].weighted_score) / a[b].weight * a[best].weight;
        const double w = a[best].weighted_score;
        if (v > w) {
          best = b;
          ties = 0;
        } else if (v == w) {
          if (a[best].weighted_score < a[b].weighted_score) {
            best = b;
            ties = 0;
          } else if (a[best].weighted_score == a[b].weighted_score) {
            best = b;
            ++ties;
          }
        }
      }
      a[tail].next = b;
      tail = b;
    }
    b = nb;
  }
  a[tail].next = kNoAnker;
  return best;
}

std::uint32_t find_tied_anker(const KmerAnker* a, std::int64_t bound, std::uint32_t from, std::uint32_t reference,
                              bool weighted) {
  if (from == kNoAnker || std::int64_t{a[from].start} <= bound) return kNoAnker;
  const KmerAnker& r = a[reference];
  for (std::uint32_t i = from; i-- > 0;) {
    // Stopping at the first start within bound relies on starts not rising toward lower indices.
    if (std::int64_t{a[i].start} <= bound) return kNoAnker;
    if (weighted ? (a[i].weighted_score == r.weighted_score && a[i].weight == r.weight)
                 : a[i].chain_score == r.chain_score)
      return i;
  }
  return kNoAnker;
}

namespace {

std::uint32_t length_of(const std::vector<std::uint32_t>& lengths, std::int32_t t) {
  const auto i = static_cast<std::size_t>(t < 0 ? -std::int64_t{t} : t);
  // A number outside the table counts as the longest length, so the length filter keeps it.
  return i < lengths.size() ? lengths[i] : 0xFFFFFFFFu;
}

std::int32_t capped_length(const std::vector<std::uint32_t>& lengths, std::int32_t t, std::int32_t q) {
  const std::uint32_t l = length_of(lengths, t);
  return q >= 0 && l > std::uint32_t(q) ? q : static_cast<std::int32_t>(l);
}

}  // namespace

std::int32_t filter_by_template_length(std::int32_t* list, const std::vector<std::uint32_t>& lengths,
                                       std::int32_t query_len, std::int32_t span, double factor) {
  // A return of 1 here means the list was left as it is; it is not a count.
  if (factor == 0) return 1;
  const double x = factor * span;
  if (std::isnan(x) || x <= query_len) return 1;
  std::int32_t kept = 0;
  for (std::int32_t i = 1; i <= list[0]; ++i)
    if (double(length_of(lengths, list[i])) >= x) list[++kept] = list[i];
  list[0] = kept;
  return kept;
}

std::uint32_t chain_templates(KmerAnker* a, std::uint32_t best, const ScoreParams& params,
                              const std::vector<std::uint32_t>& lengths, std::int32_t query_len, std::int32_t span,
                              std::int32_t m, std::int32_t* list, ChainScratch sc, const HashMapRefhits& index,
                              bool weighted, bool proximity, double fraction, std::int64_t* totals) {
  if (best == kNoAnker) return kNoAnker;
  const double f = proximity ? fraction : 1.0;
  bool walk = proximity;
  list[0] = 0;
  if (!proximity) {
    const ValueView v = index.values.tail_from(a[best].value_index);
    const auto c = static_cast<std::int32_t>(v.first());
    for (std::int32_t i = 1; i <= c; ++i) {
      const auto t = static_cast<std::int32_t>(v.get(std::size_t(i)));
      list[i] = t;
      // If all templates of the best anker were marked before the call, none can qualify below, so
      // the walk is skipped.
      if (sc.marks[t] == 0) walk = true;
      // A template marked earlier gets past 1 here and is no candidate later, though its scratch
      // is still cleared.
      ++sc.marks[t];
    }
    list[0] = c;
  }
  const std::int32_t w = weighted ? a[best].weighted_score : a[best].chain_score;
  const std::int32_t B = a[best].weight;
  std::uint32_t first = best;
  const std::int32_t U = params.gap_extend, G = params.gap_open, O = params.local_open;
  if (walk) {
    for (std::uint32_t i = best + 1; i-- > 0;) {
      const ValueView v = index.values.tail_from(a[i].value_index);
      const auto c = static_cast<std::int64_t>(v.first());
      if (c == 0) continue;
      const std::int32_t D = a[i].score;
      const auto E = static_cast<std::int32_t>(a[i].start), F = static_cast<std::int32_t>(a[i].end);
      // P is the cost of the letters before this anker, added when testing whether the chain is
      // complete.
      const std::int32_t P = E == 0 ? 0 : std::max((E - 1) * U + G, O);
      bool found = false;
      for (std::int64_t j = c; j >= 1; --j) {
        const auto t = static_cast<std::int32_t>(v.get(std::size_t(j)));
        if (!proximity && sc.marks[t] == 0) continue;
        std::int32_t J;
        // A last of 0 means that the template has not been met yet, so its chain starts with this
        // score alone.
        if (sc.last[t] == 0) {
          J = D;
          if (proximity) list[++list[0]] = t;
        } else {
          J = sc.chain[t] + D + chain_step(sc.last[t] - F, span, m, params);
          a[i].chain_score = 0;
        }
        if (J >= w && J + P == w && (!weighted || capped_length(lengths, t, query_len) == B)) {
          first = i;
          J = w;
          found = true;
        }
        sc.last[t] = E;
        sc.chain[t] = J;
      }
      // The break waits for the whole value list, so the other templates of this anker get their
      // score too.
      if (found) break;
    }
  }
  const double thr = f * w;
  std::int32_t kept = 0;
  const std::int32_t n = list[0];
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t t = list[j];
    const bool candidate = proximity ? sc.marks[t] == 0 : sc.marks[t] == 1;
    if (candidate) {
      const std::int32_t v = sc.chain[t];
      // Weighted runs also accept a score in proportion to length: with thr = 100 and B = 100, a
      // template of capped length 50 passes with 50.
      if (v >= thr || (weighted && v >= capped_length(lengths, t, query_len) * (thr / B))) {
        list[++kept] = t;
        if (totals) totals[t] += v;
      }
    }
    // Rejected templates are reset as well, or their old scores would leak into the next call.
    sc.chain[t] = 0;
    sc.marks[t] = 0;
    sc.last[t] = 0;
  }
  list[0] = kept;
  if (!proximity && kept == 0) return kNoAnker;
  return first;
}

void push_region_tag(Qseqs& header, std::int32_t start, std::int32_t end) {
  const std::uint32_t len = header.length;
  // The tag takes 9 bytes: a zero, then two 4-byte integers in native byte order. With length 30
  // and size 35, size grows to 80 and the new length is 39.
  if (header.size < len + 10) {
    header.size = 2 * len + 20;
    header.bytes.resize(std::size_t{2} * len + 21, 0);
  }
  header.bytes[len] = 0;
  std::memcpy(header.bytes.data() + len + 1, &start, 4);
  std::memcpy(header.bytes.data() + len + 5, &end, 4);
  header.length = len + 9;
}

}  // namespace orvan::refhits
