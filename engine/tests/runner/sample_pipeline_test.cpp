#include "runner/sample_pipeline.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <orvan/base/json.hpp>

#include "inputs/fingerprint.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/scoped_env.hpp"
#include "run_fixture.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine;
using namespace orvan::engine::testing;
using RunRecord = orvan::engine::Run;

namespace {

Tool tool(const std::string& path) { return tool_for(path, "1"); }

// gzwrite takes its length as unsigned, hence the cast. The compressed stream is complete only
// once gzclose has flushed it, so the file can be hashed or read only after this returns.
void write_gz(const fs::path& path, const std::string& text) {
  gzFile f = gzopen(path.c_str(), "wb");
  gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
  gzclose(f);
}

struct Fixture {
  TempDir dir;
  Request request;
  RunRecord run;

  // All samples get the same kind; a test that mixes kinds corrects request.samples afterwards.
  // run.inputs is filled in step with request.samples, so run.inputs[i][j] is the validated file j
  // of sample i.
  Fixture(const std::string& profile, std::vector<std::pair<std::string, std::vector<fs::path>>> samples,
          std::string kind) {
    request = small_request(dir.path);
    request.profile = profile;
    run = make_run(dir.path, "run-p");
    for (auto& [id, files] : samples) {
      Sample s;
      s.sample_id = id;
      s.input_kind = kind;
      s.files = files;
      request.samples.push_back(s);
      std::vector<ValidatedFile> validated;
      for (auto& f : files) {
        ValidatedFile v;
        v.path = f;
        // The copy into the run is held to this digest: a test that alters it afterwards makes the
        // input look changed since validation.
        v.sha256 = sha256_file(f);
        validated.push_back(v);
      }
      run.inputs.push_back(validated);
    }
    request.tools.readscrub = tool(helper("fake_readscrub"));
    request.tools.graphasm = tool(helper("fake_graphasm"));
    request.tools.graphasm_bin = tool(kStageTool);
    request.tools.markerhunt = tool(helper("fake_markerhunt"));
    Database db;
    db.directory = dir.path / "db";
    // This version comes back as database_version in the evidence of a detection.
    db.version = "7";
    request.amr_database = db;
  }

  // Gives the text of the pipeline's Error, or an empty string on success, so one EXPECT_EQ covers
  // both outcomes. An exception of another type is not caught here and fails the test.
  std::string run_all() {
    // The run folder keeps the request as the run was given it.
    fs::remove(run.directory / "request.json");
    // A stage checks its program against the request on disk, so changes made to the request in
    // memory count only once written here.
    write_request_document(run.directory / "request.json", request);
    try {
      run_sample_pipelines(request, run);
    } catch (const orvan::base::Error& e) {
      return e.what();
    }
    return "";
  }
};

std::vector<std::string> warning_codes(const nlohmann::json& results) {
  std::vector<std::string> codes;
  for (const auto& w : results["warnings"]) codes.push_back(w["code"].get<std::string>());
  return codes;
}

}  // namespace

TEST(SamplePipeline, PairedQualityControl) {
  TempDir inputs;
  write_gz(inputs.path / "reads_R1.fq.gz", "@a\nACGT\n+\nIIII\n");
  write_gz(inputs.path / "reads_R2.fq.gz", "@a\nACGT\n+\nIIII\n");
  Fixture f("quality_control", {{"S1", {inputs.path / "reads_R1.fq.gz", inputs.path / "reads_R2.fq.gz"}}},
            "fastq_paired");
  f.request.readscrub_min_length = 50;
  ASSERT_EQ(f.run_all(), "");
  fs::path sample = f.run.directory / "S1";
  // The copies are named by position and kind, not after the originals: reads_R1.fq.gz becomes
  // input-0.fastq.gz.
  EXPECT_TRUE(fs::exists(sample / "inputs" / "input-0.fastq.gz"));
  EXPECT_TRUE(fs::exists(sample / "inputs" / "input-1.fastq.gz"));
  ASSERT_EQ(f.run.stages.size(), 1u);
  const auto& command = f.run.stages[0].command;
  const std::string qc = (sample / "01_qc" / "readscrub").string();
  // The whole list is compared, so order counts: the second read file and its output come last,
  // and the minimum length set above must appear as the text 50.
  std::vector<std::string> expected = {helper("fake_readscrub"),
                                       "--in1",
                                       (sample / "inputs" / "input-0.fastq.gz").string(),
                                       "--out1",
                                       qc + "/clean_R1.fastq.gz",
                                       "--json",
                                       qc + "/S1_readscrub.json",
                                       "--html",
                                       qc + "/readscrub.html",
                                       "--thread",
                                       "1",
                                       "--length_required",
                                       "50",
                                       "--in2",
                                       (sample / "inputs" / "input-1.fastq.gz").string(),
                                       "--out2",
                                       qc + "/clean_R2.fastq.gz"};
  EXPECT_EQ(command, expected);
  // The profile runs no marker finder: its results carry no notice of that finder's detections.
  auto results = nlohmann::json::parse(slurp(sample / "resultats.json"));
  EXPECT_EQ(warning_codes(results), (std::vector<std::string>{"bounded_pipeline_profile"}));
}

TEST(SamplePipeline, ArgDetectionOnSingleReads) {
  TempDir inputs;
  spit(inputs.path / "reads.fastq", "@a\nACGT\n+\nIIII\n");
  Fixture f("arg_detection", {{"S1", {inputs.path / "reads.fastq"}}}, "fastq_single");
  ASSERT_EQ(f.run_all(), "");
  ASSERT_EQ(f.run.stages.size(), 3u);
  EXPECT_EQ(f.run.stages[1].name, "graphasm");
  const auto& graphasm = f.run.stages[1].command;
  fs::path sample = f.run.directory / "S1";
  // The assembler reads the cleaned file of the readscrub stage, not the original reads; its own
  // contigs.fasta is then the input of the marker finder below.
  std::vector<std::string> expected = {helper("fake_graphasm"),
                                       "-o",
                                       (sample / "02_assembly" / "graphasm").string(),
                                       "--threads",
                                       "1",
                                       "--memory",
                                       "4",
                                       "--isolate",
                                       "-s",
                                       (sample / "01_qc" / "readscrub" / "clean_R1.fastq.gz").string()};
  EXPECT_EQ(graphasm, expected);
  const auto& marker = f.run.stages[2].command;
  EXPECT_EQ(marker[1], "--nucleotide");
  EXPECT_EQ(marker[2], (sample / "02_assembly" / "graphasm" / "contigs.fasta").string());
  EXPECT_EQ(std::find(marker.begin(), marker.end(), "--organism"), marker.end());
  auto results = nlohmann::json::parse(slurp(sample / "resultats.json"));
  EXPECT_EQ(results["detections"].size(), 2u);
  EXPECT_EQ(results["detections"][0]["evidence"]["database_version"], "7");
  EXPECT_EQ(results["files"].size(), 2u);
  EXPECT_EQ(warning_codes(results), (std::vector<std::string>{"markerhuntplus_citation", "bounded_pipeline_profile"}));
}

// Contigs need neither cleaning nor assembly, so the marker finder is the only stage. The
// compressed copy stays in inputs/ and the plain text is written beside that folder as
// input_contigs.fasta.
TEST(SamplePipeline, CompressedFastaIsDecompressedForTheMarkerFinder) {
  TempDir inputs;
  write_gz(inputs.path / "contigs.fa.gz", ">c1\nACGT\n");
  Fixture f("arg_detection", {{"A1", {inputs.path / "contigs.fa.gz"}}}, "fasta");
  ASSERT_EQ(f.run_all(), "");
  fs::path sample = f.run.directory / "A1";
  EXPECT_TRUE(fs::exists(sample / "inputs" / "input-0.fasta.gz"));
  EXPECT_EQ(slurp(sample / "input_contigs.fasta"), ">c1\nACGT\n");
  ASSERT_EQ(f.run.stages.size(), 1u);
  EXPECT_EQ(f.run.stages[0].name, "markerhuntplus");
}

TEST(SamplePipeline, ChangedInputAndMissingPiecesStopTheRun) {
  TempDir inputs;
  spit(inputs.path / "a.fastq", "@a\nACGT\n+\nIIII\n");
  spit(inputs.path / "b.fastq", "@b\nACGT\n+\nIIII\n");
  {
    Fixture f("quality_control", {{"S1", {inputs.path / "a.fastq"}}, {"S2", {inputs.path / "b.fastq"}}},
              "fastq_single");
    f.run.inputs[0][0].sha256 = std::string(64, '0');
    // The file and its sample are named: a batch may hold dozens of each.
    EXPECT_EQ(f.run_all(), "Entrée modifiée après validation ; copie refusée : " + f.run.inputs[0][0].path.string() +
                               " (échantillon S1)");
    EXPECT_TRUE(f.run.stages.empty());
    // The refusal of S1 ends the whole batch: S2, whose input is intact, is not even given a
    // folder.
    EXPECT_FALSE(fs::exists(f.run.directory / "S2"));
    // The refused copy is gone: nothing in inputs/ passes for the sample's input.
    EXPECT_TRUE(fs::is_empty(f.run.directory / "S1" / "inputs"));
  }
  // Each change takes one piece out of a complete request, so the error can only come from that
  // piece.
  struct Case {
    std::function<void(Request&)> change;
    std::string error;
  };
  const std::vector<Case> cases = {
      {[](Request& r) { r.tools.readscrub.reset(); }, "readscrub absent"},
      {[](Request& r) { r.tools.graphasm.reset(); }, "graphasm absent"},
      {[](Request& r) { r.tools.graphasm_bin.reset(); }, "graphasm core absent"},
      {[](Request& r) { r.amr_database.reset(); }, "base absente"},
      {[](Request& r) { r.tools.markerhunt.reset(); }, "markerhunt absent"},
  };
  for (const auto& c : cases) {
    // A new Fixture for each case, or the pieces removed earlier would still be missing and an
    // earlier error could hide the expected one.
    Fixture f("arg_detection", {{"S1", {inputs.path / "a.fastq"}}}, "fastq_single");
    c.change(f.request);
    EXPECT_EQ(f.run_all(), c.error);
  }
}

TEST(SamplePipeline, PlannedStagesPerProfile) {
  TempDir inputs;
  spit(inputs.path / "a.fastq", "@a\nACGT\n+\nIIII\n");
  Fixture f("arg_detection", {{"S1", {inputs.path / "a.fastq"}}}, "fastq_single");
  // Reads f.request by reference at each call, so every check below sees the changes made so far;
  // they add up and are not undone.
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& p : list_planned_stages(f.request)) out.push_back(p.sample_id + ":" + p.name);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"S1:readscrub", "S1:graphasm", "S1:markerhuntplus"}));
  f.request.samples[0].input_kind = "fasta";
  EXPECT_EQ(names(), (std::vector<std::string>{"S1:markerhuntplus"}));
  // The sample is still fasta here, yet readscrub is planned: in this profile the kind does not
  // drop the stage.
  f.request.profile = "quality_control";
  EXPECT_EQ(names(), (std::vector<std::string>{"S1:readscrub"}));
  f.request.profile = "orvan_ready";
  f.request.tools.markerhunt.reset();
  EXPECT_EQ(names(),
            (std::vector<std::string>{"S1:taxsorter", "S1:molbench", "S1:asmqual", "S1:annotwell", "S1:mlst"}));
}

// Every program the profile starts, the marker finder included, is given the sample's temporary
// folder as TMPDIR, whatever the engine's own (here a folder that does not exist): each stand-in
// writes the TMPDIR it got on its stage's error log.
TEST(SamplePipeline, EveryStageProgramGetsTheSampleTemporaryFolder) {
  TempDir inputs;
  spit(inputs.path / "r1.fastq", "@a\nACGT\n+\nIIII\n");
  spit(inputs.path / "r2.fastq", "@a\nACGT\n+\nIIII\n");
  spit(inputs.path / "contigs.fa", ">c1\nACGT\n");
  Fixture f("arg_detection",
            {{"R1", {inputs.path / "r1.fastq", inputs.path / "r2.fastq"}}, {"A1", {inputs.path / "contigs.fa"}}},
            "fastq_paired");
  // The Fixture gave both samples the paired kind, but A1 is a single contig file.
  f.request.samples[1].input_kind = "fasta";
  orvan::base::ScopedEnv shows("STAND_IN_SHOWS_TMPDIR", "1");
  orvan::base::ScopedEnv callers("TMPDIR", "/no/such/folder");
  ASSERT_EQ(f.run_all(), "");
  std::vector<std::string> planned, ran;
  for (const auto& p : list_planned_stages(f.request)) planned.push_back(p.sample_id + " " + p.name);
  for (const auto& s : f.run.stages) {
    ran.push_back(s.sample_id + " " + s.name);
    // The whole log is compared, so a second line would fail too; the folder differs per sample,
    // R1/tmp and A1/tmp.
    EXPECT_EQ(slurp(s.stderr), "TMPDIR=" + (f.run.directory / s.sample_id / "tmp").string() + "\n") << s.name;
  }
  // Without this the loop above would pass on an empty or shortened list of stages.
  EXPECT_EQ(ran, planned);
}
