// The mitochondrial tRNA search: the shared energy tables and stem walk, the driver over the
// positions of a strand buffer, and the finishing of its candidates.
#include <algorithm>

#include "detect/detect.hpp"
#include "detect/mt.hpp"
#include "pipeline/switches.hpp"

namespace orvan::trnaseek {
namespace mt {

namespace {

using Energy = std::array<std::array<double, 6>, 6>;

// Costs are zero or below and symmetric: C-G 0, A-T 0.5, G-T 1.2, T-T 2.9, other base pairs 3.
// Code 4 takes the cost of the best partner it could stand for; code 5 costs 3 against everything.
constexpr Energy kBondEnergy{{{-3.0, -3.0, -3.0, -0.5, -0.5, -3.0},
                              {-3.0, -3.0, 0.0, -3.0, 0.0, -3.0},
                              {-3.0, 0.0, -3.0, -1.2, 0.0, -3.0},
                              {-0.5, -3.0, -1.2, -2.9, -0.5, -3.0},
                              {-0.5, 0.0, 0.0, -0.5, 0.0, -3.0},
                              {-3.0, -3.0, -3.0, -3.0, -3.0, -3.0}}};

// A negative code reads as 0, the same as base A, and not as code 5.
int clamp(int b) { return b < 0 ? 0 : b > 5 ? 5 : b; }

}  // namespace

double bond_energy(int x, int y) { return kBondEnergy[clamp(x)][clamp(y)]; }

// Each class has its own hex digit, so summed values count pairs per class: two C-G and one A-T
// give 0x12. A digit holds up to 15. Code 4 adds nothing unless it faces code 5.
std::uint32_t bond_kind(int x, int y) {
  x = clamp(x);
  y = clamp(y);
  if (x == 5 || y == 5) return 0x10000;
  if (x == 4 || y == 4) return 0;
  if (x + y == 3) return (x == C || x == G) ? 0x1 : 0x10;
  if ((x == G && y == T) || (x == T && y == G)) return 0x100;
  if ((x == A && y == G) || (x == G && y == A) || (x == T && y == T)) return 0x1000;
  return 0x10000;
}

// The class only switches the bonus on; its size depends on the neighbouring pair x, y, which must
// be C-G or a code 4 that could make it one.
double mismatch_stack(int cls, int x, int y) {
  if (cls == 0) return 0;
  x = clamp(x);
  y = clamp(y);
  bool cg = (x == C && y == G) || (x == G && y == C);
  bool with4 = (x == 4 && (y == C || y == G || y == 4)) || (y == 4 && (x == C || x == G));
  return cg || with4 ? 0.1 : 0;
}

// Code 4 opposite C earns 0.005 like C-G, but opposite G or T it earns 0.01 like G-T. A-T and A-4
// earn nothing.
double closing_bonus(int x, int y) {
  x = clamp(x);
  y = clamp(y);
  if ((x == C && y == G) || (x == G && y == C) || (x == C && y == 4) || (x == 4 && y == C)) return 0.005;
  if ((x == G && y == T) || (x == T && y == G) || (x == G && y == 4) || (x == 4 && y == G) || (x == T && y == 4) ||
      (x == 4 && y == T) || (x == 4 && y == 4))
    return 0.01;
  return 0;
}

// Unlike closing_bonus, C-G earns the same 0.01 as G-T here.
double closing_bonus_small(int x, int y) {
  x = clamp(x);
  y = clamp(y);
  if ((x == C && y == G) || (x == G && y == C) || (x == G && y == T) || (x == T && y == G) || (x == 4 && y == 4))
    return 0.01;
  if ((x == 4 && (y == C || y == G || y == T)) || (y == 4 && (x == C || x == G || x == T))) return 0.01;
  return 0;
}

// Walks inward, p rising and q falling. bondtype is added to and never reset, so a caller can
// total several stems but must set its starting value.
double stem_walk(const Strand& s, std::int64_t p, std::int64_t q, int n, std::uint32_t& bondtype) {
  if (n <= 0) return 0;
  int x = s.at(p), y = s.at(q);
  // The first pair has no outer neighbour within the stem, so only the inner one can stack on it.
  double e = bond_energy(x, y) + mismatch_stack(mis_ag_tt[x][y], s.at(p + 1), s.at(q - 1));
  bondtype += bond_kind(x, y);
  for (int k = 1; k < n; ++k) {
    int xp = x, yp = y;
    x = s.at(p + k);
    y = s.at(q - k);
    if (!pair_wc[x][y]) {
      int xn = s.at(p + k + 1), yn = s.at(q - k - 1);
      if (!pair_wc[xp][yp]) {
        if (x == G && y == T && xp == T && yp == G) e -= 0.5;
        if (x == T && y == G && xp == G && yp == T) e -= 0.5;
        // A second T-T in a row gets 2.0 back, so it costs 0.9 instead of 2.9 before the other
        // terms.
        if (x == T && y == T && xp == T && yp == T) e += 2.0;
        // The last pair is exempt, because its next neighbour lies outside the stem.
        if (k < n - 1 && !pair_wcgt[xn][yn]) e -= 1.0;
      }
      int cls = mis_ag_tt[x][y];
      e += mismatch_stack(cls, xp, yp) + mismatch_stack(cls, xn, yn);
    }
    e += bond_energy(x, y);
    bondtype += bond_kind(x, y);
  }
  return e;
}

// The stem lengths and tail here are starting values; finish_mt_candidate overwrites astem1,
// astem2 and atail.
Gene candidate_template() {
  Gene g;
  g.astem1 = 7;
  g.astem2 = 7;
  g.atail = 1;
  g.spacer1 = 2;
  g.spacer2 = 1;
  g.dstem = 4;
  g.dloop = 7;
  g.cstem = 5;
  g.cloop = 7;
  g.intron = 0;
  g.nintron = 0;
  g.anticodon = 0;
  g.var = 5;
  g.varbp = 0;
  g.tstem = 5;
  g.tloop = 7;
  g.genetype = 0;
  return g;
}

MtSearchContext::MtSearchContext(const Strand& strand, const SearchSwitches& options, std::int64_t positions,
                                 std::string& msgs)
    : s(strand),
      sw(&options),
      lseq(positions),
      thresh(options.mt_threshold),
      tarm_threshold(options.mt_tarm_threshold),
      tthresh(options.mt_threshold),
      dthresh(options.mt_dt_threshold),
      dtthresh(options.mt_t_threshold),
      darm_threshold(options.mt_darm_threshold),
      messages(&msgs) {
  // gc_before[i] counts C and G in bases 0 to i - 1, so a range [a, b) holds gc_before[b] -
  // gc_before[a]. CCAG gives 0, 1, 2, 2, 3.
  gc_before.assign(static_cast<std::size_t>(std::max<std::int64_t>(strand.n, 0)) + 1, 0);
  for (std::int64_t i = 0; i < strand.n; ++i) {
    const int b = strand.at(i);
    gc_before[static_cast<std::size_t>(i + 1)] = gc_before[static_cast<std::size_t>(i)] + (b == C || b == G);
  }
  dhit.reserve(kDhitCapacity);
  thit.reserve(kThitCapacity);
  ahit.reserve(kAhitCapacity);
}

// Returns the match count and the tail length, with d as the base just after the acceptor stem.
// Without divergence the matches must be contiguous; with it, gaps are allowed and the last match
// sets the length: AGGA gives {2, 4}, against {1, 1} without.
std::pair<int, int> mt_tail(const Strand& s, std::int64_t d, bool divergence) {
  const bool a0 = s.at(d) == A, c1 = s.at(d + 1) == C, c2 = s.at(d + 2) == C, a3 = s.at(d + 3) == A;
  if (!divergence) {
    if (!c1) return {1, 1};
    int len = c2 && a3 ? 4 : c2 ? 3 : 2;
    return {len, len};
  }
  if (a3) {
    int count = c1 + c2 + 1;
    if (count <= 1) count += a0;
    return {count, 4};
  }
  if (c2) return {c1 ? 2 : 1 + a0, 3};
  return {c1 + a0, c1 + 1};
}

Gene finish_mt_candidate(const Strand& s, const MtCandidate& c, const SearchSwitches& sw) {
  Gene g = c.gene;
  const std::int64_t t3 = g.pos + g.nbase;  // first base of the acceptor 3' strand
  int n = g.nbase;
  int acceptor = c.astem;
  auto atail_of = [](std::pair<int, int> t) { return t.first < 2 ? 1 : t.second; };
  // The extra pair is added outside the stem: pos drops by one while n and the anticodon offset
  // grow by one, so pos + n still equals t3.
  auto take_eight = [&g, &n, &acceptor]() {
    acceptor = 8;
    g.pos -= 1;
    g.anticodon += 1;
    n += 1;
  };
  std::pair<int, int> tail;
  if (!sw.allow_astem8) {
    tail = mt_tail(s, t3 + c.astem, sw.tail_divergence != 0);
  } else if (c.astem8_discrim == 1) {
    take_eight();
    tail = mt_tail(s, t3 + 8, sw.tail_divergence != 0);
  } else {
    tail = mt_tail(s, t3 + c.astem, sw.tail_divergence != 0);
    if (c.astem8 == 1) {
      auto tail8 = mt_tail(s, t3 + 8, sw.tail_divergence != 0);
      // A tie goes to the eight-pair stem.
      if (tail8.first >= tail.first) {
        take_eight();
        tail = tail8;
      }
    }
  }
  g.astem1 = g.astem2 = acceptor;
  g.atail = atail_of(tail);
  // Until here nbase left out the acceptor 3' strand and tail: 60 with a stem of 7 and a tail of 4
  // becomes 71. t3 had to be taken before this.
  g.nbase = n + acceptor + g.atail;
  g.start = g.pos;
  // The bases from the gene's first one, as far as the buffer reaches.
  const std::int64_t m = std::min<std::int64_t>(std::max<std::int64_t>(s.n - g.pos, 0), n + acceptor + 9);
  g.seq.fill(5);
  g.eseq.fill(5);
  // The copy runs 5 to 8 bases past the tail where the strand allows; places not reached keep code
  // 5.
  for (std::int64_t i = 0; i < m && i < kEseqCapacity; ++i) {
    auto b = static_cast<std::int8_t>(s.at(g.pos + i));
    if (i < kSeqCapacity) g.seq[static_cast<std::size_t>(i)] = b;
    g.eseq[static_cast<std::size_t>(i)] = b;
  }
  return g;
}

}  // namespace mt

void find_mt_trna(const Strand& s, const SearchSwitches& sw, const StrandPlace& place, DetectOutput& out) {
  const std::int64_t lseq = s.n;
  const std::int64_t lo = std::max(sw.left_scan_offset, 0), ro = std::max(sw.right_scan_offset, 0);
  // Also covers an empty strand, since both offsets are at least 0.
  if (lo + ro >= lseq) return;
  mt::MtSearchContext cx(s, sw, lseq, out.messages);
  std::vector<mt::MtCandidate> found;
  for (std::int64_t sc = lo; sc <= lseq - ro - 1; ++sc) {
    // The scans share cx and run in this order for each position; without a C-stem hit or an
    // acceptor hit the rest is skipped.
    mt::scan_cstems(cx, sc);
    if (cx.nch == 0) continue;
    mt::scan_tstems(cx, sc);
    mt::scan_dstems(cx, sc);
    mt::scan_astems(cx, sc);
    if (cx.ahit.empty()) continue;
    mt::score_mt(cx);
    // A te.pos of 0 is read as no candidate.
    if (cx.te.pos != 0) found.push_back(mt::MtCandidate{cx.te, cx.astem, cx.astem8, cx.astem8_discrim});
  }
  for (const mt::MtCandidate& c : found) out.candidates.push_back(Candidate{mt::finish_mt_candidate(s, c, sw), place});
}

}  // namespace orvan::trnaseek
