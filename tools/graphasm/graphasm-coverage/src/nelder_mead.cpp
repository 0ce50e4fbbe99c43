// The derivative-free maximiser of the model fit's maximisation step.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "orvan/graphasm/coverage/em_fit.hpp"
#include "orvan/graphasm/simplification/messages.hpp"

namespace orvan::graphasm::coverage {

using simplification::ecrire_erreur;
using simplification::variable_presente;

std::string scientifique(double x, bool signe) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? (signe ? "+inf" : "inf") : "-inf";
  // 1500 with a sign leaves fmt as +1.50000000000000000e+03 and is returned as
  // +1.50000000000000000e3; a zero exponent keeps one digit.
  std::string s = signe ? fmt::format("{:+.17e}", x) : fmt::format("{:.17e}", x);
  const auto e = s.find('e');
  std::string exposant = s.substr(e + 1);
  bool negatif = false;
  if (!exposant.empty() && (exposant[0] == '+' || exposant[0] == '-')) {
    negatif = exposant[0] == '-';
    exposant.erase(0, 1);
  }
  while (exposant.size() > 1 && exposant[0] == '0') exposant.erase(0, 1);
  return s.substr(0, e + 1) + (negatif ? "-" : "") + exposant;
}

bool nm_close(double a, double b) { return std::fabs(a - b) <= 1e-13 * (std::fabs(a) + std::fabs(b)); }

// An infinite old value never stops the search, so vertices outside the domain, valued -inf, do
// not pass for convergence. Equality is tested apart because the strict comparison fails when both
// values are 0.
bool nm_relstop(double ancien, double nouveau) {
  if (std::isinf(ancien)) return false;
  if (nouveau == ancien) return true;
  return std::fabs(nouveau - ancien) < 1e-8 * (std::fabs(nouveau) + std::fabs(ancien)) * 0.5;
}

// coef places y on the line through x and c: for c = 4 and x = 2, 1 gives 6, 2 gives 8, 0.5 gives
// 5 and -0.5 gives 3. The result is empty when y is too close to c, or to x, in every coordinate,
// which nelder_mead takes as a collapsed simplex.
std::optional<std::vector<double>> nm_reflect(const std::vector<double>& c, double coef, const std::vector<double>& x) {
  const std::size_t n = c.size();
  if (n == 0) return std::nullopt;
  std::vector<double> y(n);
  bool pres_c = true, pres_x = true;
  for (std::size_t j = 0; j < n; ++j) {
    y[j] = c[j] + coef * (c[j] - x[j]);
    pres_c = pres_c && nm_close(y[j], c[j]);
    pres_x = pres_x && nm_close(y[j], x[j]);
  }
  if (pres_c || pres_x) return std::nullopt;
  return y;
}

namespace {
std::string coordonnees(const std::vector<double>& x, bool signe) {
  std::string s;
  for (double v : x) s += " " + scientifique(v, signe);
  return s;
}

// Every evaluation goes through here, so the count and the best point cover even points that never
// enter the simplex. The objective is held by reference and must outlive this object.
struct Evaluateur {
  const std::function<double(const std::vector<double>&)>& f;
  std::uint32_t maxeval;
  std::uint32_t compte = 0;
  std::vector<double> meilleur;
  double fmeilleur = -std::numeric_limits<double>::infinity();

  double operator()(const std::vector<double>& x) {
    ++compte;
    double v = f(x);
    // NaN would break the strict ordering the sort of the vertices needs, so it ranks as the worst
    // value.
    if (std::isnan(v)) v = -std::numeric_limits<double>::infinity();
    if (variable_presente("GASM_KCM_EVAL"))
      ecrire_erreur("EVAL f=" + scientifique(v, true) + " x=" + coordonnees(x, true) + "\n");
    if (meilleur.empty() || v >= fmeilleur) {
      meilleur = x;
      fmeilleur = v;
    }
    return v;
  }
  bool epuise() const { return maxeval != 0 && compte >= maxeval; }
};
}  // namespace

BilanNelderMead nelder_mead(const std::function<double(const std::vector<double>&)>& objectif, std::vector<double>& x,
                            std::uint32_t maxeval) {
  const std::size_t n = x.size();
  Evaluateur eval{objectif, maxeval, 0, {}, -std::numeric_limits<double>::infinity()};
  std::optional<std::string> raison;
  const auto fin = [&]() {
    // The answer is the best point evaluated, whether or not it is still a vertex, so a budget
    // that runs out in mid-step loses nothing.
    x = eval.meilleur;
    if (raison && variable_presente("GASM_KCM_TRACE"))
      ecrire_erreur(
          fmt::format("NM raison={} evals={} fbest={}\n", *raison, eval.compte, scientifique(eval.fmeilleur, true)));
    return BilanNelderMead{raison, eval.compte, eval.fmeilleur};
  };
  std::vector<std::vector<double>> sommets{x};
  std::vector<double> valeurs{eval(x)};
  if (eval.epuise()) return fin();
  for (std::size_t i = 1; i <= n; ++i) {
    std::vector<double> v = x;
    // Each further vertex doubles one coordinate of the start, or sets it to 1 where it is 0, so
    // that the simplex has an extent in every direction. Running out of budget while building it
    // leaves raison empty.
    v[i - 1] = x[i - 1] + (x[i - 1] == 0.0 ? 1.0 : x[i - 1]);
    if (nm_close(v[i - 1], x[i - 1])) return fin();
    valeurs.push_back(eval(v));
    sommets.push_back(std::move(v));
    if (eval.epuise()) return fin();
  }
  std::vector<std::size_t> ordre(n + 1);
  for (;;) {
    std::iota(ordre.begin(), ordre.end(), 0);
    // Ascending value; between equal values the larger index counts as worse.
    std::sort(ordre.begin(), ordre.end(),
              [&](std::size_t a, std::size_t b) { return valeurs[a] != valeurs[b] ? valeurs[a] < valeurs[b] : a > b; });
    // The search maximises, so haut is the vertex with the lowest value, the one to be replaced;
    // suivant is the next lowest and bas the best.
    const std::size_t haut = ordre[0], suivant = ordre[1], bas = ordre[n];
    const double fh = valeurs[haut], fnext = valeurs[suivant], fl = valeurs[bas];
    const std::vector<double> copie_bas = sommets[bas];
    if (variable_presente("GASM_NM_TRACE"))
      ecrire_erreur(fmt::format("NM low={} high={} fl={} fh={} pr={}\n", bas, haut, scientifique(fl, false),
                                scientifique(fh, false), scientifique(fnext, false)));
    if (nm_relstop(fh, fl)) {
      raison = "ftol";
      return fin();
    }
    // The centre leaves out the worst vertex, because the moves below are made along the line from
    // that vertex through it.
    std::vector<double> c(n, 0.0);
    for (std::size_t i = 0; i <= n; ++i) {
      if (i == haut) continue;
      for (std::size_t j = 0; j < n; ++j) c[j] += sommets[i][j];
    }
    const double inv = 1.0 / static_cast<double>(n);
    for (auto& v : c) v *= inv;
    // Stops when, in each coordinate, the vertex farthest from the centre is within a relative
    // 1e-8 of it.
    bool etroit = true;
    for (std::size_t j = 0; j < n; ++j) {
      double d = 0.0;
      for (const auto& s : sommets) d = std::max(d, std::fabs(s[j] - c[j]));
      etroit = etroit && nm_relstop(c[j], c[j] + d);
    }
    if (etroit) {
      raison = "xtol";
      return fin();
    }
    const auto xr = nm_reflect(c, 1.0, sommets[haut]);
    if (!xr) {
      raison = "xtol";
      return fin();
    }
    const double fr = eval(*xr);
    if (variable_presente("GASM_NM_TRACE"))
      ecrire_erreur("  REFL fr=" + scientifique(fr, false) + " xcur=" + coordonnees(*xr, false) + "\n");
    if (eval.epuise()) {
      raison = "maxeval";
      return fin();
    }
    if (fr > fl) {
      // The reflection beats the best vertex, so a point twice as far out is tried; on a tie the
      // reflection is kept.
      const auto xe = nm_reflect(c, 2.0, sommets[haut]);
      if (!xe) {
        raison = "xtol";
        return fin();
      }
      const double fe = eval(*xe);
      if (eval.epuise()) {
        raison = "maxeval";
        return fin();
      }
      if (fr >= fe) {
        sommets[haut] = *xr;
        valeurs[haut] = fr;
      } else {
        sommets[haut] = *xe;
        valeurs[haut] = fe;
      }
    } else if (fr > fnext) {
      sommets[haut] = *xr;
      valeurs[haut] = fr;
    } else {
      // The reflection does not beat the second worst vertex, so a half step is tried: beyond the
      // centre if the reflection at least beat the worst, otherwise between the centre and the
      // worst.
      const auto xc = nm_reflect(c, fh < fr ? 0.5 : -0.5, sommets[haut]);
      if (!xc) {
        raison = "xtol";
        return fin();
      }
      const double fc = eval(*xc);
      if (eval.epuise()) {
        raison = "maxeval";
        return fin();
      }
      if (fc > fr && fc > fh) {
        sommets[haut] = *xc;
        valeurs[haut] = fc;
      } else {
        // The half step failed too, so each vertex moves halfway to the best, which stays put: 4
        // with the best at 10 becomes 7. The moved vertices are evaluated anew, n evaluations in
        // one round.
        for (std::size_t i = 0; i <= n; ++i) {
          if (i == bas) continue;
          const auto m = nm_reflect(copie_bas, -0.5, sommets[i]);
          if (!m) {
            raison = "xtol";
            return fin();
          }
          sommets[i] = *m;
          valeurs[i] = eval(*m);
          if (eval.epuise()) {
            raison = "maxeval";
            return fin();
          }
        }
      }
    }
  }
}

}  // namespace orvan::graphasm::coverage
