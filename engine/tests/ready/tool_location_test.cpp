/*
 * Runs tool discovery against a made-up folder tree and checks the configuration it yields, or the
 * exact refusal text when the tree is damaged. Each Layout writes a fresh tree of tiny files, and
 * the lookup takes its root as an argument but finds the home folder through HOME. HOME belongs to
 * the whole process, so the override object has to stay alive until the lookup returns. The last
 * test skips discovery and checks the folder inventory alone.
 */
#include "ready/tool_location.hpp"

#include <gtest/gtest.h>

#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "ready_support.hpp"
#include "records/configuration.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;
using ready_testing::ScopedEnv;
using ready_testing::spit;
using ready_testing::TempDir;

struct Layout {
  TempDir dir;
  fs::path root, home;
  // Members are built in declaration order, so dir must stay above root and home. canonical needs
  // an existing folder and resolves links in it, which keeps the expected paths comparable as
  // plain text.
  Layout() : root(fs::canonical(dir.path) / "root"), home(fs::canonical(dir.path) / "home") {
    for (const char* p : {"readlens", "readscrub", "taxsorter", "reportfold", "graphasm-driver", "graphasm-bin",
                          "molbench", "asmqual", "annotwell", "seqtyper", "markerhunt"}) {
      // Each program holds its own name as content, so a test can work out the expected digest
      // from the name.
      spit(root / kRootProgramFolder / p, p);
    }
    spit(home / kHomeSearchTools / "lsearchn", "lsearchn");
    spit(home / kHomeAnnotationTools / "minced", "m");
    spit(home / kHomeAnnotationTools / "java", "j");
    spit(home / kHomeAnnotationTools / "db/hmm/x.hmm", "h");
    spit(home / kHomeDatabases / "taxsorter/minusb_11gb/hash.tsd", "h");
    spit(home / kHomeDatabases / "markerhunt/latest/version.txt", "2024-07-01\n");
    spit(root / "build/share/rrnaseek/bac.hmm", "b");
    spit(root / "build/share/seqtyper/pubmlst/ecoli.txt", "e");
  }
  // Returns an empty string when the lookup succeeds, so a test that expects a message then fails.
  std::string error() {
    ScopedEnv h("HOME", home.string());
    try {
      locate_tools(root);
    } catch (const base::Error& e) {
      return e.what();
    }
    return "";
  }
};

TEST(ToolLocation, BuildsAFingerprintedConfiguration) {
  Layout l;
  ScopedEnv h("HOME", l.home.string());
  Configuration c = locate_tools(l.root);
  const auto& p = *c.ready_pipeline;
  // Eleven programs under root plus minced and java add up to 13.
  EXPECT_EQ(p.tools.size(), 13u);
  EXPECT_FALSE(p.tools.contains("tbl2asn"));
  EXPECT_TRUE(p.tools.contains("minced"));
  EXPECT_TRUE(p.tools.contains("java"));
  const Tool& mlst = p.tools.at("mlst");
  EXPECT_EQ(mlst.path, l.root / "build/bin/seqtyper");
  EXPECT_EQ(mlst.version, "Binaire local détecté automatiquement ; identité SHA-256");
  EXPECT_EQ(mlst.sha256, base::sha256_hex("seqtyper"));
  EXPECT_EQ(c.tools.graphasm_bin, p.tools.at("graphasm_bin"));
  EXPECT_EQ(c.tools.markerhunt->path, l.root / "build/bin/markerhunt");
  EXPECT_EQ(c.tools.lsearch_directory, l.home / kHomeSearchTools);
  // The file ends with a newline that the version must not keep.
  EXPECT_EQ(c.amr_database->version, "2024-07-01");
  EXPECT_EQ(p.databases.at("rrnaseek").version, "Rrnaseek ; inventaire local");
  EXPECT_EQ(p.databases.at("taxsorter").version, "minusb_11gb ; inventaire local");
  EXPECT_EQ(p.databases.at("mlst").files.size(), 1u);
  EXPECT_EQ(p.mlst_lsearchdb, fs::path("lsearch/mlst.fa"));
}

TEST(ToolLocation, Failures) {
  {
    Layout l;
    ScopedEnv h("HOME", std::nullopt);
    // This check is needed because the try block below would pass silently if nothing were thrown.
    EXPECT_THROW(locate_tools(l.root), base::Error);
    try {
      locate_tools(l.root);
    } catch (const base::Error& e) {
      EXPECT_STREQ(e.what(), "Répertoire utilisateur Linux introuvable");
    }
  }
  {
    Layout l;
    fs::remove(l.root / "build/bin/asmqual");
    EXPECT_EQ(l.error(), "Outil absent " + (l.root / "build/bin/asmqual").string() +
                             " : No such file or directory (os error 2)");
  }
  {
    Layout l;
    fs::remove_all(l.root / "build/share/rrnaseek");
    EXPECT_EQ(l.error(), "Base absente " + (l.root / "build/share/rrnaseek").string() +
                             " : No such file or directory (os error 2)");
  }
  {
    Layout l;
    // The layout writes no mlst program, so this link dangles. It has to be refused for being a
    // link, without its target being read.
    fs::create_symlink(l.root / "build/bin/mlst", l.home / kHomeAnnotationTools / "db/hmm/link");
    EXPECT_EQ(l.error(), "Lien ou fichier spécial dans une base automatiquement détectée");
  }
}

TEST(ToolLocation, InventoryOrder) {
  TempDir dir;
  spit(dir.path / "db/b.txt", "b");
  spit(dir.path / "db/a.txt", "a");
  spit(dir.path / "db/a/z.txt", "z");
  fs::create_directories(dir.path / "db/empty");
  Database d = database_from_folder(dir.path / "db", "v");
  std::vector<fs::path> paths;
  for (const auto& f : d.files) paths.push_back(f.relative_path);
  // Paths are ordered component by component: "a" sorts before "a.txt", so a/z.txt comes first.
  // Plain byte order would put a.txt first, since '.' sorts before '/'.
  EXPECT_EQ(paths, (std::vector<fs::path>{"a/z.txt", "a.txt", "b.txt"}));
  EXPECT_EQ(d.files[1].sha256, base::sha256_hex("a"));
  Database empty = database_from_folder(dir.path / "db/empty", "v");
  EXPECT_TRUE(empty.files.empty());
}

}  // namespace
}  // namespace orvan::engine
