#include "orvan/refhits/run_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/refhits/mapping_entry.hpp"
#include "orvan/refhits/result_table.hpp"
#include "query_fixtures.hpp"
#include "run_fixtures.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

using testing::gunzip;
using testing::random_dna;
using testing::read_all;
using testing::res_rows;
using testing::revcomp;
using testing::simulate_pairs;
using testing::write_all;

TEST(MappingRun, PlantedGenesAreReportedAlone) {
  const auto dir = testing::scratch_dir("mapping-run");
  std::vector<std::string> genes;
  std::string fasta;
  for (int i = 0; i < 6; ++i) {
    genes.push_back(random_dna(800 + 50 * i, 100 + i));
    fasta += ">gene" + std::to_string(i) + "\n" + genes.back() + "\n";
  }
  write_all(dir / "genes.fa", fasta);
  const std::string db = (dir / "genes").string();
  testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});

  // Genes 1, 2, 4 and 5 planted in a random genome; 0 and 3 absent.
  std::string genome = random_dna(30000, 7);
  for (int i : {5, 4, 2, 1}) genome.insert(5000 * static_cast<std::size_t>(i), genes[static_cast<std::size_t>(i)]);
  const std::string r1 = (dir / "r_1.fq").string(), r2 = (dir / "r_2.fq").string();
  simulate_pairs(genome, 30, r1, r2, 9);

  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(threads);
    const std::string out = (dir / (std::string("s") + threads)).string();
    // The engine's command line, unchanged.
    const MappingRoads roads = testing::standard_roads();
    std::ostringstream o, e;
    ASSERT_EQ(run_mapping_entry(
                  {"refhits", "-ipe", r1, r2, "-o", out, "-t_db", db, "-t", threads, "-1t1", "-mem_mode", "-and"},
                  roads, o, e),
              0)
        << e.str();
    const auto rows = res_rows(out + ".res");
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string> want = {"gene1", "gene2", "gene4", "gene5"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].name, want[i]);
      EXPECT_GE(rows[i].identity, 99.0);
      EXPECT_GE(rows[i].coverage, 99.0);
      EXPECT_NEAR(rows[i].depth, 30.0, 9.0);
    }
    const std::string fsa = read_all(out + ".fsa");
    EXPECT_EQ(fsa.rfind(">gene1\n" + genes[1].substr(0, 60) + "\n", 0), 0u);
  }

  // The optional tables list the same templates.
  {
    std::ostringstream o, e;
    const MappingRoads roads = testing::standard_roads();
    const std::string out = (dir / "extra").string();
    ASSERT_EQ(run_mapping_entry({"refhits", "-ipe", r1, r2, "-o", out, "-t_db", db, "-1t1", "-mem_mode", "-and", "-tsv",
                                 "3", "-ef", "-vcf", "-nf", "-matrix"},
                                roads, o, e),
              0);
    EXPECT_EQ(read_all(out + ".tsv"),
              "Template_Name\tTemplate_Length\ngene1\t850\ngene2\t900\ngene4\t1000\ngene5\t1050\n");
    const std::string stats = read_all(out + ".mapstat");
    EXPECT_EQ(stats.rfind("## method\tREFHITS\n", 0), 0u);
    EXPECT_NE(stats.find("\ngene5\t"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(out + ".vcf.gz"));
    EXPECT_FALSE(std::filesystem::exists(out + ".frag.gz"));
    // One matrix block per reported gene: its name line, a line per column, an empty line.
    const std::string matrix = gunzip(out + ".mat.gz");
    std::size_t blocks = 0;
    for (std::size_t at = 0; (at = matrix.find('#', at)) != std::string::npos; ++at) ++blocks;
    EXPECT_EQ(blocks, 4u);
    const std::string first = matrix.substr(0, matrix.find("\n\n"));
    EXPECT_EQ(first.rfind("#gene1\n" + genes[1].substr(0, 1) + "\t", 0), 0u);
    EXPECT_GE(static_cast<std::size_t>(std::count(first.begin(), first.end(), '\n')), 850u);
  }

  // Reads of the genome without the genes report nothing.
  simulate_pairs(random_dna(30000, 7), 30, r1, r2, 10);
  MappingOptions none;
  none.paired_end_files = {r1, r2};
  none.template_dbs = {db};
  none.output_prefix = (dir / "none").string();
  none.one_to_one = none.mem_mode = none.both_thresholds = true;
  std::ostringstream progress;
  run_mapping(none, progress);
  EXPECT_TRUE(res_rows(none.output_prefix + ".res").empty());
}

}  // namespace
}  // namespace orvan::refhits

namespace orvan::refhits {
namespace {

TEST(SingleTemplateRun, EveryReadOnOneTemplate) {
  const auto dir = testing::scratch_dir("mt1-run");
  const std::string gene0 = random_dna(900, 31), gene1 = random_dna(700, 32);
  write_all(dir / "genes.fa", ">first\n" + gene0 + "\n>second\n" + gene1 + "\n");
  const std::string db = (dir / "genes").string();
  testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});
  const std::string r1 = (dir / "r_1.fq").string(), r2 = (dir / "r_2.fq").string();
  simulate_pairs(random_dna(2000, 33) + gene1 + random_dna(2000, 34), 20, r1, r2, 35);

  MappingOptions o;
  o.paired_end_files = {r1, r2};
  o.template_dbs = {db};
  o.output_prefix = (dir / "out").string();
  o.single_template = 2;
  std::ostringstream err;
  run_single_template(o, err);
  const auto rows = res_rows(o.output_prefix + ".res");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "second");
  EXPECT_GE(rows[0].identity, 99.0);
  EXPECT_GE(rows[0].coverage, 99.0);
  EXPECT_NE(err.str().find("# Total time used for local assembly: "), std::string::npos);

  struct Case {
    std::int32_t number;
    std::string message;
  };
  for (const Case& c : {Case{3, ".length.b : template 3 hors de 2 templates"}}) {
    o.single_template = c.number;
    try {
      run_single_template(o, err);
      ADD_FAILURE();
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  write_all(db + ".name", "first\n");
  o.single_template = 2;
  try {
    run_single_template(o, err);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), ".name : template 2 absent");
  }
}

}  // namespace
}  // namespace orvan::refhits
