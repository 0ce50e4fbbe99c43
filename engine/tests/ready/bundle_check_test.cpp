/*
 * Builds small native bundles in a temporary folder, damages one thing in each and compares the
 * refusal with the expected text. The manifest is held as JSON in `doc`, so a test changes `doc`
 * or the files on disk first and then calls error(), which writes the manifest and runs
 * check_native_bundle at once. PreparedBundle adds real database files and a build record, which
 * its check() writes before handing over to error(). Calling error() alone on it therefore tests a
 * bundle without a record. Digests are taken while the bundle is being built, so a file altered
 * afterwards no longer matches them.
 */
#include "ready/bundle_check.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <orvan/base/json.hpp>

#include "databases/recipe_checks.hpp"
#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "ready_support.hpp"
#include "records/configuration.hpp"
#include "records/recipe.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ready_testing::slurp;
using ready_testing::spit;
using ready_testing::TempDir;

// The smallest bundle that the check accepts. `dir` has to be declared before `root`, because
// members are initialised in declaration order and `root` is computed from `dir.path`.
struct Bundle {
  TempDir dir;
  fs::path root;
  json doc;

  // The temporary folder may itself be reached through a link. The check returns resolved paths,
  // so `root` is made canonical here; otherwise the comparisons with `b.root / ...` would fail on
  // such a system.
  Bundle() : root(fs::canonical(dir.path) / "bundle") {
    fs::create_directories(root);
    json tools = json::object();
    for (const char* key : {"readlens", "readscrub", "taxsorter", "reportfold", "graphasm", "graphasm_bin", "molbench",
                            "asmqual", "annotwell", "mlst", "lsearchn"}) {
      // tool() also writes the program, so the loop fills bin/ and the manifest together.
      tools[key] = tool("bin/" + std::string(key));
    }
    json databases = json::object();
    for (const char* key : {"taxsorter", "annotwell", "rrnaseek", "mlst"}) {
      fs::create_directories(root / "databases" / key);
      databases[key] = json{{"directory", "databases/" + std::string(key)}, {"version", "1"}, {"files", json::array()}};
    }
    // Neither `not-yet` nor `card` is created, so the nearest folder that exists is `databases`.
    // Several failure cases replace this path to vary what lies on the way to a missing folder.
    databases["card"] = json{{"directory", "databases/not-yet/card"}, {"version", "1"}, {"files", json::array()}};
    spit(root / "lib/support.dll", "support");
    // nlohmann::json turns a braced list into an object when its elements are all pairs that begin
    // with a string, and into an array otherwise. The explicit json::array() calls keep the lists
    // as arrays, even when empty. `databases/amr` is not created on disk either.
    doc = json{{"assets", json::array({asset("lib/support.dll")})},
               {"tools", {{"readscrub", tool("bin/readscrub")}, {"markerhunt", tool("bin/markerhunt")},
                          {"lsearch_directory", "bin"}}},
               {"amr_database", {{"directory", "databases/amr"}, {"version", "2024"}, {"files", json::array()}}},
               {"ready_pipeline", {{"tools", tools}, {"databases", databases}, {"mlst_lsearchdb", "lsearch/mlst.fa"}}}};
  }

  // Writes the program only when it is absent, so a path asked for twice, as bin/readscrub is,
  // keeps its bytes and gets the same digest in both places. The content includes the path, so two
  // programs never share their bytes: bin/mlst holds "program bin/mlst".
  json tool(const std::string& relative) {
    if (!fs::exists(root / relative)) spit(root / relative, "program " + relative);
    return json{{"path", relative}, {"version", "1"}, {"sha256", base::sha256_file(root / relative)}};
  }
  // Unlike tool(), this writes nothing: the file has to exist before its digest can be taken.
  json asset(const std::string& relative) {
    return json{{"relative_path", relative}, {"sha256", base::sha256_file(root / relative)}};
  }
  // Can be called again after further changes to `doc`, since the earlier manifest is removed
  // first. On the first call there is nothing to remove, and fs::remove then just returns false.
  void save() {
    fs::remove(root / kNativeBundleFile);
    spit(root / kNativeBundleFile, doc.dump(2));
  }
  // Returns the refusal's message, or "" when the bundle is accepted. Only base::Error is caught,
  // so an exception of another type escapes and fails the test instead of passing for a refusal.
  std::string error() {
    save();
    try {
      check_native_bundle(root);
    } catch (const base::Error& e) {
      return e.what();
    }
    return "";
  }
};

TEST(BundleCheck, ResolvesEveryPath) {
  Bundle b;
  b.save();
  // `bin/..` leads to the bundle without being its plain path. The paths expected below begin with
  // `b.root`, so the folder has to be resolved before the manifest's paths are joined to it.
  Configuration c = check_native_bundle(b.root / "bin" / "..");
  EXPECT_EQ(c.tools.readscrub->path, b.root / "bin/readscrub");
  EXPECT_EQ(c.tools.lsearch_directory, b.root / "bin");
  EXPECT_EQ(c.ready_pipeline->tools.at("mlst").path, b.root / "bin/mlst");
  EXPECT_EQ(c.ready_pipeline->databases.at("rrnaseek").directory, b.root / "databases/rrnaseek");
  // A database folder that does not exist yet keeps its joined path.
  EXPECT_EQ(c.ready_pipeline->databases.at("card").directory, b.root / "databases/not-yet/card");
  EXPECT_EQ(c.amr_database->directory, b.root / "databases/amr");
  // Unlike the paths above, this one stays relative, exactly as the manifest gives it.
  EXPECT_EQ(c.ready_pipeline->mlst_lsearchdb, fs::path("lsearch/mlst.fa"));
  b.doc.erase("assets");
  // A manifest without an `assets` list is accepted, as one with no assets to verify.
  EXPECT_EQ(b.error(), "");
}

TEST(BundleCheck, Failures) {
  // `change` runs on a complete bundle before its manifest is written. `error` is compared whole,
  // so a case with two defects also fixes which of them is reported first.
  struct Case {
    std::string name;
    std::function<void(Bundle&)> change;
    std::string error;
  };
  std::vector<Case> cases = {
      {"duplicate asset", [](Bundle& b) { b.doc["assets"].push_back(b.asset("lib/./support.dll")); }, "Actif natif dupliqué"},
      {"backslash duplicate",
       [](Bundle& b) {
         // Both entries name lib2/x, one with a slash and one with a backslash. Expecting the
         // duplicate message means that the backslash counts as a separator; taken literally, it
         // would be part of a different file name. The empty digest of the second entry is not
         // what gets reported.
         fs::create_directories(b.root / "lib2");
         spit(b.root / "lib2/x", "x");
         b.doc["assets"] = json::array({b.asset("lib2/x"), json{{"relative_path", "lib2\\x"}, {"sha256", ""}}});
       },
       "Actif natif dupliqué"},
      {"empty path", [](Bundle& b) { b.doc["assets"][0]["relative_path"] = ""; }, "Chemin de paquet natif invalide : "},
      {"absolute path", [](Bundle& b) { b.doc["tools"]["readscrub"]["path"] = "/bin/sh"; },
       "Chemin de paquet natif invalide : /bin/sh"},
      {"climbing path", [](Bundle& b) { b.doc["ready_pipeline"]["tools"]["mlst"]["path"] = "bin/../../x"; },
       "Chemin de paquet natif invalide : bin/../../x"},
      {"drive letter", [](Bundle& b) { b.doc["assets"][0]["relative_path"] = "C:\\x"; },
       "Chemin de paquet natif invalide : C:\\x"},
      {"missing component", [](Bundle& b) { b.doc["assets"][0]["relative_path"] = "lib/none.dll"; },
       "Composant du paquet natif absent lib/none.dll : No such file or directory (os error 2)"},
      {"link out of the bundle",
       [](Bundle& b) {
         // The target exists, so the component is not missing: what is refused is where the link
         // leads. The digest "x" cannot match either, which shows that the location is judged
         // before the content. The key `extra` is not a required tool, so additional tools are
         // checked too.
         spit(b.dir.path / "outside", "o");
         fs::create_symlink(b.dir.path / "outside", b.root / "bin/out");
         b.doc["ready_pipeline"]["tools"]["extra"] = json{{"path", "bin/out"}, {"version", "1"}, {"sha256", "x"}};
       },
       "Un composant sort du dossier d'installation ORVAN"},
      {"asset changed", [](Bundle& b) { spit(b.root / "lib/support.dll", "supporT"); },
       "Empreinte de dépendance native modifiée : lib/support.dll"},
      {"upper-case fingerprint",
       [](Bundle& b) {
         // The digest is the right one apart from its letter case. The refusal shows that
         // fingerprints are compared as exact text, in lower case.
         std::string sha = b.doc["assets"][0]["sha256"];
         for (auto& ch : sha) ch = static_cast<char>(std::toupper(ch));
         b.doc["assets"][0]["sha256"] = sha;
       },
       "Empreinte de dépendance native modifiée : lib/support.dll"},
      {"tool changed", [](Bundle& b) { spit(b.root / "bin/asmqual", "changed"); },
       "Empreinte du composant natif modifiée : " + Bundle().root.string()},
      {"no chain", [](Bundle& b) { b.doc.erase("ready_pipeline"); }, "Chaîne du paquet natif absente"},
      {"missing required tool", [](Bundle& b) { b.doc["ready_pipeline"]["tools"].erase("graphasm_bin"); },
       "Outil du paquet natif absent : graphasm_bin"},
      {"missing required database", [](Bundle& b) { b.doc["ready_pipeline"]["databases"].erase("mlst"); },
       "Base du paquet natif absente : mlst"},
      {"invalid database path", [](Bundle& b) { b.doc["ready_pipeline"]["databases"]["mlst"]["directory"] = ".."; },
       "Chemin de base native invalide"},
      {"dangling link on the way",
       [](Bundle& b) {
         // A test for existence follows links and would report this one as absent, just like the
         // folder not yet created that the default bundle is allowed to have. The case makes sure
         // that the link itself is noticed.
         fs::create_symlink(b.root / "nowhere", b.root / "databases/dangling");
         b.doc["ready_pipeline"]["databases"]["card"]["directory"] = "databases/dangling/card";
       },
       "Lien invalide dans un chemin de base"},
      {"ancestor outside",
       [](Bundle& b) {
         // The link leads to the bundle's parent, and the rest of the path does not exist there.
         // The nearest folder that does exist is thus outside the bundle, which is enough for a
         // refusal even though the database folder itself cannot be resolved.
         fs::create_directory_symlink(b.dir.path, b.root / "databases/up");
         b.doc["ready_pipeline"]["databases"]["card"]["directory"] = "databases/up/surely-missing-folder/card";
       },
       "Une base sort du dossier d'installation"},
      {"no marker database", [](Bundle& b) { b.doc.erase("amr_database"); }, "Base MarkerHuntPlus native absente"},
      {"marker database before marker program",
       [](Bundle& b) {
         // Both are missing, and the message names the database: it is looked for before the
         // program.
         b.doc.erase("amr_database");
         b.doc["tools"].erase("markerhunt");
       },
       "Base MarkerHuntPlus native absente"},
      {"no marker program", [](Bundle& b) { b.doc["tools"].erase("markerhunt"); }, "MarkerHuntPlus natif absent"},
  };
  for (auto& c : cases) {
    // A new bundle for each case, so that one change cannot affect the next.
    Bundle b;
    c.change(b);
    std::string error = b.error();
    // This message ends with a full path, which depends on the folder of the bundle under test.
    // The expected text is therefore built here from `b.root` and not taken from the table.
    if (c.name == "tool changed") {
      EXPECT_EQ(error, "Empreinte du composant natif modifiée : " + (b.root / "bin/asmqual").string());
    } else {
      EXPECT_EQ(error, c.error) << c.name;
    }
  }
}

// The reader's message points at the document's closing brace: the file comes first, and a
// refused database entry is named after the message.
TEST(BundleCheck, RefusedDatabaseEntryIsNamed) {
  // The message has a position in its middle that depends on the manifest's layout, so a case
  // gives only how it starts and how it ends. An empty `end` means that no database may be named.
  struct Case {
    std::function<void(Bundle&)> change;
    std::string start;
    std::string end;
  };
  for (const Case& c : std::vector<Case>{
           {[](Bundle& b) { b.doc["ready_pipeline"]["databases"]["mlst"].erase("version"); }, "missing field `version`",
            " (base ready_pipeline.databases.mlst)"},
           {[](Bundle& b) {
              // The defect is one level deeper, in an entry of the `files` list, yet the name
              // expected at the end is still that of the database.
              b.doc["ready_pipeline"]["databases"]["rrnaseek"]["files"] = json::array({json{{"relative_path", "x"}}});
            },
            "missing field `sha256`", " (base ready_pipeline.databases.rrnaseek)"},
           {[](Bundle& b) { b.doc["amr_database"].erase("directory"); }, "missing field `directory`",
            " (base amr_database)"},
           {[](Bundle& b) { b.doc["ready_pipeline"]["tools"]["mlst"].erase("sha256"); }, "missing field `sha256`", ""},
       }) {
    Bundle b;
    c.change(b);
    const std::string error = b.error();
    const std::string file = "Manifeste du paquet natif illisible " + (b.root / "native-bundle.json").string() + " : ";
    // rfind with position 0 can match only at the very start, so this tests for a prefix without
    // searching the rest of the message.
    EXPECT_EQ(error.rfind(file + c.start, 0), 0u) << error;
    EXPECT_NE(error.find(" at line "), std::string::npos) << error;
    // This is the tool entry: its refusal keeps the reader's message and gets no database name.
    if (c.end.empty()) {
      EXPECT_EQ(error.find(" (base "), std::string::npos) << error;
    } else {
      // The length is compared first because the sizes are unsigned: for a message shorter than
      // `end`, the subtraction would wrap to a huge position and compare() would throw.
      EXPECT_TRUE(error.size() > c.end.size() && error.compare(error.size() - c.end.size(), c.end.size(), c.end) == 0)
          << error;
    }
  }
}

// A bundle whose databases were prepared: every database folder holds its files, listed with
// their digests both in the manifest and in the build record "databases/database-build.json".
struct PreparedBundle : Bundle {
  // File paths are relative to the folder of their database. Their order matters to the tests that
  // change `files[0]`: for annotwell it is kingdom/Bacteria/sprot.
  std::map<std::string, std::vector<std::string>> files = {{"taxsorter", {"hash.tsd", "opts.tsd", "taxo.tsd"}},
                                                           {"annotwell", {"kingdom/Bacteria/sprot", "hmm/HAMAP.hmm"}},
                                                           {"rrnaseek", {"bac.hmm"}},
                                                           {"mlst", {"lsearch/mlst.fa.nsq", "pubmlst/ecoli/ecoli.txt"}},
                                                           {"card", {"card.json"}},
                                                           {"markerhunt", {"AMR.LIB", "version.txt"}}};
  json record;

  // Bundle's constructor has already run, so `doc` is complete and its database entries are
  // replaced here. That moves card from databases/not-yet/card to databases/card, which now
  // exists.
  PreparedBundle() {
    json databases = json::object();
    for (const auto& [name, list] : files) {
      json inventory = json::array();
      const std::string folder = "databases/" + name;
      for (const auto& file : list) {
        // The text depends on the database and file names alone, not on the temporary folder.
        // Digests thus differ between files but are the same in every PreparedBundle, which
        // ChangedByteNamesItsDocument relies on.
        spit(root / folder / file, "content of " + name + "/" + file + "\n");
        inventory.push_back(json{{"relative_path", file}, {"sha256", base::sha256_file(root / folder / file)}});
      }
      json entry = {{"directory", folder}, {"version", "1"}, {"files", inventory}};
      // The manifest keeps this database apart, under `amr_database`, while the build record lists
      // it with the others under the name `markerhunt`.
      if (name == "markerhunt") {
        doc["amr_database"] = entry;
      } else {
        doc["ready_pipeline"]["databases"][name] = entry;
      }
      // The same entry goes into the manifest and the record, so the two inventories agree until a
      // test changes one of them.
      databases[name] = entry;
    }
    // The recipe identifier is read from embedded_recipe() instead of being written out, so it
    // follows the recipe when that changes.
    record = {{"format_version", "1.0.0"},
              {"recipe_id", embedded_recipe().recipe_id},
              {"created_at", "2026-12-31T00:00:00Z"},
              {"accepted_licences", json::array()},
              {"sources", json::array()},
              {"tools", json::object()},
              {"databases", databases}};
  }
  // Writes the record, then the manifest through error(), and returns the message or "".
  std::string check() {
    fs::remove(root / "databases/database-build.json");
    spit(root / "databases/database-build.json", record.dump(1));
    return error();
  }
  // Replaces the file by a new one (the digests recorded stay the old content's).
  void rewrite(const std::string& relative, const std::string& text) {
    // Removing first also means that a link at this path would itself be replaced, not written
    // through to its target.
    fs::remove(root / relative);
    spit(root / relative, text);
  }
};

// Every file of every prepared database is checked against the build record, and the refusal
// names the database and the file: the configuration printed would otherwise carry the
// inventory of files that are not the recorded ones.
TEST(BundleCheck, PreparedDatabasesAreCheckedFileByFile) {
  {
    PreparedBundle b;
    EXPECT_EQ(b.check(), "");
    // Reads the two documents that check() has just left on disk.
    Configuration c = check_native_bundle(b.root);
    EXPECT_EQ(c.amr_database->files.size(), 2u);
    EXPECT_EQ(c.ready_pipeline->databases.at("mlst").files.size(), 2u);
  }
  // `error` is a function because some messages contain the bundle's path, known only once that
  // case's bundle exists.
  struct Case {
    std::string name;
    std::function<void(PreparedBundle&)> change;
    std::function<std::string(const PreparedBundle&)> error;
  };
  // The returned function captures its text by value, since it is called long after this one has
  // returned.
  auto text = [](std::string message) { return [message](const PreparedBundle&) { return message; }; };
  // For card and "fichiers absents : card.json" the message ends with "/databases/card (base card)
  // ; fichiers absents : card.json".
  auto listing = [](std::string name, std::string rest) {
    return [name, rest](const PreparedBundle& b) {
      return "Inventaire de base ORVAN incomplet ou modifié : " + (b.root / "databases" / name).string() + " (base " +
             name + ") ; " + rest;
    };
  };
  const std::vector<Case> cases = {
      {"flipped byte in the marker database",
       [](PreparedBundle& b) { b.rewrite("databases/markerhunt/AMR.LIB", "content of markerhunt/AMR.LIC\n"); },
       text("Empreinte de base modifiée : AMR.LIB (base markerhunt)")},
      {"truncated classifier table", [](PreparedBundle& b) { b.rewrite("databases/taxsorter/hash.tsd", "cont"); },
       text("Empreinte de base modifiée : hash.tsd (base taxsorter)")},
      {"emptied annotation volume", [](PreparedBundle& b) { b.rewrite("databases/annotwell/hmm/HAMAP.hmm", ""); },
       text("Empreinte de base modifiée : hmm/HAMAP.hmm (base annotwell)")},
      {"deleted card.json", [](PreparedBundle& b) { fs::remove(b.root / "databases/card/card.json"); },
       listing("card", "fichiers absents : card.json")},
      {"deleted search volume", [](PreparedBundle& b) { fs::remove(b.root / "databases/mlst/lsearch/mlst.fa.nsq"); },
       listing("mlst", "fichiers absents : lsearch/mlst.fa.nsq")},
      {"deleted database folder", [](PreparedBundle& b) { fs::remove_all(b.root / "databases/card"); },
       [](const PreparedBundle& b) {
         // Bundle's missing card folder is accepted, but there no build record exists. Once a
         // record lists the database, its folder has to be there.
         return (b.root / "databases/card").string() + ": No such file or directory (os error 2) (base card)";
       }},
      {"extra file", [](PreparedBundle& b) { spit(b.root / "databases/annotwell/kingdom/notes.txt", "mine"); },
       listing("annotwell", "fichiers non inventoriés : kingdom/notes.txt")},
      {"file replaced by a link to the same bytes",
       [](PreparedBundle& b) {
         // The bytes are unchanged and would give the recorded digest if the link were followed.
         // The refusal comes from the kind of file alone.
         const fs::path file = b.root / "databases/rrnaseek/bac.hmm";
         fs::rename(file, b.dir.path / "bac.hmm");
         fs::create_symlink(b.dir.path / "bac.hmm", file);
       },
       text("Lien ou fichier spécial dans une base ORVAN : bac.hmm (base rrnaseek)")},
      {"file replaced by a pipe",
       [](PreparedBundle& b) {
         // Opening a pipe to read it waits until something writes to it, so the kind of file has
         // to be determined before its digest is attempted; otherwise the test would hang.
         fs::remove(b.root / "databases/mlst/pubmlst/ecoli/ecoli.txt");
         // ASSERT_EQ leaves only the function it stands in, here the lambda, which must return
         // void for it to compile.
         ASSERT_EQ(::mkfifo((b.root / "databases/mlst/pubmlst/ecoli/ecoli.txt").c_str(), 0600), 0);
       },
       text("Lien ou fichier spécial dans une base ORVAN : pubmlst/ecoli/ecoli.txt (base mlst)")},
      {"manifest inventory mended to the damaged file",
       [](PreparedBundle& b) {
         // The manifest now agrees with the damaged file, so comparing those two would find
         // nothing. The build record still holds the earlier digest, and the refusal names both
         // documents.
         b.rewrite("databases/card/card.json", "{}");
         b.doc["ready_pipeline"]["databases"]["card"]["files"][0]["sha256"] =
             base::sha256_file(b.root / "databases/card/card.json");
       },
       [](const PreparedBundle& b) {
         return "Inventaire de la base card différent entre " + (b.root / "native-bundle.json").string() +
                " et le journal de construction " + (b.root / "databases/database-build.json").string();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PreparedBundle b;
    c.change(b);
    EXPECT_EQ(b.check(), c.error(b));
  }
  // Without a build record the databases are not prepared yet: nothing to hold them to.
  PreparedBundle unprepared;
  // The file no longer matches the manifest's digest, but error() is called instead of check(), so
  // no record is written and the bundle is accepted.
  unprepared.rewrite("databases/card/card.json", "{}");
  EXPECT_EQ(unprepared.error(), "");
}

// One byte changed in either document of a prepared bundle: the refusal names the file, so that
// the person who edited it finds it (the databases' files are intact).
TEST(BundleCheck, ChangedByteNamesItsDocument) {
  struct Case {
    std::string name;
    std::string file;      // the document changed, below the bundle
    std::string from, to;  // its first occurrence of `from` becomes `to`
    std::string expected;  // what the refusal begins with, after the bundle's path is put in
  };
  const std::string both =
      "Inventaire de la base annotwell différent entre @/native-bundle.json et le journal de "
      "construction @/databases/database-build.json";
  // A digest taken from one bundle serves for the others, because the files' content does not
  // depend on the folder.
  const std::string annotation_digest = [] {
    PreparedBundle b;
    return b.doc["ready_pipeline"]["databases"]["annotwell"]["files"][0]["sha256"].get<std::string>();
  }();
  std::string flipped = annotation_digest;
  // The new digit always differs from the old one and is still hexadecimal, so the document stays
  // well formed and only the comparison of the inventories can notice the change.
  flipped[0] = flipped[0] == '0' ? '1' : '0';
  const std::vector<Case> cases = {
      {"a digit of an annotation file's digest in the manifest", "native-bundle.json", annotation_digest, flipped,
       both},
      {"the same digit in the build record", "databases/database-build.json", annotation_digest, flipped, both},
      {"a letter of a key in the build record", "databases/database-build.json", "\"relative_path\"",
       "\"relative_patH\"",
       "Journal de construction des bases illisible @/databases/database-build.json : unknown field `relative_patH`"},
      {"a comma of the manifest", "native-bundle.json", ",", ";",
       "Manifeste du paquet natif illisible @/native-bundle.json : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreparedBundle b;
    // Writes both documents and shows that the bundle is accepted before the byte changes.
    ASSERT_EQ(b.check(), "");
    std::string text = slurp(b.root / c.file);
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    b.rewrite(c.file, text);
    std::string error;
    // error() cannot be used here: it would write `doc` again over the edited manifest and undo
    // the change.
    try {
      check_native_bundle(b.root);
    } catch (const base::Error& e) {
      error = e.what();
    }
    std::string expected = c.expected;
    // Puts the bundle's path in place of each @. The search restarts from the beginning every
    // time, so the path itself must not contain that character.
    for (std::size_t p; (p = expected.find('@')) != std::string::npos;) expected.replace(p, 1, b.root.string());
    EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
  }
}

TEST(BundleCheck, SpecialFilesAreNotRead) {
  Bundle b;
  ASSERT_EQ(::mkfifo((b.root / "lib/pipe").c_str(), 0600), 0);
  // The entry is written by hand because asset() would try to read the pipe to compute its digest.
  b.doc["assets"].push_back(json{{"relative_path", "lib/pipe"}, {"sha256", ""}});
  EXPECT_EQ(b.error(), "Composant du paquet natif absent lib/pipe : Invalid argument (os error 22)");
}

TEST(BundleCheck, UnusableFolderAndUnreadableManifest) {
  TempDir dir;
  try {
    check_native_bundle(dir.path / "missing");
    // Reached only when nothing was thrown, which has to count as a failure too.
    ADD_FAILURE();
  } catch (const base::Error& e) {
    // A folder that does not exist cannot be resolved, so the message shows the path as it was
    // given. Below, the folder exists and its canonical path is shown.
    EXPECT_EQ(std::string(e.what()),
              "Paquet natif absent " + (dir.path / "missing").string() + " : No such file or directory (os error 2)");
  }
  try {
    check_native_bundle(dir.path);
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), "Manifeste du paquet natif illisible " +
                                         (fs::canonical(dir.path) / "native-bundle.json").string() +
                                         " : No such file or directory (os error 2)");
  }
}

}  // namespace
}  // namespace orvan::engine
