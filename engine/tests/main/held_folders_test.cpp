// The engine's own documents and logs are made through the descriptors of the folders they belong
// to (the run folder, each sample folder from its making, its logs folder): a folder exchanged for
// a link to an outside folder, or for an empty folder, at an exact call of the engine (the
// preloaded tests/preload/rename_at_call) gets none of them where the link leads, and the run
// fails saying "dossier déplacé ou remplacé pendant l'analyse" with the folder's path.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <orvan/base/json.hpp>
#include <thread>

#include "engine_process.hpp"
#include "inputs/fingerprint.hpp"
#include "platform/folders.hpp"
#include "ready_request.hpp"

namespace orvan::engine::held_folders_test {
namespace {

namespace fs = std::filesystem;
using testing::EngineResult;
using testing::TempDir;

const std::string kRenameAtCall = testing::helper("rename_at_call.so");

// The engine's environment that exchanges `from` and the folder of the first call that opens or
// makes a path holding `when`, just before that call.
std::vector<std::pair<std::string, std::string>> exchange_at(const std::string& when, const fs::path& from) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {{"LD_PRELOAD", kRenameAtCall},
          {"ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"},
          {"ORVAN_RENAME_WHEN", when},
          {"ORVAN_RENAME_AT", "1"},
          {"ORVAN_RENAME_FROM", from.string()},
          {"ORVAN_RENAME_TO", "@folder"},
          {"ORVAN_RENAME_EXCHANGE", "1"}};
}

// Every regular file below `folder`.
std::vector<fs::path> files_below(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) found.push_back(it->path());
  }
  return found;
}

// An "arg_detection" request on one FASTA sample "A1" with the stand-in marker finder.
fs::path fasta_request(const fs::path& dir) {
  testing::spit(dir / "contigs.fasta", ">c1\nACGTACGTACGT\n");
  fs::create_directories(dir / "out");
  testing::spit(dir / "db" / "version.txt", "2024-01.1\n");
  testing::spit(dir / "db" / "AMR.LIB", "profiles");
  Request r = testing::small_request(dir / "out", 1);
  r.profile = "arg_detection";
  Sample s;
  s.sample_id = "A1";
  s.input_kind = "fasta";
  s.files = {dir / "contigs.fasta"};
  r.samples = {s};
  r.tools.markerhunt = testing::tool_for(testing::helper("fake_markerhunt"));
  Database db;
  db.directory = dir / "db";
  db.version = "2024-01.1";
  for (const char* name : {"version.txt", "AMR.LIB"}) db.files.push_back({name, sha256_file(dir / "db" / name)});
  r.amr_database = db;
  testing::spit(dir / "request.json", r.to_json(json::Layout::pretty));
  return dir / "request.json";
}

// The run folder the engine made below `out` (the one entry there, a link after an exchange).
fs::path the_run_folder(const fs::path& out) {
  std::vector<fs::path> runs;
  for (const auto& entry : fs::directory_iterator(out)) runs.push_back(entry.path());
  return runs.size() == 1 ? runs[0] : fs::path();
}

// The sample folder exchanged, just before the engine opens one of its documents' temporaries,
// for a link to an outside folder or for an empty folder: the document is made in the sample's
// own folder, wherever it went, and nothing where the sample's path leads now; the run fails
// naming the folder. Nothing exchanged: the run completes with its documents in place.
TEST(HeldFolders, ASampleFolderSwappedBeforeItsDocumentsGetsNoneOutside) {
  struct Case {
    const char* what;
    const char* when;  // empty: nothing exchanged
    bool link;         // exchanged for a link to an outside folder, else for an empty folder
  };
  for (const Case& c : std::vector<Case>{{"a link before the results document", "resultats.json.tmp", true},
                                         {"a link before the phenotype document", "phenotype.research.json.tmp", true},
                                         {"an empty folder before the results document", "resultats.json.tmp", false},
                                         {"nothing", "", false}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path request = fasta_request(dir.path);
    const fs::path outside = dir.path / "outside", swap = dir.path / "swap";
    fs::create_directories(outside);
    if (c.link) {
      fs::create_directory_symlink(outside, swap);
    } else {
      fs::create_directories(swap);
    }
    // Exchanged with the folder the engine opens the temporary in: the sample's.
    const EngineResult run = testing::run_engine(
        dir.path, {"run", request.string()}, *c.when ? exchange_at(c.when, swap) : decltype(exchange_at("", swap)){});
    const fs::path run_folder = the_run_folder(dir.path / "out");
    ASSERT_FALSE(run_folder.empty());
    const fs::path sample = run_folder / "A1";
    if (!*c.when) {
      EXPECT_EQ(run.code, 0) << run.err;
      EXPECT_TRUE(fs::is_regular_file(sample / "resultats.json"));
      EXPECT_TRUE(fs::is_regular_file(sample / "phenotype.research.json"));
      continue;
    }
    EXPECT_EQ(run.code, 1) << run.err;
    ASSERT_FALSE(run.out.empty()) << run.err;
    const auto record = nlohmann::json::parse(run.out);
    EXPECT_EQ(record["status"], "failed");
    EXPECT_NE(record["error"].get<std::string>().find(sample.string() + ": " + platform::kReplacedFolder),
              std::string::npos)
        << record["error"];
    ASSERT_EQ(fs::is_symlink(sample), c.link) << "the names were exchanged";
    EXPECT_TRUE(files_below(outside).empty()) << files_below(outside).front();
    EXPECT_FALSE(fs::exists(sample / "resultats.json"));
    // The documents made before the exchange are in the sample's own folder, now at `swap`.
    EXPECT_TRUE(fs::is_regular_file(swap / "input_contigs.fasta"));
  }
}

// The sample folder exchanged for a link to an outside folder (every folder of it there too) just
// before the engine copies the sample's input into its "inputs" folder, and just before it copies
// the contigs to their working name: no copy is made outside, and the run fails naming the folder.
TEST(HeldFolders, ASampleFolderSwappedBeforeItsInputCopiesGetsNoneOutside) {
  struct Case {
    const char* when;
    const char* up;  // folders above the call's
  };
  for (const Case& c : std::vector<Case>{{"input-0.fasta.partial", "1"}, {".input_contigs.fasta.", "0"}}) {
    SCOPED_TRACE(c.when);
    TempDir dir;
    const fs::path request = fasta_request(dir.path);
    const fs::path outside = dir.path / "outside", swap = dir.path / "swap";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, swap);
    auto env = exchange_at(c.when, swap);
    env.emplace_back("ORVAN_RENAME_UP", c.up);
    env.emplace_back("ORVAN_RENAME_DEEP", "1");
    const EngineResult run = testing::run_engine(dir.path, {"run", request.string()}, env);
    const fs::path run_folder = the_run_folder(dir.path / "out");
    ASSERT_FALSE(run_folder.empty());
    ASSERT_TRUE(fs::is_symlink(run_folder / "A1")) << "the names were exchanged";
    EXPECT_EQ(run.code, 1) << run.err;
    ASSERT_FALSE(run.out.empty()) << run.err;
    const auto record = nlohmann::json::parse(run.out);
    EXPECT_EQ(record["status"], "failed");
    EXPECT_NE(record["error"].get<std::string>().find((run_folder / "A1").string() + ": " + platform::kReplacedFolder),
              std::string::npos)
        << record["error"];
    EXPECT_TRUE(files_below(outside).empty()) << files_below(outside).front();
  }
}

// The run folder exchanged for a link to an outside folder just before the engine notes its
// stage's process group, and just before it writes its first activity sample: the note, the
// activity, the stage's logs and the records are made in the run's own folder, nothing where the
// link leads; the stage's program never runs there, and the run fails naming the folder.
TEST(HeldFolders, ARunFolderSwappedForALinkGetsNoFileOfTheEngine) {
  for (const char* when : {"process-groups", "activity.tmp"}) {
    SCOPED_TRACE(when);
    TempDir dir;
    const fs::path request = testing::qc_request(dir.path);
    const fs::path outside = dir.path / "outside", swap = dir.path / "swap";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, swap);
    auto env = exchange_at(when, swap);
    // Long enough for an activity sample (one a second).
    env.emplace_back("FAKE_SLEEP_MS", "2500");
    const EngineResult run = testing::run_engine(dir.path, {"run", request.string()}, env);
    const fs::path run_folder = the_run_folder(dir.path / "out");
    ASSERT_FALSE(run_folder.empty());
    ASSERT_TRUE(fs::is_symlink(run_folder)) << "the names were exchanged";
    EXPECT_EQ(run.code, 1) << run.err;
    ASSERT_FALSE(run.out.empty()) << run.err;
    const auto record = nlohmann::json::parse(run.out);
    EXPECT_EQ(record["status"], "failed");
    EXPECT_NE(record["error"].get<std::string>().find(run_folder.string() + ": " + platform::kReplacedFolder),
              std::string::npos)
        << record["error"];
    EXPECT_TRUE(files_below(outside).empty()) << files_below(outside).front();
    // What the engine wrote is in the run's own folder, now at `swap`'s name.
    EXPECT_TRUE(fs::is_regular_file(swap / "process-groups"));
    EXPECT_TRUE(fs::is_regular_file(swap / "S1" / "logs" / "readscrub.stderr.log"));
    if (std::string(when) == "activity.tmp") {
      EXPECT_TRUE(fs::is_regular_file(swap / "activity.json"));
    }
  }
}

// A sample folder moved away while its stage runs, an empty folder put at its name: the stage
// fails saying so with the folder's path (not the program's code alone) and with the program's own
// reason, read from its log in the moved folder; no results document is written in either folder.
TEST(HeldFolders, ASampleFolderMovedDuringItsStageIsSaid) {
  TempDir dir;
  const fs::path request = testing::qc_request(dir.path);
  const fs::path go = dir.path / "go", moved = dir.path / "moved";
  auto child = testing::start_engine(dir.path, {"run", request.string()},
                                     {{"FAKE_WAIT_FOR", go.string()}, {"FAKE_FAIL_SAYING", "plus de lectures"}});
  // The stage's program is running (it waits for `go`).
  const fs::path waiting = go.string() + ".waiting";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(waiting) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(waiting));
  const fs::path run_folder = the_run_folder(dir.path / "out");
  fs::rename(run_folder / "S1", moved);
  fs::create_directory(run_folder / "S1");
  testing::spit(go, "");
  const EngineResult run = testing::finish(child, dir.path);
  EXPECT_EQ(run.code, 1) << run.err;
  ASSERT_FALSE(run.out.empty()) << run.err;
  const auto record = nlohmann::json::parse(run.out);
  EXPECT_EQ(record["status"], "failed");
  const std::string said = (run_folder / "S1").string() + ": " + platform::kReplacedFolder;
  const std::string stage_error = record["stages"].back()["error"].get<std::string>();
  EXPECT_TRUE(stage_error.starts_with(said)) << stage_error;
  EXPECT_NE(stage_error.find("readscrub : code de retour 3"), std::string::npos) << stage_error;
  EXPECT_NE(stage_error.find("plus de lectures"), std::string::npos) << stage_error;
  EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(run_folder / "S1" / "resultats.json"));
  EXPECT_FALSE(fs::exists(moved / "resultats.json"));
  // Its logs are in the sample's own folder.
  EXPECT_TRUE(fs::is_regular_file(moved / "logs" / "readscrub.stderr.log"));
}

// The ready-made chain on a FASTA sample, a folder exchanged for a link to an outside folder just
// before the engine makes one of its files: the sample folder before the classifier's document
// and before a screening stage's table (the program's standard output, in a folder of the
// sample's), the run folder before the genome-quality stage's log. None of them is made outside,
// though every folder of the exchanged one is there; the run fails naming the folder.
TEST(HeldFolders, TheReadyChainsFilesGoNowhereElse) {
  struct Case {
    const char* when;
    const char* up;   // folders above the call's
    bool run_folder;  // the run folder exchanged, else the sample's
  };
  for (const Case& c : std::vector<Case>{{"taxonomie.json.tmp", "0", false},
                                         {"S1_vfdb.tsv", "2", false},
                                         {"asmqual.stdout.log", "2", true}}) {
    SCOPED_TRACE(c.when);
    testing::ReadyRequest ready;
    ready.write();
    const fs::path dir = ready.chain.dir.path;
    const fs::path outside = dir / "outside", swap = dir / "swap";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, swap);
    auto env = ready.environment();
    for (auto& setting : exchange_at(c.when, swap)) env.push_back(setting);
    env.emplace_back("ORVAN_RENAME_UP", c.up);
    env.emplace_back("ORVAN_RENAME_DEEP", "1");
    const EngineResult run = testing::run_engine(dir, {"run", ready.file.string()}, env);
    const fs::path run_folder = the_run_folder(dir / "out");
    ASSERT_FALSE(run_folder.empty());
    const fs::path exchanged = c.run_folder ? run_folder : run_folder / "S1";
    ASSERT_TRUE(fs::is_symlink(exchanged)) << "the names were exchanged";
    EXPECT_EQ(run.code, 1) << run.err;
    ASSERT_FALSE(run.out.empty()) << run.err;
    const auto record = nlohmann::json::parse(run.out);
    EXPECT_EQ(record["status"], "failed");
    EXPECT_NE(record["error"].get<std::string>().find(exchanged.string() + ": " + platform::kReplacedFolder),
              std::string::npos)
        << record["error"];
    EXPECT_TRUE(files_below(outside).empty()) << files_below(outside).front();
  }
}

}  // namespace
}  // namespace orvan::engine::held_folders_test
