// Shared front-end rules: report format selection, SEG settings, thread counts and the
// letter tables.
#include <gtest/gtest.h>

#include "orvan/base/error.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/search/cli/codes.hpp"
#include "orvan/search/cli/frontend.hpp"
#include "orvan/search/cli/pairwise.hpp"
#include "orvan/search/core/options.hpp"
#include "report_fixture.hpp"

namespace orvan::search::cli {
namespace {

// Writes one fixed nucleotide report through write_output and compares the text, or the message of
// the error thrown, for many spellings of the format string. The remaining tests call the shared
// settings directly: whether a format needs aligned rows, SEG options, the worker count and the
// tables between letters and codes. The cases are mostly tables of input and expected result, so a
// new spelling is a new row.
std::string output_of(std::string_view outfmt) {
  StringSink s;
  write_output(testing::nucleotide_report(), outfmt, s);
  return s.text;
}

// Returns the message as text, with a fixed string when nothing is thrown, so that a format
// wrongly accepted shows up as a mismatch. Exceptions of other types pass through and fail the
// test.
std::string error_of(std::string_view outfmt) {
  try {
    output_of(outfmt);
  } catch (const base::Error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(WriteOutput, FormatSelection) {
  const std::string six = output_of("6");
  const std::string seven = output_of("7");
  EXPECT_TRUE(six.starts_with("contig_1\tblaTEM-1\t100.000"));
  EXPECT_TRUE(seven.starts_with("# LSEARCHN"));
  // Blanks around the number, a plus sign and leading zeros don't change the format, and blanks
  // alone after it mean the default columns.
  const std::pair<const char*, const std::string*> same[] = {
      {"6   ", &six}, {"6 \t", &six}, {" 7 ", &seven}, {"+7", &seven}, {"007", &seven}};
  for (const auto& [fmt, expected] : same) EXPECT_EQ(output_of(fmt), *expected) << "'" << fmt << "'";
  EXPECT_EQ(output_of("6 qseqid sseqid"), "contig_1\tblaTEM-1\ncontig_1\tblaTEM-1\ncontig_1\tsul1\n");
  // A tab separates the number from the fields as well as a space does.
  EXPECT_EQ(output_of("6\tqseqid"), "contig_1\ncontig_1\ncontig_1\n");
  EXPECT_TRUE(output_of("7 qseqid")
                  .starts_with("# LSEARCHN 2.17.0+\n# Query: contig_1\n# Database: /data/genes\n"
                               "# Fields: qseqid\n"));
  EXPECT_TRUE(output_of("0").starts_with("LSEARCHN 2.17.0+\n"));
  EXPECT_TRUE(output_of("5").starts_with("<?xml"));
}

// Two refusals are told apart: 8 reads as a number but has no writer, while 256, -6 or 6,qseqid
// don't read as a format at all.
TEST(WriteOutput, RefusedFormats) {
  EXPECT_EQ(error_of("8"), "Format de sortie non supporté : 8 (supportés : 0, 5, 6, 7)");
  const char* invalid[] = {"256", "-6", "", "+", "6,qseqid", "++6", "x"};
  for (const char* f : invalid)
    EXPECT_EQ(error_of(f), std::string("Format invalide : '") + f + "' (entier 0/5/6/7 ou \"6 <champs>\")") << f;
  // The message quotes the text as given, outer blanks included.
  EXPECT_EQ(error_of(" 9x "), "Format invalide : ' 9x ' (entier 0/5/6/7 ou \"6 <champs>\")");
}

TEST(WriteOutput, WriterErrorNamesTheWriter) {
  // The prefix depends on the fields too: 6 and 7 have one for the default columns and another for
  // a custom list.
  const std::pair<const char*, const char*> cases[] = {{"0", "Erreur pairwise : "},
                                                       {"5", "Erreur XML : "},
                                                       {"6", "Erreur tabular fmt6 : "},
                                                       {"7", "Erreur tabular fmt7 : "},
                                                       {"6 qseqid", "Erreur tabular custom fmt6 : "},
                                                       {"7 qseqid", "Erreur tabular custom fmt7 : "}};
  for (const auto& [fmt, prefix] : cases) {
    testing::FailingSink sink(0);
    try {
      write_output(testing::nucleotide_report(), fmt, sink);
      // Reached only if the failed write was swallowed.
      ADD_FAILURE() << fmt;
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()), std::string(prefix) + "Erreur I/O lors du formatage : disque plein");
    }
  }
}

// The writers' pieces reach the destination in a few large writes, the text unchanged,
// however many times the buffer fills.
TEST(WriteOutput, GathersTheWritesOfALargeReport) {
  // Returning nullopt reports success, so the writer goes on and the calls can be counted.
  struct CountingSink : OutputSink {
    std::optional<std::string> write(std::string_view bytes) override {
      ++writes;
      text.append(bytes);
      return std::nullopt;
    }
    std::string text;
    std::size_t writes = 0;
  };
  LsearchResults report = testing::nucleotide_report();
  // A copy, because a reference to the first query would dangle once push_back moves the vector's
  // storage.
  const QueryResults one = report.queries.front();
  while (report.queries.size() < 2500) report.queries.push_back(one);
  StringSink direct;
  ASSERT_FALSE(format_pairwise(report, direct).has_value());
  // The report must pass 2 MiB, or the bounds on the number of writes below would prove little.
  ASSERT_GT(direct.text.size(), std::size_t{2} << 20);
  CountingSink sink;
  write_output(report, "0", sink);
  // Compared as a plain condition, so a failure doesn't print megabytes of text.
  EXPECT_TRUE(sink.text == direct.text);
  // At most one write for each full MiB plus one for the rest: 2.5 MiB allows three. The lower
  // bound of two rules out holding the whole report in memory for a single write.
  EXPECT_LE(sink.writes, direct.text.size() / (std::size_t{1} << 20) + 1);
  EXPECT_GE(sink.writes, 2u);
}

// Only the reports that show the rows have them made.
TEST(WriteOutput, ReportsThatShowTheRows) {
  // Fields match as whole names, so qseqidqseq asks for no rows. An unreadable format answers
  // true, and the refusal is left to write_output.
  const std::pair<const char*, bool> cases[] = {
      {"6", false},         {" 7 ", false},          {"+6", false},    {"6 qseqid sseqid evalue", false},
      {"7\tqseqid", false}, {"6 qseqid qseq", true}, {"7 sseq", true}, {"0", true},
      {"5", true},          {"6 qseqidqseq", false}, {"x", true},      {"", true}};
  for (const auto& [fmt, rows] : cases) EXPECT_EQ(shows_aligned_rows(fmt), rows) << "'" << fmt << "'";
}

// Everything but "no" turns SEG on. A text that isn't three numbers falls back to 12 2.2 2.5 as a
// whole: "10 1.8" doesn't keep its 10.
TEST(Seg, Settings) {
  struct Case {
    const char* text;
    bool on;
    std::int32_t window;
    double low, high;
  };
  const Case cases[] = {
      {"yes", true, 12, 2.2, 2.5},          {"12 2.2 2.5", true, 12, 2.2, 2.5}, {"10 1.8", true, 12, 2.2, 2.5},
      {"10  1.8  2.1", true, 10, 1.8, 2.1}, {"Yes", true, 12, 2.2, 2.5},        {"+5 1e0 .5", true, 5, 1.0, 0.5},
      {"x 1 2", true, 12, 2.2, 2.5},        {"", true, 12, 2.2, 2.5},           {"no", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    LsearchOptions o = default_lsearchp();
    // Starts from the opposite of the expected value, so the check below passes only if apply_seg
    // sets the flag in both directions.
    o.query_setup.dust_seed_mask = !c.on;
    apply_seg(o, c.text);
    ASSERT_EQ(o.query_setup.seg.has_value(), c.on) << c.text;
    EXPECT_EQ(o.query_setup.dust_seed_mask, c.on) << c.text;
    if (c.on) {
      EXPECT_EQ(o.query_setup.seg->window, c.window) << c.text;
      EXPECT_EQ(o.query_setup.seg->low, c.low) << c.text;
      EXPECT_EQ(o.query_setup.seg->high, c.high) << c.text;
    }
  }
}

// Zero threads means one, without a warning; a request above the cap is lowered to it, and
// worker_pool says so on stderr.
TEST(WorkerPool, ThreadCounts) {
  // The cap is the cores this process may run on: a pinned run (taskset, a cgroup) has fewer than the host.
  const auto hw = static_cast<std::size_t>(base::allowed_cores());
  EXPECT_EQ(fils_effectifs(0), 1u);
  EXPECT_EQ(fils_effectifs(1), 1u);
  EXPECT_EQ(fils_effectifs(hw + 5), hw);
  ::testing::internal::CaptureStderr();
  auto pool = worker_pool(0);
  EXPECT_EQ(pool->threads(), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::testing::internal::CaptureStderr();
  pool = worker_pool(hw + 5);
  EXPECT_EQ(static_cast<std::size_t>(pool->threads()), hw);
  EXPECT_EQ(
      ::testing::internal::GetCapturedStderr(),
      "Warning: Number of threads was reduced to " + std::to_string(hw) + " to match the number of available CPUs\n");
}

// Bytes above 0x7F, such as 0xC3, keep their value in the unsigned type even where char is signed.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Codes, Tables) {
  EXPECT_EQ(encode_nucl_query(bytes("acgtn")), (std::vector<std::uint8_t>{0, 1, 2, 3, 14}));
  EXPECT_EQ(encode_nucl_query(bytes("ACGTN")), (std::vector<std::uint8_t>{0, 1, 2, 3, 14}));
  EXPECT_EQ(encode_nucl_query(bytes("RYMKWSBDHV")), (std::vector<std::uint8_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  // Characters outside the nucleotide alphabet share code 15, and U is among them: it isn't read
  // as T.
  EXPECT_EQ(encode_nucl_query(bytes("U-X7*\xC3")), (std::vector<std::uint8_t>(6, 15)));
  // The order is reversed and each base code c becomes 3 - c, while 14 (N) stays itself.
  EXPECT_EQ(lsearchn::lsearchna_revcomp(std::vector<std::uint8_t>{0, 1, 2, 3, 14}),
            (std::vector<std::uint8_t>{14, 0, 1, 2, 3}));
  EXPECT_EQ(reverse_complement_ascii("acgN"), "NCGT");
  EXPECT_EQ(reverse_complement_ascii("ANSW"), "WSNT");
  // Ambiguity letters are complemented and come out in upper case; u and the dash have no
  // complement here and pass unchanged, case included.
  EXPECT_EQ(reverse_complement_ascii("rykmbvdhu-"), "-uDHBVKMRY");
  // Unknown characters get code 0, the same as the gap.
  EXPECT_EQ(encode_prot_query(bytes("ARNDcqeg*-JOUZBX?\xC3")),
            (std::vector<std::uint8_t>{1, 16, 13, 4, 3, 15, 5, 7, 25, 0, 27, 26, 24, 23, 2, 21, 0, 0}));
  std::string letters;
  for (std::uint8_t c = 0; c < 30; ++c) letters.push_back(prot_code_letter(c));
  // Codes 28 and 29 lie past the last distinct letter and also give J.
  EXPECT_EQ(letters, "-ABCDEFGHIKLMNPQRSTVWXYZU*OJJJ");
  // Only the low four bits count: 0x21 reads as 1, which is A.
  EXPECT_EQ(decode_subject_ascii(std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x21}),
            "-ACMGRSVTWYHKDBNA");
  // Each base is one bit, so R (A or G) is 1 + 4 = 5 and N is 15. U, X and the gap give 0, no base
  // at all.
  EXPECT_EQ(lsearchx::iupacna_to_ncbi4na_vec(bytes("acgtRYMKWSBDHVNUX-")),
            (std::vector<std::uint8_t>{1, 2, 4, 8, 5, 10, 3, 12, 9, 6, 14, 13, 11, 7, 15, 0, 0, 0}));
}

}  // namespace
}  // namespace orvan::search::cli
