/*
 * Pins the exact text of three report builders. The first two tests fill KStageResult values by
 * hand, pair them with a K and pass the list to the builder; the last passes file paths and a
 * directory. The returned string is compared whole, so a change in wording, line order,
 * indentation or number format fails the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "orvan/graphasm/bin/sortie.hpp"

namespace gb = orvan::graphasm::bin;

// The same K appears twice on purpose: entries are printed in list order and not merged. Without a
// model, only the threshold and low bound follow the header.
TEST(Rapports, GenomicInfoWithAndWithoutACoverageModel) {
  gb::KStageResult sans;
  sans.ec_threshold = 0.0;
  sans.kmer_low_bound = 2.5;
  gb::KStageResult avec;
  gb::ResumeModele m;
  m.valley = 4;
  m.histogram_max = 40;
  m.median_coverage = 38;
  m.coverage_mad = 6.52;
  // Nine iterations give progress lines for 2, 4 and 8 only; 6 is absent, so the lines follow
  // powers of two, not even numbers.
  m.fit_iterations = 9;
  // Expected as 39.1235, six significant digits; likewise 7.0 prints as 7 and 0.00001 as 1e-05.
  m.fitted_mean = 39.123456789;
  m.fitted_sd = 7.0;
  m.error_probability = 0.00001;
  // First is the preliminary threshold, second the adjusted one.
  m.threshold = std::pair<std::uint64_t, std::uint64_t>{12, 10};
  m.genome_size = 230000;
  m.mean_estimated = true;
  avec.modele = m;
  avec.ec_threshold = 10;
  avec.kmer_low_bound = 0;
  EXPECT_EQ(gb::texte_genomic_info({{21, sans}, {21, avec}}),
            "== K=21 ==\n"
            "EC coverage threshold value was calculated as 0\n"
            "Trusted kmer low bound: 2.5\n"
            "== K=21 ==\n"
            "Kmer coverage valley at: 4\n"
            "K-mer histogram maximum: 40\n"
            "Estimated median coverage: 38. Coverage mad: 6.52\n"
            "Fitting coverage model\n"
            "... iteration 2\n"
            "... iteration 4\n"
            "... iteration 8\n"
            "Fitted mean coverage: 39.1235. Fitted coverage std. dev: 7\n"
            "Probability of erroneous kmer at valley: 1e-05\n"
            "Preliminary threshold calculated as: 12\n"
            "Threshold adjusted to: 10\n"
            "Estimated genome size (ignoring repeats): 230000\n"
            "Mean coverage was calculated as 39.1235\n"
            "EC coverage threshold value was calculated as 10\n"
            "Trusted kmer low bound: 0\n");
}

TEST(Rapports, SimplificationStatsListCyclesAndPostPasses) {
  gb::KStageResult a;
  a.init_self_conjugate_removed = 1;
  a.init_tips_removed = 2;
  // Order is tips, bulges, low coverage edges; distinct counts expose a swap.
  a.cycles = {{3, 4, 5}};
  gb::KStageResult b = a;
  // Each pair is tips then bulges. The all-zero round must still print its two lines, whereas
  // K=21, with no rounds, prints no post-pass lines.
  b.post.tours = {{6, 7}, {0, 0}};
  b.post.isolated = 8;
  const std::string t = gb::texte_simplification_stats({{21, a}, {33, b}});
  EXPECT_EQ(t,
            "== K=21 ==\n"
            "Self conjugate edge remover triggered 1 times\n"
            "Initial tip clipper triggered 2 times\n"
            "Initial ec remover triggered 0 times\n"
            "Initial isolated edge remover triggered 0 times\n"
            "Tip clipper triggered 3 times\n"
            "Bulge remover triggered 4 times\n"
            "Low coverage edge remover triggered 5 times\n"
            "== K=33 ==\n"
            "Self conjugate edge remover triggered 1 times\n"
            "Initial tip clipper triggered 2 times\n"
            "Initial ec remover triggered 0 times\n"
            "Initial isolated edge remover triggered 0 times\n"
            "Tip clipper triggered 3 times\n"
            "Bulge remover triggered 4 times\n"
            "Low coverage edge remover triggered 5 times\n"
            "Tip clipper triggered 6 times\n"
            "Bulge remover triggered 7 times\n"
            "Tip clipper triggered 0 times\n"
            "Bulge remover triggered 0 times\n"
            "Removing isolated edges triggered 8 times\n");
}

TEST(Rapports, InputDatasetGivesAbsolutePaths) {
  // The path is joined to the directory unnormalised, so "./" survives.
  EXPECT_EQ(gb::texte_input_dataset({"./r1.fq"}, "/data/run"),
            "- \"number\": !!int \"1\"\n"
            "  \"single reads\":\n"
            "  - \"/data/run/./r1.fq\"\n"
            "  \"type\": \"single\"\n");
  // Two files become one pair, left then right; the absolute path stays unchanged.
  EXPECT_EQ(gb::texte_input_dataset({"/a/r1.fq", "r2.fq.gz"}, "/w"),
            "- \"left reads\":\n"
            "  - \"/a/r1.fq\"\n"
            "  \"number\": !!int \"1\"\n"
            "  \"orientation\": \"fr\"\n"
            "  \"right reads\":\n"
            "  - \"/w/r2.fq.gz\"\n"
            "  \"type\": \"paired-end\"\n");
}
