/*
 * Checks how a report page is made to work without a network or neighbouring files.
 * assemble_offline_page puts a block with the content policy at the head, replaces local scripts,
 * stylesheets and images by their content, and adds a link script at the end. References are
 * resolved from the folder of the report and must stay inside the sample, which the
 * resolve_page_resource tests check on their own. Tests build small pages as strings and look for
 * exact fragments in the result, so spacing and quoting in the output matter.
 */
#include "reports/offline_page.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "reports/chart_script.hpp"
#include "report_test_support.hpp"

namespace orvan::engine {
namespace {
using testing::error_of;
using testing::SampleDir;

// The first characters of the inserted head block; tests search for them to see where the block
// lands.
constexpr std::string_view kStart = "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none';";

// The page is passed as text, so the report file need not exist. Its path is still needed, to
// resolve references and for the link script.
std::string assemble(const SampleDir& s, const std::string& report_path, const std::string& page) {
  return assemble_offline_page(s.path, report_path, page);
}

TEST(OfflinePage, PlainPageGetsHeadBlockAndLinkScript) {
  SampleDir s;
  std::string page = assemble(s, "r.html", "<p>hello</p>");
  // With no head tag the block goes to the very start, so the policy comes before any content.
  EXPECT_EQ(page.rfind(kStart, 0), 0u);
  EXPECT_NE(page.find("\"><meta charset=\"utf-8\"><script>"), std::string::npos);
  std::size_t body = page.find("<p>hello</p>");
  ASSERT_NE(body, std::string::npos);
  // The paragraph is 12 characters long, so this looks at what follows it directly: the link
  // script comes after the content when there is no closing body tag.
  EXPECT_EQ(page.substr(body + 12, 13), "<script>\n    ");
  EXPECT_EQ(page.substr(page.size() - 14), "\n    </script>");
  EXPECT_NE(page.find(std::string(kReportContentPolicy)), std::string::npos);
  // Fixes the length of the policy, so that a change to it cannot go unnoticed.
  EXPECT_EQ(kReportContentPolicy.size(), 236u);
}

TEST(OfflinePage, HeadAndBodyTagsInAnyCase) {
  SampleDir s;
  // The Header element comes before the real head because it starts with the same letters: a
  // search for "<head" alone would stop there and misplace the block.
  std::string page = assemble(s, "r.html", "<!DOCTYPE html><HTML><Header></Header><HEAD lang=\"fr\"><title>t</title></HEAD><BODY>x</BODY></HTML>");
  EXPECT_EQ(page.rfind("<!DOCTYPE html><HTML><Header></Header><HEAD lang=\"fr\">", 0), 0u);
  std::size_t after_head = std::string("<!DOCTYPE html><HTML><Header></Header><HEAD lang=\"fr\">").size();
  EXPECT_EQ(page.compare(after_head, kStart.size(), kStart), 0);
  // The link script must end right before the closing body tag.
  std::size_t end = page.rfind("</BODY>");
  EXPECT_EQ(page.substr(end - 14, 14), "\n    </script>");
  // A header element alone is no head tag: the block goes in front of everything.
  EXPECT_EQ(assemble(s, "r.html", "<header>h</header>").rfind(kStart, 0), 0u);
}

TEST(OfflinePage, InlinesLocalScriptsStylesheetsAndImages) {
  SampleDir s;
  s.put("01_qc/tool/js/app.js", "var a = '</script>'; var b = '</SCRIPT>';");
  s.put("01_qc/shared.css", "p{color:red}</style>");
  // Six bytes encode to eight base64 characters without padding, which keeps the expected value
  // short.
  s.put("01_qc/tool/img/dot.png", std::string("\x89PNG\r\n", 6));
  // The report lies in 01_qc/tool, so js/app.js is found below that folder and ../shared.css one
  // level up, in 01_qc.
  std::string page = assemble(s, "01_qc/tool/report.html",
                              "<head></head><script defer src=\"js/app.js\"> \n</script>"
                              "<script src=\"js/app.js\">alert(1)</script>"
                              "<link rel=\"stylesheet\" href=\"../shared.css\"><link rel=\"icon\" href=\"x.ico\">"
                              "<link rel=\"Stylesheet\" href=\"x.css\">"
                              "<IMG ALT='img/dot.png' SRC='img/dot.png'><img alt=\"none\"><img src=\"data:image/png;base64,AA\">");
  // A closing tag inside the script text would end the element, so its slash gets a backslash; in
  // a JavaScript string that leaves the value the same. The white space between the original tags
  // counts as no content.
  EXPECT_NE(page.find("<script>var a = '<\\/script>'; var b = '</SCRIPT>';</script>"), std::string::npos);
  // A script element with code of its own is kept as it was, src included.
  EXPECT_NE(page.find("<script src=\"js/app.js\">alert(1)</script>"), std::string::npos);
  EXPECT_NE(page.find("<style>p{color:red}<\\/style></style>"), std::string::npos);
  // These links are left alone. Neither target exists in the sample, so an attempt to load one
  // would have failed.
  EXPECT_NE(page.find("<link rel=\"icon\" href=\"x.ico\"><link rel=\"Stylesheet\" href=\"x.css\">"), std::string::npos);
  EXPECT_NE(page.find("<IMG ALT='data:image/png;base64,iVBORw0K' SRC='data:image/png;base64,iVBORw0K'>"), std::string::npos);
  // An image without a source, or with its data already inside, needs no work and is no error.
  EXPECT_NE(page.find("<img alt=\"none\"><img src=\"data:image/png;base64,AA\">"), std::string::npos);
}

TEST(OfflinePage, ChartScriptComesFromMemory) {
  SampleDir s;
  // The sample holds no files: this address is recognised and the script comes from the program
  // itself.
  std::string page = assemble(s, "r.html", "<script src=\"https://cdn.plot.ly/plotly-2.35.2.min.js\"></script>");
  const ChartScript& chart = chart_script();
  // The exact sizes would reveal a shortened or exchanged copy of the embedded script or licence.
  EXPECT_EQ(chart.script.size(), 4558696u);
  EXPECT_EQ(chart.licence.size(), 1078u);
  // The licence goes in front of the script as a JavaScript comment.
  std::string expected = "<script>/*\n" + std::string(chart.licence) + "\n*/\n";
  std::size_t at = page.find(expected);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(page.compare(at + expected.size(), 15, "/**\n* plotly.js"), 0);
  // The same file name on another host is refused, so the whole address counts, not just its last
  // part.
  EXPECT_EQ(error_of([&] { assemble(s, "r.html", "<script src=\"https://example.org/plotly-2.35.2.min.js\"></script>"); }),
            "Ressource non disponible hors connexion : https://example.org/plotly-2.35.2.min.js");
}

TEST(OfflinePage, Failures) {
  SampleDir s;
  s.put("a/b/r.html");
  s.put("a/pic.PNG");
  s.put("a/pic.bmp");
  auto big = s.put("a/big.png", "");
  // One byte more than 32 MiB. truncate sets the size without writing that much data.
  ASSERT_EQ(::truncate(big.c_str(), 33554433), 0);
  // Paths start from a/b, so ../ leads to a and ../../../ leads above the sample. Both pic files
  // exist, so their refusal comes from the extension and not from a missing file.
  const std::pair<std::string, std::string> cases[] = {
      {"<link rel=\"stylesheet\">", "Feuille de style sans chemin"},
      {"<img src=\"../pic.PNG\">", "Format d’image non pris en charge"},
      {"<img src=\"../pic.bmp\">", "Format d’image non pris en charge"},
      {"<img src=\"../big.png\">", "Image trop volumineuse"},
      {"<img src=\"../../../x.png\">", "Ressource hors de l’échantillon"},
      {"<img src=\"../missing.png\">", "No such file or directory (os error 2)"},
      {"<link rel=\"stylesheet\" href=\"https://x.org/a.css\">", "Ressource non disponible hors connexion : https://x.org/a.css"},
  };
  for (const auto& [page, message] : cases) {
    EXPECT_EQ(error_of([&] { assemble(s, "a/b/r.html", page); }), message) << page;
  }
  // Exactly 32 MiB is still accepted. The bytes added by truncate read as zero, and three zero
  // bytes encode as AAAA.
  ASSERT_EQ(::truncate(big.c_str(), 33554432), 0);
  EXPECT_NE(assemble(s, "a/b/r.html", "<img src=\"../big.png\">").find("data:image/png;base64,AAAA"), std::string::npos);
}

TEST(ResolvePageResource, ReferencesStayInsideTheSample) {
  SampleDir s;
  s.put("one/two/r.html");
  s.put("one/x.js");
  EXPECT_EQ(resolve_page_resource(s.path, "one/two/r.html", "../x.js"), std::filesystem::canonical(s.path / "one/x.js"));
  // Empty and "." parts are skipped: from one/two the path climbs to one, then to the sample
  // folder, and goes down to one/x.js.
  EXPECT_EQ(resolve_page_resource(s.path, "one/two/r.html", ".././/../one/x.js"),
            std::filesystem::canonical(s.path / "one/x.js"));
  // The folder is two levels deep, so the third ".." leaves the sample.
  EXPECT_EQ(error_of([&] { resolve_page_resource(s.path, "one/two/r.html", "../../../x.js"); }),
            "Ressource hors de l’échantillon");
  // Absolute paths, fragments, queries, drive letters, backslashes and addresses are not relative
  // file references. The message repeats the reference so that the user can find it.
  for (const char* ref : {"/etc/passwd", "#top", "x.js?v=1", "C:x.js", "a\\b.js", "http://h/x.js"}) {
    EXPECT_EQ(error_of([&] { resolve_page_resource(s.path, "one/two/r.html", ref); }),
              std::string("Ressource non disponible hors connexion : ") + ref);
  }
  // A link inside the sample that leads outside is refused too.
  SampleDir outside;
  auto secret = outside.put("secret.js");
  // The path as written stays inside the sample, so only following the link shows that the target
  // is elsewhere.
  std::filesystem::create_symlink(secret, s.path / "one/link.js");
  EXPECT_EQ(error_of([&] { resolve_page_resource(s.path, "one/two/r.html", "../link.js"); }),
            "Rapport hors de l’échantillon ou absent");
}

TEST(OfflinePage, CataloguedLinkDataUsesLaterIdsAndEscapes) {
  SampleDir s;
  s.put("01_qc/readscrub/a.html");
  s.put("01_qc/readlens_raw/b.txt");
  std::string page = assemble(s, "01_qc/x&<y.html", "<body></body>");
  // The link data holds the HTML report of the sample, while the text report put beside it must
  // not appear.
  EXPECT_NE(page.find(R"(var reports={"01_qc/readscrub/a.html":"01_qc/readscrub/a.html"};)"), std::string::npos);
  // The report's own path is written inside a script element, so & and < become JSON escapes.
  EXPECT_NE(page.find(R"(invalid/'+"01_qc/x\u0026\u003cy.html")"), std::string::npos);
  EXPECT_EQ(page.find("b.txt"), std::string::npos);
}

TEST(Base64, Rfc4648Vectors) {
  // Lengths from 0 to 6 cover each remainder by three: one byte left over gives two padding signs,
  // two bytes give one, none gives no padding.
  const std::pair<std::string, std::string> cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out);
}

}  // namespace
}  // namespace orvan::engine
