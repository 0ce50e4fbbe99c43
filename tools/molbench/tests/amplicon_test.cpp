/*
 * Checks the primer search at two levels: AmpliconFinder directly on single sequences, and
 * run_amplicon on whole inputs through captured readers and a writer. The finder tests compare
 * 1-based inclusive spans and mismatch counts, while the run tests compare the exact output text
 * or the refusal. Both levels read a configuration that is installed process-wide, so a test
 * installs its own before it builds any options. The last test runs the same generated reads on
 * one and on four threads and requires the same bytes and the same error.
 */
#include <gtest/gtest.h>

#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/amplicon_cmd.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

using Span = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

// Builds the primer through amplicon_prepare, so the finder tests use the prepared form a real run
// would. at(0) throws if preparation gave no primer at all.
AmpliconPrimer primer(const std::string& f, const std::string& r, std::int64_t mm = 0) {
  AmpliconOpts o;
  o.forward = f;
  o.reverse = r;
  o.max_mismatch = mm;
  return amplicon_prepare(o).primers.at(0);
}

// Both ends are 1-based and inclusive: in the exact pair below, ACGT starts at base 4 and CCAA,
// the reverse complement of TTGG, ends at base 17.
Span span(std::uint64_t b, std::uint64_t e) { return std::make_pair(b, e); }

TEST(Amplicon, FinderCases) {
  testing::install_config(0);
  struct Case {
    const char* what;
    std::string f, r, seq;
    std::int64_t mm;
    Span expect;
    std::uint64_t fmm, rmm;
  };
  // The reverse primer is looked for as its reverse complement, and its last match ends the span:
  // with AC and AC, the first AC is at 1 and the last GT ends at 12. Exact reverse matches may
  // overlap, so AAA in CAAAAA is last found at 4..6. Degenerate ones may not: ARA in AAAAA matches
  // at 1..3 and the two bases left are too few. A degenerate code that matches still adds to the
  // mismatch count, hence 1 for ACGR at a limit of 0.
  const Case cases[] = {
      {"exact pair", "ACGT", "TTGG", "GGGACGTTTTTTCCCAAAGG", 0, span(4, 17), 0, 0},
      {"lower-case primers and sequence", "acgt", "ttgg", "gggACGTtttttcccaaagg", 0, span(4, 17), 0, 0},
      {"reverse match before the forward one", "ACG", "AAA", "TTTAAACGAAA", 0, std::nullopt, 0, 0},
      {"N matches only N", "ACNT", "", "ACGTACNT", 0, span(5, 8), 0, 0},
      {"degenerate forward code", "ACGR", "", "TTACGGTT", 0, span(3, 6), 1, 0},
      {"reverse primer alone", "", "TTT", "CCAAACC", 0, span(3, 5), 0, 0},
      {"one mismatch at the forward end", "ACCT", "", "GGACGTGG", 1, span(3, 6), 1, 0},
      {"forward first match, reverse last match", "AC", "AC", "ACACACGTGTGT", 0, span(1, 12), 0, 0},
      {"non-overlapping degenerate reverse matches", "A", "TYT", "AAAAA", 0, span(1, 3), 0, 1},
      {"overlapping exact reverse matches", "C", "TTT", "CAAAAA", 0, span(1, 6), 0, 0},
  };
  for (const auto& c : cases) {
    const auto p = primer(c.f, c.r, c.mm);
    AmpliconFinder f(p, c.seq, static_cast<std::uint64_t>(c.mm));
    EXPECT_EQ(f.locate(), c.expect) << c.what;
    // The counts are compared just for a found span; a case without one leaves its two numbers
    // unused.
    if (c.expect) {
      EXPECT_EQ(f.forward_mismatches(), c.fmm) << c.what;
      EXPECT_EQ(f.reverse_mismatches(), c.rmm) << c.what;
    }
  }
}

TEST(Amplicon, InnerAndFlankingRegions) {
  testing::install_config(0);
  // An amplicon at 11:30 of 100 bases.
  std::string seq(100, 'C');
  // Offsets here are 0-based: AAGT at offset 10 fills bases 11..14, and TTGA, the reverse
  // complement of TCAA, at offset 26 fills 27..30.
  seq.replace(10, 4, "AAGT");
  seq.replace(26, 4, "TTGA");
  const auto p = primer("AAGT", "TCAA");
  struct Case {
    std::int64_t x, y;
    bool flanking, strict;
    Span expect;
  };
  // Inner ranges count from the amplicon's own ends, 1 being its first base and -1 its last, so
  // 3:-3 gives 13..28. Flanking ranges count outwards: -5:-1 is the five bases before it, 6..10,
  // and 1:5 the five after it, 31..35. An inner range past the sequence is pulled to the nearest
  // end, 100..100 or 1..1, but a flanking one that begins past base 100, as 71 does (30 + 71 =
  // 101), gives nothing.
  const Case cases[] = {
      {1, -1, false, false, span(11, 30)},     {3, -3, false, false, span(13, 28)},
      {-5, -1, false, false, span(26, 30)},    {1, 5, false, false, span(11, 15)},
      {5, -1, false, false, span(15, 30)},     {5, 3, false, false, std::nullopt},
      {-5, -1, true, false, span(6, 10)},      {1, 5, true, false, span(31, 35)},
      {-5, 5, true, false, span(6, 35)},       {70, 75, true, false, span(100, 100)},
      {71, 75, true, false, std::nullopt},     {1000, 2000, false, false, span(100, 100)},
      {1000, 2000, false, true, std::nullopt}, {-50, -40, false, false, span(1, 1)},
  };
  for (const auto& c : cases) {
    AmpliconFinder f(p, seq, 0);
    EXPECT_EQ(f.locate_range(c.x, c.y, c.flanking, c.strict), c.expect) << c.x << ":" << c.y << " f=" << c.flanking;
  }
  // Before base 1: clipped unless strict.
  std::string early = "CCAAGTCCCCTTGACCCC";
  // The amplicon starts at base 3, so -5:-1 covers bases -2..2 and is cut to 1..2, or refused when
  // strict. The range -10:-6 ends at base -3, wholly before the sequence, and gives nothing even
  // when not strict.
  AmpliconFinder a(p, early, 0), b(p, early, 0), d(p, early, 0);
  EXPECT_EQ(a.locate_range(-5, -1, true, false), span(1, 2));
  EXPECT_EQ(b.locate_range(-5, -1, true, true), std::nullopt);
  EXPECT_EQ(d.locate_range(-10, -6, true, false), std::nullopt);
}

// A caller that passes no error pointer expects success: an error then fails the test here,
// instead of showing up just as odd output.
std::string amplicon(const std::vector<std::string>& texts, AmpliconOpts& o, std::string* error = nullptr) {
  std::string err;
  const std::string out = testing::capture(
      texts, [&](LineReader& in, OutputWriter& w) { run_amplicon(in, w, o); }, &err);
  if (error)
    *error = err;
  else
    EXPECT_EQ(err, "");
  return out;
}

TEST(Amplicon, OutputsOnBothStrands) {
  testing::install_config(0);
  AmpliconOpts o;
  o.forward = "AAGT";
  o.reverse = "TCAA";
  // The amplicon on "+" at 3..12 and on "-" (reverse complement AAGTGGTTGA...) too.
  const std::string fa = ">r1 d\nCCAAGTGGTTGACCTCAACCACTTGG\n>none\nGGGGGGGG\n";
  o.bed = true;
  o.output_mismatches = true;
  // BED starts are 0-based and ends exclusive, so 3..12 is written as 2 and 12. The "-" hit keeps
  // the coordinates of the given strand, 14 and 24, while its sequence is written
  // reverse-complemented. The last three columns are the mismatch total, forward and reverse
  // counts. The record without a match leaves no line.
  EXPECT_EQ(amplicon({fa}, o),
            "r1\t2\t12\t.\t0\t+\tAAGTGGTTGA\t0\t0\t0\n"
            "r1\t14\t24\t.\t0\t-\tAAGTGGTTGA\t0\t0\t0\n");
  AmpliconOpts s;
  s.forward = "AAGT";
  s.reverse = "TCAA";
  s.only_positive_strand = true;
  s.save_unmatched = true;
  s.output_mismatches = true;
  // With save_unmatched the record that has no amplicon is written whole, and its header gets no
  // mismatch note.
  EXPECT_EQ(amplicon({fa}, s), ">r1 d mismatches=0(0+0)\nAAGTGGTTGA\n>none\nGGGGGGGG\n");
  // The counts of a mismatch search: the total, then the forward and the reverse primer's own.
  AmpliconOpts m;
  m.forward = "AAGT";
  m.reverse = "TCAA";
  m.max_mismatch = 1;
  m.only_positive_strand = true;
  m.output_mismatches = true;
  // In f the forward site reads AAGA for AAGT, giving 1+0; in r the reverse site reads TTGT for
  // TTGA, giving 0+1.
  const std::string near = ">f\nCCAAGAGGTTGACC\n>r\nCCAAGTGGTTGTCC\n";
  EXPECT_EQ(amplicon({near}, m), ">f mismatches=1(1+0)\nAAGAGGTTGA\n>r mismatches=1(0+1)\nAAGTGGTTGT\n");
  m.bed = true;
  EXPECT_EQ(amplicon({near}, m),
            "f\t2\t12\t.\t0\t+\tAAGAGGTTGA\t1\t1\t0\nr\t2\t12\t.\t0\t+\tAAGTGGTTGT\t1\t0\t1\n");
  // FASTQ on "-": reverse-complemented bases and reversed qualities.
  AmpliconOpts q;
  q.forward = "AAGT";
  q.reverse = "TCAA";
  // The match covers bases 3..12, whose qualities CDEFGHIJKL come out reversed.
  EXPECT_EQ(amplicon({"@q\nGGTCAACCACTTGG\n+\nABCDEFGHIJKLMN\n"}, q), "@q\nAAGTGGTTGA\n+\nLKJIHGFEDC\n");
}

TEST(Amplicon, PrimerFilesAndRefusals) {
  testing::install_config(0);
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  const auto dir = std::filesystem::temp_directory_path() / ("molbench_amp_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Two lines yield primers: p1 with both, its CR dropped, and p2 with a forward primer alone. The
  // note, the blank line and the lines of four fields and of one field are passed over.
  std::ofstream(dir / "p.tsv") << "p1\tAAGT\tTCAA\r\n  # note\n\nfour\tA\tC\tG\none\np2\tGGTT\n";
  std::ofstream(dir / "bad.tsv") << "p1\tACGU\n";
  const std::string fa = ">r\nCCAAGTGGTTGACC\n";
  AmpliconOpts o;
  o.primer_file = (dir / "p.tsv").string();
  // The primer file wins over this option: the expected lines name p1 and p2 alone.
  o.forward = "CCCC";
  o.bed = true;
  o.only_positive_strand = true;
  EXPECT_EQ(amplicon({fa, fa}, o),
            "r\t2\t12\tp1\t0\t+\tAAGTGGTTGA\nr\t6\t10\tp2\t0\t+\tGGTT\n"
            "r\t2\t12\tp1\t0\t+\tAAGTGGTTGA\nr\t6\t10\tp2\t0\t+\tGGTT\n");
  struct Case {
    const char* what;
    std::function<void(AmpliconOpts&)> set;
    std::string error;
  };
  const Case cases[] = {
      {"U in a primer", [](AmpliconOpts& a) { a.forward = "ACGU"; }, "invalid primer sequence: ACGU"},
      {"U in a primer file", [&](AmpliconOpts& a) { a.primer_file = (dir / "bad.tsv").string(); },
       "invalid primer sequence: ACGU"},
      {"missing primer file", [&](AmpliconOpts& a) { a.primer_file = (dir / "none.tsv").string(); },
       "load primers from '" + (dir / "none.tsv").string() + "': open "},
      {"no primer", [](AmpliconOpts& a) { a.forward.clear(); }, "at least one primer needed"},
      {"region shape", [](AmpliconOpts& a) { a.region = "5"; },
       "invalid region: 5. type \"molbench amplicon -h\" for more examples"},
      {"region number", [](AmpliconOpts& a) { a.region = "a1:2"; }, "strconv.Atoi: parsing \"a1\": invalid syntax"},
      {"region zero", [](AmpliconOpts& a) { a.region = "0:2"; }, "both begin and end in region should not be 0"},
      {"inner region", [](AmpliconOpts& a) { a.region = "-2:3"; }, "invalid inner region (-x:y): -2:3"},
      {"flanking sides", [](AmpliconOpts& a) { a.region = "2:-3", a.flanking_region = true; },
       "invalid flanking region (x:-y): 2:-3"},
      {"flanking order", [](AmpliconOpts& a) { a.region = "3:2", a.flanking_region = true; },
       "invalid flanking region (x should be smaller than y): 3:2"},
      {"empty sequence", [](AmpliconOpts&) {}, "non-blank sequence needed"},
  };
  for (const auto& c : cases) {
    // Each case starts from valid options and spoils one thing. The input's second record is
    // empty, so the last case, which changes nothing, is refused for its data, while the others
    // must be refused for their options before that record is reached.
    AmpliconOpts a;
    a.forward = "AAGT";
    c.set(a);
    std::string err;
    amplicon({">r\nAAGT\n>e\n\n"}, a, &err);
    // Comparing just the beginning lets the missing-file case leave out the system's reason after
    // "open ".
    EXPECT_EQ(err.substr(0, c.error.size()), c.error) << c.what << ": " << err;
    // An empty expected text would match any error, so it is ruled out.
    EXPECT_FALSE(c.error.empty());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvan::molbench

namespace orvan::molbench {
namespace {

TEST(Amplicon, ThreadsKeepOrderAndErrors) {
  std::string in;
  // The fixed seed makes the reads the same in each run. The shift drops the low 33 bits, which
  // repeat with short periods in a generator of this kind.
  std::uint64_t state = 13;
  auto next = [&] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
  for (int i = 0; i < 9000; ++i) {
    in += "@r" + std::to_string(i) + "\n";
    std::string s;
    for (int j = 0; j < 30; ++j) s.push_back("ACGT"[next() % 4]);
    // Every second read gets a forward site at an offset from 0 to 19, so matched and unmatched
    // reads alternate through the input.
    if (i % 2) s.insert(next() % 20, "AAGTGG");
    in += s + "\n+\n" + std::string(s.size(), 'I') + "\n";
  }
  // A matching read follows the empty one, so a run that went on past the error on several threads
  // would show it as a difference in output.
  const std::string broken = in + "@empty\n\n+\n\n@late\nAAGTGG\n+\nIIIIII\n";
  std::string outs[2][2], errors[2][2];
  for (const std::int64_t threads : {1, 4}) {
    RawFlags r;
    r.threads = threads;
    r.line_width = 0;
    config::install(Config::from_raw(r, true));
    for (int b = 0; b < 2; ++b) {
      AmpliconOpts o;
      o.forward = "AAGT";
      o.max_mismatch = 1;
      o.save_unmatched = b == 0;
      // The first index is 0 for one thread and 1 for four; the second is 0 for the intact input
      // and 1 for the broken one.
      outs[threads == 4][b] = testing::capture(
          {b ? broken : in}, [&](LineReader& i, OutputWriter& w) { run_amplicon(i, w, o); }, &errors[threads == 4][b]);
    }
  }
  for (int b = 0; b < 2; ++b) {
    EXPECT_EQ(outs[0][b], outs[1][b]);
    EXPECT_EQ(errors[0][b], errors[1][b]);
  }
  // Guards the equalities above, which two empty outputs would also meet.
  EXPECT_GT(outs[0][0].size(), 100000u);
  EXPECT_EQ(errors[0][0], "");
  EXPECT_EQ(errors[1][1], "non-blank sequence needed");
  // Replaces the four-thread configuration, which would otherwise stay installed for tests that
  // run later in this process.
  testing::install_config(0);
}

}  // namespace
}  // namespace orvan::molbench
