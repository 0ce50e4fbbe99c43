// Seed search on one or both strands and the scoring of a query against one template: exact
// seeds are chained, and only the query ends and the stretches between seeds are aligned.
#include <algorithm>
#include <cstdlib>

#include "orvan/refhits/align.hpp"

namespace orvan::refhits::align {
namespace {

enum class Entry { kStrands, kScore };

std::uint8_t tbase(const HashMapCci& index, std::int64_t pos0) {
  const auto& w = index.words();
  return static_cast<std::uint8_t>((w[pos0 / 32] << (2 * (pos0 % 32))) >> 62);
}

bool kmer_of(const std::uint8_t* codes, std::int32_t p, std::uint32_t k, std::uint64_t& out) {
  std::uint64_t v = 0;
  for (std::uint32_t i = 0; i < k; ++i) {
    const std::uint8_t c = codes[p + i];
    if (c > 3) return false;
    v = (v << 2) | c;
  }
  out = v;
  return true;
}

// True when a sampled k-mer (every k-th start from 0) of the range is in the template.
bool quick_hit(const HashMapCci& index, const std::uint8_t* codes, std::int32_t to) {
  const auto k = static_cast<std::int32_t>(index.k());
  std::uint64_t key = 0;
  for (std::int32_t p = 0; p + k <= to; p += k)
    if (kmer_of(codes, p, index.k(), key) && index.get(key, index.length(), index.shifter()) != 0) return true;
  return false;
}

// Appends the seeds of one strand over [from, to) and returns its matched-base count.
std::int64_t find_seeds(const HashMapCci& index, const std::uint8_t* codes, std::int32_t from, std::int32_t to,
                        SeedTable& st, Entry entry) {
  const auto k = static_cast<std::int32_t>(index.k());
  const std::int32_t T = index.length();
  std::int64_t matched = 0;
  auto extend = [&](std::int32_t P, std::int32_t p, std::int32_t bound) {
    std::int32_t qs = p, ts = P - 1;
    while (qs > 0 && ts > 0 && codes[qs - 1] == tbase(index, ts - 1)) --qs, --ts;
    std::int32_t qe = p + k, te = P - 1 + k;
    while (qe < bound && te < T && codes[qe] == tbase(index, te)) ++qe, ++te;
    st.push(ts + 1, te + 1, qs, qe);
    return qe;
  };
  std::int32_t s = from;
  while (s < to) {
    std::int32_t e = s;
    while (e < to && codes[e] != 4) ++e;
    const std::int32_t bound = entry == Entry::kStrands ? e - k + 1 : e;
    std::int32_t p = s;
    while (p <= e - k) {
      std::uint64_t key = 0;
      kmer_of(codes, p, index.k(), key);
      const std::int32_t v = index.slot_value(key);
      std::int32_t single = 0;
      bool repeat = false;
      std::int32_t furthest = 0;
      if (v > 0) {
        if (index.kmer_at(v) == key) single = v;
      } else if (v < 0) {
        const std::int32_t* r = index.run(v);
        for (; *r != 0; ++r)
          if (index.kmer_at(std::abs(*r)) == key) break;
        if (*r > 0) {
          single = *r;
        } else if (*r < 0) {
          repeat = true;
          for (; *r != 0; ++r)
            if (*r < 0 && -*r < T && index.kmer_at(-*r) == key) furthest = std::max(furthest, extend(-*r, p, bound));
        }
      }
      if (single != 0) {
        const std::uint32_t at = st.count;
        const std::int32_t qe = extend(single, p, bound);
        matched += qe - st.q_start[at];
        p = entry == Entry::kStrands ? qe + 1 : qe;
      } else if (repeat) {
        matched += k + (furthest - p);
        p = furthest + 1;
      } else {
        ++p;
      }
    }
    s = e + 1;
  }
  return matched;
}

std::int64_t scan_strand(const HashMapCci& index, const std::uint8_t* codes, std::int32_t from, std::int32_t to,
                         SeedTable& st, Entry entry, bool forward, bool exhaustive) {
  if (forward && !exhaustive && from == 0 && !quick_hit(index, codes, to)) return 0;
  return find_seeds(index, codes, from, to, st, entry);
}

void add(AlignmentScore& into, const AlignmentScore& part) {
  into.score += part.score;
  into.len += part.len;
  into.match += part.match;
  into.q_gaps += part.q_gaps;
  into.t_gaps += part.t_gaps;
}

AlignmentScore unaligned() {
  AlignmentScore r;
  r.len = 1;
  return r;
}

}  // namespace

std::int32_t seed_strands(const HashMapCci& index, const std::uint8_t* fwd, const std::uint8_t* rev, std::int32_t q_len,
                          std::int32_t from, std::int32_t to, SeedTable& st, bool reject_weak, bool exhaustive) {
  st.count = 0;
  const std::int64_t fc = scan_strand(index, fwd, from, to, st, Entry::kStrands, true, exhaustive);
  const std::uint32_t nf = st.count;
  const std::int64_t rc = scan_strand(index, rev, q_len - to, q_len - from, st, Entry::kStrands, false, exhaustive);
  const std::uint32_t nr = st.count - nf;
  const bool reverse = rc > fc;
  const std::int64_t best = reverse ? rc : fc;
  const auto k = static_cast<std::int64_t>(index.k());
  if (reject_weak && best < k && k * best < q_len - k - best) {
    st.count = 0;
    return 0;
  }
  if (reverse) {
    if (nf != 0)
      for (auto* row : {&st.t_start, &st.t_end, &st.q_start, &st.q_end, &st.weight})
        std::copy(row->begin() + nf, row->begin() + nf + nr, row->begin());
    st.count = nr;
    return -static_cast<std::int32_t>(rc);
  }
  st.count = nf;
  return static_cast<std::int32_t>(fc);
}

AlignmentScore score_alignment(const HashMapCci& index, const std::uint8_t* query, std::int32_t q_len,
                               std::int32_t from, std::int32_t to, std::int64_t min_mapq, SeedTable& st,
                               NwMatrices& mx) {
  const auto k = static_cast<std::int32_t>(index.k());
  const std::int32_t T = index.length();
  const std::int32_t q = q_len;
  if (st.count == 0) scan_strand(index, query, from, to, st, Entry::kScore, true, false);
  if (st.count == 0) return unaligned();
  const ChainStart chain = chain_seeds(st, q, T, k);
  if (chain.mapq < min_mapq || st.score[chain.start] < k) {
    st.count = 0;
    return unaligned();
  }
  const std::int32_t R = st.params.match, E = st.params.gap_extend;
  NwSpan span;
  span.words = index.words().data();
  span.nwords = index.words().size();
  span.tlen = T;
  span.query = query;
  auto align_part = [&](std::int32_t mode, std::int32_t ts, std::int32_t te, std::int32_t qs, std::int32_t qe,
                        std::int32_t width, bool banded) {
    span.t_s = ts;
    span.t_e = te;
    span.q_s = qs;
    span.q_e = qe;
    return banded ? nw_band_score(span, mode, width, mx) : nw_score(span, mode, mx);
  };

  AlignmentScore r;
  std::int32_t i = chain.start;
  // Leading part.
  {
    const std::int32_t H = st.t_start[i] - 1, G = st.q_start[i];
    r.pos = H;
    if (!st.seeds_bound && G > 0) {
      std::int32_t K = 0, J = 0;
      bool none = false;
      if (2 * G < H || G + 64 < H) {
        K = H - G - std::min(G, 64);
      } else if (2 * H < G || H + 64 < G) {
        J = G - std::min(H, 64) - H;
        none = H <= 0;
      }
      const std::int32_t I = H - K;
      if (!none && I > 0 && G - J > 0) {
        const std::int32_t width = std::abs(J + I - G) + 64;
        const AlignmentScore part = align_part(K > 0 ? -1 : -2, K, H, J, G, width, width < G - J && width < I);
        add(r, part);
        r.pos = H + part.q_gaps - part.len;
      }
    }
  }
  // Seeds and the stretches between them.
  bool given_up = false;
  for (;;) {
    for (std::int32_t x = st.q_start[i]; x < st.q_end[i]; ++x) r.score += st.params.matrix[query[x]][query[x]];
    const std::int32_t w = st.q_end[i] - st.q_start[i];
    r.len += w;
    r.match += w;
    const std::int32_t j = st.next[i];
    if (j == 0) break;
    if (st.q_start[j] < st.q_end[i]) {
      const std::int32_t d = st.q_end[i] - st.q_start[j];
      st.q_start[j] += d;
      st.t_start[j] += d;
    }
    std::int32_t I = st.t_start[j] - st.t_end[i];
    if (I < 0) {
      if (st.t_end[j] < st.t_end[i] - 1) {
        I += T;
      } else {
        st.q_start[j] -= I;
        st.t_start[j] = st.t_end[i];
        I = 0;
      }
    }
    const std::int32_t D = st.q_start[j] - st.q_end[i];
    const std::int32_t Z = std::abs(D - I);
    if (I > q || D > q / 2 || R * q < Z * E) {
      given_up = true;
      break;
    }
    if (I > 0 || D > 0) {
      const std::int32_t ts = st.t_end[i] - 1;
      std::int32_t te = ts + I;
      if (te >= T) te -= T;
      const std::int32_t width = Z + 64;
      add(r, align_part(0, ts, te, st.q_end[i], st.q_start[j], width, width < D && width < I));
    }
    i = j;
  }
  if (given_up) {
    st.count = 0;
    return unaligned();
  }
  // Trailing part.
  if (!st.seeds_bound) {
    const std::int32_t H = st.t_end[i] - 1, Q = st.q_end[i];
    std::int32_t I = T - H, D = q - Q;
    std::int32_t t_end, q_end = q;
    if (2 * D >= I && D + 64 >= I) {
      t_end = T;
      if (2 * I < D || I + 64 < D) q_end = Q + std::min(I, 64) + I;
    } else {
      I = D + std::min(D, 64);
      t_end = H + I;
    }
    const std::int32_t tl = t_end - H, ql = q_end - Q;
    if (tl > 0 && ql > 0) {
      const std::int32_t width = std::abs(Q + tl - q_end) + 64;
      add(r, align_part(t_end == T ? 2 : 1, H, t_end, Q, q_end, width, width < tl && width < ql));
    }
  }
  st.count = 0;
  return r;
}

}  // namespace orvan::refhits::align
