/*
 * Re-scores one subject's preliminary alignments with a substitution matrix fitted to the letter
 * composition of both sequences. make_composition_setup runs once for a query and its result is
 * passed to composition_step for each subject. That step masks the subject, takes its composition,
 * finds or makes a matrix, then realigns through redo_alignment_with_cbs or, with no matrix, keeps
 * the old alignments and fills in their statistics. Matrix scores, gap costs and lambda are
 * carried on a scale 32 times finer than the plain scores, and these must stay in step. Masked
 * subjects and scratch storage live per thread, while recent matrices live in the setup.
 */
#include "orvan/search/driver/composition_step.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "orvan/search/align/orch.hpp"
#include "orvan/search/core/composition.hpp"
#include "orvan/search/core/diag.hpp"
#include "orvan/search/core/near_identical.hpp"
#include "orvan/search/core/numeric.hpp"
#include "orvan/search/core/scaled_matrix.hpp"
#include "orvan/search/core/seg.hpp"
#include "orvan/search/driver/stage_profile.hpp"

namespace orvan::search {

// Holds what depends on the query alone, plus the recent matrices. composition_step writes to it
// (workspace and adjusted) without a lock, so one setup must not serve two threads at once.
struct CompositionSetup {
  MatrixInfo info;
  CompositionWorkspace workspace;
  std::array<double, 20> background{};
  Composition28 query;
  std::array<double, 20> query20{};
  // May be absent; composition_step then passes an empty word list in its place.
  std::optional<std::vector<std::uint64_t>> query_words;
  GapCosts scaled_costs;
  double scaled_lambda = 0.0;
  // Kept on the plain scale; its value divided by 32 is in info.ungapped_lambda.
  double ideal_lambda = 0.0;
  // The matrices this query's subjects were given, by the subject's rule and composition: the
  // adjustment reads nothing else that changes within the query, and identical references meet
  // it again with the same composition, so a repeat takes the matrix made the first time
  // instead of solving for it again. A few recent ones are kept, the oldest overwritten.
  struct Adjusted {
    EMatrixAdjustRule rule = EMatrixAdjustRule::DontAdjustMatrix;
    Composition28 subject;
    bool made = false;  // false: neither adjustment gave a matrix
    ScoreMatrix matrix;
  };
  static constexpr std::size_t kAdjustedKept = 64;
  std::vector<Adjusted> adjusted;
  // The slot the next matrix goes to. While the table is still growing it equals the table's size,
  // so the slot just appended is the one filled.
  std::size_t adjusted_next = 0;

  // Probabilities are compared byte for byte, so a hit means exactly equal input, not merely close
  // input. A null result means the case has not been tried or has been overwritten; an entry with
  // made false means it was tried and gave no matrix. The pointer leads into the table and must
  // not be used after a later keep_adjusted.
  const Adjusted* find_adjusted(EMatrixAdjustRule rule, const Composition28& c) const {
    for (const Adjusted& a : adjusted)
      if (a.subject.count == c.count && a.rule == rule &&
          std::memcmp(a.subject.prob.data(), c.prob.data(), sizeof(c.prob)) == 0)
        return &a;
    return nullptr;
  }
  // A null matrix is recorded too, so that a failed adjustment is not repeated. The first 64 calls
  // fill slots 0 to 63 and the 65th overwrites slot 0.
  void keep_adjusted(EMatrixAdjustRule rule, const Composition28& c, const ScoreMatrix* matrix) {
    if (adjusted.size() < kAdjustedKept) adjusted.emplace_back();
    Adjusted& a = adjusted[adjusted_next];
    adjusted_next = (adjusted_next + 1) % kAdjustedKept;
    a.rule = rule;
    a.subject = c;
    a.made = matrix != nullptr;
    // On failure an overwritten slot still holds its former matrix, so made must be checked before
    // the matrix is read.
    if (matrix != nullptr) a.matrix = *matrix;
  }
};

// Defined below the struct because delete needs the complete type to run its destructor.
void CompositionSetupDeleter::operator()(CompositionSetup* p) const { delete p; }

namespace {

using Clock = std::chrono::steady_clock;

// NCBIstdaa codes.
constexpr std::size_t kGap = 0, kA = 1, kC = 3, kW = 20, kX = 21, kU = 24, kStop = 25, kO = 26;
// Divided by lambda, this is the score difference that changes an E-value by a factor of four.
constexpr double kLn4 = 1.3862943611198906;
constexpr double kNearIdentical = 1.2060760941743047;  // 0.87 x ln 4

// Members of the ambiguity letters B (D or N), Z (E or Q) and J (I or L), as 20-letter indices.
std::vector<std::size_t> members(std::size_t code) {
  if (code == aa::kB)
    return {static_cast<std::size_t>(ALPHA_CONVERT[aa::kD]), static_cast<std::size_t>(ALPHA_CONVERT[aa::kN])};
  if (code == aa::kZ)
    return {static_cast<std::size_t>(ALPHA_CONVERT[aa::kE]), static_cast<std::size_t>(ALPHA_CONVERT[aa::kQ])};
  if (code == aa::kJ)
    return {static_cast<std::size_t>(ALPHA_CONVERT[aa::kI]), static_cast<std::size_t>(ALPHA_CONVERT[aa::kL])};
  if (code < 28 && ALPHA_CONVERT[code] >= 0) return {static_cast<std::size_t>(ALPHA_CONVERT[code])};
  // An empty list would make the background sums in build_freq_ratios zero, which is why that
  // function settles the special letters before it calls here.
  return {};
}

// Gives, for each pair of letters, how much more often they are aligned than chance would pair
// them. The order of the tests matters: a gap wins over everything and a stop wins over X, so stop
// against X gives 0.25 and not 0.75.
std::array<std::array<double, 28>, 28> build_freq_ratios() {
  const RealMatrix& joint = BLOSUM62_JOINT_PROBS();
  const std::array<double, 20>& bg = BLOSUM62_BG();
  std::array<std::array<double, 28>, 28> r{};
  for (std::size_t i = 0; i < 28; ++i) {
    for (std::size_t j = 0; j < 28; ++j) {
      if (i == kGap || j == kGap) {
        r[i][j] = 0.0;
      } else if (i == kStop || j == kStop) {
        r[i][j] = (i == kStop && j == kStop) ? 1.333 : 0.25;
      } else if (i == kX || i == kU || i == kO || j == kX || j == kU || j == kO) {
        r[i][j] = 0.75;
      } else {
        const auto mi = members(i), mj = members(j);
        double joint_sum = 0.0, pi = 0.0, pj = 0.0;
        for (std::size_t a : mi) pi += bg[a];
        for (std::size_t b : mj) pj += bg[b];
        for (std::size_t a : mi)
          for (std::size_t b : mj) joint_sum += joint[a][b];
        // An ambiguity letter counts as the union of its members. B against D gives (p(D,D) +
        // p(N,D)) / ((p(D) + p(N)) * p(D)).
        r[i][j] = joint_sum / (pi * pj);
      }
    }
  }
  return r;
}

// "1.000000e0" style: the mantissa with `prec` decimals, the exponent without "+" or zeros.
std::string sci(double v, int prec) {
  std::string s = fmt::format("{:.{}e}", v, prec);
  const auto e = s.find('e');
  // Infinities and NaN are printed without an exponent and are returned as they are.
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e);
  // atoi drops the plus sign and the leading zeros, so "e-05" becomes "e-5" and "e+00" becomes
  // "e0".
  int exp = std::atoi(s.c_str() + e + 1);
  return mant + "e" + std::to_string(exp);
}

// Lets a trace pick out subjects of one length: the variable must hold that length in plain
// decimal. The comparison is of text, so "0120" does not match 120.
bool length_switch(const char* name, std::int32_t subject_length) {
  const char* v = std::getenv(name);
  return v != nullptr && diag::switch_set(name) && std::string(v) == std::to_string(subject_length);
}

// The rows are gathered into one string and handed over in a single trace_line call.
void print_rows(const IntMatrix& rows) {
  std::string out;
  for (const auto& row : rows) {
    out += "[cbs-row] ";
    for (std::int32_t v : row) out += fmt::format("{} ", v);
    out += '\n';
  }
  diag::trace_line(out);
}

void print_rows(const ScoreMatrix& m) {
  std::string out;
  for (std::size_t i = 0; i < m.rows; ++i) {
    out += "[cbs-row] ";
    for (std::size_t j = 0; j < m.cols; ++j) out += fmt::format("{} ", m.data[i * m.cols + j]);
    out += '\n';
  }
  diag::trace_line(out);
}

// The first 28 rows joined into `m`, as ScoreMatrix::from_vecs joins them, in storage that the
// thread reuses for every subject.
void to_matrix(const IntMatrix& rows, ScoreMatrix& m) {
  const std::size_t n = std::min<std::size_t>(rows.size(), 28);
  m.rows = n;
  // front() must not be called on an empty matrix, hence the test for zero rows.
  m.cols = n == 0 ? 0 : rows.front().size();
  m.data.clear();
  for (std::size_t i = 0; i < n; ++i) m.data.insert(m.data.end(), rows[i].begin(), rows[i].end());
}

}  // namespace

// Built at the first call and kept until the program ends. Initialisation of a local static is
// thread-safe, so concurrent first calls are fine.
const std::array<std::array<double, 28>, 28>& blosum62_freq_ratios() {
  static const std::array<std::array<double, 28>, 28> r = build_freq_ratios();
  return r;
}

// Turns letters into fractions of the letters counted, with U counted as C. For A, A, C, U the
// count is 4 and the result is A 0.5 and C 0.5. Codes of 28 and above, and those without a
// 20-letter index other than U, enter neither the sums nor the count.
Composition28 composition_of(std::span<const std::uint8_t> residues) {
  Composition28 c;
  for (std::uint8_t x : residues) {
    if (x >= 28) continue;
    if ((x < 28 && ALPHA_CONVERT[x] >= 0) || x == kU) {
      c.prob[x] += 1.0;
      ++c.count;
    }
  }
  c.prob[kC] += c.prob[kU];
  c.prob[kU] = 0.0;
  // With nothing counted the fractions stay zero instead of becoming 0/0.
  if (c.count > 0)
    for (double& p : c.prob) p /= c.count;
  return c;
}

// Prepares the query's side once. Dividing lambda by 32 while multiplying scores and gap costs by
// 32 leaves lambda times score unchanged, but rounding to integers then loses much less. Gap costs
// of 11 and 1 become 352 and 32.
CompositionSetupPtr make_composition_setup(std::span<const std::uint8_t> query, double ideal_lambda,
                                           const GapCosts& costs, double lambda) {
  CompositionSetupPtr s(new CompositionSetup);
  s->ideal_lambda = ideal_lambda;
  const double scaled_ideal = ideal_lambda / 32.0;
  const auto& ratios = blosum62_freq_ratios();
  s->info = MatrixInfo::create(28, 28, false);
  s->info.matrix_name = "BLOSUM62";
  for (std::size_t i = 0; i < 28; ++i)
    for (std::size_t j = 0; j < 28; ++j) {
      s->info.start_freq_ratios[i][j] = ratios[i][j];
      // A score is ln(ratio) / scaled lambda. With an ideal_lambda of 0.32 the divisor is 0.01, so
      // a ratio of 0.75 gives about -28.8 before rounding. Gap pairs have ratio zero, whose
      // logarithm is minus infinity, so they take the fixed floor.
      s->info.start_matrix[i][j] = ratios[i][j] > 0.0 ? round_i32(std::log(ratios[i][j]) / scaled_ideal) : -32768;
    }
  s->info.ungapped_lambda = scaled_ideal;
  // The workspace holds the BLOSUM62 joint probabilities and their marginals.
  const RealMatrix& joint = BLOSUM62_JOINT_PROBS();
  // The marginals are summed with += below, so they must start from zero.
  std::fill(s->workspace.row_background.begin(), s->workspace.row_background.end(), 0.0);
  std::fill(s->workspace.col_background.begin(), s->workspace.col_background.end(), 0.0);
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j) {
      s->workspace.joint_probs[i][j] = joint[i][j];
      s->workspace.row_background[i] += joint[i][j];
      s->workspace.col_background[j] += joint[i][j];
    }
  s->background = BLOSUM62_BG();
  s->query = composition_of(query);
  s->query20 = gather_letter_probs(s->query.prob);
  s->query_words = create_word_array(query);
  s->scaled_costs =
      GapCosts{round_i32(costs.gap_open * 32.0), round_i32(costs.gap_extend * 32.0), costs.reward, costs.penalty};
  s->scaled_lambda = lambda / 32.0;
  return s;
}

// Copies the subject into masked and overwrites its low-complexity segments with X; the length is
// unchanged, so positions still match the original.
void mask_subject_plain(std::span<const std::uint8_t> subject, std::int32_t subject_length,
                        std::vector<std::uint8_t>& masked) {
  masked.assign(subject.begin(), subject.end());
  const auto segs = seg_sequence(subject, SegParameters::from_triplet(10, 1.8, 2.1));
  const auto n = static_cast<std::size_t>(std::max(subject_length, 0));
  for (const auto& [a, b] : segs) {
    // With n zero every segment is skipped here, which keeps n - 1 below from wrapping around.
    if (a >= n || a > b) continue;
    // Segment ends are inclusive and are cut to the subject: with n = 100, a segment 90 to 120
    // masks 90 to 99.
    for (std::size_t p = a; p <= std::min(b, n - 1) && p < masked.size(); ++p)
      masked[p] = static_cast<std::uint8_t>(kX);
  }
}

namespace {

// The masked subjects this thread has made, by length and letters. A search meets the same
// subjects query after query, and the masking (a scan of every window) cost as much as a
// twentieth of the search; the table is emptied when it passes its budget, so a large database
// only makes it start over.
struct MaskedSubjects {
  static constexpr std::size_t kBudget = std::size_t{8} << 20;  // bytes of letters kept
  std::unordered_map<std::string, std::vector<std::uint8_t>> table;
  std::size_t bytes = 0;
  std::string key;  // reused: a lookup makes no string
};

}  // namespace

// The span points into this thread's table. Adding entries does not move the stored letters, but
// emptying the table frees them, so a caller must be done with one result before asking for the
// next.
std::span<const std::uint8_t> mask_subject(std::span<const std::uint8_t> subject, std::int32_t subject_length) {
  thread_local MaskedSubjects kept;
  // The key is the raw bytes of the length followed by the letters. The length belongs in it
  // because the masking depends on it as well as on the letters.
  kept.key.resize(sizeof(subject_length) + subject.size());
  std::memcpy(kept.key.data(), &subject_length, sizeof(subject_length));
  if (!subject.empty()) std::memcpy(kept.key.data() + sizeof(subject_length), subject.data(), subject.size());
  if (auto it = kept.table.find(kept.key); it != kept.table.end()) return it->second;
  // An entry is charged twice its key, for the key and the masked copy: 1000 letters cost 2 * 1004
  // = 2008 bytes. The test comes before the insertion, so a subject larger than the whole budget
  // is still stored, in an emptied table.
  if (kept.bytes + 2 * kept.key.size() > MaskedSubjects::kBudget) {
    kept.table.clear();
    kept.bytes = 0;
  }
  std::vector<std::uint8_t> masked;
  mask_subject_plain(subject, subject_length, masked);
  kept.bytes += 2 * kept.key.size();
  return kept.table.emplace(kept.key, std::move(masked)).first->second;
}

// Takes the list by value because, when no matrix can be made, the same alignments are updated and
// returned.
LsearchHSPList composition_step(LsearchHSPList first, const LsearchOptions& options,
                                std::span<const std::uint8_t> query, std::int32_t query_length,
                                std::span<const std::uint8_t> subject, std::int32_t subject_length,
                                CompositionSetup& setup, double lambda, double log_k, double /*k*/,
                                const EvalueCtx& ectx, std::int32_t xdrop) {
  profile::appels.fetch_add(1);
  const auto t0 = Clock::now();
  const bool trace = cbs_trace_enabled(subject_length);

  // Near-identical pairs keep their subject unmasked.
  bool near_identical = false;
  // The first alignment alone decides for the whole subject, so the order of the incoming list
  // matters.
  if (!first.hsps.empty()) {
    const LsearchHSP& h = first.hsps[0];
    const double span = static_cast<double>(h.subject.end) - h.subject.offset;
    const double m = std::min(span, static_cast<double>(h.query.end) - h.query.offset);
    const double scaled_lambda = setup.ideal_lambda / 32.0;
    // The factors of 32 nearly cancel: the test asks for score * ideal_lambda / m of at least
    // about 1.206. With ideal_lambda 0.32 and m = 100, a score of 377 gives 120.64 against 120.61
    // and passes, while 376 gives 120.32 and does not. The span must also reach 49 letters, or one
    // less than a shorter query.
    if (span + 1 >= std::min(query_length, 50) && m > 0 &&
        trunc_i32(h.score * 32.0) / m >= kNearIdentical / scaled_lambda) {
      static const std::optional<std::vector<std::uint64_t>> kNoWords = std::vector<std::uint64_t>{};
      near_identical = test_near_identical(query, h.query.offset, h.query.end, subject, h.subject.offset, h.subject.end,
                                           setup.query_words ? setup.query_words : kNoWords);
    }
  }
  // The masked letters stay in this thread's table until its next mask_subject call, after this
  // subject is done.
  const std::span<const std::uint8_t> align_subject = near_identical ? subject : mask_subject(subject, subject_length);
  if (trace) {
    std::size_t changed = 0;
    for (std::size_t i = 0; i < align_subject.size(); ++i) changed += align_subject[i] != subject[i];
    diag::trace_line(
        fmt::format("[cbs-seg] near_identical={} masqués={}\n", near_identical ? "true" : "false", changed));
  }

  // Taken after masking, so the original letters of masked stretches do not weigh on the matrix.
  const Composition28 scomp = composition_of(align_subject);
  const std::array<double, 20> s20 = gather_letter_probs(scomp.prob);
  const EMatrixAdjustRule rule =
      options.comp_based_stats == 2
          ? test_to_apply_re_adjustment_conditional(query_length, subject_length, setup.query20, s20, setup.background)
          : EMatrixAdjustRule::UserSpecifiedRelEntropy;
  if (trace) {
    std::string in;
    for (double v : setup.query.prob) in += sci(v, 17) + " ";
    for (double v : scomp.prob) in += sci(v, 17) + " ";
    diag::trace_line(fmt::format("[cbs] q_len={} s_len={} règle={} p_comp={} mode={}\n[cbs-in] {} {}{} {} {} {}\n",
                                 query_length, subject_length, rule_name(rule), sci(-1.0, 6), options.comp_based_stats,
                                 28, in, setup.query.count, scomp.count, static_cast<std::int32_t>(rule),
                                 sci(setup.info.ungapped_lambda, 17)));
  }

  // The adjusted matrix of each subject is made in the same storage.
  thread_local ScoreMatrix adapted_storage;
  // Stays null until a matrix is available, then points to adapted_storage or to an entry of the
  // setup's table.
  const ScoreMatrix* adapted = nullptr;
  const auto r = static_cast<std::int32_t>(rule);
  // The traces print the matrices as they are made, so they make every one.
  const CompositionSetup::Adjusted* seen = trace ? nullptr : setup.find_adjusted(rule, scomp);
  // A remembered failure leaves adapted null and also bars the fallback below, which needs seen to
  // be null.
  if (seen != nullptr) {
    if (seen->made) adapted = &seen->matrix;
  } else if (r >= 1 && r <= 4) {
    if (lsearch_composition_matrix_adj_28(rule, setup.query.count, scomp.count, setup.query.prob, scomp.prob, 20, 0.44,
                                          setup.workspace, setup.info, adapted_storage)) {
      if (trace) {
        diag::trace_line(fmt::format("[cbs-mat] startMatrix[A][A]={} startMatrix[W][W]={}\n",
                                     setup.info.start_matrix[kA][kA], setup.info.start_matrix[kW][kW]));
        print_rows(adapted_storage);
      }
      adapted = &adapted_storage;
    }
  }
  // Reached when the rule is outside 1 to 4 or its adjustment failed: the matrix is then obtained
  // by rescaling the start scores.
  if (adapted == nullptr && seen == nullptr) {
    thread_local IntMatrix rows(28, std::vector<std::int32_t>(28, 0));
    // The rows are reused from subject to subject, so the previous scores are cleared first.
    for (std::vector<std::int32_t>& row : rows) std::fill(row.begin(), row.end(), 0);
    const LambdaCallback lambda_cb = calc_lambda_nr;
    const CompoScaleResult res =
        composition_based_stats(rows, setup.info, setup.query.prob, scomp.prob, lambda_cb, false);
    // Status 1 leaves adapted null, and the alignments then keep their original scores.
    if (res.status != 1) {
      if (trace) print_rows(rows);
      to_matrix(rows, adapted_storage);
      adapted = &adapted_storage;
    }
  }
  // Runs only after a miss, so it never overwrites an entry that adapted points to.
  if (seen == nullptr && !trace) setup.keep_adjusted(rule, scomp, adapted);
  profile::tb_cbs_ns.fetch_add(profile::ns_since(t0));

  const auto t1 = Clock::now();
  LsearchHSPList out;
  if (adapted != nullptr) {
    // The masked subject is scored while the original one serves to count identities. The largest
    // double as threshold means no alignment is dropped for its E-value here.
    out = redo_alignment_with_cbs(options, query, query_length, align_subject, subject, subject_length, first, *adapted,
                                  setup.scaled_costs, xdrop, lambda, log_k, std::numeric_limits<double>::max(), 32.0,
                                  ectx);
  } else {
    for (LsearchHSP& h : first.hsps) {
      h.bit_score = bit_score_of(h.score, lambda, log_k);
      h.evalue = ectx.evalue(h.score, query_length, subject_length);
    }
    out = std::move(first);
  }
  profile::tb_pass2_ns.fetch_add(profile::ns_since(t1));
  return out;
}

// Realigns from the seed of each preliminary alignment, in list order, and keeps those not
// superseded by another. The matrix, the gap costs and scale must agree, since scores are divided
// by scale to return to plain units.
LsearchHSPList redo_alignment_with_cbs(const LsearchOptions& options, std::span<const std::uint8_t> query,
                                       std::int32_t query_length, std::span<const std::uint8_t> subject,
                                       std::span<const std::uint8_t> ident_subject, std::int32_t subject_length,
                                       const LsearchHSPList& first, const ScoreMatrix& matrix,
                                       const GapCosts& scaled_costs, std::int32_t xdrop, double lambda, double log_k,
                                       double evalue_threshold, double scale, const EvalueCtx& ectx) {
  // One work space per thread for every subject's re-alignment: its cells only grow, and every
  // alignment writes the cells it reads.
  thread_local GapAlignContext ctx = GapAlignContext::create(1000, xdrop);
  // The context is created once per thread with the first caller's value, so the drop-off has to
  // be set again on each call.
  ctx.x_dropoff = xdrop;
  LsearchHSPList out = LsearchHSPList::create(options.max_hsps);
  out.oid = first.oid;
  struct Entry {
    LsearchHSP hsp;
    // The score before rounding to plain units, so that comparisons between realignments keep the
    // finer resolution.
    std::int32_t scaled = 0;
  };
  thread_local std::vector<Entry> kept;
  kept.clear();
  const bool p1 = length_switch("SEQENG_P1_TRACE", subject_length);
  const double lambda_s = lambda / scale;
  // With lambda 0.267 and scale 32, lambda_s is 0.00834 and the margin about 166. A preliminary
  // score of 50 is then skipped if a realignment enclosing it on both sequences scores at least
  // 1600 + 166.
  const double margin = kLn4 / lambda_s;

  for (const LsearchHSP& h : first.hsps) {
    if (p1)
      diag::trace_line(fmt::format("[p1] q{}-{} s{}-{} score={} seed q{} s{}\n", h.query.offset, h.query.end,
                                   h.subject.offset, h.subject.end, h.score, h.query.gapped_start,
                                   h.subject.gapped_start));
    const bool contained = std::any_of(kept.begin(), kept.end(), [&](const Entry& e) {
      return e.hsp.query.offset <= h.query.offset && h.query.end <= e.hsp.query.end &&
             e.hsp.subject.offset <= h.subject.offset && h.subject.end <= e.hsp.subject.end &&
             e.scaled >= h.score * scale + margin;
    });
    if (contained && !diag::switch_set("SEQENG_NO_CONTAINED")) {
      if (p1) diag::trace_line("[p1]       éliminé (contenu dans un réalignement)\n");
      continue;
    }
    TracebackResult r =
        gapped_align_and_traceback(query, subject, h.query.gapped_start, h.subject.gapped_start, query_length,
                                   subject_length, matrix, scaled_costs.gap_open, scaled_costs.gap_extend, ctx);
    if (length_switch("SEQENG_REDO_TRACE", subject_length))
      diag::trace_line(
          fmt::format("[redo] prelim q{}-{} s{}-{} score={} seed q{} s{} xdrop={} → q{}-{} s{}-{} score={}\n",
                      h.query.offset, h.query.end, h.subject.offset, h.subject.end, h.score, h.query.gapped_start,
                      h.subject.gapped_start, xdrop, r.q_start, r.q_end, r.s_start, r.s_end, r.score));
    const std::int32_t S = r.score;
    if (S <= 0 || r.fence_hit) continue;
    // Clears the lowest bit, so 1601 counts as 1600. This affects the E-value alone; S itself is
    // used for the plain score and the comparisons.
    const std::int32_t s = ectx.round_down ? (S & ~1) : S;
    double evalue;
    if (!ectx.gumbel) {
      // K * exp(-lambda * s) * search space, with K brought into the exponent as its logarithm.
      evalue = lambda_s < 0 ? -1.0 : std::exp(ectx.log_k - lambda_s * s) * static_cast<double>(ectx.search_space);
    } else {
      evalue = spouge_s_to_e(s, lambda_s, ectx.k, *ectx.gumbel, query_length, subject_length);
    }
    // Back to plain units: 1766 / 32 is 55.2 and becomes 55. A positive S can round to zero here,
    // as 15 / 32 does, and is then dropped.
    const std::int32_t U = round_i32(S / scale);
    if (U <= 0 || evalue > evalue_threshold) continue;
    LsearchHSP hsp = LsearchHSP::create(r.q_start, r.q_end, r.s_start, r.s_end, h.query.gapped_start,
                                        h.subject.gapped_start, 0, 0, 0, U, std::move(r.script));
    hsp.bit_score = bit_score_of(U, lambda, log_k);
    hsp.evalue = evalue;
    // Counted against the unmasked letters, so a match under a masked X still counts as identical.
    hsp.identities = hsp.edit_script ? static_cast<std::int32_t>(count_num_ident(query, ident_subject, hsp.query.offset,
                                                                                 hsp.subject.offset, *hsp.edit_script))
                                     : 0;
    hsp.composition_mode = 2;
    // Two realignments from different seeds often converge on one path; sharing either the start
    // pair or the end pair marks them as rivals.
    auto same_end = [&hsp](const Entry& e) {
      return (e.hsp.query.offset == hsp.query.offset && e.hsp.subject.offset == hsp.subject.offset) ||
             (e.hsp.query.end == hsp.query.end && e.hsp.subject.end == hsp.subject.end);
    };
    // On a tie the earlier one stays. Otherwise the new one replaces all its rivals, which may be
    // several, one sharing its start and another its end. No two kept entries therefore share a
    // start pair or an end pair.
    if (std::any_of(kept.begin(), kept.end(), [&](const Entry& e) { return same_end(e) && e.scaled >= S; })) continue;
    kept.erase(std::remove_if(kept.begin(), kept.end(), same_end), kept.end());
    // The move must follow the erase, because same_end reads hsp by reference.
    kept.push_back(Entry{std::move(hsp), S});
  }
  for (Entry& e : kept) out.save_hsp(std::move(e.hsp));
  kept.clear();
  return out;
}

}  // namespace orvan::search
