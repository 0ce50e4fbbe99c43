#include "runner/run_lifecycle.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "inputs/fingerprint.hpp"
#include "orvan/base/error.hpp"
#include "run_fixture.hpp"
#include "runner/clock.hpp"
#include "runner/record_budget.hpp"
#include "runner/run_history.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine;
using namespace orvan::engine::testing;
using RunRecord = orvan::engine::Run;

TEST(RunLifecycle, IdentifierAndTimes) {
  using namespace std::chrono;
  auto t = sys_days(year(2026) / 1 / 2) + hours(3) + minutes(4) + seconds(5) + nanoseconds(123456700);
  EXPECT_EQ(run_identifier(time_point_cast<system_clock::duration>(t), 4242), "run-20260102T030405123456700-4242");
  auto whole = sys_days(year(2026) / 1 / 2) + hours(3);
  EXPECT_EQ(format_rfc3339(whole), "2026-01-02T03:00:00+00:00");
  EXPECT_EQ(format_rfc3339(whole + milliseconds(120)), "2026-01-02T03:00:00.120+00:00");
  EXPECT_EQ(format_rfc3339(whole + microseconds(5)), "2026-01-02T03:00:00.000005+00:00");
  EXPECT_EQ(format_rfc3339(time_point_cast<system_clock::duration>(whole + nanoseconds(7))),
            "2026-01-02T03:00:00.000000007+00:00");
}

TEST(RunLifecycle, FinalStatus) {
  const std::pair<const char*, const char*> cases[] = {{"CANCELLED : demande d'arrêt", "cancelled"},
                                                       {"CANCELLED", "cancelled"},
                                                       {"CANCEL", "failed"},
                                                       {"cancelled", "failed"}};
  for (const auto& [error, status] : cases) {
    std::string e = error;
    EXPECT_EQ(final_status(&e), status);
  }
  EXPECT_EQ(final_status(nullptr), "completed");
}

TEST(RunLifecycle, ManifestsAreNumberedAndNeverOverwritten) {
  TempDir dir;
  RunRecord run = make_run(dir.path, "run-m");
  save_run_manifest(run);
  EXPECT_TRUE(fs::exists(run.directory / "manifest.0000001.json"));
  EXPECT_EQ(read_run_record(run.directory / "manifest.0000001.json").snapshot, 1u);
  spit(run.directory / "manifest.0000002.json.tmp", "");
  try {
    save_run_manifest(run);
    FAIL();
  } catch (const orvan::base::Error& e) {
    EXPECT_EQ(std::string(e.what()),
              (run.directory / "manifest.0000002.json.tmp").string() + ": File exists (os error 17)");
  }
  EXPECT_EQ(run.snapshot, 2u);  // stays incremented
  spit(run.directory / "manifest.0000003.json", "{}");
  EXPECT_THROW(save_run_manifest(run), orvan::base::Error);
  run.snapshot = 9999999;
  save_run_manifest(run);
  EXPECT_TRUE(fs::exists(run.directory / "manifest.10000000.json"));
}

TEST(RunLifecycle, MissingOutputFolderCreatesNothing) {
  TempDir dir;
  Request request = small_request(dir.path / "absent");
  request.profile = "quality_control";
  try {
    run_analysis(request);
    FAIL();
  } catch (const orvan::base::Error& e) {
    SUCCEED() << e.what();
  }
  EXPECT_FALSE(fs::exists(dir.path / "absent"));
}

// The disk of the run folder fills during a stage: the run still ends "failed" with its final
// record, which says the disk is full and its free space, leaves no temporary behind, and the
// history reads that record, full disk or not.
TEST(RunLifecycle, DiskThatFillsDuringTheRunEndsItFailedWithItsRecord) {
  TempDir dir;
  // Just over the free space a run asks for at its start (256 MiB, three times the input, the
  // trimmer's outputs and the run's records).
  SmallDisk disk(dir.path / "disk", "270m");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a small file system here";
  spit(dir.path / "reads.fastq", "@a\nACGT\n+\nIIII\n");
  Request request = small_request(disk.path);
  request.tools.readscrub = tool_for(helper("fake_readscrub"));
  Sample sample;
  sample.sample_id = "S1";
  sample.input_kind = "fastq_single";
  sample.files = {dir.path / "reads.fastq"};
  request.samples.push_back(sample);

  const fs::path filler = disk.path / "filler";
  ::setenv("FAKE_FILL_DISK", filler.c_str(), 1);
  std::optional<RunRecord> run;
  std::string thrown;
  try {
    run = run_analysis(request);
  } catch (const std::exception& e) {
    thrown = e.what();
  }
  ::unsetenv("FAKE_FILL_DISK");
  ASSERT_TRUE(run) << thrown;
  EXPECT_EQ(run->status, "failed");
  ASSERT_TRUE(run->error);
  // The run's error is the first cause, its stage's (the program stopped by the full disk, or the
  // resource guard that saw the free space fall under its floor), never the record that could
  // not be written after it.
  ASSERT_FALSE(run->stages.empty());
  EXPECT_EQ(run->stages.back().status, "failed");
  EXPECT_EQ(run->error, run->stages.back().error);
  EXPECT_EQ(run->error->find("manifest."), std::string::npos) << *run->error;
  // The program, which says nothing of it, stopped by the full disk: its error says why, with the
  // system's reason and the free space (the guard's own words say that space).
  if (!run->error->starts_with("Garde ressources")) {
    EXPECT_EQ(
        run->error->rfind("readscrub : code de retour 1 ; disque plein (No space left on device (os error 28)) : ", 0),
        0u)
        << *run->error;
    EXPECT_NE(run->error->find(" libres sur le volume de " + run->directory.string() +
                               ", moins que les 64 Mio à garder libres"),
              std::string::npos)
        << *run->error;
  }

  std::vector<std::string> leftovers;
  for (const auto& entry : fs::directory_iterator(run->directory)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".tmp") || name == ".record-reserve") leftovers.push_back(name);
  }
  EXPECT_TRUE(leftovers.empty()) << leftovers.front();

  for (bool full : {true, false}) {
    SCOPED_TRACE(full ? "disk full" : "space freed");
    if (!full) fs::remove(filler);
    auto runs = list_history(disk.path);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].status, "failed") << runs[0].error.value_or("");
    EXPECT_EQ(runs[0].error, run->error);
  }
}

// What validate counts for a run's records, estimated from its plan, against the manifests that a
// whole run really leaves (three read samples of the assembly profile, a FASTA one, every save from
// the first to the last): never below them, nor far above.
TEST(RunLifecycle, RunRecordsEstimateCoversTheManifestsOfARealRun) {
  TempDir dir;
  fs::create_directories(dir.path / "out");
  Request request = small_request(dir.path / "out");
  request.profile = "arg_detection";
  request.tools.readscrub = tool_for(helper("fake_readscrub"));
  request.tools.graphasm = tool_for(helper("fake_graphasm"));
  request.tools.graphasm_bin = tool_for(kStageTool);
  request.tools.markerhunt = tool_for(helper("fake_markerhunt"));
  spit(dir.path / "db" / "version.txt", "7\n");
  request.amr_database =
      Database{dir.path / "db", "7", {{"version.txt", sha256_file(dir.path / "db" / "version.txt")}}};
  for (const char* id : {"first", "second", "third_sample", "contigs"}) {
    Sample sample;
    sample.sample_id = id;
    sample.input_kind = std::string(id) == "contigs" ? "fasta" : "fastq_single";
    sample.files = {dir.path / "in" / (std::string(id) + (sample.input_kind == "fasta" ? ".fa" : ".fastq"))};
    spit(sample.files[0], sample.input_kind == "fasta" ? ">c\nACGT\n" : "@a\nACGT\n+\nIIII\n");
    request.samples.push_back(sample);
  }
  const RunRecord run = run_analysis(request);
  ASSERT_EQ(run.status, "completed") << run.error.value_or("");
  const ManifestsOnDisk saved = manifests_on_disk(run.directory);
  const RecordsNeed need = estimate_run_records(request, run.inputs, saved.fragment_size);
  EXPECT_EQ(need.manifests, saved.saves);
  EXPECT_GE(need.manifest_bytes, saved.bytes);
  EXPECT_LE(need.manifest_bytes, saved.bytes + saved.bytes / 2) << saved.bytes << " bytes of manifests";
}
