// The error of every operation of the statistics component, with its French display text.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "orvan/search/stat/expected.hpp"

namespace orvan::search {

struct KarlinError {
  enum class Kind : std::uint8_t {
    MeanScoreNotNegative,
    InvalidLambda,
    InvalidH,
    InvalidK,
    InvalidScoreRange,
    InvalidParameter,
  };
  Kind kind = Kind::InvalidParameter;
  double value = 0.0;          // λ, H or K
  std::int32_t low = 0;        // score range
  std::int32_t high = 0;
  std::string text;            // InvalidParameter

  static KarlinError mean_score_not_negative() { return {Kind::MeanScoreNotNegative, 0, 0, 0, {}}; }
  static KarlinError invalid_lambda(double l) { return {Kind::InvalidLambda, l, 0, 0, {}}; }
  static KarlinError invalid_h(double h) { return {Kind::InvalidH, h, 0, 0, {}}; }
  static KarlinError invalid_k(double k) { return {Kind::InvalidK, k, 0, 0, {}}; }
  static KarlinError invalid_score_range(std::int32_t lo, std::int32_t hi) {
    return {Kind::InvalidScoreRange, 0, lo, hi, {}};
  }
  static KarlinError invalid_parameter(std::string t) { return {Kind::InvalidParameter, 0, 0, 0, std::move(t)}; }

  // The display text ("Score moyen ≥ 0 (doit être négatif pour K-A)", ...).
  std::string message() const;
  bool operator==(const KarlinError&) const = default;
};

std::ostream& operator<<(std::ostream& os, const KarlinError& e);

template <class T>
using KarlinResult = Expected<T, KarlinError>;

}  // namespace orvan::search
