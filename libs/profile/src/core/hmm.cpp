/*
 * Sets up empty models and the background residue frequencies, and reads the numbers of model
 * text. The parsers build on one strict float reader and return either a value or a message that
 * names the bad token.
 */
#include "orvan/profile/hmm.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <new>

namespace orvan::profile {

Hmm::Hmm(int m_, Alphabet alphabet_) : m(m_), alphabet(std::move(alphabet_)) {
  // Checked before the widening below, which would turn a negative length into a wrong row count.
  if (m < 0) throw std::bad_array_new_length();
  auto rows = static_cast<std::size_t>(m) + 1;
  auto k = static_cast<std::size_t>(alphabet.K);
  transitions.assign(rows, {0, 0, 0, 0, 0, 0, 0});
  match_emissions.assign(rows * k, 0.0f);
  insert_emissions.assign(rows * k, 0.0f);
  // Minus one marks an entry as not given; has_composition looks for one that is zero or more.
  composition.assign(k, -1.0f);
  cutoffs.fill(kUnsetCutoff);
  max_length = m;
}

bool Hmm::has_composition() const {
  for (float c : composition) {
    if (c >= 0) return true;
  }
  return false;
}

NullModel NullModel::dna() {
  NullModel n{{0.25f, 0.25f, 0.25f, 0.25f}, Alphabet::dna()};
  return n;
}

NullModel NullModel::amino() {
  NullModel n{{0.0787945f, 0.01516f,   0.0535222f, 0.0668298f, 0.0397062f, 0.0695071f, 0.0229198f,
               0.0590092f, 0.0594422f, 0.0963728f, 0.0237718f, 0.0414386f, 0.0482904f, 0.0395639f,
               0.0540978f, 0.0683364f, 0.0540687f, 0.0673417f, 0.0114135f, 0.0304133f},
              Alphabet::amino()};
  return n;
}

// Gives each ambiguity code the weighted mean of its members' scores: scores 1 and -1 with equal
// weights give 0. The first K scores must be filled in beforehand, and the gap and the last two
// codes are left as they are.
void fill_degenerate_scores(const Alphabet& a, std::span<float> scores, std::span<const float> weights) {
  for (int x = a.K + 1; x <= a.Kp - 3; ++x) {
    float sum = 0, total = 0;
    for (int j = 0; j < a.K; ++j) {
      if (a.has_member(x, j)) {
        sum += scores[j] * weights[j];
        total += weights[j];
      }
    }
    scores[x] = sum / total;
  }
}

std::optional<float> parse_f32(std::string_view t) {
  if (t.empty()) return std::nullopt;
  std::string_view body = t;
  bool negative = false;
  // from_chars takes no plus sign, so the sign is handled here and a second one is refused.
  if (body[0] == '+' || body[0] == '-') {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty() || body[0] == '+' || body[0] == '-') return std::nullopt;
  // Only plain decimals and the words inf, infinity and nan: no hexadecimal, no "nan(...)".
  for (char c : body) {
    if (c == '(' || c == 'x' || c == 'X') return std::nullopt;
  }
  float v = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  if (end != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Out of range still has a value: overflow to infinity, underflow to zero.
    std::string copy(body);
    // strtof needs a terminated string, which a view does not promise.
    v = std::strtof(copy.c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

// Tokens are negative natural logs: 0 gives 1, about 0.693 gives 0.5, and a star stands for
// probability zero.
Outcome<float, std::string> parse_prob_token(std::string_view token) {
  if (token == "*") return 0.0f;
  auto v = parse_f32(token);
  if (!v) return std::string("prob token: ") + std::string(token);
  return static_cast<float>(std::exp(-static_cast<double>(*v)));
}

Outcome<float, std::string> parse_float_field(std::string_view token, std::string_view field) {
  auto v = parse_f32(token);
  if (!v) return std::string(field) + " float: " + std::string(token);
  return *v;
}

}  // namespace orvan::profile
