/*
 * Checks the JSON answer that render_html_report gives for a report identifier in a sample folder.
 * The tests put files at catalogue paths first and then ask for one of them by its relative path,
 * or by that path after "annotation:" for the browser page. Text reports come back as cut and
 * decoded text, HTML reports as a page with a list of warnings, and annotation reports as a page
 * that carries the output of render_annotation_page. Unknown identifiers and kinds that have no
 * view must fail with a message.
 */
#include "reports/html_report.hpp"

#include <gtest/gtest.h>

#include "reports/annotation_page.hpp"

#include <orvan/base/json.hpp>

#include "orvan/base/digest.hpp"
#include "report_test_support.hpp"

namespace orvan::engine {
namespace {
using testing::error_of;
using testing::SampleDir;

TEST(HtmlReport, UnknownIdentifierAndRefusedKinds) {
  SampleDir s;
  s.put("01_qc/readscrub/Page.html", "<body>x</body>");
  s.put("03_annotation/annotwell/genome.gbk", "LOCUS");
  // Identifiers match by exact case: the file is Page.html, so page.html is not found in the
  // catalogue.
  EXPECT_EQ(error_of([&] { render_html_report(s.path, "01_qc/readscrub/page.html"); }),
            "Rapport absent du catalogue de cet échantillon");
  // This file is refused for its kind, with a message other than the one for an unknown
  // identifier.
  EXPECT_EQ(error_of([&] { render_html_report(s.path, "03_annotation/annotwell/genome.gbk"); }),
            "Utilisez Enregistrer pour ce fichier source");
  // Only the presence of an error is checked for a missing sample folder, not its wording.
  EXPECT_NE(error_of([&] { render_html_report(s.path / "missing", "x"); }), "");
  auto entry = find_report(s.path, "01_qc/readscrub/Page.html");
  // The expected path is made canonical because the resolved one is, and the two would differ if
  // the test folder were reached through a link.
  EXPECT_EQ(resolve_entry_file(s.path, entry), std::filesystem::canonical(s.path / "01_qc/readscrub/Page.html"));
}

TEST(HtmlReport, TextViewLimitAndLossyDecoding) {
  SampleDir s;
  s.put("01_qc/taxsorter/exact.txt", std::string(kTextViewLimit, 'a'));
  // One byte short of the limit plus a two-byte character makes limit + 1 bytes, so the cut falls
  // between the two bytes of "é".
  s.put("01_qc/taxsorter/over.txt", std::string(kTextViewLimit - 1, 'a') + "é");
  s.put("01_qc/taxsorter/bad.txt", "ok\xff\xfe!");
  auto exact = render_html_report(s.path, "01_qc/taxsorter/exact.txt");
  EXPECT_EQ(exact["kind"], "text");
  // A file of exactly the limit is shown whole; truncation starts one byte later.
  EXPECT_EQ(exact["truncated"], false);
  EXPECT_EQ(exact["text"].get<std::string>().size(), kTextViewLimit);
  // Text answers leave out the html and warnings fields altogether, so a reader must look at kind
  // first.
  EXPECT_FALSE(exact.contains("html"));
  EXPECT_FALSE(exact.contains("warnings"));
  auto over = render_html_report(s.path, "01_qc/taxsorter/over.txt");
  EXPECT_EQ(over["truncated"], true);
  // The two-byte character is cut at the limit: one replacement character ends the text.
  std::string text = over["text"];
  // EF BF BD is U+FFFD in UTF-8. Its three bytes take the place of one cut byte, so the returned
  // text can be slightly longer than the limit.
  EXPECT_EQ(text.substr(text.size() - 3), "\xEF\xBF\xBD");
  // The digest covers the whole file on disk, not the shortened text.
  EXPECT_EQ(over["source_sha256"], base::sha256_file(s.path / "01_qc/taxsorter/over.txt"));
  auto bad = render_html_report(s.path, "01_qc/taxsorter/bad.txt");
  // FF and FE can never occur in UTF-8, so each becomes a replacement character of its own and the
  // text around them is kept.
  EXPECT_EQ(bad["text"], "ok\xEF\xBF\xBD\xEF\xBF\xBD!");
  EXPECT_EQ(bad["report"]["id"], "01_qc/taxsorter/bad.txt");
}

TEST(HtmlReport, AnnotationEntryOpensTheBrowserPage) {
  SampleDir s;
  // The product holds a closing script tag on purpose: copied as it is into the page, it would end
  // the data element early.
  s.put("03_annotation/annotwell/genome.gff",
        "##sequence-region c1 1 1000\nc1\tx\tCDS\t10\t300\t.\t+\t0\tlocus_tag=T1;gene=abc;product=</script><b>&\n");
  auto answer = render_html_report(s.path, "annotation:03_annotation/annotwell/genome.gff");
  EXPECT_EQ(answer["kind"], "html");
  EXPECT_EQ(answer["warnings"], nlohmann::json::array());
  EXPECT_EQ(answer["report"]["kind"], "annotation");
  std::string html = answer["html"];
  // The placeholder of the page template must be gone once the data is filled in.
  EXPECT_EQ(html.find("__DATA__"), std::string::npos);
  // The data element holds the page data whole, and nothing else.
  const std::string open = R"(<script id="annotation-data" type="application/json">)";
  const size_t start = html.find(open);
  ASSERT_NE(start, std::string::npos);
  // The first closing tag after the opening one ends the element, just as in a browser. If the
  // product's tag were not escaped, the search would stop inside the data and the parse would
  // fail.
  const size_t end = html.find("</script>", start);
  ASSERT_NE(end, std::string::npos);
  // Parsing undoes the escapes, so the data must equal a direct render of the same file. The names
  // agree because this sample has no contig_names.tsv.
  EXPECT_EQ(nlohmann::json::parse(html.substr(start + open.size(), end - start - open.size())),
            render_annotation_page(s.path / "03_annotation/annotwell/genome.gff"));
  // Writing < and & as JSON escapes keeps the value the same for a JSON parser while no tag can
  // form in the HTML; > may stay.
  EXPECT_NE(html.find(R"("product":"\u003c/script>\u003cb>\u0026")"), std::string::npos);
  EXPECT_NE(html.find("<title>ORVAN · Annotations Annotwell</title>"), std::string::npos);
  EXPECT_NE(html.find("Content-Security-Policy"), std::string::npos);
}

// The annotation stage was given its own contig names: the browser shows the user's.
TEST(HtmlReport, AnnotationPageNamesTheUsersContigs) {
  SampleDir s;
  s.put("03_annotation/annotwell/genome.gff",
        "##sequence-region contig_1 1 1000\ncontig_1\tx\tCDS\t10\t300\t.\t+\t0\tlocus_tag=T1\n"
        "contig_2\tx\tCDS\t5\t90\t.\t-\t0\tlocus_tag=T2\n");
  // A header line, then the name used in the GFF and the name to show, separated by a tab.
  s.put("03_annotation/contig_names.tsv",
        "annotation_name\tinput_name\ncontig_1\tNODE_17_length_111681_cov_0.635253_ID_2827\n"
        "contig_2\tgi|0|ref|CP000649.1|\n");
  std::string html = render_html_report(s.path, "annotation:03_annotation/annotwell/genome.gff")["html"];
  // The new names must appear both in the contig list ("id") and in the features ("contig"), or
  // features would no longer match their contig.
  EXPECT_NE(html.find(R"("id":"NODE_17_length_111681_cov_0.635253_ID_2827")"), std::string::npos);
  EXPECT_NE(html.find(R"("contig":"gi|0|ref|CP000649.1|")"), std::string::npos);
  // The stage's own names may not remain anywhere in the page.
  EXPECT_EQ(html.find("contig_1"), std::string::npos);
  EXPECT_EQ(html.find("contig_2"), std::string::npos);
}

TEST(HtmlReport, ReadTrimmerWarningsBecomeABanner) {
  SampleDir s;
  // The HTML says 10 reads before filtering and 8 after, the JSON below 11 and 8. Only the first
  // pair differs, so exactly one warning is expected.
  const std::string figures = "<td>total reads</td><td>10</td><td>8</td>";
  s.put("01_qc/readscrub/readscrub.html", "<html><BODY class=\"r\">" + figures + "</body></html>");
  s.put("01_qc/readscrub/nobody.html", figures);
  s.put("01_qc/readscrub/agrees.html", "<body><td>total reads</td><td>11</td><td>8</td></body>");
  // This one JSON file stands in the folder shared by the three pages and is compared with each of
  // them.
  s.put("01_qc/readscrub/s<&>_readscrub.json",
        R"({"summary":{"before_filtering":{"total_reads":11},"after_filtering":{"total_reads":8}}})");
  auto answer = render_html_report(s.path, "01_qc/readscrub/readscrub.html");
  ASSERT_EQ(answer["warnings"].size(), 1u);
  EXPECT_NE(answer["warnings"][0].get<std::string>().find("total reads avant filtrage : HTML 10, JSON 11"),
            std::string::npos);
  const std::string html = answer["html"];
  // The body tag is found in upper case and with an attribute, and the banner must follow it
  // directly.
  const std::string open =
      "<BODY class=\"r\"><aside role=\"alert\" style=\"padding:16px;background:#fff0d9;color:#6b400b;border:1px solid "
      "#dbb776;font:14px/1.5 system-ui\"><strong>ORVAN · Cohérence des sources</strong><br>Des chiffres du HTML";
  EXPECT_NE(html.find(open), std::string::npos);
  // The warning closes the banner and the page's own content comes right after it, unchanged.
  EXPECT_NE(html.find(answer["warnings"][0].get<std::string>() + "</aside>" + figures), std::string::npos);
  // Without a body tag the page gets no banner, the answer the same warnings.
  auto no_body = render_html_report(s.path, "01_qc/readscrub/nobody.html");
  EXPECT_EQ(no_body["warnings"], answer["warnings"]);
  EXPECT_EQ(no_body["html"].get<std::string>().find("<aside"), std::string::npos);
  // Figures that agree give neither.
  auto agrees = render_html_report(s.path, "01_qc/readscrub/agrees.html");
  EXPECT_EQ(agrees["warnings"], nlohmann::json::array());
  EXPECT_EQ(agrees["html"].get<std::string>().find("<aside"), std::string::npos);
}

}  // namespace
}  // namespace orvan::engine
