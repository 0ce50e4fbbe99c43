// The command record: spellings, defaults, value checks and the parser's refusals.
#include "orvan/protscan/config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "orvan/base/scoped_env.hpp"
#include "orvan/base/thread_pool.hpp"

namespace orvan::protscan {
namespace {

using Args = std::vector<std::string>;

// Puts the program name and subcommand before the given words, parses them and returns a copy of
// the options, since p points into the local cli. If another command comes out, the expectation
// records a failure and a default record goes back, so the calling test runs on without
// dereferencing null. A ParseError is not caught here and reaches the test.
AlignArgs lsearchp(Args extra) {
  Args argv{"protscan", "lsearchp"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  const Cli cli = Cli::try_parse_from(argv);
  const auto* p = std::get_if<LsearchpCommand>(&cli.command);
  EXPECT_NE(p, nullptr);
  return p ? p->args : AlignArgs{};
}

// The engine's pool variable set (or, for nullptr, cleared) for one scope.
struct PoolVariable : base::ScopedEnv {
  explicit PoolVariable(const char* value) : base::ScopedEnv(base::kPoolThreadsVariable, value) {}
};

// Parses a list that has to be refused, returns the kind of the error and, where text is given,
// fills in its message. An accepted list is recorded as a failure at once, so the DisplayHelp
// returned after it cannot make a case expecting DisplayHelp pass. argv must not be empty, because
// the failure message reads its last word.
cli::ErrorKind refusal(const Args& argv, std::string* text = nullptr) {
  try {
    Cli::try_parse_from(argv);
  } catch (const cli::ParseError& e) {
    // The message belongs to the exception, which is gone once the handler ends, so it is copied
    // out.
    if (text) *text = e.what();
    return e.kind();
  }
  ADD_FAILURE() << "accepted: " << argv.back();
  return cli::ErrorKind::DisplayHelp;
}

TEST(CommandRecord, DefaultsOfTheSearchOptions) {
  const AlignArgs a = lsearchp({"--db", "ref.psdb"});
  AlignArgs expected;
  expected.db = "ref.psdb";
  // The parser's defaults must agree with those of a default-built record. The literals below pin
  // the values themselves, since this comparison would still hold if both sides changed together.
  EXPECT_EQ(a, expected);
  EXPECT_EQ(a.filter.evalue, 0.001);
  EXPECT_EQ(a.filter.max_target_seqs, 25u);
  EXPECT_EQ(a.scoring.matrix, "blosum62");
  EXPECT_EQ(a.output.outfmt, "6");
  EXPECT_FALSE(a.query.has_value());
  EXPECT_FALSE(a.output.out.has_value());
}

// Switches stand between options that take values, so a switch that swallowed the next word would
// upset the fields after it.
TEST(CommandRecord, TheCallersArgumentListParses) {
  const AlignArgs a = lsearchp({"--xml-blord-format", "--db", "/db/protein.db.psdb", "--query", "/run/q.fsa",
                                "--outfmt", "5", "--out", "/run/out.xml", "--threads", "4", "--index-chunks", "1",
                                "--block-size", "1", "--salltitles", "--quiet", "--more-sensitive"});
  EXPECT_TRUE(a.compat.xml_blord_format);
  EXPECT_TRUE(a.compat.salltitles);
  EXPECT_TRUE(a.compat.more_sensitive);
  EXPECT_TRUE(a.general.quiet);
  EXPECT_EQ(a.db, "/db/protein.db.psdb");
  EXPECT_EQ(a.query, "/run/q.fsa");
  EXPECT_EQ(a.output.outfmt, "5");
  EXPECT_EQ(a.output.out, "/run/out.xml");
  EXPECT_EQ(a.general.threads, 4u);
  EXPECT_EQ(a.index_chunks, 1u);
  EXPECT_EQ(a.block_size, 1.0);
}

TEST(CommandRecord, PoolThreadsFromOptionThenPoolVariableThenDefault) {
  // Expected counts are capped by this machine's usable cores, so the table holds anywhere: -p 2
  // gives 2 on eight cores but 1 on a single one.
  const int cores = base::allowed_cores();
  struct Case {
    Args threads;          // the thread words, none when not given
    const char* variable;  // nullptr: not set
    int expected;
  };
  // The 4294967295 in the last row is the largest unsigned 32-bit number: it parses and is then
  // cut to the cores, while one more is refused in TheParserRefuses.
  const std::vector<Case> cases = {
      {{"--threads", "1"}, "4", 1},  // the option wins over the engine's count
      {{"-p", "1"}, "4", 1},         //
      {{"-p", "0"}, "1", cores},     // 0 given is every usable core
      {{"-p", "2"}, nullptr, std::min(2, cores)},
      {{}, "1", 1},                   // no option: the engine's count
      {{}, "2", std::min(2, cores)},  //
      {{}, nullptr, 1},               // neither: the default of 1
      {{}, "0", 1},                   // a count that is no count is ignored
      {{}, "100000", cores},          // never above the usable cores
      {{"-p", "4294967295"}, nullptr, cores},
  };
  for (const Case& c : cases) {
    // Set before the parse and kept to the end of the round, so that parsing and pool_threads()
    // both run under the same variable.
    PoolVariable v(c.variable);
    Args args{"--db", "x"};
    args.insert(args.end(), c.threads.begin(), c.threads.end());
    const AlignArgs a = lsearchp(args);
    // The flag separates an explicit 0 from no option: with the variable at 1, -p 0 gives every
    // usable core and no option gives 1.
    EXPECT_EQ(a.general.threads_given, !c.threads.empty());
    EXPECT_EQ(a.general.pool_threads(), c.expected)
        << (c.threads.empty() ? "(no option)" : c.threads.back()) << " " << (c.variable ? c.variable : "(unset)");
  }
  // A record built in code: its count when marked given, else after the engine's variable.
  GeneralOptions built;
  built.threads = 2;
  {
    PoolVariable v(nullptr);
    EXPECT_EQ(built.pool_threads(), std::min(2, cores));
  }
  PoolVariable v("1");
  // threads is still 2 but not marked as given, so the variable's 1 goes first; setting the flag
  // below reverses that.
  EXPECT_EQ(built.pool_threads(), 1);
  built.threads_given = true;
  EXPECT_EQ(built.pool_threads(), std::min(2, cores));
}

// Whole records are compared, so a short letter that also changed another compared field would
// fail. Values are attached in three ways: as the next word, glued on as in -c2, and after an
// equals sign as in -e=-1.
TEST(CommandRecord, ShortAndLongSpellingsSetTheSameFields) {
  struct Case {
    Args long_form, short_form;
  };
  const std::vector<Case> cases = {
      {{"--db", "x"}, {"-d", "x"}},
      {{"--db", "x", "--query", "q"}, {"-d", "x", "-q", "q"}},
      {{"--db", "x", "--gapped-xdrop", "7"}, {"-d", "x", "-X", "7"}},
      {{"--db", "x", "--block-size", "0.5"}, {"-d", "x", "-b", "0.5"}},
      {{"--db", "x", "--index-chunks", "2"}, {"-d", "x", "-c2"}},
      {{"--db", "x", "--threads", "8"}, {"-d", "x", "-p", "8"}},
      {{"--db", "x", "--verbose"}, {"-d", "x", "-v"}},
      {{"--db", "x", "--evalue", "1e-5"}, {"-d", "x", "-e", "0.00001"}},
      {{"--db", "x", "--max-target-seqs", "100"}, {"-d", "x", "-k", "100"}},
      {{"--db", "x", "--outfmt", "5"}, {"-d", "x", "-f", "5"}},
      {{"--db", "x", "--out", "o"}, {"-d", "x", "-o", "o"}},
      {{"--db=x", "--evalue=-1"}, {"-d", "x", "-e=-1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lsearchp(c.long_form), lsearchp(c.short_form)) << c.long_form.back();
}

TEST(CommandRecord, ValuesAndRepeats) {
  // Parsing alone does not judge these values: a --comp-based-stats of 7 and --fast beside
  // --protscan-exact get through here, and such input is left to validate_align_args. The --outfmt
  // text is one word despite its spaces and stays whole.
  AlignArgs a = lsearchp({"--db", "x", "--threads", "2", "--threads", "3", "--gapopen=-5", "--comp-based-stats", "7",
                          "--id", "90", "--outfmt", "6 qseqid sseqid", "--fast", "--protscan-exact", "--threads", "0"});
  EXPECT_EQ(a.general.threads, 0u);  // the last occurrence holds
  EXPECT_EQ(a.scoring.gapopen, -5);
  EXPECT_EQ(a.scoring.comp_based_stats, 7u);
  EXPECT_EQ(a.filter.id, 90.0);
  EXPECT_EQ(a.output.outfmt, "6 qseqid sseqid");
  EXPECT_TRUE(a.fast && a.protscan_exact);
}

// The kind tells causes apart: an absent --db is a missing argument, while --db with nothing after
// it is an invalid value. A switch given a value, as in --fast=true, counts as an unknown
// argument, and so does --threads before any subcommand.
TEST(CommandRecord, TheParserRefuses) {
  struct Case {
    Args args;
    cli::ErrorKind kind;
    std::string text;
  };
  using K = cli::ErrorKind;
  // Several numbers sit just outside their range: 4294967296 is 2^32, 18446744073709551616 is
  // 2^64, 256 is one more than a byte holds, and 3000000000 exceeds the signed 32-bit maximum of
  // 2147483647.
  const std::vector<Case> cases = {
      {{"protscan", "lsearchp", "--query", "q"}, K::MissingRequiredArgument, "--db <DB>"},
      {{"protscan", "lsearchp", "--db"}, K::InvalidValue, "a value is required for '--db <DB>'"},
      {{"protscan", "lsearchp", "--db", "x", "--index-chunks", "-1"}, K::InvalidValue, "--index-chunks"},
      {{"protscan", "lsearchp", "--db", "x", "--threads", "4294967296"}, K::InvalidValue, "4294967296"},
      {{"protscan", "lsearchp", "--db", "x", "--max-hsps=-1"}, K::InvalidValue, "-1"},
      {{"protscan", "lsearchp", "--db", "x", "--max-target-seqs", "18446744073709551616"},
       K::InvalidValue,
       "max-target"},
      {{"protscan", "lsearchp", "--db", "x", "--gapopen", "3000000000"}, K::InvalidValue, "3000000000"},
      {{"protscan", "lsearchp", "--db", "x", "--tantan-min-mask-prob", "abc"}, K::InvalidValue, "abc"},
      {{"protscan", "lsearchp", "--db", "x", "--comp-based-stats=-1"}, K::InvalidValue, "-1"},
      {{"protscan", "lsearchp", "--db", "x", "--nosuch"}, K::UnknownArgument, "unexpected argument '--nosuch'"},
      {{"protscan", "lsearchp", "--db", "x", "stray"}, K::UnknownArgument, "'stray'"},
      {{"protscan", "lsearchp", "--db", "x", "--fast=true"}, K::UnknownArgument, "--fast"},
      {{"protscan", "lsearchp", "--help"}, K::DisplayHelp, "--index-chunks <INDEX_CHUNKS>"},
      {{"protscan", "--version"}, K::DisplayVersion, "0.4.1"},
      {{"protscan"}, K::DisplayHelp, "lsearchp"},
      {{"protscan", "--threads", "2"}, K::UnknownArgument, "--threads"},
      {{"protscan", "LSEARCHP"}, K::InvalidSubcommand, "LSEARCHP"},
      {{"protscan", "cluster", "--db", "x", "--kmer-size", "256"}, K::InvalidValue, "256"},
      {{"protscan", "cluster", "--db", "x", "--mutual-cover=true"}, K::UnknownArgument, "mutual-cover"},
      {{"protscan", "makedb", "--in", "x"}, K::MissingRequiredArgument, "--db <DB>"},
      {{"protscan", "dbinfo"}, K::MissingRequiredArgument, "--db <DB>"},
      {{"protscan", "getseq", "--in", "x", "--ids", "a"}, K::UnknownArgument, "--ids"},
      {{"protscan", "lsearchn", "--db", "x", "--penalty", "-4"}, K::InvalidValue, "--penalty"},
  };
  for (const Case& c : cases) {
    std::string text;
    // This call must come first, as it fills the text searched below. If the list is accepted,
    // text stays empty and the search fails as well.
    EXPECT_EQ(refusal(c.args, &text), c.kind) << c.args.back();
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
}

TEST(CommandRecord, TheOtherCommands) {
  // std::get on the result throws when the words chose another command, which ends the test
  // instead of reading a wrong record.
  auto parse = [](Args a) { return Cli::try_parse_from(a).command; };
  EXPECT_TRUE(std::holds_alternative<VersionCommand>(parse({"protscan", "version"})));
  EXPECT_TRUE(std::holds_alternative<TestCommand>(parse({"protscan", "test"})));
  EXPECT_TRUE(std::holds_alternative<LsearchxCommand>(parse({"protscan", "lsearchx", "-d", "x"})));

  const auto m = std::get<MakedbArgs>(parse({"protscan", "makedb", "--db", "out.psdb"}));
  EXPECT_FALSE(m.in.has_value());
  const auto v = std::get<ViewArgs>(parse({"protscan", "view", "-a", "r.psa", "-o", "o.txt"}));
  EXPECT_EQ(v.psa, "r.psa");
  EXPECT_EQ(v.out, "o.txt");
  // Repeats of --id add to the list, unlike --threads, where the last one holds. With no word
  // after it the list is empty and nothing is refused, unlike --db.
  auto g = std::get<GetseqArgs>(parse({"protscan", "getseq", "--in", "f.fa", "--id", "a", "b", "--id", "c"}));
  EXPECT_EQ(g.ids, (std::vector<std::string>{"a", "b", "c"}));
  g = std::get<GetseqArgs>(parse({"protscan", "getseq", "--in", "f.fa", "--id"}));
  EXPECT_TRUE(g.ids.empty());

  // Coverage and k-mer size are not given, so 80 and 14 are defaults; the algorithm name keeps the
  // case it was typed in.
  const auto c =
      std::get<ClusterArgs>(parse({"protscan", "cluster", "-d", "f.fa", "--approx-id", "1.5", "--algo", "LINCLUST"}));
  EXPECT_EQ(c.approx_id, 1.5);
  EXPECT_EQ(c.member_cover, 80);
  EXPECT_EQ(c.algo, "LINCLUST");
  EXPECT_EQ(c.kmer_size, 14);

  // The equals sign matters: -4 as a separate word is refused in TheParserRefuses.
  const auto n = std::get<LsearchnArgs>(parse({"protscan", "lsearchn", "-d", "db.fa", "-q", "q.fa", "--penalty=-4"}));
  EXPECT_EQ(n.penalty, -4);
  EXPECT_EQ(n.reward, 2);
  EXPECT_TRUE(n.both_strands);
  EXPECT_EQ(n.dust, "yes");

  const auto mg =
      std::get<MergeArgs>(parse({"protscan", "merge", "--inputs", "a.tsv", "b.tsv", "-i", "c.tsv", "--dedup"}));
  EXPECT_EQ(mg.inputs, (std::vector<std::string>{"a.tsv", "b.tsv", "c.tsv"}));
  EXPECT_TRUE(mg.dedup);
  EXPECT_TRUE(std::get<MergeArgs>(parse({"protscan", "merge"})).inputs.empty());

  EXPECT_TRUE(has_subcommand("lsearchp"));
  EXPECT_FALSE(has_subcommand("help"));
  EXPECT_FALSE(has_subcommand("Lsearchp"));
}

// The description each record gives a command built from it alone (the subcommand table sets its
// own over them).
TEST(CommandRecord, RecordDescriptions) {
  // Declares one record on a fresh CommandDef, so that the description can only come from that
  // record.
  auto about = [](void (*declare)(cli::CommandDef&)) {
    cli::CommandDef cmd;
    declare(cmd);
    return cmd.about;
  };
  EXPECT_EQ(about(MakedbArgs::declare_options), "Options pour `makedb`");
  EXPECT_EQ(about(ViewArgs::declare_options), "Arguments pour `view`");
  EXPECT_EQ(about(DbinfoArgs::declare_options), "Arguments pour `dbinfo`");
  EXPECT_EQ(about(GetseqArgs::declare_options), "Options pour `getseq`");
  EXPECT_EQ(about(AlignArgs::declare_options), "Arguments pour `lsearchp` / `lsearchx`");
  EXPECT_EQ(about(GetseqArgs::declare_options_for_update), "Options pour `getseq`");
}

TEST(CommandRecord, UpdateChangesOnlyWhatOccurs) {
  // An evalue of 5 differs from the default of 0.001, so an update that reset absent options to
  // their defaults would show.
  AlignArgs a = lsearchp({"--db", "x", "--evalue", "5"});
  cli::ParseResult pr;
  // Values are keyed by the field's name, without dashes.
  pr.values["threads"] = {"8"};
  a.update_from_parse_result(pr);
  AlignArgs expected = lsearchp({"--db", "x", "--evalue", "5", "--threads", "8"});
  EXPECT_EQ(a, expected);

  cli::ParseResult missing;
  // Building a record is stricter than updating one: an empty result throws instead of falling
  // back to the defaults.
  EXPECT_THROW(GeneralOptions::from_parse_result(missing), cli::ParseError);
  try {
    ScoringOptions::from_parse_result(missing);
  } catch (const cli::ParseError& e) {
    EXPECT_STREQ(e.what(), "the following required argument was not provided: matrix");
  }
}

TEST(CommandRecord, CrossOptionValidation) {
  struct Case {
    Args args;
    std::optional<std::string> message;
  };
  // The second row breaks two rules, an empty database name and a negative evalue, and must report
  // the database, which fixes the order of those checks. An evalue of nan passes, being not less
  // than zero. With 2 nodes the largest node id is 1, so 2 is refused.
  const std::vector<Case> cases = {
      {{"--db", "x"}, std::nullopt},
      {{"--db", "", "--evalue=-1"}, "Missing parameter: database file (--db/-d)"},
      {{"--db", "x", "--comp-based-stats", "6"}, "Invalid value for --comp-based-stats. Permitted values: 0-5"},
      {{"--db", "x", "--evalue=-0.5"}, "--evalue must be non-negative"},
      {{"--db", "x", "--evalue", "nan"}, std::nullopt},
      {{"--db", "x", "--fast", "--protscan-exact"},
       "--fast and --protscan-exact are mutually exclusive (choose one extension mode)"},
      {{"--db", "x", "--total-nodes", "0"}, "--total-nodes must be >= 1"},
      {{"--db", "x", "--node-id", "2", "--total-nodes", "2"}, "--node-id (2) must be < --total-nodes (2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(validate_align_args(lsearchp(c.args)), c.message) << c.args.back();
}

}  // namespace
}  // namespace orvan::protscan
