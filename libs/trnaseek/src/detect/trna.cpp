// tRNA detection: the driver over the T-arm hits of one strand buffer, and the anticodon
// arm, intron placement and score of each candidate.
#include <algorithm>

#include "detect/detect.hpp"
#include "detect/mt.hpp"
#include "pipeline/switches.hpp"

namespace orvan::trnaseek {

namespace {

// Finds tRNA genes in one strand buffer by extending outward from T-arm hits, and hands the same
// hits to the tmRNA search. tmi_detect scans T-arms, then acceptor hits for each, then D-arms for
// each acceptor hit, and anticodon_step closes the gene with an anticodon arm and a score. The
// running best is kept per T-arm and its energy also prunes later work. Winners go through
// finish_trna into the output, and scan results live in shared work buffers that the next scan
// refills.
constexpr int A = 0, C = 1, G = 2, T = 3;
constexpr std::size_t kMaxCarmHits = 5000;
constexpr int kLongBody = 119;

bool is_purine(int b) { return b == A || b == G; }
bool is_pyrimidine(int b) { return b == C || b == T; }

// Anticodon-loop terms of a spliced loop whose position j lies at `at(j)`.
template <class At>
double loop_terms(const Strand& s, At at) {
  double v = 0;
  if (is_pyrimidine(s.at(at(0)))) v += 3.0;
  if (s.at(at(1)) == T) v += 7.0;
  if (is_purine(s.at(at(5)))) v += 2.0;
  return v;
}

}  // namespace

// With the tmRNA search off, the energy limit applies only when threshold_scale is below 1;
// otherwise the T-arm passes.
bool tarm_admitted(const Strand& s, const StemHit& tarm, const SearchSwitches& sw) {
  const double e = g_corrected_energy(s, tarm);
  if (sw.search_tmrna) return e >= sw.tarm_threshold;
  return sw.threshold_scale < 1.0 ? e >= sw.tarm_threshold : true;
}

void anticodon_step(const Strand& s, const StemHit& tarm, const StemHit& astem, const std::vector<DArmHit>& darm,
                    const SearchSwitches& sw, const StrandPlace& place, DetectWork& work, TrnaBest& best,
                    std::vector<Candidate>& out) {
  if (darm.empty()) return;
  const std::int64_t tpos = tarm.pos;
  const std::int64_t a = astem.pos;
  std::int64_t emin = darm[0].end, emax = darm[0].end;
  for (const DArmHit& d : darm) {
    emin = std::min(emin, d.end);
    emax = std::max(emax, d.end);
  }
  std::vector<CArmHit>& hits = work.carm;
  for (std::int64_t c = emin + sw.spacer2_min; c <= emax + sw.spacer2_max; ++c) {
    const DArmHit* dh = nullptr;
    for (const DArmHit& d : darm) {
      // Of the D-arm hits whose spacer reaches c, the strongest is used, the later one on a tie.
      // The outer range spans the extremes of the hits, so some c may have none and are skipped.
      if (d.end + sw.spacer2_min <= c && c <= d.end + sw.spacer2_max && (!dh || d.energy >= dh->energy)) dh = &d;
    }
    if (!dh) continue;
    const double base = dh->energy + astem.energy + tarm.energy;
    if (base < best.gene.energy - 49) continue;

    hits.clear();
    // These bounds keep the variable region at 3 to 26 bases and the loop at 6 or more.
    for (std::int64_t e = std::max(tpos - 27, c + 15); e <= tpos - 4; ++e) {
      int count = 0;
      for (int k = 0; k < 5; ++k) count += pair_count(s.at(c + k), s.at(e - k));
      if (count < 5) continue;
      if (hits.size() >= kMaxCarmHits) break;
      CArmHit h;
      h.stem = 5;
      h.loop = static_cast<int>(e - c - 9);
      h.energy = 0;
      for (int k = 0; k < 5; ++k) h.energy += cstem_pair(s.at(c + k), s.at(e - k));
      h.pos = e + 1;
      // A loop of 9 whose end bases pair can instead be a sixth pair around a loop of 7. The other
      // tests are the loop_terms positions 0, 1 and 5 of that shorter loop. Without this the hit
      // would be read as having a 2-base intron.
      if (h.loop == 9 && pairs(s.at(c + 5), s.at(c + 13)) && is_pyrimidine(s.at(c + 7)) && is_purine(s.at(c + 11)) &&
          is_pyrimidine(s.at(c + 6))) {
        h.stem = 6;
        h.loop = 7;
        h.energy += cstem_pair(s.at(c + 5), s.at(e - 5));
      }
      hits.push_back(h);
    }

    for (const CArmHit& h : hits) {
      double total = base + h.energy;
      // Apart from var_hairpin_score, later terms add at most 12 + 3 + 4 = 19, so a lower total
      // cannot catch up by them.
      if (total < best.gene.energy - 19) continue;
      const std::int64_t vl = tpos - h.pos;
      const std::int64_t cl = c + h.stem;
      const int L = h.loop;
      int I = 0, k = 0;
      if (L < 9) {
        // Loops of 6 to 8 bases count as having no intron, so a required minimum intron rules them
        // out.
        if (sw.min_intron > 0) continue;
        if (sw.cloop7 && L != 7) continue;
        if (vl > 17) total += var_hairpin_score(s, h.pos, vl);
        total += loop_terms(s, [cl](int j) { return cl + j; }) - 0.05 * static_cast<double>(vl) - (L != 7 ? 6.0 : 0);
      } else {
        I = L - 7;
        if (I < sw.min_intron || I > sw.max_intron) continue;
        if (vl > 17) total += var_hairpin_score(s, h.pos, vl);
        // The hairpin score is already in, and what follows adds at most 12 - 10 + 3 + 4 = 9.
        if (total < best.gene.energy - 9) continue;
        // Maps a position of the 7-base spliced loop to the buffer, jumping the intron from
        // position kk on. With kk 6 and I 20, position 5 is cl + 5 and position 6 is cl + 26.
        auto at_k = [cl, I](int kk) { return [cl, I, kk](int j) { return j < kk ? cl + j : cl + j + I; }; };
        if (sw.intron_fixed_position) {
          k = 6;
        } else {
          double best_score = 0;
          for (int kk = 0; kk <= 7; ++kk) {
            std::int64_t f = cl + kk, l = cl + kk + I - 1;
            double sc = 0;
            if (s.at(f) == A)
              sc += 0.1;
            else if (s.at(f) == G)
              sc += 0.05;
            if (s.at(l) == G) sc += 0.1;
            if (s.at(l - 1) == A && is_pyrimidine(s.at(l))) sc += 0.1;
            sc += loop_terms(s, at_k(kk));
            // A tiny bonus, smaller than the other terms, that settles near ties in favour of
            // position 6.
            if (kk == 6) sc += 0.01;
            if (kk == 0 || sc > best_score) {
              best_score = sc;
              k = kk;
            }
          }
        }
        // The search score only chose k; the total takes the loop terms at that k, a fixed cost of
        // 10 and a small length cost.
        total += (1.1 * static_cast<double>(vl) + I) * -0.002 + loop_terms(s, at_k(k)) - 10.0;
        if (I > 129) {
          std::int64_t l = cl + k + I - 1;
          if (s.at(l) != G) {
            if (s.at(l - 1) != A) total -= 4.0;
            if (!is_pyrimidine(s.at(l))) total -= 8.0;
          }
        }
      }
      auto spliced = [cl, I, k](int j) { return j < k ? cl + j : cl + j + I; };
      int ac0 = s.at(spliced(2)), ac1 = s.at(spliced(3)), ac2 = s.at(spliced(4));
      // A D-stem of six or more pairs is accepted only with anticodon TCA, which reads the codon
      // TGA.
      if (dh->stem >= 6) {
        if (!(ac0 == T && ac1 == C && ac2 == A)) continue;
        total += 3.0;
      } else if (is_purine(s.at(dh->pos - 1))) {
        bool run = false;
        for (int j = 0; j < 3 && !run; ++j) run = is_purine(s.at(h.pos + j)) && is_purine(s.at(h.pos + j + 1));
        if (run) total += 3.0;
      }
      if (h.stem == 6 && ac0 == C && ac1 == T && ac2 == A) total += 4.0;

      if (total < sw.trna_threshold) continue;
      Gene g;
      g.genetype = 0;
      g.atail = 1;
      if (dh->stem >= 6) {
        // The acceptor and T-stem make up 13 pairs together: 9 with a T-stem of 4, 8 with one of
        // 5.
        g.astem1 = g.astem2 = tarm.stem == 4 ? 9 : 8;
      } else {
        g.astem1 = g.astem2 = 7;
      }
      // The hit at a is the start of a 7-base strand, so a longer acceptor begins further
      // upstream, but not before the buffer.
      g.pos = std::max<std::int64_t>(0, a + 7 - g.astem1);
      const std::int64_t astem3 = tpos + 2 * tarm.stem + tarm.loop;
      // Provisional: finish_trna recomputes nbase from the parts below, so these have to be filled
      // in before it runs.
      g.nbase = static_cast<int>(astem3 - g.pos + g.astem1);
      g.spacer1 = static_cast<int>(dh->pos - a - 7);
      g.spacer2 = static_cast<int>(c - dh->end);
      g.dstem = dh->stem;
      g.dloop = dh->loop;
      g.cstem = h.stem;
      g.cloop = h.loop >= 9 ? 7 : h.loop;
      g.anticodon = static_cast<int>(c + h.stem - g.pos + 2);
      g.var = static_cast<int>(vl);
      g.tstem = tarm.stem;
      g.tloop = tarm.loop;
      g.energy = total;
      if (I > 0) {
        g.intron = static_cast<int>(c + h.stem - g.pos + k);
        g.nintron = I;
      }
      // Long spliced candidates are queued at once and leave best alone, so one T-arm can yield
      // several. The rest compete for a single place, and a later equal score wins.
      if (I > 0 && g.nbase + g.nintron > kLongBody) {
        finish_trna(s, g, place, sw, out);
      } else if (total >= best.gene.energy) {
        best.gene = g;
        best.replaced = true;
      }
    }
  }
}

void tmi_detect(const Strand& s, const SearchSwitches& sw, const StrandPlace& place, DetectWork& work,
                DetectOutput& out) {
  if (sw.search_mt) {
    find_mt_trna(s, sw, place, out);
    if (!sw.search_tmrna) return;
  }
  const bool trna = sw.search_trna && !sw.search_mt;
  const bool tmrna = sw.search_tmrna;
  std::int64_t tmin = std::max(0, sw.min_intron + 28);
  std::int64_t tmax = sw.max_intron + 93;
  std::int64_t scan_min, scan_max;
  // One acceptor scan serves both searches, so it covers the wider of the two windows; the tRNA
  // loop below narrows it again.
  if (trna && tmrna) {
    scan_min = std::min<std::int64_t>(tmin, 100);
    scan_max = std::max<std::int64_t>(tmax, 571);
  } else if (trna) {
    scan_min = tmin;
    scan_max = tmax;
  } else {
    scan_min = 100;
    scan_max = 571;
  }
  scan_tstem_hits(s, sw, work.tarm, out.messages);
  if (tmrna) work.resume_memo.start(s.n);
  for (const StemHit& t : work.tarm) {
    const std::int64_t tpos = t.pos;
    const std::int64_t astem3 = tpos + 2 * t.stem + t.loop;
    scan_astem5_hits(s, std::max<std::int64_t>(0, tpos - scan_max), std::max<std::int64_t>(0, tpos - scan_min), astem3,
                     sw.astem_threshold, sw.astem_scan_threshold, work.astem, out.messages);
    // Runs before the tRNA admission test, so a T-arm refused there still gets its tmRNA search.
    if (tmrna) tmrna_search(s, t, work.astem, sw, place, work, out);
    if (!trna) continue;
    if (!tarm_admitted(s, t, sw)) continue;
    const bool gflag = s.at(tpos + t.stem + 1) == G;
    TrnaBest best;
    best.gene.genetype = 0;
    // Starting at the threshold lets the pruning work before a first candidate is found; replaced
    // tells whether one was.
    best.gene.energy = sw.trna_threshold;
    for (const StemHit& ah : work.astem) {
      if (ah.pos < tpos - tmax) continue;
      // Stopping here relies on acceptor hits in ascending position.
      if (ah.pos > tpos - tmin) break;
      double lev = tertiary_pair(s.at(ah.pos + 13), s.at(tpos - 1));
      scan_darm_hits(s, ah.pos, lev, gflag, sw, work.darm);
      anticodon_step(s, t, ah, work.darm, sw, place, work, best, out.candidates);
    }
    if (best.replaced) finish_trna(s, best.gene, place, sw, out.candidates);
  }
}

}  // namespace orvan::trnaseek
