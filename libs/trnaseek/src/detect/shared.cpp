// Scans shared by the tRNA and tmRNA searches: T-arm, acceptor stem, D-arm, resume sequence,
// and the hairpin scores.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "detect/detect.hpp"
#include "pipeline/switches.hpp"

#ifdef __SSE4_1__
#include <smmintrin.h>
#endif

namespace orvan::trnaseek {

namespace {

constexpr int A = 0, C = 1, G = 2, T = 3;
constexpr std::size_t kMaxTarmHits = 3000;
constexpr std::size_t kMaxAstemHits = 3000;
constexpr std::size_t kMaxResumeHits = 2000;
constexpr std::size_t kMaxDarmHits = 100;
constexpr const char* kTooManyTstem = "Too many tstem hits\n";
constexpr const char* kTooManyAstem = "Too many astem5 hits\n";
constexpr const char* kTooManyResume = "Too many resume sequence hits\n";

using Table = std::array<std::array<double, 6>, 6>;

// A symmetric pair table: Watson-Crick A-T and C-G, G-T, the purine-purine and C-C/C-T class
// (AA, AG, CC, CT, GG), and the A-C/T-T class; code 4 and 5 give 0.
constexpr Table make_table(double at, double cg, double gt, double mis1, double mis2) {
  Table t{};
  for (auto& r : t) r.fill(0);
  auto set = [&t](int a, int b, double v) {
    t[a][b] = v;
    t[b][a] = v;
  };
  set(A, T, at);
  set(C, G, cg);
  set(G, T, gt);
  set(A, A, mis1);
  set(A, G, mis1);
  set(C, C, mis1);
  set(C, T, mis1);
  set(G, G, mis1);
  set(A, C, mis2);
  set(T, T, mis2);
  return t;
}

constexpr Table kStemPair = make_table(2.5, 3.0, 1.286, -2.144, -0.428);
constexpr Table kTertiary = make_table(2.5, 3.0, 1.286, -4.0, -4.0);
constexpr Table kStemHalf = make_table(2.5, 3.0, 1.286, -1.072, -0.214);
constexpr Table kCstem = make_table(5.0, 6.0, 3.4, -1.072, -0.214);

int clamp_code(int b) { return b < 1 ? 0 : b > 5 ? 5 : b; }

// Pair counts by base code (as pair_count): 2 for Watson-Crick, 1 for G-T, 0 otherwise.
constexpr std::array<std::array<std::uint8_t, 6>, 6> kPairCounts = [] {
  std::array<std::array<std::uint8_t, 6>, 6> t{};
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      const bool gt = (a == G && b == T) || (a == T && b == G);
      t[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = a + b == 3 ? 2 : gt ? 1 : 0;
    }
  }
  return t;
}();

// A threshold turned into a whole count, as the scans compare their packed counters.
unsigned count_threshold(double t) {
  if (!(t > 0)) return 0;
  if (t >= 4294967295.0) return 4294967295u;
  return static_cast<unsigned>(t);
}

bool hydrophobic(int a, int b, int c) {
  if (a > 3 || b > 3 || c > 3) return false;
  static constexpr const char* kCodons[] = {"ATA", "ATC", "ATG", "ATT", "CCA", "CCC", "CCG", "CCT", "CTA",
                                            "CTC", "CTG", "CTT", "GCA", "GCC", "GCG", "GCT", "GGA", "GGC",
                                            "GGG", "GGT", "GTA", "GTC", "GTG", "GTT", "TAC", "TAT", "TGC",
                                            "TGG", "TGT", "TTA", "TTC", "TTG", "TTT"};
  static const std::array<bool, 64> table = [] {
    std::array<bool, 64> t{};
    auto code = [](char ch) { return ch == 'A' ? 0 : ch == 'C' ? 1 : ch == 'G' ? 2 : 3; };
    for (const char* c : kCodons) t[16 * code(c[0]) + 4 * code(c[1]) + code(c[2])] = true;
    return t;
  }();
  return table[16 * a + 4 * b + c];
}

bool is_stop(int a, int b, int c) { return a == T && ((b == A && (c == A || c == G)) || (b == G && c == A)); }

double tag_end_score(const Strand& s, std::int64_t k) {
  // k: the last base of the stop codon; the two codons before it.
  int h2 = hydrophobic(s.at(k - 8), s.at(k - 7), s.at(k - 6)) ? 1 : 0;
  int h1 = hydrophobic(s.at(k - 5), s.at(k - 4), s.at(k - 3)) ? 1 : 0;
  static constexpr double kScore[4] = {36.0, 66.0, 62.0, 72.0};
  return kScore[2 * h2 + h1];
}

}  // namespace

double stem_pair(int a, int b) { return kStemPair[clamp_code(a)][clamp_code(b)]; }
double tertiary_pair(int a, int b) { return kTertiary[clamp_code(a)][clamp_code(b)]; }
double stem_pair_half(int a, int b) { return kStemHalf[clamp_code(a)][clamp_code(b)]; }
double cstem_pair(int a, int b) { return kCstem[clamp_code(a)][clamp_code(b)]; }

double g_corrected_energy(const Strand& s, const StemHit& tarm) {
  double e = tarm.energy;
  if (s.at(tarm.pos + tarm.stem) == G) e -= 6.0;
  if (s.at(tarm.pos + tarm.stem + 1) == G) e -= 6.0;
  return e;
}

int pair_count(int a, int b) {
  if (a > 3 || b > 3 || a < 0 || b < 0) return 0;
  if (a + b == 3) return 2;
  if ((a == G && b == T) || (a == T && b == G)) return 1;
  return 0;
}

namespace {

// The vector prefilters below read 16 positions at once with byte table lookups (SSSE3 and
// SSE4.1, part of the x86-64-v2 baseline; a build for an older baseline scans one place at a
// time). Base codes are 0..5, so a code is its own table index.
#ifdef __SSE4_1__
using Bytes = __m128i;

Bytes load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const Bytes*>(p)); }

Bytes table16(const std::array<std::int8_t, 16>& t) {
  return _mm_loadu_si128(reinterpret_cast<const Bytes*>(t.data()));
}

// Pair scores rounded up to whole half units, so that a sum of them bounds twice the true sum
// from above: the T-arm prefilter drops a place only where no stem of it can reach the threshold.
// Indexed by (a << 2) | b for codes a, b < 4; other codes pair for 0, as in the pair tables.
constexpr std::array<std::int8_t, 16> kStemPairHalfUnits = [] {
  std::array<std::int8_t, 16> t{};
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      const double v = 2.0 * kStemPair[a][b];
      int u = static_cast<int>(v);
      if (u < v) ++u;
      t[static_cast<std::size_t>(4 * a + b)] = static_cast<std::int8_t>(u);
    }
  }
  return t;
}();

// By 3' base code, the pair counts and the pair scores rounded up to whole quarter units of each
// 5' base code (0..5; the other entries 0).
constexpr std::array<std::array<std::int8_t, 16>, 6> kPartnerCounts = [] {
  std::array<std::array<std::int8_t, 16>, 6> t{};
  for (std::size_t y = 0; y < 6; ++y)
    for (std::size_t x = 0; x < 6; ++x) t[y][x] = static_cast<std::int8_t>(kPairCounts[x][y]);
  return t;
}();
constexpr std::array<std::array<std::int8_t, 16>, 6> kPartnerQuarterBounds = [] {
  std::array<std::array<std::int8_t, 16>, 6> t{};
  for (std::size_t y = 0; y < 6; ++y) {
    for (std::size_t x = 0; x < 6; ++x) {
      const double v = 4.0 * kStemPair[x][y];
      int u = static_cast<int>(v);
      if (u < v) ++u;
      t[y][x] = static_cast<std::int8_t>(u);
    }
  }
  return t;
}();

// The pair index halves of a base code: a code above 3 sets the high bit, which makes the
// lookup of the pair give 0.
constexpr std::array<std::int8_t, 16> kPairHigh = {0, 4, 8, 12, -128, -128, -128, -128,
                                                  -128, -128, -128, -128, -128, -128, -128, -128};
constexpr std::array<std::int8_t, 16> kPairLow = {0, 1, 2, 3, -128, -128, -128, -128,
                                                 -128, -128, -128, -128, -128, -128, -128, -128};
#endif

// The T-arm places of one scan index i: the stems of four and five pairs, loops of 5 to 9.
void tstem_at(const Strand& s, const SearchSwitches& sw, std::int64_t i, unsigned count, std::int64_t left,
              std::vector<StemHit>& hits, bool& full) {
  const std::int64_t n = s.n;
  for (int variant = 0; variant < 2; ++variant) {
    int stem = variant == 0 ? 4 : 5;
    std::int64_t p = i - 6 - variant;
    if (variant == 1 && !(i - 6 > 0 && i - 7 >= left)) break;
    if (p >= n - sw.right_scan_offset || p + stem + 4 >= n) continue;
    for (int loop = 5; loop <= 9; ++loop) {
      std::int64_t l0 = p + stem;
      std::int64_t r0 = l0 + loop;  // first base of the 3' strand
      if (r0 + stem - 1 >= n) continue;
      double e = 3.0 * count + stem_pair(s.d[l0], s.d[l0 + 4]);
      for (int k = 0; k < stem; ++k) e += stem_pair(s.d[p + k], s.d[r0 + stem - 1 - k]);
      e -= 3.0 * (std::abs(loop - 7) + 5 - stem);
      if (s.at(r0 - 4) == G) e += 2.0;
      if (s.at(r0 - 3) == A) e += 2.0;
      if (s.at(r0 - 1) == T) e += 2.0;
      if (s.at(r0) == C) e += 2.0;
      if (s.at(r0 + 1) == C) e += 2.0;
      if (e >= sw.tarm_threshold) {
        if (hits.size() >= kMaxTarmHits) {
          full = true;
          return;
        }
        hits.push_back({p, e, stem, loop});
      }
    }
  }
}

}  // namespace

void scan_tstem_hits(const Strand& s, const SearchSwitches& sw, std::vector<StemHit>& hits, std::string& messages) {
  hits.clear();
  const std::int64_t n = s.n;
  const std::int64_t left = sw.left_scan_offset;
  if (left + 5 >= n) return;
  const bool alt = sw.threshold_scale < 1.0 || sw.search_tmrna;
  const std::uint32_t weight[6] = {0x0100, 0x0002, alt ? 0x2220u : 0x2000u, 0x0220, 0, 0};
  const unsigned threshold = count_threshold(sw.tstem_scan_threshold);
  std::uint32_t r = 0;
  for (std::int64_t i = left + 3; i <= left + 5; ++i) r = (r >> 4) + weight[s.at(i)];
  const std::int64_t end = std::min(n, n - sw.right_scan_offset + 8);
  bool full = false;
  auto place = [&](std::int64_t i) {
    const unsigned count = r & 0xF;
    if (i < 6 || count < threshold) return;
    tstem_at(s, sw, i, count, left, hits, full);
  };

  std::int64_t i = left + 6;
#ifdef __SSE4_1__
  // The count of index i is the sum of nibble m of the weight of base i - m (m = 0..3); the
  // vector pass reads a block of 16 indices whose every base lies inside the strand
  // (i - 7 .. i + 11) and keeps only those whose count and best stem bound reach the thresholds.
  Bytes count_table[4];
  for (int m = 0; m < 4; ++m) {
    std::array<std::int8_t, 16> t{};
    for (int x = 0; x < 6; ++x) t[static_cast<std::size_t>(x)] = static_cast<std::int8_t>((weight[x] >> (4 * m)) & 0xF);
    count_table[m] = table16(t);
  }
  // Twice the T-arm threshold, rounded up, less the slack of the double sums.
  const double bound = std::ceil(2.0 * sw.tarm_threshold - 1e-9);
  const bool bound_open = bound <= -100;  // every stem may reach it
  const bool bound_closed = !(bound <= 120);  // no stem reaches it (also for a NaN threshold)
  const Bytes bound_m1 = _mm_set1_epi8(static_cast<char>(bound_open || bound_closed ? 0 : bound - 1));
  const Bytes count_m1 = _mm_set1_epi8(static_cast<char>(threshold > 15 ? 15 : static_cast<int>(threshold) - 1));
  const Bytes pair_table = table16(kStemPairHalfUnits), high = table16(kPairHigh), low = table16(kPairLow);
  const Bytes code_g = _mm_set1_epi8(G), code_a = _mm_set1_epi8(A), code_t = _mm_set1_epi8(T),
              code_c = _mm_set1_epi8(C), four = _mm_set1_epi8(4);

  const std::int64_t block_first = std::max<std::int64_t>(i, 8);
  for (; i < std::min(end, block_first) && !full; ++i) {
    r = (r >> 4) + weight[s.d[i]];
    place(i);
  }
  for (; i + 15 < end && i + 15 + 11 < n && !full; i += 16) {
    const std::uint8_t* d = s.d + i;
    Bytes base[19];  // bases i - 7 .. i + 11 of the 16 indices
    for (int o = 0; o < 19; ++o) base[o] = load16(d + o - 7);
    auto at = [&](int o) { return base[o + 7]; };
    Bytes count = _mm_shuffle_epi8(count_table[0], at(0));
    for (int m = 1; m < 4; ++m) count = _mm_add_epi8(count, _mm_shuffle_epi8(count_table[m], at(-m)));
    unsigned keep = 0;
    if (threshold <= 15) keep = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(count, count_m1)));
    if (keep != 0 && !bound_open) {
      Bytes best = _mm_set1_epi8(-128);
      if (!bound_closed) {
        auto pair_bound = [&](int a, int b) {
          return _mm_shuffle_epi8(pair_table, _mm_or_si128(_mm_shuffle_epi8(high, at(a)), _mm_shuffle_epi8(low, at(b))));
        };
        auto is = [&four](Bytes v, Bytes code) { return _mm_and_si128(_mm_cmpeq_epi8(v, code), four); };
        // 3 * count and the pair across the loop, in half units.
        const Bytes twice = _mm_add_epi8(count, count);
        const Bytes shared =
            _mm_add_epi8(_mm_add_epi8(twice, _mm_add_epi8(twice, twice)), pair_bound(-2, 2));
        for (int loop = 5; loop <= 9; ++loop) {
          const int r0 = -2 + loop;
          const Bytes motif =
              _mm_add_epi8(_mm_add_epi8(_mm_add_epi8(is(at(r0 - 4), code_g), is(at(r0 - 3), code_a)),
                                        _mm_add_epi8(is(at(r0 - 1), code_t), is(at(r0), code_c))),
                           is(at(r0 + 1), code_c));
          const int loss = loop > 7 ? loop - 7 : 7 - loop;
          for (int variant = 0; variant < 2; ++variant) {
            const int stem = 4 + variant, p = -6 - variant;
            Bytes e = _mm_add_epi8(shared, motif);
            for (int k = 0; k < stem; ++k) e = _mm_add_epi8(e, pair_bound(p + k, r0 + stem - 1 - k));
            e = _mm_sub_epi8(e, _mm_set1_epi8(static_cast<char>(6 * (loss + 5 - stem))));
            best = _mm_max_epi8(best, e);
          }
        }
      }
      keep &= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(best, bound_m1)));
    }
    // The running count is kept up to date for the indices after the block.
    for (int k = 0; k < 16; ++k) {
      r = (r >> 4) + weight[d[k]];
      if ((keep >> k) & 1u) place(i + k);
      if (full) break;
    }
  }
#endif
  for (; i < end && !full; ++i) {
    r = (r >> 4) + weight[s.d[i]];
    place(i);
  }
  if (full) messages += kTooManyTstem;
}

void scan_astem5_hits(const Strand& s, std::int64_t first, std::int64_t last, std::int64_t astem3, double ethresh,
                      double cthresh, std::vector<StemHit>& hits, std::string& messages) {
  hits.clear();
  if (first >= last) return;
  const unsigned threshold = count_threshold(cthresh);
  // A count reaches 14 at most (seven Watson-Crick pairs).
  if (threshold > 14) return;
  // The seven 3' bases, read against the 5' bases q .. q + 6 of each window q.
  int partner[7];
  for (int k = 0; k < 7; ++k) partner[k] = clamp_code(s.at(astem3 + 6 - k));
  // Per 5' base letter, the counts against the seven 3' bases packed in nibbles, so that the
  // low nibble of the running word holds the count of the current seven-base window.
  std::uint32_t word[6] = {0, 0, 0, 0, 0, 0};
  for (int x = 0; x < 6; ++x) {
    for (int k = 0; k < 7; ++k)
      word[x] |= std::uint32_t{kPairCounts[static_cast<std::size_t>(x)][static_cast<std::size_t>(partner[k])]}
                 << (4 * (6 - k));
  }
#ifdef __SSE4_1__
  // For the vector pass, per offset k of the window, the tables of its 3' base: the counts, and
  // the pair scores rounded up to whole quarter units, whose sum bounds four times the window's
  // energy from above.
  Bytes count_tables[7], bound_tables[7];
  for (int k = 0; k < 7; ++k) {
    count_tables[k] = table16(kPartnerCounts[static_cast<std::size_t>(partner[k])]);
    bound_tables[k] = table16(kPartnerQuarterBounds[static_cast<std::size_t>(partner[k])]);
  }
  const Bytes threshold_m1 = _mm_set1_epi8(static_cast<char>(static_cast<int>(threshold) - 1));
  // Four times the energy threshold, rounded up, less the slack of the double sum; the bound
  // lies within -56 .. 84.
  const double bound = std::ceil(4.0 * ethresh - 1e-9);
  const bool bound_open = bound <= -60;
  const bool bound_closed = !(bound <= 90);
  const Bytes bound_m1 = _mm_set1_epi8(static_cast<char>(bound_open || bound_closed ? 0 : bound - 1));
#endif
  bool full = false;
  auto add = [&](std::int64_t q, double e) {
    if (e >= ethresh) {
      if (hits.size() >= kMaxAstemHits) {
        full = true;
        return;
      }
      hits.push_back({q, e, 7, 0});
    }
  };
  std::int64_t q = first;
#ifdef __SSE4_1__
  // Blocks of 16 windows whose bases all lie inside the strand.
  if (q >= 0 && !bound_closed) {
    // The same pair scores as stem_pair (the table is symmetric), summed in the same order.
    const double* column[7];
    for (int k = 0; k < 7; ++k) column[k] = kStemPair[partner[k]].data();
    for (; q + 15 <= last && q + 15 + 6 < s.n && !full; q += 16) {
      const std::uint8_t* d = s.d + q;
      Bytes base = load16(d);
      Bytes count = _mm_shuffle_epi8(count_tables[0], base);
      Bytes upper = _mm_shuffle_epi8(bound_tables[0], base);
      for (int k = 1; k < 7; ++k) {
        base = load16(d + k);
        count = _mm_add_epi8(count, _mm_shuffle_epi8(count_tables[k], base));
        upper = _mm_add_epi8(upper, _mm_shuffle_epi8(bound_tables[k], base));
      }
      Bytes pass = _mm_cmpgt_epi8(count, threshold_m1);
      if (!bound_open) pass = _mm_and_si128(pass, _mm_cmpgt_epi8(upper, bound_m1));
      unsigned keep = static_cast<unsigned>(_mm_movemask_epi8(pass));
      while (keep != 0 && !full) {
        const int j = std::countr_zero(keep);
        keep &= keep - 1;
        const std::uint8_t* b = d + j;
        double e = 0;
        e += column[0][b[0]];
        e += column[1][b[1]];
        e += column[2][b[2]];
        e += column[3][b[3]];
        e += column[4][b[4]];
        e += column[5][b[5]];
        e += column[6][b[6]];
        add(q + j, e);
      }
    }
  }
#endif
  if (q <= last && !full) {
    std::uint32_t r = 0;
    for (std::int64_t j = q; j < q + 6; ++j) r = (r >> 4) + word[s.at(j)];
    for (; q <= last && !full; ++q) {
      r = (r >> 4) + word[s.at(q + 6)];
      if ((r & 0xF) < threshold) continue;
      double e = 0;
      for (int k = 0; k < 7; ++k) e += stem_pair(s.at(q + k), s.at(astem3 + 6 - k));
      add(q, e);
    }
  }
  if (full) messages += kTooManyAstem;
}

double stop_hairpin_score(const Strand& s, std::int64_t k) {
  if (k < 20 || k + 20 >= s.n) return 0;
  // Upstream bases k - 20 .. k - 5 (stretches of up to 8 ending at k - 13 .. k - 5) against the
  // 18 downstream bases k + 3 .. k + 20, read antiparallel.
  // For each upstream base u, the downstream bases it complements as bits; an alignment of up
  // to 8 antiparallel pairs ending at upstream e and starting at downstream d counts bit d of
  // the masks of e - j shifted down by j (j = 0..7).
  std::uint32_t down[4] = {0, 0, 0, 0};  // downstream places of each base
  for (int d = 0; d < 18; ++d) {
    const int b = s.d[k + 3 + d];
    if (b < 4) down[b] |= 1u << d;
  }
  // The strict complements (no code 4) of A, C, G and T for the tmRNA hairpins, G-T pairs
  // included.
  const std::uint32_t partners[4] = {down[T], down[G], down[C] | down[T], down[A] | down[G]};
  std::uint32_t comp[16];
  for (int u = 0; u < 16; ++u) {
    const int a = s.d[k - 20 + u];
    comp[u] = a < 4 ? partners[a] : 0u;
  }
  int best = 0;
  for (int e = 7; e < 16; ++e) {  // k - 13 .. k - 5
    // The eight masks added bit-sliced: count bit planes c0 (ones) .. c3 (eights).
    std::uint32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    for (int j = 0; j < 8; ++j) {
      const std::uint32_t m = comp[e - j] >> j;
      const std::uint32_t k0 = c0 & m;
      c0 ^= m;
      const std::uint32_t k1 = c1 & k0;
      c1 ^= k0;
      const std::uint32_t k2 = c2 & k1;
      c2 ^= k1;
      c3 |= k2;
    }
    // The largest count over the start places: its bits from the top, keeping the places that
    // have each.
    std::uint32_t places = 0x3FFFFu;
    int count = 0;
    const std::uint32_t planes[4] = {c3, c2, c1, c0};
    for (int p = 0; p < 4; ++p) {
      if ((places & planes[p]) != 0) {
        places &= planes[p];
        count += 8 >> p;
      }
    }
    best = std::max(best, count);
  }
  return 2.0 * best;
}

double upstream_stem_bonus(const Strand& s, std::int64_t x) {
  if (x <= 19) return 0;
  // Is there a stem of five pairs, its 3' strand at w = x - 5 - t (t = 0..15) and its 5'
  // strand at u = x - 34 - t .. x - 12 - t? Places are bits r = place - (x - 49); per 3' base
  // w + j, the 5' starts u whose base u + 4 - j complements it.
  const std::int64_t lo = x - 49;
  std::uint64_t places[4] = {0, 0, 0, 0};
  for (int r = 0; r < 49; ++r) {
    const int b = s.at(lo + r);
    if (b < 4) places[b] |= std::uint64_t{1} << r;
  }
  // The strict complements of A, C, G and T, as for the stop-codon hairpin.
  const std::uint64_t partners[4] = {places[T], places[G], places[C] | places[T], places[A] | places[G]};
  for (int t = 0; t < 16; ++t) {
    const std::int64_t w = x - 5 - t;
    std::uint64_t starts = ((std::uint64_t{1} << 23) - 1) << (15 - t);  // u - lo = 15 - t .. 37 - t
    for (int j = 0; j < 5 && starts != 0; ++j) {
      const int b = s.at(w + j);
      starts &= b < 4 ? partners[b] >> (4 - j) : 0;
    }
    if (starts != 0) return 15.0;
  }
  return 0;
}

namespace {

// The resume-sequence hit at scan place i, whose motif count `count` reaches u (stem 0: none).
template <class Hairpin>
StemHit resume_hit(const Strand& s, std::int64_t i, unsigned count, unsigned u, bool strict, Hairpin& hairpin_at) {
  const std::int64_t n = s.n;
  const std::int64_t stop_limit = std::min(i + 101, n);
  double energy = 0;
  std::int64_t k = -1;
  if (strict) {
    int e = static_cast<int>(count);
    auto lower_if = [&](std::int64_t p, bool cond) {
      if (p < n && cond) --e;
    };
    int b2 = s.at(i + 2), b3 = s.at(i + 3), b6 = s.at(i + 6), b9 = s.at(i + 9);
    lower_if(i + 2, b2 == T || b2 >= 4);
    lower_if(i + 3, b3 == T || b3 >= 4);
    lower_if(i + 6, b6 == G || b6 == T || b6 >= 4);
    lower_if(i + 9, b9 != A);
    if (e < 0) e = 0;
    if (static_cast<unsigned>(e) < u) return {};
    for (std::int64_t c = i - 1; c < stop_limit; c += 3) {
      if (is_stop(s.at(c), s.at(c + 1), s.at(c + 2))) {
        k = c + 2;
        break;
      }
    }
    if (k < 0 || k < i + 13) return {};
    double ala = 0;
    auto gc_codon = [&](std::int64_t c) { return s.at(c) == G && s.at(c + 1) == C; };
    if (gc_codon(k - 5))
      ala = 15.0;
    else if (gc_codon(k - 8))
      ala = 13.0;
    else if (gc_codon(k - 11))
      ala = 11.0;
    energy = 4.0 * e + tag_end_score(s, k) + ala + hairpin_at(k) + upstream_stem_bonus(s, i < 11 ? 0 : i - 11);
  } else {
    for (std::int64_t c = i + 11; c < stop_limit; c += 3) {
      if (is_stop(s.at(c), s.at(c + 1), s.at(c + 2))) {
        k = c + 2;
        break;
      }
    }
    if (k < 0) return {};
    energy = 4.0 * count + 46.0 + tag_end_score(s, k);
  }
  // k >= i + 13 on both paths, so a hit's stem is never 0.
  return {i - 1, energy, static_cast<int>(k - i + 1), 0};
}

}  // namespace

void scan_resume_hits(const Strand& s, std::int64_t w, double threshold, bool strict, std::vector<StemHit>& hits,
                      std::string& messages, ResumeMemo* memo) {
  hits.clear();
  const std::int64_t n = s.n;
  if (n < w + 7) return;
  // Motif weights by offset back from the scan index (0 at i, 7 at i - 7), packed per base.
  static const std::array<std::uint32_t, 6> weight = [] {
    std::array<std::uint32_t, 6> t{};
    auto add = [&t](int base, int back, unsigned v) { t[base] += v << (4 * back); };
    add(A, 7, 1);
    add(T, 6, 2);
    add(C, 6, 1);
    add(A, 5, 3);
    add(A, 4, 1);
    add(G, 4, 1);
    add(T, 2, 1);
    add(C, 2, 1);
    add(G, 1, 3);
    add(C, 0, 1);
    return t;
  }();
  const unsigned u = count_threshold(threshold);
  // Positions three apart share their first in-frame stop codon: its hairpin score is kept.
  std::int64_t hairpin_k = -1;
  double hairpin = 0;
  auto hairpin_at = [&](std::int64_t k) {
    if (k != hairpin_k) {
      hairpin_k = k;
      hairpin = stop_hairpin_score(s, k);
    }
    return hairpin;
  };
  // The count of place i is that of bases i - 7 .. i alone (no nibble of the running word
  // exceeds 12), so a place's hit does not depend on where the scan began.
  std::uint32_t r = 0;
  for (std::int64_t j = w; j < w + 7; ++j) r = (r >> 4) + weight[s.at(j)];
  const std::int64_t end = std::min(w + 272, n);
  for (std::int64_t i = w + 7; i < end; ++i) {
    r = (r >> 4) + weight[s.at(i)];
    unsigned count = r & 0xF;
    if (count < u) continue;
    StemHit h;
    if (memo != nullptr && i >= 0 && i < static_cast<std::int64_t>(memo->scored.size())) {
      const std::size_t at = static_cast<std::size_t>(i);
      if (memo->scored[at] != memo->generation) {
        memo->scored[at] = memo->generation;
        memo->hit[at] = resume_hit(s, i, count, u, strict, hairpin_at);
      }
      h = memo->hit[at];
    } else {
      h = resume_hit(s, i, count, u, strict, hairpin_at);
    }
    if (h.stem == 0) continue;
    if (hits.size() >= kMaxResumeHits) {
      messages += kTooManyResume;
      return;
    }
    hits.push_back(h);
  }
}

double var_hairpin_score(const Strand& s, std::int64_t first, std::int64_t vlen) {
  if (vlen < 5) return -12.0;
  const std::int64_t t = first + vlen;
  auto seed_score = [](int a, int b) {
    if (a > 3 || b > 3) return 0;
    if (a + b == 3) return 4;
    if ((a == G && b == T) || (a == T && b == G)) return 2;
    if ((a == G && b == A) || (a == A && b == G)) return 1;
    return 0;
  };
  auto extend_score = [&seed_score](int a, int b) {
    if (a == 4 || b == 4) return (a <= 4 && b <= 4) ? 4 : 0;
    return seed_score(a, b);
  };
  int best = -1, best_pairs = 0;
  for (std::int64_t j = t - 4; j >= first + 3; --j) {
    for (std::int64_t i = j - 7; i >= first; --i) {
      int total =
          seed_score(s.at(i), s.at(j + 2)) + seed_score(s.at(i + 1), s.at(j + 1)) + seed_score(s.at(i + 2), s.at(j));
      if (total <= 8) continue;
      int pairs = 3;
      std::int64_t loop = j - i - 3;
      std::int64_t a = i + 3, b = j - 1;
      while (loop >= 6 && a < s.n && b >= 0) {
        int sc = extend_score(s.at(a), s.at(b));
        if (sc < 1) break;
        total += sc;
        ++pairs;
        ++a;
        --b;
        loop -= 2;
      }
      if (total > best) {
        best = total;
        best_pairs = pairs;
      }
    }
  }
  if (best < 0) return -12.0;
  return 3.0 * (best_pairs - 4);
}

void scan_darm_hits(const Strand& s, std::int64_t a, double lev, bool gflag, const SearchSwitches& sw,
                    std::vector<DArmHit>& hits) {
  hits.clear();
  // Base codes are 0..5 (s.at gives 5 off the strand), so the pair tables are read directly.
  auto pair_score = [](int x, int y) { return kStemPair[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]; };
  static constexpr int kGs[8] = {1, 2, 2, 2, 2, 2, 2, 2};
  static constexpr int kGe[8] = {2, 3, 4, 4, 5, 6, 6, 6};
  auto add = [&hits](const DArmHit& h) {
    if (hits.size() < kMaxDarmHits) hits.push_back(h);
  };
  for (std::int64_t x = a + 8; x <= a + 7 + sw.spacer1_max && hits.size() < kMaxDarmHits; ++x) {
    double c = (s.at(x - 2) == T ? 6.0 : 0) + ((s.at(x - 1) == A || s.at(x - 1) == G) ? 3.0 : 0) +
               (s.at(x) == G   ? 6.0
                : s.at(x) == C ? 1.5
                               : 0) +
               kTertiary[static_cast<std::size_t>(s.at(x - 2))][static_cast<std::size_t>(s.at(x + 4))];
    for (int stem = 3; stem <= 4; ++stem) {
      std::int64_t l0 = x + stem;
      int gcount[7] = {0, 0, 0, 0, 0, 0, 0};
      for (int k = 1; k <= 6; ++k) {
        gcount[k] = (s.at(l0 + k) == G) + (k > 1 && s.at(l0 + k - 1) == G ? 1 : 0);
      }
      for (int loop = 3; loop <= 11; ++loop) {
        std::int64_t end = x + 2 * stem + loop;
        int last = s.at(l0 + loop - 1);
        double e = lev + c + ((last == A || last == G) ? 6.0 : 0);
        if (loop == 3) {
          e += 6.0;
        } else {
          int bits = 0;
          for (int k = kGs[loop - 4]; k <= kGe[loop - 4]; ++k) bits |= gcount[k];
          e += bits == 0 ? 0 : bits == 1 ? 6.0 : 12.0;
        }
        for (int k = 0; k < stem; ++k) e += pair_score(s.at(x + k), s.at(end - 1 - k));
        if (e >= sw.darm_threshold) add({x, end, e, stem, loop});
      }
    }
    for (int stem = 6; stem <= 7; ++stem) {
      std::int64_t span = stem == 6 ? 15 : 17;
      bool all = true;
      for (int k = 0; k < stem && all; ++k) all = pairs(s.at(x + k), s.at(x + span - k));
      if (!all) continue;
      std::int64_t b = stem == 6 ? x + 7 : x + 8;
      int third = s.at(b + 2);
      double e = lev + c + (s.at(b) == G ? 6.0 : 0) + (s.at(b + 1) == G ? 6.0 : 0) +
                 ((third == A || third == G || third == T) ? 6.0 : 0);
      for (int k = 0; k < stem; ++k) e += pair_score(s.at(x + k), s.at(x + span - k));
      if (e >= sw.darm_threshold) add({x, x + span + 1, e, stem, 4});
    }
  }
  for (DArmHit& h : hits) {
    if (h.pos - a < 9) h.energy -= 3.0;
    if (gflag && h.loop > 4) {
      std::int64_t l0 = h.pos + h.stem;
      bool tt = false, gg = false;
      for (int j = 2; j + 1 <= h.loop - 2; ++j) {
        int b1 = s.at(l0 + j), b2 = s.at(l0 + j + 1);
        if (b1 == T && b2 == T) tt = true;
        if (b1 == G && b2 == G) gg = true;
      }
      if (tt) h.energy += 10.0;
      if (gg) h.energy -= 12.0;
    }
  }
}

}  // namespace orvan::trnaseek
