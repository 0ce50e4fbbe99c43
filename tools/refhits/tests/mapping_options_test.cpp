/*
 * Tests the option parser and the two support checks apart from the entry that uses them. Words go
 * through parse() or parse_error(), which give the resulting options or the error, and tables of
 * cases compare them with what is expected. The support checks then take parsed options and return
 * either nothing or one error listing the combinations they refuse. Parsing and support are
 * separate stages: a command line can parse without complaint and still be refused by a check. The
 * last test changes the CPU affinity of its thread for a moment and must put it back.
 */
#include "orvan/refhits/mapping_options.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "orvan/base/thread_pool.hpp"

namespace orvan::refhits {
namespace {

using Kind = RunOptionError::Kind;
using Words = std::vector<std::string>;

// The program name is passed apart from the words, so the lists here do not start with "P". The
// warnings string is overwritten on each call, even with nothing, so one string can serve several
// calls.
MappingOptions parse(const Words& words, std::string* warnings = nullptr) {
  std::ostringstream warn;
  auto o = parse_mapping_options(words, warn, "P");
  if (warnings) *warnings = warn.str();
  return o;
}

// Parses and returns the error; fails the test when the words are accepted.
RunOptionError parse_error(const Words& words) {
  std::ostringstream warn;
  // Only the parser's own error type is caught; another exception would leave the helper and fail
  // the test that called it.
  try {
    parse_mapping_options(words, warn, "P");
  } catch (const RunOptionError& e) {
    return e;
  }
  // ADD_FAILURE records the failure without leaving the function, so an error must still be
  // returned for the caller to compare.
  ADD_FAILURE() << "accepted: " << ::testing::PrintToString(words);
  return RunOptionError(Kind::Literal, "");
}

TEST(MappingOptions, DefaultsAndScoringMatrix) {
  const auto o = parse({});
  // The rebuilt command line puts a blank after each word, the last one included.
  EXPECT_EQ(o.command_line, "P ");
  EXPECT_EQ(o.threads, 1u);
  EXPECT_DOUBLE_EQ(o.p_value, 0.05);
  EXPECT_DOUBLE_EQ(o.min_consensus_id, 1.0);
  EXPECT_EQ(o.min_length, 16);
  EXPECT_EQ(o.max_length, 2147483647);
  EXPECT_EQ(o.scoring.mismatch, -2);
  // Rows and columns 0 to 3 stand for A, C, G and T. Index 4 is the one that -Npenalty sets, and
  // its own diagonal cell stays 0.
  EXPECT_EQ(o.scoring.matrix[0][0], 1);
  EXPECT_EQ(o.scoring.matrix[0][2], -2);  // A-G transition
  EXPECT_EQ(o.scoring.matrix[4][4], 0);
  // No -tmp at all leaves the optional unset, which differs from a bare -tmp, where it holds an
  // empty string.
  EXPECT_FALSE(o.tmp_dir.has_value());
}

TEST(MappingOptions, TransitionsTransversionsAndMismatch) {
  // Penalties are typed as positive numbers and stored as negative ones: -transition 1 gives -1 in
  // the A-G and C-T cells, -transversion 3 gives -3 in the others. The separate mismatch field
  // does not follow them.
  auto o = parse({"-transition", "1", "-transversion", "3", "-Npenalty", "4"});
  EXPECT_EQ(o.scoring.matrix[0][2], -1);  // A-G
  EXPECT_EQ(o.scoring.matrix[1][3], -1);  // C-T
  EXPECT_EQ(o.scoring.matrix[0][1], -3);  // A-C
  EXPECT_EQ(o.scoring.matrix[2][3], -3);  // G-T
  EXPECT_EQ(o.scoring.matrix[0][4], -4);
  EXPECT_EQ(o.scoring.matrix[4][4], 0);
  EXPECT_EQ(o.scoring.mismatch, -2);
  // The mismatch typed by the user never survives the final step.
  EXPECT_EQ(parse({"-penalty", "5"}).scoring.mismatch, -2);
  EXPECT_EQ(parse({"-wyk"}).scoring.mismatch, -2);
}

TEST(MappingOptions, SignsOfScores) {
  // The sign typed matters only for some options. A reward of -3 is stored as 3 and a gap opening
  // of 4 as -4, while -per keeps its -7. The gap values are also copied to the second pair of gap
  // fields.
  const auto o = parse({"-reward", "-3", "-per", "-7", "-gapopen", "4", "-gapextend", "-2"});
  EXPECT_EQ(o.scoring.match, 3);
  EXPECT_EQ(o.scoring.matrix[3][3], 3);
  EXPECT_EQ(o.scoring.pair_reward, -7);
  EXPECT_EQ(o.scoring.gap_open, -4);
  EXPECT_EQ(o.scoring.gap_open2, -4);
  EXPECT_EQ(o.scoring.gap_extend, -2);
  EXPECT_EQ(o.scoring.gap_extend2, -2);
  // The value is held twice: the option field keeps the sign as typed, while the scoring copy is
  // negative either way, so 4 is stored as 4 and as -4.
  auto neg = parse({"-localopen", "-4"});
  EXPECT_EQ(neg.local_open, -4);
  EXPECT_EQ(neg.scoring.local_open, -4);
  auto pos = parse({"-localopen", "4"});
  EXPECT_EQ(pos.local_open, 4);
  EXPECT_EQ(pos.scoring.local_open, -4);
}

TEST(MappingOptions, FileLists) {
  // A list runs until the next word that starts with a dash, except that "--" counts as a file
  // name. The word right after -t_db is taken even when it looks like an option, as "-odd" shows.
  // A second -i adds to the first list instead of replacing it, and an empty word is kept as a
  // name.
  auto o = parse(
      {"-i", "--", "a.fq", "-i", "b.fq", "-ipe", "r1", "r2", "-int", "x", "--", "-t_db", "-odd", "db2", "-o", "out"});
  EXPECT_EQ(o.single_end_files, (Words{"--", "a.fq", "b.fq"}));
  EXPECT_EQ(o.paired_end_files, (Words{"r1", "r2"}));
  EXPECT_EQ(o.interleaved_files, (Words{"x", "--"}));
  EXPECT_EQ(o.template_dbs, (Words{"-odd", "db2"}));
  EXPECT_EQ(o.output_prefix, "out");
  EXPECT_EQ(parse({"-i", "", "a"}).single_end_files, (Words{"", "a"}));
}

TEST(MappingOptions, CommandLineQuotesFileNames) {
  // File names and the output prefix are quoted, and other values such as the thread count are
  // not. An empty name still appears, as a pair of quotes, so no word is lost from the record.
  EXPECT_EQ(parse({"-i", "a.fq", "b.fq", "-o", "pre", "-t", "2"}).command_line,
            "P -i \"a.fq\" \"b.fq\" -o \"pre\" -t 2 ");
  EXPECT_EQ(parse({"-o", "", "-i", "", "-k", "3"}).command_line, "P -o \"\" -i \"\" -k 3 ");
}

// Several cases depend on word order. With -bc 0.8 then -bc 0.6, bc_support follows the last value
// while assembly_support stays at 0.8. After -ill, a later -bc 0.5 likewise leaves the preset's
// assembly_support of 0.9 alone. Of -hmm and -1t1, the last one typed switches the other off.
TEST(MappingOptions, ValueForms) {
  struct Case {
    Words words;
    // A predicate instead of an expected object, so a case names only the fields it is about.
    std::function<bool(const MappingOptions&)> holds;
    const char* what;
  };
  // Oversized integers are treated differently by option. -k and -ef keep the low 32 bits:
  // 4294967300 is 2^32 + 4 and reads as 4, which then passes the range check. -sam stops at
  // 2147483647 instead. Options with an optional value leave a following option word unread, so
  // "-vcf -sam" turns both on, yet -xml accepts "--" and -proxi accepts -0.5 as values.
  const std::vector<Case> cases = {
      {{"-k", "0"}, [](auto& o) { return o.kmer_size == 0; }, "k 0 keeps the database's size"},
      {{"-k", "4294967300"}, [](auto& o) { return o.kmer_size == 4; }, "range checked on the low 32 bits"},
      {{"-t", "0"}, [](auto& o) { return o.threads == 1; }, "t 0 is one thread"},
      {{"-t", "+8"},
       [](auto& o) { return o.threads == std::min<std::uint64_t>(8, base::allowed_cores()); },
       "signed thread count, within the cores the run may use"},
      {{"-ref_fsa", "0"}, [](auto& o) { return o.ref_fsa == 2; }, "ref_fsa 0 is 2"},
      {{"-ref_fsa", "-nc"}, [](auto& o) { return o.ref_fsa == 1 && o.suppressed_outputs == 2; }, "ref_fsa alone"},
      {{"-vcf", "2"}, [](auto& o) { return o.vcf_mode == 2; }, "vcf value"},
      {{"-vcf", "-sam"}, [](auto& o) { return o.vcf_mode == 1 && o.sam_mode == 1; }, "vcf and sam alone"},
      {{"-vcf", ""}, [](auto& o) { return o.vcf_mode == 0; }, "empty vcf value reads 0"},
      {{"-sam", " 2096"}, [](auto& o) { return o.sam_mode == 2096; }, "leading blanks"},
      {{"-sam", "99999999999"}, [](auto& o) { return o.sam_mode == 2147483647; }, "saturated"},
      {{"-xml", "--"}, [](auto& o) { return o.xml_mode == 2; }, "xml to stdout"},
      {{"-xml"}, [](auto& o) { return o.xml_mode == 1; }, "xml file"},
      {{"-tsv"}, [](auto& o) { return o.tsv_flag == -1; }, "tsv alone"},
      {{"-tsv", "3"}, [](auto& o) { return o.tsv_flag == 3; }, "tsv value"},
      {{"-tmp", "/t/"}, [](auto& o) { return o.tmp_dir == std::string("/t/"); }, "tmp dir"},
      {{"-tmp", "-nf"}, [](auto& o) { return o.tmp_dir == std::string() && o.no_frag_file; }, "tmp empty"},
      {{"-proxi", "1"}, [](auto& o) { return o.proximity == 1.0 && !o.proximity_on; }, "proxi 1"},
      {{"-proxi", "-0.5"}, [](auto& o) { return o.proximity == -0.5 && o.proximity_on; }, "proxi soft"},
      {{"-1t1", "-hmm"}, [](auto& o) { return o.hmm && !o.one_to_one; }, "hmm last"},
      {{"-hmm", "-1t1"}, [](auto& o) { return !o.hmm && o.one_to_one; }, "1t1 last"},
      {{"-bc", "0.8", "-bc", "0.6"},
       [](auto& o) { return o.bc_support == 0.6 && o.assembly_support == 0.8 && o.call_mode == 2; },
       "assembly support kept from the first -bc"},
      {{"-bc", "0.8", "-bc"}, [](auto& o) { return o.call_mode == 0 && o.bc_support == 0.8; }, "bc alone"},
      {{"-bcNano"}, [](auto& o) { return o.gap_call_mode == 2 && o.call_mode == 1; }, "bcNano"},
      {{"-oa"}, [](auto& o) { return o.no_thresholds && o.min_consensus_id == 0.0; }, "oa"},
      {{"-shm"}, [](auto& o) { return o.shm_flags == 3; }, "shm alone"},
      {{"-mmap", "-shm", "1"}, [](auto& o) { return o.shm_flags == 1 && o.mmap; }, "shm replaces the field"},
      {{"-swap"}, [](auto& o) { return o.shm_flags == 32 && o.mmap; }, "swap"},
      {{"-qc", "-qc"}, [](auto& o) { return o.qc_level == 2; }, "qc counts"},
      {{"-apm", "f"}, [](auto& o) { return o.pairing_method == 2 && o.fragment_pairing_method == 2; }, "apm"},
      {{"-pm", "penalty"}, [](auto& o) { return o.pairing_method == 1; }, "first letter only"},
      {{"-ss", "d"}, [](auto& o) { return o.sparse_sort == 2; }, "ss d"},
      {{"-p", "1e-3"}, [](auto& o) { return o.p_value == 0.001; }, "exponent form"},
      {{"-e", "0.5"}, [](auto& o) { return o.p_value == 0.5; }, "e is p"},
      {{"-p", "1"}, [](auto& o) { return o.p_value == 1.0; }, "p at its upper bound"},
      {{"-e", "1.0"}, [](auto& o) { return o.p_value == 1.0; }, "e at its upper bound"},
      {{"-p", "0"}, [](auto& o) { return o.p_value == 0.0; }, "p at its lower bound"},
      {{"-ill", "-bc", "0.5"},
       [](auto& o) { return o.one_to_one && o.proximity == -0.98 && o.assembly_support == 0.9 && o.bc_support == 0.5; },
       "preset then override"},
      {{"-quel2"},
       [](auto& o) {
         // This preset sets the pair reward to 17, where -quel3 below has 7, and it also turns on
         // VCF output and sets ref_fsa to 2.
         return o.mem_mode && o.vcf_mode == 1 && o.ref_fsa == 2 && o.scoring.pair_reward == 17 &&
                o.min_relative_score == 0.75 && o.gap_call_mode == 1 && o.assembly_support == 0.9;
       },
       "quel2"},
      {{"-quel3"},
       [](auto& o) {
         return o.mem_mode && o.scoring.pair_reward == 7 && o.min_relative_score == 0.5 && o.gap_call_mode == 2 &&
                o.assembly_support == 0.7;
       },
       "quel3 keeps the scores"},
      {{"-asm"}, [](auto& o) { return o.p_value == 0.5 && o.seed_trim == 2 && o.assembly_mode; }, "asm"},
      {{"-ont"}, [](auto& o) { return o.proximity == -0.9 && o.min_avg_quality == 10; }, "ont"},
      {{"-ef", "4294967297"}, [](auto& o) { return o.extra_features == 1; }, "low 32 bits kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The printed trace is the case's description, since the predicate itself cannot be shown when
    // it fails.
    EXPECT_TRUE(c.holds(parse(c.words)));
  }
}

// The usage text lists the scoring presets under words of its own: each runs as the preset the
// parser reads under its older word, alone and followed by an override.
TEST(MappingOptions, EveryPresetTheUsageListsRunsAsItsPreset) {
  const std::vector<std::pair<std::string, std::string>> same = {
      {"-arvex", "-wyk"}, {"-velmora2", "-quel2"}, {"-velmora3", "-quel3"}};
  for (const auto& [listed, read] : same) {
    SCOPED_TRACE(listed);
    // The tab makes this match a whole option name in the usage table rather than the start of a
    // longer one.
    EXPECT_NE(usage_text().find(listed + "\t"), std::string::npos);
    // The second round adds an override, to show that options after the preset act the same way
    // under both names.
    for (const Words& after : {Words{}, Words{"-mp", "7"}}) {
      Words a{listed}, b{read};
      a.insert(a.end(), after.begin(), after.end());
      b.insert(b.end(), after.begin(), after.end());
      auto x = parse(a), y = parse(b);
      EXPECT_NE(x, parse({}));
      // The command line repeats the words as typed, so it has to differ between the two names. It
      // is made equal so that the comparison covers the remaining fields.
      x.command_line = y.command_line;
      EXPECT_EQ(x, y);
    }
  }
}

TEST(MappingOptions, Errors) {
  struct Case {
    Words words;
    Kind kind;
    std::string text;
  };
  // Integer options do not share one reader: -t refuses a leading blank, while -sam accepts one.
  // -mf refuses 9223372036854775808, one above the largest signed 64-bit value, instead of
  // wrapping. -ss takes the next word as its value whatever it is, so in "-ss -t 4" the 4 is left
  // over as an unknown option. Requests for help, version or citation also arrive as errors, with
  // the long name as text whichever form was typed. The "1\0" case gives its length because a
  // plain literal would end at the zero byte.
  const std::vector<Case> cases = {
      {{"-i"}, Kind::InvalidArg, "No files were specified."},
      {{"-ipe", "one"}, Kind::OddPeFiles, ""},
      {{"-ipe", "--"}, Kind::InvalidArg, "No paired end files were specified."},
      {{"-int"}, Kind::InvalidArg, "No interleaved files were specified."},
      {{"-o"}, Kind::InvalidArg, "option -o requiert un argument"},
      {{"-e"}, Kind::InvalidArg, "option -e requiert un argument"},
      {{"-t_db"}, Kind::InvalidArg, "option -t_db requiert un argument"},
      {{"-k", "32"}, Kind::InvalidArg, "kmersize doit être 1-31"},
      {{"-ts", "31"}, Kind::InvalidArg, "seed trim doit être 0-30"},
      {{"-VozArevo", "3"}, Kind::InvalidArg, "VozArevo doit être 0-2"},
      {{"-proxi", "1.5"}, Kind::InvalidArg, "proxi doit être [-1,1]"},
      {{"-Mt1", "0"}, Kind::InvalidArg, "Mt1 doit être >= 1"},
      {{"-bc", "1.2"}, Kind::InvalidArg, "Invalid argument at \"-bc\"."},
      {{"-tmp", "dir"}, Kind::InvalidArg, "Invalid output directory specified."},
      {{"-tmp", ""}, Kind::InvalidArg, "Invalid output directory specified."},
      {{"-p", "2"}, Kind::InvalidArg, "p-value doit être dans [0,1] : 2"},
      {{"-e", "1.0001"}, Kind::InvalidArg, "p-value doit être dans [0,1] : 1.0001"},
      {{"-p", "-0.001"}, Kind::InvalidArg, "p-value doit être dans [0,1] : -0.001"},
      {{"-p", "nan"}, Kind::InvalidArg, "p-value doit être dans [0,1] : nan"},
      {{"-t", "x"}, Kind::InvalidArg, "valeur entière invalide pour -t : 'x'"},
      {{"-t", "-"}, Kind::InvalidArg, "valeur entière invalide pour -t : '-'"},
      {{"-t", " 3"}, Kind::InvalidArg, "valeur entière invalide pour -t : ' 3'"},
      {{"-t", "-2"}, Kind::InvalidArg, "valeur entière invalide pour -t : '-2'"},
      {{"-mf", "9223372036854775808"}, Kind::InvalidArg, "valeur entière invalide pour -mf : '9223372036854775808'"},
      {{"-mrs", "0x1p3"}, Kind::InvalidArg, "valeur flottante invalide pour -mrs : '0x1p3'"},
      {{"-ID", ""}, Kind::InvalidArg, "valeur flottante invalide pour -ID : ''"},
      {{"-pm", "x"}, Kind::InvalidArg, "méthode de pairing invalide pour -pm : 'x'"},
      {{"-vcf", "2a"}, Kind::Literal, "Invalid argument at \"-vcf\"."},
      {{"-sam", "x"}, Kind::Literal, "Invalid argument at \"-sam\"."},
      {{"-sam", std::string("1\0", 2)}, Kind::Literal, "Invalid argument at \"-sam\"."},
      {{"Index"}, Kind::UnknownOption, "Index"},
      {{""}, Kind::UnknownOption, ""},
      {{"-ss", "-t", "4"}, Kind::UnknownOption, "4"},
      {{"-h", "-k", "99"}, Kind::InvalidArg, "--help"},
      {{"--help"}, Kind::InvalidArg, "--help"},
      {{"-tsvh"}, Kind::InvalidArg, "--tsvh"},
      {{"-v"}, Kind::InvalidArg, "--version"},
      {{"-c"}, Kind::InvalidArg, "--citation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const auto e = parse_error(c.words);
    EXPECT_EQ(e.kind(), c.kind);
    EXPECT_EQ(e.text(), c.text);
  }
  // An odd number of paired files has an empty text(); its wording is found in what() only.
  EXPECT_STREQ(parse_error({"-ipe", "a"}).what(), "Nombre impair de fichiers PE");
}

TEST(MappingOptions, Warnings) {
  std::string warn;
  // An unknown letter for -ss is not an error: the default stays and a warning is written.
  auto o = parse({"-ss", "z"}, &warn);
  EXPECT_EQ(o.sparse_sort, 0);
  EXPECT_EQ(warn, "Invalid argument parsed to option: \"-ss\", using default.\n");
  // When both are asked for, -sam wins and status is switched off with a warning.
  o = parse({"-sam", "-status"}, &warn);
  EXPECT_FALSE(o.status);
  EXPECT_EQ(warn, "\"-sam\" and \"-status\" cannot coincide.\n");
  // A -sam value of 0 counts as no SAM output, so there is no conflict and status stays on.
  o = parse({"-sam", "0", "-status"}, &warn);
  EXPECT_TRUE(o.status);
  EXPECT_EQ(warn, "");
}

// Gives acceptance a visible name, so it cannot be confused with a refusal whose text is empty.
std::string refusal(const std::optional<RunOptionError>& e) { return e ? e->text() : std::string("<none>"); }

TEST(SupportChecks, PipelineItems) {
  struct Case {
    Words words;
    // Passed to the check as its second argument: whether more than one database is allowed. The
    // same two databases are refused without it and accepted with it.
    bool several;
    std::string items;
  };
  // Refusals are gathered, not stopped at the first: "-sasm -mem_mode -s1" yields two items joined
  // by a comma, in the check's own order. -deCon alone is refused for lack of -1t1, but together
  // with -Sparse only the -Sparse item is listed. A bare -shm, which parses as 3, is refused just
  // like 32. One -qc passes and a second one is refused.
  const std::vector<Case> cases = {
      {{}, false, "<none>"},
      {{"-spltDB"}, false, "-spltDB"},
      {{"-deCon", "-1t1"}, false, "<none>"},
      {{"-deCon"}, false, "-deCon sans -1t1 (longueur du template virtuel non définie dans le C)"},
      {{"-deCon", "-Sparse"}, false, "-Sparse -deCon (test C hors tableau sur contamination)"},
      {{"-shm"}, false, "-shm (sysV hors Linux / libération C invalide avec 32 seul)"},
      {{"-shm", "32"}, false, "-shm (sysV hors Linux / libération C invalide avec 32 seul)"},
      {{"-mmap"}, false, "<none>"},
      {{"-qc"}, false, "<none>"},
      {{"-qc", "-qc"}, false, "XML/QC détaillé : mémoire native C disponible sur Linux x86_64"},
      {{"-t_db", "a", "b"}, false, "multiple -t_db"},
      {{"-t_db", "a", "b"}, true, "<none>"},
      {{"-sasm", "-mem_mode", "-s1"}, false, "-sasm -mem_mode (sorties sur buffers C non initialisés), -s1/-s2"},
      {{"-shm", "1", "-Sparse"}, false, "-shm (sysV hors Linux / libération C invalide avec 32 seul), -Sparse SysV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(refusal(check_pipeline_support(parse(c.words), c.several)), c.items);
  }
  // The table compares the bare items; here the error kind and the sentence put before them are
  // checked once.
  const auto e = check_pipeline_support(parse({"-spltDB"}), false);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind(), Kind::Unsupported);
  EXPECT_STREQ(e->what(), "Option non portée dans le pipeline actif : -spltDB");
}

TEST(SupportChecks, StreamItems) {
  struct Case {
    Words words;
    // True checks the options for -s2, false for -s1. The words themselves contain neither, so
    // this flag alone selects the rules.
    bool second;
    std::string items;
  };
  // The two streams have nearly opposite limits: -Sparse is refused with -s1 only, and a negative
  // -proxi with -s2 only. When a negative -proxi meets -spltDB, that conflict is refused even for
  // -s1.
  const std::vector<Case> cases = {
      {{}, false, "<none>"},
      {{}, true, "<none>"},
      {{"-shm"}, true, "-shm (sysV hors Linux / libération C invalide avec 32 seul)"},
      {{"-Sparse"}, false, "-Sparse avec -s1 (flux sparse non porté)"},
      {{"-Sparse"}, true, "<none>"},
      {{"-t_db", "d1", "d2", "-t", "4", "-deCon"},
       true,
       "multiple -t_db avec -s1/-s2, -deCon avec -s2, -t > 1 avec -s2 (flux multithread non déterministe chez "
       "l'oracle)"},
      {{"-proxi", "-0.5"}, true, "proximité douce (minFrac < 0) avec -s2"},
      {{"-proxi", "-0.5"}, false, "<none>"},
      {{"-proxi", "-0.5", "-spltDB"},
       false,
       "spltDB cannot be used in combination with soft proximity matching, minFrac < 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(refusal(check_stream_mode_support(parse(c.words), c.second)), c.items);
  }
}

TEST(SupportChecks, AGivenThreadCountIsCheckedAsAskedOnOneCore) {
  // Pinned to one core the run would use one thread, but -t 2 with -s2 is still refused: what a
  // command line is refused for does not depend on the machine.
  cpu_set_t saved;
  ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  // Picks the first core the thread may already use. Core 0 may lie outside the permitted set, and
  // pinning to it could then fail.
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &saved)) {
      CPU_SET(c, &one);
      break;
    }
  }
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  // Must run while the thread is pinned, because the parser limits the thread count as it reads
  // -t. The affinity is restored before the expectations, so later tests in this process are not
  // held to one core.
  const MappingOptions o = parse({"-t", "2"});
  ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(o.threads, 1u);
  // The asked count is kept beside the capped one, and it is the one the check reads: with threads
  // at 1, a check on the capped value would accept this.
  EXPECT_EQ(o.threads_asked, 2u);
  EXPECT_EQ(refusal(check_stream_mode_support(o, true)),
            "-t > 1 avec -s2 (flux multithread non déterministe chez l'oracle)");
  EXPECT_EQ(refusal(check_stream_mode_support(parse({"-t", "1"}), true)), "<none>");
}

}  // namespace
}  // namespace orvan::refhits
