/*
 * Runs the whole pipeline over generated reads and compares its output, statistics and counters
 * between plans. `World` holds the genomes, hash and taxonomy that the runs share, `plan_for` sets
 * the sizes that decide batches and paths, and `run` builds a new `Pipeline` for each call, so
 * counts start from zero. Errors pass through `run` untouched, which lets the tests check their
 * text. The main rule tested is that threads, batch sizes and the long path change the statistics
 * but not a byte of the output.
 */
#include "orvan/taxsorter/pipeline.hpp"

#include <gtest/gtest.h>

#include "stream_fixture.hpp"

namespace orvan::taxsorter {
namespace {

using namespace testing;

// Appends in the order of arrival, so comparing `text` also checks the order of the lines.
struct Collect final : LineSink {
  std::string text;
  void write_all(std::string_view s) override { text.append(s); }
};

struct World {
  TempDir dir{"pipeline"};
  Taxonomy taxonomy = small_taxonomy(dir);
  MapLookup hash;
  std::string genome_a = random_dna(4000, 11), genome_b = random_dna(4000, 12);
  ScannerParams scanner;
  ClassifyOptions options;

  World() {
    scanner.k = 25;
    scanner.l = 15;
    scanner.toggle_mask = kDefaultToggleMask;
    hash.add(genome_a, 4, 25, 15);
    hash.add(genome_b, 3, 25, 15);
    options.minimum_hit_groups = 2;
  }

  // Reads alternating between the genomes, with some random ones; `lengths` cycle.
  std::string fastq(std::size_t n, std::vector<std::size_t> lengths, int mate = 1, std::uint64_t seed = 3) const {
    // The seed fixes the text, so two calls with the same arguments give the same reads. Every
    // third read comes from `genome_a` and the rest from `genome_b`, but where i % 5 == 4 the
    // bases are random: read 9 would be from `genome_a` by the first rule and is random by the
    // second. Lengths must stay below the genomes' 4000 bases, or the remainder would be taken by
    // 0.
    std::mt19937_64 rng(seed);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t len = lengths[i % lengths.size()];
      const std::string& g = i % 3 == 0 ? genome_a : genome_b;
      const std::string seq = i % 5 == 4 ? random_dna(len, rng()) : g.substr(rng() % (g.size() - len), len);
      out += "@read" + std::to_string(i) + "/" + std::to_string(mate) + " x\n" + seq + "\n+\n" + std::string(len, 'I') +
             "\n";
    }
    return out;
  }
};

// Fills the plan by hand instead of through `Plan::make`, so a test can choose sizes that the
// budget rules would not give. The buffers of 16, 64 and 256 bytes are far below the planner's,
// and ordinary reads already outgrow them.
Plan plan_for(std::uint64_t threads, std::uint64_t small = 100000, std::uint64_t arena = 1 << 20,
              std::uint64_t max_records = 4096) {
  Plan p;
  p.threads = threads;
  p.arena_bytes = arena;
  p.max_records = max_records;
  p.small_record_bytes = small;
  p.block_bytes = 4096;
  p.name_buffer = 16;
  p.hit_buffer = 64;
  p.out_buffer = 256;
  p.worker_taxa = 5;
  p.long_taxa = 5;
  p.worker_stack = 262144;
  p.long_spool_limit = 1 << 30;
  p.worker_spool_limit = 1 << 30;
  return p;
}

struct Result {
  std::string lines;
  Stats stats;
  Counters counters;
};

Result run(const World& w, const Plan& plan, const std::string& r1, const std::string* r2 = nullptr,
           ClassifyOptions options = {}) {
  Pipeline p(w.hash, w.taxonomy, w.scanner, options, r2 != nullptr, false, plan, w.dir.str());
  Collect out;
  Reader a = text_reader(r1, 777);
  a.name = "first.fq";
  // The mate reader lives only in this block, so the run has to finish inside it.
  if (r2 != nullptr) {
    Reader b = text_reader(*r2, 333);
    b.name = "second.fq";
    p.run_inner(a, &b, out);
  } else {
    p.run_inner(a, nullptr, out);
  }
  return {out.text, p.stats(), p.counters()};
}

std::size_t line_count(const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

TEST(Pipeline, OutputDoesNotDependOnThreadsBatchesOrTheLongPath) {
  World w;
  const std::string input = w.fastq(300, {150, 90, 600, 40});
  const Result base = run(w, plan_for(1), input);
  EXPECT_EQ(line_count(base.lines), 300u);
  EXPECT_EQ(base.stats.parallel_batches, 0u);
  EXPECT_EQ(base.stats.small_records, 300u);
  EXPECT_EQ(base.counters.sequences, 300u);
  // 60 of the 300 reads are random, which leaves 240 taken from a genome; 200 allows for some of
  // those staying unclassified.
  EXPECT_GT(base.counters.classified, 200u);

  struct Case {
    Plan plan;
    const char* what;
  };
  const Case cases[] = {
      {plan_for(4), "four threads"},
      {plan_for(3, 100000, 1 << 20, 7), "batches of seven records"},
      {plan_for(2, 200, 1 << 20), "records over 200 bytes take the long path"},
      {plan_for(4, 200, 1000), "a small arena and the long path"},
  };
  std::vector<Result> results;
  for (const auto& c : cases) {
    results.push_back(run(w, c.plan, input));
    const Result& r = results.back();
    // One comparison of the whole text covers content and order, whichever worker finished first.
    EXPECT_EQ(r.lines, base.lines) << c.what;
    EXPECT_EQ(r.counters.sequences, base.counters.sequences) << c.what;
    EXPECT_EQ(r.counters.classified, base.counters.classified) << c.what;
    EXPECT_EQ(r.counters.calls, base.counters.calls) << c.what;
  }
  // `results` is indexed by position in `cases`, so a new case belongs at the end.
  EXPECT_GT(results[0].stats.parallel_batches, 0u);
  // 300 records at seven to a batch need at least 43 batches.
  EXPECT_GT(results[1].stats.batches, 40u);
  // Every fourth read has 600 bases: 300 / 4 = 75. The 150-base reads stay under 200 bytes even
  // with their names.
  EXPECT_EQ(results[2].stats.long_records, 75u);  // the 600-base reads
  EXPECT_EQ(results[2].stats.small_records, 225u);
}

TEST(Pipeline, PairsAndMateInputsOfDifferentLengths) {
  World w;
  const std::string r1 = w.fastq(40, {150}, 1, 8), r2 = w.fastq(40, {120}, 2, 9);
  const Result pairs = run(w, plan_for(2), r1, &r2);
  EXPECT_EQ(line_count(pairs.lines), 40u);
  EXPECT_NE(pairs.lines.find("\tread0\t"), std::string::npos) << pairs.lines.substr(0, 200);
  EXPECT_NE(pairs.lines.find("\t150|120\t"), std::string::npos);
  // Bases of both mates count: 150 + 120 for each pair.
  EXPECT_EQ(pairs.counters.bases, 40u * 270u);
  // The same pairs through the long path.
  EXPECT_EQ(run(w, plan_for(3, 200), r1, &r2).lines, pairs.lines);

  // Mates pair by position: a surplus in either input means lost reads, an error.
  const std::string more = w.fastq(50, {150}, 1, 8);
  try {
    run(w, plan_for(2), more, &r2);
    ADD_FAILURE() << "no error";
  } catch (const PipelineError& e) {
    EXPECT_EQ(e.text(), "second.fq: mate input ends after record 40 while first.fq goes on (unequal mate files)");
  }
  // The same inputs swapped: the message must again begin with the input that ended, now the
  // first.
  try {
    run(w, plan_for(2), r2, &more);
    ADD_FAILURE() << "no error";
  } catch (const PipelineError& e) {
    EXPECT_EQ(e.text(), "first.fq: mate input ends after record 40 while second.fq goes on (unequal mate files)");
  }

  // A mate reader exactly in paired mode.
  Pipeline p(w.hash, w.taxonomy, w.scanner, {}, true, false, plan_for(1), w.dir.str());
  Collect out;
  Reader a = text_reader(r1);
  try {
    p.run_inner(a, nullptr, out);
    ADD_FAILURE();
  } catch (const PipelineError& e) {
    EXPECT_EQ(e.debug(), "State(\"mate reader does not match paired mode\")");
  }
}

TEST(Pipeline, GroupsFollowTheBytesOfTheBatch) {
  World w;
  // Four threads, two records: two groups only when the first holds half of the bytes.
  const auto two = [&](std::size_t first, std::size_t second) {
    return "@a\n" + w.genome_a.substr(0, first) + "\n+\n" + std::string(first, 'I') + "\n@b\n" +
           w.genome_b.substr(0, second) + "\n+\n" + std::string(second, 'I') + "\n";
  };
  // The first record holds 1 + 300 of 402 bytes, over the half of 201, so its group closes and the
  // second record forms another.
  EXPECT_EQ(run(w, plan_for(4), two(300, 100)).stats.parallel_batches, 1u);
  // 101 of 402 is under half, so the second record joins the same group and nothing runs in
  // parallel.
  EXPECT_EQ(run(w, plan_for(4), two(100, 300)).stats.parallel_batches, 0u);
  // Exactly half of the arena's bytes, names included (201 of 402; 199 of 400 is not), is enough.
  EXPECT_EQ(run(w, plan_for(4), two(200, 200)).stats.parallel_batches, 1u);
  EXPECT_EQ(run(w, plan_for(4), two(198, 200)).stats.parallel_batches, 0u);
  // A single record cannot be divided, whatever the number of threads.
  EXPECT_EQ(run(w, plan_for(4), "@a\nACGT\n+\nIIII\n").stats.parallel_batches, 0u);
  const Result empty = run(w, plan_for(4), "");
  EXPECT_EQ(empty.lines, "");
  EXPECT_EQ(empty.stats.batches, 0u);
}

TEST(Pipeline, AFailingWorkerReportsItsOwnError) {
  World w;
  // Reads covering both genomes need two taxa; a budget of one fails them in every group.
  std::string input;
  // Each read joins 80 bases of one genome to 80 of the other, so classifying it meets both taxa.
  for (int i = 0; i < 40; ++i)
    input += ">r" + std::to_string(i) + "\n" + w.genome_a.substr(i * 10, 80) + w.genome_b.substr(i * 10, 80) + "\n";
  Plan plan = plan_for(4);
  plan.worker_taxa = 1;
  plan.long_taxa = 1;
  // The first plan keeps these reads short and tests the workers' budget; the second, with a limit
  // of 100 bytes, sends every 160-base read down the long path. Both must give the same error.
  for (const Plan& p : {plan, plan_for(4, 100, 1 << 20)}) {
    Plan q = p;
    q.worker_taxa = q.long_taxa = 1;
    try {
      run(w, q, input);
      ADD_FAILURE();
    } catch (const PipelineError& e) {
      EXPECT_EQ(e.debug(), "Limit(\"distinct taxon budget\")");
    }
  }
  Plan bad = plan_for(1, 2000, 1000);
  EXPECT_THROW(run(w, bad, input), PipelineError);  // a small-record limit above the arena
}

TEST(Pipeline, QuickModeOnBothPaths) {
  World w;
  const std::string input = w.fastq(30, {150, 500});
  ClassifyOptions quick;
  quick.quick = true;
  quick.minimum_hit_groups = 1;
  const Result a = run(w, plan_for(1), input, nullptr, quick);
  // The limit of 200 sends the 500-base reads down the long path and leaves the 150-base ones in
  // the arena.
  EXPECT_EQ(run(w, plan_for(2, 200), input, nullptr, quick).lines, a.lines);
  // Without a line ending in this mark, the two outputs could agree with quick mode never having
  // acted.
  EXPECT_NE(a.lines.find(":Q\n"), std::string::npos);
}

TEST(Stats, DurationsAndDebugForm) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {1500000000, "1.5s"}, {15200000, "15.2ms"}, {800, "800ns"},
      {0, "0ns"},           {2000, "2µs"},        {1000000001, "1.000000001s"},
  };
  // The largest unit that gives at least 1 is used, with trailing zeros dropped: 15200000 ns
  // prints as 15.2ms, while 1000000001 ns keeps all nine decimals.
  for (const auto& [ns, text] : cases) EXPECT_EQ(format_duration(ns), text);
  Stats s;
  s.batches = 2;
  s.read_time = 1500000000;
  EXPECT_EQ(s.debug(),
            "Stats { batches: 2, parallel_batches: 0, small_records: 0, long_records: 0, read_time: 1.5s, "
            "classify_time: 0ns, publish_time: 0ns }");
}

}  // namespace
}  // namespace orvan::taxsorter
