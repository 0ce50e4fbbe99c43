#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <tuple>
#include <utility>

#include "model_maker.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/base/scoped_env.hpp"
#include "orvan/profile/nucleotide_search.hpp"
#include "orvan/profile/text_io.hpp"

namespace orvan::profile {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> residues(std::size_t L) {
  std::vector<std::uint8_t> d(L + 2, 0);
  d.front() = d.back() = kSentinel;
  for (std::size_t i = 1; i <= L; ++i) d[i] = static_cast<std::uint8_t>(i % 4);
  return d;
}

TEST(LongTargetWindows, FixedGeometry) {
  struct Case {
    std::size_t L;
    std::uint64_t window, overlap;
    std::vector<std::int64_t> starts;
    std::size_t last_length;
  };
  const Case cases[] = {
      {25000, 10000, 1000, {1, 9001, 18001}, 7000},  // the last window ends at the target's end
      {31, 10000, 1000, {}, 0},                      // under 32 residues: no window
      {32, 10000, 1000, {1}, 32},
      {10000, 10000, 1000, {1}, 10000},  // exactly one window
      {10040, 10000, 1000, {1}, 10000},  // checked below: a second window 9001..10040
      {100,
       50,
       50,
       {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
        27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51},
       50},  // overlap not below the length steps by 1
  };
  for (const auto& c : cases) {
    auto d = residues(c.L);
    auto w = fixed_windows(d, c.window, c.overlap);
    std::vector<std::int64_t> starts;
    for (auto& x : w) starts.push_back(x.start);
    if (c.L == 10040) {
      ASSERT_EQ(starts, (std::vector<std::int64_t>{1, 9001}));
      EXPECT_EQ(w.back().bytes.size(), 1040u + 2);
      continue;
    }
    EXPECT_EQ(starts, c.starts) << c.L;
    if (w.empty()) continue;
    EXPECT_EQ(w.back().bytes.size(), c.last_length + 2) << c.L;
    for (auto& x : w) {
      EXPECT_EQ(x.bytes.front(), kSentinel);
      EXPECT_EQ(x.bytes.back(), kSentinel);
      EXPECT_EQ(x.bytes[1], d[static_cast<std::size_t>(x.start)]);  // residues copied from the window's start
    }
  }
}

std::string spans(const std::vector<CandidateWindow>& v) {
  std::string s;
  for (auto& w : v) s += fmt::format("{}+{} ", w.start, w.length);
  return s;
}

TEST(LongTargetWindows, ExtendAndMerge) {
  auto cw = [](std::int64_t start, std::int64_t length, int end_node, std::int64_t tl = 100000) {
    return CandidateWindow{start, length, tl, end_node, 0.0f};
  };
  const std::vector<float> none;
  struct Case {
    std::vector<CandidateWindow> in;
    float fraction;
    std::int64_t max_length;
    std::string expected;
  };
  // With empty tables a window n..n+len-1 becomes n - 0.1W .. n + len + 0.1W (truncated).
  const Case cases[] = {
      {{cw(100, 10, 5), cw(110, 10, 5)}, 0.0f, 10, "99+23 "},                   // 99..111 and 109..121 share three
      {{cw(100, 10, 5), cw(113, 10, 5)}, 0.0f, 10, "99+13 112+13 "},            // 99..111 and 112..124 only touch
      {{cw(1000, 98, 5), cw(1080, 38, 5)}, 0.5f, 1, "999+100 1079+40 "},        // 20 of 40 shared: not above one half
      {{cw(1000, 98, 5), cw(1079, 38, 5)}, 0.5f, 1, "999+119 "},                // 21 shared: merged into 999..1117
      {{cw(1, 10, 5), cw(99990, 20, 5, 100005)}, 0.0f, 100, "1+21 99980+26 "},  // clipped to 1 and to the length
      {{cw(100, 50, 5), cw(200, 10, 5), cw(120, 10, 5)}, 0.0f, 1, "99+52 199+12 119+12 "},  // only neighbours
      {{cw(500, 10, 5)}, 0.0f, 10, "499+13 "},
      {{}, 0.0f, 10, ""},
  };
  for (const auto& c : cases) {
    auto v = c.in;
    merge_hit_windows(c.max_length, none, none, v, c.fraction);
    EXPECT_EQ(spans(v), c.expected);
  }
  // The tables widen by their fraction of the max length: prefix by model start, suffix by end.
  std::vector<float> prefix(11, 0.0f), suffix(11, 0.0f);
  prefix[3] = 0.4f;  // start node 3 of a window of length 5 ending at node 7
  suffix[7] = 0.2f;
  std::vector<CandidateWindow> v = {cw(1000, 5, 7)};
  merge_hit_windows(100, prefix, suffix, v, 0.0f);
  // The tables hold single-precision fractions: 0.4f + 0.1 is a hair above one half, so the
  // start truncates to 949; the end is 1005 + 30.
  EXPECT_EQ(spans(v), "949+87 ");
}

std::string revcomp(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Planted {
  std::int64_t from, to;  // as the table shows them: from above to on the reverse strand
};

class NucleotideSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) / fmt::format("nprofeng-{}", ::getpid());
    fs::create_directories(dir);
    Hmm h = testing::random_model(M, Alphabet::dna(), 11);
    h.name = "rrs";
    h.stats = {-9.0f, 0.69f, -10.0f, 0.69f, -4.0f, 0.69f};
    h.flags |= hmm_flags::kStats;
    h.composition = NullModel::dna().frequencies;
    h.max_length = 2 * M;
    std::ofstream(dir / "m.prof") << write_ascii_hmm(h);
    // The consensus of the model, planted on both strands of a random contig; one copy spans
    // the overlap of the first two fixed windows and is found in both.
    const std::string consensus = testing::consensus(h);
    std::mt19937 rng(5);
    std::string contig = testing::random_residues(Alphabet::dna(), 30000, rng);
    auto plant = [&](std::size_t at, const std::string& s) { contig.replace(at - 1, s.size(), s); };
    plant(2001, consensus);
    plant(9401, consensus);
    plant(20001, revcomp(consensus));
    expected = {{2001, 2000 + M}, {9401, 9400 + M}, {20000 + M, 20001}};
    std::ofstream fa(dir / "contigs.fa");
    fa << ">contig1 planted copies\n";
    for (std::size_t i = 0; i < contig.size(); i += 60) fa << contig.substr(i, 60) << "\n";
    fa << ">empty\n\n>short\nACGTACGTAC\n";
  }
  void TearDown() override { fs::remove_all(dir); }

  NprofengArgs args(int cpu) const {
    NprofengArgs a;
    a.hmmfile = dir / "m.prof";
    a.seqdb = dir / "contigs.fa";
    a.output = dir / fmt::format("report{}.txt", cpu);
    a.tblout = dir / fmt::format("hits{}.tbl", cpu);
    a.e_value = 1e-6;
    a.cpu = cpu;
    return a;
  }

  void find_copies_on_both_strands();

  static constexpr int M = 80;
  fs::path dir;
  std::vector<Planted> expected;
};

// Sets the windowing switch for the span of a test.
struct Windowing {
  explicit Windowing(const char* value) {
    if (value) {
      ::setenv("PROFENG_FENETRAGE", value, 1);
    } else {
      ::unsetenv("PROFENG_FENETRAGE");
    }
  }
  ~Windowing() { ::unsetenv("PROFENG_FENETRAGE"); }
};

TEST_F(NucleotideSearch, FindsCopiesOnBothStrands) {
  // Adaptive windows (the default, and any value but "fixe") and fixed windows find the same
  // copies at the same places.
  for (const char* windowing : {static_cast<const char*>(nullptr), "fixe", "FIXE"}) {
    SCOPED_TRACE(windowing ? windowing : "unset");
    Windowing w(windowing);
    find_copies_on_both_strands();
  }
}

void NucleotideSearch::find_copies_on_both_strands() {
  nprofeng_run(args(1));
  const std::string table = slurp(dir / "hits1.tbl");
  std::vector<Planted> found;
  std::vector<std::string> strands;
  std::istringstream in(table);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string target, acc, query, qacc, strand;
    int hf = 0, ht = 0;
    std::int64_t af = 0, at = 0, ef = 0, et = 0, L = 0;
    f >> target >> acc >> query >> qacc >> hf >> ht >> af >> at >> ef >> et >> L >> strand;
    EXPECT_EQ(target, "contig1");
    EXPECT_EQ(query, "rrs");
    EXPECT_EQ(L, 30000);
    found.push_back({af, at});
    strands.push_back(strand);
  }
  // One row per copy (the copy in the window overlap is merged). Equal copies are ordered by
  // their scores, which depend on the window each was found in: compare them by position.
  ASSERT_EQ(found.size(), expected.size()) << table;
  std::vector<std::size_t> order(found.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return std::make_pair(strands[x], found[x].from) < std::make_pair(strands[y], found[y].from);
  });
  std::vector<Planted> sorted_found;
  std::vector<std::string> sorted_strands;
  for (auto i : order) {
    sorted_found.push_back(found[i]);
    sorted_strands.push_back(strands[i]);
  }
  found = sorted_found;
  strands = sorted_strands;
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_NEAR(found[i].from, expected[i].from, 2) << table;
    EXPECT_NEAR(found[i].to, expected[i].to, 2) << table;
  }
  EXPECT_EQ(strands, (std::vector<std::string>{"+", "+", "-"}));
  const std::string report = slurp(dir / "report1.txt");
  EXPECT_NE(report.find("Query:       rrs  [M=80]"), std::string::npos);
  EXPECT_NE(report.find("# sequence reporting threshold:    E-value <= 1e-06\n"), std::string::npos);
  EXPECT_NE(report.find("Target sequences:                          3  (60020 residues searched)"), std::string::npos)
      << report;
  EXPECT_NE(report.find("Total number of hits:                      3  ("), std::string::npos);
  EXPECT_EQ(report.substr(report.size() - 5), "[ok]\n");
}

// A hit on the reverse strand at strand positions a..b of a target of L residues is shown at
// L+1-a..L+1-b: searching the reverse complement of the contig (fixed windows, which cut both
// strands alike) gives every hit of the contig mirrored, the strands exchanged, and the same
// model coordinates, scores and E-values.
TEST_F(NucleotideSearch, ReverseStrandCoordinatesMirrorTheReverseComplement) {
  Windowing w("fixe");
  std::string contig;
  {
    std::ifstream in(dir / "contigs.fa");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && !line.starts_with(">")) contig += line;
  }
  const auto L = static_cast<std::int64_t>(contig.size());
  const fs::path forward = dir / "contigs.fa", reverse = dir / "reverse.fa";
  std::ofstream(reverse) << ">contig1 planted copies\n" << revcomp(contig) << "\n>empty\n\n>short\nACGTACGTAC\n";
  struct Row {
    std::int64_t af, at, ef, et;
    std::string strand, model, rest;
    bool operator<(const Row& o) const { return std::tie(af, at) < std::tie(o.af, o.at); }
  };
  auto rows = [&](const fs::path& fasta) {
    NprofengArgs a = args(1);
    a.seqdb = fasta;
    nprofeng_run(a);
    std::vector<Row> out;
    std::istringstream in(slurp(dir / "hits1.tbl"));
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream f(line);
      std::string target, acc, query, qacc, hf, ht;
      std::int64_t len = 0;
      Row r;
      f >> target >> acc >> query >> qacc >> hf >> ht >> r.af >> r.at >> r.ef >> r.et >> len >> r.strand;
      r.model = hf + " " + ht;
      std::getline(f, r.rest);
      out.push_back(r);
    }
    return out;
  };
  const std::vector<Row> direct = rows(forward), mirrored = rows(reverse);
  ASSERT_EQ(direct.size(), expected.size());
  ASSERT_EQ(mirrored.size(), direct.size());
  std::vector<Row> back;
  for (Row r : mirrored) {
    r = {L + 1 - r.af, L + 1 - r.at, L + 1 - r.ef, L + 1 - r.et, r.strand == "+" ? "-" : "+", r.model, r.rest};
    back.push_back(r);
  }
  std::vector<Row> a = direct;
  std::sort(a.begin(), a.end());
  std::sort(back.begin(), back.end());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].af, back[i].af) << i;
    EXPECT_EQ(a[i].at, back[i].at) << i;
    EXPECT_EQ(a[i].ef, back[i].ef) << i;
    EXPECT_EQ(a[i].et, back[i].et) << i;
    EXPECT_EQ(a[i].strand, back[i].strand) << i;
    EXPECT_EQ(a[i].model, back[i].model) << i;
    EXPECT_EQ(a[i].rest, back[i].rest) << i;
  }
}

TEST_F(NucleotideSearch, SameOutputForOneAndFourThreads) {
  nprofeng_run(args(1));
  nprofeng_run(args(4));
  EXPECT_EQ(slurp(dir / "hits1.tbl"), slurp(dir / "hits4.tbl"));
  std::string r1 = slurp(dir / "report1.txt"), r4 = slurp(dir / "report4.txt");
  auto strip = [](std::string s) {
    for (const char* drop : {"# number of worker threads:", "# output directed to file:", "# hits tabular output:"}) {
      auto at = s.find(drop);
      if (at != std::string::npos) s.erase(at, s.find('\n', at) - at + 1);
    }
    return s;
  };
  EXPECT_EQ(strip(r1), strip(r4));
}

// Several contigs shared among workers: their hits are joined in contig order and the counts
// of the report summed, as one worker gives them.
TEST_F(NucleotideSearch, ContigsSharedAmongWorkers) {
  // The fixture's model, made again from its seed, and its consensus.
  const Hmm h = testing::random_model(M, Alphabet::dna(), 11);
  const std::string consensus = testing::consensus(h);
  std::mt19937 rng(9);
  std::ofstream fa(dir / "contigs.fa");
  for (int c = 0; c < 7; ++c) {
    std::string contig = testing::random_residues(Alphabet::dna(), 3000 + 1500 * static_cast<std::size_t>(c), rng);
    if (c % 3 != 2) contig.replace(500 + 300 * c, consensus.size(), c % 2 ? revcomp(consensus) : consensus);
    fa << ">c" << c << "\n" << contig << "\n";
  }
  fa.close();
  const auto strip = [](std::string s) {
    for (const char* drop : {"# number of worker threads:", "# output directed to file:", "# hits tabular output:"}) {
      auto at = s.find(drop);
      if (at != std::string::npos) s.erase(at, s.find('\n', at) - at + 1);
    }
    return s;
  };
  nprofeng_run(args(1));
  const std::string table = slurp(dir / "hits1.tbl"), report = strip(slurp(dir / "report1.txt"));
  EXPECT_NE(table.find("c4 "), std::string::npos);  // copies were found
  for (int cpu : {2, 3, 8}) {
    SCOPED_TRACE(cpu);
    nprofeng_run(args(cpu));
    EXPECT_TRUE(slurp(dir / fmt::format("hits{}.tbl", cpu)) == table);
    EXPECT_TRUE(strip(slurp(dir / fmt::format("report{}.txt", cpu))) == report);
  }
}

TEST_F(NucleotideSearch, TopStrandOnlyAndBadInput) {
  auto a = args(1);
  a.top_strand_only = true;
  nprofeng_run(a);
  std::istringstream rows(slurp(dir / "hits1.tbl"));
  int forward_rows = 0;
  for (std::string line; std::getline(rows, line);) {
    if (line.empty() || line[0] == '#') continue;
    ASSERT_GE(line.size(), 6u);
    EXPECT_NE(line.find("   +  "), std::string::npos) << line;
    ++forward_rows;
  }
  EXPECT_EQ(forward_rows, 2);
  EXPECT_NE(slurp(dir / "report1.txt").find("(30010 residues searched)"), std::string::npos);

  auto fails = [&](NprofengArgs b) -> std::string {
    try {
      nprofeng_run(b);
    } catch (const base::Error& e) {
      return e.what();
    }
    return "no error";
  };
  std::ofstream(dir / "none.prof") << "";
  a.hmmfile = dir / "none.prof";
  EXPECT_EQ(fails(a), "no HMM found in " + (dir / "none.prof").string());
  // A profile file cut short, or of NUL bytes, is refused by its name.
  const std::string whole = slurp(dir / "m.prof");
  for (const std::string& damaged : {whole.substr(0, whole.size() / 2), std::string(whole.size(), '\0')}) {
    std::ofstream(dir / "bad.prof", std::ios::binary) << damaged;
    a.hmmfile = dir / "bad.prof";
    EXPECT_EQ(fails(a).rfind((dir / "bad.prof").string() + " : ", 0), 0u) << fails(a);
  }
  // A file that cannot be opened is said with the system's reason beside its name, for the
  // profiles and for the targets.
  a.hmmfile = dir / "absent.prof";
  EXPECT_EQ(fails(a), "impossible d'ouvrir " + a.hmmfile.string() + " : " + std::strerror(ENOENT));
  a.hmmfile = dir / "m.prof";
  a.seqdb = dir / "absent.fa";
  EXPECT_EQ(fails(a), "I/O : impossible d'ouvrir " + a.seqdb.string() + " : " + std::strerror(ENOENT));
  a.seqdb = args(1).seqdb;
  a.w_length = 3;
  EXPECT_EQ(fails(a), "--w_length must be at least 4");
  Hmm protein = testing::random_model(5, Alphabet::amino(), 3);
  protein.name = "prot";
  std::ofstream(dir / "mixed.prof") << slurp(dir / "m.prof") << write_ascii_hmm(protein);
  a.hmmfile = dir / "mixed.prof";
  EXPECT_EQ(fails(a), "nprofeng requires nucleotide HMMs (ALPH DNA), 'prot' has K=20");
}

// A 60-state DNA model with fixed statistics, for the rescoring memo's tests.
Hmm repeat_model() {
  Hmm h = testing::random_model(60, Alphabet::dna(), 23);
  h.name = "rep";
  h.stats = {-9.0f, 0.69f, -10.0f, 0.69f, -4.0f, 0.69f};
  h.composition = NullModel::dna().frequencies;
  h.max_length = 120;
  return h;
}

// One long-target scan with the repeat model: its local profile, the pipeline's thresholds,
// reporting at E <= 1e-6 on both strands, and the counters and context the runs share.
class LongTargetScan : public ::testing::Test {
 protected:
  LongTargetScan() {
    gm.configure(h, null, ProfileMode::local, 100);
    lt.report_evalue = 1e-6;
  }

  // Random residues from `seed` with the model's consensus planted at 2,001.
  std::string planted_contig(unsigned seed, std::size_t length) const {
    std::mt19937 rng(seed);
    std::string contig = testing::random_residues(Alphabet::dna(), length, rng);
    contig.replace(2000, cons.size(), cons);
    return contig;
  }

  std::vector<LongTargetHit> run(const std::string& name, std::vector<std::uint8_t> dsq) {
    return long_target_run(name, "", std::move(dsq), a, h, null, gm, pl, lt, counters, ctx);
  }
  std::vector<LongTargetHit> run(const std::string& name, const std::string& residues) {
    return run(name, a.digitize(residues).value());
  }

  const Hmm h = repeat_model();
  const std::string cons = testing::consensus(h);
  const NullModel null = NullModel::dna();
  const Alphabet a = Alphabet::dna();
  Pipeline pl{long_target_pipeline_options(1e-6, 0.01)};
  Profile gm{h};
  LongTargetOptions lt;
  LongTargetCounters counters;
  LongTargetContext ctx;
};

TEST_F(LongTargetScan, RepeatedWindowsReuseTheRescoring) {
  // A contig of period 9,000: the first two fixed windows (1..10,000 and 9,001..19,000) hold
  // the same residues, so the copy at 2,001 is found again at 11,001 from the cache.
  const std::string unit = planted_contig(8, 9000);
  std::string contig = unit + unit + unit.substr(0, 1000);
  lt.search_reverse = false;
  ::setenv("PROFENG_FENETRAGE", "fixe", 1);  // the cache is shown on two identical fixed windows
  auto hits = run("rep1", contig);
  std::vector<std::int64_t> starts;
  for (const auto& x : hits)
    if (x.reported) starts.push_back(x.ali_start);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_NEAR(starts[0], 2001, 2);
  EXPECT_EQ(starts[1], starts[0] + 9000);
  EXPECT_EQ(hits[0].score, hits[1].score);
  ::unsetenv("PROFENG_FENETRAGE");
  EXPECT_GE(ctx.cache_hits, 1u);
  EXPECT_GE(counters.past_forward, 20000u);  // both windows passed the filters
  // A target with no residues gives nothing.
  EXPECT_TRUE(run("e", std::vector<std::uint8_t>{kSentinel, kSentinel}).empty());
  // Envelopes under three residues are not rescored; three residues are (and then fail the
  // eight-residue alignment floor).
  const auto dsq = a.digitize(contig.substr(0, 200)).value();
  EXPECT_FALSE(rescore_domain(dsq, 10, 11, 200, gm, h, null, "t", ctx, false));
  EXPECT_FALSE(rescore_domain(dsq, 10, 12, 200, gm, h, null, "t", ctx, false));
  auto r = rescore_domain(a.digitize(unit.substr(1900, 300)).value(), 90, 180, 300, gm, h, null, "t", ctx, false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->bias, 0.0f);  // not asked for
  EXPECT_EQ(r->env_from, 90);
  EXPECT_EQ(r->env_to, 180);
  EXPECT_NEAR(r->ali_from, 101, 2);
  EXPECT_EQ(r->alignment.posterior_line->size(), r->alignment.model_line.size());
}

// The rescoring memo outlives a target (a search keeps one per model and worker): a copy met
// again in another target is labelled with that target, not with the one that filled the memo.
TEST_F(LongTargetScan, MemoHitsCarryTheirOwnTarget) {
  const std::string contig = planted_contig(8, 5000);
  ctx.scoring.emplace(h, null, gm);
  for (const char* name : {"first", "second"}) {
    SCOPED_TRACE(name);
    auto hits = run(name, contig);
    ASSERT_FALSE(hits.empty());
    for (const auto& x : hits) {
      EXPECT_EQ(x.target_name, name);
      ASSERT_TRUE(x.alignment);
      EXPECT_EQ(x.alignment->target_name, name);
    }
  }
  EXPECT_GE(ctx.cache_hits, 1u);  // the second target's copy came from the memo
}

// The windows of a long target are spooled to a scratch file in the temporary folder TMPDIR names,
// which keeps nothing once the target is done; a TMPDIR that cannot be used is refused naming it.
TEST_F(LongTargetScan, WindowsAreSpooledInTheTemporaryFolder) {
  const std::string contig = planted_contig(9, 5000);
  ctx.scoring.emplace(h, null, gm);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("long-target-spool-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string missing = (folder / "missing").string();
  {
    base::ScopedEnv tmpdir("TMPDIR", folder.string());
    EXPECT_FALSE(run("t", contig).empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
  {
    base::ScopedEnv tmpdir("TMPDIR", missing);
    try {
      run("t", contig);
      ADD_FAILURE() << "spooled without a usable temporary folder";
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()), "création du spool long-target: temporary folder " + missing +
                                           " (TMPDIR) cannot be used: No such file or directory");
    }
  }
  std::filesystem::remove_all(folder);
}

TEST(LongTargetReport, EmptySectionsAndTable) {
  Hmm h(12, Alphabet::dna());
  h.name = "lonely";
  NprofengArgs a;
  a.hmmfile = "q.prof";
  a.seqdb = "t.fa";
  a.noali = true;
  a.cpu = 0;
  LongTargetHit above;  // found, but not under the reporting threshold
  above.query_name = "lonely";
  above.target_name = "a_rather_long_target_name";
  above.ali_start = 1234567;
  above.ali_end = 1234000;
  above.evalue = 50;
  const std::string r = long_target_report({h}, a, {above}, 2, 500, {}, true);
  for (const char* want : {
           "# show alignments in output:       no\n",
           "# number of worker threads:        0\n",
           "Query:       lonely  [M=12]\n",
           // widths come from the unreported hit too: name 25, positions 7
           "  E-value  score  bias  Sequence                    start     end  Description\n",
           "\n   [No hits detected that satisfy reporting thresholds]\n",
           "Annotation for each hit :\n\n   [No targets detected that satisfy reporting thresholds]\n",
           "Target sequences:                          2  (1000 residues searched)\n",
           "Residues passing SSV filter:               0  (0); expected (0.02)\n",
           "Residues passing Fwd filter:               0  (0); expected (3e-05)\n",
           "Total number of hits:                      0  (0)\n",
       }) {
    EXPECT_NE(r.find(want), std::string::npos) << want << "\n" << r;
  }
  EXPECT_EQ(r.find("sequence reporting threshold"), std::string::npos);  // 10 is the default
  EXPECT_EQ(r.find("window length"), std::string::npos);
  const std::string t = long_target_hits_table({}, a);
  EXPECT_EQ(t.substr(0, t.find('\n') + 1),
            "# target name        accession  query name           accession  hmmfrom hmm to alifrom  ali to envfrom  "
            "env to  sq len strand   E-value  score  bias  description of target\n");
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 2 + 7);
  EXPECT_EQ(t.substr(t.size() - 7), "# [ok]\n");
}

}  // namespace
}  // namespace orvan::profile
