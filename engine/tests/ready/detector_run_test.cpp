/*
 * Drives run_arg_detection over a ChainFixture and checks what it leaves behind: the stage records
 * in f.run, the logged tool calls and the files under 04_arg_detection and tmp. outputs_for
 * supplies the results of the earlier steps, and its read count and species decide which detectors
 * can run. A test that reads f.calls() or f.call_of() first points READY_FAKE_LOG at the fixture's
 * log, and that setting must live through the run. Left-out detectors are told from failed ones by
 * status: "skipped" lets the run go on, whereas "failed" goes with a thrown base::Error whose text
 * is also the stage's error.
 */
#include "ready/detector_run.hpp"

#include <gtest/gtest.h>

#include "chain_fixture.hpp"
#include "orvan/base/error.hpp"
#include "ready/detector_catalogue.hpp"
#include "ready/stage_plan.hpp"
#include "runner/display_path.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;
using ready_testing::ChainFixture;
using ready_testing::ScopedEnv;

// Only paths are filled in; no file is written here. A read count of 0 leaves trimmed_reads empty,
// which is how the FASTA tests describe a sample without reads.
PipelineOutputs outputs_for(const ChainFixture& f, int reads, const std::string& species) {
  PipelineOutputs o;
  o.filtered_contigs = f.sample_folder / "02_assembly/filtered/S1_filtered.fasta";
  o.annotated_contigs = f.sample_folder / "03_annotation/annotwell/S1.fna";
  // Counting from 1 matches the file names: reads = 2 gives clean_R1.fastq.gz then
  // clean_R2.fastq.gz, so trimmed_reads[0] is R1 and trimmed_reads[1] is R2.
  for (int i = 1; i <= reads; ++i) {
    o.trimmed_reads.push_back(f.sample_folder / ("01_qc/readscrub/clean_R" + std::to_string(i) + ".fastq.gz"));
  }
  // An empty species leaves taxonomy untouched instead of storing a call with an empty name. The
  // skip test relies on this to get the "indéterminée" reason.
  if (!species.empty()) {
    SpeciesCall call;
    call.name = species;
    o.taxonomy = call;
  }
  return o;
}

// Returns the text of a base::Error, or "" when the run finishes, so comparing with "" tells
// failure from success. An exception of another type is not caught and fails the calling test.
std::string run_error(ChainFixture& f, const PipelineOutputs& o) {
  try {
    run_arg_detection(f.request, f.run, f.request.samples[0], f.sample_folder, o);
  } catch (const base::Error& e) {
    return e.what();
  }
  return "";
}

TEST(DetectorRun, ReadPairRunsEveryDetectorInOrder) {
  ChainFixture f;
  // Declared after f, so it is destroyed first: the variable gets its old value back before the
  // fixture goes away.
  ScopedEnv log("READY_FAKE_LOG", f.log.string());
  auto o = outputs_for(f, 2, "Escherichia coli");
  run_arg_detection(f.request, f.run, f.request.samples[0], f.sample_folder, o);
  EXPECT_EQ(f.stage_names(), screening_stage_names("fastq_paired"));
  for (const auto& s : f.run.stages) EXPECT_EQ(s.status, "completed") << s.name;

  const fs::path arg = f.sample_folder / "04_arg_detection";
  auto refhits = f.call_of("refhits").arguments();
  // The whole argument list is compared, so a swapped read pair or a moved option fails. Two reads
  // select "-ipe" followed by R1 and R2.
  EXPECT_EQ(refhits, (std::vector<std::string>{
                         "-ipe", display_path(o.trimmed_reads[0]), display_path(o.trimmed_reads[1]), "-o",
                         display_path(arg / "reads_based/S1_refhits"), "-t_db",
                         display_path(f.databases / "refhits/resfinder"), "-t", "2", "-1t1", "-mem_mode", "-and"}));
  EXPECT_TRUE(fs::exists(arg / "reads_based/S1_refhits.res"));

  auto calls = f.calls();
  std::vector<std::string> screened;
  for (const auto& c : calls) {
    // arguments() leaves out the program itself, so for contigs, "--db", "resfinder" the set name
    // is at index 2. In a stage's command the same name is at index 3.
    if (c.tool == "contigscreen") screened.push_back(c.arguments()[2]);
  }
  EXPECT_EQ(screened, (std::vector<std::string>{"resfinder", "plasmidfinder", "card", "ncbi", "vfdb"}));
  // The table is the stage's standard output.
  EXPECT_EQ(ready_testing::slurp(arg / "vfdb/S1_vfdb.tsv"), "#FILE\tSEQUENCE\tSTART\tEND\tSTRAND\tGENE\n");
  // Stage 5 is vfdb: refhits is 0 and the five contig screens take 1 to 5, which leaves 6 for
  // cardmatch and 7 for mutscan.
  EXPECT_EQ(f.run.stages[5].stdout, arg / "vfdb/S1_vfdb.tsv");

  auto card = f.call_of("cardmatch");
  EXPECT_EQ(card.arguments().size(), 13u);
  // cardmatch is started inside the sample's own tmp/cardmatch, and the database is copied to
  // localDB below that directory. The nested file shows that the copy goes down into subfolders.
  EXPECT_EQ(card.env("CWD"), (f.sample_folder / "tmp/cardmatch").string());
  EXPECT_TRUE(fs::exists(f.sample_folder / "tmp/cardmatch/localDB/card.json"));
  EXPECT_TRUE(fs::exists(f.sample_folder / "tmp/cardmatch/localDB/nested/x.txt"));

  auto mut = f.call_of("mutscan").arguments();
  EXPECT_EQ(mut.size(), 15u);
  // The species reaches mutscan as a lower-case key with an underscore: "Escherichia coli" becomes
  // "escherichia_coli", the value right after "-s" at index 4.
  EXPECT_EQ(mut[5], "escherichia_coli");
  EXPECT_TRUE(fs::exists(arg / "mutscan/MutScan_results.txt"));
}

// The contig detectors are started with their arguments exactly as written, in order.
TEST(DetectorRun, ContigDetectorCommandLinesAsWritten) {
  ChainFixture f;
  ScopedEnv log("READY_FAKE_LOG", f.log.string());
  auto o = outputs_for(f, 2, "Escherichia coli");
  run_arg_detection(f.request, f.run, f.request.samples[0], f.sample_folder, o);
  auto d = [](const fs::path& path) { return display_path(path); };
  const fs::path arg = f.sample_folder / "04_arg_detection";
  const std::string contigs = d(o.annotated_contigs);
  // ASSERT rather than EXPECT, because the checks below index stages up to 7 and must not run on a
  // shorter list.
  ASSERT_EQ(f.run.stages.size(), 8u);
  EXPECT_EQ(f.run.stages[2].command,
            (std::vector<std::string>{d(f.tools / "contigscreen"), contigs, "--db", "plasmidfinder", "--datadir",
                                      d(f.databases / "contigscreen"), "--lsearch", d(f.tools / "lsearchn"),
                                      "--threads", "2"}));
  EXPECT_EQ(f.run.stages[6].command,
            (std::vector<std::string>{d(f.tools / "cardmatch"), "main", "-i", contigs, "-o",
                                      d(arg / "cardmatch/S1_cardmatch"), "-t", "contig", "-a", "LSEARCH", "--local",
                                      "-n", "2", "--include_nudge"}));
  EXPECT_EQ(f.run.stages[7].command,
            (std::vector<std::string>{d(f.tools / "mutscan"), "-i", contigs, "-o", d(arg / "mutscan"), "-s",
                                      "escherichia_coli", "-m", "lsearchn", "--lsearch-lib", "-p",
                                      d(f.databases / "mutscan"), "-t", "0.9", "-l", "0.6"}));
}

// The kind of sample and the number of reads shape the start of the run. Without reads there is no
// refhits stage and no reads_based folder, so the first contig screen leads; with one file refhits
// gets "-i" and a single path instead of "-ipe" and two.
TEST(DetectorRun, FastaSampleAndSingleReadFile) {
  {
    ChainFixture f("fasta", 1);
    ScopedEnv log("READY_FAKE_LOG", f.log.string());
    run_arg_detection(f.request, f.run, f.request.samples[0], f.sample_folder, outputs_for(f, 0, "Escherichia coli"));
    EXPECT_EQ(f.stage_names().front(), "contigscreen_resfinder");
    EXPECT_FALSE(fs::exists(f.sample_folder / "04_arg_detection/reads_based"));
  }
  {
    ChainFixture f("fastq_single", 1);
    ScopedEnv log("READY_FAKE_LOG", f.log.string());
    auto o = outputs_for(f, 1, "Escherichia coli");
    run_arg_detection(f.request, f.run, f.request.samples[0], f.sample_folder, o);
    auto refhits = f.call_of("refhits").arguments();
    EXPECT_EQ(refhits[0], "-i");
    EXPECT_EQ(refhits[1], display_path(o.trimmed_reads[0]));
  }
}

// Covers a named species outside mutscan's list and a sample with no species call. Both keep a
// mutscan stage at the end of the record, with a reason, and create no output folder for it.
TEST(DetectorRun, UnsupportedSpeciesSkipsMutscan) {
  struct Case {
    std::string species;
    std::string reason;
  };
  for (const Case& c : {Case{"Bacillus subtilis", "Espèce non prise en charge par MutScan : Bacillus subtilis"},
                        Case{"", "Espèce non prise en charge par MutScan : indéterminée"}}) {
    ChainFixture f("fasta", 1);
    ScopedEnv log("READY_FAKE_LOG", f.log.string());
    run_arg_detection(f.request, f.run, f.request.samples[0], f.sample_folder, outputs_for(f, 0, c.species));
    // The name is asserted first, so that the status and reason below are known to belong to
    // mutscan and not to some other last stage.
    ASSERT_EQ(f.run.stages.back().name, "mutscan");
    EXPECT_EQ(f.run.stages.back().status, "skipped");
    EXPECT_EQ(f.run.stages.back().error, c.reason);
    EXPECT_FALSE(fs::exists(f.sample_folder / "04_arg_detection/mutscan"));
  }
}

// A species that mutscan supports but whose folder the installed database lacks: the stage is
// left out with the species and the database named, and mutscan is not started (it would stop
// the run on the missing folder).
TEST(DetectorRun, SpeciesMissingFromTheMutationDatabaseSkipsMutscan) {
  ChainFixture f("fasta", 1);
  ScopedEnv log("READY_FAKE_LOG", f.log.string());
  run_arg_detection(f.request, f.run, f.request.samples[0], f.sample_folder,
                    outputs_for(f, 0, "Staphylococcus aureus"));
  EXPECT_EQ(f.stage_names(), screening_stage_names("fasta"));
  ASSERT_EQ(f.run.stages.back().name, "mutscan");
  EXPECT_EQ(f.run.stages.back().status, "skipped");
  EXPECT_EQ(f.run.stages.back().error,
            "Espèce absente de la base MutScan installée : Staphylococcus aureus (aucun "
            "dossier staphylococcus_aureus dans " +
                display_path(f.databases / "mutscan") + ")");
  // The skip is checked from both sides: the stage record carries no command line, and the log
  // holds no mutscan call.
  EXPECT_TRUE(f.run.stages.back().command.empty());
  for (const auto& c : f.calls()) EXPECT_NE(c.tool, "mutscan");
  EXPECT_FALSE(fs::exists(f.sample_folder / "04_arg_detection/mutscan"));
  // A file of the species' name is no species folder.
  ChainFixture g("fasta", 1);
  // This nests inside the first setting of the same variable. Destruction runs in reverse order,
  // so the first log path comes back before the original value does.
  ScopedEnv log_g("READY_FAKE_LOG", g.log.string());
  // The key for this species is the genus alone, "klebsiella". An empty regular file under that
  // name would satisfy a plain existence test, so the skip shows that a directory is required.
  ready_testing::spit(g.databases / "mutscan" / "klebsiella", "");
  run_arg_detection(g.request, g.run, g.request.samples[0], g.sample_folder,
                    outputs_for(g, 0, "Klebsiella pneumoniae"));
  EXPECT_EQ(g.run.stages.back().status, "skipped");
}

// The bundle's mutation database, as its script builds it from the data packages, holds a folder
// under the key of each species it covers: a Klebsiella, an E. coli and an S. aureus sample each
// run mutscan on their own folder, and a species it does not cover is still left out.
TEST(DetectorRun, BuiltMutationDatabaseRunsMutscanForItsSpecies) {
  const fs::path source = fs::path(ORVAN_SOURCE_DIR);
  const fs::path kleborate = source / "data/kleborate/usr/lib/python3/dist-packages/kleborate/data";
  const fs::path examples = source / "data/ragout/usr/share/doc/ragout/examples";
  // Both data sets are inputs of the build script, so one file from each is probed and the test is
  // skipped, not failed, when either is absent.
  if (!fs::exists(kleborate / "QRDR_120.fasta") || !fs::exists(examples / "S.Aureus/references/N315.fasta.gz"))
    GTEST_SKIP() << "kleborate's data or ragout-examples' genomes are not unpacked";
  // Used only for its temporary directory, which holds the built database. It has to outlive the
  // loop, since each species copies from it.
  ChainFixture built("fasta", 1);
  const fs::path db = built.dir.path / "mutscan-db";
  const std::string cmd = "python3 '" + (source / "tools/mutscan/scripts/make_database.py").string() + "' '" +
                          kleborate.string() + "' '" + examples.string() + "' '" + db.string() + "' >/dev/null";
  // Nothing below means anything without a built database, so a non-zero exit stops the test and
  // prints the command. Only standard output is discarded; the script's error messages stay
  // visible.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  struct Case {
    // An empty key marks a species that the built database does not cover.
    std::string species, key;
  };
  for (const Case& c :
       {Case{"Escherichia coli", "escherichia_coli"}, Case{"Staphylococcus aureus", "staphylococcus_aureus"},
        Case{"Klebsiella pneumoniae", "klebsiella"}, Case{"Salmonella enterica", ""}}) {
    SCOPED_TRACE(c.species);
    ChainFixture f("fasta", 1);
    ScopedEnv log("READY_FAKE_LOG", f.log.string());
    // The fixture's own folder is removed before the copy, so that a species folder found there
    // can only come from the built database.
    fs::remove_all(f.databases / "mutscan");
    fs::copy(db, f.databases / "mutscan", fs::copy_options::recursive);
    run_arg_detection(f.request, f.run, f.request.samples[0], f.sample_folder, outputs_for(f, 0, c.species));
    ASSERT_EQ(f.run.stages.back().name, "mutscan");
    if (c.key.empty()) {
      EXPECT_EQ(f.run.stages.back().status, "skipped");
      for (const auto& call : f.calls()) EXPECT_NE(call.tool, "mutscan");
      // No mutscan call was logged for this species, so the argument checks below have nothing to
      // look at.
      continue;
    }
    EXPECT_EQ(f.run.stages.back().status, "completed") << f.run.stages.back().error.value_or("");
    auto mut = f.call_of("mutscan").arguments();
    ASSERT_EQ(mut.size(), 15u);
    EXPECT_EQ(mut[5], c.key);
    EXPECT_EQ(mut[10], display_path(f.databases / "mutscan"));
    EXPECT_TRUE(fs::exists(f.databases / "mutscan" / c.key / "phenotypes.txt"));
  }
}

// A screening set the bundle has no source for is left out: its stage is not run, with the
// reason, and the other sets run as before.
TEST(DetectorRun, MissingScreeningSetIsNotRun) {
  ChainFixture f("fasta", 1);
  ScopedEnv log("READY_FAKE_LOG", f.log.string());
  fs::remove_all(f.databases / "contigscreen/ncbi");
  fs::remove_all(f.databases / "contigscreen/plasmidfinder");
  run_arg_detection(f.request, f.run, f.request.samples[0], f.sample_folder, outputs_for(f, 0, "Escherichia coli"));
  // Skipped sets keep their places: the list of stage names is the same as for a full bundle, and
  // only the statuses differ.
  EXPECT_EQ(f.stage_names(), screening_stage_names("fasta"));
  for (const auto& s : f.run.stages) {
    if (s.name == "contigscreen_ncbi" || s.name == "contigscreen_plasmidfinder") {
      EXPECT_EQ(s.status, "skipped") << s.name;
      // "contigscreen_" is 13 characters long, so substr(13) turns "contigscreen_ncbi" into
      // "ncbi".
      EXPECT_EQ(s.error, screening_set_missing_reason(s.name.substr(13))) << s.name;
    } else {
      EXPECT_EQ(s.status, "completed") << s.name;
    }
  }
  std::vector<std::string> screened;
  for (const auto& c : f.calls())
    if (c.tool == "contigscreen") screened.push_back(c.arguments()[2]);
  EXPECT_EQ(screened, (std::vector<std::string>{"resfinder", "card", "vfdb"}));
  EXPECT_FALSE(fs::exists(f.sample_folder / "04_arg_detection/ncbi"));
  // The loop above compares the stage's error with this same function, so its exact wording is
  // pinned here once.
  EXPECT_EQ(screening_set_missing_reason("ncbi"),
            "Base ContigScreen non installée : ncbi (aucune source distincte de ses séquences dans les données de ce "
            "paquet ; aucune autre base ne la remplace)");
}

// Each block breaks one thing and checks how far the run got: the message thrown, the stages on
// record and the files left on disk.
TEST(DetectorRun, FailuresEndTheRun) {
  {
    ChainFixture f("fasta", 1);
    f.request.ready_pipeline->tools.erase("lsearchn");
    EXPECT_EQ(run_error(f, outputs_for(f, 0, "")), "Outil absent : lsearchn");
    // The output folder of the first screen already exists when the missing tool is noticed, but
    // no stage has been recorded yet.
    EXPECT_TRUE(fs::is_directory(f.sample_folder / "04_arg_detection/resfinder"));
    EXPECT_TRUE(f.run.stages.empty());
  }
  {
    ChainFixture f("fasta", 1);
    ScopedEnv fail("READY_FAKE_FAIL", "contigscreen");
    EXPECT_NE(run_error(f, outputs_for(f, 0, "Escherichia coli")), "");
    // The first detector fails and nothing after it is recorded, so a tool failure stops the chain
    // instead of moving on to the next set.
    EXPECT_EQ(f.stage_names(), std::vector<std::string>{"contigscreen_resfinder"});
  }
  {
    ChainFixture f("fasta", 1);
    fs::remove_all(f.databases / "card");
    const std::string error = run_error(f, outputs_for(f, 0, ""));
    EXPECT_NE(error, "");
    // The stage whose database is gone is on record, failed with that error.
    EXPECT_EQ(f.stage_names().back(), "cardmatch");
    EXPECT_EQ(f.run.stages.back().status, "failed");
    EXPECT_EQ(f.run.stages.back().error, error);
    // No program was started for this stage, so it has no return code, although it is recorded as
    // failed.
    EXPECT_FALSE(f.run.stages.back().return_code);
  }
  {
    // The CARD database changed after validation: its copy is not made, nor the stage's program
    // run; the stage is on record, failed, and the refusal names the database and the stage.
    ChainFixture f("fasta", 1);
    const fs::path card = f.databases / "card";
    // The order matters: the digests are taken and the request saved while the files are intact,
    // and card.json is rewritten only afterwards. Hashing after the change would record the new
    // content and nothing would be refused.
    f.request.ready_pipeline->databases["card"].files = {{"card.json", base::sha256_file(card / "card.json")},
                                                         {"nested/x.txt", base::sha256_file(card / "nested/x.txt")}};
    f.save_request();
    spit(card / "card.json", "{\"changed\": 1}");
    EXPECT_EQ(run_error(f, outputs_for(f, 0, "")),
              "Empreinte de base modifiée : card.json (base card, étape cardmatch)");
    EXPECT_FALSE(fs::exists(f.sample_folder / "tmp/cardmatch/localDB"));
    EXPECT_EQ(f.stage_names().back(), "cardmatch");
    EXPECT_EQ(f.run.stages.back().status, "failed");
    EXPECT_EQ(f.run.stages.back().error, "Empreinte de base modifiée : card.json (base card, étape cardmatch)");
    EXPECT_FALSE(f.run.stages.back().return_code);
  }
  {
    // The database's copy for cardmatch past the file-size limit ("ulimit -f"): the file and the
    // limit are named, and no cut card.json is left for a later stage to read as the database.
    ChainFixture f("fasta", 1);
    spit(f.databases / "card" / "card.json", std::string(300000, ' '));
    std::string error;
    {
      // The inner scope lifts the limit before the checks run. The 300000-byte card.json is
      // written before the limit of 200000 is set, so it is the copy that hits it.
      testing::FileSizeLimit limit(200000);
      error = run_error(f, outputs_for(f, 0, ""));
    }
    const fs::path copy = f.sample_folder / "tmp/cardmatch/localDB/card.json";
    EXPECT_EQ(error, copy.string() +
                         ": File too large (os error 27) ; limite de taille de fichier du système atteinte (ulimit "
                         "-f : 200000 octets)");
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(f.stage_names().back(), "cardmatch");
    EXPECT_EQ(f.run.stages.back().error, error);
  }
}

}  // namespace
}  // namespace orvan::engine
