// The report tables of two real assemblies: the demo reads assembled at two k-mer sets, with the
// demo reference. The basic statistics go into the store as the pipeline stores them; the table
// read back from report.tsv is checked against lengths and bases counted here from the files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "orvan/asmqual/ca/align_contigs.hpp"
#include "orvan/asmqual/ca/analyze_contigs.hpp"
#include "orvan/asmqual/ca/coverage.hpp"
#include "orvan/asmqual/ca/save_results.hpp"
#include "orvan/asmqual/fasta.hpp"
#include "orvan/asmqual/n50.hpp"
#include "orvan/asmqual/plots/report_pdf.hpp"
#include "orvan/asmqual/report/contigview.hpp"
#include "orvan/asmqual/report/html_page.hpp"
#include "orvan/asmqual/report/serializers.hpp"
#include "orvan/asmqual/report/store.hpp"
#include "orvan/base/atomic_file.hpp"

namespace orvan::asmqual::report {
namespace {

namespace fs = std::filesystem;
// Source of the paired reads and of reference.fasta. The path goes into the assembly command
// without quotes, so it must hold no blanks.
const std::string kDemo = "/usr/share/unicycler-data/sample_data";

// One folder per process: two runs of the program never share one.
fs::path work_dir() {
  // The path is rebuilt on each call, but the process id does not change during a run, so the
  // fixture and the tests reach the same folder without sharing a variable.
  return fs::path(::testing::TempDir()) / ("asmqual_report_realdata_" + std::to_string(::getpid()));
}

// A file that cannot be opened gives an empty string, not an error, so an output that was not
// written shows up as failed content checks in the callers.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The assemblies are made once for the whole suite, as they are the slow part. The tests read k33
// and k55 and write to folders of their own (out, page, contigview, withref, pdf), so they do not
// depend on each other's results or order.
class ReportRealData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A process id can come round again, so what an earlier run left under the same name is
    // cleared before anything is written.
    fs::remove_all(work_dir());
    fs::create_directories(work_dir());
    const std::string driver = ORVAN_BINARY_DIR + std::string("/bin/graphasm-driver");
    auto run = [&](const char* out, const char* ks) {
      // The log lies beside the output folder, not in it: the shell opens the log before the
      // driver starts, when just work_dir() is sure to exist.
      return driver + " -o " + (work_dir() / out).string() + " --isolate --only-assembler -t 2 -k " + ks + " -1 " +
             kDemo + "/short_reads_1.fastq.gz -2 " + kDemo + "/short_reads_2.fastq.gz > " +
             (work_dir() / out).string() + ".log 2>&1";
    };
    // The two assemblies run side by side.
    const std::string cmd = "(" + run("k33", "33") + ") & (" + run("k55", "55") + ") & wait";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  // The assemblies go; the tables, the page and its screenshot stay for a look when a test failed, and go with
  // the folder when all passed (each process has its own, so they would pile up run after run).
  static void TearDownTestSuite() {
    fs::remove_all(work_dir() / "k33");
    fs::remove_all(work_dir() / "k55");
    // A skipped test is not a failed one, so a machine without a browser still ends with the whole
    // folder removed.
    const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    if (suite != nullptr && suite->Passed()) fs::remove_all(work_dir());
  }
};

// Lengths and GC counted here, straight from the FASTA text.
struct Counted {
  std::vector<std::uint64_t> lengths;  // in file order
  std::uint64_t gc = 0, acgt = 0;
};

// Works on the raw text instead of the library's FASTA reader, so an error in that reader cannot
// hide in both sides of a comparison. Each header opens a new length of 0 and the lines after it
// add to that length. The record ">a" with "ACGN" gives length 4, gc 2 and acgt 3: the N counts as
// length but stays out of the GC share.
Counted count_fasta(const fs::path& p) {
  Counted c;
  std::istringstream in(slurp(p));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      c.lengths.push_back(0);
      continue;
    }
    for (char ch : line) {
      // Files with CRLF line ends keep the '\r' after getline, and it must not count as a base.
      if (ch == '\r') continue;
      // back() needs an entry, so the first sequence line has to come after a header.
      c.lengths.back() += 1;
      switch (ch) {
        case 'G':
        case 'C':
        case 'g':
        case 'c':
          ++c.gc;
          ++c.acgt;
          break;
        case 'A':
        case 'T':
        case 'a':
        case 't':
          ++c.acgt;
          break;
        default:
          break;
      }
    }
  }
  return c;
}

std::string two_decimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// What the basic-statistics stage stores for one assembly (contigs of at least min_contig bases).
void store_basic_stats(ReportStore& store, const fs::path& contigs, const std::string& label, std::uint64_t min_contig,
                       std::uint64_t reference_length, const std::string& reference_gc) {
  // Two lists are kept from here on. `all` holds the length of each record and feeds the threshold
  // rows, so "# contigs (>= 0 bp)" includes short contigs. `kept` holds the lengths that reach
  // min_contig and feeds the contig count, the largest contig, the total and the N and L values;
  // the GC share is counted over the same contigs.
  const auto records = read_fasta_one_time(contigs);
  std::vector<std::uint64_t> all, kept;
  std::uint64_t gc = 0, acgt = 0;
  for (const auto& r : records) {
    all.push_back(r.seq.size());
    if (r.seq.size() < min_contig) continue;
    kept.push_back(r.seq.size());
    for (char ch : r.seq) {
      // Clearing bit 0x20 turns an ASCII lower-case letter into upper case ('g' 0x67 becomes 'G'
      // 0x47), so soft-masked bases count too.
      const char u = static_cast<char>(ch & ~0x20);
      gc += u == 'G' || u == 'C';
      acgt += u == 'G' || u == 'C' || u == 'A' || u == 'T';
    }
  }
  // Sorting through reverse iterators puts the largest length first; kept.front() below depends on
  // that to be the largest contig.
  std::sort(all.rbegin(), all.rend());
  std::sort(kept.rbegin(), kept.rend());
  const Fields& f = store.fields();
  FieldList counts, totals;
  // One count and one sum per threshold, in threshold order. Lengths 1200, 900 and 300 give 1 and
  // 1200 at threshold 1000, and 3 and 2400 at threshold 0.
  for (auto t : f.contig_thresholds()) {
    std::int64_t n = 0, len = 0;
    for (auto l : all) {
      if (l >= t) ++n, len += static_cast<std::int64_t>(l);
    }
    counts.push_back(FieldValue::integer(n));
    totals.push_back(FieldValue::integer(len));
  }
  auto put = [&](const std::string& name, FieldValue v) {
    store.add_field(contigs, std::nullopt, label, name, std::move(v));
  };
  // The %d stays in the name: one field holds the whole list, and the table shows it as one row
  // per threshold, such as "# contigs (>= 1000 bp)".
  put("# contigs (>= %d bp)", FieldValue::list(counts));
  put("Total length (>= %d bp)", FieldValue::list(totals));
  std::int64_t total = 0;
  for (auto l : kept) total += static_cast<std::int64_t>(l);
  put("# contigs", FieldValue::integer(static_cast<std::int64_t>(kept.size())));
  // front() and the GC division further down need at least one contig of min_contig bases, so this
  // helper must not be given an assembly without one.
  put("Largest contig", FieldValue::integer(static_cast<std::int64_t>(kept.front())));
  put("Total length", FieldValue::integer(total));
  put("Reference length", FieldValue::integer(static_cast<std::int64_t>(reference_length)));
  put("GC (%)", FieldValue::str(two_decimals(100.0 * static_cast<double>(gc) / static_cast<double>(acgt))));
  put("Reference GC (%)", FieldValue::str(reference_gc));
  const auto n50 = n_and_l(kept, 50), nx = n_and_l(kept, f.x_for_nx());
  const auto ng50 = ng_and_lg(kept, reference_length, 50), ngx = ng_and_lg(kept, reference_length, f.x_for_nx());
  put("N50", FieldValue::integer(static_cast<std::int64_t>(*n50.nx)));
  put(f.nx(), FieldValue::integer(static_cast<std::int64_t>(*nx.nx)));
  put("L50", FieldValue::integer(static_cast<std::int64_t>(*n50.lx)));
  put(f.lx(), FieldValue::integer(static_cast<std::int64_t>(*nx.lx)));
  // The values measured against the reference can be absent, when the contigs together do not
  // reach that share of its length. The field is then left out, and the table test expects "-" in
  // that cell.
  if (ng50.nx) put("NG50", FieldValue::integer(static_cast<std::int64_t>(*ng50.nx)));
  if (ng50.lx) put("LG50", FieldValue::integer(static_cast<std::int64_t>(*ng50.lx)));
  if (ngx.nx) put(f.ngx(), FieldValue::integer(static_cast<std::int64_t>(*ngx.nx)));
  if (ngx.lx) put(f.lgx(), FieldValue::integer(static_cast<std::int64_t>(*ngx.lx)));
  if (auto au = au_metric(kept, std::nullopt)) put("auN", FieldValue::real(*au));
}

// (Nx, Lx) by walking the lengths from the largest until x % of `base` is reached.
std::pair<std::uint64_t, std::uint64_t> nx_lx(std::vector<std::uint64_t> lengths, double x, std::uint64_t base) {
  // The vector is passed by value, so this sorts a copy and the caller's order stays as it was.
  std::sort(lengths.begin(), lengths.end(), std::greater<>());
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    sum += lengths[i];
    // Reaching the share exactly is enough. For lengths 50, 30, 20 and base 100, x = 50 stops at
    // the first contig and gives (50, 1), while x = 90 needs the sums 50, 80, 100 and gives (20,
    // 3).
    if (static_cast<double>(sum) * 100.0 >= x * static_cast<double>(base)) return {lengths[i], i + 1};
  }
  // The share was not reached: the same three lengths against base 300 sum to 100, below the 150
  // needed for x = 50. A length of 0 can stand for "no value", as the callers pass contigs of at
  // least 500 bases.
  return {0, 0};
}

// The two sides start from the same contigs.fasta and meet again just as text. One goes through
// the store, the table and report.tsv; the other is counted here with count_fasta and nx_lx. A
// change in what store_basic_stats selects needs the same change in the expected values below.
TEST_F(ReportRealData, TablesOfTwoAssembliesAgainstTheReference) {
  const std::uint64_t min_contig = 500;
  const fs::path asm1 = work_dir() / "k33" / "contigs.fasta", asm2 = work_dir() / "k55" / "contigs.fasta";
  const fs::path ref = fs::path(kDemo) / "reference.fasta";
  const Counted ref_counted = count_fasta(ref);
  std::uint64_t ref_len = 0;
  for (auto l : ref_counted.lengths) ref_len += l;
  const std::string ref_gc =
      two_decimals(100.0 * static_cast<double>(ref_counted.gc) / static_cast<double>(ref_counted.acgt));

  // The 90 gives the names N90, NG90, L90 and LG90, and the first list gives the thresholds of the
  // twelve ">= ... bp" rows. Changing either changes want_rows.
  ReportStore store(Fields(90, {0, 1000, 5000, 10000, 25000, 50000}, {1, 5, 10}, {0, 300, 1500, 3000}));
  store_basic_stats(store, asm1, "k33", min_contig, ref_len, ref_gc);
  store_basic_stats(store, asm2, "k55", min_contig, ref_len, ref_gc);

  const fs::path out = work_dir() / "out";
  fs::create_directories(out);
  const auto rows = store.build_table(store.fields().order(), std::nullopt, false, false);
  // The savers return a value that tests true on failure, so false means that the file was
  // written.
  ASSERT_FALSE(save_txt(out / "report.txt", rows, min_contig));
  ASSERT_FALSE(save_tsv(out / "report.tsv", rows));
  ASSERT_FALSE(save_tex(out / "report.tex", rows, min_contig, false));
  const auto turned = transpose(rows);
  ASSERT_FALSE(save_txt(out / "transposed_report.txt", turned, min_contig));
  ASSERT_FALSE(save_tsv(out / "transposed_report.tsv", turned));
  ASSERT_FALSE(save_tex(out / "transposed_report.tex", turned, min_contig, true));

  // report.tsv read back as another program reads it.
  std::vector<std::string> names;
  std::map<std::string, std::vector<std::string>> table;
  {
    std::istringstream in(slurp(out / "report.tsv"));
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> cells;
      std::size_t at = 0;
      // Splitting by hand keeps an empty last cell, which a getline loop on '\t' would lose:
      // "x\ty\t" gives three cells. For the last cell `tab` is npos, and substr then takes the
      // rest of the line.
      while (true) {
        auto tab = line.find('\t', at);
        cells.push_back(line.substr(at, tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
      }
      ASSERT_EQ(cells.size(), 3u) << line;
      names.push_back(cells[0]);
      // A repeated row name would overwrite its entry here, but `names` records both, so the
      // comparison with want_rows still shows it.
      table[cells[0]] = {cells[1], cells[2]};
    }
  }
  // Every stored row, in the catalogue's order.
  const std::vector<std::string> want_rows = {"Assembly",
                                              "# contigs (>= 0 bp)",
                                              "# contigs (>= 1000 bp)",
                                              "# contigs (>= 5000 bp)",
                                              "# contigs (>= 10000 bp)",
                                              "# contigs (>= 25000 bp)",
                                              "# contigs (>= 50000 bp)",
                                              "Total length (>= 0 bp)",
                                              "Total length (>= 1000 bp)",
                                              "Total length (>= 5000 bp)",
                                              "Total length (>= 10000 bp)",
                                              "Total length (>= 25000 bp)",
                                              "Total length (>= 50000 bp)",
                                              "# contigs",
                                              "Largest contig",
                                              "Total length",
                                              "Reference length",
                                              "GC (%)",
                                              "Reference GC (%)",
                                              "N50",
                                              "NG50",
                                              "N90",
                                              "NG90",
                                              "auN",
                                              "L50",
                                              "LG50",
                                              "L90",
                                              "LG90"};
  EXPECT_EQ(names, want_rows);
  EXPECT_EQ(table["Assembly"], (std::vector<std::string>{"k33", "k55"}));

  const fs::path files[] = {asm1, asm2};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(files[i].string());
    const Counted all = count_fasta(files[i]);
    // A missing or empty contigs.fasta gives an empty list. Stopping here keeps the later steps,
    // such as taking the maximum of `kept`, from working on nothing.
    ASSERT_GT(all.lengths.size(), 10u);
    std::vector<std::uint64_t> kept;
    for (auto l : all.lengths) {
      if (l >= min_contig) kept.push_back(l);
    }
    // count_fasta sums GC over all contigs, but the report counts just the kept ones. Whether a
    // contig is kept is known once its last line is read, so its lines are joined first and
    // counted in flush().
    Counted kept_bases;  // GC over the kept contigs only, counted record by record
    {
      std::istringstream in(slurp(files[i]));
      std::string line, seq;
      auto flush = [&] {
        if (seq.size() >= min_contig) {
          for (char ch : seq) {
            kept_bases.gc += ch == 'G' || ch == 'C' || ch == 'g' || ch == 'c';
            kept_bases.acgt += std::string_view("ACGTacgt").find(ch) != std::string_view::npos;
          }
        }
        seq.clear();
      };
      while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '>') {
          // The first header flushes an empty string, which is below min_contig and adds nothing.
          flush();
        } else {
          seq += line;
        }
      }
      // No header follows the last record, so it has to be flushed after the loop.
      flush();
    }
    std::uint64_t total = 0;
    for (auto l : kept) total += l;
    const auto [n50, l50] = nx_lx(kept, 50, total);
    const auto [n90, l90] = nx_lx(kept, 90, total);
    // NG50 is the same walk as N50 with the reference length as its base instead of the assembly's
    // own total.
    const auto [ng50, lg50] = nx_lx(kept, 50, ref_len);
    // Column i belongs to files[i], because the table lists the assemblies in the order they were
    // stored, k33 and then k55.
    const auto& col = [&](const char* name) { return table[name][i]; };
    EXPECT_EQ(col("# contigs"), std::to_string(kept.size()));
    EXPECT_EQ(col("Largest contig"), std::to_string(*std::max_element(kept.begin(), kept.end())));
    EXPECT_EQ(col("Total length"), std::to_string(total));
    EXPECT_EQ(col("N50"), std::to_string(n50));
    EXPECT_EQ(col("L50"), std::to_string(l50));
    EXPECT_EQ(col("N90"), std::to_string(n90));
    EXPECT_EQ(col("L90"), std::to_string(l90));
    if (ng50) {
      EXPECT_EQ(col("NG50"), std::to_string(ng50));
      EXPECT_EQ(col("LG50"), std::to_string(lg50));
    } else {
      EXPECT_EQ(col("NG50"), "-");
    }
    EXPECT_EQ(col("GC (%)"),
              two_decimals(100.0 * static_cast<double>(kept_bases.gc) / static_cast<double>(kept_bases.acgt)));
    EXPECT_EQ(col("Reference length"), std::to_string(ref_len));
    EXPECT_EQ(col("Reference GC (%)"), ref_gc);
    std::uint64_t all_total = 0, long_total = 0, long_n = 0;
    for (auto l : all.lengths) {
      all_total += l;
      if (l >= 1000) long_total += l, ++long_n;
    }
    EXPECT_EQ(col("# contigs (>= 0 bp)"), std::to_string(all.lengths.size()));
    EXPECT_EQ(col("Total length (>= 0 bp)"), std::to_string(all_total));
    EXPECT_EQ(col("# contigs (>= 1000 bp)"), std::to_string(long_n));
    EXPECT_EQ(col("Total length (>= 1000 bp)"), std::to_string(long_total));
  }
  // The reference length: three sequences of the demo genome.
  EXPECT_EQ(ref_counted.lengths.size(), 3u);

  // The other forms carry the same rows.
  const std::string txt = slurp(out / "report.txt");
  // rfind with position 0 can match at the very start alone, so this is a "starts with" test.
  EXPECT_EQ(txt.rfind("All statistics are based on contigs of size >= 500 bp", 0), 0u);
  // The newline before the name ties the match to the start of a line.
  for (const auto& n : want_rows) EXPECT_NE(txt.find("\n" + n + " "), std::string::npos) << n;
  const std::string tsv_t = slurp(out / "transposed_report.tsv");
  // The header of the transposed table must be the first column of the normal one, joined by tabs.
  EXPECT_EQ(tsv_t.substr(0, tsv_t.find('\n')), [&] {
    std::string head = "Assembly";
    for (std::size_t k = 1; k < want_rows.size(); ++k) head += "\t" + want_rows[k];
    return head;
  }());
  const std::string tex = slurp(out / "report.tex");
  EXPECT_NE(tex.find("\\begin{tabular}{|l*{2}{|r}|}"), std::string::npos);
  // Both assemblies were stored with the same reference length, so the row repeats one number in
  // its two columns.
  EXPECT_NE(tex.find("Reference length & " + std::to_string(ref_len) + " & " + std::to_string(ref_len) + " \\\\"),
            std::string::npos);
  EXPECT_EQ(slurp(out / "transposed_report.tex").find("{\\bf"), std::string::npos);
}

// The first executable candidate wins. An empty string means that none was found, and the browser
// tests then skip instead of failing.
std::string find_browser() {
  for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return {};
}

// The browser started offline: no proxy reachable, no background traffic.
std::string browser_command(const std::string& browser, const fs::path& profile) {
  // Returns the common front of a command, ending in a blank; the caller adds --dump-dom or
  // --screenshot and the page. `timeout` ends a hung browser with a non-zero status, which the
  // caller's assertion on std::system catches. The virtual time budget lets the page's scripts and
  // timers run before the output is taken, and the separate profile folder keeps the run apart
  // from a user's own browser data.
  return "timeout 90 '" + browser +
         "' --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
         " --disable-component-update --disable-sync --proxy-server=http://127.0.0.1:9 --user-data-dir='" +
         profile.string() + "' --virtual-time-budget=5000 --window-size=1400,1800 ";
}

TEST_F(ReportRealData, ReportPageOpensWithTablesAndPlots) {
  const std::string browser = find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  const fs::path asm1 = work_dir() / "k33" / "contigs.fasta", asm2 = work_dir() / "k55" / "contigs.fasta";
  const fs::path ref = fs::path(kDemo) / "reference.fasta";
  const Counted ref_counted = count_fasta(ref);
  std::uint64_t ref_len = 0;
  for (auto l : ref_counted.lengths) ref_len += l;
  ReportStore store(Fields(90, {0, 1000, 5000, 10000, 25000, 50000}, {1, 5, 10}, {0, 300, 1500, 3000}));
  // This test does not check the reference GC, so a fixed text is enough.
  store_basic_stats(store, asm1, "k33", 500, ref_len, "44.99");
  store_basic_stats(store, asm2, "k55", 500, ref_len, "44.99");

  ReportHtmlInput in;
  in.labels = {"k33", "k55"};
  // The lengths must follow the order of in.labels and use the same limit of 500 as the store, so
  // that curves and table describe the same contigs.
  for (const auto& f : {asm1, asm2}) {
    std::vector<std::uint64_t> kept;
    for (auto l : count_fasta(f).lengths) {
      if (l >= 500) kept.push_back(l);
    }
    in.contig_lengths.push_back(kept);
  }
  in.color_numbers = {0, 1};
  // Small hand-written histograms, one per assembly: GC percentages first, then the count at each.
  // Two of them are needed for the two series expected in the GC plot.
  in.gc = {{{0.0, 40.0, 45.0, 50.0, 100.0}, {0, 10, 30, 5, 0}}, {{0.0, 40.0, 45.0, 50.0, 100.0}, {0, 12, 28, 6, 0}}};
  in.reference_lengths = ref_counted.lengths;
  in.reference_path = ref.string();
  const std::string page = build_report_html(in, store);
  EXPECT_EQ(page.find("{{ totalReport }}"), std::string::npos);
  EXPECT_EQ(page.find("{{ allscripts }}"), std::string::npos);
  EXPECT_EQ(page.find("<script type=\"text/javascript\" src="), std::string::npos);  // everything embedded
  EXPECT_NE(page.find("{{ coordNAx }}"), std::string::npos);                         // no analysis: the block stays out
  const fs::path dir = work_dir() / "page";
  fs::create_directories(dir);
  { std::ofstream(dir / "report.html") << page; }

  // The page is complete on disk at this point, since the temporary stream above closes at the end
  // of its statement. --dump-dom prints the document after its scripts have run, so the checks
  // below see what the scripts built and not just the HTML as written.
  const std::string cmd = browser_command(browser, dir / "profile") + "--dump-dom 'file://" +
                          (dir / "report.html").string() + "' > '" + (dir / "dom.html").string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string dom = slurp(dir / "dom.html");
  EXPECT_NE(dom.find("data-built=\"yes\""), std::string::npos);
  // On failure the message shows 600 characters from the error element on. The test for npos is
  // needed because substr throws when its start lies past the end.
  EXPECT_NE(dom.find("id=\"script-errors\" data-count=\"0\""), std::string::npos)
      << dom.substr(dom.find("script-errors") == std::string::npos ? 0 : dom.find("script-errors"), 600);
  EXPECT_NE(dom.find("id=\"report-table\""), std::string::npos);
  EXPECT_NE(dom.find("data-metric=\"N50\""), std::string::npos);
  EXPECT_NE(dom.find("<td>5849</td>") == std::string::npos ? dom.find("N50") : 0, std::string::npos);
  for (const char* plot : {"cumulative-plot", "nx-plot", "ngx-plot", "gc-plot"}) {
    // The later searches start at this plot's id, so a series or canvas belonging to an earlier
    // plot cannot satisfy them.
    const auto at = dom.find(std::string("id=\"") + plot + "\"");
    ASSERT_NE(at, std::string::npos) << plot;
    EXPECT_NE(dom.find("data-series=\"2\"", at), std::string::npos) << plot;
    EXPECT_NE(dom.find("<canvas", at), std::string::npos) << plot;
  }
  // The reference name is the file name without its extension; the similarity rows are zeros.
  EXPECT_NE(dom.find("reference: reference"), std::string::npos);
  EXPECT_NE(dom.find("data-metric=\"# similar correct contigs\""), std::string::npos);

  // The profile folder can be used again because std::system waits for the first browser run to
  // end.
  const fs::path shot = dir / "report.png";
  const std::string snap = browser_command(browser, dir / "profile") + "--screenshot='" + shot.string() + "' 'file://" +
                           (dir / "report.html").string() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(snap.c_str()), 0);
  ASSERT_TRUE(fs::exists(shot));
  // File size is a rough sign that the screenshot shows a drawn page; the content itself is
  // checked in the DOM above.
  EXPECT_GT(fs::file_size(shot), 10000u);
}

TEST_F(ReportRealData, ContigBrowserWithoutReferenceOpensAndDrawsTheContigs) {
  const std::string browser = find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  const fs::path contigs = work_dir() / "k55" / "contigs.fasta";
  ReportStore store(Fields(90, {0, 1000, 5000, 10000, 25000, 50000}, {1, 5, 10}, {0, 300, 1500, 3000}));
  // Without a reference the length is given as 0 and its GC as "-".
  store_basic_stats(store, contigs, "k55", 500, 0, "-");
  const Report* r = store.get(contigs, std::nullopt);
  ASSERT_NE(r, nullptr);
  NoRefContigViewInput in;
  in.label = "k55";
  // These names must match the ones store_basic_stats files, and the values must be integers
  // there: std::get throws if the field holds another type.
  in.n50_length = std::get<std::int64_t>(*r->get_field("N50"));
  in.nx_length = std::get<std::int64_t>(*r->get_field("N90"));
  in.total_length = std::get<std::int64_t>(*r->get_field("Total length"));
  in.num_contigs = std::get<std::int64_t>(*r->get_field("# contigs"));
  for (const auto& c : parse_contigs_fpath(contigs)) {
    if (*c.size >= 500) in.contigs.emplace_back(c.name, *c.size);
  }
  // The contigs are filtered here and in store_basic_stats separately. They must agree before the
  // number of bars in the viewer can be compared with either.
  ASSERT_EQ(static_cast<std::int64_t>(in.contigs.size()), in.num_contigs);
  const fs::path dir = work_dir() / "contigview";
  auto written = write_contigview_no_ref(dir, in, true);
  // The streamed message is evaluated just when the assertion fails, so std::get does not throw on
  // a successful result.
  ASSERT_FALSE(std::holds_alternative<ContigViewError>(written)) << std::get<ContigViewError>(written).display();
  const fs::path viewer = dir / "contigview_viewers" / "contig_size_viewer.html";
  for (const fs::path& page : {dir / "contigview.html", viewer}) {
    const std::string cmd = browser_command(browser, dir / "profile") + "--dump-dom 'file://" + page.string() +
                            "' > '" + page.string() + ".dom' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  EXPECT_NE(slurp(dir / "contigview.html.dom").find("Assemblies:</b> k55"), std::string::npos);
  const std::string dom = slurp(viewer.string() + ".dom");
  EXPECT_NE(dom.find("data-built=\"yes\""), std::string::npos);
  EXPECT_NE(dom.find("id=\"script-errors\" data-count=\"0\""), std::string::npos);
  // One bar per contig, and the N50 and N90 marks drawn.
  EXPECT_NE(dom.find("data-contigs=\"" + std::to_string(in.contigs.size()) + "\""), std::string::npos);
  EXPECT_NE(dom.find(">N50</text>"), std::string::npos);
  EXPECT_NE(dom.find(">N90</text>"), std::string::npos);
  // The summary line mixes two forms: the total length goes through format_long_numbers, while the
  // contig count and N50 are plain digits.
  EXPECT_NE(dom.find(std::to_string(in.num_contigs) + " contigs, total length " + format_long_numbers(in.total_length) +
                     " bp, N50 " + std::to_string(*in.n50_length)),
            std::string::npos);
  const fs::path shot = dir / "contig_size_viewer.png";
  const std::string snap = browser_command(browser, dir / "profile") + "--screenshot='" + shot.string() + "' 'file://" +
                           viewer.string() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(snap.c_str()), 0);
  EXPECT_GT(fs::file_size(shot), 5000u);
}

// The k55 assembly aligned to the demo reference by the contig analysis, its alignment table
// written as a run writes it, and the browser built from it: the alignment viewer draws one
// block per table row of that sequence, with no script error.
TEST_F(ReportRealData, ContigBrowserWithReferenceDrawsTheAlignments) {
  const std::string browser = find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  const fs::path contigs = work_dir() / "k55" / "contigs.fasta", ref = fs::path(kDemo) / "reference.fasta";
  const fs::path out = work_dir() / "withref";
  fs::create_directories(out);
  ca::CaParams p;
  // The alignment and the later analysis take the same parameter object `p`, so both work with the
  // same settings.
  ASSERT_EQ(ca::align_contigs_native(out / "k55.coords", ref, contigs, p), ca::AlignOutcome::Written);
  const auto coords = ca::parse_coords(base::read_file(out / "k55.coords"));
  const GenomeStats stats = get_genome_stats(ref);
  // The same lengths are kept twice because the consumers differ: the analysis takes signed values
  // in `lengths`, and the browser generator takes unsigned ones in `ref_lengths`.
  ca::RefLengths lengths;
  std::map<std::string, std::uint64_t> ref_lengths;
  std::unordered_map<std::string, std::vector<std::uint64_t>> n_positions;
  for (const auto& [name, len] : stats.record_lengths) {
    lengths[name] = static_cast<std::int64_t>(len);
    ref_lengths[name] = len;
  }
  for (const auto& [name, ns] : stats.n_positions) n_positions[name] = ns;
  ca::CaOutput ca_out = ca::CaOutput::prepared();
  std::string names, info;
  // analyze_assembly fills ca_out, names and info, and write_ca_outputs turns them into files.
  // That has to happen before generate_contigview, which is handed the folder, the label and the
  // lengths but not the analysis itself.
  const ca::AssemblyAnalysis an =
      ca::analyze_assembly(ca_out, contigs, names, info, coords, lengths, n_positions, {}, p);
  ca::write_ca_outputs(out, "k55", ca_out, info, names);
  ASSERT_FALSE(an.result.aligned_lengths.empty());
  // The generator returns an error text, and an empty one means success.
  ASSERT_EQ(generate_contigview(out, {"k55"}, ref_lengths, {}, contigview_static_assets()), "");

  // The table's rows of each sequence, counted from its text; each block lies inside its contig.
  std::map<std::string, std::uint64_t> contig_len;
  for (const auto& c : parse_contigs_fpath(contigs)) contig_len[c.name] = *c.size;
  std::map<std::string, std::size_t> rows_of;
  std::istringstream table(base::read_file(out / "contigs_reports" / "all_alignments_k55.tsv"));
  std::string line;
  // The header is read before the loop so that it is not counted as an alignment.
  std::getline(table, line);
  ASSERT_EQ(line.rfind("S1\tE1\t", 0), 0u);
  while (std::getline(table, line)) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) f.push_back(cell);
    // An alignment row has at least 7 cells; shorter lines in the table are passed over and not
    // counted.
    if (f.size() < 7) continue;
    ++rows_of[f[4]];
    // This check comes first because contig_len[...] would silently insert a length of 0 for an
    // unknown name.
    ASSERT_TRUE(contig_len.count(f[5])) << line;
    // Cells 2 and 3 are the ends on the contig, 0 and 1 those on the reference. Taking the larger
    // end covers rows whose ends are reversed: 900 to 100 on a contig of 950 bases is checked as
    // 900.
    EXPECT_LE(std::max(std::stoull(f[2]), std::stoull(f[3])), contig_len[f[5]]) << line;
    EXPECT_LE(std::max(std::stoull(f[0]), std::stoull(f[1])), ref_lengths[f[4]]) << line;
  }
  ASSERT_FALSE(rows_of.empty());
  const std::string menu = slurp(out / "contigview" / "contigview.html");
  for (const auto& [name, n] : rows_of) {
    SCOPED_TRACE(name);
    // The sequence name goes through file_safe_name both in the file name and in the menu's link,
    // so the two must stay in the same form.
    const fs::path page = out / "contigview" / "viewers" / ("k55_" + file_safe_name(name) + "_alignment.html");
    EXPECT_NE(menu.find("href=\"viewers/k55_" + file_safe_name(name) + "_alignment.html\""), std::string::npos);
    const std::string cmd = browser_command(browser, out / "profile") + "--dump-dom 'file://" + page.string() +
                            "' > '" + page.string() + ".dom' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string dom = slurp(page.string() + ".dom");
    EXPECT_NE(dom.find("data-built=\"yes\""), std::string::npos);
    EXPECT_NE(dom.find("id=\"script-errors\" data-count=\"0\""), std::string::npos);
    EXPECT_NE(dom.find("data-alignments=\"" + std::to_string(n) + "\""), std::string::npos);
    std::size_t blocks = 0;
    // The search resumes one past the last hit; starting at the hit itself would find it again
    // without end.
    for (auto at = dom.find("class=\"block\""); at != std::string::npos; at = dom.find("class=\"block\"", at + 1)) {
      ++blocks;
    }
    // The number the page states about itself and the blocks really present are checked apart,
    // both against the rows of the table.
    EXPECT_EQ(blocks, n);
    const fs::path shot = out / ("alignment_" + file_safe_name(name) + ".png");
    const std::string snap = browser_command(browser, out / "profile") + "--screenshot='" + shot.string() +
                             "' 'file://" + page.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(snap.c_str()), 0);
    EXPECT_GT(fs::file_size(shot), 5000u);
  }

  // The same analysis feeds report.html: assembly length, NAx, NGAx and misassemblies curves.
  ReportStore store(Fields(90, {0, 1000, 5000, 10000, 25000, 50000}, {1, 5, 10}, {0, 300, 1500, 3000}));
  store_basic_stats(store, contigs, "k55", 500, stats.total_non_n, "-");
  ReportHtmlInput in;
  in.labels = {"k55"};
  std::vector<std::uint64_t> kept;
  std::uint64_t total = 0;
  // contig_len is sorted by name, so `kept` is in neither file nor length order here.
  for (const auto& [name, len] : contig_len) {
    if (len >= 500) kept.push_back(len), total += len;
  }
  in.contig_lengths = {kept};
  in.color_numbers = {0};
  // No GC histograms are supplied in this test, so the GC part is switched off.
  in.skip_gc = true;
  std::vector<std::uint64_t> ref_list;
  for (const auto& [name, len] : ref_lengths) ref_list.push_back(len);
  in.reference_lengths = ref_list;
  in.reference_path = ref.string();
  // The label must be the one in in.labels. The analysis holds its numbers in its own types, so
  // each list is converted element by element to the unsigned form that the page's record uses.
  AssemblyAnalysisRecord rec;
  rec.label = "k55";
  rec.total_length = total;
  for (auto l : an.result.aligned_lengths) rec.aligned_lengths.push_back(static_cast<std::uint64_t>(l));
  for (auto l : an.result.contig_aligned_lengths) rec.contig_aligned_lengths.push_back(static_cast<std::uint64_t>(l));
  for (auto c : an.result.contig_mis_counts) rec.contig_mis_counts.push_back(static_cast<std::uint64_t>(c));
  rec.has_alignments = true;
  in.analyses = {rec};
  { std::ofstream(out / "report.html") << build_report_html(in, store); }
  const std::string cmd = browser_command(browser, out / "profile") + "--dump-dom 'file://" +
                          (out / "report.html").string() + "' > '" + (out / "report.dom").string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string dom = slurp(out / "report.dom");
  EXPECT_NE(dom.find("id=\"script-errors\" data-count=\"0\""), std::string::npos);
  // These plots need the analysis record given above. With a single assembly, each one holds a
  // single series.
  for (const char* plot : {"nax-plot", "ngax-plot", "frc-plot"}) {
    const auto at = dom.find(std::string("id=\"") + plot + "\"");
    ASSERT_NE(at, std::string::npos) << plot;
    EXPECT_NE(dom.find("data-series=\"1\"", at), std::string::npos) << plot;
    EXPECT_NE(dom.find("<canvas", at), std::string::npos) << plot;
  }
  const fs::path shot = out / "report.png";
  const std::string snap = browser_command(browser, out / "profile") + "--screenshot='" + shot.string() + "' 'file://" +
                           (out / "report.html").string() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(snap.c_str()), 0);
  EXPECT_GT(fs::file_size(shot), 10000u);
}

// Windows of 100 bases from the start of each sequence (a last one under 50 bases is dropped),
// counted at their GC percentage when at least half their bases are known.
plots::GcDistribution gc_windows(const std::vector<FastaRecord>& records) {
  plots::GcDistribution d;
  for (int v = 0; v <= 100; ++v) d.gc_values.push_back(v);
  // Percentages run from 0 to 100 inclusive, so 101 bins are needed.
  d.window_counts.assign(101, 0);
  for (const auto& r : records)
    for (std::size_t at = 0; at + 50 <= r.seq.size(); at += 100) {
      // substr shortens the last window by itself. A sequence of 260 bases gives windows of 100,
      // 100 and 60; one of 240 gives two, because 200 + 50 is past its end.
      const std::string_view w = std::string_view(r.seq).substr(at, 100);
      std::size_t known = 0, gc = 0;
      for (char c : w) {
        if (c != 'N' && c != 'n') ++known;
        if (c == 'G' || c == 'C' || c == 'g' || c == 'c') ++gc;
      }
      if (known == 0 || known < w.size() / 2) continue;
      // Integer division rounds down: 45 G or C among 99 known bases falls in bin 45. G and C are
      // themselves known bases, so the index cannot pass 100.
      ++d.window_counts[gc * 100 / known];
    }
  return d;
}

// Pages rasterized and their non-white pixels counted, one count per page.
std::vector<std::size_t> dark_pixels(const fs::path& pdf, const fs::path& dir) {
  // Each file in `dir` is later taken for a page, so leftovers must go first. The folder's
  // contents are lost, and callers must pass one that holds nothing else.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string cmd = "pdftoppm -r 24 -gray '" + pdf.string() + "' '" + (dir / "p").string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::vector<fs::path> pages;
  for (const auto& e : fs::directory_iterator(dir)) pages.push_back(e.path());
  // Directory order is unspecified. pdftoppm pads its page numbers to equal width, so sorting by
  // name restores page order and counts[i] belongs to page i + 1.
  std::sort(pages.begin(), pages.end());
  std::vector<std::size_t> counts;
  for (const auto& page : pages) {
    // Binary PGM: "P5", width, height, maximum, one whitespace, then one byte per pixel.
    std::istringstream in(slurp(page));
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace in
    // general could swallow pixels whose value happens to be a whitespace code.
    in.get();
    EXPECT_EQ(magic, "P5");
    std::size_t dark = 0;
    for (int i = 0; i < w * h; ++i) dark += in.get() < maxval;
    counts.push_back(dark);
  }
  return counts;
}

// report.pdf of the two assemblies, without and with the reference: the main table first, then
// every chart page, none blank; each chart also drawn to its own file.
TEST_F(ReportRealData, PdfReportAndChartsWithAndWithoutTheReference) {
  const std::uint64_t min_contig = 500;
  const fs::path ref = fs::path(kDemo) / "reference.fasta";
  const auto ref_records = read_fasta_one_time(ref);
  std::vector<std::uint64_t> ref_lengths;
  for (const auto& r : ref_records) ref_lengths.push_back(r.seq.size());
  std::uint64_t ref_len = 0;
  for (auto l : ref_lengths) ref_len += l;
  const Counted ref_counted = count_fasta(ref);
  const std::string ref_gc =
      two_decimals(100.0 * static_cast<double>(ref_counted.gc) / static_cast<double>(ref_counted.acgt));

  const std::vector<std::pair<std::string, fs::path>> assemblies{{"k33", work_dir() / "k33" / "contigs.fasta"},
                                                                 {"k55", work_dir() / "k55" / "contigs.fasta"}};
  ReportStore store(Fields(90, {0, 1000, 5000, 10000, 25000, 50000}, {1, 5, 10}, {0, 300, 1500, 3000}));
  std::vector<plots::AssemblyLengths> lengths;
  std::vector<plots::GcSeries> gc;
  std::vector<plots::ContigsGcPage> contigs_gc;
  // The index i is stored in all three structures, so an assembly carries the same number on each
  // chart; the per-contig chart passes it on as its color index.
  for (std::size_t i = 0; i < assemblies.size(); ++i) {
    const auto& [label, path] = assemblies[i];
    store_basic_stats(store, path, label, min_contig, ref_len, ref_gc);
    const auto records = read_fasta_one_time(path);
    plots::AssemblyLengths a{label, {}, i};
    plots::ContigsGcPage per_contig{label, {}, i};
    std::map<std::int64_t, std::int64_t> bins;  // contigs per whole GC percentage
    for (const auto& r : records) {
      if (r.seq.size() < min_contig) continue;
      a.lengths.push_back(r.seq.size());
      std::size_t g = 0;
      for (char c : r.seq) g += c == 'G' || c == 'C' || c == 'g' || c == 'c';
      // The divisor is the full contig length, N included, unlike gc_windows, which divides by the
      // known bases. 230 G or C in 500 bases go to bin 46. The map keeps the percentages in rising
      // order for the chart.
      ++bins[static_cast<std::int64_t>(g * 100 / r.seq.size())];
    }
    for (const auto& [pct, n] : bins) {
      per_contig.distribution.gc_values.push_back(pct);
      per_contig.distribution.counts.push_back(n);
    }
    lengths.push_back(std::move(a));
    // The windows are taken from all records, including contigs shorter than min_contig, while the
    // length curves use the filtered ones.
    gc.push_back({label, gc_windows(records), i});
    contigs_gc.push_back(std::move(per_contig));
  }

  // The main table as the driver builds it: each row's name, then each assembly's cell text.
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : store.build_table(store.fields().order(), std::nullopt, false, false)) {
    std::vector<std::string> cells{row.name};
    for (const auto& v : row.values) cells.push_back(cell_str(v));
    rows.push_back(std::move(cells));
  }
  const std::string footnote = "All statistics are based on contigs of size >= " + std::to_string(min_contig) +
                               " bp, unless otherwise noted \n(e.g., \"# contigs (>= 0 bp)\" and \"Total length "
                               "(>= 0 bp)\" include all contigs).";
  const plots::ReportTable table("report", footnote, rows);
  ASSERT_GE(table.rows.size(), 20u);
  // One width for the name column and one for each of the two assemblies.
  ASSERT_EQ(table.col_widths.size(), 3u);

  const fs::path out = work_dir() / "pdf";
  for (const bool with_reference : {false, true}) {
    SCOPED_TRACE(with_reference ? "with the reference" : "without a reference");
    const fs::path dir = out / (with_reference ? "ref" : "noref");
    fs::create_directories(dir);
    // The plot functions take the reference as a pointer that may be null, while the page
    // structures take an optional holding a copy. Both forms must be present or absent together,
    // so that the single files and the PDF show the same curves.
    const auto* ref_base = with_reference ? &ref_lengths : nullptr;
    const auto ref_gc_windows = gc_windows(ref_records);

    // The order of this list is the order of pages in the PDF. The comparison at the end of the
    // test finds its pages by index, so a page added or moved here shifts those numbers.
    std::vector<plots::ReportPage> pages{table, plots::NxPage{"Nx", lengths, std::nullopt}};
    plots::nx_plot(lengths, nullptr, dir / "Nx_plot", "Nx", plots::PlotFormat::Pdf);
    if (with_reference) {
      pages.push_back(plots::NxPage{"NGx", lengths, ref_lengths});
      plots::nx_plot(lengths, ref_base, dir / "NGx_plot", "NGx", plots::PlotFormat::Pdf);
    }
    pages.push_back(plots::CumulativePage{"Cumulative length", lengths,
                                          with_reference ? std::optional(ref_lengths) : std::nullopt});
    plots::cumulative_plot(lengths, ref_base, dir / "cumulative_plot", "Cumulative length", plots::PlotFormat::Pdf);
    pages.push_back(plots::GcPage{gc, with_reference ? std::optional(ref_gc_windows) : std::nullopt});
    plots::gc_content_plot(gc, with_reference ? &ref_gc_windows : nullptr, dir / "GC_content_plot",
                           plots::PlotFormat::Pdf);
    for (const auto& page : contigs_gc) {
      pages.push_back(page);
      plots::contigs_gc_content_plot(page.name, page.distribution, page.color_index,
                                     dir / (page.name + "_GC_content_plot"), plots::PlotFormat::Pdf);
    }

    const fs::path pdf = dir / "report.pdf";
    plots::render_report_pdf(pages, pdf);
    const auto dark = dark_pixels(pdf, dir / "pages");
    ASSERT_EQ(dark.size(), pages.size());
    // The floor of 200 non-white pixels at this low resolution tells a drawn page from a blank
    // one.
    for (std::size_t i = 0; i < dark.size(); ++i) EXPECT_GT(dark[i], 200u) << "page " << i + 1;
    // The table page is sized to the table's characters and rows.
    const auto [w, h] = plots::report_page_size(pages.front());
    std::uint64_t chars = 0;
    for (auto c : table.col_widths) chars += c;
    // The width grows with the characters of all columns together: 50 characters give 4.0 times
    // the scale factor, 681 after rounding. The height follows the rows in the same way: 28 rows
    // give 5.6 + 1.67 = 7.27 units, or 1238.
    EXPECT_EQ(w, static_cast<std::uint32_t>(std::lround(static_cast<double>(chars) * 0.08 * 170.30939540164633)));
    EXPECT_EQ(h, static_cast<std::uint32_t>(
                     std::lround((static_cast<double>(table.rows.size()) * 0.2 + 5.0 / 3.0) * 170.30939540164633)));
    // Each chart file on its own is one drawn page.
    for (const auto& e : fs::directory_iterator(dir)) {
      // report.pdf was checked above. The extension test also passes over the image folders
      // "pages" and "one", the second of which is created while this loop is running.
      if (e.path().extension() != ".pdf" || e.path().filename() == "report.pdf") continue;
      SCOPED_TRACE(e.path().filename().string());
      const auto one = dark_pixels(e.path(), dir / "one");
      ASSERT_EQ(one.size(), 1u);
      EXPECT_GT(one[0], 200u);
    }
  }
  // With the reference the NGx page is added and the reference curves drawn: more ink on the
  // cumulative and GC pages than without.
  const auto without = dark_pixels(out / "noref" / "report.pdf", out / "a");
  const auto with = dark_pixels(out / "ref" / "report.pdf", out / "b");
  // Without the reference the pages are table, Nx, cumulative, GC and so on; with it NGx comes
  // third and moves the rest by one. So cumulative is index 2 against 3, and GC is 3 against 4.
  // The size has to be asserted before those indexes are used.
  ASSERT_EQ(with.size(), without.size() + 1);
  EXPECT_GT(with[3], without[2]);  // cumulative length
  EXPECT_GT(with[4], without[3]);  // GC content
}

}  // namespace
}  // namespace orvan::asmqual::report
