/*
 * Smooths the histogram with running medians and finds in it the valley, the peak above and a
 * bound between the two. estimate_valley works on the smoothed copy, while the median step goes
 * back to the raw counts from that valley on. detected_coverage_bound_with_fit ties it together:
 * it tries the model fit first and falls back on the median rule.
 */
#include "orvan/graphasm/coverage/kmer_coverage_model.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "orvan/base/utf8.hpp"
#include "orvan/graphasm/core_index/table_triee.hpp"
#include "orvan/graphasm/coverage/em_fit.hpp"

namespace orvan::graphasm::coverage {

void construire_histogramme(std::span<const std::uint32_t> comptes, Histogramme& hist) {
  core_index::ajouter_histogramme(hist, comptes, core_index::poids_histogramme());
}

// Ties favour index 1, the middle value, so smooth_3 counts a point equal to a neighbour as
// unchanged: (5, 5, 9) gives 1.
std::size_t index_of_median_of_3(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  if ((a <= b && b <= c) || (a >= b && b >= c)) return 1;
  if ((a <= c && c <= b) || (b <= c && c <= a)) return 2;
  return 0;
}

std::uint64_t median_of_3(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  const std::uint64_t v[3] = {a, b, c};
  return v[index_of_median_of_3(a, b, c)];
}

bool smooth_end_step(const Histogramme& x, Histogramme& y, RegleBout regle) {
  const std::size_t n = x.size();
  switch (regle) {
    case RegleBout::Aucune:
      return false;
    case RegleBout::Copie:
      y[0] = x[0];
      y[n - 1] = x[n - 1];
      return false;
    case RegleBout::Tukey:
      // The end becomes the median of itself, its neighbour and the line through the next two
      // points, extended one place past the end. 90 before 50 and 40 is set against 50 and 150 -
      // 80 = 70, and becomes 70. Needs at least three entries.
      y[0] = median_of_3(x[0], y[1], trois_moins_deux(y[1], y[2]));
      y[n - 1] = median_of_3(x[n - 1], y[n - 2], trois_moins_deux(y[n - 2], y[n - 3]));
      return y[0] != x[0] || y[n - 1] != x[n - 1];
  }
  return false;
}

bool smooth_3(const Histogramme& x, Histogramme& y, RegleBout regle) {
  bool change = false;
  for (std::size_t i = 1; i + 1 < x.size(); ++i) {
    const std::size_t j = index_of_median_of_3(x[i - 1], x[i], x[i + 1]);
    y[i] = x[i - 1 + j];
    change = change || j != 1;
  }
  const bool bouts = smooth_end_step(x, y, regle);
  return change || bouts;
}

bool smooth_3r_fidele(const Histogramme& x, Histogramme& y, Histogramme& z) {
  const std::size_t n = x.size();
  bool change = smooth_3(x, y, RegleBout::Copie);
  while (change) {
    // Passes go on until one changes nothing. The ends keep the copy made by the first pass, since
    // neither this call nor the copy back touches them.
    change = smooth_3(y, z, RegleBout::Aucune);
    if (change) std::copy(z.begin() + 1, z.begin() + static_cast<std::ptrdiff_t>(n - 1), y.begin() + 1);
  }
  return smooth_end_step(x, y, RegleBout::Tukey);
}

bool split_test(const Histogramme& y, std::size_t k) {
  // A flat pair inside a rise or a fall is left alone; the pair in 3, 7, 7, 4 is a peak and
  // splits.
  if (y[k - 1] <= y[k] && y[k + 1] <= y[k + 2]) return false;
  if (y[k - 1] >= y[k] && y[k + 1] >= y[k + 2]) return false;
  return true;
}

bool smooth_split_3(const Histogramme& y, Histogramme& z) {
  const std::size_t n = y.size();
  bool drapeau = false;
  // Each half of the pair is treated as the end of a series. In 2, 4, 9, 9, 4 the left half meets
  // 4 and 3 * 4 - 2 * 2 = 8, so z[k] becomes 8. Reading y and writing z keeps one split from
  // feeding the next; the bounds keep k - 2 and k + 3 inside.
  for (std::size_t k = 2; k + 4 <= n; ++k) {
    if (y[k] != y[k + 1] || !split_test(y, k)) continue;
    const std::uint64_t g[3] = {y[k], y[k - 1], trois_moins_deux(y[k - 1], y[k - 2])};
    if (const std::size_t i = index_of_median_of_3(g[0], g[1], g[2]); i != 0) {
      z[k] = g[i];
      drapeau = z[k] != y[k];
    }
    const std::uint64_t d[3] = {y[k + 1], y[k + 2], trois_moins_deux(y[k + 2], y[k + 3])};
    if (const std::size_t i = index_of_median_of_3(d[0], d[1], d[2]); i != 0) {
      z[k + 1] = d[i];
      drapeau = z[k + 1] != y[k + 1];
    }
  }
  return drapeau;
}

Histogramme smooth_3rs3r(const Histogramme& x) {
  const std::size_t n = x.size();
  Histogramme y(n, 0), z(n, 0);
  smooth_3r_fidele(x, y, z);
  if (n < 6) return y;
  z = y;
  if (smooth_split_3(y, z)) {
    Histogramme w(n, 0);
    smooth_3r_fidele(z, y, w);
  }
  return y;
}

std::size_t estimate_valley(const Histogramme& hist) {
  const std::size_t n = hist.size();
  if (n < 3) return 0;
  const Histogramme y = smooth_3rs3r(hist);
  // The valley is the point before the first one that does not fall: 90, 40, 15, 15, 30 gives
  // index 2.
  for (std::size_t i = 1; i < n; ++i) {
    if (y[i] >= y[i - 1]) return i - 1;
  }
  return n - 1;
}

std::pair<std::size_t, std::size_t> estimate_median_coverage_detail(const Histogramme& hist, std::size_t v) {
  const std::size_t n = hist.size();
  if (v + 1 >= n) return {v + 1, v + 1};
  std::size_t maximum = v + 1;
  for (std::size_t i = v + 2; i < n; ++i) {
    if (hist[i] > hist[maximum]) maximum = i;
  }
  // The window reaches as far above the maximum as below it: v = 10 and a maximum at 30 leave 11
  // to 49, which keeps a peak at twice the coverage out of the median.
  const std::size_t fin = std::min(n, 2 * maximum - v);
  std::uint64_t total = 0;
  for (std::size_t i = v + 1; i < fin; ++i) total += hist[i];
  const std::uint64_t moitie = total / 2;
  std::uint64_t s = 0;
  for (std::size_t i = v + 1; i < fin; ++i) {
    if (s > moitie) return {std::max(i, maximum), maximum};
    s += hist[i];
  }
  return {maximum, maximum};
}

double detected_coverage_bound_median(const Histogramme& hist) {
  const std::size_t v = estimate_valley(hist);
  const double m = static_cast<double>(estimate_median_coverage(hist, v));
  const double vd = static_cast<double>(v);
  if (m > vd) return std::trunc(std::trunc((m - vd) * 0.5) + vd);
  return vd;
}

bool ajustement_em_actif() {
  const char* brut = std::getenv("GASM_KCM_EM");
  // A value that is not valid UTF-8 counts as unset.
  if (brut == nullptr || !base::utf8::is_valid(brut)) return true;
  // Unicode white space at either end is left out; only ASCII letters are lower-cased.
  std::string v(base::utf8::trim(brut));
  for (auto& c : v)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return !(v == "0" || v == "no" || v == "off" || v == "false");
}

std::pair<double, std::optional<FitResult>> detected_coverage_bound_with_fit(const Histogramme& hist) {
  if (hist.size() < 11) return {0.0, std::nullopt};
  if (ajustement_em_actif()) {
    // A fit marked not valid still supplies its threshold; only an empty result falls through to
    // the median rule.
    if (auto r = fit(hist)) return {static_cast<double>(r->threshold), std::move(r)};
  }
  return {detected_coverage_bound_median(hist), std::nullopt};
}

}  // namespace orvan::graphasm::coverage
