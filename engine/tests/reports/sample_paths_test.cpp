/*
 * Checks two path rules around the results root: a sample folder must lie strictly inside it, and
 * an export destination must lie outside it. Both are judged on resolved paths, so the tests use
 * real directories and symbolic links in temporary folders. Each refusal is recognised by its
 * exact message, which also shows which check came first.
 */
#include "reports/sample_paths.hpp"

#include <gtest/gtest.h>

#include "report_test_support.hpp"

namespace orvan::engine {
namespace {
using testing::error_of;
using testing::SampleDir;

TEST(SampleDirCheck, ResolvesOnlyInsideTheResultsRoot) {
  SampleDir root, outside;
  std::filesystem::create_directories(root.path / "run1/s1");
  std::filesystem::create_directories(outside.path / "s1");
  std::filesystem::create_directory_symlink(outside.path, root.path / "escape");
  // The result is the canonical path, so a temporary folder reached through a link still compares
  // equal.
  EXPECT_EQ(resolve_sample_dir(root.path, "run1", "s1"), std::filesystem::canonical(root.path / "run1/s1"));
}

TEST(SampleDirCheck, Refusals) {
  SampleDir root, outside;
  std::filesystem::create_directories(root.path / "run1/s1");
  std::filesystem::create_directories(outside.path / "s1");
  std::filesystem::create_directory_symlink(outside.path, root.path / "escape");
  for (auto [run, sample] : std::initializer_list<std::pair<const char*, const char*>>{
           {"..", "s1"}, {".", "s1"}, {"", "s1"}, {"run1", "a/b"}, {"run1", "a\\b"}, {"run1", "c:"}}) {
    // The root "nowhere" does not exist, yet the message is about the identifier: names are
    // checked before the disk is touched.
    EXPECT_EQ(error_of([&] { resolve_sample_dir(root.path / "nowhere", run, sample); }),
              "Identifiant analyse ou échantillon invalide")
        << run << " " << sample;
  }
  // "escape/s1" exists and both names are well formed; only resolving the link shows that it
  // leaves the root.
  EXPECT_EQ(error_of([&] { resolve_sample_dir(root.path, "escape", "s1"); }), "Résultat hors dossier autorisé");
  // A run folder that links to the root's parent names the root itself, which is no sample.
  const std::filesystem::path real_root = std::filesystem::canonical(root.path);
  std::filesystem::create_directory_symlink(real_root.parent_path(), root.path / "up");
  // With a root /tmp/abc, "up" leads to /tmp and "up/abc" resolves to /tmp/abc, the root. A
  // containment test that accepted equality would let it through.
  EXPECT_EQ(error_of([&] { resolve_sample_dir(root.path, "up", real_root.filename().string()); }),
            "Résultat hors dossier autorisé");
  EXPECT_EQ(error_of([&] { resolve_sample_dir(root.path, "run1", "missing"); }),
            "No such file or directory (os error 2)");
}

TEST(ExportDestination, RefusedInsideTheResultsRoot) {
  SampleDir root, beside;
  std::filesystem::create_directories(root.path / "run1");
  const std::string inside = "Choisissez un dossier d’export extérieur aux analyses pour préserver les sources";
  EXPECT_EQ(error_of([&] { check_export_destination(root.path, root.path); }), inside);
  EXPECT_EQ(error_of([&] { check_export_destination(root.path, root.path / "run1"); }), inside);
  // new.zip does not exist yet, so the decision has to come from its existing parent folder.
  EXPECT_EQ(error_of([&] { check_export_destination(root.path, root.path / "run1/new.zip"); }), inside);
  EXPECT_NO_THROW(check_export_destination(root.path, beside.path));
  EXPECT_NO_THROW(check_export_destination(root.path, beside.path / "new.zip"));
  // A file still to be created is fine, but its parent must exist, otherwise the location cannot
  // be resolved.
  EXPECT_EQ(error_of([&] { check_export_destination(root.path, beside.path / "missing/new.zip"); }),
            "No such file or directory (os error 2)");
  EXPECT_EQ(error_of([&] { check_export_destination(root.path, ""); }), "Destination invalide");
}

}  // namespace
}  // namespace orvan::engine
