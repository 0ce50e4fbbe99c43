// Scoring of one position of the mitochondrial search: every acceptor stem with every anticodon
// stem, as a TV-loop tRNA (two forms) or a cloverleaf, keeping the best candidate.
#include <algorithm>
#include <cmath>
#include <optional>

#include "detect/mt.hpp"
#include "pipeline/switches.hpp"

namespace orvan::trnaseek::mt {

namespace {

// Stands for "no score yet". It starts the running maximum in each D-arm loop and the threshold of
// a new search, and it lies so far down that the first real score replaces it. When an anticodon
// hit has no usable D-arm, dsel_c_best stays at this value and the bound test in cloverleaf drops
// the T-arm.
constexpr double kNone = -2e35;

// Acceptable discriminator bases (A C G T 4 5) of the mammalian class, by anticodon code.
constexpr const char* kMammalDiscrim[64] = {
    "100011", "100011", "100011", "100011", "000111", "100011", "101111", "111111", "111111", "101011", "100011",
    "111111", "100011", "111111", "010011", "001011", "100011", "100011", "100011", "101011", "001011", "100011",
    "101111", "101111", "111111", "101011", "100011", "111111", "000000", "101111", "001011", "111111", "100011",
    "100011", "100011", "101011", "010111", "100011", "101111", "111111", "111111", "101011", "100011", "111111",
    "110011", "111111", "010011", "001011", "110111", "100011", "101111", "100011", "101011", "100011", "111111",
    "000000", "111111", "101011", "101011", "111111", "100011", "111111", "101011", "111111"};

// The range test comes first because both values index the 64 by 6 table. Kind 1 then takes every
// base, kind 2 asks the table, and any other kind looks at the anticodon alone and refuses two
// codes. A code is 16 times the first base plus 4 times the second plus the third: with A C G T as
// 0 1 2 3, CTA gives 16 + 12 + 0 = 28.
bool discriminator_ok(int ds, int anticodon, int base) {
  if (anticodon < 0 || anticodon >= 64 || base < 0 || base > 5) return false;
  if (ds == 1) return true;
  if (ds == 2) return kMammalDiscrim[anticodon][base] == '1';
  constexpr int kCTA = 16 * C + 4 * T + A, kTGA = 16 * T + 4 * G + A;
  return anticodon != kCTA && anticodon != kTGA;
}

// Indicator tables of the T-loop motif (code 4 counts as a match).
int ind_g(int b) { return b == G || b == 4; }
// Returns 0 or 1 as an int so that cloverleaf can add up to four of these tests into its motif
// count.
int ind_t(int b) { return b == T || b == 4; }
int ind_c(int b) { return b == C || b == 4; }
bool is_ag4(int b) { return b == A || b == G || b == 4; }
bool is_ct4(int b) { return b == C || b == T || b == 4; }

// Penalties looked up by base code for the first base of the anticodon loop (kP32) and the last
// but one (kP37). A C costs nothing in the first and an A nothing in the second; code 4 is free in
// both. Six entries are needed because base codes run up to 5.
constexpr double kP32[6] = {-0.7, 0, -0.7, -0.7, 0, -0.7};
constexpr double kP37[6] = {0, -0.7, -0.7, -0.7, 0, -0.7};

// Bond energy of an eighth acceptor pair.
double eighth_pair_energy(int x, int y) {
  // The table is symmetric, so the order of the two bases does not matter. A-T gives 1.25, C-G 1.5
  // and G-T 0.9, and mismatches of plain bases give 0. The largest entry is 1.5.
  static constexpr double kTable[5][5] = {{0, 0, 0, 1.25, 1.25},
                                          {0, 0, 1.5, 0, 1.5},
                                          {0, 1.5, 0, 0.9, 1.5},
                                          {1.25, 0, 0.9, 0, 1.25},
                                          {1.25, 1.5, 1.5, 1.25, 1.5}};
  // Base code 5 has no row of its own, so the clamp makes it read the row and column of code 4.
  x = std::clamp(x, 0, 4);
  y = std::clamp(y, 0, 4);
  return kTable[x][y];
}

// Adds three packed counts of a bond type. The callers compare the sum with a small allowance and
// charge for the excess, so a sum of 7 against an allowance of 5 costs 2 in tv_form.
unsigned f234(std::uint32_t bt) { return field(bt, 2) + field(bt, 3) + field(bt, 4); }

// Values of one acceptor hit and one anticodon hit.
struct Pair {
  // The ends are half-open: aend1 and aend2 are the first bases after the two acceptor strands, so
  // aend2 is also where the discriminator base is looked for. The acceptor fields are filled once
  // per acceptor hit and the others once per anticodon hit.
  std::int64_t apos1, apos2, aend1, aend2;
  int astem;
  std::uint32_t abt;
  double ea_hit;  // the acceptor hit's own energy
  double ea;      // after the GC adjustments
  int astem8;
  int nbase_total;
  double gcv;
  const CstemHit* c;
  std::int64_t cpos, cend, lpos, lend;
  int cstem, cloop;
  std::uint32_t cbt;
  std::int64_t dloop_total, tloop;
  double ec;
  int astem8_discrim;
  unsigned aWC, aGC, cWC;
  std::uint32_t acbt;
  double dsel_c_best;  // the best energy of the D-arm hits taken with this anticodon stem
};

// Values of one D-arm hit placed against the pair.
struct Darm {
  // Borrowed from the context's D-arm list, which must not be changed while a Darm is in use.
  const DstemHit* h;
  std::int64_t dpos, dlpos, dend, d3pos;
  int dstem, dloop;
  std::uint32_t dbt;
  std::int64_t spacer1, spacer2;
};

// Turns a hit into half-open positions and the two gaps beside it. With aend1 = 107, a hit at 109
// with stem 4 and loop 6 has its loop at 113, its 3' strand at 119 and its end at 123. That makes
// spacer1 = 2, and an anticodon stem at 124 makes spacer2 = 1. A D-arm that overlaps the anticodon
// stem gets a negative spacer2, which the scoring methods must refuse themselves.
Darm darm_of(const DstemHit& h, const Pair& p) {
  Darm d;
  d.h = &h;
  d.dpos = h.pos;
  d.dstem = h.stem;
  d.dloop = h.loop;
  d.dbt = h.bondtype;
  d.dlpos = d.dpos + d.dstem;
  d.dend = d.dpos + d.dloop + 2 * d.dstem;
  d.d3pos = d.dend - d.dstem;
  d.spacer1 = d.dpos - p.aend1;
  d.spacer2 = p.cpos - d.dend;
  return d;
}

// Control runs from run to acceptor to anticodon, each level narrowing the D-arm list, and then to
// tv_form, short_d_form and cloverleaf. These three pick one D-arm by a partial score, add the
// terms of the whole structure and hand the result to store. They share cx_.thresh, which store
// raises, so an early good candidate makes later ones harder to keep and lets cloverleaf skip
// work. Higher values are better throughout, although they are called energies.
class Scorer {
 public:
  // Keeps references into the context and follows its switches pointer, so the context must
  // outlive the scorer and the pointer must be set before construction.
  explicit Scorer(MtSearchContext& cx) : cx_(cx), s_(cx.s), sw_(*cx.sw) {}

  void run() {
    cx_.thresh = kNone;
    cx_.te.pos = 0;
    for (auto& b : cx_.thit_by_end) b.clear();
    // Bucket offsets count from the position of the first anticodon hit, so the list must hold at
    // least one hit when run is called.
    sc_ = cx_.chit[0].pos;
    // Groups the T-arm hits by end position, so that an acceptor hit visits just those ending
    // where its 3' strand starts. Indexes are pushed in list order, which matters because store
    // lets a later candidate of equal score win. One hit outside the bucket range sets
    // unbucketed_, and the whole T-arm list is then scanned for every pair.
    for (std::size_t i = 0; i < cx_.thit.size(); ++i) {
      const std::int64_t off = cx_.thit[i].end - sc_;
      if (off >= 0 && off < static_cast<std::int64_t>(cx_.thit_by_end.size()))
        cx_.thit_by_end[static_cast<std::size_t>(off)].push_back(static_cast<std::uint32_t>(i));
      else
        unbucketed_ = true;
    }
    for (const AstemHit& ah : cx_.ahit) acceptor(ah);
  }

 private:
  int b(std::int64_t i) const { return s_.at(i); }
  // Compares the bases at two positions, not the positions themselves. A position outside the
  // sequence counts as unequal, so the triple tests in tv_form then fall through to their penalty.
  bool eq(std::int64_t i, std::int64_t j) const {
    return i >= 0 && j >= 0 && i < cx_.lseq && j < cx_.lseq && s_.at(i) == s_.at(j);
  }
  bool pr(const PairTable& t, std::int64_t i, std::int64_t j) const { return t[b(i)][b(j)]; }
  // Tests the k-th pair of the D-stem counted from 1 at its outer end: k = 1 compares dpos with
  // dend - 1, and k = 3 compares dpos + 2 with dend - 3.
  bool dpair(const PairTable& t, const Darm& d, int k) const { return pr(t, d.dpos + k - 1, d.dend - k); }

  void acceptor(const AstemHit& ah) {
    Pair p{};
    p.apos1 = ah.pos1;
    p.apos2 = ah.pos2;
    p.astem = ah.stem;
    p.abt = ah.bondtype;
    p.ea_hit = ah.energy;
    p.ea = ah.energy;
    p.aend1 = p.apos1 + p.astem;
    p.aend2 = p.apos2 + p.astem;
    // A seven-pair stem may be extended by one Watson-Crick pair outside it. Both outer positions
    // must lie in the sequence, and the stem length itself stays 7; just this flag records the
    // extra pair.
    p.astem8 = (p.astem == 7 && p.apos1 > 0 && p.apos2 + 7 < cx_.lseq && pr(pair_wc, p.apos1 - 1, p.apos2 + 7)) ? 1 : 0;
    p.nbase_total = static_cast<int>(p.aend2 - p.apos1 + 1);
    int igc = 0;
    // The counted span takes in aend2, the base after the 3' strand, to match the + 1 in
    // nbase_total. It is clipped to the sequence, while the divisor keeps the unclipped length.
    const std::int64_t lo = std::max<std::int64_t>(p.apos1, 0), hi = std::min<std::int64_t>(p.aend2, cx_.lseq - 1);
    // The running totals give the G and C count of the span in one subtraction. They are used just
    // when the span is not empty and ends inside the strand's n bases; otherwise the bases are
    // counted one by one.
    if (hi >= lo && hi < s_.n) {
      igc = cx_.gc_before[static_cast<std::size_t>(hi + 1)] - cx_.gc_before[static_cast<std::size_t>(lo)];
    } else {
      for (std::int64_t i = lo; i <= hi; ++i) igc += (b(i) == C || b(i) == G);
    }
    // G and C content in tenths, so 21 such bases in a span of 70 give 3.0. The limits in the rest
    // of the class are on this scale.
    p.gcv = p.aend2 < p.apos1 ? 0.0 : 10.0 * igc / p.nbase_total;
    // Very low content ends the work for this acceptor hit: 3 of 70 gives 0.43 and is dropped,
    // while 4 of 70 gives 0.57 and goes on with 0.5 taken off.
    if (p.gcv < 1) {
      if (p.gcv < 0.55) return;
      p.ea -= 0.5;
    }
    // Rich spans lose 2 per tenth above a limit that is one tenth higher for spans over 60 bases.
    // The steps below add to this: at 70 bases, 49 G or C give 7.0 and lose 2 + 6 = 8, and 50 give
    // 7.14 and lose about 2.3 + 12.
    if (p.nbase_total > 60) {
      if (p.gcv > 6) p.ea -= 2 * (p.gcv - 6);
    } else if (p.gcv > 5) {
      p.ea -= 2 * (p.gcv - 5);
    }
    if (p.gcv > 6.6) {
      p.ea -= 6;
      if (p.gcv > 7) p.ea -= 6;
    }
    // The bonus cached by eas depends on the acceptor positions alone, so it must be dropped here,
    // before the first anticodon of a new acceptor hit.
    eas_known_ = false;
    // Every kind takes D-arms one to three bases after the acceptor 5' strand only; the list
    // order is kept.
    cx_.dsel.clear();
    for (const DstemHit& h : cx_.dhit) {
      const std::int64_t spacer1 = h.pos - p.aend1;
      if (spacer1 >= 1 && spacer1 <= 3) cx_.dsel.push_back(&h);
    }
    for (std::size_t nc = 0; nc < cx_.nch; ++nc) anticodon(p, cx_.chit[nc]);
  }

  // The pair is taken by value, so what one anticodon hit writes cannot leak into the next. In
  // particular ec is built afresh from ea each time.
  void anticodon(Pair p, const CstemHit& c) {
    p.c = &c;
    p.cpos = c.pos;
    p.cend = c.end;
    p.dloop_total = p.cpos - p.aend1;
    p.tloop = p.apos2 - p.cend;
    // dloop_total counts the bases between the acceptor 5' strand and the anticodon stem, and
    // tloop those between the anticodon stem and the acceptor 3' strand. Hits overlapping the
    // acceptor give small or negative values and are dropped here too.
    if (p.dloop_total < 3 || p.dloop_total > 26 || p.tloop < 5) return;
    p.cstem = c.stem;
    p.cloop = c.cloop;
    p.cbt = c.bondtype;
    p.lpos = p.cpos + p.cstem;
    p.lend = p.lpos + p.cloop;
    p.ec = p.ea + c.energy;
    // The OR is zero in field 0 just when both stems have zero there, so one stem with a count is
    // enough to avoid the 2-point penalty.
    if (field(p.abt | p.cbt, 0) == 0) {
      p.ec -= 2;
      if (field(p.cbt, 1) >= 5) p.ec += 0.5;
    }
    p.astem8_discrim = 0;
    // The discriminator is tested just for seven-base loops; other loop lengths pass without a
    // penalty.
    if (p.cloop == 7) {
      const int ds = sw_.mt_trna_kind;
      auto ok = [&](std::int64_t at) { return at < cx_.lseq && discriminator_ok(ds, c.anticodon, b(at)); };
      bool pass = false;
      // The base right after the stem is tried first. A stem under seven pairs may have been cut
      // short, so the place after a seventh pair is tried next and, for a five-pair stem, the one
      // after a sixth. With an eighth pair the base behind that pair is the last chance, and using
      // it is recorded for the result. If no place fits, the pair loses 3 but is still scored.
      if (ok(p.aend2)) {
        pass = true;
      } else if (p.astem8 == 0 && p.astem < 7) {
        pass = ok(p.apos2 + 7) || (p.astem == 5 && ok(p.apos2 + 6));
      } else if (p.astem8 == 1 && ok(p.apos2 + 8)) {
        pass = true;
        p.astem8_discrim = 1;
      }
      if (!pass) p.ec -= 3;
    }
    // Of those, no kind takes a D-arm ending three or more bases before the anticodon stem.
    cx_.dsel_c.clear();
    p.dsel_c_best = kNone;
    for (const DstemHit* h : cx_.dsel) {
      // The difference is spacer2 as darm_of computes it, here only limited from above.
      // dsel_c_best must cover exactly the hits pushed into dsel_c, because the cut in cloverleaf
      // relies on it as an upper limit.
      if (p.cpos - (h->pos + h->loop + 2 * h->stem) <= 2) {
        cx_.dsel_c.push_back(h);
        p.dsel_c_best = std::max(p.dsel_c_best, h->energy);
      }
    }
    p.aWC = wc_count(p.abt);
    p.aGC = field(p.abt, 0);
    p.cWC = wc_count(p.cbt);
    p.acbt = p.abt + p.cbt;
    // One pair may be scored in several forms: with both gaps at 14 bases and enough G and C, all
    // three are tried while tv_loop is on. The early returns depend on the order, since
    // short_d_form needs a tloop of at least 10 and cloverleaf needs that and a dloop_total of at
    // least 10.
    if (p.tloop <= 18 && sw_.tv_loop) tv_form(p);
    if (p.tloop < 10) return;
    if (p.dloop_total <= 16 && p.gcv >= 1.2 && sw_.tv_loop) short_d_form(p);
    if (p.dloop_total < 10) return;
    if (unbucketed_) {
      for (const TstemHit& t : cx_.thit) cloverleaf(p, t);
      return;
    }
    // The offset must be measured from the same origin as in run. When it falls outside the
    // buckets, no T-arm ends at this acceptor strand, because a hit out of range would have set
    // unbucketed_.
    const std::int64_t off = p.apos2 - sc_;
    if (off < 0 || off >= static_cast<std::int64_t>(cx_.thit_by_end.size())) return;
    for (std::uint32_t i : cx_.thit_by_end[static_cast<std::size_t>(off)]) cloverleaf(p, cx_.thit[i]);
  }

  // Keeps a candidate that is at least as good as the best so far, so on a tie the later one wins.
  // A null t marks a form without a T-stem: var and tstem become 0 and the whole stretch up to the
  // acceptor is stored as tloop.
  void store(const Pair& p, const Darm& d, double e, const TstemHit* t) {
    if (e < cx_.thresh) return;
    cx_.thresh = e;
    // The fields a candidate sets; the others keep the template's values.
    Gene& g = cx_.te;
    g.pos = p.apos1;
    g.energy = e;
    g.spacer1 = static_cast<int>(d.spacer1);
    g.spacer2 = static_cast<int>(p.cpos - d.dpos - 2 * d.dstem - d.dloop);
    g.dstem = d.dstem;
    g.dloop = d.dloop;
    g.cstem = p.cstem;
    g.cloop = p.cloop;
    // Offset of the third anticodon-loop base from the start of the gene. With the stem 26 bases
    // in and 5 pairs long, the loop starts at offset 31 and the anticodon at 33.
    g.anticodon = static_cast<int>(p.cpos - p.apos1 + p.cstem + 2);
    g.intron = 0;
    g.nintron = 0;
    g.varbp = 0;
    if (t == nullptr) {
      g.var = 0;
      g.tstem = 0;
      g.tloop = static_cast<int>(p.tloop);
      g.nbase = static_cast<int>((p.cpos - p.apos1) + p.c->arm + p.tloop);
    } else {
      g.var = static_cast<int>(t->pos - p.cend);
      g.tstem = t->stem;
      g.tloop = t->loop;
      // The sum runs from the acceptor start to the end of the T-arm, so the acceptor 3' strand is
      // not counted.
      g.nbase = static_cast<int>((p.cpos - p.apos1) + 2 * p.cstem + p.cloop + g.var + 2 * t->stem + t->loop);
    }
    // The stem data are kept beside the gene and must change together with it, or they would
    // describe an earlier candidate.
    cx_.astem = p.astem;
    cx_.astem8 = p.astem8;
    cx_.astem8_discrim = p.astem8_discrim;
  }

  // The acceptor-side bonus of the TV form, once per acceptor hit.
  double eas(const Pair& p) {
    if (eas_known_) return eas_;
    eas_known_ = true;
    eas_ = 0;
    if (p.aend1 == 0) return eas_;
    // Walks from the inner end of the acceptor stem outwards to the first pair that holds. If the
    // step just inside it is one of the allowed mismatches, the bonus is the number of such
    // mismatches from there to one step past the stem. With the second pair the first to hold, two
    // steps are looked at and the bonus is 1 or 2. If that inner step does not match, the result
    // is -0.5, and with no pair at all it stays 0.
    for (std::int64_t i = p.aend1 - 1, j = p.apos2; i >= p.apos1; --i, ++j) {
      if (i < 0 || j < 0 || i >= cx_.lseq || j >= cx_.lseq) continue;
      if (!pr(pair_wcgt, i, j)) continue;
      if (i + 1 < cx_.lseq && j > 0 && pr(mis_aa_ag_tt, i + 1, j - 1)) {
        int count = 0;
        for (std::int64_t m = 1; m <= j - p.apos2 + 1; ++m) {
          std::int64_t x = i + m, y = j - m;
          if (x >= 0 && y >= 0 && x < cx_.lseq && y < cx_.lseq && pr(mis_aa_ag_tt, x, y)) ++count;
        }
        eas_ = count;
      } else {
        eas_ = -0.5;
      }
      break;
    }
    return eas_;
  }

  // D-arms are compared by s, which holds the terms that depend on the D-arm and its contacts. The
  // terms after the loop are applied to the winner alone, so they cannot change which D-arm is
  // chosen.
  void tv_form(const Pair& p) {
    const double energy_init = p.ec + 94 + eas(p);
    // The D-arm must start two bases after the acceptor strand, so b8 and b9 are the whole gap
    // between them.
    const int b8 = b(p.aend1), b9 = b(p.aend1 + 1);
    double ed = kNone;
    int tert_best = 0;
    std::optional<Darm> chosen;
    for (const DstemHit* hp : cx_.dsel_c) {
      const DstemHit& h = *hp;
      Darm d = darm_of(h, p);
      if (d.spacer1 != 2 || d.dstem > 4 || d.spacer2 < 1) continue;
      // Starts with a penalty of 2, which the cases below return by setting s back to the hit's
      // energy. They assign rather than add, so they must run before any other term.
      double s = h.energy - 2;
      if (d.spacer2 == 1) {
        if (d.dloop > 11) {
          if (!pyr_like(b(p.cpos - 1))) s = h.energy;
        } else if (b(p.cpos - 1) != C) {
          s = h.energy;
        }
      } else if (d.spacer2 == 2) {
        if (!pr(pair_wcgt_ag_tt, p.cpos, p.cend - 1)) continue;
        if (p.tloop < 13) s = h.energy;
        // Takes 3 off when field 0 of the D-stem is zero and the two other stems together have at
        // least two pairs that are not Watson-Crick. With stems of 7 and 5, counts of 6 and 4 give
        // 11, which is under 12; counts of 6 and 5 are spared.
        if (field(d.dbt, 0) == 0 && p.aWC + 1 + p.cWC < static_cast<unsigned>(p.astem + p.cstem)) s -= 3;
      } else {
        continue;
      }
      if (d.dloop < 3) s -= 2;
      if (d.dloop > 12) s -= 2;
      if (pyr_like(b(d.dpos))) s -= 1;
      // Tertiary pair between the D-loop and the TV loop.
      std::int64_t u, v, u2 = -1, v2 = -1;
      // Picks the D-loop base u and the TV-loop base v that should pair, moving them inwards as
      // the loops grow, with a second choice one base off. With tloop 11 and a D-loop of 9, u is
      // the third D-loop base and v is cend + 4, or else cend + 3. The shortest case has no second
      // choice and leaves u2 at -1. The bonuses further down use the first choice of v even if the
      // second one paired.
      if (p.tloop >= 14) {
        u = d.dlpos + (d.dloop < 9 ? 1 : d.dloop < 12 ? 2 : 3);
        v = p.cend + 5;
        u2 = u;
        v2 = v - 1;
      } else if (d.dloop > 8) {
        u = d.dlpos + (d.dloop < 12 ? 2 : 3);
        v = p.cend + 3 + (p.tloop > 9 ? 1 : 0);
        if (p.tloop > 9) {
          u2 = u;
          v2 = v - 1;
        } else {
          u2 = u - 1;
          v2 = v;
        }
      } else {
        u = d.dlpos + 1;
        v = p.cend + 3;
      }
      // Counts tertiary contacts, starting from the pair just tested. The branch for a mismatched
      // inner D-stem pair can add one and the other branch two, so the count reaches 3 only
      // without that mismatch.
      int tert = 1;
      if (!(pr(pair_wcgt_gg_tt, u, v) || (u2 >= 0 && pr(pair_wcgt_gg_tt, u2, v2)))) {
        tert = 0;
        s -= 1.5;
      }
      const int x = b(p.cend + 2);
      if (pr(mis_ag_tt, d.dlpos - 1, d.d3pos)) {
        s -= 0.5;
        const int y = b(d.dlpos - 2), z = b(d.d3pos + 1);
        // A triple is accepted when the TV-loop base equals one base of a D-stem pair and can pair
        // with the other. With the innermost pair mismatched, the pair one step further out is
        // used, and a failure there costs nothing more.
        if (eq(p.cend + 2, d.dlpos - 2)) {
          if (pair_wcgt[x][z]) ++tert;
        } else if (eq(p.cend + 2, d.d3pos + 1)) {
          if (pair_wcgt[x][y]) ++tert;
        }
      } else {
        if (eq(p.cend + 2, d.dlpos - 1)) {
          if (pair_wcgt[x][b(d.d3pos)])
            ++tert;
          else
            s -= 0.5;
        } else if (eq(p.cend + 2, d.d3pos)) {
          if (pair_wcgt[x][b(d.dlpos - 1)])
            ++tert;
          else
            s -= 0.5;
        } else {
          s -= 0.5;
        }
        const int w = b(p.cend + 1);
        if (eq(p.cend + 1, d.dpos)) {
          if (pair_wcgt_tt[w][b(d.dend - 1)])
            ++tert;
          else
            s -= 0.5;
        } else if (eq(p.cend + 1, d.dend - 1)) {
          if (pair_wcgt[w][b(d.dpos)])
            ++tert;
          else
            s -= 0.5;
        } else {
          s -= 0.5;
        }
      }
      const bool d2wc = dpair(pair_wc, d, 2);
      // A gap of two bases before the anticodon stem is free of this charge only with all three
      // tertiary contacts, a Watson-Crick second D-pair and a low D-stem bond type. Otherwise it
      // costs 0.5, and up to 3.5 with the two conditions inside.
      if (d.spacer2 != 1 && (tert < 3 || !d2wc || d.dbt > 512)) {
        if (p.abt > 0xffff) s -= 2;
        if (d.dstem == 4) s -= 1;
        s -= 0.5;
      }
      int dwc = 0;
      // b8 is tested against the first and last D-loop bases, and b9 against either base of the
      // third D-stem pair. dwc counts the Watson-Crick hits of b8, a Watson-Crick third pair and
      // one hit for b9, so it is at most 4, and the 0.25 bonus below needs all four.
      if (!pair_wcgt[b8][b(d.dlpos)]) s -= 1;
      dwc = pair_wc[b8][b(d.dlpos)] ? 1 : 0;
      if (!pair_wcgt[b8][b(d.d3pos - 1)]) s -= 1;
      if (pair_wc[b8][b(d.d3pos - 1)]) ++dwc;
      if (dpair(pair_wc, d, 3)) {
        ++dwc;
      } else {
        if (!(pair_wcgt_aa_ag_gg_tt[b8][b(d.dlpos)] && pair_wcgt_aa_ag_gg_tt[b8][b(d.d3pos - 1)])) s -= 2;
        if (!dpair(pair_wcgt_ag_gg_tt, d, 3)) s -= 1;
      }
      if (pair_wcgt[b9][b(d.dpos + 2)]) {
        ++dwc;
      } else if (pair_wcgt[b9][b(d.dend - 3)]) {
        ++dwc;
      } else {
        s -= 1;
      }
      if (d2wc && tert > 2) {
        if (dpair(pair_wcgt, d, 3)) {
          if (b8 != T) s += 0.5;
          if (d.dloop > 3) {
            if (pr(pair_wcgt, d.dlpos + 2, v + 1))
              s += 0.7;
            else if (pr(pair_wcgt_ag, d.dlpos + 2, v + 1))
              s += 0.5;
          }
          if (d.spacer2 == 1 && d.dloop > 2 && p.tloop > 5) {
            const std::int64_t q = d.dlpos + 1 + (d.dloop > 11 ? 1 : 0);
            if (pr(pair_wcgt, q, v)) {
              if (p.c->stem_energy > -4.8) s += 0.5;
              if (pr(pair_wc, q, v) && p.gcv > 1.2 && b(p.lpos + 1) == T && p.cbt < 512 && field(p.cbt, 0) != 0 &&
                  p.abt <= 8191) {
                s += 1.5;
                if (d.dloop > 3 && pr(pair_wc, q + 1, v + 1)) s += 1;
              }
            }
          }
        }
        if (dwc > 3) s += 0.25;
      }
      // The comparison is strict, so of D-arms with equal scores the first in the list stays.
      if (s > ed) {
        ed = s;
        chosen = d;
        tert_best = tert;
      }
    }
    if (!chosen) return;
    const Darm& d = *chosen;
    const DstemHit& h = *d.h;
    double e = energy_init + ed;
    if (p.dloop_total <= 14) e -= 2;
    if (p.cstem > 5) e -= 1;
    if (p.tloop < 6) e -= 1;
    if (p.tloop > 12) {
      e -= 1;
      if (p.aWC < 6) e -= 2;
      if (p.tloop > 15) e -= 2.5;
    }
    if (!dpair(pair_wcgt_tt, d, 1)) e -= 1;
    if (field(d.dbt, 0) == 0 && field(d.dbt, 2) == 0 && d.dstem <= 3 && p.gcv > 1.2) e -= 1.5;
    if (b8 != T) {
      if (d.dloop <= 3 && p.abt > 0x10000) e -= 1.5;
      if (b8 == A && !pur_like(b(p.lend - 2))) e -= 1;
    }
    if (d.dloop > 10) {
      if (p.tloop < 7) e -= 2;
      if (d.spacer2 > 1) e -= 2;
      if (h.stem_energy < -3.4) e -= 2;
    }
    if (d.dbt > 0x10000 && p.gcv < 2) e -= 2;
    if (field(p.cbt, 0) == 0 && p.abt > 256) {
      if (p.cWC < 4) e -= 1.5;
      if (!dpair(pair_wc, d, 3)) e -= 1;
    }
    if (b8 != T && d.dloop > 3 && d.dbt > 0x10000 && !(b(p.lpos) == C && b(p.lpos + 1) == T)) e -= 1;
    // The TV loop's entrance.
    if (pyr_like(b(p.cend + 1))) e -= (b9 == G ? 0.5 : 1);
    int next = 12;
    // An A in b9 costs nothing here and a base other than A or G costs 3. A G is judged by its
    // surroundings in the next block, where a gap of two bases before the anticodon stem costs 3.
    if (b9 == A) {
      next = 12;
    } else if (b9 == G) {
      next = 11;
    } else {
      e -= 3;
      next = 12;
    }
    if (next == 11) {
      next = 12;
      if (pyr_like(b(p.cend))) e -= 1;
      if (d.spacer2 == 1) {
        // Looks for the D-loop partner again, at an offset that follows the loop sizes: 5 for a TV
        // loop over 13 bases, 3 for a short D-loop or a TV loop under 7, and 4 otherwise.
        const int k = p.tloop > 13 ? 5 : (d.dloop < 9 || p.tloop < 7) ? 3 : 4;
        const std::int64_t t = p.cend + k;
        if (pr(pair_wc, d.dlpos + 1, t)) {
          if (d.dloop >= 5 && b8 == T && p.c->energy > 2 && pr(pair_wc, d.dlpos + 2, t + 1)) {
            e += 3.5;
            next = 13;
          } else {
            next = (d.dloop < 5 || b8 != T) ? 12 : 13;
          }
        } else {
          e -= 2.5;
          // The contact may sit one base further along the D-loop. Two pairs in that shifted place
          // more than repay the penalty just taken: -2.5 + 6 leaves +3.5, the same as the best
          // unshifted case.
          if (d.dloop > 4 && p.c->energy > 2 && pr(pair_wc, d.dlpos + 2, t) && pr(pair_wc, d.dlpos + 3, t + 1)) e += 6;
        }
      } else {
        e -= 3;
      }
    }
    if (next == 12 && b8 != T) {
      if (b8 == G) {
        if (pyr_like(b(d.dlpos)))
          e -= 1;
        else if (!pyr_like(b(d.d3pos - 1)))
          e += 2;
      } else {
        e -= 1;
      }
    }
    if (pr(mis_ga_tt, p.cend - 1, p.cpos)) e += 1;
    e += kP32[b(p.lpos)] + kP37[b(p.lend - 2)];
    if (b(p.lpos + 1) == C) e -= 2;
    if (b(p.lend - 1) == A && b(p.lend - 2) == A && d.dbt <= 0xfff && d.spacer1 == 2 &&
        (p.abt < 0x100 || p.cbt < 0x100))
      e += 1;
    const std::uint32_t acdbt = p.acbt + d.dbt;
    const unsigned f0 = field(acdbt, 0), f2 = field(acdbt, 2), f4 = field(acdbt, 4);
    // Only the part above 5 is charged, and just when fields 2 and 4 are both in use. A sum of 8
    // costs 3.
    if (f2 != 0 && f4 != 0 && f234(acdbt) > 5) e -= f234(acdbt) - 5.0;
    bool step17 = true;
    if (f0 <= 1) {
      // Few field 0 counts over the three stems are forgiven when tertiary contacts and the
      // anticodon stem make up for them. Otherwise the loss is 3 with none and 2 with one, and
      // with none up to 3.5 more. step17 tells the next block whether its penalties for a high
      // acceptor bond type still apply.
      const bool spared = tert_best >= 2 && field(p.cbt, 0) != 0 && (p.cbt < 0x100 || (tert_best >= 3 && p.cWC >= 4));
      if (spared) {
        step17 = false;
      } else {
        e -= 3.0 - f0;
        if (p.cbt < 0x100 && field(p.cbt, 0) == 0 && tert_best >= 3 && p.cWC >= 4) {
          step17 = false;
        } else if (f0 == 0) {
          if (p.aWC < 5) e -= 2;
          if (acdbt > 0x10000) e -= 1.5;
        }
      }
    }
    if (step17 && p.abt > 0x1000 && tert_best < 3) {
      if (p.c->stem_energy < -6) e -= 1.5;
      if (d.dloop >= 10 && field(p.cbt + d.dbt, 0) == 0) e -= 1;
    }
    if (b8 == T && acdbt < 0x1000 && d.dloop >= 5 && is_ag4(b9)) {
      if (!pr(pair_wcgt, p.cend + 3, d.dlpos + 1) && pr(pair_wcgt, p.cend + 3, d.dlpos + 2)) e += 0.5;
    }
    if (tert_best >= 2 && (d.dbt | p.cbt) <= 255 && p.aWC > 5 && b8 == T && p.aGC > 0 && is_ag4(b9) && d.spacer2 == 1 &&
        d.spacer1 == 2 && field(d.dbt, 0) != 0)
      e += 1.5;

    // A candidate under the threshold gets a second chance when low-scoring reports are on, it
    // lies within 7 of both the threshold and the best so far, and its shape passes. The rescue
    // bonuses must then lift it to the threshold.
    if (e < cx_.dthresh) {
      const bool shape_ok = (d.dloop <= 9 && d.dstem <= 4) || (d.dloop == 10 && d.dstem == 4 && d.dbt < 0x101);
      const bool b9_ok = b9 == A || (b9 == G && p.cbt < 0x101 && d.dbt <= 0x200);
      if (!(sw_.mt_report_low_scoring && e >= cx_.thresh - 7 && e >= cx_.dthresh - 7 && p.nbase_total < 69 &&
            p.abt < 0x20101 && shape_ok && b9_ok && p.cloop == 7 && pur_like(b(p.lend - 2))))
        return;
      e = tv_rescue(p, d, tert_best, e);
      if (e < cx_.dthresh) return;
      // Shrinks what the bonuses gained to a tenth and takes off 5. An excess of 4 over the
      // threshold ends 4.6 below it, so a rescued candidate ranks under those that passed unaided
      // unless its excess is 50 or more, while the order among rescued ones is kept.
      e -= 0.9 * (e - cx_.dthresh) + 5;
    }
    store(p, d, e, nullptr);
  }

  // Adds bonuses for particular combinations of stem quality, tertiary contacts and loop bases and
  // changes nothing in the context. It never lowers the score; the caller decides whether the
  // result is enough.
  double tv_rescue(const Pair& p, const Darm& d, int tert_best, double e) const {
    const int b8 = b(p.aend1);
    const bool t8 = b8 == T;
    const std::uint32_t acdbt = p.acbt + d.dbt;
    const bool d2wc = dpair(pair_wc, d, 2), d3wc = dpair(pair_wc, d, 3);
    if (t8 && b(p.apos2 - 2) == T && b(p.apos2 - 1) == T && p.tloop < 8 && pr(mis_tt, p.aend1 - 1, p.apos2) && d3wc &&
        field(d.dbt + p.cbt, 0) != 0)
      e += 3;
    if (b8 == A && b(p.apos2 - 2) == A && b(p.apos2 - 1) == A) {
      // The second test passes the 3' base first, unlike the one before it. Keep the argument
      // order, as a table need not be symmetric.
      const bool at1 = pr(pair_at, p.aend1 - 1, p.apos2), at2 = pr(pair_at, p.apos2 + 1, p.aend1 - 2);
      if (at1 && at2) e += 2;
      if (p.aWC > 4 && p.cWC > 3 && d.dbt < 256 && pr(pair_at_ta, p.aend1 - 1, p.apos2) &&
          pr(pair_at_ta, p.apos2 + 1, p.aend1 - 2))
        e += 1;
    }
    if (b8 == A && p.cWC > 3 && tert_best >= 3 && field(p.cbt, 0) != 0 && p.aGC > 1 && d.dbt < 512 && p.aWC > 3 &&
        d2wc && b(p.lpos + 1) == T && is_ct4(b(p.lpos)) && !pyr_like(b(p.lend - 2)) && !pyr_like(b(p.lend - 1)))
      e += 5;
    // Decides which of the two general bonuses after this block still apply: 5 allows both, 6 just
    // the second and 7 neither. Long TV loops set 7 here.
    int step = 5;
    if (acdbt > 0xff && d.spacer2 == 1 && t8 && d.dloop > 3 && d.dbt < 512) {
      if (p.cbt > 0xff) {
        if (tert_best >= 3 && d.dstem >= 4 && acdbt <= 0xffff && field(p.acbt, 0) != 0 && d3wc) e += 4;
        step = p.tloop < 8 ? (p.cbt <= 767 ? 5 : 6) : 7;
      } else {
        const int x = b(d.dlpos + 1);
        if (!pair_wcgt[x][b(p.cend + 3)] && pair_wcgt[x][b(p.cend + 4)]) e += 2;
        if (d.dbt < 0x100 && p.abt < 0x20000 && field(p.cbt, 0) != 0 && tert_best >= 2 && d.dstem >= 3 && p.tloop <= 12)
          e += 4;
        if (p.tloop < 8) {
          if (tert_best < 2) {
            step = 6;
          } else {
            const bool xwc = pair_wc[x][b(p.cend + 3)];
            if (xwc && p.abt < 0x3000) e += 5;
            if (xwc && p.aWC > 4 && p.gcv > 1.2 && !pyr_like(b(p.lend - 1))) e += 7;
            if (p.aWC > 5 && d.dbt < 256 && is_ct4(b(p.lpos)) && b(p.lpos + 1) == T && !pyr_like(b(p.lend - 2)) &&
                !pyr_like(b(p.lend - 1)))
              e += 2;
            step = 5;
          }
        } else {
          step = 7;
        }
      }
    }
    if (step <= 5 && tert_best >= 3 && p.abt < 8192 && field(p.acbt, 0) != 0 && field(d.dbt, 0) != 0 && d.dstem > 3 &&
        p.ea_hit >= -7)
      e += 3;
    if (step <= 6 && p.cWC > 3 && p.abt < 8192 && p.cstem <= 5 && field(p.cbt, 0) != 0 && p.ea_hit >= -7 &&
        p.cbt <= 0xffff && tert_best >= 3)
      e += 4;
    if (acdbt > 0xff && d.spacer2 == 1 && t8 && field(p.cbt, 0) != 0 && p.aWC > 5 && p.tloop > 8 && p.cbt < 256 &&
        pr(pair_wc, d.dlpos + 1, p.cend + 3) && d2wc)
      e += 7;
    if (acdbt > 0xff && p.aWC > 4 && p.cWC > 3 && d.dbt < 256 && field(d.dbt, 0) != 0 && p.aGC > 0 &&
        field(p.cbt, 0) != 0 && d2wc)
      e += 0.5;
    if (acdbt > 0xff && t8 && p.aWC > 4 && d.dbt < 512 && p.cbt <= 255 && p.tloop < 8 && d2wc && d3wc &&
        field(d.dbt, 0) != 0 && p.aGC != 0 && field(p.cbt, 0) != 0 && is_ct4(b(p.lpos)) && b(p.lpos + 1) == T &&
        !pyr_like(b(p.lend - 2)))
      e += 3;
    // The counterpart for a summed bond type of at most 0xff, where the block that sets step and
    // several of the bonuses above do not apply.
    if (acdbt <= 0xff && d.spacer2 == 1 && b(p.lpos) == C && b(p.lpos + 1) == T && b(p.lend - 2) == A &&
        b(p.lend - 1) == A)
      e += 2;
    return e;
  }

  // Similar to tv_form but with fewer contact tests, a base of 91 instead of 94, no acceptor-side
  // bonus and no rescue. It needs a D-arm two bases after the acceptor strand and one or two
  // before the anticodon stem.
  void short_d_form(const Pair& p) {
    const int b8 = b(p.aend1), b9 = b(p.aend1 + 1);
    double best = kNone;
    std::optional<Darm> chosen;
    for (const DstemHit* hp : cx_.dsel_c) {
      const DstemHit& h = *hp;
      Darm d = darm_of(h, p);
      if (d.spacer1 != 2 || d.dstem > 4 || (d.spacer2 != 1 && d.spacer2 != 2)) continue;
      if (d.spacer2 == 2 && !pr(pair_wcgt_ag_tt, p.cpos, p.cend - 1)) continue;
      double s = h.energy;
      const bool a = p.tloop < 14 && d.dloop < 9;
      const std::int64_t u = d.dlpos + (d.dloop < 9 ? 1 : d.dloop < 12 ? 2 : 3);
      // When both loops are short, v is cend + 3 and has no alternative. Otherwise it is cend + 4,
      // or cend + 5 for a TV loop over 13 bases, and the base before it may pair instead.
      const std::int64_t v = a ? p.cend + 3 : p.cend + 4 + (p.tloop > 13 ? 1 : 0);
      if (!(pr(pair_wcgt_gg_tt, u, v) || (!a && pr(pair_wcgt_gg_tt, u, v - 1)))) s -= 1.5;
      if (d.spacer2 == 2) {
        s -= 0.5;
        if (d.dstem == 4) s -= 1;
        if (p.abt > 0xffff) s -= 2;
      }
      if (s > best) {
        best = s;
        chosen = d;
      }
    }
    if (!chosen) return;
    const Darm& d = *chosen;
    double e = p.ec + 91 + best;
    if (p.dloop_total < 15) e -= 2;
    if (p.cstem > 5) e -= 1;
    // With fewer than six Watson-Crick acceptor pairs, a long TV loop costs 4 and a short one 2.
    // With six or more, a length outside 12 to 17 costs 2 either way.
    if (p.aWC < 6) {
      if (p.tloop > 17) e -= 4;
      if (p.tloop < 12) e -= 2;
    } else if (!(p.tloop >= 12 && p.tloop <= 17)) {
      e -= 2;
    }
    if (!dpair(pair_wcgt_tt, d, 1)) e -= 1;
    if (p.gcv > 1.2 && field(d.dbt, 0) == 0 && field(d.dbt, 2) == 0 && d.dstem < 4) e -= 1.5;
    if (b8 != T && d.dloop <= 3 && p.abt > 0x10000) e -= 1.5;
    if (d.dloop > 10) {
      if (d.spacer2 > 1) e -= 2;
      if (d.h->stem_energy < -3.4) e -= 2;
    }
    if (d.dbt > 0x10000 && p.gcv < 2) e -= 2;
    if (p.abt >= 257 && field(p.cbt, 0) == 0 && p.cWC <= 3) e -= 1.5;
    if (pyr_like(b(p.cend + 1))) e -= (b9 == G ? 0.5 : 1);
    if (b9 == A) {
      if (b8 != T) e -= 1;
    } else if (b9 == G) {
      if (d.spacer2 != 1) e -= 2;
      if (b8 != T) e -= 1;
    } else {
      e -= 2;
      if (b8 != T) e -= 1;
    }
    e += kP32[b(p.lpos)] + kP37[b(p.lend - 2)];
    if (b(p.lpos + 1) == C) e -= 2;
    const std::uint32_t acdbt = p.acbt + d.dbt;
    const unsigned f0 = field(acdbt, 0), f2 = field(acdbt, 2), f4 = field(acdbt, 4);
    if (f2 != 0 && f4 != 0 && f234(acdbt) > 5) e -= f234(acdbt) - 5.0;
    if (f0 <= 1) {
      e -= 3.0 - f0;
      if (f0 == 0) {
        if (p.aWC < 5) e -= 2;
        if (acdbt > 0x10000) e -= 1.5;
      }
    }
    // This form has its own threshold, tested before store compares the score with the best so
    // far.
    if (e >= cx_.tthresh) store(p, d, e, nullptr);
  }

  void cloverleaf(const Pair& p, const TstemHit& t) {
    const std::int64_t tpos = t.pos, tlpos = tpos + t.stem, tl_dist = tpos - p.cend;
    // tl_dist is the length of the variable region. A negative value means that the T-arm overlaps
    // the anticodon stem. The end test matters when the whole T-arm list is scanned and makes that
    // scan accept the same hits as the buckets.
    if (tl_dist < 0 || t.end != p.apos2) return;
    const int tstem = t.stem, tl = t.loop, tarm = tl + 2 * tstem;
    const std::uint32_t tbt = t.bondtype;
    const int b_tm1 = b(tpos - 1);
    auto tpair = [&](const PairTable& tab, int k) { return pr(tab, tpos + k - 1, t.end - k); };
    double e = t.energy;
    // With a G-T entering the loop of a T-stem of five or more, a failed outer pair is partly
    // forgiven: 0.5, and 0.5 more if the second pair fails too.
    if (tlpos < cx_.lseq && tlpos > 0 && tstem >= 5 && b(tlpos) == T && b(tlpos - 1) == G) {
      if (!tpair(pair_wcgt_tt, 1)) {
        e += 0.5;
        if (!tpair(pair_wcgt, 2)) e += 0.5;
      }
    }
    // Long variable regions cost far more with a short T-stem. A length of 7 costs 6 with four
    // pairs but 1.5 with five. From 10 on more is taken off, a full G T T C motif gives 4 back,
    // and lengths over 25 are refused.
    if (tl_dist > 5) {
      if (tstem < 5)
        e -= 3.0 * (tl_dist - 5);
      else
        e -= 0.5 * (tl_dist - 5) + 0.5;
      if (tl_dist >= 10) {
        if (field(tbt, 0) == 0) e -= 1;
        e -= 0.25 * (tl_dist - 8);
        if (b(tlpos - 1) == G && b(tlpos) == T && b(tlpos + 1) == T && b(tlpos + 2) == C) e += 4;
        if (tl_dist > 25) return;
      }
    }
    if (tl_dist <= 2) {
      if (tstem > 5 && b(tlpos - 1) != G) e -= 0.5;
      if (tl_dist == 1) {
        e -= 3;
      } else if (tl_dist == 0) {
        if (tstem <= 3 && t.stem_energy < -4) return;
        e -= 3;
      }
    }
    const double ec_t = e + p.ec;
    const std::uint32_t actbt = p.acbt + tbt;
    const bool weakact = actbt > 4095 && field(actbt, 0) < 3 && (tbt > 255 || tstem < 4);

    // The T-loop motif and the eighth acceptor pair, which do not depend on the D-arm.
    int t_motif;
    // Counts matches to G T T C, with the G as the last base of the T-stem's 5' strand, so G T A C
    // scores 3. Loops of two to four bases may be misplaced by the stem search, so other
    // alignments are tried and the best count is kept. The result is at most 4.
    if (tl > 4) {
      t_motif = ind_g(b(tlpos - 1)) + ind_t(b(tlpos)) + ind_t(b(tlpos + 1)) + ind_c(b(tlpos + 2));
    } else if (tl >= 2) {
      int m = ind_g(b(tlpos - 1)) + ind_t(b(tlpos)) + ind_t(b(tlpos + 1));
      if (tl > 3 && pr(pair_wcgt, tlpos, tlpos + 3))
        m = std::max(m, ind_t(b(tlpos + 1)) + ind_g(b(tlpos)) + ind_t(b(tlpos + 2)));
      if (tstem < 5) m = std::max(m, ind_g(b(tlpos - 2)) + ind_t(b(tlpos - 1)) + ind_t(b(tlpos)) + ind_c(b(tlpos + 1)));
      t_motif = m;
    } else {
      t_motif = ind_g(b(tlpos - 1));
    }
    // The eighth pair earns its energy only when the four outermost pairs of the acceptor stem
    // hold as well; the loop stops at the first that fails.
    bool outer4 = p.astem8 == 1;
    for (int k = 0; k < 4 && outer4; ++k) outer4 = pr(pair_wcgt, p.apos1 + k, p.apos2 + 6 - k);
    const double eighth = outer4 ? eighth_pair_energy(b(p.apos1 - 1), b(p.apos2 + 7)) : 0.0;
    // No candidate of this T-arm can be kept when even the best D-arm with every bonus below
    // falls 12 short of both thresholds (the rescue path's own first test): the D-arm term adds
    // at most 3.5 to its hit's energy, and the terms after it at most 14.5 besides the length
    // term, the T-loop motif and the eighth pair.
    {
      // The largest value the length bonus further down can reach, taking its D-stem term at a
      // stem length of 0. If a bonus is added or raised later in this method, the constants in the
      // bound must grow with it, or T-arms that could win would be dropped.
      const double length_term = 0.8 * (6 + 0.1 * std::max(0, 7 - tl) + std::max(0, 5 - tstem));
      const double bound = p.dsel_c_best + ec_t + 3.5 + 100 + 14.5 + length_term + t_motif + eighth;
      // The small margin absorbs rounding, because the bound adds its terms in another order than
      // the real score.
      if (bound + 1e-6 < std::max(cx_.thresh, cx_.dtthresh) - 12) return;
    }
    double ed = kNone;
    std::optional<Darm> chosen;
    for (const DstemHit* hp : cx_.dsel_c) {
      const DstemHit& h = *hp;
      Darm d = darm_of(h, p);
      double s = h.energy + ec_t;
      const int b_dm1 = b(d.dpos - 1), b_dm2 = b(d.dpos - 2);
      const std::uint32_t dbt = d.dbt;
      if (d.spacer1 >= 4) continue;
      if (d.spacer1 == 2 || d.spacer1 == 3) {
        // Cleared for a three-base gap before the D-arm joined with a one-base gap after it. That
        // case has its own terms, and the penalties by spacer2 are then skipped.
        bool by_spacer2 = true;
        if (d.spacer1 == 3) {
          if (!(d.dstem == 3 || d.dstem == 4) || tl > 15) continue;
          if (!(p.astem > 6)) s -= 1;
          if (f234(actbt) > 4) s -= 1;
          if (p.cloop != 7) s -= 2;
          if (tbt > 8192 && pyr_like(b_tm1)) s -= 2;
          s -= 1;
          if (d.spacer2 == 1) {
            by_spacer2 = false;
            if (tstem > 2 && dbt <= 255 && tl_dist >= 3 && tl_dist <= 5) {
              s += 1;
              if (p.aWC >= 5 && pr(pair_wc, p.aend1, p.apos2) && !pr(pair_wcgt, p.aend1 - 1, p.apos2) &&
                  pair_wcgt[b_tm1][b(d.dlpos + 1)])
                s += 0.5;
            }
          } else {
            s -= 0.5;
          }
        }
        if (by_spacer2) {
          if (d.spacer2 == 2) {
            if (d.spacer1 == 2 && p.astem < 7) s -= 1;
            if (p.cloop != 7) s -= 2;
            if (p.ea < -5.8) s -= 2;
            s -= 2.5;
            if (!pair_wcgt[b_tm1][b(d.dlpos + 1)]) {
              s -= 1;
            } else if (dbt <= 4095 && d.dloop >= 4 && tl_dist < 6 && dpair(pair_wc, d, 2) && dpair(pair_wc, d, 3)) {
              s += 2;
            }
          } else if (d.spacer2 > 2) {
            continue;
          } else if (d.spacer2 <= 0) {
            // An adjoining D-arm, with no base before the anticodon stem, is accepted just for a
            // stem of up to four pairs that is not too stable and a variable region of at most
            // six. Negative values, where the arms overlap, end here.
            if (h.stem_energy < -4.3 || d.dstem > 4 || d.spacer2 < 0 || tl_dist > 6) continue;
            if (d.spacer1 == 2 && p.astem < 7) s -= 1;
            if (p.cloop != 7) s -= 2;
            s -= 1.5;
          }
        }
        if (p.cstem > 5 && !(p.astem8 == 0 && pr(pair_gt, p.cpos, p.cend - 1))) s -= 1.5;
      } else {
        if (d.spacer1 <= 0 || d.dstem < 3) continue;
        // The branch for a gap of one base before the D-arm. s0 is the score without the extra 0.5
        // penalty, and the conditions below give that half point back by assigning s0.
        double s0 = s - (p.astem <= 6 ? 1 : 0) - (d.dloop > 12 ? 2 : 0);
        s = s0 - 0.5;
        if (d.spacer2 == 1) {
          if (field(dbt | p.abt, 0) != 0) s = s0;
          if (tl_dist > 7) s -= 1;
          if (d.dloop > 12) s -= 1;
          if (p.cloop != 7) s -= 2;
          s -= p.cstem > 5 ? 0.5 : 3.6;
        } else if (d.spacer2 == 2) {
          if (p.cstem > 5) continue;
          std::int64_t i = p.cpos, j = p.cend - 1;
          auto inside = [this](std::int64_t x) { return x >= 0 && x < cx_.lseq; };
          if (p.cend > 1 && inside(p.cpos) && inside(p.cend - 1)) {
            // Moves inwards from both ends of the anticodon stem until a pair holds or a position
            // would leave the sequence. The test after the loop then looks at the step just
            // outside that place, where an allowed mismatch returns the 0.5.
            for (std::int64_t k = 0;; ++k) {
              if (pr(pair_wcgt, p.cpos + k, p.cend - 1 - k)) {
                i = p.cpos + k;
                j = p.cend - 1 - k;
                break;
              }
              if (k >= p.cend - 2 || !inside(p.cpos + k + 1) || !inside(p.cend - 2 - k)) {
                i = p.cpos + k + 1;
                j = p.cend - 2 - k;
                break;
              }
            }
          }
          if (i > 0 && pr(mis_ag_tt, i - 1, j + 1)) s = s0;
          s -= 0.8;
        } else {
          continue;
        }
      }
      // D-loops under 3 bases or over 14 lose 2. From 12 to 14 the loss depends on the D-stem: a
      // loop of 13 costs 1 up to a bond type of 4095 and 2 above.
      if (d.dloop < 3) {
        s -= 2;
      } else if (d.dloop == 12) {
        if (dbt > 0xffff) s -= 2;
      } else if (d.dloop == 13) {
        s -= dbt <= 4095 ? 1 : 2;
      } else if (d.dloop == 14) {
        s -= dbt <= 255 ? 1 : 2;
      } else if (d.dloop >= 15) {
        s -= 2;
      }
      if (d.dloop > 2) {
        if (d.dloop > 5 && !pair_wcgt_tt[b(d.dlpos + 1)][b_tm1]) s -= 1;
        if (!pair_wcgt_tt[b_dm2][b(d.dlpos)]) s -= 0.25;
        if (!pair_wcgt_tt[b_dm2][b(d.d3pos - 1)]) s -= 0.25;
      }
      if (!(pair_wcgt[b_dm1][b(d.dpos + 2)] || pair_wcgt[b_dm1][b(d.dend - 3)])) s -= 1;
      // A pyrimidine before the D-stem costs 1, and a T two bases after the acceptor costs 2 more.
      // The 1.5 bonus is in the else branch, so one D-arm cannot get both.
      if (pyr_like(b_dm1)) {
        s -= 1;
        if (d.spacer1 == 2 && b_dm1 == T) s -= 2;
      } else if (f234(actbt) < 6 && b_dm2 == T && d.spacer1 == 2 && !weakact && field(p.cbt, 0) <= 4 &&
                 dpair(pair_wcgt_ag_tt, d, 2) && tl_dist < 6) {
        if (tl_dist > 2 || (tstem >= 4 && b(p.lend - 2) == A)) s += 1.5;
      }
      if (s > ed) {
        ed = s;
        chosen = d;
      }
    }
    if (!chosen) return;
    const Darm& d = *chosen;
    const std::uint32_t dbt = d.dbt;
    const int b_dm2 = b(d.dpos - 2);
    const std::uint32_t mabt = tbt + p.cbt + dbt, allbt = p.acbt + tbt + dbt;
    const bool d2wc = dpair(pair_wc, d, 2), d3wc = dpair(pair_wc, d, 3);
    const int x1 = b(d.dlpos + 1);  // the D-loop base that meets the base before the T-stem

    double E = ed + 100;
    if (tl > 2) {
      if (d.dloop > 3) {
        // Looks for two neighbouring contacts between the D-loop and the T-loop. Both indexes move
        // the same way, unlike in a stem. With a D-loop of 8 and a T-loop of 7, dlpos + 5 meets
        // tlpos + 2 and dlpos + 4 meets tlpos + 1. With the extra conditions the gain can reach 9.
        const std::int64_t a = tlpos + (tl < 9 ? 2 : tl < 13 ? 3 : 5);
        const std::int64_t bb = d.dlpos + d.dloop - 3 + (d.dloop < 7 ? 1 : 0);
        if (pr(pair_wcgt_gg, bb, a) && pr(pair_wcgt_gg, bb - 1, a - 1)) {
          E += 2;
          if (d.dstem < 4 && d.spacer1 != 2 && d.spacer2 != 2 && tl > 7 && pr(pair_wcgt, bb + 1, a + 1)) E += 4;
          if (p.ea > -2.5 && d2wc && d3wc) E += 3;
        }
        if (tl > 10 && d.dloop > 10) E -= 1;
      } else if (d.dloop == 3) {
        if (pair_wc[x1][b_tm1]) E += 1;
      }
    }
    // Makes up for short stems in otherwise compact structures. D-stem 3, T-loop 6 and T-stem 4
    // give 0.8 * (1.5 + 0.1 + 1) = 2.08, while 4, 7 and 5 give 0.
    if (dbt <= 0x1ff && d.spacer2 == 1 && d.spacer1 == 2 && d.dloop <= 8 && p.tloop <= 18 && tarm <= 13 &&
        p.abt <= 0xfff && tbt < 0x100)
      E += 0.8 * (1.5 * (4 - d.dstem) + 0.1 * (7 - tl) + (5 - tstem));
    E += t_motif;
    if (outer4) E += eighth;
    if (pyr_like(b(p.cend))) E -= 1;
    if (pyr_like(b(p.cpos - 1))) E -= 1;
    if (tarm < tl_dist + 3) E -= 2;
    if (dbt > 0x10000 && p.gcv < 1.5) E -= 2;
    if (tarm > 27) {
      E -= 1;
      if (d.spacer2 != 1) E -= 1;
    }
    if (d.dstem < 3) {
      if (tl_dist > 5) E -= 1;
      if (p.tloop > p.dloop_total + 8) E -= 0.5;
    }
    if (d.dloop >= 4 && dbt > 256 && b_dm2 != T && (dbt > 0x10000 || b_dm2 == C) && b(p.lpos) != C) {
      if (!pair_wc[x1][b_tm1]) E -= 1;
    }
    // A sequence this rich in G and C forms stable stems by chance, so strong stems count against
    // it here. More than three G-C pairs in a row in the acceptor cost 2, once, as the loop ends
    // there.
    if (p.gcv >= 5.1) {
      if (p.aGC >= 4 && p.astem > 0) {
        int run = 0;
        for (std::int64_t k = 0; p.aend2 - 1 - k >= p.apos2; ++k) {
          const int x = b(p.apos1 + k), y = b(p.aend2 - 1 - k);
          const bool gc = (x == C && y == G) || (x == G && y == C);
          run = gc ? run + 1 : 0;
          if (run > 3) {
            E -= 2;
            break;
          }
        }
      }
      if ((dbt & 0xc) != 0) E -= 3;
      if (field(p.cbt, 0) > 4) E -= 3.5;
      if (field(tbt, 0) >= static_cast<unsigned>(tstem)) E -= 4;
    }
    if (allbt < 256) E += 0.5;
    if (field(tbt + dbt, 0) == 0) {
      E -= 1;
      if (tstem + d.dstem > 9) E -= 2;
      if (field(p.acbt, 0) <= 2) {
        // The same length that store records: the first two terms and the acceptor stem add up to
        // the distance from apos1 to cpos.
        const std::int64_t nbase = d.spacer1 + (p.cpos - d.dpos) + 2 * p.cstem + p.cloop + tl_dist + tarm + p.astem;
        if (nbase > 75) E -= 1;
      }
    }
    const unsigned c = f234(allbt);
    // The allowance for weaker pairs grows with the combined length of the D and T stems. Stems of
    // 4 and 3 allow 5, so a count of 9 is 4 over and costs 2, or 6 when the T-stem is short and
    // the anticodon bond type high.
    const unsigned lim = tstem + d.dstem < 6 ? 3 : tstem + d.dstem == 6 ? 4 : 5;
    if (c > lim) {
      E -= 0.5 * (c - lim);
      if (tstem < 5 && p.cbt > 0x10000) E -= static_cast<double>(c - lim);
      if (field(allbt, 4) != 0 && c > 8) E -= 1.5 * (c - 8);
    }
    if (p.gcv < 3.5 && field(allbt, 0) <= 1) {
      if (field(allbt, 0) == 0) E -= 1;
      if (d.dloop > 3 && tl_dist > 2 && !pair_wc[x1][b_tm1]) E -= 1;
    }
    // Cleared when a firm contact and good stems are found below. It then spares the candidate the
    // penalties for a T-loop of more than 12 bases.
    bool step16 = true;
    if (tl_dist < 3) {
      if (p.dloop_total >= 19 && p.tloop + 2 < p.dloop_total) E -= 1;
      if (p.dloop_total >= 19 && p.tloop >= 21 && wc_count(tbt + dbt) < 6) E -= 2;
      if (p.astem <= 6) {
        E -= 1;
        if (1.2 < p.gcv && p.gcv < 5 && p.aWC > 4 && allbt <= 767) E += 2;
      }
    } else if (p.lend >= 1 && p.lend - 1 < cx_.lseq && !(p.dloop_total < 17 && dbt > 8191)) {
      // Two As at the end of the anticodon loop take this branch even when both bond types are too
      // high for its bonus, and the T-stem bonuses are then not tried.
      if (d.spacer1 >= 2 && p.lend > 1 && b(p.lend - 2) == A && b(p.lend - 1) == A) {
        if (p.abt < 256 || p.cbt < 256) E += 1;
      } else if (tbt <= 255 && tstem >= 5) {
        E += 1;
        if (dbt <= 255 && b(p.lpos) == C && b(p.lpos + 1) == T) E += 0.5;
        if (field(tbt, 0) != 0 && p.cWC >= 3 && pair_wcgt_gg[x1][b_tm1] && d.spacer2 == 1 && d.spacer1 == 2 &&
            tl_dist >= 2 && tl_dist <= 5 && d.dloop >= 3 && tl <= 9 && d2wc) {
          step16 = false;
          if (p.aWC >= 6 ||
              (dbt < 256 && p.cWC != 3 && p.aWC == 5 && b(tlpos) == T && b(tlpos - 1) == G && b(tlpos + 1) == T))
            E += 3;
        }
      }
    }
    if (step16 && tl > 12) {
      if (tbt > 0x10000) E -= 2;
      if (!(p.aWC > 4 || d.spacer1 == 2 || d.spacer2 == 1)) E -= 1;
    }

    if (E < cx_.dtthresh) {
      // The refusals are tested on the score before bonuses. A rescued score is squeezed as in
      // tv_form: 10 over the threshold ends 4 below it.
      if (!sw_.mt_report_low_scoring) return;
      if (!rescue_checks(p, d, t, E, allbt, mabt)) return;
      E = cloverleaf_bonuses(p, d, t, E, weakact, allbt, mabt, c, lim);
      if (E < cx_.dtthresh) return;
      E -= 0.9 * (E - cx_.dtthresh) + 5;
    }
    store(p, d, E, &t);
  }

  // Each line is a reason to refuse, and the tests change nothing, so their order affects only
  // speed. The limit of 12 must agree with the early cut in cloverleaf, which relies on it. The
  // second class of tRNA kind is refused outright, as are anticodon loops of other than seven
  // bases.
  bool rescue_checks(const Pair& p, const Darm& d, const TstemHit& t, double E, std::uint32_t allbt,
                     std::uint32_t mabt) const {
    const std::int64_t tl_dist = t.pos - p.cend;
    const int tl = t.loop, tarm = tl + 2 * t.stem;
    const std::uint32_t tbt = t.bondtype;
    if (E < cx_.thresh - 12) return false;
    if (E < cx_.dtthresh - 12) return false;
    if (p.nbase_total > 75) return false;
    if (d.dstem > 4) return false;
    if (d.dstem < 3) return false;
    if (p.astem < 7 && p.acbt > 0x21000) return false;
    if (tl_dist > 6) return false;
    if (tl_dist == 6 && tarm < 12) return false;
    if (p.gcv < 0.9) return false;
    if (p.gcv <= 1.2 && field(mabt, 0) == 0) return false;
    if (tl > 13) return false;
    if (tl > 9 && !dpair(pair_wc, d, 2)) return false;
    if (d.dloop > 7 && allbt > 0x20000 && p.tloop + 4 < p.dloop_total) return false;
    if (d.dloop >= 13 && p.abt > 0x1000) return false;
    if (d.dloop > 10) {
      if (tbt > 0x200) return false;
      if (b(t.pos) == T && b(p.apos2 - 1) == T) return false;
      if (tl_dist > 5) return false;
      if (allbt > 0x10000 && p.tloop + 8 < p.dloop_total) return false;
      if (p.astem < 7) return false;
    }
    if (is_ag4(b(p.lpos + 1))) return false;
    if (p.cstem > 5) {
      if (p.cbt > 0x200) return false;
      if (tl_dist < 3) return false;
      if (!pur_like(b(d.dpos - 1))) return false;
    }
    if (p.cloop != 7) return false;
    if (sw_.mt_trna_kind == 2) return false;
    return true;
  }

  // The numbered rules are independent and their bonuses add up, so one candidate can profit from
  // several. Many repeat a condition with other limits. mabt leaves the acceptor stem out and
  // allbt includes it, so the two must not be swapped. c and lim come from the caller, so that
  // rule 4 judges the same excess that was charged there.
  double cloverleaf_bonuses(const Pair& p, const Darm& d, const TstemHit& t, double E, bool weakact,
                            std::uint32_t allbt, std::uint32_t mabt, unsigned c, unsigned lim) const {
    const std::int64_t tpos = t.pos, tlpos = tpos + t.stem, tl_dist = tpos - p.cend;
    const int tstem = t.stem, tl = t.loop, tarm = tl + 2 * tstem;
    const std::uint32_t tbt = t.bondtype, dbt = d.dbt;
    const int b_tm1 = b(tpos - 1), b_dm1 = b(d.dpos - 1), b_dm2 = b(d.dpos - 2);
    const int x1 = b(d.dlpos + 1);
    const bool d2wc = dpair(pair_wc, d, 2), d3wc = dpair(pair_wc, d, 3);
    const bool s21 = d.spacer1 == 2 && d.spacer2 == 1;
    const bool gtt = b(tlpos - 1) == G && b(tlpos) == T && b(tlpos + 1) == T;
    const int l0 = b(p.lpos), l1 = b(p.lpos + 1), e2 = b(p.lend - 2), e1 = b(p.lend - 1);

    // 1. A well-formed acceptor with the usual loop bases.
    bool spacer_ok = false;
    if (d.spacer1 == 3) {
      spacer_ok = !(tstem < 4 && tbt > 255) && d.dstem <= 4 && tl < 10 && tbt < 8192 && tl_dist >= 3 && tl_dist <= 5;
    } else if (d.spacer1 == 2) {
      spacer_ok = d.dstem <= 4;
    } else {
      spacer_ok = true;
    }
    if (mabt < 1024 && (b_dm2 == T || mabt < 768) && p.ea < -5.45 && dbt <= 511 && (d.spacer2 == 1 || mabt < 256) &&
        d.spacer1 >= 2 && p.c->stem_energy > -3.2 && spacer_ok && tl < 15 && d.dloop > 2 && tl_dist > 1 &&
        (b_dm2 == C ? l0 == C : l0 != A) && !pyr_like(b_dm1) && l1 == T && !pyr_like(e2)) {
      int run = 0;
      // Looks for three Watson-Crick pairs in a row anywhere in the acceptor stem. The bonus is
      // given once, at the first such run.
      for (std::int64_t k = 0; p.aend2 - 1 - k >= p.apos2; ++k) {
        run = pr(pair_wc, p.apos1 + k, p.aend2 - 1 - k) ? run + 1 : 0;
        if (run == 3) {
          E += 3;
          if (p.aGC > 0) E += 2;
          if (pair_wcgt[x1][b_tm1] && d2wc && tl_dist <= 5) E += 1;
          break;
        }
      }
      if (p.aWC < 2 && tbt + dbt < 512 && pair_wc[x1][b_tm1] && d2wc && d3wc && d.spacer1 == 2 && d.dstem > 2 &&
          tstem > 2 && tl_dist <= 5 && p.gcv > 1.2 && tl >= 4 && tl <= 8 && d.dloop < 9)
        E += 10;
    }
    // 2. A T-stem with a G-C pair.
    if (field(tbt, 0) != 0) {
      // The bonus depends on the combined bond type of the three inner stems. The middle band
      // rewards long stems, the lowest gives a flat 2.5, and above 767 a field 0 count in the
      // D-stem is required.
      if (mabt >= 256 && mabt <= 767) {
        if (d.spacer2 == 1 && field(dbt, 0) != 0 && b_dm1 != C && tl_dist <= 7 && tarm <= 21 && p.gcv > 1.2) {
          if (d.dstem < 4 && tstem > 4) E += 1;
          if (d.dstem >= 4 && tstem > 4) E += 5;
          if (d.dstem >= 4 && tstem >= 3 && tstem <= 4 && tbt < 256) E += 1;
        }
      } else if (mabt < 256) {
        if ((d.spacer1 < 3 || tstem > 2) && tl_dist > 0 && !pur_like(l0) && (d.spacer2 > 0 || l1 == T)) E += 2.5;
      } else if (field(dbt, 0) != 0) {
        if (tstem > 4 && gtt && l0 == C && l1 == T && p.lend >= 1 && e2 == A && e1 == A) E += 1;
        if (allbt <= 4095 && p.cbt < 256) E += 1;
      }
    }
    // 3. A full T-stem and a C opening the anticodon loop.
    if (tstem >= 5 && l0 == C) {
      if (tbt + dbt <= 511 && d.dloop > 3 && field(tbt, 0) != 0 && l1 == T) {
        if (b(p.lpos + 2) == T && b(p.lpos + 3) == A && b(p.lpos + 4) == C && b(p.lpos + 5) == A && p.cloop == 7)
          E += 0.5;
        if (p.cWC > 3 && s21 && d.dstem > 2 && d2wc && pair_wcgt[x1][b_tm1] && tl <= 9 && tl_dist <= 5) E += 3;
      }
      if (l1 == C && b(p.lpos + 2) == C && b(p.lpos + 3) == A && b(p.lpos + 4) == T && gtt) E += 1;
    }
    // 4. T and a purine before the D-stem.
    if (b_dm2 == T && is_ag4(b_dm1)) {
      if (l1 == T && e2 == A) {
        if (d2wc) {
          if (l0 == C && p.abt < 512) E += 1;
          if (l0 == C && s21 && tstem > 2 && tbt + dbt < 512 && allbt < 0x10000 && p.aWC > 2 && p.cWC > 3 && tl <= 9 &&
              tl_dist < 6)
            E += 3;
          if (weakact && gtt) {
            E += 1;
            if (s21 && tl > 4 && tbt <= 255 && pair_wc[x1][b_tm1]) E += 3;
          }
          if (s21 && tstem > 2 && tl < 10 && !pyr_like(e1) && d.dloop > 2 && tl_dist >= 2 && tl_dist <= 5) {
            if (pair_wcgt_gg[x1][b_tm1]) {
              if (tbt + dbt < 256) {
                E += 3.5;
                if (field(allbt, 2) == 0 && l0 == C) E += 1.5;
              }
              if (allbt < 0x10000 && tbt < 512) E += 2.5;
              if (p.abt < 256 && d3wc) E += 3;
              if (weakact && field(tbt, 0) != 0 && tbt < 256 && p.aWC > 5 && !pyr_like(e1) && p.cWC > 3) E += 2;
            } else if (!pr(pair_wcgt_ag_gg_tt, tpos, p.apos2 - 1)) {
              if (pair_wc[x1][b(tpos)]) E += 1.5;
            }
          }
        }
        if (p.gcv > 1.2 && p.aGC == 0 && p.abt < 256 && d.dloop > 3 && s21 && pair_wcgt[x1][b_tm1] && l0 == C) E += 5;
        if (tstem > 2 && p.cbt <= 255 && tbt <= 255 && d.dloop > 3 && tl_dist < 6 && s21 && pair_wcgt[x1][b_tm1])
          E += 2.5;
      }
      if (l1 == T && pair_wcgt_ag_tt[x1][b_tm1]) {
        if (l0 == T && b(p.lpos + 2) == G && b(p.lpos + 3) == T && b(p.lpos + 4) == G && e2 == G && d.dloop > 2) E += 1;
        if (dbt < 0x10000 && p.cbt < 256 && tstem > 2 && d2wc && tl_dist <= 5 && p.gcv >= 1.2 && d.dloop > 3) E += 1;
        if (tbt + dbt < 512 && weakact && s21 && l0 == C && !pyr_like(e2)) E += 0.5;
      }
      // Gives 2.5 back to a candidate charged for too many weaker pairs when fields 3 and 4 are
      // empty and the contact before the T-stem holds.
      if (c > lim && field(allbt, 3) == 0 && field(allbt, 4) == 0 && s21 && tstem > 2 && tarm <= 27 && d.dloop > 3 &&
          pair_wcgt_ag_gg_tt[x1][b_tm1])
        E += 2.5;
      if (tbt + dbt < 256 && field(tbt, 0) != 0 && pair_wcgt[x1][b_tm1]) {
        if (b_dm1 != A && d.spacer2 == 1) E += 0.5;
        if (b_dm1 == A && field(dbt, 0) != 0) E += 2;
      }
      if (p.lend >= 2 && tl_dist < 6 && d.dloop > 2 && d.spacer1 > 1 && e1 == A && e2 == A && p.cbt < 8192) E += 0.75;
    }
    // 5. A variable loop of three or more with a clean anticodon stem.
    if (tl_dist > 2 && d.dloop >= 3 && p.cbt < 512 && ((mabt & 0xc) != 0 || allbt < 4096)) {
      if (pair_wcgt[x1][b_tm1]) E += 1;
      if ((p.cbt | dbt) <= 255 && pair_wcgt[b_dm2][b(d.dlpos)] && pair_wcgt[b_dm2][b(d.d3pos - 1)] && s21 && l1 == T &&
          tstem > 2 && tl_dist < 6 && tl < 10 && e2 == A)
        E += 3;
    }
    // 6. The usual anticodon-loop bases.
    if (l1 == T && !pyr_like(e2)) {
      const bool longvar = tl_dist > 5;
      if (l0 == C) {
        if (s21 && tstem > 2 && tbt + dbt < 512 && p.aWC > 2 && p.cWC > 3 && !longvar && tl < 10) {
          if (p.abt > 0x20000 && pair_wcgt[x1][b_tm1]) E += 7;
          if (p.aWC > 5) E += 2;
        }
        if (p.gcv > 5 && field(allbt, 2) == 0 && s21 && b(tlpos - 1) == G && b(tlpos) == T && weakact && !longvar &&
            tl < 10)
          E += 2;
        if (p.cbt <= 0xffff && p.abt < 256 && s21 && tstem > 2 && p.cWC > 3 && pair_wcgt[x1][b_tm1] && !longvar &&
            tl < 10)
          E += 1.5;
      }
      if (tbt + dbt < 256 && p.aWC > 3 && p.cWC > 3 && tstem > 2 && tl_dist < 6 && tl < 10) {
        if (d.spacer1 == 2) {
          if (p.abt < 0x3000 && pair_wcgt_tt[x1][b_tm1]) E += 3;
          if (b_dm2 == T && gtt) E += 3.5;
        }
        if (p.aWC > 5 && !pur_like(l0) && field(tbt + dbt, 0) != 0 && b(tlpos - 1) == G && b(tlpos) == T) E += 3;
      }
      if (s21 && tbt + dbt < 1024 && mabt < 0x10000 && p.cWC > 2 && p.aWC > 4 && tl < 10 && !longvar) {
        if (tstem > 2 && allbt <= 0xffff && tbt + dbt <= 511 && p.cbt < 768) E += 1;
        if (tstem >= 5 && b(tlpos - 1) == G) E += 4;
      }
    }
    // 7. The canonical loop bases with a full T-stem.
    if (l0 != C && b_dm2 == T && p.aWC > 3 && dbt <= 255 && allbt <= 0xffff && mabt < 1280 && l1 == T && p.lend >= 1 &&
        e2 == A && e1 == A && tl_dist <= 5 && s21 && d.dstem > 2 && tstem >= 5 && d.dloop >= 3 && tl <= 9)
      E += 7;
    // 8. Well-paired acceptor and anticodon stems.
    if (p.aWC > 4 && p.cWC > 3 && field(p.acbt, 0) > 2) {
      if (field(dbt, 0) != 0 && tbt < 256 && wc_count(dbt) > 2 && !pyr_like(b_dm1) && b_dm2 == T &&
          pair_wc[x1][b_tm1] && l1 == T && !pur_like(l0) && !pyr_like(e2) && !pyr_like(e1) && p.lend >= 1 &&
          tl_dist >= 3 && tl_dist <= 5 && s21 && d.dloop >= 3 && tl <= 9)
        E += 6;
      if (p.cWC > 4 && p.abt < 0x10000 && pair_wcgt[x1][b_tm1] && l1 == T && !pur_like(l0) && !pyr_like(e2) &&
          tl_dist >= 3 && tl_dist <= 5 && d.dloop >= 3 && tl <= 9)
        E += 6;
    }
    return E;
  }

  MtSearchContext& cx_;
  const Strand& s_;
  const SearchSwitches& sw_;
  std::int64_t sc_ = 0;
  // Set at most once, in run, and never cleared, so a scorer serves a single search.
  bool unbucketed_ = false;
  bool eas_known_ = false;
  double eas_ = 0;
};

}  // namespace

// Entry point for one position. The best candidate is left in the context: its gene in te, its
// stem data beside it and its score in thresh. If nothing was kept, thresh still holds the
// starting value set by run.
void score_mt(MtSearchContext& cx) { Scorer(cx).run(); }

}  // namespace orvan::trnaseek::mt
