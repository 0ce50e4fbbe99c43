// Names swapped under the engine between two of its steps, at an exact call (the preloaded
// tests/preload/rename_at_call): an input renamed over between the count of its reads and its
// fingerprint is refused, never analysed, and one renamed over after the validation is refused
// by the copy's check before any stage; an output folder's link renamed into the installation
// while the run validates never gets the run folder, which is made in the folder checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <orvan/base/json.hpp>

#include "engine_process.hpp"
#include "inputs/fingerprint.hpp"
#include "platform/folders.hpp"

namespace orvan::engine::swapped_names_test {
namespace {

namespace fs = std::filesystem;
using testing::EngineResult;
using testing::TempDir;

const std::string kRenameAtCall = testing::helper("rename_at_call.so");

// The engine's environment that renames `from` over `to` just before the `at`-th call that opens
// or makes a path holding `when`. A sanitized engine is told to take the preloaded library first.
std::vector<std::pair<std::string, std::string>> rename_at(const std::string& when, int at, const fs::path& from,
                                                           const fs::path& to) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {{"LD_PRELOAD", kRenameAtCall},
          {"ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"},
          {"ORVAN_RENAME_WHEN", when},
          {"ORVAN_RENAME_AT", std::to_string(at)},
          {"ORVAN_RENAME_FROM", from.string()},
          {"ORVAN_RENAME_TO", to.string()}};
}

// Reads named `name` for mate `mate`: "@<name><i>/<mate>".
void write_reads(const fs::path& path, const std::string& name, int mate, int count = 3) {
  std::ofstream out(path);
  for (int i = 1; i <= count; ++i) out << "@" << name << i << "/" << mate << "\nACGTACGTAC\n+\nIIIIIIIIII\n";
}

std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) found.push_back(e.path());
  return found;
}

// The request file of a quality-control run of one read pair into `output`, its trimmer `trimmer`.
fs::path pair_request(const fs::path& dir, const fs::path& output, const fs::path& r1, const fs::path& r2,
                      const fs::path& trimmer) {
  Request r = testing::small_request(output, 1);
  Sample s;
  s.sample_id = "S1";
  s.input_kind = "fastq_paired";
  s.files = {r1, r2};
  r.samples = {s};
  r.tools.readscrub = testing::tool_for(trimmer);
  const fs::path path = dir / "request.json";
  testing::spit(path, r.to_json(json::Layout::pretty));
  return path;
}

}  // namespace

// R1 is opened three times by name: the count of its reads, its fingerprint, the run's copy. A
// file whose reads do not pair with R2's, renamed over R1 just before the fingerprint, is refused
// by the validation (validate and run alike) with no run folder made; renamed over it just before
// the copy, it is refused by the copy's check and no stage starts. Nothing renamed: the run
// completes on the file validated.
TEST(SwappedNames, AnInputRenamedOverDuringTheRunIsNeverAnalysed) {
  struct Case {
    const char* what;
    int at;  // the open of R1 before which the replacement is renamed over it; 0: never
    const char* said;
  };
  for (const Case& c : std::vector<Case>{{"before its fingerprint", 2, kInputChangedDuringValidation},
                                         {"before the run's copy", 3, "Entrée modifiée après validation"},
                                         {"never", 0, nullptr}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path out = dir.path / "out", r1 = dir.path / "R1.fastq", r2 = dir.path / "R2.fastq";
    const fs::path other = dir.path / "other.fastq";
    fs::create_directories(out);
    write_reads(r1, "r", 1);
    write_reads(r2, "r", 2);
    write_reads(other, "x", 1);
    const std::string validated_sha = sha256_file(r1);
    const fs::path request = pair_request(dir.path, out, r1, r2, testing::helper("fake_readscrub"));
    const auto swap = rename_at(r1.string(), c.at, other, r1);

    if (c.at == 2) {
      const EngineResult checked = testing::run_engine(dir.path, {"validate", request.string()}, swap);
      EXPECT_NE(checked.code, 0) << checked.out;
      EXPECT_NE(checked.err.find(r1.string() + " : " + kInputChangedDuringValidation), std::string::npos)
          << checked.err;
      EXPECT_FALSE(fs::exists(other)) << "the replacement was renamed over R1";
      // The same again for the run.
      write_reads(r1, "r", 1);
      write_reads(other, "x", 1);
    }
    const EngineResult run = testing::run_engine(dir.path, {"run", request.string()}, swap);
    EXPECT_EQ(fs::exists(other), c.at == 0) << "whether the replacement was renamed over R1";
    if (!c.said) {
      EXPECT_EQ(run.code, 0) << run.err;
      if (run.code != 0) continue;
      const auto record = nlohmann::json::parse(run.out);
      EXPECT_EQ(record["inputs"][0][0]["sha256"], validated_sha);
      EXPECT_EQ(record["stages"][0]["status"], "completed");
      continue;
    }
    EXPECT_NE(run.code, 0) << run.out;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    if (c.at == 2) {
      // Refused by the validation: nothing made.
      EXPECT_TRUE(entries(out).empty());
      continue;
    }
    // Refused at the copy: the record says so, no stage ran and no copy of the replacement is left.
    const auto record = nlohmann::json::parse(run.out);
    EXPECT_EQ(record["status"], "failed");
    EXPECT_EQ(record["inputs"][0][0]["sha256"], validated_sha);
    EXPECT_TRUE(record["stages"].empty()) << record["stages"].dump();
    const fs::path folder = record["directory"].get<std::string>();
    EXPECT_FALSE(fs::exists(folder / "S1" / "inputs" / "input-0.fastq"));
    EXPECT_FALSE(fs::exists(folder / "S1" / "01_qc"));
  }
}

// R1 rewritten in place between the count of its reads and its fingerprint, with other reads of
// the same size and its times put back (`cp -p`, `rsync --inplace`): its inode, size and
// modification time are those counted, its change time is not. Validate and run alike refuse it
// naming it, and no run folder is made.
TEST(SwappedNames, AnInputRewrittenInPlaceWithItsTimePutBackIsRefused) {
  TempDir dir;
  const fs::path out = dir.path / "out", r1 = dir.path / "R1.fastq", r2 = dir.path / "R2.fastq";
  const fs::path other = dir.path / "other.fastq";
  fs::create_directories(out);
  write_reads(r2, "r", 2);
  write_reads(other, "x", 1);
  const fs::path request = pair_request(dir.path, out, r1, r2, testing::helper("fake_readscrub"));
  auto rewrite = rename_at(r1.string(), 2, other, r1);
  rewrite.emplace_back("ORVAN_RENAME_IN_PLACE", "1");
  for (const char* command : {"validate", "run"}) {
    SCOPED_TRACE(command);
    write_reads(r1, "r", 1);
    ASSERT_EQ(fs::file_size(r1), fs::file_size(other));
    const EngineResult result = testing::run_engine(dir.path, {command, request.string()}, rewrite);
    EXPECT_NE(result.code, 0) << result.out;
    EXPECT_NE(result.err.find(r1.string() + " : " + kInputChangedDuringValidation), std::string::npos) << result.err;
    EXPECT_EQ(testing::slurp(r1), testing::slurp(other)) << "R1 was rewritten";
    EXPECT_TRUE(entries(out).empty());
  }
}

// The output folder's name exchanged for a link to another folder (which holds a folder of the
// run's name) once the run folder is made: just before its lock is made, and just before its
// request is written. The run's lock, request and records are made in the run folder itself,
// whatever its path leads to; its samples' files, which go by that path, are refused before the
// first of them: the run fails saying so, and nothing is written where the link leads.
TEST(SwappedNames, TheOutputFolderReplacedByALinkOnceTheRunFolderIsMadeGetsNoFileOfTheRun) {
  for (const std::string& when : {std::string("run.lock"), std::string("request.json.tmp")}) {
    SCOPED_TRACE(when);
    TempDir dir;
    const fs::path out = dir.path / "out", elsewhere = dir.path / "elsewhere", swap = dir.path / "swap";
    fs::create_directories(out);
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, swap);
    const fs::path r1 = dir.path / "R1.fastq", r2 = dir.path / "R2.fastq";
    write_reads(r1, "r", 1);
    write_reads(r2, "r", 2);
    const fs::path request = pair_request(dir.path, out, r1, r2, testing::helper("fake_readscrub"));
    auto exchange = rename_at(when, 1, swap, out);
    exchange.emplace_back("ORVAN_RENAME_EXCHANGE", "1");

    const EngineResult run = testing::run_engine(dir.path, {"run", request.string()}, exchange);
    ASSERT_TRUE(fs::is_symlink(out)) << "the names were exchanged";
    const std::vector<fs::path> there = entries(elsewhere);
    ASSERT_EQ(there.size(), 1u) << "the run's folder made where the link leads";
    EXPECT_TRUE(entries(there[0]).empty()) << entries(there[0]).front();
    EXPECT_NE(run.code, 0) << run.out;
    const auto record = nlohmann::json::parse(run.out);
    EXPECT_EQ(record["status"], "failed");
    const fs::path folder = record["directory"].get<std::string>();
    EXPECT_EQ(record["error"], folder.string() + ": " + platform::kReplacedFolder);
    const fs::path made = swap / folder.filename();
    EXPECT_TRUE(fs::is_regular_file(made / "request.json"));
    EXPECT_TRUE(fs::is_regular_file(made / "manifest.0000002.json"));
    EXPECT_FALSE(fs::exists(made / "S1"));
  }
}

// The output folder named through a link, renamed to lead into the installation's databases while
// the run validates (as its inputs are read, and just before the write probe): the run folder is
// made in the folder the validation checked, nothing in the databases. Named there from the start,
// the same folder is refused.
TEST(SwappedNames, AnOutputLinkRenamedIntoTheInstallationIsNeverWrittenInto) {
  for (const std::string& when : {std::string("R1.fastq"), std::string("/.orvan-probe-")}) {
    SCOPED_TRACE(when);
    TempDir dir;
    const fs::path bundle = dir.path / "bundle", databases = bundle / "databases", results = dir.path / "results";
    fs::create_directories(bundle / "bin");
    fs::create_directories(databases);
    fs::create_directories(results);
    testing::spit(bundle / "native-bundle.json", "{}");
    const fs::path trimmer = bundle / "bin" / "readscrub";
    fs::copy_file(testing::helper("fake_readscrub"), trimmer);
    const fs::path out = dir.path / "out", into_bundle = dir.path / "into-bundle";
    fs::create_directory_symlink(results, out);
    fs::create_directory_symlink(databases, into_bundle);
    const fs::path r1 = dir.path / "R1.fastq", r2 = dir.path / "R2.fastq";
    write_reads(r1, "r", 1);
    write_reads(r2, "r", 2);
    const fs::path request = pair_request(dir.path, out, r1, r2, trimmer);

    const EngineResult run =
        testing::run_engine(dir.path, {"run", request.string()}, rename_at(when, 1, into_bundle, out));
    EXPECT_EQ(fs::read_symlink(out), databases) << "the link was renamed";
    EXPECT_TRUE(entries(databases).empty()) << entries(databases).front();
    EXPECT_EQ(run.code, 0) << run.err;
    if (run.code != 0) continue;
    const auto record = nlohmann::json::parse(run.out);
    EXPECT_EQ(fs::path(record["directory"].get<std::string>()).parent_path(), fs::canonical(results));
    EXPECT_EQ(record["status"], "completed");

    // The link as it is now: refused, and still nothing in the databases.
    const EngineResult refused = testing::run_engine(dir.path, {"run", request.string()});
    EXPECT_NE(refused.code, 0);
    EXPECT_NE(refused.err.find("Dossier de résultats dans l'installation ORVAN"), std::string::npos) << refused.err;
    EXPECT_TRUE(entries(databases).empty());
  }
}

}  // namespace orvan::engine::swapped_names_test
