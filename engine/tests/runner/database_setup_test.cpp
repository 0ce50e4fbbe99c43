/*
 * Covers the life of the reference databases, from the recipe that describes them to their
 * installation. A recipe is validated, its build steps run, and the build record is compared with
 * the recipe and the configuration. The other way in is a ready-made pack, checked against its own
 * inventory, copied through a staging folder and never written over a database that differs. Most
 * faults are recognised by their exact message, so the wording and the order of the checks are
 * part of what is tested. The last test forks real processes because clean-up depends on which
 * process ids are still alive.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <orvan/base/json.hpp>

#include "../support/test_support.hpp"
#include "databases/build_steps.hpp"
#include "databases/pack_import.hpp"
#include "databases/recipe_checks.hpp"
#include "databases/setup_status.hpp"
#include "inputs/fingerprint.hpp"
#include "orvan/base/error.hpp"
#include "platform/file_lock.hpp"
#include "records/build_manifest.hpp"
#include "records/configuration.hpp"
#include "records/json.hpp"
#include "records/recipe.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine;
using orvan::engine::testing::error_of;
using orvan::engine::testing::kStageTool;
using orvan::engine::testing::slurp;
using orvan::engine::testing::spit;
using orvan::engine::testing::TempDir;

namespace {

// It has the form of a SHA-256 digest, 64 hexadecimal characters, which is all recipe validation
// needs.
const std::string kHash(64, 'a');

// The smallest recipe that passes validation. Each call returns a fresh value, so a test can break
// one field without affecting the next. Within the raw string, "1\n" is a JSON escape and becomes
// a real newline when parsed.
nlohmann::json small_recipe() {
  return nlohmann::json::parse(R"({
    "format_version": "1.0.0", "recipe_id": "local-1",
    "licences": [{"id": "terms", "title": "T", "url": "https://example.org/terms", "text_version": "1"}],
    "databases": [{"name": "screen", "version": "1", "licences": ["terms"], "estimated_bytes": 10,
      "sources": [{"id": "s1", "url": "file:///data/a.fsa", "sha256": ")" +
                               kHash + R"(", "size": 5, "archive": "file",
                   "destination": "a.fsa"}],
      "steps": [{"tool": "orvan:write_file", "args": ["version.txt", "1\n"]}],
      "expected": [{"relative_path": "a.fsa", "sha256": ")" +
                               kHash + R"("}]}]})");
}

// Goes through text so that the recipe is read as it would be from a file, then validated. An
// empty result means that both steps passed, and a fault in either comes back as its message.
std::string recipe_error(const nlohmann::json& recipe) {
  return error_of([&] { validate_recipe(json::read_json_text<Recipe>(recipe.dump())); });
}

}  // namespace

TEST(Recipe, CarriedRecipeReadsAndPasses) {
  Recipe recipe = embedded_recipe();
  ASSERT_EQ(recipe.databases.size(), 1u);
  EXPECT_EQ(recipe.databases[0].name, "contigscreen");
  // The expected list holds exactly one file more than the sources, so a source added to the
  // carried recipe needs its expected file too.
  EXPECT_EQ(recipe.databases[0].sources.size(), recipe.databases[0].expected.size() - 1);
}

TEST(Recipe, FaultsNameTheFirstProblem) {
  // The unchanged recipe must pass first; otherwise the faults below could come from the recipe
  // itself and not from the changed field.
  EXPECT_EQ(recipe_error(small_recipe()), "");
  struct Case {
    const char* pointer;
    nlohmann::json value;
    std::string message;
  };
  // Each row replaces or adds one value: "workdir" and "remove" are not in the small recipe and
  // are created by the JSON pointer. Paths must stay relative and inside the database folder,
  // which rules out "../a.fsa", "/tmp" and "..". A version holding only a space counts as absent.
  const std::vector<Case> cases = {
      {"/format_version", "2.0.0", "Recette de bases : format ou identifiant non pris en charge"},
      {"/recipe_id", "a b", "Recette de bases : format ou identifiant non pris en charge"},
      {"/databases", nlohmann::json::array(), "Recette de bases vide"},
      {"/licences/0/url", "http://example.org/terms", "Recette de bases : conditions invalides ou dupliquées (terms)"},
      {"/databases/0/name", "../x", "Recette de bases, ../x : nom invalide ou dupliqué"},
      {"/databases/0/version", " ", "Recette de bases, screen : version ou sources absentes"},
      {"/databases/0/licences/0", "other", "Recette de bases, screen : conditions inconnues other"},
      {"/databases/0/sources/0/destination", "../a.fsa", "Recette de bases, screen : source invalide s1"},
      {"/databases/0/sources/0/destination", "", "Recette de bases, screen : source invalide s1"},
      {"/databases/0/sources/0/size", 0, "Recette de bases, screen : source invalide s1"},
      {"/databases/0/sources/0/sha256", "abc", "Recette de bases, screen : source invalide s1"},
      {"/databases/0/steps/0/workdir", "/tmp", "Recette de bases, screen : étape invalide"},
      {"/databases/0/expected/0/relative_path", "/etc/passwd", "Recette de bases, screen : fichier attendu invalide"},
      {"/databases/0/remove", nlohmann::json::array({".."}), "Recette de bases, screen : suppression invalide"},
  };
  for (const auto& c : cases) {
    nlohmann::json recipe = small_recipe();
    recipe[nlohmann::json::json_pointer(c.pointer)] = c.value;
    EXPECT_EQ(recipe_error(recipe), c.message) << c.pointer;
  }
  nlohmann::json twice = small_recipe();
  twice["databases"][0]["sources"].push_back(twice["databases"][0]["sources"][0]);
  // The id has to change, otherwise the repeated id could be reported instead. The digest stays
  // the same while the sizes are 5 and 6, which cannot both be true of one file.
  twice["databases"][0]["sources"][1]["id"] = "s2";
  twice["databases"][0]["sources"][1]["size"] = 6;
  EXPECT_EQ(recipe_error(twice), "Recette de bases : tailles différentes pour une même empreinte (" + kHash + ")");
}

// Tools starting with "orvan:" are handled by the engine itself, while other names are looked up
// in the map of programs. Paths are relative to the folder passed in, and a refused step names its
// tool.
TEST(BuildSteps, BuiltInsProgramsAndRefusals) {
  TempDir dir;
  spit(dir.path / "a.txt", "alpha");
  auto step = [](std::string tool, std::vector<std::string> args, std::optional<fs::path> workdir = std::nullopt) {
    Step s;
    s.tool = std::move(tool);
    s.args = std::move(args);
    s.workdir = std::move(workdir);
    return s;
  };
  // The folder "sub" does not exist beforehand, so the step has to create it.
  run_build_step(step("orvan:copy_file", {"a.txt", "sub/b.txt"}), dir.path, {});
  EXPECT_EQ(slurp(dir.path / "sub/b.txt"), "alpha");
  run_build_step(step("orvan:write_hex", {"bytes.bin", "00ff41"}), dir.path, {});
  // The explicit length 3 is needed because the first byte is NUL and would end a plain string at
  // once. The literal is split before "A" because \xffA would be read as one longer hexadecimal
  // escape.
  EXPECT_EQ(slurp(dir.path / "bytes.bin"), std::string("\x00\xff"
                                                       "A",
                                                       3));
  run_build_step(step("orvan:write_file", {"version.txt", "1\n"}), dir.path, {});
  EXPECT_EQ(slurp(dir.path / "version.txt"), "1\n");
  // A path climbing out and a missing argument give the same message, so both are rejected as
  // malformed steps.
  EXPECT_EQ(error_of([&] {
              run_build_step(step("orvan:copy_file", {"../x", "y"}), dir.path, {});
            }),
            "Étape de construction invalide : orvan:copy_file");
  EXPECT_EQ(error_of([&] { run_build_step(step("orvan:copy_file", {"a.txt"}), dir.path, {}); }),
            "Étape de construction invalide : orvan:copy_file");
  // The program map is empty here, so a name that is not built in is reported as absent.
  EXPECT_EQ(error_of([&] { run_build_step(step("makeindex", {}), dir.path, {}); }),
            "Outil embarqué absent : makeindex");

  fs::create_directory(dir.path / "work");
  // The recipe's name "makeindex" is mapped to the test helper program, which creates a file or
  // exits with a code according to its arguments.
  std::map<std::string, fs::path> programs = {{"makeindex", kStageTool}};
  // The file appears in "work", which shows that the program runs with its working directory set
  // there, relative to the build folder.
  run_build_step(step("makeindex", {"touch", "made.idx"}, fs::path("work")), dir.path, programs);
  EXPECT_TRUE(fs::exists(dir.path / "work" / "made.idx"));
  // A non-zero exit code fails the step, and the message uses the name from the recipe, not the
  // path of the program.
  EXPECT_EQ(error_of([&] {
              run_build_step(step("makeindex", {"exit", "2"}), dir.path, programs);
            }),
            "makeindex : code de retour 2");
}

TEST(SetupStatus, BuildRecordAgainstRecipeAndConfiguration) {
  TempDir dir;
  fs::create_directories(dir.path / "databases");
  Configuration config;
  // Without a build record the answer is false, not an error: nothing has been prepared yet.
  EXPECT_FALSE(database_setup_status(dir.path, &config));

  // The recipe id is taken from the carried recipe, so the record stays valid when that id
  // changes. Neither database folder is ever created, so the later success shows that this check
  // compares recorded places and does not look at the folders.
  nlohmann::json record = {
      {"format_version", "1.0.0"},
      {"recipe_id", embedded_recipe().recipe_id},
      {"created_at", "2026-01-01T00:00:00+00:00"},
      {"accepted_licences", nlohmann::json::array()},
      {"sources", nlohmann::json::array()},
      {"tools", nlohmann::json::object()},
      {"databases",
       {{"markerhunt",
         {{"directory", (dir.path / "amr").string()}, {"version", "1"}, {"files", nlohmann::json::array()}}},
        {"contigscreen",
         {{"directory", (dir.path / "screen").string()}, {"version", "1"}, {"files", nlohmann::json::array()}}}}}};
  auto write = [&](const nlohmann::json& r) {
    fs::remove(dir.path / "databases" / "database-build.json");
    spit(dir.path / "databases" / "database-build.json", r.dump());
  };
  write(record);
  // A record exists from here on, so an unusable configuration is now an error where it was a
  // plain false before.
  EXPECT_EQ(error_of([&] { database_setup_status(dir.path, nullptr); }), "Configuration ORVAN absente");
  // A configuration without its ready-made chain is no ORVAN configuration, its marker database
  // given or not.
  Database amr;
  amr.directory = dir.path / "amr";
  for (bool with_amr : {false, true}) {
    Configuration chainless;
    if (with_amr) chainless.amr_database = amr;
    EXPECT_EQ(error_of([&] { database_setup_status(dir.path, &chainless); }), "Configuration ORVAN absente");
  }
  config.ready_pipeline = ReadyPipeline{};
  // The checks run in a fixed order, and each step below repairs one fault to reach the next: the
  // pipeline, the marker database, the set of databases, then their folders.
  EXPECT_EQ(error_of([&] { database_setup_status(dir.path, &config); }), "Base MarkerHuntPlus attendue absente");
  config.amr_database = amr;
  // The record lists two databases and the configuration has only the marker one, so the sets
  // differ before any folder is compared.
  EXPECT_EQ(error_of([&] { database_setup_status(dir.path, &config); }),
            "Les bases préparées ne correspondent pas aux bases attendues");
  Database screen;
  screen.directory = dir.path / "elsewhere";
  config.ready_pipeline->databases["contigscreen"] = screen;
  EXPECT_EQ(error_of([&] { database_setup_status(dir.path, &config); }),
            "Emplacement de base préparée incompatible : contigscreen (préparée dans " +
                (dir.path / "screen").string() + ", configurée dans " + (dir.path / "elsewhere").string() + ")");
  // Every database that differs is named.
  config.amr_database->directory = dir.path / "amr2";
  // The differing databases are listed in name order in a single message, so a user can correct
  // them all at once.
  EXPECT_EQ(error_of([&] { database_setup_status(dir.path, &config); }),
            "Emplacement de base préparée incompatible : contigscreen (préparée dans " +
                (dir.path / "screen").string() + ", configurée dans " + (dir.path / "elsewhere").string() +
                "), markerhunt (préparée dans " + (dir.path / "amr").string() + ", configurée dans " +
                (dir.path / "amr2").string() + ")");
  config.amr_database->directory = dir.path / "amr";
  config.ready_pipeline->databases["contigscreen"].directory = dir.path / "screen";
  EXPECT_TRUE(database_setup_status(dir.path, &config));

  // Folders recorded relative to the installation: a copy in another folder is the same set-up.
  TempDir moved;
  fs::create_directories(moved.path / "databases");
  nlohmann::json relative = record;
  // Relative folders are resolved against the installation folder, not against the "databases"
  // folder that holds the record: "databases/markerhunt" becomes <moved>/databases/markerhunt.
  relative["databases"]["markerhunt"]["directory"] = "databases/markerhunt";
  relative["databases"]["contigscreen"]["directory"] = "databases/contigscreen";
  spit(moved.path / "databases" / "database-build.json", relative.dump());
  Configuration there = config;
  there.amr_database->directory = moved.path / "databases" / "markerhunt";
  there.ready_pipeline->databases["contigscreen"].directory = moved.path / "databases" / "contigscreen";
  EXPECT_TRUE(database_setup_status(moved.path, &there));
  // The configuration still points into the first installation. The message must show the recorded
  // folder in its resolved form, not the relative text.
  there.ready_pipeline->databases["contigscreen"].directory = dir.path / "screen";
  EXPECT_EQ(error_of([&] { database_setup_status(moved.path, &there); }),
            "Emplacement de base préparée incompatible : contigscreen (préparée dans " +
                (moved.path / "databases" / "contigscreen").string() + ", configurée dans " +
                (dir.path / "screen").string() + ")");

  // The configuration is valid again at this point, so only the unknown recipe id can cause the
  // error.
  record["recipe_id"] = "other";
  write(record);
  EXPECT_EQ(error_of([&] { database_setup_status(dir.path, &config); }), "Recette de bases inconnue : other");
  record["format_version"] = "2.0.0";
  write(record);
  // The record is read directly here: the format version is refused by the reader, before anything
  // is compared with a configuration.
  EXPECT_EQ(error_of([&] { read_build_manifest(dir.path / "databases"); }),
            "Journal de construction des bases : format non pris en charge");
}

// One installation goes through a first import, a repeat, a local change, a held lock and then
// several broken packs. The steps build on each other: the lock file comes from the earlier
// imports, and the changed database stays in place until the end.
TEST(PackImport, ImportsOnceNeverReplacesAndLocks) {
  TempDir dir;
  fs::path pack = dir.path / "pack";
  fs::path target = dir.path / "install";
  fs::create_directories(pack / "screen" / "sub");
  fs::create_directories(pack / "amr");
  fs::create_directories(target);
  spit(pack / "screen" / "sub" / "a.fsa", ">a\nACGT\n");
  spit(pack / "amr" / "version.txt", "1\n");
  // Digests are computed from the files just written, so the pack's inventory is correct unless a
  // test alters it.
  auto files = [&](const fs::path& folder, std::vector<std::string> names) {
    nlohmann::json out = nlohmann::json::array();
    for (auto& n : names) out.push_back({{"relative_path", n}, {"sha256", sha256_file(folder / n)}});
    return out;
  };
  nlohmann::json record = {
      {"format_version", "1.0.0"},
      {"pack_id", "pack-1"},
      {"databases",
       {{"contigscreen",
         {{"directory", "screen"}, {"version", "1"}, {"files", files(pack / "screen", {"sub/a.fsa"})}}}}},
      {"amr_database", {{"directory", "amr"}, {"version", "1"}, {"files", files(pack / "amr", {"version.txt"})}}},
      {"total_bytes", 100}};
  spit(pack / "database-pack.json", record.dump());

  nlohmann::json answer = import_database_pack(target, pack);
  EXPECT_EQ(answer["pack_id"], "pack-1");
  // The pack's databases come first and the marker database last. That one is installed under
  // "markerhunt", whatever its folder is called in the pack.
  ASSERT_EQ(answer["databases"].size(), 2u);
  EXPECT_EQ(answer["databases"][0]["status"], "imported");
  EXPECT_EQ(slurp(target / "databases" / "contigscreen" / "sub" / "a.fsa"), ">a\nACGT\n");
  EXPECT_TRUE(fs::exists(target / "databases" / "markerhunt" / "version.txt"));
  // A second import of an identical pack succeeds without copying, so an import can be repeated.
  EXPECT_EQ(import_database_pack(target, pack)["databases"][1]["status"], "already_present");

  spit(target / "databases" / "contigscreen" / "sub" / "a.fsa", ">changed\n");
  EXPECT_EQ(error_of([&] { import_database_pack(target, pack); }), "Base déjà installée et différente : contigscreen");
  // The local change must survive the refusal: an import never overwrites an installed database
  // that differs.
  EXPECT_EQ(slurp(target / "databases" / "contigscreen" / "sub" / "a.fsa"), ">changed\n");

  // open_existing works only because an import leaves its lock file behind. The lock must also
  // conflict between two openings in the same process, since the test holds it and the import
  // tries to take it.
  auto held = orvan::engine::platform::FileLock::open_existing(target / "database-import.lock");
  ASSERT_TRUE(held.try_lock());
  EXPECT_EQ(error_of([&] { import_database_pack(target, pack); }), "Un import de bases est déjà en cours");
  // The lock has to be released here, or every later import would stop at the lock message and not
  // reach its own check.
  held.close();

  // An absolute folder that exists but is the pack's parent. It is refused for its place, before
  // the changed installed database is noticed.
  record["databases"]["contigscreen"]["directory"] = dir.path.string();
  spit(pack / "database-pack.json", record.dump());
  EXPECT_EQ(error_of([&] { import_database_pack(target, pack); }), "Base hors du dossier du pack : contigscreen");
  // Neither successful nor refused imports may leave a staging folder behind.
  for (const auto& e : fs::directory_iterator(target))
    EXPECT_EQ(e.path().filename().string().find("databases.import-"), std::string::npos);

  // What is missing is named with its path: the pack, the installation, the pack's description, a
  // database folder of the pack.
  const std::string absent = " : No such file or directory (os error 2)";
  EXPECT_EQ(error_of([&] { import_database_pack(target, dir.path / "no-pack"); }),
            "Pack de bases absent " + (dir.path / "no-pack").string() + absent);
  EXPECT_EQ(error_of([&] { import_database_pack(dir.path / "no-install", pack); }),
            "Dossier d'installation absent " + (dir.path / "no-install").string() + absent);
  record["databases"]["contigscreen"]["directory"] = "gone";
  spit(pack / "database-pack.json", record.dump());
  // Messages about the pack's content show its resolved path, so the expected text uses
  // canonical(); it would differ if the temporary folder is reached through a link.
  EXPECT_EQ(error_of([&] { import_database_pack(target, pack); }),
            "Base contigscreen du pack absente " + (fs::canonical(pack) / "gone").string() + absent);
  // A description lacking two of its fields names the first it lacks, in declaration order.
  nlohmann::json partial = record;
  partial.erase("pack_id");
  partial.erase("total_bytes");
  spit(pack / "database-pack.json", partial.dump());
  const std::string lacking = error_of([&] { import_database_pack(target, pack); });
  // The parser adds a position after " at line", which is cut off because it depends on the layout
  // of the text. If the marker is absent, find gives npos and the whole message is compared.
  EXPECT_EQ(lacking.substr(0, lacking.find(" at line")), "Description du pack de bases illisible " +
                                                             (fs::canonical(pack) / "database-pack.json").string() +
                                                             " : missing field `pack_id`");
  fs::remove(pack / "database-pack.json");
  EXPECT_EQ(error_of([&] { import_database_pack(target, pack); }),
            "Description du pack de bases illisible " + (fs::canonical(pack) / "database-pack.json").string() + absent);
}

// Each refusal of a pack's database names the entry and the database: a path declared twice or
// climbing out, a file the inventory lacks, a declared file missing, a link, a changed file. The
// valid twin imports.
TEST(PackImport, RefusalsNameTheEntryAndTheDatabase) {
  struct Case {
    const char* what;
    // Changes the pack on disk, its declared file list, or both, after the correct digests have
    // been computed.
    std::function<void(const fs::path& screen, nlohmann::json& files)> change;
    std::string said;  // after the pack's folder of the database where it is shown; empty: imported
  };
  // The expected texts also fix the order of the checks: the link is not declared either, yet it
  // is reported as a link and not as an extra file. The changed file keeps its length of 8 bytes,
  // so only the digest can reveal it. "{screen}" stands for a folder known only at run time.
  const std::vector<Case> cases = {
      {"the valid twin", [](const fs::path&, nlohmann::json&) {}, ""},
      {"a path declared twice", [](const fs::path&, nlohmann::json& files) { files.push_back(files[0]); },
       "Chemin de base ORVAN invalide ou dupliqué : sub/a.fsa (base contigscreen)"},
      {"a path climbing out", [](const fs::path&, nlohmann::json& files) { files[0]["relative_path"] = "../a.fsa"; },
       "Chemin de base ORVAN invalide ou dupliqué : ../a.fsa (base contigscreen)"},
      {"a file not declared", [](const fs::path& screen, nlohmann::json&) { spit(screen / "extra.fsa", ">x\n"); },
       "Inventaire de base ORVAN incomplet ou modifié : {screen} (base contigscreen) ; fichiers non inventoriés : "
       "extra.fsa"},
      {"a declared file missing", [](const fs::path& screen, nlohmann::json&) { fs::remove(screen / "sub/a.fsa"); },
       "Inventaire de base ORVAN incomplet ou modifié : {screen} (base contigscreen) ; fichiers absents : sub/a.fsa"},
      {"a link",
       [](const fs::path& screen, nlohmann::json&) { fs::create_symlink(screen / "sub/a.fsa", screen / "sub/b.fsa"); },
       "Lien ou fichier spécial dans une base ORVAN : sub/b.fsa (base contigscreen)"},
      {"a changed file", [](const fs::path& screen, nlohmann::json&) { spit(screen / "sub/a.fsa", ">b\nACGT\n"); },
       "Empreinte de base modifiée : sub/a.fsa (base contigscreen)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path pack = dir.path / "pack", target = dir.path / "install", screen = pack / "screen";
    spit(screen / "sub" / "a.fsa", ">a\nACGT\n");
    spit(pack / "amr" / "version.txt", "1\n");
    fs::create_directories(target);
    // The braces make an array holding one object, which the cases reach as files[0].
    nlohmann::json files = {{{"relative_path", "sub/a.fsa"}, {"sha256", sha256_file(screen / "sub/a.fsa")}}};
    // Runs after hashing and before the description is written, so a change to the files no longer
    // matches the digests, while a change to the list is recorded as it stands.
    c.change(screen, files);
    const nlohmann::json record = {
        {"format_version", "1.0.0"},
        {"pack_id", "pack-1"},
        {"databases", {{"contigscreen", {{"directory", "screen"}, {"version", "1"}, {"files", files}}}}},
        {"amr_database",
         {{"directory", "amr"},
          {"version", "1"},
          {"files", {{{"relative_path", "version.txt"}, {"sha256", sha256_file(pack / "amr" / "version.txt")}}}}}},
        {"total_bytes", 20}};
    spit(pack / "database-pack.json", record.dump());
    const std::string error = error_of([&] { import_database_pack(target, pack); });
    std::string said = c.said;
    // 8 is the length of "{screen}".
    if (auto at = said.find("{screen}"); at != std::string::npos) said.replace(at, 8, fs::canonical(screen).string());
    EXPECT_EQ(error, said);
    // A refused database must not be installed even in part; only the valid twin, with an empty
    // message, leaves its folder in place.
    EXPECT_EQ(fs::exists(target / "databases" / "contigscreen"), said.empty());
  }
}

// An import stopped before its end (killed, a power loss) leaves its staging folder
// "databases.import-<pid>". The next import removes those of processes that have ended (one
// not yet collected by its parent too, and one of our own id, which an ended process had), and
// only those: a running process's folder, a link at such a name (and what it leads to) and the
// names of another form stay.
TEST(PackImport, NextImportRemovesTheStagingFoldersOfEndedImports) {
  // Five processes stand for the possible owners of a staging folder: ended and collected, ended
  // but uncollected, this one, running, and an ended one whose folder name is a link. A single
  // successful import then has to sort them out.
  TempDir dir;
  const fs::path pack = dir.path / "pack", target = dir.path / "install";
  spit(pack / "amr" / "version.txt", "1\n");
  fs::create_directories(target);
  const nlohmann::json record = {
      {"format_version", "1.0.0"},
      {"pack_id", "pack-1"},
      {"databases", nlohmann::json::object()},
      {"amr_database",
       {{"directory", "amr"},
        {"version", "1"},
        {"files", {{{"relative_path", "version.txt"}, {"sha256", sha256_file(pack / "amr" / "version.txt")}}}}}},
      {"total_bytes", 2}};
  spit(pack / "database-pack.json", record.dump());
  const auto staging = [&](pid_t pid) { return target / ("databases.import-" + std::to_string(pid)); };
  const pid_t ended = ::fork();
  // _exit ends the child at once, without running the exit handlers or flushing the buffers it
  // inherited from the test.
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const pid_t uncollected = ::fork();
  if (uncollected == 0) ::_exit(0);
  siginfo_t info{};
  // WNOWAIT waits for the child to end but leaves it uncollected. Its id therefore still exists in
  // the process table, and a plain test for existence would take it for a running import.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(uncollected), &info, WEXITED | WNOWAIT), 0);
  // This child sleeps until it is killed at the end, so its id stays in use throughout the import.
  const pid_t running = ::fork();
  if (running == 0) {
    ::pause();
    ::_exit(0);
  }
  // The process has ended and been collected, so its folder name would qualify for removal; only
  // the fact that it is a link keeps it.
  const pid_t linked = ::fork();
  if (linked == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(linked, nullptr, 0), linked);

  // Our own id is included: no import is running in this process yet, so a folder with that id can
  // only be a leftover, and it would collide with the staging folder of the import below.
  for (pid_t pid : {ended, uncollected, ::getpid(), running}) spit(staging(pid) / "markerhunt" / "half.fsa", ">a\n");
  spit(dir.path / "outside" / "keep.txt", "kept\n");
  fs::create_directory_symlink(dir.path / "outside", staging(linked));
  // Near misses of the name: a leading zero, no number, a number followed by a letter, and another
  // prefix. The first and last contain the id of an ended process, so a loose match would delete
  // them.
  const std::vector<fs::path> other_names = {target / ("databases.import-0" + std::to_string(ended)),
                                             target / "databases.import-", target / "databases.import-12x",
                                             target / ("databases.imported-" + std::to_string(ended))};
  for (const fs::path& other : other_names) spit(other / "keep.txt", "kept\n");

  EXPECT_EQ(import_database_pack(target, pack)["databases"][0]["status"], "imported");
  EXPECT_FALSE(fs::exists(staging(ended)));
  EXPECT_FALSE(fs::exists(staging(uncollected)));
  EXPECT_FALSE(fs::exists(staging(::getpid())));
  EXPECT_EQ(slurp(staging(running) / "markerhunt" / "half.fsa"), ">a\n");
  EXPECT_TRUE(fs::is_symlink(staging(linked)));
  // Removing through the link would have emptied this folder, which lies outside the installation.
  EXPECT_EQ(slurp(dir.path / "outside" / "keep.txt"), "kept\n");
  for (const fs::path& other : other_names) EXPECT_EQ(slurp(other / "keep.txt"), "kept\n") << other;

  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  ::waitpid(uncollected, nullptr, 0);
}
