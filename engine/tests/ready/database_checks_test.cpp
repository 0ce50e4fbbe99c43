/*
 * Exercises the checks a run makes on its tools and reference databases before work starts, using
 * real files in temporary folders. Small databases are written to disk together with an inventory
 * of digests, then one thing is altered on disk, in the inventory or in the request, and the exact
 * refusal text is compared. The installation fixture begins in a state that passes, so a refusal
 * comes from the single change a case makes. Where a file is removed to reach a later check, its
 * inventory entry goes too, since the comparison of disk and inventory would otherwise refuse
 * first.
 */
#include "ready/database_checks.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "ready/relative_paths.hpp"
#include "ready_support.hpp"
#include "records/request.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;
using ready_testing::spit;
using ready_testing::TempDir;
using testing::error_of;

// A database folder with its inventory taken from what lies on disk.
Database inventoried(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& files) {
  // The folder, a version that is not blank, and an inventory still to be filled.
  Database db{folder, "1.0", {}};
  for (const auto& [path, text] : files) {
    spit(folder / path, text);
    // The digest is read back from the file just written, so the inventory and the disk agree
    // until a test changes one of them. The order of the entries is the order given, and tests
    // rely on it when they use files[0] or pop_back.
    db.files.push_back(DatabaseFile{path, base::sha256_file(folder / path)});
  }
  return db;
}

TEST(RelativePaths, PlainComponents) {
  // A dot between two components is dropped, so this spelling and a/b give the same list.
  EXPECT_EQ(plain_components("a/./b"), (std::vector<std::string>{"a", "b"}));
  // The backslash separates components even on Linux, so inventories written in either style
  // compare alike.
  EXPECT_EQ(plain_components("a\\b.txt"), (std::vector<std::string>{"a", "b.txt"}));
  EXPECT_EQ(plain_components("a/b/"), (std::vector<std::string>{"a", "b"}));
  // A dot is tolerated in the middle of a path but refused at its head or alone. A parent step is
  // refused wherever it stands, even in a/../b, which would stay inside the folder. Drive prefixes
  // are refused with or without a slash after them.
  for (const char* bad : {"", "../x", "C:\\x", "c:x", "/abs", "\\\\share\\x", "./a", "a/../b", ".", "a/.."}) {
    EXPECT_FALSE(plain_components(bad)) << bad;
  }
}

TEST(VerifyDatabase, InventoryAndFingerprints) {
  TempDir dir;
  Database db = inventoried(dir.path / "db", {{"a/b.txt", "one"}, {"c.txt", "two"}});
  EXPECT_EQ(error_of([&] { verify_database(db); }), "");

  // The change is applied to a copy of the good database, and the error is the whole message
  // expected.
  struct Case {
    std::function<void(Database&)> change;
    std::string error;
  };
  // The files on disk stay untouched here; the inventory or the version alone is altered. Dropping
  // the last entry leaves c.txt on disk without an entry, hence the list of files at the end of
  // that message. The digest case swaps the first character for one that is sure to differ.
  const std::vector<Case> cases = {
      {[](Database& d) { d.version = "  "; }, "Version ou inventaire de base ORVAN absent"},
      {[](Database& d) { d.files.clear(); }, "Version ou inventaire de base ORVAN absent"},
      {[](Database& d) {
         // Same components as a/b.txt, already listed, so this is a duplicate under another
         // spelling. The empty digest does not matter, because the path is refused first.
         d.files.push_back(DatabaseFile{"a\\b.txt", ""});
       },
       "Chemin de base ORVAN invalide ou dupliqué : a\\b.txt"},
      {[](Database& d) { d.files[0].relative_path = "../x"; }, "Chemin de base ORVAN invalide ou dupliqué : ../x"},
      {[](Database& d) { d.files[1].relative_path = "C:\\x"; }, "Chemin de base ORVAN invalide ou dupliqué : C:\\x"},
      {[](Database& d) { d.files.pop_back(); }, "Inventaire de base ORVAN incomplet ou modifié : " +
                                                    (dir.path / "db").string() + " ; fichiers non inventoriés : c.txt"},
      {[](Database& d) { d.files[1].sha256[0] = d.files[1].sha256[0] == 'a' ? 'b' : 'a'; },
       "Empreinte de base modifiée : c.txt"},
  };
  for (auto& c : cases) {
    // A fresh copy for each case keeps one change from leaking into the next.
    Database copy = db;
    c.change(copy);
    EXPECT_EQ(error_of([&] { verify_database(copy); }), c.error);
  }
  // The inventory path is reduced to its components before it is matched with the disk, so
  // a/./b.txt still finds a/b.txt.
  Database dotted = db;
  dotted.files[0].relative_path = "a/./b.txt";
  EXPECT_EQ(error_of([&] { verify_database(dotted); }), "");
  // Digests are compared as text, case included: the same value in capitals is refused.
  Database upper = db;
  for (auto& ch : upper.files[0].sha256) ch = static_cast<char>(std::toupper(ch));
  EXPECT_EQ(error_of([&] { verify_database(upper); }), "Empreinte de base modifiée : a/b.txt");
  // Named by its key, the database is named in every refusal.
  EXPECT_EQ(error_of([&] { verify_database(upper, "card"); }), "Empreinte de base modifiée : a/b.txt (base card)");
  // In an inventory refusal the key follows the folder and comes before the lists of files, not at
  // the end of the message.
  Database listed = db;
  listed.files.pop_back();
  EXPECT_EQ(error_of([&] { verify_database(listed, "card"); }),
            "Inventaire de base ORVAN incomplet ou modifié : " + (dir.path / "db").string() +
                " (base card) ; fichiers non inventoriés : c.txt");
}

TEST(VerifyDatabase, ExtraFilesLinksAndSpecialFiles) {
  TempDir dir;
  Database db = inventoried(dir.path / "db", {{"x.txt", "x"}});
  spit(dir.path / "db/extra.txt", "e");
  EXPECT_EQ(error_of([&] { verify_database(db); }),
            "Inventaire de base ORVAN incomplet ou modifié : " + (dir.path / "db").string() +
                " ; fichiers non inventoriés : extra.txt");
  // Files lost and files added are both named.
  fs::rename(dir.path / "db/x.txt", dir.path / "db/y.txt");
  EXPECT_EQ(error_of([&] { verify_database(db); }),
            "Inventaire de base ORVAN incomplet ou modifié : " + (dir.path / "db").string() +
                " ; fichiers absents : x.txt ; fichiers non inventoriés : extra.txt y.txt");
  // Puts the folder back in its inventoried state, so the next refusal can come from the link
  // alone.
  fs::rename(dir.path / "db/y.txt", dir.path / "db/x.txt");
  fs::remove(dir.path / "db/extra.txt");
  fs::create_directories(dir.path / "db/sub");
  // The link points at an inventoried regular file of the same database and is refused all the
  // same: what counts is the kind of the entry, not its target.
  fs::create_symlink(dir.path / "db/x.txt", dir.path / "db/sub/link.txt");
  EXPECT_EQ(error_of([&] { verify_database(db); }), "Lien ou fichier spécial dans une base ORVAN : sub/link.txt");
  fs::remove(dir.path / "db/sub/link.txt");
  // A named pipe has no writer here, so opening it to compute a digest could block; the entry has
  // to be recognised by its type.
  ASSERT_EQ(::mkfifo((dir.path / "db/pipe").c_str(), 0600), 0);
  EXPECT_EQ(error_of([&] { verify_database(db, "mlst"); }),
            "Lien ou fichier spécial dans une base ORVAN : pipe (base mlst)");
}

// A complete ready pipeline of one sample whose checks all pass.
struct Installation {
  // The paths held in the request lie under this folder, so it has to live as long as the request
  // is used.
  TempDir dir;
  Request request;

  // The kind is that of the single sample; detectors adds the four detector tools and their
  // databases, which are accepted together or not at all.
  explicit Installation(const std::string& kind = "fasta", bool detectors = false) {
    request.profile = "orvan_ready";
    request.context = "isolate";
    request.threads = 1;
    request.memory_gib = 1;
    spit(dir.path / "in/x", "x");
    request.samples.push_back(Sample{"S1", kind, {dir.path / "in/x"}});
    ReadyPipeline p;
    // The base set carries the read trimmer even for a FASTA sample, so a case can add a reads
    // sample and then take the trimmer away.
    std::vector<std::string> tools{"readlens", "readscrub", "taxsorter", "reportfold", "graphasm", "graphasm_bin",
                                   "molbench", "asmqual",   "annotwell", "mlst",       "lsearchn"};
    if (detectors) tools.insert(tools.end(), {"refhits", "contigscreen", "cardmatch", "mutscan"});
    for (const auto& key : tools) {
      // Only the first four bytes make this pass as a Linux executable. The literal is split
      // because E and F are hexadecimal digits and would otherwise be read as part of the escape.
      // The key appended after them gives each tool its own content.
      spit(dir.path / "bin" / key, std::string("\x7f"
                                               "ELF",
                                               4) +
                                       key);
      p.tools[key] = ready_testing::tool_for(dir.path / "bin" / key);
    }
    // Writes the files under db/<key> and records the inventory under the same key.
    auto db = [&](const std::string& key, std::vector<std::pair<std::string, std::string>> files) {
      p.databases[key] = inventoried(dir.path / "db" / key, files);
    };
    db("taxsorter", {{"hash.tsd", ""}, {"opts.tsd", ""}, {"taxo.tsd", ""}});
    db("annotwell", {{"kingdom/Bacteria/IS", "i"},
                     {"kingdom/Bacteria/AMR", "a"},
                     {"kingdom/Bacteria/sprot", "s"},
                     {"hmm/HAMAP.hmm", "h"}});
    db("rrnaseek", {{"bac.hmm", "b"}});
    // Three index volumes that share one prefix, plus a typing scheme; the prefix is what the
    // pipeline setting below names.
    db("mlst", {{"lsearch/mlst.fa.nhr", "1"},
                {"lsearch/mlst.fa.nin", "2"},
                {"lsearch/mlst.fa.nsq", "3"},
                {"pubmlst/ecoli/ecoli.txt", "st"}});
    // A prefix relative to the mlst database folder, without a volume extension.
    p.mlst_lsearchdb = "lsearch/mlst.fa";
    if (detectors) {
      db("refhits",
         {{"resfinder.name", "n"}, {"resfinder.length.b", "l"}, {"resfinder.seq.b", "s"}, {"resfinder.comp.b", "c"}});
      std::vector<std::pair<std::string, std::string>> screening;
      // One sequences file for each of the five screening databases, each a required key file.
      for (const char* d : {"resfinder", "plasmidfinder", "card", "ncbi", "vfdb"}) {
        screening.push_back({std::string(d) + "/sequences", d});
      }
      db("contigscreen", screening);
      db("card", {{"card.json", "{}"}});
      db("mutscan", {{"config", "c"}});
    }
    // The pipeline is copied into the request, so this comes after the tools, databases and typing
    // prefix are all set.
    request.ready_pipeline = p;
  }

  // Gives the refusal text, or an empty string when the checks pass.
  std::string check() const {
    return error_of([&] { check_databases(request); });
  }
  // Reaches into the optional without testing it, so it must not be called once a test has reset
  // the pipeline.
  ReadyPipeline& pipeline() { return *request.ready_pipeline; }
};

// A copy made for a stage is checked against the inventory its database was verified by: a file
// changed between the check and the copy (six bytes of a protein, its size kept), a file added or
// lost, is refused naming the file, the database and the stage, and the copy is removed; a true
// copy passes.
TEST(VerifyDatabase, CopyDiffersFromTheDatabaseVerified) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;  // applied to the copy
    // Start of the reason expected after the copy's path; empty means the copy must be accepted.
    std::string why;
  };
  // The residue case swaps T for A, so the length stays the same and only a digest can tell the
  // difference.
  const std::vector<Case> cases = {
      {"a true copy", [](const fs::path&) {}, ""},
      {"a residue changed", [](const fs::path& c) { spit(c / "card.json", R"({"seq": "MKVLAA"})"); },
       "Empreinte de base modifiée : card.json (base card, étape cardmatch)"},
      {"cutoffs changed", [](const fs::path& c) { spit(c / "nested/cutoffs.tsv", "id\t99\n"); },
       "Empreinte de base modifiée : nested/cutoffs.tsv (base card, étape cardmatch)"},
      {"a file added", [](const fs::path& c) { spit(c / "extra.json", "{}"); },
       "Inventaire de base ORVAN incomplet ou modifié : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Database db =
        inventoried(dir.path / "card", {{"card.json", R"({"seq": "MKVLTA"})"}, {"nested/cutoffs.tsv", "id\t95\n"}});
    const fs::path copy = dir.path / "work" / "localDB";
    // copy_file does not create parent folders, so both the copy's root and its nested folder must
    // exist first.
    fs::create_directories(copy / "nested");
    fs::copy_file(db.directory / "card.json", copy / "card.json");
    fs::copy_file(db.directory / "nested/cutoffs.tsv", copy / "nested/cutoffs.tsv");
    // The change comes after a faithful copy, so it is the sole difference from the database.
    c.change(copy);
    const std::string error = error_of([&] { verify_database_copy(db, copy, "card", "cardmatch"); });
    // An accepted copy must also still be there, since the stage is going to use it.
    if (c.why.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(fs::exists(copy / "card.json"));
      continue;
    }
    // Compared as a prefix because the added-file case gives only the start of its reason.
    EXPECT_TRUE(error.starts_with(std::string(kDatabaseCopyDiffers) + " " + copy.string() + " : " + c.why)) << error;
    EXPECT_FALSE(fs::exists(copy)) << "a copy that is not the database is left for the stage";
  }
}

TEST(CheckDatabases, CompleteInstallationsPass) {
  EXPECT_EQ(Installation("fasta").check(), "");
  EXPECT_EQ(Installation("fasta", true).check(), "");
}

// Each case spoils one thing in an installation that would pass. Cases whose expected error is
// empty mark what the checks deliberately let through.
TEST(CheckDatabases, FirstFailureInOrder) {
  struct Case {
    std::string name;
    std::function<void(Installation&)> change;
    std::string error;
  };
  std::vector<Case> cases = {
      {"context", [](Installation& i) { i.request.context = "mixed"; },
       "La chaîne ORVAN actuelle est configurée pour les isolats"},
      {"no pipeline", [](Installation& i) { i.request.ready_pipeline.reset(); },
       "Configuration de la chaîne ORVAN à dix étapes absente : ready_pipeline = null ; le profil orvan_ready demande "
       "les outils et les bases de la base préparée, que donne « orvan-engine bundle-config <dossier de la base> »"},
      {"reads need the trimmer",
       [](Installation& i) {
         // With a reads sample in the request the trimmer becomes necessary, and its absence is
         // refused.
         i.request.samples.push_back(Sample{"S2", "fastq_single", {i.dir.path / "in/x"}});
         i.pipeline().tools.erase("readscrub");
       },
       "Outil ORVAN non configuré : readscrub"},
      {"identity", [](Installation& i) { i.pipeline().tools["asmqual"].version = " "; },
       "Identité/version déclarée invalide du binaire " + (Installation().dir.path / "bin/asmqual").string()},
      {"database", [](Installation& i) { i.pipeline().databases.erase("rrnaseek"); },
       "Base ORVAN non configurée : rrnaseek"},
      {"annotwell key path",
       [](Installation& i) {
         auto& db = i.pipeline().databases["annotwell"];
         // HAMAP.hmm was the last file listed for this database, so removing it and popping the
         // last entry keep disk and inventory in step. The refusal then comes from the list of
         // required files.
         std::filesystem::remove(db.directory / "hmm/HAMAP.hmm");
         db.files.pop_back();
       },
       "Base Annotwell du profil actuel incomplète : hmm/HAMAP.hmm"},
      {"partial detectors", [](Installation& i) { i.pipeline().tools["cardmatch"] = i.pipeline().tools["mlst"]; },
       "Détecteurs ARG partiellement configurés : outils et bases REFHITS, ContigScreen, CARDMATCH et MutScan vont "
       "ensemble"},
      {"database of a detector alone passes",
       [](Installation& i) {
         // Neither the folder nor the version is valid, yet the checks pass: without the detector
         // tools, a detector database is not examined.
         i.pipeline().databases["card"] = Database{"/nowhere", "", {}};
       },
       ""},
      {"empty typing path", [](Installation& i) { i.pipeline().mlst_lsearchdb = ""; },
       "Chemins de base MLST invalides"},
      {"absolute typing path",
       [](Installation& i) {
         // Points at the very files the relative prefix would reach; being absolute is enough to
         // be refused.
         i.pipeline().mlst_lsearchdb = i.pipeline().databases["mlst"].directory / "lsearch/mlst.fa";
       },
       "Chemins de base MLST invalides"},
      {"missing volume",
       [](Installation& i) {
         auto& db = i.pipeline().databases["mlst"];
         std::filesystem::remove(db.directory / "lsearch/mlst.fa.nsq");
         // The entry goes with the file, so the inventory still matches and the refusal comes from
         // the check of the index volumes.
         std::erase_if(db.files, [](const DatabaseFile& f) { return f.relative_path == "lsearch/mlst.fa.nsq"; });
       },
       "Chemins de base MLST invalides"},
      {"script tool",
       [](Installation& i) {
         // A shell script lacks the ELF signature, so it is refused even though Linux could run it
         // through its interpreter.
         spit(i.dir.path / "bin/extra", "#!/bin/sh\n");
         i.pipeline().tools["extra"] = ready_testing::tool_for(i.dir.path / "bin/extra");
       },
       "extra n'est pas un exécutable Linux ; une configuration Windows ne peut pas être lancée par ce moteur Linux"},
      {"one-byte tool",
       [](Installation& i) {
         // Too short to hold a four-byte signature: the read itself fails, and its error is what
         // surfaces.
         spit(i.dir.path / "bin/tiny", "M");
         i.pipeline().tools["tiny"] = ready_testing::tool_for(i.dir.path / "bin/tiny");
       },
       "failed to fill whole buffer"},
  };
  for (auto& c : cases) {
    // A new installation per case, since changes delete files on disk as well as altering the
    // request.
    Installation i;
    c.change(i);
    std::string error = i.check();
    // The expected text was built from another installation with its own temporary folder, so the
    // paths differ and the fixed start alone can be compared.
    if (c.name == "identity") {
      EXPECT_EQ(error.rfind("Identité/version déclarée invalide du binaire ", 0), 0u) << error;
    } else {
      EXPECT_EQ(error, c.error) << c.name;
    }
  }
}

TEST(CheckDatabases, DetectorKeyFiles) {
  struct Case {
    std::string database;
    std::string file;
    std::string error;
  };
  // One key file for each detector database, with the refusal naming what is lacking. For
  // contigscreen the message gives the screening database, ncbi, rather than the file.
  for (const Case& c : {Case{"refhits", "resfinder.length.b", "Index REFHITS incomplet : resfinder.length.b"},
                        Case{"contigscreen", "ncbi/sequences", "Base ContigScreen absente : ncbi"},
                        Case{"card", "card.json", "Base CARD (CARDMATCH) incomplète : card.json"},
                        Case{"mutscan", "config", "Base MutScan incomplète : config"}}) {
    Installation i("fasta", true);
    auto& db = i.pipeline().databases[c.database];
    std::filesystem::remove(db.directory / c.file);
    // Keeps the inventory equal to the disk, so the key-file check is the one that refuses.
    std::erase_if(db.files, [&](const DatabaseFile& f) { return f.relative_path == c.file; });
    // card and mutscan hold a single file here. Removing it would empty the inventory, which is
    // refused earlier with another message, so an unrelated file is put in its place.
    if (db.files.empty())
      spit(db.directory / "other", "o"), db.files.push_back({"other", base::sha256_file(db.directory / "other")});
    EXPECT_EQ(i.check(), c.error);
  }
}

TEST(CheckDatabases, SkippedClassificationLeavesItsToolAndDatabaseOut) {
  Installation i("fasta");
  auto& p = i.pipeline();
  // Grows the index to 3 GiB, so it no longer matches its digest and is larger than the 1 GiB of
  // memory the request declares.
  std::filesystem::resize_file(p.databases["taxsorter"].directory / "hash.tsd", std::uintmax_t{3} << 30);
  i.request.allow_taxsorter_skip = true;
  // The index changed on disk, but the step is skipped, so nothing of it is checked.
  p.tools.erase("taxsorter");
  EXPECT_EQ(i.check(), "");
  // With the skip withdrawn, the missing tool is reported before the altered index is looked at.
  i.request.allow_taxsorter_skip = false;
  EXPECT_EQ(i.check(), "Outil ORVAN non configuré : taxsorter");
}

TEST(LsearchdbVolumes, StopsAtFirstMissing) {
  Installation i;
  // False means that the files for all the extensions asked for are present beside the prefix.
  EXPECT_FALSE(lsearchdb_volume_missing({"nhr", "nin", "nsq"}, i.pipeline()));
  // nhr exists and pal does not; one absent extension is enough for a true answer.
  EXPECT_TRUE(lsearchdb_volume_missing({"nhr", "pal"}, i.pipeline()));
}

}  // namespace
}  // namespace orvan::engine
