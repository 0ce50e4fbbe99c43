/*
 * Checks path translation, engine commands and engine detection against a scripted wsl.exe, so no
 * real Linux subsystem is needed. A Scene puts that launcher on PATH and gives it a folder where
 * the test stores the output, error text and exit code for each key. The code under test starts
 * the launcher as a normal program, and the tests compare both the result or error text and the
 * arguments recorded in calls.log. Answers must be written before the call that reads them; a
 * later answer replaces the earlier one, while the log keeps growing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <orvan/base/json.hpp>

#include "../ready/ready_support.hpp"
#include "orvan/base/error.hpp"
#include "records/request.hpp"
#include "runtime/engine_command.hpp"
#include "runtime/engine_detection.hpp"
#include "runtime/engine_location.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ready_testing::ScopedEnv;
using ready_testing::slurp;
using ready_testing::spit;
using ready_testing::TempDir;
using testing::error_of;

// A launcher of the Linux subsystem on PATH, answering from files of a scene folder.
struct Scene {
  // Declared first because the other initializers read dir.path and members are built in
  // declaration order. Destruction runs in reverse, so the folder also outlives both environment
  // overrides.
  TempDir dir;
  fs::path scene;
  ScopedEnv path;
  ScopedEnv scene_env;

  // PATH is replaced, not extended. With the launcher and a folder /tmp/t it becomes
  // "/tmp/t/bin:/usr/bin:/bin"; without it only the two system folders remain, which lets a test
  // exercise a launcher that cannot be found.
  explicit Scene(bool with_launcher = true)
      : scene(dir.path / "scene"),
        path("PATH", (with_launcher ? (dir.path / "bin").string() + ":" : std::string()) + "/usr/bin:/bin"),
        scene_env("READY_LAUNCHER_DIR", (dir.path / "scene").string()) {
    fs::create_directories(scene);
    fs::create_directories(dir.path / "bin");
    if (with_launcher) fs::create_symlink(ready_testing::kLauncher, dir.path / "bin" / "wsl.exe");
  }
  // All three files are rewritten on every call, so a success stored after a failure does not
  // inherit the old error text or exit code.
  void answer(const std::string& key, const std::string& out, const std::string& err = "", int code = 0) {
    spit(scene / (key + ".out"), out);
    spit(scene / (key + ".err"), err);
    spit(scene / (key + ".code"), std::to_string(code));
  }
  void flag(const std::string& name) { spit(scene / name, ""); }
  // Reads the log afresh each time: one line per launcher start, arguments separated by tabs, the
  // launcher's own name not among them.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(slurp(scene / "calls.log"));
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> fields;
      size_t start = 0;
      // Splitting by hand keeps empty arguments in place: "a\t\tb" gives "a", "" and "b", so the
      // fixed indexes used by the tests stay right.
      while (true) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      out.push_back(fields);
    }
    return out;
  }
};

const EngineLocation kUbuntu = EngineLocation::in_distribution("Ubuntu", "/opt/orvan/build/bin/orvan-engine");

TEST(LinuxPath, SharePathsAreRewrittenDirectly) {
  Scene s(false);  // no launcher: these never start it
  EXPECT_EQ(to_linux_path(EngineLocation::native(), "C:\\data\\r1.fastq"), fs::path("C:\\data\\r1.fastq"));
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c :
       {Case{"\\\\wsl.localhost\\Ubuntu\\home\\u\\r1.fastq", "/home/u/r1.fastq"},
        Case{"\\\\WSL$\\ubuntu\\srv\\x", "/srv/x"}, Case{"\\\\?\\UNC\\wsl.localhost\\Ubuntu\\tmp\\a", "/tmp/a"}}) {
    EXPECT_EQ(to_linux_path(kUbuntu, c.in), fs::path(c.out)) << c.in;
  }
}

TEST(LinuxPath, OtherPathsAskWslpath) {
  Scene s;
  s.answer("wslpath", "/mnt/c/data/r1.fastq\n");
  EXPECT_EQ(to_linux_path(kUbuntu, "\\\\?\\C:\\data\\r1.fastq"), fs::path("/mnt/c/data/r1.fastq"));
  // A bare share root has nothing after the distribution name to rewrite, so it goes to wslpath
  // too. The result equals the previous one only because the scripted answer is fixed; the log
  // tells the two calls apart.
  EXPECT_EQ(to_linux_path(kUbuntu, "\\\\wsl.localhost\\Ubuntu"), fs::path("/mnt/c/data/r1.fastq"));
  auto calls = s.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"--distribution", "Ubuntu", "--exec", "wslpath", "-u", "--",
                                                "C:\\data\\r1.fastq"}));
  EXPECT_EQ(calls[1].back(), "\\\\wsl.localhost\\Ubuntu");

  s.answer("wslpath", "", "wslpath: bad path\n", 1);
  EXPECT_EQ(error_of([&] { to_linux_path(kUbuntu, "C:\\x"); }), "Exécution du moteur impossible : wslpath: bad path\n");
}

TEST(LinuxPath, MissingLauncherGivesTheSystemText) {
  Scene s(false);
  EXPECT_EQ(error_of([&] { to_linux_path(kUbuntu, "C:\\x"); }), "wsl.exe: No such file or directory (os error 2)");
}

TEST(ExecutionModeLabel, Texts) {
  EXPECT_EQ(execution_mode_label(EngineLocation::native()), "Exécution native");
  EXPECT_EQ(execution_mode_label(kUbuntu), "Exécution via Linux installé \u00b7 WSL Ubuntu");
}

TEST(EngineCommand, Answers) {
  Scene s;
  EXPECT_EQ(error_of([&] { run_engine_command(EngineLocation::native(), "resources", std::nullopt); }),
            "Le moteur natif est appelé directement");

  s.answer("engine-resources", " {\"logical_cpus\": 4}\n");
  EXPECT_EQ(run_engine_command(kUbuntu, "resources", std::nullopt), (json{{"logical_cpus", 4}}));
  EXPECT_EQ(s.calls().back(), (std::vector<std::string>{"--distribution", "Ubuntu", "--exec",
                                                        "/opt/orvan/build/bin/orvan-engine", "resources"}));

  // Exit code 1 does not discard the document of a run: the caller gets the JSON with its failed
  // status. The validate answer below also exits 1 with JSON, yet becomes an error built from the
  // error text.
  s.answer("engine-run", R"({"status": "failed", "id": "r"})", "stage failed\n", 1);
  EXPECT_EQ(run_engine_command(kUbuntu, "run", std::string("/x.json"))["status"], "failed");
  EXPECT_EQ(s.calls().back().back(), "/x.json");

  s.answer("engine-validate", R"({"status": "failed"})", "Requête refusée\n", 1);
  EXPECT_EQ(error_of([&] { run_engine_command(kUbuntu, "validate", std::string("/x.json")); }),
            "Moteur : Requête refusée\n");

  // Exit code 0 is not enough: empty output and text after the JSON value are both errors. Only
  // the presence of a message is checked, not its wording.
  s.answer("engine-history", "");
  EXPECT_NE(error_of([&] { run_engine_command(kUbuntu, "history", std::nullopt); }), "");
  s.answer("engine-history", "{\"a\": 1} trailing");
  EXPECT_NE(error_of([&] { run_engine_command(kUbuntu, "history", std::nullopt); }), "");
}

// The sample files use share paths, which are translated without the launcher, so they add no
// lines to the log. The tool has a share path as well, to reveal any translation of it.
Request sample_request(const fs::path& output_parent) {
  Request r;
  r.request_version = "1.0.0";
  r.batch_name = "lot";
  r.profile = "quality_control";
  r.context = "isolate";
  r.threads = 2;
  r.memory_gib = 4;
  r.output_parent = output_parent;
  r.samples.push_back(Sample{"S1", "fastq_paired", {"\\\\wsl$\\Ubuntu\\data\\r1.fq", "\\\\wsl$\\Ubuntu\\data\\r2.fq"}});
  r.tools.readscrub = Tool{"\\\\wsl$\\Ubuntu\\t\\readscrub", "1", "x"};
  return r;
}

TEST(EngineCommand, RequestTravelsInAnExchangeFile) {
  Scene s;
  // wslpath hands back its argument, so the exchange file's translated path still opens on this
  // machine.
  s.flag("wslpath.echo");
  // Keeps a copy as received.json, since the exchange file itself is gone once the call returns.
  s.flag("engine-validate.keep");
  s.answer("engine-validate", R"({"ok": true})");
  fs::create_directories(s.dir.path / "out");
  Request request = sample_request(s.dir.path / "out");
  EXPECT_EQ(call_engine_with_request(kUbuntu, "validate", request), (json{{"ok", true}}));

  Request received = Request::from_value(json::parse(slurp(s.scene / "received.json")));
  EXPECT_EQ(received.output_parent, request.output_parent);  // identity translation here
  EXPECT_EQ(received.samples[0].files, (std::vector<fs::path>{"/data/r1.fq", "/data/r2.fq"}));
  EXPECT_EQ(received.tools.readscrub->path, request.tools.readscrub->path);  // tools are not translated
  EXPECT_EQ(slurp(s.scene / "received.json"),
            request_for_linux(kUbuntu, request).to_json(orvan::engine::json::Layout::compact));

  ASSERT_GE(s.calls().size(), 3u);
  // Two launcher calls come before the engine. Index 4 is the command, after --distribution, the
  // name, --exec and the engine path.
  EXPECT_EQ(s.calls()[2][4], "validate");
  std::string exchange = s.calls()[2].back();
  EXPECT_EQ(fs::path(exchange).parent_path(), s.dir.path / "out");
  // rfind with position 0 is a prefix test; the number after the process id is left open.
  EXPECT_EQ(fs::path(exchange).filename().string().rfind(".orvan-ipc-" + std::to_string(::getpid()) + "-", 0), 0u);
  EXPECT_TRUE(fs::is_empty(s.dir.path / "out")) << "the exchange file is removed";

  s.answer("engine-validate", "", "refus\n", 2);
  EXPECT_EQ(error_of([&] { call_engine_with_request(kUbuntu, "validate", request); }), "Moteur : refus\n");
  EXPECT_TRUE(fs::is_empty(s.dir.path / "out")) << "removed after a failure too";

  // The log is cumulative, so its length is noted to examine only the calls of the next request.
  // Its output folder does not exist, so the exchange file cannot be created there.
  size_t before = s.calls().size();
  Request nowhere = sample_request(s.dir.path / "missing");
  EXPECT_EQ(error_of([&] { call_engine_with_request(kUbuntu, "validate", nowhere); }),
            "No such file or directory (os error 2)");
  // Only the translations ran; the engine was not called.
  for (size_t i = before; i < s.calls().size(); ++i) EXPECT_EQ(s.calls()[i][3], "wslpath");
  EXPECT_EQ(exchange_file_name(12, 34), ".orvan-ipc-12-34.json");
}

TEST(EngineDetection, DistributionListings) {
  std::string utf8 = "Ubuntu\r\nDebian\r\n\r\n";
  std::string utf16;
  std::u16string text = u"\uFEFFUbuntu\r\n Debian \r\n\r\n";
  for (char16_t u : text) {
    // Low byte first, as in UTF-16LE: the mark U+FEFF becomes FF FE and "U" becomes 55 00. The
    // parser must drop the mark, the blank lines and the spaces around "Debian".
    utf16.push_back(static_cast<char>(u & 0xff));
    utf16.push_back(static_cast<char>(u >> 8));
  }
  utf16.push_back('\x01');  // an odd last byte is dropped
  EXPECT_EQ(parse_distribution_list(utf8), (std::vector<std::string>{"Ubuntu", "Debian"}));
  EXPECT_EQ(parse_distribution_list(utf16), (std::vector<std::string>{"Ubuntu", "Debian"}));
}

TEST(EngineDetection, LinuxRoadTakesTheFirstDistributionWithAnEngine) {
  Scene s;
  std::u16string listing = u"\uFEFFAlpha\r\nUbuntu\r\n";
  std::string bytes;
  for (char16_t u : listing) bytes.append({static_cast<char>(u & 0xff), static_cast<char>(u >> 8)});
  s.answer("list", bytes);
  // A blank probe answer means no engine here, so detection moves on to Ubuntu. The folder printed
  // there is the root to which /build/bin/orvan-engine is added.
  s.answer("probe-Alpha", "\n");
  s.answer("probe-Ubuntu", "/home/u/orvan\n");
  s.answer("engine-auto-config", R"({"tools": {"readscrub": {"path": "/home/u/orvan/build/bin/readscrub",
            "version": "v", "sha256": "abc"}}, "amr_database": null, "ready_pipeline": null})");
  fs::create_directories(s.dir.path / "app");
  spit(s.dir.path / "app" / kBareTrimmer, "bare");  // not reached: the Linux road answers first
  DetectedEngine found = detect_engine(s.dir.path / "app");
  EXPECT_EQ(found.location.distribution, "Ubuntu");
  EXPECT_EQ(found.location.engine, "/home/u/orvan/build/bin/orvan-engine");
  EXPECT_EQ(found.configuration.tools.readscrub->path, fs::path("/home/u/orvan/build/bin/readscrub"));
  auto calls = s.calls();
  // One listing, one probe for each of the two distributions, then one auto-config call.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"--list", "--quiet"}));
  EXPECT_EQ(calls[1][4], "-c");
  EXPECT_EQ(calls[3],
            (std::vector<std::string>{"--distribution", "Ubuntu", "--exec", "/home/u/orvan/build/bin/orvan-engine",
                                      "auto-config", "/home/u/orvan"}));

  // Once a distribution has an engine, its configuration failure is reported; detection does not
  // fall back to the bare trimmer lying in the app folder.
  s.answer("engine-auto-config", "", "HOME absent\n", 1);
  EXPECT_EQ(error_of([&] { detect_engine(s.dir.path / "app"); }), "Moteur : HOME absent\n");
  s.answer("engine-auto-config", R"({"amr_database": null})");
  EXPECT_NE(error_of([&] { detect_engine(s.dir.path / "app"); }), "");
}

TEST(EngineDetection, BundleFirstThenBareTrimmerThenNothing) {
  {
    Scene s;
    s.answer("list", "Ubuntu\n");
    fs::create_directories(s.dir.path / "app");
    // The bundle file exists but names no tools. Its error must surface although a distribution
    // and a bare trimmer are both available.
    spit(s.dir.path / "app/native-bundle.json", R"({"tools": {}})");
    spit(s.dir.path / "app" / kBareTrimmer, "bare");
    EXPECT_EQ(error_of([&] { detect_engine(s.dir.path / "app"); }), "Chaîne du paquet natif absente");
    EXPECT_FALSE(fs::exists(s.scene / "calls.log")) << "a broken bundle is not replaced by the Linux road";
  }
  {
    Scene s(false);
    spit(s.dir.path / "app" / kBareTrimmer, "bare");
    DetectedEngine found = detect_engine(s.dir.path / "app");
    EXPECT_TRUE(found.location.is_native());
    EXPECT_EQ(found.configuration.tools.readscrub->version, "readscrub fourni par le paquet");
    EXPECT_EQ(found.configuration.tools.readscrub->path, fs::canonical(s.dir.path / "app" / kBareTrimmer));
    EXPECT_FALSE(found.configuration.ready_pipeline);
  }
  {
    Scene s;
    // A failing listing counts as no distribution rather than as an error of its own, so the
    // general message is given.
    s.answer("list", "", "no distribution", 1);
    fs::create_directories(s.dir.path / "app");
    EXPECT_EQ(error_of([&] { detect_engine(s.dir.path / "app"); }),
              "Aucun moteur ORVAN local utilisable détecté. Les outils doivent être installés pour ce système ; aucun "
              "fichier de configuration manuel n\u2019est demandé.");
  }
  {
    Scene s;
    s.answer("list", "Ubuntu\n");
    // A probe that exits 127 only rules out that distribution; with none left, the search ends in
    // the same message.
    s.answer("probe-Ubuntu", "", "python3: not found", 127);
    fs::create_directories(s.dir.path / "app");
    EXPECT_NE(error_of([&] { detect_engine(s.dir.path / "app"); }).find("Aucun moteur ORVAN"), std::string::npos);
  }
}

}  // namespace
}  // namespace orvan::engine
