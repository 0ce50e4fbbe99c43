#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <vector>

#include "orvan/base/thread_pool.hpp"
#include "orvan/readlens/cli.hpp"
#include "process_folder.hpp"

namespace {
namespace fs = std::filesystem;

const fs::path kProgram = fs::path(ORVAN_BINARY_DIR) / "bin" / "readlens";

struct Result {
  int status;
  std::string out, err;
};

// Seconds a case gives a run that it hands a FIFO or a device: a run that blocked on one, or read
// one for ever, fails its case at once instead of holding the suite until its time-out.
constexpr int kFifoOrDeviceRunSeconds = 10;

// A run given `limit` seconds is stopped after them (status 124, or 137 when it ignored the stop).
// `env`, when given, sets variables for the run alone ("NAME=value ...").
Result run(const std::string& args, const fs::path& dir, int limit = 0, const std::string& env = "") {
  const std::string bound = limit > 0 ? "timeout -k 5 " + std::to_string(limit) + " " : "";
  const std::string cmd = "cd '" + dir.string() + "' && " + (env.empty() ? "" : "env " + env + " ") + bound + "'" +
                          kProgram.string() + "' " + args + " >out.txt 2>err.txt";
  int rc = std::system(cmd.c_str());
  auto slurp = [&](const char* f) {
    std::ifstream in(dir / f);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp("out.txt"), slurp("err.txt")};
}

// The program cases' folders, under one folder of this process.
const fs::path& program_root() {
  static const orvan::readlens::testing::ProcessFolder folder("readlens_prog_");
  return folder.path();
}

fs::path fresh_dir(const std::string& name) {
  fs::path d = program_root() / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

TEST(Program, ThreadCountFromOptionThenPoolVariableThenDefault) {
  const auto cores = static_cast<unsigned>(orvan::base::allowed_cores());
  struct Case {
    std::optional<unsigned long> option;  // nullopt: not given
    const char* variable;                 // nullptr: not set
    unsigned expected;
  };
  const std::vector<Case> cases = {
      {1, "4", 1},                        // the option wins over the engine's count
      {0, "4", 1},                        // never below one
      {1ul << 32, "4", 1},                // read as 32 bits, as before
      {2, nullptr, std::min(2u, cores)},  //
      {std::nullopt, "1", 1},             // no option: the engine's count
      {std::nullopt, "2", std::min(2u, cores)},
      {std::nullopt, nullptr, 1},       // neither: one input at a time
      {std::nullopt, "-2", 1},          // a count that is no count is ignored
      {std::nullopt, "100000", cores},  // never above the usable cores
      {100000, nullptr, cores},
  };
  const char* name = orvan::base::kPoolThreadsVariable;
  std::optional<std::string> saved;
  if (const char* old = std::getenv(name)) saved = old;
  for (const Case& c : cases) {
    if (c.variable) {
      ::setenv(name, c.variable, 1);
    } else {
      ::unsetenv(name);
    }
    EXPECT_EQ(orvan::readlens::run_threads(c.option), c.expected)
        << (c.option ? std::to_string(*c.option) : "(no option)") << " " << (c.variable ? c.variable : "(unset)");
  }
  if (saved) {
    ::setenv(name, saved->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

TEST(Program, CommandLineChecks) {
  auto d = fresh_dir("cli");
  struct Case {
    std::string args;
    int status;
    std::string err;
  };
  write(d / "a.fq", "@r\nACGT\n+\nIIII\n");
  const Case cases[] = {
      {"--kmers 11", 1, "Error: K-mer size must be between 2 and 10, got 11\n"},
      {"--kmers 1 --threads 0", 1, "Error: K-mer size must be between 2 and 10, got 1\n"},
      {"--threads 0", 1, "Error: Thread count must be >= 1\n"},
      {"--format fasta --outdir nowhere", 1,
       "Error: Unknown sequence format 'fasta'. Valid: fastq, bam, sam, bam_mapped, sam_mapped\n"},
      {"--outdir nowhere", 1, "Error: Output directory does not exist: nowhere\n"},
      {"--format Bam --quiet a.fq", 0, ""},
      {"--bogus", 2, ""},
      {"--threads x", 2, ""},
      // Negative counts are not unsigned integers: refused by the parser, not wrapped to huge values.
      {"--min-length -5", 2, ""},
      {"--min-length=-5", 2, ""},
      {"--dup-length -1", 2, ""},
      {"--threads -3", 2, ""},
      {"--kmers -7", 2, ""},
      {"--min-length 1.5", 2, ""},
      {"--min-length 0 --quiet a.fq", 0, ""},
      // Decimal words within 64 bits: the parser's conversion read 011 as octal 9, 0x7 as 7, and
      // stopped a count past 64 bits at the largest one.
      {"--kmers 011", 1, "Error: K-mer size must be between 2 and 10, got 11\n"},
      {"--kmers 0x7", 2, ""},
      {"--kmers 18446744073709551623", 2, ""},
      {"--threads 18446744073709551616", 2, ""},
      {"--kmers +7 --threads +1 --quiet a.fq", 0, ""},
      // An input that cannot be read fails the run, even when it is the only one.
      {"missing.fq", 1, "Skipping 'missing.fq' which didn't exist, or couldn't be read\n"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args, d);
    EXPECT_EQ(r.status, c.status) << c.args;
    if (c.status != 2) {
      EXPECT_EQ(r.err, c.err) << c.args;
    }
  }
  // Nothing to read: nothing is analysed, nothing printed, nothing written, status 0.
  const fs::path empty = fresh_dir("cli_empty");
  for (const char* args : {"", "--quiet", "--format fastq", "--casava --quiet"}) {
    const Result r = run(args, empty);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err, "") << args;
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(empty)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"err.txt", "out.txt"}));
}

// Every switch of the help is present or absent: given a value with '=' (one the parser read as
// false, as true, or as no boolean) it is refused as the command line is read, status 2, and
// nothing is analysed or written.
TEST(Program, SwitchesTakeNoValue) {
  auto d = fresh_dir("switch_values");
  write(d / "a.fq", "@r\nACGT\n+\nIIII\n");
  fs::create_directories(d / "out");
  std::vector<std::string> switches;
  std::istringstream help(run("--help", d).out);
  for (std::string line; std::getline(help, line);) {
    static const std::regex switch_line(R"(^  (?:-\w,)?(--[a-z-]+)(?:\s{2,}.*)?$)");
    std::smatch m;
    if (std::regex_match(line, m, switch_line)) switches.push_back(m[1]);
  }
  // The table's eleven flags and the parser's help and version.
  ASSERT_EQ(switches.size(), 13u);
  for (const auto& sw : switches) {
    for (const char* value : {"0", "1", "false", "abc", ""}) {
      const std::string word = sw + "=" + value;
      const Result r = run(word + " -o out a.fq", d);
      EXPECT_EQ(r.status, 2) << word;
      EXPECT_NE(r.err.find("unexpected value '" + std::string(value) + "' for '" + sw + "'"), std::string::npos)
          << word << ": " << r.err;
      EXPECT_EQ(r.out, "") << word;
      EXPECT_TRUE(fs::is_empty(d / "out")) << word;
    }
  }
  // "-q=0" too, and the valid twins: the switch alone, and a value word after an option that
  // takes one, which is that option's value.
  EXPECT_EQ(run("-q=0 a.fq", d).status, 2);
  const Result quiet = run("--quiet -o out a.fq", d);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_TRUE(fs::exists(d / "out" / "a_readlens.zip"));
  const Result deleted = run("--delete --quiet -o out a.fq", d);
  EXPECT_EQ(deleted.status, 0);
  EXPECT_FALSE(fs::exists(d / "out" / "a_readlens.zip"));
  EXPECT_TRUE(fs::exists(d / "out" / "a_readlens" / "readlens_data.txt"));
  const Result valued = run("--quiet --limits --svg=1 a.fq", d);
  EXPECT_EQ(valued.status, 1);
  EXPECT_NE(valued.err.find("--svg=1"), std::string::npos) << valued.err;
}

// --version prints the program's version, which is not the one its reports carry.
TEST(Program, ProgramAndReportVersions) {
  auto d = fresh_dir("version");
  write(d / "a.fq", "@r\nACGT\n+\nIIII\n");
  const Result v = run("--version", d);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "readlens 0.2.0\n");
  ASSERT_EQ(run("--quiet a.fq", d).status, 0);
  std::ifstream in(d / "a_readlens" / "readlens_data.txt");
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "##ReadLens\t0.12.1");
}

// Every option's help text, the options that change nothing included (each on its own line).
TEST(Program, HelpTextsOfTheOptions) {
  auto d = fresh_dir("help");
  const Result r = run("--help", d);
  ASSERT_EQ(r.status, 0);
  std::string help;
  for (char c : r.out) help += c == '\n' ? ' ' : c;
  auto squeeze = [](std::string t) {
    std::string out;
    for (char c : t)
      if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    return out;
  };
  help = squeeze(help);
  const std::pair<const char*, const char*> texts[] = {
      {"--stdin", "Read from standard input (FASTQ format)"},
      {"--outdir OUTPUT_DIR", "Output directory (must exist)"},
      {"--format SEQUENCE_FORMAT", "Force file format: fastq, bam, sam, bam_mapped, sam_mapped"},
      {"--threads THREADS=1", "Number of threads for parallel file processing"},
      {"--contaminants CONTAMINANT_FILE", "Custom contaminant sequences file"},
      {"--adapters ADAPTER_FILE", "Custom adapter sequences file"},
      {"--limits LIMITS_FILE", "Custom limits/thresholds file"},
      {"--kmers KMER_SIZE=7", "K-mer length (2-10)"},
      {"--min-length MIN_LENGTH", "Minimum sequence length to report"},
      {"--dup-length DUP_LENGTH", "Truncate sequences for duplication analysis"},
      {"--quiet", "Suppress progress messages on stdout"},
      {"--casava", "Parse CASAVA-formatted filenames, group by sample"},
      {"--nano", "Parse Nanopore Fast5 files from directories"},
      {"--nofilter", "Don't remove CASAVA-flagged poor quality reads"},
      {"--nogroup", "Disable base grouping for reads >50bp"},
      {"--expgroup", "Use exponential base grouping"},
      {"--extract", "Extract zip output after creation"},
      {"--noextract", "Don't extract zip output (default for CLI)"},
      {"--delete", "Delete zip after extracting"},
      {"--svg", "Use SVG format for graph images instead of PNG"},
  };
  for (const auto& [option, text] : texts) {
    const std::size_t at = help.find(std::string(option) + " ");
    ASSERT_NE(at, std::string::npos) << option;
    const std::size_t next = help.find(" -", at + std::string(option).size());
    const std::string line = help.substr(at, next == std::string::npos ? std::string::npos : next - at);
    EXPECT_NE(line.find(text), std::string::npos) << line;
    EXPECT_EQ(line.find("no effect"), std::string::npos) << line;
  }
}

// A limits file is read whole before any input: a value that is no decimal number ends the run
// (hexadecimal included, which the C library would read), and a valid twin is used.
TEST(Program, LimitsFileValues) {
  auto d = fresh_dir("limits");
  write(d / "a.fq", "@r\nACGT\n+\nIIII\n");
  struct Case {
    const char* text;
    int status;
  };
  for (const Case& c : {Case{"duplication warn seventy\n", 1}, Case{"kmer\twarn\t0x10\n", 1},
                        Case{"kmer\twarn\t3\n# a comment\nkmer error", 0}, Case{"kmer warn 1e1\r\n", 0}}) {
    SCOPED_TRACE(c.text);
    write(d / "limits.txt", c.text);
    const Result r = run("-q --limits limits.txt a.fq", d);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.status ? "Error: invalid float literal\n" : "");
  }
}

// The per-sequence GC status follows the deviation from the normal curve fitted at the first
// mode: ties for the highest bin go to the lower percentage, the fitted mode is the mean of the
// bins around it that stay strictly above a tenth below its height, and the status is warn when
// the deviation is above the warn limit and not above the error limit. Each case's limits lie
// half a point either side of its deviation; the same reads judged with the rule turned round
// (the higher bin of a tie, a neighbour at exactly the threshold counted, the highest bin alone
// as the mode) land more than a point away, past a limit. Reads of 100 bases with g of G: bins
// g and g + 1 get half a read each.
TEST(Program, PerSequenceGcModeThresholdAndTies) {
  auto d = fresh_dir("gc_mode");
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> reads;  // (G bases, reads)
    double deviation;
  };
  const Case cases[] = {
      // bins 30, 31, 70 and 71 tie at 5: the mode is 30.5 (70.5 would give 171.96)
      {"tie", {{30, 10}, {70, 10}, {10, 2}}, 173.567},
      // bin 40 at 10, bin 41 at 9, exactly the threshold, left out (counted it gives 10.03)
      {"threshold", {{39, 2}, {40, 18}}, 47.472},
      // bins 40 to 42 at 10: the mode is 41 (the first bin alone gives 111.29)
      {"mode", {{39, 4}, {40, 16}, {41, 4}, {42, 16}, {20, 1}}, 103.568},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string fq;
    int n = 0;
    for (const auto& [g, count] : c.reads) {
      for (int i = 0; i < count; ++i) {
        fq += "@r" + std::to_string(n++) + "\n" + std::string(g, 'G') + std::string(100 - g, 'A') + "\n+\n" +
              std::string(100, 'I') + "\n";
      }
    }
    write(d / "a.fq", fq);
    write(d / "limits.txt", "gc_sequence\twarn\t" + std::to_string(c.deviation - 0.5) + "\ngc_sequence\terror\t" +
                                std::to_string(c.deviation + 0.5) + "\n");
    fs::remove_all(d / "a_readlens");
    const Result r = run("-q --limits limits.txt a.fq", d);
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream data(d / "a_readlens" / "readlens_data.txt");
    std::stringstream ss;
    ss << data.rdbuf();
    EXPECT_NE(ss.str().find(">>Per sequence GC content\twarn\n"), std::string::npos) << ss.str().substr(0, 2000);
  }
}

// Basic Statistics' %GC is the share of G and C among the A, C, G and T of all reads, cut to a whole
// number: reads of G alone and of C alone count alike (a read of C and G in equal numbers would not
// tell C counted twice from C and G), and an N counts in neither share.
TEST(Program, BasicStatisticsGcCountsGAndC) {
  auto d = fresh_dir("basic_gc");
  struct Case {
    std::vector<std::string> reads;
    int gc;
  };
  const Case cases[] = {
      {{"GGGA"}, 75}, {{"CCCA"}, 75}, {{"GGGC", "AATT"}, 50}, {{"GNGA"}, 66}, {{"AATT", "TTAA"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.reads));
    std::string fq;
    for (std::size_t i = 0; i < c.reads.size(); ++i)
      fq += "@r" + std::to_string(i) + "\n" + c.reads[i] + "\n+\n" + std::string(c.reads[i].size(), 'I') + "\n";
    write(d / "a.fq", fq);
    fs::remove_all(d / "a_readlens");
    const Result r = run("-q a.fq", d);
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream data(d / "a_readlens" / "readlens_data.txt");
    std::stringstream ss;
    ss << data.rdbuf();
    const std::string text = ss.str();
    const std::size_t basic = text.find(">>Basic Statistics\t");
    ASSERT_NE(basic, std::string::npos) << text.substr(0, 2000);
    const std::string module = text.substr(basic, text.find(">>END_MODULE", basic) - basic);
    EXPECT_NE(module.find("\n%GC\t" + std::to_string(c.gc) + "\n"), std::string::npos) << module;
  }
}

// SAM text is read by its own rules: a FLAG that is no number keeps its record, a record line of
// fewer than eleven fields (an empty one too) ends the input with "unexpected EOL", and nothing but
// the program's own lines reaches standard error.
TEST(Program, SamTextRecords) {
  auto d = fresh_dir("sam");
  const std::string rec = "\t*\t0\t0\t*\t*\t0\t0\tACGT\tIIII";
  struct Case {
    std::string text;
    int status;
    std::string err;  // standard error, exactly
    int reads;        // the report's total, when it succeeds
  };
  const std::vector<Case> cases = {
      {"@HD\tVN:1.6\nr1\t0" + rec + "\nr2\tabc" + rec + "\n", 0, "", 2},
      {"r1\t0" + rec + "\r\nr2\t2048" + rec + "\r\nr3\t256" + rec, 0, "", 1},
      {"@CO\tany text\nr1\t4\t*\t0\t0\t*\t*\t0\t0\t*\t*\n", 0, "", 0},
      {"@HD\tVN:1.6\nr1\t0\t*\n", 1, "Failed to process file x.sam\nunexpected EOL\n", 0},
      {"r1\t0\t*\n", 1, "Failed to process file x.sam\nunexpected EOL\n", 0},
      {"r1\t0" + rec + "\n\nr2\t0" + rec + "\n", 1, "Failed to process file x.sam\nunexpected EOL\n", 0},
      {"@HD\tVN\nr1\t0" + rec + "\n", 1,
       "Failed to process x.sam\nFailed to read SAM header: invalid header field: VN\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fs::remove_all(d / "x_readlens");
    write(d / "x.sam", c.text);
    const Result r = run("-q x.sam", d);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.status != 0) continue;
    std::ifstream in(d / "x_readlens" / "readlens_data.txt");
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(data.find("Total Sequences\t" + std::to_string(c.reads) + "\n"), std::string::npos);
  }
}

TEST(Program, ReportsPerFileAndFailures) {
  auto d = fresh_dir("files");
  fs::create_directories(d / "out");
  write(d / "a.fastq", "@r1\nACGT\n+\nIIII\n@r2\nACGA\n+\nIII#\n");
  write(d / "b.fq", "@r1\nAC\n+\nII\n");
  write(d / "bad.fastq", "not a fastq\n");
  auto r = run("--outdir out --threads 2 a.fastq missing.fq bad.fastq b.fq", d);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Skipping 'missing.fq'"), std::string::npos);
  EXPECT_NE(r.err.find("Failed to process file bad.fastq\nExpected FASTQ ID line"), std::string::npos);
  for (const char* base : {"a", "b"}) {
    const fs::path folder = d / "out" / (std::string(base) + "_readlens");
    EXPECT_TRUE(fs::exists(folder / "readlens_data.txt")) << base;
    EXPECT_TRUE(fs::exists(folder / "summary.txt")) << base;
    EXPECT_TRUE(fs::exists(folder / "Icons" / "tick.png")) << base;
    EXPECT_TRUE(fs::exists(d / "out" / (std::string(base) + "_readlens.html"))) << base;
    EXPECT_TRUE(fs::exists(d / "out" / (std::string(base) + "_readlens.zip"))) << base;
  }
  std::ifstream data(d / "out" / "a_readlens" / "readlens_data.txt");
  std::stringstream ss;
  ss << data.rdbuf();
  EXPECT_EQ(ss.str().rfind("##ReadLens\t0.12.1\n>>Basic Statistics\tpass\n#Measure\tValue\nFilename\ta.fastq\n", 0),
            0u);
  EXPECT_NE(ss.str().find("Total Sequences\t2\n"), std::string::npos);
  // The archive lists its seven members under the folder name.
  const std::string list = "cd '" + d.string() +
                           "' && python3 -c \"import zipfile;print(zipfile.ZipFile('out/a_readlens.zip').namelist())\""
                           " >names.txt";
  ASSERT_EQ(std::system(list.c_str()), 0);
  std::ifstream names(d / "names.txt");
  std::string line;
  std::getline(names, line);
  EXPECT_EQ(line,
            "['a_readlens/readlens_report.html', 'a_readlens/readlens_data.txt', 'a_readlens/summary.txt', "
            "'a_readlens/Icons/readlens_icon.png', 'a_readlens/Icons/tick.png', 'a_readlens/Icons/warning.png', "
            "'a_readlens/Icons/error.png']");
}

// The four images are 32 x 32 PNG pictures with 8 bits a channel and alpha, each showing a mark
// (a shape on a clear ground, in more than one colour), no two alike; the archive holds the same
// bytes as the folder.
TEST(Program, IconsAreMarksNotFlatSwatches) {
  auto d = fresh_dir("icons");
  write(d / "a.fq", "@r1\nACGTACGTACGTACGT\n+\nIIIIIIIIIIIIIIII\n");
  ASSERT_EQ(run("-q a.fq", d).status, 0);
  const std::string check = "cd '" + d.string() +
                            "' && python3 -c \"\n"
                            "import struct, zlib, zipfile\n"
                            "seen = set()\n"
                            "z = zipfile.ZipFile('a_readlens.zip')\n"
                            "for n in ['readlens_icon', 'tick', 'warning', 'error']:\n"
                            "    b = open('a_readlens/Icons/' + n + '.png', 'rb').read()\n"
                            "    assert b == z.read('a_readlens/Icons/' + n + '.png'), n\n"
                            "    assert b[:8] == bytes([137, 80, 78, 71, 13, 10, 26, 10]), n\n"
                            "    w, h, depth, kind = struct.unpack('>IIBB', b[16:26])\n"
                            "    assert (w, h, depth, kind) == (32, 32, 8, 6), n\n"
                            "    i = b.index(b'IDAT'); size = struct.unpack('>I', b[i - 4:i])[0]\n"
                            "    raw = zlib.decompress(b[i + 4:i + 4 + size])\n"
                            "    rows = [raw[r * 129 + 1:(r + 1) * 129] for r in range(32)]\n"
                            "    assert all(raw[r * 129] == 0 for r in range(32)), n\n"
                            "    px = [tuple(row[c * 4:c * 4 + 4]) for row in rows for c in range(32)]\n"
                            "    opaque = set(p[:3] for p in px if p[3] == 255)\n"
                            "    assert len(opaque) >= 2 and any(p[3] == 0 for p in px), n\n"
                            "    assert b not in seen, n\n"
                            "    seen.add(b)\n"
                            "print('ok')\n"
                            "\" >icons.txt 2>&1";
  const int rc = std::system(check.c_str());
  std::ifstream in(d / "icons.txt");
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rc, 0) << said;
  EXPECT_EQ(said, "ok\n");
}

// A report is published whole or not at all: when one of its files cannot be made (here the icon
// folder, whose name a file holds), none of the others takes its name, and the earlier report's
// files stay as they were; nothing is left beside them. The valid twin publishes every file.
TEST(Program, AReportThatCannotBeMadeWholePublishesNoneOfItsFiles) {
  auto d = fresh_dir("whole-report");
  const fs::path out = d / "out", folder = out / "a_readlens";
  fs::create_directories(folder);
  write(d / "a.fastq", "@r1\nACGT\n+\nIIII\n");
  write(folder / "readlens_data.txt", "PREVIOUS\n");
  write(out / "a_readlens.html", "PREVIOUS\n");
  write(folder / "Icons", "not a folder\n");
  const auto slurp = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto names = [](const fs::path& dir) {
    std::vector<std::string> v;
    for (const auto& e : fs::recursive_directory_iterator(dir)) v.push_back(fs::relative(e.path(), dir).string());
    std::sort(v.begin(), v.end());
    return v;
  };
  auto r = run("--outdir out a.fastq", d);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Failed to process file a.fastq\n"), std::string::npos) << r.err;
  // Only the start of a file replaced by mistake is shown.
  EXPECT_EQ(slurp(folder / "readlens_data.txt").substr(0, 32), "PREVIOUS\n");
  EXPECT_EQ(slurp(out / "a_readlens.html").substr(0, 32), "PREVIOUS\n");
  EXPECT_EQ(names(out), (std::vector<std::string>{"a_readlens", "a_readlens.html", "a_readlens/Icons",
                                                  "a_readlens/readlens_data.txt"}));

  fs::remove(folder / "Icons");
  r = run("--outdir out a.fastq", d);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(folder / "readlens_data.txt").rfind("##ReadLens\t0.12.1\n", 0), 0u);
  EXPECT_EQ(slurp(out / "a_readlens.html").rfind("<", 0), 0u);
  for (const char* f : {"a_readlens/summary.txt", "a_readlens/readlens_report.html", "a_readlens/Icons/tick.png",
                        "a_readlens/Icons/error.png", "a_readlens.zip"})
    EXPECT_TRUE(fs::exists(out / f)) << f;
}

// The archive's members carry the time of the run in UTC in their date and time fields, in the
// local headers and in the central directory alike, whatever the local time zone (five hours
// west of UTC here, so that a local time would be off by five hours).
TEST(Program, ArchiveMemberTimesAreInUtc) {
  auto d = fresh_dir("zip-times");
  write(d / "a.fq", "@r1\nACGTACGTACGTACGT\n+\nIIIIIIIIIIIIIIII\n");
  const std::time_t before = std::time(nullptr);
  auto r = run("-q a.fq", d, 0, "TZ=XYZ5");
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(d / "a_readlens.zip", std::ios::binary);
  const std::string z((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(z.at(at)) | static_cast<unsigned char>(z.at(at + 1)) << 8);
  };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  // A member's date and time fields as a time, read as UTC.
  const auto when = [&](std::size_t time_at) {
    const unsigned t = u16(time_at), date = u16(time_at + 2);
    std::tm tm{};
    tm.tm_year = static_cast<int>(date >> 9) + 80;
    tm.tm_mon = static_cast<int>((date >> 5) & 15) - 1;
    tm.tm_mday = static_cast<int>(date & 31);
    tm.tm_hour = static_cast<int>(t >> 11);
    tm.tm_min = static_cast<int>((t >> 5) & 63);
    tm.tm_sec = static_cast<int>(t & 31) * 2;
    return timegm(&tm);
  };
  ASSERT_GE(z.size(), 22u);
  const std::size_t end = z.size() - 22;
  ASSERT_EQ(u32(end), 0x06054b50u);
  ASSERT_EQ(u16(end + 10), 7u);
  std::size_t at = u32(end + 16);
  for (int member = 0; member < 7; ++member) {
    SCOPED_TRACE(member);
    ASSERT_EQ(u32(at), 0x02014b50u);
    const std::size_t local = u32(at + 42);
    ASSERT_EQ(u32(local), 0x04034b50u);
    for (const std::time_t t : {when(at + 12), when(local + 10)}) {
      EXPECT_GE(t, before - 2);
      EXPECT_LE(t, after);
    }
    at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
  }
}

// An over-represented sequence that two known adapters overlap names as its possible source the
// one of the longer overlap, though the other comes first in the list: the first 30 bases of
// "TruSeq Adapter, Index 1" end one sequence, which also holds the whole 20 bases of "Illumina
// Multiplexing Adapter 1". Where the overlaps are equal (20 bases each, the other sequence) the
// adapter listed first stays.
TEST(Program, PossibleSourceIsTheAdapterOfTheLongestOverlap) {
  auto d = fresh_dir("sources");
  const std::string index1 = "GATCGGAAGAGCACACGTCTGAACTCCAGTCACATCACGATCTCGTATGCCGTCTTCTGCTTG";
  const std::string longer = "TTGCATTGCAAGTCCATGCA" + index1.substr(0, 30);
  const std::string equal = "CCATGGTTAACCGGTTAAGGCCTTAAGGCC" + index1.substr(0, 20);
  // 2,000 distinct reads, each at most 0.1 % of the file and so never listed, around the two.
  std::mt19937 bases(11);
  std::string reads;
  const auto put = [&](const std::string& sequence, int times) {
    for (int i = 0; i < times; ++i) reads += "@r\n" + sequence + "\n+\n" + std::string(sequence.size(), 'I') + "\n";
  };
  for (int i = 0; i < 2000; ++i) {
    std::string random(50, 'A');
    for (char& c : random) c = "ACGT"[bases() % 4];
    put(random, 1);
  }
  put(longer, 20);
  put(equal, 10);
  write(d / "reads.fq", reads);
  ASSERT_EQ(run("--quiet reads.fq", d).status, 0);
  std::ifstream data(d / "reads_readlens" / "readlens_data.txt");
  std::map<std::string, std::string> sources;
  bool in_module = false;
  for (std::string line; std::getline(data, line);) {
    if (line.rfind(">>Overrepresented sequences", 0) == 0) in_module = true;
    if (!in_module || line.empty() || line[0] == '#' || line[0] == '>') {
      if (line == ">>END_MODULE") in_module = false;
      continue;
    }
    sources[line.substr(0, line.find('\t'))] = line.substr(line.rfind('\t') + 1);
  }
  EXPECT_EQ(sources, (std::map<std::string, std::string>{
                         {longer, "TruSeq Adapter, Index 1 (100% over 30bp)"},
                         {equal, "Illumina Multiplexing Adapter 1 (100% over 20bp)"},
                     }));
}

// A broken or special input fails the run by name, and writes no report: a device (which never
// ends), a record whose quality line is shorter than its bases (a file cut in its last line), a
// record cut before its quality line, and bytes that are no FASTQ text.
TEST(Program, BrokenAndSpecialInputsFailByName) {
  auto d = fresh_dir("broken");
  std::string reads;
  for (int i = 0; i < 50; ++i) reads += "@r" + std::to_string(i) + "\nACGTACGTAC\n+\nIIIIIIIIII\n";
  write(d / "short.fq", reads + "@x\nACGTACGT\n+\nIIII\n");
  write(d / "cut.fq", reads + "@x\nACG\n");
  write(d / "zeros.fq", std::string(4096, '\0'));
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/zero",
       "Cannot open file: /dev/zero: cannot read /dev/zero: it is a character device, not a file (a "
       "device may never end)"},
      {"short.fq",
       "Failed to process file short.fq\nQuality line of 4 characters for 8 bases in record @x of short.fq"},
      {"cut.fq", "Failed to process file cut.fq\nTruncated FASTQ: missing '+' line"},
      {"zeros.fq", "Failed to process file zeros.fq\nExpected FASTQ ID line starting with '@', got: "},
  };
  for (const auto& [input, message] : cases) {
    const auto r = run("-q " + input, d, kFifoOrDeviceRunSeconds);
    EXPECT_EQ(r.status, 1) << input;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
  for (const char* base : {"short", "cut", "zeros"})
    EXPECT_FALSE(fs::exists(d / (std::string(base) + "_readlens.zip")));
}

// Two inputs whose reports would have the same names in one folder are refused before any
// analysis: otherwise the second report replaced the first (or, side by side, both wrote one
// archive at once) and the run ended with status 0.
TEST(Program, InputsSharingAReportNameAreRefused) {
  auto d = fresh_dir("same-name");
  fs::create_directories(d / "out");
  fs::create_directories(d / "d1");
  fs::create_directories(d / "d2");
  const std::string reads = "@r1\nACGT\n+\nIIII\n";
  for (const char* name : {"d1/x.fq", "d2/x.fq", "x.fq", "x.fastq"}) write(d / name, reads);
  const struct {
    std::string args, report;
  } cases[] = {
      {"--outdir out --threads 2 d1/x.fq d2/x.fq", "out/x_readlens"},
      {"--outdir out d1/x.fq d2/x.fq", "out/x_readlens"},
      {"x.fq x.fastq", "x_readlens"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto r = run(c.args, d);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("would both write the report"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.report + ": give them"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(d / c.report));
    EXPECT_FALSE(fs::exists(d / (c.report + ".zip")));
  }
  // Distinct folders keep distinct reports.
  EXPECT_EQ(run("d1/x.fq d2/x.fq", d).status, 0);
  EXPECT_TRUE(fs::exists(d / "d1" / "x_readlens.zip"));
  EXPECT_TRUE(fs::exists(d / "d2" / "x_readlens.zip"));
}

TEST(Program, MinLengthDeleteAndStdin) {
  auto d = fresh_dir("stdin");
  fs::create_directories(d / "out");
  write(d / "reads.fastq", "@r1\nACGT\n+\nIIII\n@r2\nAC\n+\nII\n");
  auto r = run("--min-length 3 --delete reads.fastq", d);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Analysis complete for reads.fastq\n");
  EXPECT_NE(r.err.find("reads.fastq: processed 2 sequences total"), std::string::npos);
  EXPECT_FALSE(fs::exists(d / "reads_readlens.zip"));
  std::ifstream data(d / "reads_readlens" / "readlens_data.txt");
  std::stringstream ss;
  ss << data.rdbuf();
  EXPECT_NE(ss.str().find("Total Sequences\t1\n"), std::string::npos);
  auto s = run("--stdin --outdir out -q ignored.fq < reads.fastq", d);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.err, "");
  EXPECT_TRUE(fs::exists(d / "out" / "stdin_readlens" / "readlens_data.txt"));
}

// --min-length leaves out only reads shorter than it: a read of exactly that length is analysed.
TEST(Program, MinLengthKeepsReadsOfThatLength) {
  auto d = fresh_dir("min_length");
  std::string reads;
  int n = 0;
  for (const std::size_t length : {50, 50, 49, 60}) {
    reads += "@r" + std::to_string(++n) + "\n" + std::string(length, 'A') + "\n+\n" + std::string(length, 'I') + "\n";
  }
  write(d / "reads.fastq", reads);
  const std::pair<const char*, const char*> cases[] = {
      {"", "4"}, {"--min-length 49", "4"}, {"--min-length 50", "3"}, {"--min-length 51", "1"}, {"--min-length 61", "0"},
  };
  for (const auto& [option, total] : cases) {
    auto r = run(std::string(option) + " --quiet reads.fastq", d);
    ASSERT_EQ(r.status, 0) << option << ": " << r.err;
    std::ifstream data(d / "reads_readlens" / "readlens_data.txt");
    std::stringstream ss;
    ss << data.rdbuf();
    EXPECT_NE(ss.str().find(std::string("Total Sequences\t") + total + "\n"), std::string::npos) << option;
  }
}

// A FIFO named as an input is read once, as a stream, like standard input: its writer's reads
// are analysed under the FIFO's name.
TEST(Program, FifoInputIsReadAsAStream) {
  auto d = fresh_dir("fifo");
  ASSERT_EQ(::mkfifo((d / "reads.fq").c_str(), 0600), 0);
  // The program in the background, the writer after it; the status is the program's.
  // Both sides are bounded in time: a run that never opens the FIFO, or never ends, fails at once.
  const std::string cmd = "cd '" + d.string() + "' && { timeout 20 '" + kProgram.string() +
                          "' -q reads.fq 2>err.txt & printf '@r1\\nACGT\\n+\\nIIII\\n@r2\\nACGA\\n+\\nIIII\\n' "
                          "| timeout 20 sh -c 'cat > reads.fq'; wait $!; }";
  const int rc = std::system(cmd.c_str());
  const Result r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, "", ""};
  EXPECT_EQ(r.status, 0) << r.err;
  std::ifstream data(d / "reads_readlens" / "readlens_data.txt");
  std::stringstream ss;
  ss << data.rdbuf();
  EXPECT_NE(ss.str().find("Total Sequences\t2\n"), std::string::npos) << ss.str();
}

// A gzip FIFO too is read once: its header is looked at in the stream that reads it (a second
// opening took the header's bytes from the reads, or waited for a writer that was gone). Both
// sides are bounded in time, so that a run that fails first does not hold the suite.
TEST(Program, GzipFifoInputIsReadOnce) {
  auto d = fresh_dir("gzip-fifo");
  ASSERT_EQ(::mkfifo((d / "reads.fq.gz").c_str(), 0600), 0);
  const std::string cmd = "cd '" + d.string() + "' && { timeout 20 '" + kProgram.string() +
                          "' -q reads.fq.gz 2>err.txt & printf '@r1\\nACGT\\n+\\nIIII\\n@r2\\nACGA\\n+\\nIIII\\n' "
                          "| gzip | timeout 20 sh -c 'cat > reads.fq.gz'; wait $!; }";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << rc;
  std::ifstream data(d / "reads_readlens" / "readlens_data.txt");
  std::stringstream ss;
  ss << data.rdbuf();
  EXPECT_NE(ss.str().find("Total Sequences\t2\n"), std::string::npos) << ss.str();
}

}  // namespace
