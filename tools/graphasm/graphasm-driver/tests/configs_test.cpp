/*
 * Checks the configuration templates and the edits made to them, on real files in a Dossier folder
 * created for each test. copier_configs writes the whole template set, copier_debruijn copies the
 * debruijn part of it into a folder for one K, and substituer then rewrites values in a copied
 * file. The calls depend on each other in that order, since each one reads what the one before
 * left on disk. substituer returns std::nullopt on success and a message on failure.
 */
#include "orvan/graphasm/driver/configs.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace fs = std::filesystem;
using namespace orvan::graphasm::driver;
using orvan::graphasm::driver::test::Dossier;
using orvan::graphasm::driver::test::ecrire;
using orvan::graphasm::driver::test::lire;

TEST(Configs, SetIsWrittenAndReplacedWhole) {
  Dossier d;
  const fs::path configs = d.chemin() / "configs";
  // Planted before the copy: this name belongs to no template, so it survives only if the copy
  // merges into the folder instead of replacing it.
  ecrire(configs / "debruijn" / "ajout.info", "x");
  configs::copier_configs(configs);
  EXPECT_EQ(configs::nombre_textes(), 23u);
  std::size_t n = 0;
  // The recursive walk yields folders as well; adding the bool counts regular files only.
  for (const auto& e : fs::recursive_directory_iterator(configs)) n += e.is_regular_file();
  EXPECT_EQ(n, 23u);
  EXPECT_FALSE(fs::exists(configs / "debruijn" / "ajout.info"));
  EXPECT_TRUE(fs::exists(configs / "ionmender" / "ionmender.cfg"));

  const fs::path k21 = d.chemin() / "K21" / "configs";
  ecrire(k21 / "vieux.info", "x");
  configs::copier_debruijn(configs, k21);
  std::vector<std::string> noms;
  for (const auto& e : fs::directory_iterator(k21)) noms.push_back(e.path().filename().string());
  // Not recursive, so this counts the direct entries of K21/configs: 20 of the 23 texts, without
  // ionmender.cfg.
  EXPECT_EQ(noms.size(), 20u);
  EXPECT_FALSE(fs::exists(k21 / "vieux.info"));
  EXPECT_EQ(lire(k21 / "config.info"), lire(configs / "debruijn" / "config.info"));
}

TEST(Configs, EveryKeyTheRunSetsIsInTheMainTemplate) {
  Dossier d;
  configs::copier_configs(d.chemin());
  const fs::path f = d.chemin() / "debruijn" / "config.info";
  std::vector<std::pair<std::string, std::string>> paires;
  for (const char* cle : {"K",
                          "dataset",
                          "output_base",
                          "tmp_dir",
                          "additional_contigs",
                          "use_additional_contigs",
                          "main_iteration",
                          "entry_point",
                          "load_from",
                          "checkpoints",
                          "developer_mode",
                          "sewage",
                          "sewage_matrix",
                          "time_tracer_enabled",
                          "gap_closer_enable",
                          "rr_enable",
                          "gfa11",
                          "max_threads",
                          "max_memory",
                          "save_gp",
                          "correct_mismatches",
                          "use_coverage_threshold",
                          "coverage_threshold"})
    paires.emplace_back(cle, std::string("v_") + cle);
  ASSERT_EQ(configs::substituer(f, paires), std::nullopt);
  const std::string texte = lire(f);
  for (const auto& [cle, valeur] : paires) {
    // The line feeds on both sides force a match of the whole line. Without them
    // coverage_threshold would also be found inside use_coverage_threshold.
    const std::string ligne = "\n" + cle + " " + valeur + "\n";
    EXPECT_NE(texte.find(ligne), std::string::npos) << cle;
  }
  // Template values that some runs keep.
  Dossier d2;
  // A fresh copy is needed because substituer has overwritten these values in the first one.
  configs::copier_configs(d2.chemin());
  const std::string brut = lire(d2.chemin() / "debruijn" / "config.info");
  EXPECT_NE(brut.find("\ncorrect_mismatches      true\n"), std::string::npos);
  EXPECT_NE(brut.find("\ncoverage_threshold      10.0\n"), std::string::npos);
}

TEST(Configs, SubstitutionKeepsIndentDropsCommentAndRefusesUnknownKeys) {
  Dossier d;
  const fs::path f = d.chemin() / "c.info";
  const std::string modele =
      "; header\n  max_threads  8 ; comment\nname \"x y\"\n\"quoted\" 1\n_u 1\n9k 1\nmax_threads 4\nlast 1";
  ecrire(f, modele);
  EXPECT_EQ(configs::substituer(f, {{"absent", "1"}}), "Couldn't find absent in " + f.string());
  // A refused key leaves the file byte for byte as it was.
  EXPECT_EQ(lire(f), modele);
  EXPECT_EQ(configs::substituer(f, {{"max_threads", "16"}, {"name", "z"}, {"_u", "2"}, {"last", "2"}}), std::nullopt);
  // A later line with the same key wins; a last line without a break gains one.
  EXPECT_EQ(lire(f),
            "; header\n  max_threads  8 ; comment\nname z\n\"quoted\" 1\n_u 2\n9k 1\nmax_threads 16\nlast 2\n");
  // The template does have a line starting with 9k, but a name that begins with a digit is not
  // taken as a key, whereas _u is.
  EXPECT_EQ(configs::substituer(f, {{"9k", "1"}}), "Couldn't find 9k in " + f.string());
  EXPECT_TRUE(configs::substituer(d.chemin() / "absent.info", {{"K", "1"}}).has_value());
}
