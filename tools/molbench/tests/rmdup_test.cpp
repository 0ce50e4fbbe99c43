/*
 * Runs duplicate removal on in-memory FASTA and FASTQ texts and compares the kept records, the
 * dropped records, the count table and the error message with literal expectations. A helper gives
 * each run its own output files in a scratch directory, reads them back into one result and
 * deletes the directory, so runs share no files. The remaining tests check reverse complementing,
 * which lets a sequence match its opposite strand.
 */
#include <gtest/gtest.h>

#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/rmdup_cmd.hpp"
#include "../molbench-core/src/fastx.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

struct Outcome {
  std::string out, dropped, counts, error;
};

// Takes the options by value, so filling in the file names leaves the caller's copy alone. With
// side_files true, both side file names in the options are overwritten.
Outcome rmdup(const std::vector<std::string>& texts, RmdupOpts o, bool side_files = true) {
  const auto dir = std::filesystem::temp_directory_path() / ("molbench_rmdup_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  if (side_files) {
    o.dup_seqs_file = (dir / "dropped.txt").string();
    o.dup_num_file = (dir / "counts.txt").string();
  }
  Outcome r;
  reset_declared_files();  // one command line per run
  {
    std::vector<std::unique_ptr<LineReader>> inputs;
    for (const auto& t : texts) inputs.push_back(testing::memory_reader(t));
    OutputWriter out(std::optional<std::string>((dir / "out.txt").string()));
    try {
      run_rmdup(inputs, out, o);
    } catch (const base::Error& e) {
      r.error = e.top();
    }
    // Reached after a caught error too, so out.txt can be read back whether the run succeeded or
    // was refused.
    out.finish();
  }
  r.out = testing::read_file(dir / "out.txt");
  r.dropped = testing::read_file(dir / "dropped.txt");
  // "(none)" separates a count file that was never created from one created but left empty.
  r.counts = std::filesystem::exists(dir / "counts.txt") ? testing::read_file(dir / "counts.txt") : "(none)";
  std::filesystem::remove_all(dir);
  return r;
}

// With name and seq both false, records are matched by id, the header up to the first blank: "r1
// a" and "r1 b" are then duplicates, while by name they differ.
RmdupOpts by(bool name, bool seq, bool icase = false, bool positive = false) {
  RmdupOpts o;
  o.by_name = name;
  o.by_seq = seq;
  o.ignore_case = icase;
  o.only_positive_strand = positive;
  return o;
}

TEST(Rmdup, KeysAndStrands) {
  testing::install_config();
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    RmdupOpts o;
    std::string out, dropped;
  };
  // The opposite strand of AACG is CGTT, so b falls to a unless only the positive strand counts.
  // The long keys have 41 letters and differ only in the last, and c is the reverse complement of
  // a. In the final case the ids seen in the FASTQ input still apply to the FASTA one.
  const Case cases[] = {
      {"id across files",
       {">r1 a\nAC\n", ">r1 b\nGG\n>r2\nTT\n"},
       by(false, false),
       ">r1 a\nAC\n>r2\nTT\n",
       ">r1 b\nGG\n"},
      {"by name", {">r1 a\nAC\n>r1 b\nGG\n>r1 a\nTT\n"}, by(true, false), ">r1 a\nAC\n>r1 b\nGG\n", ">r1 a\nTT\n"},
      {"case kept apart", {">a\nACGT\n>b\nacgt\n"}, by(false, true), ">a\nACGT\n>b\nacgt\n", ""},
      {"case folded", {">a\nACGT\n>b\nacgt\n"}, by(false, true, true), ">a\nACGT\n", ">b\nacgt\n"},
      {"reverse strand", {">a\nAACG\n>b\nCGTT\n>c\nAACG\n"}, by(false, true), ">a\nAACG\n", ">b\nCGTT\n>c\nAACG\n"},
      {"positive strand only",
       {">a\nAACG\n>b\nCGTT\n>c\nAACG\n"},
       by(false, true, false, true),
       ">a\nAACG\n>b\nCGTT\n",
       ">c\nAACG\n"},
      {"long keys through digests",
       {">a\n" + std::string(40, 'A') + "C\n>b\n" + std::string(40, 'A') + "G\n>c\nG" + std::string(40, 'T') + "\n"},
       by(false, true),
       ">a\n" + std::string(40, 'A') + "C\n>b\n" + std::string(40, 'A') + "G\n",
       ">c\nG" + std::string(40, 'T') + "\n"},
      {"format per input",
       {"\n\n@q\nAC\n+\nII\n@q\nGG\n+\nJJ\n", ">q\nTT\n>z\nA\n"},
       by(false, false),
       "@q\nAC\n+\nII\n>z\nA\n",
       "@q\nGG\n+\nJJ\n>q\nTT\n"},
  };
  for (const auto& c : cases) {
    const auto r = rmdup(c.inputs, c.o);
    EXPECT_EQ(r.error, "") << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.dropped, c.dropped) << c.what;
  }
}

TEST(Rmdup, CountTableOrdersGroupsBySizeThenFirstRecord) {
  testing::install_config();
  // CC and GG are reverse complements, so without the positive strand flag the Y and z groups
  // would merge. The x and Y groups tie at three and keep input order; w has no duplicate and gets
  // no row.
  const auto r = rmdup({">x1\nAA\n>Y1\nCC\n>x2\nAA\n>z1\nGG\n>Y2\ncc\n>x3\nAA\n>w\nTA\n>Y3 d\nCC\n>z2\nGG\n"},
                       by(false, true, true, true));
  EXPECT_EQ(r.counts, "3\tx1, x2, x3\n3\tY1, Y2, Y3\n2\tz1, z2\n");
  // A larger group whose first record comes later is still written first.
  EXPECT_EQ(rmdup({">p1\nAA\n>q1\nCC\n>p2\nAA\n>q2\nCC\n>q3\nCC\n"}, by(false, true, false, true)).counts,
            "3\tq1, q2, q3\n2\tp1, p2\n");
  EXPECT_EQ(rmdup({">a\nA\n>b\nC\n"}, by(false, false)).counts, "");
  EXPECT_EQ(rmdup({"", "\n"}, by(false, false)).counts, "");
  RmdupOpts empty_names = by(false, false);
  empty_names.dup_num_file = "";
  empty_names.dup_seqs_file = "";
  EXPECT_EQ(rmdup({">a\nA\n>a\nC\n"}, empty_names, false).counts, "(none)");
}

TEST(Rmdup, RefusesFlagCombinationsBeforeReading) {
  testing::install_config();
  struct Case {
    RmdupOpts o;
    std::string error;
  };
  const Case cases[] = {
      {by(true, true), "only one/none of the flags -s (--by-seq) and -n (--by-name) is allowed"},
      {by(false, false, false, true), "flag -s (--by-seq) needed when using -P (--only-positive-strand)"},
      {by(true, false, false, true), "flag -s (--by-seq) needed when using -P (--only-positive-strand)"},
  };
  for (const auto& c : cases) {
    const auto r = rmdup({">a\nA\n"}, c.o);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.out, "");
    // The count file is absent, not just empty, so the refusal comes before it is created.
    EXPECT_EQ(r.counts, "(none)");
  }
}

TEST(ReverseComplement, MapsNucleotideCodesInBothCases) {
  EXPECT_EQ(reverse_complement("ACGTURYKMBVDHNSW-x"), "x-WSNDHBVKMRYAACGT");
  EXPECT_EQ(reverse_complement("acgturykmbvdhnsw"), "wsndhbvkmryaacgt");
  // S and W are their own complements: a record of them reads the same reversed and complemented.
  EXPECT_EQ(reverse_complement("SSWW"), "WWSS");
  // U is left out on purpose: U and T both map to A, so a second pass would turn U into T.
  EXPECT_EQ(reverse_complement(reverse_complement("ACSWgsw")), "ACSWgsw");
  EXPECT_EQ(reverse_complement(""), "");
}

}  // namespace
}  // namespace orvan::molbench
