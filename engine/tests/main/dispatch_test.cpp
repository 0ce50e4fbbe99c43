#include "main/dispatch.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <orvan/base/fastx.hpp>
#include <orvan/base/json.hpp>
#include <regex>

#include "engine_process.hpp"
#include "inputs/fingerprint.hpp"
#include "inputs/request_validation.hpp"
#include "orvan/base/stream.hpp"
#include "platform/process_table.hpp"
#include "records/request.hpp"
#include "records/run.hpp"
#include "runner/json_documents.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine;
using namespace orvan::engine::testing;

namespace {

const std::string kUsageLine =
    "Usage : orvan-engine validate|run|resource-plan <requete.json> ; history <dossier> ; hash <fichier> ; "
    "cancel|activity <dossier-analyse> ; reports <dossier-analyse|échantillon> ; report "
    "<dossier-analyse|échantillon> <id> ; annotations <fichier.gff> ; resources ; bundle-config <base-préparée> ; "
    "auto-config <dossier> ; import-databases <installation> <pack> ; species-call <sortie-classifieur> <contigs> "
    "<mode>\n";
// The usage line, then every command.
const std::string kUsageText = kUsageLine + kCommandList;

// The run's folder in `out`; the engine's short-lived write probes beside it are not runs.
fs::path only_run_folder(const fs::path& out) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(out, ec))
    if (e.path().filename().string().rfind("run-", 0) == 0) return e.path();
  return {};
}

// Waits until the run's latest manifest shows a running stage.
bool wait_for_running_stage(const fs::path& out) {
  return wait_until([&] {
    fs::path folder = only_run_folder(out);
    if (folder.empty()) return false;
    std::vector<fs::path> manifests;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      if (e.path().extension() == ".json" && e.path().filename().string().rfind("manifest.", 0) == 0)
        manifests.push_back(e.path());
    }
    return manifests.size() >= 2;
  });
}

}  // namespace

TEST(EngineEntry, WordsArgumentCountsAndErrors) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{}, kUsageText},
      {{"run"}, kUsageText},
      {{"resources", "x"}, "Commande inconnue\n"},
      {{"Validate", "x"}, "Commande inconnue\n"},
      {{"hash", "a", "b"}, kUsageText},
      {{"a", "b", "c", "d", "e"}, kUsageText},
  };
  for (const auto& c : cases) {
    EngineResult r = run_engine(dir.path, c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// --help and --version answer on standard output and succeed; the help names every command.
TEST(EngineEntry, HelpListsEveryCommandAndVersionSucceeds) {
  TempDir dir;
  EngineResult help = run_engine(dir.path, {"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out, kUsageText);
  for (const char* word :
       {"validate", "run", "history", "hash", "cancel", "resources", "resource-plan", "activity", "reports", "report",
        "annotations", "import-databases", "species-call", "auto-config", "bundle-config"}) {
    EXPECT_NE(help.out.find(std::string("\n  ") + word + " "), std::string::npos) << word;
  }
  // The usage line names every command of the list, with the arguments its own usage gives.
  std::map<std::string, std::string> named;
  std::string_view groups = std::string_view(kUsageLine).substr(std::strlen("Usage : orvan-engine "));
  groups.remove_suffix(1);
  while (!groups.empty()) {
    const size_t end = groups.find(" ; ");
    std::string_view group = groups.substr(0, end);
    groups = end == std::string_view::npos ? std::string_view() : groups.substr(end + 3);
    const size_t space = group.find(' ');
    const std::string arguments(space == std::string_view::npos ? "" : group.substr(space));
    std::string_view words = group.substr(0, space);
    while (!words.empty()) {
      const size_t bar = words.find('|');
      named[std::string(words.substr(0, bar))] = arguments;
      words = bar == std::string_view::npos ? std::string_view() : words.substr(bar + 1);
    }
  }
  std::size_t listed = 0;
  for (std::string_view list = kCommandList; !list.empty();) {
    const size_t end = list.find('\n');
    const std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (!line.starts_with("  ")) continue;
    const std::string word(line.substr(2, line.find(' ', 2) - 2));
    ++listed;
    ASSERT_TRUE(named.count(word)) << word;
    EngineResult usage = run_engine(dir.path, {word, "--help"});
    EXPECT_EQ(usage.out.substr(0, usage.out.find('\n')), "Usage : orvan-engine " + word + named[word]) << word;
  }
  EXPECT_EQ(listed, 15u);
  EXPECT_EQ(named.size(), listed);
  EngineResult version = run_engine(dir.path, {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::string("orvan-engine ") + kEngineVersion + "\n");
}

// Every command word answers "<word> --help" and "help <word>" with its own usage on standard
// output and succeeds, whatever number of arguments the word takes; "help" alone is --help.
TEST(EngineEntry, EveryCommandWordPrintsItsUsage) {
  TempDir dir;
  struct Case {
    std::string word;
    std::string usage;
  };
  const std::vector<Case> cases = {
      {"validate",
       "Usage : orvan-engine validate <requete.json>\n  vérifie une requête et liste chacun de ses problèmes\n"},
      {"run", "Usage : orvan-engine run <requete.json>\n  lance l'analyse ; suit les étapes sur la sortie d'erreur\n"},
      {"history", "Usage : orvan-engine history <dossier>\n  analyses d'un dossier de résultats\n"},
      {"activity", "Usage : orvan-engine activity <dossier-analyse>\n"},
      {"cancel", "Usage : orvan-engine cancel <dossier-analyse>\n"},
      {"reports", "Usage : orvan-engine reports <dossier-analyse|échantillon>\n"},
      {"report",
       "Usage : orvan-engine report <dossier-analyse|échantillon> <id>\n  une page de rapport, autonome (hors "
       "ligne)\n"},
      {"annotations", "Usage : orvan-engine annotations <fichier.gff>\n"},
      {"hash", "Usage : orvan-engine hash <fichier>\n  empreinte SHA-256 d'un fichier\n"},
      {"resources", "Usage : orvan-engine resources\n  processeurs, mémoire et budget conseillé de la machine\n"},
      {"resource-plan", "Usage : orvan-engine resource-plan <requete.json>\n"},
      {"bundle-config", "Usage : orvan-engine bundle-config <base-préparée>\n"},
      {"auto-config", "Usage : orvan-engine auto-config <dossier>\n"},
      {"import-databases", "Usage : orvan-engine import-databases <installation> <pack>\n"},
      {"species-call",
       "Usage : orvan-engine species-call <sortie-classifieur> <contigs> <mode>\n  espèce dominante d'une "
       "classification\n"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{c.word, "--help"}, {"help", c.word}}) {
      EngineResult r = run_engine(dir.path, args);
      EXPECT_EQ(r.code, 0) << c.word;
      EXPECT_EQ(r.err, "") << c.word;
      EXPECT_EQ(r.out.substr(0, c.usage.size()), c.usage) << c.word;
      // Two lines: the usage, then what the command does.
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
      EXPECT_NE(r.out.find("\n  "), std::string::npos) << r.out;
    }
  }
  EXPECT_EQ(cases.size(),
            static_cast<size_t>(std::count(kCommandList, kCommandList + std::strlen(kCommandList), '\n')) - 2);
  EngineResult all = run_engine(dir.path, {"help"});
  EXPECT_EQ(all.code, 0);
  EXPECT_EQ(all.out, kUsageText);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"help", "nosuch"}, {"nosuch", "--help"}, {"help", "Run"}}) {
    EngineResult r = run_engine(dir.path, args);
    EXPECT_EQ(r.code, 1) << args[1];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Commande inconnue\n");
  }
}

// A run folder lists the pages of its samples, each led by the sample's folder; a page is drawn
// by the same identifier. A run folder without pages says why.
TEST(EngineEntry, ReportsOfARunFolder) {
  TempDir dir;
  const fs::path run = dir.path / "run-1";
  Request request = small_request(dir.path);
  request.samples = {Sample{"S1", "fasta", {}}, Sample{"S2", "fasta", {}}};
  fs::create_directories(run);
  write_request_document(run / "request.json", request);
  orvan::engine::Run record;
  record.id = "run-1";
  record.directory = run;
  record.status = "failed";
  record.error = "annotwell : code de retour 1 ; fin de x :\nContig name too long";
  write_run_record(run / "manifest.0000001.json", record);
  EngineResult none = run_engine(dir.path, {"reports", run.string()});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, "Aucune page dans " + run.string() +
                          " : l'analyse est terminée (failed) sans qu'aucune étape n'ait écrit de page : annotwell : "
                          "code de retour 1 ; fin de x :\n");

  spit(run / "S2" / "01_qc" / "readscrub" / "readscrub.html", "<html><body>S2</body></html>");
  EngineResult listed = run_engine(dir.path, {"reports", run.string()});
  ASSERT_EQ(listed.code, 0) << listed.err;
  auto entries = nlohmann::json::parse(listed.out);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["id"], "S2/01_qc/readscrub/readscrub.html");
  EXPECT_EQ(entries[0]["path"], "S2/01_qc/readscrub/readscrub.html");
  EngineResult page = run_engine(dir.path, {"report", run.string(), "S2/01_qc/readscrub/readscrub.html"});
  ASSERT_EQ(page.code, 0) << page.err;
  EXPECT_NE(nlohmann::json::parse(page.out)["html"].get<std::string>().find("S2"), std::string::npos);
  EXPECT_EQ(run_engine(dir.path, {"report", run.string(), "S3/01_qc/readscrub/readscrub.html"}).code, 1);

  // A page or an annotation file that is a named pipe is refused at once, not waited on.
  fs::remove(run / "S2" / "01_qc" / "readscrub" / "readscrub.html");
  ASSERT_EQ(::mkfifo((run / "S2" / "01_qc" / "readscrub" / "readscrub.html").c_str(), 0600), 0);
  EngineResult piped = run_engine(dir.path, {"report", run.string(), "S2/01_qc/readscrub/readscrub.html"});
  EXPECT_EQ(piped.code, 1);  // -1 when the engine was still waiting at the deadline
  ASSERT_EQ(::mkfifo((run / "S2" / "annotation.gff").c_str(), 0600), 0);
  EngineResult gff = run_engine(dir.path, {"annotations", (run / "S2" / "annotation.gff").string()});
  EXPECT_EQ(gff.code, 1);
  EXPECT_EQ(gff.err, "Entrée absente ou fichier non régulier (tube nommé)\n");
}

TEST(EngineEntry, HashOfEmptyFile) {
  TempDir dir;
  spit(dir.path / "empty", "");
  EngineResult r = run_engine(dir.path, {"hash", (dir.path / "empty").string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "{\n  \"sha256\": \"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"\n}\n");
}

// A sample with nothing classified has no call: the answer is the JSON null, printed. A classified
// twin answers its call.
TEST(EngineEntry, SpeciesCallWithoutACallPrintsNull) {
  TempDir dir;
  spit(dir.path / "unclassified.txt", "100.00\t10\t10\tU\t0\tunclassified\n");
  spit(dir.path / "classified.txt",
       "0.00\t0\t0\tU\t0\tunclassified\n100.00\t10\t0\tG\t561\tEscherichia\n100.00\t10\t10\tS\t562\t  "
       "Escherichia coli\n");
  EngineResult none =
      run_engine(dir.path, {"species-call", (dir.path / "unclassified.txt").string(), "absent", "fastq_paired"});
  EXPECT_EQ(none.code, 0) << none.err;
  EXPECT_EQ(none.out, "null\n");
  EngineResult call =
      run_engine(dir.path, {"species-call", (dir.path / "classified.txt").string(), "absent", "fastq_paired"});
  EXPECT_EQ(call.code, 0) << call.err;
  EXPECT_EQ(nlohmann::json::parse(call.out)["name"], "Escherichia coli");
}

// A named pipe given to hash has no writer: the command answers at once instead of waiting.
TEST(EngineEntry, HashRefusesANamedPipe) {
  TempDir dir;
  const fs::path fifo = dir.path / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EngineResult r = run_engine(dir.path, {"hash", fifo.string()});
  EXPECT_EQ(r.code, 1);  // -1 when the engine was still waiting at the deadline
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, fifo.string() + ": Entrée absente ou fichier non régulier (tube nommé)\n");
}

// A named pipe in a run folder, where a manifest, "activity.json" or a log should be, is never
// opened to be read: history lists that folder as damaged with the reason and lists the other
// runs, and activity answers without it. Each command has the engine process's deadline.
TEST(EngineEntry, PipesInRunFoldersAreNotWaitedOn) {
  TempDir dir;
  EngineResult ok = run_engine(dir.path, {"run", qc_request(dir.path).string()});
  ASSERT_EQ(ok.code, 0) << ok.err;
  const nlohmann::json record = nlohmann::json::parse(ok.out);
  const fs::path run = record["directory"].get<std::string>();
  const fs::path piped = dir.path / "out" / "run-piped";
  fs::create_directories(piped);
  spit(piped / "request.json", "{}");
  spit(piped / "run.lock", "");
  ASSERT_EQ(::mkfifo((piped / "manifest.0000001.json").c_str(), 0600), 0);
  fs::remove(run / "activity.json");
  ASSERT_EQ(::mkfifo((run / "activity.json").c_str(), 0600), 0);
  const fs::path log = record["stages"].back()["stdout"].get<std::string>();
  fs::remove(log);
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  const std::string refused = "Entrée absente ou fichier non régulier (tube nommé)";
  // A run recorded as running whose engine is gone, its list of process groups a pipe: settling
  // it reads that list to stop what the engine left.
  const fs::path gone = dir.path / "out" / "run-gone";
  fs::create_directories(gone);
  spit(gone / "request.json", "{}");
  spit(gone / "run.lock", "");
  nlohmann::json running = record;
  running["id"] = "run-gone";
  running["directory"] = gone.string();
  running["status"] = "running";
  spit(gone / "manifest.0000001.json", running.dump(2));
  ASSERT_EQ(::mkfifo((gone / "process-groups").c_str(), 0600), 0);

  EngineResult h = run_engine(dir.path, {"history", (dir.path / "out").string()});
  ASSERT_EQ(h.code, 0) << h.err;  // -1 when the engine was still waiting at the deadline
  const auto runs = nlohmann::json::parse(h.out);
  ASSERT_EQ(runs.size(), 3u) << h.out;
  for (const auto& listed : runs) {
    if (listed["id"] == "run-piped") {
      EXPECT_EQ(listed["status"], "damaged");
      EXPECT_EQ(listed["error"], (piped / "manifest.0000001.json").string() + ": " + refused);
    } else if (listed["id"] == "run-gone") {
      EXPECT_EQ(listed["status"], "interrupted");
    } else {
      EXPECT_EQ(listed["status"], "completed");
    }
  }
  EngineResult g = run_engine(dir.path, {"cancel", gone.string()});
  EXPECT_EQ(g.code, 1);
  EXPECT_EQ(g.err, "Analyse interrompue (interrupted) : son moteur s'est arrêté, rien à arrêter\n");

  EngineResult a = run_engine(dir.path, {"activity", run.string()});
  ASSERT_EQ(a.code, 0) << a.err;
  const auto answer = nlohmann::json::parse(a.out);
  EXPECT_TRUE(answer["activity"].is_null());
  EXPECT_EQ(answer["logs"][0]["error"], refused);
  EXPECT_TRUE(answer["logs"][1].contains("tail")) << a.out;

  EngineResult b = run_engine(dir.path, {"activity", piped.string()});
  EXPECT_EQ(b.code, 1);
  EXPECT_EQ(b.err, refused + "\n");

  // The stop file of a run whose engine may be alive (no record yet): a pipe in its place,
  // without a reader, is refused at once; a link there is not written through.
  const fs::path starting = dir.path / "out" / "run-starting";
  fs::create_directories(starting);
  spit(starting / "request.json", "{}");
  ASSERT_EQ(::mkfifo((starting / "CANCEL").c_str(), 0600), 0);
  EngineResult c = run_engine(dir.path, {"cancel", starting.string()});
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(c.err, (starting / "CANCEL").string() + ": " + refused + "\n");
  fs::remove(starting / "CANCEL");
  spit(dir.path / "elsewhere", "kept");
  fs::create_symlink(dir.path / "elsewhere", starting / "CANCEL");
  c = run_engine(dir.path, {"cancel", starting.string()});
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(c.err, (starting / "CANCEL").string() + ": Too many levels of symbolic links (os error 40)\n");
  EXPECT_EQ(slurp(dir.path / "elsewhere"), "kept");
  // A hard link there to a file outside the run folder: the stop file is a new file put in its
  // place, the file outside keeps its content.
  fs::remove(starting / "CANCEL");
  fs::create_hard_link(dir.path / "elsewhere", starting / "CANCEL");
  c = run_engine(dir.path, {"cancel", starting.string()});
  EXPECT_EQ(c.code, 0) << c.err;
  EXPECT_EQ(slurp(dir.path / "elsewhere"), "kept");
  EXPECT_EQ(slurp(starting / "CANCEL"), "requested\n");
  EXPECT_EQ(fs::hard_link_count(starting / "CANCEL"), 1u);
  EXPECT_EQ(fs::hard_link_count(dir.path / "elsewhere"), 1u);
}

TEST(EngineEntry, CancelNeedsARegularRequestFile) {
  TempDir dir;
  const fs::path run = dir.path / "run-x";
  fs::create_directory(run);
  EngineResult r = run_engine(dir.path, {"cancel", run.string()});
  EXPECT_EQ(r.err, "Dossier d'analyse inconnu\n");
  fs::create_directory(run / "request.json");
  r = run_engine(dir.path, {"cancel", run.string()});
  EXPECT_EQ(r.err, "Dossier d'analyse inconnu\n");
  EXPECT_FALSE(fs::exists(run / "CANCEL"));
  fs::remove(run / "request.json");
  spit(run / "request.json", "{}");
  for (int i = 0; i < 2; ++i) {
    r = run_engine(dir.path, {"cancel", i == 0 ? run.string() : run.string() + "/"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"stop_requested\": true\n}\n");
  }
  EXPECT_EQ(slurp(run / "CANCEL"), "requested\n");

  // A folder not named as a run is no run folder, whatever it holds.
  const fs::path other = dir.path / "analyse";
  fs::create_directory(other);
  spit(other / "request.json", "{}");
  r = run_engine(dir.path, {"cancel", other.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Dossier d'analyse inconnu : son nom doit commencer par « run- »\n");
  EXPECT_FALSE(fs::exists(other / "CANCEL"));
}

TEST(EngineEntry, ValidateAnswersTheValidatedInputs) {
  TempDir dir;
  EngineResult r = run_engine(dir.path, {"validate", qc_request(dir.path).string()});
  ASSERT_EQ(r.code, 0) << r.err;
  auto answer = nlohmann::json::parse(r.out);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0][0]["records"], 4);
  // The answer lists files only; each is said with its sample's identifier on standard error.
  EXPECT_EQ(r.err, "S1 : " + answer[0][0]["path"].get<std::string>() + " (enregistrements : 4, bases : " +
                       std::to_string(answer[0][0]["bases"].get<std::uint64_t>()) + ")\n");
  spit(dir.path / "bad.json", "{\"surprise\": 1}");
  r = run_engine(dir.path, {"validate", (dir.path / "bad.json").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("unknown field"), std::string::npos) << r.err;
}

// A missing input is said once, under its sample's files (the resource planner, which could not
// measure it, does not say it again); a value of the wrong kind is named by its field.
TEST(EngineEntry, ValidateSaysEachProblemOnceWithItsField) {
  TempDir dir;
  Request request;
  const fs::path path = qc_request(dir.path, &request);
  const fs::path missing = dir.path / "nosuch.fastq";
  request.samples[0].files = {missing};
  spit(path, request.to_json(json::Layout::pretty));
  EngineResult r = run_engine(dir.path, {"validate", path.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "samples[0].files = [\"" + missing.string() + "\"] : Entrée absente ou fichier non régulier\n");

  std::string text = request.to_json(json::Layout::compact);
  text.replace(text.find("\"threads\":1"), 11, "\"threads\":\"4\"");
  spit(path, text);
  r = run_engine(dir.path, {"validate", path.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("threads = \"4\" : valeurs permises : un nombre entier positif ou nul, sans "
                        "guillemets (invalid type: string \"4\", expected usize at line 1 column ",
                        0),
            0u)
      << r.err;
}

// A refused value is shown with its control characters escaped, as its NUL already was: a sample
// id holding a line feed, a terminal's escape sequence and a C1 control (a one-character CSI)
// forges no line and drives no terminal; the refusal is one line.
TEST(EngineEntry, ValidateShowsTheControlCharactersOfARefusedValueEscaped) {
  TempDir dir;
  Request request;
  const fs::path path = qc_request(dir.path, &request);
  request.samples[0].sample_id =
      "a\nb\x1b[31mRED\x7f\xc2\x9b"
      "1m\xc3\xa9";
  spit(path, request.to_json(json::Layout::pretty));
  EngineResult r = run_engine(dir.path, {"validate", path.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "samples[0].sample_id = \"a\\u000ab\\u001b[31mRED\\u007f\\u009b1m\xc3\xa9\" : " +
                       std::string(kBadSampleId) + "\n");
}

// A tool's version made only of Unicode white space (a no-break space) is no version: the
// program is refused however right its digest.
TEST(EngineEntry, ValidateRefusesAToolWithABlankUnicodeVersion) {
  TempDir dir;
  Request request;
  const fs::path path = qc_request(dir.path, &request);
  request.tools.readscrub->version = "\u00a0";
  spit(path, request.to_json(json::Layout::pretty));
  EngineResult r = run_engine(dir.path, {"validate", path.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Identité/version déclarée invalide du binaire " + request.tools.readscrub->path.string() + "\n");
  request.tools.readscrub->version = "\u00a01.0";
  spit(path, request.to_json(json::Layout::pretty));
  EXPECT_EQ(run_engine(dir.path, {"validate", path.string()}).code, 0);
}

// A pair whose R1 (or R2) is a gzip stream cut short, beside a mate file that ends sooner: the
// cut is said as it is for that file alone, naming it, where the pair used to say only that the
// counts differ. The same pair uncut still says that.
TEST(EngineEntry, ValidateSaysACutGzipOfAPair) {
  TempDir dir;
  Request request;
  const fs::path path = qc_request(dir.path, &request);
  auto reads = [](int count, int mate) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      std::string bases;
      for (int j = 0; j < 60; ++j) bases += "ACGT"[(i * 7 + j * (j + mate)) % 4];
      text +=
          "@r" + std::to_string(i) + "/" + std::to_string(mate) + "\n" + bases + "\n+\n" + std::string(60, 'I') + "\n";
    }
    return text;
  };
  auto gzip = [](const std::string& text) {
    std::string out;
    orvan::base::gzip_member(text, 6, out);
    return out;
  };
  struct Case {
    const char* what;
    bool cut;
    bool long_r1;  // the longer file is R1 (else R2)
  };
  for (const Case& c : {Case{"R1 cut", true, true}, Case{"R2 cut", true, false}, Case{"uncut", false, true}}) {
    SCOPED_TRACE(c.what);
    // Cut well past the other file's end and past what one read of the file takes in.
    std::string longer = gzip(reads(20000, c.long_r1 ? 1 : 2));
    if (c.cut) longer.resize(longer.size() * 3 / 4);
    const fs::path r1 = dir.path / "s_R1.fastq.gz", r2 = dir.path / "s_R2.fastq.gz";
    spit(c.long_r1 ? r1 : r2, longer);
    spit(c.long_r1 ? r2 : r1, gzip(reads(20, c.long_r1 ? 2 : 1)));
    request.samples[0].input_kind = "fastq_paired";
    request.samples[0].files = {r1, r2};
    spit(path, request.to_json(json::Layout::pretty));
    EngineResult r = run_engine(dir.path, {"validate", path.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    const std::string field = "samples[0].files = [\"" + r1.string() + "\", \"" + r2.string() + "\"] : ";
    const fs::path cut = c.long_r1 ? r1 : r2;
    EXPECT_EQ(r.err, field +
                         (c.cut ? cut.string() + ": truncated gzip stream (unexpected end of file)"
                                : std::string("Les fichiers R1/R2 n'ont pas le même nombre de reads")) +
                         "\n");
  }
}

// The engine program plans the readscrub built beside it (the one the bundle ships) at 4 GiB for a
// read sample, and a trimmer it does not know at 10 GiB.
TEST(EngineEntry, ResourcePlanKnowsTheBuiltTrimmer) {
  TempDir dir;
  const fs::path built = ORVAN_BINARY_DIR "/bin/readscrub";
  if (!fs::exists(built)) GTEST_SKIP() << "readscrub is not built";
  const fs::path stranger = helper("fake_readscrub");
  for (const fs::path& trimmer : {built, stranger}) {
    SCOPED_TRACE(trimmer.string());
    Request request = small_request(dir.path, 8);
    request.profile = "orvan_ready";
    request.samples = {
        Sample{"S1", "fastq_paired", {write_fastq(dir.path / "r1.fq"), write_fastq(dir.path / "r2.fq")}}};
    ReadyPipeline pipeline;
    pipeline.tools["readscrub"] = tool_for(trimmer, "build");
    request.ready_pipeline = pipeline;
    spit(dir.path / "request.json", request.to_json(json::Layout::pretty));
    EngineResult r = run_engine(dir.path, {"resource-plan", (dir.path / "request.json").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto plan = nlohmann::json::parse(r.out);
    EXPECT_EQ(plan["readscrub_estimated_memory_gib"], trimmer == built ? 4 : 10);
  }
}

// The planner reads each input's size as the file system records it: a folder or a named pipe
// given as an input is planned (the pipe never opened, so never waited on) and left to the
// validation to refuse with its field; only a size that cannot be read at all ends the plan.
TEST(EngineEntry, ResourcePlanMeasuresInputsWithoutOpeningThem) {
  TempDir dir;
  fs::create_directories(dir.path / "folder");
  ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0600), 0);
  const fs::path reads = write_fastq(dir.path / "r1.fq");
  for (const char* odd : {"folder", "pipe"}) {
    SCOPED_TRACE(odd);
    Request request = small_request(dir.path, 1);
    request.samples = {Sample{"S1", "fastq_paired", {reads, dir.path / odd}}};
    spit(dir.path / "request.json", request.to_json(json::Layout::pretty));
    EngineResult r = run_engine(dir.path, {"resource-plan", (dir.path / "request.json").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    struct stat info {};
    ASSERT_EQ(::stat((dir.path / odd).c_str(), &info), 0);
    EXPECT_EQ(nlohmann::json::parse(r.out)["input_bytes"],
              fs::file_size(reads) + static_cast<std::uint64_t>(info.st_size));
  }
  Request request = small_request(dir.path, 1);
  request.samples = {Sample{"S1", "fastq_single", {dir.path / "missing.fq"}}};
  spit(dir.path / "request.json", request.to_json(json::Layout::pretty));
  EngineResult r = run_engine(dir.path, {"resource-plan", (dir.path / "request.json").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind((dir.path / "missing.fq").string() + " : No such file or directory", 0), 0u) << r.err;
}

TEST(EngineRun, QualityControlRunCompletes) {
  TempDir dir;
  EngineResult r = run_engine(dir.path, {"run", qc_request(dir.path).string()});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  ASSERT_EQ(r.out.rfind("{\n  \"id\": \"run-", 0), 0u) << r.out;
  auto record = nlohmann::json::parse(r.out);
  EXPECT_EQ(record["status"], "completed");
  EXPECT_TRUE(record["error"].is_null());
  ASSERT_EQ(record["stages"].size(), 1u);
  EXPECT_EQ(record["stages"][0]["name"], "readscrub");
  EXPECT_EQ(record["planned_stages"][0]["name"], "readscrub");
  fs::path folder = record["directory"].get<std::string>();
  EXPECT_TRUE(fs::exists(folder / "run.lock"));
  EXPECT_TRUE(fs::exists(folder / "request.json"));
  EXPECT_TRUE(fs::exists(folder / "S1" / "inputs" / "input-0.fastq"));
  EXPECT_EQ(record["snapshot"], 4);
  EXPECT_TRUE(fs::exists(folder / "manifest.0000004.json"));
  auto results = nlohmann::json::parse(slurp(folder / "S1" / "resultats.json"));
  EXPECT_EQ(results["quality"].size(), 8u);
  EXPECT_EQ(results["quality"][4]["key"], "readscrub.after_filtering.total_reads");
  EXPECT_EQ(results["quality"][4]["value"], 10);
  EXPECT_EQ(results["files"][0]["id"], "readscrub-source");
  EXPECT_EQ(results["files"][0]["path"], "01_qc/readscrub/S1_readscrub.json");
  EXPECT_EQ(results["stages"][0]["result_status"], "parsed");
  EXPECT_EQ(results["analysis"]["input_type"], "fastq_single");
  auto phenotype = nlohmann::json::parse(slurp(folder / "S1" / "phenotype.research.json"));
  ASSERT_EQ(phenotype["predictions"].size(), 6u);
  EXPECT_EQ(phenotype["predictions"][0]["drug"], "ampicillin");
  EXPECT_EQ(phenotype["predictions"][5]["drug"], "gentamicin");
  EXPECT_EQ(phenotype["predictions"][0]["category"], "UN");
  EXPECT_TRUE(phenotype["predictions"][0]["rule_id"].is_null());
  EXPECT_EQ(phenotype["species_status"], "not_identified_by_this_profile");
  EXPECT_TRUE(phenotype["expected_species_metadata"].is_null());

  EngineResult h = run_engine(dir.path, {"history", (dir.path / "out").string()});
  ASSERT_EQ(h.code, 0) << h.err;
  auto runs = nlohmann::json::parse(h.out);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(h.out.rfind("[\n  {\n    \"batch_name\"", 0), 0u);
  EXPECT_EQ(runs[0]["status"], "completed");
}

// While it runs, the engine says on standard error when each stage starts and ends (the answer
// on standard output is unchanged).
TEST(EngineRun, ProgressOfEachStageOnStandardError) {
  TempDir dir;
  EngineResult ok = run_engine(dir.path, {"run", qc_request(dir.path).string()});
  ASSERT_EQ(ok.code, 0) << ok.err;
  const std::regex started(R"(\[\d\d:\d\d:\d\d\] S1 readscrub running)");
  const std::regex ended(R"(\[\d\d:\d\d:\d\d\] S1 readscrub completed \(\d+\.\d s\))");
  const std::string first = ok.err.substr(0, ok.err.find('\n'));
  EXPECT_TRUE(std::regex_match(first, started)) << ok.err;
  const std::string second = ok.err.substr(first.size() + 1, ok.err.find('\n', first.size() + 1) - first.size() - 1);
  EXPECT_TRUE(std::regex_match(second, ended)) << ok.err;
  EXPECT_EQ(std::count(ok.err.begin(), ok.err.end(), '\n'), 2);
  EXPECT_EQ(nlohmann::json::parse(ok.out)["status"], "completed");

  EngineResult failed = run_engine(dir.path, {"run", qc_request(dir.path).string()}, {{"FAKE_READS_AFTER", "0"}});
  EXPECT_EQ(failed.code, 1);
  EXPECT_NE(failed.err.find(" S1 readscrub failed : Aucune lecture conservée"), std::string::npos) << failed.err;
}

// A stage that fails shows, below its line, the end of the program's error log (its own words
// on why it stopped), and the samples of the batch that were never started are named.
TEST(EngineRun, FailedStageShowsItsLogAndTheSamplesNotStarted) {
  TempDir dir;
  Request request;
  fs::path path = qc_request(dir.path, &request);
  for (const char* id : {"S2", "S3"}) {
    Sample more = request.samples[0];
    more.sample_id = id;
    more.files = {write_fastq(dir.path / (std::string(id) + ".fastq"))};
    request.samples.push_back(more);
  }
  spit(path, request.to_json(json::Layout::pretty));
  EngineResult r =
      run_engine(dir.path, {"run", path.string()}, {{"FAKE_FAIL_SAYING", "reading the reads\nl'entrée est vide\n"}});
  EXPECT_EQ(r.code, 1);
  std::vector<std::string> lines;
  for (size_t at = 0; at < r.err.size();) {
    size_t end = r.err.find('\n', at);
    lines.push_back(r.err.substr(at, end - at));
    at = end == std::string::npos ? r.err.size() : end + 1;
  }
  ASSERT_EQ(lines.size(), 6u) << r.err;
  EXPECT_TRUE(
      std::regex_match(lines[1], std::regex(R"(\[\d\d:\d\d:\d\d\] S1 readscrub failed : readscrub : code de )"
                                            R"(retour 3 ; fin de .*/S1/logs/readscrub\.stderr\.log : \(\d+\.\d s\))")))
      << lines[1];
  EXPECT_EQ(lines[2], "    reading the reads");
  EXPECT_EQ(lines[3], "    l'entrée est vide");
  EXPECT_TRUE(std::regex_match(
      lines[4],
      std::regex(R"(\[\d\d:\d\d:\d\d\] S1 la série s'arrête ici ; échantillons suivants non lancés : S2, S3)")))
      << lines[4];
  auto record = nlohmann::json::parse(r.out);
  // The run's own line ends standard error: its error as its record holds it (the stage's, whose
  // log lines are above already).
  const std::string error = record["error"];
  EXPECT_TRUE(std::regex_match(lines[5], std::regex(R"(\[\d\d:\d\d:\d\d\] run-\S+ failed : .*)"))) << lines[5];
  EXPECT_EQ(lines[5].substr(lines[5].find(" failed : ") + 10), error.substr(0, error.find('\n')));
  EXPECT_EQ(record["status"], "failed");
  EXPECT_EQ(record["stages"].size(), 1u);
  fs::path folder = record["directory"].get<std::string>();
  EXPECT_FALSE(fs::exists(folder / "S2"));

  // The last sample of a batch has no later one to name.
  request.samples.resize(1);
  spit(path, request.to_json(json::Layout::pretty));
  r = run_engine(dir.path, {"run", path.string()}, {{"FAKE_FAIL_SAYING", "stopped\n"}});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 4) << r.err;
  EXPECT_EQ(r.err.find("non lancés"), std::string::npos) << r.err;
}

// A request file that cannot be read is named (a mistyped path, or an option the engine lacks).
TEST(EngineEntry, UnreadableRequestFileIsNamed) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {{"run", "/nonexistent.json"},
            "Fichier de requête illisible /nonexistent.json : No such file or directory (os error 2)\n"},
           {{"run", "--aide"}, "Fichier de requête illisible --aide : No such file or directory (os error 2)\n"},
           {{"validate", dir.path.string()},
            "Fichier de requête illisible " + dir.path.string() + " : Is a directory (os error 21)\n"},
           {{"resource-plan", "/nonexistent.json"},
            "Fichier de requête illisible /nonexistent.json : No such file or directory (os error 2)\n"},
       }) {
    EngineResult r = run_engine(dir.path, c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// "reports" and "report" name the folder they cannot read (a mistyped sample under a run, a file).
TEST(EngineEntry, ReportsNameTheFolderTheyCannotRead) {
  TempDir dir;
  const fs::path missing = dir.path / "run-1" / "nosuch";
  const fs::path file = dir.path / "request.json";
  spit(file, "{}");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {{"reports", missing.string()},
            "Dossier illisible " + missing.string() + " : No such file or directory (os error 2)\n"},
           {{"report", missing.string(), "S1/x.html"},
            "Dossier illisible " + missing.string() + " : No such file or directory (os error 2)\n"},
           {{"reports", file.string()}, "Dossier illisible " + file.string() + " : Not a directory (os error 20)\n"},
       }) {
    EngineResult r = run_engine(dir.path, c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// "reports" on a folder that is not a run folder keeps its answer, the empty list, and says on
// standard error why it is empty, naming the runs the folder holds.
TEST(EngineEntry, ReportsOutsideARunSaysWhy) {
  TempDir dir;
  EngineResult r = run_engine(dir.path, {"reports", dir.path.string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "[]\n");
  EXPECT_EQ(r.err, "Aucune page dans " + dir.path.string() +
                       " : ce n'est ni un dossier d'analyse (request.json) ni un dossier d'échantillon qui ait des "
                       "pages ; il ne contient aucune analyse\n");
  ASSERT_EQ(run_engine(dir.path, {"run", qc_request(dir.path).string()}).code, 0);
  fs::path run = only_run_folder(dir.path / "out");
  r = run_engine(dir.path, {"reports", (dir.path / "out").string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "[]\n");
  EXPECT_NE(r.err.find("analyses qu'il contient (donnez l'une d'elles) : " + run.filename().string() + "\n"),
            std::string::npos)
      << r.err;
  // A sample folder with pages answers them and says nothing more.
  r = run_engine(dir.path, {"reports", (run / "S1").string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out, "[]\n");
  EXPECT_EQ(r.err, "");
}

TEST(EngineRun, ZeroReadsAndMissingTrimmerFailTheRun) {
  TempDir dir;
  fs::path request = qc_request(dir.path);
  EngineResult r = run_engine(dir.path, {"run", request.string()}, {{"FAKE_READS_AFTER", "0"}});
  EXPECT_EQ(r.code, 1);
  auto record = nlohmann::json::parse(r.out);
  EXPECT_EQ(record["status"], "failed");
  EXPECT_EQ(record["error"].get<std::string>().rfind("Aucune lecture conservée", 0), 0u);
  // The stage's progress lines and the run's own, the record's error: the failure is in the
  // record, not an error of the command.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
  EXPECT_NE(r.err.find(" failed : " + record["error"].get<std::string>() + "\n"), std::string::npos) << r.err;
}

TEST(EngineRun, UnescapedTrimmerReportIsNormalised) {
  TempDir dir;
  EngineResult r = run_engine(dir.path, {"run", qc_request(dir.path).string()}, {{"FAKE_UNESCAPED", "1"}});
  ASSERT_EQ(r.code, 0) << r.out;
  fs::path sample = fs::path(nlohmann::json::parse(r.out)["directory"].get<std::string>()) / "S1";
  EXPECT_TRUE(fs::exists(sample / "01_qc" / "readscrub" / "report.normalized.json"));
  auto results = nlohmann::json::parse(slurp(sample / "resultats.json"));
  // The quality-control profile runs no marker finder: no citation notice of its detections.
  EXPECT_EQ(results["warnings"].size(), 2u);
  EXPECT_EQ(results["warnings"][0]["code"], "bounded_pipeline_profile");
  EXPECT_EQ(results["warnings"][1]["code"], "readscrub_command_json_escaping");
}

// A trimmer report that its command's rebuilding leaves invalid fails the stage with the engine's
// own JSON text and position, as every document it reads, not another parser's wording.
TEST(EngineRun, TrimmerReportInvalidOutsideItsCommandIsNamedByTheEngineReader) {
  TempDir dir;
  EngineResult r = run_engine(dir.path, {"run", qc_request(dir.path).string()},
                              {{"FAKE_UNESCAPED", "1"}, {"FAKE_READS_AFTER", "10 x"}});
  ASSERT_EQ(r.code, 1) << r.err;
  auto record = nlohmann::json::parse(r.out);
  EXPECT_EQ(record["status"], "failed");
  EXPECT_EQ(record["error"], "expected `,` or `}` at line 3 column 41");
}

TEST(EngineRun, CancelStopsARunningStage) {
  TempDir dir;
  fs::path request = qc_request(dir.path);
  auto engine = start_engine(dir.path, {"run", request.string()}, {{"FAKE_SLEEP_MS", "60000"}});
  ASSERT_TRUE(wait_for_running_stage(dir.path / "out"));
  fs::path folder = only_run_folder(dir.path / "out");
  TempDir other;
  auto start = std::chrono::steady_clock::now();
  EngineResult c = run_engine(other.path, {"cancel", folder.string()});
  EXPECT_EQ(c.code, 0) << c.err;
  EngineResult r = finish(engine, dir.path);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_EQ(r.code, 1);
  auto record = nlohmann::json::parse(r.out);
  EXPECT_EQ(record["status"], "cancelled");
  EXPECT_EQ(record["error"], "CANCELLED : processus arrêtés");
  EXPECT_EQ(record["stages"][0]["status"], "cancelled");
}

TEST(EngineRun, KilledEngineShowsInterruptedAndLockKeepsLiveRunsRunning) {
  TempDir dir;
  fs::path request = qc_request(dir.path);
  auto engine = start_engine(dir.path, {"run", request.string()}, {{"FAKE_SLEEP_MS", "60000"}});
  ASSERT_TRUE(wait_for_running_stage(dir.path / "out"));
  fs::path folder = only_run_folder(dir.path / "out");

  // While the engine lives, history reports the run as running and writes nothing.
  TempDir other;
  EngineResult h = run_engine(other.path, {"history", (dir.path / "out").string()});
  ASSERT_EQ(h.code, 0) << h.err;
  EXPECT_EQ(nlohmann::json::parse(h.out)[0]["status"], "running");
  EXPECT_FALSE(fs::exists(folder / "manifest.0000003.json"));

  // The stage's program runs in its own group: note it so it can be stopped after the crash.
  std::set<pid_t> tools = orvan::engine::platform::current_descendants(engine.pid());
  ::kill(engine.pid(), SIGKILL);
  finish(engine, dir.path);
  for (pid_t p : tools) ::kill(-p, SIGKILL);

  h = run_engine(other.path, {"history", (dir.path / "out").string()});
  ASSERT_EQ(h.code, 0) << h.err;
  auto run = nlohmann::json::parse(h.out)[0];
  EXPECT_EQ(run["status"], "interrupted");
  EXPECT_EQ(run["error"], "Moteur interrompu sans clôture ; reprise automatique non implémentée");
  EXPECT_FALSE(run["finished_at"].is_null());
  EXPECT_EQ(run["stages"][0]["status"], "interrupted");
  EXPECT_TRUE(run["stages"][0]["finished_at"].is_null());
  EXPECT_TRUE(fs::exists(folder / "manifest.0000003.json"));

  h = run_engine(other.path, {"history", (dir.path / "out").string()});
  EXPECT_EQ(nlohmann::json::parse(h.out)[0]["status"], "interrupted");
  EXPECT_FALSE(fs::exists(folder / "manifest.0000004.json"));
}

namespace {

// An "arg_detection" request of one FASTA sample, A1, on `contigs`, with the stand-in marker
// finder and a marker database under `dir`, written to dir/request.json; the runs go in
// dir/`output`.
fs::path fasta_marker_request(const fs::path& dir, const fs::path& contigs, const std::string& output = "out") {
  fs::create_directories(dir / output);
  fs::create_directories(dir / "db");
  spit(dir / "db" / "version.txt", "2024-01.1\n");
  spit(dir / "db" / "AMR.LIB", "profiles");
  Request r;
  r.request_version = "1.0.0";
  r.batch_name = "lot";
  r.profile = "arg_detection";
  r.context = "isolate";
  r.threads = 1;
  r.memory_gib = 1;
  r.output_parent = dir / output;
  Sample s;
  s.sample_id = "A1";
  s.input_kind = "fasta";
  s.files = {contigs};
  r.samples = {s};
  r.tools.markerhunt = tool_for(helper("fake_markerhunt"));
  Database db;
  db.directory = dir / "db";
  db.version = "2024-01.1";
  for (const char* name : {"version.txt", "AMR.LIB"}) {
    DatabaseFile f;
    f.relative_path = name;
    f.sha256 = sha256_file(dir / "db" / name);
    db.files.push_back(f);
  }
  r.amr_database = db;
  spit(dir / "request.json", r.to_json(json::Layout::pretty));
  return dir / "request.json";
}

}  // namespace

// A contig whose header and first 30 lines end in lone CRs, the rest in LFs, is refused by
// validate naming the file and the line (the stages would read a header swallowing 1,860 bases);
// its old Mac, CR LF, no-final-end and CR-in-header twins are validated with the LF counts.
TEST(EngineEntry, ValidateRefusesContigLinesJoinedByLoneCrs) {
  TempDir dir;
  std::string seq;
  for (int i = 0; i < 6000; ++i) seq += "ACGTTGCA"[(i * 5 + i / 7) % 8];
  std::string lf = ">contig_1 one record\n";
  for (int i = 0; i < 6000; i += 60) lf += seq.substr(static_cast<std::size_t>(i), 60) + "\n";
  const auto ends = [](std::string text, const std::string& end, int first) {
    std::string out;
    for (char c : text) c == '\n' && first-- != 0 ? out += end : out += c;
    return out;
  };
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"lf.fa", lf},
      {"joined.fa", ends(lf, "\r", 31)},
      {"old_mac.fa", ends(lf, "\r", -1)},
      {"crlf.fa", ends(lf, "\r\n", -1)},
      {"no_final_end.fa", lf.substr(0, lf.size() - 1)},
      {"cr_header.fa", ">contig_1 one\rrecord\n" + lf.substr(lf.find('\n') + 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path contigs = dir.path / c.name;
    spit(contigs, c.text);
    const EngineResult e = run_engine(dir.path, {"validate", fasta_marker_request(dir.path, contigs).string()});
    if (std::string(c.name) == "joined.fa") {
      EXPECT_EQ(e.code, 1);
      EXPECT_EQ(e.err, "samples[0].files = [\"" + contigs.string() + "\"] : " + contigs.string() +
                           ", ligne 1 : " + orvan::base::kJoinedLineEndsFr + "\n");
      continue;
    }
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(e.err, "A1 : " + contigs.string() + " (enregistrements : 1, bases : 6000)\n");
  }
}

TEST(EngineRun, ArgDetectionOnAFastaSample) {
  TempDir dir;
  spit(dir.path / "contigs.fasta", ">c1\nACGTACGTACGT\n");
  fasta_marker_request(dir.path, dir.path / "contigs.fasta");
  EngineResult e = run_engine(dir.path, {"run", (dir.path / "request.json").string()});
  ASSERT_EQ(e.code, 0) << e.err << e.out;
  auto record = nlohmann::json::parse(e.out);
  fs::path sample = fs::path(record["directory"].get<std::string>()) / "A1";
  EXPECT_TRUE(fs::exists(sample / "input_contigs.fasta"));
  auto results = nlohmann::json::parse(slurp(sample / "resultats.json"));
  ASSERT_EQ(results["detections"].size(), 2u);
  const auto& first = results["detections"][0];
  EXPECT_EQ(first["id"], "amr-2");
  EXPECT_EQ(first["name"], "blaTEM-1");
  EXPECT_EQ(first["nature"], "gene");
  EXPECT_EQ(first["location"]["start"], 101);
  EXPECT_EQ(first["evidence"]["database_version"], "2024-01.1");
  EXPECT_EQ(first["evidence"]["metrics"][0]["value"], 100.0);
  const auto& second = results["detections"][1];
  EXPECT_EQ(second["id"], "amr-4");  // the blank line still counts
  EXPECT_EQ(second["nature"], "mutation");
  EXPECT_TRUE(second["evidence"]["metrics"][1]["value"].is_null());
  EXPECT_EQ(results["summary"]["by_category"]["AMR"], 2);
  // The records counted are the called ones, each once per source row (rows not called apart).
  EXPECT_EQ(results["summary"]["raw_records"], 2);
  EXPECT_EQ(results["summary"]["counting_policy"], "raw_source_records_no_deduplication");
  EXPECT_EQ(results["stages"][0]["detection_count"], 2);
  EXPECT_EQ(results["files"][0]["id"], "amr-source");

  // An extra undeclared file in the marker database is refused before anything runs.
  spit(dir.path / "db" / "extra", "x");
  e = run_engine(dir.path, {"validate", (dir.path / "request.json").string()});
  EXPECT_EQ(e.err, "L'inventaire doit couvrir tous les fichiers de la base\n");
}

// A backslash is a byte of a folder's name here: a run in an output folder named "out\\x" (and
// its twin "out") gives its stages the paths of its own folders, and nothing is made at "out/x".
TEST(EngineRun, AnOutputFolderWithABackslashInItsNameHoldsTheWholeRun) {
  for (const std::string output : {"out", "out\\x"}) {
    SCOPED_TRACE(output);
    TempDir dir;
    spit(dir.path / "contigs.fasta", ">c1\nACGTACGTACGT\n");
    const fs::path request = fasta_marker_request(dir.path, dir.path / "contigs.fasta", output);
    EngineResult e = run_engine(dir.path, {"run", request.string()});
    ASSERT_EQ(e.code, 0) << e.err << e.out;
    const auto record = nlohmann::json::parse(e.out);
    const fs::path run = record["directory"].get<std::string>();
    EXPECT_EQ(run.parent_path(), fs::canonical(dir.path / output));
    const auto& stage = record["stages"][0];
    EXPECT_EQ(stage["name"], "markerhuntplus");
    EXPECT_EQ(stage["command"][2], (run / "A1" / "input_contigs.fasta").string());
    EXPECT_TRUE(fs::exists(run / "A1" / "resultats.json"));
    EXPECT_FALSE(fs::exists(dir.path / "out" / "x"));
  }
}

// A gzip FASTA passes validation under a ".gz" ending in any letter case: the run keeps that
// ending on its copy and hands the marker finder the decompressed contigs, never gzip bytes
// under a plain ".fasta" name.
TEST(EngineRun, CompressedFastaOfAnyEndingCaseIsDecompressedForTheMarkerFinder) {
  for (const char* name : {"contigs.fa.gz", "CONTIGS.FA.GZ", "contigs.fasta.Gz"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string text = ">c1\nACGTACGTACGT\n";
    gzFile f = gzopen((dir.path / name).c_str(), "wb");
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
    const fs::path request = fasta_marker_request(dir.path, dir.path / name);
    EngineResult e = run_engine(dir.path, {"run", request.string()});
    ASSERT_EQ(e.code, 0) << e.err << e.out;
    const fs::path sample = fs::path(nlohmann::json::parse(e.out)["directory"].get<std::string>()) / "A1";
    EXPECT_TRUE(fs::is_regular_file(sample / "inputs" / "input-0.fasta.gz"));
    EXPECT_FALSE(fs::exists(sample / "inputs" / "input-0.fasta"));
    EXPECT_EQ(slurp(sample / "input_contigs.fasta"), text);
  }
}
