/*
 * Decides whether two sequence ranges are more than 95 percent identical without a full alignment.
 * test_near_identical counts matches greedily from the left end, then from the right end over what
 * remains, and covers the middle by looking up eight-residue subject words among the query words
 * that create_word_array packed beforehand. The passes work on disjoint stretches, so no residue
 * is counted twice. The word array has to come from the same query, because it is indexed by
 * absolute query position.
 */
#include "orvan/search/core/near_identical.hpp"

#include <algorithm>

namespace orvan::search {
namespace {

constexpr std::uint64_t kMask40 = (std::uint64_t{1} << 40) - 1;

// Positions outside a sequence read as 255, so two outside positions compare equal.
struct Reader {
  std::span<const std::uint8_t> seq;
  std::int64_t base;
  std::uint8_t operator()(std::int64_t rel) const {
    const std::int64_t i = base + rel;
    return i >= 0 && i < static_cast<std::int64_t>(seq.size()) ? seq[static_cast<std::size_t>(i)] : 255;
  }
};

// Packs eight residues into 40 bits, the first in the highest five and the last in the lowest
// five. Codes must be below 32, otherwise a residue spills into its neighbour's field.
std::uint64_t pack8(const Reader& r, std::int64_t at) {
  std::uint64_t w = 0;
  for (int k = 0; k < 8; ++k) w += std::uint64_t{r(at + k)} << (35 - 5 * k);
  return w;
}

}  // namespace

std::optional<std::vector<std::uint64_t>> create_word_array(std::span<const std::uint8_t> query) {
  const std::size_t n = query.size();
  if (n < 8) return std::nullopt;
  std::vector<std::uint64_t> words(n - 7, 0);
  const Reader r{query, 0};
  // For n = 10 there are three entries, of which 0 and 1 are filled and 2 stays zero. The lookup
  // in test_near_identical ends at index qm + rq - 9, so a range that lies within the query does
  // not reach that last entry.
  const std::size_t filled = n == 8 ? 1 : n - 8;
  for (std::size_t k = 0; k < filled; ++k) words[k] = pack8(r, static_cast<std::int64_t>(k));
  return words;
}

NearExtension extend_right(std::span<const std::uint8_t> query, std::int32_t q_start, std::int32_t q_len,
                           std::span<const std::uint8_t> subject, std::int32_t s_start, std::int32_t s_len) {
  const Reader Q{query, q_start}, S{subject, s_start};
  std::int32_t q = 0, s = 0, ident = 0, gaps_q = 0, gaps_s = 0;
  while (q < q_len && s < s_len) {
    while (q < q_len && s < s_len && Q(q) == S(s)) ++ident, ++q, ++s;
    bool matched = false;
    for (std::int32_t n = 1; n <= 7 && q + n + 1 < q_len && s + n + 1 < s_len && !matched; ++n) {
      // Two equal residues in a row must follow a skip before it is accepted. A substitution of n
      // residues is tried first, then n extra in the query, then n extra in the subject. ACDEF
      // against AGDEF: one match, then n = 1 moves both sides to 4 with ident 3, and the final F
      // makes it 4.
      if (Q(q + n) == S(s + n) && Q(q + n + 1) == S(s + n + 1)) {
        q += n + 2, s += n + 2, ident += 2, matched = true;
      } else if (Q(q + n) == S(s) && Q(q + n + 1) == S(s + 1)) {
        q += n + 2, s += 2, ident += 2, gaps_s += n, matched = true;
      } else if (Q(q) == S(s + n) && Q(q + 1) == S(s + n + 1)) {
        q += 2, s += n + 2, ident += 2, gaps_q += n, matched = true;
      }
    }
    if (!matched) break;
  }
  // A gap adds n to one side's extent and to the other side's gap count, so both expressions give
  // the same alignment length.
  return {ident, q, s, q > s ? q + gaps_q : s + gaps_s};
}

NearExtension extend_left(std::span<const std::uint8_t> query, std::int32_t q_start, std::int32_t q_len,
                          std::span<const std::uint8_t> subject, std::int32_t s_start, std::int32_t s_len) {
  const Reader Q{query, q_start}, S{subject, s_start};
  std::int32_t q = q_len - 1, s = s_len - 1, ident = 0, gaps_q = 0, gaps_s = 0;
  while (q >= 0 && s >= 0) {
    while (q > 0 && s > 0 && Q(q) == S(s)) ++ident, --q, --s;
    bool matched = false;
    if (q >= 3) {
      for (std::int32_t n = 1; n <= 7 && q - n - 1 > 0 && s - n - 1 > 0 && !matched; ++n) {
        if (Q(q - n) == S(s - n) && Q(q - n - 1) == S(s - n - 1)) {
          q -= n + 2, s -= n + 2, ident += 2, matched = true;
        } else if (Q(q - n) == S(s) && Q(q - n - 1) == S(s - 1)) {
          q -= n + 2, s -= 2, ident += 2, gaps_s += n, matched = true;
        } else if (Q(q) == S(s - n) && Q(q - 1) == S(s - n - 1)) {
          q -= 2, s -= n + 2, ident += 2, gaps_q += n, matched = true;
        }
      }
    }
    if (!matched) break;
  }
  // q and s are the last positions not taken, so with q_len = 5 and q stopped at 0 the extent is
  // 4. An empty query range starts at -1 and gives 0.
  const std::int32_t q_ext = q_len - 1 - q, s_ext = s_len - 1 - s;
  return {ident, q_ext, s_ext, q_ext > s_ext ? q_ext + gaps_q : s_ext + gaps_s};
}

bool test_near_identical(std::span<const std::uint8_t> query, std::int32_t q_off, std::int32_t q_end,
                         std::span<const std::uint8_t> subject, std::int32_t s_off, std::int32_t s_end,
                         const std::optional<std::vector<std::uint64_t>>& words) {
  const std::int32_t Q = q_end - q_off, S = s_end - s_off, L = std::min(Q, S);
  if (L < 1) return false;
  const NearExtension R = extend_right(query, q_off, Q, subject, s_off, S);
  std::int64_t total = R.identical;
  if (R.q_ext < Q && R.s_ext < S) {
    const NearExtension E = extend_left(query, q_off + R.q_ext, Q - R.q_ext, subject, s_off + R.s_ext, S - R.s_ext);
    total += E.identical;
    const std::int32_t qm = q_off + R.q_ext, rq = Q - R.q_ext - E.q_ext;
    const std::int32_t sm = s_off + R.s_ext, rs = S - R.s_ext - E.s_ext;
    if (rq > 0 && rs > 0 && rq >= 8 && rs >= 9 && words) {
      const std::vector<std::uint64_t>& wa = *words;
      const Reader Sub{subject, sm};
      std::int32_t qd = 0, sd = 0, i = 0;
      bool fresh = true;
      std::uint64_t word = 0;
      while (i < rs - 8) {
        if (fresh) {
          word = pack8(Sub, i);
          fresh = false;
        } else {
          // Stepping by one residue pushes the oldest five bits out through the mask. This holds
          // only while i grows by one, so a jump after a match sets fresh to force a full repack.
          word = ((word << 5) | Sub(i + 7)) & kMask40;
        }
        if (qd >= rq - 8) {
          ++i;
          continue;
        }
        std::int32_t found = -1;
        for (std::int32_t j = 0; j <= rq - 9 - qd; ++j) {
          const std::int64_t idx = std::int64_t{qm} + qd + j;
          if (idx >= 0 && idx < static_cast<std::int64_t>(wa.size()) && wa[static_cast<std::size_t>(idx)] == word) {
            found = j;
            break;
          }
        }
        if (found < 0) {
          ++i;
          continue;
        }
        const std::int32_t j = found;
        // Aligns backwards through the gap between the previous match and this word: j query
        // residues against i - sd subject residues.
        const NearExtension l = extend_left(query, qm + qd, j, subject, sm + sd, i - sd);
        const NearExtension r = extend_right(query, qm + qd + j + 8, rq - 8 - qd - j, subject, sm + i + 8, rs - 8 - i);
        total += l.identical + r.identical + 8;
        qd += j + r.q_ext + 8;
        i += r.s_ext + 8;
        sd = i;
        fresh = true;
      }
    }
  }
  // L is the shorter range, so with L = 100 a total of 96 passes and 95 does not.
  return static_cast<double>(total) / L > 0.95;
}

}  // namespace orvan::search
