/*
 * Puts a failed Karlin-Altschul calculation into words, reading for each kind only the fields that
 * belong to it.
 */
#include "orvan/search/stat/error.hpp"

#include <cstdio>
#include <ostream>

namespace orvan::search {
namespace {
std::string six_digits(double v) {
  // The largest double has 309 digits before the point, so with sign, point and six decimals it
  // still fits.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}
}  // namespace

std::string KarlinError::message() const {
  switch (kind) {
    case Kind::MeanScoreNotNegative:
      return "Score moyen ≥ 0 (doit être négatif pour K-A)";
    case Kind::InvalidLambda:
      return "Lambda invalide : λ=" + six_digits(value) + " (matrice invalide ou fréquences incorrectes)";
    case Kind::InvalidH:
      return "H invalide : H=" + six_digits(value);
    case Kind::InvalidK:
      return "K invalide : K=" + six_digits(value);
    case Kind::InvalidScoreRange:
      return "Plage de scores invalide : min=" + std::to_string(low) + " max=" + std::to_string(high);
    case Kind::InvalidParameter:
      return "Paramètre invalide : " + text;
  }
  // Reached only when kind holds none of the values listed above.
  return {};
}

std::ostream& operator<<(std::ostream& os, const KarlinError& e) { return os << e.message(); }

}  // namespace orvan::search
