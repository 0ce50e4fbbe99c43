/*
 * Pins the numeric side of paired-read statistics on small inputs whose results can be worked out
 * by hand. Insert-size histograms are reduced to a median, a deviation and a trimmed summary; a
 * register sketch estimates how many distinct edge pairs were seen; distances are clustered and
 * histograms merged. Number formatting, rounding and the Fourier transform are checked on their
 * own. Where the order of floating-point operations matters, the comparison is exact; elsewhere a
 * tolerance is given.
 */
#include "orvan/graphasm/paired_info/statistiques.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace pi = orvan::graphasm::paired_info;
using pi::HistogrammeInsert;

TEST(InsertSize, WeightedMedianAndDeviation) {
  EXPECT_EQ(pi::get_median({{100, 1}, {200, 1}}), 100);
  // The median is the first key at which the running weight reaches half the total. Here half of 3
  // is 1.5: key 100 brings 1, key 200 brings 3. With weights 1 and 1, key 100 already reaches
  // half, and no average of the two keys is taken.
  EXPECT_EQ(pi::get_median({{100, 1}, {200, 2}}), 200);
  EXPECT_EQ(pi::get_median({}), -1);
  EXPECT_EQ(pi::get_mad({{90, 10}, {100, 5}, {110, 10}}, 100), 10);
  // The centre is the median rounded half away from zero (with a 1e-10 nudge).
  struct Cas {
    double median;
    double mad;
  } cas[] = {{-0.5, 1}, {2.5, 3}, {2.4, 2}, {2.49999999995, 3}, {-2.5, 3}};
  // A single key at 0: the deviation is the centre's distance from 0.
  for (const auto& c : cas) EXPECT_EQ(pi::get_mad({{0, 4}}, c.median), c.mad) << c.median;
  EXPECT_EQ(pi::get_mad({{2, 1}, {3, 1}, {-1, 1}}, -0.5), 3);  // deviations 0, 3 and 4
}

TEST(InsertSize, LibraryStatisticsFromSimulatedPairs) {
  // Insert sizes of a simulated library: normal around 300 (sd 20) plus a few chimeric pairs.
  std::mt19937 alea(5);
  std::normal_distribution<double> taille(300, 20);
  HistogrammeInsert h;
  for (int i = 0; i < 20000; ++i) ++h[static_cast<std::int32_t>(std::lround(taille(alea)))];
  h[5000] += 30;
  h[20] += 30;
  // The outliers must go before the moments are taken: left in, the 60 odd pairs would move the
  // mean to about 306.6 and the deviation to about 183, far outside the tolerances below.
  const auto s = pi::statistiques_insert_size(h, 21);
  ASSERT_TRUE(s.has_value());
  EXPECT_NEAR(s->mean, 300, 1);
  EXPECT_NEAR(s->deviation, 20, 1);
  EXPECT_NEAR(s->median, 300, 1);
  EXPECT_NEAR(s->mad, 13.5, 1.5);  // 0.6745 sd
  EXPECT_FALSE(s->histogram.contains(5000));
  EXPECT_FALSE(s->histogram.contains(20));
  EXPECT_NEAR(s->left, 300 - 1.2816 * 20, 2);  // the central 80 %
  EXPECT_NEAR(s->right, 300 + 1.2816 * 20, 2);

  const auto un = pi::statistiques_insert_size({{250, 7}}, 55);
  ASSERT_TRUE(un.has_value());
  EXPECT_EQ(un->mean, 250);
  EXPECT_EQ(un->deviation, 0);
  EXPECT_EQ(un->median, 250);
  EXPECT_EQ(un->mad, 0);
  EXPECT_EQ(un->left, 250);
  EXPECT_EQ(un->right, 250);
  EXPECT_FALSE(pi::statistiques_insert_size({}, 21).has_value());
  EXPECT_FALSE(pi::statistiques_insert_size({{22, 5}}, 21).has_value());  // median below K + 2
  EXPECT_TRUE(pi::statistiques_insert_size({{23, 5}}, 21).has_value());
}

TEST(InsertSize, EdgePairSketch) {
  pi::Hll vide;
  EXPECT_EQ(vide.cardinality(), 0);
  pi::Hll h;
  for (std::uint64_t a = 0; a < 200; ++a) {
    for (std::uint64_t b = 0; b < 250; ++b) h.ajouter(pi::edge_pair_hash_with_seed({a, b}, 0));
  }
  for (std::uint64_t a = 0; a < 100; ++a) h.ajouter(pi::edge_pair_hash_with_seed({a, 0}, 0));  // seen again
  EXPECT_NEAR(h.cardinality(), 50000, 500);
  pi::Hll r;
  r.ajouter(0x0000010000000000ull);  // register 1, low bits all zero: rank 41
  r.ajouter(0x0000028000000000ull);  // register 2, top bit of the low 40 set: rank 1
  EXPECT_EQ(r.registres()[1], 41);
  EXPECT_EQ(r.registres()[2], 1);
}

// The estimate sums the registers' 2^-rank; the sum taken register after register is the one it
// reports, rounding and all: every register set (no linear counting), ranks 1 under a few at the
// end, whose small terms a sum near 2^23 rounds away past rank 29.
TEST(InsertSize, EdgePairSketchSumsItsRegistersInTheirOrder) {
  const auto dans_l_ordre = [](const pi::Hll& h) {
    double somme = 0;
    for (const std::uint8_t r : h.registres()) somme += std::ldexp(1.0, -static_cast<int>(r));
    return 203027887643980.06 / somme;
  };
  // Builds a hash that lands in a chosen register with a chosen rank: rank 1 sets bit 39, rank 40
  // sets bit 0. The top rank means that all 40 low bits are zero, and it needs its own branch
  // because 40 - 41 would wrap around.
  const auto hachage = [](std::uint64_t registre, unsigned rang) {
    return (registre << 40) | (rang == pi::Hll::RANG_MAX ? 0 : std::uint64_t{1} << (40 - rang));
  };
  struct Cas {
    unsigned rang_de_la_fin;
    std::size_t a_la_fin;
    bool melanges;  // ranks 1 to 29 at random before the end
  };
  // With rank 41 at the end, the sum has reached 2^23 - 2048, where doubles are 2^-30 apart. Each
  // term of 2^-41 is lost when added singly, but 4096 of them added together first would make
  // 2^-29 and change the sum. Grouping equal ranks would therefore break the exact comparison.
  for (const Cas c : {Cas{29, 4096, false}, Cas{30, 4096, false}, Cas{41, 4096, false}, Cas{20, 100000, true}}) {
    SCOPED_TRACE(testing::Message() << c.rang_de_la_fin << " x " << c.a_la_fin << (c.melanges ? " mixed" : ""));
    std::mt19937_64 alea(c.rang_de_la_fin);
    pi::Hll h;
    for (std::uint64_t i = 0; i < pi::Hll::M; ++i) {
      const bool fin = i + c.a_la_fin >= pi::Hll::M;
      h.ajouter(hachage(i, fin ? c.rang_de_la_fin : c.melanges ? 1 + static_cast<unsigned>(alea() % 29) : 1));
    }
    EXPECT_EQ(h.cardinality(), dans_l_ordre(h));
  }
}

// Below 2.5 m the raw estimate gives way to the count of empty registers, when there are some.
TEST(InsertSize, EdgePairSketchCountsEmptyRegistersBelowTwoAndAHalfM) {
  constexpr double M = static_cast<double>(pi::Hll::M);
  constexpr double ALPHA_M2 = 203027887643980.06;
  struct Cas {
    std::size_t vides;  // registers left at 0; the others at the top rank
    bool comptage;      // the raw estimate is at most 2.5 m
  };
  // The two cases lie on either side of 2.5 m, about 41.94 million: 4,900,000 empty registers give
  // a raw estimate near 41.43 million, 4,780,000 one near 42.47 million. In the first case the
  // count of empty registers gives about 20.6 million, so the tolerance of 0.1 % clearly separates
  // the two formulas.
  for (const Cas c : {Cas{4'900'000, true}, Cas{4'780'000, false}}) {
    pi::Hll h;
    for (std::uint64_t i = c.vides; i < pi::Hll::M; ++i) h.ajouter(i << 40);  // rank 41
    const double somme = static_cast<double>(c.vides) + (M - static_cast<double>(c.vides)) * std::ldexp(1.0, -41);
    const double brute = ALPHA_M2 / somme;
    ASSERT_EQ(brute <= 2.5 * M, c.comptage) << brute;
    const double attendue = c.comptage ? M * (16.635532333438686 - std::log(static_cast<double>(c.vides))) : brute;
    EXPECT_NEAR(h.cardinality(), attendue, 1e-3 * attendue) << c.vides;
  }
}

TEST(InsertSize, SeededPairHashReadsBothIdentifiersInOrder) {
  const auto h = pi::edge_pair_hash_with_seed({1, 2}, 0);
  EXPECT_NE(h, pi::edge_pair_hash_with_seed({2, 1}, 0));
  EXPECT_NE(h, pi::edge_pair_hash_with_seed({1, 2}, 0xDEAD));
  EXPECT_EQ(h, pi::edge_pair_hash_with_seed({1, 2}, 0));
}

TEST(WeightDEWrapper, InterpolatedAndNormalisedKernel) {
  // The missing key 101 is interpolated to 3, between 2 and 4. The divisor 6 is the weight of the
  // given keys only, so the three entries add up to 1.5, not 1.
  const pi::WeightDEWrapper w({{100, 2}, {102, 4}}, 100.9);
  ASSERT_EQ(w.new_hist().size(), 3u);
  EXPECT_DOUBLE_EQ(w.new_hist()[0], 2.0 / 6);
  EXPECT_DOUBLE_EQ(w.new_hist()[1], 3.0 / 6);
  EXPECT_DOUBLE_EQ(w.new_hist()[2], 4.0 / 6);
  EXPECT_DOUBLE_EQ(w.count_weight(1), 1000 * 2.0 / 6);
  EXPECT_DOUBLE_EQ(w.count_weight(3), 1000 * 4.0 / 6);
  EXPECT_EQ(w.count_weight(0), 0);
  EXPECT_EQ(w.count_weight(4), 0);
}

TEST(Nombres, SixSignificantDigits) {
  // The notation follows the value before rounding: 999999.5 is below a million and stays plain
  // although it rounds to seven digits, and 9999995 keeps exponent 6 although its mantissa rounds
  // up to 10.
  struct Cas {
    double x;
    const char* texte;
  } cas[] = {{0, "0"},
             {123.456789, "123.457"},
             {0.000123456789, "0.000123457"},
             {1234567, "1.23457e6"},
             {0.00001, "1e-5"},
             {100, "100"},
             {999999.5, "1000000"},
             {9999995, "10e6"},
             {-2.5, "-2.5"},
             {42, "42"}};
  for (const auto& c : cas) EXPECT_EQ(pi::six_chiffres_significatifs(c.x), c.texte) << c.x;
  EXPECT_EQ(pi::nettoie_zeros("123.457000"), "123.457");
  EXPECT_EQ(pi::nettoie_zeros("0.000100000"), "0.0001");
  EXPECT_EQ(pi::nettoie_zeros("42.00000"), "42");
  EXPECT_EQ(pi::nettoie_zeros("123457"), "123457");
  EXPECT_EQ(pi::nettoie_zeros("1000"), "1000");
}

TEST(Nombres, RoundingAndSaturation) {
  // Halves go away from zero and NaN gives 0. The lower limit here is -2147483647, the mirror of
  // the upper one, whereas sature_i32 goes down to INT32_MIN.
  struct Cas {
    float x;
    std::int32_t r;
  } cas[] = {{2.5f, 3}, {2.49f, 2}, {-2.5f, -3}, {-0.4f, 0}, {1e10f, 2147483647}, {NAN, 0}, {-1e10f, -2147483647}};
  for (const auto& c : cas) EXPECT_EQ(pi::round_to_zero_f32(c.x), c.r) << c.x;
  EXPECT_EQ(pi::math_round(2.49999999995), 3);
  EXPECT_EQ(pi::sature_u64(-3), 0u);
  EXPECT_EQ(pi::sature_u64(NAN), 0u);
  EXPECT_EQ(pi::sature_u32(1e20), 4294967295u);
  EXPECT_EQ(pi::sature_i32(-1e20), INT32_MIN);
}

TEST(Clusters, RunsOfCloseDistancesBecomeOnePoint) {
  const std::vector<pi::DistancePonderee> d{{1, 10}, {1, 11}, {1, 20}};
  EXPECT_EQ(pi::resultat_de_cluster(d, 1), (std::vector<pi::Point>{{10.5f, 2, 0.5f}, {20, 1, 0}}));
  EXPECT_EQ(pi::resultat_de_cluster(d, 0), (std::vector<pi::Point>{{10, 1, 0}, {11, 1, 0}, {20, 1, 0}}));
  // The gap of 9 between 11 and 20 equals the limit and still joins. The point sits at the middle
  // of the range 10 to 20, not at the mean of the distances, and its last field is half the width.
  EXPECT_EQ(pi::resultat_de_cluster(d, 9), (std::vector<pi::Point>{{15, 3, 5}}));
  EXPECT_TRUE(pi::resultat_de_cluster({}, 0).empty());
}

TEST(Clusters, ShiftedMergeOfRawHistograms) {
  pi::Histogram h;
  h.insert({15, 2});
  const std::vector<pi::RawPoint> un{{5, 1}};
  pi::fusionner_dans(un, h, 10);
  EXPECT_EQ(h.points(), (std::vector<pi::RawPoint>{{15, 3}}));
  const std::vector<pi::RawPoint> loin{{100, 1}, {101, 1}};
  pi::fusionner_dans(loin, h, -50);  // no overlap: plain insertion
  EXPECT_EQ(h.points(), (std::vector<pi::RawPoint>{{15, 3}, {50, 1}, {51, 1}}));
  const std::vector<pi::RawPoint> meles{{10, 1}, {20, 4}, {40, 1}};
  pi::fusionner_dans(meles, h, 5);
  EXPECT_EQ(h.points(), (std::vector<pi::RawPoint>{{15, 4}, {25, 4}, {45, 1}, {50, 1}, {51, 1}}));
  pi::fusionner_dans({}, h, 5);
  EXPECT_EQ(h.size(), 5u);
}

TEST(Fft, ForwardThenInverseGivesThePaddedInputBack) {
  std::vector<pi::Complexe> a{{1, 0}, {2, 0}, {3, 0}};
  pi::fft(a, false);
  ASSERT_EQ(a.size(), 4u);
  EXPECT_NEAR(a[0].re, 6, 1e-12);   // sum
  EXPECT_NEAR(a[1].re, -2, 1e-12);  // 1 + 2i + 3(-1) with the positive kernel
  EXPECT_NEAR(a[1].im, 2, 1e-12);
  // The inverse also divides by the length, so the values return unscaled. The padding stays:
  // three inputs come back as four entries, the last one 0.
  pi::fft(a, true);
  const double attendu[] = {1, 2, 3, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(a[i].re, attendu[i], 1e-12);
    EXPECT_NEAR(a[i].im, 0, 1e-12);
  }
  std::vector<pi::Complexe> vide;
  pi::fft(vide, false);
  EXPECT_EQ(vide.size(), 1u);
}
