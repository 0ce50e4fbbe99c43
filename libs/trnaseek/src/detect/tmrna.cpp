// tmRNA detection around one T-arm hit: a tmRNA whose acceptor lies upstream of the T-arm,
// and a permuted one whose acceptor lies downstream.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "detect/detect.hpp"
#include "pipeline/switches.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace orvan::trnaseek {

namespace {

// Scores tmRNA genes around a T-arm by adding up T-arm, acceptor-side and resume-hit terms, and
// queues at most one candidate per arrangement. The upstream search pairs acceptor hits handed in
// by the caller with resume hits before the T-arm; the permuted search scans for its own acceptor
// hits after it. Both rate the acceptor side through acceptor_terms, using one partner table that
// depends only on the T-arm position. Buffers in DetectWork are overwritten on the way, and its
// resume memo has to be started for the strand before the first call.
constexpr int A = 0, C = 1, G = 2, T = 3;
constexpr int kPermutedLead = 54;

// A template whose energy is the score to beat: the searches start it at the threshold and replace
// it only on a strictly higher total. The intron offset matches the default parts, 13 + 7 + 8 =
// 28.
Gene empty_tmrna(double energy) {
  Gene g;
  g.genetype = 1;
  g.astem1 = g.astem2 = 7;
  g.atail = 1;
  g.dloop = 13;
  g.cstem = 8;
  g.intron = 28;
  g.var = 3;
  g.tstem = 5;
  g.tloop = 7;
  g.energy = energy;
  return g;
}

// The half pair scores against the 3' bases of the acceptor-side stem, whose 3' strand starts at
// q = tpos - 11 - l for lane l = 0..3: for pair j and 5' base code x, the four lanes' scores.
struct AcceptorPartners {
  // The four lanes lie side by side so that two aligned loads fetch them. A row is 32 bytes, so
  // 16-byte alignment of the array holds for its rows too.
  alignas(16) double score[8][6][4];
};

AcceptorPartners acceptor_partners(const Strand& s, std::int64_t tpos) {
  // The half pair scores by base code (0..5), read here without a call per pair.
  static const std::array<std::array<double, 6>, 6> half = [] {
    std::array<std::array<double, 6>, 6> t{};
    for (int x = 0; x < 6; ++x)
      for (int y = 0; y < 6; ++y) t[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = stem_pair_half(x, y);
    return t;
  }();
  AcceptorPartners p;
  for (int j = 0; j < 8; ++j) {
    for (int l = 0; l < 4; ++l) {
      // The strands run in opposite directions, so pair j = 0 takes the last base of the 3'
      // strand. The codes index six-wide tables and must lie in 0..5.
      const auto partner = static_cast<std::size_t>(s.at(tpos - 11 - l + 7 - j));
      for (std::size_t x = 0; x < 6; ++x) p.score[j][x][l] = half[x][partner];
    }
  }
  return p;
}

// The acceptor-side terms of an acceptor hit at a: false when its 8-pair stem is too weak.
bool acceptor_terms(const Strand& s, const StemHit& ah, std::int64_t tpos, const SearchSwitches& sw,
                    const AcceptorPartners& partners, double& abase, int& dloop, int& var) {
  const std::int64_t a = ah.pos;
  double best = -std::numeric_limits<double>::infinity();
  std::int64_t bd = 0, bq = 0;
  // Tries eight 5' places against four 3' places, 32 stems in all. The strict comparison below
  // keeps the smallest d, then the smallest lane, on a tie.
  for (std::int64_t d = a + 16; d <= a + 23; ++d) {
    // The four 3' strand places side by side, each lane summing its pairs in order.
#ifdef __SSE2__
    __m128d e01 = _mm_setzero_pd(), e23 = _mm_setzero_pd();
    for (int j = 0; j < 8; ++j) {
      const double* v = partners.score[j][s.at(d + j)];
      e01 = _mm_add_pd(e01, _mm_load_pd(v));
      e23 = _mm_add_pd(e23, _mm_load_pd(v + 2));
    }
    alignas(16) double e[4];
    _mm_store_pd(e, e01);
    _mm_store_pd(e + 2, e23);
#else
    double e[4] = {0, 0, 0, 0};
    for (int j = 0; j < 8; ++j) {
      const double* v = partners.score[j][s.at(d + j)];
      for (int l = 0; l < 4; ++l) e[l] += v[l];
    }
#endif
    for (int l = 0; l < 4; ++l) {
      if (e[l] > best) {
        best = e[l];
        bd = d;
        bq = tpos - 11 - l;
      }
    }
  }
  if (best < sw.tm_tag_threshold || ah.energy + best < sw.tm_aux_threshold) return false;
  // The chosen places give the sizes between the stems: dloop runs from 9 to 16, and var is 3 plus
  // the lane, so 3 to 6.
  dloop = static_cast<int>(bd - a - 7);
  var = static_cast<int>(tpos - 8 - bq);
  double bonus = 0;
  // The GG bonus counts once however many of the three places match, so the bonus is at most 14 +
  // 7 + 7 = 28.
  for (std::int64_t i = a + 10; i < a + 13; ++i) {
    if (s.at(i) == G && s.at(i + 1) == G) {
      bonus += 14.0;
      break;
    }
  }
  if (s.at(a + 1) == G) bonus += 7.0;
  if (s.at(a + 2) == G) bonus += 7.0;
  abase = ah.energy + best + bonus;
  return true;
}

int count_atail(const Strand& s, std::int64_t p, const SearchSwitches& sw) { return count_tail(s, p, sw).first; }

}  // namespace

void tmrna_search(const Strand& s, const StemHit& tarm, const std::vector<StemHit>& astem, const SearchSwitches& sw,
                  const StrandPlace& place, DetectWork& work, DetectOutput& out) {
  const std::int64_t tpos = tarm.pos;
  const std::int64_t tl = tpos + tarm.stem;
  const std::int64_t astem3 = tpos + 2 * tarm.stem + tarm.loop;

  double kga = 0;
  for (int shift = 0; shift < 2; ++shift) {
    std::int64_t f = tl - 10 + shift;
    double v = ((s.at(f) == G || s.at(f) == T) ? 6.0 : 0) + (s.at(f + 1) == G ? 6.0 : 0) + (s.at(f + 2) == A ? 6.0 : 0);
    kga = std::max(kga, v);
  }
  // Only a full match of G or T, then G, then A counts. Two of the three bases score 12 and are
  // dropped to 0.
  if (kga < 18.0) kga = 0;
  double tail_terms = (s.at(astem3 + 4) == T ? 10.0 : 0) + (s.at(astem3 + 5) == C ? 10.0 : 0) +
                      (s.at(astem3 + 6) == C ? 10.0 : 0) + (s.at(astem3 + 7) == A ? 10.0 : 0);
  double t_energy = tarm.energy;
  bool upstream = true;
  if (sw.tm_strict) {
    t_energy = g_corrected_energy(s, tarm);
    // A weak corrected T-arm turns off the upstream search only; the permuted search below still
    // runs, on the uncorrected energy in tbase_raw.
    if (t_energy < sw.tarm_threshold) upstream = false;
  }
  const double tbase = 1.59 * t_energy + kga + tail_terms;
  const double tbase_raw = 1.59 * tarm.energy + kga + tail_terms;

  // Acceptor-side terms once per acceptor hit.
  const std::size_t na = astem.size();
  // NaN marks acceptor hits without usable terms. The scoring loop tests for it, because a NaN
  // total would otherwise just fail comparisons silently.
  work.abase.assign(na, std::numeric_limits<double>::quiet_NaN());
  work.abase_dloop.assign(na, 0);
  work.abase_var.assign(na, 0);
  std::optional<AcceptorPartners> partners;
  bool terms_done = false;
  // The terms depend on the acceptor hit and the T-arm but not on the resume hit, so they are
  // computed once, and only when there is a resume hit to combine them with.
  auto ensure_terms = [&] {
    if (terms_done) return;
    terms_done = true;
    if (!partners) partners = acceptor_partners(s, tpos);
    for (std::size_t i = 0; i < na; ++i) {
      if (astem[i].energy < sw.tm_astem_threshold) continue;
      double ab;
      int dl, vr;
      if (acceptor_terms(s, astem[i], tpos, sw, *partners, ab, dl, vr)) {
        work.abase[i] = ab;
        work.abase_dloop[i] = dl;
        work.abase_var[i] = vr;
      }
    }
  };

  if (upstream) {
    scan_resume_hits(s, std::max<std::int64_t>(0, tpos - 321), sw.resume_scan_threshold, sw.tm_strict, work.resume,
                     out.messages, &work.resume_memo);
    if (!work.resume.empty()) {
      ensure_terms();
      Gene best = empty_tmrna(sw.tmrna_threshold);
      bool replaced = false;
      for (const StemHit& r : work.resume) {
        // Distance costs little, 0.3 for 300 bases, while a resume hit shorter than 24 bases loses
        // 15.
        double rscore = static_cast<double>(tpos - r.pos) * -0.001 + r.energy + tbase - (r.stem < 24 ? 15.0 : 0);
        for (std::size_t i = 0; i < na; ++i) {
          const StemHit& ah = astem[i];
          // Breaking here needs the acceptor hits in ascending position. Usable ones start 50 to
          // 250 bases before the resume hit.
          if (ah.pos > r.pos - 50) break;
          if (ah.pos < r.pos - 250 || ah.energy < sw.tm_astem_threshold || std::isnan(work.abase[i])) continue;
          double total = work.abase[i] + rscore;
          if (total > best.energy) {
            const std::int64_t a = ah.pos;
            best = empty_tmrna(total);
            best.tstem = tarm.stem;
            best.tloop = tarm.loop;
            best.dloop = work.abase_dloop[i];
            best.var = work.abase_var[i];
            best.tps = static_cast<int>(r.pos - a);
            best.tpe = best.tps + r.stem;
            // The 23 is the acceptor strand and both strands of the 8-pair stem, 7 + 8 + 8. With a
            // 1000, tpos 1300, var 3 and dloop 13, 261 bases lie between the two halves.
            best.nintron = static_cast<int>(tpos - a - best.var - best.dloop - 23);
            best.nbase = best.dloop + best.var + 2 * best.tstem + best.tloop + 30;
            best.pos = best.start = a;
            replaced = true;
          }
        }
      }
      if (replaced) {
        Gene& g = best;
        std::int64_t p = g.pos + g.nbase + g.nintron;
        int tail = count_atail(s, p, sw);
        // Taken before the tail is added, because the unspliced copy below counts its nine extra
        // bases from the body's end.
        const int body = g.nbase;
        g.nbase += tail;
        g.atail = tail;
        g.intron = g.dloop + g.astem1 + g.cstem;
        // Zero makes gene_name print a plain tmRNA; the permuted search stores a positive offset.
        g.asst = 0;
        int ne = std::min(kEseqCapacity, body + g.nintron + 9);
        for (int i = 0; i < ne; ++i) g.eseq[i] = static_cast<std::int8_t>(s.at(g.pos + i));
        int ns = std::min(kSeqCapacity, g.nbase);
        for (int i = 0; i < ns; ++i) {
          std::int64_t from = i < g.intron ? g.pos + i : g.pos + i + g.nintron;
          g.seq[i] = static_cast<std::int8_t>(s.at(from));
        }
        out.candidates.push_back(Candidate{std::move(g), place});
      }
    }
  }

  // Permuted tmRNA: the acceptor's 5' strand downstream of the T-arm.
  scan_astem5_hits(s, tpos + 26, tpos + 285, astem3, sw.astem_threshold, sw.astem_scan_threshold, work.permuted_astem,
                   out.messages);
  // A fresh best, so one T-arm can yield an upstream and a permuted candidate side by side.
  Gene best = empty_tmrna(sw.tmrna_threshold);
  bool replaced = false;
  for (const StemHit& ah : work.permuted_astem) {
    if (ah.pos > tpos + 285) break;
    if (ah.energy < sw.tm_astem_threshold) continue;
    double abase;
    int dloop, var;
    if (!partners) partners = acceptor_partners(s, tpos);
    if (!acceptor_terms(s, ah, tpos, sw, *partners, abase, dloop, var)) continue;
    const double pbase = abase + tbase_raw;
    // Reuses work.resume, so the upstream hits are gone from here on. This search has no distance
    // penalty.
    scan_resume_hits(s, ah.pos + 50, sw.resume_scan_threshold, sw.tm_strict, work.resume, out.messages,
                     &work.resume_memo);
    for (const StemHit& r : work.resume) {
      double total = r.energy + pbase - (r.stem < 24 ? 15.0 : 0);
      if (total > best.energy) {
        best = empty_tmrna(total);
        best.tstem = tarm.stem;
        best.tloop = tarm.loop;
        best.dloop = dloop;
        best.var = var;
        // The gene is anchored at the 3' strand of the 8-pair stem, and asst, tps and tpe are
        // offsets from there until the lead is added.
        best.pos = std::max<std::int64_t>(0, tpos - 8 - var);
        best.asst = static_cast<int>(ah.pos - best.pos);
        best.tps = static_cast<int>(r.pos - best.pos);
        best.tpe = best.tps + r.stem;
        replaced = true;
      }
    }
  }
  if (replaced) {
    Gene& g = best;
    // Length from pos to the end of the acceptor's 3' strand: with var 3, tstem 5 and tloop 7 it
    // is 8 + 3 + 10 + 7 + 7 = 35. The tail is counted from there.
    const int b = g.cstem + g.var + 2 * g.tstem + g.tloop + g.astem2;
    const int tail = count_atail(s, g.pos + b, sw);
    // Saved because the copies below still need offsets from pos, while the stored fields move by
    // the lead.
    const int tpe0 = g.tpe;
    const int asst0 = g.asst;
    g.atail = tail;
    g.start = g.pos - kPermutedLead;
    g.nbase = g.cstem + b + tail + g.astem1 + g.dloop + kPermutedLead;
    g.intron = b + tail + kPermutedLead;
    // Chosen so that nbase + nintron comes to tpe0 + 146 + 54, the span from start to 146 bases
    // past the old tpe.
    g.nintron = tpe0 + 146 - g.dloop - g.astem1 - tail - b - g.cstem;
    g.asst += kPermutedLead;
    g.tps += kPermutedLead;
    g.tpe += kPermutedLead;
    const std::int64_t from = std::max<std::int64_t>(0, g.pos - kPermutedLead);
    int ne = std::min(kEseqCapacity, tpe0 + 146);
    for (int i = 0; i < ne; ++i) g.eseq[i] = static_cast<std::int8_t>(s.at(from + i));
    // Writes the downstream acceptor part first and the T-arm part after it, which restores the
    // order of an unpermuted gene. The second length is cut to the room left in seq.
    int first = std::min(kSeqCapacity, g.dloop + g.astem1 + g.cstem);
    for (int i = 0; i < first; ++i) g.seq[i] = static_cast<std::int8_t>(s.at(g.pos + asst0 + i));
    int second = std::min(kSeqCapacity - first, b);
    for (int i = 0; i < second; ++i) g.seq[first + i] = static_cast<std::int8_t>(s.at(g.pos + i));
    out.candidates.push_back(Candidate{std::move(g), place});
  }
}

}  // namespace orvan::trnaseek
