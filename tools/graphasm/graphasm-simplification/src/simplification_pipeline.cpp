/*
 * Supplies the numeric side of graph simplification: tolerant comparisons of doubles, length
 * bounds for tips and bulges, the decision whether initial cleaning runs, and edge predicates. The
 * comparisons rest on one integer key per double, and the cleaning decision uses them so that
 * rounding noise cannot flip it. The predicates only read the graph and compare with bounds stored
 * in their objects.
 */
#include "orvan/graphasm/simplification/simplification_pipeline.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>

#include "orvan/graphasm/core_types/format_g6.hpp"
#include "orvan/graphasm/simplification/messages.hpp"
#include "orvan/graphasm/simplification/nombres.hpp"

namespace orvan::graphasm::simplification {

namespace {
// Ordered key of a double: the numeric order, with +0.0 and -0.0 on the same key.
std::uint64_t cle_ordonnee(double x) {
  // Negative values count down from 2^63 and positive ones up: the smallest negative gets 2^63 -
  // 1, both zeros 2^63, the smallest positive 2^63 + 1.
  const auto b = std::bit_cast<std::uint64_t>(x);
  constexpr std::uint64_t haut = std::uint64_t{1} << 63;
  return (b & haut) != 0 ? haut - (b & ~haut) : haut + b;
}
}  // namespace

// The larger key is reduced by the smaller because the unsigned difference would otherwise wrap.
// Four representable steps apart still counts as equal.
bool presque_egaux(double a, double b) {
  const std::uint64_t x = cle_ordonnee(a), y = cle_ordonnee(b);
  return (x > y ? x - y : y - x) <= 4;
}

// NaN is refused first, since its key is an ordinary integer that could pass for a neighbour of
// another value.
bool inferieur(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return false;
  return b > a && !presque_egaux(a, b);
}

// Being a negation, this is true when either side is NaN.
bool inferieur_ou_egal(double a, double b) { return !inferieur(b, a); }

double SimplificationPipeline::avg_cov(const Coeur& g, EdgeId e) {
  const auto l = g.length_edge(e);
  return l == 0 ? 0.0 : static_cast<double>(couverture_brute(g, e)) / static_cast<double>(l);
}

// Rounds half up, the 1e-10 absorbing a product that falls just short of a half. With read_length
// 150, k 55 and coefficient 3.5, m is 55, 192.5 becomes 193, and 193 beats 150.
std::uint64_t SimplificationPipeline::borne_de_tip(std::uint64_t read_length, std::uint64_t k, double coefficient) {
  const double m = std::min(static_cast<double>(k), static_cast<double>(read_length / 2));
  const std::uint64_t b = sature_u64(std::floor(coefficient * m + 0.5 + 1e-10));
  return std::max(read_length, b);
}

// For k 55 and facteur 3 the result is max(155, 165) = 165; with GASM_BULGE_ADDITIVE at 0 the
// first term is just k.
std::uint64_t SimplificationPipeline::borne_bulles(std::uint64_t k, double facteur) {
  const std::uint64_t a = variable_vaut("GASM_BULGE_ADDITIVE", "0") ? 0 : 100;
  const std::uint64_t b = sature_u64(std::round(facteur * static_cast<double>(k)));
  return std::max(k + a, b);
}

bool perform_init_cleaning(const SimplificationParams& params) {
  if (params.isolate && params.main_iteration) {
    ecrire_erreur("  [init_clean] Most init cleaning disabled on main iteration\n");
    return false;
  }
  if (!params.detected_mean) return true;
  const double moyenne = *params.detected_mean, act = params.activation_coverage;
  // A NaN or negative activation coverage switches the threshold off.
  if (std::isnan(act) || inferieur(act, 0.0)) return true;
  if (inferieur(moyenne, act)) {
    ecrire_erreur(fmt::format(
        "  [init_clean] Most init cleaning disabled since detected mean {} was less than activation coverage {}\n",
        core_types::decimal_court(moyenne), core_types::decimal_court(act)));
    return false;
  }
  return true;
}

bool IsolatedEdgeBounded::check(const Coeur& g, EdgeId e) const {
  const VertexId s = g.edge_start(e), t = g.edge_end(e);
  // A loop adds two to its vertex's degree, so it never counts as isolated.
  const auto degre = [&](VertexId v) { return g.incoming_edge_count(v) + g.outgoing_edge_count(v); };
  return degre(s) == 1 && degre(t) == 1 && g.length_edge(e) <= longueur_max_;
}

bool SelfConjugateCondition::check(const Coeur& g, EdgeId e) const {
  if (g.conjugate_edge(e) != e) return false;
  const auto l = g.length_edge(e);
  if (l > longueur_max_) return false;
  // An empty edge passes without the division.
  return l == 0 || static_cast<double>(couverture_brute(g, e)) / static_cast<double>(l) <= 1.0;
}

bool CoverageUpperBound::check(const Coeur& g, EdgeId e) const {
  // Empty edges are excluded explicitly, because avg_cov gives them 0.0, which would fit under any
  // non-negative bound.
  return g.length_edge(e) > 0 && SimplificationPipeline::avg_cov(g, e) <= borne_;
}

}  // namespace orvan::graphasm::simplification
