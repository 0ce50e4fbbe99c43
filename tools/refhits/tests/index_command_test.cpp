#include <gtest/gtest.h>

#include "orvan/refhits/files.hpp"
#include "orvan/refhits/make_db.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

using Words = std::vector<std::string>;

TEST(IndexCommand, OptionValues) {
  struct Case {
    const char* name;
    Words words;
    void (*check)(const IndexCommand&);
  };
  const Case cases[] = {
      {"defaults",
       {"-i", "a.fsa"},
       [](const IndexCommand& c) {
         EXPECT_EQ(c.out, "a.fsa");
         EXPECT_EQ(c.opts.kmersize, 16u);
         EXPECT_EQ(c.opts.mlen, 16u);
         EXPECT_EQ(c.opts.chain_size, 1u << 20);
         EXPECT_EQ(c.opts.flag, 0u);
       }},
      {"two_files_then_k",
       {"-i", "a", "--", "-k", "20"},
       [](const IndexCommand& c) {
         EXPECT_EQ(c.templates, (Words{"a", "--"}));
         EXPECT_EQ(c.opts.kmersize, 20u);
         EXPECT_EQ(c.opts.kmerindex, 20u);
         EXPECT_EQ(c.opts.mlen, 20u);
       }},
      {"add_to_db_named_by_t_db",
       {"-i", "a", "-t_db", "db"},
       [](const IndexCommand& c) {
         EXPECT_EQ(c.out, "db");
         EXPECT_TRUE(c.opts.add_to_db);
       }},
      {"k_zero_and_empty_use_16",
       {"-i", "a", "-k_t", "0", "-k_i", ""},
       [](const IndexCommand& c) {
         EXPECT_EQ(c.opts.kmersize, 16u);
         EXPECT_EQ(c.opts.kmerindex, 16u);
       }},
      {"minimizer_capped_at_30",
       {"-i", "a", "-k", "31", "-m", "40", "-hc"},
       [](const IndexCommand& c) {
         EXPECT_EQ(c.opts.mlen, 30u);
         EXPECT_EQ(c.opts.flag, 3u);
       }},
      {"chain_size_rounds_up",
       {"-i", "a", "-CS", "3"},
       [](const IndexCommand& c) { EXPECT_EQ(c.opts.chain_size, 4u << 20); }},
      {"chain_size_zero_keeps_default",
       {"-i", "a", "-CS", "0"},
       [](const IndexCommand& c) { EXPECT_EQ(c.opts.chain_size, 1u << 20); }},
      {"prefix_atg",
       {"-i", "a", "-Sparse", "atg"},
       [](const IndexCommand& c) {
         EXPECT_EQ(c.opts.prefix_len, 3u);
         EXPECT_EQ(c.opts.prefix, 14u);
       }},
      {"no_prefix_hyphen",
       {"-Sparse", "-", "-i", "a"},
       [](const IndexCommand& c) {
         EXPECT_EQ(c.opts.prefix_len, 0u);
         EXPECT_EQ(c.opts.prefix, 1u);
         EXPECT_EQ(c.templates, Words{"a"});
       }},
      {"no_prefix_last_word", {"-i", "a", "-Sparse"}, [](const IndexCommand& c) { EXPECT_EQ(c.opts.prefix, 1u); }},
      {"negative_hq_warns",
       {"-i", "a", "-hq", "-1", "-ht", "0.5"},
       [](const IndexCommand& c) {
         EXPECT_EQ(c.opts.hom_query, 1.0);
         EXPECT_EQ(c.opts.hom_template, 0.5);
       }},
      {"min_length_negative_is_zero",
       {"-i", "a", "-ML", "-3"},
       [](const IndexCommand& c) { EXPECT_EQ(c.opts.min_len, 0u); }},
      {"switches",
       {"-i", "a", "-C", "-ME", "-NI", "-nbp", "-and", "-o", "out"},
       [](const IndexCommand& c) {
         EXPECT_EQ(c.opts.orf_mode, 2);
         EXPECT_TRUE(c.opts.full_table && c.opts.no_bias_print && c.opts.both_thresholds);
         EXPECT_EQ(c.out, "out");
       }},
      {"value_option_last_is_ignored",
       {"-i", "a", "-k"},
       [](const IndexCommand& c) { EXPECT_EQ(c.opts.kmersize, 16u); }},
      {"nothing_to_update", {"-deCon", "c.fa"}, [](const IndexCommand& c) { EXPECT_TRUE(c.finished); }},
      {"version_stops_reading", {"-v", "-k", "99"}, [](const IndexCommand& c) { EXPECT_TRUE(c.finished); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(parse_index_words(c.words));
  }
}

TEST(IndexCommand, Errors) {
  const std::string& help = index_help_text();
  struct Case {
    Words words;
    std::string message;
    int status;
  };
  const Case cases[] = {
      {{}, "# Too few arguments handed.\n" + help, 255},
      {{"-k", "20"}, "No inputfiles defined.\n" + help, 255},
      {{"-i", "a", "-x"}, "# Invalid option:\t-x\n# Printing help message:\n" + help, 1},
      {{"-i", "a", "-k", "32"}, "# Invalid kmersize parsed, max size is 31\n", 1},
      {{"-i", "a", "-k", "-5"}, "# Invalid kmersize parsed, max size is 31\n", 1},
      {{"-i", "a", "-k", "12x"}, "# Invalid kmersize parsed\n", 1},
      {{"-i", "a", "-m"}, "# Missing minimizer size\n", 1},
      {{"-i", "a", "-m", "0"}, "# Invalid minimizer size parsed\n", 1},
      {{"-i", "a", "-Sparse", "ATGN"}, "Invalid prefix.\n", 1},
      {{"-i", "a", "-ht", "abc"}, "Invalid argument at \"-ht\".\n", 1},
      {{"-i", "a", "-ML", "x"}, "# Invalid minimum length parsed\n", 1},
      {{"-i", "a", "-CS", "big"}, "# Invalid start size parsed\n", 1},
      {{"-i", "a", "-deCon"}, "No deCon file specified.\n", 1},
      {{"-i", "a", "-k", "12", "-m", "14"}, "Minimizer size cannot be smaller than kmersize.\n", 1},
      // An option that fails before -v stops the command first.
      {{"-k", "40", "-v"}, "# Invalid kmersize parsed, max size is 31\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      parse_index_words(c.words);
      ADD_FAILURE() << "accepted";
    } catch (const ExitError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.status(), c.status);
    }
  }
}

TEST(IndexCommand, HelpTextShape) {
  const std::string& help = index_help_text();
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 27);
  EXPECT_EQ(
      help.rfind("# refhits_index creates the databases needed to run REFHITS, from a list of fasta files given.\n"
                 "# Options are:\t\tDesc:\t\t\t\t\tDefault:\n#\n#\t-i\t\tInput/query file name (STDIN: \"--\")\tNone\n",
                 0),
      0u);
  EXPECT_NE(help.find("#\t-and\t\tBoth homolgy thresholds\n#\t\t\thas to be reached\t\t\tor\n"), std::string::npos);
  EXPECT_EQ(help.substr(help.size() - 2), "#\n");
}

TEST(IndexCommand, BatchFilesAndDefaultOutputName) {
  auto dir = testing::scratch_dir("batch");
  testing::write_all(dir / "list.txt", "a.fa  \r\n\n  b.fa\t\nc.fa");
  auto cmd = parse_index_words({"-batch", (dir / "list.txt").string()});
  EXPECT_EQ(cmd.templates, (Words{"a.fa", "  b.fa", "c.fa"}));
  EXPECT_EQ(cmd.out, "a.fa");
  try {
    parse_index_words({"-batch", (dir / "missing.txt").string()});
    ADD_FAILURE();
  } catch (const ExitError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("\nFilename:\t", 0), 0u);
    EXPECT_NE(e.status(), 0);
  }
}

}  // namespace
}  // namespace orvan::refhits
