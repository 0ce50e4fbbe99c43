// Helpers of the driver tests: random sequences with planted copies, the option sets the
// front ends build, and a plain affine Smith-Waterman that serves as the reference score.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "orvan/search/core/options.hpp"
#include "orvan/search/core/setup.hpp"
#include "orvan/search/db/encoding.hpp"
#include "orvan/search/driver/hsp_rescore.hpp"
#include "orvan/search/driver/subjects.hpp"
#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search::testing {

inline std::string random_bases(std::mt19937& rng, std::size_t n) {
  static const char kB[] = "ACGT";
  std::uniform_int_distribution<int> d(0, 3);
  std::string s(n, 'A');
  for (char& c : s) c = kB[d(rng)];
  return s;
}

// Residues drawn with roughly the background frequencies of proteins.
inline std::string random_residues(std::mt19937& rng, std::size_t n) {
  static const char kAa[] = "ARNDCQEGHILKMFPSTWYV";
  static const double kW[] = {7.4, 5.2, 4.5, 5.4, 2.5, 3.4, 5.4, 7.4, 2.6, 6.8,
                              9.9, 5.8, 2.5, 4.7, 3.9, 5.7, 5.1, 1.3, 3.2, 7.3};
  std::discrete_distribution<int> d(std::begin(kW), std::end(kW));
  std::string s(n, 'A');
  for (char& c : s) c = kAa[d(rng)];
  return s;
}

// One letter of `alphabet` different from `c`.
inline char other_letter(std::mt19937& rng, char c, const std::string& alphabet) {
  std::uniform_int_distribution<std::size_t> d(0, alphabet.size() - 1);
  for (;;) {
    const char x = alphabet[d(rng)];
    if (x != c) return x;
  }
}

// The e-value context of BLOSUM62 with gaps 11/1 (its ungapped lambda and K rounded), over a
// search space of the given size.
inline EvalueCtx blosum62_evalue_ctx(double search_space) {
  EvalueCtx e;
  e.lambda = 0.267;
  e.k = 0.041;
  e.log_k = std::log(0.041);
  e.search_space = search_space;
  return e;
}

inline std::vector<std::uint8_t> na_codes(const std::string& letters) {
  std::vector<std::uint8_t> out(letters.size());
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const auto pos = db::kLsearchnaLetters.find(letters[i]);
    out[i] = pos == std::string_view::npos ? 14 : static_cast<std::uint8_t>(pos);
  }
  return out;
}

inline std::vector<std::uint8_t> revcomp_codes(const std::vector<std::uint8_t>& codes) {
  return db::lsearchna_revcomp(codes);
}

inline SharedSeq packed(const std::string& letters) {
  return std::make_shared<const std::vector<std::uint8_t>>(db::pack_ncbi2na(letters));
}

inline SharedSeq residues(const std::string& letters) {
  return std::make_shared<const std::vector<std::uint8_t>>(db::encode_aa_iupac(letters));
}

// The nucleotide option set of the nucleotide front end (linear gap costs unless given).
inline LsearchOptions lsearchn_options(std::int32_t gap_open = 0, std::int32_t gap_extend = 0) {
  LsearchOptions o;
  o.program = LsearchProgram::Lsearchn;
  o.word_size = 28;
  o.reward = 1;
  o.penalty = -2;
  o.gap_open = gap_open;
  o.gap_extend = gap_extend;
  o.gap_x_dropoff = gap_open > 0 ? 30 : 25;
  o.gap_x_dropoff_final = 100;
  o.gap_trigger = 27;
  o.x_dropoff = 0;
  o.min_diag_separation = gap_open > 0 ? 50 : 6;
  o.gapped = true;
  o.evalue = 10;
  o.hitlist_size = 500;
  o.max_hsps = 0;
  o.query_setup.dust = DustOptions{};
  o.query_setup.dust_seed_mask = true;
  o.query_setup.strand = 3;
  o.threshold = 0;
  o.window_size = 0;
  o.comp_based_stats = 0;
  o.use_na_lookup = 0;
  return o;
}

inline LsearchQueryInfo na_query_info(std::int32_t len) {
  LsearchQueryInfo qi = *LsearchQueryInfo::create(LsearchProgram::Lsearchn, 1);
  qi.contexts[0].query_offset = 0;
  qi.contexts[0].query_length = len;
  qi.contexts[1].query_offset = len + 1;
  qi.contexts[1].query_length = len;
  qi.max_length = qi.min_length = len;
  return qi;
}

inline LsearchQueryInfo aa_query_info(std::int32_t len, LsearchProgram program = LsearchProgram::Lsearchp) {
  LsearchQueryInfo qi = *LsearchQueryInfo::create(program, 1);
  qi.contexts[0].query_length = len;
  qi.max_length = qi.min_length = len;
  return qi;
}

struct LocalAlignment {
  std::int32_t score = 0;
  std::int32_t q_end = 0, s_end = 0;  // exclusive; the first end cell reaching the score
};

// Affine local alignment; a gap of n positions costs open + n x extend. `scale` multiplies
// substitution scores (used for the halved units of linear nucleotide costs).
inline LocalAlignment smith_waterman(const std::vector<std::uint8_t>& q, const std::vector<std::uint8_t>& s,
                                     const ScoreMatrix& m, std::int32_t open, std::int32_t extend) {
  const std::size_t n = q.size(), k = s.size();
  constexpr std::int32_t kNeg = -1000000000;
  std::vector<std::int32_t> H(k + 1, 0), E(k + 1, kNeg), Hprev(k + 1, 0);
  LocalAlignment best;
  for (std::size_t i = 1; i <= n; ++i) {
    std::int32_t F = kNeg;
    Hprev = H;
    H[0] = 0;
    for (std::size_t j = 1; j <= k; ++j) {
      E[j] = std::max(E[j] - extend, Hprev[j] - open - extend);  // gap in subject direction (query advances)
      F = std::max(F - extend, H[j - 1] - open - extend);
      const std::int32_t diag = Hprev[j - 1] + m.score(q[i - 1], s[j - 1]);
      const std::int32_t h = std::max({0, diag, E[j], F});
      H[j] = h;
      if (h > best.score) {
        best.score = h;
        best.q_end = static_cast<std::int32_t>(i);
        best.s_end = static_cast<std::int32_t>(j);
      }
    }
  }
  return best;
}

}  // namespace orvan::search::testing
