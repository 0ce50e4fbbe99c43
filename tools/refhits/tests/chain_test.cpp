#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "orvan/refhits/kmeranker.hpp"
#include "orvan/refhits/step.hpp"
#include "query_fixtures.hpp"

namespace orvan::refhits {
namespace {

using testing::HitRecord;
using testing::random_dna;
using testing::revcomp;

// One read through the k-mer step into a plain sink: the number of queries it read and the hit
// records written.
struct ReadRun {
  int queries;
  std::vector<HitRecord> hits;
};
ReadRun run_read(const StepSettings& settings, const HashMapRefhits& map, const std::vector<std::uint32_t>& lengths,
                 const std::string& read, bool one_to_one, bool hmm) {
  std::string stream;
  testing::append_query(stream, read, "q", false);
  MemPipe pipe{reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size(), 0};
  testing::MemoryOut out;
  PlainHitSink sink(out);
  std::int32_t cell = 0;
  const int queries = run_query_kmers(settings, map, lengths, pipe, one_to_one, hmm, cell, sink);
  return {queries, testing::read_hits(out.bytes)};
}

TEST(ChainRanking, StepRows) {
  const ScoreParams p = ScoreParams::defaults();  // M 1, X -2, U -1, G -3
  struct Case {
    std::int32_t K, s, m, want;
  };
  const Case cases[] = {
      {-16, 16, 16, -15},  // the next window overlapping all but one base
      {-1, 16, 16, -4},    // an indel when the key is the whole window: -1 - 3 + 0
      {-1, 16, 12, -3},    // a substitution otherwise: -1 - 2
      {0, 16, 16, -2},    {1, 16, 16, -2},
      {2, 16, 16, -4},    {3, 16, 16, -3},  // q 2, r min(2, 16, 1) = 1: max(-5, -4 + 1)
      {17, 16, 16, -2},                     // q 2, r 2: max(-19, -4 + 2)
      {3, 1, 1, -5},                        // q 3, r 0: max(-5, -6)
  };
  for (const auto& c : cases) EXPECT_EQ(chain_step(c.K, c.s, c.m, p), c.want) << c.K << ' ' << c.s << ' ' << c.m;
}

std::vector<KmerAnker> ankers(const std::vector<std::int32_t>& chain_scores) {
  std::vector<KmerAnker> a(chain_scores.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i].chain_score = chain_scores[i];
    a[i].start = static_cast<std::uint32_t>(10 * i);
    a[i].next = i + 1 < a.size() ? static_cast<std::uint32_t>(i + 1) : kNoAnker;
  }
  return a;
}

TEST(ChainRanking, BestAnkerTiesAndPruning) {
  auto a = ankers({5, 9, 0, 9, 9, 3});
  std::uint32_t head = 0;
  std::int32_t ties = -1;
  EXPECT_EQ(best_anker(a.data(), head, ties, false), 4u);  // the last of three equal
  EXPECT_EQ(ties, 2);
  EXPECT_EQ(a[1].next, 3u);  // the spent anchor is unlinked
  for (auto& x : a) x.chain_score = 0;
  EXPECT_EQ(best_anker(a.data(), head, ties, false), kNoAnker);
  EXPECT_EQ(head, kNoAnker);

  auto b = ankers({5, 9, 2, 9});
  EXPECT_EQ(prune_ankers(b.data(), 10), kNoAnker);
  EXPECT_EQ(b[0].next, 1u);
  EXPECT_EQ(prune_ankers(b.data(), 6), 1u);
  EXPECT_EQ(b[1].next, 3u);
  EXPECT_EQ(b[3].next, kNoAnker);

  // Weighted: 10 over 20 equals 5 over 10, but the raw scores differ and the first stays.
  auto w = ankers({1, 1});
  w[0].weighted_score = 10, w[0].weight = 20;
  w[1].weighted_score = 5, w[1].weight = 10;
  head = 0;
  EXPECT_EQ(best_anker(w.data(), head, ties, true), 0u);
  EXPECT_EQ(ties, 0);

  auto t = ankers({7, 7, 3, 7});
  EXPECT_EQ(find_tied_anker(t.data(), -1, 0, 3, false), kNoAnker);
  EXPECT_EQ(find_tied_anker(t.data(), -1, 3, 3, false), 1u);
  EXPECT_EQ(find_tied_anker(t.data(), 20, 3, 3, false), kNoAnker);  // anchor 2 starts at the bound
}

TEST(ChainRanking, TemplateLengthFilter) {
  const std::vector<std::uint32_t> lengths{0, 100, 300, 50};
  struct Case {
    double factor;
    std::int32_t span;
    std::vector<std::int32_t> list, kept;
    std::int32_t result;
  };
  const Case cases[] = {
      {0.0, 500, {3, 1, 2, 3}, {3, 1, 2, 3}, 1},  // no filter
      {2.0, 100, {3, 1, 2, 3}, {3, 1, 2, 3}, 1},  // factor × span equals the query length
      {1.5, 150, {3, 1, 2, 3}, {1, 2, 2, 3}, 1},  // 225: only template 2
      {4.0, 100, {3, 1, 2, 3}, {0, 1, 2, 3}, 0},  // nothing long enough
  };
  for (const auto& c : cases) {
    auto list = c.list;
    EXPECT_EQ(filter_by_template_length(list.data(), lengths, 200, c.span, c.factor), c.result);
    EXPECT_EQ(list, c.kept);
  }
}

TEST(KmerAnkers, RunsOfOneValueListMakeOneAnker) {
  const std::string a = random_dna(300, 61);
  const std::string b = a.substr(0, 120) + random_dna(100, 62);
  auto map = testing::index_of("ankers", {a, b});
  auto walk = [&](const std::string& text) {
    CompDna q = testing::dna_of(text);
    q.n_list.resize(q.n_list[0] + 2);
    q.n_list[++q.n_list[0]] = q.seqlen;
    std::vector<KmerAnker> out(text.size() + 1);
    Cmer cmer = Cmer::create(10, 16);
    const std::uint32_t n = collect_kmer_ankers(map, 1, -2, out.data(), q, q.n_list.data(), q.n_list.data(), cmer,
                                                std::int32_t(text.size()), 16, false, false);
    out.resize(n);
    return out;
  };
  // Only template 1: one anchor over the whole query.
  auto one = walk(a.substr(150, 100));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].start, 0u);
  EXPECT_EQ(one[0].end, 84u);
  EXPECT_EQ(one[0].score, 100);
  // Windows in the shared part hit {1, 2}, the rest {1}: two anchors, adjacent.
  auto two = walk(a.substr(60, 100));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].start, 0u);
  EXPECT_EQ(two[1].start, 45u);  // first window reaching past the shared 120 bases
  EXPECT_EQ(two[0].end, 44u + 16 + 1);
  EXPECT_EQ(two[0].score, 60);
  EXPECT_EQ(two[0].next, 1u);
  EXPECT_EQ(two[1].next, kNoAnker);
  EXPECT_TRUE(walk(random_dna(100, 63)).empty());
  // One base changed at 50: its 16 windows miss, exactly k, and the anchor bridges them with
  // one mismatch (16 + 34 + 16 - 2 + 33 = 97); one miss fewer or more splits it in two.
  std::string changed = a.substr(150, 100);
  changed[50] = changed[50] == 'A' ? 'C' : 'A';
  auto bridged = walk(changed);
  ASSERT_EQ(bridged.size(), 1u);
  EXPECT_EQ(bridged[0].score, 97);
  EXPECT_EQ(bridged[0].end, 84u);
  std::string wider = changed;
  wider[51] = wider[51] == 'A' ? 'C' : 'A';
  EXPECT_EQ(walk(wider).size(), 2u);
}

// Anchors of an index that keeps the 16-mers after "ATG": boundaries halfway between the last
// supporting window and the first one that ends it, W = 3 + 16 bases added to an end. Only the
// planted windows carry the prefix (on the query, or "CAT" for the reverse strand), so each case
// states every prefix-carrying window.
TEST(KmerAnkers, SparseAnkersLieHalfwayBetweenTheirWindows) {
  const std::string k1 = "ACCGTTAGCTAGGCTT", k2 = "GGTACCTTAGTCCGTA";
  auto map = testing::index_of("sparse-ankers", {"ATG" + k1, "ATG" + k2}, {"-Sparse", "ATG"});
  ASSERT_EQ(map.prefix_len, 3u);
  struct Plant {
    std::size_t at;
    std::string text;
  };
  const std::string hit1 = "ATG" + k1, hit2 = "ATG" + k2, miss = "ATGCCGGTTAACCGGTTAA";
  struct Want {
    std::uint32_t start, end;
    std::int32_t score;
    int list;  // 1 or 2: the planted k-mer whose value list the anchor carries
  };
  struct Case {
    const char* name;
    std::size_t length;
    std::vector<Plant> plants;
    std::vector<Want> want;
  };
  const Case cases[] = {
      {"one_hit_at_the_start", 100, {{0, hit1}}, {{0, 82, 82, 1}}},
      {"two_lists", 100, {{10, hit1}, {40, hit2}}, {{0, 44, 44, 1}, {26, 82, 56, 2}}},
      {"hit_after_a_miss", 100, {{10, miss}, {40, hit1}}, {{25, 82, 57, 1}}},
      {"reverse_strand_only", 100, {{10, miss}, {40, revcomp(hit1)}}, {{25, 82, 57, 1}}},
      {"n_closes_the_anker", 100, {{10, hit1}, {50, "N"}, {60, hit1}}, {{0, 32, 32, 1}, {55, 82, 27, 1}}},
      {"miss_at_0_then_hit", 100, {{0, miss}, {8, hit1}}, {{0, 82, 82, 1}}},
      {"shorter_than_the_window", 18, {{0, hit1.substr(0, 18)}}, {}},
  };
  std::uint64_t lists[3] = {0, 0, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A background without the prefix on either strand, except where the case plants it.
    std::string q;
    for (std::uint32_t seed = 1;; ++seed) {
      q = random_dna(c.length, 900 + seed);
      for (const auto& p : c.plants) q.replace(p.at, p.text.size(), p.text);
      std::size_t prefixed = 0;
      for (std::size_t i = 0; i + 3 <= q.size(); ++i)
        prefixed += q.compare(i, 3, "ATG") == 0 || q.compare(i, 3, "CAT") == 0;
      std::size_t planted = 0;
      for (const auto& p : c.plants) planted += p.text.size() >= 3;
      if (prefixed == planted) break;
    }
    CompDna d = testing::dna_of(q), r = testing::dna_of(revcomp(q));
    std::vector<KmerAnker> out(q.size() + 2);
    out[0].score = 99;
    Cmer cmer = Cmer::create(11, 16);
    const std::uint32_t n = collect_sparse_ankers(map, 1, out.data(), d, r, cmer);
    ASSERT_EQ(n, c.want.size());
    if (n == 0) {
      EXPECT_EQ(out[0].score, 0);
      EXPECT_EQ(out[0].next, kNoAnker);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(out[i].start, c.want[i].start);
      EXPECT_EQ(out[i].end, c.want[i].end);
      EXPECT_EQ(out[i].score, c.want[i].score);
      EXPECT_EQ(out[i].hit, 1);
      EXPECT_EQ(out[i].next, i + 1 == n ? kNoAnker : i + 1);
      auto& seen = lists[c.want[i].list];
      if (seen == 0) seen = out[i].value_index;
      EXPECT_EQ(out[i].value_index, seen);
    }
  }
  EXPECT_NE(lists[1], lists[2]);
}

// The region tag the chained selection appends to the header of each record.
std::string tagged(const std::string& name, std::int32_t start, std::int32_t end) {
  std::string s = name;
  s += '\0';
  s.append(reinterpret_cast<const char*>(&start), 4);
  s.append(reinterpret_cast<const char*>(&end), 4);
  return s;
}

TEST(ChainedSelection, RecordsPerChainAndStrand) {
  const std::string allele = random_dna(400, 71), other = random_dna(400, 72);
  const std::string neighbour = testing::substituted(allele, 200);
  auto map = testing::index_of("chained", {allele, neighbour, other});
  const std::vector<std::uint32_t> lengths{0, 400, 400, 400};
  struct Case {
    const char* name;
    std::string query;
    std::vector<HitRecord> want;
  };
  const std::string chimera = allele.substr(150, 100) + other.substr(0, 100);
  const Case cases[] = {
      {"allele_over_neighbour", allele.substr(150, 100), {{100, 0, {1}, allele.substr(150, 100), tagged("q", 0, 84)}}},
      // On the reverse strand the read is written as its reverse complement, the interval
      // measured from the other end.
      {"reverse_strand",
       revcomp(neighbour.substr(150, 100)),
       {{100, 0, {2}, neighbour.substr(150, 100), tagged("q", 16, 100)}}},
      // Both alleles equally: the chain lists both.
      {"shared_part", allele.substr(0, 100), {{100, 0, {1, 2}, allele.substr(0, 100), tagged("q", 0, 84)}}},
      // A read made of two genes gives one record per gene, best chain first; the second chain
      // pays the local opening for starting inside the read. The first anchor ends k + 1 past
      // its last hit.
      {"two_genes",
       chimera,
       {{100, 0, {1}, chimera, tagged("q", 0, 101)}, {94, 0, {3}, chimera, tagged("q", 100, 184)}}},
      {"nothing", random_dna(100, 73), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadRun ran = run_read(StepSettings{}, map, lengths, c.query, false, false);
    EXPECT_EQ(ran.queries, 1);
    EXPECT_EQ(ran.hits, c.want);
  }

  // A forward chain and a reverse chain on disjoint parts of a read, close enough in score for
  // the overlap rule (strand ratio 0.5): the chain that ends first on the read is written first.
  for (bool reverse_first : {false, true}) {
    SCOPED_TRACE(reverse_first);
    const std::string fwd = allele.substr(150, 100), rev = revcomp(other.substr(0, 100)), gap = random_dna(30, 76);
    const std::string read = reverse_first ? rev + gap + fwd : fwd + gap + rev;
    StepSettings s;
    s.proxi = 0.5;
    const ReadRun ran = run_read(s, map, lengths, read, false, false);
    EXPECT_EQ(ran.queries, 1);
    const auto& hits = ran.hits;
    ASSERT_EQ(hits.size(), 2u);
    ASSERT_FALSE(hits[0].templates.empty());
    ASSERT_FALSE(hits[1].templates.empty());
    EXPECT_EQ(hits[0].templates[0], reverse_first ? 3 : 1);
    EXPECT_EQ(hits[1].templates[0], reverse_first ? 1 : 3);
    EXPECT_EQ(hits[reverse_first ? 0 : 1].seq, revcomp(read));
  }
}

// "-mrc" through the program's "-s2" hit stream: a chain that covers most of its read keeps
// only the templates at least 1.5 times its length. A read of the 120-base template gets no record
// (and its spent chain ends the selection: it is not offered again), the read of the 200-base
// template keeps its record.
TEST(ChainedSelection, TemplatesTooShortForTheirChainAreLeftOut) {
  const std::string shorter = random_dna(120, 74), longer = random_dna(200, 75);
  const auto dir = testing::scratch_dir("chained-mrc");
  testing::write_all(dir / "t.fa", ">short\n" + shorter + "\n>long\n" + longer + "\n");
  testing::write_all(dir / "q.fa", ">a\n" + shorter.substr(10, 100) + "\n>b\n" + longer.substr(50, 100) + "\n");
  const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits'", d = dir.string();
  ASSERT_EQ(std::system((bin + " index -i '" + d + "/t.fa' -o '" + d + "/db' >/dev/null 2>&1").c_str()), 0);
  for (const char* mrc : {"0", "1.5"}) {
    SCOPED_TRACE(mrc);
    const std::string run = "timeout 60 " + bin + " -i '" + d + "/q.fa' -o '" + d + "/out' -t_db '" + d +
                            "/db' -s2 -mrc " + mrc + " > '" + d + "/q.s2' 2>/dev/null";
    ASSERT_EQ(std::system(run.c_str()), 0);
    std::vector<std::int32_t> templates;
    for (const auto& h : testing::read_hits(testing::read_all(dir / "q.s2")))
      templates.insert(templates.end(), h.templates.begin(), h.templates.end());
    const std::vector<std::int32_t> want =
        std::string(mrc) == "0" ? std::vector<std::int32_t>{1, 2} : std::vector<std::int32_t>{2};
    EXPECT_EQ(templates, want);
  }
}

}  // namespace
}  // namespace orvan::refhits

namespace orvan::refhits {
namespace {

TEST(ChainedSelection, PrefixedIndexWritesNegatedScoresWithFlag16) {
  const std::string t = random_dna(1000, 83), other = random_dna(1000, 84);
  auto map = testing::index_of("chained-prefixed", {t, other}, {"-Sparse", "ATG"});
  const std::vector<std::uint32_t> lengths{0, 1000, 1000};
  for (bool one_to_one : {false, true}) {
    SCOPED_TRACE(one_to_one);
    auto hits = run_read(StepSettings{}, map, lengths, t.substr(300, 300), one_to_one, false).hits;
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].templates, std::vector<std::int32_t>{1});
    EXPECT_EQ(hits[0].flag, 16);
    EXPECT_LT(hits[0].score, 0);
  }
}

// Bases without the prefix "AC" on either strand (no "AC", no "GT"), going on from `prev`.
std::string without_ac(std::size_t n, std::uint32_t seed, char prev) {
  std::mt19937 rng(seed);
  std::string out;
  while (out.size() < n) {
    const char c = "ACGT"[rng() & 3];
    if ((prev == 'A' && c == 'C') || (prev == 'G' && c == 'T')) continue;
    out += c;
    prev = c;
  }
  return out;
}

// One-to-one prefix sampling writes a read unless its best score s stays below k and s·k is at
// most the prefix occurrences not explained by it, o − (h + s). A read of a template holding 16
// prefixed k-mers, with D further occurrences whose k-mers no template holds: s = 16·16 − 15·D
// with the mismatch score −15, so D = 16 gives s = 16 = k (written, score −16, flag 16) and
// D = 17 gives s = 1 with s·k = 16 = 33 − 17 (nothing).
TEST(PrefixSampling, OneToOneWritesOnlyAboveTheUnexplainedOccurrences) {
  std::string t = without_ac(600, 87, 'T');
  for (std::size_t at = 20; at < 500; at += 30) t.replace(at, 2, "AC");
  auto map = testing::index_of("prefix-threshold", {t}, {"-Sparse", "AC"});
  ASSERT_EQ(map.prefix_len, 2u);
  ASSERT_EQ(map.kmersize, 16u);
  const std::vector<std::uint32_t> lengths{0, 600};
  StepSettings settings;
  settings.params.mismatch = -15;
  for (const auto& [unexplained, written] : {std::pair{16, true}, std::pair{17, false}}) {
    SCOPED_TRACE(unexplained);
    const std::string piece = t.substr(0, 500);
    std::string tail = without_ac(30 * std::size_t(unexplained) + 20, 88, piece.back());
    for (int j = 0; j < unexplained; ++j) tail.replace(std::size_t(10 + 30 * j), 2, "AC");
    const auto hits = run_read(settings, map, lengths, piece + tail, true, false).hits;
    ASSERT_EQ(hits.size(), written ? 1u : 0u);
    if (written) {
      EXPECT_EQ(hits[0].templates, std::vector<std::int32_t>{1});
      EXPECT_EQ(hits[0].score, -16);
      EXPECT_EQ(hits[0].flag, 16);
    }
  }
}

}  // namespace
}  // namespace orvan::refhits

namespace orvan::refhits {
namespace {

// Keys of a minimizer index come from sliding windows; reads on either strand must meet the
// keys the index stored.
TEST(ChainedSelection, MinimizerIndexOnBothStrands) {
  const std::string t = random_dna(600, 85), other = random_dna(600, 86);
  auto map = testing::index_of("minimizer", {t, other}, {"-m", "12"});
  ASSERT_EQ(map.flag, kMinimizer);
  ASSERT_TRUE(map.in_memory);
  const std::vector<std::uint32_t> lengths{0, 600, 600};
  const std::string q = t.substr(200, 150);
  for (bool one_to_one : {false, true}) {
    for (bool hmm : {false, true}) {
      for (bool reverse : {false, true}) {
        if (one_to_one && hmm) continue;
        SCOPED_TRACE(::testing::Message() << one_to_one << hmm << reverse);
        auto hits = run_read(StepSettings{}, map, lengths, reverse ? revcomp(q) : q, one_to_one, hmm).hits;
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].templates, std::vector<std::int32_t>{reverse && hmm ? -1 : 1});
        EXPECT_EQ(std::abs(hits[0].score), hmm ? 135 : 150);  // windows hit, or bases matched
      }
    }
  }
}

}  // namespace
}  // namespace orvan::refhits

namespace orvan::refhits {
namespace {

// The HMM anchoring with decontamination: the contamination template (numbered with the
// database's template count) is taken out of a region's best templates. The read is held by two
// genes and by the contamination, each copy with a few bases changed, so that every window hits
// (the genes' k-mers carry the contamination where it shares them) and some windows miss the
// contamination, which keeps the region: the contamination alone best gives a record with an
// empty list, tied with both genes a record of the genes.
// (The mapping run takes "-deCon" only with "-1t1", which replaces "-hmm": the step meets it.)
TEST(HmmAnchoring, DecontaminationTakesTheContaminationTemplateOut) {
  const std::string read = random_dna(150, 95);
  auto changed = [&read](const std::vector<std::size_t>& at) {
    std::string s = read;
    for (std::size_t p : at) s[p] = s[p] == 'A' ? 'C' : 'A';
    return s;
  };
  struct Case {
    const char* name;
    std::vector<std::size_t> contamination_sites;
    std::vector<std::int32_t> kept, without;  // templates with decontamination on, and off
  };
  const Case cases[] = {
      {"the contamination alone best", {40}, {}, {3}},  // 119 windows against 103 and 103
      {"tied with both genes", {40, 80}, {1, 2}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    auto dir = testing::scratch_dir("hmm-decon");
    testing::write_all(dir / "t.fa", ">t1\n" + random_dna(200, 96) + changed({20, 100}) + random_dna(250, 97) +
                                         "\n>t2\n" + random_dna(200, 98) + changed({60, 130}) + random_dna(250, 99) +
                                         "\n");
    testing::write_all(dir / "c.fa", ">c\n" + changed(c.contamination_sites) + "\n");
    const std::string db = (dir / "db").string();
    testing::index_small({"-i", (dir / "t.fa").string(), "-o", db, "-deCon", (dir / "c.fa").string()});
    const auto map = HashMapRefhits::load(db + ".decon.comp.b");
    ASSERT_EQ(map.db_size, 3u);  // two genes, the contamination numbered 3
    const std::vector<std::uint32_t> lengths{0, 600, 600, 150};
    for (bool decon : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.name << (decon ? ", decontaminated" : ""));
      StepSettings settings;
      settings.decon = decon;
      auto hits = run_read(settings, map, lengths, read, false, true).hits;
      ASSERT_EQ(hits.size(), 1u);
      auto templates = hits[0].templates;
      std::sort(templates.begin(), templates.end());
      EXPECT_EQ(templates, decon ? c.kept : c.without);
    }
  }
}

}  // namespace
}  // namespace orvan::refhits

namespace orvan::refhits {
namespace {

// The strands a read keeps from its two best chains: the score ratio first, then the intervals
// (apart, one inside the other, a partial overlap against the overlap share of the shorter).
TEST(ChainRanking, StrandChoiceByScoresAndIntervals) {
  constexpr int F = StrandChoice::kForward, R = StrandChoice::kReverse, B = StrandChoice::kBoth;
  struct Case {
    const char* what;
    double proximity, overlap;
    std::int32_t sf, sr, vf, ef, vr, er;
    int strands;
    std::int32_t start, len;
  };
  const std::vector<Case> cases = {
      {"higher forward score", 1.0, 0.1, 100, 99, 0, 50, 0, 50, F, 0, 50},
      {"higher reverse score", 1.0, 0.1, 99, 100, 0, 50, 10, 60, R, 10, 50},
      {"equal scores, forward before", 1.0, 0.1, 80, 80, 0, 40, 50, 90, F, 0, 40},
      {"equal scores, reverse before", 1.0, 0.1, 80, 80, 50, 90, 0, 40, R, 0, 40},
      {"equal scores, reverse inside", 1.0, 0.1, 80, 80, 0, 90, 10, 60, B, 0, 90},
      {"equal scores, forward inside", 1.0, 0.1, 80, 80, 10, 60, 0, 90, B, 0, 90},
      {"forward first, overlap reaches the share", 1.0, 0.5, 80, 80, 0, 60, 30, 100, B, 0, 100},
      {"forward first, overlap short of the share", 1.0, 0.5, 80, 80, 0, 60, 31, 100, F, 0, 60},
      {"reverse first, overlap reaches the share", 1.0, 0.5, 80, 80, 30, 100, 0, 60, B, 0, 100},
      {"reverse first, overlap short of the share", 1.0, 0.5, 80, 80, 31, 100, 0, 60, R, 0, 60},
      {"a reverse score below the ratio", 0.5, 0.1, 100, 40, 0, 50, 0, 50, F, 0, 50},
      {"a forward score below the ratio", 0.5, 0.1, 40, 100, 0, 50, 5, 50, R, 5, 45},
      {"scores within the ratio go to the intervals", 0.5, 0.1, 100, 60, 0, 90, 10, 60, B, 0, 90},
      {"within the ratio and apart", 0.5, 0.1, 60, 100, 0, 40, 50, 90, F, 0, 40},
      {"a reverse score at the ratio goes to the intervals", 0.5, 0.1, 100, 50, 50, 90, 0, 40, R, 0, 40},
      {"a forward score at the ratio goes to the intervals", 0.5, 0.1, 50, 100, 0, 40, 50, 90, F, 0, 40},
      {"touching intervals overlap by nothing", 1.0, 0.0, 80, 80, 0, 50, 50, 100, B, 0, 100},
      {"touching intervals, the reverse first", 1.0, 0.0, 80, 80, 50, 100, 0, 50, B, 0, 100},
      {"one start, the reverse inside", 1.0, 0.1, 80, 80, 0, 100, 0, 60, B, 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SelectionLimits limits;
    limits.min_frac = c.proximity;
    limits.max_overlap = c.overlap;
    const StrandChoice got = choose_strands(c.sf, c.sr, c.vf, c.ef, c.vr, c.er, limits);
    EXPECT_EQ(got.strands, c.strands);
    EXPECT_EQ(got.start, c.start);
    EXPECT_EQ(got.len, c.len);
  }
}

}  // namespace
}  // namespace orvan::refhits
