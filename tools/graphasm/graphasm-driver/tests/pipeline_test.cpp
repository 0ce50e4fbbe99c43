#include "orvan/graphasm/driver/pipeline.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace fs = std::filesystem;
using namespace orvan::graphasm::driver;
using orvan::graphasm::driver::test::Dossier;
using orvan::graphasm::driver::test::ecrire;
using orvan::graphasm::driver::test::lire;

TEST(Pipeline, YamlScalarQuotesWhatAReaderWouldTakeForAnotherType) {
  const char* const simples[] = {"K21",
                                 "env",
                                 "-s",
                                 "21,33,55",
                                 "auto",
                                 "1e+5",
                                 "it's",
                                 "C:\\data\\out\\K21\\configs",
                                 "GASM_PATH_DEBUG_DIR=C:\\x",
                                 "onion",
                                 "-k",
                                 "_12",
                                 ".",
                                 ".e+5",
                                 "1.5e5",
                                 "1234-56",
                                 "12-34-5678",
                                 "éa",
                                 "/o/tmp/graphasm_ab12cd34",
                                 "a:b"};
  for (const char* s : simples) EXPECT_EQ(yaml_scalaire(s), s) << s;
  const std::pair<const char*, const char*> quotes[] = {
      {"", "''"},
      {"true", "'true'"},
      {"off", "'off'"},
      {"on", "'on'"},
      {"16", "'16'"},
      {"250", "'250'"},
      {"5.0", "'5.0'"},
      {"1.0e+5", "'1.0e+5'"},
      {"0x1F", "'0x1F'"},
      {"2024-01-01", "'2024-01-01'"},
      {"a: b", "'a: b'"},
      {"key:", "'key:'"},
      {"'a", "'''a'"},
      {"-", "'-'"},
      {"?", "'?'"},
      {"+-12", "'+-12'"},
      {"1_000", "'1_000'"},
      {".5", "'.5'"},
      {"1.", "'1.'"},
      {"1.5e-5", "'1.5e-5'"},
      {"1234-5678", "'1234-5678'"},
      {"path ", "'path '"},
      {"-.inf", "'-.inf'"},
      {"a #b", "'a #b'"},
      {"#x", "'#x'"},
      {" x", "' x'"},
      {"- x", "'- x'"},
      {"a\tb", "'a\tb'"},
      {"a\xC2\x85", "'a\xC2\x85'"},
      {"~", "'~'"},
  };
  for (const auto& [s, q] : quotes) EXPECT_EQ(yaml_scalaire(s), q) << s;
}

TEST(Pipeline, DescriptionFilesAndLeftoversOfAnEarlierRun) {
  Dossier d;
  std::vector<Commande> etapes{Commande::vide("Before start", "before_start"), Commande::vide("K21", "k21")};
  etapes[1].path = "env";
  etapes[1].args = {"A=1", "/bin/x", "/o", "-k", "21", "--cov-cutoff", "off"};
  etapes[1].config_dir = "K21";
  etapes.push_back(Commande::vide("Copy files", "copy_files"));
  etapes.back().del_after = {".bin_reads", "tmp/graphasm_ab12cd34", "it's"};
  EXPECT_EQ(etapes[0].texte(), "true");
  EXPECT_EQ(etapes[1].repr_liste(), "['env', 'A=1', '/bin/x', '/o', '-k', '21', '--cov-cutoff', 'off']");
  ecrire_sh(etapes, d.chemin() / "run.sh");
  EXPECT_EQ(lire(d.chemin() / "run.sh"), "set -e\ntrue\nenv A=1 /bin/x /o -k 21 --cov-cutoff off\ntrue\n");
  ecrire_yaml(etapes, d.chemin() / "run.yaml");
  EXPECT_EQ(lire(d.chemin() / "run.yaml"),
            "- STAGE: Before start\n  args: []\n  config_dir: ''\n  del_after: []\n  output_files: []\n  path: 'true'\n"
            "  short_name: before_start\n"
            "- STAGE: K21\n  args:\n  - A=1\n  - /bin/x\n  - /o\n  - -k\n  - '21'\n  - --cov-cutoff\n  - 'off'\n"
            "  config_dir: K21\n  del_after: []\n  output_files: []\n  path: env\n  short_name: k21\n"
            "- STAGE: Copy files\n  args: []\n  config_dir: ''\n  del_after:\n  - .bin_reads\n"
            "  - tmp/graphasm_ab12cd34\n  - it's\n  output_files: []\n  path: 'true'\n  short_name: copy_files\n");
  EXPECT_EQ(del_after_precedents(d.chemin() / "run.yaml"),
            (std::vector<std::string>{".bin_reads", "tmp/graphasm_ab12cd34", "it's"}));
  ecrire(d.chemin() / "q.yaml",
         "- STAGE: x\n  del_after:\n  - 'it''s'\n  - '.bin_reads'\r\n  -  \n  path: x\n  - no\n");
  EXPECT_EQ(del_after_precedents(d.chemin() / "q.yaml"), (std::vector<std::string>{"it's", ".bin_reads", ""}));
  EXPECT_TRUE(del_after_precedents(d.chemin() / "absent.yaml").empty());
  ecrire(d.chemin() / "bad.yaml", "  del_after:\n  - \xff\n");
  EXPECT_TRUE(del_after_precedents(d.chemin() / "bad.yaml").empty());
}

TEST(Pipeline, ScaffoldsBreakAtRunsOfThreeN) {
  Dossier d;
  const fs::path misc = d.chemin() / "misc";
  struct Cas {
    std::string scaffolds;
    std::optional<std::string> casse;
  };
  const std::string a130(130, 'A');
  const Cas cas[] = {
      {">NODE_1 len=20\nACGTNNNNACGTNNACGT\n", ">NODE_1_1 len=20\nACGT\n>NODE_1_2 len=20\nACGTNNACGT\n"},
      {">s a  b\r\nNNNAC\nGT\n>t\nGGNNNN\n>u\nNNNN\n>v\nacgtnnnacgt\n",
       ">s_1 a b\nACGT\n>t_1 \nGG\n>v_1 \nacgtnnnacgt\n"},
      {">p\n" + a130 + "NNN" + "C\n",
       ">p_1 \n" + a130.substr(0, 60) + "\n" + a130.substr(60, 60) + "\n" + a130.substr(120) + "\n>p_2 \nC\n"},
      {">x\nACGTNNACGTnnnn\n", std::nullopt},
      {"ACGTNNNNACGT\n", std::nullopt},
  };
  for (const auto& c : cas) {
    fs::remove_all(misc);
    ecrire(d.chemin() / "scaffolds.fasta", c.scaffolds);
    etape_cassure(d.chemin() / "scaffolds.fasta", misc);
    EXPECT_TRUE(fs::is_directory(misc));
    const fs::path sortie = misc / "broken_scaffolds.fasta";
    if (c.casse) {
      EXPECT_EQ(lire(sortie), *c.casse) << c.scaffolds;
    } else {
      EXPECT_FALSE(fs::exists(sortie)) << c.scaffolds;
    }
  }
  fs::remove_all(misc);
  etape_cassure(d.chemin() / "absent.fasta", misc);
  EXPECT_FALSE(fs::exists(misc));
}
