// The word list: switches into the options record, the genetic code switch, and the fatal
// messages that end a run.
#include <gtest/gtest.h>

#include <cmath>

#include "helpers.hpp"
#include "pipeline/switches.hpp"

namespace orvan::trnaseek {
namespace {

// Puts the program name at index 0, where read_words expects it, and starts from a fresh
// SearchSwitches, so each call shows one word list applied to the defaults. The returned file
// names are dropped; a fatal message would leave as RunEnded and fail the calling test.
SearchSwitches parse(std::vector<std::string> words) {
  words.insert(words.begin(), "trnaseek");
  SearchSwitches sw;
  read_words(words, sw);
  return sw;
}

// Runs the word scan expecting a fatal message; returns what went to standard error.
std::string fatal(std::vector<std::string> words) {
  words.insert(words.begin(), "trnaseek");
  SearchSwitches sw;
  testing::internal::CaptureStderr();
  // Becomes true only for RunEnded with status 1, so a normal return and an ending with another
  // status both fail the check below. The catch lets control go on to the end of the capture,
  // which has to be closed before the next one starts.
  bool ended = false;
  try {
    read_words(words, sw);
  } catch (const RunEnded& e) {
    ended = e.status() == 1;
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ended) << "no end of run for " << words.back();
  return err;
}

TEST(Options, GeneticCodeSwitch) {
  struct Case {
    std::string word;
    int code;
  };
  // Numbers that are not accepted fall back to code 1, as 99 and 34 do while 33 stays, but an
  // unknown name is fatal. Names may be shortened and written in mixed case. The code counts as
  // fixed even after the fallback.
  for (const Case& c : std::vector<Case>{{"-gcvert", 2},
                                         {"-gc2", 2},
                                         {"-gc99", 1},
                                         {"-gc33", 33},
                                         {"-gc34", 1},
                                         {"-gcs", 1},
                                         {"-gcSCEN", 22},
                                         {"-gcbact", 11},
                                         {"-gcceph", 33},
                                         {"-gcMet", 0}}) {
    SearchSwitches sw = parse({c.word, "seq.fa"});
    EXPECT_EQ(sw.genetic_code, c.code) << c.word;
    EXPECT_EQ(sw.genetic_code_fixed, 1) << c.word;
  }
  EXPECT_EQ(fatal({"-gcxyz"}), "Don't know genetic code xyz\n");
  // The message repeats whatever follows -gc, so the bare switch leaves a blank before the line
  // end.
  EXPECT_EQ(fatal({"-gc"}), "Don't know genetic code \n");
}

TEST(Options, GeneticCodeModifications) {
  SearchSwitches sw = parse({"-gcvert,aga=Trp,agg=Trp", "seq.fa"});
  EXPECT_EQ(sw.genetic_code, 2);
  ASSERT_EQ(sw.genetic_code_mod_count, 2);
  // v(a) + 4 v(g) + 16 v(a) with T 0, G 1, C 2, A 3.
  EXPECT_EQ(sw.genetic_code_mods[0], 3 + 4 * 1 + 16 * 3);
  // The third base carries the weight 16, so agg gives 3 + 4 + 16 = 23 where aga gives 3 + 4 + 48
  // = 55.
  EXPECT_EQ(sw.genetic_code_mods[1], 3 + 4 * 1 + 16 * 1);
  std::string word = "-gc1";
  // Repeats of one codon are counted separately, so sixteen equal entries fill the table and a
  // seventeenth ends the run.
  for (int i = 0; i < 16; ++i) word += ",tga=W";
  EXPECT_EQ(parse({word, "s.fa"}).genetic_code_mod_count, 16);
  EXPECT_EQ(fatal({word + ",tga=W"}), "Too many genetic code modifications (max=16)\n");
}

TEST(Options, IntronLimits) {
  struct Case {
    std::string word;
    int min, max;
  };
  // One number is the upper limit and two are lower and upper. 5000 comes out as 3000, and the r
  // form leaves min_intron at 0 whatever its first number is.
  for (const Case& c : std::vector<Case>{{"-i", 0, 3000},
                                         {"-i50", 0, 50},
                                         {"-i20,50", 20, 50},
                                         {"-i5000", 0, 3000},
                                         {"-ir20,50", 0, 50},
                                         {"-if", 0, 3000}}) {
    SearchSwitches sw = parse({c.word, "s.fa"});
    EXPECT_EQ(sw.min_intron, c.min) << c.word;
    EXPECT_EQ(sw.max_intron, c.max) << c.word;
  }
  EXPECT_EQ(parse({"-if", "s.fa"}).intron_fixed_position, 1);
  EXPECT_EQ(parse({"-io", "s.fa"}).intron_overlay, 1);
  EXPECT_EQ(fatal({"-i60,50"}), "-i60,50 not understood, type trnaseek -h for help\n");
  // The r form does not store 60 as the minimum, yet limits in the wrong order are still refused.
  EXPECT_EQ(fatal({"-ir60,50"}), "-ir60,50 not understood, type trnaseek -h for help\n");
}

TEST(Options, ThresholdScaling) {
  // Percentages scale a full tRNA threshold of 132: the bare -ps takes 95 percent (125.4), -ps80
  // gives 105.6 and -t90 gives 118.8. The tmRNA values follow from 325 in the same way.
  EXPECT_NEAR(parse({"-ps", "s.fa"}).trna_threshold, 125.4, 1e-9);
  EXPECT_NEAR(parse({"-ps80", "s.fa"}).trna_threshold, 105.6, 1e-9);
  EXPECT_NEAR(parse({"-ps80", "s.fa"}).tmrna_threshold, 260.0, 1e-9);
  EXPECT_NEAR(parse({"-ps80", "s.fa"}).tarm_threshold, 29.0, 1e-9);  // not scaled
  EXPECT_NEAR(parse({"-t90", "s.fa"}).trna_threshold, 118.8, 1e-9);
  // The second number of -t scales the T-arm threshold, 29.0 * 0.5 = 14.5, which -ps leaves alone.
  SearchSwitches t = parse({"-t90,50", "s.fa"});
  EXPECT_NEAR(t.tarm_threshold, 14.5, 1e-9);
  EXPECT_EQ(t.search_trna, 1);
  EXPECT_NEAR(parse({"-m50", "s.fa"}).tmrna_threshold, 162.5, 1e-9);
  EXPECT_NEAR(parse({"-rp80", "s.fa"}).pseudogene_threshold, 80.0, 1e-9);
}

TEST(Options, ReadPercent) {
  struct Case {
    std::string text;
    double value;
    std::size_t used;
  };
  // The text is a percentage and the value a fraction, with the count of characters read beside
  // it. A count of 0 tells text without a number from a real zero. D works as an exponent mark, so
  // 5D-1 is 0.5 percent, or 0.005. Reading stops at a comma, which leaves a second number for the
  // caller.
  for (const Case& c : std::vector<Case>{{"80", 0.8, 2},
                                         {"95.5", 0.955, 4},
                                         {"-10", -0.1, 3},
                                         {"1e2", 1.0, 3},
                                         {"5D-1", 0.005, 4},
                                         {"x", 0.0, 0},
                                         {"12,5", 0.12, 2}}) {
    auto [used, v] = read_percent(c.text);
    EXPECT_NEAR(v, c.value, 1e-12) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
}

TEST(Options, MitochondrialSwitch) {
  SearchSwitches a = parse({"-mt", "s.fa"});
  EXPECT_EQ(a.search_mt, 1);
  EXPECT_EQ(a.genetic_code, 0);
  // A code chosen by an earlier -gc survives -mt, which on its own gives 0.
  SearchSwitches b = parse({"-gc1", "-mt", "s.fa"});
  EXPECT_EQ(b.genetic_code, 1);
  SearchSwitches c = parse({"-mtmam", "s.fa"});
  EXPECT_EQ(c.genetic_code, 2);
  EXPECT_EQ(c.mt_trna_kind, 2);
  EXPECT_EQ(c.tv_loop, 0);
  // Letters after -mt combine in one word: d sets the overlap field and x turns low-scoring
  // reports off.
  SearchSwitches d = parse({"-mtdx", "s.fa"});
  EXPECT_EQ(d.mt_opposite_overlap, 1);
  EXPECT_EQ(d.mt_report_low_scoring, 0);
  // The first percentage goes to the T threshold (45.75) and the second to mt_threshold (167.0),
  // so values above 100 raise a threshold. The third threshold takes neither factor.
  SearchSwitches e = parse({"-mt50,200", "s.fa"});
  EXPECT_NEAR(e.mt_t_threshold, 91.5 * 0.5, 1e-9);
  EXPECT_NEAR(e.mt_threshold, 83.5 * 2.0, 1e-9);
  EXPECT_NEAR(e.mt_dt_threshold, 85.0, 1e-9);
}

TEST(Options, SwitchTable) {
  EXPECT_EQ(parse({"-l", "s.fa"}).linear, 1);
  // Between -l and -c the later word wins, while -c7 below is a switch of its own and not a form
  // of -c.
  EXPECT_EQ(parse({"-l", "-c", "s.fa"}).linear, 0);
  EXPECT_EQ(parse({"-c7", "s.fa"}).cloop7, 1);
  EXPECT_EQ(parse({"-s", "s.fa"}).strands, 0);
  EXPECT_EQ(parse({"-s+", "s.fa"}).strands, 0);
  EXPECT_EQ(parse({"-sc", "s.fa"}).strands, 1);
  EXPECT_EQ(parse({"-s-", "s.fa"}).strands, 1);
  EXPECT_EQ(parse({"-sc", "-d", "s.fa"}).strands, 2);
  EXPECT_EQ(parse({"-seq", "s.fa"}).sequence_display, 1);
  // Order does not decide here: the later -seq, which alone gives 1, does not lower the 3.
  EXPECT_EQ(parse({"-fasta", "-seq", "s.fa"}).sequence_display, 3);
  EXPECT_EQ(parse({"-fastac", "s.fa"}).sequence_display, 4);
  // Display switches add up instead of replacing one another, in whatever order they come.
  EXPECT_EQ(parse({"-svg", "-br", "-a", "s.fa"}).structure_display, 7);
  EXPECT_EQ(parse({"-a7", "s.fa"}).allow_astem8, 0);
  EXPECT_EQ(parse({"-aa", "s.fa"}).match_acceptor, 1);
  // Starts with the same letter as -a but must not turn the structure display on.
  EXPECT_EQ(parse({"-amt50", "s.fa"}).structure_display, 0);
  EXPECT_EQ(parse({"-ss", "s.fa"}).spacer2_min, 1);
  EXPECT_EQ(parse({"-r", "s.fa"}).tm_strict, 0);
  EXPECT_EQ(parse({"-rn", "s.fa"}).repeat_sequence_name, 1);
  // One word sets two fields, the tail display and the divergence; without the 4 the display stays
  // off.
  EXPECT_EQ(parse({"-jr4", "s.fa"}).aa_tail_display, 1);
  EXPECT_EQ(parse({"-jr4", "s.fa"}).tail_divergence, 1);
  EXPECT_EQ(parse({"-jr", "s.fa"}).aa_tail_display, 0);
  EXPECT_EQ(parse({"-e", "s.fa"}).score_display, 1);
  EXPECT_EQ(parse({"-es", "s.fa"}).score_display, 2);
  EXPECT_EQ(parse({"-b", "s.fa"}).library_mode, 1);
  EXPECT_EQ(parse({"-x", "s.fa"}).library_mode, 2);
  EXPECT_EQ(parse({"-1", "s.fa"}).min_intron, 10);
  struct Mode {
    std::string word;
    int mode;
  };
  // The letters after -fo add to its 2: s adds 4, n adds 8 and c adds 16, so -fons gives 2 + 4 + 8
  // = 14. The word -wunix begins like -w but leaves the mode at 0.
  for (const Mode& m : std::vector<Mode>{
           {"-w", 1}, {"-wa", 1}, {"-fo", 2}, {"-fos", 6}, {"-fon", 10}, {"-fons", 14}, {"-foc", 18}, {"-wunix", 0}}) {
    EXPECT_EQ(parse({m.word, "s.fa"}).output_mode, m.mode) << m.word;
  }
  // A later -w does not replace the mode set by -fo.
  EXPECT_EQ(parse({"-fo", "-w", "s.fa"}).output_mode, 2);
  EXPECT_EQ(parse({"-wunix", "s.fa"}).reposition_by_reread, 1);
  EXPECT_EQ(parse({"-wa", "s.fa"}).batch_full_species, 1);
}

TEST(Options, FilesAndOutput) {
  // One record serves all four reads because only the returned file names are checked. These tests
  // create none of the named files, so read_words has to accept a name without opening it; opening
  // belongs to a full run.
  SearchSwitches sw;
  ParsedWords a = read_words({"trnaseek", "seq.fa", "out.txt"}, sw);
  EXPECT_EQ(a.sequence_file, "seq.fa");
  EXPECT_EQ(a.output_file, "out.txt");
  ParsedWords b = read_words({"trnaseek", "-o", "x.txt", "seq.fa"}, sw);
  EXPECT_EQ(b.output_file, "x.txt");
  ParsedWords c = read_words({"trnaseek", "-oy.txt", "seq.fa"}, sw);
  EXPECT_EQ(c.output_file, "y.txt");
  // A lone dash is not taken as an output name, and an -o with no word after it is no error.
  ParsedWords d = read_words({"trnaseek", "seq.fa", "-", "-o"}, sw);
  EXPECT_EQ(d.output_file, "");
  // A third plain name is refused, and the message puts a dash before it although none was typed.
  EXPECT_EQ(fatal({"a.fa", "b.txt", "c.txt"}), "-c.txt not recognised, type trnaseek -h for help\n");
  EXPECT_EQ(fatal({"-z", "a.fa"}), "-z not recognised, type trnaseek -h for help\n");
  EXPECT_EQ(fatal({"-Zeta"}), "-Zeta not recognised, type trnaseek -h for help\n");
}

TEST(Options, RunEndsWithTheMessages) {
  using test::run_finder;
  // Calls run directly because run_finder appends its output path as a plain word, which would be
  // taken for the sequence file here and hide this message.
  test::RunResult none = [] {
    test::RunResult r;
    testing::internal::CaptureStderr();
    try {
      run({"trnaseek"});
    } catch (const RunEnded& e) {
      r.ended = e.status() == 1;
    }
    r.errors = testing::internal::GetCapturedStderr();
    return r;
  }();
  EXPECT_TRUE(none.ended);
  EXPECT_EQ(none.errors, "No sequence file specified, type trnaseek -h for help\n");

  test::RunResult missing = run_finder({"-w", (test::temp_dir() / "no_such_file.fa").string()});
  EXPECT_TRUE(missing.ended);
  EXPECT_EQ(missing.errors, "Could not open " + (test::temp_dir() / "no_such_file.fa").string() + "\n");

  // The bad switch stands before the file name, so its message comes first and a.fa need not
  // exist.
  test::RunResult bad = run_finder({"-w", "-k", "a.fa"});
  EXPECT_TRUE(bad.ended);
  EXPECT_EQ(bad.errors, "-k not recognised, type trnaseek -h for help\n");

  // The sequence file is opened where it stands among the words: one that cannot be opened ends
  // the run before a bad switch or the help text after it is met.
  const std::string absent = (test::temp_dir() / "no_such_file.fa").string();
  // Each of these words would end the run or print text of its own, so an exact match on standard
  // error shows that none was reached.
  for (const char* after : {"-k", "-gczzz", "-i60,50", "-h"}) {
    test::RunResult first = run_finder({absent, after});
    EXPECT_TRUE(first.ended) << after;
    EXPECT_EQ(first.errors, "Could not open " + absent + "\n") << after;
  }
}

}  // namespace
}  // namespace orvan::trnaseek
