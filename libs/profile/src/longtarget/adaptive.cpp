// Adaptive windows of a long strand: a seed scan (MSV rows without a J state) finds the
// diagonals where the model scores, the hits are widened to hold the whole model and merged,
// and each region must then pass an MSV, a composition bias and a Viterbi test; the Viterbi
// scan's hits, widened and merged again, are the windows the per-target pipeline searches.
#include <algorithm>
#include <cmath>
#include <limits>

#include "../simd/filter_args.hpp"
#include "orvan/base/error.hpp"
#include "orvan/profile/long_target.hpp"

namespace orvan::profile {

namespace {

constexpr double kLn2 = 0.69314718055994530942;
constexpr std::int64_t kBlockResidues = 262'144;

int window_length_of(const Hmm& hmm) { return hmm.max_length < 2 ? 1 : hmm.max_length; }

// Upper tail of a Gumbel distribution, 1 - exp(-y): at x = mu, y is 1 and the result about 0.632.
// For tiny y the subtraction from 1 would cancel most digits, while y itself is then accurate,
// hence the two branches.
double gumbel_survival(double x, float mu, float lambda) {
  const double y = std::exp(-static_cast<double>(lambda) * (x - mu));
  return y < 5e-9 ? y : 1.0 - std::exp(-y);
}

// lw ln(p) + ln(1 - p) with p = lw / (lw + 1): the null score of a window of lw residues.
double window_null(std::int64_t lw) {
  // The ratio is rounded to single precision before the logarithms, so working in double here can
  // shift scores slightly. For lw = 1, p is 0.5 and the result 2 ln 0.5, about -1.386.
  const float p = static_cast<float>(lw) / static_cast<float>(lw + 1);
  return static_cast<double>(lw) * std::log(static_cast<double>(p)) + std::log(1.0 - static_cast<double>(p));
}

std::uint8_t complement_of(std::uint8_t x, const std::vector<std::uint8_t>& comp) {
  return x < comp.size() && comp[x] != 255 ? comp[x] : x;
}

struct SsvRowContext {
  std::span<const std::uint8_t> dsq;
  int Lb = 0;
  int M = 0;
  int Kp = 0;
  std::size_t Q = 0;
  int threshold = 0;
  // May be negative: the scan's own start byte is clamped at 0, but the walk back in ssv_row_hit
  // compares against the unclamped level.
  int start_level = 0;  // as a plain integer
  const MsvPart* part = nullptr;
  const std::uint8_t* table = nullptr;
  std::vector<CandidateWindow>* out = nullptr;
};

// A row of the 32-lane scan reached the threshold: its cells, striped over 16 lanes as the
// narrow scan leaves them (padding cells 0), go to ssv_row_hit.
struct WideRowContext {
  SsvRowContext* narrow = nullptr;
  std::size_t wide_q = 0;
  std::uint8_t* cells = nullptr;  // narrow Q * 16 bytes
};

void ssv_row_hit(void* context, int row, const std::uint8_t* cells);

// Node k + 1 lies in segment k % segments, lane k / segments of either layout. With wq = 2 and nq
// = 3, k = 5 is read from segment 1, lane 2 and written to segment 2, lane 1.
void ssv_wide_row_hit(void* context, int row, const std::uint8_t* cells) {
  auto& w = *static_cast<WideRowContext*>(context);
  const std::size_t nq = w.narrow->Q, wq = w.wide_q;
  const std::size_t M = static_cast<std::size_t>(w.narrow->M);
  std::fill(w.cells, w.cells + nq * MsvPart::kLanes, std::uint8_t{0});
  for (std::size_t k = 0; k < M; ++k) {  // model node k + 1
    w.cells[(k % nq) * MsvPart::kLanes + k / nq] = cells[(k % wq) * WideMsvPart::kLanes + k / wq];
  }
  ssv_row_hit(w.narrow, row, w.cells);
}

// A row reached the threshold: the best cell's diagonal, walked back to where its score
// started and forward while it still grows, becomes a candidate.
void ssv_row_hit(void* context, int row, const std::uint8_t* cells) {
  auto& c = *static_cast<SsvRowContext*>(context);
  // Among equal scores the first in stripe order wins, not the lowest node: with Q = 3, node 4
  // (segment 0, lane 1) is seen before node 2 (segment 1, lane 0).
  int best = -1, best_k = 0;
  for (std::size_t q = 0; q < c.Q; ++q) {
    for (int z = 0; z < MsvPart::kLanes; ++z) {
      const int k = z * static_cast<int>(c.Q) + static_cast<int>(q) + 1;
      const int v = cells[q * MsvPart::kLanes + z];
      if (k <= c.M && v >= c.threshold && v > best) {
        best = v;
        best_k = k;
      }
    }
  }
  if (best < 0) return;
  const int bias = c.part->bias;
  // The table holds costs shifted up by bias to fit unsigned bytes, so bias minus an entry is the
  // signed score. Codes from Kp up have no entry and score 0.
  auto score = [&](int i, int k) {
    const int x = c.dsq[i];
    return x < c.Kp ? bias - c.table[static_cast<std::size_t>(k) * c.Kp + x] : 0;
  };
  int v = best, i = row, k = best_k;
  // Takes off one cell's score per step until the level of a fresh start is reached. With best
  // 195, start level 170 and scores 10 then 15, v goes to 185 and 170, so the diagonal starts one
  // row above the hit. The tests on k and i keep the walk inside the model and the block.
  for (;;) {
    v -= score(i, k);
    if (v <= c.start_level || k == 1 || i == 1) break;
    --i;
    --k;
  }
  const int first_row = i, first_k = k;
  int maxv = best, end_k = best_k;
  if (best_k < c.M - 1 && row < c.Lb) {
    // Equal scores count as growth, so the end moves to the last row that reaches the maximum.
    // Five successive rows below it end the search; reaching it again resets the count.
    int run = best, below = 0;
    for (int kk = best_k + 1, ii = row + 1; kk <= c.M && ii <= c.Lb; ++kk, ++ii) {
      run += score(ii, kk);
      if (run >= maxv) {
        maxv = run;
        end_k = kk;
        below = 0;
      } else if (++below == 5) {
        break;
      }
    }
  }
  CandidateWindow w;
  w.start = first_row;
  // The diagonal has no gaps, so the node count is also the residue count: nodes 12 to 31 from row
  // 40 give 20 residues, rows 40 to 59.
  w.length = end_k - first_k + 1;
  w.target_length = c.Lb;
  w.end_node = end_k;
  w.score = static_cast<float>(maxv - c.part->nj_move_cost - c.part->byte_base) / c.part->byte_scale - 3.0f;
  c.out->push_back(w);
}

struct VitRowContext {
  int lw = 0;
  int M = 0;
  std::size_t Q = 0;
  std::vector<CandidateWindow>* out = nullptr;
};

// Each node whose cell equals the row's best gives a one-residue candidate, so ties yield several
// for one row. Their real extent comes later, from merge_hit_windows in test_region.
void viterbi_row_hit(void* context, int row, const std::int16_t* cells, std::int16_t best) {
  auto& c = *static_cast<VitRowContext*>(context);
  for (std::size_t q = 0; q < c.Q; ++q) {
    for (int z = 0; z < ViterbiPart::kLanes; ++z) {
      const int k = z * static_cast<int>(c.Q) + static_cast<int>(q) + 1;
      if (k <= c.M && cells[q * ViterbiPart::kLanes + z] == best) {
        c.out->push_back({row, 1, c.lw, k, 0.0f});
      }
    }
  }
}

// Copies from..to, both ends included, between two sentinels. Residue "from" lands at index 1,
// which keeps positions 1-based in the copy.
std::vector<std::uint8_t> framed(std::span<const std::uint8_t> seq, std::int64_t from, std::int64_t to) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(to - from + 3));
  out.push_back(kSentinel);
  out.insert(out.end(), seq.begin() + from, seq.begin() + to + 1);
  out.push_back(kSentinel);
  return out;
}

// The tests of one merged seed region (block coordinates from..to); appends the windows that
// survive, in strand coordinates.
void test_region(std::span<const std::uint8_t> block, std::int64_t from, std::int64_t to, std::int64_t origin,
                 const Hmm& hmm, const NullModel& null, bool do_biasfilter, LongTargetCounters& counters,
                 LongTargetScoring& sc, FilterKernel kernel, std::vector<TargetWindow>& out) {
  // Resets the length costs in sc.msv, sc.profile and sc.vit for this region, so one
  // LongTargetScoring must not serve two regions at once.
  const std::vector<std::uint8_t> region = framed(block, from, to);
  const std::int64_t lw = to - from + 1;
  const int Lr = static_cast<int>(lw);
  const auto& st = hmm.stats;

  // MSV test, with the N move cost of a window of lw residues.
  const float nj = -std::round(std::log(3.0f / (static_cast<float>(lw) + 3.0f)) * sc.msv.byte_scale);
  // The cost is held in a byte, so it is clamped rather than left to wrap. With lw = 297 and a
  // scale of 4, ln(3 / 300) is about -4.605 and the cost 18.
  sc.msv.nj_move_cost = static_cast<std::uint8_t>(std::clamp(nj, 0.0f, 255.0f));
  const float s = msv_filter(region, Lr, sc.msv, sc.msv_row, kernel);
  const double nullsc = window_null(lw);
  if (gumbel_survival((s - nullsc) / kLn2, st[0], st[1]) > 0.02) return;
  counters.past_msv += static_cast<std::uint64_t>(lw);

  double bias_shift = 0;  // (bias filter score - null), 0 when the filter is off
  if (do_biasfilter && hmm.has_composition()) {
    const double f = null.bias_filter_score(region, Lr, hmm.composition, hmm.m);
    bias_shift = f - nullsc;
    // The bias correction applies in full up to 110 residues and shrinks in proportion beyond: at
    // lw = 440 a quarter of bias_shift is used. The Viterbi test does the same with 240.
    const double corrected = nullsc + bias_shift * static_cast<double>(std::min<std::int64_t>(lw, 110)) / lw;
    if (gumbel_survival((s - corrected) / kLn2, st[0], st[1]) > 0.02) return;
  }
  counters.past_bias += static_cast<std::uint64_t>(lw);

  // Viterbi test over the window's length, capped at the model's window length.
  const int lv = static_cast<int>(std::min<std::int64_t>(window_length_of(hmm), lw));
  // The profile must be set first, because the vector part takes its new length costs from it.
  sc.profile.reconfig_length(lv);
  VectorProfile::reconfig_viterbi_length(sc.vit, sc.profile);
  if (sc.vit.segments == 0) return;
  const double nullv = window_null(lv);
  const double biasv = bias_shift * static_cast<double>(std::min<std::int64_t>(lw, 240)) / lw;
  // The score cutoff solved for the raw word, so the scan can compare cells directly. A score of
  // mu + c / lambda makes lambda (x - mu) equal c whatever the model, which fixes the tail
  // probability. The E and C moves are taken off because a cell does not include them yet, and
  // rounding up loses nothing because cells are whole numbers.
  const double T = std::ceil(static_cast<double>(sc.vit.word_base) +
                             static_cast<double>(sc.vit.word_scale) *
                                 (nullv + biasv + kLn2 * (st[2] + 5.807641111931951 / st[3]) + 3.0) -
                             sc.vit.special_words[kEMove] - sc.vit.special_words[kCMove]);
  // Written as a negation so that NaN also returns. A cutoff above 32767 is out of reach for a
  // 16-bit cell.
  if (!(T <= 32767)) return;
  const auto threshold = static_cast<std::int16_t>(std::max(T, -32768.0));
  std::vector<CandidateWindow> hits = viterbi_seed_scan(region, Lr, sc.vit, threshold, kernel);
  merge_hit_windows(window_length_of(hmm), sc.prefix, sc.suffix, hits, 0.5f);

  std::int64_t covered = 0;
  // Overlap with the preceding window is counted once: 100..199 followed by 150..249 adds 100,
  // then 100 - 50, giving 150 residues. Only neighbours are compared, so the hits need to be in
  // order of start.
  for (std::size_t j = 0; j < hits.size(); ++j) {
    std::int64_t add = hits[j].length;
    if (j > 0) add -= std::max<std::int64_t>(0, hits[j - 1].start + hits[j - 1].length - hits[j].start);
    covered = std::max<std::int64_t>(0, covered + add);
  }
  counters.past_viterbi += static_cast<std::uint64_t>(covered);

  for (const auto& h : hits) {
    const std::int64_t a = std::max<std::int64_t>(h.start, 1), b = std::min<std::int64_t>(h.start + h.length - 1, lw);
    if (b < a) continue;
    TargetWindow w;
    // Two 1-based shifts, region to block and block to strand: a = 5, from = 101 and origin = 1001
    // give 5 + 100 + 1000 = 1105.
    w.start = a + (from - 1) + (origin - 1);
    w.bytes = framed(region, a, b);
    out.push_back(std::move(w));
  }
}

}  // namespace

LongTargetScoring::LongTargetScoring(const Hmm& hmm, const NullModel& null, const Profile& configured)
    : profile(configured) {
  const int W = window_length_of(hmm);
  Profile copy = configured;
  copy.reconfig_length(W);
  ssv = VectorProfile::fill_msv_part(copy);
  if (cpu_has_avx2()) ssv_wide = VectorProfile::fill_wide_msv_part(copy);
  // A separate copy, because test_region rewrites the move cost of msv for each region while the
  // seed scan needs ssv to stay at length W.
  msv = ssv;
  vit = VectorProfile::fill_viterbi_part(VectorProfile::from_hmm(hmm, null, configured.mode, W));
  profile.reconfig_length(W);

  // How far an alignment can reach beyond its hit: the insert run lengths that keep a tail
  // mass above 1e-7, as fractions of the window length.
  const int M = configured.m;
  std::vector<float> w(static_cast<std::size_t>(M) + 1, 0.0f);
  prefix.assign(static_cast<std::size_t>(M) + 1, 0.0f);
  suffix.assign(static_cast<std::size_t>(M) + 1, 0.0f);
  if (M > 1) {
    float sum = 0;
    for (int k = 1; k <= M - 1; ++k) {
      const double p_mi = std::exp(static_cast<double>(configured.tsc(k, kTMI)));
      const double p_ii = std::exp(static_cast<double>(configured.tsc(k, kTII)));
      if (p_mi == 0) {
        w[k] = 1;
      } else {
        // Solves p_mi * p_ii^t = 1e-7 for t. With p_mi = 0.01 and p_ii = 0.5, t is about 16.6 and
        // w[k] becomes 17.
        const double t = std::log(1e-7 / p_mi) / std::log(p_ii);
        // A p_ii of 1 makes the divisor zero, and casting an infinite or NaN value to an integer
        // is undefined, so t is bounded first.
        const double clamped = std::isnan(t) ? 0.0 : std::clamp(t, -2147483648.0, 2147483647.0);
        w[k] = static_cast<float>(1 + static_cast<std::int64_t>(clamped));
      }
      sum += w[k];
    }
    if (sum > 0) {
      for (int k = 1; k <= M - 1; ++k) w[k] /= sum;
    }
    // Both arrays are running sums of w, suffix from the model's end and prefix from its start.
    // For M = 4 and w = 0.2, 0.3, 0.5, suffix[4] is 0.5, suffix[3] 0.8 and suffix[2] 1, while
    // prefix[1..3] is 0.2, 0.5, 1.
    suffix[M] = w[M - 1];
    for (int k = M - 1; k >= 1; --k) suffix[k] = suffix[k + 1] + w[k - 1];
    float run = 0;
    for (int k = 1; k <= M - 1; ++k) prefix[k] = run += w[k];
  }

  const int Kp = configured.alphabet.Kp;
  // Undoes the striping so that ssv_row_hit can look up a cost by node: with 3 segments, segment 1
  // of lane 2 is node 8. Padding positions past M are skipped.
  ssv_table.assign((static_cast<std::size_t>(M) + 1) * Kp, 0);
  for (int x = 0; x < Kp && x < ssv.rows; ++x) {
    const std::uint8_t* row = ssv.row(x);
    for (std::size_t q = 0; q < ssv.segments; ++q) {
      for (int z = 0; z < MsvPart::kLanes; ++z) {
        const std::size_t k = z * ssv.segments + q + 1;
        if (k <= static_cast<std::size_t>(M)) ssv_table[k * Kp + x] = row[q * MsvPart::kLanes + z];
      }
    }
  }
  null_score = static_cast<float>(window_null(W));
}

std::vector<CandidateWindow> ssv_seed_scan(std::span<const std::uint8_t> block, int Lb, const Hmm& hmm,
                                           LongTargetScoring& sc, FilterKernel kernel) {
  std::vector<CandidateWindow> out;
  const MsvPart& p = sc.ssv;
  const auto& st = hmm.stats;
  const double t = std::ceil((sc.null_score + kLn2 * (st[0] + 3.9019386579358333 / st[1]) + 3.0) * p.byte_scale +
                             p.byte_base + p.e_move_cost + p.nj_move_cost);
  // No byte cell can reach a threshold above 255, so there are no seeds; the negated test also
  // catches NaN.
  if (!(t <= 255) || Lb < 1 || p.segments == 0) return out;
  const std::size_t need = p.segments * MsvPart::kLanes;
  if (sc.ssv_row.bytes.size() < need) sc.ssv_row.bytes.assign(need, 0);
  const unsigned begin = unsigned{p.entry_cost} + p.nj_move_cost;
  SsvRowContext c;
  c.dsq = block;
  c.Lb = Lb;
  c.M = p.m;
  c.Kp = hmm.alphabet.Kp;
  c.Q = p.segments;
  c.threshold = static_cast<int>(std::max(t, 0.0));
  c.start_level = int{p.byte_base} - int{p.entry_cost} - int{p.nj_move_cost};
  c.part = &p;
  c.table = sc.ssv_table.data();
  c.out = &out;
  kernels::SsvScanArgs a{block.data(),
                         Lb,
                         p.match_bytes.data(),
                         p.rows,
                         p.segments,
                         static_cast<std::uint8_t>(p.byte_base > begin ? p.byte_base - begin : 0),
                         p.bias,
                         static_cast<std::uint8_t>(c.threshold),
                         sc.ssv_row.bytes.data(),
                         ssv_row_hit,
                         &c};
  // Every cell depends only on its diagonal predecessor and the padding cells stay 0, so the
  // 32-lane scan fills the same cells and reaches the threshold on the same rows.
  const WideMsvPart& wide = sc.ssv_wide;
  if (kernel == FilterKernel::vector && cpu_has_avx2() && wide.segments > 0 && wide.m == p.m &&
      wide.rows == p.rows && wide.bias == p.bias) {
    const std::size_t wide_need = wide.segments * WideMsvPart::kLanes;
    if (sc.ssv_wide_row.bytes.size() < wide_need) sc.ssv_wide_row.bytes.assign(wide_need, 0);
    if (sc.ssv_narrow_cells.size() < need) sc.ssv_narrow_cells.assign(need, 0);
    // The scan must run inside this block, since its callback context points to the local w.
    WideRowContext w{&c, wide.segments, sc.ssv_narrow_cells.data()};
    a.match = wide.match_bytes.data();
    a.Q = wide.segments;
    a.work = sc.ssv_wide_row.bytes.data();
    a.on_row = ssv_wide_row_hit;
    a.context = &w;
    kernels::ssv_scan_avx2(a);
  } else if (kernel == FilterKernel::vector) {
    kernels::ssv_scan_sse(a);
  } else {
    kernels::ssv_scan_scalar16(a);
  }
  return out;
}

std::vector<CandidateWindow> viterbi_seed_scan(std::span<const std::uint8_t> window, int lw, const ViterbiPart& part,
                                               std::int16_t threshold, FilterKernel kernel) {
  std::vector<CandidateWindow> out;
  if (lw < 1 || part.segments == 0) return out;
  const std::size_t n = part.segments * ViterbiPart::kLanes;
  AlignedArray<std::int16_t> rows(3 * n, -32768);
  VitRowContext c{lw, part.m, part.segments, &out};
  kernels::ViterbiScanArgs a{window.data(),
                             lw,
                             part.match_words.data(),
                             part.rows,
                             part.transition_words.data(),
                             part.segments,
                             part.special_words.data(),
                             part.word_base,
                             threshold,
                             rows.data(),
                             rows.data() + n,
                             rows.data() + 2 * n,
                             viterbi_row_hit,
                             &c};
  if (kernel == FilterKernel::vector) {
    kernels::viterbi_scan_sse(a);
  } else {
    kernels::viterbi_scan_scalar8(a);
  }
  return out;
}

// Windows come back in the strand's own 1-based coordinates. With adaptive off, dsq is cut as
// given and strand is ignored, so the caller passes the reverse complement itself, as
// long_target_run does.
std::vector<TargetWindow> prepare_windows(std::span<const std::uint8_t> dsq, int strand, const Hmm& hmm,
                                          const NullModel& null, bool do_biasfilter, std::uint64_t fixed_length,
                                          std::uint64_t fixed_overlap, LongTargetCounters& counters,
                                          LongTargetContext& ctx, const std::vector<std::uint8_t>* complement,
                                          bool adaptive, FilterKernel kernel) {
  if (!adaptive) return fixed_windows(dsq, fixed_length, fixed_overlap);
  if (!ctx.scoring) throw base::Error("préparation long-target");
  if (strand != 0 && !complement) throw base::Error("table de complément du brin reverse");
  // Without score statistics the thresholds of the seed scan and the window tests do not
  // exist; such a model is never filtered out, so its strands are cut into fixed windows
  // (the reverse strand's from the reverse complement, in its own coordinates).
  if (!(hmm.stats[1] > 0 && hmm.stats[3] > 0)) {
    if (strand == 0) return fixed_windows(dsq, fixed_length, fixed_overlap);
    std::vector<std::uint8_t> rc(dsq.begin(), dsq.end());
    for (std::size_t i = 1; i + 1 < rc.size(); ++i) rc[i] = complement_of(dsq[rc.size() - 1 - i], *complement);
    return fixed_windows(rc, fixed_length, fixed_overlap);
  }
  std::vector<TargetWindow> out;
  if (dsq.size() < 3) return out;
  LongTargetScoring& sc = *ctx.scoring;
  const std::int64_t L = static_cast<std::int64_t>(dsq.size()) - 2;
  const std::int64_t W = window_length_of(hmm);
  std::vector<std::uint8_t> block;
  for (std::int64_t s = 1;;) {
    // Each block after the first repeats the W residues before it, so that a match across the
    // border can be seen whole. With W = 400 the first block is 1..262144 and the second runs from
    // 261745 to 524288, or to L if that is smaller.
    const std::int64_t bs = std::max<std::int64_t>(s - W, 1), be = std::min<std::int64_t>(s + kBlockResidues - 1, L);
    block.assign(1, kSentinel);
    if (strand == 0) {
      block.insert(block.end(), dsq.begin() + bs, dsq.begin() + be + 1);
    } else {
      for (std::int64_t i = be; i >= bs; --i) block.push_back(complement_of(dsq[i], *complement));
    }
    block.push_back(kSentinel);
    const std::int64_t Lb = be - bs + 1;
    // A reverse block begins at forward residue be, which is position L + 1 - be of the reverse
    // strand: with L = 1000 and be = 600, block residue 1 is strand position 401. Blocks follow
    // forward order on both strands, so reverse windows come from the strand's end first.
    const std::int64_t origin = strand == 0 ? bs : L + 1 - be;

    std::vector<CandidateWindow> seeds = ssv_seed_scan(block, static_cast<int>(Lb), hmm, sc, kernel);
    merge_hit_windows(W, sc.prefix, sc.suffix, seeds, 0.0f);
    for (const auto& c : seeds) {
      const std::int64_t from = std::max<std::int64_t>(c.start, 1);
      const std::int64_t to = std::min<std::int64_t>(c.start + c.length - 1, Lb);
      if (to < from) continue;
      test_region(block, from, to, origin, hmm, null, do_biasfilter, counters, sc, kernel, out);
    }
    if (be >= L) break;
    s = be + 1;
  }
  return out;
}

}  // namespace orvan::profile
