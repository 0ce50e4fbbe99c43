// The resistance-detection profile on an assembled sample: orvan-engine started as a program
// on the demo reference (two of its plasmids carrying two resistance genes of the small marker
// database kept with markerhunt's tests), with the real markerhunt, must complete and carry the
// marker finder's detections into the sample's results document.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <orvan/base/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "../support/test_support.hpp"
#include "orvan/base/digest.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/nucleotide.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path kEngine = ORVAN_BINARY_DIR "/bin/orvan-engine";
const fs::path kMarkerhunt = ORVAN_BINARY_DIR "/bin/markerhunt";
const fs::path kReference = "/usr/share/unicycler-data/sample_data/reference.fasta";

using orvan::engine::testing::slurp;
using orvan::engine::testing::TempDir;

std::vector<std::pair<std::string, std::string>> fasta_records(const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> records;
  auto reader = orvan::base::FastxReader::open(path);
  orvan::base::SeqRecord r;
  while (reader.next(r)) records.emplace_back(r.name, r.seq);
  return records;
}

std::string reverse_complement(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

// The marker database indexed by markerhunt's own update, fetched from the folder kept with its
// tests, and its inventory as the request declares it.
nlohmann::json marker_database(const fs::path& parent) {
  const fs::path source = fs::path(ORVAN_SOURCE_DIR) / "tools" / "markerhunt" / "tests" / "data" / "db";
  const std::string command = "MARKERHUNT_RELEASE_BASE=file://" + source.string() + "/ " + kMarkerhunt.string() +
                              " --update --database " + parent.string() + " > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return nullptr;
  const fs::path folder = parent / "latest";
  nlohmann::json files = nlohmann::json::array();
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  for (const auto& name : names) {
    files.push_back({{"relative_path", name}, {"sha256", orvan::base::sha256_file(folder / name)}});
  }
  return {{"directory", folder.string()}, {"version", "2026-01-01.1"}, {"files", files}};
}

// Runs the engine on an "arg_detection" request for the one sample "demo" with the given tools, the
// answer and the error stream kept in <dir>; returns the run folder (empty when the run did not start).
// The tools of the profile's read road, at the given programs.
nlohmann::json read_tools(const fs::path& readscrub, const fs::path& driver, const fs::path& core) {
  auto tool = [](const fs::path& p) {
    return nlohmann::json{{"path", p.string()}, {"version", "dev"}, {"sha256", orvan::base::sha256_file(p)}};
  };
  return nlohmann::json{{"readscrub", tool(readscrub)},
                        {"graphasm", tool(driver)},
                        {"graphasm_bin", tool(core)},
                        {"markerhunt", tool(kMarkerhunt)},
                        {"lsearch_directory", nullptr}};
}

fs::path run_arg_detection(const fs::path& dir, const nlohmann::json& sample, const nlohmann::json& tools,
                           const nlohmann::json& database) {
  fs::create_directories(dir / "runs");
  const nlohmann::json request = {
      {"request_version", "1.0.0"},
      {"batch_name", "e2e"},
      {"profile", "arg_detection"},
      {"context", "isolate"},
      {"expected_species", nullptr},
      {"threads", 2},
      {"memory_gib", 4},
      {"allow_taxsorter_skip", false},
      {"readscrub_min_length", nullptr},
      {"allow_mixed_sample", false},
      {"output_parent", (dir / "runs").string()},
      {"samples", nlohmann::json::array({sample})},
      {"tools", tools},
      {"amr_database", database},
      {"ready_pipeline", nullptr},
  };
  std::ofstream(dir / "request.json") << request.dump(2);
  const std::string command = kEngine.string() + " run " + (dir / "request.json").string() + " > " +
                              (dir / "answer.json").string() + " 2> " + (dir / "stderr.txt").string();
  if (std::system(command.c_str()) != 0) return {};
  fs::path run_folder;
  for (const auto& entry : fs::directory_iterator(dir / "runs"))
    if (entry.path().filename().string().rfind("run-", 0) == 0) run_folder = entry.path();
  return run_folder;
}

}  // namespace

TEST(ArgDetectionRun, AssembledSampleGetsTheMarkerDetections) {
  if (!fs::exists(kReference) || !fs::exists(kMarkerhunt) || !fs::exists(kEngine))
    GTEST_SKIP() << "demo reference, markerhunt or orvan-engine not available";
  TempDir dir;
  const nlohmann::json database = marker_database(dir.path / "markerdb");
  ASSERT_FALSE(database.is_null()) << "markerhunt could not index its small database";

  const auto plasmids = fasta_records(kReference);
  const auto genes =
      fasta_records(fs::path(ORVAN_SOURCE_DIR) / "tools" / "markerhunt" / "tests" / "data" / "db" / "AMR_CDS.fa");
  const std::string& b = plasmids.at(1).second;
  const std::string& e = plasmids.at(2).second;
  std::ofstream(dir.path / "sample.fasta")
      << ">plasmidB\n"
      << b.substr(0, 2000) + genes.at(0).second + b.substr(2000) << "\n>plasmidE\n"
      << e.substr(0, 3000) + reverse_complement(genes.at(7).second) + e.substr(3000) << "\n";
  const fs::path run_folder = run_arg_detection(
      dir.path,
      nlohmann::json{{"sample_id", "demo"}, {"input_kind", "fasta"}, {"files", {(dir.path / "sample.fasta").string()}}},
      nlohmann::json{
          {"readscrub", nullptr},
          {"graphasm", nullptr},
          {"graphasm_bin", nullptr},
          {"markerhunt",
           {{"path", kMarkerhunt.string()}, {"version", "0.1.0"}, {"sha256", orvan::base::sha256_file(kMarkerhunt)}}},
          {"lsearch_directory", nullptr}},
      database);
  ASSERT_FALSE(run_folder.empty()) << slurp(dir.path / "stderr.txt");
  EXPECT_EQ(nlohmann::json::parse(slurp(dir.path / "answer.json")).at("status"), "completed");
  const auto results = nlohmann::json::parse(slurp(run_folder / "demo" / "resultats.json"));
  std::map<std::string, nlohmann::json> found;
  for (const auto& d : results.at("detections")) found[d.at("name").get<std::string>()] = d;
  ASSERT_EQ(found.size(), 2u) << results.at("detections").dump(2);
  ASSERT_TRUE(found.count("blaTEM-1B"));
  EXPECT_EQ(found["blaTEM-1B"].at("location").at("contig"), "plasmidB");
  EXPECT_EQ(found["blaTEM-1B"].at("location").at("start"), 2001);
  EXPECT_EQ(found["blaTEM-1B"].at("evidence").at("method"), "ALLELEX");
  ASSERT_TRUE(found.count("tet(A)"));
  EXPECT_EQ(found["tet(A)"].at("location").at("strand"), "-");
  EXPECT_EQ(found["tet(A)"].at("category"), "AMR");
}

// The same profile on the demo read pair: trimming, assembly (graphasm-driver starting
// graphasm-bin) and the marker finder on the contigs must complete, with the assembly's
// contigs where the marker stage reads them.
TEST(ArgDetectionRun, ReadPairIsTrimmedAssembledAndSearched) {
  const fs::path reads1 = "/usr/share/unicycler-data/sample_data/short_reads_1.fastq.gz";
  const fs::path reads2 = "/usr/share/unicycler-data/sample_data/short_reads_2.fastq.gz";
  const fs::path readscrub = ORVAN_BINARY_DIR "/bin/readscrub";
  const fs::path driver = ORVAN_BINARY_DIR "/bin/graphasm-driver";
  const fs::path core = ORVAN_BINARY_DIR "/bin/graphasm-bin";
  for (const fs::path& p : {reads1, reads2, readscrub, driver, core, kMarkerhunt, kEngine})
    if (!fs::exists(p)) GTEST_SKIP() << p << " not available";
#if defined(__SANITIZE_ADDRESS__)
  // A whole assembly under the sanitizers takes minutes; the assembler's own tests cover it there.
  GTEST_SKIP() << "whole assembly left to the release pass";
#endif
  TempDir dir;
  const nlohmann::json database = marker_database(dir.path / "markerdb");
  ASSERT_FALSE(database.is_null()) << "markerhunt could not index its small database";
  const fs::path run_folder = run_arg_detection(
      dir.path,
      nlohmann::json{
          {"sample_id", "demo"}, {"input_kind", "fastq_paired"}, {"files", {reads1.string(), reads2.string()}}},
      read_tools(readscrub, driver, core),
      database);
  ASSERT_FALSE(run_folder.empty()) << slurp(dir.path / "stderr.txt");
  EXPECT_EQ(nlohmann::json::parse(slurp(dir.path / "answer.json")).at("status"), "completed")
      << slurp(dir.path / "answer.json");
  const fs::path assembly = run_folder / "demo" / "02_assembly" / "graphasm";
  const auto contigs = fasta_records(assembly / "contigs.fasta");
  ASSERT_FALSE(contigs.empty());
  std::size_t total = 0;
  for (const auto& c : contigs) total += c.second.size();
  // The demo's three plasmids hold about 230 kb.
  EXPECT_GT(total, 150000u);
  EXPECT_TRUE(fs::exists(assembly / "graphasm.log"));
  EXPECT_TRUE(fs::exists(assembly / "params.txt"));
  // The engine hands the core over opened, its bytes checked; the log and the description files
  // name its file, so that run_graphasm.sh can be run again.
  const std::string named = " " + fs::canonical(core).string() + " ";
  const std::string log = slurp(assembly / "graphasm.log");
  EXPECT_NE(log.find("\n== Running: env GASM_PATH_DEBUG_DIR="), std::string::npos) << log;
  for (const char* file : {"graphasm.log", "run_graphasm.sh"}) {
    const std::string text = slurp(assembly / file);
    EXPECT_NE(text.find(named), std::string::npos) << file << ": " << text;
    EXPECT_EQ(text.find("/proc/self/fd/"), std::string::npos) << file << ": " << text;
  }
  const std::string yaml = slurp(assembly / "run_graphasm.yaml");
  EXPECT_NE(yaml.find("\n  - " + fs::canonical(core).string() + "\n"), std::string::npos) << yaml;
  EXPECT_EQ(yaml.find("/proc/self/fd/"), std::string::npos) << yaml;
  const auto results = nlohmann::json::parse(slurp(run_folder / "demo" / "resultats.json"));
  std::set<std::string> completed;
  for (const auto& s : results.at("stages"))
    if (s.dump().find("completed") != std::string::npos) completed.insert(s.dump());
  for (const char* stage : {"readscrub", "graphasm", "markerhunt"}) {
    bool found = false;
    for (const auto& s : completed) found = found || s.find(stage) != std::string::npos;
    EXPECT_TRUE(found) << stage << " not completed: " << results.at("stages").dump(2);
  }
}

// An assembly that fails says why in the run record: the assembler driver writes its
// "== Error ==" on standard output, and the record's error carries that line (and the core's own
// error line before it) after the stage's code, for a core that fails (a full disk) and for one
// that is killed. Fifty reads of 100 bases, trimmed by the real trimmer: the core starts at once.
TEST(ArgDetectionRun, FailedAssemblyCarriesTheDriversReason) {
  const fs::path readscrub = ORVAN_BINARY_DIR "/bin/readscrub";
  const fs::path driver = ORVAN_BINARY_DIR "/bin/graphasm-driver";
  for (const fs::path& p : {readscrub, driver, kMarkerhunt, kEngine})
    if (!fs::exists(p)) GTEST_SKIP() << p << " not available";
  struct Case {
    const char* what;
    const char* core;  // the stand-in core, a shell script
    int code;
    std::string reason;  // the lines after the stage's code
  };
  const std::vector<Case> cases = {
      {"core fails", "echo 'ERROR: No space left on device'; exit 1", 1,
       "ERROR: No space left on device\n== Error ==  system call for: "},
      {"core killed", "kill -9 $$", 247, "== Error ==  system call for: "},
  };
  TempDir shared;
  const nlohmann::json database = marker_database(shared.path / "markerdb");
  ASSERT_FALSE(database.is_null()) << "markerhunt could not index its small database";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::ofstream reads(dir.path / "reads.fastq");
    std::uint64_t state = 1;
    for (int r = 0; r < 50; ++r) {
      std::string bases;
      for (int i = 0; i < 100; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        bases += "ACGT"[state >> 62];
      }
      reads << "@r" << r << "\n" << bases << "\n+\n" << std::string(100, 'I') << "\n";
    }
    reads.close();
    const fs::path core = dir.path / "core.sh";
    std::ofstream(core) << "#!/bin/sh\n" << c.core << "\n";
    fs::permissions(core, fs::perms::owner_all);
    run_arg_detection(dir.path,
                      nlohmann::json{{"sample_id", "demo"},
                                     {"input_kind", "fastq_single"},
                                     {"files", {(dir.path / "reads.fastq").string()}}},
                      read_tools(readscrub, driver, core),
                      database);
    ASSERT_FALSE(slurp(dir.path / "answer.json").empty()) << slurp(dir.path / "stderr.txt");
    const auto answer = nlohmann::json::parse(slurp(dir.path / "answer.json"));
    ASSERT_EQ(answer.at("status"), "failed") << answer.dump(2);
    const nlohmann::json& stage = answer.at("stages").back();
    ASSERT_EQ(stage.at("name"), "graphasm") << answer.dump(2);
    EXPECT_EQ(stage.at("return_code"), c.code);
    EXPECT_EQ(slurp(stage.at("stderr").get<std::string>()), "");
    const std::string head = "graphasm : code de retour " + std::to_string(c.code) + " ; erreurs dans " +
                             stage.at("stdout").get<std::string>() + " :\n";
    const std::string error = answer.at("error");
    EXPECT_EQ(error.substr(0, head.size() + c.reason.size()), head + c.reason) << error;
    EXPECT_NE(error.find("finished abnormally, OS return value: " + std::string(c.code == 1 ? "1" : "-9")),
              std::string::npos)
        << error;
    EXPECT_EQ(stage.at("error"), error);
  }
}
