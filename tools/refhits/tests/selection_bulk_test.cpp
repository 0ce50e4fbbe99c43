// Selections on many queries compared across thread counts and with the sequential step: simulated
// reads of random templates in every mode and pairing method, and reads of the installed
// aminoglycoside genes. Release pass only (see cmake/OrvanSanitizeScope.cmake).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "orvan/refhits/selection_stage.hpp"
#include "orvan/refhits/step.hpp"
#include "query_fixtures.hpp"
#include "selection_fixtures.hpp"

namespace orvan::refhits {
namespace {

using testing::RealGenes;
using testing::revcomp;
using testing::run_stage;
using testing::SelectionStageTest;
using testing::simulated_queries;
using testing::StageRun;

// Covers 12 combinations, four modes by three pairing methods, each run three times over one byte
// string: the sequential step, then the stage with one thread and with four. The lengths start
// with a 0, so the length of templates[i] sits at entry i + 1.
TEST_F(SelectionStageTest, ThreadCountDoesNotChangeTheSelection) {
  const std::string queries = simulated_queries(templates, 1200, 17);
  std::vector<std::uint32_t> lengths{0};
  for (const auto& t : templates) lengths.push_back(static_cast<std::uint32_t>(t.size()));
  struct Mode {
    const char* name;
    bool one_to_one, count, hmm;
  };
  const Mode modes[] = {{"chained", false, false, false},
                        {"alignment scoring", true, false, false},
                        {"counting", true, true, false},
                        {"hmm", false, false, true}};
  for (const auto& mode : modes) {
    for (auto method : {PairingMethod::unite, PairingMethod::penalty, PairingMethod::force}) {
      SCOPED_TRACE(::testing::Message() << mode.name << ", pairing " << int(method));
      SelectionOptions o;
      o.one_to_one = mode.one_to_one;
      o.use_hmm = mode.hmm;
      o.step.count_kmers = mode.count;
      o.step.pairing = method;
      // The sequential step over the same stream writes the same bytes.
      MemPipe pipe{reinterpret_cast<const std::uint8_t*>(queries.data()), queries.size(), 0};
      // The step takes the two mode flags as arguments where the stage reads them from its
      // options, so both must come from the same row for the bytes to be comparable.
      testing::MemoryOut step_out;
      PlainHitSink sink(step_out);
      std::int32_t cell = 0;
      // A pair counts as one query: 800 single reads and 400 pairs are 1600 reads in all, yet the
      // return value is 1200.
      EXPECT_EQ(run_query_kmers(o.step, *map, lengths, pipe, mode.one_to_one, mode.hmm, cell, sink), 1200);
      // Without this guard, empty output from both the step and the stage would pass the
      // comparisons below.
      ASSERT_GT(step_out.bytes.size(), 0u);
      o.threads = 1;
      const StageRun one = run_stage(*map, queries, o, lengths);
      o.threads = 4;
      const StageRun four = run_stage(*map, queries, o, lengths);
      EXPECT_EQ(one.selection, step_out.bytes);
      EXPECT_EQ(four.selection, one.selection);
      // Most reads find their template.
      EXPECT_GT(testing::read_hits(one.selection).size(), 1200u);
    }
  }
}

TEST_F(RealGenes, OneAndFourThreadsWriteTheSameSelection) {
  std::mt19937 rng(5);
  std::string queries;
  for (int i = 0; i < 4000; ++i) {
    const std::string& g = genes[rng() % genes.size()];
    // Besides dropping short genes, this keeps the modulus on the next line positive: at 400 bases
    // the start falls in 0 to 249. A skipped draw is not replaced, so fewer than 4000 queries may
    // result.
    if (g.size() < 400) continue;
    std::string read = g.substr(rng() % (g.size() - 150), 150);
    for (char& c : read)
      if (rng() % 100 == 0) c = "ACGT"[rng() & 3];
    // Odd turns split the 150 bases into a pair of 75 each, the second reverse-complemented so
    // that the mates face each other; even turns give a single read from either strand.
    if (i % 2) {
      testing::append_query(queries, read.substr(0, 75), "p/1", true);
      testing::append_query(queries, revcomp(read.substr(75)), "p/2", false);
    } else {
      testing::append_query(queries, rng() & 1 ? revcomp(read) : read, "s", false);
    }
  }
  for (bool one_to_one : {false, true}) {
    SCOPED_TRACE(one_to_one);
    std::string selections[2];
    for (int n = 0; n < 2; ++n) {
      SelectionOptions o;
      o.one_to_one = one_to_one;
      o.threads = n == 0 ? 1 : 4;
      std::FILE* in = std::tmpfile();
      std::FILE* out = std::tmpfile();
      std::fwrite(queries.data(), 1, queries.size(), in);
      std::rewind(in);
      std::vector<std::uint8_t> sam;
      select_templates(o, *map, lengths, in, out, sam, false);
      std::rewind(out);
      char buf[65536];
      for (std::size_t k; (k = std::fread(buf, 1, sizeof buf, out)) > 0;) selections[n].append(buf, k);
      std::fclose(in);
      std::fclose(out);
    }
    // The size floor keeps two empty or nearly empty selections from passing as equal.
    EXPECT_GT(selections[0].size(), 100000u);
    EXPECT_EQ(selections[0], selections[1]);
  }
}

}  // namespace
}  // namespace orvan::refhits
