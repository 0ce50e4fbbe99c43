/*
 * Checks the record-set commands in two ways. The first tests feed strings to the command
 * functions in process through testing::capture, which gives back what was written and, on
 * request, the error text. The RecordSetProgram tests put files in a temporary folder, run the
 * program there and compare exit code, standard output and standard error. The in-process tests
 * depend on shared settings, so they call testing::install_config before anything else. Expected
 * outputs are mostly built with fasta(), whose numbered records show at once which ones a command
 * kept.
 */
#include <gtest/gtest.h>

#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/duplicate_cmd.hpp"
#include "../molbench-core/src/commands/head_cmd.hpp"
#include "../molbench-core/src/commands/head_genome_cmd.hpp"
#include "../molbench-core/src/commands/range_cmd.hpp"
#include "program_run.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

using testing::capture;

// Both ends are included: fasta(1, 2) is ">r1\nAC\n>r2\nAC\n", and from above to gives an empty
// string. The sequences are all alike, so only the numbers in the names tell records apart.
std::string fasta(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += ">r" + std::to_string(i) + "\nAC\n";
  return s;
}

// The progress object is made anew for a call but lives outside the lambda, so the count lasts
// over all the inputs of one capture and never leaks into the next case. The returned text
// includes what was written before a failure; the failure itself is seen only through err.
std::string head(const std::vector<std::string>& inputs, std::int64_t n, std::string* err = nullptr) {
  HeadProgress p;
  return capture(
      inputs, [&](LineReader& in, OutputWriter& out) { run_head(in, out, n, p); }, err);
}

TEST(Head, LimitSpansInputsAndStopsReading) {
  testing::install_config();
  struct Case {
    std::vector<std::string> inputs;
    std::int64_t n;
    std::string want;
  };
  // The limit counts records over all inputs together: with r1 and r2 in the first, r3 and r4 in
  // the second and a limit of 3, the output ends after r3. A limit above the number of records
  // just writes them all. Text before the first header is dropped, CR LF ends are removed and the
  // lines of a sequence are joined.
  const Case cases[] = {
      {{fasta(1, 12)}, 10, fasta(1, 10)},
      {{fasta(1, 2), fasta(3, 4)}, 3, fasta(1, 3)},
      // The second input is malformed: reaching it would fail, so it must stay unread.
      {{fasta(1, 5), "@x\nACGT\n+\n"}, 2, fasta(1, 2)},
      {{"junk before\n>a\nAC\r\nGT\r\n"}, 5, ">a\nACGT\n"},
      {{"@q\nAC\n+\nII\n", ">f\nGG\n"}, 5, "@q\nAC\n+\nII\n>f\nGG\n"},
      {{"\n\n@q\nA\n+\nI\n"}, 1, "@q\nA\n+\nI\n"},
      // A FASTQ header line without "@" is the header whole; a quality over two lines is joined,
      // empty lines between records are passed over.
      {{"@a\nAC\n+\nII\n\nb x\nGT\n+\nI\nI\n"}, 5, "@a\nAC\n+\nII\n@b x\nGT\n+\nII\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(head(c.inputs, c.n), c.want) << c.n << " " << c.inputs[0];
}

TEST(Head, RefusesLimitBelowOneAndReportsBrokenQuality) {
  testing::install_config();
  // Zero stands for the boundary and -3 for values below it; both must be refused before a record
  // is written.
  for (std::int64_t n : {0, -3}) {
    std::string err;
    EXPECT_EQ(head({fasta(1, 2)}, n, &err), "");
    EXPECT_EQ(err, "value of flag --number should be greater than 0");
  }
  std::string err;
  // Record b has three bases and two quality characters when the input ends, which gives the
  // "unequal" message. Record a was complete by then, so it must already be in the output: the
  // command writes as it reads and takes nothing back.
  EXPECT_EQ(head({"@a\nAC\n+\nII\n@b\nACG\n+\nII"}, 5, &err), "@a\nAC\n+\nII\n");
  EXPECT_EQ(err, "fastx: unequal sequence and quality");
  // Here the quality is the longer one, three characters for two bases, and the message differs.
  // The output is not compared, only the error.
  head({"@a\nAC\n+\nIII\n"}, 5, &err);
  EXPECT_EQ(err, "fastx: bad fastq format");
}

TEST(Duplicate, WritesEachRecordInARowAndRewraps) {
  // A line width of 3 makes rewrapping visible on short sequences: ACGTA comes out as ACG and TA.
  testing::install_config(3);
  auto dup = [](const std::vector<std::string>& inputs, std::int64_t times, std::string* err = nullptr) {
    return capture(
        inputs, [&](LineReader& in, OutputWriter& out) { run_duplicate(in, out, times); }, err);
  };
  // A record without bases still gets an empty sequence line, so ">B" is followed by two line
  // ends.
  EXPECT_EQ(dup({">A\nACGTA\n>B\n\n"}, 1), ">A\nACG\nTA\n>B\n\n");
  // Copies of a record stand next to each other, A A A B B B and not A B A B. The second input
  // begins with line ends that must be passed over, and its FASTQ record keeps its own format
  // after FASTA output.
  EXPECT_EQ(dup({">A\nAC\n>B\nGG\n", "\r\n\n@q\nT\n+\nI\n"}, 3),
            ">A\nAC\n>A\nAC\n>A\nAC\n>B\nGG\n>B\nGG\n>B\nGG\n@q\nT\n+\nI\n@q\nT\n+\nI\n@q\nT\n+\nI\n");
  // An empty input and one made of line ends only hold no records, so nothing is written.
  EXPECT_EQ(dup({"", "\n\r\n"}, 2), "");
  for (std::int64_t n : {0, -2}) {
    std::string err;
    EXPECT_EQ(dup({">A\nAC\n"}, n, &err), "");
    EXPECT_EQ(err, "value of flag --times should be greater than 0");
  }
}

TEST(Range, SelectsPositionsFromEitherEnd) {
  testing::install_config();
  struct Case {
    std::string range;
    std::vector<std::string> inputs;
    std::string want;
  };
  // Positions start again in each input: 1:1 over r1-r3 and r4-r5 gives r1 and r4. Negative
  // positions count from the end, so -3:-2 of ten records is r8 and r9. A start before the first
  // record is moved up to it: -5:-2 of two records gives r1. When the end also falls before the
  // first record the result is still not empty: -5:-3 of two records gives both, and -9:-7 of four
  // gives r1 and r2. In 1:2:9 the third piece has no effect.
  const Case cases[] = {
      {"1:1", {fasta(1, 3), fasta(4, 5)}, fasta(1, 1) + fasta(4, 4)},
      {"1:-1", {fasta(1, 3)}, fasta(1, 3)},
      {"2:-1", {fasta(1, 3)}, fasta(2, 3)},
      {"5:3", {fasta(1, 5)}, ""},
      {"10:20", {fasta(1, 5)}, ""},
      {"4:9", {fasta(1, 5)}, fasta(4, 5)},
      {"-1:-1", {fasta(1, 5)}, fasta(5, 5)},
      {"-3:-3", {fasta(1, 5)}, fasta(3, 3)},
      {"-3:-2", {fasta(1, 10)}, fasta(8, 9)},
      {"-5:-1", {fasta(1, 2)}, fasta(1, 2)},
      {"-5:-2", {fasta(1, 2)}, fasta(1, 1)},
      {"-5:-3", {fasta(1, 2)}, fasta(1, 2)},
      {"-4:-2", {fasta(1, 11)}, fasta(8, 10)},  // only the last few are kept, in a ring
      {"-9:-7", {fasta(1, 4)}, fasta(1, 2)},
      {"-4:-1", {fasta(1, 11)}, fasta(8, 11)},
      {"-3:-1", {fasta(1, 3)}, fasta(1, 3)},
      {"-2:-1", {fasta(1, 7), fasta(1, 2)}, fasta(6, 7) + fasta(1, 2)},
      {"-5:-1", {"", "\n\r\n"}, ""},
      {"+2:3", {fasta(1, 5)}, fasta(2, 3)},
      {"1:2:9", {fasta(1, 5), fasta(6, 9)}, fasta(1, 2) + fasta(6, 7)},
      {"-1:-1", {"\r\n\n@a\nA\n+\nI\n@b\nC\n+\nJ\n"}, "@b\nC\n+\nJ\n"},
  };
  for (const auto& c : cases) {
    // run_range takes an optional so that a flag that was not given differs from any text; the
    // std::nullopt call below covers that case.
    const std::optional<std::string> r = c.range;
    EXPECT_EQ(capture(c.inputs, [&](LineReader& in, OutputWriter& out) { run_range(in, out, r); }), c.want) << c.range;
  }
  std::string err;
  EXPECT_EQ(capture(
                {fasta(1, 2)}, [](LineReader& in, OutputWriter& out) { run_range(in, out, std::nullopt); }, &err),
            "");
  EXPECT_EQ(err, "flag -r (--range) needed");
}

// The word state is new for a call, so cases cannot influence one another, yet it outlives the
// lambda and so holds across all inputs of one capture.
std::string genome(const std::vector<std::string>& inputs, std::int64_t m, std::string* err = nullptr) {
  GenomeWords state;
  return capture(
      inputs, [&](LineReader& in, OutputWriter& out) { run_head_genome(in, out, m, state); }, err);
}

TEST(HeadGenome, KeepsTheLeadingRecordsSharingTheFixedWordCount) {
  testing::install_config();
  // The first two descriptions share three leading words, Escherichia coli K-12; the double space
  // and the tab in c2 check that words are cut at runs of white space. c3 shares the same three
  // and stays, c4 shares none and ends the genome.
  const std::string ecoli =
      ">c1 Escherichia coli K-12 chromosome\nA\n>c2 Escherichia coli  K-12\tplasmid\nC\n"
      ">c3 Escherichia coli K-12 plasmid pX\nG\n>c4 Salmonella enterica\nT\n";
  struct Case {
    std::vector<std::string> inputs;
    std::int64_t m;
    std::string want;
  };
  // The second record fixes the count if it shares at least m words. With m = 4 the three shared
  // words of c1 and c2 are too few, so only c1 is written. Words count from the front only: "A B"
  // and "X B" share none, although both end in B.
  const Case cases[] = {
      {{ecoli},
       1,
       ">c1 Escherichia coli K-12 chromosome\nA\n>c2 Escherichia coli  K-12\tplasmid\nC\n"
       ">c3 Escherichia coli K-12 plasmid pX\nG\n"},
      {{ecoli}, 4, ">c1 Escherichia coli K-12 chromosome\nA\n"},
      {{">a A B\nA\n>b X B\nC\n"}, 1, ">a A B\nA\n"},
      // A later record sharing more words than the second did also ends the genome.
      {{">a A B C\nA\n>b A B D\nC\n>c A B C\nG\n"}, 1, ">a A B C\nA\n>b A B D\nC\n"},
      // The genome ends inside the first input: the malformed second one stays unread.
      {{">a A B\nA\n>b Z\nC\n", "@x\nAC\n+\n"}, 1, ">a A B\nA\n"},
      {{">a A B\nA\n", ">b A C\nC\n>c A D\nG\n"}, 1, ">a A B\nA\n>b A C\nC\n>c A D\nG\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(genome(c.inputs, c.m), c.want) << c.inputs[0] << " -m " << c.m;
}

TEST(HeadGenome, RefusesMissingDescriptionsAndSmallCounts) {
  testing::install_config();
  std::string err;
  // The record without a description is the third, so the two before it have already been written
  // when the error comes.
  EXPECT_EQ(genome({">a A\nA\n>b A\nC\n>c\nG\n"}, 1, &err), ">a A\nA\n>b A\nC\n");
  EXPECT_EQ(err, "no description: c");
  // A blank after the name is not a description, and the message names the record without that
  // blank.
  EXPECT_EQ(genome({">solo \nA\n"}, 1, &err), "");
  EXPECT_EQ(err, "no description: solo");
  for (std::int64_t m : {0, -1}) {
    EXPECT_EQ(genome({">a A\nA\n"}, m, &err), "");
    EXPECT_EQ(err, "value of flag --mini-common-words should be greater than 0");
  }
  // With an ID pattern of the caller's own, the words after the name are not taken as a
  // description, so a header that passes under the default settings is refused here.
  testing::install_config(60, "^(\\w+)");
  EXPECT_EQ(genome({">a A B\nA\n"}, 1, &err), "");
  EXPECT_EQ(err, "no description: a");
  // Puts the default settings back, since the pattern would otherwise stay installed after this
  // test.
  testing::install_config();
}

// Through the program: the record readers of these commands (sliding, watch and restart among them)
// pass over text lines before the first FASTA header, so such a file is read, not refused; a file with no header line
// among its first bytes, or text before FASTQ records, is still refused as no FASTA/FASTQ.
TEST(RecordSetProgram, TextBeforeTheFirstHeader) {
  // The process number in the folder name keeps test processes that run at the same time out of
  // each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("molbench_record_sets_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Binary mode keeps line ends and odd bytes as given. The stream is a temporary, so the file is
  // closed and complete when the statement ends, before the program reads it.
  auto put = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  };
  put("plain.fa", ">a d\nACGT\n>b d\nGG\n");
  put("lead.fa", "made by hand\n\nsecond line\n>a d\nACGT\n>b d\nGG\n");
  put("text.fa", "no header here\nACGT\n");
  put("lead.fq", "made by hand\n@a\nACGT\n+\nIIII\n");
  put("blank.fa", " \n>a d\nACGT\n");
  const std::string both = ">a d\nACGT\n>b d\nGG\n", first = ">a d\nACGT\n";
  // The cases add the two hex digits of the file's first byte: 6e is the "n" of "no header here",
  // 6d the "m" of "made by hand".
  const std::string refused = ": fastx: invalid FASTA/Q format (its first byte, 0x";
  // err is only a piece of the expected standard error: the rmdup row leaves out the [INFO] mark
  // that comes before its text.
  struct Case {
    std::string args;
    int code;
    std::string out, err;
  };
  // Apart from the plain.fa row, which is the yardstick, the successful rows read a file with
  // leading text. The numbers follow from the records ACGT and GG: restart at 2 turns ACGT into
  // CGTA, windows of 2 with step 2 cut it into 1-2 and 3-4, and watch counts the lengths 4 and 2
  // in one bin.
  const Case cases[] = {
      {"head -n 1 plain.fa", 0, first, ""},
      {"head -n 1 lead.fa", 0, first, ""},
      {"grep -p b lead.fa", 0, ">b d\nGG\n", ""},
      {"rmdup lead.fa plain.fa", 0, both, "2 duplicated records removed"},
      {"duplicate lead.fa", 0, both, ""},
      {"range -r -1:-1 lead.fa", 0, ">b d\nGG\n", ""},
      {"head-genome lead.fa", 0, both, ""},
      {"common lead.fa plain.fa", 0, both, ""},
      {"locate -P --bed -p GG lead.fa", 0, "b\t0\t2\tGG\t0\t+\n", ""},
      {"restart -i 2 lead.fa", 0, ">a d\nCGTA\n>b d\nGG\n", ""},
      {"restart text.fa", 255, "", "text.fa" + refused + "6e"},
      {"sliding -W 2 -s 2 lead.fa", 0, ">a_sliding:1-2\nAC\n>a_sliding:3-4\nGT\n>b_sliding:1-2\nGG\n", ""},
      {"watch -W 0 -y lead.fa", 0, "", "Bin\tBinStart\tBinEnd\tCount\n0\t2.0000\t4.0000\t2\n"},
      {"watch -W 0 -y blank.fa", 0, "", "0\t4.0000\t5.0000\t1\n"},
      {"head text.fa", 255, "", "text.fa" + refused + "6e"},
      {"sliding -W 2 -s 2 text.fa", 255, "", "text.fa" + refused + "6e"},
      {"watch -W 0 text.fa", 255, "", "text.fa" + refused + "6e"},
      {"rmdup text.fa", 255, "", "text.fa" + refused + "6e"},
      {"head lead.fq", 255, "", "lead.fq" + refused + "6d"},
  };
  testing::expect_runs(dir, cases);
  std::filesystem::remove_all(dir);
}

// Through the program: the text before the first FASTA header has no length limit. Past what the
// opener looks at (64 KiB) every such command reads the records after it as it reads them after a
// short note, and still refuses, in the opener's words, text that no header follows. Every line of
// that text is UTF-8: a Latin-1 note is a read error, its UTF-8 twin is read.
TEST(RecordSetProgram, TextBeforeTheFirstHeaderOfAnyLength) {
  const auto dir = std::filesystem::temp_directory_path() / ("molbench_record_long_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto put = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  };
  std::string notes;
  // A line has 12 bytes, so 7000 of them pass the 65,536 bytes the opener looks at.
  for (int i = 0; i < 7000; ++i) notes += "# note line\n";  // 84,000 bytes
  const std::string records = ">a d\nACGT\n>b d\nGG\n";
  put("plain.fa", records);
  // 60,000 bytes are exactly 5000 whole lines, so the cut falls between lines and the first header
  // still lies within the opener's 64 KiB.
  put("short.fa", notes.substr(0, 60000) + records);
  put("long.fa", notes + records);
  put("longer.fa", notes + notes + notes + records);
  // The FASTQ record near the end must not count as a header: only a FASTA header may follow
  // leading text.
  put("long_text.fa", notes + "ACGT\n@q\nAC\n+\nII\n");
  // The two files hold the same note, once with é as the two bytes c3 a9 and once as the single
  // byte e9, which is not valid UTF-8 before a "t". The letter also ends the hex escape in the
  // literal, since it is no hex digit.
  put("utf8.fa", "# note \xc3\xa9t\xc3\xa9\n" + records);
  put("latin1.fa", "# note \xe9t\xe9\n" + records);
  put("q.fa", ">q\nACGT\n");
  // These commands must give the same output on every run, as outputs are compared between files;
  // hence sample keeps all records with -p 1. split2 writes to the same folder run after run and
  // so needs -f.
  const std::string commands[] = {
      "grep -p b",      "head -n 1",    "rmdup",         "range -r -1:-1",         "locate -P --bed -p GG",
      "duplicate -n 2", "restart -i 2", "watch -W 0 -y", "sliding -W 2 -s 2",      "head-genome",
      "amplicon -F AC", "fish -f q.fa", "sample -p 1",   "split2 -p 1 -O parts -f"};
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    // The run on the file without leading text is the yardstick. If it fails, the comparisons
    // below mean nothing, so the test stops there.
    const auto plain = testing::run_program(dir, command + " plain.fa");
    ASSERT_EQ(plain.code, 0) << plain.err;
    for (const char* file : {"short.fa", "long.fa", "longer.fa", "utf8.fa"}) {
      const auto r = testing::run_program(dir, command + " " + file);
      EXPECT_EQ(r.code, 0) << file << ": " << r.err;
      EXPECT_EQ(r.out, plain.out) << file;
    }
    const auto latin1 = testing::run_program(dir, command + " latin1.fa");
    EXPECT_EQ(latin1.code, 255);
    EXPECT_NE(latin1.err.find("stream did not contain valid UTF-8"), std::string::npos) << latin1.err;
  }
  // common needs two files and so stands outside the loop. Its yardstick is plain.fa against
  // itself, and only standard output is compared, because its information lines name the files.
  const auto common = testing::run_program(dir, "common plain.fa plain.fa");
  ASSERT_EQ(common.code, 0) << common.err;
  for (const char* file : {"short.fa", "long.fa", "longer.fa"})
    EXPECT_EQ(testing::run_program(dir, std::string("common ") + file + " plain.fa").out, common.out) << file;
  // 0x23 is "#", the first byte of the notes: even after reading far past them, the refusal speaks
  // of the start of the file.
  const std::string refused = "long_text.fa: fastx: invalid FASTA/Q format (its first byte, 0x23, is neither";
  for (const std::string command : {"grep -p b", "head", "rmdup", "range -r 1:1", "locate -p GG", "duplicate",
                                    "restart -i 2", "watch -W 0", "sliding -W 2 -s 2", "head-genome"}) {
    const auto r = testing::run_program(dir, command + " long_text.fa");
    EXPECT_EQ(r.code, 255) << command;
    EXPECT_NE(r.err.find(refused), std::string::npos) << command << ": " << r.err;
  }
  std::filesystem::remove_all(dir);
}

// Through the program: duplicate, head-genome, range and common pass over any mix of carriage
// returns and line feeds before the first record, then read "@" as FASTQ; the commands that pass
// over line feeds only (head, rmdup) still refuse a lone carriage return at the start.
TEST(RecordSetProgram, CarriageReturnsBeforeTheFirstRecord) {
  const auto dir = std::filesystem::temp_directory_path() / ("molbench_record_cr_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto put = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  };
  // Both files start with a carriage return. mix.fq has line feeds and further lone returns after
  // it, so skipping only CR LF pairs would not reach the "@".
  put("mix.fq", "\r\n\n\r\r@a d\nACGT\n+\nIIII\n@b d\nGG\n+\nII\n");
  put("mix.fa", "\r\r\n>a d\nACGT\n>b d\nGG\n");
  put("plain.fa", ">a e\nTTTT\n");
  const std::string fq = "@a d\nACGT\n+\nIIII\n@b d\nGG\n+\nII\n";
  const std::string refused = ": fastx: invalid FASTA/Q format (its first byte, 0x0d";
  struct Case {
    std::string args;
    int code;
    std::string out, err;
  };
  // duplicate without -n writes a record once, so its output equals the records without the
  // leading line ends. common matches a in both files by name although description, sequence and
  // format differ, and writes the record of the first file. The refused rows report 0x0d, the
  // carriage return itself.
  const Case cases[] = {
      {"duplicate mix.fq", 0, fq, ""},
      {"duplicate -n 2 mix.fa", 0, ">a d\nACGT\n>a d\nACGT\n>b d\nGG\n>b d\nGG\n", ""},
      {"head-genome mix.fq", 0, fq, ""},
      {"range -r -1:-1 mix.fq", 0, "@b d\nGG\n+\nII\n", ""},
      {"range -r 1:1 mix.fa", 0, ">a d\nACGT\n", ""},
      {"common mix.fq plain.fa", 0, "@a d\nACGT\n+\nIIII\n", ""},
      {"head mix.fq", 255, "", "mix.fq" + refused},
      {"rmdup mix.fq", 255, "", "mix.fq" + refused},
  };
  testing::expect_runs(dir, cases);
  std::filesystem::remove_all(dir);
}

}  // namespace
// What the record-set commands say on standard error, line for line: their information lines
// (gone with --quiet), and the lines they print whatever the quiet setting.
TEST(RecordSetProgram, InformationAndWarningLines) {
  const auto dir = std::filesystem::temp_directory_path() / ("molbench_record_said_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto put = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  };
  put("ref.fa", ">r1 \t d\nAAACCCGGGTTTAAA\n>r2\nGGGGGGGG\n");
  put("part.fa", ">x\nAAACCC\n>y\nCCCGGGT\n");
  // Serves both as a sequence file without records and, after -X, as a file list without names.
  put("empty.fa", "");
  put("r1.fq", "@a\nAC\n+\nII\n@b\nGT\n+\nII\n");
  // The mates come in another order than in r1.fq, and c has no partner there: two pairs and one
  // unpaired read.
  put("r2.fq", "@b\nGT\n+\nII\n@a\nAC\n+\nII\n@c\nTT\n+\nII\n");
  // The marks include their terminal colour codes, because the whole text is compared, not a part
  // of it.
  const auto info = [](const std::string& text) { return "[INFO]\x1b[0m " + text + "\n"; };
  const auto warn = [](const std::string& text) { return "\x1b[33m[WARN]\x1b[0m " + text + "\n"; };
  struct Case {
    std::string args, err;
  };
  // The order matters for pair: the first run creates folder o, and the quiet run after it warns
  // because o is no longer empty. Both sequences of part.fa lie within r1, which explains two
  // sequences from one record. With an empty file list the program warns and goes on with the file
  // named on the command line.
  const Case cases[] = {
      {"common -s -e ref.fa part.fa",
       info("read file 1/2: ref.fa") + info("  2 seqs loaded") + info("read file 2/2: part.fa") +
           info("  1 seqs left") +
           info("2 unique sequences found in 2 files, which belong to 1 records in the first file: ref.fa") +
           info("2 common/shared sequences saved to: -") +
           info("note that embedded subsequences of a sequence are not outputted") +
           info("more than one subsequences are outputted in some (1) records")},
      {"--quiet common -s -e ref.fa part.fa", ""},
      {"--quiet common -s -e empty.fa part.fa", info("no common sequences found")},
      {"common ref.fa ref.fa -o same.fa",
       info("read file 1/2: ref.fa") + info("read file 2/2: ref.fa") + info("find common seqs ...") +
           info("2 unique sequence IDs found in 2 files, which belong to 2 records in the first file: ref.fa") +
           info("2 common/shared sequences saved to: same.fa")},
      {"--quiet common -n ref.fa part.fa", info("no common sequence headers found")},
      {"pair -1 r1.fq -2 r2.fq -u -O o",
       info("2 paired-end reads saved to o/r1.fq and o/r2.fq") + info("no unpaired reads in r1.fq") +
           info("1 unpaired reads saved to o/r2.unpaired.fq")},
      {"--quiet pair -1 r1.fq -2 r2.fq -u -O o", warn("outdir not empty: o, you can use --force to overwrite")},
      {"sample -p 1 ref.fa", info("sample by proportion") + info("2 sequences outputted")},
      {"sample -n 1 ref.fa",
       info("sample by number") + info("loading all sequences into memory...") + info("1 sequences outputted")},
      {"sample -n 1 -2 ref.fa", info("sample by number") + info("first pass: counting seq number") +
                                    info("seq number: 2") + info("second pass: reading and sampling") +
                                    info("1 sequences outputted")},
      {"--quiet sample -n 1 -2 ref.fa", ""},
      {"-X empty.fa sample -p 1 ref.fa",
       warn("no files found in file list: empty.fa") + info("sample by proportion") + info("2 sequences outputted")},
      {"--quiet -X empty.fa sample -p 1 ref.fa", warn("no files found in file list: empty.fa")},
      {"rmdup ref.fa", info("0 duplicated records removed")},
      {"--quiet rmdup ref.fa", ""},
  };
  for (const auto& c : cases) {
    const auto r = testing::run_program(dir, c.args);
    EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
    // Compared as a whole, so an extra, missing or reordered line fails the case.
    EXPECT_EQ(r.err, c.err) << c.args;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace orvan::molbench
