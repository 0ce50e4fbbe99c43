// Whole runs in process on small files: exit statuses, the files each road leaves, the log
// lines of failures, gene finding through a stand-in predictor on PATH, and the reference road
// on a random reference with contigs cut from it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>

#include "orvan/asmqual/cli.hpp"
#include "orvan/asmqual/pipeline/output_lock.hpp"
#include "orvan/asmqual/pipeline/pipeline.hpp"
#include "orvan/asmqual/report/html_page.hpp"
#include "support.hpp"

namespace orvan::asmqual::pipeline {
namespace {

using namespace testing;

int run_args(std::vector<std::string> args) {
  args.insert(args.begin(), "asmqual");
  const CliParse parsed = parse_command_line(args);
  EXPECT_EQ(parsed.kind, CliParse::Kind::parsed) << parsed.text;
  return run(parsed.cli, args);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One assembly of two contigs above the minimum length and one below.
fs::path small_assembly(const fs::path& dir) {
  const fs::path p = dir / "asm.fasta";
  write_fasta(p, {{"NODE_1_length_3000_cov_12.5", random_bases(3000, 1)},
                  {"NODE_2_length_1200_cov_8", random_bases(1200, 2)},
                  {"short", random_bases(300, 3)}});
  return p;
}

TEST(Run, RefusedOptionsCreateNothing) {
  const fs::path dir = fresh_dir("refused");
  const fs::path contigs = small_assembly(dir);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_args({contigs.string(), "-o", (dir / "out").string(), "--glimmer"}), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error: '--glimmer' is not supported in asmqual v1.0. Use --gene-finding (GeneCall) instead.\n");
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(Run, NoUsableContigsEndsWithOnlyTheLog) {
  // Files without long contigs, or that cannot be read (named with the cause), end the run as a
  // failure: a folder with only the log is no report.
  struct Case {
    std::vector<std::string> files;
    int status;
    std::vector<std::string> lines;
  };
  const std::string none =
      "ERROR! None of the assembly files contains correct contigs. Please, provide different files or decrease "
      "--min-contig threshold.\n";
  const std::vector<Case> cases = {
      {{"tiny.fa"}, 4, {"WARNING: Skipping tiny because it doesn't contain contigs >= 500 bp.\n", none}},
      {{"tiny.fa", "missing.fa"},
       4,
       {"WARNING: Skipping tiny because it doesn't contain contigs >= 500 bp.\n",
        "WARNING: Skipping missing because it cannot be read: ", "missing.fa", none}},
      {{"damaged.fa.bz2"}, 4, {"WARNING: Skipping damaged because it cannot be read: ", none}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path dir = fresh_dir("unusable" + std::to_string(n++));
    write_fasta(dir / "tiny.fa", {{"a", random_bases(200, 4)}});
    write_text(dir / "damaged.fa.bz2", ">a\nACGT\n");  // a compression it does not read
    std::vector<std::string> args;
    for (const auto& f : c.files) args.push_back((dir / f).string());
    args.insert(args.end(), {"-o", (dir / "out").string()});
    EXPECT_EQ(run_args(args), c.status) << c.files.back();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "out")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"asmqual.log"});
    const std::string log = slurp(dir / "out" / "asmqual.log");
    for (const auto& line : c.lines) EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
  }
}

TEST(Run, OutputOverAnInputIsRefusedBeforeAnyWrite) {
  // The folder's own files and the files under its folders are the run's outputs; an input among
  // them (by name, another spelling or a link) is refused before the log or anything else is made.
  struct Case {
    std::string out;                 // the output folder, relative to the case's folder
    std::vector<std::string> input;  // extra arguments: the input in the output's place
    std::string placed;              // where the input is put
    std::string link;                // when set, the input is named by this link to `placed`
  };
  const std::vector<Case> cases = {
      {"d", {"d/report.tsv"}, "d/report.tsv", ""},
      {"d", {"./d/../d/report.txt"}, "d/report.txt", ""},
      {"d", {"l.fa"}, "d/transposed_report.tsv", "l.fa"},
      {"d", {"d/asmqual.log"}, "d/asmqual.log", ""},
      {"d", {"d/contigs_reports/asm.fa", "-r", "a.fa"}, "d/contigs_reports/asm.fa", ""},
      {"d", {"-r", "d/report.html", "a.fa"}, "d/report.html", ""},
      {"d", {"a.fa", "-r", "a.fa", "-g", "d/genome_stats/f.gff"}, "d/genome_stats/f.gff", ""},
      // where the pages find their scripts and style sheets when they do not embed them
      {"d", {"d/static/report.css", "--no-portable-html"}, "d/static/report.css", ""},
      {"d", {"a.fa", "-g", "g.gff", "--no-portable-html"}, "d/static/scripts/build_report.js", "g.gff"},
      {"d", {"d/bootstrap/c.fa", "--no-portable-html"}, "d/bootstrap/c.fa", ""},
      {"d", {"d/contigview.css", "--no-portable-html"}, "d/contigview.css", ""},
      {"d", {"l.fa", "--no-portable-html"}, "d/common.css", "l.fa"},
      {"d", {"d/predicted_genes/c.fa", "--gene-finding"}, "d/predicted_genes/c.fa", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path dir = fresh_dir("overinput" + std::to_string(n++));
    small_assembly(dir);
    fs::copy_file(dir / "asm.fasta", dir / "a.fa");
    fs::create_directories((dir / c.placed).parent_path());
    fs::copy_file(dir / "asm.fasta", dir / c.placed);
    if (!c.link.empty()) fs::create_symlink(fs::absolute(dir / c.placed), dir / c.link);
    const std::string before = slurp(dir / c.placed);
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    std::vector<std::string> args = c.input;
    args.insert(args.end(), {"-o", c.out});
    ::testing::internal::CaptureStderr();
    const int status = run_args(args);
    const std::string err = ::testing::internal::GetCapturedStderr();
    fs::current_path(cwd);
    EXPECT_EQ(status, 2) << c.placed;
    EXPECT_EQ(err.rfind("Error: ", 0), 0u) << err;
    EXPECT_TRUE(contains(err, "refused")) << err;
    EXPECT_EQ(slurp(dir / c.placed), before) << c.placed;
    if (c.placed != c.out + "/asmqual.log") {
      EXPECT_FALSE(fs::exists(dir / c.out / "asmqual.log")) << c.placed;
    }
  }
  // An input in the output folder that is none of the files this run writes is read as usual:
  // the folders and style sheets of another mode among them.
  struct Read {
    std::string placed;  // below the output folder
    std::vector<std::string> options;
  };
  const std::vector<Read> read = {
      {"asm.fasta", {"--no-plots", "--no-html"}},
      {"static/c.fa", {}},
      {"bootstrap/c.fa", {}},
      {"contigview.css", {}},
      {"common.css", {}},
      {"static/c.fa", {"-r", "ref.fa", "--no-portable-html", "--no-html"}},
      {"contigview.css", {"-r", "ref.fa", "--no-portable-html"}},
      {"predicted_genes/c.fa", {}},
      {"contigs_reports/c.fa", {}},
      {"basic_stats/c.fa", {"--no-plots"}},
  };
  for (const auto& c : read) {
    SCOPED_TRACE(c.placed);
    const fs::path dir = fresh_dir("overinput_beside" + std::to_string(n++));
    small_assembly(dir);
    fs::copy_file(dir / "asm.fasta", dir / "ref.fa");
    fs::create_directories((dir / "d" / c.placed).parent_path());
    fs::copy_file(dir / "asm.fasta", dir / "d" / c.placed);
    const std::string before = slurp(dir / "d" / c.placed);
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    std::vector<std::string> args = {"d/" + c.placed, "-o", "d"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const int status = run_args(args);
    fs::current_path(cwd);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(dir / "d" / c.placed), before);
    EXPECT_EQ(cell(read_tsv(dir / "d" / "report.tsv"), "Total length"), "4200");
  }
}

TEST(Run, CompleteRunWithoutReference) {
  const fs::path dir = fresh_dir("complete");
  const fs::path contigs = small_assembly(dir), out = dir / "out";
  EXPECT_EQ(run_args({contigs.string(), "-o", out.string()}), 0);
  for (const char* f :
       {"report.txt", "report.tsv", "report.tex", "transposed_report.txt", "transposed_report.tsv",
        "transposed_report.tex", "report.pdf", "report.html", "contigview.html",
        "contigview_viewers/contig_size_viewer.html", "basic_stats/Nx_plot.pdf", "basic_stats/cumulative_plot.pdf",
        "basic_stats/GC_content_plot.pdf", "basic_stats/asm_GC_content_plot.pdf", "basic_stats/coverage_histogram.pdf",
        "basic_stats/asm_coverage_histogram.pdf"}) {
    EXPECT_TRUE(fs::is_regular_file(out / f)) << f;
  }
  EXPECT_FALSE(fs::exists(out / "basic_stats" / "NGx_plot.pdf"));
  // The page embeds its scripts and style sheets: none is written beside it.
  EXPECT_FALSE(fs::exists(out / "static"));
  const auto tsv = read_tsv(out / "report.tsv");
  EXPECT_EQ(cell(tsv, "Assembly"), "asm");
  EXPECT_EQ(cell(tsv, "# contigs"), "2");
  EXPECT_EQ(cell(tsv, "Total length"), "4200");
  EXPECT_EQ(cell(tsv, "N50"), "3000");
  const std::string log = slurp(out / "asmqual.log");
  EXPECT_TRUE(contains(log, "NOTICE: Maximum number of threads is set to "));
  EXPECT_TRUE(contains(log, "\n  " + contigs.string() + " ==> asm\n"));  // one assembly: no index text
  EXPECT_TRUE(contains(log, "\n    asm, N50 = 3000, L50 = 1, auN = 2485.7, Total length = 4200, GC % = "));
  EXPECT_TRUE(contains(log, ", # N's per 100 kbp =  0.00\n"));
  EXPECT_TRUE(contains(log, "  1 of 2: Creating PDF with all tables and plots...\n  2 of 2: Creating ContigView"));
  EXPECT_TRUE(contains(log, "  PDF version (tables and plots) is saved to " + (out / "report.pdf").string()));
  EXPECT_TRUE(contains(log, "  ContigView (contig browser) is saved to " + (out / "contigview.html").string()));
  EXPECT_FALSE(contains(log, "ERROR!"));
}

// An assembly without a GC value (all its bases N, or --no-gc) shows "undefined" after "GC % = ".
TEST(Run, GcUndefinedInTheConsoleLine) {
  const fs::path dir = fresh_dir("gc_undefined");
  write_fasta(dir / "ns.fasta", {{"n", std::string(1000, 'N')}});
  const fs::path contigs = small_assembly(dir);
  ASSERT_EQ(run_args({(dir / "ns.fasta").string(), contigs.string(), "-o", (dir / "out").string(), "--no-plots",
                      "--no-html"}),
            0);
  const std::string log = slurp(dir / "out" / "asmqual.log");
  EXPECT_TRUE(contains(log,
                       "\n    1  ns, N50 = 1000, L50 = 1, auN = 1000.0, Total length = 1000, GC % = undefined, "
                       "# N's per 100 kbp =  100000.00\n"))
      << log;
  EXPECT_TRUE(contains(log, "\n    2  asm, N50 = 3000, L50 = 1, auN = 2485.7, Total length = 4200, GC % = "));
  ASSERT_EQ(run_args({contigs.string(), "-o", (dir / "out2").string(), "--no-plots", "--no-html", "--no-gc"}), 0);
  EXPECT_TRUE(contains(slurp(dir / "out2" / "asmqual.log"), ", Total length = 4200, GC % = undefined, # N's"));
}

TEST(Run, SwitchesAndTwoAssemblies) {
  const fs::path dir = fresh_dir("switches");
  const fs::path contigs = small_assembly(dir), out = dir / "out";
  fs::create_directories(dir / "b");
  fs::copy_file(contigs, dir / "b" / "asm.fasta");
  EXPECT_EQ(run_args({contigs.string(), (dir / "b" / "asm.fasta").string(), "-o", out.string(), "--threads", "8",
                      "--no-plots", "--no-html"}),
            0);
  const std::string log = slurp(out / "asmqual.log");
  EXPECT_FALSE(contains(log, "Maximum number of threads"));
  EXPECT_FALSE(contains(log, "Creating large visual summaries"));
  EXPECT_TRUE(contains(log, "\n  1  " + contigs.string() + " ==> switches_asm\n"));
  EXPECT_TRUE(fs::is_directory(out / "basic_stats"));
  EXPECT_TRUE(fs::is_empty(out / "basic_stats"));
  EXPECT_FALSE(fs::exists(out / "report.pdf"));
  EXPECT_FALSE(fs::exists(out / "report.html"));
  // Same file name: each label takes its folder's name.
  const auto tsv = read_tsv(out / "report.tsv");
  ASSERT_EQ(tsv.front().second, (std::vector<std::string>{"switches_asm", "b_asm"}));

  // Plots on, browser on, two assemblies and no reference: the browser is only a warning.
  const fs::path out2 = dir / "out2";
  EXPECT_EQ(run_args({contigs.string(), (dir / "b" / "asm.fasta").string(), "-o", out2.string(), "--no-html"}), 0);
  EXPECT_TRUE(contains(slurp(out2 / "asmqual.log"), "  1 of 1: Creating PDF"));
  const fs::path out3 = dir / "out3";
  EXPECT_EQ(run_args({contigs.string(), (dir / "b" / "asm.fasta").string(), "-o", out3.string()}), 0);
  EXPECT_TRUE(contains(slurp(out3 / "asmqual.log"),
                       "WARNING: ContigView HTML generation skipped: ContigView sans référence : multi-assemblage non "
                       "supporté (asmqual)\n"));
  EXPECT_FALSE(fs::exists(out3 / "contigview.html"));
}

TEST(Run, FailingStagesEndWithStatusFour) {
  const fs::path dir = fresh_dir("failing");
  const fs::path contigs = small_assembly(dir);
  write_text(dir / "empty.fa", "");
  write_text(dir / "blank.fa", ">chr1\n>chr2\n\n");
  struct Case {
    const char* what;
    std::vector<std::string> extra;
    std::string blocker;  // a folder made where the stage writes a file
    std::string message;
  };
  const std::vector<Case> cases = {
      {"plot format",
       {"--plots-format", "png"},
       "",
       "ERROR! Plot generation failed: --plots-format png n'est pas supporté par asmqual (formats disponibles : pdf, "
       "svg, svgz)\n"},
      {"missing reference",
       {"-r", (dir / "nothing.fa").string()},
       "",
       "ERROR! Pipeline failed: I/O: I/O error reading FASTA: " + (dir / "nothing.fa").string() +
           ": No such file or directory (os error 2)\n"},
      {"empty reference",
       {"-r", (dir / "empty.fa").string()},
       "",
       "ERROR! Pipeline failed: the reference " + (dir / "empty.fa").string() + " holds no sequence\n"},
      {"reference of empty records",
       {"-r", (dir / "blank.fa").string()},
       "",
       "ERROR! Pipeline failed: the reference " + (dir / "blank.fa").string() + " holds no sequence\n"},
      {"report.pdf", {}, "report.pdf", "ERROR! Error writing report.pdf: tracé: "},
      {"report.html", {}, "report.html", "ERROR! Error writing report.html: I/O: "},
      {"report tables", {}, "report.txt", "ERROR! Error writing reports: I/O: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = dir / ("out_" + std::string(c.what));
    fs::create_directories(out);
    if (!c.blocker.empty()) fs::create_directories(out / c.blocker / "x");
    std::vector<std::string> args{contigs.string(), "-o", out.string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(run_args(args), 4);
    const std::string log = slurp(out / "asmqual.log");
    EXPECT_TRUE(contains(log, c.message)) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_TRUE(contains(log, "\nFinished: "));
    // A run that fails publishes nothing: the tables it wrote before the failure are not put in place.
    EXPECT_FALSE(fs::is_regular_file(out / "report.txt"));
    // Nothing half-written: no temporary file is left beside the tables.
    for (const auto& e : fs::directory_iterator(out)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  }
}

// A folder another run holds is refused before anything in it is touched; once free it is used,
// and the lock file goes with the run.
TEST(Run, BusyOutputFolderIsRefused) {
  const fs::path dir = fresh_dir("busy");
  const fs::path contigs = small_assembly(dir), out = dir / "out";
  {
    const auto held = OutputLock::acquire(out);
    ASSERT_TRUE(held);
    EXPECT_FALSE(OutputLock::acquire(out));
    write_text(out / "asmqual.log", "the other run's log\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_args({contigs.string(), "-o", out.string(), "--no-plots", "--no-html"}), 4);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: the output folder " + out.string() + " is in use by another asmqual run\n");
    EXPECT_EQ(slurp(out / "asmqual.log"), "the other run's log\n");
    EXPECT_FALSE(fs::exists(out / "report.tsv"));
  }
  EXPECT_FALSE(fs::exists(out / kLockName));
  EXPECT_EQ(run_args({contigs.string(), "-o", out.string(), "--no-plots", "--no-html"}), 0);
  EXPECT_TRUE(fs::is_regular_file(out / "report.tsv"));
  EXPECT_FALSE(fs::exists(out / kLockName));
}

// A link planted at a name the run writes in its folder is replaced by the run's file, never
// written through: the file it names keeps its bytes and the run completes.
TEST(Run, LinksPlantedAtItsNamesAreReplacedNotFollowed) {
  struct Case {
    const char* name;
    bool reference;
  };
  int n = 0;
  for (const Case& c :
       {Case{"asmqual.log", false}, Case{"report.txt", false}, Case{"report.tsv", false},
        Case{"transposed_report.tex", false}, Case{"report.html", false}, Case{"report.pdf", false},
        Case{"contigview.html", false}, Case{"basic_stats/Nx_plot.pdf", false},
        Case{"contigview_viewers/contig_size_viewer.html", false}, Case{"contigs_reports/asm.mis_contigs.fa", true},
        Case{"contigs_reports/all_alignments_asm.tsv", true}, Case{"genome_stats/genome_info.txt", true},
        Case{"contigview/contigview.html", true}}) {
    const char* name = c.name;
    SCOPED_TRACE(name);
    const fs::path dir = fresh_dir("planted" + std::to_string(n++));
    const fs::path contigs = small_assembly(dir), out = dir / "out";
    fs::copy_file(contigs, dir / "ref.fa");
    write_text(dir / "outside.txt", "not the run's\n");
    fs::create_directories((out / name).parent_path());
    fs::create_symlink(dir / "outside.txt", out / name);
    std::vector<std::string> args = {contigs.string(), "-o", out.string()};
    if (c.reference) args.insert(args.end(), {"-r", (dir / "ref.fa").string()});
    EXPECT_EQ(run_args(args), 0);
    EXPECT_EQ(slurp(dir / "outside.txt"), "not the run's\n");
    EXPECT_EQ(fs::symlink_status(out / name).type(), fs::file_type::regular);
    EXPECT_TRUE(contains(slurp(out / "asmqual.log"), "Thank you for using ASMQUAL!"));
    EXPECT_EQ(cell(read_tsv(out / "report.tsv"), "Total length"), "4200");
  }
}

// One listing of the output folder serves every clearing of what ended runs left there: with many
// unrelated files beside them, the run opens the folder at most twice (that listing and the
// forcing of the report page's rename to disk).
TEST(Run, TheOutputFolderIsListedOnce) {
  const fs::path program = fs::path(ORVAN_BINARY_DIR) / "bin" / "asmqual";
  if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  if (!fs::exists(program)) GTEST_SKIP() << "asmqual is not built";
  const fs::path dir = fresh_dir("listed_once");
  const fs::path contigs = small_assembly(dir), out = dir / "out";
  fs::create_directories(out);
  for (int i = 0; i < 200; ++i) write_text(out / ("unrelated_" + std::to_string(i) + ".txt"), "");
  const fs::path trace = dir / "trace.txt";
  // The leak check cannot run under a tracer.
  const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f --seccomp-bpf -e trace=openat,open -o '" +
                              trace.string() + "' '" + program.string() + "' '" + contigs.string() + "' -o '" +
                              out.string() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string text = slurp(trace);
  std::size_t opens = 0;
  const std::string folder = "\"" + out.string() + "\", O_RDONLY";
  for (std::size_t at = 0; (at = text.find(folder, at)) != std::string::npos; at += folder.size()) ++opens;
  EXPECT_GE(opens, 1u) << text;
  EXPECT_LE(opens, 2u) << text;
  EXPECT_EQ(cell(read_tsv(out / "report.tsv"), "Total length"), "4200");
}

// The program ends a line at every CR, whatever the file's other line ends: a file whose first
// records end their lines in lone CRs and the rest in LFs is all its contigs, two records on one
// lone-CR line are two contigs, and a header holding a CR ends there (the rest of its line is
// sequence). Each file's report as its LF form would give it for those lines.
TEST(Run, EveryCarriageReturnEndsALine) {
  const fs::path program = fs::path(ORVAN_BINARY_DIR) / "bin" / "asmqual";
  if (!fs::exists(program)) GTEST_SKIP() << "asmqual is not built";
  const fs::path dir = fresh_dir("every_cr");
  const auto lines = [](const std::string& seq) {
    std::string out;
    for (std::size_t i = 0; i < seq.size(); i += 60) out += seq.substr(i, 60) + "\n";
    return out;
  };
  const auto to_cr = [](std::string text) {
    std::replace(text.begin(), text.end(), '\n', '\r');
    return text;
  };
  std::string cr_part, lf_part;
  for (int k = 0; k < 40; ++k)
    (k < 20 ? cr_part : lf_part) += ">r" + std::to_string(k) + "\n" + lines(random_bases(2000, 10 + k));
  struct Case {
    const char* name;
    std::string text;
    const char* contigs;
    const char* total;
    const char* largest;
  } cases[] = {
      {"mixed", to_cr(cr_part) + lf_part, "40", "80000", "2000"},
      {"one_line", ">x\r" + random_bases(4000, 1) + "\r>y\r" + random_bases(4000, 2) + "\n", "2", "8000", "4000"},
      {"cr_header",
       ">ctg1 len=3000\r" + std::string(500, 'G') + "\n" + lines(random_bases(3000, 3)) + ">ctg2\n" +
           lines(random_bases(3000, 4)),
       "2", "6500", "3500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path contigs = dir / (std::string(c.name) + ".fa"), out = dir / ("out_" + std::string(c.name));
    write_text(contigs, c.text);
    const std::string command =
        "'" + program.string() + "' '" + contigs.string() + "' -o '" + out.string() + "' --no-plots > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << slurp(out / "asmqual.log");
    const auto tsv = read_tsv(out / "report.tsv");
    EXPECT_EQ(cell(tsv, "# contigs"), c.contigs);
    EXPECT_EQ(cell(tsv, "Total length"), c.total);
    EXPECT_EQ(cell(tsv, "Largest contig"), c.largest);
  }
}

// A stand-in gene predictor: writes two genes to the file after -o, or fails with status 3.
fs::path fake_predictor(const fs::path& dir, bool fail) {
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  const fs::path p = bin / "genecall";
  write_text(p, fail ? "#!/bin/sh\nexit 3\n"
                     : "#!/bin/sh\nwhile [ $# -gt 0 ]; do case \"$1\" in -o) out=\"$2\"; shift;; esac; shift; done\n"
                       "printf '##gff-version 3\\nc1\\tg\\tCDS\\t1\\t300\\t.\\t+\\t0\\tID=1\\n"
                       "c1\\tg\\tCDS\\t1\\t2000\\t.\\t-\\t0\\tID=2\\n' > \"$out\"\n");
  ::chmod(p.c_str(), 0755);
  return bin;
}

class PathSwap {
 public:
  explicit PathSwap(const std::string& value) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~PathSwap() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(GeneFinding, CountsFromThePredictorOnPath) {
  const fs::path dir = fresh_dir("genes");
  const fs::path contigs = small_assembly(dir);
  AsmqualConfig c = AsmqualConfig::defaults();
  c.gene_finding = true;
  {
    PathSwap path(fake_predictor(dir / "good", false).string());
    report::ReportStore store(fields_from_config(c));
    add_gene_finding(store, c, {{contigs, "asm"}}, dir / "out");
    EXPECT_EQ(field_text(store, contigs, "# predicted genes (unique)"), "2");
    EXPECT_EQ(field_text(store, contigs, "# predicted genes (>= %d bp)"), "[2, 2, 1, 0]");
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "predicted_genes" / "asm_genecall_genes.gff"));
  }
  struct Case {
    fs::path bin;
    std::string message;
  };
  fs::create_directories(dir / "empty");
  for (const Case& k : {Case{fake_predictor(dir / "bad", true),
                             "Gene prediction skipped for asm: GeneCall failed "
                             "(exit code 3)\n"},
                        Case{dir / "empty", "Gene prediction skipped for asm: GeneCall binary not found."}}) {
    PathSwap path(k.bin.string());
    report::ReportStore store(fields_from_config(c));
    ::testing::internal::CaptureStderr();
    add_gene_finding(store, c, {{contigs, "asm"}}, dir / "out");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind(k.message, 0), 0u) << err;
    EXPECT_FALSE(field_text(store, contigs, "# predicted genes (unique)"));
  }
  c.gene_finding = false;
  report::ReportStore store(fields_from_config(c));
  add_gene_finding(store, c, {{contigs, "asm"}}, dir / "off");
  EXPECT_FALSE(fs::exists(dir / "off"));
}

// Every entry below `out` but the log, a file by its bytes.
std::map<std::string, std::string> results_of(const fs::path& out) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(out)) {
    const std::string rel = fs::relative(e.path(), out).string();
    if (rel != "asmqual.log") entries[rel] = e.is_regular_file() ? slurp(e.path()) : std::string("folder");
  }
  return entries;
}

// A run that fails part way, whatever it was writing when a write failed (here a file-size limit,
// its signal ignored as the programs do, at each of several sizes: the plots, report.pdf or
// report.html), leaves the earlier run's files byte for byte and no file of its own beside them,
// the predictor's GFF among them (a stand-in whose every run writes another one); its log says
// why. Without the limit the same run replaces them. On both roads.
TEST(Run, AFailedRunLeavesTheEarlierSetWhole) {
  const fs::path dir = fresh_dir("set_kept");
  const fs::path contigs = small_assembly(dir);
  const fs::path predictor = dir / "bin" / "genecall";
  fs::create_directories(predictor.parent_path());
  write_text(predictor,
             "#!/bin/sh\nwhile [ $# -gt 0 ]; do case \"$1\" in -o) out=\"$2\"; shift;; esac; shift; done\n"
             "printf '##gff-version 3\\n# run %s\\nc1\\tg\\tCDS\\t1\\t300\\t.\\t+\\t0\\tID=1\\n' $$ > \"$out\"\n");
  ::chmod(predictor.c_str(), 0755);
  PathSwap path(predictor.parent_path().string());
  const std::string a = random_bases(12000, 21), b = random_bases(6000, 22);
  write_fasta(dir / "ref.fasta", {{"chrA", a}, {"chrB", b}});
  write_fasta(dir / "cut.fasta", {{"whole", a.substr(0, 7000)}, {"joined", a.substr(7000, 3000) + b.substr(0, 2000)}});
  struct Road {
    const char* what;
    std::vector<std::string> first, again;
  };
  const Road roads[] = {
      {"no reference",
       {contigs.string(), "--gene-finding"},
       {contigs.string(), "--gene-finding", "--min-contig", "1500"}},
      {"reference",
       {(dir / "cut.fasta").string(), "-r", (dir / "ref.fasta").string(), "--threads", "1"},
       {(dir / "cut.fasta").string(), "-r", (dir / "ref.fasta").string(), "--threads", "1", "--min-contig", "6000"}},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    const fs::path out = dir / road.what;
    auto args = [&](std::vector<std::string> words) {
      words.insert(words.end(), {"-o", out.string()});
      return words;
    };
    ASSERT_EQ(run_args(args(road.first)), 0);
    const auto earlier = results_of(out);
    for (const rlim_t limit : {16u << 10, 64u << 10, 256u << 10}) {
      SCOPED_TRACE(limit);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit r = {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        ::testing::internal::CaptureStdout();
        ::_exit(run_args(args(road.again)));
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 4);
      EXPECT_EQ(results_of(out), earlier);
      EXPECT_TRUE(contains(slurp(out / "asmqual.log"), "File too large")) << slurp(out / "asmqual.log");
    }
    ASSERT_EQ(run_args(args(road.again)), 0);
    EXPECT_NE(results_of(out), earlier);
    EXPECT_NE(slurp(out / "report.tsv"), earlier.at("report.tsv"));
    if (earlier.count("predicted_genes/asm_genecall_genes.gff")) {
      EXPECT_NE(slurp(out / "predicted_genes" / "asm_genecall_genes.gff"),
                earlier.at("predicted_genes/asm_genecall_genes.gff"));
    } else {
      EXPECT_EQ(std::string(road.what), "reference");
    }
  }
}

// A random two-sequence reference; contigs cut from it, five of them shorter than the minimum.
TEST(ReferenceRoad, FilesAndAlignedStatisticsOfTheKeptContigs) {
  const fs::path dir = fresh_dir("reference");
  const std::string a = random_bases(30000, 11), b = random_bases(12000, 12);
  write_fasta(dir / "ref.fasta", {{"chrA", a}, {"chrB", b}});
  std::vector<std::pair<std::string, std::string>> contigs = {
      {"whole", a.substr(0, 12000)},
      {"joined", a.substr(12000, 8000) + b.substr(0, 3000)},  // a translocation between the sequences
      {"unaligned", random_bases(900, 13)}};
  for (int k = 0; k < 5; ++k) contigs.push_back({"short" + std::to_string(k), a.substr(21000 + 1000 * k, 480)});
  // Below the minimum too: a chimera that, analysed, would be an extensive misassembly.
  contigs.push_back({"short_chimera", a.substr(27000, 240) + b.substr(6000, 240)});
  write_fasta(dir / "asm.fasta", contigs);
  const fs::path out = dir / "out";
  EXPECT_EQ(run_args({(dir / "asm.fasta").string(), "-r", (dir / "ref.fasta").string(), "-o", out.string(), "--threads",
                      "1"}),
            0);
  const auto tsv = read_tsv(out / "report.tsv");
  EXPECT_EQ(cell(tsv, "Total length"), "23900");
  // All contigs, as the footnote says, in the ">= 0 bp" rows only.
  EXPECT_EQ(cell(tsv, "# contigs (>= 0 bp)"), "9");
  EXPECT_EQ(cell(tsv, "Total length (>= 0 bp)"), "26780");
  EXPECT_EQ(cell(tsv, "# contigs (>= 1000 bp)"), "2");
  EXPECT_EQ(cell(tsv, "# contigs"), "3");
  EXPECT_EQ(cell(tsv, "Reference length"), "42000");
  // The analysis sees the kept contigs only: the short chimera is no misassembly.
  EXPECT_EQ(cell(tsv, "# misassemblies"), "1");
  EXPECT_EQ(cell(tsv, "Misassembled contigs length"), "11000");
  EXPECT_EQ(cell(tsv, "# misassembled contigs"), "1");
  // Only the blocks of the kept contigs count: they are measured against the kept length.
  EXPECT_EQ(cell(tsv, "Total aligned length"), "23000");
  EXPECT_EQ(cell(tsv, "Largest alignment"), "12000");
  EXPECT_EQ(cell(tsv, "NA50"), "12000");
  EXPECT_EQ(cell(tsv, "LA50"), "1");
  EXPECT_EQ(cell(tsv, "NG50"), "11000");
  EXPECT_EQ(cell(tsv, "LG50"), "2");
  // auNG: the kept lengths squared over the reference length, (12000² + 11000² + 900²) / 42000; the
  // kept 23900 bases never reach 90 % of the reference.
  EXPECT_EQ(cell(tsv, "auNG"), "6328.8");
  EXPECT_EQ(cell(tsv, "NG90"), "-");
  EXPECT_EQ(cell(tsv, "LG90"), "-");
  // The two blocks of "joined" meet with one base in common (chance: chrB starts with the base
  // after its chrA part), which the analysis gives to the first: 12000 + 8001 + 2999.
  EXPECT_EQ(cell(tsv, "NGA50"), "2999");
  EXPECT_EQ(cell(tsv, "LGA50"), "3");

  const fs::path reports = out / "contigs_reports", mapper = reports / "anchormap_output";
  for (const fs::path& f : {reports / "contigs_report_asm.stdout",
                            reports / "contigs_report_asm.stderr",
                            mapper / "asm.coords_tmp",
                            mapper / "asm.sf",
                            mapper / "asm.used_snps",
                            reports / "contigs_report_asm.mis_contigs.info",
                            reports / "asm.misassemblies.gff",
                            reports / "contigs_report_asm.unaligned.info",
                            mapper / "asm.coords.filtered",
                            mapper / "asm.unaligned",
                            reports / "all_alignments_asm.tsv",
                            reports / "asm.mis_contigs.fa",
                            mapper / "asm.coords",
                            out / "genome_stats" / "asm_gaps.txt",
                            out / "genome_stats" / "genome_info.txt",
                            reports / "misassemblies_report.tsv",
                            reports / "transposed_report_misassemblies.tex",
                            reports / "unaligned_report.txt",
                            reports / "misassemblies_plot.pdf",
                            reports / "misassemblies_frcurve_plot.pdf",
                            out / "aligned_stats" / "NAx_plot.pdf",
                            out / "aligned_stats" / "NGAx_plot.pdf",
                            out / "aligned_stats" / "cumulative_plot.pdf",
                            out / "basic_stats" / "NGx_plot.pdf",
                            out / "report.pdf",
                            out / "report.html",
                            out / "contigview.html"}) {
    EXPECT_TRUE(fs::is_regular_file(f)) << f;
  }
  EXPECT_FALSE(fs::exists(reports / "unaligned_report_transposed.tsv"));
  // The browser's static files, which the program holds, are those of the tree byte for byte.
  const fs::path tree = ORVAN_SOURCE_DIR, page = tree / "tools" / "asmqual" / "report" / "page";
  for (const auto& [written, source] : std::vector<std::pair<std::string, fs::path>>{
           {"viewers/d3.js", tree / "third_party" / "asmqual-page" / "d3-2.10.3" / "d3.v2.min.js"},
           {"viewers/scripts/display_contigview.js", page / "display_contigview.js"},
           {"common.css", page / "common.css"},
           {"bootstrap/bootstrap.css",
            tree / "third_party" / "asmqual-page" / "bootstrap-3.1.1" / "bootstrap.min.css"}}) {
    const std::string bytes = slurp(source);
    ASSERT_FALSE(bytes.empty()) << source;
    EXPECT_TRUE(slurp(out / "contigview" / written) == bytes) << written;
  }
  EXPECT_EQ(slurp(reports / "asm.misassemblies.gff").rfind("##gff-version 3\n", 0), 0u);
  EXPECT_EQ(slurp(reports / "all_alignments_asm.tsv").rfind("S1\tE1\tS2\tE2\tReference\tContig\tIDY\t", 0), 0u);
  EXPECT_EQ(slurp(mapper / "asm.coords_tmp"), "");
  EXPECT_EQ(slurp(mapper / "asm.sf"),
            "# asmqual v1.0 — cache .sf non implémenté (alignement natif in-process)\n"
            "# Assembly: asm\n# Reference: " +
                (dir / "ref.fasta").string() + "\n");
  EXPECT_EQ(slurp(reports / "contigs_report_asm.stderr"),
            "[M::main] aligneur natif anchormap2 (mode ASMQUAL), coords: asm.coords\n"
            "[M::main] Real time: N/A (in-process); Peak RSS: N/A\n");
  EXPECT_EQ(slurp(reports / "asm.mis_contigs.fa").rfind(">joined\n", 0), 0u);
  EXPECT_FALSE(contains(slurp(reports / "asm.mis_contigs.fa"), "short"));
  EXPECT_FALSE(contains(slurp(reports / "contigs_report_asm.stdout"), "CONTIG: short"));
  EXPECT_FALSE(contains(slurp(mapper / "asm.coords"), "short"));
  const std::string unaligned = read_tsv(reports / "unaligned_report.tsv").at(1).second.at(0);
  EXPECT_EQ(unaligned, "1");  // "# fully unaligned contigs"
  // chrB is covered on its first 3000 bases only (its first base given to chrA's block): one gap
  // to its end.
  const std::string gaps = slurp(out / "genome_stats" / "asm_gaps.txt");
  EXPECT_TRUE(contains(gaps, "chrB\n3001 12000\n")) << gaps;
  const std::string info = slurp(out / "genome_stats" / "genome_info.txt");
  EXPECT_TRUE(contains(info,
                       "\tchrB (total length: 12000 bp, total length without N's: 12000 bp, maximal covered "
                       "length: 2999 bp)\n"));
}

// The command line's minimum alignment, minimum identity and ambiguity usage do not reach the
// contig analysis: the same contigs give the same tables and contig report with other values.
TEST(ReferenceRoad, AnalysisOptionsOfTheCommandLineDoNotReachIt) {
  const fs::path dir = fresh_dir("fixed_analysis");
  const std::string a = random_bases(30000, 21), b = random_bases(12000, 22);
  write_fasta(dir / "ref.fasta", {{"chrA", a}, {"chrB", b}});
  // A translocation whose second part is 3000 bases long (an alignment the command line's
  // minimum of 5000 would drop), and a repeated stretch.
  write_fasta(dir / "asm.fasta", {{"joined", a.substr(0, 8000) + b.substr(0, 3000)},
                                  {"twice", a.substr(14000, 2500) + a.substr(14000, 2500)},
                                  {"whole", a.substr(18000, 9000)}});
  const std::vector<std::string> common = {(dir / "asm.fasta").string(), "-r", (dir / "ref.fasta").string(),
                                           "--threads", "1", "--no-plots", "--no-html"};
  auto run = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"-o", (dir / name).string()});
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(run_args(args), 0) << name;
    return dir / name;
  };
  const fs::path plain = run("plain", {});
  const fs::path other = run("other", {"--min-alignment", "5000", "--min-identity", "80", "-a", "all"});
  // The translocation and the repeat's relocation.
  EXPECT_EQ(cell(read_tsv(plain / "report.tsv"), "# misassemblies"), "2");
  EXPECT_EQ(slurp(plain / "report.tsv"), slurp(other / "report.tsv"));
  EXPECT_EQ(slurp(plain / "contigs_reports" / "contigs_report_asm.stdout"),
            slurp(other / "contigs_reports" / "contigs_report_asm.stdout"));
}

// The reference road's plot files, each under its own title (SVG text elements): the basic plots
// with the reference's NGx curve, and the aligned and misassembly plots.
TEST(ReferenceRoad, PlotFilesAndTheirTitles) {
  const fs::path dir = fresh_dir("reference_plots");
  const std::string a = random_bases(30000, 31), b = random_bases(12000, 32);
  write_fasta(dir / "ref.fasta", {{"chrA", a}, {"chrB", b}});
  write_fasta(dir / "asm.fasta", {{"joined", a.substr(0, 8000) + b.substr(0, 3000)}, {"whole", a.substr(9000, 9000)}});
  const fs::path out = dir / "out";
  ASSERT_EQ(run_args({(dir / "asm.fasta").string(), "-r", (dir / "ref.fasta").string(), "-o", out.string(),
                      "--threads", "1", "--no-html", "--plots-format", "svg"}),
            0);
  struct Case {
    const char* file;
    const char* title;
  };
  for (const Case& c : std::vector<Case>{{"basic_stats/Nx_plot.svg", "Nx"},
                                         {"basic_stats/NGx_plot.svg", "NGx"},
                                         {"basic_stats/cumulative_plot.svg", "Cumulative length"},
                                         {"aligned_stats/cumulative_plot.svg", "Cumulative length (aligned contigs)"},
                                         {"aligned_stats/NAx_plot.svg", "NAx"},
                                         {"aligned_stats/NGAx_plot.svg", "NGAx"},
                                         {"contigs_reports/misassemblies_plot.svg", "Misassemblies"},
                                         {"contigs_reports/misassemblies_frcurve_plot.svg", "FRCurve (misassemblies)"}}) {
    const std::string svg = slurp(out / c.file);
    ASSERT_FALSE(svg.empty()) << c.file;
    EXPECT_TRUE(contains(svg, ">" + std::string(c.title) + "</text>")) << c.file;
  }
}

// Two assemblers' "contigs.fasta" against a one-sequence reference: each keeps its own label,
// alignments and detail files, and report.html links only the browser page the run wrote.
TEST(ReferenceRoad, SameFileNamesInTwoFoldersKeepTheirOwnResults) {
  const fs::path dir = fresh_dir("same_names");
  const std::string a = random_bases(20000, 21);
  write_fasta(dir / "ref.fasta", {{"chr", a}});
  fs::create_directories(dir / "run1");
  fs::create_directories(dir / "run2");
  write_fasta(dir / "run1" / "contigs.fasta", {{"c1", a.substr(0, 9000)}, {"c2", a.substr(9000, 6000)}});
  write_fasta(dir / "run2" / "contigs.fasta", {{"d1", a.substr(2000, 4000)}});
  const fs::path out = dir / "out";
  EXPECT_EQ(run_args({(dir / "run1" / "contigs.fasta").string(), (dir / "run2" / "contigs.fasta").string(), "-r",
                      (dir / "ref.fasta").string(), "-o", out.string(), "--threads", "1"}),
            0);
  const auto tsv = read_tsv(out / "report.tsv");
  ASSERT_EQ(tsv.front().second, (std::vector<std::string>{"run1_contigs", "run2_contigs"}));
  EXPECT_EQ(cell(tsv, "Total aligned length", 0), "15000");
  EXPECT_EQ(cell(tsv, "Total aligned length", 1), "4000");
  const fs::path reports = out / "contigs_reports";
  EXPECT_TRUE(contains(slurp(reports / "contigs_report_run1_contigs.stdout"), "CONTIG: c1 (9000bp)"));
  EXPECT_TRUE(contains(slurp(reports / "contigs_report_run2_contigs.stdout"), "CONTIG: d1 (4000bp)"));
  EXPECT_TRUE(contains(slurp(reports / "anchormap_output" / "run1_contigs.coords"), "c2"));
  const std::string page = slurp(out / "report.html");
  const auto at = page.find("id=\"contigview-json\">");
  ASSERT_NE(at, std::string::npos);
  const std::string links = page.substr(at, page.find("</div>", at) - at);
  EXPECT_TRUE(contains(links, "\"contigview.html\"")) << links;
  EXPECT_TRUE(fs::is_regular_file(out / "contigview.html"));

  // Labels given on the command line name the columns; a list that does not fit is refused first.
  const fs::path out2 = dir / "out2";
  EXPECT_EQ(run_args({(dir / "run1" / "contigs.fasta").string(), (dir / "run2" / "contigs.fasta").string(), "-l",
                      "first,second", "-o", out2.string(), "--no-plots", "--no-html"}),
            0);
  EXPECT_EQ(read_tsv(out2 / "report.tsv").front().second, (std::vector<std::string>{"first", "second"}));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_args({(dir / "run1" / "contigs.fasta").string(), "-l", "a,b", "-o", (dir / "out3").string()}), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: --labels gives 2 labels for 1 contigs files\n");
  EXPECT_FALSE(fs::exists(dir / "out3"));
}

// A contigs file named by bytes that are no UTF-8 is labelled "assembly" (its twin with a UTF-8
// name keeps its own), and the page names such a reference with U+FFFD for those bytes.
TEST(ReferenceRoad, NamesThatAreNoUtf8) {
  const fs::path dir = fresh_dir("no_utf8");
  const std::string a = random_bases(12000, 31);
  write_fasta(dir /
                  "r\xE9"
                  "f\xFE.fasta",
              {{"chr", a}});
  write_fasta(dir / "b\xFF.fasta", {{"c1", a.substr(0, 6000)}});
  write_fasta(dir / "\xC3\xA9t\xC3\xA9.fasta", {{"c2", a.substr(6000, 5000)}});
  const fs::path out = dir / "out";
  ASSERT_EQ(run_args({(dir / "b\xFF.fasta").string(), (dir / "\xC3\xA9t\xC3\xA9.fasta").string(), "-r",
                      (dir / "r\xE9"
                             "f\xFE.fasta")
                          .string(),
                      "-o", out.string(), "--no-plots"}),
            0);
  const auto tsv = read_tsv(out / "report.tsv");
  ASSERT_EQ(tsv.front().second, (std::vector<std::string>{"assembly", "\xC3\xA9t\xC3\xA9"}));
  EXPECT_EQ(cell(tsv, "Total aligned length", 0), "6000");
  EXPECT_TRUE(fs::is_regular_file(out / "contigs_reports" / "contigs_report_assembly.stdout"));
  EXPECT_TRUE(fs::is_regular_file(out / "genome_stats" / "assembly_gaps.txt"));
  const std::string page = slurp(out / "report.html");
  EXPECT_TRUE(contains(page, "\"referenceName\":\"r\\ufffdf\\ufffd\"")) << page.substr(page.find("referenceName"), 40);
  // Two such files without a reference: each keeps a label of its own, none of their bytes.
  fs::create_directories(dir / "x");
  fs::copy_file(dir / "b\xFF.fasta", dir / "x" / "c\xFF.fasta");
  const fs::path out2 = dir / "out2";
  ASSERT_EQ(run_args({(dir / "b\xFF.fasta").string(), (dir / "x" / "c\xFF.fasta").string(), "-o", out2.string(),
                      "--no-plots", "--no-html"}),
            0);
  EXPECT_EQ(read_tsv(out2 / "report.tsv").front().second, (std::vector<std::string>{"no_utf8_assembly", "x_assembly"}));
}

// Labels whose slugs are one ("a.b" and "a-b") keep a coverage histogram each: the second slug takes
// a number, so neither file replaces the other.
TEST(Run, PerAssemblyPlotsOfLabelsSharingASlug) {
  const fs::path dir = fresh_dir("one_slug");
  write_fasta(dir / "a.b.fasta", {{"NODE_1_length_3000_cov_10", random_bases(3000, 41)},
                                  {"NODE_2_length_2000_cov_20", random_bases(2000, 42)}});
  write_fasta(dir / "a-b.fasta", {{"NODE_1_length_3000_cov_50", random_bases(3000, 43)}});
  write_fasta(dir / "a-b_2.fasta", {{"NODE_1_length_3000_cov_70", random_bases(3000, 44)}});
  const fs::path out = dir / "out";
  ASSERT_EQ(run_args({(dir / "a.b.fasta").string(), (dir / "a-b.fasta").string(), (dir / "a-b_2.fasta").string(), "-o",
                      out.string(), "--no-html"}),
            0);
  const std::string log = slurp(out / "asmqual.log");
  const fs::path stats = out / "basic_stats";
  // The third assembly's own slug is "a-b_2": the second takes the next number free.
  for (const auto& [label, file] :
       std::vector<std::pair<std::string, std::string>>{{"a.b", "a-b"}, {"a-b", "a-b_3"}, {"a-b_2", "a-b_2"}}) {
    const auto at = log.find("  Drawing " + label + " coverage histogram (bin size: ");
    ASSERT_NE(at, std::string::npos) << label;
    const auto saved = log.find("\n    saved to ", at);
    EXPECT_EQ(log.substr(saved, log.find('\n', saved + 1) - saved),
              "\n    saved to " + (stats / (file + "_coverage_histogram.pdf")).string())
        << label;
  }
  EXPECT_TRUE(fs::is_regular_file(stats / "a-b_3_coverage_histogram.pdf"));
}

// Two assemblies without a reference: no browser is written, so the page links none.
// Without --portable-html, report.html names its scripts and style sheets under "static": the run
// writes each of them there as the program holds it, and nothing else.
TEST(Run, ReportPageWithoutEmbeddingFindsItsFiles) {
  const fs::path dir = fresh_dir("report_files");
  const fs::path contigs = small_assembly(dir), out = dir / "out";
  ASSERT_EQ(run_args({contigs.string(), "-o", out.string(), "--no-plots", "--no-portable-html"}), 0);
  const std::string page = slurp(out / "report.html");
  const std::vector<std::string> names = report::page_asset_names(false);
  ASSERT_FALSE(names.empty());
  std::set<fs::path> expected;
  for (const auto& name : names) {
    EXPECT_TRUE(contains(page, "=\"" + name + "\"")) << name;
    EXPECT_EQ(slurp(out / name), report::asset_text(name)) << name;
    expected.insert(out / name);
  }
  std::set<fs::path> written;
  for (const auto& e : fs::recursive_directory_iterator(out / "static")) {
    if (e.is_regular_file()) written.insert(e.path());
  }
  EXPECT_EQ(written, expected);
}

// Without a reference the size viewer shows the contigs of the minimum length and more: 500 bases
// is shown, 499 is not.
TEST(Run, SizeViewerShowsContigsOfTheMinimumLength) {
  const fs::path dir = fresh_dir("size_viewer");
  write_fasta(
      dir / "edge.fasta",
      {{"big", random_bases(3000, 51)}, {"keep500", random_bases(500, 52)}, {"drop499", random_bases(499, 53)}});
  const fs::path out = dir / "out";
  ASSERT_EQ(run_args({(dir / "edge.fasta").string(), "-o", out.string(), "--no-plots"}), 0);
  const std::string viewer = slurp(out / "contigview_viewers" / "contig_size_viewer.html");
  EXPECT_TRUE(contains(viewer, "keep500"));
  EXPECT_TRUE(contains(viewer, "big"));
  EXPECT_FALSE(contains(viewer, "drop499"));
}

// Each contig counts in the 5-point GC bin of its GC share, and the page's data and the assembly's
// GC chart place that bin at its own percentage: 21 bins from 0 to 100, a 25 % contig in the bar
// from 25 to 30 and a 60 % one in the bar from 60 to 65.
TEST(Run, ContigGcBinsOfFivePointsInThePageAndTheChart) {
  const fs::path dir = fresh_dir("contig_gc");
  std::string quarter, sixty;
  for (int i = 0; i < 250; ++i) quarter += "GAAT";  // 25 % GC
  for (int i = 0; i < 200; ++i) sixty += "GCGAT";   // 60 % GC
  write_fasta(dir / "asm.fasta", {{"quarter", quarter}, {"sixty", sixty}});
  const fs::path out = dir / "out";
  // In a process of its own, its standard output captured there.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::testing::internal::CaptureStdout();
    ::_exit(run_args({(dir / "asm.fasta").string(), "-o", out.string(), "--plots-format", "svg"}));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string xs, counts;
  for (int k = 0; k <= 20; ++k) {
    xs += (k ? "," : "") + std::to_string(5 * k);
    counts += std::string(k ? "," : "") + (k == 5 || k == 12 ? "1" : "0");
  }
  EXPECT_TRUE(
      contains(slurp(out / "report.html"), "\"list_of_GC_contigs_distributions\":[[[" + xs + "],[" + counts + "]]]"));
  // The chart's bars (filled rectangles in the assembly's colour), left to right: one per bin, of
  // equal width from the axis's left end, the two of height one at bins 5 and 12.
  const std::string svg = slurp(out / "basic_stats" / "asm_GC_content_plot.svg");
  static const std::regex bar(
      R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)" opacity="1" fill="#e31a1c" stroke="none"/>)re");
  std::vector<std::array<int, 4>> bars;  // left, top, right, bottom
  for (std::sregex_iterator m(svg.begin(), svg.end(), bar), end; m != end; ++m) {
    const int left = std::stoi((*m)[1]), top = std::stoi((*m)[2]);
    bars.push_back({left, top, left + std::stoi((*m)[3]), top + std::stoi((*m)[4])});
  }
  ASSERT_EQ(bars.size(), 21u);
  const int width = bars[0][2] - bars[0][0];
  std::vector<std::size_t> tall;
  for (std::size_t k = 0; k < bars.size(); ++k) {
    EXPECT_EQ(bars[k][0], bars[0][0] + static_cast<int>(k) * width) << k;
    if (bars[k][3] - bars[k][1] > 1) tall.push_back(k);
  }
  EXPECT_EQ(tall, (std::vector<std::size_t>{5, 12}));
  // Every chart's labels are text elements, black and opaque, in the sans-serif family: the Nx
  // chart's title among them.
  for (const char* chart : {"Nx_plot.svg", "cumulative_plot.svg", "GC_content_plot.svg", "asm_GC_content_plot.svg"}) {
    SCOPED_TRACE(chart);
    const std::string page = slurp(out / "basic_stats" / chart);
    static const std::regex text(
        R"re(<text x="-?\d+" y="-?\d+" dy="(0\.76em|0\.5ex)" text-anchor="(start|end|middle)" font-family="sans-serif" font-size="[0-9.e+-]+" opacity="1" fill="#000000"( transform="[^"]*")?>[^<]*</text>)re");
    const auto texts = std::distance(std::sregex_iterator(page.begin(), page.end(), text), std::sregex_iterator());
    EXPECT_GE(texts, 10) << page;
    std::size_t opened = 0;
    for (auto at = page.find("<text"); at != std::string::npos; at = page.find("<text", at + 1)) ++opened;
    EXPECT_EQ(static_cast<std::size_t>(texts), opened) << page;
  }
  EXPECT_TRUE(contains(slurp(out / "basic_stats" / "Nx_plot.svg"),
                       "<text x=\"500\" y=\"16\" dy=\"0.76em\" text-anchor=\"middle\" font-family=\"sans-serif\" "
                       "font-size=\"22.580645161290324\" opacity=\"1\" fill=\"#000000\">Nx</text>"));
}

TEST(Run, NoBrowserNoLink) {
  const fs::path dir = fresh_dir("no_link");
  const fs::path contigs = small_assembly(dir), out = dir / "out";
  fs::create_directories(dir / "b");
  fs::copy_file(contigs, dir / "b" / "asm.fasta");
  EXPECT_EQ(run_args({contigs.string(), (dir / "b" / "asm.fasta").string(), "-o", out.string(), "--no-plots"}), 0);
  const std::string page = slurp(out / "report.html");
  EXPECT_FALSE(contains(page, "contig_size_viewer.html"));
  EXPECT_FALSE(contains(page, "alignment_viewer.html"));
  EXPECT_TRUE(contains(page, "<div id=\"contigview-json\">{{ contigview }}</div>"));
}

// A label, contig names and a reference name that open markup: in every page of a run, with and
// without a reference, the browser shows them as text and their scripts never run (they would
// change the page's title).
TEST(Run, HostileLabelRunsNoScriptInAnyPage) {
  std::string browser;
  for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (::access(candidate, X_OK) == 0) browser = candidate;
  }
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  const std::string label = "y'><svg onload=document.title='X'>";
  const fs::path dir = fresh_dir("hostile_label");
  const std::string a = random_bases(30000, 21);
  // The contig and reference names come from the input too.
  write_fasta(dir / "ref.fasta", {{"chrA<svg/onload=document.title='R'>", a}});
  write_fasta(dir / "asm.fasta", {{"c1<svg/onload=document.title='C'>", a.substr(0, 12000)},
                                  {"c2'\"><img src=x onerror=document.title='C'>", a.substr(14000, 9000)}});
  std::vector<fs::path> pages;
  for (const bool reference : {false, true}) {
    const fs::path out = dir / (reference ? "withref" : "noref");
    std::vector<std::string> args = {(dir / "asm.fasta").string(), "-l", label, "-o", out.string(), "--threads", "1"};
    if (reference) args.insert(args.end(), {"-r", (dir / "ref.fasta").string()});
    ASSERT_EQ(run_args(args), 0);
    for (const auto& e : fs::recursive_directory_iterator(out)) {
      if (e.path().extension() == ".html") pages.push_back(e.path());
    }
  }
  // The report, the browser's menu and its size viewer on both roads, the alignment viewer too.
  ASSERT_GE(pages.size(), 6u);
  int n = 0;
  for (const auto& page : pages) {
    const fs::path dom = dir / ("dom" + std::to_string(n++) + ".html");
    const std::string cmd = "timeout 90 '" + browser +
                            "' --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
                            " --disable-component-update --disable-sync --proxy-server=http://127.0.0.1:9"
                            " --user-data-dir='" +
                            (dir / "profile").string() + "' --virtual-time-budget=3000 --dump-dom 'file://" +
                            page.string() + "' > '" + dom.string() + "' 2>/dev/null";
    // A browser that crashed (ended by a signal, seen under a loaded machine) is tried once more:
    // the page is under test, not the browser.
    int status = std::system(cmd.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) > 128 && WEXITSTATUS(status) != 124) status = std::system(cmd.c_str());
    ASSERT_EQ(status, 0) << page;
    const std::string text = slurp(dom);
    EXPECT_TRUE(contains(text, "<title>")) << page;
    for (const char* changed :
         {"<title>X</title>", "<title>C</title>", "<title>R</title>", "<svg onload", "<svg/onload", "<img src=\"x\""})
      EXPECT_FALSE(contains(text, changed)) << page << ": " << changed;
  }
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
}  // namespace orvan::asmqual::pipeline
