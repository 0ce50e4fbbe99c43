// Recipe, terms, build record and pack documents, and the database inventory proof.
#include <gtest/gtest.h>

#include <orvan/base/json.hpp>
#include <string>

#include "../support/test_support.hpp"
#include "inputs/fingerprint.hpp"
#include "orvan/base/error.hpp"
#include "records/build_manifest.hpp"
#include "records/database_inventory.hpp"
#include "records/json.hpp"
#include "records/recipe.hpp"

namespace orvan::engine {
namespace {

using testing::ScratchDir;

// Cuts the position off, so the tables below depend on the wording alone. If a message has no " at
// line", find returns npos and substr keeps the whole text.
template <class T>
std::string text_result(const std::string& text) {
  try {
    json::read_json_text<T>(text);
    return "OK";
  } catch (const base::Error& e) {
    std::string m = e.what();
    return m.substr(0, m.find(" at line"));
  }
}

// The object is left open on purpose: each user appends further fields, if any, and the closing
// brace. The size is above 4294967295, so it also proves that sizes are not cut to 32 bits.
const char* kSource = R"({"id":"s","url":"u","sha256":"h","size":5000000000,"archive":"tar_gz")";

TEST(RecipeRecords, DefaultsOptionalsAndRefusals) {
  // Only the tool is required. A null workdir reads the same as an absent one.
  Step step = json::read_json_text<Step>(R"({"tool":"t","workdir":null})");
  EXPECT_TRUE(step.args.empty());
  EXPECT_FALSE(step.workdir);
  // The array form may stop after the first element because both later fields have defaults.
  EXPECT_EQ(json::read_json_text<Step>(R"(["t"])"), (Step{"t", {}, std::nullopt}));

  Source s = json::read_json_text<Source>(std::string(kSource) + "}");
  EXPECT_TRUE(s.mirrors.empty());
  EXPECT_EQ(s.strip_components, 0u);
  EXPECT_FALSE(s.select);
  EXPECT_TRUE(s.destination.empty());
  EXPECT_EQ(s.size, 5000000000u);
  EXPECT_EQ(s.archive, Archive::tar_gz);

  // Being optional and accepting null are separate rules: mirrors and destination may be left out,
  // yet null is refused for them, while select takes null. Archive names are case-sensitive, and a
  // variant may also be written as an object with a null value. A bare null is no variant at all
  // and gives "expected value".
  const std::pair<std::string, std::string> cases[] = {
      {std::string(kSource) + R"(,"destination":null})", "invalid type: null, expected path string"},
      {std::string(kSource) + R"(,"mirrors":null})", "invalid type: null, expected a sequence"},
      {std::string(kSource) + R"(,"select":null})", "OK"},
      {std::string(kSource) + R"(,"strip_components":-1})", "invalid value: integer `-1`, expected usize"},
      {std::string(kSource) + R"(,"mirror":[]})",
       "unknown field `mirror`, expected one of `id`, `url`, `mirrors`, `sha256`, `size`, `archive`, "
       "`strip_components`, `select`, `destination`"},
      {R"({"id":"s","url":"u","sha256":"h","size":1.0,"archive":"file"})",
       "invalid type: floating point `1.0`, expected u64"},
      {R"({"id":"s","url":"u","sha256":"h","size":1,"archive":"zip"})",
       "unknown variant `zip`, expected one of `file`, `tar_gz`, `tar_bz2`"},
      {R"({"id":"s","url":"u","sha256":"h","size":1,"archive":"TAR_GZ"})",
       "unknown variant `TAR_GZ`, expected one of `file`, `tar_gz`, `tar_bz2`"},
      {R"({"id":"s","url":"u","sha256":"h","size":1,"archive":{"tar_gz":null}})", "OK"},
      {R"({"id":"s","url":"u","sha256":"h","size":1,"archive":null})", "expected value"},
  };
  for (const auto& [doc, expected] : cases) EXPECT_EQ(text_result<Source>(doc), expected) << doc;

  EXPECT_EQ(text_result<DatabaseRecipe>(R"({"version":"1"})"), "missing field `name`");
  // The repeated key is reported before the fields that are still absent, because the reader stops
  // at the first problem it meets.
  EXPECT_EQ(text_result<DatabaseRecipe>(R"({"name":"n","licences":[],"licences":[]})"), "duplicate field `licences`");
  // Two elements are given but the message says 3: the third field has a default, so the count
  // stops at the fourth, the first one that can't be filled in.
  EXPECT_EQ(text_result<DatabaseRecipe>(R"(["n","v"])"),
            "invalid length 3, expected struct DatabaseRecipe with 8 elements");
  EXPECT_EQ(text_result<Licence>(R"({"id":"a","title":"t","url":"u","text_version":"1","description":"d"})"),
            "unknown field `description`, expected one of `id`, `title`, `url`, `text_version`");
  EXPECT_EQ(json::read_json_text<Acceptance>(R"(["a","1","now"])"), (Acceptance{"a", "1", "now"}));
  EXPECT_EQ(text_result<Acceptance>(R"({"id":"a","text_version":"1"})"), "missing field `accepted_at`");
  EXPECT_EQ(text_result<Acceptance>(R"({"id":"a","text_version":"1","accepted_at":"now","by":"me"})"),
            "unknown field `by`, expected one of `id`, `text_version`, `accepted_at`");
  // The tree sorts keys, so text_version comes before title although it is declared last.
  EXPECT_EQ(json::print_json(Licence{"i", "t", "u", "v"}.to_value(), json::Layout::compact),
            R"({"id":"i","text_version":"v","title":"t","url":"u"})");
}

TEST(RecipeRecords, WholeRecipe) {
  // Leaves licences out to show its default. The inserted kSource is closed by the brace that
  // starts the next piece.
  const std::string recipe =
      R"({"format_version":"1.0.0","recipe_id":"r","databases":[{"name":"d","version":"1","sources":[)" +
      std::string(kSource) + R"(}],"estimated_bytes":10}]})";
  // A final newline is accepted after the document; a second value, as tested below, is not.
  Recipe r = json::read_json_text<Recipe>(recipe + "\n");
  EXPECT_TRUE(r.licences.empty());
  ASSERT_EQ(r.databases.size(), 1u);
  EXPECT_EQ(r.databases[0].sources[0].id, "s");
  EXPECT_EQ(text_result<Recipe>(recipe + "{}"), "trailing characters");
  EXPECT_EQ(text_result<Recipe>(R"({"format_version":"1.0.0","recipe_id":"r"})"), "missing field `databases`");
}

TEST(BuildRecord, ReadsAndRefuses) {
  ScratchDir dir;
  // The database "a" appears twice with different directories, so the result tells which entry
  // survives: the last, as the check on "y" shows. A repeated record field would be refused
  // instead.
  auto path = dir.write("database-build.json",
                        R"({"format_version":"2.0.0","recipe_id":"r","created_at":"t","accepted_licences":[],)"
                        R"("sources":[],"tools":{},"databases":{"a":{"directory":"x","version":"1","files":[]},)"
                        R"("a":{"directory":"y","version":"2","files":[]}}})"
                        "\n");
  BuildManifest m = json::read_json_file<BuildManifest>(path);
  EXPECT_EQ(m.format_version, "2.0.0");
  EXPECT_EQ(m.databases.at("a").directory, "y");
  // The null is refused where it is met, before the reader can notice that later required fields
  // are absent.
  EXPECT_EQ(text_result<BuildManifest>(R"({"format_version":"1","recipe_id":"r","created_at":null})"),
            "invalid type: null, expected a string");
  EXPECT_EQ(text_result<BuildManifest>(R"({"format_version":"1"})"), "missing field `recipe_id`");
  EXPECT_EQ(text_result<SourceRecord>(R"(["a","b","c","d"])"),
            "invalid length 4, expected struct SourceRecord with 5 elements");
  EXPECT_EQ(text_result<SourceRecord>(R"({"database":"d","id":"i","url":"u","sha256":"s","size":-1})"),
            "invalid value: integer `-1`, expected u64");
}

TEST(DatabasePack, ReadsWithLastDuplicateAndSkipsUnknownKeys) {
  const std::string db = R"({"directory":"d","version":"1","files":[]})";
  // The unknown "comment" key is skipped here, unlike in Source, Licence or Acceptance, which
  // refuse such keys.
  Pack p = json::read_json_text<Pack>(R"({"format_version":"1.0.0","pack_id":"p","comment":1,"databases":{"a":)" + db +
                                      R"(,"a":{"directory":"e","version":"2","files":[]}},"amr_database":)" + db +
                                      R"(,"total_bytes":12})");
  EXPECT_EQ(p.databases.at("a").directory, "e");
  // total_bytes has no default, so a pack without it is refused.
  EXPECT_EQ(text_result<Pack>(R"({"format_version":"1.0.0","pack_id":"p","databases":{},"amr_database":)" + db + "}"),
            "missing field `total_bytes`");
}

// Turns the check into text, so each case below can state its full message, or "OK" when the
// folder matches.
std::string verify(const Database& d) {
  try {
    verify_database_inventory(d);
    return "OK";
  } catch (const base::Error& e) {
    return e.what();
  }
}

TEST(DatabaseInventory, ProvesExactContent) {
  ScratchDir dir;
  auto root = dir.path() / "db";
  std::filesystem::create_directories(root / "a");
  // The empty folder holds no file to declare, and the matching inventories below pass without
  // mentioning it.
  std::filesystem::create_directories(root / "empty");
  auto f1 = dir.write("db/a/b", "one");
  auto f2 = dir.write("db/c", "two");
  // Digests come from the files themselves, so a case fails just for the path, version or digest
  // it alters.
  const std::string h1 = sha256_file(f1), h2 = sha256_file(f2);
  auto db = [&](std::vector<DatabaseFile> files, std::string version = "1") {
    return Database{root, std::move(version), std::move(files)};
  };
  EXPECT_EQ(verify(db({{"a/b", h1}, {"c", h2}})), "OK");
  // A backslash counts as a separator and a "." in the middle of a path is dropped, so both
  // spellings still name a/b.
  EXPECT_EQ(verify(db({{"a\\b", h1}, {"c", h2}})), "OK");
  EXPECT_EQ(verify(db({{"a/./b", h1}, {"c", h2}})), "OK");
  // A version made of blanks counts as absent and gives the same message as an empty file list.
  EXPECT_EQ(verify(db({{"a/b", h1}, {"c", h2}}, "  ")), kInventoryAbsent);
  EXPECT_EQ(verify(db({})), kInventoryAbsent);
  // A leading "." is refused although one in the middle is accepted. Parent steps, absolute paths,
  // drive prefixes and the empty path are refused too, and the message quotes the path as it was
  // written.
  for (const char* bad : {"./a", "../a", "/a", "C:\\a", ""}) {
    EXPECT_EQ(verify(db({{bad, h1}})), std::string(kInventoryBadPath) + " : " + bad) << bad;
  }
  // Both entries lead to the same file; the message quotes the second spelling.
  EXPECT_EQ(verify(db({{"a/b", h1}, {"a//b", h1}})), std::string(kInventoryBadPath) + " : a//b");
  // What differs is named: the files not declared, the files missing.
  const std::string mismatch = std::string(kInventoryMismatch) + " : " + root.string();
  EXPECT_EQ(verify(db({{"a/b", h1}})), mismatch + " ; fichiers non inventoriés : c");
  // Names are compared with their case, so one wrong letter yields two differences: a/B is absent
  // and a/b is undeclared.
  EXPECT_EQ(verify(db({{"a/B", h1}, {"c", h2}})),
            mismatch + " ; fichiers absents : a/B ; fichiers non inventoriés : a/b");
  // The content is right, but digests are compared as exact text, so upper-case hex is refused.
  // The cast to unsigned char is needed because toupper is undefined for negative values.
  std::string upper = h1;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(verify(db({{"a/b", upper}, {"c", h2}})), std::string(kInventoryDigestPrefix) + "a/b");
  // The list still matches the regular files, so the refusal can come only from the link. Keep
  // this step last, since the link stays in the folder and would upset any check after it.
  std::filesystem::create_symlink(f2, root / "a" / "link");
  EXPECT_EQ(verify(db({{"a/b", h1}, {"c", h2}})), std::string(kInventoryLink) + " : a/link");
}

}  // namespace
}  // namespace orvan::engine
