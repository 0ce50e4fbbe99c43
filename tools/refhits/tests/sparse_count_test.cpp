#include "orvan/refhits/sparse_count.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "orvan/base/fastx.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

using testing::revcomp;

std::vector<std::uint8_t> codes_of(const std::string& s) {
  std::vector<std::uint8_t> out;
  for (char c : s) out.push_back(static_cast<std::uint8_t>(std::strchr("ACGTN", c) - "ACGTN"));
  return out;
}

TEST(SparseCount, PhredOffsetFromTheBufferedRecords) {
  struct Case {
    const char* name;
    std::string text;
    int want;
  };
  const Case cases[] = {
      {"digit_seven_means_33", "@r\nACGT\n+\n7hhh\n", 33},
      {"high_bytes_mean_64", "@r\nACGT\n+\nhhhh\n", 64},
      {"long_line_means_33", "@r\nA\n+\n" + std::string(399, 'h') + "_\n", 33},
      {"below_33_gives_0", "@r\nACGT\n+\nII\x1fI\n", 0},
      {"undecided_is_33", "@r\nACGT\n+\nIIII\n", 33},
      // A lone CR ends a line as an LF does (old Mac files).
      {"old_mac_high_bytes_mean_64", "@r\rACGT\r+\rhhhh\r@s\rA\r+\rh\r", 64},
      // The CRs that end a line are the line end's, never quality bytes nor counted in its length:
      // a CR LF file scales as its LF twin (high bytes, low tails, the 302-byte line length).
      {"crlf_high_bytes_mean_64", "@r\r\nACGT\r\n+\r\nhhhh\r\n", 64},
      {"crlf_low_tail_is_33", "@r\r\nACGTACGT\r\n+\r\nIIII####\r\n@s\r\nAC\r\n+\r\n##\r\n", 33},
      {"crlf_digit_means_33", "@r\r\nACGT\r\n+\r\nhh7h\r\n", 33},
      {"crs_before_lf_are_the_line_end", "@r\nACGT\n+\nhhhh\r\r\n", 64},
      {"cr_at_the_fill_end_is_no_quality", "@r\r\nACGT\r\n+\r\nhhhh\r", 64},
      {"crlf_line_of_300_is_short", "@r\r\nA\r\n+\r\n" + std::string(300, 'h') + "\r\n", 64},
      {"crlf_line_of_301_is_long", "@r\r\nA\r\n+\r\n" + std::string(301, 'h') + "\r\n", 33},
      // A CR that another byte of the line follows is a quality byte below 33.
      {"cr_inside_a_line_gives_0", "@r\nACGT\n+\nhh\rh\n", 0},
      {"cr_inside_a_crlf_line_gives_0", "@r\r\nACGT\r\n+\r\nhh\rh\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The line ends as the shared reader tells them for a file of these bytes.
    const bool old_mac = base::line_ends_of(c.text.data(), c.text.size()) == base::LineEnds::old_mac;
    EXPECT_EQ(detect_phred(reinterpret_cast<const unsigned char*>(c.text.data()), c.text.size(), old_mac), c.want);
  }
}

TEST(SparseCount, CountsDatabaseKmersOnBothStrands) {
  auto dir = testing::scratch_dir("sparse-count");
  const std::string t = "ACGTTGCAAGGCTTACCGATCGGATCC";
  testing::write_all(dir / "t.fa", ">t\n" + t + "\n");
  const std::string db = (dir / "db").string();
  testing::index_small({"-i", (dir / "t.fa").string(), "-o", db});
  auto map = HashMapRefhits::load(db + ".comp.b");

  // The first k-mer of the template, once forward and once on the reverse strand.
  const std::string read = t.substr(0, 16) + "A" + revcomp(t.substr(0, 16));
  KmerCounts counts;
  std::uint64_t positions = 0;
  auto codes = codes_of(read);
  count_read_kmers(map, codes, 0, static_cast<std::uint32_t>(codes.size()), counts, positions);
  EXPECT_EQ(positions, 2u * (read.size() - 15));
  EXPECT_EQ(counts[testing::kmer_code(t.substr(0, 16))], 2u);

  // Only the stretch is scanned, and an N breaks it.
  counts.clear();
  positions = 0;
  codes = codes_of("NN" + t.substr(0, 10) + "N" + t.substr(10, 17));
  count_read_kmers(map, codes, 2, static_cast<std::uint32_t>(codes.size()), counts, positions);
  EXPECT_EQ(positions, 2u * 2u);
  EXPECT_EQ(counts.size(), 2u);
}

TEST(SparseCount, PrefixedStretchMustBeLongerThanTheWindow) {
  auto dir = testing::scratch_dir("sparse-prefix");
  const std::string body = "ATGACGTTGCAAGGCTTACCGA";  // ATG then 19 letters
  testing::write_all(dir / "t.fa", ">t\n" + body + "\n>u\nATGGGGGCCCCAAAATTTTGC\n");
  const std::string db = (dir / "db").string();
  testing::index_small({"-i", (dir / "t.fa").string(), "-o", db, "-Sparse", "ATG"});
  auto map = HashMapRefhits::load(db + ".comp.b");
  for (std::size_t extra : {0u, 1u}) {
    SCOPED_TRACE(extra);
    KmerCounts counts;
    std::uint64_t positions = 0;
    auto codes = codes_of(body.substr(0, 19 + extra));
    count_read_kmers(map, codes, 0, static_cast<std::uint32_t>(codes.size()), counts, positions);
    EXPECT_EQ(positions, extra);
    EXPECT_EQ(counts.size(), extra);
  }
}

TEST(SparseCount, DroppingATemplatesEntries) {
  std::vector<ScoringEntry> entries{{{1, 2}, 5}, {{2}, 3}, {{3}, 7}, {{2, 2, 3}, 1}};
  std::vector<std::uint32_t> counters{0, 1, 4, 2};
  std::vector<std::uint64_t> scores{0, 5, 10, 8};
  drop_entries_of_template(entries, 2, counters, scores);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].templates, std::vector<std::uint32_t>{3});
  EXPECT_EQ(counters, (std::vector<std::uint32_t>{0, 0, 0, 1}));
  EXPECT_EQ(scores, (std::vector<std::uint64_t>{0, 0, 0, 7}));
  EXPECT_EQ(report_convert_time(true, 1.234), "#\n# Total time used for converting query: 1.23 s.\n#\n");
  EXPECT_EQ(report_kmer_time(false, 1.0), "# k-mers in query identified\n#\n");
}

}  // namespace
}  // namespace orvan::refhits
