/*
 * Finds the stretches of a target that the model matches and scores them. decode_domains turns a
 * forward and a backward matrix into running totals of expected domain begins and ends plus a
 * per-residue occupancy, which define_domains thresholds into regions. A region that looks like
 * one domain becomes an envelope directly; a crowded one is split by sampling paths and clustering
 * their segments. Envelopes are then rescored alone, with a null2 correction taken from the
 * samples or else from the envelope's posteriors. Curves, counters and matrix buffers live in the
 * Pipeline and are overwritten by later calls.
 */
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

#include "../diagnostics/dump.hpp"
#include "orvan/profile/alignment.hpp"
#include "orvan/profile/pipeline.hpp"
#include "orvan/profile/sampling.hpp"

namespace orvan::profile {

namespace {

// Scores are summed in nats; dividing by this turns them into bits.
constexpr double kLn2 = 0.69314718055994530942;

// Residues side by side in the odds table: the canonical count rounded up to whole vectors.
std::size_t odds_width(const Profile& gm) { return (static_cast<std::size_t>(gm.alphabet.K) + 3) / 4 * 4; }

// e^(match score) of every canonical residue x at every node k, at k * odds_width + x (0 in the
// padding): the null2 sums read them 200 times per sampled region, every residue at once.
std::vector<float> match_odds_table(const Profile& gm) {
  // A width of whole vectors lets the summing loop run without a scalar tail: 20 residues stay 20,
  // 21 would become 24.
  const std::size_t width = odds_width(gm);
  // Row 0 stays zero, so that nodes, which count from 1, index the table directly.
  std::vector<float> t(width * (static_cast<std::size_t>(gm.m) + 1), 0.0f);
  for (int x = 0; x < gm.alphabet.K; ++x) {
    for (int k = 1; k <= gm.m; ++k) t[k * width + x] = odds_of(gm.msc(static_cast<std::uint8_t>(x), k));
  }
  return t;
}

// Null2 odds per residue code from per-node match and insert shares and the loop shares. Each
// residue's sum runs over the nodes in order, four residues to a vector (the same additions).
std::vector<float> null2_from_shares(const Profile& gm, const std::vector<float>& odds,
                                     const std::vector<float>& mshare, const std::vector<float>& ishare, float loops) {
  const Alphabet& a = gm.alphabet;
  const std::size_t width = odds_width(gm);
  std::vector<float> sums(width, 0.0f);
  for (int k = 1; k <= gm.m; ++k) {
    const __m128 m = _mm_set1_ps(mshare[k]), ins = _mm_set1_ps(ishare[k]);
    const float* e = odds.data() + static_cast<std::size_t>(k) * width;
    // width is a multiple of 4, so the last load ends exactly at the row's end. The unaligned
    // forms are used because a plain float vector does not ask for vector alignment.
    for (std::size_t x = 0; x < width; x += 4) {
      // An insert share is added without an odds factor: inserted residues count with odds 1.
      const __m128 term = _mm_add_ps(_mm_mul_ps(m, _mm_loadu_ps(e + x)), ins);
      _mm_storeu_ps(sums.data() + x, _mm_add_ps(_mm_loadu_ps(sums.data() + x), term));
    }
  }
  // Codes that neither loop below reaches (K, Kp-2 and Kp-1) keep odds 1, whose log adds nothing
  // to a correction.
  std::vector<float> n2(a.Kp, 1.0f);
  // Loop states count with odds 1 as well, so their share is added as it is.
  for (int x = 0; x < a.K; ++x) n2[x] = sums[x] + loops;
  // A degenerate code gets the plain mean of its members' odds: members at 1.2 and 0.8 give 1.0.
  // The canonical entries must be filled first.
  for (int x = a.K + 1; x <= a.Kp - 3; ++x) {
    float s = 0;
    int n = 0;
    for (int j = 0; j < a.K; ++j) {
      if (a.has_member(x, j)) {
        s += n2[j];
        ++n;
      }
    }
    n2[x] = n > 0 ? s / static_cast<float>(n) : 1.0f;
  }
  return n2;
}

// Null2 of one sampled domain: the shares of the states its path used.
std::vector<float> null2_by_trace(const Profile& gm, const std::vector<float>& odds,
                                  const std::vector<TraceStep>& steps, std::size_t from, std::size_t to) {
  std::vector<float> ms(gm.m + 1, 0.0f), is(gm.m + 1, 0.0f);
  int ld = 0;
  // The range includes both ends, which are the B and E steps of one domain. These and the D steps
  // emit nothing and are left out of ld.
  for (std::size_t z = from; z <= to; ++z) {
    const auto& st = steps[z];
    if (st.state == TraceState::M && st.k >= 1 && st.k <= gm.m) {
      ms[st.k] += 1;
      ++ld;
    } else if (st.state == TraceState::I && st.k >= 1 && st.k <= gm.m) {
      is[st.k] += 1;
      ++ld;
    }
  }
  // Without an emitting step there is nothing to divide by, so every code gets the neutral odds 1.
  if (ld == 0) return std::vector<float>(gm.alphabet.Kp, 1.0f);
  // Counts become shares of the emitted residues: node 5 matched twice in 10 emitting steps gets
  // 0.2.
  const auto inv = static_cast<float>(1.0 / ld);
  for (int k = 0; k <= gm.m; ++k) {
    ms[k] *= inv;
    is[k] *= inv;
  }
  // The loop share is 0 because a path between B and E visits no N, J or C state.
  return null2_from_shares(gm, odds, ms, is, 0.0f);
}

// Null2 of an envelope from its posterior matrix.
std::vector<float> null2_by_expectation(const Profile& gm, const std::vector<float>& odds, const ForwardPart& fp,
                                        const VectorDpMatrix& pp, int Ld) {
  const auto Q = fp.segments;
  std::vector<float> ms(gm.m + 1, 0.0f), is(gm.m + 1, 0.0f);
  float n = 0, j = 0, c = 0;
  for (int i = 1; i <= Ld; ++i) {
    for (std::size_t q = 0; q < Q; ++q) {
      for (int z = 0; z < 4; ++z) {
        // Undoes the striped layout, where neighbouring lanes are Q nodes apart. With Q = 3 and M
        // = 10, q = 1 and z = 2 give node 8, while q = 2 and z = 3 give 12, a padding lane that
        // must be skipped to stay inside ms and is.
        std::size_t k = q + 1 + z * Q;
        if (k > static_cast<std::size_t>(gm.m)) continue;
        ms[k] += pp.cell(i, q, 0)[z];
        is[k] += pp.cell(i, q, 1)[z];
      }
    }
    n += pp.xs(i, kVN);
    j += pp.xs(i, kVJ);
    c += pp.xs(i, kVC);
  }
  // Ld must be at least 1; the caller skips envelopes shorter than 3.
  const auto inv = static_cast<float>(1.0 / Ld);
  for (int k = 0; k <= gm.m; ++k) {
    ms[k] *= inv;
    is[k] *= inv;
  }
  return null2_from_shares(gm, odds, ms, is, j * inv + (c * inv + n * inv));
}

}  // namespace

// Both matrices must cover rows 0 to L of the same target. The results have L + 1 entries with a
// zero at index 0, so a difference such as btot[j] - btot[j - 1] is valid from j = 1.
DomainCurves decode_domains(int L, const VectorDpMatrix& fwd, const VectorDpMatrix& bck, const ForwardPart& fp) {
  DomainCurves c;
  c.btot.assign(L + 1, 0.0f);
  c.etot.assign(L + 1, 0.0f);
  c.mocc.assign(L + 1, 0.0f);
  const auto& sp = fp.special_probs;
  // The backward value of N at row 0 stands for the whole target, so its inverse turns forward
  // times backward products into probabilities.
  float f = 1.0f / bck.xs(0, kVN);
  for (int i = 1; i <= L; ++i) {
    c.btot[i] = c.btot[i - 1] + f * ((fwd.xs(i - 1, kVB) * bck.xs(i - 1, kVB)) * fwd.scales[i - 1]);
    // When the backward pass scaled its rows by itself, f gathers the ratio of the two scalings
    // over the rows passed. The update sits between the two sums because btot reads row i - 1 and
    // etot reads row i.
    if (bck.own_scales && bck.scales[i - 1] > 0) f = f * (fwd.scales[i - 1] / bck.scales[i - 1]);
    c.etot[i] = c.etot[i - 1] + f * ((fwd.xs(i, kVE) * bck.xs(i, kVE)) * fwd.scales[i]);
    // Residue i is emitted either by the model or by an N, J or C loop going from row i - 1 to row
    // i, so occupancy is what the three loop probabilities leave of 1.
    c.mocc[i] = 1.0f - ((f * (sp[kNLoop] * (fwd.xs(i - 1, kVN) * bck.xs(i, kVN))) +
                         f * (sp[kJLoop] * (fwd.xs(i - 1, kVJ) * bck.xs(i, kVJ)))) +
                        f * (sp[kCLoop] * (fwd.xs(i - 1, kVC) * bck.xs(i, kVC))));
  }
  return c;
}

// Expects dsq to be indexed from 1 and the curves to hold L + 1 entries. Unless it returns before
// rescoring, gm is left configured as single-hit for length L, so a caller that needs another mode
// must configure it again.
DomainResult define_domains(Pipeline& pl, Profile& gm, std::span<const std::uint8_t> dsq, int L,
                            const DomainCurves& curves, float null_score, float filter_score) {
  DomainResult out;
  const auto& o = pl.options;
  pl.nexpected = 0;
  pl.nregions = pl.nclustered = pl.noverlaps = pl.nenvelopes = 0;
  pl.btot = curves.btot;
  pl.etot = curves.etot;
  pl.mocc = curves.mocc;
  // The last running total is the expected number of domains in the whole target.
  pl.nexpected = pl.btot[L];
  const auto& btot = pl.btot;
  const auto& etot = pl.etot;
  const auto& mocc = pl.mocc;
  const int M = gm.m;
  out.null2.assign(L + 1, 0.0f);
  // Marks residues whose null2 came from sampled paths, so that rescoring does not replace it.
  std::vector<char> null2_set(L + 1, 0);
  const std::vector<float> odds = match_odds_table(gm);
  if (dump::on("PROFENG_DUMP_MOCC")) {
    dump::linef("#DECODE rt1={:.6f} rt2={:.6f} rt3={:.6f} nexpected={:.6f} L={}", o.rt1, o.rt2, o.rt3, pl.nexpected, L);
    for (int i = 1; i <= L; ++i) dump::linef("#DEC {} {:.9f} {:.9f} {:.9f}", i, mocc[i], btot[i], etot[i]);
  }
  const bool debug_regions = dump::on("PROFENG_DEBUG_REGIONS"), traces = dump::on("PROFENG_DUMP_TRACES");

  // Regions: stretches that the model occupies, from where a domain begins to where one ends.
  std::vector<std::pair<int, int>> regions;
  int start = -1;
  bool triggered = false;
  for (int j = 1; j <= L; ++j) {
    if (!triggered) {
      // Until the trigger, start follows j as long as the occupancy not explained by a domain
      // beginning right here is below rt2. With rt2 = 0.1, occupancy 0.30 and begin mass 0.25
      // leave 0.05, so start moves to j. It must move before the trigger test, since both can
      // happen at the same residue.
      if (mocc[j] - (btot[j] - btot[j - 1]) < o.rt2 || start == -1) start = j;
      // rt1 is the occupancy that confirms a region; a stretch that stays below it leaves no
      // trace.
      triggered = mocc[j] >= o.rt1;
    } else if (mocc[j] - (etot[j] - etot[j - 1]) < o.rt2) {
      // The mirror rule closes the region once nearly all occupancy at j belongs to domains ending
      // there. Resetting start afterwards keeps regions disjoint.
      if (start >= 1 && j >= start) regions.emplace_back(start, j);
      ++pl.nregions;
      triggered = false;
      start = -1;
    }
  }

  std::vector<std::pair<int, int>> envelopes;
  for (auto [ri, rj] : regions) {
    float max_min = 0;
    for (int k = ri; k <= rj; ++k) {
      // For a cut at k, takes the smaller of the ends expected up to k and the begins expected
      // from k on. One clear domain stays near 0 at every cut, while two clear ones reach about 1
      // between them, because one has ended and another is still to begin.
      max_min = std::max(max_min, std::min(etot[k] - etot[ri - 1], btot[rj] - btot[k - 1]));
    }
    if (debug_regions) {
      dump::linef("[region] {}..{} len={} max_min={:.4f} nexpected={:.4f} rt3={:.4f}", ri, rj, rj - ri + 1, max_min,
                  btot[rj] - btot[ri - 1], o.rt3);
    }
    if (traces) dump::linef("#REG {} {} {:.9f} {} rt3={:.6f}", ri, rj, max_min, max_min >= o.rt3 ? 1 : 0, o.rt3);
    if (max_min < o.rt3) {
      envelopes.emplace_back(ri, rj);
      continue;
    }
    // Several domains may share the region: sample paths and group the domains they show.
    SamplerRng rng = SamplerRng::seeded(o.seed);
    const int Lr = rj - ri + 1;
    // The copy is indexed from 1, with a sentinel at position 0 and another at Lr + 1.
    DigitalSequence rseq(Lr + 2, kSentinel);
    for (int p = 1; p <= Lr; ++p) rseq[p] = dsq[ri + p - 1];
    Profile rp = gm;
    // Works on a copy, so gm keeps its mode. The length is that of the whole target, not of the
    // region.
    rp.reconfig_multihit(L);
    ForwardPart rfp = VectorProfile::fill_forward_part(rp);
    if (traces) {
      dump::linef("#REGION ireg={} jreg={} Lr={} nsamples={} M={} omL={} mode=1", ri, rj, Lr, kSamples, M, L);
    }
    VectorDpMatrix rmx = VectorDpMatrix::reuse_or_new(pl.region_matrix, M, Lr, rfp.segments);
    forward_filter(rseq, Lr, rfp, rmx);
    std::vector<SampledSegment> segments;
    std::vector<float> acc(Lr + 1, 0.0f);
    // The generator is seeded anew for this region, so its samples do not depend on how many
    // regions were sampled before.
    for (int t = 0; t < kSamples; ++t) {
      Trace tr = stochastic_trace(rng, Lr, rfp, rmx);
      const auto& st = tr.steps;
      std::vector<SampledSegment> mine;
      std::vector<std::pair<std::size_t, std::size_t>> spans;
      bool open = false, seen_m = false;
      std::size_t b_at = 0;
      SampledSegment cur;
      for (std::size_t z = 0; z < st.size(); ++z) {
        if (st[z].state == TraceState::B) {
          open = true;
          seen_m = false;
          b_at = z;
          // The sample number t goes with the segment so that clustering can count distinct
          // samples instead of segments.
          cur = SampledSegment{t, 0, 0, 0, 0};
        } else if (st[z].state == TraceState::M && open) {
          if (!seen_m) {
            cur.start = st[z].i;
            cur.model_start = st[z].k;
            seen_m = true;
          }
          // Overwritten at every match, so the segment finally ends at the last match state before
          // E.
          cur.end = st[z].i;
          cur.model_end = st[z].k;
        } else if (st[z].state == TraceState::E && open) {
          mine.push_back(cur);
          spans.emplace_back(b_at, z);
          open = false;
        }
      }
      if (traces) {
        dump::linef("#TR {} ndom={} N={}", t, mine.size(), st.size());
        for (std::size_t d = 0; d < mine.size(); ++d) {
          dump::linef("#SEG {} {} {} {} {} {}", t, d, mine[d].start, mine[d].end, mine[d].model_start,
                      mine[d].model_end);
        }
      }
      // pos only moves forward through the domains of a path, so each residue receives one
      // addition per sample and the sum can be divided by kSamples.
      int pos = 1;
      for (std::size_t d = 0; d < mine.size(); ++d) {
        auto n2 = null2_by_trace(gm, odds, st, spans[d].first, spans[d].second);
        for (; pos <= mine[d].start && pos <= Lr; ++pos) acc[pos] += 1.0f;
        for (; pos <= mine[d].end && pos <= Lr; ++pos) {
          // A code beyond the odds table counts as neutral.
          acc[pos] += rseq[pos] < n2.size() ? n2[rseq[pos]] : 1.0f;
        }
      }
      for (; pos <= Lr; ++pos) acc[pos] += 1.0f;
      // Moves segments from region to target coordinates: with ri = 101, position 1 becomes 101.
      for (auto s : mine) {
        s.start += ri - 1;
        s.end += ri - 1;
        segments.push_back(s);
      }
    }
    for (int p = 1; p <= Lr; ++p) {
      if (acc[p] > 0) {
        // The odds are averaged first and the log is taken of the mean, not the other way round.
        out.null2[ri - 1 + p] = std::log(acc[p] / static_cast<float>(kSamples));
        null2_set[ri - 1 + p] = 1;
      }
    }
    // Hands the buffer back so the next region can reuse it; sampling must be finished by now.
    pl.region_matrix = std::move(rmx);
    auto clusters = cluster_sampled_domains(segments);
    std::vector<char> removed(clusters.size(), 0);
    for (std::size_t a = 0; a < clusters.size(); ++a) {
      for (std::size_t b = a + 1; b < clusters.size(); ++b) {
        const auto &A = clusters[a], &B = clusters[b];
        const int ov = std::min(A.end, B.end) - std::max(A.start, B.start) + 1;
        if (ov <= 0) continue;
        const int la = A.end - A.start + 1, lb = B.end - B.start + 1;
        const float frac = static_cast<float>(ov) / static_cast<float>(lb < la ? lb : la);
        // Of two clusters that share at least 80% of the shorter one, the less probable is
        // dropped, and on a tie the earlier. For 10..50 and 20..55 the overlap is 31 of 36, or
        // 0.86. A cluster already dropped still takes part in later comparisons.
        if (frac >= 0.8f) removed[A.posterior > B.posterior ? b : a] = 1;
      }
    }
    ++pl.nclustered;
    int prev_end = 0;
    for (std::size_t c = 0; c < clusters.size(); ++c) {
      if (removed[c]) continue;
      // Clusters come sorted by start, so a kept one is compared just with the kept one before it.
      if (clusters[c].start <= prev_end) ++pl.noverlaps;
      prev_end = clusters[c].end;
      envelopes.emplace_back(clusters[c].start, clusters[c].end);
    }
    if (traces || debug_regions) {
      const auto kept = static_cast<std::size_t>(std::count(removed.begin(), removed.end(), 0));
      if (traces) {
        dump::linef("#NC {}", kept);
        int number = 0;
        for (std::size_t c = 0; c < clusters.size(); ++c) {
          if (removed[c]) continue;
          const auto& C = clusters[c];
          dump::linef("#CL {} {} {} {} {} {:.6f}", number++, C.start, C.end, C.model_start, C.model_end, C.posterior);
        }
        for (int p = ri; p <= rj; ++p) dump::linef("#N2 {} {:.9f}", p, out.null2[p]);
      }
      if (debug_regions) {
        dump::linef("[cluster] all_doms={} clusters={}", segments.size(), kept);
        for (std::size_t c = 0; c < clusters.size(); ++c) {
          if (removed[c]) continue;
          const auto& C = clusters[c];
          dump::linef("   cluster: {}-{} (k={}..{}) posterior={}", C.start, C.end, C.model_start, C.model_end,
                      C.posterior);
        }
      }
    }
  }

  for (auto [ei, ej] : envelopes) {
    Domain d;
    d.ienv = d.iali = ei;
    d.jenv = d.jali = ej;
    // A provisional value, which remains if the envelope is not rescored below.
    d.dombias = static_cast<float>((filter_score - null_score) / kLn2);
    out.domains.push_back(std::move(d));
  }
  pl.nenvelopes = static_cast<int>(out.domains.size());
  if (pl.nregions == 0 || pl.nenvelopes == 0 || o.long_target) return out;

  // Rescore every envelope on its own, as a single-hit target of the full length.
  gm.reconfig_unihit(L);
  if (!pl.env_fwd || pl.env_fwd->m != M) {
    pl.env_fwd = VectorProfile::fill_forward_part(gm);
  } else {
    VectorProfile::reconfig_length(*pl.env_fwd, L, gm.mode);
  }
  const ForwardPart& efp = *pl.env_fwd;
  // The log cost of each target residue outside an envelope. For L = 300 and Ld = 100, 200
  // residues at log(300/303) add about -1.99 nats to the envelope's score.
  const float len_term = static_cast<float>(std::log(static_cast<double>(L) / (L + 3)));
  for (auto& d : out.domains) {
    if (!(1 <= d.ienv && d.ienv <= d.jenv && d.jenv <= L)) continue;
    const int Ld = d.jenv - d.ienv + 1;
    // Envelopes skipped here stay in the result without a bit score from this loop.
    if (Ld < 3) continue;
    DigitalSequence eseq(Ld + 2, kSentinel);
    for (int p = 1; p <= Ld; ++p) eseq[p] = dsq[d.ienv + p - 1];
    VectorDpMatrix fmx = VectorDpMatrix::reuse_or_new(pl.env_fwd_matrix, M, Ld, efp.segments);
    VectorDpMatrix bmx = VectorDpMatrix::reuse_or_new(pl.env_bck_matrix, M, Ld, efp.segments);
    const float envsc = forward_filter(eseq, Ld, efp, fmx);
    // Takes the forward scales, so it has to run after the forward pass on the same envelope.
    backward_filter(eseq, Ld, efp, fmx.scales, bmx);
    if (dump::on("PROFENG_DUMP_BW")) {
      dump::linef("#BW i={} j={} Ld={} M={} Q={}", d.ienv, d.jenv, Ld, M, efp.segments);
      for (int r = 0; r <= Ld; ++r) {
        const auto sums = dump::row_sums(bmx, r);
        dump::linef("#BWR {} {:.17f} {:.17f} {:.17f} {:.9f} {:.9f} {:.9f} {:.9f} {:.9f} {:.9f}", r, sums[0], sums[1],
                    sums[2], bmx.xs(r, kVE), bmx.xs(r, kVN), bmx.xs(r, kVJ), bmx.xs(r, kVB), bmx.xs(r, kVC),
                    bmx.scales[r]);
      }
    }
    // From here on bmx is read as posterior probabilities, so anything that needs raw backward
    // values, like the dump above, has to come earlier.
    posterior_decoding(Ld, efp, fmx, bmx);
    if (!null2_set[d.ienv] && dump::on("PROFENG_DUMP_PP")) {
      dump::linef("#PP i={} j={} Ld={} M={}", d.ienv, d.jenv, Ld, M);
      for (int r = 0; r <= Ld; ++r) {
        const auto sums = dump::row_sums(bmx, r);
        dump::linef("#PPR {} {:.17f} {:.17f} {:.17f} {:.9f} {:.9f} {:.9f}", r, sums[0], sums[1], sums[2],
                    bmx.xs(r, kVN), bmx.xs(r, kVJ), bmx.xs(r, kVC));
      }
    }
    // Testing the first residue is enough: regions are disjoint, and an envelope lies within a
    // single region that was either sampled or not.
    if (!null2_set[d.ienv]) {
      auto n2 = null2_by_expectation(gm, odds, efp, bmx, Ld);
      for (int p = d.ienv; p <= d.jenv; ++p) {
        if (dsq[p] < gm.alphabet.Kp) out.null2[p] = std::log(n2[dsq[p]]);
      }
    }
    float domcorr = 0;
    for (int p = d.ienv; p <= d.jenv; ++p) domcorr += out.null2[p];
    if (traces) {
      dump::linef("#DOM i={} j={} envsc={:.9f} domcorr={:.9f} null2done={}", d.ienv, d.jenv, envsc, domcorr,
                  null2_set[d.ienv] ? 1 : 0);
      for (int p = d.ienv; p <= d.jenv; ++p) dump::linef("#DN2 {} {:.9f}", p, out.null2[p]);
    }
    if (o.domain_accuracy) d.oasc = optimal_accuracy(Ld, efp, bmx, fmx);
    // Subtracting log 256, about 5.545 nats, gives the correction a weight of 1/256: a domcorr of
    // 8 enters log_sum as 2.455.
    d.dombias = o.do_null2 ? log_sum(static_cast<float>(domcorr - std::log(256.0))) : 0.0f;
    const float nats = (envsc + static_cast<float>(L - Ld) * len_term) - (null_score + d.dombias);
    d.bitscore = static_cast<float>(nats / kLn2);
    // An envelope whose correction is as large as its score adds to none of the three totals,
    // which therefore describe the same set of envelopes.
    if (envsc > domcorr) {
      out.sum_envsc += envsc;
      out.sum_domcorr += domcorr;
      out.ld_total += Ld;
    }
    pl.env_fwd_matrix = std::move(fmx);
    pl.env_bck_matrix = std::move(bmx);
  }
  return out;
}

}  // namespace orvan::profile
