// The core profile model (probabilities) and the null model of background frequencies.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/profile/alphabet.hpp"
#include "orvan/profile/outcome.hpp"

namespace orvan::profile {

// Transition order within a node.
enum Transition : int { kMM = 0, kMI = 1, kMD = 2, kIM = 3, kII = 4, kDM = 5, kDD = 6 };

// Presence bits kept for the file formats.
namespace hmm_flags {
inline constexpr std::uint32_t kDesc = 0x2, kRf = 0x4, kCs = 0x8, kStats = 0x80, kMap = 0x100, kAcc = 0x200,
                               kGa = 0x400, kTc = 0x800, kNc = 0x1000, kMask2 = 0x2000, kCompo = 0x4000,
                               kChecksum = 0x8000, kCons = 0x10000, kMask = 0x20000;
}

inline constexpr float kUnsetCutoff = -99999.0f;

struct Hmm {
  // A model of M+1 nodes with zeroed probabilities and unset annotation.
  Hmm(int m, Alphabet alphabet);

  int K() const { return alphabet.K; }
  std::span<float> match(int k) { return {match_emissions.data() + static_cast<std::size_t>(k) * K(), size_t(K())}; }
  std::span<const float> match(int k) const {
    return {match_emissions.data() + static_cast<std::size_t>(k) * K(), size_t(K())};
  }
  std::span<float> insert(int k) { return {insert_emissions.data() + static_cast<std::size_t>(k) * K(), size_t(K())}; }
  std::span<const float> insert(int k) const {
    return {insert_emissions.data() + static_cast<std::size_t>(k) * K(), size_t(K())};
  }
  // True when any composition entry is set (at least 0).
  bool has_composition() const;

  int m = 0;
  std::vector<std::array<float, 7>> transitions;  // M+1 nodes
  std::vector<float> match_emissions;             // M+1 rows of K; row 0 stays zero
  std::vector<float> insert_emissions;            // M+1 rows of K
  std::string name;
  std::optional<std::string> accession;
  std::optional<std::string> description;
  std::optional<std::string> reference_line;  // one character per node 1..M
  std::optional<std::string> structure_line;
  std::optional<std::string> consensus_line;
  std::array<float, 6> stats{};    // MSV mu, lambda; Viterbi mu, lambda; Forward tau, lambda
  std::array<float, 6> cutoffs;    // GA1, GA2, TC1, TC2, NC1, NC2
  std::vector<float> composition;  // K entries, -1 when unset
  std::uint32_t flags = 0;
  float effective_seq_count = 0;
  int seq_count = 0;
  std::uint32_t checksum = 0;
  int max_length = 0;
  Alphabet alphabet;
};

struct NullModel {
  static NullModel dna();
  static NullModel amino();

  // Null score of a target under the two-state composition model (the bias filter).
  float bias_filter_score(std::span<const std::uint8_t> dsq, int L, std::span<const float> composition, int M) const;

  std::vector<float> frequencies;
  Alphabet alphabet;
  float p1 = 350.0f / 351.0f;
};

// Scores each degenerate code (K+1..Kp-3) as the weighted mean of its members' scores.
void fill_degenerate_scores(const Alphabet& alphabet, std::span<float> scores, std::span<const float> weights);

// A body value of a text profile ("*" is 0, x is e^-x), or the error "prob token: <token>".
Outcome<float, std::string> parse_prob_token(std::string_view token);
// A float header field, or the error "<field> float: <token>".
Outcome<float, std::string> parse_float_field(std::string_view token, std::string_view field);
// The float grammar the profile files use: sign, digits, point, exponent, inf, infinity, nan.
std::optional<float> parse_f32(std::string_view token);

}  // namespace orvan::profile
