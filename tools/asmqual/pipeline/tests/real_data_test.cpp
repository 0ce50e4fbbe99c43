// The asmqual program on real assemblies: the four Klebsiella assemblies of the kaptive examples
// (without a reference, and two of them against a third), and the demo reads assembled in the
// fixture (without and with the demo reference, with gene finding by this system's predictor).
// Every report file is there, and the basic statistics match figures counted here from the
// FASTA text with no part of the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>

#include "support.hpp"

namespace orvan::asmqual::pipeline {
namespace {

using namespace testing;

// The source folder comes from a macro set at build time, so the examples are found whatever
// folder the test is started from; each test skips itself when its files are not there.
const fs::path kKaptive = fs::path(ORVAN_SOURCE_DIR) / "data/kaptive/usr/share/doc/kaptive/examples";
const fs::path kDemo = "/usr/share/unicycler-data/sample_data";
// The std::string operand makes this a concatenation; two plain literals could not be joined with
// +.
const std::string kBin = ORVAN_BINARY_DIR + std::string("/bin");

// Each test creates this folder before its first command, because the shell opens the log and
// console files in it before the program starts.
fs::path work() { return process_dir("asmqual_pipeline_realdata"); }

// The records of a FASTA file (gzip read through the system's gzip), as (name, sequence).
std::vector<std::pair<std::string, std::string>> records_of(const fs::path& p) {
  std::string text;
  if (p.extension() == ".gz") {
    const std::string cmd = "gzip -dc '" + p.string() + "'";
    std::FILE* f = ::popen(cmd.c_str(), "r");
    char buf[1 << 16];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    // A gzip that fails, on a damaged file for instance, shows up here as a test failure instead
    // of as a short list of records.
    EXPECT_EQ(::pclose(f), 0);
  } else {
    text = slurp(p);
  }
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    // A last line without a newline ends at the end of the text; the position then becomes size +
    // 1, which ends the loop.
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(at, nl - at);
    at = nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '>') {
      // The name ends at the first blank or tab: in ">contig_1 len=5" the blank is at 9, so
      // substr(1, 8) gives "contig_1". Without a blank the count becomes npos - 1, which substr
      // cuts to the rest of the line.
      out.push_back({line.substr(1, line.find_first_of(" \t") - 1), ""});
    } else if (!out.empty()) {
      // Sequence lines are joined, so a wrapped record gives one string; text ahead of the first
      // header belongs to no record and is dropped.
      out.back().second += line;
    }
  }
  return out;
}

// The expected figures are compared with the report's cells as text, so the number of decimals
// must be the one the report prints: 1 for auN, 2 for the percentages and for the N's.
std::string fixed(double v, int places) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

// The basic statistics, counted here: contigs of at least 500 bases.
std::map<std::string, std::string> expected_basic(const fs::path& p) {
  std::vector<std::uint64_t> kept;
  std::uint64_t gc = 0, known = 0, ns = 0;
  for (const auto& [name, seq] : records_of(p)) {
    // Contigs under 500 bases drop out before anything is counted, so they add neither to the
    // lengths nor to the GC and N figures. At least one contig must remain, since front() and the
    // divisions below need it.
    if (seq.size() < 500) continue;
    for (char c : seq) {
      const bool n = c == 'N' || c == 'n';
      // GC is a share of the bases that are not N, while the N's are set against the full length.
      // With 1000 bases, 100 of them N and 450 G or C, GC is 450 / 900 = 50.00 and the N's per 100
      // kbp are 10000.00.
      known += !n;
      gc += c == 'G' || c == 'C' || c == 'g' || c == 'c';
      ns += n;
    }
    kept.push_back(seq.size());
  }
  // Longest first: nx adds lengths up in this order, and front() is read as the largest contig.
  std::sort(kept.begin(), kept.end(), std::greater<>());
  std::uint64_t total = 0;
  double squares = 0;
  for (auto l : kept) total += l, squares += static_cast<double>(l) * static_cast<double>(l);
  // Walks down the sorted lengths until they hold x percent of the total, and gives that contig's
  // length (N) or its rank from 1 (L). For 5000, 3000 and 2000, N50 is 5000 with L50 1; at 90 the
  // sum 8000 is still short of 9000, so N90 is 2000 and L90 is 3.
  auto nx = [&](double x, bool want_l) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      sum += kept[i];
      if (static_cast<double>(sum) * 100.0 >= x * static_cast<double>(total))
        return std::to_string(want_l ? i + 1 : kept[i]);
    }
    return std::string("-");
  };
  std::map<std::string, std::string> m;
  m["# contigs"] = std::to_string(kept.size());
  m["Largest contig"] = std::to_string(kept.front());
  m["Total length"] = std::to_string(total);
  m["N50"] = nx(50, false);
  m["L50"] = nx(50, true);
  m["N90"] = nx(90, false);
  m["L90"] = nx(90, true);
  // The mean contig length weighted by length: 5000, 3000 and 2000 give 38,000,000 / 10,000 =
  // 3800.0.
  m["auN"] = fixed(squares / static_cast<double>(total), 1);
  m["GC (%)"] = fixed(100.0 * static_cast<double>(gc) / static_cast<double>(known), 2);
  m["# N's per 100 kbp"] = fixed(static_cast<double>(ns) * 100000.0 / static_cast<double>(total), 2);
  // Counting from the kept contigs loses nothing here, as the smallest threshold, 1000, lies above
  // the cut of 500. A contig exactly as long as the threshold counts.
  for (std::uint64_t t : {1000, 5000, 10000, 25000, 50000}) {
    std::uint64_t n = 0, s = 0;
    for (auto l : kept) {
      if (l >= t) ++n, s += l;
    }
    m["# contigs (>= " + std::to_string(t) + " bp)"] = std::to_string(n);
    m["Total length (>= " + std::to_string(t) + " bp)"] = std::to_string(s);
  }
  return m;
}

// Runs the built program through the shell and returns its exit code, or -1 when the shell did not
// exit normally. The arguments go in as they are, so callers quote their paths. The console text
// lands beside the output folder, in out + ".console", so it can be read even when the program
// creates no folder.
int asmqual(const std::string& args, const fs::path& out, const std::string& path_prefix = "") {
  // The prefix goes ahead of the existing PATH for this one command, so programs in that folder
  // are found first and the test's own environment stays as it was.
  const std::string env = path_prefix.empty() ? "" : "PATH='" + path_prefix + "':\"$PATH\" ";
  const std::string cmd =
      env + kBin + "/asmqual " + args + " -o '" + out.string() + "' > '" + out.string() + ".console' 2>&1";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The assemblies must be listed in the order they had on the command line, because the position in
// the list picks the column of the report.
void check_basic(const fs::path& tsv, const std::vector<fs::path>& assemblies) {
  const auto rows = read_tsv(tsv);
  for (std::size_t i = 0; i < assemblies.size(); ++i) {
    SCOPED_TRACE(assemblies[i].string());
    for (const auto& [metric, want] : expected_basic(assemblies[i])) EXPECT_EQ(cell(rows, metric, i), want) << metric;
  }
}

// Expected of runs that leave plots and pages switched on. The --x-for-Nx test turns both off and
// reads only report.tsv.
const std::vector<std::string> kAlways = {"report.txt",
                                          "report.tsv",
                                          "report.tex",
                                          "transposed_report.txt",
                                          "transposed_report.tsv",
                                          "transposed_report.tex",
                                          "report.pdf",
                                          "report.html",
                                          "asmqual.log",
                                          "basic_stats/Nx_plot.pdf",
                                          "basic_stats/cumulative_plot.pdf",
                                          "basic_stats/GC_content_plot.pdf"};
// Looked for in addition to the list above when a reference is given. Files named after an
// assembly, such as the gaps and alignment tables, are checked in the test that knows the labels.
const std::vector<std::string> kWithReference = {"basic_stats/NGx_plot.pdf",
                                                 "aligned_stats/NAx_plot.pdf",
                                                 "aligned_stats/NGAx_plot.pdf",
                                                 "aligned_stats/cumulative_plot.pdf",
                                                 "contigs_reports/misassemblies_report.txt",
                                                 "contigs_reports/misassemblies_report.tsv",
                                                 "contigs_reports/misassemblies_report.tex",
                                                 "contigs_reports/transposed_report_misassemblies.txt",
                                                 "contigs_reports/transposed_report_misassemblies.tsv",
                                                 "contigs_reports/transposed_report_misassemblies.tex",
                                                 "contigs_reports/unaligned_report.txt",
                                                 "contigs_reports/unaligned_report.tsv",
                                                 "contigs_reports/unaligned_report.tex",
                                                 "contigs_reports/misassemblies_plot.pdf",
                                                 "contigs_reports/misassemblies_frcurve_plot.pdf",
                                                 "genome_stats/genome_info.txt",
                                                 "contigview.html"};

void check_files(const fs::path& out, const std::vector<std::string>& names) {
  for (const auto& n : names) EXPECT_TRUE(fs::is_regular_file(out / n)) << n;
  // The PDF report has one page per table and plot, each drawn.
  const std::string info = "pdfinfo '" + (out / "report.pdf").string() + "' > /dev/null 2>&1";
  // Only pdfinfo's exit code counts, so the report must open as a PDF. pdfinfo has to be
  // installed: without it the shell returns 127 and the check fails.
  EXPECT_EQ(std::system(info.c_str()), 0);
}

// Aligned statistics stay within the assembly: NA curves never pass 100 %.
void check_aligned_within(const fs::path& tsv, std::size_t columns) {
  const auto rows = read_tsv(tsv);
  for (std::size_t i = 0; i < columns; ++i) {
    // stoull throws when a cell holds no number, which gtest reports as a failed test.
    const auto aligned = std::stoull(cell(rows, "Total aligned length", i));
    const auto total = std::stoull(cell(rows, "Total length", i));
    EXPECT_LE(aligned, total) << i;
    // The lower bound catches a run that aligned next to nothing, which the upper bound alone
    // would let pass.
    EXPECT_GT(aligned, total / 2) << i;
  }
}

TEST(AsmqualRealData, KaptiveAssemblies) {
  const std::vector<std::string> names = {"exact_match", "fragmented_assembly", "inexact_match", "very_poor_match"};
  std::vector<fs::path> files;
  std::string args;
  for (const auto& n : names) {
    files.push_back(kKaptive / (n + ".fasta.gz"));
    if (!fs::exists(files.back())) GTEST_SKIP() << "kaptive examples not unpacked";
    args += " '" + files.back().string() + "'";
  }
  fs::create_directories(work());
  const fs::path out = work() / "kaptive";
  ASSERT_EQ(asmqual(args, out), 0) << slurp(out.string() + ".console");
  check_files(out, kAlways);
  check_basic(out / "report.tsv", files);
  // The first row of the table holds the column labels: the file names without .fasta.gz, in
  // command-line order.
  EXPECT_EQ(read_tsv(out / "report.tsv").front().second, names);

  // Two of them against a third as the reference.
  const fs::path ref = work() / "exact_match.fasta";
  {
    std::string text;
    // The reference is written unpacked, with names cut at the first blank and each sequence on
    // one line.
    for (const auto& [name, seq] : records_of(files[0])) text += ">" + name + "\n" + seq + "\n";
    write_text(ref, text);
  }
  const fs::path with = work() / "kaptive_ref";
  // Positions in files follow names: 1 is fragmented_assembly, 3 is very_poor_match, and 0,
  // exact_match, has become the reference.
  ASSERT_EQ(asmqual("'" + files[1].string() + "' '" + files[3].string() + "' -r '" + ref.string() + "'", with), 0)
      << slurp(with.string() + ".console");
  check_files(with, kAlways);
  check_files(with, kWithReference);
  check_basic(with / "report.tsv", {files[1], files[3]});
  check_aligned_within(with / "report.tsv", 2);
  for (const auto& label : {"fragmented_assembly", "very_poor_match"}) {
    EXPECT_TRUE(fs::is_regular_file(with / "genome_stats" / (std::string(label) + "_gaps.txt")));
    EXPECT_TRUE(fs::is_regular_file(with / "contigs_reports" / ("all_alignments_" + std::string(label) + ".tsv")));
  }
  const auto rows = read_tsv(with / "report.tsv");
  std::uint64_t ref_len = 0;
  for (const auto& [name, seq] : records_of(ref)) ref_len += seq.size();
  EXPECT_EQ(cell(rows, "Reference length"), std::to_string(ref_len));
  // Removed only now, because the reference length above is counted from this file.
  fs::remove(ref);
}

// --x-for-Nx takes every x up to 100: N100 is the shortest kept contig and L100 their number;
// 101 is refused before anything is written.
TEST(AsmqualRealData, XForNxUpToAHundred) {
  const fs::path file = kKaptive / "fragmented_assembly.fasta.gz";
  if (!fs::exists(file)) GTEST_SKIP() << "kaptive examples not unpacked";
  std::vector<std::uint64_t> kept;
  std::uint64_t total = 0;
  for (const auto& [name, seq] : records_of(file)) {
    if (seq.size() >= 500) kept.push_back(seq.size()), total += seq.size();
  }
  std::sort(kept.begin(), kept.end(), std::greater<>());
  ASSERT_GT(kept.size(), 2u);
  fs::create_directories(work());
  for (const std::uint64_t x : {99, 100}) {
    SCOPED_TRACE(x);
    // The same rule as nx, in whole numbers. The sum reaches the total at the latest, so for x up
    // to 100 the loop never runs past the last contig; and as x is above 0 it takes at least one,
    // which keeps l - 1 valid.
    std::uint64_t sum = 0, l = 0;
    while (sum * 100 < x * total) sum += kept[l++];
    const fs::path out = work() / ("x" + std::to_string(x));
    ASSERT_EQ(asmqual("'" + file.string() + "' --x-for-Nx " + std::to_string(x) + " --no-plots --no-html", out), 0)
        << slurp(out.string() + ".console");
    const auto rows = read_tsv(out / "report.tsv");
    EXPECT_EQ(cell(rows, "N" + std::to_string(x)), std::to_string(kept[l - 1]));
    EXPECT_EQ(cell(rows, "L" + std::to_string(x)), std::to_string(l));
    // At 100 the sum must equal the whole total, so every kept contig is needed; this checks the
    // count made here, apart from the report.
    if (x == 100) {
      EXPECT_EQ(kept[l - 1], kept.back());
      EXPECT_EQ(l, kept.size());
    }
  }
  const fs::path refused = work() / "x101";
  EXPECT_EQ(asmqual("'" + file.string() + "' --x-for-Nx 101", refused), 2);
  EXPECT_EQ(slurp(refused.string() + ".console"), "Error: Invalid value for --x-for-Nx: must be in [0, 100]\n");
  // The console file lies beside this folder and not in it, so the folder's absence shows that the
  // refused run created no output.
  EXPECT_FALSE(fs::exists(refused));
}

TEST(AsmqualRealData, DemoReadsAssemblyWithAndWithoutReference) {
  if (!fs::exists(kDemo / "short_reads_1.fastq.gz")) GTEST_SKIP() << "demo reads not installed";
  fs::create_directories(work());
  const fs::path assembly = work() / "k55";
  const std::string assemble = kBin + "/graphasm-driver -o '" + assembly.string() +
                               "' --isolate --only-assembler -t 2 -k 55 -1 " +
                               (kDemo / "short_reads_1.fastq.gz").string() + " -2 " +
                               (kDemo / "short_reads_2.fastq.gz").string() + " > '" + assembly.string() + ".log' 2>&1";
  ASSERT_EQ(std::system(assemble.c_str()), 0);
  const fs::path contigs = assembly / "contigs.fasta";

  const fs::path plain = work() / "demo";
  ASSERT_EQ(asmqual("'" + contigs.string() + "'", plain), 0) << slurp(plain.string() + ".console");
  check_files(plain, kAlways);
  EXPECT_TRUE(fs::is_regular_file(plain / "contigview_viewers" / "contig_size_viewer.html"));
  check_basic(plain / "report.tsv", {contigs});

  // With the reference and gene finding by the predictor of this system.
  const fs::path with = work() / "demo_ref";
  // The build's bin folder is put first in PATH for this run only, so that gene finding picks up
  // the predictor built there.
  ASSERT_EQ(
      asmqual("'" + contigs.string() + "' -r " + (kDemo / "reference.fasta").string() + " --gene-finding", with, kBin),
      0)
      << slurp(with.string() + ".console");
  check_files(with, kAlways);
  check_files(with, kWithReference);
  check_basic(with / "report.tsv", {contigs});
  check_aligned_within(with / "report.tsv", 1);
  const auto rows = read_tsv(with / "report.tsv");
  EXPECT_NE(cell(rows, "Genome fraction (%)"), "<absent>");
  // The page's NAx curve ends at the aligned share of the assembly, never past 100 %.
  const std::string page = slurp(with / "report.html");
  const std::string open = "<div id=\"coord-nax-json\">";
  const auto at_nax = page.find(open);
  ASSERT_NE(at_nax, std::string::npos);
  // The JSON is the text between this opening tag and the next closing div.
  const auto from = at_nax + open.size();
  const auto nax = nlohmann::json::parse(page.substr(from, page.find("</div>", from) - from));
  double right = 0;
  for (const auto& series : nax.at("coord_x")) {
    for (const auto& x : series) right = std::max(right, x.get<double>());
  }
  // A curve that is empty or stops early would also stay under 100, hence the lower bound; the
  // small margin on the upper one allows for rounding in floating point.
  EXPECT_GT(right, 50.0);
  EXPECT_LE(right, 100.0 + 1e-6);
  // The page opened in the headless browser, when one is installed: no script error, and the
  // curves of the analysis drawn.
  for (const char* browser : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    // The first browser that can be executed is used and the loop then stops. With none installed
    // this part is passed over and the rest of the test still counts.
    if (::access(browser, X_OK) != 0) continue;
    const fs::path dom = with / "report.dom";
    const std::string cmd = "timeout 90 '" + std::string(browser) +
                            "' --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
                            " --disable-component-update --disable-sync --proxy-server=http://127.0.0.1:9"
                            " --user-data-dir='" +
                            (work() / "profile").string() +
                            "' --virtual-time-budget=5000 --window-size=1400,1800 --dump-dom 'file://" +
                            (with / "report.html").string() + "' > '" + dom.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string text = slurp(dom);
    EXPECT_NE(text.find("id=\"script-errors\" data-count=\"0\""), std::string::npos);
    for (const char* plot : {"nax-plot", "ngax-plot", "frc-plot"}) {
      const auto at = text.find(std::string("id=\"") + plot + "\"");
      ASSERT_NE(at, std::string::npos) << plot;
      EXPECT_NE(text.find("data-series=\"1\"", at), std::string::npos) << plot;
    }
    break;
  }
  // The gene counts are those of the predictor's own GFF file, counted here.
  const std::string gff = slurp(with / "predicted_genes" / "contigs_genecall_genes.gff");
  std::uint64_t genes = 0, long_genes = 0;
  std::size_t at = 0;
  while (at < gff.size()) {
    std::size_t nl = gff.find('\n', at);
    if (nl == std::string::npos) nl = gff.size();
    const std::string line = gff.substr(at, nl - at);
    at = nl + 1;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::size_t p = 0;
    while (true) {
      const auto tab = line.find('\t', p);
      // Without a further tab the length is cut to the rest of the line, so the last field is
      // stored before the loop ends; empty fields are kept, which holds the column numbers steady.
      f.push_back(line.substr(p, tab - p));
      if (tab == std::string::npos) break;
      p = tab + 1;
    }
    // A GFF feature line has nine columns; anything else in the file is not a gene.
    if (f.size() != 9) continue;
    ++genes;
    // GFF start and end (columns 4 and 5) are counted from 1 and both belong to the gene, hence
    // the + 1: 101 to 1600 is 1500 bases and counts as long.
    if (std::stoll(f[4]) - std::stoll(f[3]) + 1 >= 1500) ++long_genes;
  }
  // Keeps the comparisons below from passing on an empty gene file, where both sides could be 0.
  ASSERT_GT(genes, 50u);
  EXPECT_EQ(cell(rows, "# predicted genes (unique)"), std::to_string(genes));
  EXPECT_EQ(cell(rows, "# predicted genes (>= 1500 bp)"), std::to_string(long_genes));
  fs::remove_all(assembly);  // the reports stay until the process's tests have all passed
}

}  // namespace
}  // namespace orvan::asmqual::pipeline
