/*
 * Compares the exact output of the TSV, plain text and LaTeX writers with hand-written strings,
 * then checks that the save functions put the same text on disk. Tables are built with row(), and
 * most LaTeX cases go through tex_line(), which cuts one table line out of a full document. Whole
 * strings are compared, so a change in padding, escaping or line ends fails here. Number parsing
 * and transposing are tested on their own.
 */
#include "orvan/asmqual/report/serializers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvan::asmqual::report {
namespace {

using F = FieldValue;
using V = std::optional<FieldValue>;

// Defaults to Quality::Equal, under which no cell goes bold, so tests that are not about
// highlighting get plain cells.
Row row(std::string name, std::vector<V> values, Quality q = Quality::Equal) {
  return Row{std::move(name), std::move(values), false, q};
}

TEST(Serializers, TextAndTsv) {
  const std::vector<Row> rows = {
      row("Assembly", {F::str("é1"), F::str("b")}),
      row("# contigs", {F::integer(12), std::nullopt}),
      row("GC (%)", {F::real(50), F::str("48.31")}),
      row("short", {F::integer(1)}),
  };
  // A missing value prints as "-", but the row "short" ends after its one value instead of being
  // filled up to the table's width.
  EXPECT_EQ(tsv::to_tsv_string(rows), "Assembly\té1\tb\n# contigs\t12\t-\nGC (%)\t50.0\t48.31\nshort\t1\n");
  const std::string note =
      "All statistics are based on contigs of size >= 500 bp, unless otherwise noted (e.g., \"# contigs (>= 0 bp)\" "
      "and \"Total length (>= 0 bp)\" include all contigs).\n\n";
  // The accented label counts as two characters, not three bytes.
  const std::string table =
      "Assembly   é1    b    \n"
      "# contigs  12    -    \n"
      "GC (%)     50.0  48.31\n"
      "short      1   \n";
  // Cells are padded to the longest entry of their column, with two spaces between columns. "#
  // contigs" makes the first column 9 wide, so "Assembly" is followed by 1 + 2 spaces. The last
  // cell is padded too, hence the trailing spaces.
  EXPECT_EQ(txt::to_txt_string(rows, 500), note + table);
  EXPECT_EQ(txt::to_txt_string(rows, 0), table);
  EXPECT_EQ(txt::to_txt_string({}, 500), "");
  EXPECT_EQ(tsv::to_tsv_string({}), "");
  EXPECT_EQ(tsv::to_tsv_string({row("Assembly", {})}), "Assembly\n");
}

TEST(Serializers, ParseNumberAndGetNum) {
  using tex::CellNumber;
  using tex::FloatPair;
  EXPECT_EQ(tex::parse_number("42"), tex::Number{std::int64_t{42}});
  EXPECT_EQ(tex::parse_number("+7"), tex::Number{std::int64_t{7}});
  EXPECT_EQ(tex::parse_number("-7"), tex::Number{std::int64_t{-7}});
  // Twenty digits exceed the 64-bit integer maximum of about 9.2e18, so the result falls back to a
  // double instead of failing.
  EXPECT_EQ(tex::parse_number("99999999999999999999"), tex::Number{1e20});
  EXPECT_EQ(tex::parse_number("1.5e3"), tex::Number{1500.0});
  EXPECT_FALSE(tex::parse_number("+").has_value());
  EXPECT_FALSE(tex::parse_number("12a").has_value());
  EXPECT_FALSE(tex::parse_number("-").has_value());
  EXPECT_EQ(tex::get_num(F::str("12 + 3 part")), (CellNumber{FloatPair{12, 3}}));
  EXPECT_EQ(tex::get_num(F::str(" 48.3 %")), CellNumber{48.3});
  EXPECT_EQ(tex::get_num(F::str("5")), CellNumber{std::int64_t{5}});
  EXPECT_FALSE(tex::get_num(F::str("x + 3 part")).has_value());
  EXPECT_FALSE(tex::get_num(F::str("   ")).has_value());
  EXPECT_FALSE(tex::get_num(F::list({F::integer(1)})).has_value());
  EXPECT_FALSE(tex::get_num(std::nullopt).has_value());
  EXPECT_EQ(tex::get_num(F::integer(3)), CellNumber{std::int64_t{3}});
}

// The cells of the one table line of a row, between the name and the line end.
std::string tex_line(const Row& r, bool transposed = false) {
  // The row starts right after the first \hline, whose 6 characters plus the line break make the 7
  // added below. The result therefore begins with the row name.
  const std::string doc = tex::to_tex_string({r}, 0, transposed);
  const auto start = doc.find("\\hline\n") + 7;
  return doc.substr(start, doc.find(" \\\\ \\hline\n", start) - start);
}

TEST(Serializers, TexHighlighting) {
  const auto more = Quality::MoreIsBetter;
  const auto less = Quality::LessIsBetter;
  struct Case {
    Row r;
    bool transposed;
    const char* want;
  };
  // Cells that tie for best all go bold, unless every cell in the row is equal. A gap breaks that
  // equality, so 10, -, 10 gets both tens in bold. The first cell matters most: if it holds no
  // number, as in -, 3, 5, the row stays plain, whereas a NaN there still lets 1.5 win. A pair
  // beats the number equal to its first part, so "5 + 2 part" wins over 5.
  const Case cases[] = {
      {row("x", {F::integer(10), F::integer(10), F::integer(7)}, more), false, "x & {\\bf 10} & {\\bf 10} & 7"},
      {row("x", {F::integer(10), F::integer(10), F::integer(10)}, more), false, "x & 10 & 10 & 10"},
      {row("x", {F::integer(10), std::nullopt, F::integer(10)}, more), false, "x & {\\bf 10} & - & {\\bf 10}"},
      {row("x", {F::integer(10), F::integer(10), F::integer(7)}, less), false, "x & 10 & 10 & {\\bf 7}"},
      {row("x", {F::integer(10), F::integer(7)}, more), true, "x & 10 & 7"},
      {row("x", {F::integer(10), F::integer(7)}, Quality::Equal), false, "x & 10 & 7"},
      {row("x", {F::integer(3)}, more), false, "x & 3"},
      {row("x", {std::nullopt, F::integer(3), F::integer(5)}, more), false, "x & - & 3 & 5"},
      {row("x", {F::str("n/a"), F::integer(3), F::integer(5)}, more), false, "x & n/a & 3 & 5"},
      {row("x", {F::str("5 + 2 part"), F::integer(5)}, more), false, "x & {\\bf 5 + 2 part} & 5"},
      {row("x", {F::real(std::nan("")), F::real(1.5)}, more), false, "x & NaN & {\\bf 1.5}"},
  };
  for (const auto& c : cases) EXPECT_EQ(tex_line(c.r, c.transposed), c.want) << c.want;
}

TEST(Serializers, TexEscapesSignsAndIndents) {
  struct Case {
    const char* name;
    const char* want;
  };
  // Leading spaces become a fixed indent: 2 give 2mm, 4 give 5mm. A lone > goes into math mode
  // while a lone < stays as it is. Doubling a backslash must not touch the ones that other escapes
  // add.
  const Case cases[] = {
      {"# contigs (>= 0 bp)", "\\# contigs ($\\geq$ 0 bp) & 1"},
      {"    # c. relocations", "\\hspace{5mm}\\# c. relocations & 1"},
      {"  # contig misassemblies", "\\hspace{2mm}\\# contig misassemblies & 1"},
      {"    # indels (<= 5 bp)", "\\hspace{5mm}\\# indels ($\\leq$ 5 bp) & 1"},
      {"    # indels (> 5 bp)", "\\hspace{5mm}\\# indels ($>$ 5 bp) & 1"},
      {"a\\b%c$d_e{f}g~h^i < j", "a\\\\b\\%c\\$d\\_e\\{f\\}g\\~h\\^i < j & 1"},
      {"GC (%)", "GC (\\%) & 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(tex_line(row(c.name, {F::integer(1)})), c.want) << c.name;
}

TEST(Serializers, TexDocumentOfAnEmptyTable) {
  // Unlike the text writer, this one keeps the caption for a threshold of 0 and for an empty
  // table.
  EXPECT_EQ(tex::to_tex_string({}, 0, false),
            "\\documentclass[12pt,a4paper]{article}\n\\begin{document}\n\\begin{table}[ht]\n\\begin{center}\n"
            "\\caption{All statistics are based on contigs of size $\\geq$ 0 bp, unless otherwise noted (e.g., "
            "\"\\# contigs ($\\geq$ 0 bp)\" and \"Total length ($\\geq$ 0 bp)\" include all contigs).}\n"
            "\\begin{tabular}{|l*{0}{|r}|}\n\\hline\n\\end{tabular}\n\\end{center}\n\\end{table}\n\\end{document}\n");
  const std::string two = tex::to_tex_string({row("Assembly", {F::str("a_1"), F::str("b")})}, 500, false);
  EXPECT_NE(two.find("size $\\geq$ 500 bp"), std::string::npos);
  EXPECT_NE(two.find("\\begin{tabular}{|l*{2}{|r}|}\n\\hline\nAssembly & a\\_1 & b \\\\ \\hline\n\\end{tabular}"),
            std::string::npos);
}

TEST(Serializers, Transpose) {
  EXPECT_TRUE(transpose({}).empty());
  const std::vector<Row> rows = {
      row("Assembly", {F::str("a"), std::nullopt, F::str("c")}),
      row("N50", {F::integer(5), F::integer(6), F::integer(7)}, Quality::MoreIsBetter),
      row("L50", {F::integer(1)}, Quality::LessIsBetter),
  };
  const auto t = transpose(rows);
  // The missing label becomes a row named "-", and the short L50 row is filled with gaps to match
  // the three columns of the first row.
  EXPECT_EQ(tsv::to_tsv_string(t), "Assembly\tN50\tL50\na\t5\t1\n-\t6\t-\nc\t7\t-\n");
  // A transposed row mixes metrics with opposite directions, here N50 and L50, so no single
  // quality could fit it.
  for (const auto& r : t) {
    EXPECT_EQ(r.quality, Quality::Equal);
    EXPECT_FALSE(r.is_main);
  }
}

TEST(Serializers, SaveWritesWholeFilesAndReportsErrors) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "asmqual_serializers";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::vector<Row> rows = {row("Assembly", {F::str("a")}), row("N50", {F::integer(5)})};
  { std::ofstream(dir / "report.tsv") << "an older and much longer content that must go away\n"; }
  // A false error code means success. The old report is longer than the new one, so writing
  // without truncation would leave its tail and fail the comparison below.
  EXPECT_FALSE(save_tsv(dir / "report.tsv", rows));
  EXPECT_FALSE(save_txt(dir / "report.txt", rows, 500));
  EXPECT_FALSE(save_tex(dir / "report.tex", rows, 500, true));
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  EXPECT_EQ(read(dir / "report.tsv"), tsv::to_tsv_string(rows));
  EXPECT_EQ(read(dir / "report.txt"), txt::to_txt_string(rows, 500));
  EXPECT_EQ(read(dir / "report.tex"), tex::to_tex_string(rows, 500, true));
  const auto err = save_tsv(dir / "missing" / "report.tsv", rows);
  EXPECT_EQ(err, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvan::asmqual::report
