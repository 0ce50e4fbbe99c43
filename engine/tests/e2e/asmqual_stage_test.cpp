// The "asmqual" stage with the real assembly-quality program: a FASTA sample (the demo reference's
// three sequences) run through the ready chain, the other programs being the fake tool, with the
// engine's own command line; the stage completes and its report.tsv is imported into the results
// document with the figures counted here from the sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <orvan/base/json.hpp>

#include "../ready/chain_fixture.hpp"
#include "orvan/base/digest.hpp"
#include "ready/results_document.hpp"
#include "ready/stage_plan.hpp"
#include "runner/json_documents.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ready_testing::ChainFixture;
using ready_testing::ScopedEnv;
using ready_testing::slurp;

const fs::path kAsmqual = ORVAN_BINARY_DIR "/bin/asmqual";
const fs::path kEngine = ORVAN_BINARY_DIR "/bin/orvan-engine";
const fs::path kDemoGenome = "/usr/share/unicycler-data/sample_data/reference.fasta";

// The sample's sequences, counted here: all three are longer than 500 bases.
struct Counted {
  // Sorted in descending order by count_sample, so front() is the largest contig and the N50 walk
  // can start at index 0.
  std::vector<std::uint64_t> lengths;  // longest first
  // An n50 of zero also means "not found yet": the loop that computes it runs until it becomes
  // non-zero.
  std::uint64_t total = 0, n50 = 0, l50 = 0;
  double gc = 0;
};

// Works the expected figures out from the FASTA text itself, without the program under test, so
// that a wrong report cannot agree with itself. The file has to start with a header line, because
// sequence lines are added to the last length opened.
Counted count_sample() {
  Counted c;
  std::uint64_t gc = 0, known = 0;
  std::istringstream in(slurp(kDemoGenome));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      // A sequence may span several lines: the header opens a zero length and each following line
      // adds to it.
      c.lengths.push_back(0);
      continue;
    }
    c.lengths.back() += line.size();
    for (char ch : line) {
      gc += ch == 'G' || ch == 'C' || ch == 'g' || ch == 'c';
      // N is left out of the GC denominator but still counts in the length. For "GCNA" the length
      // is 4, known is 3 and gc is 2, which gives 66.67 % and not 50 %.
      known += ch != 'N' && ch != 'n';
    }
  }
  std::sort(c.lengths.begin(), c.lengths.end(), std::greater<>());
  for (auto l : c.lengths) c.total += l;
  std::uint64_t sum = 0;
  // N50 is the length at which the running sum, longest first, reaches half the total, and L50 is
  // how many sequences that took. With lengths 40, 35 and 25 (total 100), 40 is too little since
  // 80 < 100, then 75 is enough since 150 >= 100: N50 is 35 and L50 is 2.
  for (std::size_t i = 0; i < c.lengths.size() && !c.n50; ++i) {
    sum += c.lengths[i];
    if (2 * sum >= c.total) c.n50 = c.lengths[i], c.l50 = i + 1;
  }
  c.gc = 100.0 * static_cast<double>(gc) / static_cast<double>(known);
  return c;
}

// Shared by both tests. The quality list is turned into a map by key; a missing key yields a null
// value there, so its comparison fails instead of throwing.
void expect_quality(const json& doc, const Counted& want) {
  std::map<std::string, json> quality;
  for (const auto& q : doc["quality"]) quality[q["key"].get<std::string>()] = q["value"];
  EXPECT_EQ(quality["asmqual.# contigs"], want.lengths.size());
  EXPECT_EQ(quality["asmqual.Total length"], want.total);
  EXPECT_EQ(quality["asmqual.Largest contig"], want.lengths.front());
  EXPECT_EQ(quality["asmqual.N50"], want.n50);
  EXPECT_EQ(quality["asmqual.L50"], want.l50);
  // Checked first because get<double>() throws on a null or a string. A failure here leaves only
  // this helper, and the calling test goes on.
  ASSERT_TRUE(quality["asmqual.GC (%)"].is_number());
  // Rounding to two decimals moves a figure by at most 0.005.
  EXPECT_NEAR(quality["asmqual.GC (%)"].get<double>(), want.gc, 0.005);
  bool imported = false;
  for (const auto& s : doc["stages"]) {
    // The whole array is compared, so an extra file id fails as much as a missing one.
    if (s["id"] == "asmqual") imported = s["file_ids"] == json::array({"asmqual-source"});
  }
  EXPECT_TRUE(imported) << doc["stages"].dump();
}

TEST(AsmqualStage, ReadyChainImportsTheRealReport) {
  if (!fs::exists(kAsmqual) || !fs::exists(kDemoGenome)) GTEST_SKIP() << "asmqual or the demo reference not available";
  ChainFixture f("fasta", 1);
  fs::copy_file(kDemoGenome, f.inputs[0], fs::copy_options::overwrite_existing);
  // Swapped in before save_request, so the saved request names the real program too.
  f.request.ready_pipeline->tools["asmqual"] = ready_testing::tool_for(kAsmqual);
  f.save_request();
  ScopedEnv log("READY_FAKE_LOG", f.log.string());
  ScopedEnv report("READY_FAKE_REPORT", ready_testing::fixture("taxsorter_pure.report").string());
  ScopedEnv output("READY_FAKE_OUTPUT", ready_testing::fixture("taxsorter_contigs.out").string());

  plan_pipeline(f.request, f.run, f.request.samples[0], f.sample_folder, f.inputs);
  const auto stage =
      std::find_if(f.run.stages.begin(), f.run.stages.end(), [](const auto& s) { return s.name == "asmqual"; });
  // Must stop the test here: the next line dereferences the iterator.
  ASSERT_NE(stage, f.run.stages.end());
  EXPECT_EQ(stage->status, "completed") << stage->error.value_or("");
  const fs::path out = f.sample_folder / "02_assembly" / "asmqual";
  for (const char* name : {"report.tsv", "report.txt", "report.html", "report.pdf", "asmqual.log"}) {
    EXPECT_TRUE(fs::is_regular_file(out / name)) << name;
  }
  // The stages start as completed but not imported, with no file ids, so the id expect_quality
  // looks for can only come from build_results_document.
  json stages = json::array();
  for (const char* id : {"taxsorter", "asmqual", "mlst", "annotwell"}) {
    stages.push_back({{"id", id},
                      {"execution_status", "completed"},
                      {"result_status", "not_imported"},
                      {"file_ids", json::array()}});
  }
  json doc{{"files", json::array()},   {"detections", json::array()}, {"stages", stages},
           {"quality", json::array()}, {"warnings", json::array()},   {"summary", json::object()}};
  build_results_document(f.request, f.sample_folder, "S1", doc);
  expect_quality(doc, count_sample());
}

// The chain's databases as the engine's checks want them (inventoried files in place) and no
// resistance detector: the run goes through the ready chain alone.
void ready_databases(ChainFixture& f) {
  // Changes the request in place, so it has to run before the request is written out.
  // ready_pipeline must hold a value.
  auto& p = *f.request.ready_pipeline;
  // Tools and databases do not share all their keys: the tool is "cardmatch", its database "card".
  for (const char* key : {"refhits", "contigscreen", "cardmatch", "mutscan"}) p.tools.erase(key);
  for (const char* key : {"refhits", "contigscreen", "card", "mutscan"}) p.databases.erase(key);
  const std::map<std::string, std::vector<std::string>> files = {
      {"taxsorter", {"hash.tsd", "opts.tsd", "taxo.tsd"}},
      {"annotwell", {"kingdom/Bacteria/IS", "kingdom/Bacteria/AMR", "kingdom/Bacteria/sprot", "hmm/HAMAP.hmm"}},
      {"rrnaseek", {"bac.hmm"}},
      {"mlst", {"lsearch/mlst.fa.nhr", "lsearch/mlst.fa.nin", "lsearch/mlst.fa.nsq", "pubmlst/ecoli/ecoli.txt"}}};
  for (const auto& [key, names] : files) {
    const fs::path folder = f.dir.path / "ready_db" / key;
    Database db{folder, "1.0", {}};
    for (const auto& name : names) {
      // Each file holds its own relative name as content. The digest is taken from the file once
      // written, so the inventory matches what is on disk.
      ready_testing::spit(folder / name, name);
      db.files.push_back(DatabaseFile{name, base::sha256_file(folder / name)});
    }
    p.databases[key] = db;
  }
}

// The same sample through "orvan-engine run" started as a program on the ready-chain request.
TEST(AsmqualStage, EngineRunReachesAsmqualAndImportsItsReport) {
  if (!fs::exists(kAsmqual) || !fs::exists(kDemoGenome) || !fs::exists(kEngine))
    GTEST_SKIP() << "asmqual, orvan-engine or the demo reference not available";
  ChainFixture f("fasta", 1);
  fs::copy_file(kDemoGenome, f.inputs[0], fs::copy_options::overwrite_existing);
  f.request.ready_pipeline->tools["asmqual"] = ready_testing::tool_for(kAsmqual);
  ready_databases(f);
  f.request.output_parent = f.dir.path / "runs";
  fs::create_directories(f.request.output_parent);
  // Written last, once the tool, the databases and the output folder are set, since the engine
  // started below learns of them only through this document.
  write_request_document(f.dir.path / "request.json", f.request);
  ScopedEnv log("READY_FAKE_LOG", f.log.string());
  ScopedEnv report("READY_FAKE_REPORT", ready_testing::fixture("taxsorter_pure.report").string());
  ScopedEnv output("READY_FAKE_OUTPUT", ready_testing::fixture("taxsorter_contigs.out").string());
  const std::string command = kEngine.string() + " run " + (f.dir.path / "request.json").string() + " > " +
                              (f.dir.path / "answer.json").string() + " 2> " + (f.dir.path / "stderr.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0) << slurp(f.dir.path / "stderr.txt");
  EXPECT_EQ(json::parse(slurp(f.dir.path / "answer.json")).at("status"), "completed")
      << slurp(f.dir.path / "answer.json");
  fs::path run_folder;
  for (const auto& e : fs::directory_iterator(f.request.output_parent)) {
    // rfind with position 0 tests for a prefix. Without a match run_folder stays empty, which the
    // assertion after the loop catches.
    if (e.path().filename().string().rfind("run-", 0) == 0) run_folder = e.path();
  }
  ASSERT_FALSE(run_folder.empty());
  EXPECT_TRUE(fs::is_regular_file(run_folder / "S1" / "02_assembly" / "asmqual" / "report.html"));
  const json results = json::parse(slurp(run_folder / "S1" / "resultats.json"));
  expect_quality(results, count_sample());
}

}  // namespace
}  // namespace orvan::engine
