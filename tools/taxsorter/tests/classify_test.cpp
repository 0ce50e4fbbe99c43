#include "orvan/taxsorter/classify.hpp"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "orvan/taxsorter/db_writer.hpp"
#include "stream_fixture.hpp"

namespace orvan::taxsorter {
namespace {

using testing::TempDir;

using testing::MapLookup;
using testing::small_taxonomy;

TEST(ResolveTree, Cases) {
  TempDir dir("resolve");
  const Taxonomy t = small_taxonomy(dir);
  struct Case {
    HitCounts hits;
    std::uint64_t total;
    double confidence;
    std::uint64_t want;
  };
  const Case cases[] = {
      {{}, 10, 0.0, 0},
      {{{2, 2}, {3, 2}}, 4, 0.0, 1},    // tie on different branches: their LCA
      {{{2, 2}, {3, 2}}, 4, 0.5, 1},    // LCA has no own hits; its clade (4) reaches 2
      {{{4, 3}, {2, 1}}, 4, 0.75, 4},   // child scores 4 > parent's 1; own 3 >= 3
      {{{4, 3}, {2, 1}}, 4, 1.0, 2},    // child alone short of 4: parent's clade is 4
      {{{4, 1}}, 10, 0.5, 0},           // not enough anywhere on the path
      {{{4, 2}}, 10, 0.25, 0},          // 2.5 rounds up to 3: two hits are not enough
      {{{4, 3}}, 10, 0.25, 4},          // three are
      {{{2, 1}, {99, 5}}, 6, 0.0, 99},  // id outside the taxonomy wins alone on its own hits
      {{{3, 1}}, 1, std::nan(""), 3},   // a confidence that is not a number requires nothing
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_tree(c.hits, t, c.total, c.confidence), c.want) << c.total;
}

TEST(Output, RunsAndLines) {
  TempDir dir("runs");
  const Taxonomy t = small_taxonomy(dir);
  Spool spool;
  Runs runs(spool);
  for (int i = 0; i < 13; ++i) runs.push(2, t);
  for (int i = 0; i < 4; ++i) runs.push(3, t);
  for (int i = 0; i < 31; ++i) runs.push(kAmbiguousTaxon, t);
  runs.push(0, t);
  runs.push(kMateBoundary, t);
  runs.push(77, t);  // outside the taxonomy: external id 0
  runs.emit(t, false);
  EXPECT_EQ(spool.contents(), "102:13 103:4 A:31 0:1 |:| 0:1");

  struct Case {
    LineFields f;
    std::string want;
  };
  const Case cases[] = {
      {{"frag/1", 4, {50, 60}, true, false, false, "104:3"}, "C\tfrag\t104\t50|60\t104:3\n"},
      {{"frag/1", 4, {50}, false, false, false, "104:3"}, "C\tfrag/1\t104\t50\t104:3\n"},
      {{"/1", 0, {5, 5}, true, false, false, ""}, "U\t/1\t0\t5|5\t0:0\n"},
      {{"r", 0, {9}, false, true, false, ""}, "U\tr\tunclassified (taxid 0)\t9\t0:0\n"},
      {{"r", 4, {9}, false, true, false, "104:1"}, "C\tr\tAlpha one (taxid 104)\t9\t104:1\n"},
      {{"q", 3, {40}, false, false, true, "103:2"}, "C\tq\t103\t40\t103:Q\n"},
      {{"q", 0, {40}, false, false, true, ""}, "U\tq\t0\t40\t0:Q\n"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_line(out, c.f, t);
    EXPECT_EQ(out, c.want);
  }
}

// A run taken several k-mers at once: only an open run, never past the counter, whose limit
// then fails at the same push as one k-mer at a time.
TEST(Output, RunsExtendAnOpenRunWithinItsCounter) {
  TempDir dir("runs-extend");
  const Taxonomy t = small_taxonomy(dir);
  Spool spool;
  Runs runs(spool);
  EXPECT_FALSE(runs.extend(3));
  runs.push(2, t);
  EXPECT_TRUE(runs.extend(12));
  runs.push(2, t);
  runs.push(3, t);
  EXPECT_TRUE(runs.extend(0));
  runs.emit(t, false);
  EXPECT_EQ(spool.contents(), "102:14 103:1");

  Spool full;
  Runs near(full);
  near.push(2, t);
  ASSERT_TRUE(near.extend(UINT32_MAX - 2));
  EXPECT_FALSE(near.extend(2));
  near.push(2, t);  // the counter's last value
  EXPECT_THROW(near.push(2, t), PipelineError);
  near.push(3, t);
  near.emit(t, false);
  EXPECT_EQ(full.contents(), "103:1");
}

TEST(Output, CountersKeepHitTaxaAtZero) {
  Counters c;
  c.add({{100, 50}, {2, 3}, 1, true});
  c.add({{70}, {2}, 0, false});
  EXPECT_EQ(c.sequences, 2u);
  EXPECT_EQ(c.bases, 220u);
  EXPECT_EQ(c.classified, 1u);
  EXPECT_EQ(c.calls.at(1), 1u);
  EXPECT_EQ(c.calls.at(2), 0u);
  EXPECT_EQ(c.calls.at(3), 0u);
}

TEST(PipelineError, DebugForms) {
  EXPECT_EQ(PipelineError::limit("memory budget too small for this thread count").debug(),
            "Limit(\"memory budget too small for this thread count\")");
  EXPECT_EQ(PipelineError::cancelled().debug(), "Cancelled");
  EXPECT_EQ(PipelineError::state("a \"b\"").debug(true), "State(\n    \"a \\\"b\\\"\",\n)");
  EXPECT_EQ(PipelineError::hash(invalid("x")).debug(), "Hash(InvalidFormat(\"x\"))");
  Ctx ctx;
  EXPECT_FALSE(ctx.cancelled());
  std::atomic<std::uint8_t> flag{1};
  ctx.cancel = &flag;
  EXPECT_TRUE(ctx.cancelled());
}

// Two random genomes in a table: every minimizer of the first maps to Alpha one (4), of the
// second to Beta (3).
struct Fixture {
  TempDir dir{"classify"};
  Taxonomy taxonomy = small_taxonomy(dir);
  MapLookup hash;
  std::string genome_a, genome_b;
  Ctx ctx;

  Fixture() {
    std::mt19937_64 rng(17);
    for (int i = 0; i < 3000; ++i) genome_a.push_back("ACGT"[rng() % 4]);
    for (int i = 0; i < 3000; ++i) genome_b.push_back("ACGT"[rng() % 4]);
    ctx.k = 25;
    ctx.l = 15;
    ctx.toggle_mask = kDefaultToggleMask;
    ctx.hash = &hash;
    ctx.block_bytes = 4096;
    ctx.taxonomy = &taxonomy;
    add(genome_a, 4);
    add(genome_b, 3);
  }
  void add(const std::string& g, std::uint32_t taxon) {
    auto s = MinimizerScanner::with_params(ctx.k, ctx.l, 0, ctx.toggle_mask, true);
    s.load_sequence({reinterpret_cast<const std::uint8_t*>(g.data()), g.size()});
    while (auto m = s.next_minimizer()) hash.map.emplace(*m, taxon);
  }
};

struct Batch {
  std::string buffer;
  std::vector<RecordEntry> entries;
  void add(const std::string& name, const std::string& m1, const std::string& m2 = {}, bool paired = false) {
    RecordEntry e{};
    e.name_start = buffer.size();
    buffer += name;
    e.name_end = e.mate1_start = buffer.size();
    buffer += m1;
    e.mate1_end = buffer.size();
    if (paired) {
      e.mate2_start = buffer.size();
      buffer += m2;
      e.mate2_end = buffer.size();
    } else {
      e.mate2_start = e.mate2_end = e.name_start;
    }
    entries.push_back(e);
  }
};

std::string run(const Ctx& ctx, const Batch& b, Counters& counters, std::uint64_t budget = 64) {
  Spool hits, out;
  std::mutex lock;
  std::atomic<bool> abort{false};
  work(hits, out, b.entries, {reinterpret_cast<const std::uint8_t*>(b.buffer.data()), b.buffer.size()}, ctx, counters,
       lock, budget, abort);
  return std::string(out.contents());
}

TEST(Work, ClassifiesReadsOfEachGenome) {
  Fixture f;
  Batch b;
  b.add("a1", f.genome_a.substr(100, 150));
  b.add("b1", f.genome_b.substr(2000, 150));
  b.add("short", f.genome_a.substr(0, 20));
  b.add("random", std::string(150, 'A'));
  b.add("pair/1", "ACG", f.genome_b.substr(500, 100), true);
  Counters c;
  f.ctx.paired = false;
  Batch single;
  for (std::size_t i = 0; i < 4; ++i) single.entries.push_back(b.entries[i]);
  single.buffer = b.buffer;
  const std::string lines = run(f.ctx, single, c);
  EXPECT_EQ(lines,
            "C\ta1\t104\t150\t104:126\n"
            "C\tb1\t103\t150\t103:126\n"
            "U\tshort\t0\t20\t0:0\n"
            "U\trandom\t0\t150\t0:126\n");
  EXPECT_EQ(c.sequences, 4u);
  EXPECT_EQ(c.classified, 2u);
  EXPECT_EQ(c.bases, 470u);

  // A pair whose first mate holds no k-mer starts its hit list with the boundary.
  Batch pair;
  pair.add("pair/1", "ACG", f.genome_b.substr(500, 100), true);
  f.ctx.paired = true;
  Counters pc;
  EXPECT_EQ(run(f.ctx, pair, pc), "C\tpair\t103\t3|100\t|:| 103:76\n");
}

TEST(Work, ChunkSizeDoesNotChangeResults) {
  Fixture f;
  Batch b;
  std::string read = f.genome_a.substr(300, 120) + "N" + f.genome_b.substr(10, 80);
  b.add("mix", read);
  b.add("tailN", f.genome_a.substr(900, 60) + "NN");
  Counters c1, c2;
  const std::string whole = run(f.ctx, b, c1);
  f.ctx.block_bytes = 1;
  EXPECT_EQ(run(f.ctx, b, c2), whole);
  // An N inside a read: k - 1 ambiguous k-mers; a read ending on them keeps a trailing space.
  EXPECT_NE(whole.find(" A:24 "), std::string::npos) << whole;
  EXPECT_NE(whole.find("A:2 \n"), std::string::npos) << whole;
}

TEST(Work, QuickModeHitGroupsAndBudget) {
  Fixture f;
  Batch b;
  b.add("r", f.genome_b.substr(0, 100));
  f.ctx.quick = true;
  f.ctx.minimum_hit_groups = 2;
  Counters c;
  EXPECT_EQ(run(f.ctx, b, c), "C\tr\t103\t100\t103:Q\n");

  // Too few distinct hit groups: unclassified even with hits.
  f.ctx.quick = false;
  f.ctx.minimum_hit_groups = 1000;
  Counters c2;
  EXPECT_EQ(run(f.ctx, b, c2).substr(0, 2), "U\t");
  EXPECT_EQ(c2.calls.count(3), 1u);

  // A second taxon when the budget holds one fails the record, and nothing is counted.
  f.ctx.minimum_hit_groups = 0;
  Batch two;
  two.add("ab", f.genome_a.substr(0, 60) + f.genome_b.substr(0, 60));
  Counters c3;
  try {
    run(f.ctx, two, c3, 1);
    ADD_FAILURE();
  } catch (const PipelineError& e) {
    EXPECT_EQ(e.debug(), "Limit(\"distinct taxon budget\")");
  }
  EXPECT_EQ(c3.sequences, 0u);

  f.ctx.block_bytes = 0;
  EXPECT_THROW(run(f.ctx, b, c3), PipelineError);
}

// A read is left unclassified only with fewer distinct hit groups than the minimum: exactly the
// minimum classifies it. The read is two k-mers of one genome with different minimizers: two groups.
TEST(Work, MinimumHitGroupsIsReachedAtTheMinimum) {
  Fixture f;
  std::string read;
  for (std::size_t at = 0; read.empty() && at + 26 <= f.genome_a.size(); ++at) {
    const std::string piece = f.genome_a.substr(at, 26);
    auto scanner = MinimizerScanner::with_params(f.ctx.k, f.ctx.l, 0, f.ctx.toggle_mask, true);
    scanner.load_sequence({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
    const auto first = scanner.next_minimizer(), second = scanner.next_minimizer();
    if (first && second && *first != *second) read = piece;
  }
  ASSERT_FALSE(read.empty());
  Batch b;
  b.add("r", read);
  struct Case {
    std::uint32_t minimum;
    const char* line;
  };
  for (const Case& c :
       {Case{1, "C\tr\t104\t26\t104:2\n"}, Case{2, "C\tr\t104\t26\t104:2\n"}, Case{3, "U\tr\t0\t26\t104:2\n"}}) {
    f.ctx.minimum_hit_groups = c.minimum;
    Counters counters;
    EXPECT_EQ(run(f.ctx, b, counters), c.line) << c.minimum;
  }
}

// A table cell naming a node past the taxonomy (a damaged hash.tsd) stops the run instead of
// counting hits for a taxon that no output can name.
TEST(Work, TaxonOutsideTheTaxonomyStopsTheRun) {
  Fixture f;
  for (auto& [minimizer, taxon] : f.hash.map)
    if (taxon == 3) taxon = 5;  // the taxonomy has nodes 0 to 4
  Batch b;
  b.add("b1", f.genome_b.substr(2000, 150));
  Counters c;
  try {
    run(f.ctx, b, c);
    ADD_FAILURE() << "classified against a damaged table";
  } catch (const PipelineError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Invalid hash file format: hash.tsd holds taxon 5, outside the 5 nodes of taxo.tsd");
  }
  EXPECT_EQ(c.sequences, 0u);
}

}  // namespace
}  // namespace orvan::taxsorter
