// Numeric building blocks of the paired-information stage: insert-size statistics of a library,
// the weight kernel of scaffolding estimation, clustering of weighted distances, the shifted merge
// of raw histograms, the radix-2 transform of the peak finder, the seeded edge-pair hash, the
// edge-pair count sketch and the six-digit number text of the stage's messages.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orvan/graphasm/paired_info/clustered_index.hpp"
#include "orvan/graphasm/paired_info/histogramme_compact.hpp"

namespace orvan::graphasm::paired_info {

// Insert size -> number of read pairs.
using HistogrammeInsert = std::map<std::int32_t, std::uint64_t>;

// floor(x + 0.5 + 1e-10).
double math_round(double x);
// Float to integer conversions that saturate (NaN gives 0).
std::uint64_t sature_u64(double x);
std::uint32_t sature_u32(double x);
std::int32_t sature_i32(double x);
// floor(|x| + 0.5 + 0.00001) in single precision, negated when x is below 0.
std::int32_t round_to_zero_f32(float x);

// Weighted median key; -1 for an empty histogram.
double get_median(const HistogrammeInsert& h);
// Weighted median of |key - rounded median|.
double get_mad(const HistogrammeInsert& h, double median);

// Mean and standard deviation over the entries within 7.413 MAD of the median, refined once
// within five deviations of that first mean.
std::pair<double, double> find_mean(const HistogrammeInsert& h);
// Entries within 7.413 MAD of the median.
HistogrammeInsert hist_crop(const HistogrammeInsert& h);
struct Mediane {
  double median = 0;
  double mad = 0;
  HistogrammeInsert cropped;
};
Mediane find_median(const HistogrammeInsert& h);
// Keys that bound the central 80 % of the pairs.
std::pair<double, double> get_is_interval(const HistogrammeInsert& h);

struct StatistiquesInsert {
  double mean = 0;
  double deviation = 0;
  double median = 0;
  double mad = 0;
  HistogrammeInsert histogram;  // cropped
  double left = 0;
  double right = 0;
};
// None when the histogram is empty, its median is below K + 2 or nothing is left after cropping.
std::optional<StatistiquesInsert> statistiques_insert_size(const HistogrammeInsert& h, std::uint64_t k);

// The weight function of scaffolding estimation: the insert-size histogram normalised and
// interpolated to one entry per integer size.
class WeightDEWrapper {
 public:
  WeightDEWrapper(const HistogrammeInsert& h, double insert_size);
  double count_weight(std::int32_t x) const;
  const std::vector<double>& new_hist() const { return new_hist_; }

 private:
  std::vector<double> new_hist_;
  std::int32_t left_ = 0;
  std::int32_t is_ = 0;
};

// Six significant digits, trailing zeros dropped; exponent form outside 1e-4 .. 1e6.
std::string six_chiffres_significatifs(double x);
std::string nettoie_zeros(std::string texte);

struct DistancePonderee {
  double weight = 0;
  std::int32_t distance = 0;
  friend bool operator==(const DistancePonderee&, const DistancePonderee&) = default;
};
// One point per run of distances no further apart than `ecart_max` (input sorted by distance).
std::vector<Point> resultat_de_cluster(std::span<const DistancePonderee> distances, std::int32_t ecart_max);

// Adds the source points moved by `shift` to the destination; equal distances add weights.
void fusionner_dans(std::span<const RawPoint> source, Histogram& destination, std::int32_t shift);

struct Complexe {
  double re = 0;
  double im = 0;
  friend Complexe operator+(Complexe a, Complexe b) { return {a.re + b.re, a.im + b.im}; }
  friend Complexe operator-(Complexe a, Complexe b) { return {a.re - b.re, a.im - b.im}; }
  friend Complexe operator*(Complexe a, Complexe b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
  Complexe operator/(double x) const { return {re / x, im / x}; }
};
// In-place radix-2 transform, zero-padded to a power of two; kernel e^(+2 pi i jk/n) forward.
void fft(std::vector<Complexe>& a, bool inverse);

// 64-bit XXH3 with a seed over e1 then e2 as little-endian 64-bit words.
std::uint64_t edge_pair_hash_with_seed(std::pair<std::uint64_t, std::uint64_t> paire, std::uint64_t seed);

// HyperLogLog sketch of 2^24 one-byte registers counting distinct edge pairs.
class Hll {
 public:
  static constexpr std::size_t M = std::size_t{1} << 24;
  // A register's highest rank: the low 40 bits all zero.
  static constexpr std::size_t RANG_MAX = 41;
  Hll() : registres_(M, 0) {}
  // Register from the top 24 bits, rank from the leading zeros of the low 40 bits.
  void ajouter(std::uint64_t h);
  double cardinality() const;
  std::span<const std::uint8_t> registres() const { return registres_; }

 private:
  std::vector<std::uint8_t> registres_;
};

}  // namespace orvan::graphasm::paired_info
