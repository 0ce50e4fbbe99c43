/*
 * Exercises the listing of a sample's reports and the steps that open one of them. report_index
 * scans the tool folders and returns entries with paths relative to the sample, the form
 * resolve_report_file takes; read_report_text then loads a file under a size ceiling.
 * to_script_json turns a JSON value into text that can sit inside a page script. Real files and
 * links in temporary folders drive every listing case.
 */
#include "reports/report_index.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <orvan/base/json.hpp>

#include "report_test_support.hpp"

namespace orvan::engine {
namespace {
using testing::error_of;
using testing::SampleDir;

// A sample without tool folders is an empty list, but a sample folder that does not exist is an
// error.
TEST(ReportIndex, EmptyAndMissingFolders) {
  SampleDir s;
  EXPECT_TRUE(report_index(s.path).empty());
  EXPECT_NE(error_of([&] { report_index(s.path / "missing"); }).find("No such file"), std::string::npos);
}

TEST(ReportIndex, ListsFoldersInTableOrderWithKindsAndTitles) {
  SampleDir s;
  s.put("01_qc/readlens_clean/a.html");
  // Five characters, checked below as size_bytes 5; files put without a text hold the single
  // character "x".
  s.put("01_qc/readscrub/readscrub.html", "12345");
  s.put("01_qc/readscrub/s_readscrub.json");
  s.put("01_qc/readscrub/Upper.txt");
  // From this file to dir.html nothing is listed: the extension match is case-sensitive, ".json"
  // is a bare dot name with no extension, ".gz" and a lack of extension are not accepted, and
  // dir.html is a folder.
  s.put("01_qc/readscrub/REPORT.HTML");
  s.put("01_qc/readscrub/.json");
  s.put("01_qc/readscrub/x.tar.gz");
  s.put("01_qc/readscrub/noext");
  std::filesystem::create_directories(s.path / "01_qc/readscrub/dir.html");
  s.put("02_assembly/graphasm/contigs.fasta");
  s.put("02_assembly/graphasm/graph.gfa");
  // Text and HTML files are accepted under readscrub but not here, so the accepted extensions
  // depend on the folder.
  s.put("02_assembly/graphasm/log.txt");
  s.put("02_assembly/graphasm/page.html");
  s.put("02_assembly/asmqual/report.html");
  s.put("03_annotation/annotwell/genome.gff");
  s.put("03_annotation/annotwell/genome.gbk");
  s.put("04_arg_detection/markerhuntplus/hits.tsv");

  auto entries = report_index(s.path);
  std::vector<std::string> ids;
  for (const auto& e : entries) ids.push_back(e.id);
  // Folders follow a fixed order, not the alphabet: readscrub comes before readlens_clean and
  // graphasm before asmqual. Inside a folder names sort by byte, which puts "Upper.txt" ahead of
  // "readscrub.html". The GFF file gives two entries, the second with an "annotation:" id and the
  // same path.
  const std::vector<std::string> expected = {
      "01_qc/readscrub/Upper.txt",
      "01_qc/readscrub/readscrub.html",
      "01_qc/readscrub/s_readscrub.json",
      "01_qc/readlens_clean/a.html",
      "02_assembly/graphasm/contigs.fasta",
      "02_assembly/graphasm/graph.gfa",
      "02_assembly/asmqual/report.html",
      "03_annotation/annotwell/genome.gbk",
      "03_annotation/annotwell/genome.gff",
      "annotation:03_annotation/annotwell/genome.gff",
      "04_arg_detection/markerhuntplus/hits.tsv",
  };
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(entries[1].title, "Qualité avant / après nettoyage");
  EXPECT_EQ(entries[1].kind, "html");
  EXPECT_EQ(entries[1].tool, "readscrub");
  EXPECT_EQ(entries[1].size_bytes, 5u);
  EXPECT_EQ(entries[0].kind, "text");
  EXPECT_EQ(entries[4].kind, "file");
  EXPECT_EQ(entries[6].title, "Rapport ASMQUAL");
  EXPECT_EQ(entries[9].kind, "annotation");
  EXPECT_EQ(entries[9].path, "03_annotation/annotwell/genome.gff");
  EXPECT_EQ(entries[9].title, "Explorer les annotations Annotwell");

  // nlohmann::json keeps object keys sorted, so the dumped text is stable whatever order the
  // fields are set in.
  auto json = report_index_to_json(entries);
  EXPECT_EQ(json[0].dump(),
            R"({"id":"01_qc/readscrub/Upper.txt","kind":"text","path":"01_qc/readscrub/Upper.txt","size_bytes":1,)"
            R"("title":"Upper.txt","tool":"readscrub"})");
}

TEST(ReportIndex, LinksLeavingTheSampleAreNotListed) {
  SampleDir s, outside;
  auto target = outside.put("secret.html");
  s.put("01_qc/readscrub/inside.html");
  std::filesystem::create_symlink(target, s.path / "01_qc/readscrub/link.html");
  std::filesystem::create_directories(s.path / "01_qc");
  // Here the tool folder itself is the link, so files that look regular inside it must be left out
  // as well as the linked file above.
  std::filesystem::create_directory_symlink(outside.path, s.path / "01_qc/taxsorter");
  outside.put("k.txt");
  auto entries = report_index(s.path);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, "01_qc/readscrub/inside.html");
}

TEST(ResolveReportFile, RefusesPathsThatClimbOrAreNotPlain) {
  SampleDir s;
  s.put("01_qc/a.txt");
  std::filesystem::create_directories(s.path / "dir");
  // The check is on the form of the path, not on where it ends: "01_qc/../01_qc/a.txt" would reach
  // an existing file and is still refused.
  for (const char* bad : {"../x", "01_qc/../01_qc/a.txt", "./01_qc/a.txt", "01_qc/./a.txt", "C:/x", "01_qc\\a.txt",
                          "/etc/passwd", "a:b"}) {
    EXPECT_EQ(error_of([&] { resolve_report_file(s.path, bad); }), "Chemin de rapport invalide") << bad;
  }
  EXPECT_EQ(error_of([&] { resolve_report_file(s.path, "dir"); }), "Rapport hors de l’échantillon ou absent");
  // An empty path passes the form check and is refused like a folder, because it names no file.
  EXPECT_EQ(error_of([&] { resolve_report_file(s.path, ""); }), "Rapport hors de l’échantillon ou absent");
  EXPECT_NE(error_of([&] { resolve_report_file(s.path, "missing.txt"); }).find("No such file"), std::string::npos);
  EXPECT_EQ(resolve_report_file(s.path, "01_qc/a.txt"), std::filesystem::canonical(s.path / "01_qc/a.txt"));
}

TEST(ReadReportText, SizeCeilingAndUtf8) {
  SampleDir s;
  auto at_limit = s.put("limit.txt", "");
  // Growing the empty file with truncate fills it with zero bytes, which are valid UTF-8, so only
  // the size matters here. The limit itself is accepted and one byte more is refused.
  ASSERT_EQ(::truncate(at_limit.c_str(), static_cast<off_t>(kReportTextLimit)), 0);
  EXPECT_EQ(read_report_text(at_limit).size(), kReportTextLimit);
  ASSERT_EQ(::truncate(at_limit.c_str(), static_cast<off_t>(kReportTextLimit + 1)), 0);
  EXPECT_EQ(error_of([&] { read_report_text(at_limit); }),
            "Rapport trop volumineux pour cette vue ; enregistrez le fichier source");
  // The byte 0xff can never occur in UTF-8.
  auto bad = s.put("bad.txt", "ok\xff");
  EXPECT_EQ(error_of([&] { read_report_text(bad); }), "stream did not contain valid UTF-8");
}

TEST(ToScriptJson, EscapesEverythingThatCouldEndAScript) {
  nlohmann::json value = {{"z", 1}, {"a", "</script><b>&amp;\u2028\u2029\x01"}};
  std::string text = to_script_json(value);
  EXPECT_EQ(text, R"({"a":"\u003c/script>\u003cb>\u0026amp;\u2028\u2029\u0001","z":1})");
  EXPECT_EQ(text.find('<'), std::string::npos);
  EXPECT_EQ(text.find('&'), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(text), value);
}

}  // namespace
}  // namespace orvan::engine
