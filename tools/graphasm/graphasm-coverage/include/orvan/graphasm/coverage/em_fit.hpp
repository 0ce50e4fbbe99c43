// The k-mer coverage model: a discretised generalised Pareto error component mixed with
// skew-normal genomic components at multiples of the single-copy coverage, fitted by EM with a
// Nelder-Mead maximisation step.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvan::graphasm::coverage {

struct FitResult {
  std::optional<double> error_probability_at_valley;
  std::optional<std::uint64_t> preliminary_threshold;
  std::uint64_t valley_used = 0;
  std::uint64_t median = 0;
  double mean_coverage = 0.0;
  double sd_coverage = 0.0;
  std::uint64_t threshold = 0;
  std::uint64_t error_threshold = 0;
  std::uint64_t genome_size = 0;
  std::uint64_t valley = 0;
  std::uint64_t histogram_max = 0;
  double mad_sd = 0.0;
  std::uint32_t iterations = 0;
  bool valid = false;
};

// Parameters, in this order: zipf_param, err_shape, location, scale, err_scale, skew.
using Theta = std::array<double, 6>;
using Poids = std::array<double, 10>;

double zeta(double s);
double norm_cdf(double t);
double erf_imp(double z, bool invert);
inline double erfc(double x) { return erf_imp(x, true); }
double skew_normal_pdf(double x, double location, double scale, double shape);
double dzeta(std::uint64_t k, double s);
double perr(double c, double err_shape, double err_scale);
double pgood(double c, double zipf_param, double location, double scale, double skew,
             const std::optional<Poids>& poids = std::nullopt);
std::vector<double> e_step(const Theta& theta, double epsilon, std::size_t w);
double cov_model_log_like_em(const Theta& theta, std::span<const std::uint64_t> hist, std::span<const double> post);
std::optional<FitResult> fit(const std::vector<std::uint64_t>& hist);

// Nelder-Mead maximiser: x holds the start and receives the best point; maxeval 0 means no limit.
// The stop reason ("ftol", "xtol", "maxeval" or none) is returned for the traces and the tests.
struct BilanNelderMead {
  std::optional<std::string> raison;
  std::uint32_t evaluations = 0;
  double meilleure = 0.0;
};
BilanNelderMead nelder_mead(const std::function<double(const std::vector<double>&)>& objectif, std::vector<double>& x,
                            std::uint32_t maxeval);
std::optional<std::vector<double>> nm_reflect(const std::vector<double>& c, double coef, const std::vector<double>& x);
bool nm_close(double a, double b);
bool nm_relstop(double ancien, double nouveau);
// Scientific form of the traces: 17 digits after the point, exponent without '+' or zeros.
std::string scientifique(double x, bool signe);

}  // namespace orvan::graphasm::coverage
