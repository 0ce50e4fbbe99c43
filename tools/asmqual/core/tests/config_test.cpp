/*
 * Checks how parsed options become a run configuration, and the text helpers that write that
 * configuration and the run's times into the log. Most tests start from the smallest accepted
 * command line, change one or two fields and validate the result. The outcome is a variant holding
 * either a configuration or an error, so tests that expect a refusal check which one it is before
 * reading it. Thread resolution is a separate step after validation and is tested as such.
 */
#include "orvan/asmqual/config.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orvan/asmqual/log.hpp"

namespace orvan::asmqual {

namespace {

// One contig file is needed, as an empty list is refused before the value checks and would hide
// the refusal a test is after.
AsmqualCli with_contigs() {
  AsmqualCli c;
  c.contigs = {"asm.fa"};
  return c;
}

}  // namespace

TEST(Config, ChecksRunInOrderAndTheFirstRefusalWins) {
  using K = ValidationError::Kind;
  struct Case {
    const char* what;
    // A plain function pointer is enough because none of the edits captures anything.
    void (*edit)(AsmqualCli&);
    K kind;
    const char* display;
  };
  // Two rows break two rules at once to pin the order: circos with pe1 must report circos, and an
  // empty contig list with identity 150 must report the missing files. The NaN row matters because
  // NaN fails every comparison, so a check written as "below 0 or above 100" would let it through.
  const Case cases[] = {
      {"circos with pe1",
       [](AsmqualCli& c) {
         c.circos = true;
         c.pe1 = "r1.fq";
       },
       K::Blocked,
       "'--circos' is not supported in asmqual v1.0. Circos visualization requires the external Circos tool."},
      {"glimmer", [](AsmqualCli& c) { c.glimmer = true; }, K::Blocked,
       "'--glimmer' is not supported in asmqual v1.0. Use --gene-finding (GeneCall) instead."},
      {"upper bound", [](AsmqualCli& c) { c.upper_bound_assembly = true; }, K::Blocked,
       "'--upper-bound-assembly' is not supported in asmqual v1.0. Upper-bound assembly analysis is disabled."},
      {"pe2", [](AsmqualCli& c) { c.pe2 = "r2.fq"; }, K::Blocked,
       "'reads analysis (--pe1/--pe2/--single)' is not supported in asmqual v1.0. Read-based metrics are disabled "
       "(offline mode)."},
      {"max ref number", [](AsmqualCli& c) { c.max_ref_number = 5; }, K::ReferenceSearchUnsupported,
       "Automatic NCBI reference search is not supported in asmqual v1.0. Provide reference(s) explicitly with "
       "-r/--reference."},
      {"no contigs before identity",
       [](AsmqualCli& c) {
         c.contigs.clear();
         c.min_identity = 150;
       },
       K::NoAssemblies, "No assembly files specified. Provide at least one contigs FASTA file."},
      {"identity 100.5", [](AsmqualCli& c) { c.min_identity = 100.5; }, K::InvalidValue,
       "Invalid value for --min-identity: must be in [0, 100]"},
      {"identity NaN", [](AsmqualCli& c) { c.min_identity = std::numeric_limits<double>::quiet_NaN(); },
       K::InvalidValue, "Invalid value for --min-identity: must be in [0, 100]"},
      {"x above 100", [](AsmqualCli& c) { c.x_for_nx = 101; }, K::InvalidValue,
       "Invalid value for --x-for-Nx: must be in [0, 100]"},
  };
  for (const auto& c : cases) {
    AsmqualCli cli = with_contigs();
    c.edit(cli);
    auto r = validate_and_build_config(cli);
    // Has to be an ASSERT: std::get below would throw if the variant held a configuration.
    ASSERT_TRUE(std::holds_alternative<ValidationError>(r)) << c.what;
    const auto& e = std::get<ValidationError>(r);
    EXPECT_EQ(e.kind, c.kind) << c.what;
    EXPECT_EQ(e.display(), c.display) << c.what;
  }
  // Both ends of the range are allowed; the refused values above are 100.5 and 101.
  for (double ok : {0.0, 100.0}) {
    AsmqualCli cli = with_contigs();
    cli.min_identity = ok;
    EXPECT_TRUE(std::holds_alternative<AsmqualConfig>(validate_and_build_config(cli)));
  }
  for (std::uint32_t x : {0u, 100u}) {
    AsmqualCli cli = with_contigs();
    cli.x_for_nx = x;
    auto built = validate_and_build_config(cli);
    ASSERT_TRUE(std::holds_alternative<AsmqualConfig>(built)) << x;
    EXPECT_EQ(std::get<AsmqualConfig>(built).x_for_nx, x);
  }
  // The reference limit is refused on its own, as a table row shows, but accepted once a reference
  // is given.
  AsmqualCli with_ref = with_contigs();
  with_ref.max_ref_number = 5;
  with_ref.reference = "rel/ref.fa";
  auto r = validate_and_build_config(with_ref);
  ASSERT_TRUE(std::holds_alternative<AsmqualConfig>(r));
  // The reference path stays relative, unlike the output folder, which is made absolute.
  EXPECT_EQ(std::get<AsmqualConfig>(r).reference, std::filesystem::path("rel/ref.fa"));
}

TEST(Config, LargeGenomeAndSwitches) {
  auto build = [](void (*edit)(AsmqualCli&)) {
    AsmqualCli cli = with_contigs();
    edit(cli);
    // If validation refuses the options, std::get throws and the test fails, so no separate check
    // is needed.
    return std::get<AsmqualConfig>(validate_and_build_config(cli));
  };
  auto large = build([](AsmqualCli& c) { c.large = true; });
  EXPECT_EQ(large.mode, RunMode::Large);
  EXPECT_EQ(large.min_contig, 3000u);
  EXPECT_EQ(large.min_alignment, 65u);
  EXPECT_EQ(large.extensive_misassembly_min_length, 7000u);
  // In large mode a min_contig of 1000 doesn't lower the 3000 of that mode.
  EXPECT_EQ(build([](AsmqualCli& c) {
              c.large = true;
              c.min_contig = 1000;
            }).min_contig,
            3000u);
  // The alignment length has no such floor: a given 500 is kept, and 65 remains when nothing is
  // set.
  EXPECT_EQ(build([](AsmqualCli& c) {
              c.large = true;
              c.min_alignment = 500;
            }).min_alignment,
            500u);
  EXPECT_EQ(build([](AsmqualCli& c) { c.min_contig = 1000; }).min_contig, 1000u);
  // Turning off the HTML report turns off the contig view too. The reverse doesn't hold, as the
  // next case shows.
  auto no_html = build([](AsmqualCli& c) { c.no_html = true; });
  EXPECT_FALSE(no_html.html_report);
  EXPECT_FALSE(no_html.contigview);
  auto no_cv = build([](AsmqualCli& c) { c.no_contigview = true; });
  EXPECT_TRUE(no_cv.html_report);
  EXPECT_FALSE(no_cv.contigview);
  auto emf = build([](AsmqualCli& c) { c.plots_format = PlotFormat::emf; });
  EXPECT_EQ(emf.plots_format, OutputPlotFormat::emf);
  // The number behind the enumerator is pinned as well, so reordering the formats fails here.
  EXPECT_EQ(static_cast<int>(emf.plots_format), 6);
  EXPECT_EQ(build([](AsmqualCli&) {}).plots_format, OutputPlotFormat::pdf);
  auto flags = build([](AsmqualCli& c) {
    c.no_plots = true;
    c.no_portable_html = true;
    c.no_gc = true;
  });
  EXPECT_FALSE(flags.draw_plots);
  EXPECT_FALSE(flags.portable_html);
  EXPECT_TRUE(flags.no_gc);
  auto rel = build([](AsmqualCli& c) { c.output_dir = "out/run"; });
  // A relative output folder is resolved against the working directory at validation time.
  EXPECT_EQ(*rel.output_dir, std::filesystem::current_path() / "out" / "run");
  EXPECT_EQ(AsmqualConfig::defaults().contig_thresholds,
            (std::vector<std::uint64_t>{0, 1000, 5000, 10000, 25000, 50000}));
  EXPECT_EQ(large.coverage_thresholds, (std::vector<std::uint32_t>{1, 5, 10}));
}

// With 0 given, the count is a quarter of the processors, rounded down and at least 1: 11 gives 2,
// 64 gives 16, and 1 or 2 still give 1. A given count is kept whatever the machine has.
TEST(Config, ThreadRule) {
  struct Case {
    std::uint64_t given;
    unsigned processors;
    std::uint64_t resolved;
  };
  for (const Case& c : {Case{0, 1, 1}, Case{0, 2, 1}, Case{0, 7, 1}, Case{0, 8, 2}, Case{0, 11, 2}, Case{0, 12, 3},
                        Case{0, 16, 4}, Case{0, 64, 16}, Case{3, 64, 3}}) {
    AsmqualCli cli = with_contigs();
    cli.threads = c.given;
    auto cfg = std::get<AsmqualConfig>(validate_and_build_config(cli));
    // Validation leaves the 0 in place; only resolve_threads replaces it.
    EXPECT_EQ(cfg.threads, c.given);
    cfg.resolve_threads(c.processors);
    EXPECT_EQ(cfg.threads, c.resolved) << c.processors;
  }
}

TEST(Config, ParameterBlockOfTheRunLog) {
  auto cfg = AsmqualConfig::defaults();
  cfg.threads = 4;
  // The block is compared whole, including the backslash and line feed in the middle, so its
  // layout is fixed along with the values.
  EXPECT_EQ(params_block(cfg),
            "  MODE: default, threads: 4, min contig length: 500, min alignment length: 65, min alignment IDY: 95.0, "
            "\\\n  ambiguity: one, min local misassembly length: 200, min extensive misassembly length: 1000");
  auto large = AsmqualConfig::for_large_genome();
  large.threads = 2;
  large.min_identity = 97.5;
  auto block = params_block(large);
  EXPECT_NE(block.find("MODE: large"), std::string::npos);
  EXPECT_NE(block.find("min contig length: 3000"), std::string::npos);
  EXPECT_NE(block.find("min alignment IDY: 97.5,"), std::string::npos);
  // Whole numbers get a ".0", and large ones are written out in full without an exponent.
  EXPECT_EQ(float_text(95), "95.0");
  EXPECT_EQ(float_text(0.1), "0.1");
  EXPECT_EQ(float_text(1e20), "100000000000000000000.0");
}

TEST(Config, DurationsAndWeekdays) {
  struct Case {
    std::uint64_t s;
    std::uint32_t ns;
    const char* text;
  };
  // The fraction is cut to microseconds and left out when that gives zero: 999 ns disappears, 1000
  // ns prints as .000001. Days are split off first, so 90061 s is one day plus 3661 s, or "1 day,
  // 1:01:01", and the plural starts at two.
  for (const Case& c :
       {Case{0, 0, "0:00:00"}, Case{3725, 500000000, "1:02:05.500000"}, Case{90061, 0, "1 day, 1:01:01"},
        Case{172800, 0, "2 days, 0:00:00"}, Case{59, 999, "0:00:59"}, Case{86399, 0, "23:59:59"},
        Case{86400, 0, "1 day, 0:00:00"}, Case{1, 1000, "0:00:01.000001"}}) {
    EXPECT_EQ(format_timedelta(c.s, c.ns), c.text);
  }
  // Sunday is 0, so 1970-01-01, a Thursday, gives 4. The other dates cover a leap day in a century
  // year, the day after one, and a negative year.
  EXPECT_EQ(weekday_from_ymd(1970, 1, 1), 4u);
  EXPECT_EQ(weekday_from_ymd(2024, 1, 1), 1u);
  EXPECT_EQ(weekday_from_ymd(2000, 2, 29), 2u);
  EXPECT_EQ(weekday_from_ymd(1600, 3, 1), 3u);
  EXPECT_EQ(weekday_from_ymd(-1, 12, 31), 5u);
}

}  // namespace orvan::asmqual
