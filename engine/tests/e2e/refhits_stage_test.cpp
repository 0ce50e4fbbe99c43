// The read-based resistance detector stage with the real refhits: read pairs taken from a demo
// plasmid with a beta-lactamase gene of /usr/share/resfinder planted in it, the beta-lactamase
// genes indexed by refhits itself as the stage's database, and the engine's own command line and
// table import; the other detectors are the fake tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <orvan/base/json.hpp>
#include <set>
#include <sstream>

#include "../../../tools/refhits/tests/read_simulator.hpp"
#include "../ready/chain_fixture.hpp"
#include "orvan/base/digest.hpp"
#include "orvan/base/nucleotide.hpp"
#include "planted_sample.hpp"
#include "ready/detector_import.hpp"
#include "ready/detector_run.hpp"
#include "ready/stage_plan.hpp"

// A namespace of its own: the area's test files are compiled together.
namespace orvan::engine::refhits_stage {
namespace {

namespace fs = std::filesystem;
using planted_sample::imported_document;
using planted_sample::kGenes;
using planted_sample::kReference;
using planted_sample::kSpacer;
using planted_sample::sequence_of;
using ready_testing::ChainFixture;
using ready_testing::ScopedEnv;
using ready_testing::slurp;
using ready_testing::spit;

const fs::path kRefhits = ORVAN_BINARY_DIR "/bin/refhits";

std::string reverse_complement(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'N'});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

// Error-free 150-base pairs of 350-base fragments, one every 10 bases: about 30x.
void write_pairs(const std::string& genome, const fs::path& r1, const fs::path& r2) {
  constexpr std::size_t kRead = 150, kFragment = 350, kStep = 10;
  const std::string quality(kRead, 'I');
  std::string one, two;
  for (std::size_t start = 0, n = 0; start + kFragment <= genome.size(); start += kStep, ++n) {
    const std::string name = "@p" + std::to_string(n);
    one += name + "/1\n" + genome.substr(start, kRead) + "\n+\n" + quality + "\n";
    two +=
        name + "/2\n" + reverse_complement(genome.substr(start + kFragment - kRead, kRead)) + "\n+\n" + quality + "\n";
  }
  spit(r1, one);
  spit(r2, two);
}

TEST(RefhitsStage, ReadPairSampleThroughTheRealProgram) {
  if (!fs::exists(kRefhits) || !fs::exists(kReference) || !fs::exists(kGenes))
    GTEST_SKIP() << "refhits, the demo reference or the beta-lactamase genes are not available";
  ChainFixture f("fastq_paired", 2);
  ScopedEnv log("READY_FAKE_LOG", f.log.string());
  const std::string index = "'" + kRefhits.string() + "' index -i '" + kGenes.string() + "' -o '" +
                            (f.databases / "refhits" / "resfinder").string() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(index.c_str()), 0);

  // CTX-M-15 between stop-codon spacers at 3001 of the 8953-base plasmid.
  std::string plasmid = sequence_of(kReference, "NC_016834.1");
  const std::string gene = sequence_of(kGenes, "blaCTX-M-15_1_AY044436");
  ASSERT_FALSE(plasmid.empty());
  ASSERT_FALSE(gene.empty());
  plasmid.insert(3000 - kSpacer.size(), kSpacer + gene + kSpacer);
  PipelineOutputs outputs;
  outputs.trimmed_reads = {f.sample_folder / "01_qc/clean/S1_R1.fastq", f.sample_folder / "01_qc/clean/S1_R2.fastq"};
  write_pairs(plasmid, outputs.trimmed_reads[0], outputs.trimmed_reads[1]);
  f.request.ready_pipeline->tools["refhits"] = Tool{kRefhits, "dev", base::sha256_file(kRefhits)};
  f.save_request();

  run_arg_detection(f.request, f.run, f.request.samples[0], f.sample_folder, outputs);
  const auto stage =
      std::find_if(f.run.stages.begin(), f.run.stages.end(), [](const auto& s) { return s.name == "refhits"; });
  ASSERT_NE(stage, f.run.stages.end());
  EXPECT_EQ(stage->status, "completed") << stage->error.value_or("");
  const fs::path table = f.sample_folder / "04_arg_detection/reads_based/S1_refhits.res";
  ASSERT_TRUE(fs::exists(table));
  // The header and one row per reported gene; the one gene is whole, so its row is a call and a
  // detection.
  std::size_t rows = 0;
  {
    std::istringstream in(slurp(table));
    std::string line;
    while (std::getline(in, line))
      if (!line.empty() && line[0] != '#') ++rows;
  }

  nlohmann::json document = imported_document(f.sample_folder, "fastq_paired");
  std::vector<nlohmann::json> found;
  for (const auto& d : document["detections"])
    if (d["evidence"]["tool"] == "refhits") found.push_back(d);
  ASSERT_EQ(found.size(), rows) << slurp(table);
  ASSERT_EQ(found.size(), 1u) << slurp(table);
  const auto& hit = found[0];
  EXPECT_EQ(hit["name"], "blaCTX-M-15_1_AY044436");
  EXPECT_EQ(hit["nature"], "read_mapping");
  EXPECT_EQ(hit["category"], "AMR");
  const auto& metrics = hit["evidence"]["metrics"];
  ASSERT_EQ(metrics.size(), 3u) << metrics.dump();
  std::map<std::string, double> values;
  for (const auto& m : metrics) values[m["key"].get<std::string>()] = m["value"].get<double>();
  EXPECT_DOUBLE_EQ(values["template_identity"], 100.0) << metrics.dump();
  EXPECT_DOUBLE_EQ(values["template_coverage"], 100.0) << metrics.dump();
  EXPECT_GT(values["depth"], 20.0) << metrics.dump();
  EXPECT_LT(values["depth"], 40.0) << metrics.dump();
  const auto stage_entry = std::find_if(document["stages"].begin(), document["stages"].end(),
                                        [](const auto& s) { return s["id"] == "refhits"; });
  ASSERT_NE(stage_entry, document["stages"].end());
  EXPECT_EQ((*stage_entry)["result_status"], "parsed");
  EXPECT_EQ((*stage_entry)["detection_count"], 1);
}

// Reads simulated from the real genome with a dozen resistance genes (2 x 150, 40x, 0.5 %
// substitutions, seeded; the regions around its genes), through the engine's stage and import:
// every gene copy the local search finds in the assembly is one detection of a template that fits
// it, and every detection is such a gene. The table's other rows (pieces of genes, a few reads
// on a neighbour) stay in the document as uncalled rows.
TEST(RefhitsStage, RealGenomeReadsGiveOneDetectionPerGene) {
  const fs::path genome_gz =
      fs::path(ORVAN_SOURCE_DIR) / "data/kaptive/usr/share/doc/kaptive/examples/very_poor_match.fasta.gz";
  const fs::path bin = fs::path(ORVAN_BINARY_DIR) / "bin";
  const fs::path genes_dir = "/usr/share/resfinder/db";
  if (!fs::exists(kRefhits) || !fs::exists(genome_gz) || !fs::is_directory(genes_dir) ||
      !fs::exists(bin / "lsearchn") || !fs::exists(bin / "makelsearchdb"))
    GTEST_SKIP() << "refhits, the search programs, the genome or the gene collection are not available";
  ChainFixture f("fastq_paired", 2);
  ScopedEnv log("READY_FAKE_LOG", f.log.string());
  const fs::path work = f.sample_folder.parent_path() / "truth";
  fs::create_directories(work);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(genes_dir))
    if (e.path().extension() == ".fsa") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::string all;
  for (const auto& file : files) all += slurp(file);
  spit(work / "genes.fsa", all);
  auto q = [](const fs::path& p) { return "'" + p.string() + "'"; };
  ASSERT_EQ(std::system((q(kRefhits) + " index -i " + q(work / "genes.fsa") + " -o " +
                         q(f.databases / "refhits" / "resfinder") + " > /dev/null 2>&1")
                            .c_str()),
            0);
  ASSERT_EQ(std::system(("gzip -dc " + q(genome_gz) + " > " + q(work / "genome.fasta")).c_str()), 0);
  ASSERT_EQ(std::system((q(bin / "makelsearchdb") + " --in " + q(work / "genome.fasta") + " --out " +
                         q(work / "genome") + " --dbtype nucl > /dev/null 2>&1")
                            .c_str()),
            0);
  ASSERT_EQ(
      std::system((q(bin / "lsearchn") + " -query " + q(work / "genes.fsa") + " -db " + q(work / "genome") +
                   " -outfmt '6 qseqid sseqid pident length qlen sstart send' -perc_identity 90 -num_threads 2 > " +
                   q(work / "hits.tsv"))
                      .c_str()),
      0);

  // Gene copies: hits of 90 % identity over 60 % of a gene; hits overlapping by most of their
  // length are one copy.
  struct Copy {
    std::string contig;
    std::size_t from, to;
    std::set<std::string> templates;
  };
  struct Hit {
    std::string gene, contig;
    std::size_t from, to;
  };
  std::vector<Hit> hits;
  {
    std::istringstream in(slurp(work / "hits.tsv"));
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> c(1);
      for (char ch : line) {
        if (ch == '\t')
          c.emplace_back();
        else
          c.back().push_back(ch);
      }
      if (c.size() < 7 || std::stod(c[2]) < 90 || std::stod(c[3]) < 0.6 * std::stod(c[4])) continue;
      std::size_t a = std::stoul(c[5]), b = std::stoul(c[6]);
      hits.push_back({c[0], c[1], std::min(a, b) - 1, std::max(a, b)});
    }
  }
  std::sort(hits.begin(), hits.end(),
            [](const Hit& x, const Hit& y) { return std::tie(x.contig, x.from) < std::tie(y.contig, y.from); });
  std::vector<Copy> copies;
  for (const auto& h : hits) {
    const bool same = !copies.empty() && copies.back().contig == h.contig &&
                      2 * (std::min(copies.back().to, h.to) - std::min(h.from, copies.back().to)) >= h.to - h.from;
    if (!same) copies.push_back({h.contig, h.from, h.to, {}});
    copies.back().to = std::max(copies.back().to, h.to);
    copies.back().templates.insert(h.gene);
  }
  ASSERT_GE(copies.size(), 10u);

  std::vector<std::string> regions;
  for (const auto& c : copies) {
    const std::string contig = sequence_of(work / "genome.fasta", c.contig);
    const std::size_t from = c.from > 1500 ? c.from - 1500 : 0;
    regions.push_back(contig.substr(from, std::min(c.to + 1500, contig.size()) - from));
  }
  PipelineOutputs outputs;
  outputs.trimmed_reads = {f.sample_folder / "01_qc/clean/S1_R1.fastq", f.sample_folder / "01_qc/clean/S1_R2.fastq"};
  fs::create_directories(outputs.trimmed_reads[0].parent_path());
  orvan::refhits::testing::simulate_pairs(regions, outputs.trimmed_reads[0].string(),
                                          outputs.trimmed_reads[1].string());
  f.request.ready_pipeline->tools["refhits"] = Tool{kRefhits, "dev", base::sha256_file(kRefhits)};
  f.save_request();
  run_arg_detection(f.request, f.run, f.request.samples[0], f.sample_folder, outputs);

  nlohmann::json document = imported_document(f.sample_folder, "fastq_paired");
  std::map<std::string, std::size_t> detected;
  for (const auto& d : document["detections"])
    if (d["evidence"]["tool"] == "refhits") ++detected[d["name"].get<std::string>()];
  std::set<std::string> placed;
  for (const auto& c : copies) {
    std::vector<std::string> names;
    for (const auto& t : c.templates)
      if (detected.count(t)) names.push_back(t);
    EXPECT_EQ(names.size(), 1u) << c.contig << ":" << c.from << "-" << c.to << " " << *c.templates.begin();
    placed.insert(names.begin(), names.end());
  }
  for (const auto& [name, count] : detected) {
    EXPECT_EQ(count, 1u) << name;
    EXPECT_TRUE(placed.count(name)) << name << " is a detection but not a gene of the genome";
  }
  // Rows below the call (pieces of other genes the genome holds a few reads of) are evidence only.
  ASSERT_TRUE(document.contains("uncalled_rows"));
  for (const auto& r : document["uncalled_rows"]) {
    if (r["evidence"]["tool"] != "refhits") continue;
    EXPECT_FALSE(detected.count(r["name"].get<std::string>())) << r["name"];
  }
}

}  // namespace
}  // namespace orvan::engine::refhits_stage
