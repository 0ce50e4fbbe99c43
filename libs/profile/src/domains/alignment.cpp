/*
 * Builds the printed alignment of a trace and runs the optimal-accuracy method on striped
 * matrices, four lanes to a vector. The fill comes first and stores accuracies; the shared
 * traceback then reads them through an adapter that finds a node's segment and lane, and its steps
 * feed the posterior line and the display. Matrix access by node goes through one helper, so the
 * stripe layout matters only there and in the fill.
 */
#include "orvan/profile/alignment.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "../core/oa_traceback.hpp"
#include "../report/utf8_chars.hpp"

namespace orvan::profile {

namespace {

constexpr float kNegInf = -std::numeric_limits<float>::infinity();

// Nodes count from 1 and the text is indexed by character, not byte; a node beyond its end gets
// the filler.
std::string char_at(const std::vector<std::string_view>& chars, int k, std::string_view missing) {
  return k >= 1 && static_cast<std::size_t>(k) <= chars.size() ? std::string(chars[k - 1]) : std::string(missing);
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded, so a multi-byte consensus character must match byte for byte.
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (low(a[i]) != low(b[i])) return false;
  }
  return true;
}

// max of two lanes, a NaN operand skipped.
float lane_max(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

// The striped rows keep their specials in the generic order.
static_assert(int{kXE} == int{kVE} && int{kXN} == int{kVN} && int{kXJ} == int{kVJ} && int{kXB} == int{kVB} &&
              int{kXC} == int{kVC});

// A cell of a striped matrix by node: node k in segment (k - 1) mod Q, lane (k - 1) div Q;
// node 0 holds nothing.
float striped_cell(const VectorDpMatrix& mx, int i, int k, int which) {
  if (k < 1) return kNegInf;
  // With three segments, node 5 lies in segment 1, lane 1.
  const auto node = static_cast<std::size_t>(k - 1);
  return mx.cell(i, node % mx.segments, which)[node / mx.segments];
}

// The optimal-accuracy values of the fill and the posteriors it was filled from.
struct StripedCells {
  // Both matrices are held by reference and must outlive the walk.
  const VectorDpMatrix& acc;
  const VectorDpMatrix& post;
  float m(int i, int k) const { return striped_cell(acc, i, k, 0); }
  float ic(int i, int k) const { return striped_cell(acc, i, k, 1); }
  float d(int i, int k) const { return striped_cell(acc, i, k, 2); }
  float x(int i, int s) const { return acc.xs(i, s); }
  float pp(int i, int s) const { return post.xs(i, s); }
};

}  // namespace

Trace Trace::from_striped_oa(const Profile& gm, int L, const VectorDpMatrix& accuracy,
                             const VectorDpMatrix& posterior) {
  return detail::oa_traceback(gm, L, StripedCells{accuracy, posterior});
}

std::string posterior_annotation_line(const Trace& trace, const VectorDpMatrix& posterior) {
  std::string line;
  for (const auto& st : trace.steps) {
    if (st.state == TraceState::M) {
      line += posterior_character(striped_cell(posterior, st.i, st.k, 0));
    } else if (st.state == TraceState::I) {
      line += posterior_character(striped_cell(posterior, st.i, st.k, 1));
    } else if (st.state == TraceState::D) {
      line += '.';
    }
  }
  return line;
}

std::optional<AlignmentDisplay> AlignmentDisplay::build(std::span<const TraceStep> steps, const Profile& gm,
                                                        const Hmm& hmm, std::span<const std::uint8_t> dsq,
                                                        const std::string& target_name) {
  AlignmentDisplay d;
  d.model_name = gm.name;
  d.target_name = target_name;
  d.model_accession = hmm.accession;
  // The views point into this text, which lives for the whole walk.
  const std::string model_source =
      hmm.consensus_line ? *hmm.consensus_line : std::string(static_cast<std::size_t>(gm.m), '-');
  const auto model_chars = utf8_characters(model_source);
  const auto rf = hmm.reference_line ? utf8_characters(*hmm.reference_line) : std::vector<std::string_view>{};
  const auto cs = hmm.structure_line ? utf8_characters(*hmm.structure_line) : std::vector<std::string_view>{};
  std::string rf_line, cs_line;
  auto symbol = [&](int i) -> std::string {
    // Positions outside the sequence and codes without a symbol are shown as a dash.
    if (i < 0 || static_cast<std::size_t>(i) >= dsq.size() || dsq[i] >= hmm.alphabet.symbols.size()) return "-";
    return std::string(1, hmm.alphabet.symbols[dsq[i]]);
  };
  // The model range opens at the first match or delete, the target range at the first match.
  bool have_model = false, have_target = false;
  for (const auto& st : steps) {
    switch (st.state) {
      case TraceState::M: {
        std::string mc = char_at(model_chars, st.k, "-"), tc = symbol(st.i);
        d.model_line += mc;
        d.target_line += tc;
        if (same_ignoring_case(mc, tc)) {
          d.match_line += mc;
        } else {
          // A plus marks a differing residue that the model still favours over the background,
          // that is, one with a match score above zero.
          const bool positive = st.i >= 0 && static_cast<std::size_t>(st.i) < dsq.size() &&
                                dsq[st.i] < gm.residue_scores.size() && gm.msc(dsq[st.i], st.k) > 0;
          d.match_line += positive ? "+" : " ";
        }
        rf_line += char_at(rf, st.k, ".");
        cs_line += char_at(cs, st.k, ".");
        if (!have_model) d.model_from = st.k;
        if (!have_target) d.target_from = static_cast<std::uint64_t>(std::max(st.i, 0));
        have_model = have_target = true;
        d.model_to = st.k;
        d.target_to = static_cast<std::uint64_t>(std::max(st.i, 0));
        break;
      }
      case TraceState::I: {
        std::string tc = symbol(st.i);
        // Lower case sets inserted residues apart from those aligned to a node.
        for (char& c : tc) {
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        d.model_line += ".";
        d.target_line += tc;
        d.match_line += " ";
        rf_line += ".";
        cs_line += ".";
        d.model_to = st.k;
        d.target_to = static_cast<std::uint64_t>(std::max(st.i, 0));
        break;
      }
      case TraceState::D:
        d.model_line += char_at(model_chars, st.k, "-");
        d.target_line += "-";
        d.match_line += " ";
        rf_line += char_at(rf, st.k, ".");
        cs_line += char_at(cs, st.k, ".");
        if (!have_model) d.model_from = st.k;
        have_model = true;
        d.model_to = st.k;
        break;
      default:
        break;
    }
  }
  if (d.model_line.empty()) return std::nullopt;
  // Coordinates count from 1, also where no step has set them.
  d.model_from = std::max(d.model_from, 1);
  d.model_to = std::max(d.model_to, 1);
  d.target_from = std::max<std::uint64_t>(d.target_from, 1);
  d.target_to = std::max<std::uint64_t>(d.target_to, 1);
  d.target_length = dsq.size();
  // Counted on the target line, which has one byte per column; consensus characters may take
  // several.
  d.alignment_length = static_cast<int>(d.target_line.size());
  d.model_length = gm.m;
  if (hmm.reference_line) d.reference_line = std::move(rf_line);
  if (hmm.structure_line) d.structure_line = std::move(cs_line);
  return d;
}

// Striped counterpart of the generic fill; the result is the posterior sum gathered by the best
// path. Both matrices must already have the segments of fp and rows 0 to L, since only the lengths
// are set here.
float optimal_accuracy(int L, const ForwardPart& fp, const VectorDpMatrix& pp, VectorDpMatrix& mx) {
  const std::size_t Q = fp.segments;
  mx.model_length = fp.m;
  mx.target_length = L;
  using S = ForwardPart::Slot;
  const auto& sp = fp.special_probs;
  auto mask = [&](std::size_t q, int slot, int z) { return fp.transition_nonzero[(8 * q + slot) * 4 + z] != 0; };
  // A masked lane (impossible transition) becomes 0.0.
  auto masked = [&](float v, std::size_t q, int slot, int z) { return mask(q, slot, z) ? v : 0.0f; };
  for (std::size_t q = 0; q < Q; ++q) {
    for (int c = 0; c < 3; ++c) std::fill_n(mx.cell(0, q, c), 4, kNegInf);
  }
  mx.xs(0, kVE) = kNegInf;
  mx.xs(0, kVN) = 0;
  mx.xs(0, kVJ) = kNegInf;
  mx.xs(0, kVB) = 0;
  mx.xs(0, kVC) = kNegInf;
  for (int i = 1; i <= L; ++i) {
    float mpv[4], ipv[4], dpv[4], dcv[4];
    const float* pm = mx.cell(i - 1, Q - 1, 0);
    const float* pi = mx.cell(i - 1, Q - 1, 1);
    const float* pd = mx.cell(i - 1, Q - 1, 2);
    // The node before segment 0, lane z is in the last segment, lane z - 1: with three segments,
    // node 4 is in segment 0, lane 1 and node 3 in segment 2, lane 0. Lane 0 starts with node 1,
    // which has no predecessor.
    for (int z = 3; z >= 1; --z) {
      mpv[z] = pm[z - 1];
      ipv[z] = pi[z - 1];
      dpv[z] = pd[z - 1];
    }
    mpv[0] = ipv[0] = dpv[0] = kNegInf;
    const float B = mx.xs(i - 1, kVB);
    float emax[4] = {kNegInf, kNegInf, kNegInf, kNegInf};
    for (float& v : dcv) v = kNegInf;
    for (std::size_t q = 0; q < Q; ++q) {
      float* M = mx.cell(i, q, 0);
      float* I = mx.cell(i, q, 1);
      float* D = mx.cell(i, q, 2);
      const float* PM = pp.cell(i, q, 0);
      const float* PI = pp.cell(i, q, 1);
      float nm[4], ni[4], nd[4];
      const float* om = mx.cell(i - 1, q, 0);
      const float* oi = mx.cell(i - 1, q, 1);
      const float* od = mx.cell(i - 1, q, 2);
      // The previous row of this segment feeds its own inserts and, shifted on below, the matches
      // of the next segment.
      for (int z = 0; z < 4; ++z) {
        nm[z] = om[z];
        ni[z] = oi[z];
        nd[z] = od[z];
      }
      for (int z = 0; z < 4; ++z) {
        // Transitions into a match are looked up at the segment being entered, while those into
        // deletes and inserts are looked up at the segment being left.
        float sv = lane_max(lane_max(masked(B, q, S::kBM, z), masked(mpv[z], q, S::kMM, z)),
                            lane_max(masked(ipv[z], q, S::kIM, z), masked(dpv[z], q, S::kDM, z)));
        M[z] = sv + PM[z];
        emax[z] = lane_max(emax[z], M[z]);
        // Holds only the match-to-delete step from the segment before; chains of deletes are added
        // by the passes below.
        D[z] = dcv[z];
        dcv[z] = masked(M[z], q, S::kMD, z);
        I[z] = lane_max(masked(nm[z], q, S::kMI, z), masked(ni[z], q, S::kII, z)) + PI[z];
      }
      for (int z = 0; z < 4; ++z) {
        mpv[z] = nm[z];
        ipv[z] = ni[z];
        dpv[z] = nd[z];
      }
    }
    // A delete chain can run from the first lane into the last, and each pass carries it across
    // one lane boundary. Without the repeats, long deletions would be cut off at a boundary.
    for (int pass = 0; pass < 4; ++pass) {
      for (int z = 3; z >= 1; --z) dcv[z] = dcv[z - 1];
      dcv[0] = kNegInf;
      for (std::size_t q = 0; q < Q; ++q) {
        float* D = mx.cell(i, q, 2);
        for (int z = 0; z < 4; ++z) {
          D[z] = lane_max(dcv[z], D[z]);
          // Pass 0 extends every stored delete within its lane, so later passes need to carry only
          // what wrapped round from the lane before.
          dcv[z] = masked(pass == 0 ? D[z] : dcv[z], q, S::kDD, z);
        }
      }
    }
    // Deletes can join the maximum only now that the passes have settled them.
    for (std::size_t q = 0; q < Q; ++q) {
      const float* D = mx.cell(i, q, 2);
      for (int z = 0; z < 4; ++z) emax[z] = lane_max(emax[z], D[z]);
    }
    float E = lane_max(lane_max(emax[0], emax[1]), lane_max(emax[2], emax[3]));
    // The specials here are probabilities, not logs: a zero closes the transition, which then
    // offers 0.0.
    const float J = std::max(sp[kJLoop] != 0 ? mx.xs(i - 1, kVJ) + pp.xs(i, kVJ) : 0.0f, sp[kELoop] != 0 ? E : 0.0f);
    const float C = std::max(sp[kCLoop] != 0 ? mx.xs(i - 1, kVC) + pp.xs(i, kVC) : 0.0f, sp[kEMove] != 0 ? E : 0.0f);
    const float N = sp[kNLoop] != 0 ? mx.xs(i - 1, kVN) + pp.xs(i, kVN) : 0.0f;
    // B needs this row's N and J, and the next row's matches read it.
    const float Bn = std::max(sp[kNMove] != 0 ? N : 0.0f, sp[kJMove] != 0 ? J : 0.0f);
    mx.xs(i, kVE) = E;
    mx.xs(i, kVJ) = J;
    mx.xs(i, kVC) = C;
    mx.xs(i, kVN) = N;
    mx.xs(i, kVB) = Bn;
  }
  return mx.xs(L, kVC);
}

}  // namespace orvan::profile
