/*
 * Checks the comparison between four figures of an HTML page and the JSON report found in the
 * sample folder. Each test builds a temporary sample folder, with or without a JSON report, and
 * passes the page as text. A differing figure or an unreadable JSON gives a warning in the
 * returned list, while an HTML figure that cannot be parsed throws.
 */
#include "reports/readscrub_check.hpp"

#include <gtest/gtest.h>

#include "report_test_support.hpp"

namespace orvan::engine {
namespace {
using testing::error_of;
using testing::SampleDir;

// The mixed tag case, the white space between cells and the thousands commas must all be
// tolerated: "1,000" has to compare equal to a JSON 1000.
const char* kPage =
    "<table><tr><TD>Total Reads</TD>\n  <td>1,000</td> <td>900</td></tr>"
    "<tr><td>total bases</td><td>150,000</td><td>130,000</td></tr></table>";

// `reads_before` is pasted in raw, so a caller can turn it into a float, a negative number or a
// quoted string.
std::string json_report(const std::string& reads_before, const std::string& bases_after = "130000") {
  return R"({"summary":{"before_filtering":{"total_reads":)" + reads_before +
         R"(,"total_bases":150000},"after_filtering":{"total_reads":900,"total_bases":)" + bases_after + "}}}";
}

const std::string kPrefix = "Des chiffres du HTML readscrub diffèrent du JSON de cette analyse (";
const std::string kSuffix =
    "). Les deux sources sont conservées telles que produites ; leur concordance reste à corriger dans le port "
    "readscrub.";

TEST(ReadscrubCheck, NoJsonReportMeansNoWarning) {
  SampleDir s;
  s.put("01_qc/readscrub/readscrub.html", kPage);
  EXPECT_TRUE(check_readscrub_figures(s.path, kPage).empty());
}

TEST(ReadscrubCheck, ComparesTheFourFigures) {
  struct Case {
    std::string json;
    std::vector<std::string> warnings;
  };
  // Several differences share one warning, joined by " ; ". The values 1001.0, -5 and "1001" also
  // differ from the page's 1000 but give no warning: only a non-negative JSON integer is compared.
  const Case cases[] = {
      {json_report("1000"), {}},
      {json_report("1001"), {kPrefix + "total reads avant filtrage : HTML 1000, JSON 1001" + kSuffix}},
      {json_report("1001", "1"),
       {kPrefix + "total reads avant filtrage : HTML 1000, JSON 1001 ; total bases après filtrage : HTML 130000, JSON 1" +
        kSuffix}},
      {json_report("1001.0"), {}},
      {json_report("-5"), {}},
      {json_report("\"1001\""), {}},
      {"{not json", {"Le résumé JSON readscrub n’a pas pu être lu pour vérifier les chiffres du HTML."}},
  };
  for (const auto& c : cases) {
    SampleDir s;
    s.put("01_qc/readscrub/sample_readscrub.json", c.json);
    EXPECT_EQ(check_readscrub_figures(s.path, kPage), c.warnings) << c.json;
  }
}

TEST(ReadscrubCheck, UnreadableHtmlFigureFails) {
  SampleDir s;
  s.put("01_qc/readscrub/sample_readscrub.json", json_report("1"));
  // Commas are dropped before parsing, so ",," is reported as an empty string.
  EXPECT_EQ(error_of([&] { check_readscrub_figures(s.path, "<td>total reads</td><td>,,</td><td>1</td>"); }),
            "cannot parse integer from empty string");
  // Twenty nines exceed the largest unsigned 64-bit value, about 1.8e19.
  EXPECT_EQ(error_of([&] {
              check_readscrub_figures(s.path, "<td>total reads</td><td>99999999999999999999</td><td>1</td>");
            }),
            "number too large to fit in target type");
  // A figure missing from the page is skipped.
  EXPECT_TRUE(check_readscrub_figures(s.path, "<p>nothing</p>").empty());
}

}  // namespace
}  // namespace orvan::engine
