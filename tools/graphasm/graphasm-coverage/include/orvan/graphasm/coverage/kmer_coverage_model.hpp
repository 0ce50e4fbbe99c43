// The k-mer coverage histogram and what it gives without fitting: a running-median smoother,
// the valley after the error peak, the median coverage above it and the bound between them.
// Histogram entry i holds the (weighted) number of distinct k-mers seen i + 1 times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace orvan::graphasm::coverage {

struct FitResult;
using Histogramme = std::vector<std::uint64_t>;

// Adds the counts of one counted partition (2 per distinct k-mer unless GASM_HIST_DOUBLE is "0").
void construire_histogramme(std::span<const std::uint32_t> comptes, Histogramme& hist);

std::size_t index_of_median_of_3(std::uint64_t a, std::uint64_t b, std::uint64_t c);
std::uint64_t median_of_3(std::uint64_t a, std::uint64_t b, std::uint64_t c);
// 3a - 2b modulo 2^64: a negative extrapolation wraps to a huge value.
inline std::uint64_t trois_moins_deux(std::uint64_t a, std::uint64_t b) { return 3 * a - 2 * b; }
enum class RegleBout { Aucune = 0, Copie = 1, Tukey = 2 };
bool smooth_end_step(const Histogramme& x, Histogramme& y, RegleBout regle);
bool smooth_3(const Histogramme& x, Histogramme& y, RegleBout regle);
bool smooth_3r_fidele(const Histogramme& x, Histogramme& y, Histogramme& z);
bool split_test(const Histogramme& y, std::size_t k);
bool smooth_split_3(const Histogramme& y, Histogramme& z);
Histogramme smooth_3rs3r(const Histogramme& x);

std::size_t estimate_valley(const Histogramme& hist);
// (median index, index of the maximum above the valley).
std::pair<std::size_t, std::size_t> estimate_median_coverage_detail(const Histogramme& hist, std::size_t vallee);
inline std::size_t estimate_median_coverage(const Histogramme& hist, std::size_t vallee) {
  return estimate_median_coverage_detail(hist, vallee).first;
}
double detected_coverage_bound_median(const Histogramme& hist);

// Whether the model fit runs (GASM_KCM_EM, on unless "0", "no", "off" or "false").
bool ajustement_em_actif();
// (coverage bound, the fit when one was made); (0, none) below 11 entries.
std::pair<double, std::optional<FitResult>> detected_coverage_bound_with_fit(const Histogramme& hist);

}  // namespace orvan::graphasm::coverage
