// The four stem scans of one position of the mitochondrial search: anticodon stems, T-arms,
// D-arms and acceptor stems.
#include <algorithm>

#include "detect/mt.hpp"
#include "pipeline/switches.hpp"

namespace orvan::trnaseek::mt {

namespace {

constexpr const char* kTooManyTstem = "Too many mt-tstem hits\n";
constexpr const char* kTooManyDstem = "Too many mt-dstem hits\n";

// Codes 4 and 5 fail this test, so in the scores below an ambiguous 5' base scores 0, while a code
// 4 on the 3' side scores as a full match.
bool is_acgt(int b) { return b >= 0 && b <= 3; }

// Anticodon pairing score: 2 Watson-Crick (or a 3' code 4), 1 G-T.
int cstem_score(int b, int x) {
  if (!is_acgt(b) || x == 5) return 0;
  // With codes 0 to 3 on both sides, the sum is 3 just for A-T (0 + 3) and C-G (1 + 2). G-T adds
  // up to 5 and needs its own test.
  if (x == 4 || b + x == 3) return 2;
  if ((b == G && x == T) || (b == T && x == G)) return 1;
  return 0;
}

// D-stem pairing score: 2 Watson-Crick and G-T (or a 3' code 4), 1 A-G, G-A and T-T.
int dstem_score(int b, int x) {
  if (!is_acgt(b) || x == 5) return 0;
  if (x == 4 || b + x == 3 || (b == G && x == T) || (b == T && x == G)) return 2;
  if ((b == A && x == G) || (b == G && x == A) || (b == T && x == T)) return 1;
  return 0;
}

// Acceptor pairing score: 2 Watson-Crick (or a 3' code 4), 1 G-T, T-G, A-G, G-A and T-T.
int astem_score(int b, int x) {
  if (!is_acgt(b) || x == 5) return 0;
  if (x == 4 || b + x == 3) return 2;
  if ((b == G && x == T) || (b == T && x == G) || (b == A && x == G) || (b == G && x == A) || (b == T && x == T))
    return 1;
  return 0;
}

// T-stem pair flag: a 5' base A, C, G or T with a G-T or Watson-Crick partner, or a 3' code 4.
int tstem_flag(int b, int x) {
  if (!is_acgt(b) || x == 5) return 0;
  return (x == 4 || pair_wcgt[b][x]) ? 1 : 0;
}

bool is_t4(int b) { return b == T || b == 4; }

// The direct-repeat test that keeps loop-6 and loop-8 anticodon forms out of tandem repeats.
bool has_repeat(const Strand& s, std::int64_t sc) {
  // Tries 20 start places and unit lengths d of 5 to 10, looking for a unit followed at once by
  // its copy. The first five bases must match exactly; the other d - 5 may differ in one place.
  // With d = 8, three more bases are compared and a second mismatch rejects that length.
  const std::int64_t L = s.n;
  for (std::int64_t a = sc; a <= sc + 19; ++a) {
    for (int d = 5; d <= 10; ++d) {
      // Places outside the buffer all read as 5 and would match one another, so the five compared
      // bases must lie inside it.
      if (a + d + 4 >= L) continue;
      bool same = true;
      for (int j = 0; j < 5 && same; ++j) same = s.at(a + j) == s.at(a + d + j);
      if (!same) continue;
      // A five-base unit is already matched in full here, and at the buffer's end no further base
      // can contradict the repeat.
      if (d == 5 || a + d + 5 >= L) return true;
      int mismatches = 0;
      bool repeat = true;
      for (int k = 0; k <= d - 6; ++k) {
        if (a + d + 5 + k >= L) break;
        if (s.at(a + 5 + k) != s.at(a + d + 5 + k) && ++mismatches >= 2) {
          repeat = false;
          break;
        }
      }
      if (repeat) return true;
    }
  }
  return false;
}

// These four tables are indexed by base code 0..5, so a place outside the buffer still picks a
// valid entry.
constexpr double kLoopFirst[6] = {-0.8, 0.8, -0.8, 0.8, 0.8, -0.8};
constexpr double kLoopSecond[6] = {-0.8, 0.0, -0.8, 2.6, 2.6, -0.8};
constexpr double kLoopNextToLast[6] = {0.8, -2.0, 0.8, -0.8, 0.8, -0.8};
constexpr double kLoopLast[6] = {0.8, 0.0, 0.0, 0.0, 0.8, 0.0};

void cstem_energy(const Strand& s, CstemHit& h) {
  // p and q are the outermost pair, l the first loop base, t the first 3' stem base and e the base
  // after the arm. With pos 100, stem 5 and loop 7: l = 105, t = 112, e = 117, q = 116.
  const std::int64_t p = h.pos, l = p + h.stem, t = l + h.cloop, e = t + h.stem, q = e - 1;
  const int n = h.stem;
  double g = kLoopFirst[s.at(l)] + kLoopSecond[s.at(l + 1)] + kLoopNextToLast[s.at(t - 2)] + kLoopLast[s.at(t - 1)];
  // T as second loop base gets 2.6 from the table, but C gets 0.0 there. C earns the same 2.6 only
  // after a first base C, or after a first base T when the loop ends in A.
  if (s.at(l + 1) == C && (s.at(l) == C || (s.at(l) == T && s.at(t - 1) == A))) g += 2.6;
  if (h.cloop != 7) g -= 4.0;
  std::uint32_t bt = 0;
  double es = stem_walk(s, p, q, n, bt);
  // Closes the outer end. The mismatch table holds G-A but not A-G, so index order matters: both
  // ends are read outward from the stem, which puts the 3' side first here. If the outermost pair
  // does not pair, the closing term moves one pair inward and that pair serves as the flanking
  // mismatch.
  if (pair_wcgt[s.at(p)][s.at(q)]) {
    es += mis_ga_tt[s.at(e)][s.at(p - 1)] ? 0.01 : closing_bonus(s.at(q), s.at(p));
  } else {
    es += mis_ga_tt[s.at(q)][s.at(p)] ? 0.01 : closing_bonus(s.at(q - 1), s.at(p + 1));
  }
  // Closes the loop end in the same way, moving one pair outward when the innermost pair does not
  // pair.
  std::int64_t i = p + n - 1, j = t;
  if (!pair_wcgt[s.at(i)][s.at(j)] && i > 0) {
    --i;
    ++j;
  }
  es += mis_ga_tt[s.at(i + 1)][s.at(j - 1)] ? 0.01 : closing_bonus(s.at(i), s.at(j));
  if (field(bt, 0) == 0 && field(bt, 1) < static_cast<unsigned>(n)) g -= 0.8;
  h.stem_energy = es;
  h.bondtype = bt;
  h.energy = es + g + (n == 6 ? 1.0 : 0.0);
}

// T-loop motif terms at the stem's last 5' base i and the three bases after it.
constexpr double kTstemEndG[6] = {0, 0, 0.01, 0, 0.01, 0};
constexpr double kTloopT[6] = {0, 0, 0, 0.01, 0.01, 0};
constexpr double kTloopC[6] = {0, 0.01, 0, 0, 0.01, 0};

double tloop_penalty(int t) {
  // The penalty is lowest at 7 bases (0.0) and rises on both sides, with a jump from 0.5 at 12 to
  // 1.6 at 13. The loops that scan_tstems scores have 2 to 17 bases.
  static constexpr double kHead[21] = {10.0, 2.0, 1.0, 0.4, 0.3, 0.2, 0.1, 0.0, 0.1, 0.2, 0.3,
                                       0.4,  0.5, 1.6, 1.7, 1.8, 1.9, 2.0, 2.1, 2.2, 2.3};
  t = std::clamp(t, 0, 40);
  if (t <= 20) return kHead[t];
  if (t == 40) return 0.0;
  return 3.9 + 0.1 * (t - 21);
}

double tmotif(const Strand& s, std::int64_t i) {
  // Rewards G at the stem's end followed by T, T, C. The sum is at most 0.04, so it separates hits
  // of nearly equal energy and hardly outweighs a stem term.
  return kTstemEndG[s.at(i)] + kTloopT[s.at(i + 1)] + kTloopT[s.at(i + 2)] + kTloopC[s.at(i + 3)];
}

}  // namespace

void scan_cstems(MtSearchContext& cx, std::int64_t sc) {
  const Strand& s = cx.s;
  // Clearing the count first means that an early return leaves no hits; chit itself is not
  // cleared, so readers must go by nch. astem_min_score keeps its earlier value on that return.
  cx.nch = 0;
  if (sc == 0 || sc + 19 >= s.n) return;
  // Scores five pairs with the 3' strand shifted by f, out of 10. The loop between the strands has
  // 8 - f bases, so f0 stands for loop 8, v for loop 7 and f2 for loop 6.
  auto field_score = [&s, sc](int f) {
    int v = 0;
    for (int j = 0; j < 5; ++j) v += cstem_score(s.at(sc + j), s.at(sc + 17 - f - j));
    return v;
  };
  const int f0 = field_score(0), v = field_score(1), f2 = field_score(2);
  const int b5 = s.at(sc + 5), b6 = s.at(sc + 6), b9 = s.at(sc + 9), b10 = s.at(sc + 10), b11 = s.at(sc + 11),
            b12 = s.at(sc + 12);
  std::size_t n = 0;
  auto add = [&cx, &n](std::int64_t pos, int stem, int cloop, int anticodon) {
    // At most three loop lengths with two stem lengths each are added, which is exactly the
    // capacity of 6. Another form needs a larger kChitCapacity.
    CstemHit& h = cx.chit[n++];
    h = CstemHit{};
    h.pos = pos;
    h.loop_start = pos + stem;
    h.stem = stem;
    h.cloop = cloop;
    h.arm = 2 * stem + cloop;
    h.end = pos + h.arm;
    h.anticodon = anticodon;
  };
  // m becomes the pairing score, out of 14, that scan_astems asks of an acceptor stem it has to
  // score. A convincing anticodon arm lowers it, down to 8.
  int m = 12;
  bool accept = false;
  if (pyr_like(b6)) {
    if (!pur_like(b10) && !pyr_like(b5)) {
      m = 12;
    } else if (v >= 7) {
      accept = true;
      m = 8;
    } else if (v >= 4 && v <= 6) {
      static constexpr int w6[6] = {0, 0, 0, 16, 16, 0}, w5[6] = {0, 8, 0, 4, 8, 0}, w10[6] = {8, 0, 4, 0, 8, 0},
                           w11[6] = {8, 0, 0, 0, 8, 0};
      // The weaker the stem, the more the loop must show. Loop bases C, T at sc + 5 and sc + 6
      // with A, A at sc + 10 and sc + 11 give 8 + 16 + 8 + 8 = 40, the highest possible sum and
      // the one a stem score of 4 needs. T instead of the first C gives 36, enough from a stem
      // score of 5.
      int score = w6[b6] + w5[b5] + w10[b10] + w11[b11];
      if (b6 == C && (b5 == C || (b5 == T && b11 == A))) score += 16;
      if (v == 4) {
        accept = score >= 40;
        m = 11;
      } else if (v == 5) {
        accept = score >= 28;
        m = 11;
      } else {
        accept = score >= 20;
        m = accept ? 9 : 11;
      }
    } else if (v == 2 || v == 3) {
      accept = b10 == A && b6 == T && b5 == C;
      m = accept ? 11 : 12;
    } else {
      m = 12;
    }
  } else {
    accept = pyr_like(b5) && pur_like(b10) && v >= 6;
    m = 12;
  }
  if (accept) {
    // The three bases are read as base-4 digits: G, A, A gives 16·2 + 0 + 0 = 32. Codes 4 and 5
    // can push the value past 63.
    const int anticodon = 16 * s.at(sc + 7) + 4 * s.at(sc + 8) + s.at(sc + 9);
    add(sc, 5, 7, anticodon);
    // The six-pair form adds a pair outside the same loop, so the anticodon stays the same and
    // both forms are kept as separate hits.
    if (pair_wcgt[s.at(sc - 1)][s.at(sc + 17)]) add(sc - 1, 6, 7, anticodon);
  }
  if (!cx.sw->cloop7) {
    // The repeat test is the costly part, so it runs at most once for a position and only after a
    // form has passed the cheaper tests. A repeat found for loop 6 rules out loop 8 too.
    bool repeat_checked = false, repeat = false;
    auto repeat_found = [&]() {
      if (!repeat_checked) {
        repeat = has_repeat(s, sc);
        repeat_checked = true;
      }
      return repeat;
    };
    bool stop = false;
    if (f2 >= 8 && !(pur_like(b6) && pur_like(b5)) && !(pyr_like(b9) && pyr_like(b10))) {
      if (repeat_found()) {
        stop = true;
      } else {
        add(sc, 5, 6, 0);
        // Taking the minimum keeps a lower limit already set by the seven-base loop, such as 8.
        m = std::min(m, 10);
        if (pair_wcgt[s.at(sc - 1)][s.at(sc + 16)]) add(sc - 1, 6, 6, 0);
      }
    }
    auto ct4 = [](int b) { return b == C || b == T || b == 4; };
    if (!stop && f0 >= 8 && (ct4(b5) || ct4(b6)) && !(pyr_like(b11) && pyr_like(b12))) {
      if (!repeat_found()) {
        add(sc, 5, 8, 0);
        m = std::min(m, 10);
        if (pair_wcgt[s.at(sc - 1)][s.at(sc + 18)]) add(sc - 1, 6, 8, 0);
      }
    }
  }
  for (std::size_t k = 0; k < n; ++k) cstem_energy(s, cx.chit[k]);
  cx.nch = n;
  cx.astem_min_score = m;
}

void scan_tstems(MtSearchContext& cx, std::int64_t sc) {
  const Strand& s = cx.s;
  const std::int64_t L = s.n;
  cx.thit.clear();
  if (sc + 61 >= L) return;
  bool full = false;
  // ao is the first 3' base of a five-pair frame and ar its last 5' base. The arm ends at ao + 5,
  // so ends run from sc + 62 down to sc + 26, within the 63 offsets of the tendmap that
  // scan_astems fills.
  for (std::int64_t ao = sc + 57; ao >= sc + 21; --ao) {
    if (ao >= L) break;
    const std::int64_t ar_last = std::min(sc + 46, ao + 3);
    if (!(ao + 5 < L && sc + 20 < L && ar_last < L)) continue;
    for (std::int64_t ar = sc + 20; ar <= ar_last; ++ar) {
      int v = 0;
      for (int j = 0; j < 5; ++j) {
        // ar may reach ao + 3, where the strands of the frame overlap. A 5' base that already lies
        // in the 3' strand is not counted as a pair.
        if (ar - j < ao) v += tstem_flag(s.at(ar - j), s.at(ao + j));
      }
      const std::int64_t tpos = ar - 4;
      const int tl = static_cast<int>(ao - ar - 1);
      // P(k) and Q(k) are the two sides of frame pair k, counted from the outer pair 0 to the
      // inner pair 4.
      auto P = [&s, tpos](int k) { return s.at(tpos + k); };
      auto Q = [&s, ao](int k) { return s.at(ao + 4 - k); };
      auto wcgt = [&](int k) { return pair_wcgt[P(k)][Q(k)]; };
      auto wc = [&](int k) { return pair_wc[P(k)][Q(k)]; };
      auto two_wc = [&]() { return wc(0) && wc(1); };
      int n = 0, t = 0;
      bool long_loop = false, short_loop = false;
      // Up to sc + 48 a partly paired frame can pass; farther 3' strands need all five pairs.
      if (ao <= sc + 48) {
        if (v <= 1) continue;
        if (v == 3) {
          // Three pairs without the second and fourth are scattered, so they need a loop of at
          // least four bases and G, T, T from the frame's last 5' base on.
          if (!wcgt(1) && !wcgt(3)) {
            bool gtt = P(4) == G && s.at(ar + 1) == T && s.at(ar + 2) == T;
            if (!(tl >= 4 && gtt)) continue;
          }
          long_loop = true;
        } else if (v == 2) {
          if (!(two_wc() && tl <= 5)) continue;
          short_loop = true;
        } else {
          long_loop = true;
        }
      } else {
        if (v != 5) continue;
        long_loop = true;
      }
      if (long_loop) {
        // Each inner pair given up adds two bases to the loop, so 2n + t stays 10 + tl for all the
        // stem choices below. With tl = 8, five pairs leave a loop of 8, four leave 10 and three
        // leave 12.
        if (tl < 7) {
          short_loop = true;
        } else if (wcgt(4)) {
          n = 5;
          t = tl;
        } else if (wcgt(3)) {
          n = 4;
          t = tl + 2;
        } else {
          n = 3;
          t = tl + 4;
        }
        if (!short_loop && t > 17) continue;
      }
      if (short_loop) {
        if (tl <= -2) {
          if (!two_wc()) continue;
          n = 2;
          t = tl + 6;
        } else if (tl <= 0) {
          if (wcgt(2)) {
            n = 3;
            t = tl + 4;
          } else if (two_wc()) {
            n = 2;
            t = tl + 6;
          } else {
            continue;
          }
        } else if (tl == 1) {
          if (wcgt(3)) {
            n = 4;
            t = 3;
          } else if (wcgt(2)) {
            n = 3;
            t = 5;
          } else if (two_wc()) {
            n = 2;
            t = 7;
          } else {
            continue;
          }
        } else if (wcgt(4)) {
          // Counts how much of G, T, T, C stands at ar - 2 to ar + 1. With the fourth pair broken
          // and two or more of them present, the stem is cut to three pairs, which puts the motif
          // at the stem's end where tmotif expects it.
          int motif = is_t4(s.at(ar - 1)) + (s.at(ar - 2) == G || s.at(ar - 2) == 4) + is_t4(s.at(ar)) +
                      (s.at(ar + 1) == C || s.at(ar + 1) == 4);
          if (v == 4 && !wcgt(3) && motif >= 2) {
            n = 3;
            t = tl + 4;
          } else if (tl == 2) {
            n = 4;
            t = 4;
          } else {
            n = 5;
            t = tl;
          }
        } else if (wcgt(3)) {
          n = 4;
          t = tl + 2;
        } else if (wcgt(2)) {
          n = 3;
          t = tl + 4;
        } else if (two_wc()) {
          n = 2;
          t = tl + 6;
        } else {
          continue;
        }
      }
      // Scoring of the chosen stem.
      double f = 0;
      int skip = 0;
      std::uint32_t bt = 0;
      // One or two outer T-T mismatches are left out of the energy walk and charged 2.5 each
      // instead; they still count in the stem length.
      if (mis_tt[P(0)][Q(0)]) {
        skip = 1;
        f = -2.5;
        if (mis_tt[P(1)][Q(1)]) {
          skip = 2;
          f = -5.0;
          bt = bond_kind(P(1), Q(1));
        }
      }
      const std::int64_t i = tpos + n - 1, j = ao + 5 - n;
      double e = stem_walk(s, tpos + skip, ao + 4 - skip, n - skip, bt);
      if (t < 4) {
        e += closing_bonus_small(s.at(i), s.at(j));
      } else {
        e += mis_ga_tt[s.at(i + 1)][s.at(j - 1)] ? 0.01 : closing_bonus(s.at(i), s.at(j));
      }
      // Each pair short of five costs 1.5. The threshold applies before the loop penalty and motif
      // terms, so a stored energy can lie below tarm_threshold.
      const double d = f + (5 - n) * -1.5 + e;
      if (d < cx.tarm_threshold || i + 3 >= L) continue;
      if (full) {
        *cx.messages += kTooManyTstem;
        break;
      }
      const std::int64_t end = tpos + 2 * n + t;
      auto append = [&](int stem, int loop, double energy, double stem_energy, std::uint32_t bondtype) {
        if (cx.thit.size() >= kThitCapacity) return false;
        cx.thit.push_back(TstemHit{tpos, end, energy, stem_energy, stem, loop, bondtype});
        // The hit that fills the list is kept. The break leaves only the loop over ar, so a later
        // 3' strand with a passing stem writes the message again and stops there.
        if (cx.thit.size() >= kThitCapacity) {
          full = true;
          *cx.messages += kTooManyTstem;
          return false;
        }
        return true;
      };
      if (!append(n, t, d - tloop_penalty(t) + tmotif(s, i), e, bt)) break;
      // Variants: an opened terminal G-T pair, and a stem extended into a long loop.
      if (n >= 3 && t <= 9 && pair_gt[s.at(i)][s.at(j)]) {
        double e1 = d - 1.5 + 1.2 - tloop_penalty(t + 2) + kTstemEndG[s.at(i - 2)] + kTloopT[s.at(i - 1)] +
                    kTloopT[s.at(i)] + kTloopC[s.at(i + 1)];
        // Opening the innermost G-T pair costs 1.5 for the shorter stem and gives back 1.2 of stem
        // energy. The loop grows by two, so the arm's end does not move.
        if (!append(n - 1, t + 2, e1, e + 1.2, bt >= 0x100 ? bt - 0x100 : 0)) break;
        if (n >= 4 && t <= 7 && pair_gt[s.at(i - 1)][s.at(j + 1)]) {
          double e2 = d - 3.0 + 2.4 - tloop_penalty(t + 4) + kTstemEndG[s.at(i - 4)] + kTloopT[s.at(i - 3)] +
                      kTloopT[s.at(i - 2)] + kTloopC[s.at(i - 1)];
          if (!append(n - 2, t + 4, e2, e + 2.4, bt >= 0x200 ? bt - 0x200 : 0)) break;
        }
      }
      // x and y are the first bases inside the loop. k = 1 adds that pair, while k = 2 adds two
      // places, of which the second must be Watson-Crick. Five pairs round 11 bases can so become
      // seven round 7, and the loop penalty falls from 0.4 to 0.
      const int x = s.at(tpos + n), y = s.at(ao + 4 - n);
      int k = 0;
      if (n == 5 && t >= 9) {
        if (pair_wc[x][y] && t <= 14) {
          k = 1;
        } else if (!pair_wc[x][y] && t >= 11 && t <= 16 && pair_wc[s.at(tpos + 6)][s.at(ao - 2)]) {
          k = 2;
        }
      } else if (n <= 4 && t >= 11 && t <= 16 && pair_wc[s.at(tpos + n + 1)][s.at(ao + 3 - n)]) {
        k = 2;
      }
      if (k > 0) {
        std::uint32_t bt2 = bt;
        for (int a = 0; a < k; ++a) bt2 += bond_kind(s.at(tpos + n + a), s.at(ao + 4 - n - a));
        const int n2 = n + k, t2 = t - 2 * k;
        if (!append(n2, t2, d - tloop_penalty(t2) + tmotif(s, tpos + n2 - 1), e, bt2)) break;
        if (t2 > 8 && pair_wc[s.at(tpos + n + k)][s.at(ao + 4 - n - k)] && n2 + 1 <= 7) {
          if (!append(n2 + 1, t2 - 2, d - tloop_penalty(t2 - 2) + tmotif(s, tpos + n2), e, bt2)) break;
        }
      }
    }
  }
}

void scan_dstems(MtSearchContext& cx, std::int64_t sc) {
  const Strand& s = cx.s;
  cx.dhit.clear();
  if (sc <= 7) return;
  bool full = false;
  // The 3' strand covers al to al + 3, which leaves 0 to 3 bases between the D-arm and sc.
  for (std::int64_t al = sc - 4; al >= sc - 7; --al) {
    // From al = 19 on, the outermost 5' base al - 19 is still inside the buffer.
    if (al <= 18) continue;
    for (std::int64_t aL = al - 16; aL <= al; ++aL) {
      const std::int64_t pos = aL - 3;
      const int dloop = static_cast<int>(al - aL - 1);
      int v = 0;
      for (int k = 0; k < 4; ++k) {
        if (aL - k < al - 1) v += dstem_score(s.at(aL - k), s.at(al + k));
      }
      const int bm2 = s.at(pos - 2), bm1 = s.at(pos - 1);
      // The flanking bases can make up for two points of pairing: a score of 4 passes with T at
      // pos - 2 and a purine at pos - 1.
      if (v < 6 && v + is_t4(bm2) + (bm1 == A || bm1 == G || bm1 == 4) < 6) continue;
      int n = 0, loop = 0;
      double f = 0;
      if (dloop > 2 && pair_wcgt[s.at(aL)][s.at(al)]) {
        n = 4;
        loop = dloop;
      } else if (dloop >= 1 && (pair_wcgt_ag_gg_tt[s.at(aL - 1)][s.at(al + 1)] || pair_wcgt_ag[s.at(aL)][s.at(al)])) {
        n = 3;
        loop = dloop + 2;
        f = -3.0;
      } else if (pair_wc[s.at(aL - 2)][s.at(al + 2)] && pair_gc[s.at(aL - 3)][s.at(al + 3)]) {
        n = 2;
        loop = dloop + 4;
        f = dloop >= 2 ? -6.0 : -3.0;
      } else {
        continue;
      }
      const int s2x = s.at(aL - 2), s2y = s.at(al + 2);
      // The second pair is charged by quality, apart from its bond energy, and a G-T pair costs
      // more here (1.5) than A-G or T-T (1.0).
      double kpen = pair_wc[s2x][s2y] ? 0.0 : mis_ag_tt[s2x][s2y] ? -1.0 : pair_wcgt[s2x][s2y] ? -1.5 : -2.0;
      // Stem energy of the form's pairs, outer pair first.
      const int x = s.at(pos), y = s.at(al + 3);
      double a = bond_energy(x, y) + mismatch_stack(mis_ag_tt[x][y], s.at(pos + 1), s.at(al + 2));
      std::uint32_t bt = bond_kind(x, y);
      if (pair_wcgt[x][y]) {
        a += (pos > 0 && mis_ga_tt[s.at(al + 4)][s.at(pos - 1)]) ? 0.01 : closing_bonus(y, x);
      } else {
        a += mis_ga_tt[y][x] ? 0.01 : closing_bonus(s.at(al + 2), s.at(pos + 1));
      }
      {
        int cls = mis_ag_tt[s2x][s2y];
        a += bond_energy(s2x, s2y) + mismatch_stack(cls, x, y) + mismatch_stack(cls, s.at(pos + 2), s.at(al + 1));
        bt += bond_kind(s2x, s2y);
      }
      for (int k = 2; k < n; ++k) {
        int px = s.at(pos + k - 1), py = s.at(al + 4 - k);
        int cx_ = s.at(pos + k), cy = s.at(al + 3 - k);
        // A pair that is not Watson-Crick is judged with its neighbours: facing G-T pairs in a row
        // lose 0.5, T-T after T-T regains 2.0, and a further unpaired place within the stem loses
        // 1.0.
        if (!pair_wc[cx_][cy]) {
          int xn = s.at(pos + k + 1), yn = s.at(al + 2 - k);
          if (!pair_wc[px][py]) {
            if (cx_ == G && cy == T && px == T && py == G) a -= 0.5;
            if (cx_ == T && cy == G && px == G && py == T) a -= 0.5;
            if (cx_ == T && cy == T && px == T && py == T) a += 2.0;
            if (k < n - 1 && !pair_wcgt[xn][yn]) a -= 1.0;
          }
          int cls = mis_ag_tt[cx_][cy];
          a += mismatch_stack(cls, px, py) + mismatch_stack(cls, xn, yn);
        }
        a += bond_energy(cx_, cy);
        bt += bond_kind(cx_, cy);
      }
      std::int64_t i = pos + n - 1, j = al + 4 - n;
      if (!pair_wcgt[s.at(i)][s.at(j)]) {
        --i;
        ++j;
      }
      if (loop > 3) {
        a += mis_ga_tt[s.at(i + 1)][s.at(j - 1)] ? 0.01 : closing_bonus(s.at(i), s.at(j));
      } else {
        a += closing_bonus_small(s.at(i), s.at(j));
      }
      const double tb = is_t4(bm2) ? 1.0 : 0.0, ab = (bm1 == A || bm1 == 4) ? 1.0 : 0.0;
      const double energy = tb + ab + f + kpen + a;
      // No energy threshold applies in this scan, so the list's capacity is the sole limit on
      // forms that pass the pairing tests.
      if (full || cx.dhit.size() >= kDhitCapacity) {
        *cx.messages += kTooManyDstem;
        break;
      }
      auto append = [&](const DstemHit& h) {
        if (cx.dhit.size() >= kDhitCapacity) return false;
        cx.dhit.push_back(h);
        if (cx.dhit.size() >= kDhitCapacity) {
          full = true;
          *cx.messages += kTooManyDstem;
          return false;
        }
        return true;
      };
      if (!append(DstemHit{pos, energy, a, n, loop, bt})) break;
      if (n == 4 && loop >= 6 && bt < 0x1000) {
        const int nx = s.at(pos - 1), ny = s.at(al + 4);
        if (pair_wcgt[nx][ny]) {
          // A fifth pair is added on the outside. If it is Watson-Crick and the buffer reaches far
          // enough, the flank bonuses are taken again one base further out; otherwise those of the
          // four-pair stem stay.
          const double add = bond_energy(nx, ny) + 0.5;
          double e5 = energy + add;
          if (pair_wc[nx][ny] && pos - 1 >= 2) {
            e5 += (is_t4(s.at(pos - 3)) ? 1.0 : 0.0) + ((s.at(pos - 2) == A || s.at(pos - 2) == 4) ? 1.0 : 0.0) -
                  (is_t4(s.at(pos - 2)) ? 1.0 : 0.0) - ((s.at(pos - 1) == A || s.at(pos - 1) == 4) ? 1.0 : 0.0);
          }
          if (!append(DstemHit{pos - 1, e5, a + add, 5, loop, bt + bond_kind(nx, ny)})) break;
        }
      } else if (n < 4 && loop <= 3) {
        if (!pair_wcgt[s.at(pos + n - 1)][s.at(al + 4 - n)]) {
          // An unpaired innermost place is opened, so three pairs round 3 bases become two round
          // 5. The extra 0.001 ranks the opened form just above the closed one.
          if (!append(DstemHit{pos, energy + 0.001, a, n - 1, loop + 2, bt})) break;
        }
      } else if (n < 4 && loop >= 6) {
        if (mis_ag_tt[s.at(aL)][s.at(al)]) {
          if (!append(DstemHit{pos, energy, a, 4, loop - 2, bt})) break;
        }
      }
    }
  }
}

void scan_astems(MtSearchContext& cx, std::int64_t sc) {
  const Strand& s = cx.s;
  const std::int64_t L = s.n;
  cx.ahit.clear();
  const std::int64_t ea = std::max<std::int64_t>(sc - 17, 0);
  std::int64_t ff = ea;
  if (!cx.dhit.empty()) {
    std::int64_t dmin = cx.dhit[0].pos;
    for (const DstemHit& d : cx.dhit) dmin = std::min(dmin, d.pos);
    // The widest spacer to a D-arm is three bases, so the leftmost 5' strand worth trying ends
    // four places before the leftmost D-arm.
    ff = std::min(ea, std::max<std::int64_t>(dmin - 4, 0));
  }
  std::int64_t aw_start = sc + 35;
  for (const TstemHit& t : cx.thit) aw_start = std::max(aw_start, t.end);
  // Checks the farthest strands once for the whole scan. If the seven 3' bases at aw_start do not
  // fit, the position gets no acceptor hits at all, not even nearer ones.
  if (!(std::max<std::int64_t>(ff - 6, 0) < L && aw_start + 6 < L && sc >= 4 && sc + 17 < L)) return;

  cx.dposmap.fill(0);
  for (const DstemHit& d : cx.dhit) {
    if (d.pos > sc) continue;
    const std::int64_t k = sc - d.pos;
    // The index is sc - rv - 1, with rv the last 5' acceptor base. For sc = 100 and a D-arm at 80,
    // index 22 means rv = 77, a spacer of two bases, marked 2. Spacers of one and three are marked
    // 1 and never overwrite a 2.
    if (k + 2 <= 31) cx.dposmap[static_cast<std::size_t>(k + 2)] = 2;
    for (std::int64_t e : {k + 1, k + 3}) {
      if (e <= 31 && cx.dposmap[static_cast<std::size_t>(e)] < 1) cx.dposmap[static_cast<std::size_t>(e)] = 1;
    }
  }
  cx.tendmap.fill(0);
  for (const TstemHit& t : cx.thit) {
    if (t.end < sc || t.end > sc + 62) continue;
    std::uint32_t& e = cx.tendmap[static_cast<std::size_t>(t.end - sc)];
    // Keeps the smallest bond type among the T-arms with this end, so one good arm is enough to
    // make the end count as clean below.
    if (e == 0 || e > t.bondtype) e = t.bondtype;
  }

  for (std::int64_t aw = aw_start; aw >= sc + 17; --aw) {
    if (aw >= L) continue;
    const std::uint32_t tend = aw - sc <= 62 ? cx.tendmap[static_cast<std::size_t>(aw - sc)] : 0;
    const bool tarm_ends = tend != 0, clean = tarm_ends && tend < 0x2000;
    // Beyond sc + 35 an acceptor strand is tried only where a T-arm ends.
    if (!tarm_ends && aw > sc + 35) continue;
    for (std::int64_t rv = ff; rv <= sc - 4; ++rv) {
      const std::int64_t mi = sc - rv - 1;
      const int m = mi <= 31 ? cx.dposmap[static_cast<std::size_t>(mi)] : 0;
      bool accept;
      // A fitting D-arm and a clean T-arm together admit the stem without scoring it. With weaker
      // support the seven pairs must reach astem_min_score, and without a T-arm the D-arm spacer
      // must be two bases.
      if (m != 0 && clean) {
        accept = true;
      } else if (m != 0) {
        if (!tarm_ends && m == 1) {
          accept = false;
        } else {
          int v = 0;
          for (int k = 0; k < 7; ++k) v += astem_score(s.at(rv - k), s.at(aw + k));
          accept = v >= cx.astem_min_score;
        }
      } else {
        accept = false;
        if (tarm_ends && rv >= sc - 18) {
          int v = 0;
          for (int k = 0; k < 7; ++k) v += astem_score(s.at(rv - k), s.at(aw + k));
          accept = v >= cx.astem_min_score;
        }
      }
      // Starting at rv = 6 keeps the outermost 5' base, rv - 6, inside the buffer.
      if (!accept || rv < 6) continue;
      // A full list ends the scan without a message. Since aw runs downward, the nearest 3'
      // strands are the ones lost.
      if (cx.ahit.size() >= kAhitTaken) return;
      int n;
      std::int64_t pos1;
      double x = 0;
      const int ox = s.at(rv - 6), oy = s.at(aw + 6);
      // Trims the stem from the outside to 7, 6 or 5 pairs. The bond energies of trimmed pairs
      // stay in x, so a shorter stem still answers for them; five pairs are taken without a
      // further test.
      if (pair_wcgt[ox][oy]) {
        n = 7;
        pos1 = rv - 6;
      } else if (mis_ag_gg_tt[ox][oy]) {
        n = 7;
        pos1 = rv - 6;
        x = bond_energy(ox, oy);
      } else {
        x = bond_energy(ox, oy);
        const int nx = s.at(rv - 5), ny = s.at(aw + 5);
        if (pair_wcgt[nx][ny]) {
          n = 6;
          pos1 = rv - 5;
        } else {
          x += bond_energy(nx, ny);
          if (mis_ag_gg_tt[nx][ny]) {
            n = 6;
            pos1 = rv - 5;
          } else {
            n = 5;
            pos1 = rv - 4;
          }
        }
      }
      std::uint32_t bt = 0;
      double e = x + stem_walk(s, pos1, aw + n - 1, n, bt);
      std::int64_t i = pos1 + n - 1, j = aw;
      // Steps outward over at most four places to the first real pair at the inner end. Only a G-A
      // or T-T mismatch beside it adds anything; no closing bonus is given here.
      for (int step = 0; step < 4; ++step) {
        if (pair_wcgt[s.at(i)][s.at(j)]) {
          if (mis_ga_tt[s.at(i + 1)][s.at(j - 1)]) e += 0.01;
          break;
        }
        --i;
        ++j;
      }
      cx.ahit.push_back(AstemHit{pos1, aw, e, n, bt});
    }
  }
}

}  // namespace orvan::trnaseek::mt
