/*
 * Feeds hand-written report texts and command lines to the readscrub checks and compares their
 * answers exactly. Two paths are covered: check_readscrub_report takes the text itself and yields
 * a parsed value with a repaired flag, or throws; check_readscrub_result finds the report's path
 * in the command and yields a message or nullopt. Reports for the second path are written to a
 * temporary folder first, since it reads them from disk.
 */
#include "runner/readscrub_report.hpp"

#include <gtest/gtest.h>

#include "orvan/base/error.hpp"
#include "../support/test_support.hpp"

using namespace orvan::engine;
using orvan::engine::testing::spit;
using orvan::engine::testing::TempDir;

namespace {

// Starts with a space because it is appended straight after the last sentence of a message.
const std::string kClosing =
    " Les lectures ne satisfont pas les critères de nettoyage du pipeline. Consultez le rapport de qualité pour "
    "vérifier si ces données conviennent à l\u2019analyse. L\u2019analyse s\u2019arrête avant les étapes suivantes ; "
    "aucun résultat de détection ARG ne peut être conclu à partir de cet arrêt.";

// Gives "" when the text is accepted, so a structure that should be refused but passes fails the
// comparison with its expected message. Only orvan::base::Error is caught.
std::string error_of(const std::string& text, const std::vector<std::string>& command) {
  try {
    check_readscrub_report(text, command);
  } catch (const orvan::base::Error& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(ReadscrubReport, ClosingTextIs296Bytes) { EXPECT_EQ(kClosing.size(), 296u); }

TEST(ReadscrubReport, ValidReportIsNotRepaired) {
  // The report's "x" differs from the stage command, yet parseable JSON is kept as it is.
  auto r = check_readscrub_report("{\"summary\": {}, \"command\": \"x\"}", {"readscrub"});
  EXPECT_FALSE(r.repaired);
}

TEST(ReadscrubReport, UnescapedCommandIsRebuiltFromTheStageCommand) {
  // After C++ unescaping the text holds single backslashes, and \d is no JSON escape, so plain
  // parsing fails.
  std::string text = "{\n\t\"summary\": {\"a\": 1},\n\t\"command\": \"readscrub --in1 C:\\data\\R1.fq\"\n}";
  auto r = check_readscrub_report(text, {"readscrub", "--in1", "C:\\data\\R1.fq"});
  EXPECT_TRUE(r.repaired);
  EXPECT_EQ(r.value["command"], "readscrub --in1 C:\\data\\R1.fq");
  EXPECT_EQ(r.value["summary"]["a"], 1);
  // Trailing blanks after the brace are accepted.
  EXPECT_TRUE(check_readscrub_report(text + "  \t", {"x"}).repaired);
}

TEST(ReadscrubReport, RefusedStructures) {
  // Holds \q, an invalid JSON escape, so these texts can't parse as they stand.
  const std::string bad_value = "\"a \\q\"";
  // In order: no command field, a duplicate one, a newline after the closing brace, and a field
  // following command.
  const std::pair<std::string, std::string> cases[] = {
      {"{not json", "Rapport readscrub JSON invalide hors champ command"},
      {"{\n\t\"command\": 1,\n\t\"command\": " + bad_value + "\n}", "Structure du champ command readscrub inattendue"},
      {"{\n\t\"a\": 1,\n\t\"command\": " + bad_value + "\n}\n", "Structure du champ command readscrub inattendue"},
      {"{\n\t\"a\": 1,\n\t\"command\": " + bad_value + "\n,\"b\": 2}", "Structure du champ command readscrub inattendue"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(error_of(text, {"p"}), message) << text;
}

TEST(ReadscrubReport, MinLength) {
  EXPECT_EQ(requested_min_length({"p", "--length_required", "50"}), "50");
  EXPECT_EQ(requested_min_length({"p", "-l", "7", "--length-required", "9"}), "7");
  // An option that ends the command has no value to return.
  EXPECT_EQ(requested_min_length({"p", "--length_required"}), std::nullopt);
}

TEST(ReadscrubResult, ZeroReadsMessages) {
  TempDir dir;
  auto report = (dir.path / "r.json").string();
  spit(report, R"({"summary": {"after_filtering": {"total_reads": 120}}})");
  EXPECT_EQ(check_readscrub_result({"p", "--json", report}), std::nullopt);

  // With no length option the message states 15 bases, and figures absent from the report are left
  // out.
  spit(report, R"({"summary": {"after_filtering": {"total_reads": 0}}})");
  EXPECT_EQ(check_readscrub_result({"p", "--json", report}),
            "Aucune lecture conservée après nettoyage readscrub. Longueur minimale demandée : 15 bases." + kClosing);

  spit(report, R"({"summary": {"after_filtering": {"total_reads": 0},
      "before_filtering": {"total_reads": 40, "read1_mean_length": 12, "read2_mean_length": 11}},
      "filtering_result": {"too_short_reads": 40}})");
  EXPECT_EQ(check_readscrub_result({"p", "--json", report, "--length_required", "50"}),
            "Aucune lecture conservée après nettoyage readscrub. Longueur minimale demandée : 50 bases. Lectures avant "
            "filtrage : 40. Longueur moyenne R1 : 12 bases. Longueur moyenne R2 : 11 bases. Lectures rejetées comme "
            "trop courtes : 40." +
                kClosing);
}

TEST(ReadscrubResult, NothingToJudge) {
  TempDir dir;
  auto report = (dir.path / "r.json").string();
  // An empty report, a missing path, an absent file and a folder all give no verdict instead of an
  // error.
  spit(report, "");
  EXPECT_EQ(check_readscrub_result({"p", "--json", report}), std::nullopt);
  EXPECT_EQ(check_readscrub_result({"p", "--json"}), std::nullopt);
  EXPECT_EQ(check_readscrub_result({"p", "--json", (dir.path / "absent").string()}), std::nullopt);
  EXPECT_EQ(check_readscrub_result({"p", "-j", dir.path.string()}), std::nullopt);
}
