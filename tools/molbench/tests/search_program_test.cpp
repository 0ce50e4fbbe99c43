// The search commands through the built program: option parsing, refusals and exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "program_run.hpp"

namespace fs = std::filesystem;

namespace {

using orvan::molbench::testing::expect_runs;
using orvan::molbench::testing::ProgramResult;
using orvan::molbench::testing::run_program;

TEST(SearchProgram, CommandLines) {
  const fs::path dir = fs::temp_directory_path() / ("molbench_search_prog_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "a.fa") << ">s1 one\nAACCGGTTACGT\n>s2\nGGGGCCCC\n";
  // The query below with three mismatches: 56 of its 80, past the default quality's 68.38 %.
  std::ofstream(dir / "near.fa") << ">t\nGGGGGACGTTACGTTAGGTAACCGTGGGGG\n";
  auto run = [&](const std::string& args) { return run_program(dir, args); };
  struct Case {
    std::string args;
    int code;
    std::string out, err;
  };
  const Case cases[] = {
      {"grep -s -p TTACG a.fa", 0, ">s1 one\nAACCGGTTACGT\n", ""},
      {"grep -C -v -p s1 a.fa", 0, "1\n", ""},
      // Mismatch limits and shown lengths are unsigned counts read by the parser: a sign other
      // than "+", a fraction or a value beyond 64 bits is refused before the command starts, and
      // the largest 64-bit count is taken.
      {"grep -s -m -1 -p A a.fa", 255,
       "invalid argument \"-1\" for \"-m, --max-mismatch\" flag: strconv.ParseInt: parsing \"-1\": invalid syntax\n",
       "invalid argument \"-1\" for \"-m, --max-mismatch\" flag"},
      {"grep -m 18446744073709551615 -p A a.fa", 255, "", "mismatch should be <= length of sequence: A"},
      {"grep -m 18446744073709551616 -p A a.fa", 255,
       "invalid argument \"18446744073709551616\" for \"-m, --max-mismatch\" flag: strconv.ParseInt: parsing "
       "\"18446744073709551616\": value out of range\n",
       "value out of range"},
      {"grep -m +1 -p TTAGG a.fa", 0, ">s1 one\nAACCGGTTACGT\n", ""},
      {"locate -P -m +1 -p CCCG a.fa", 0,
       "seqID\tpatternName\tpattern\tstrand\tstart\tend\tmatched\ns1\tCCCG\tCCCG\t+\t2\t5\tACCG\n"
       "s1\tCCCG\tCCCG\t+\t3\t6\tCCGG\ns2\tCCCG\tCCCG\t+\t5\t8\tCCCC\n",
       ""},
      {"locate -m -1 -p A a.fa", 255,
       "invalid argument \"-1\" for \"-m, --max-mismatch\" flag: strconv.ParseInt: parsing \"-1\": invalid syntax\n",
       "invalid argument \"-1\" for \"-m, --max-mismatch\" flag"},
      {"locate -s 1.5 -p A a.fa", 255,
       "invalid argument \"1.5\" for \"-s, --max-len-to-show\" flag: strconv.ParseInt: parsing \"1.5\": invalid "
       "syntax\n",
       "strconv.ParseInt: parsing \"1.5\": invalid syntax"},
      {"locate -m 18446744073709551615 -p A a.fa", 255, "", "mismatch should be <= length of sequence: A"},
      {"grep -s -m 3 -p AC a.fa", 255, "", "mismatch should be <= length of sequence: AC"},
      {"locate -P --bed -p GGCC a.fa", 0, "s2\t2\t6\tGGCC\t0\t+\n", ""},
      {"locate -F -d -p AC a.fa", 255, "", "flag -d (--degenerate) ignored when giving flag -F (--use-fmi)"},
      {"amplicon --bed -P -F AACC --region=-2:-1 -R ACGT a.fa", 0, "s1\t10\t12\t.\t0\t+\tGT\n", ""},
      {"fish -q abc -F ACGT a.fa", 255,
       "invalid argument \"abc\" for \"-q, --min-qual\" flag: strconv.ParseInt: parsing \"abc\": invalid syntax\n",
       "invalid argument \"abc\""},
      {"fish -F ACGTACGT -s a.fa", 0, "", "Ref\tRefStart"},
      {"fish -s -F ACGTAACGTAAGGTACCCGT near.fa", 0, "", "\nt\t5\t25\tq0\t0\t20\t+\t5.23\t56\t85.00\t85.00\t100.00\n"},
      {"common a.fa", 255, "", "at least 2 files needed"},
      {"common -s a.fa a.fa", 0, ">s1 one\nAACCGGTTACGT\n>s2\nGGGGCCCC\n", ""},
      {"pair -1 a.fa extra", 255, "", "no positional arguments are allowed: extra"},
      // The output folder's file errors in the toolkit's words, the reason in lower case.
      {"pair -1 a.fa -2 none.fa -O a.fa/sub", 255, "", "[ERRO]\x1b[0m stat a.fa/sub: not a directory\n"},
      {"pair -1 a.fa -2 none.fa -O a.fa", 255, "", "[ERRO]\x1b[0m mkdir a.fa: "},
  };
  for (const auto& c : cases) {
    const ProgramResult r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }
  fs::remove_all(dir);
}

// The switches of the search commands take no value: one attached with "=" is refused by the
// parser (it was read as a boolean, so --stranded=false turned the switch off), while the switch
// alone acts.
TEST(SearchProgram, SwitchesRefuseAnAttachedValue) {
  const fs::path dir = fs::temp_directory_path() / ("molbench_search_switch_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "a.fa") << ">s1 one\nAACCGGTTACGT\n>s2\nGGGGCCCC\n";
  struct Case {
    std::string args;
    int code;
    std::string out, err;
  };
  const Case cases[] = {
      {"grep -p s1 --count=true a.fa", 255, "", "unexpected value \"true\" for \"-C, --count\" flag: it takes no value\n"},
      {"grep -p s1 --invert-match=false a.fa", 255, "", "unexpected value \"false\" for \"-v, --invert-match\" flag"},
      {"grep -p s1 --delete-matched=true a.fa", 255, "", "unexpected value \"true\" for \"--delete-matched\" flag"},
      {"grep -p s1 -C -v a.fa", 0, "1\n", ""},
      {"locate -p GGCC --bed=false a.fa", 255, "", "unexpected value \"false\" for \"--bed\" flag"},
      {"locate -p GGCC -P=true a.fa", 255, "", "unexpected value \"true\" for \"-P, --only-positive-strand\" flag"},
      {"locate -p GGCC -P -M a.fa", 0, "seqID\tpatternName\tpattern\tstrand\tstart\tend\ns2\tGGCC\tGGCC\t+\t3\t6\n",
       ""},
      {"amplicon -F AACC --bed=true a.fa", 255, "", "unexpected value \"true\" for \"--bed\" flag"},
      {"amplicon -F AACC -u=false a.fa", 255, "", "unexpected value \"false\" for \"-u, --save-unmatched\" flag"},
      {"amplicon -F AACC -P -u a.fa", 0, ">s1 one\nAACC\n>s2\nGGGGCCCC\n", ""},
      {"fish -F ACGT --stranded=false a.fa", 255, "", "unexpected value \"false\" for \"-s, --stranded\" flag"},
      {"fish -F ACGT --pass=true a.fa", 255, "", "unexpected value \"true\" for \"-x, --pass\" flag"},
      {"fish -F ACGT -s -x a.fa", 0, ">s1 one\nAACCGGTTACGT\n>s2\nGGGGCCCC\n", "s1\t8\t12\tq0\t0\t4\t+\t60.00"},
  };
  for (const auto& c : cases) {
    const ProgramResult r = run_program(dir, c.args);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    if (c.code == 0)
      EXPECT_EQ(r.out, c.out) << c.args;
    else
      EXPECT_EQ(r.out, c.out) << c.args << ": " << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }
  fs::remove_all(dir);
}

// The texts locate shows and the refusal of a pattern file it cannot open, on the program.
TEST(SearchProgram, LocateShownTextAndMissingPatternFile) {
  const fs::path dir = fs::temp_directory_path() / ("molbench_locate_text_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "u.fa") << ">q\nA\xc3\xa9"
                                 "B\n";
  std::ofstream(dir / "l.fa") << ">q\nACGTA\n";
  const std::string head = "seqID\tpatternName\tpattern\tstrand\tstart\tend\tmatched\n";
  struct Case {
    std::string args;
    int code;
    std::string out, err;
  };
  const Case cases[] = {
      // A cut through a two-byte letter shows U+FFFD, never half a letter.
      {"locate -P -r -p \xc3\xa9 -s 1 u.fa", 0, head + "q\t\xc3\xa9\t\xef\xbf\xbd...\t+\t2\t3\t\xef\xbf\xbd...\n", ""},
      {"locate -P -r -p \xc3\xa9 -s 2 u.fa", 0, head + "q\t\xc3\xa9\t\xc3\xa9\t+\t2\t3\t\xc3\xa9\n", ""},
      {"locate -P -p ACGTA -s 3 l.fa", 0, head + "q\tACGTA\tACG...\t+\t1\t5\tACG...\n", ""},
      // An expression whose bytes are no UTF-8 is read with U+FFFD in their place: it compiles.
      {"locate -P -r -p $'A\\xe9' l.fa", 0, head, ""},
      // The system's reason alone, as for every file the command cannot open.
      {"locate -f none.fa l.fa", 255, "", "[ERRO]\x1b[0m No such file or directory\n"},
  };
  expect_runs(dir, cases);
  fs::remove_all(dir);
}

// locate reads its pattern file again for each input: a FIFO, whose bytes come once, is refused
// by name when there is more than one input (it was opened again for the second one and waited
// there for good).
TEST(SearchProgram, LocatePatternFileReadForEachInput) {
  const fs::path dir = fs::temp_directory_path() / ("molbench_locate_fifo_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "l.fa") << ">q\nACGTA\n";
  std::ofstream(dir / "m.fa") << ">r\nTTACG\n";
  std::ofstream(dir / "p.fa") << ">p1 first\nACG\n";
  ASSERT_EQ(::mkfifo((dir / "pipe.fa").c_str(), 0600), 0);
  const std::string head = "seqID\tpatternName\tpattern\tstrand\tstart\tend\tmatched\n";
  const std::string l_rows = "q\tp1 first\tACG\t+\t1\t3\tACG\n", m_rows = "r\tp1 first\tACG\t+\t3\t5\tACG\n";
  struct Case {
    std::string args;
    int code;
    std::string out, err;
  };
  const Case cases[] = {
      {"locate -P -f p.fa l.fa m.fa", 0, head + l_rows + m_rows, ""},
      {"locate -P -f pipe.fa l.fa m.fa", 255, "",
       "cannot read pipe.fa: it is a FIFO, whose bytes can be read only once, and this input is read more than "
       "once: give a regular file"},
  };
  for (const auto& c : cases) {
    const ProgramResult r = run_program(dir, c.args, "/dev/null", orvan::molbench::testing::kFifoOrDeviceRunSeconds);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }
  fs::remove_all(dir);
}

// amplicon takes no value from a separate word that begins with a hyphen: a negative region or
// mismatch count is given attached; "-" alone is a value. Primer files are read as text.
TEST(SearchProgram, AmpliconHyphenValuesAndPrimerText) {
  const fs::path dir = fs::temp_directory_path() / ("molbench_amplicon_words_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "a.fa") << ">r\nTTTAAACGAAA\n";
  // Blanks of any kind around a line, a name whose bytes are no UTF-8.
  std::ofstream(dir / "p.tsv") << "\xc2\xa0p1\tACG\xc2\xa0\r\n"
                                  "p\xff\tCGAA\n";
  struct Case {
    std::string args;
    int code;
    std::string out, err;
  };
  const Case cases[] = {
      {"amplicon -P --bed -F ACG -r -2:-1 a.fa", 255, "flag needs an argument: 'r' in -r\n",
       "flag needs an argument: 'r' in -r"},
      {"amplicon -P --bed -F ACG --region -2:-1 a.fa", 255, "flag needs an argument: --region\n",
       "flag needs an argument: --region"},
      {"amplicon -P --bed -F ACG --region=-2:-1 a.fa", 0, "r\t6\t8\t.\t0\t+\tCG\n", ""},
      {"amplicon -P --bed -F ACG -r-2:-1 a.fa", 0, "r\t6\t8\t.\t0\t+\tCG\n", ""},
      {"amplicon -P --bed -m -1 -F ACG a.fa", 255, "flag needs an argument: 'm' in -m\n",
       "flag needs an argument: 'm' in -m"},
      {"amplicon -P --bed -m=-1 -F ACG a.fa", 0, "r\t0\t3\t.\t0\t+\tTTT\n", ""},
      {"amplicon -P --bed -F -ACG a.fa", 255, "flag needs an argument: 'F' in -F\n",
       "flag needs an argument: 'F' in -F"},
      {"amplicon -P --bed -o - -F ACG a.fa", 0, "r\t5\t8\t.\t0\t+\tACG\n", ""},
      {"amplicon -P --bed -p p.tsv a.fa", 0, "r\t5\t8\tp1\t0\t+\tACG\nr\t6\t10\tp\xef\xbf\xbd\t0\t+\tCGAA\n",
       "2 primer pair loaded"},
  };
  expect_runs(dir, cases);
  fs::remove_all(dir);
}

// A region number that does not read is quoted in amplicon's message as text: a quote, a
// backslash and control characters escaped, letters kept, a byte that is no UTF-8 as "\xNN";
// grep's region message writes every byte outside printable ASCII as "\xNN".
TEST(SearchProgram, RegionNumbersQuotedInTheirCommandsWords) {
  const fs::path dir = fs::temp_directory_path() / ("molbench_region_quote_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "a.fa") << ">r\nTTTAAACGAAA\n";
  const struct {
    std::string args, err;
  } cases[] = {
      {"amplicon -F A -r '\xc3\xa9"
       "1:2' a.fa",
       "strconv.Atoi: parsing \"\xc3\xa9"
       "1\": invalid syntax\n"},
      {"amplicon -F A -r '\t1:2' a.fa", "strconv.Atoi: parsing \"\\t1\": invalid syntax\n"},
      {"amplicon -F A -r '1:2\"' a.fa", "strconv.Atoi: parsing \"2\\\"\": invalid syntax\n"},
      {"amplicon -F A -r '\\1:2' a.fa", "strconv.Atoi: parsing \"\\\\1\": invalid syntax\n"},
      {"amplicon -F A -r '\xff"
       "1:2' a.fa",
       "strconv.Atoi: parsing \"\\xff1\": invalid syntax\n"},
      {"amplicon -F A -r '\xc2\x85"
       "1:2' a.fa",
       "strconv.Atoi: parsing \"\\u00851\": invalid syntax\n"},
      {"amplicon -F A -r 1:99999999999999999999 a.fa",
       "strconv.Atoi: parsing \"99999999999999999999\": invalid syntax\n"},
      {"grep -p A -R '\xc3\xa9"
       "1:2' a.fa",
       "strconv.Atoi: parsing \"\\xc3\\xa91\": invalid syntax\n"},
      {"grep -p A -R 1:99999999999999999999 a.fa",
       "strconv.Atoi: parsing \"99999999999999999999\": value out of range\n"},
  };
  for (const auto& c : cases) {
    const ProgramResult r = run_program(dir, c.args);
    EXPECT_EQ(r.code, 255) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_TRUE(r.err.ends_with("[ERRO]\x1b[0m " + c.err)) << c.args << ": " << r.err;
  }
  fs::remove_all(dir);
}

// fish takes no value from a separate word that begins with a hyphen, and refuses a minimum
// quality that is no decimal float before any input is opened.
TEST(SearchProgram, FishValueWords) {
  const fs::path dir = fs::temp_directory_path() / ("molbench_fish_words_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "a.fa") << ">t\nGGGGACGTAC\n";
  const std::string head =
      "Ref\tRefStart\tRefEnd\tQuery\tQueryStart\tQueryEnd\tStrand\tMapQual\tRawScore\tAcc\tClipAcc\tQueryCov\n";
  const std::string hit = "t\t4\t10\tq0\t0\t6\t+\t60.00\t24\t100.00\t100.00\t100.00\n";
  struct Case {
    std::string args;
    int code;
    std::string out, err;
  };
  const std::string bad_q =
      "invalid argument \"abc\" for \"-q, --min-qual\" flag: strconv.ParseInt: parsing \"abc\": invalid syntax\n";
  const Case cases[] = {
      {"fish -s -F ACGTAC -r -6: a.fa", 255, "flag needs an argument: 'r' in -r\n",
       "flag needs an argument: 'r' in -r"},
      {"fish -s -F ACGTAC --ranges -6: a.fa", 255, "flag needs an argument: --ranges\n", "flag needs an argument"},
      {"fish -s -F ACGTAC --ranges=-6: a.fa", 0, "", head + hit},
      {"fish -s -F ACGTAC -r=-6: a.fa", 0, "", head + hit},
      {"fish -s -F ACGTAC -r=-3: a.fa", 0, "", ""},
      {"fish -s -F ACGTAC -q -1 a.fa", 255, "flag needs an argument: 'q' in -q\n", "flag needs an argument"},
      {"fish -s -F ACGTAC -q=-1 a.fa", 0, "", head + hit},
      {"fish -s -F ACGTAC -q 7.5 a.fa", 0, "", head + hit},
      {"fish -s -F ACGTAC -q 1e1 a.fa", 0, "", head + hit},
      {"fish -s -F ACGTAC --min-qual=inf a.fa", 0, "", ""},
      {"fish -s -F ACGTAC -q abc none.fa", 255, bad_q, bad_q},
      {"fish -s -F ACGTAC -q 0x10 a.fa", 255,
       "invalid argument \"0x10\" for \"-q, --min-qual\" flag: strconv.ParseInt: parsing \"0x10\": invalid syntax\n",
       "strconv.ParseInt: parsing"},
      {"fish -s -F ACGTAC -q '' a.fa", 255,
       "invalid argument \"\" for \"-q, --min-qual\" flag: strconv.ParseInt: parsing \"\": invalid syntax\n",
       "strconv.ParseInt: parsing"},
      // Range numbers are decimal floats too: no hexadecimal; one beyond the float range is the
      // infinity it rounds to (a start past the end: the whole record).
      {"fish -s -F ACGTAC -r 0x4: a.fa", 255, "", "strconv.ParseFloat: parsing \"0x4\": invalid syntax"},
      {"fish -s -F ACGTAC -r=-0x3: a.fa", 255, "", "strconv.ParseFloat: parsing \"-0x3\": invalid syntax"},
      {"fish -s -F ACGTAC -r 4e0:1E1 a.fa", 0, "", head + hit},
      {"fish -s -F ACGTAC -r 1e999: a.fa", 0, "", head + hit},
      // A BAM file that cannot be made is refused in the words of every output: open <path>: <reason>.
      {"fish -s -F ACGTAC -b none/x.bam a.fa", 255, "", "[ERRO]\x1b[0m open none/x.bam: no such file or directory\n"},
      // Pieces are trimmed of white space of any script (no-break and ideographic spaces too).
      {"fish -s -F ACGTAC -p '4,\xc2\xa0-4,-2,-1\xe3\x80\x80' a.fa", 0, "", head + hit},
      {"fish -s -F ACGTAC -r '\xc2\xa0"
       "3:\xe3\x80\x80,\xc2\xa0,' a.fa",
       0, "", head + hit},
  };
  for (const auto& c : cases) {
    const ProgramResult r = run_program(dir, c.args);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    if (c.code == 0)
      EXPECT_EQ(r.err, c.err) << c.args;
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }
  fs::remove_all(dir);
}

// locate and amplicon are listed without a description, and their own help starts with the usage.
TEST(SearchProgram, LocateAndAmpliconCarryNoDescription) {
  const fs::path dir = fs::temp_directory_path() / ("molbench_search_help_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const ProgramResult root = run_program(dir, "--help");
  EXPECT_EQ(root.code, 0);
  EXPECT_NE(root.out.find("\n  locate\n"), std::string::npos) << root.out;
  EXPECT_NE(root.out.find("\n  amplicon\n"), std::string::npos) << root.out;
  EXPECT_NE(root.out.find("\n  fish             "), std::string::npos) << root.out;
  for (const std::string word : {"locate", "amplicon"}) {
    const ProgramResult r = run_program(dir, word + " -h");
    EXPECT_EQ(r.code, 0) << word;
    EXPECT_EQ(r.out.rfind("Usage: molbench " + word + " [OPTIONS] [ARGS]...\n\nOptions:\n", 0), 0u) << r.out;
  }
  fs::remove_all(dir);
}

// What the search commands say on standard error, line for line: the information lines (gone
// with --quiet), the warnings (kept with --quiet) and the cases that say nothing.
TEST(SearchProgram, InformationAndWarningLines) {
  const fs::path dir = fs::temp_directory_path() / ("molbench_search_said_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto put = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  };
  put("a.fa", ">s1 one\nAACCGGTTACGT\n>s2\nGGGGCCCC\n");
  put("ids.txt", "s1\r\n\r\ns2\n");
  put("blank.txt", "\n\r\n");
  put("tab.fa", ">p1 first\nAC\t GT\n");
  put("spaced.fa", ">p1 first\nAC GT\n");
  const auto info = [](const std::string& text) { return "[INFO]\x1b[0m " + text + "\n"; };
  const auto warn = [](const std::string& text) { return "\x1b[33m[WARN]\x1b[0m " + text + "\n"; };
  const std::string to_seq = " given, flag -s (--by-seq) is automatically on";
  const std::string slow = "large value flag -m/--max-mismatch will slow down the search";
  struct Case {
    std::string args, err;
  };
  const Case cases[] = {
      {"grep -f ids.txt a.fa", info("2 patterns loaded from file")},
      {"--quiet grep -f ids.txt a.fa", ""},
      {"--quiet grep -f blank.txt a.fa", warn("0 patterns loaded from file")},
      {"grep -p '>s1' -p @s2 -p 's1 one' a.fa",
       warn("symbol \">\" detected, it should not be a part of the sequence ID/name: >s1") +
           warn("symbol \"@\" detected, it should not be a part of the sequence ID/name. @s2") +
           warn("space found in pattern, you may need use -n/--by-name: s1 one")},
      {"--quiet grep -p '>s1' -p 's1 one' a.fa", ""},
      {"grep -n -p 's1 one' a.fa", ""},
      {"--id-regexp '^(\\S+)' grep -p 's1 one' a.fa", ""},
      {"grep -d -p ACGN a.fa", info("when flag -d (--degenerate)" + to_seq)},
      {"grep -d -s -p ACGN a.fa", ""},
      {"grep -m 5 -p AACCGG a.fa", info("when value of flag -m (--max-mismatch) > 0, flag -s (--by-seq) is "
                                        "automatically on") +
                                       warn(slow)},
      {"--quiet grep -s -m 5 -p AACCGG a.fa", warn(slow)},
      {"grep -s -m 4 -p AACCGG a.fa", ""},
      {"grep -R 1:4 -p AACC a.fa", info("when flag -R (--region)" + to_seq)},
      {"grep -s -R 1:4 -p AACC a.fa", ""},
      {"locate -r -p 'A C' a.fa", warn("space found in sequence: 'A C'")},
      {"--quiet locate -r -p 'A C' a.fa", ""},
      {"locate -r -f tab.fa a.fa", warn("space found in sequence: p1 first")},
      {"locate -r -f spaced.fa a.fa", ""},
      {"locate -m 1 -G -p ACGT a.fa", info("flag -G (--non-greedy) ignored when giving flag -m (--max-mismatch)")},
      {"--quiet locate -m 1 -G -p ACGT a.fa", ""},
      {"amplicon -F AACC a.fa", info("1 primer pair loaded")},
      {"--quiet amplicon -F AACC a.fa", ""},
  };
  for (const auto& c : cases) {
    const ProgramResult r = run_program(dir, c.args);
    EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
  fs::remove_all(dir);
}

}  // namespace
