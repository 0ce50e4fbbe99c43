#include "orvan/refhits/savekmers.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "query_fixtures.hpp"

namespace orvan::refhits {
namespace {

using testing::dna_of;
using testing::random_dna;
using testing::revcomp;

std::vector<std::int32_t> listed(const std::vector<std::int32_t>& list) {
  return {list.begin() + 1, list.begin() + 1 + list[0]};
}

// One strand scored into a fresh state's forward arrays; the per-template scratch must come
// back clear.
struct StrandRun {
  StrandScan scan;
  std::vector<std::int32_t> hits;
  std::vector<std::int32_t> scores;
};

StrandRun score_one(const HashMapRefhits& map, const std::string& query, bool exhaustive, bool reverse = false) {
  ScoreState st(map.db_size);
  CompDna q = dna_of(query);
  const std::uint32_t ns = q.n_list[0];
  Cmer cmer = Cmer::create(6, map.kmersize);
  StrandRun r;
  r.scan = score_strand_kmers(map, ScoreParams::defaults(), q, st.hits_fwd.data(), st.score_fwd.data(),
                              st.aux_scores.data(), st.aux_flags.data(), exhaustive, reverse, cmer);
  EXPECT_EQ(q.n_list[0], ns);
  EXPECT_EQ(st.aux_scores, std::vector<std::int32_t>(map.db_size + 1, 0));
  EXPECT_EQ(st.aux_flags, std::vector<std::uint8_t>(map.db_size + 1, 0));
  if (r.scan.scored) r.hits = listed(st.hits_fwd);
  for (std::int32_t t : r.hits) r.scores.push_back(st.score_fwd[t]);
  return r;
}

TEST(StrandScoring, HitPatternsBecomeAlignmentScores) {
  const std::string t = random_dna(400, 11);
  auto map = testing::index_of("strand-scoring", {t});
  ASSERT_EQ(map.kmersize, 16u);
  struct Case {
    const char* name;
    std::string query;
    bool exhaustive;
    bool scored;
    std::int32_t hits, score;
  };
  const std::string q = t.substr(100, 100);
  std::string with_n = q;
  with_n[50] = 'N';
  const Case cases[] = {
      {"exact_copy", q, false, true, 85, 100},
      {"one_substitution", testing::substituted(q, 50), false, true, 69, 97},
      // The N hides the same 16 windows, which count as misses.
      {"one_n", with_n, false, true, 69, 97},
      {"unrelated_probe_fails", random_dna(100, 99), false, false, 0, 0},
      {"short_probe_fails", q.substr(0, 15), false, false, 0, 0},
      {"short_exhaustive", q.substr(0, 15), true, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StrandRun r = score_one(map, c.query, c.exhaustive);
    EXPECT_EQ(r.scan.scored, c.scored);
    EXPECT_EQ(r.scan.hits, c.hits);
    if (c.score) {
      EXPECT_EQ(r.hits, std::vector<std::int32_t>{1});
      EXPECT_EQ(r.scores, std::vector<std::int32_t>{c.score});
    } else {
      EXPECT_TRUE(r.hits.empty());
    }
  }
}

TEST(StrandScoring, NeighbourAlleleReentersAfterItsVariantWindows) {
  // The query is template 2's; template 1 differs at one base, so it misses the 16 windows over
  // it and re-enters after g' = k positions: X + M·k on either strand, 3 below the query's own.
  const std::string a = random_dna(300, 5);
  std::string b = testing::substituted(a, 150);
  auto map = testing::index_of("reentry", {a, b});
  const std::string q = b.substr(100, 100);  // holds b's variant at query position 50
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse);
    StrandRun r = score_one(map, q, false, reverse);
    ASSERT_EQ(r.hits, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(r.scores[1], 100);
    EXPECT_EQ(r.scores[0], 97);
  }
}

// The probe asks whether any k-mer at a window start (every k bases of each N-free segment) is
// indexed. Long queries take their keys in several batches, and the mapping run's loader adds a
// key filter: both must answer as the windows themselves do, wherever the one hit lies.
TEST(Probe, AnyWindowStartHitIsFoundInEveryBatch) {
  const std::string t = random_dna(400, 21);
  auto plain = testing::index_of("probe", {t});
  auto filtered = load_mapping_index((testing::scratch_root() / "probe" / "db.comp.b").string(), false);
  ASSERT_FALSE(filtered.key_filter.empty());
  const std::uint32_t k = plain.kmersize;
  auto expected = [&](const std::string& q) {
    for (std::size_t s = 0; s < q.size();) {
      std::size_t e = q.find('N', s);
      if (e == std::string::npos) e = q.size();
      for (std::size_t p = s; p + k <= e; p += k)
        if (t.find(q.substr(p, k)) != std::string::npos) return true;
      s = e + 1;
    }
    return false;
  };
  const std::string background = random_dna(1500, 22);
  struct Case {
    const char* name;
    std::size_t at;    // where a k-mer of the template is put
    std::size_t n_at;  // where an N is put (npos: none)
  };
  const std::size_t none = std::string::npos;
  const Case cases[] = {{"no_hit", none, none},
                        {"first_window", 0, none},
                        {"first_batch_end", 31 * 16, none},
                        {"second_batch_start", 32 * 16, none},
                        {"third_batch", 70 * 16, none},
                        {"last_window", 1500 - 16 - 1500 % 16, none},
                        {"between_windows", 70 * 16 + 5, none},
                        {"after_an_n_shifts_the_windows", 70 * 16 + 5, 600 + 4},
                        {"n_inside_the_hit", 70 * 16, 70 * 16 + 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string q = background;
    if (c.at != none) q.replace(c.at, k, t.substr(200, k));
    if (c.n_at != none) q[c.n_at] = 'N';
    const bool want = expected(q);
    for (const HashMapRefhits* map : {&plain, &filtered}) {
      CompDna d = dna_of(q);
      Cmer cmer = Cmer::create(6, map->kmersize);
      EXPECT_EQ(probe_kmers(*map, d, cmer), want) << (map == &plain ? "plain" : "filtered");
    }
  }
  EXPECT_FALSE(expected(background));
  EXPECT_TRUE(expected(background.substr(0, 1120) + t.substr(200, k) + background.substr(1136)));
}

TEST(StrandCounting, RunsCreditTheirLists) {
  const std::string x = random_dna(200, 21);
  const std::string t2 = x.substr(0, 55) + random_dna(100, 22);
  auto map = testing::index_of("counting", {x, t2});
  ScoreState st(map.db_size);
  CompDna q = dna_of(x.substr(0, 100));
  Cmer cmer = Cmer::create(7, 16);
  StrandScan r = count_strand_kmers(map, q, 85, st.hits_fwd.data(), st.score_fwd.data(), false, cmer);
  EXPECT_TRUE(r.scored);
  EXPECT_EQ(r.hits, 85);
  EXPECT_EQ(listed(st.hits_fwd), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(st.score_fwd[1], 85);
  EXPECT_EQ(st.score_fwd[2], 40);

  // A query shorter than k: rejected by the probe, or an empty scan when exhaustive.
  CompDna shorter = dna_of(x.substr(0, 10));
  EXPECT_FALSE(count_strand_kmers(map, shorter, -5, st.hits_rev.data(), st.score_rev.data(), false, cmer).scored);
  StrandScan e = count_strand_kmers(map, shorter, -5, st.hits_rev.data(), st.score_rev.data(), true, cmer);
  EXPECT_TRUE(e.scored);
  EXPECT_EQ(e.hits, 0);
  EXPECT_EQ(st.hits_rev[0], 0);
}

TEST(ReadScoring, VariantsFillTheirStrandsAndLeaveTheReadOriented) {
  const std::string t = random_dna(300, 31);
  auto map = testing::index_of("read-scoring", {t});
  const std::string q = t.substr(50, 100);
  const auto params = ScoreParams::defaults();
  for (bool count : {false, true}) {
    SCOPED_TRACE(count);
    ScoreState st(map.db_size, ScoreSettings{.count_kmers = count});
    CompDna read = dna_of(q);
    EXPECT_EQ(score_read_kmers(map, params, st, read, false), 85);
    EXPECT_EQ(listed(st.hits_fwd), std::vector<std::int32_t>{1});
    EXPECT_EQ(st.hits_rev[0], 0);
    EXPECT_EQ(st.score_fwd[1], count ? 85 : 100);
    EXPECT_EQ(testing::text_of(read), revcomp(q));  // both strands scanned
    st.score_fwd[1] = 0;

    // The reverse complement hits on the reverse strand.
    CompDna rc = dna_of(revcomp(q));
    EXPECT_EQ(score_read_kmers(map, params, st, rc, false), 85);
    EXPECT_EQ(st.hits_fwd[0], 0);
    EXPECT_EQ(listed(st.hits_rev), std::vector<std::int32_t>{1});
    st.score_rev[1] = 0;

    // A mate shorter than k changes nothing and leaves the mate marker set.
    st.aux_scores[0] = 1;
    CompDna shorter = dna_of(q.substr(0, 10));
    EXPECT_EQ(score_read_kmers(map, params, st, shorter, false), 0);
    EXPECT_EQ(st.aux_scores[0], 1);
    EXPECT_EQ(listed(st.hits_rev), std::vector<std::int32_t>{1});
  }
}

// A read of a pair re-enters a template after L <= g' <= k windows with X + M·k on the forward
// strand as on the reverse one; the single-read forward reading X + M·g' is not theirs. Keys
// shorter than the windows (m = 12, k = 16) put g' below k, where the two readings differ.
TEST(ReadScoring, PairReadsReenterAsOnTheReverseStrand) {
  const std::string a = random_dna(300, 5);
  const std::string b = testing::substituted(a, 150);
  auto map = testing::index_of("pair-reentry", {a, b}, {"-k", "16", "-m", "12"});
  ASSERT_EQ(map.mlen, 12u);
  const std::string q = b.substr(100, 100);
  // The single-read forward scan is the rule turned round: template 1 scores 97 there.
  EXPECT_EQ(score_one(map, q, false, false).scores, (std::vector<std::int32_t>{97, 100}));
  const StrandRun reverse_reading = score_one(map, q, false, true);
  ASSERT_EQ(reverse_reading.hits, (std::vector<std::int32_t>{1, 2}));
  for (const bool mate : {false, true}) {
    SCOPED_TRACE(mate);
    ScoreState st(map.db_size);
    st.aux_scores[0] = mate ? 1 : 0;
    CompDna read = dna_of(q);
    EXPECT_EQ(score_read_kmers(map, ScoreParams::defaults(), st, read, false), 85);
    ASSERT_EQ(listed(st.hits_fwd), reverse_reading.hits);
    EXPECT_EQ(st.score_fwd[1], reverse_reading.scores[0]);
    EXPECT_EQ(st.score_fwd[2], reverse_reading.scores[1]);
  }
}

// The same read through the program's "-s2" hit stream. As the first read of a pair it gives
// template 1 its re-entry X + M·k (101 against 100): paired with a reward ("-pm p") by a mate that
// both templates share (100 each), the pair goes to template 1 (201 against 200). Alone ("-1t1",
// forward reading X + M·g') the read stays with template 2 (100 against 97).
TEST(ReadScoring, PairReadsReenterAsOnTheReverseStrandThroughTheProgram) {
  const std::string a = random_dna(300, 5);
  const std::string b = testing::substituted(a, 150);
  const auto dir = testing::scratch_dir("pair-reentry-run");
  testing::write_all(dir / "t.fa", ">a\n" + a + "\n>b\n" + b + "\n");
  const std::string q(100, 'I');
  testing::write_all(dir / "r_1.fq", "@p/1\n" + b.substr(100, 100) + "\n+\n" + q + "\n");
  testing::write_all(dir / "r_2.fq", "@p/2\n" + revcomp(b.substr(180, 100)) + "\n+\n" + q + "\n");
  const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits'", d = dir.string();
  ASSERT_EQ(std::system((bin + " index -i '" + d + "/t.fa' -o '" + d + "/db' -k 16 -m 12 >/dev/null 2>&1").c_str()), 0);
  const auto stream = [&](const std::string& name, const std::string& inputs) {
    const std::string run = bin + " " + inputs + " -o '" + d + "/" + name + "' -t_db '" + d + "/db' -s2 > '" + d + "/" +
                            name + ".s2' 2>/dev/null";
    EXPECT_EQ(std::system(run.c_str()), 0);
    return testing::read_hits(testing::read_all(dir / (name + ".s2")));
  };
  const auto pair = stream("pair", "-ipe '" + d + "/r_1.fq' '" + d + "/r_2.fq' -pm p");
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(pair[0].templates, std::vector<std::int32_t>{});
  EXPECT_EQ(pair[1].templates, std::vector<std::int32_t>{1});
  EXPECT_EQ(pair[1].score, 100);
  const auto single = stream("single", "-i '" + d + "/r_1.fq' -1t1");
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].templates, std::vector<std::int32_t>{2});
  EXPECT_EQ(single[0].score, 100);
}

TEST(ReadScoring, UnknownTransformFlagStops) {
  const std::string t = random_dna(100, 41);
  auto map = testing::index_of("bad-flag", {t});
  map.flag = 4;
  ScoreState st(map.db_size);
  CompDna read = dna_of(t.substr(0, 50));
  EXPECT_THROW(score_read_kmers(map, ScoreParams::defaults(), st, read, false), base::Error);
}

}  // namespace
}  // namespace orvan::refhits

namespace orvan::refhits {
namespace {

// Occurrences of `prefix` on both strands followed by a whole k-mer inside the text.
std::uint32_t prefix_windows(const std::string& s, const std::string& prefix, std::size_t k) {
  std::uint32_t n = 0;
  for (const std::string& t : {s, revcomp(s)})
    for (std::size_t i = 0; i + prefix.size() + k <= t.size(); ++i) n += t.compare(i, prefix.size(), prefix) == 0;
  return n;
}

TEST(PrefixSampling, EveryPrefixOccurrenceOfATemplatePieceIsFound) {
  const std::string t = random_dna(1000, 81), other = random_dna(1000, 82);
  auto map = testing::index_of("prefixed", {t, other}, {"-Sparse", "ATG"});
  ASSERT_EQ(map.prefix_len, 3u);
  const std::string q = t.substr(200, 300);
  const std::uint32_t want = prefix_windows(q, "ATG", 16);
  ASSERT_GT(want, 3u);
  ScoreState st(map.db_size);
  CompDna read = dna_of(q);
  auto [h, o] = sample_prefixed_kmers(map, read, st.hits_fwd.data(), st.score_fwd.data(), 4);
  EXPECT_EQ(o, want);
  EXPECT_EQ(h, want);
  EXPECT_EQ(listed(st.hits_fwd), std::vector<std::int32_t>{1});
  EXPECT_EQ(st.score_fwd[1], std::int32_t(want));
  EXPECT_EQ(testing::text_of(read), revcomp(q));

  // The read-pair scorer scales the found windows to both strands' windows.
  st.score_fwd[1] = 0;
  CompDna again = dna_of(q);
  EXPECT_EQ(score_read_kmers(map, ScoreParams::defaults(), st, again, false),
            std::int32_t(want) * ((2 * (300 - 16) + 2) / std::int32_t(want)));

  // A length whose 2 (len - k) + 2 windows the occurrences divide: the count scales to exactly
  // that many.
  for (std::size_t len = 300; len < 700; ++len) {
    const std::string piece = t.substr(200, len);
    const std::int32_t occ = std::int32_t(prefix_windows(piece, "ATG", 16)), windows = 2 * (std::int32_t(len) - 16) + 2;
    if (occ == 0 || windows % occ != 0) continue;
    st.score_fwd[1] = 0;
    CompDna exact = dna_of(piece);
    EXPECT_EQ(score_read_kmers(map, ScoreParams::defaults(), st, exact, false), windows) << len;
    break;
  }

  // Without the prefix nothing is sampled.
  st.score_fwd[1] = 0;
  CompDna none = dna_of(std::string(100, 'C'));
  auto [h0, o0] = sample_prefixed_kmers(map, none, st.hits_fwd.data(), st.score_fwd.data(), 4);
  EXPECT_EQ(h0, 0u);
  EXPECT_EQ(o0, 0u);
  EXPECT_EQ(st.hits_fwd[0], 0);
}

}  // namespace
}  // namespace orvan::refhits
