/*
 * Grows word hits between a query and a subject into ungapped segments and keeps those that reach
 * a score cutoff. UngappedExtender takes batches of hits, drops those on diagonals already dealt
 * with, runs an x-drop walk on the rest and appends InitHSP records. Protein hits use DiagTable to
 * demand two nearby hits on a diagonal, or CoveredDiag when one is enough; nucleotide hits use
 * CoveredDiag and a lazily unpacked copy of the subject. That state belongs to one subject, so
 * exit_subject has to run before hits of the next one are passed in.
 */
#include "orvan/search/core/extend.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <string>

#include "orvan/search/core/diag.hpp"
#include "orvan/search/core/numeric.hpp"
#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {

void sort_init_hsps_for_traceback(std::vector<InitHSP>& hsps) {
  std::stable_sort(hsps.begin(), hsps.end(), [](const InitHSP& a, const InitHSP& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.hsp_s != b.hsp_s) return a.hsp_s < b.hsp_s;
    if (a.len != b.len) return a.len > b.len;
    return a.hsp_q < b.hsp_q;
  });
}

MatrixView matrix_view(const ScoreMatrix& m) { return {m.data.data(), m.cols}; }

namespace {
inline std::int32_t ssize(Seq s) { return static_cast<std::int32_t>(s.size()); }
}  // namespace

// Extends both ways from the pair at q_pos, s_pos, which must lie inside both sequences because
// its score is read unconditionally at the end. A left reach of 2 and a right reach of 3 give
// length 6, starting at q_pos - 2.
UngappedResult aa_ungapped_align(Seq query, Seq subject, std::int32_t q_pos, std::int32_t s_pos, MatrixView m,
                                 std::int32_t xdrop) {
  const std::uint8_t* q = query.data();
  const std::uint8_t* s = subject.data();
  std::int32_t sum = 0, best_left = 0, left = 0;
  for (std::int32_t i = 1; q_pos - i >= 0 && s_pos - i >= 0; ++i) {
    sum += m(q[q_pos - i], s[s_pos - i]);
    if (sum > best_left) {
      best_left = sum;
      left = i;
    } else if (best_left - sum >= xdrop) {
      break;
    }
  }
  const std::int32_t qn = ssize(query), sn = ssize(subject);
  std::int32_t best_right = 0, right = 0;
  sum = 0;
  for (std::int32_t i = 1; q_pos + i < qn && s_pos + i < sn; ++i) {
    sum += m(q[q_pos + i], s[s_pos + i]);
    if (sum > best_right) {
      best_right = sum;
      right = i;
    } else if (sum <= 0 || best_right - sum >= xdrop) {
      break;
    }
  }
  return {q_pos - left, s_pos - left, left + right + 1, best_left + best_right + m(q[q_pos], s[s_pos])};
}

// Unlike aa_ungapped_align, the pair at the given position counts as the first step. best_i starts
// at -1, so a walk that never beats start_score returns it with length 0.
SeededLeft aa_extend_left_seeded(Seq query, Seq subject, MatrixView m, std::int32_t s_pos, std::int32_t q_pos,
                                 std::int32_t xdrop, std::int32_t start_score) {
  if (q_pos < 0 || s_pos < 0 || q_pos >= ssize(query) || s_pos >= ssize(subject)) return {start_score, 0};
  const std::uint8_t* q = query.data();
  const std::uint8_t* s = subject.data();
  const std::int32_t n = std::min(q_pos, s_pos) + 1;
  std::int32_t sum = start_score, best = start_score, best_i = -1;
  for (std::int32_t i = 0; i < n; ++i) {
    sum += m(q[q_pos - i], s[s_pos - i]);
    if (sum > best) {
      best = sum;
      best_i = i;
    } else if (best - sum >= xdrop) {
      break;
    }
  }
  return {best, best_i + 1};
}

SeededRight aa_extend_right_seeded(Seq query, Seq subject, MatrixView m, std::int32_t s_pos, std::int32_t q_pos,
                                   std::int32_t xdrop, std::int32_t start_score) {
  if (q_pos < 0 || s_pos < 0 || q_pos >= ssize(query) || s_pos >= ssize(subject)) return {start_score, 0, s_pos};
  const std::uint8_t* q = query.data();
  const std::uint8_t* s = subject.data();
  const std::int32_t n = std::min(ssize(query) - q_pos, ssize(subject) - s_pos);
  std::int32_t sum = start_score, best = start_score, len = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    sum += m(q[q_pos + i], s[s_pos + i]);
    if (sum > best) {
      best = sum;
      len = i + 1;
    } else if (sum <= 0 || best - sum >= xdrop) {
      // The third value is where the walk stopped, not where the best segment ends: from s_pos 30,
      // a best after 5 pairs and a stop at i = 9 give length 5 and stop 39.
      return {best, len, s_pos + i};
    }
  }
  return {best, len, s_pos + n};
}

TwoHitResult aa_extend_two_hit(Seq query, Seq subject, MatrixView m, std::int32_t s_left_off, std::int32_t s_off,
                               std::int32_t q_off, std::int32_t xdrop, std::int32_t word_size) {
  std::int32_t sum = 0, best = 0, c = 0;
  for (std::int32_t i = 0; i < word_size; ++i) {
    if (q_off + i >= ssize(query) || s_off + i >= ssize(subject)) break;
    sum += m(query[static_cast<std::size_t>(q_off + i)], subject[static_cast<std::size_t>(s_off + i)]);
    if (sum > best) {
      best = sum;
      c = i + 1;
    }
  }
  // The word's best-scoring prefix has length c. The walk begins at its last pair with a start
  // score of 0, so the prefix is scored again as part of the walk.
  const SeededLeft left = aa_extend_left_seeded(query, subject, m, s_off + c - 1, q_off + c - 1, xdrop, 0);
  // True when the left walk got back to s_left_off, the end of the first hit. With s_left_off 13,
  // s_off 20 and c 3 that takes a left length of 10, and only then is the right side extended.
  const bool extended = left.length >= (s_off + c) - s_left_off;
  TwoHitResult r{};
  r.right_extended = extended;
  r.hsp_q = q_off + c - left.length;
  r.hsp_s = s_off + c - left.length;
  if (extended) {
    const SeededRight right = aa_extend_right_seeded(query, subject, m, s_off + c, q_off + c, xdrop, left.score);
    r.score = std::max(left.score, right.score);
    r.len = left.length + right.length;
    r.s_last_off = right.s_stop;
  } else {
    r.score = left.score;
    r.len = left.length;
    r.s_last_off = s_off + c;
  }
  return r;
}

namespace {
inline std::uint8_t pack4(const std::uint8_t* b) {
  return static_cast<std::uint8_t>(((b[0] & 3) << 6) | ((b[1] & 3) << 4) | ((b[2] & 3) << 2) | (b[3] & 3));
}
// pack4(a) ^ pack4(b): the four pairs read as two words and combined at once.
inline std::uint8_t xor4(const std::uint8_t* a, const std::uint8_t* b) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t wa, wb;
    std::memcpy(&wa, a, 4);
    std::memcpy(&wb, b, 4);
    // On a little-endian machine the first base sits in the lowest byte and must move to the top
    // bit pair, as pack4 places it: a difference of 1 in the first base alone gives 0x40.
    const std::uint32_t x = (wa ^ wb) & 0x03030303u;
    return static_cast<std::uint8_t>(((x & 3u) << 6) | (((x >> 8) & 3u) << 4) | (((x >> 16) & 3u) << 2) | (x >> 24));
  } else {
    return static_cast<std::uint8_t>(pack4(a) ^ pack4(b));
  }
}

inline std::uint64_t load8(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
// The score table looks at two bits per base, so table_walk compares under kLowBits; the matrix
// looks at the whole code, so exact_walk also uses kHighBits to turn away codes above 3.
constexpr std::uint64_t kLowBits = 0x0303030303030303u;
constexpr std::uint64_t kHighBits = 0xFCFCFCFCFCFCFCFCu;

// A base's score against itself when the four bases score alike and positively, else 0. A
// stretch of such matches is then taken base by base without a drop: the walk below steps
// over it eight bases at a time with the score the single steps would add.
inline std::int32_t even_match_score(MatrixView m) {
  const std::int32_t d = m(0, 0);
  return d > 0 && m(1, 1) == d && m(2, 2) == d && m(3, 3) == d ? d : 0;
}

// Each walk in two forms: with kRuns the first run of matches right of the word is taken eight
// bases (two groups) at once; without, one base or one group at a time all along, the form the
// first must agree with.
template <bool kRuns>
inline UngappedResult exact_walk(Seq query, Seq subject, MatrixView m, std::int32_t q, std::int32_t s,
                                 std::int32_t xdrop_neg) {
  const std::uint8_t* qs = query.data();
  const std::uint8_t* ss = subject.data();
  // pending is the score gathered since the last accepted base; once positive it moves into total
  // and the segment's edge follows. xdrop_neg is negative, and the left walk stops only when
  // pending falls strictly below it.
  std::int32_t total = 0, pending = 0, start = q;
  for (std::int32_t i = 1; q - i >= 0 && s - i >= 0; ++i) {
    pending += m(qs[q - i], ss[s - i]);
    if (pending > 0) {
      total += pending;
      start = q - i;
      pending = 0;
    } else if (pending < xdrop_neg) {
      break;
    }
  }
  std::int32_t end = q, limit = xdrop_neg;
  pending = 0;
  const std::int32_t right_n = std::min(ssize(query) - q, ssize(subject) - s);
  std::int32_t i = 0;
  if constexpr (kRuns) {
    if (const std::int32_t d = even_match_score(m); d > 0) {
      while (i + 8 <= right_n) {
        const std::uint64_t wq = load8(qs + q + i), ws = load8(ss + s + i);
        if (((wq ^ ws) | (wq & kHighBits)) != 0) break;
        total += 8 * d;
        i += 8;
      }
      if (i > 0) {
        end = q + i;
        // The same limit the single steps would have left behind; without it the two forms could
        // stop at different places.
        limit = std::max(xdrop_neg, -total);
      }
    }
  }
  for (; i < right_n; ++i) {
    pending += m(qs[q + i], ss[s + i]);
    if (pending > 0) {
      total += pending;
      end = q + i + 1;
      pending = 0;
      // A fall that would cancel the whole score also ends the walk: with xdrop_neg -20 and total
      // 5 the limit is -5, and a pending of -6 stops.
      limit = std::max(xdrop_neg, -total);
    } else if (pending < limit) {
      break;
    }
  }
  return {start, s + (start - q), end - start, total};
}

template <bool kRuns>
inline UngappedResult table_walk(Seq query, Seq subject, MatrixView m, std::int32_t q, std::int32_t s_word_end,
                                 std::int32_t s, std::int32_t xdrop_neg, const NuclScoreTable& table,
                                 std::int32_t exact_threshold) {
  // Moves the start up to a subject position divisible by 4: s = 10 gives pad 2 and sp = 12. The
  // shift is at most 3, so it stays inside words longer than 10, the ones extend_nucleotide sends
  // here.
  const std::int32_t pad = ((-s) % 4 + 4) % 4;
  const std::int32_t sp = s + pad, qp = q + pad;
  const std::uint8_t* qs = query.data();
  const std::uint8_t* ss = subject.data();
  std::int32_t total = 0, pending = 0, start = qp;
  const std::int32_t kmax = std::max(0, std::min(sp, qp)) / 4;
  for (std::int32_t k = 1; k <= kmax; ++k) {
    const std::int32_t gq = qp - 4 * k, gs = sp - 4 * k;
    pending += table[xor4(ss + gs, qs + gq)];
    if (pending > 0) {
      total += pending;
      start = gq;
      pending = 0;
    } else if (pending < xdrop_neg) {
      break;
    }
  }
  // Here end is the last base taken, inclusive; in exact_walk it is one past.
  std::int32_t end = qp;
  pending = 0;
  const std::int32_t gmax = std::max(0, std::min(ssize(query) - qp, ssize(subject) - sp)) / 4;
  std::int32_t j = 0;
  // Two groups of four agreeing in their two low bits score twice table[0], and when that is
  // positive each group alone would be taken.
  if constexpr (kRuns) {
    if (const std::int32_t full = table[0]; full > 0) {
      while (j + 2 <= gmax && ((load8(ss + sp + 4 * j) ^ load8(qs + qp + 4 * j)) & kLowBits) == 0) {
        total += 2 * full;
        j += 2;
      }
      if (j > 0) end = qp + 4 * j - 1;
    }
  }
  for (; j < gmax; ++j) {
    const std::int32_t gq = qp + 4 * j, gs = sp + 4 * j;
    pending += table[xor4(ss + gs, qs + gq)];
    if (pending > 0) {
      total += pending;
      end = gq + 3;
      pending = 0;
    } else if (pending < xdrop_neg) {
      break;
    }
  }
  // The groups only estimate the score. Below the threshold the estimate is returned, stretched if
  // needed to reach the end of the word; from the threshold up the hit is walked again base by
  // base from the unpadded q and s.
  if (total < exact_threshold) {
    const std::int32_t hsp_s = start - q + s;
    return {start, hsp_s, std::max(end - start + 1, s_word_end - hsp_s), total};
  }
  return exact_walk<kRuns>(query, subject, m, q, s, xdrop_neg);
}
}  // namespace

UngappedResult nucl_ungapped_extend_exact(Seq query, Seq subject, MatrixView m, std::int32_t q, std::int32_t s,
                                          std::int32_t xdrop_neg) {
  return exact_walk<true>(query, subject, m, q, s, xdrop_neg);
}
UngappedResult nucl_ungapped_extend_exact_plain(Seq query, Seq subject, MatrixView m, std::int32_t q, std::int32_t s,
                                                std::int32_t xdrop_neg) {
  return exact_walk<false>(query, subject, m, q, s, xdrop_neg);
}
UngappedResult nucl_ungapped_extend(Seq query, Seq subject, MatrixView m, std::int32_t q, std::int32_t s_word_end,
                                    std::int32_t s, std::int32_t xdrop_neg, const NuclScoreTable& table,
                                    std::int32_t exact_threshold) {
  return table_walk<true>(query, subject, m, q, s_word_end, s, xdrop_neg, table, exact_threshold);
}
UngappedResult nucl_ungapped_extend_plain(Seq query, Seq subject, MatrixView m, std::int32_t q, std::int32_t s_word_end,
                                          std::int32_t s, std::int32_t xdrop_neg, const NuclScoreTable& table,
                                          std::int32_t exact_threshold) {
  return table_walk<false>(query, subject, m, q, s_word_end, s, xdrop_neg, table, exact_threshold);
}

// Index x is the xor of two packed groups, so a zero bit pair is a match. With reward 1 and
// penalty -3, x = 0 scores 4 and x = 0x41, two mismatches, scores -4.
NuclScoreTable nucl_score_table(std::int32_t reward, std::int32_t penalty) {
  NuclScoreTable t{};
  for (int x = 0; x < 256; ++x) {
    std::int32_t v = 0;
    for (int f = 0; f < 4; ++f) v += ((x >> (2 * f)) & 3) == 0 ? reward : penalty;
    t[static_cast<std::size_t>(x)] = v;
  }
  return t;
}

// The last byte holds the number of leftover bases in its low two bits and those bases in its top
// bits. Three bytes ending in 01100010 give 4 * 2 + 2 = 10 bases, the last two being 1 and 2.
void unpack_ncbi2na_to_lsearchna(Seq packed, std::vector<std::uint8_t>& out) {
  out.clear();
  if (packed.empty()) return;
  const std::size_t n = packed.size();
  out.resize(4 * (n - 1) + (packed[n - 1] & 3u));
  std::uint8_t* o = out.data();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const std::uint8_t b = packed[i];
    o[0] = b >> 6;
    o[1] = (b >> 4) & 3;
    o[2] = (b >> 2) & 3;
    o[3] = b & 3;
    o += 4;
  }
  const std::uint8_t last = packed[n - 1];
  for (unsigned k = 0; k < (last & 3u); ++k) *o++ = (last >> (6 - 2 * k)) & 3;
}

std::vector<std::uint8_t> unpack_ncbi2na_to_lsearchna(Seq packed) {
  std::vector<std::uint8_t> out;
  unpack_ncbi2na_to_lsearchna(packed, out);
  return out;
}

bool word_extend(Seq query, Seq subject, std::int32_t q, std::int32_t s, MatrixView m, std::int32_t xdrop_neg,
                 std::int32_t cutoff, InitHSP& out) {
  const UngappedResult r = nucl_ungapped_extend_exact(query, subject, m, q, s, xdrop_neg);
  if (r.score < cutoff) return false;
  out = {r.hsp_q, r.hsp_s, r.len, r.score, q, s, 0};
  return true;
}

bool aa_word_extend(Seq query, Seq subject, std::int32_t q, std::int32_t s, MatrixView m, std::int32_t xdrop,
                    std::int32_t cutoff, InitHSP& out) {
  const UngappedResult r = aa_ungapped_align(query, subject, q, s, m, xdrop);
  if (r.score < cutoff) return false;
  out = {r.hsp_q, r.hsp_s, r.len, r.score, q, s, 0};
  return true;
}

// The slot count is a power of two no smaller than query_length + window, so diag_mask can stand
// in for a modulo: 300 and 40 need 340 and get 512. Hits of two diagonals that share a slot then
// lie at least window apart in the subject, too far to be paired.
DiagTable::DiagTable(std::int32_t query_length, std::int32_t window) : offset(window), window(window) {
  const std::int64_t need = std::int64_t{std::max(query_length, 0)} + std::max(window, 0);
  std::size_t slots = 1;
  while (static_cast<std::int64_t>(slots) < need) slots <<= 1;
  last_hit.assign(slots, 0);
  flag.assign(slots, 0);
  diag_mask = static_cast<std::uint32_t>(slots - 1);
}

void DiagTable::clear() {
  // With offset equal to window, any new position lies at least window past this mark, so a first
  // hit is not mistaken for a second.
  std::fill(last_hit.begin(), last_hit.end(), -window);
  std::fill(flag.begin(), flag.end(), 0);
  offset = window;
}

void DiagTable::exit_subject(std::int32_t subject_length) {
  // Raising offset pushes the old marks at least window into the past, which spares a wipe per
  // subject. From kClearAt on the table is wiped instead, which keeps offset from growing without
  // end.
  if (offset < kClearAt) {
    offset += subject_length + window;
  } else {
    clear();
  }
}

CoveredDiag::CoveredDiag(std::size_t room) {
  std::size_t cap = 16;
  while (cap < 2 * room) cap <<= 1;
  slots_.assign(cap, Slot{0, 0, 0});
}

void CoveredDiag::clear() {
  size_ = 0;
  // Advancing the generation empties the table in one step, as slots with another stamp count as
  // free. Stamp 0 marks a slot never filled, so the generation skips it.
  if (++generation_ == 0) {  // stamps wrapped: wipe them once
    for (Slot& slot : slots_) slot.stamp = 0;
    generation_ = 1;
  }
}

namespace {
inline std::size_t slot_of(std::int32_t key, std::size_t mask) {
  return (static_cast<std::uint32_t>(key) * 0x9E3779B1u >> 7) & mask;
}
}  // namespace

// end is set only when the key is found. The probe always meets a free slot because set keeps the
// table at most half full.
bool CoveredDiag::find(std::int32_t key, std::int32_t& end) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = slot_of(key, mask);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.stamp != generation_) return false;
    if (slot.key == key) {
      end = slot.end;
      return true;
    }
  }
}

void CoveredDiag::set(std::int32_t key, std::int32_t end) {
  // Growing comes first, since it replaces slots_ and changes the mask. With 512 slots the 257th
  // key triggers it.
  if (2 * (size_ + 1) > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = slot_of(key, mask);; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.stamp != generation_) {
      slot = {generation_, key, end};
      ++size_;
      return;
    }
    if (slot.key == key) {
      slot.end = end;
      return;
    }
  }
}

void CoveredDiag::grow() {
  std::vector<Slot> slots(slots_.size() * 2, Slot{0, 0, 0});
  const std::size_t mask = slots.size() - 1;
  for (const Slot& slot : slots_) {
    if (slot.stamp != generation_) continue;
    std::size_t j = slot_of(slot.key, mask);
    while (slots[j].stamp == generation_) j = (j + 1) & mask;
    slots[j] = slot;
  }
  slots_.swap(slots);
}

void derive_xdrop_and_cutoff(const LsearchOptions& options, double lambda, std::int32_t word_cutoff,
                             UngappedSettings& st) {
  // Bit scores become raw scores through ln 2 / lambda, the drop rounded up and the cutoff
  // truncated. With lambda 0.32, 7 bits give 15.16 and so 16, and 22 bits give 47.65 and so 47.
  st.xdrop = lambda > 0 ? ceil_i32(options.x_dropoff * kLn2 / lambda) : 0;
  if (word_cutoff > 0) {
    st.cutoff = word_cutoff;
  } else {
    st.cutoff = lambda > 0 ? trunc_i32(options.gap_trigger * kLn2 / lambda) : 0;
  }
  // A drop of 0 would end a protein walk at the first pair that fails to improve, so the cutoff
  // serves instead.
  if (st.xdrop == 0) st.xdrop = st.cutoff;
}

UngappedExtender::UngappedExtender(Seq query, const ScoreMatrix& matrix, const UngappedSettings& settings,
                                   Seq seed_mask)
    : query_(query),
      m_(matrix_view(matrix)),
      settings_(settings),
      seed_mask_(seed_mask),
      diag_(static_cast<std::int32_t>(query.size()), settings.window),
      covered_(256),
      score_table_(nucl_score_table(settings.reward, settings.penalty)),
      exact_threshold_(trunc_i32(0.8 * settings.cutoff)) {}

void UngappedExtender::set_cutoff(std::int32_t cutoff) {
  settings_.cutoff = cutoff;
  // Has to move with the cutoff, since table_walk uses it to decide which hits get an exact walk.
  // A cutoff of 24 gives 19.
  exact_threshold_ = trunc_i32(0.8 * cutoff);
}

void UngappedExtender::begin_frame() { covered_.clear(); }

void UngappedExtender::exit_subject(std::int32_t subject_length) {
  diag_.exit_subject(subject_length);
  covered_.clear();
  unpacked_valid_ = false;
}

void UngappedExtender::extend_protein(std::span<const OffsetPair> hits, Seq subject, std::vector<InitHSP>& out,
                                      std::int8_t frame) {
  const std::int32_t ws = settings_.word_size;
  const std::int32_t xdrop = settings_.xdrop;
  const std::int32_t cutoff = settings_.cutoff;
  const bool one_hit = settings_.window <= 0 || settings_.program == LsearchProgram::TlsearchN;
  if (one_hit) {
    for (const OffsetPair& h : hits) {
      const std::int32_t q = h.query_offset, s = h.subject_offset;
      const std::int32_t key = s - q;
      std::int32_t e;
      if (covered_.find(key, e) && s < e) {
        ++counters_.skipped_by_diagonal;
        continue;
      }
      ++counters_.extensions;
      const UngappedResult r = aa_ungapped_align(query_, subject, q, s, m_, xdrop);
      if (r.score < cutoff) continue;
      // Only a kept segment marks its diagonal. One starting at subject 20 with length 30 and word
      // size 3 stores 47, so later hits with s below 47 are skipped.
      covered_.set(key, r.hsp_s + r.len - ws);
      out.push_back({r.hsp_q, r.hsp_s, r.len, r.score, q, s, frame});
    }
    return;
  }
  const std::optional<std::uint64_t> trace_len = diag::seed_trace_length();
  const bool trace = trace_len && *trace_len == subject.size();
  const std::int32_t window = settings_.window;
  std::int32_t* last_hit = diag_.last_hit.data();
  std::uint8_t* flag = diag_.flag.data();
  const std::uint32_t mask = diag_.diag_mask;
  const std::int32_t offset = diag_.offset;
  for (const OffsetPair& h : hits) {
    const std::int32_t q = h.query_offset, s = h.subject_offset;
    const std::uint32_t d = static_cast<std::uint32_t>(q - s) & mask;
    const std::int32_t here = s + offset;
    // The diagonal was already extended to the right as far as last_hit[d]. Hits before that mark
    // are dropped, and the first at or beyond it becomes a new first hit.
    if (flag[d]) {
      if (here >= last_hit[d]) {
        last_hit[d] = here;
        flag[d] = 0;
      }
      continue;
    }
    const std::int32_t diff = here - last_hit[d];
    if (diff >= window) {
      last_hit[d] = here;
      continue;
    }
    // An overlapping hit is dropped without touching last_hit, so the older one still waits for a
    // partner: with word size 3, window 40 and hits at 10, 11 and 14, the one at 14 pairs with 10.
    if (diff < ws) continue;
    // A partner that would lie before the query's start cannot belong to this diagonal, so the hit
    // counts as a first one.
    if (q - diff < 0) {
      last_hit[d] = here;
      continue;
    }
    ++counters_.extensions;
    const TwoHitResult r = aa_extend_two_hit(query_, subject, m_, last_hit[d] - offset + ws, s, q, xdrop, ws);
    if (r.score >= cutoff) out.push_back({r.hsp_q, r.hsp_s, r.len, r.score, q, s, frame});
    if (r.right_extended) {
      flag[d] = 1;
      // Marks the first word that takes in the position where the right walk stopped: a stop at 50
      // with word size 3 gives 48.
      last_hit[d] = r.s_last_off - ws + 1 + offset;
    } else {
      last_hit[d] = here;
    }
    if (trace)
      diag::trace_line(fmt::format("[seed] diag={} q_off={} s_off={} score={} hsp_q={} hsp_s={} len={} cutoff={}\n",
                                   q - s, q, s, r.score, r.hsp_q, r.hsp_s, r.len, cutoff));
  }
}

void UngappedExtender::extend_nucleotide(std::span<const OffsetPair> hits, Seq packed, std::vector<InitHSP>& out) {
  const std::int32_t ws = settings_.word_size;
  const std::int32_t width = settings_.table_width;
  // Bases the lookup word leaves unchecked. They are matched to the left first and the rest to the
  // right: with word size 11 and table width 8, S is 3, so two matches on the left need one more
  // on the right.
  const std::int32_t S = ws - width;
  const std::int32_t xdrop_neg = -settings_.xdrop;
  const std::int32_t cutoff = settings_.cutoff;
  const std::int32_t qlen = static_cast<std::int32_t>(query_.size());
  const auto slen = static_cast<std::int64_t>(packed.empty() ? 0 : 4 * (packed.size() - 1) + (packed.back() & 3u));
  const std::uint8_t* qs = query_.data();
  const std::uint8_t* ps = packed.data();
  auto sbase = [ps](std::int32_t p) -> std::uint8_t { return (ps[p >> 2] >> (6 - 2 * (p & 3))) & 3; };
  const bool trace = diag::na_trace();
  const bool prof = diag::prelim_prof();
  for (const OffsetPair& h : hits) {
    std::int32_t q = h.query_offset, s = h.subject_offset;
    if (!seed_mask_.empty() && static_cast<std::size_t>(q) < seed_mask_.size() &&
        seed_mask_[static_cast<std::size_t>(q)])
      continue;
    // Scanners read the last packed byte whole; a word reaching into its count bits is
    // not a word of the subject.
    if (s + width > slen) continue;
    if (S > 0) {
      const std::int32_t max_left = std::min({S, q, s});
      std::int32_t left = 0;
      while (left < max_left && qs[q - 1 - left] == sbase(s - 1 - left)) ++left;
      if (left < S) {
        const std::int32_t rem = S - left;
        const std::int32_t qr = q + width, sr = s + width;
        bool ok = qr + rem <= qlen && sr + rem <= slen;
        for (std::int32_t k = 0; k < rem && ok; ++k) ok = qs[qr + k] == sbase(sr + k);
        if (!ok) {
          ++counters_.incomplete_words;
          continue;
        }
      }
      q -= left;
      s -= left;
    }
    const std::int32_t key = s - q;
    std::int32_t e;
    if (covered_.find(key, e) && s < e) {
      ++counters_.skipped_by_diagonal;
      continue;
    }
    // Unpacked at the first hit that needs it and reused for later batches of the same subject,
    // until exit_subject clears the flag.
    if (!unpacked_valid_) {
      if (prof) {
        const auto t0 = std::chrono::steady_clock::now();
        unpack_ncbi2na_to_lsearchna(packed, unpacked_);
        counters_.unpack_ns += static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
      } else {
        unpack_ncbi2na_to_lsearchna(packed, unpacked_);
      }
      unpacked_valid_ = true;
    }
    ++counters_.extensions;
    const Seq subject(unpacked_);
    const UngappedResult r =
        ws > 10 ? nucl_ungapped_extend(query_, subject, m_, q, s + ws, s, xdrop_neg, score_table_, exact_threshold_)
                : nucl_ungapped_extend_exact(query_, subject, m_, q, s, xdrop_neg);
    if (trace)
      diag::trace_line(
          fmt::format("[na] diag={} q={} s={} score={} len={} cutoff={}\n", s - q, q, s, r.score, r.len, cutoff));
    if (r.score < cutoff) {
      // A failed word still covers itself, so another lookup hit inside it is not extended again;
      // the one-hit branch of extend_protein records kept segments only.
      covered_.set(key, s + ws);
      continue;
    }
    covered_.set(key, r.hsp_s + r.len);
    out.push_back({r.hsp_q, r.hsp_s, r.len, r.score, q, s, 0});
  }
}

}  // namespace orvan::search
