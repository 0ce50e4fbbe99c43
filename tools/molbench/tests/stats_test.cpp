/*
 * Checks the building blocks of the statistics output on values made in memory, without reading a
 * sequence file. Numbers are formatted first, then laid out by the column list that both the
 * aligned table and the tab-separated row follow. The option checks yield a message or nothing,
 * and the quality tables are held against the direct formula bit by bit. Reading a thread count
 * from environment text is tested here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../molbench-core/src/commands/stats_cmd.hpp"
#include "../molbench-core/src/commands/stats_table.hpp"
#include "../molbench-core/src/config.hpp"
#include "../molbench-core/src/quality_table.hpp"

namespace orvan::molbench {
namespace {

TEST(StatsTable, NumberForms) {
  // commaf prints the shortest form with thousands separators, fmt_prec a fixed number of decimals
  // without them. At one decimal -1234.25 is an exact tie and goes to the even digit, -1234.2. The
  // value 1e21 does not fit in 64 bits, so its digits cannot come from an integer conversion.
  struct Case {
    double v;
    std::string commaf, prec1, prec2;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c :
       {Case{200.0, "200", "200.0", "200.00"}, Case{150.3, "150.3", "150.3", "150.30"}, Case{0.5, "0.5", "0.5", "0.50"},
        Case{1234567.5, "1,234,567.5", "1234567.5", "1234567.50"}, Case{-1234.25, "-1,234.25", "-1234.2", "-1234.25"},
        Case{98.5, "98.5", "98.5", "98.50"},
        Case{1e21, "1,000,000,000,000,000,000,000", "1000000000000000000000.0", "1000000000000000000000.00"},
        Case{nan, "NaN", "NaN", "NaN"}}) {
    EXPECT_EQ(commaf(c.v), c.commaf) << c.v;
    EXPECT_EQ(fmt_prec(c.v, 1), c.prec1) << c.v;
    EXPECT_EQ(fmt_prec(c.v, 2), c.prec2) << c.v;
  }
  EXPECT_EQ(fmt_prec(0.125, 2), "0.12");  // an exact tie goes to the even digit
  EXPECT_EQ(fmt_prec(1500, 0), "1500");
  // Negative numbers are grouped too, whatever the function's name suggests, with the sign kept
  // outside the groups.
  for (auto [v, s] : std::vector<std::pair<std::int64_t, std::string>>{
           {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-1234567, "-1,234,567"}})
    EXPECT_EQ(comma_u64(v), s);
}

TEST(StatsTable, ColumnsAndAlignment) {
  EXPECT_EQ(stats_columns(false, {}).size(), 8u);
  // Each item may itself be a comma list, so three items give four labels. Labels keep their text,
  // which is why the last column is N05 and not N5.
  const auto labels = nx_raw_labels({"50", "90,95", "05"});
  EXPECT_EQ(labels, (std::vector<std::string>{"50", "90", "95", "05"}));
  // Text that is no number counts as 0 here; refusing it is the work of validate_stats_opts.
  EXPECT_EQ(nx_values({"50,x"}), (std::vector<double>{50, 0}));
  const auto cols = stats_columns(true, labels);
  ASSERT_EQ(cols.size(), 8u + 11u + 4u);
  EXPECT_EQ(cols[8].name, "Q1");
  EXPECT_EQ(cols[18].name, "sum_n");
  EXPECT_EQ(cols[19].name, "N50");
  EXPECT_EQ(cols[22].name, "N05");

  // The values are given by position, so a change in the field order of StatsInfo silently shifts
  // them.
  StatsInfo a{"FASTA", "DNA", 3, 600, 100, 300, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, {}};
  StatsInfo b{"FASTQ", "DNA", 12000, 1800000, 150, 150, 0, 0, 0, 0, 150, 0, 0, 0, 0, 0, 0, 0, {}};
  const std::string table =
      render_table(stats_columns(false, {}), {vertical_row("a.fa", a, false), vertical_row("reads.fq", b, false)});
  EXPECT_EQ(table,
            "file      format  type  num_seqs    sum_len  min_len  avg_len  max_len\n"
            "a.fa      FASTA   DNA          3        600      100      200      300\n"
            "reads.fq  FASTQ   DNA     12,000  1,800,000      150      150      150\n");
  // The tabular row leaves out thousands separators and prints the average with one decimal,
  // 200.0, where the table shows 200.
  EXPECT_EQ(tabular_row("a.fa", a, false), "a.fa\tFASTA\tDNA\t3\t600\t100\t200.0\t300\n");
  // Widths are byte lengths: a two-byte letter widens the file column by two.
  const std::string wide = render_table(stats_columns(false, {}), {vertical_row("\xc3\xa9t\xc3\xa9.fa", a, false)});
  // The name takes 8 bytes and the gap 2, so "format" starts at 10; counted in letters it would
  // start at 8.
  EXPECT_EQ(wide.substr(0, wide.find('\n')).find("format"), 10u);
}

TEST(StatsOptions, Checks) {
  struct Case {
    std::string gaps, encoding;
    std::vector<std::string> n;
    std::string message;
  };
  // An empty message stands for accepted options. Encoding names match in either case and may be
  // empty. The list "50," has an empty second item, hence the message that ends after the colon,
  // and "nan" parses as a float but fails the range check.
  const std::vector<Case> cases = {
      {"- .", "sanger", {"50,90"}, ""},
      {"- .", "ILLUMINA-1.8+", {}, ""},
      {"- .", "", {}, ""},
      {"", "sanger", {}, "value of flag -G (--gap-letters) should not be empty"},
      {"-\xc3\xa9", "sanger", {}, "value of -G (--gap-letters) contains non-ASCII characters"},
      {"-",
       "phred",
       {},
       "unsupported quality encoding: phred. available values: 'sanger', 'solexa', "
       "'illumina-1.3+', 'illumina-1.5+', 'illumina-1.8+'"},
      {"-", "sanger", {"50,"}, "the value of -N/--N should be a float: "},
      {"-", "sanger", {"abc"}, "the value of -N/--N should be a float: abc"},
      {"-", "sanger", {"101"}, "the value of -N/--N should be in the range of [0, 100]: 101"},
      {"-", "sanger", {"nan"}, "the value of -N/--N should be in the range of [0, 100]: nan"},
  };
  for (const auto& c : cases) {
    StatsOpts o;
    o.gap_letters = c.gaps;
    o.fq_encoding = c.encoding;
    o.n_stats = c.n;
    EXPECT_EQ(validate_stats_opts(o).value_or(""), c.message) << c.encoding;
  }
  EXPECT_EQ(quality_encoding_offset("Solexa"), 64);
  // A quality q stands for the probability 10^(-q/10), so 20 gives 0.01. Both -3 and 300 yield
  // 1.0.
  EXPECT_EQ(qual_map(20), 0.01);
  EXPECT_EQ(qual_map(-3), 1.0);
  EXPECT_EQ(qual_map(300), 1.0);
}

// The look-up tables give, for every byte and offset, the very value of the power they stand
// for, so the statistics do not move by a last bit.
TEST(Stats, QualityTablesEqualThePowerOfEveryByte) {
  // With offsets 0 and -5 no byte lies below the offset, so the NaN branch is met only for 33 and
  // 64.
  for (const std::int64_t offset : {std::int64_t{33}, std::int64_t{64}, std::int64_t{0}, std::int64_t{-5}}) {
    const auto& capped = error_probabilities(offset);
    const auto& raw = raw_error_probabilities(offset);
    for (int b = 0; b < 256; ++b) {
      EXPECT_EQ(capped[b], qual_map(b - offset)) << offset << " " << b;
      // NaN is unequal even to itself, so these entries need isnan instead of a comparison.
      if (b < offset)
        EXPECT_TRUE(std::isnan(raw[b])) << offset << " " << b;
      else
        EXPECT_EQ(raw[b], std::pow(10.0, static_cast<double>(b - offset) / -10.0)) << offset << " " << b;
    }
  }
}

TEST(Config, ThreadsFromEnvironment) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> want;
  };
  // A null pointer stands for an unset variable. A plus sign is accepted but a leading blank is
  // not, and a number too large gives no value instead of a clamped one. Zero and negative counts
  // are passed on as they are, so the caller has to deal with them.
  for (const Case& c : {Case{nullptr, {}}, Case{"", {}}, Case{"abc", {}}, Case{"+", {}}, Case{" 8", {}}, Case{"+8", 8},
                        Case{"0", 0}, Case{"-2", -2}, Case{"99999999999999999999", {}}})
    EXPECT_EQ(threads_from_env(c.text), c.want) << (c.text ? c.text : "unset");
}

}  // namespace
}  // namespace orvan::molbench
