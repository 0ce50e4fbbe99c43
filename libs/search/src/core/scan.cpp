#include "orvan/search/core/scan.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvan::search {
namespace {

inline std::uint32_t read16(const std::uint8_t* b) { return (std::uint32_t{b[0]} << 8) | b[1]; }
inline std::uint32_t read24(const std::uint8_t* b) {
  return (std::uint32_t{b[0]} << 16) | (std::uint32_t{b[1]} << 8) | b[2];
}
inline std::uint32_t read32(const std::uint8_t* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// Appends the offsets of a standard-table cell; false (nothing appended) when they would
// pass the limit.
inline bool append_cell(const AaBackboneCell& cell, const std::int32_t* overflow, std::int32_t pos,
                        std::vector<OffsetPair>& hits, std::uint32_t& n, std::uint32_t max_hits) {
  const auto c = static_cast<std::uint32_t>(cell.count);
  if (n + c > max_hits) return false;
  const std::int32_t* src = c <= 3 ? cell.entries : overflow + cell.entries[0];
  for (std::uint32_t k = 0; k < c; ++k) hits.push_back({src[k], pos});
  n += c;
  return true;
}

// The first kAaPackedSpan (4) offsets of a compact-table list as hits at `pos`.
inline void copy_span(const std::int32_t* src, std::int32_t pos, OffsetPair* out) {
  static_assert(kAaPackedSpan == 4 && sizeof(OffsetPair) == 8);
#if defined(__SSE2__)
  const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i s = _mm_set1_epi32(pos);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(q, s));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), _mm_unpackhi_epi32(q, s));
#else
  for (std::uint32_t j = 0; j < kAaPackedSpan; ++j) out[j] = {src[j], pos};
#endif
}

// Positions start, start + step, ... with a window of `bytes` whole bytes.
template <int Bytes>
std::uint32_t scan_na_by_position(const NaLookup& t, std::span<const std::uint8_t> subject,
                                  std::vector<OffsetPair>& hits, std::uint32_t max_hits, ScanRange& range,
                                  std::int32_t step) {
  const std::uint8_t* s = subject.data();
  const auto nbytes = static_cast<std::int64_t>(subject.size());
  const std::uint32_t w = t.table_width;
  const std::uint32_t* presence = t.presence.data();
  std::uint32_t n = 0;
  std::int32_t p = range.start;
  for (; p <= range.end; p += step) {
    const std::int64_t byte = p / 4;
    if (byte + Bytes > nbytes) break;
    const std::uint32_t window = Bytes == 2 ? read16(s + byte) : read24(s + byte);
    const std::uint32_t word = (window >> (8 * Bytes - 2 * (w + static_cast<std::uint32_t>(p % 4)))) & t.index_mask;
    if (!presence_test(presence, word)) continue;
    if (!append_cell(t.cells[word], t.overflow.data(), p, hits, n, max_hits)) break;
  }
  range.start = p;
  return n;
}

}  // namespace

std::uint32_t scan_na_subject(const NaLookup& t, std::span<const std::uint8_t> subject, std::vector<OffsetPair>& hits,
                              std::uint32_t max_hits, ScanRange& range) {
  const auto step = static_cast<std::int32_t>(t.scan_step);
  if (step <= 0) return 0;  // a step that cannot advance scans nothing
  const std::uint32_t w = t.table_width;
  const bool byte_aligned = (w == 8 && step == 4) || (w >= 6 && step % 4 == 0);
  if (!byte_aligned) {
    if (range.end < range.start) return 0;
    return w < 6 ? scan_na_by_position<2>(t, subject, hits, max_hits, range, step)
                 : scan_na_by_position<3>(t, subject, hits, max_hits, range, step);
  }
  // Byte-aligned: positions 4 x byte; the word is read straight from two whole bytes.
  const std::uint8_t* s = subject.data();
  const auto nbytes = static_cast<std::int64_t>(subject.size());
  const std::int32_t byte_step = step / 4;
  const std::uint32_t shift = 16 - 2 * w;
  const std::uint32_t* presence = t.presence.data();
  std::uint32_t n = 0;
  std::int32_t i = range.start / 4;
  const std::int32_t last = range.end / 4;
  for (; i <= last; i += byte_step) {
    if (i + 1 >= nbytes) break;
    const std::uint32_t word = read16(s + i) >> shift;
    if (!presence_test(presence, word)) continue;
    if (!append_cell(t.cells[word], t.overflow.data(), 4 * i, hits, n, max_hits)) break;
  }
  range.start = 4 * i;
  return n;
}

std::uint32_t scan_small_na_subject(const SmallNaLookup& t, std::span<const std::uint8_t> subject,
                                    std::vector<OffsetPair>& hits, std::uint32_t max_hits, ScanRange& range) {
  const auto step = static_cast<std::int32_t>(t.scan_step);
  if (step <= 0) return 0;
  const std::int64_t limit = static_cast<std::int64_t>(max_hits) - t.max_chain;
  const std::uint8_t* s = subject.data();
  const auto nbytes = static_cast<std::int64_t>(subject.size());
  const std::uint32_t w = t.table_width;
  std::uint32_t n = 0;
  auto emit = [&](std::uint32_t word, std::int32_t pos) -> bool {
    const std::int16_t c = t.cells[word];
    if (c == -1) return true;
    if (static_cast<std::int64_t>(n) > limit) return false;
    if (c >= 0) {
      hits.push_back({c, pos});
      ++n;
      return true;
    }
    for (std::size_t k = static_cast<std::size_t>(-c); t.overflow[k] >= 0; ++k) {
      hits.push_back({t.overflow[k], pos});
      ++n;
    }
    return true;
  };
  if (w >= 6 && step % 4 == 0) {
    const std::int32_t byte_step = step / 4;
    std::int32_t i = range.start / 4;
    const std::int32_t last = range.end / 4;
    for (; i <= last; i += byte_step) {
      if (i + 1 >= nbytes) break;
      if (!emit(read16(s + i) >> (16 - 2 * w), 4 * i)) break;
    }
    range.start = 4 * i;
    return n;
  }
  if (range.end < range.start) return 0;
  const int bytes = w < 6 ? 2 : 3;
  std::int32_t p = range.start;
  for (; p <= range.end; p += step) {
    const std::int64_t byte = p / 4;
    if (byte + bytes > nbytes) break;
    const std::uint32_t window = bytes == 2 ? read16(s + byte) : read24(s + byte);
    const std::uint32_t word = (window >> (8 * bytes - 2 * (w + static_cast<std::uint32_t>(p % 4)))) & t.index_mask;
    if (!emit(word, p)) break;
  }
  range.start = p;
  return n;
}

namespace {

// The table whose chain lists a word's offsets, and the word there: a mirror's are those of
// the table it mirrors, for the word's reverse complement.
inline const MbLookup& chain_table(const MbLookup& t) { return t.mirror_of != nullptr ? *t.mirror_of : t; }
inline std::uint64_t chain_word(const MbLookup& t, std::uint64_t word) {
  return t.mirror_of != nullptr ? reverse_complement_word(word, t.table_width) : word;
}

inline void append_chain(const MbLookup& t, std::uint32_t word, std::int32_t pos, std::vector<OffsetPair>& hits,
                         std::uint32_t& n) {
  if (t.mirror_of != nullptr) {
    // The other strand's chain runs from its rightmost offset, which is this strand's
    // leftmost: its offsets, mirrored, go in from the far end.
    const MbLookup& f = *t.mirror_of;
    const std::int32_t* chain = f.chain_next.data();
    const std::int32_t base = t.mirror_query_length - static_cast<std::int32_t>(t.table_width) + 1;
    const std::size_t from = hits.size();
    for (std::int32_t p = f.head(reverse_complement_word(word, t.table_width)); p != 0; p = chain[p]) {
      hits.push_back({base - p, pos});
      ++n;
    }
    std::reverse(hits.begin() + static_cast<std::ptrdiff_t>(from), hits.end());
    return;
  }
  const std::int32_t* chain = t.chain_next.data();
  for (std::int32_t p = t.head(word); p != 0; p = chain[p]) {
    hits.push_back({p - 1, pos});
    ++n;
  }
}

}  // namespace

std::uint32_t scan_mb_subject(const MbLookup& t, std::span<const std::uint8_t> subject, std::vector<OffsetPair>& hits,
                              std::uint32_t max_hits, ScanRange& range) {
  const auto step = static_cast<std::int32_t>(t.scan_step);
  if (step <= 0) return 0;
  const std::uint8_t* s = subject.data();
  const auto nbytes = static_cast<std::int64_t>(subject.size());
  const std::uint32_t w = t.table_width;
  const auto mask = static_cast<std::uint32_t>(t.table_size - 1);
  const std::uint32_t* presence = t.presence.data();
  const std::uint32_t pshift = t.presence_shift;
  auto present = [&](std::uint32_t v) { return (presence[v >> pshift] >> (v & 31)) & 1u; };
  std::uint32_t n = 0;

  if (w <= 9) {
    if (range.end < range.start) return 0;
    std::int32_t p = range.start;
    for (; p <= range.end; p += step) {
      const std::int64_t byte = p / 4;
      if (byte + 3 > nbytes) break;
      const std::uint32_t word = (read24(s + byte) >> (24 - 2 * (w + static_cast<std::uint32_t>(p % 4)))) & mask;
      if (!present(word)) continue;
      if (n >= max_hits) break;
      append_chain(t, word, p, hits, n);
    }
    range.start = p;
    return n;
  }
  if (step % 4 != 0) {
    if (range.end < 0) return 0;
    const std::int64_t limit = nbytes >= 3 ? 4 * (nbytes - 3) : 0;
    std::int32_t p = range.start < 0 ? 0 : range.start;
    for (; p <= range.end && p < limit; p += step) {
      const std::uint32_t word = (read32(s + p / 4) >> (32 - 2 * (w + static_cast<std::uint32_t>(p % 4)))) & mask;
      if (!present(word)) continue;
      if (n >= max_hits) break;
      append_chain(t, word, p, hits, n);
    }
    range.start = p;
    return n;
  }
  const std::int32_t byte_step = step / 4;
  const std::uint32_t shift = 24 - 2 * w;
  std::int32_t i = range.start / 4;
  const std::int32_t last = range.end / 4;
  for (; i <= last && i + 2 < nbytes; i += byte_step) {
    const std::uint32_t word = (read24(s + i) >> shift) & mask;
    if (!present(word)) continue;
    if (n >= max_hits) break;
    append_chain(t, word, 4 * i, hits, n);
  }
  range.start = 4 * i;
  return n;
}

std::uint32_t scan_aa_subject(const AaLookup& t, std::span<const std::uint8_t> subject, std::vector<OffsetPair>& hits,
                              std::uint32_t max_hits, ScanRange& range) {
  const auto k = static_cast<std::int64_t>(t.word_size);
  const auto len = static_cast<std::int64_t>(subject.size());
  if (len < k || k == 0) return 0;
  const std::uint8_t* s = subject.data();
  const std::uint32_t mask = t.index_mask;
  const std::uint64_t table_size = t.table_size;
  const std::uint32_t* presence = t.presence.data();
  std::uint32_t word = 0;
  for (std::int64_t i = range.start; i < range.start + k - 1 && i < len; ++i)
    if (i >= 0) word = ((word << 5) | s[i]) & mask;
  const std::int64_t last = std::min<std::int64_t>(len - k, range.end);
  std::uint32_t n = 0;
  if (!t.packed_cells.empty()) {
    // Every masked word has a packed cell, and `packed_offsets` ends in kAaPackedSpan spare
    // entries, so each position copies kAaPackedSpan offsets without a branch and keeps
    // `count` of them; only longer lists loop. The hits go through a pointer into room
    // made ahead in steps, so that no hit pays for a capacity check.
    constexpr std::uint32_t kSpan = kAaPackedSpan;
    const std::uint32_t* cells = t.packed_cells.data();
    const std::int32_t* offsets = t.packed_offsets.data();
    const std::size_t base = hits.size();
    std::size_t room = 0;
    OffsetPair* out = nullptr;
    auto finish = [&](std::int64_t next) {
      hits.resize(base + n);
      range.start = static_cast<std::int32_t>(next);
      return n;
    };
    for (std::int64_t p = range.start; p <= last; ++p) {
      word = ((word << 5) | s[p + k - 1]) & mask;
      const std::uint32_t e = cells[word];
      const std::uint32_t c = e >> 24;
      if (n + c > max_hits) return finish(p);
      if (n + std::max(c, kSpan) > room) {
        room = std::max<std::size_t>({2 * room, 256, std::size_t{n} + std::max(c, kSpan)});
        hits.resize(base + room);
        out = hits.data() + base + n;
      }
      const std::int32_t* src = offsets + (e & 0xFFFFFFu);
      const auto pos = static_cast<std::int32_t>(p);
      copy_span(src, pos, out);
      for (std::uint32_t j = kSpan; j < c; ++j) out[j] = {src[j], pos};
      out += c;
      n += c;
    }
    return finish(std::min<std::int64_t>(len, last + k));
  }
  for (std::int64_t p = range.start; p <= last; ++p) {
    word = ((word << 5) | s[p + k - 1]) & mask;
    // Codes beyond the alphabet can make a word past the table; such words are absent.
    if (word >= table_size || !presence_test(presence, word)) continue;
    const AaBackboneCell& cell = t.cells[word];
    const auto c = static_cast<std::uint32_t>(cell.count);
    if (c == 0) continue;
    if (n + c > max_hits) {
      range.start = static_cast<std::int32_t>(p);
      return n;
    }
    const std::int32_t* src = c <= 3 ? cell.entries : t.overflow.data() + cell.entries[0];
    const auto pos = static_cast<std::int32_t>(p);
    for (std::uint32_t j = 0; j < c; ++j) hits.push_back({src[j], pos});
    n += c;
  }
  range.start = static_cast<std::int32_t>(std::min<std::int64_t>(len, last + k));
  return n;
}

std::uint32_t scan_subject(const LookupTable& t, std::span<const std::uint8_t> subject, std::vector<OffsetPair>& hits,
                           std::uint32_t max_hits, ScanRange& range) {
  switch (t.index()) {
    case 0:
      return scan_na_subject(std::get<0>(t), subject, hits, max_hits, range);
    case 1:
      return scan_small_na_subject(std::get<1>(t), subject, hits, max_hits, range);
    case 2:
      return scan_mb_subject(std::get<2>(t), subject, hits, max_hits, range);
    default:
      return scan_aa_subject(std::get<3>(t), subject, hits, max_hits, range);
  }
}

namespace {

// One bit per group of 2^shift word values (2^kCoarseGroupsLog2 groups), set when a word of
// the group has its bit in `presence`. Without a branch per word: a long query's words are
// in most groups, a short query's in few, so such a branch would guess wrong half the time.
std::vector<std::uint64_t> group_bits(std::span<const std::uint32_t> presence, std::uint32_t shift) {
  constexpr std::size_t kGroups = std::size_t{1} << kCoarseGroupsLog2;
  std::vector<std::uint64_t> coarse(kGroups / 64, 0);
  const std::uint32_t group = 1u << shift;
  if (group >= 32) {
    const std::size_t words = group / 32;
    for (std::size_t c = 0; c < kGroups; ++c) {
      std::uint32_t any = 0;
      for (std::size_t j = c * words; j < (c + 1) * words; ++j) any |= presence[j];
      coarse[c >> 6] |= std::uint64_t{any != 0} << (c & 63);
    }
    return coarse;
  }
  const std::uint32_t per_word = 32 / group;
  const std::uint32_t lane = (1u << group) - 1;
  std::size_t j = 0;
#if defined(__SSE2__)
  if (group == 16) {
    // Words of width 11 (the nucleotide search's default): eight groups of 16 word values a
    // vector, each tested at once against zero.
    const __m128i zero = _mm_setzero_si128();
    for (; j + 4 <= presence.size(); j += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(presence.data() + j));
      const __m128i empty = _mm_cmpeq_epi16(v, zero);
      const auto held = static_cast<std::uint64_t>(~_mm_movemask_epi8(_mm_packs_epi16(empty, zero)) & 0xFF);
      const std::size_t c = 2 * j;
      coarse[c >> 6] |= held << (c & 63);
    }
  }
#endif
  for (; j < presence.size(); ++j) {
    const std::uint32_t bits = presence[j];
    for (std::uint32_t k = 0; k < per_word; ++k) {
      const std::size_t c = j * per_word + k;
      coarse[c >> 6] |= std::uint64_t{((bits >> (k * group)) & lane) != 0} << (c & 63);
    }
  }
  return coarse;
}

}  // namespace

std::vector<std::uint64_t> coarse_presence(std::span<const std::uint32_t> presence, std::uint32_t width) {
  if (width < 10 || width > 16) return {};
  if (presence.size() * 32 < (std::size_t{1} << (2 * width))) return {};
  std::vector<std::uint64_t> coarse = group_bits(presence, 2 * width - kCoarseGroupsLog2);
  std::size_t set = 0;
  for (const std::uint64_t v : coarse) set += static_cast<std::size_t>(__builtin_popcountll(v));
  if (4 * set > (std::size_t{1} << kCoarseGroupsLog2)) return {};
  return coarse;
}

bool scan_mb_subject_batch(std::span<const MbLookup* const> tables, std::span<const std::uint32_t> merged_presence,
                           std::span<const std::uint8_t> subject, std::span<std::vector<OffsetPair>> hit_lists,
                           ScanRange& range, std::span<const std::uint64_t> coarse) {
  if (tables.empty() || tables[0]->table_width <= 9) return false;
  const MbLookup& first = *tables[0];
  const auto step = static_cast<std::int32_t>(first.scan_step);
  if (step <= 0) return true;
  const std::uint8_t* s = subject.data();
  const auto nbytes = static_cast<std::int64_t>(subject.size());
  const std::uint32_t w = first.table_width;
  const auto mask = static_cast<std::uint32_t>(first.table_size - 1);
  const std::uint32_t pshift = first.presence_shift;

  auto visit = [&](std::uint32_t word, std::int32_t pos) {
    if (!((merged_presence[word >> pshift] >> (word & 31)) & 1u)) return;
    for (std::size_t i = 0; i < tables.size(); ++i) {
      const MbLookup& t = *tables[i];
      if (!t.presence_bit(word)) continue;
      std::uint32_t n = 0;
      append_chain(t, word, pos, hit_lists[i], n);
    }
  };

  if (step % 4 != 0) {
    if (range.end < 0) return true;
    const std::int64_t limit = nbytes >= 3 ? 4 * (nbytes - 3) : 0;
    std::int32_t p = range.start < 0 ? 0 : range.start;
    auto word_at = [&](std::int32_t at) {
      return (read32(s + at / 4) >> (32 - 2 * (w + static_cast<std::uint32_t>(at % 4)))) & mask;
    };
    // The positions go by in runs of kRun: each run's words are read and tested against the
    // merged bits without a branch, and only the words some table holds join a ring of
    // candidates. The word tables of a long query are far larger than the caches: a
    // candidate's heads are fetched as it joins the ring, the first link of its chain
    // kChainAhead candidates before it is visited, and it is visited once kHeadsAhead more
    // have joined. A short query's words are rare, so most runs add nothing and cost no
    // mispredicted branch.
    constexpr std::uint32_t kRun = 32, kHeadsAhead = 16, kChainAhead = 8, kRing = 64;
    static_assert(kRing >= kRun + kHeadsAhead && (kRing & (kRing - 1)) == 0);
    struct Candidate {
      std::uint32_t word;
      std::int32_t pos;
    };
    Candidate ring[kRing];
    std::uint32_t head = 0, tail = 0;
    auto visit_candidate = [&](std::uint32_t k) {
      if (k + kChainAhead < tail) {
        const std::uint32_t wc = ring[(k + kChainAhead) & (kRing - 1)].word;
        for (const MbLookup* t : tables) {
          const MbLookup& ct = chain_table(*t);
          if (const std::int32_t h = ct.head(chain_word(*t, wc)); h != 0) __builtin_prefetch(ct.chain_next.data() + h);
        }
      }
      const Candidate c = ring[k & (kRing - 1)];
      for (std::size_t i = 0; i < tables.size(); ++i) {
        const MbLookup& t = *tables[i];
        if (!t.presence_bit(c.word)) continue;
        std::uint32_t n = 0;
        append_chain(t, c.word, c.pos, hit_lists[i], n);
      }
    };
    const std::int64_t stop = std::min<std::int64_t>(std::int64_t{range.end} + 1, limit);
    const std::uint32_t cshift = 2 * w - kCoarseGroupsLog2;
    const bool use_coarse = !coarse.empty() && w >= 10 && w <= 16;
    while (p < stop) {
      const std::uint32_t joined = tail;
      if (use_coarse) {
        // Few groups hold a word: the branch is seldom taken, and the merged bits are read
        // only then.
        for (std::uint32_t r = 0; r < kRun && p < stop; ++r, p += step) {
          const std::uint32_t word = word_at(p);
          const std::uint32_t c = word >> cshift;
          if (((coarse[c >> 6] >> (c & 63)) & 1u) == 0) continue;
          ring[tail & (kRing - 1)] = {word, p};
          tail += (merged_presence[word >> pshift] >> (word & 31)) & 1u;
        }
      } else {
        for (std::uint32_t r = 0; r < kRun && p < stop; ++r, p += step) {
          const std::uint32_t word = word_at(p);
          ring[tail & (kRing - 1)] = {word, p};
          tail += (merged_presence[word >> pshift] >> (word & 31)) & 1u;
        }
      }
      for (std::uint32_t k = joined; k < tail; ++k) {
        const std::uint32_t wa = ring[k & (kRing - 1)].word;
        for (const MbLookup* t : tables) __builtin_prefetch(chain_table(*t).head_slot(chain_word(*t, wa)));
      }
      while (tail - head > kHeadsAhead) visit_candidate(head++);
    }
    while (head != tail) visit_candidate(head++);
    range.start = p;
    return true;
  }
  const std::int32_t byte_step = step / 4;
  std::int32_t i = range.start / 4;
  const std::int32_t last = range.end / 4;
  for (; i <= last && i + 2 < nbytes; i += byte_step) visit((read24(s + i) >> (24 - 2 * w)) & mask, 4 * i);
  range.start = 4 * i;
  return true;
}

}  // namespace orvan::search
