/*
 * Turns e-value and bit-score options into the integer score cutoffs of a search, using the Karlin
 * or Gumbel statistics of the score block. update_hit_saving computes the cutoff for reported hits
 * and stores it in the parameters. The two initial-word functions derive lower-level cutoffs and
 * cap them by that stored value, so it has to run first for the cap to apply. Scores are
 * multiplied by the scale factor at the end of a calculation, after the unscaled cutoff is
 * settled.
 */
#include "orvan/search/core/params.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "orvan/search/core/diag.hpp"
#include "orvan/search/core/numeric.hpp"
#include "orvan/search/stat/score_blk.hpp"

namespace orvan::search {
namespace {

// An e-value of zero would make the quotient infinite; with this floor its logarithm stays finite.
constexpr double kEvalueDivisorFloor = 1e-297;

// Falls back to the first ungapped block, which must then be present because it is dereferenced
// unchecked.
const Karlin& gapped_or_std(const ScoreBlk& sbp) { return sbp.kbp_gap ? *sbp.kbp_gap : *sbp.kbp_std[0]; }

double stretch_of(const LsearchOptions& o) { return o.comp_based_stats >= 2 ? 5.0 : 1.0; }

}  // namespace

// Writes the shortest fixed-notation digits that read back as the same double: 10.0 gives "10" and
// 0.05 gives "0.05", with no exponent.
std::string format_plain(double v) {
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return fmt::format("{}", v);
  return std::string(buf, r.ptr);
}

LsearchParams LsearchParams::create(LsearchProgram program) {
  LsearchParams p;
  if (is_protein_scored(program)) {
    p.gap_open = 11, p.gap_extend = 1, p.reward = 0, p.penalty = 0;
  } else {
    p.gap_open = 5, p.gap_extend = 2, p.reward = 1, p.penalty = -3;
  }
  return p;
}

double ungapped_evalue(LsearchProgram program) {
  switch (program) {
    case LsearchProgram::Lsearchn:
    case LsearchProgram::DeltaLsearch:
    case LsearchProgram::MegaLsearch: return 0.05;
    case LsearchProgram::Lsearchx:
    case LsearchProgram::TlsearchN:
    case LsearchProgram::RpsTlsearchn: return 1.0;
    default: return 1e-297;
  }
}

std::int32_t update_hit_saving(LsearchParams& p, const LsearchOptions& o, const ScoreBlk& sbp,
                               std::int32_t qlen, std::int32_t min_slen, std::int64_t db_len,
                               std::int64_t search_sp) {
  const double e = o.evalue;
  const Karlin& kbp = gapped_or_std(sbp);
  const double stretch = stretch_of(o);
  const bool gumbel = sbp.gumbel && sbp.gumbel->loaded;
  std::int32_t new_cutoff;
  if (gumbel) {
    p.evalue = e * stretch;
    // The database length goes into a local copy, so the shared score block is not altered by one
    // search.
    GumbelBlk g = *sbp.gumbel;
    g.database_length = db_len;
    new_cutoff = spouge_e_to_s(e * stretch, kbp.lambda, kbp.k, g, qlen, min_slen);
  } else {
    p.evalue = e;
    // Negative parameters mean no usable statistics; the lowest integer then stands as the cutoff
    // before scaling.
    if (kbp.lambda < 0 || kbp.k < 0) {
      new_cutoff = -2147483647 - 1;
    } else {
      // Solves E = K * space * exp(-lambda * S) for S and rounds up. With K = 0.041, lambda =
      // 0.267, a space of 1e9 and E = 10, S is 57.03, so the cutoff is 58.
      new_cutoff = ceil_i32(std::log(kbp.k * static_cast<double>(search_sp) / std::max(e, kEvalueDivisorFloor)) /
                            kbp.lambda);
    }
  }
  const std::int32_t scaled = trunc_i32(new_cutoff * p.scale_factor);
  // Replaces earlier cutoffs with a single entry, the index 0 that both initial-word functions
  // read.
  p.cutoffs.assign(1, LsearchCutoffs{scaled, scaled});
  p.cutoff_score = scaled;
  if (diag::cutoff_trace())
    diag::trace_line(fmt::format(
        "[cutoff] evalue={} cbs_stretch={} gumbel={} qlen={} min_slen={} db_len={} search_sp={} lambda={} k={} "
        "new_cutoff={} scaled={}\n",
        format_plain(e), format_plain(stretch), gumbel ? "true" : "false", qlen, min_slen, db_len, search_sp,
        format_plain(kbp.lambda), format_plain(kbp.k), new_cutoff, scaled));
  return scaled;
}

void update_initial_word(LsearchParams& p, const LsearchOptions& o, const ScoreBlk& sbp) {
  const Karlin& kbp = *sbp.kbp_std[0];
  std::int32_t gap_trigger = 0;
  // Converts bits to a raw score. With 22 bits, lambda = 0.3176 and K = 0.134 this is (15.25 -
  // 2.01) / 0.3176 = 41.7, cut to 41.
  if (kbp.lambda > 0) gap_trigger = trunc_i32((o.gap_trigger * kLn2 + kbp.log_k) / kbp.lambda);
  std::int32_t s = trunc_i32(gap_trigger * p.scale_factor);
  if (!p.cutoffs.empty()) s = std::min(s, p.cutoffs[0].cutoff_score_max);
  p.word.cutoff_score_min = s;
  if (diag::cutoff_trace()) {
    const double gl = sbp.kbp_gap ? sbp.kbp_gap->lambda : 0.0;
    const double gk = sbp.kbp_gap ? sbp.kbp_gap->log_k : 0.0;
    diag::trace_line(fmt::format(
        "[cutoff] gap_trigger={} word.cutoff_score_min={} kbp_std[0]: lambda={} logK={} | kbp_gap[0]: lambda={} "
        "logK={}\n",
        gap_trigger, s, format_plain(kbp.lambda), format_plain(kbp.log_k), format_plain(gl), format_plain(gk)));
  }
}

std::int32_t update_initial_word_ungapped(const LsearchParams& p, const LsearchOptions& o, const ScoreBlk& sbp,
                                          std::int32_t query_len, std::uint32_t subj_len) {
  const bool nucleotide = is_nucleotide_program(o.program);
  const std::int64_t qspan = std::int64_t{query_len} * (nucleotide ? 2 : 1);
  // The first factor is limited by the subject length: 300 nucleotide residues count as 600, and a
  // subject of 1000 gives 600 * 1000.
  const std::int64_t searchsp = std::min<std::int64_t>(qspan, subj_len) * std::int64_t{subj_len};
  const Karlin& kbp = gapped_or_std(sbp);
  std::int32_t c = 1;
  if (!(kbp.lambda < 0 || kbp.k < 0)) {
    c = ceil_i32(std::log(kbp.k * static_cast<double>(searchsp) / ungapped_evalue(o.program)) / kbp.lambda);
    if (c < 2) c = 1;
  }
  // For programs with the tiny default divisor of ungapped_evalue, the value above runs into the
  // thousands at usual lambdas, so this trigger decides. It uses the gapped block when there is
  // one, unlike update_initial_word.
  if (!nucleotide && kbp.lambda > 0)
    c = std::min(c, trunc_i32((o.gap_trigger * kLn2 + kbp.log_k) / kbp.lambda));
  std::int32_t result = trunc_i32(c * p.scale_factor);
  if (!p.cutoffs.empty()) result = std::min(result, p.cutoffs[0].cutoff_score_max);
  if (diag::cutoff_trace())
    diag::trace_line(fmt::format("[cutoff] ungapped subj_len={} query_len={} searchsp={} new_cutoff={} cutoff_score_max={}\n",
                                 subj_len, query_len, searchsp, result,
                                 p.cutoffs.empty() ? 0 : p.cutoffs[0].cutoff_score_max));
  return result;
}

}  // namespace orvan::search
