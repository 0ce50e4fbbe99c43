/*
 * Computes insert-size statistics from a histogram, along with the numeric helpers around them:
 * saturating conversions, rounding, number formatting, distance clustering, histogram merging, an
 * FFT and a HyperLogLog counter. For insert sizes, the median and the median absolute deviation
 * (MAD) come first, because they bound the values that count towards the mean, the deviation and
 * the cropped histogram. WeightDEWrapper turns such a histogram into a dense table of weights. The
 * median and interval scans rely on the histogram's keys being in ascending order.
 */
#include "orvan/graphasm/paired_info/statistiques.hpp"

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/paired_info/xmath.hpp"

namespace orvan::graphasm::paired_info {

// Halves go up, towards plus infinity: 2.5 gives 3 and -2.5 gives -2. The 1e-10 also lifts values
// that rounding error left just under a half.
double math_round(double x) { return std::floor(x + 0.5 + 1e-10); }

// The range is tested before the cast because converting an out-of-range double to an integer is
// undefined. The bound is 2^64, since the largest 64-bit integer has no exact double.
std::uint64_t sature_u64(double x) {
  if (std::isnan(x) || x <= 0) return 0;
  if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}
std::uint32_t sature_u32(double x) {
  if (std::isnan(x) || x <= 0) return 0;
  if (x >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(x);
}
std::int32_t sature_i32(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
}

// Rounds the magnitude and then restores the sign, so halves move away from zero: -2.5 gives -3,
// where math_round gives -2. Since v is never the minimum integer, -v cannot overflow.
std::int32_t round_to_zero_f32(float x) {
  const float r = std::floor(std::fabs(x) + 0.5f + 0.00001f);
  std::int32_t v;
  if (std::isnan(r)) {
    v = 0;
  } else if (r >= 2147483648.0f) {
    v = std::numeric_limits<std::int32_t>::max();
  } else {
    v = static_cast<std::int32_t>(r);
  }
  return xmath::ls_f32(x, 0.0f) ? -v : v;
}

// Returns the first key with at most half of the total weight above it, so an even split gives the
// lower key: {100:1, 200:1} gives 100. An empty histogram gives -1.
double get_median(const HistogrammeInsert& h) {
  double total = 0;
  for (const auto& [x, n] : h) total += static_cast<double>(n);
  double reste = total;
  for (const auto& [x, n] : h) {
    reste -= static_cast<double>(n);
    if (0.5 * total >= reste) return x;
  }
  return -1;
}

// Takes the median of the distances to the rounded median; keys equally far on either side share
// one entry. For {100:1, 200:1, 310:1} and median 200 the distances are 0, 100 and 110, so the
// result is 100.
double get_mad(const HistogrammeInsert& h, double median) {
  double m = std::floor(std::fabs(median) + 0.5 + 1e-10);
  if (xmath::ls(median, -median)) m = -m;
  const std::int64_t centre = sature_i32(m);
  HistogrammeInsert ecarts;
  for (const auto& [x, n] : h) {
    const std::int64_t e = std::llabs(static_cast<std::int64_t>(x) - centre);
    ecarts[static_cast<std::int32_t>(std::min<std::int64_t>(e, std::numeric_limits<std::int32_t>::max()))] += n;
  }
  return get_median(ecarts);
}

namespace {
// The factor 1.4826 scales a MAD to the standard deviation of a normal distribution, so the window
// spans five such deviations on each side.
constexpr double LARGEUR_MAD = 5 * 1.4826;

// Weighted count, sum and sum of squares, from which the mean is s / n and the variance q / n
// minus the squared mean.
struct Moments {
  double n = 0, s = 0, q = 0;
};
template <class Garde>
Moments moments(const HistogrammeInsert& h, Garde dedans) {
  Moments m;
  for (const auto& [x, n] : h) {
    if (!dedans(static_cast<double>(x))) continue;
    const double c = static_cast<double>(n), v = x;
    m.n += c;
    m.s += c * v;
    m.q += c * v * v;
  }
  return m;
}
}  // namespace

// Two passes: the median and MAD window shuts out far outliers for a first mean and deviation,
// then all of h is filtered again within five of those deviations. An empty h would give 0 / 0,
// hence NaN.
std::pair<double, double> find_mean(const HistogrammeInsert& h) {
  const double median0 = get_median(h);
  const double w = LARGEUR_MAD * get_mad(h, median0);
  const Moments a = moments(h, [&](double x) { return median0 - w <= x && x <= median0 + w; });
  const double m1 = a.s / a.n;
  const double s1 = std::sqrt(a.q / a.n - m1 * m1);
  const Moments b = moments(h, [&](double x) { return m1 - 5 * s1 <= x && x <= m1 + 5 * s1; });
  const double mean = b.s / b.n;
  return {mean, std::sqrt(b.q / b.n - mean * mean)};
}

// With median 200 and MAD 10 the half-width is 74.13, so keys 126 to 274 stay.
HistogrammeInsert hist_crop(const HistogrammeInsert& h) {
  const double median0 = get_median(h);
  const double w = LARGEUR_MAD * get_mad(h, median0);
  HistogrammeInsert r;
  for (const auto& [x, n] : h) {
    if (median0 - w <= x && x <= median0 + w) r.emplace_hint(r.end(), x, n);
  }
  return r;
}

Mediane find_median(const HistogrammeInsert& h) {
  Mediane r;
  r.cropped = hist_crop(h);
  r.median = get_median(r.cropped);
  r.mad = get_mad(r.cropped, r.median);
  return r;
}

// Finds the span of the central 80 percent, c being the weight before the current key. For {100:1,
// 200:9, 300:9, 400:1} the limits are about 2 and 18: c is 1 at 200, 10 at 300 and 19 at 400, so
// the result is {200, 300}.
std::pair<double, double> get_is_interval(const HistogrammeInsert& h) {
  double total = 0;
  for (const auto& [x, n] : h) total += static_cast<double>(n);
  if (h.empty()) return {0, 0};
  double gauche = h.begin()->first, droite = h.rbegin()->first;
  const double bas = total * (1 - 0.8) / 2, haut = total * (1 + 0.8) / 2;
  double c = 0;
  for (const auto& [x, n] : h) {
    if (c <= bas) {
      gauche = x;
    } else if (c <= haut) {
      droite = x;
    }
    c += static_cast<double>(n);
  }
  return {gauche, droite};
}

// The mean and deviation come from the full histogram, the other values from the cropped one. No
// result is given when the median is under k + 2, for example under 57 for k = 55.
std::optional<StatistiquesInsert> statistiques_insert_size(const HistogrammeInsert& h, std::uint64_t k) {
  if (h.empty()) return std::nullopt;
  StatistiquesInsert s;
  std::tie(s.mean, s.deviation) = find_mean(h);
  Mediane m = find_median(h);
  if (static_cast<double>(k + 2) > m.median) return std::nullopt;
  std::tie(s.left, s.right) = get_is_interval(m.cropped);
  if (m.cropped.empty()) return std::nullopt;
  s.median = m.median;
  s.mad = m.mad;
  s.histogram = std::move(m.cropped);
  return s;
}

// Fills one entry per integer from the first key to the last, interpolating linearly between keys
// and dividing by the total of the original counts. {100:2, 103:8} gives 0.2, 0.4, 0.6, 0.8.
WeightDEWrapper::WeightDEWrapper(const HistogrammeInsert& h, double insert_size) {
  if (h.empty()) core_types::abandon("WeightDEWrapper : histogramme vide");
  double total = 0;
  for (const auto& [x, n] : h) total += static_cast<double>(n);
  auto it = h.begin();
  std::int64_t p = it->first;
  double cp = static_cast<double>(it->second);
  new_hist_.push_back(cp / total);
  for (++it; it != h.end(); ++it) {
    const std::int64_t x = it->first;
    const double cx = static_cast<double>(it->second);
    for (std::int64_t j = p + 1; j <= x; ++j) {
      new_hist_.push_back(((cx - cp) / static_cast<double>(x - p) * static_cast<double>(j - p) + cp) / total);
    }
    p = x;
    cp = cx;
  }
  left_ = h.begin()->first;
  is_ = sature_i32(insert_size);
}

double WeightDEWrapper::count_weight(std::int32_t x) const {
  // x is an offset from the insert size. With left_ = 100 and is_ = 102, x = 0 reads entry 1. The
  // sum is made in 64 bits so that extreme offsets cannot overflow, and anything outside the table
  // weighs 0.
  const std::int64_t i = static_cast<std::int64_t>(x) + is_ - left_ - 1;
  if (i < 0 || i >= static_cast<std::int64_t>(new_hist_.size())) return 0;
  const double w = new_hist_[static_cast<std::size_t>(i)];
  if (xmath::gr(w, 1.0)) core_types::abandon("WeightDEWrapper : poids au-dessus de 1");
  return 1000 * w;
}

std::string nettoie_zeros(std::string texte) {
  // Without a point the zeros are significant: "100" must stay as it is, while "3.000" becomes
  // "3".
  if (texte.find('.') == std::string::npos) return texte;
  while (!texte.empty() && texte.back() == '0') texte.pop_back();
  while (!texte.empty() && texte.back() == '.') texte.pop_back();
  return texte;
}

std::string six_chiffres_significatifs(double x) {
  if (x == 0) return "0";
  const std::int32_t e = sature_i32(std::floor(std::log10(std::fabs(x))));
  // The number of decimals follows the exponent: 123.456789 has e = 2 and prints as 123.457.
  // Outside this range, 1234567 prints as 1.23457e6, with no plus sign or padding.
  if (e >= -4 && e <= 5) return nettoie_zeros(fmt::format("{:.{}f}", x, 5 - e));
  const double mantisse = x / std::pow(10.0, e);
  return fmt::format("{}e{}", nettoie_zeros(fmt::format("{:.5f}", mantisse)), e);
}

// Expects ascending distances. Each one is compared with its predecessor, not with the cluster's
// first, so a cluster may grow wider than ecart_max: with a limit of 2, distances 10, 12, 14, 20
// give centre 12 with half-width 2, and 20 with half-width 0.
std::vector<Point> resultat_de_cluster(std::span<const DistancePonderee> distances, std::int32_t ecart_max) {
  std::vector<Point> r;
  std::size_t i = 0;
  while (i < distances.size()) {
    float poids = static_cast<float>(distances[i].weight);
    std::size_t j = i;
    while (j + 1 < distances.size() &&
           static_cast<std::int64_t>(distances[j + 1].distance) - distances[j].distance <= ecart_max) {
      ++j;
      poids += static_cast<float>(distances[j].weight);
    }
    const double premier = distances[i].distance, dernier = distances[j].distance;
    emplace(r,
            Point{static_cast<float>((premier + dernier) * 0.5), poids, static_cast<float>((dernier - premier) * 0.5)});
    i = j + 1;
  }
  return r;
}

void fusionner_dans(std::span<const RawPoint> source, Histogram& destination, std::int32_t shift) {
  if (source.empty()) return;
  const auto s = static_cast<float>(shift);
  const auto& dest = destination.points();
  // When the shifted source lies wholly to one side of the destination, no positions can coincide
  // and the search for equal ones is skipped. This reads only the end points, so both sides must
  // be sorted.
  if (destination.is_empty() || xmath::ls_f32(dest.back().d, source.front().d + s) ||
      xmath::ls_f32(source.back().d + s, dest.front().d)) {
    for (const RawPoint& p : source) destination.insert(RawPoint{p.d + s, p.weight});
    return;
  }
  for (const RawPoint& p : source) {
    const float h = p.d + s;
    const std::size_t i = destination.lower_bound(h);
    if (i < destination.size()) {
      const float q = destination[i].d;
      if (std::isnan(q) || std::isnan(h)) continue;
      if (xmath::eq_f32(q, h)) {
        const float w = destination[i].weight;
        // The entry is replaced rather than updated, so the merged point takes the position h
        // along with the summed weight.
        destination.erase_at(i);
        destination.insert(RawPoint{h, p.weight + w});
        continue;
      }
    }
    destination.insert_at(i, RawPoint{h, p.weight});
  }
}

// In-place radix-2 transform. The vector grows to the next power of two, 5 entries becoming 8, and
// keeps that size on return.
void fft(std::vector<Complexe>& a, bool inverse) {
  const std::size_t n = std::bit_ceil(std::max<std::size_t>(a.size(), 1));
  a.resize(n);
  const int bits = std::countr_zero(n);
  for (std::size_t j = 0; j < n; ++j) {
    std::size_t r = 0;
    for (int b = 0; b < bits; ++b) r |= ((j >> b) & 1) << (bits - 1 - b);
    // Bit reversal pairs the indices, 1 with 4 when n = 8; the test swaps each pair once, as a
    // second swap would undo it.
    if (j < r) std::swap(a[j], a[r]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    // The forward direction uses the positive angle; the inverse uses the negative one and divides
    // by n at the end, so a round trip restores the input up to rounding.
    const double angle = 2 * std::numbers::pi / static_cast<double>(len) * (inverse ? -1 : 1);
    const Complexe wlen{std::cos(angle), std::sin(angle)};
    for (std::size_t i = 0; i < n; i += len) {
      Complexe w{1, 0};
      for (std::size_t j = 0; j < len / 2; ++j) {
        const Complexe u = a[i + j], v = a[i + j + len / 2] * w;
        a[i + j] = u + v;
        a[i + j + len / 2] = u - v;
        w = w * wlen;
      }
    }
  }
  if (inverse) {
    for (Complexe& c : a) c = c / static_cast<double>(n);
  }
}

std::uint64_t edge_pair_hash_with_seed(std::pair<std::uint64_t, std::uint64_t> paire, std::uint64_t seed) {
  std::uint8_t octets[16];
  // Bytes are laid out low first by shifting, so the hash does not depend on the machine's byte
  // order. Swapping the pair changes the input.
  for (int i = 0; i < 8; ++i) {
    octets[i] = static_cast<std::uint8_t>(paire.first >> (8 * i));
    octets[8 + i] = static_cast<std::uint8_t>(paire.second >> (8 * i));
  }
  return XXH3_64bits_withSeed(octets, sizeof octets, seed);
}

void Hll::ajouter(std::uint64_t h) {
  const std::size_t r = static_cast<std::size_t>(h >> 40);
  const std::uint64_t bas = h & ((std::uint64_t{1} << 40) - 1);
  // The top 24 bits choose the register and the rank is the position of the first set bit among
  // the low 40: bas = 2^39 gives 1 and bas = 1 gives 40. Keeping the maximum makes repeats and
  // insertion order irrelevant.
  const auto rang = static_cast<std::uint8_t>(bas == 0 ? RANG_MAX : std::countl_zero(bas) - 24 + 1);
  registres_[r] = std::max(registres_[r], rang);
}

double Hll::cardinality() const {
  constexpr double ALPHA_M2 = 203027887643980.06;
  constexpr double M_D = static_cast<double>(M);
  // The registers of each rank, counted on the pool (integers: any split gives the same).
  using Rangs = std::array<std::uint64_t, RANG_MAX + 1>;
  const Rangs nombre = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, registres_.size(), std::size_t{1} << 16), Rangs{},
      [this](const tbb::blocked_range<std::size_t>& b, Rangs n) {
        for (std::size_t i = b.begin(); i != b.end(); ++i) ++n[registres_[i]];
        return n;
      },
      [](Rangs a, const Rangs& b) {
        for (std::size_t r = 0; r <= RANG_MAX; ++r) a[r] += b[r];
        return a;
      });
  std::size_t haut = 0;
  for (std::size_t r = 0; r <= RANG_MAX; ++r)
    if (nombre[r] != 0) haut = r;
  double somme = 0;
  const std::size_t zeros = nombre[0];
  if (haut <= 29) {
    // Each sum of the registers' 2^-rank taken in register order is a multiple of 2^-haut under
    // 2^24, an integer times 2^-haut of at most 53 bits: exact in a double. So that sum, added
    // register after register, is the exact one, computed here from the counts.
    std::uint64_t entier = 0;
    // With haut = 3 and counts of 4, 2, 0 and 1 for ranks 0 to 3, entier is 32 + 8 + 0 + 1 = 41
    // and somme is 41 / 8 = 5.125.
    for (std::size_t r = 0; r <= haut; ++r) entier += nombre[r] << (haut - r);
    somme = std::ldexp(static_cast<double>(entier), -static_cast<int>(haut));
  } else {
    // Past that, the sums in register order round: they are made as they are.
    for (const std::uint8_t r : registres_) somme += std::ldexp(1.0, -static_cast<int>(r));
  }
  double e = ALPHA_M2 / somme;
  // Small estimates are replaced by one based on the number of registers still at zero. Without
  // such a register the first estimate stands, which also keeps the logarithm away from 0.
  if (e <= 2.5 * M_D && zeros > 0) e = M_D * (16.635532333438686 - std::log(static_cast<double>(zeros)));
  return e;
}

}  // namespace orvan::graphasm::paired_info
