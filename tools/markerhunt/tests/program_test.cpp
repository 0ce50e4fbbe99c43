// The markerhunt program: option checks and their exit statuses, the contig road on a spiked
// demo reference, the protein road's two layouts and the update against a local HTTP server.
// The entry runs in process (standard output and error captured); one test starts the built
// program to see its real exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "driver.hpp"
#include "orvan/base/digest.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/base/scoped_env.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/text_forms.hpp"
#include "orvan/base/thread_pool.hpp"
#include "test_support.hpp"

extern char** environ;

namespace orvan::markerhunt {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::run_command;
using testing::ScratchDir;
using testing::shell_quote;

std::string program() { return ORVAN_BINARY_DIR "/bin/markerhunt"; }

// Splits a command line at blanks, single-quoted words kept whole (as shell_quote makes them).
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\'')
        quoted = false;
      else
        word.push_back(c);
    } else if (c == '\'') {
      quoted = any = true;
    } else if (c == '\\' && i + 1 < line.size()) {
      word.push_back(line[++i]);
      any = true;
    } else if (c == ' ') {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word.push_back(c);
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// Runs the program's entry in process on the arguments, with `variable` set for the call
// (NAME=VALUE; an empty VALUE sets the variable to the empty text).
Outcome markerhunt(const std::string& arguments, const std::string& variable = "") {
  std::vector<std::string> words = words_of(arguments);
  words.insert(words.begin(), "markerhunt");
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  std::string name, saved;
  bool had = false;
  if (!variable.empty()) {
    name = variable.substr(0, variable.find('='));
    if (const char* old = std::getenv(name.c_str())) {
      had = true;
      saved = old;
    }
    const std::string value = words_of(variable.substr(name.size() + 1)).empty()
                                  ? std::string()
                                  : words_of(variable.substr(name.size() + 1)).front();
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Outcome o;
  o.status = main_entry(static_cast<int>(argv.size()), argv.data());
  o.out = ::testing::internal::GetCapturedStdout();
  o.err = ::testing::internal::GetCapturedStderr();
  if (!name.empty()) {
    if (had)
      ::setenv(name.c_str(), saved.c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  return o;
}

std::string reverse_complement(const std::string& s) {
  static constexpr auto kTable =
      base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'N'});
  return base::nucleotide::reverse_complement(s, kTable);
}

std::vector<std::vector<std::string>> rows_of(const std::string& table) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
      std::size_t tab = line.find('\t', start);
      cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(cells);
  }
  return rows;
}

TEST(MarkerhuntProgram, ThreadCountFromOptionThenPoolVariableThenDefault) {
  const auto cores = static_cast<std::uint64_t>(base::allowed_cores());
  struct Case {
    std::vector<std::string> words;  // the --threads words, none when not given
    const char* variable;            // nullptr: not set
    std::uint64_t expected;
  };
  const std::vector<Case> cases = {
      {{"--threads", "1"}, "4", 1},           // the option wins over the engine's count
      {{"--threads", "0"}, "4", 1},           // 0 given still runs one thread
      {{"--threads", "4294967296"}, "4", 1},  // read as 32 bits, as the searches take it
      {{"--threads", "2"}, nullptr, std::min<std::uint64_t>(2, cores)},
      {{}, "1", 1},                                  // no option: the engine's count
      {{}, "2", std::min<std::uint64_t>(2, cores)},  //
      {{}, nullptr, 1},                              // neither: one thread
      {{}, "x", 1},                                  // a count that is no count is ignored
      {{}, "100000", cores},                         // never above the usable cores
      {{"--threads", "100000"}, nullptr, cores},
  };
  const char* name = base::kPoolThreadsVariable;
  std::optional<std::string> saved;
  if (const char* old = std::getenv(name)) saved = old;
  for (const Case& c : cases) {
    if (c.variable) {
      ::setenv(name, c.variable, 1);
    } else {
      ::unsetenv(name);
    }
    std::vector<const char*> argv = {"markerhunt"};
    for (const auto& w : c.words) argv.push_back(w.c_str());
    auto parsed = Cli::parse(static_cast<int>(argv.size()), argv.data());
    ASSERT_TRUE(std::holds_alternative<Cli>(parsed));
    EXPECT_EQ(std::get<Cli>(parsed).threads, c.expected)
        << (c.words.empty() ? "(no option)" : c.words.back()) << " " << (c.variable ? c.variable : "(unset)");
  }
  if (saved) {
    ::setenv(name, saved->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

// The record keeps what was given: the organism as written (no trimming, no change of case, -O and
// --organism alike, -o being the output), the translation table as a number, and the defaults.
TEST(MarkerhuntProgram, RecordKeepsTheValuesAsGiven) {
  auto parse = [](std::vector<const char*> argv) {
    argv.insert(argv.begin(), "markerhunt");
    auto parsed = Cli::parse(static_cast<int>(argv.size()), argv.data());
    EXPECT_TRUE(std::holds_alternative<Cli>(parsed));
    return std::get<Cli>(parsed);
  };
  const Cli none = parse({});
  EXPECT_FALSE(none.organism || none.protein || none.nucleotide || none.gff || none.database || none.output);
  EXPECT_EQ(none.ident_min, -1);
  EXPECT_EQ(none.coverage_min, 0.5);
  EXPECT_EQ(none.translation_table, 11);
  EXPECT_FALSE(none.pgap || none.plus || none.update);
  const Cli shortform = parse({"-O", " klebsiella pneumoniae", "-o", "out.tsv", "-t", "99", "-i", "0"});
  EXPECT_EQ(shortform.organism, std::optional<std::string>(" klebsiella pneumoniae"));
  EXPECT_EQ(shortform.output, std::optional<fs::path>("out.tsv"));
  EXPECT_EQ(shortform.translation_table, 99);
  EXPECT_EQ(shortform.ident_min, 0);
  EXPECT_EQ(parse({"--organism", "Nosuch"}).organism, std::optional<std::string>("Nosuch"));
  EXPECT_EQ(parse({"--translation_table", "-7"}).translation_table, -7);
  // A leading zero is decimal (the parser alone reads it as octal), a plus sign is taken.
  EXPECT_EQ(parse({"-t", "010"}).translation_table, 10);
  EXPECT_EQ(parse({"-t", "+4"}).translation_table, 4);
  EXPECT_EQ(parse({"--threads", "01"}).threads, 1u);
  // The decimal forms of a fraction, infinity and not-a-number are taken.
  EXPECT_EQ(parse({"-i", ".5"}).ident_min, 0.5);
  EXPECT_EQ(parse({"-c", "5."}).coverage_min, 5.0);
  EXPECT_EQ(parse({"-i", "+1e-1"}).ident_min, 0.1);
  EXPECT_TRUE(std::isinf(parse({"-i", "-Infinity"}).ident_min));
  EXPECT_TRUE(std::isnan(parse({"-c", "NaN"}).coverage_min));
}

// A compressed input is refused with the file and its compression named, before the database or
// a search reads anything (the searches read plain text only).
TEST(MarkerhuntProgram, CompressedInputsAreNamed) {
  ScratchDir dir;
  const std::string fasta = ">c1 contig\nACGTACGTACGTACGT\n";
  std::string gzip;
  orvan::base::gzip_member(fasta, 6, gzip);
  struct Case {
    std::string option, file, bytes, compression;
  };
  const std::vector<Case> cases = {
      {"--nucleotide", "c.fa.gz", gzip, "gzip"},
      {"--protein", "p.fa.bz2", "BZh91AY&SY" + fasta, "bzip2"},
      {"--nucleotide", "c.fa.xz",
       std::string("\xfd"
                   "7zXZ\0",
                   6) +
           fasta,
       "xz"},
      {"--protein", "p.fa.zst", std::string("\x28\xb5\x2f\xfd", 4) + fasta, "zstd"},
      {"--gff", "g.gff.gz", gzip, "gzip"},
  };
  const std::string plain = dir.write("plain.fa", fasta).string();
  for (const Case& c : cases) {
    const std::string file = dir.write(c.file, c.bytes).string();
    std::string args = c.option + " " + shell_quote(file) + " --database " + shell_quote(dir.path().string());
    if (c.option == "--gff") args += " --protein " + shell_quote(plain);
    const Outcome o = markerhunt(args);
    EXPECT_EQ(o.status, 1) << c.file;
    EXPECT_EQ(o.err, "Error: " + file + ": " + c.compression +
                         "-compressed; markerhunt reads plain files only (decompress it first)\n")
        << c.file;
    EXPECT_EQ(o.err.find("UTF-8"), std::string::npos) << o.err;
  }
}

TEST(MarkerhuntProgram, OptionChecksAndStatuses) {
  ScratchDir empty;
  struct Case {
    std::string arguments;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"", 1, "Error: At least one of --protein / --nucleotide must be provided (or --update)\n"},
      {"--nucleotide x.fa --pgap", 1, "Error: --pgap requires both --nucleotide and --gff\n"},
      {"--update --nucleotide x.fa", 1, "Error: --update requires --database <DIR> to specify the destination\n"},
      {"--nucleotide x.fa", 1, "Error: --database <DIR> is required for analysis\n"},
      {"--nucleotide x.fa --database " + shell_quote(empty.path().string()), 1,
       "Error: Missing required file: " + empty.path().string() + " (none of [\"AMR.LIB\"] found)\n"},
      {"--threads many", 2, ""},
      {"--translation_table 4.5", 2, ""},
      {"-t 2147483648", 2, ""},  // outside the 32-bit range
      {"-t eleven", 2, ""},
      // Numbers in decimal notation: no wrapped sign, no overflow stopped at the largest value,
      // no hexadecimal or blanks around the value.
      {"--threads -1", 2, ""},
      {"--threads 18446744073709551616", 2, ""},
      {"--threads 0x4", 2, ""},
      {"--threads ' 4'", 2, ""},
      {"-t 0x1F", 2, ""},
      {"-t ' 4'", 2, ""},
      {"-i 0x1p-1", 2, ""},
      {"-c ' 0.5'", 2, ""},
      {"-i 0.5abc", 2, ""},
      {"--no-such-option", 2, ""},
  };
  for (const Case& c : cases) {
    Outcome o = markerhunt(c.arguments);
    EXPECT_EQ(o.status, c.status) << c.arguments;
    if (!c.err.empty()) {
      EXPECT_EQ(o.err, c.err) << c.arguments;
    }
    EXPECT_EQ(o.out, "") << c.arguments;
  }
  // Any 32-bit translation table is taken and read by nothing after; the organism is free text (no list
  // of names), short or long option alike: both go on to the later checks.
  const std::string missing_input = "Error: At least one of --protein / --nucleotide must be provided (or --update)\n";
  for (const std::string words : {"-t 4", "-t 11", "-t 99", "-t 0", "-t -11", "-t 7", "-t -2147483648", "-t 2147483647",
                                  "-O Nosuch", "--organism Nosuch", "--organism escherichia", "-O Klebsiella",
                                  "-O 'Klebsiella pneumoniae'", "-O ''", "-O ' Salmonella '"}) {
    const Outcome ok = markerhunt(words);
    EXPECT_EQ(ok.status, 1) << words << ": " << ok.err;
    EXPECT_EQ(ok.err, missing_input) << words;
  }
  for (const std::string words : {"-O", "-t"}) {
    EXPECT_EQ(markerhunt(words).status, 2) << words;  // an option without its value
  }
  Outcome version = markerhunt("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("0.1.0"), std::string::npos);
  Outcome help = markerhunt("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--ident_min"), std::string::npos);
  // The update's own text, then where it takes the release folder from.
  EXPECT_NE(help.out.find("Download a fresh MarkerHuntPlus DB from NCBI FTP into --database dir, then exit. "
                          "Requires `curl` in PATH (the release folder's address, ending in \"/\", is read from "
                          "MARKERHUNT_RELEASE_BASE)"),
            std::string::npos)
      << help.out;
  EXPECT_EQ(help.out.find("--lsearchx_tsv"), std::string::npos);
}

TEST(MarkerhuntProgram, ExitStatusesOfTheBuiltProgram) {
  struct Case {
    std::string arguments;
    int status;
  };
  for (const Case& c : std::vector<Case>{{"", 1}, {"--threads many", 2}}) {
    Outcome o = run_command(shell_quote(program()) + " " + c.arguments);
    EXPECT_EQ(o.status, c.status) << c.arguments << "\n" << o.err;
  }
}

// The built program's help says what it does in its own words: the short help its about line, the
// long help that line, its closing sentence and the update's line (the setting that names the
// release folder after the line's own words).
TEST(MarkerhuntProgram, HelpSaysWhatTheProgramDoes) {
  const std::string about = "Finds antimicrobial resistance genes in protein and contig FASTA files\n";
  const std::string closing =
      "Runs the sequence search and profile search libraries in process against the MarkerHuntPlus database.";
  const std::string update =
      "  --update                    Download a fresh MarkerHuntPlus DB from NCBI FTP into --database dir, then exit. "
      "Requires `curl` in PATH (the release folder's address, ending in \"/\", is read from MARKERHUNT_RELEASE_BASE)\n";
  struct Case {
    std::string arguments;
    std::vector<std::string> texts;
  };
  for (const Case& c : std::vector<Case>{{"-h", {about}}, {"--help", {about, closing, update}}}) {
    Outcome o = run_command(shell_quote(program()) + " " + c.arguments);
    EXPECT_EQ(o.status, 0) << c.arguments << "\n" << o.err;
    EXPECT_EQ(o.out.rfind(about, 0), 0u) << c.arguments << "\n" << o.out;
    for (const std::string& t : c.texts) EXPECT_NE(o.out.find(t), std::string::npos) << c.arguments << ": " << t;
  }
}

TEST(MarkerhuntProgram, ContigRoadFindsTheSpikedGenes) {
  const fs::path db = testing::indexed_database();
  ASSERT_TRUE(fs::exists(db / "AMRProt.pin")) << "the small database was not indexed";
  ScratchDir dir;
  const fs::path contigs = testing::write_spiked_contigs(dir);
  const std::string common =
      "--nucleotide " + shell_quote(contigs.string()) + " --database " + shell_quote(db.string());
  const fs::path dump = dir.path() / "hits.tsv", out = dir.path() / "report.tsv";
  Outcome one = markerhunt(common + " --threads 1 --dump_lsearchx " + shell_quote(dump.string()));
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.err, "");  // silent unless the log level is raised
  auto rows = rows_of(one.out);
  ASSERT_EQ(rows.size(), 4u) << one.out;
  EXPECT_EQ(rows[0].size(), 22u);
  EXPECT_EQ(rows[0][0], "Protein id");
  // Ordered by contig, then start.
  EXPECT_EQ(rows[1][1], "end_partial");
  EXPECT_EQ(rows[1][5], "sul1");
  EXPECT_EQ(rows[1][12], "PARTIAL_CONTIG_ENDX");
  EXPECT_EQ(rows[2][1], "plasmidB_spiked");
  EXPECT_EQ(rows[2][2], "2001");
  EXPECT_EQ(rows[2][4], "+");
  EXPECT_EQ(rows[2][5], "blaTEM-1B");
  EXPECT_EQ(rows[2][12], "ALLELEX");
  EXPECT_EQ(rows[2][16], "100.00");
  EXPECT_EQ(rows[3][4], "-");
  EXPECT_EQ(rows[3][5], "tet(A)");
  EXPECT_EQ(rows[3][12], "EXACTX");
  // The same report for four threads and without the prefilter.
  Outcome four = markerhunt(common + " --threads 4");
  EXPECT_EQ(four.out, one.out);
  Outcome unfiltered = markerhunt(common + " --threads 2", "MARKERHUNT_SANS_PREFILTRE=");
  EXPECT_EQ(unfiltered.out, one.out);
  // Replaying the translated hits gives the same report; the file output is the same text.
  Outcome replay =
      markerhunt(common + " --lsearchx_tsv " + shell_quote(dump.string()) + " -o " + shell_quote(out.string()));
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(testing::read_file(out), one.out);
  // An output that is the input is refused before anything is written.
  Outcome clash = markerhunt(common + " -o " + shell_quote(contigs.string()));
  EXPECT_EQ(clash.status, 1);
  EXPECT_NE(testing::read_file(contigs).find(">plasmidB_spiked"), std::string::npos);
}

// A blank, a tab or a CR inside a contig's sequence line is no base, for the searches as for the
// prefilter: the calls of a real plasmid slice (20 kb of Klebsiella pneumoniae HS11286's pKPHS3,
// with the small database's floR and blaTEM-1B among its genes) and their coordinates are the
// clean slice's. With a blank before blaTEM-1B and a tab inside floR, the two readings disagreed:
// both genes were lost and those after them moved by two. The valid twins (CR LF line
// ends, no final line end) read alike.
// The oracle on the worked example (BLOSUM62 11/1, m = n = 300, D = 1,000,000): score 150 gives
// E about 3.24e-12 and is kept, score 100 about 7.66e-6 and is dropped; a line without its score or
// with a field that is no integer is kept. The lengths: short queries take the frame length of the
// query (minus strand from the query's end) and the subject length, long queries the reverse.
TEST(MarkerhuntProgram, EvalueOracleKeepsAndDrops) {
  auto line = [](int qstart, int qend, int qlen, int slen, const std::string& score) {
    return "q\tsubject title\t" + std::to_string(qstart) + "\t" + std::to_string(qend) + "\t" + std::to_string(qlen) +
           "\t1\t" + std::to_string(slen) + "\t" + std::to_string(slen) + "\tMK\tMK" +
           (score.empty() ? "" : "\t" + score);
  };
  const std::string strong = line(1, 900, 900, 300, "150"), weak = line(1, 900, 900, 300, "100");
  const std::string no_score = line(1, 900, 900, 300, ""), not_integer = line(1, 900, 900, 300, "1.5e2");
  EXPECT_EQ(evalue_oracle({strong, weak, no_score, not_integer}, true, 1e6),
            (std::vector<std::string>{strong, no_score, not_integer}));
  // Long queries: m is the subject length and n the query length / 3, so the same figures come from
  // a query of 900 and a subject of 300 either way round.
  EXPECT_EQ(evalue_oracle({line(1, 900, 900, 300, "150")}, false, 1e6).size(), 1u);
  // With D = 0 the scale factor is 1 (the weak line stays dropped).
  EXPECT_EQ(evalue_oracle({weak}, true, 0).size(), 0u);
  // A database a million times larger drops what the small one keeps.
  const std::string edge = line(1, 900, 900, 300, "118");
  EXPECT_EQ(evalue_oracle({edge}, true, 300).size(), 1u);
  EXPECT_EQ(evalue_oracle({edge}, true, 3e8).size(), 0u);
}

// The contig road's warning for --plus with the organism Escherichia (its key: trimmed, case
// kept), given with a blank translated hit table (no translated search) that gives the header
// alone. MARKERHUNT_SANS_PREFILTRE, even empty, leaves out the prefilter.
TEST(MarkerhuntProgram, ContigRoadEscherichiaWarningAndPrefilterSwitch) {
  const fs::path db = testing::indexed_database();
  ScratchDir dir;
  const fs::path contigs = testing::write_spiked_contigs(dir);
  const fs::path blank = dir.write("blank.tsv", "\n\r\n\n");
  const std::string common = shell_quote(program()) + " --nucleotide " + shell_quote(contigs.string()) +
                             " --database " + shell_quote(db.string());
  const std::string tables = " --lsearchx_tsv " + shell_quote(blank.string());
  const std::string warning =
      "WARN markerhunt: --plus -O Escherichia : Calloxen n'est pas porté, gènes stx non rapportés\n";
  struct Case {
    std::string options;
    bool warned;
  };
  for (const Case& c : std::vector<Case>{{"-O Escherichia --plus", true},
                                         {"-O ' Escherichia ' --plus", true},
                                         {"-O Escherichia", false},
                                         {"-O escherichia --plus", false},
                                         {"-O 'Escherichia coli' --plus", false},
                                         {"--plus", false}}) {
    const Outcome o = run_command("MARKERHUNT_LOG=warn " + common + tables + " " + c.options);
    ASSERT_EQ(o.status, 0) << c.options << "\n" << o.err;
    EXPECT_EQ(o.err, c.warned ? warning : "") << c.options;
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << o.out;
    EXPECT_EQ(o.out.rfind("Protein id\tContig id\tStart\t", 0), 0u) << o.out;
  }
  for (const std::string variable :
       {"env -u MARKERHUNT_SANS_PREFILTRE ", "MARKERHUNT_SANS_PREFILTRE= ", "MARKERHUNT_SANS_PREFILTRE=0 "}) {
    const Outcome o = run_command(variable + "MARKERHUNT_LOG=info " + common);
    ASSERT_EQ(o.status, 0) << variable << "\n" << o.err;
    const bool filtered = variable.rfind("env -u", 0) == 0;
    EXPECT_EQ(o.err.find("INFO markerhunt_core::prefilter: ") != std::string::npos, filtered) << variable << "\n" << o.err;
    EXPECT_NE(o.err.find("INFO markerhunt: Running lsearchx on "), std::string::npos) << o.err;
  }
}

// A minus-strand hit's frame offset counts from the query's end: with a query of 1000, start 299
// and end 10 the offset is 701 and the frame length (1000 - 2) / 3 = 332, the plus-strand hit
// starting at 3 has that length too, and one starting at 1 has 333. E grows with D, so each line
// has a largest D at which it is kept; the lines of one frame length share it.
TEST(MarkerhuntProgram, EvalueOracleCountsAMinusStrandFrameFromTheQueryEnd) {
  auto line = [](int qstart, int qend) {
    return "q\tsubject\t" + std::to_string(qstart) + "\t" + std::to_string(qend) + "\t1000\t1\t300\t300\tMK\tMK\t120";
  };
  auto largest_kept_d = [](const std::string& l) {
    double low = 1, high = 1e30;  // kept at low, dropped at high
    for (int i = 0; i < 400; ++i) {
      const double mid = std::sqrt(low * high);
      (evalue_oracle({l}, true, mid).empty() ? high : low) = mid;
    }
    return low;
  };
  const double minus = largest_kept_d(line(299, 10));
  const double frame_332 = largest_kept_d(line(3, 900));
  const double frame_333 = largest_kept_d(line(1, 900));
  EXPECT_NEAR(minus / frame_332, 1, 1e-9);
  EXPECT_GT(std::abs(frame_333 / frame_332 - 1), 1e-4);
  // The Part's pair: start 10 on the plus strand and start 300 on the minus strand, both 333.
  EXPECT_NEAR(largest_kept_d(line(300, 10)) / largest_kept_d(line(10, 300)), 1, 1e-9);
}

// One contig over 100,000 bases makes the whole run's queries long: D is then the contigs' bases
// / 3; at 100,000 they are short and D is the reference proteins' total length (0 for none).
TEST(MarkerhuntProgram, OracleLengthsChooseShortOrLongQueries) {
  ScratchDir dir;
  const fs::path references = dir.write("AMRProt.fa", ">r1\nMKV\nLL\n>r2\nMKKK\n");
  const fs::path none = dir.write("empty.fa", "");
  struct Case {
    std::vector<std::size_t> contigs;
    fs::path references;
    bool short_queries;
    double d;
  };
  const std::vector<Case> cases = {
      {{100000, 5}, references, true, 9},
      {{100001, 5}, references, false, 33335},
      {{5, 100002}, references, false, 33335},
      {{100000}, none, true, 0},
  };
  for (const Case& c : cases) {
    std::string text;
    for (std::size_t i = 0; i < c.contigs.size(); ++i)
      text += ">c" + std::to_string(i) + "\n" + std::string(c.contigs[i], 'A') + "\n";
    const OracleLengths got = oracle_lengths(dir.write("contigs.fa", text), c.references);
    EXPECT_EQ(got.short_queries, c.short_queries) << c.contigs.front();
    EXPECT_EQ(got.database_length, c.d) << c.contigs.front();
  }
}

// The protein road's merge takes percentages: a negative identity is the curated 90, any other
// fraction (0 included) and the coverage are multiplied by 100.
TEST(MarkerhuntProgram, MergeMinimumsInPercent) {
  for (const auto& [given, percent] : std::vector<std::pair<double, double>>{{-1, 90}, {-0.5, 90}, {0, 0}, {0.95, 95}})
    EXPECT_DOUBLE_EQ(identity_percent(given), percent) << given;
  EXPECT_DOUBLE_EQ(coverage_percent(0.5), 50);
  EXPECT_DOUBLE_EQ(coverage_percent(0), 0);
}

// The search base of a stem is the stem with ".fa" when the volume files were built under that
// name, the stem alone otherwise (even when nothing exists).
TEST(MarkerhuntProgram, SearchVolumeBaseFollowsTheBuiltNames) {
  ScratchDir dir;
  EXPECT_EQ(search_volume_base(dir.path(), "AMRProt"), dir.path() / "AMRProt");
  dir.write("AMR_CDS.fa.nin", "");
  EXPECT_EQ(search_volume_base(dir.path(), "AMR_CDS"), dir.path() / "AMR_CDS.fa");
  dir.write("AMRProt.nin", "");
  EXPECT_EQ(search_volume_base(dir.path(), "AMRProt"), dir.path() / "AMRProt");
  dir.write("AMRProt.fa.phr", "");
  EXPECT_EQ(search_volume_base(dir.path(), "AMRProt"), dir.path() / "AMRProt.fa");
}

TEST(MarkerhuntProgram, BlanksInsideSequenceLinesMoveNoCall) {
  const fs::path db = testing::indexed_database();
  ScratchDir dir;
  const std::string clean =
      testing::read_file(fs::path(ORVAN_TEST_DIR) / "tests" / "data" / "HS11286_pKPHS3_CP003225.1_35001-55000.fa");
  const fs::path contigs = dir.path() / "slice.fa";
  const std::string common =
      "--nucleotide " + shell_quote(contigs.string()) + " --database " + shell_quote(db.string());
  const auto run = [&](const std::string& text) {
    std::ofstream(contigs, std::ios::binary) << text;
    Outcome o = markerhunt(common + " --threads 2");
    EXPECT_EQ(o.status, 0) << o.err;
    return o.out;
  };
  const std::string expected = run(clean);
  std::vector<std::string> calls;
  for (const auto& r : rows_of(expected))
    if (r.size() > 5 && r[0] != "Protein id") calls.push_back(r[2] + " " + r[3] + " " + r[4] + " " + r[5]);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "2352 3563 - floR"), calls.end()) << expected;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "14820 15677 + blaTEM-1B"), calls.end()) << expected;
  using orvan::base::text_forms::crlf, orvan::base::text_forms::inserted, orvan::base::text_forms::unterminated;
  const std::string blank_and_tab = inserted(inserted(clean, 10, 20, " "), 40, 33, "\t");
  const std::pair<const char*, std::string> cases[] = {
      {"a blank and a tab", blank_and_tab},
      {"a CR inside a line", inserted(clean, 100, 5, "\r")},
      {"blanks, tabs and CRs in runs", inserted(inserted(clean, 3, 0, " \t"), 180, 79, "\r\r \t")},
      {"CR LF", crlf(clean)},
      {"no final line end", unterminated(clean)},
      {"a blank and a tab, CR LF, no final line end", unterminated(crlf(blank_and_tab))},
  };
  for (const auto& [what, text] : cases) EXPECT_EQ(run(text), expected) << what;
}

// The record lengths that choose the e-value's database length count bases as the searches read
// them: a blank, a tab or a CR inside a line is none, in every line-end form of the file.
TEST(MarkerhuntProgram, RecordLengthsCountNoBlankInsideALine) {
  ScratchDir dir;
  for (const std::string text : {">a x\nAC GT\n\tGG\r\n>b\n>c\nT\tT\n", ">a x\r\nAC GT\r\n\tGG\r\n>b\r\n>c\r\nT\tT",
                                 ">a x\rAC GT\r\tGG\r>b\r>c\rT\tT\r", ">a x\nAC\rGT\nGG \n>b\n>c\nTT"}) {
    EXPECT_EQ(fasta_sequence_lengths(dir.write("c.fa", text)), (std::vector<std::uint64_t>{6, 0, 2})) << text;
  }
}

// The contig search's scratch folder goes in TMPDIR and leaves nothing there; a TMPDIR that cannot
// be used is refused naming it, before any search.
TEST(MarkerhuntProgram, TemporaryFolderIsTheCallersAndNamedWhenUnusable) {
  const fs::path db = testing::indexed_database();
  ASSERT_TRUE(fs::exists(db / "AMRProt.pin")) << "the small database was not indexed";
  ScratchDir dir;
  const fs::path contigs = testing::write_spiked_contigs(dir);
  const std::string common =
      "--nucleotide " + shell_quote(contigs.string()) + " --database " + shell_quote(db.string());
  const fs::path scratch = dir.path() / "scratch", missing = dir.path() / "missing";
  fs::create_directory(scratch);
  Outcome used = markerhunt(common, "TMPDIR=" + scratch.string());
  ASSERT_EQ(used.status, 0) << used.err;
  EXPECT_NE(used.out.find("blaTEM-1B"), std::string::npos) << used.out;
  EXPECT_TRUE(fs::is_empty(scratch));
  Outcome refused = markerhunt(common, "TMPDIR=" + missing.string());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "Error: temporary folder " + missing.string() + " (TMPDIR) cannot be used: No such file or directory\n");
  EXPECT_EQ(refused.out, "");
}

// Hits are joined per sequence identifier: contigs (or proteins) that share one are refused with
// the file and both records named, rather than reported with the genes of one of them lost.
TEST(MarkerhuntProgram, RepeatedSequenceIdentifiersAreRefused) {
  const fs::path db = testing::indexed_database();
  ScratchDir dir;
  const std::string contigs = testing::read_file(testing::write_spiked_contigs(dir));
  const std::size_t second = contigs.find("\n>") + 1;
  const std::string first_id = contigs.substr(1, contigs.find_first_of(" \n") - 1);
  // The second contig renamed to the first one's identifier, a description after it.
  const std::string renamed =
      contigs.substr(0, second) + ">" + first_id + " copy" + contigs.substr(contigs.find('\n', second));
  const fs::path twice = dir.write("twice.fa", renamed);
  const fs::path proteins = dir.write("p.fa", ">p1\nMKLV\n>p2\nMKLV\n>p1 again\nMKLA\n");
  const fs::path reads = dir.write("r.fq", "@r1\nACGT\n+\nIIII\n");
  const std::string database = " --database " + shell_quote(db.string());
  struct Case {
    std::string arguments, error;
  };
  const std::vector<Case> cases = {
      {"--nucleotide " + shell_quote(twice.string()),
       "Error: " + twice.string() + ": record 2: sequence identifier '" + first_id + "' repeats record 1\n"},
      {"--protein " + shell_quote(proteins.string()),
       "Error: " + proteins.string() + ": record 3: sequence identifier 'p1' repeats record 1\n"},
      {"--nucleotide " + shell_quote(reads.string()),
       "Error: " + reads.string() + ": not a FASTA file (record 1 is FASTQ)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome o = markerhunt(c.arguments + database);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.error);
    EXPECT_EQ(o.out, "");
  }
}

TEST(MarkerhuntProgram, ContigRoadReportsTheOrganismsNucleotideMutations) {
  const fs::path db = testing::indexed_database();
  ScratchDir dir;
  // The organism's reference gene with its defined substitution at position 100 (G to T).
  std::string gene = testing::read_file(db / "AMR_DNA-Escherichia.fa");
  gene = gene.substr(gene.find('\n') + 1);
  std::erase(gene, '\n');
  ASSERT_EQ(gene[99], 'G');
  gene[99] = 'T';
  std::string filler;
  for (int i = 0; i < 600; ++i) filler += "ACGGTCATTG"[(i * 7 + i / 13) % 10];
  // The same contig read from its other strand: the gene lies at the same place on it, reversed.
  const std::string contig = filler + gene + filler;
  const fs::path contigs =
      dir.write("c.fa", ">mutated\n" + contig + "\n>reversed\n" + reverse_complement(contig) + "\n");
  const fs::path all = dir.path() / "all.tsv";
  Outcome o = markerhunt("--nucleotide " + shell_quote(contigs.string()) + " --database " + shell_quote(db.string()) +
                         " --organism Escherichia --mutation_all " + shell_quote(all.string()));
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string gene_stop = std::to_string(600 + gene.size());
  // Contig id, start, stop and strand of each report's point-mutation rows.
  auto placed = [](const std::string& table) {
    std::vector<std::string> out;
    for (const auto& r : rows_of(table)) {
      if (r.size() < 19 || r[5] != "blaTEM_G100T") continue;
      EXPECT_EQ(r[12], "POINTN");
      EXPECT_EQ(r[9], "POINT");
      EXPECT_EQ(r[6], "blaTEM test substitution");
      EXPECT_EQ(r[18], "AY458016:1-861");
      out.push_back(r[1] + " " + r[2] + "-" + r[3] + " " + r[4]);
    }
    return out;
  };
  const std::vector<std::string> want = {"mutated 601-" + gene_stop + " +", "reversed 601-" + gene_stop + " -"};
  EXPECT_EQ(placed(o.out), want) << o.out;
  EXPECT_EQ(placed(testing::read_file(all)), want);
}

// The organism's nucleotide table as the contig road reads it: comment, blank and white-space
// lines skipped, "+12" a position; a reference id alone, a signed or ragged position end the run
// naming the file and the line. A hit that keeps a defined letter, and one change the table does
// not define, give no report row but two all-mutations rows.
TEST(MarkerhuntProgram, ContigRoadNucleotideTableLinesAndAllMutationsRows) {
  ScratchDir dir;
  const fs::path db = dir.path() / "db";
  fs::copy(testing::indexed_database(), db);
  std::string gene = testing::read_file(db / "AMR_DNA-Escherichia.fa");
  gene = gene.substr(gene.find('\n') + 1);
  std::erase(gene, '\n');
  ASSERT_EQ(gene[99], 'G');
  const char was = gene[199];
  gene[199] = was == 'A' ? 'C' : 'A';
  std::string filler;
  for (int i = 0; i < 600; ++i) filler += "ACGGTCATTG"[(i * 7 + i / 13) % 10];
  const fs::path contigs = dir.write("c.fa", ">changed\n" + filler + gene + filler + "\n");
  const fs::path table = db / "AMR_DNA-Escherichia.tsv";
  const std::string rows = testing::read_file(table);
  const std::string title = rows.substr(rows.find('\n') + 1, rows.find('\t', rows.find('\n')) - rows.find('\n') - 1);
  std::ofstream(table, std::ios::trunc) << rows << "# note\n\n \t \r\n" << title << "\t+500\tblaTEM_T500A\n";
  const fs::path all = dir.path() / "all.tsv";
  const std::string arguments = "--nucleotide " + shell_quote(contigs.string()) + " --database " +
                                shell_quote(db.string()) + " --organism Escherichia";
  Outcome o = markerhunt(arguments + " --mutation_all " + shell_quote(all.string()));
  ASSERT_EQ(o.status, 0) << o.err;
  for (const auto& r : rows_of(o.out)) EXPECT_NE(r.size() > 12 ? r[12] : "", "POINTN") << o.out;
  std::vector<std::string> seen;
  for (const auto& r : rows_of(testing::read_file(all))) {
    if (r.size() != 22 || r[12] != "POINTN") continue;
    seen.push_back(r[5] + " | " + r[6] + " | " + r[10] + " | " + r[11] + " | " + r[19]);
  }
  ASSERT_EQ(gene[499], 'T');
  // The row read from "+500" has no class columns: its wildtype observation shows "NA".
  const std::vector<std::string> want = {
      "blaTEM_G100G | Escherichia blaTEM-1B gene [WILDTYPE] | BETA-LACTAM | BETA-LACTAM | blaTEM-1B gene",
      std::string("blaTEM_") + was + "200" + gene[199] +
          " | Escherichia blaTEM-1B gene [UNKNOWN] | NA | NA | blaTEM-1B gene",
      "blaTEM_T500T | Escherichia blaTEM-1B gene [WILDTYPE] | NA | NA | blaTEM-1B gene"};
  EXPECT_EQ(seen, want) << testing::read_file(all);
  for (const std::string bad : {"ref\t-12\tg_A1T", "ref\t12x\tg_A1T", "ref"}) {
    SCOPED_TRACE(bad);
    std::ofstream(table, std::ios::trunc) << rows << bad << "\r\n";
    Outcome refused = markerhunt(arguments);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Error: " + table.string() + " : " + bad + "\n");
  }
}

// A nucleotide hit with gaps inside runs of equal letters, replayed from a search line: its
// changes are named after the gaps have moved right, each letter that crossed a run landing at the
// column where the run began (reference CACCA-C-CAC-CA against CACACCCACACCCC at reference
// position 221 becomes CACCACCAC--C-A).
TEST(MarkerhuntProgram, ContigRoadNamesAGappyHitsChangesAfterTheGapsMove) {
  ScratchDir dir;
  const fs::path db = dir.path() / "db";
  fs::copy(testing::indexed_database(), db);
  const std::string title = "Z1@symB_gene@symB:1-461";
  std::ofstream(db / "AMR_DNA-Escherichia.tsv", std::ios::app)
      << title << "\t100\tsymB_A100G\tsymB_A100G\tCLS\tSUB\tx\n";
  std::string before, after;
  for (int i = 0; i < 220; ++i) before += "ACGGTCATTG"[(i * 7 + i / 13) % 10];
  for (int i = 0; i < 230; ++i) after += "ACGGTCATTG"[(i * 3 + i / 11) % 10];
  const std::string contig = before + "CACACCCACACCCC" + after, reference = before + "CACCA-C-CAC-CA" + after;
  const std::string length = std::to_string(contig.size());
  const fs::path contigs = dir.write("c.fa", ">c\n" + contig + "\n");
  const fs::path translated = dir.write("x.tsv", "");
  const fs::path nucleotide = dir.write(
      "n.tsv", "c\t" + title + "\t1\t" + length + "\t" + length + "\t1\t461\t461\t" + contig + "\t" + reference + "\n");
  const fs::path all = dir.path() / "all.tsv";
  Outcome o =
      markerhunt("--nucleotide " + shell_quote(contigs.string()) + " --database " + shell_quote(db.string()) +
                 " --organism Escherichia --lsearchx_tsv " + shell_quote(translated.string()) + " --lsearchn_tsv " +
                 shell_quote(nucleotide.string()) + " --mutation_all " + shell_quote(all.string()));
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> unknown;
  for (const auto& r : rows_of(testing::read_file(all))) {
    if (r.size() == 22 && r[12] == "POINTN" && r[6].ends_with("[UNKNOWN]")) unknown.push_back(r[5]);
  }
  EXPECT_EQ(unknown, (std::vector<std::string>{"symB_C229CAC", "symB_CA224AC", "symB_CA230CCC"}))
      << testing::read_file(all);
}

TEST(MarkerhuntProgram, DatabaseAndInputFaultsGiveTheCoreErrors) {
  ScratchDir dir;
  const fs::path db = dir.path() / "db";
  fs::copy(testing::indexed_database(), db);
  const fs::path proteins = dir.write("p.fa", ">p\nMKLV\n");
  const std::string arguments =
      "--protein " + shell_quote(proteins.string()) + " --database " + shell_quote(db.string());
  // A malformed row: the reader's text, and again under "Caused by:".
  std::string fam = testing::read_file(db / "fam.tsv");
  const std::string header = fam.substr(0, fam.find('\n') + 1);
  std::ofstream(db / "fam.tsv") << header << "X\t\tX\t-\t0\t0\t0\t0\t0\t0\t0\t0\ttwo\tAMR\tAMR\tC\tS\tname\n";
  Outcome bad_row = markerhunt(arguments);
  EXPECT_EQ(bad_row.status, 1);
  const std::string reader = "CSV deserialize error: record 1 (line: 2, byte: " + std::to_string(header.size()) +
                             "): field 12: invalid digit found in string";
  EXPECT_EQ(bad_row.err, "Error: CSV parse error: " + reader + "\n\nCaused by:\n    " + reader + "\n");
  // A missing table.
  std::ofstream(db / "fam.tsv") << fam;
  fs::remove(db / "taxgroup.tsv");
  Outcome missing = markerhunt(arguments);
  EXPECT_EQ(missing.err,
            "Error: Missing required file: " + db.string() + " (none of [\"taxgroup.tab\", \"taxgroup.tsv\"] found)\n");
  // An empty protein file: the search's own text inside the wrapper's.
  fs::copy(testing::indexed_database() / "taxgroup.tsv", db / "taxgroup.tsv");
  const fs::path empty = dir.write("empty.fa", "");
  Outcome no_proteins =
      markerhunt("--protein " + shell_quote(empty.string()) + " --database " + shell_quote(db.string()));
  EXPECT_EQ(no_proteins.status, 1);
  EXPECT_EQ(no_proteins.err.rfind("Error: LSEARCH wrapper error: Lsearchp lib call failed: ", 0), 0u)
      << no_proteins.err;
}

// The protein road's writers on rows made in memory: the 22-column layout writes "NA" for a
// protein named as its contig, an empty contig, a row without locus, an unknown strand and an
// empty profile, and cleans the texts (a tab or line end becomes a blank, the ends trimmed); the
// 18-column layout writes every text unchanged; percentages carry two decimals. The mutation
// table lists the reference's rows of the organism (both compared byte for byte) in table order.
TEST(MarkerhuntProgram, ReportWritersOfTheProteinRoad) {
  MergedHit placed;
  placed.protein_id = "c1";
  placed.contig_id = "c1";
  placed.start = 5;
  placed.stop = 900;
  placed.strand = '-';
  placed.element_symbol = " blaX ";
  placed.element_name = "two\t\ttabs\there";
  placed.scope = "core";
  placed.type = "AMR";
  placed.subtype = "AMR";
  placed.class_ = "BETA-LACTAM";
  placed.subclass = "line\r\nend";
  placed.method = "ALLELEP";
  placed.target_length = 286;
  placed.reference_length = 286;
  placed.coverage = 100;
  placed.identity = 99.5;
  placed.alignment_length = 286;
  placed.closest_reference_accession = "ACC_1.1";
  placed.closest_reference_name = "name\t";
  MergedHit bare = placed;
  bare.protein_id = "p2";
  bare.contig_id = "";
  bare.start = 0;
  bare.strand = '.';
  bare.hmm_accession = "PF1";
  bare.hmm_description = "\tfamily\t";
  bare.identity = 12.345;
  std::ostringstream wide, narrow;
  write_report({placed, bare}, wide);
  write_protein_report({placed, bare}, narrow);
  const auto rows = rows_of(wide.str());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (std::vector<std::string>{"NA",          "c1",   "5",    "900",         "-",
                                               "blaX",        "two  tabs here",  "core", "AMR", "AMR",
                                               "BETA-LACTAM", "line  end",       "ALLELEP",     "286",
                                               "286",         "100.00",          "99.50",       "286",
                                               "ACC_1.1",     "name",            "NA",          "NA"}));
  EXPECT_EQ(std::vector<std::string>(rows[2].begin(), rows[2].begin() + 5),
            (std::vector<std::string>{"p2", "NA", "NA", "NA", "NA"}));
  EXPECT_EQ(rows[2][16], "12.35");  // 12.345 is stored a little above
  EXPECT_EQ(rows[2][20], "PF1");
  EXPECT_EQ(rows[2][21], "family");
  const std::string narrow_text = narrow.str();
  EXPECT_EQ(narrow_text.substr(narrow_text.find('\n') + 1),
            "c1\t blaX \ttwo\t\ttabs\there\tcore\tAMR\tAMR\tBETA-LACTAM\tline\r\nend\tALLELEP\t286\t286\t100.00\t99.50\t286\t"
            "ACC_1.1\tname\t\t\t\n"
            "p2\t blaX \ttwo\t\ttabs\there\tcore\tAMR\tAMR\tBETA-LACTAM\tline\r\nend\tALLELEP\t286\t286\t100.00\t12.35\t286\t"
            "ACC_1.1\tname\t\tPF1\t\tfamily\t\n");
  std::vector<MutationRow> table(4);
  table[0] = {"Escherichia", "ACC_1.1", 83, "gyrA_S83L", "gyrA_S83L", "QUINOLONE", "CIPRO", "gyrase A"};
  table[1] = {"Salmonella", "ACC_1.1", 87, "gyrA_D87N", "", "QUINOLONE", "CIPRO", "gyrase A"};
  table[2] = {"Escherichia", "ACC_1.1", 87, "gyrA_D87N", "x", "QUINOLONE", "CIPRO", "gyrase\tA"};
  table[3] = {"", "ACC_1.1", 1, "none", "", "", "", ""};
  const std::string header =
      "Query protein\tAccession\tTaxgroup\tMutation position\tMutation symbol\tClass\tSubclass\tMutated protein "
      "name\tObserved\n";
  struct Case {
    std::string organism, lines;
  };
  for (const Case& c : std::vector<Case>{
           {"Escherichia",
            "c1\tACC_1.1\tEscherichia\t83\tgyrA_S83L\tQUINOLONE\tCIPRO\tgyrase A\t?\n"
            "c1\tACC_1.1\tEscherichia\t87\tgyrA_D87N\tQUINOLONE\tCIPRO\tgyrase\tA\t?\n"
            "p2\tACC_1.1\tEscherichia\t83\tgyrA_S83L\tQUINOLONE\tCIPRO\tgyrase A\t?\n"
            "p2\tACC_1.1\tEscherichia\t87\tgyrA_D87N\tQUINOLONE\tCIPRO\tgyrase\tA\t?\n"},
           {"escherichia", ""},
           {"", "c1\tACC_1.1\t\t1\tnone\t\t\t\t?\n" "p2\tACC_1.1\t\t1\tnone\t\t\t\t?\n"}}) {
    std::ostringstream out;
    write_mutation_all({placed, bare}, table, c.organism, out);
    EXPECT_EQ(out.str(), header + c.lines) << c.organism;
  }
}

TEST(MarkerhuntProgram, ProteinRoadLayouts) {
  const fs::path db = testing::indexed_database();
  ScratchDir dir;
  std::string proteins = testing::read_file(db / "AMRProt.fa");
  // The first reference protein under a plain name, without its stop.
  std::string first = proteins.substr(proteins.find('\n') + 1, proteins.find("\n>") - proteins.find('\n') - 1);
  std::erase(first, '\n');
  first.pop_back();
  const fs::path fasta = dir.write("p.fa", ">protA\n" + first + "\n");
  const fs::path gff = dir.write("p.gff", "c1\tx\tCDS\t101\t961\t.\t-\t0\tID=protA\n");
  const std::string common = "--protein " + shell_quote(fasta.string()) + " --database " + shell_quote(db.string());
  Outcome alone = markerhunt(common);
  ASSERT_EQ(alone.status, 0) << alone.err;
  auto rows = rows_of(alone.out);
  EXPECT_EQ(rows[0][0], "Protein identifier");
  EXPECT_EQ(rows[0].size(), 18u);
  bool allele = false;
  for (auto& r : rows) allele = allele || (r[0] == "protA" && r[8] == "ALLELEX" && r[1] == "blaTEM-1B");
  EXPECT_TRUE(allele) << alone.out;
  Outcome placed = markerhunt(common + " --gff " + shell_quote(gff.string()) + " --mutation_all " +
                              shell_quote((dir.path() / "mutations.tsv").string()));
  ASSERT_EQ(placed.status, 0) << placed.err;
  rows = rows_of(placed.out);
  EXPECT_EQ(rows[0][0], "Protein id");
  EXPECT_EQ(rows[0].size(), 22u);
  bool located = false;
  for (auto& r : rows) located = located || (r[0] == "protA" && r[1] == "c1" && r[2] == "101" && r[4] == "-");
  EXPECT_TRUE(located) << placed.out;
  EXPECT_EQ(placed.err.find("places none"), std::string::npos) << placed.err;
  // The same GFF with old Mac line ends places the same protein; one that names no protein given
  // leaves every row unplaced, and says so naming the GFF.
  std::string cr_text = testing::read_file(gff);
  std::replace(cr_text.begin(), cr_text.end(), '\n', '\r');
  const fs::path cr_gff = dir.write("cr.gff", cr_text);
  Outcome cr = markerhunt(common + " --gff " + shell_quote(cr_gff.string()));
  ASSERT_EQ(cr.status, 0) << cr.err;
  EXPECT_EQ(cr.out, placed.out);
  // One lone CR among LF lines (a comment's line end here) would hide the row after it: the run is
  // refused naming the file and the line, and writes no report.
  const fs::path lone_cr = dir.write("lone_cr.gff", "##gff-version 3\r" + testing::read_file(gff));
  Outcome refused = markerhunt(common + " --gff " + shell_quote(lone_cr.string()));
  EXPECT_NE(refused.status, 0);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find(lone_cr.string() + ": line 1: a CR inside the line"), std::string::npos) << refused.err;
  const fs::path other = dir.write("other.gff", "c1\tx\tCDS\t101\t961\t.\t-\t0\tID=protZ\n");
  Outcome none = markerhunt(common + " --gff " + shell_quote(other.string()));
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_NE(none.err.find("Warning: GFF \"" + other.string() + "\" places none of the "), std::string::npos)
      << none.err;
  EXPECT_EQ(testing::read_file(dir.path() / "mutations.tsv"),
            "Query protein\tAccession\tTaxgroup\tMutation position\tMutation symbol\tClass\tSubclass\tMutated protein "
            "name\tObserved\n");
}

// Contigs and proteins with old Mac line ends (a lone CR ending each line) give their LF twins'
// reports, the profile search's columns included; proteins that are headers alone are refused
// naming the file and the cause.
TEST(MarkerhuntProgram, OldMacLineEndsReadAsTheirLfTwins) {
  const fs::path db = testing::indexed_database();
  ScratchDir dir;
  const auto cr_twin = [&](const fs::path& lf, const std::string& name) {
    std::string text = testing::read_file(lf);
    std::replace(text.begin(), text.end(), '\n', '\r');
    return dir.write(name, text);
  };
  const fs::path contigs = testing::write_spiked_contigs(dir);
  const fs::path proteins = dir.write("p.fa", testing::read_file(db / "AMRProt.fa"));
  const std::string database = " --database " + shell_quote(db.string());
  for (const auto& [option, lf] : {std::pair{"--nucleotide ", contigs}, std::pair{"--protein ", proteins}}) {
    SCOPED_TRACE(option);
    const Outcome want = markerhunt(option + shell_quote(lf.string()) + database);
    ASSERT_EQ(want.status, 0) << want.err;
    ASSERT_GT(rows_of(want.out).size(), 3u) << want.out;
    const Outcome got = markerhunt(option + shell_quote(cr_twin(lf, "cr.fa").string()) + database);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, want.out);
  }
  for (const std::string headers : {">a\n>b\n", ">a\r>b\r"}) {
    const fs::path path = dir.write("headers.fa", headers);
    const Outcome refused = markerhunt("--protein " + shell_quote(path.string()) + database);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(path.string() + ": record 1 (a): no sequence"), std::string::npos) << refused.err;
  }
}

// A report that cannot be written to standard output ends the run with the system's text, once after
// "I/O error: " and again under "Caused by:", on the protein road and on the contig road.
TEST(MarkerhuntProgram, StandardOutputWriteErrorGivesTheSystemsText) {
  const fs::path db = testing::indexed_database();
  ScratchDir dir;
  const fs::path proteins = dir.write("p.fa", ">p\nMKLVACDEFGHIKLMNPQRSTVWY\n");
  const fs::path contigs = dir.write("c.fa", ">c\nACGTACGTACGTACGTACGT\n");
  for (const std::string& input :
       {"--protein " + shell_quote(proteins.string()), "--nucleotide " + shell_quote(contigs.string())}) {
    const Outcome o = run_command("( " + shell_quote(program()) + " " + input + " --database " +
                                  shell_quote(db.string()) + " > /dev/full )");
    EXPECT_EQ(o.status, 1) << input;
    EXPECT_EQ(o.err, "Error: I/O error: No space left on device\n\nCaused by:\n    No space left on device\n") << input;
  }
}

// An output file named by -o or --mutation_all that cannot be created is the system's text alone,
// a failed write to it "I/O error: " and that text with the text again under "Caused by:", each
// followed by the file's name; nothing is left at the name.
TEST(MarkerhuntProgram, OutputFileFailuresGiveTheSystemsText) {
  const fs::path db = testing::indexed_database();
  ScratchDir dir;
  const fs::path proteins = dir.write("p.fa", ">p\nMKLVACDEFGHIKLMNPQRSTVWY\n");
  const fs::path contigs = dir.write("c.fa", ">c\nACGTACGTACGTACGTACGT\n");
  const fs::path missing = dir.path() / "no" / "out.tsv";
  for (const std::string& input :
       {"--protein " + shell_quote(proteins.string()), "--nucleotide " + shell_quote(contigs.string())}) {
    const std::string common = input + " --database " + shell_quote(db.string());
    for (const std::string option : {"-o", "--mutation_all"}) {
      const Outcome absent = markerhunt(common + " " + option + " " + shell_quote(missing.string()));
      EXPECT_EQ(absent.status, 1) << input << option;
      EXPECT_EQ(absent.err, "Error: No such file or directory: " + missing.string() + "\n") << input << option;
      const Outcome full = markerhunt(common + " " + option + " /dev/full");
      EXPECT_EQ(full.status, 1) << input << option;
      EXPECT_EQ(full.err,
                "Error: I/O error: No space left on device: /dev/full\n\nCaused by:\n"
                "    No space left on device\n")
          << input << option;
    }
  }
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

// The notes are levelled records under their targets, errors alone by default; the filter variable
// sets levels for every target or per target (the longest matching name wins). Run on the built
// program, whose filter is read once per process.
// The prefilter's notes: a reference whose residues hold an X is searched in every frame (named
// at debug level, still counted with the bounded ones), and the count of pairs to search.
TEST(MarkerhuntProgram, PrefilterNotesNameTheReferencesSearchedEverywhere) {
  ScratchDir dir;
  const fs::path db = dir.path() / "db";
  fs::copy(testing::indexed_database(), db);
  std::string proteins = testing::read_file(db / "AMRProt.fa");
  const std::size_t first_line_end = proteins.find('\n');
  const std::string header = proteins.substr(1, first_line_end - 1);
  proteins[first_line_end + 10] = 'X';
  std::size_t length = proteins.find('>', first_line_end);
  length = std::count_if(proteins.begin() + first_line_end, proteins.begin() + length,
                         [](char c) { return c != '\n' && c != '*'; });
  std::ofstream(db / "AMRProt.fa", std::ios::trunc) << proteins;
  std::string filler;
  for (int i = 0; i < 900; ++i) filler += "ACGGTCATTG"[(i * 7 + i / 13) % 10];
  const fs::path contigs = dir.write("c.fa", ">one\n" + filler + "\n>two\n" + filler.substr(0, 400) + "\n");
  const Outcome o =
      run_command("MARKERHUNT_LOG=markerhunt_core::prefilter=debug " + shell_quote(program()) + " --nucleotide " +
                  shell_quote(contigs.string()) + " --database " + shell_quote(db.string()));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "DEBUG markerhunt_core::prefilter: toujours : " + header + " (" + std::to_string(length) +
                       " aa)\n"
                       "INFO markerhunt_core::prefilter: préfiltre : {\"borne\": 20}\n"
                       "INFO markerhunt_core::prefilter: préfiltre : 12 couples (cadre, référence) à chercher\n");
}

TEST(MarkerhuntProgram, NotesFollowTheFilterPerTarget) {
  const std::string refused = "Error: At least one of --protein / --nucleotide must be provided (or --update)\n";
  const std::string note =
      "INFO markerhunt: markerhunt starting | db=Some(\"a\\\"b\\\\c\") protein=None nucleotide=None\n";
  struct Case {
    const char* filter;  // nullptr: unset
    bool shown;
  };
  for (const Case& c : std::vector<Case>{{nullptr, false},
                                         {"", false},
                                         {"info", true},
                                         {"warn", false},
                                         {"markerhunt=info", true},
                                         {"markerhunt", true},
                                         {"markerhunt_core=info", false},
                                         {"info,markerhunt=error", false},
                                         {"error,markerhunt=info", true},
                                         {"markerhunt_core::update=warn", false}}) {
    const std::string env = c.filter ? "MARKERHUNT_LOG=" + shell_quote(c.filter) : "env -u MARKERHUNT_LOG";
    const Outcome o = run_command(env + " " + shell_quote(program()) + " --database " + shell_quote("a\"b\\c"));
    EXPECT_EQ(o.status, 1) << (c.filter ? c.filter : "(unset)");
    EXPECT_EQ(o.err, (c.shown ? note : "") + refused) << (c.filter ? c.filter : "(unset)");
  }
}

// Indexing warns for a database of the fixed list that does not build, skips a per-organism one
// that does not build without a word, and goes on to the end of the update.
TEST(MarkerhuntProgram, UpdateWarnsForAFixedDatabaseThatDoesNotBuild) {
  ScratchDir dir;
  const fs::path release = dir.path() / "release";
  fs::create_directories(release);
  for (const auto& entry : fs::directory_iterator(testing::small_database())) {
    fs::copy_file(entry.path(), release / entry.path().filename());
  }
  std::ofstream(release / "AMR_DNA-Salmonella.fa") << "ACGT\n";  // no header: not FASTA
  std::ofstream(release / "AMRProt-susceptible.fa") << "MKV\n";
  const fs::path db = dir.path() / "db";
  const Outcome o = run_command("MARKERHUNT_LOG=markerhunt_core::update=warn MARKERHUNT_RELEASE_BASE=" +
                                shell_quote("file://" + release.string() + "/") + " " + shell_quote(program()) +
                                " --update --database " + shell_quote(db.string()));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("WARN markerhunt_core::update: makelsearchdb failed for AMRProt-susceptible.fa: "),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.err.find("makelsearchdb failed for AMR_DNA-Salmonella"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(db / "latest" / "AMR_DNA-Salmonella.nin"));
  EXPECT_EQ(o.err.find("makelsearchdb failed for AMR_DNA-Escherichia.fa"), std::string::npos) << o.err;
  EXPECT_TRUE(fs::exists(db / "latest" / "AMR_DNA-Escherichia.nin"));
  EXPECT_NE(o.out.find("MarkerHuntPlus DB updated at " + (db / "latest").string() + " (version "), std::string::npos);
}

// The update's count, its refusal when nothing arrives and its final line with the release's
// version (trimmed; empty; absent or not text: no version).
TEST(MarkerhuntProgram, UpdateCountsFilesAndShowsTheVersion) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> served;
    int status;
    std::string out;  // the final line after the destination, when the update succeeds
  };
  const std::vector<Case> cases = {
      {{}, 1, ""},
      {{{"version.txt", " 2026-02-03.1 \r\n"}}, 0, " (version 2026-02-03.1)\n"},
      {{{"version.txt", ""}}, 0, " (version )\n"},
      {{{"changes.txt", "none\n"}}, 0, "\n"},
      {{{"version.txt", "\xff\xfe"}}, 0, "\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const fs::path release = dir.path() / "release";
    fs::create_directories(release);
    for (const auto& [name, text] : c.served) std::ofstream(release / name, std::ios::binary) << text;
    const fs::path db = dir.path() / "db";
    const Outcome o = run_command("MARKERHUNT_LOG=markerhunt_core::update=info MARKERHUNT_RELEASE_BASE=" +
                                  shell_quote("file://" + release.string() + "/") + " " + shell_quote(program()) +
                                  " --update --database " + shell_quote(db.string()));
    const std::string label = c.served.empty() ? "(nothing)" : c.served.front().first;
    ASSERT_EQ(o.status, c.status) << label << "\n" << o.err;
    const std::size_t fetched = c.served.size();
    EXPECT_NE(o.err.find("MarkerHuntPlus update complete : " + std::to_string(fetched) + " files OK, " +
                         std::to_string(42 - fetched) + " missing, dest=" + (db / "latest").string() + "\n"),
              std::string::npos)
        << label << "\n" << o.err;
    EXPECT_NE(o.err.find("update: failed to fetch AMR.LIB (HTTP error)\n"), std::string::npos) << label;
    EXPECT_TRUE(fs::is_directory(db / "latest")) << label;
    if (c.status == 0) {
      EXPECT_EQ(o.out, "MarkerHuntPlus DB updated at " + (db / "latest").string() + c.out) << label;
    } else {
      EXPECT_EQ(o.out, "");
      const std::string refusal =
          "Error: Other: update: no files could be downloaded \xE2\x80\x94 check network or NCBI FTP availability\n";
      ASSERT_GE(o.err.size(), refusal.size());
      EXPECT_EQ(o.err.substr(o.err.size() - refusal.size()), refusal);
      EXPECT_FALSE(fs::exists(db / "latest" / "DOWNLOADED_FROM.txt"));
    }
  }
}

// A local HTTP server on a free port of 127.0.0.1, serving one folder; stopped with the object.
class LocalServer {
 public:
  explicit LocalServer(const fs::path& root) : log_(root.parent_path() / "server.log") {
    const std::string log = log_.string();
    const std::string dir = root.string();
    const char* argv[] = {"python3", "-u",        "-m",          "http.server", "0",
                          "--bind",  "127.0.0.1", "--directory", dir.c_str(),   nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The server says its port once it listens: read for, up to two minutes (a loaded machine can
    // take long to start the interpreter).
    for (int i = 0; i < 2400 && pid_ > 0 && port_ == 0; ++i) {
      const std::string text = testing::read_file(log_);
      const auto at = text.find(" port ");
      if (at != std::string::npos)
        port_ = std::atoi(text.c_str() + at + 6);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~LocalServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  fs::path log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST(MarkerhuntProgram, UpdateFromALocalServer) {
  ScratchDir dir;
  const fs::path release = dir.path() / "release";
  fs::create_directories(release);
  for (const auto& entry : fs::directory_iterator(testing::small_database())) {
    fs::copy_file(entry.path(), release / entry.path().filename());
  }
  const fs::path db = dir.path() / "db";
  // A file of an earlier update that the release no longer has is removed.
  fs::create_directories(db / "latest");
  std::ofstream(db / "latest" / "AMR_DNA-Salmonella.tsv") << "old\n";
  LocalServer server(release);
  ASSERT_GT(server.port(), 0) << "the local HTTP server did not start";
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  Outcome o = markerhunt("--update --database " + shell_quote(db.string()), "MARKERHUNT_RELEASE_BASE=" + base);
  ASSERT_EQ(o.status, 0) << o.err;
  // The last line says where the database now is (the press prints its own lines before it).
  const std::string last = "MarkerHuntPlus DB updated at " + (db / "latest").string() + " (version 2026-01-01.1)\n";
  ASSERT_GE(o.out.size(), last.size());
  EXPECT_EQ(o.out.substr(o.out.size() - last.size()), last);
  EXPECT_EQ(testing::read_file(db / "latest" / "DOWNLOADED_FROM.txt"), base + "\n");
  // What arrived is what was served, and it is indexed for the searches.
  for (const char* name : {"AMRProt.fa", "fam.tsv", "AMR.LIB"}) {
    EXPECT_EQ(base::sha256_file(db / "latest" / name), base::sha256_file(release / name)) << name;
  }
  for (const char* name : {"AMRProt.pin", "AMR_CDS.nin", "AMR.LIB.p3m", "AMR.LIB.p3i", "AMRProt", "AMR_CDS"}) {
    EXPECT_TRUE(fs::exists(db / "latest" / name)) << name;
  }
  EXPECT_FALSE(fs::exists(db / "latest" / "AMR_DNA-Salmonella.tsv"));
  EXPECT_EQ(std::distance(fs::directory_iterator(db), fs::directory_iterator()), 1);
  // Without curl on the program search path the update stops at the first file.
  {
    base::ScopedEnv release_base("MARKERHUNT_RELEASE_BASE", base);
    Outcome no_curl = markerhunt("--update --database " + shell_quote((dir.path() / "db2").string()),
                                 "PATH=" + shell_quote(dir.path().string()));
    EXPECT_EQ(no_curl.status, 1);
    EXPECT_EQ(no_curl.err.rfind("Error: I/O error: No such file or directory\n", 0), 0u) << no_curl.err;
  }
  // No release folder is built in (none exists under this name): without the variable the update
  // says how to name one, and creates nothing.
  base::ScopedEnv unset("MARKERHUNT_RELEASE_BASE", nullptr);
  Outcome unnamed = markerhunt("--update --database " + shell_quote((dir.path() / "db3").string()));
  EXPECT_EQ(unnamed.status, 1);
  EXPECT_EQ(unnamed.err,
            "Error: update: no release folder is built in: set MARKERHUNT_RELEASE_BASE to the address of the "
            "MarkerHuntPlus release folder, ending in \"/\" (for a folder on this machine that holds the release's "
            "files, \"file://\" and the folder's path)\n");
  EXPECT_FALSE(fs::exists(dir.path() / "db3"));
}

}  // namespace
}  // namespace orvan::markerhunt
