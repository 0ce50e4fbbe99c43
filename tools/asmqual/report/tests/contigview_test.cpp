/*
 * Checks the contig browser from its small text helpers up to the pages on disk. The first part
 * covers the data scripts, the embedding of assets and the two pages written when there is no
 * reference. The second part writes alignment tables into a temporary folder, runs
 * generate_contigview on them and reads back the menu and viewer pages. Each test with files works
 * in a folder of its own name, cleared at the start and removed at the end. Expected scripts are
 * compared as literal text, so a changed space or line break in the output fails them.
 */
#include "orvan/asmqual/report/contigview.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace orvan::asmqual::report {
namespace {

using Contigs = std::vector<std::pair<std::string, std::uint64_t>>;

// Builds an input whose optional lengths are left unset. total_length is a fixed 1234 that does
// not follow the contigs, which lets a test see which of the two a figure came from.
NoRefContigViewInput input(Contigs contigs) {
  NoRefContigViewInput in;
  in.label = "asm";
  in.total_length = 1234;
  in.num_contigs = static_cast<std::int64_t>(contigs.size());
  in.contigs = std::move(contigs);
  return in;
}

TEST(ContigView, FormatLongNumbers) {
  struct Case {
    std::int64_t v;
    const char* want;
  };
  // The cases sit on the grouping borders: three digits get no space, four get the first one, and
  // the minus sign is not counted as a digit, so -5 stays unpadded.
  const Case cases[] = {{0, "0"},
                        {999, "999"},
                        {1000, "1 000"},
                        {100000, "100 000"},
                        {-5, "-5"},
                        {-1234567, "-1 234 567"},
                        {1234567890123, "1 234 567 890 123"}};
  for (const auto& c : cases) EXPECT_EQ(format_long_numbers(c.v), c.want);
}

TEST(ContigView, AssembliesData) {
  auto in = input({});
  in.n50_length = 77;
  auto [decl, assign] = get_assemblies_data(in);
  EXPECT_EQ(decl,
            "var assemblies_links = {};\nvar assemblies_len = {};\nvar assemblies_contigs = {};\n"
            "var assemblies_misassemblies = {};\nvar assemblies_n50 = {};\n");
  EXPECT_EQ(assign,
            "assemblies_len[\"asm\"] = 1234;\nassemblies_contigs[\"asm\"] = 0;\nassemblies_n50[\"asm\"] = \"77\";\n");
  in.n50_length.reset();
  in.label = "a\"b</script>";
  EXPECT_EQ(get_assemblies_data(in).second.rfind("assemblies_len[\"a\\\"b\\u003c/script>\"] = 1234;\n", 0), 0u);
  EXPECT_NE(get_assemblies_data(in).second.find("] = \"None\";\n"), std::string::npos);
}

// An empty assembly still has to declare every variable shown here, with an empty list and a total
// of 0.
TEST(ContigView, ContigsDataWithoutContigs) {
  auto [text, limited] = get_contigs_data(input({}), {}, "N90", "NG90", 500);
  EXPECT_FALSE(limited);
  EXPECT_EQ(
      text,
      "var contig_data = {};\nvar chromosome;\ncontig_data[\"asm\"] = [ ];\nvar contigLines = [];\n\n"
      "var contigs_total_len = 0;\nvar minContigSize = 500;var links_to_chromosomes;\nlinks_to_chromosomes = {};");
}

TEST(ContigView, ContigsDataMarks) {
  // The contigs come out by falling size, those of equal size in input order: b, then a, c, d,
  // then e. Three share the N50 length of 700 and only the last, d, gets the mark. The total of
  // 3600 is summed from the contigs, not taken from total_length. The name ending in a backslash
  // checks that names are escaped.
  auto in = input({{"a", 700}, {"b", 900}, {"c", 700}, {"d", 700}, {"e\\", 600}});
  in.n50_length = 700;
  in.nx_length = 600;
  auto [text, limited] = get_contigs_data(in, in.contigs, "N90", "NG90", 500);
  EXPECT_FALSE(limited);
  EXPECT_EQ(
      text,
      "var contig_data = {};\nvar chromosome;\ncontig_data[\"asm\"] = [ \n"
      "{name:\"b\",size:900,contig_type: \"\",structure:[]},\n"
      "{name:\"a\",size:700,contig_type: \"\",structure:[]},\n"
      "{name:\"c\",size:700,contig_type: \"\",structure:[]},\n"
      "{name:\"d\",size:700, marks: \"N50\",contig_type: \"\",structure:[]},\n"
      "{name:\"e\\\\\",size:600, marks: \"N90\",contig_type: \"\",structure:[]}];\n\n"
      "var contigLines = [];\n\nvar contigs_total_len = 3600;\nvar minContigSize = 500;var links_to_chromosomes;\n"
      "links_to_chromosomes = {};");
  // One contig at both lengths gets both marks; with x = 5, "N5" goes with "N50".
  auto both = input({{"x", 800}, {"y", 800}});
  both.n50_length = 800;
  both.nx_length = 800;
  EXPECT_NE(
      get_contigs_data(both, both.contigs, "N90", "NG90", 0).first.find("{name:\"y\",size:800, marks: \"N50, N90\""),
      std::string::npos);
  // The closing quote in the search text matters: without it "N5" would also be found inside
  // "N50".
  auto five = input({{"x", 800}, {"y", 700}});
  five.n50_length = 800;
  five.nx_length = 700;
  EXPECT_EQ(get_contigs_data(five, five.contigs, "N5", "NG5", 0).first.find("marks: \"N5\""), std::string::npos);
}

TEST(ContigView, ContigsDataLimited) {
  // The three counts sit at the limit, one above it and a few above it. Sizes fall by one from
  // 5000, so the contig at index 999, the last one listed, has 4001 bases.
  for (std::size_t n : {1000u, 1001u, 1003u}) {
    Contigs contigs;
    for (std::size_t i = 0; i < n; ++i) contigs.emplace_back("c" + std::to_string(i), 5000 - i);
    auto in = input(contigs);
    auto [text, limited] = get_contigs_data(in, in.contigs, "N90", "NG90", 500);
    EXPECT_EQ(limited, n > 1000);
    std::uint64_t total = 0, hidden = 0;
    // The conditional picks which sum to add to. For 1003 contigs the hidden ones are 4000, 3999
    // and 3998 long, 11997 together.
    for (std::size_t i = 0; i < n; ++i) (i < 1000 ? total : hidden) += 5000 - i;
    if (n == 1000) {
      EXPECT_EQ(text.find("hidden"), std::string::npos);
      EXPECT_NE(text.find("{name:\"c999\",size:4001,contig_type: \"\",structure:[]}];\n\n"), std::string::npos);
    } else {
      // The summary entry names the smallest listed size, 4001, as the bound, and gives the hidden
      // total twice: grouped for the reader and plain as the size.
      const std::string line = "{name:\"" + std::to_string(n - 1000) +
                               " hidden contigs shorter than 4001 bp (total length: " +
                               format_long_numbers(static_cast<std::int64_t>(hidden)) +
                               " bp)\", size:" + std::to_string(hidden) + ", contig_type:\"short_contigs\"}];\n\n";
      EXPECT_NE(text.find(line), std::string::npos) << n;
    }
    // Hidden contigs still count towards the total length.
    EXPECT_NE(text.find("var contigs_total_len = " + std::to_string(total + hidden) + ";\n"), std::string::npos);
  }
}

TEST(ContigView, EmbedScriptsAndStyles) {
  const std::string js = contigview_asset_text("static/scripts/build_contigview.js");
  // The script is named twice so that replacing only the first reference would fail the test.
  const std::string page =
      "a\n<script type=\"text/javascript\" src=\"scripts/build_contigview.js\"></script>\nb\n"
      "<script type=\"text/javascript\" src=\"scripts/build_contigview.js\"></script>\n"
      "<link rel=\"stylesheet\" type=\"text/css\" href=\"contigview.css\" />\n";
  // With embedding off the page must come back unchanged.
  EXPECT_EQ(embed_css_and_scripts(page, false), page);
  const std::string out = embed_css_and_scripts(page, true);
  // Embedded text is indented by eight spaces on each line, the first included, so the expected
  // block is built from the asset itself and keeps holding when the asset is edited.
  std::string indented = "        ";
  for (char c : js) indented += c == '\n' ? std::string("\n        ") : std::string(1, c);
  const std::string block =
      "<script type=\"text/javascript\" name=\"scripts/build_contigview.js\">\n" + indented + "\n    </script>";
  // Position 2 is just after "a\n"; the search from 3 can therefore only find the second copy.
  EXPECT_EQ(out.find(block), 2u);
  EXPECT_NE(out.find(block, 3), std::string::npos);  // both references replaced
  EXPECT_NE(out.find("<style type=\"text/css\" rel=\"stylesheet\" name=\"contigview.css\">\n        "),
            std::string::npos);
  EXPECT_EQ(out.find("src=\"scripts/build_contigview.js\""), std::string::npos);
  EXPECT_EQ(contigview_asset_text("static/jquery-1.8.2.min.js").find('\r'), std::string::npos);
}

TEST(ContigViewDeathTest, UnknownAsset) {
  // The call has to end the process, which the death test runs as a child, matching the message on
  // standard error as a pattern.
  EXPECT_DEATH(contigview_asset_text("static/none.js"), "asset ContigView embarqué inconnu : static/none.js");
}

// A file that cannot be opened reads as an empty string, so a search for missing text succeeds on
// it too.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(ContigView, PagesAndErrors) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "asmqual_contigview_pages";
  std::filesystem::remove_all(dir);
  auto in = input({{"a", 900}, {"b", 700}});
  in.n50_length = 900;
  for (bool embed : {false, true}) {
    auto r = write_contigview_no_ref(dir, in, embed);
    using Paths = std::pair<std::filesystem::path, std::filesystem::path>;
    // The message after << is evaluated only when the assertion fails, so std::get does not throw
    // on the success path.
    ASSERT_TRUE(std::holds_alternative<Paths>(r)) << std::get<ContigViewError>(r).display();
    const auto [menu, viewer] = std::get<0>(r);
    EXPECT_EQ(menu, dir / "contigview.html");
    EXPECT_EQ(viewer, dir / "contigview_viewers" / "contig_size_viewer.html");
    const std::string m = slurp(menu), v = slurp(viewer);
    EXPECT_NE(m.find("Assemblies:</b> asm"), std::string::npos);
    EXPECT_NE(m.find("href=\"contigview_viewers/contig_size_viewer.html\""), std::string::npos);
    EXPECT_EQ(m.find("Alignment viewer"), std::string::npos);
    EXPECT_NE(v.find("<b>Contig size viewer</b></div>"), std::string::npos);
    EXPECT_NE(v.find("input_contig_threshold"), std::string::npos);
    EXPECT_EQ(v.find("id=\"misassemblies_selector_panel\""), std::string::npos);
    EXPECT_NE(v.find("<script type=\"text/javascript\">var assemblies_links = {};"), std::string::npos);
    // The viewer must link to d3.js exactly when nothing is embedded; comparing the two booleans
    // covers both passes.
    EXPECT_EQ(v.find("src=\"d3.js\"") == std::string::npos, embed);
    // Without embedding, the files the two pages name are written where they look for them.
    for (const char* f : {"contigview.css", "common.css", "bootstrap/bootstrap.css", "contigview_viewers/d3.js",
                          "contigview_viewers/jquery-ui.js", "contigview_viewers/jquery.css",
                          "contigview_viewers/scripts/contigview_interface.js"}) {
      EXPECT_EQ(std::filesystem::exists(dir / f), !embed) << f;
    }
    // The folder must go between the passes: files left by the pass without embedding would break
    // the check that the embedding pass writes none.
    std::filesystem::remove_all(dir);
  }
  // A folder that cannot be made: the I/O error, shown after "I/O : ".
  std::filesystem::create_directories(dir);
  // A regular file stands where the browser folder should be, so making folders below it fails
  // whatever rights the user has.
  std::ofstream(dir / "file") << "x";
  auto bad = write_contigview_no_ref(dir / "file", in, false);
  ASSERT_TRUE(std::holds_alternative<ContigViewError>(bad));
  EXPECT_EQ(std::get<ContigViewError>(bad).display().rfind("I/O : ", 0), 0u);
  std::filesystem::remove_all(dir);
}

TEST(ContigView, ParseContigsAndCopyAssets) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "asmqual_contigview_files";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "src" / "sub");
  // The temporary stream is closed at the end of the statement, so the text is on disk before it
  // is parsed. The name ends at the first blank, and the length is summed over the lines: 4 + 2 =
  // 6 for "one".
  std::ofstream(dir / "c.fa") << ">one desc\nACGT\nAC\n>two\nA\n";
  const auto contigs = parse_contigs_fpath(dir / "c.fa");
  ASSERT_EQ(contigs.size(), 2u);
  EXPECT_EQ(contigs[0].name, "one");
  EXPECT_EQ(contigs[0].size, 6u);
  EXPECT_EQ(contigs[1].size, 1u);
  std::ofstream(dir / "src" / "a.js") << "a";
  std::ofstream(dir / "src" / "sub" / "b.css") << "b";
  // A false error code means success. The target's parent folder does not exist beforehand, so the
  // copy has to make the whole path.
  EXPECT_FALSE(copy_assets_recursive(dir / "src", dir / "dst" / "deep"));
  EXPECT_EQ(slurp(dir / "dst" / "deep" / "sub" / "b.css"), "b");
  EXPECT_EQ(copy_assets_recursive(dir / "missing", dir / "dst"), std::errc::no_such_file_or_directory);
  std::filesystem::remove_all(dir);
}

TEST(ContigView, AlignmentRowsAndScript) {
  // Three of the lines must vanish: the header, the blank one and the one with too few columns.
  // Seven columns are enough for a row, the last line needs no line break, and a number that
  // cannot be read or does not fit becomes 0 without costing the row.
  const auto rows = read_align_rows(
      "S1\tE1\tS2\tE2\tReference\tContig\tIdY\tAmbiguous\tBest_group\r\n"
      "100\t1\t5\t104\tchr1\tctg\"1\t99.0\tFalse\tTrue\r\n"
      "\n"
      "x\t+7\t-3\t99999999999999999999\tchr2\tc2\t1.0\n"
      "short\tline\n"
      "1\t2\t3\t4\tchr1\tc3\t1.0");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].reference, "chr1");
  EXPECT_EQ(rows[0].contig, "ctg\"1");
  EXPECT_EQ(rows[0].s1, 100);
  EXPECT_EQ(rows[0].e2, 104);
  EXPECT_EQ(rows[1].s1, 0);  // not a number
  EXPECT_EQ(rows[1].e1, 7);
  EXPECT_EQ(rows[1].s2, -3);
  EXPECT_EQ(rows[1].e2, 0);  // overflow
  EXPECT_EQ(rows[2].contig, "c3");
  const std::vector<AlignRow> chr1 = {rows[0], rows[2]};
  // The first alignment has S1 = 100 and E1 = 1; it is written as corr_start 1 and corr_end 100,
  // while the contig's own bounds stay 5 and 104. Entries are parted by commas with none after the
  // last.
  EXPECT_EQ(alignment_data_script("asm", "chr1", 5000, chr1),
            "var oneHtml = true;\nvar chromosomes_len = {};\nchromosomes_len[\"chr1\"] = 5000;\n"
            "var contig_data = {};\ncontig_data[\"chr1\"] = {};\ncontig_data[\"chr1\"][\"asm\"] = [\n"
            "{name:\"ctg\\\"1\",corr_start:1,corr_end:100,start:5,end:104,misassemblies:\"\",mis_ends:\"\"},\n"
            "{name:\"c3\",corr_start:1,corr_end:2,start:3,end:4,misassemblies:\"\",mis_ends:\"\"}\n"
            "];\nvar ref_labels = {};\nref_labels[\"chr1\"] = \"chr1\";\nvar links_to_chromosomes;\n");
  // This formatter groups with commas, whereas format_long_numbers, tested above, groups with
  // spaces.
  EXPECT_EQ(format_long_number(1234567), "1,234,567");
  EXPECT_EQ(format_long_number(-999), "-999");
  // The two bytes of "é" become a single underscore, like the blank and the slash; dots, dashes
  // and underscores stay.
  EXPECT_EQ(file_safe_name("a b/c\xC3\xA9.fa-1_x"), "a_b_c_.fa-1_x");
}

}  // namespace
}  // namespace orvan::asmqual::report

namespace orvan::asmqual::report {
namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, since a stream does not. Binary mode keeps line ends and NUL
// bytes as given on every platform.
void put_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The search goes on one character after each hit, so overlapping hits count: "aa" occurs twice in
// "aaa".
std::size_t count_of(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

const std::string kAlignHeader = "S1\tE1\tS2\tE2\tReference\tContig\tIDY\tAmbiguous\tBest_group\n";

// Which menu form each run gets: one (assembly, sequence) row is a panel, more are a table,
// none is neither; a missing table leaves its assembly out of the rows only.
TEST(ContigViewBuilder, MenuFormsAndPages) {
  const fs::path root = fs::path(::testing::TempDir()) / "asmqual_contigview_builder";
  fs::remove_all(root);
  // The length 4 is given explicitly because a plain literal would be cut at its NUL byte.
  const std::vector<BrowserAsset> assets = {{"contigview.css", "body{}\n"},
                                            {"viewers/scripts/display_contigview.js", std::string_view("/\0/\n", 4)}};
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> tables;  // label, table text (absent: no table)
    std::vector<std::string> labels;
    // Whether the menu should show the single alignment panel or the table of sequences; both are
    // false when no alignment was read.
    bool panel, table;
    // Alignment links expected in the menu, one for each pair of assembly and sequence.
    std::size_t rows;
  };
  // Covers three things at once: reference bounds in falling order, a sequence name with a blank,
  // which must become "_" in the file name, and a Windows line end.
  const std::string r1 = "5\t1\t1\t5\tchr one\tc1\t100.0\tFalse\tTrue\r\n";
  const std::string r2 = "10\t20\t30\t40\tplasmid\tc2\t99.0\tFalse\tTrue\n";
  const Case cases[] = {
      {"one", {{"a", kAlignHeader + r1}}, {"a"}, true, false, 1},
      {"two_sequences", {{"a", kAlignHeader + r1 + r2}}, {"a"}, false, true, 2},
      {"two_assemblies", {{"a", kAlignHeader + r1}, {"b", kAlignHeader + r1}}, {"a", "b"}, false, true, 2},
      {"header_only", {{"a", kAlignHeader}}, {"a"}, false, false, 0},
      {"first_missing", {{"b", kAlignHeader + r1}}, {"a", "b"}, true, false, 1},
  };
  const std::map<std::string, std::uint64_t> lengths = {{"chr one", 4641652}, {"plasmid", 999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = root / c.name;
    for (const auto& [label, text] : c.tables)
      put_file(out / "contigs_reports" / ("all_alignments_" + label + ".tsv"), text);
    // generate_contigview returns its error as text, so an empty string is success; stopping here
    // spares the checks on pages that were not written.
    ASSERT_EQ(generate_contigview(out, c.labels, lengths, {}, assets), "");
    // The static files byte for byte (a NUL byte kept), in their folders below the browser's.
    EXPECT_EQ(slurp(out / "contigview" / "contigview.css"), "body{}\n");
    EXPECT_EQ(slurp(out / "contigview" / "viewers" / "scripts" / "display_contigview.js"), std::string("/\0/\n", 4));
    // The copy beside the report leads into the browser folder; the browser folder's copy climbs
    // to the report. Both lead to the same files.
    const std::string root_menu = slurp(out / "contigview.html");
    const std::string menu = slurp(out / "contigview" / "contigview.html");
    // Rewrites the links of the inner menu as the outer one should have them, so that the two
    // pages can be compared whole. "href=\"viewers/" becomes "href=\"contigview/viewers/";
    // substr(6) drops the leading href=" that is added again in front.
    auto from_root = [](std::string s) {
      for (const std::string name :
           {"href=\"viewers/", "href=\"contigview.css", "href=\"common.css", "href=\"bootstrap/"}) {
        const std::string to = "href=\"contigview/" + name.substr(6);
        // Going on after the inserted text keeps a link from being rewritten twice.
        for (std::size_t at = 0; (at = s.find(name, at)) != std::string::npos; at += to.size())
          s.replace(at, name.size(), to);
      }
      const std::string report = "href=\"../report.html\"";
      // The report link goes the other way: the outer menu lies beside the report and needs no
      // "../".
      s.replace(s.find(report), report.size(), "href=\"report.html\"");
      return s;
    };
    EXPECT_EQ(root_menu, from_root(menu));
    EXPECT_NE(menu.find("<a href=\"../report.html\">ASMQUAL report</a>"), std::string::npos);
    EXPECT_NE(menu.find("Assemblies:</b> " + c.labels[0] + (c.labels.size() > 1 ? ", " + c.labels[1] : "")),
              std::string::npos);
    EXPECT_NE(menu.find("<a href=\"viewers/" + c.labels[0] + "_contig_size.html\">Contig size viewer</a>"),
              std::string::npos);
    EXPECT_EQ(menu.find("Contig alignment viewer") != std::string::npos, c.panel);
    EXPECT_EQ(menu.find("meta_references_table") != std::string::npos, c.table);
    EXPECT_EQ(count_of(menu, "_alignment.html\""), c.rows);
    EXPECT_EQ(menu.find("# assemblies"), std::string::npos);
    if (c.panel) {
      // The fraction is 0.000% although a row exists, because this call passes no analysis data;
      // fragments and length come from the table and the map of lengths.
      EXPECT_NE(menu.find("Fragments: 1, length: 4,641,652 bp, mean genome fraction: 0.000%"), std::string::npos);
    }
    for (const auto& [label, text] : c.tables) {
      EXPECT_TRUE(fs::exists(out / "contigview" / "viewers" / (label + "_contig_size.html")));
      // No size script was supplied, so the page must exist, as checked above, but hold no
      // variables.
      EXPECT_EQ(slurp(out / "contigview" / "viewers" / (label + "_contig_size.html")).find("var "), std::string::npos);
      if (text.find("chr one") != std::string::npos) {
        const std::string page = slurp(out / "contigview" / "viewers" / (label + "_chr_one_alignment.html"));
        // The reverse row is written with the smaller bound first, the last row without a comma.
        EXPECT_NE(page.find("chromosomes_len[\"chr one\"] = 4641652;"), std::string::npos);
        EXPECT_NE(page.find("{name:\"c1\",corr_start:1,corr_end:5,start:1,end:5,misassemblies:\"\",mis_ends:\"\"}\n];"),
                  std::string::npos);
        EXPECT_NE(page.find("<b>" + label + " \u2014 chr one</b>. Contigs aligned to chr one"), std::string::npos);
        EXPECT_NE(page.find("id=\"misassemblies_selector_panel\""), std::string::npos);
        EXPECT_EQ(page.find("input_contig_threshold"), std::string::npos);
      }
    }
    // An assembly without an alignment table gets no size page.
    if (c.tables.size() < c.labels.size()) {
      EXPECT_FALSE(fs::exists(out / "contigview" / "viewers" / (c.labels[0] + "_contig_size.html")));
    }
  }
  // Failures name the step; the run's earlier files stay.
  put_file(root / "blocked" / "contigview", "a file");
  EXPECT_EQ(generate_contigview(root / "blocked", {"a"}, lengths, {}, assets).rfind("create_dir_all contigview: ", 0),
            0u);
  // A static file that cannot be written (a folder in its place, or a file in its folder's) is
  // named, and no menu is written.
  fs::create_directories(root / "no_sheet" / "contigview" / "contigview.css");
  EXPECT_EQ(generate_contigview(root / "no_sheet", {"a"}, lengths, {}, assets)
                .rfind("copy_assets_recursive: write " + (root / "no_sheet" / "contigview" / "contigview.css").string() + ": ",
                       0),
            0u);
  put_file(root / "no_scripts" / "contigview" / "viewers" / "scripts", "a file");
  EXPECT_EQ(
      generate_contigview(root / "no_scripts", {"a"}, lengths, {}, assets)
          .rfind("copy_assets_recursive: create_dir_all " +
                     (root / "no_scripts" / "contigview" / "viewers" / "scripts").string() + ": ",
                 0),
      0u);
  // The menu comes after the static files, so its absence shows that the run stopped at the error.
  for (const char* run : {"no_sheet", "no_scripts"}) EXPECT_FALSE(fs::exists(root / run / "contigview.html")) << run;
  fs::remove_all(root);
}

// The analysis's figures in the menu rows (covered share of each sequence, blocks of misassembled
// contigs) and in the size viewer's contigs; the rows of the alignment pages carry an empty
// misassemblies field, a misassembled contig's too. An assembly the analysis gives nothing for shows
// zeros and a size viewer without data.
TEST(ContigViewBuilder, AnalysisFiguresReachTheMenuAndThePages) {
  const fs::path out = fs::path(::testing::TempDir()) / "asmqual_contigview_figures";
  fs::remove_all(out);
  // The CONTIG line has four fields and must not count as an alignment: chr1 is expected with two
  // fragments, not three.
  put_file(out / "contigs_reports" / "all_alignments_a.tsv",
           kAlignHeader + "1\t600\t1\t600\tchr1\tjoined\t100.0\t\tTrue\n" +
               "2001\t2400\t601\t1000\tchr1\tjoined\t100.0\t\tTrue\n" + "CONTIG\tjoined\t1000\tmisassembled\n" +
               "1\t300\t1\t300\tchr2\tplain\t100.0\t\tTrue\n");
  put_file(out / "contigs_reports" / "all_alignments_b.tsv",
           kAlignHeader + "1\t10\t1\t10\tchr2\tother\t100.0\t\tTrue\n");
  // The zero length of chr2 would be the divisor of its genome fraction.
  const std::map<std::string, std::uint64_t> lengths = {{"chr1", 3000}, {"chr2", 0}};
  // Only "a" gets analysis data. "b" is left out of the map passed below and must still get its
  // row and pages, with zero figures.
  AssemblyBrowserData a;
  a.covered_bases = {{"chr1", 1000}, {"chr2", 300}};
  a.misassembled_contigs = {"joined"};
  NoRefContigViewInput in;
  in.label = "a";
  in.contigs = {{"joined", 1000}, {"plain", 300}};
  in.min_contig = 100;
  a.size_script = size_viewer_script(in).first;
  ASSERT_EQ(generate_contigview(out, {"a", "b"}, lengths, {}, {}, {{"a", a}}), "");
  const std::string menu = slurp(out / "contigview.html");
  // The cells are fragments, length, covered share and misassembled blocks: 1000 covered of 3000
  // gives 33.333, and both blocks belong to "joined", which is listed as misassembled.
  EXPECT_NE(menu.find(">chr1</a></td><td>2</td><td>3,000</td><td>33.333</td><td>2</td></tr>"), std::string::npos);
  // A sequence of length 0 reads 0.000, not a division by zero.
  EXPECT_NE(menu.find(">chr2</a></td><td>1</td><td>0</td><td>0.000</td><td>0</td></tr>"), std::string::npos);
  // The same sequence under the other assembly: one fragment, no coverage data, no misassembled
  // blocks.
  EXPECT_NE(menu.find("b_chr2_alignment.html\" data-toggle=\"tooltip\" title=\"\">chr2</a></td><td>1</td><td>0</td>"
                      "<td>0.000</td><td>0</td>"),
            std::string::npos);
  const std::string page = slurp(out / "contigview" / "viewers" / "a_chr1_alignment.html");
  // The contig is misassembled, yet its rows must carry empty misassemblies and mis_ends fields.
  EXPECT_NE(page.find("{name:\"joined\",corr_start:1,corr_end:600,start:1,end:600,misassemblies:\"\",mis_ends:\"\"},\n"
                      "{name:\"joined\",corr_start:2001,corr_end:2400,start:601,end:1000,misassemblies:\"\","),
            std::string::npos);
  EXPECT_NE(slurp(out / "contigview" / "viewers" / "a_chr2_alignment.html").find("misassemblies:\"\","),
            std::string::npos);
  const std::string size = slurp(out / "contigview" / "viewers" / "a_contig_size.html");
  EXPECT_NE(size.find("<script type=\"text/javascript\">\nvar assemblies_links = {};"), std::string::npos);
  EXPECT_NE(size.find("{name:\"joined\",size:1000,contig_type: \"\",structure:[]},"), std::string::npos);
  EXPECT_EQ(slurp(out / "contigview" / "viewers" / "b_contig_size.html").find("var "), std::string::npos);
  // 285000 of 300000 is 95 percent, written with three decimals; a zero length gives zero.
  EXPECT_EQ(genome_fraction_text(285000, 300000), "95.000");
  EXPECT_EQ(genome_fraction_text(0, 0), "0.000");
  fs::remove_all(out);
}

TEST(ContigViewBuilder, ViewerAndMenuTextAreEscaped) {
  // The title and the reference name hold signs that HTML reserves, and the data script is left
  // empty. The two misassembly kinds differ in their counts: 2 is shown in brackets after the
  // name, 0 is not shown at all.
  const std::string v =
      viewer_html("a<b", "", {{"reloc", "Relocations", 2}, {"inv", "Inversions", 0}}, false, std::string("r&s"), 1000);
  EXPECT_NE(v.find("<b>a&lt;b</b>. For better performance, only largest 1000 contigs of each assembly were loaded. "
                   "Contigs aligned to r&amp;s"),
            std::string::npos);
  EXPECT_NE(v.find("id=\"reloc\" name=\"misassemblies_select\" checked=\"checked\"/>Relocations (2)</label><label>"),
            std::string::npos);
  EXPECT_NE(v.find("checked=\"checked\"/>Inversions</label>" + std::string(20, ' ') + "</div>"), std::string::npos);
  EXPECT_EQ(v.find("<script type=\"text/javascript\">\n"), std::string::npos);  // no data script
  // The build script must be the last element of the body, directly before the closing tags.
  EXPECT_NE(
      v.find("    <script type=\"text/javascript\" src=\"scripts/build_contigview.js\"></script>\n</body>\n</html>"),
      std::string::npos);
  RefEntry e;
  e.name = "x\"y";
  e.link = "viewers/a_x_y_alignment.html";
  // Setting this count is what brings in the "# assemblies" column, which the menus of
  // generate_contigview above do not show.
  e.num_assemblies = 3;
  // With no panel given and one entry in the list, the menu takes its table form. The quote in the
  // name must be escaped as well, and the genome fraction, never set, leaves its cell empty.
  const std::string m = menu_html({"<a>"}, "viewers/_a__contig_size.html", std::nullopt, std::vector<RefEntry>{e});
  EXPECT_NE(m.find("Assemblies:</b> &lt;a&gt;\n"), std::string::npos);
  EXPECT_NE(m.find("<th># assemblies</th>"), std::string::npos);
  EXPECT_NE(m.find(">x&quot;y</a></td><td>0</td><td></td><td>3</td>"), std::string::npos);
  EXPECT_TRUE(m.ends_with("</div>\n    </div>\n</body>\n</html>"));
}

}  // namespace
}  // namespace orvan::asmqual::report
