/*
 * Checks the alignment event dump at three levels: the text of one line, the file that collects
 * lines, and a whole mapping run that is asked for the dump through an environment variable. The
 * mapping test first makes a plain run as its reference, then repeats it with the dump on for one
 * and for three threads. Results must match the plain run, and the dumped lines must match between
 * thread counts.
 */
#include "orvan/refhits/matrix_events.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "orvan/base/error.hpp"
#include "orvan/refhits/run_driver.hpp"
#include "query_fixtures.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

TEST(MatrixEvents, LineCarriesTheNumbersAndBothCodeRows) {
  // Each column code becomes two hex digits, so the four codes 0, 1, 5, 3 print as 00010503. With
  // a span of 0 the row pointers may be null, and both row cells stay as empty fields between
  // their tabs.
  const std::uint8_t t[] = {0, 1, 5, 3}, q[] = {0, 4, 2, 3};
  const struct {
    MatrixEvent event;
    std::string line;
  } cases[] = {
      {{3, 7, 20, 9, 4, 2, 16, t, q}, "MATRIX\t3\t7\t20\t9\t4\t2\t16\t00010503\t00040203\n"},
      {{1, 0, 1500, -2, 0, 0, 0, nullptr, nullptr}, "MATRIX\t1\t0\t1500\t-2\t0\t0\t0\t\t\n"},  // no columns
  };
  for (const auto& c : cases) {
    std::string out;
    append_matrix_event(out, c.event);
    EXPECT_EQ(out, c.line);
  }
}

TEST(MatrixEvents, FileTakesLinesAndReportsFailures) {
  const auto dir = testing::scratch_dir("matrix-events");
  const std::uint8_t t[] = {2}, q[] = {5};
  {
    // The inner scope destroys the writer before the file is read back. Raw text lands after the
    // event, unchanged and in call order.
    MatrixEventFile f((dir / "events.txt").string());
    f.write({1, 0, 10, 1, 1, 0, 0, t, q});
    f.write_text("MATRIX\tx\n");
    f.flush();
  }
  EXPECT_EQ(testing::read_all(dir / "events.txt"), "MATRIX\t1\t0\t10\t1\t1\t0\t0\t02\t05\nMATRIX\tx\n");
  EXPECT_THROW(MatrixEventFile((dir / "missing" / "events.txt").string()), base::Error);
  if (std::FILE* full = std::fopen("/dev/full", "wb")) {
    std::fclose(full);
    MatrixEventFile f("/dev/full");
    // The error may surface in a write or only at the flush, depending on buffering, so both sit
    // inside the expectation. The loop offers 2000 lines of 28 bytes, 56000 bytes in all.
    EXPECT_THROW(
        {
          for (int i = 0; i < 2000; ++i) f.write({1, 0, 10, 1, 1, 0, 0, t, q});
          f.flush();
        },
        base::Error);
  }
}

// A mapping run with the dump on writes one line per accepted read of every assembled template,
// whatever the thread count, and the same results as without it.
TEST(MatrixEvents, MappingRunDumpsEveryAcceptedRead) {
  const auto dir = testing::scratch_dir("matrix-run");
  const std::string gene = testing::random_dna(700, 401), other = testing::random_dna(700, 402);
  testing::write_all(dir / "genes.fa", ">g1\n" + gene + "\n>g2\n" + other + "\n");
  const std::string db = (dir / "genes").string();
  testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});
  std::string reads;
  // Windows of 120 bases start at 0, 20, ... 580, since 580 + 120 = 700, which gives 30 reads.
  for (std::size_t at = 0, k = 0; at + 120 <= gene.size(); at += 20, ++k)
    reads += "@r" + std::to_string(k) + "\n" + gene.substr(at, 120) + "\n+\n" + std::string(120, 'I') + "\n";
  testing::write_all(dir / "reads.fq", reads);
  MappingOptions o;
  o.single_end_files = {(dir / "reads.fq").string()};
  o.template_dbs = {db};
  o.one_to_one = o.mem_mode = o.both_thresholds = true;
  o.output_prefix = (dir / "plain").string();
  std::ostringstream progress;
  run_mapping(o, progress);

  // Holds the lines of the one-thread pass for comparison with the next; a set, because line order
  // may vary with threads.
  std::set<std::string> first;
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(threads);
    const auto events = dir / (std::string("events-") + threads + ".txt");
    ASSERT_EQ(setenv("REFHITS_DUMP_MATRIX_EVENTS", events.c_str(), 1), 0);
    ASSERT_EQ(setenv("REFHITS_PROFILE", "", 1), 0);
    o.threads = std::stoi(threads);
    o.no_frag_file = true;  // the dump alone asks for the per-read path
    o.output_prefix = (dir / (std::string("dumped-") + threads)).string();
    std::ostringstream profiled;
    run_mapping(o, profiled);
    // The environment belongs to the whole process, so later runs would dump too if this stayed
    // set.
    unsetenv("REFHITS_DUMP_MATRIX_EVENTS");
    unsetenv("REFHITS_PROFILE");
    EXPECT_EQ(testing::read_all(o.output_prefix + ".res"), testing::read_all(dir / "plain.res"));
    EXPECT_NE(profiled.str().find("# REFHITS_PROFILE\talignment\t"), std::string::npos);

    std::istringstream lines(testing::read_all(events));
    std::set<std::string> seen;
    std::set<std::string> numbers;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream f(line);
      std::string tag, tmpl, read, length, score, span, start, flag, trow, qrow;
      for (auto* cell : {&tag, &tmpl, &read, &length, &score, &span, &start, &flag, &trow, &qrow})
        std::getline(f, *cell, '\t');
      EXPECT_EQ(tag, "MATRIX");
      EXPECT_EQ(tmpl, "1");
      EXPECT_EQ(length, "700");
      // Two hex digits per column: a span of 120 needs 240 characters.
      EXPECT_EQ(trow.size(), 2 * std::stoul(span)) << line;
      EXPECT_EQ(qrow.size(), trow.size()) << line;
      EXPECT_GE(std::stoi(score), 100) << line;  // exact reads of 120 bases
      numbers.insert(read);
      seen.insert(line);
    }
    EXPECT_EQ(numbers.size(), 30u);  // every read, each once
    if (first.empty())
      first = seen;
    else
      EXPECT_EQ(seen, first);
  }
}

}  // namespace
}  // namespace orvan::refhits
