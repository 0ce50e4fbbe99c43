/*
 * Fits a two-part mixture to the histogram and reads coverage thresholds off it. fit starts from
 * the valley and median of the raw histogram, then alternates e_step, which gives each count its
 * probability of being an error, with nelder_mead, which moves the six parameters to raise
 * cov_model_log_like_em under those probabilities. The densities perr and pgood serve both steps.
 * The error share eps is kept apart from the parameters and re-estimated between the two.
 */
#include "orvan/graphasm/coverage/em_fit.hpp"

#include <fmt/format.h>
#include <tbb/blocked_range.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/coverage/kmer_coverage_model.hpp"
#include "orvan/graphasm/simplification/messages.hpp"
#include "orvan/graphasm/simplification/nombres.hpp"

namespace orvan::graphasm::coverage {

using simplification::ecrire_erreur;
using simplification::variable_presente;
using simplification::variable_vaut;

namespace {
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double RACINE_2PI = 2.5066282746310002;
constexpr double RACINE_2 = 1.4142135623730951;
constexpr double EPSILON_EM = 1e-8;
constexpr std::uint32_t ITERATIONS_MAX = 200;

bool fini(const Theta& t) {
  return std::all_of(t.begin(), t.end(), [](double x) { return std::isfinite(x); });
}

// The tail past 10 copies is dropped without rescaling, so the weights sum to a little under 1. A
// zipf_param of 0 or less makes zeta infinite and the weights 0.
Poids poids_zipf(double zipf_param) {
  Poids w;
  for (std::size_t k = 1; k <= 10; ++k) w[k - 1] = dzeta(k, 1.0 + zipf_param);
  return w;
}

std::string theta_texte(const Theta& t) {
  std::string s;
  for (double v : t) s += " " + scientifique(v, true);
  return s;
}

std::uint64_t arrondi_moitie(double x) {
  const double r = std::round(x);
  return r > 0.0 ? static_cast<std::uint64_t>(r) : 0;
}
}  // namespace

double zeta(double s) {
  if (!std::isfinite(s) || s <= 1.0) return INF;
  if (s > 60.0) return 1.0;
  constexpr double C[6] = {0.08333333333333333,    -0.001388888888888889, 3.3068783068783064e-05,
                           -8.267195767195768e-07, 2.08767569878681e-08,  -5.284190138687493e-10};
  // Euler-Maclaurin summation: 15 terms directly, then the rest from 16 on as its integral, half
  // its first term and six corrections with the coefficients C.
  double somme = 0.0;
  for (int k = 1; k <= 15; ++k) somme += std::pow(static_cast<double>(k), -s);
  somme += std::pow(16.0, 1.0 - s) / (s - 1.0) + 0.5 * std::pow(16.0, -s);
  double produit = s;  // s (s+1) ... (s + 2j - 2)
  for (int j = 1; j <= 6; ++j) {
    if (j > 1) produit *= (s + 2.0 * j - 3.0) * (s + 2.0 * j - 2.0);
    somme += C[j - 1] * produit * std::pow(16.0, -s - 2.0 * j + 1.0);
  }
  return somme;
}

double erf_imp(double z, bool invert) { return invert ? std::erfc(z) : std::erf(z); }

double norm_cdf(double t) { return 0.5 * erfc(t / -RACINE_2); }

double skew_normal_pdf(double x, double location, double scale, double shape) {
  if (!(scale > 0.0) || !std::isfinite(scale)) return 0.0;
  const double z = (x - location) / scale;
  return (2.0 / scale) * (std::exp(-z * z / 2.0) / RACINE_2PI) * norm_cdf(shape * z);
}

double dzeta(std::uint64_t k, double s) { return std::pow(static_cast<double>(k), -s) / zeta(s); }

// S is the share of errors above x, so this is the mass between c - 1 and c, and the masses over c
// = 1, 2, ... telescope to S(0) = 1. With shape and scale both 1, count 1 gets 1/2 and count 2
// gets 1/6.
double perr(double c, double err_shape, double err_scale) {
  const auto S = [&](double x) { return std::pow(1.0 + err_shape * x / err_scale, -1.0 / err_shape); };
  return S(c - 1.0) - S(c);
}

// Component k has its location multiplied by k and its scale by sqrt(k): 30 and 5 become 120 and
// 10 at k = 4. Passing poids spares ten zeta evaluations per call when many counts share one
// zipf_param.
double pgood(double c, double zipf_param, double location, double scale, double skew,
             const std::optional<Poids>& poids) {
  const Poids w = poids ? *poids : poids_zipf(zipf_param);
  double s = 0.0;
  for (std::size_t k = 1; k <= 10; ++k) {
    const double kd = static_cast<double>(k);
    s += w[k - 1] * skew_normal_pdf(c, kd * location, std::sqrt(kd) * scale, skew);
  }
  return s;
}

std::vector<double> e_step(const Theta& t, double epsilon, std::size_t w) {
  std::vector<double> post(w);
  for (std::size_t c = 1; c <= w; ++c) {
    const double cd = static_cast<double>(c);
    const double e = epsilon * perr(cd, t[1], t[4]);
    const double g = pgood(cd, t[0], t[2], t[3], t[5]);
    const double p = e / ((1.0 - epsilon) * g + e);
    // Far from both components e and g can underflow to 0, and 0/0 is NaN; such a count is taken
    // as an error.
    post[c - 1] = std::isfinite(p) ? p : 1.0;
  }
  return post;
}

double cov_model_log_like_em(const Theta& t, std::span<const std::uint64_t> hist, std::span<const double> post) {
  // -INF is the worst value for the maximiser, which keeps the search inside the domain without
  // explicit bounds. NaN slips through the comparisons and is caught by fini.
  if (t[0] <= 1.0 || t[1] <= 0.0 || t[2] <= 0.0 || t[3] <= 0.0 || t[4] <= 0.0 || !fini(t)) return -INF;
  const Poids w = poids_zipf(t[0]);
  // The fit calls this thousands of times, on the main thread with the pool idle: each bin's
  // term (ten skewed densities) on the pool, then the terms summed in the bins' order, the same
  // sum as term after term.
  std::vector<double> termes(hist.size());
  core_types::parallel_for(tbb::blocked_range<std::size_t>(0, hist.size(), 16),
                           [&](const tbb::blocked_range<std::size_t>& r) {
                             for (std::size_t i = r.begin(); i != r.end(); ++i) {
                               if (hist[i] == 0) continue;
                               const double c = static_cast<double>(i + 1);
                               double L = std::log(pgood(c, t[0], t[2], t[3], t[5], w));
                               // A density that underflows to 0 has log -inf, which would sink the
                               // whole sum, or give NaN once multiplied by 1 - post = 0. The floor
                               // keeps the bin costly but finite.
                               if (!std::isfinite(L)) L = -1000.0;
                               termes[i] = post[i] * std::log(perr(c, t[1], t[4])) + (1.0 - post[i]) * L;
                             }
                           });
  // -0.0 + x is x even when x is -0.0, so the start leaves no trace in the sum.
  double somme = -0.0;
  for (std::size_t i = 0; i < hist.size(); ++i) {
    if (hist[i] == 0) continue;
    somme += static_cast<double>(hist[i]) * termes[i];
  }
  return somme;
}

std::optional<FitResult> fit(const std::vector<std::uint64_t>& hist) {
  const std::size_t n = hist.size();
  const std::size_t v = estimate_valley(hist);
  const auto [m, maximum] = estimate_median_coverage_detail(hist, v);
  // Without a median above the valley there is no peak to fit. Past this test v < m < n, which the
  // indexing below relies on.
  if (m <= v || m >= n) return std::nullopt;
  FitResult r;
  r.valley = v;
  r.median = m;
  r.histogram_max = maximum;

  // Median absolute deviation from the histogram folded around the median.
  const std::size_t d = m - v;
  std::vector<std::uint64_t> h(d + 1, 0);
  h[0] = hist[m];
  for (std::size_t i = 1; i < std::min(n - m, d); ++i) h[i] = hist[m + i] + hist[m - i];
  const std::uint64_t S = std::accumulate(h.begin(), h.end(), std::uint64_t{0});
  std::optional<std::size_t> ecart;
  std::uint64_t s = 0;
  // s is tested before h[i] is added, so ecart is one past the deviation where the sum goes over
  // half. For h = 10, 6, 4, 0 the half is 10 and s is 10 at i = 1, 16 at i = 2, so ecart is 2.
  for (std::size_t i = 0; i < d; ++i) {
    if (s > S / 2) {
      ecart = i;
      break;
    }
    s += h[i];
  }
  r.mad_sd = ecart ? 1.4826 * static_cast<double>(*ecart) : 1.4826 * std::sqrt(5.0 * static_cast<double>(m));

  const std::uint64_t total = std::accumulate(hist.begin(), hist.end(), std::uint64_t{0});
  if (total == 0) return std::nullopt;
  const std::uint64_t erreurs =
      std::accumulate(hist.begin(), hist.begin() + static_cast<std::ptrdiff_t>(v + 1), std::uint64_t{0});
  const double totald = static_cast<double>(total);
  double eps = std::min(std::max(static_cast<double>(erreurs) / totald, 0.001), 0.999);
  const double md = static_cast<double>(m), vd = static_cast<double>(v);
  Theta theta{3.0, 3.0, md, r.mad_sd, 1.0, 0.0};
  if (variable_vaut("GASM_KCM_BOUNDS", "1")) {
    const double bornes[6][2] = {{0, 2000},   {0, 2000},
                                 {0, 2 * md}, {md - vd, std::min(static_cast<double>(n), 2 * md - vd)},
                                 {0, 2000},   {-6, 6}};
    for (std::size_t i = 0; i < 6; ++i) {
      if (theta[i] < bornes[i][0]) theta[i] = bornes[i][0];
      if (theta[i] > bornes[i][1]) theta[i] = bornes[i][1];
    }
  }
  // 12.5 times the median, 250 for m = 20, which reaches past the tenth component at the starting
  // location.
  const std::size_t W = std::min<std::size_t>((m * 50) >> 2, n);
  const std::span<const std::uint64_t> fenetre(hist.data(), W);

  std::uint32_t it = 1;
  double delta = 0.0;
  do {
    const std::vector<double> post = e_step(theta, eps, W);
    double masse = 0.0;
    for (std::size_t i = 0; i < W; ++i) masse += static_cast<double>(hist[i]) * post[i];
    // The window's errors are divided by the total of the whole histogram, so counts beyond W
    // weigh as genomic.
    const double nouveau = masse / totald;
    delta = std::fabs(eps - nouveau);
    eps = nouveau;
    // Rounds get 30, then 60, then 90 evaluations while the posteriors still move. Once eps
    // settles, 0 lifts the limit and this round, the last, runs until the simplex converges.
    const std::uint32_t maxeval = delta <= EPSILON_EM ? 0 : 30 * it;
    if (variable_presente("GASM_KCM_TRACE"))
      ecrire_erreur(
          fmt::format("START it={} Total={} good={} errprob={} x={}\n", it, total, W, scientifique(eps, false),
                      theta_texte(theta)));
    std::vector<double> x(theta.begin(), theta.end());
    nelder_mead(
        [&](const std::vector<double>& y) {
          Theta t;
          std::copy(y.begin(), y.end(), t.begin());
          return cov_model_log_like_em(t, fenetre, post);
        },
        x, maxeval);
    std::copy(x.begin(), x.end(), theta.begin());
    if (variable_presente("GASM_KCM_TRACE"))
      ecrire_erreur(fmt::format("TRACE it={} last={} maxeval={} f={} x={}\n", it, delta <= EPSILON_EM ? 1 : 0, maxeval,
                                scientifique(cov_model_log_like_em(theta, fenetre, post), true), theta_texte(theta)));
    ++it;
  } while (delta > EPSILON_EM && it <= ITERATIONS_MAX);
  r.iterations = it - 1;

  const double delta_sn = theta[5] / std::sqrt(theta[5] * theta[5] + 1.0);
  r.mean_coverage = theta[2] + theta[3] * delta_sn * 0.7978845608028654;
  r.sd_coverage = theta[3] * std::sqrt(1.0 - 2.0 * delta_sn * delta_sn / M_PI);
  if (!fini(theta) || !std::isfinite(eps)) {
    r.valley_used = v;
    r.threshold = v;
    r.error_threshold = 1;
    r.valid = false;
  } else {
    // A valley to the right of the fitted location is replaced by half that location: location 9
    // and valley 12 give 5.
    r.valley_used = (vd > theta[2] && theta[2] > 2.0) ? arrondi_moitie(theta[2] * 0.5) : v;
    const std::vector<double> post = e_step(theta, eps, W);
    if (r.valley_used < W) r.error_probability_at_valley = post[r.valley_used];
    std::uint64_t seuil_erreur = 0;
    // The last count that is almost surely an error sets the error threshold, with valley_used as
    // its cap. The first that is almost surely not sets the preliminary one, with valley_used as
    // its floor, and ends the walk.
    for (std::size_t i = 0; i < W; ++i) {
      const std::uint64_t c = i + 1;
      if (post[i] > 0.999) {
        seuil_erreur = std::min<std::uint64_t>(c, r.valley_used);
      } else if (post[i] < 0.05) {
        r.preliminary_threshold = std::max<std::uint64_t>(c, r.valley_used);
        break;
      }
    }
    if (r.preliminary_threshold) {
      r.valid = true;
      r.error_threshold = seuil_erreur;
      if (r.mean_coverage > static_cast<double>(r.valley_used)) {
        const double t = r.mean_coverage - static_cast<double>(r.valley_used);
        const std::uint64_t tu = simplification::sature_u64(t);
        // Halfway from the valley to the mean, unless the preliminary threshold is lower: valley
        // 10 and mean 30 give 20, or 14 if that is the preliminary one.
        r.threshold = std::min(r.valley_used + tu / 2, *r.preliminary_threshold);
      } else {
        r.threshold = r.valley_used;
      }
    } else {
      r.valid = false;
      r.threshold = r.valley_used;
      r.error_threshold = 1;
    }
  }
  // Entry threshold - 1 holds the k-mers seen threshold times. The first test keeps the
  // subtraction from wrapping; if either fails, genome_size stays 0.
  if (r.threshold > 0 && r.threshold - 1 < W) {
    std::uint64_t masse = 0;
    for (std::size_t i = r.threshold - 1; i < W; ++i) masse += hist[i];
    r.genome_size = masse / 2;
  }
  return r;
}

}  // namespace orvan::graphasm::coverage
