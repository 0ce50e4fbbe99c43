// The ten-stage chain through orvan-engine as a program, on the native bundle that
// scripts/make-bundle sets up from this build (every program with its digest, the databases our
// programs build from Debian data, installed by the engine's pack import, and their build
// record): the demo read pair and a real Klebsiella assembly end to end, complete genomes of three
// species in one request, and the refusals of a bundle missing a program, of a database folder
// that differs from its record and of a read sample that the classifier finds mixed.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <orvan/base/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/chromium.hpp"
#include "../support/test_support.hpp"
#include "orvan/base/digest.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/nucleotide.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using orvan::engine::testing::slurp;
using orvan::engine::testing::spit;
using orvan::engine::testing::TempDir;

namespace {

const fs::path kBin = ORVAN_BINARY_DIR "/bin";
const fs::path kFakeTool = ORVAN_BINARY_DIR "/test-helpers/ready_fake_tool";
const fs::path kMakeBundle = fs::path(ORVAN_SOURCE_DIR) / "scripts" / "make-bundle";
const fs::path kReads = "/usr/share/unicycler-data/sample_data";
const fs::path kAssembly =
    fs::path(ORVAN_SOURCE_DIR) / "data/kaptive/usr/share/doc/kaptive/examples/very_poor_match.fasta.gz";
const fs::path kResfinder = "/usr/share/resfinder/db";
const std::vector<std::string> kReadStages = {"readlens_raw", "readscrub", "taxsorter",     "readlens_clean",
                                              "reportfold",   "graphasm",  "molbench",      "asmqual",
                                              "annotwell",    "mlst",      "markerhuntplus"};
const std::vector<std::string> kDetectors = {"contigscreen_resfinder",
                                             "contigscreen_plasmidfinder",
                                             "contigscreen_card",
                                             "contigscreen_ncbi",
                                             "contigscreen_vfdb",
                                             "cardmatch",
                                             "mutscan"};

std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs a shell command line, its two streams kept apart.
Outcome shell(const std::string& command, const fs::path& scratch) {
  static int n = 0;
  const fs::path out = scratch / ("out." + std::to_string(++n)), err = scratch / ("err." + std::to_string(n));
  const int raw = std::system((command + " > " + q(out) + " 2> " + q(err)).c_str());
  Outcome o;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = slurp(out);
  o.err = slurp(err);
  return o;
}

// `tmpdir`, when given, is the engine's TMPDIR.
Outcome engine(const std::vector<std::string>& args, const fs::path& scratch, const std::string& tmpdir = "") {
  std::string command = (tmpdir.empty() ? "" : "TMPDIR=" + q(tmpdir) + " ") + q(kBin / "orvan-engine");
  for (const auto& a : args) command += " " + q(a);
  return shell(command, scratch);
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// Every file below a folder with its size and change time, to show that a refused command
// changed nothing.
std::map<std::string, std::string> listing(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    files[fs::relative(e.path(), folder).string()] =
        std::to_string(e.file_size()) + "@" + std::to_string(e.last_write_time().time_since_epoch().count());
  }
  return files;
}

class ReadyChain : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kBin / "orvan-engine") || !fs::exists(kReads / "short_reads_1.fastq.gz") ||
        !fs::exists(kAssembly) || !fs::is_directory(kResfinder))
      return;
    dir_ = new TempDir;
    bundle_ = dir_->path / "bundle";
    // The annotation databases that the suite has built once from this build (see
    // engine/CMakeLists.txt), when there: the bundle is the same, made without building them again.
    std::string prepared;
    if (const char* folder = std::getenv("ORVAN_TEST_ANNOTATION_DB");
        folder && fs::exists(fs::path(folder) / ".annotation-db"))
      prepared = "--annotation-db " + q(folder) + " ";
    const auto started = std::chrono::steady_clock::now();
    Outcome made = shell(q(kMakeBundle) + " " + prepared + q(kBin) + " " + q(bundle_), dir_->path);
    // Where the case's time goes, for whoever shortens it.
    std::cout << "bundle set up in "
              << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count()
              << " s" << (prepared.empty() ? "" : " (annotation databases taken as built)") << "\n";
    if (made.status != 0) {
      setup_error_ = made.err;
      return;
    }
    std::istringstream lines(made.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("WAITING ", 0) == 0) waiting_.push_back(line);
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "the engine, the demo reads, the assembly or the resistance genes are not available";
    ASSERT_TRUE(setup_error_.empty()) << setup_error_;
  }

  // A copy of the bundle whose files are links to the shared one: files may be added or
  // replaced in it, never written into.
  fs::path bundle_copy(const std::string& name) {
    const fs::path copy = work_.path / name;
    EXPECT_EQ(std::system(("cp -al " + q(bundle_) + " " + q(copy)).c_str()), 0);
    return copy;
  }

  // The manifest's configuration with absolute paths into `bundle`; programs and databases the
  // bundle does not hold yet stand in by the tests' fake tool and empty key files, for the cases
  // that stop before those stages.
  json configuration(const fs::path& bundle) {
    json manifest = json::parse(slurp(bundle / "native-bundle.json"));
    auto absolute = [&](json& value, const char* key) {
      if (value.is_object() && value[key].is_string()) value[key] = (bundle / value[key].get<std::string>()).string();
    };
    for (auto& [key, tool] : manifest["tools"].items()) absolute(tool, "path");
    manifest["tools"]["lsearch_directory"] = (bundle / "bin").string();
    absolute(manifest["amr_database"], "directory");
    json& pipeline = manifest["ready_pipeline"];
    for (auto& [key, tool] : pipeline["tools"].items()) absolute(tool, "path");
    for (auto& [key, database] : pipeline["databases"].items()) absolute(database, "directory");
    for (const char* key : {"asmqual", "annotwell"}) {
      if (pipeline["tools"].contains(key)) continue;
      const fs::path standin = work_.path / "standin" / key;
      fs::create_directories(standin.parent_path());
      if (!fs::is_symlink(standin)) fs::create_symlink(kFakeTool, standin);
      pipeline["tools"][key] = {
          {"path", standin.string()}, {"version", "stand-in"}, {"sha256", orvan::base::sha256_file(kFakeTool)}};
    }
    const std::map<std::string, std::vector<std::string>> key_files = {
        {"annotwell", {"kingdom/Bacteria/IS", "kingdom/Bacteria/AMR", "kingdom/Bacteria/sprot", "hmm/HAMAP.hmm"}},
        {"rrnaseek", {"bac.hmm"}}};
    for (const auto& [key, files] : key_files) {
      if (pipeline["databases"].contains(key)) continue;
      json inventory = json::array();
      for (const auto& file : files) {
        spit(work_.path / "standin-db" / key / file, "stand-in\n");
        inventory.push_back(
            {{"relative_path", file}, {"sha256", orvan::base::sha256_file(work_.path / "standin-db" / key / file)}});
      }
      pipeline["databases"][key] = {
          {"directory", (work_.path / "standin-db" / key).string()}, {"version", "stand-in"}, {"files", inventory}};
    }
    manifest.erase("assets");
    return manifest;
  }

  json request(const json& config, const json& samples, const fs::path& runs) {
    fs::create_directories(runs);
    return {{"request_version", "1.0.0"},
            {"batch_name", "chain"},
            {"profile", "orvan_ready"},
            {"context", "isolate"},
            {"expected_species", nullptr},
            {"threads", 2},
            {"memory_gib", 12},
            {"allow_taxsorter_skip", false},
            {"readscrub_min_length", nullptr},
            {"allow_mixed_sample", false},
            {"output_parent", runs.string()},
            {"samples", samples},
            {"tools", config["tools"]},
            {"amr_database", config["amr_database"]},
            {"ready_pipeline", config["ready_pipeline"]}};
  }

  fs::path save(const json& value, const std::string& name) {
    const fs::path path = work_.path / name;
    spit(path, value.dump(1));
    return path;
  }

  // The request saved at `path` is accepted by validate and runs to its end: every stage completed
  // or skipped, each of `samples` with its results.
  void validated_runs_to_its_end(const fs::path& path, const json& samples) {
    Outcome validated = engine({"validate", path.string()}, work_.path);
    ASSERT_EQ(validated.status, 0) << validated.err << validated.out;
    Outcome run = engine({"run", path.string()}, work_.path);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const json record = json::parse(run.out);
    EXPECT_EQ(record["status"], "completed") << record.value("error", "");
    const fs::path run_folder = record["directory"].get<std::string>();
    for (const auto& sample : samples) {
      SCOPED_TRACE(sample["sample_id"].get<std::string>());
      EXPECT_TRUE(fs::exists(run_folder / sample["sample_id"].get<std::string>() / "resultats.json"));
    }
    for (const auto& stage : record["stages"]) {
      EXPECT_TRUE(stage["status"] == "completed" || stage["status"] == "skipped") << stage.dump();
    }
  }

  static json read_pair() {
    return {{"sample_id", "demo_reads"},
            {"input_kind", "fastq_paired"},
            {"files", {(kReads / "short_reads_1.fastq.gz").string(), (kReads / "short_reads_2.fastq.gz").string()}}};
  }

  inline static TempDir* dir_ = nullptr;
  inline static fs::path bundle_;
  inline static std::vector<std::string> waiting_;
  inline static std::string setup_error_;
  TempDir work_;
};

// The bundle check names the first program that is not in the bundle, whether its entry is
// gone from the manifest or its file from the folder, and changes nothing on disk.
TEST_F(ReadyChain, BundleMissingOneProgram) {
  for (const auto& line : waiting_) std::cout << line << "\n";
  Outcome whole = engine({"bundle-config", bundle_.string()}, work_.path);
  if (waiting_.empty()) {
    EXPECT_EQ(whole.status, 0) << whole.err;
  } else {
    EXPECT_EQ(whole.status, 1);
    // The first tool or database the bundle does not hold yet.
    const std::string message = first_line(whole.err);
    EXPECT_TRUE(message.rfind("Outil du paquet natif absent : ", 0) == 0 ||
                message.rfind("Base du paquet natif absente : ", 0) == 0)
        << whole.err;
  }

  const fs::path without_key = bundle_copy("without-key");
  json manifest = json::parse(slurp(without_key / "native-bundle.json"));
  manifest["ready_pipeline"]["tools"].erase("readlens");
  fs::remove(without_key / "native-bundle.json");
  spit(without_key / "native-bundle.json", manifest.dump(1));
  const auto before_key = listing(without_key);
  Outcome key = engine({"bundle-config", without_key.string()}, work_.path);
  EXPECT_EQ(key.status, 1);
  EXPECT_EQ(key.out, "");
  EXPECT_EQ(first_line(key.err), "Outil du paquet natif absent : readlens");
  EXPECT_EQ(listing(without_key), before_key);

  const fs::path without_file = bundle_copy("without-file");
  fs::remove(without_file / "bin" / "readscrub");
  const auto before_file = listing(without_file);
  Outcome file = engine({"bundle-config", without_file.string()}, work_.path);
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.out, "");
  EXPECT_EQ(first_line(file.err).rfind("Composant du paquet natif absent bin/readscrub : No such file or directory", 0),
            0u)
      << file.err;
  EXPECT_EQ(listing(without_file), before_file);
}

// The bundle's annotation program, run by hand from its bin folder with its defaults (no profile
// folder named, none in the working folder), finds the rRNA profiles the bundle keeps in
// databases/rrnaseek: the assembly's 16S, 23S and 5S genes are annotated.
TEST_F(ReadyChain, BundleAnnotwellFindsItsRrnaProfiles) {
  ASSERT_TRUE(fs::is_regular_file(bundle_ / "databases" / "rrnaseek" / "bac.hmm"));
  // The assembly under short names (the program's contig ids are at most 37 characters), written by
  // awk itself (the shell's standard output is the helper's).
  Outcome made = shell("zcat " + q(kAssembly) + " | awk -v f=" + q(work_.path / "contigs.fa") +
                           " '/^>/ {n++; print \">c\" n > f; next} {print > f}'",
                       work_.path);
  ASSERT_EQ(made.status, 0) << made.err;
  Outcome run = shell("cd " + q(work_.path) + " && " + q(bundle_ / "bin" / "annotwell") +
                          " --noanno --nocrispr --notbl2asn --notrna --outdir out contigs.fa",
                      work_.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string gff = slurp(work_.path / "out" / "ANNOTWELL.gff");
  for (const char* product : {"product=16S ribosomal RNA", "product=23S ribosomal RNA", "product=5S ribosomal RNA"})
    EXPECT_NE(gff.find(product), std::string::npos) << product;
}

// The bundle ships, byte for byte, the readscrub whose digest the engine's memory contract holds:
// a read sample plans 4 GiB for the trimmer, within a budget of 8 GiB.
TEST_F(ReadyChain, BundleTrimmerIsTheOneTheEngineKnows) {
  const json config = configuration(bundle_);
  ASSERT_TRUE(config["ready_pipeline"]["tools"].contains("readscrub"));
  EXPECT_EQ(orvan::base::sha256_file(bundle_ / "bin" / "readscrub"), orvan::base::sha256_file(kBin / "readscrub"));
  json asked = request(config, json::array({read_pair()}), work_.path / "runs");
  asked["memory_gib"] = 8;
  Outcome plan = engine({"resource-plan", save(asked, "request.json").string()}, work_.path);
  ASSERT_EQ(plan.status, 0) << plan.err;
  EXPECT_EQ(json::parse(plan.out)["readscrub_estimated_memory_gib"], 4) << plan.out;
}

// Every program of the bundle carries the version text it prints of itself, which the runs'
// configuration and results record for citing: the trimmer its --version line, the sequence
// toolkit the line of its version command; none is "build".
TEST_F(ReadyChain, EachProgramCarriesTheVersionItPrints) {
  const json manifest = json::parse(slurp(bundle_ / "native-bundle.json"));
  std::vector<std::pair<std::string, json>> tools;
  for (const auto& [key, tool] : manifest["ready_pipeline"]["tools"].items()) tools.emplace_back(key, tool);
  for (const auto& [key, tool] : manifest["tools"].items())
    if (tool.is_object()) tools.emplace_back(key, tool);
  ASSERT_FALSE(tools.empty());
  for (const auto& [key, tool] : tools) {
    const std::string version = tool.value("version", "");
    EXPECT_FALSE(version.empty() || version == "build") << key << ": " << version;
  }
  const auto printed = [&](const std::string& program, const std::string& word) {
    return first_line(shell(q(bundle_ / "bin" / program) + " " + word, work_.path).out);
  };
  const json& chain = manifest["ready_pipeline"]["tools"];
  ASSERT_TRUE(chain.contains("readscrub") && chain.contains("molbench"));
  EXPECT_EQ(chain["readscrub"]["version"], printed("readscrub", "--version"));
  EXPECT_EQ(chain["readscrub"]["version"].get<std::string>().rfind("readscrub ", 0), 0u);
  EXPECT_EQ(chain["molbench"]["version"], printed("molbench", "version"));
  EXPECT_EQ(chain["molbench"]["version"].get<std::string>().rfind("molbench ", 0), 0u);
}

// A database folder that holds a file its record does not list, or a file whose bytes are not
// the recorded ones, is refused before any run folder is made.
TEST_F(ReadyChain, DatabaseFolderThatDiffersFromItsRecord) {
  struct Case {
    const char* what;
    void (*change)(const fs::path& bundle);
    const char* message;
  };
  const Case cases[] = {
      {"an extra file", [](const fs::path& b) { spit(b / "databases" / "card" / "notes.txt", "added by hand\n"); },
       "Inventaire de base ORVAN incomplet ou modifié : "},
      {"a file changed",
       [](const fs::path& b) {
         const fs::path config = b / "databases" / "mutscan" / "config";
         const std::string text = slurp(config);
         fs::remove(config);  // a new file, not a write through the shared link
         spit(config, text + "escherichia_coli\tEscherichia coli\t\n");
       },
       "Empreinte de base modifiée : config"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path bundle = bundle_copy(std::string("db-") + c.what);
    c.change(bundle);
    if (std::string_view(c.what) == "an extra file") {
      const std::string expected = std::string(c.message) + (bundle / "databases" / "card").string() +
                                   " (base card) ; fichiers non inventoriés : notes.txt";
      EXPECT_EQ(first_line(engine({"validate", save(request(configuration(bundle), json::array({read_pair()}),
                                                            work_.path / "runs-named"),
                                                    "request-named")
                                                   .string()},
                                  work_.path)
                               .err),
                expected);
    }
    const fs::path runs = work_.path / (std::string("runs-") + c.what);
    const fs::path path =
        save(request(configuration(bundle), json::array({read_pair()}), runs), std::string("request-") + c.what);
    Outcome checked = engine({"validate", path.string()}, work_.path);
    EXPECT_EQ(checked.status, 1);
    // The message names the database folder and the files that differ after its first words.
    EXPECT_TRUE(first_line(checked.err).starts_with(c.message)) << checked.err;
    Outcome run = engine({"run", path.string()}, work_.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(first_line(run.err), first_line(checked.err));
    EXPECT_TRUE(fs::is_empty(runs)) << "a refused request leaves no run folder";
  }
}

// The demo reads, classified as a mixed culture (three genera of one family, the dominant one
// under half of the genus-level reads: the demo classification database holds two genera only,
// so it can never give that verdict, and the classifier's answer is a recorded report). The chain
// stops after the classification with the isolate profile's refusal: the quality stages, the
// trimming and the classification are recorded and their files stay, the taxonomy document is
// written, and no later quality stage, assembly, detection or results document follows.
TEST_F(ReadyChain, MixedSampleIsRefusedBeforeTheAssembly) {
  json config = configuration(bundle_);
  const fs::path classifier = work_.path / "recorded" / "taxsorter";
  fs::create_directories(classifier.parent_path());
  fs::create_symlink(kFakeTool, classifier);
  config["ready_pipeline"]["tools"]["taxsorter"] = {
      {"path", classifier.string()}, {"version", "recorded answer"}, {"sha256", orvan::base::sha256_file(kFakeTool)}};
  const fs::path report = fs::path(ORVAN_SOURCE_DIR) / "engine/tests/fixtures/ready/taxsorter_mixed.report";
  const fs::path per_read = work_.path / "recorded" / "per_read.out";
  spit(per_read, "C\tread1\tEscherichia coli (taxid 562)\t150|150\t562:116\n");
  const json sample = read_pair();
  const fs::path runs = work_.path / "runs";
  const fs::path path = save(request(config, json::array({sample}), runs), "request.json");
  Outcome run = shell("READY_FAKE_REPORT=" + q(report) + " READY_FAKE_OUTPUT=" + q(per_read) + " " +
                          q(kBin / "orvan-engine") + " run " + q(path),
                      work_.path);
  EXPECT_EQ(run.status, 1) << run.err;
  const json record = json::parse(run.out);
  EXPECT_EQ(record["status"], "failed");
  const std::string error = record["error"].get<std::string>();
  EXPECT_EQ(error.rfind("Échantillon non conforme au profil isolat : le genre dominant (Escherichia) ne représente "
                        "que 44",
                        0),
            0u)
      << error;
  EXPECT_NE(error.find(" (Taxsorter). L’assemblage GraphAsm n’est pas lancé. Vérifiez la pureté de la culture ; "
                       "une requête enregistrée avec allow_mixed_sample=true force l’analyse."),
            std::string::npos)
      << error;
  std::vector<std::string> stages;
  for (const auto& s : record["stages"]) {
    stages.push_back(s["name"]);
    EXPECT_EQ(s["status"], "completed") << s.dump();
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"readlens_raw", "readscrub", "taxsorter"}));
  // The person following the run reads the reason too, on the line after the classifier's.
  const size_t classified = run.err.find(" demo_reads taxsorter completed (");
  ASSERT_NE(classified, std::string::npos) << run.err;
  const size_t next = run.err.find('\n', classified) + 1;
  const std::string reason = run.err.substr(next, run.err.find('\n', next) - next);
  const std::string lead = "] demo_reads arrêt : ";
  ASSERT_NE(reason.find(lead), std::string::npos) << run.err;
  EXPECT_EQ(reason.substr(reason.find(lead) + lead.size()), error) << run.err;

  const fs::path folder = fs::path(record["directory"].get<std::string>()) / "demo_reads";
  EXPECT_TRUE(fs::exists(folder / "taxonomie.json"));
  EXPECT_TRUE(fs::exists(folder / "01_qc/readscrub/clean_R1.fastq.gz"));
  EXPECT_TRUE(fs::exists(folder / "01_qc/taxsorter/demo_reads_taxsorter.report"));
  EXPECT_FALSE(fs::exists(folder / "02_assembly"));
  EXPECT_FALSE(fs::exists(folder / "04_arg_detection"));
  EXPECT_FALSE(fs::exists(folder / "resultats.json"));
  EXPECT_FALSE(fs::exists(folder / "01_qc/readlens_clean/clean_R1_readlens.zip"));
}

// ---- both samples end to end ----

std::vector<std::pair<std::string, std::string>> fasta_records(const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> records;
  auto reader = orvan::base::FastxReader::open(path);
  orvan::base::SeqRecord r;
  while (reader.next(r)) {
    std::string seq = r.seq;
    std::transform(seq.begin(), seq.end(), seq.begin(), [](unsigned char c) { return std::toupper(c); });
    records.emplace_back(r.name.substr(0, r.name.find_first_of(" \t")), seq);
  }
  return records;
}

std::string reverse_complement(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

// Whether `piece` lies whole in `bases`. The C library's search: test code is built without
// optimisation, where a plain find of each of some 3,000 genes in a 5 Mb assembly took minutes.
bool lies_in(const std::string& bases, const std::string& piece) {
  return memmem(bases.data(), bases.size(), piece.data(), piece.size()) != nullptr;
}

// A piece lies whole in a contig only if its first kSeed bases do. The full search of each of the
// 6,000-odd gene strands through the 5 Mb assembly took over a minute at -O0: a sorted table of the
// contigs' kSeed-base pieces (sorted and searched by the C library) leaves it to the few strands
// whose first bases are there.
constexpr std::size_t kSeed = 31;

int compare_codes(const void* a, const void* b) {
  const auto x = *static_cast<const std::uint64_t*>(a), y = *static_cast<const std::uint64_t*>(b);
  return x < y ? -1 : x > y;
}

// Every kSeed-base piece of plain bases in the contigs, as 2-bit codes, sorted.
std::vector<std::uint64_t> seed_table(const std::vector<std::pair<std::string, std::string>>& contigs) {
  constexpr std::uint64_t kMask = (std::uint64_t{1} << (2 * kSeed)) - 1;
  std::vector<std::uint64_t> seeds;
  for (const auto& [name, seq] : contigs) {
    std::uint64_t code = 0;
    std::size_t plain = 0;  // plain bases ending here
    for (const char c : seq) {
      const std::uint8_t b = orvan::base::nucleotide::kTwoBit[static_cast<unsigned char>(c)];
      if (b > 3) {
        plain = 0;
        continue;
      }
      code = (code << 2 | static_cast<std::uint64_t>(b)) & kMask;
      if (++plain >= kSeed) seeds.push_back(code);
    }
  }
  std::qsort(seeds.data(), seeds.size(), sizeof(std::uint64_t), compare_codes);
  return seeds;
}

// False only when `piece` cannot lie in the contigs of `seeds`; a piece too short for a seed or
// with another letter among its first bases is searched in full.
bool may_lie_in(const std::vector<std::uint64_t>& seeds, const std::string& piece) {
  if (piece.size() < kSeed) return true;
  std::uint64_t code = 0;
  for (std::size_t i = 0; i < kSeed; ++i) {
    const std::uint8_t b = orvan::base::nucleotide::kTwoBit[static_cast<unsigned char>(piece[i])];
    if (b > 3) return true;
    code = code << 2 | static_cast<std::uint64_t>(b);
  }
  return std::bsearch(&code, seeds.data(), seeds.size(), sizeof code, compare_codes) != nullptr;
}

// The resfinder genes that lie whole and unchanged in the assembly, on either strand.
std::set<std::string> genes_found_exactly(const fs::path& assembly) {
  const auto contigs = fasta_records(assembly);
  const auto seeds = seed_table(contigs);
  std::set<std::string> found;
  for (const auto& e : fs::directory_iterator(kResfinder)) {
    if (e.path().extension() != ".fsa") continue;
    for (const auto& [name, gene] : fasta_records(e.path())) {
      if (gene.size() < 50) continue;
      const std::string other = reverse_complement(gene);
      const bool forward = may_lie_in(seeds, gene), backward = may_lie_in(seeds, other);
      if (!forward && !backward) continue;
      for (const auto& [contig, seq] : contigs) {
        if ((forward && lies_in(seq, gene)) || (backward && lies_in(seq, other))) {
          found.insert(name);
          break;
        }
      }
    }
  }
  return found;
}

TEST_F(ReadyChain, TwoSamplesEndToEnd) {
  // Where the case's time goes: the seconds from its start at each step, in its output.
  const auto started = std::chrono::steady_clock::now();
  auto mark = [&](const char* step) {
    std::cout << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count()
              << " s: " << step << std::endl;
  };
  if (!waiting_.empty()) {
    std::string list;
    for (const auto& line : waiting_) list += "\n" + line;
    GTEST_SKIP() << "the bundle waits for programs or databases of this tree:" << list;
  }
  Outcome config = engine({"bundle-config", bundle_.string()}, work_.path);
  ASSERT_EQ(config.status, 0) << config.err;
  // The annotation program takes contig names of at most 37 bytes: the assembly goes in under its
  // contigs' node names (NODE_18), sequences unchanged.
  const fs::path renamed = work_.path / "very_poor_match.fasta.gz";
  ASSERT_EQ(
      shell(q(kBin / "molbench") + " replace -p '^(NODE_[0-9]+)_.*$' -r '${1}' " + q(kAssembly) + " -o " + q(renamed),
            work_.path)
          .status,
      0);
  const json samples =
      json::array({read_pair(), {{"sample_id", "assembly"}, {"input_kind", "fasta"}, {"files", {renamed.string()}}}});
  const fs::path path = save(request(json::parse(config.out), samples, work_.path / "runs"), "request.json");
  mark("chain started");
  // Every stage works in its sample's temporary folder: a caller's TMPDIR that does not exist
  // stops none of them.
  Outcome run = engine({"run", path.string()}, work_.path, "/no/such/folder");
  mark("chain ended");
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const json record = json::parse(run.out);
  ASSERT_EQ(record["status"], "completed");
  const fs::path run_folder = record["directory"].get<std::string>();

  // Every stage of each sample has its record, in the chain's order.
  std::map<std::string, std::vector<std::string>> stages;
  for (const auto& s : record["stages"]) {
    const std::string name = s["name"];
    std::cout << s["sample_id"].get<std::string>() << " " << name << " " << s["started_at"].get<std::string>() << " - "
              << (s.contains("finished_at") && s["finished_at"].is_string() ? s["finished_at"].get<std::string>() : "?")
              << "\n";
    stages[s["sample_id"]].push_back(name);
    // The bundle's classification database calls the assembly Klebsiella pneumoniae, so the
    // mutation finder runs on it; the demo reads (Shigella sonnei plasmids) belong to no species
    // the finder knows. The bundle has no plasmid replicon nor NCBI screening set: those two
    // stages are not run, for that reason.
    if (name == "mutscan" && s["sample_id"] == "demo_reads" && s["status"] == "skipped") {
      EXPECT_EQ(s["error"].get<std::string>().rfind("Espèce non prise en charge par MutScan : ", 0), 0u) << s.dump();
    } else if (name == "contigscreen_plasmidfinder" || name == "contigscreen_ncbi") {
      EXPECT_EQ(s["status"], "skipped") << s.dump();
      EXPECT_EQ(s["error"].get<std::string>().rfind("Base ContigScreen non installée : ", 0), 0u) << s.dump();
    } else {
      EXPECT_EQ(s["status"], "completed") << s.dump();
    }
  }
  std::vector<std::string> reads = kReadStages,
                           assembled = {"taxsorter", "molbench", "asmqual", "annotwell", "mlst", "markerhuntplus"};
  reads.push_back("refhits");
  reads.insert(reads.end(), kDetectors.begin(), kDetectors.end());
  assembled.insert(assembled.end(), kDetectors.begin(), kDetectors.end());
  EXPECT_EQ(stages["demo_reads"], reads);
  EXPECT_EQ(stages["assembly"], assembled);

  for (const char* sample : {"demo_reads", "assembly"}) {
    SCOPED_TRACE(sample);
    const fs::path folder = run_folder / sample;
    EXPECT_TRUE(fs::exists(folder / "resultats.json"));
    EXPECT_TRUE(fs::exists(folder / "taxonomie.json"));
    EXPECT_TRUE(fs::exists(folder / "03_annotation/annotwell" / (std::string(sample) + ".gff")));
  }
  EXPECT_TRUE(fs::exists(run_folder / "demo_reads/01_qc/reportfold/demo_reads_reportfold_report.html"));

  // The mutation finder's table of the assembly (not its readable report) is imported by its header
  // line: every other non-blank line is one imported row of the finder (a detection when it names a
  // known resistance, an uncalled row otherwise).
  {
    const std::string table = slurp(run_folder / "assembly/04_arg_detection/mutscan/MutScan_table.txt");
    std::istringstream lines(table);
    std::string line;
    std::size_t rows = 0;
    for (bool header = true; std::getline(lines, line); header = false)
      if (!header && line.find_first_not_of(" \t\r") != std::string::npos) ++rows;
    const json assembly = json::parse(slurp(run_folder / "assembly/resultats.json"));
    std::size_t imported = 0;
    for (const char* part : {"detections", "uncalled_rows"})
      if (assembly.contains(part))
        for (const auto& d : assembly[part]) imported += d["evidence"].value("tool", "") == "mutscan";
    EXPECT_EQ(table.rfind("Mutation\tNucleotide change\tAmino acid change\tResistance\tPMID", 0), 0u) << table;
    EXPECT_EQ(imported, rows) << table;
  }

  // The assembly's resistance genes: every resfinder gene that lies whole in it is one detection
  // of the resfinder screen at 100 % identity and coverage, and every such detection is one of them.
  const json document = json::parse(slurp(run_folder / "assembly/resultats.json"));
  std::set<std::string> exact;
  for (const auto& d : document["detections"]) {
    if (d["evidence"].value("tool", "") != "contigscreen" || d["evidence"].value("database", "") != "resfinder")
      continue;
    double identity = -1, coverage = -1;
    for (const auto& m : d["evidence"]["metrics"]) {
      if (m["key"] == "identity" || m["key"] == "reference_identity") identity = m["value"];
      if (m["key"] == "coverage" || m["key"] == "reference_coverage") coverage = m["value"];
    }
    EXPECT_GE(identity, 80) << d.dump();
    EXPECT_GE(coverage, 80) << d.dump();
    if (identity == 100 && coverage == 100) exact.insert(d["name"].get<std::string>());
  }
  const fs::path contigs = work_.path / "assembly.fasta";
  ASSERT_EQ(std::system(("gzip -dc " + q(renamed) + " > " + q(contigs)).c_str()), 0);
  const std::set<std::string> truth = genes_found_exactly(contigs);
  mark("resistance genes searched in the assembly");
  EXPECT_GE(truth.size(), 5u);
  EXPECT_EQ(exact, truth);

  // The typing result: each allele it names lies whole in the assembly, and the scheme's profile
  // of those alleles is the sequence type it gives.
  const fs::path schemes = fs::path(ORVAN_SOURCE_DIR) / "data/kleborate/usr/lib/python3/dist-packages/kleborate/data";
  ASSERT_EQ(document["typing"].size(), 1u) << document["typing"].dump();
  const json& typing = document["typing"][0];
  EXPECT_EQ(typing["scheme"], "kpneumoniae");
  std::map<std::string, std::string> alleles;
  for (const auto& [name, seq] : fasta_records(schemes / "Klebsiella_pneumoniae.fasta")) alleles[name] = seq;
  const auto assembly_contigs = fasta_records(contigs);
  std::map<std::string, std::string> numbers;
  for (const auto& a : typing["alleles"]) {
    const std::string text = a;  // "gapA(2)"
    const std::string locus = text.substr(0, text.find('(')),
                      number = text.substr(text.find('(') + 1, text.size() - text.find('(') - 2);
    numbers[locus] = number;
    const std::string& seq = alleles[locus + "_" + number];
    ASSERT_FALSE(seq.empty()) << text;
    bool found = false;
    for (const auto& [contig, bases] : assembly_contigs)
      found = found || lies_in(bases, seq) || lies_in(bases, reverse_complement(seq));
    EXPECT_TRUE(found) << text << " does not lie whole in the assembly";
  }
  std::istringstream profiles(slurp(schemes / "kpneumoniae.txt"));
  std::string header, row, type;
  std::getline(profiles, header);
  std::vector<std::string> loci;
  for (std::istringstream h(header); std::getline(h, row, '\t');) loci.push_back(row);
  while (std::getline(profiles, row)) {
    std::istringstream cells(row);
    std::vector<std::string> c;
    for (std::string cell; std::getline(cells, cell, '\t');) c.push_back(cell);
    bool all = c.size() == loci.size();
    for (std::size_t i = 1; all && i < c.size(); ++i) all = numbers[loci[i]] == c[i];
    if (all) type = c[0];
  }
  EXPECT_EQ(typing["sequence_type"], type);

  mark("typing checked");
  // The sample pages, drawn by the engine from each sample folder, open with no script error.
  const std::string browser = orvan::engine::testing::find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  for (const char* sample : {"demo_reads", "assembly"}) {
    Outcome index = engine({"reports", (run_folder / sample).string()}, work_.path);
    ASSERT_EQ(index.status, 0) << index.err;
    int pages = 0;
    for (const auto& entry : json::parse(index.out)) {
      if (entry["kind"] != "html" && entry["kind"] != "annotation") continue;
      SCOPED_TRACE(entry["id"].get<std::string>());
      Outcome answer = engine({"report", (run_folder / sample).string(), entry["id"]}, work_.path);
      ASSERT_EQ(answer.status, 0) << answer.err;
      const fs::path page = work_.path / ("page-" + std::to_string(++pages) + ".html");
      spit(page, json::parse(answer.out)["html"].get<std::string>());
      const auto loaded = orvan::engine::testing::load_page(browser, page, work_.path / "profile");
      EXPECT_EQ(loaded.script_errors, std::vector<std::string>{});
      EXPECT_NE(loaded.dom.find("</body>"), std::string::npos);
      if (entry["kind"] == "annotation") {
        EXPECT_NE(loaded.dom.find("CDS"), std::string::npos);
      }
      if (entry["tool"] == "reportfold") {
        EXPECT_NE(loaded.dom.find("main-svg"), std::string::npos) << "no chart drawn";
      }
    }
    EXPECT_GE(pages, 1);
    std::cout << pages << " pages of " << sample << " opened\n";
    mark("pages opened");
  }
}

// ---- three species of the data packages ----

// One request with complete genomes of three species that the classifier knows, as a user
// gives them: E. coli K-12 MG1655 and S. aureus USA300 (the scaffolder's examples, neither among
// the genomes of the classification database) and the KPC-carrying Klebsiella pneumoniae
// HS11286 (kleborate's examples). The bundle's mutation database holds the three species: the
// mutation finder runs for each, finds no change in the wild-type K-12 genes (the database's own
// E. coli reference) and reports the gyrA S84L and grlA S80Y that USA300 carries, with their
// codons and no publication number; the marker finder calls the plasmid's KPC-2 as an exact copy
// of the database's allele.
TEST_F(ReadyChain, ThreeSpeciesCompleteAndKpcIsExact) {
  const fs::path examples = fs::path(ORVAN_SOURCE_DIR) / "data";
  const fs::path ecoli = examples / "ragout/usr/share/doc/ragout/examples/E.Coli/references/MG1655-K12.fasta.gz";
  const fs::path saureus =
      examples / "ragout/usr/share/doc/ragout/examples/S.Aureus/references/USA300_FPR3757.fasta.gz";
  const fs::path kpc = examples / "kleborate-examples/usr/share/doc/kleborate/examples/data/Klebs_HS11286.fna.xz";
  if (!fs::exists(ecoli) || !fs::exists(saureus) || !fs::exists(kpc))
    GTEST_SKIP() << "the scaffolder's or kleborate's example genomes are not installed";
  if (!waiting_.empty()) GTEST_SKIP() << "the bundle waits for programs or databases of this tree";
  // The engine reads gzip or plain FASTA: the xz archive goes in uncompressed.
  const fs::path klebsiella = work_.path / "HS11286.fasta";
  ASSERT_EQ(std::system(("xz -dc " + q(kpc) + " > " + q(klebsiella)).c_str()), 0);
  Outcome config = engine({"bundle-config", bundle_.string()}, work_.path);
  ASSERT_EQ(config.status, 0) << config.err;
  const json samples = json::array({{{"sample_id", "ecoli"}, {"input_kind", "fasta"}, {"files", {ecoli.string()}}},
                                    {{"sample_id", "saureus"}, {"input_kind", "fasta"}, {"files", {saureus.string()}}},
                                    {{"sample_id", "kpc"}, {"input_kind", "fasta"}, {"files", {klebsiella.string()}}}});
  const fs::path path = save(request(json::parse(config.out), samples, work_.path / "runs"), "request.json");
  // Nothing of the run is made in the caller's temporary folder: every stage has its sample's.
  const fs::path callers = work_.path / "callers-tmp";
  fs::create_directories(callers);
  Outcome run = engine({"run", path.string()}, work_.path, callers.string());
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_TRUE(fs::is_empty(callers));
  const json record = json::parse(run.out);
  ASSERT_EQ(record["status"], "completed");
  const fs::path run_folder = record["directory"].get<std::string>();

  const std::map<std::string, std::string> species = {
      {"ecoli", "Escherichia coli"}, {"saureus", "Staphylococcus aureus"}, {"kpc", "Klebsiella pneumoniae"}};
  std::map<std::string, json> mutscan;
  for (const auto& s : record["stages"])
    if (s["name"] == "mutscan") mutscan[s["sample_id"]] = s;
  for (const auto& [sample, name] : species) {
    SCOPED_TRACE(sample);
    EXPECT_TRUE(fs::exists(run_folder / sample / "resultats.json"));
    EXPECT_EQ(json::parse(slurp(run_folder / sample / "taxonomie.json"))["name"], name);
    ASSERT_TRUE(mutscan.count(sample));
    EXPECT_EQ(mutscan[sample]["status"], "completed") << mutscan[sample].dump();
  }
  // The bundle's mutation database as installed passes its script's check: every gene with its
  // sequence, every position its wild type, no publication number.
  const std::string check = "python3 " + q(fs::path(ORVAN_SOURCE_DIR) / "tools/mutscan/scripts/make_database.py") +
                            " --check " + q(bundle_ / "databases/mutscan");
  EXPECT_EQ(std::system(check.c_str()), 0) << check;
  const std::map<std::string, std::vector<std::string>> rows = {
      {"ecoli", {}},
      {"saureus",
       {"gyrA p.S84L\tTCA -> TTA\tS -> L\tCiprofloxacin\t", "grlA p.S80Y\tTCC -> TAC\tS -> Y\tCiprofloxacin\t"}}};
  for (const auto& [sample, expected] : rows) {
    SCOPED_TRACE(sample);
    std::vector<std::string> found;
    std::istringstream table(slurp(run_folder / sample / "04_arg_detection/mutscan/MutScan_table.txt"));
    std::string line;
    std::getline(table, line);
    EXPECT_EQ(line, "Mutation\tNucleotide change\tAmino acid change\tResistance\tPMID");
    while (std::getline(table, line)) found.push_back(line);
    EXPECT_EQ(found, expected);
    // Each is one detection of the results, its reference left empty as the database gives none.
    const json document = json::parse(slurp(run_folder / sample / "resultats.json"));
    std::set<std::string> names;
    for (const auto& d : document["detections"]) {
      if (d["evidence"].value("tool", "") != "mutscan") continue;
      names.insert(d["name"].get<std::string>());
      EXPECT_EQ(d["evidence"]["raw_fields"]["PMID"], "") << d.dump();
    }
    std::set<std::string> want;
    for (const auto& r : expected) want.insert(r.substr(0, r.find('\t')));
    EXPECT_EQ(names, want);
  }

  // blaKPC-2: 100.00 % identity and coverage, the exact method, the reference length of the
  // database's protein (its letters without the stop).
  std::size_t kpc2_length = 0;
  for (const auto& [header, protein] : fasta_records(bundle_ / "databases/markerhunt/AMRProt.fa"))
    if (header.find("|blaKPC-2|") != std::string::npos) kpc2_length = protein.size() - 1;
  ASSERT_GT(kpc2_length, 0u);
  std::istringstream table(slurp(run_folder / "kpc/04_arg_detection/markerhuntplus/kpc_markerhuntplus.tsv"));
  std::string line;
  std::getline(table, line);
  std::vector<std::string> header;
  for (std::istringstream cells(line); std::getline(cells, line, '\t');) header.push_back(line);
  int calls = 0;
  while (std::getline(table, line)) {
    std::map<std::string, std::string> row;
    std::istringstream cells(line);
    for (std::size_t i = 0; i < header.size() && std::getline(cells, line, '\t'); ++i) row[header[i]] = line;
    if (row["Element symbol"] != "blaKPC-2") continue;
    ++calls;
    EXPECT_EQ(row["Method"], "ALLELEX");
    EXPECT_EQ(row["% Identity to reference"], "100.00");
    EXPECT_EQ(row["% Coverage of reference"], "100.00");
    EXPECT_EQ(row["Reference sequence length"], std::to_string(kpc2_length));
  }
  EXPECT_EQ(calls, 1);
}

}  // namespace

// ---- a batch on a volume of its size ----

// A small file system of its own (a tmpfs of `bytes`), unmounted at the end; not there when
// this process may not mount.
struct Volume {
  fs::path path;
  bool mounted = false;
  Volume(const fs::path& at, std::uint64_t bytes) : path(at) {
    fs::create_directories(path);
    mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
  }
  ~Volume() {
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
  }
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;
};

// Two Klebsiella genomes of the data packages (5.68 and 5.47 Mb) as one batch: each sample's
// stages keep some 170 MB (the resistance detector alone 120 MB of search results and its copy of
// the models), which a budget of the inputs and the records alone never held. validate counts
// what every planned stage writes and keeps: the batch is refused on a volume of 320 MiB, naming
// the stages' part, and on a volume of the size it asks for it is accepted and runs to its end.
TEST_F(ReadyChain, TwoGenomeBatchIsAcceptedOnlyOnAVolumeItsStagesFit) {
  const fs::path examples =
      fs::path(ORVAN_SOURCE_DIR) / "data/kleborate-examples/usr/share/doc/kleborate/examples/data";
  if (!fs::exists(examples / "Klebs_HS11286.fna.xz") || !fs::exists(examples / "NTUH-K2044.fna.xz"))
    GTEST_SKIP() << "the Klebsiella example genomes are not installed";
  if (!waiting_.empty()) GTEST_SKIP() << "the bundle waits for programs or databases of this tree";
  json samples = json::array();
  for (const char* name : {"Klebs_HS11286", "NTUH-K2044"}) {
    const fs::path genome = work_.path / (std::string(name) + ".fasta");
    ASSERT_EQ(std::system(("xz -dc " + q(examples / (std::string(name) + ".fna.xz")) + " > " + q(genome)).c_str()), 0);
    std::string id = name;
    std::replace(id.begin(), id.end(), '-', '_');
    samples.push_back({{"sample_id", id}, {"input_kind", "fasta"}, {"files", {genome.string()}}});
  }
  Outcome config = engine({"bundle-config", bundle_.string()}, work_.path);
  ASSERT_EQ(config.status, 0) << config.err;

  std::uint64_t asked = 0;
  {
    Volume small(work_.path / "small", 320ull << 20);
    if (!small.mounted) GTEST_SKIP() << "cannot mount a small file system here";
    const fs::path path = save(request(json::parse(config.out), samples, small.path / "runs"), "small.json");
    Outcome refused = engine({"validate", path.string()}, work_.path);
    EXPECT_NE(refused.status, 0);
    const std::string said = refused.out + refused.err;
    EXPECT_NE(said.find("Espace disque insuffisant"), std::string::npos) << said;
    EXPECT_NE(said.find("et ce que les étapes écrivent dans les dossiers des échantillons (26 étapes : "),
              std::string::npos)
        << said;
    const auto end = said.find(" octets requis");
    ASSERT_NE(end, std::string::npos) << said;
    asked = std::stoull(said.substr(said.rfind(' ', end - 1) + 1));
    // More than the 2 × 170 MB that the stages write, with the first budget and the records.
    EXPECT_GT(asked, 600'000'000u);
    // Nothing of a run was made on the volume.
    EXPECT_TRUE(fs::is_empty(small.path / "runs"));
  }

  // The volume the validation asks for (its folder of runs takes a block of it).
  Volume fitting(work_.path / "fitting", asked + (64 << 10));
  ASSERT_TRUE(fitting.mounted);
  const fs::path path = save(request(json::parse(config.out), samples, fitting.path / "runs"), "fitting.json");
  ASSERT_NO_FATAL_FAILURE(validated_runs_to_its_end(path, samples));
}

// Small batches on volumes of about their floor ("3 × entrées + 256 Mio") and twice what they
// write at their peak, where validate asked some ten times that when it costed a read sample as a
// 16 Mb genome's assembly: two 300 kb slices of the Klebsiella genomes (some 43 MB at their peak)
// on 340 MiB, and the demo read pair's first 20,000 pairs with a 300 kb slice (some 62 MB) on
// 400 MiB. validate accepts each, and each runs to its end there.
TEST_F(ReadyChain, SmallBatchesRunOnVolumesOfTwiceTheirPeak) {
  const fs::path examples =
      fs::path(ORVAN_SOURCE_DIR) / "data/kleborate-examples/usr/share/doc/kleborate/examples/data";
  if (!fs::exists(examples / "Klebs_HS11286.fna.xz") || !fs::exists(examples / "NTUH-K2044.fna.xz"))
    GTEST_SKIP() << "the Klebsiella example genomes are not installed";
  if (!waiting_.empty()) GTEST_SKIP() << "the bundle waits for programs or databases of this tree";
  // 300 kb of a genome's chromosome, from its first megabase on, as one record.
  auto slice = [&](const std::string& name, const std::string& id) -> json {
    const fs::path whole = work_.path / (name + ".fasta");
    EXPECT_EQ(std::system(("xz -dc " + q(examples / (name + ".fna.xz")) + " > " + q(whole)).c_str()), 0);
    const std::string text = slurp(whole);
    const std::size_t header_end = text.find('\n');
    std::string chromosome;
    for (std::size_t at = header_end + 1; at < text.size() && text[at] != '>';) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      chromosome.append(text, at, end - at);
      at = end + 1;
    }
    const std::string part = chromosome.substr(1'000'000, 300'000);
    std::string fasta = ">" + text.substr(1, text.find(' ') - 1) + "_part\n";
    for (std::size_t at = 0; at < part.size(); at += 80) fasta += part.substr(at, 80) + "\n";
    const fs::path path = work_.path / (id + ".fasta");
    spit(path, fasta);
    return {{"sample_id", id}, {"input_kind", "fasta"}, {"files", {path.string()}}};
  };
  json pairs = {{"sample_id", "reads_20k"}, {"input_kind", "fastq_paired"}, {"files", json::array()}};
  for (const char* mate : {"1", "2"}) {
    const fs::path path = work_.path / (std::string("reads_20k_") + mate + ".fastq.gz");
    const fs::path source = kReads / (std::string("short_reads_") + mate + ".fastq.gz");
    ASSERT_EQ(std::system(("gzip -dc " + q(source) + " | head -n 80000 | gzip -c > " + q(path)).c_str()), 0);
    pairs["files"].push_back(path.string());
  }
  const json first = slice("Klebs_HS11286", "HS11286_300k");
  const json second = slice("NTUH-K2044", "NTUH_300k");
  Outcome config = engine({"bundle-config", bundle_.string()}, work_.path);
  ASSERT_EQ(config.status, 0) << config.err;

  struct Case {
    std::string name;
    json samples;
    std::uint64_t mib;
  };
  for (const Case& c : {Case{"two_assemblies", json::array({first, second}), 340},
                        Case{"reads_and_assembly", json::array({pairs, second}), 400}}) {
    SCOPED_TRACE(c.name);
    Volume volume(work_.path / c.name, c.mib << 20);
    if (!volume.mounted) GTEST_SKIP() << "cannot mount a small file system here";
    const fs::path path = save(request(json::parse(config.out), c.samples, volume.path / "runs"), c.name + ".json");
    ASSERT_NO_FATAL_FAILURE(validated_runs_to_its_end(path, c.samples));
  }
}
