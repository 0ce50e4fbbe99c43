// Selection on the aminoglycoside genes of the installed resistance-gene database, whose
// alleles often differ by a single base.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "orvan/refhits/selection_stage.hpp"
#include "orvan/refhits/step.hpp"
#include "query_fixtures.hpp"

namespace orvan::refhits {
namespace {

using testing::revcomp;

const char* const kGenes = "/usr/share/resfinder/db/aminoglycoside.fsa";

std::vector<std::string> read_genes(const char* path) {
  std::ifstream in(path);
  std::vector<std::string> seqs;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      seqs.emplace_back();
      continue;
    }
    for (char c : line) seqs.back() += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return seqs;
}

class RealGenes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::filesystem::exists(kGenes)) return;
    genes = read_genes(kGenes);
    map = new HashMapRefhits(testing::index_of("real-genes", genes));
    lengths.assign(1, 0);
    for (const auto& g : genes) lengths.push_back(static_cast<std::uint32_t>(g.size()));
  }
  static void TearDownTestSuite() { delete map; }
  void SetUp() override {
    if (!map) GTEST_SKIP() << kGenes << " is not installed";
  }
  static inline std::vector<std::string> genes;
  static inline std::vector<std::uint32_t> lengths;
  static inline HashMapRefhits* map = nullptr;
};

std::vector<testing::HitRecord> select(const HashMapRefhits& map, const std::vector<std::uint32_t>& lengths,
                                       const std::string& queries, bool one_to_one) {
  MemPipe pipe{reinterpret_cast<const std::uint8_t*>(queries.data()), queries.size(), 0};
  testing::MemoryOut out;
  PlainHitSink sink(out);
  std::int32_t cell = 0;
  run_query_kmers(StepSettings{}, map, lengths, pipe, one_to_one, false, cell, sink);
  return testing::read_hits(out.bytes);
}

TEST_F(RealGenes, ReadOverTheTellingBaseSelectsItsAllele) {
  // Every pair of genes of one length that differ at exactly one base.
  int pairs = 0;
  for (std::size_t a = 0; a < genes.size(); ++a) {
    for (std::size_t b = 0; b < genes.size(); ++b) {
      if (a == b || genes[a].size() != genes[b].size() || genes[a].size() < 100) continue;
      std::size_t diff = 0, at = 0;
      for (std::size_t i = 0; i < genes[a].size() && diff < 2; ++i)
        if (genes[a][i] != genes[b][i]) ++diff, at = i;
      if (diff != 1) continue;
      ++pairs;
      const std::size_t start = std::min(at > 50 ? at - 50 : 0, genes[a].size() - 100);
      const std::string read = genes[a].substr(start, 100);
      const auto self = static_cast<std::int32_t>(a + 1), other = static_cast<std::int32_t>(b + 1);
      for (bool one_to_one : {false, true}) {
        for (bool reverse : {false, true}) {
          SCOPED_TRACE(::testing::Message()
                       << "gene " << self << " against " << other << " at " << at
                       << (one_to_one ? ", one-to-one" : ", chained") << (reverse ? ", reverse" : ""));
          std::string q;
          testing::append_query(q, reverse ? revcomp(read) : read, "r", false);
          auto hits = select(*map, lengths, q, one_to_one);
          ASSERT_FALSE(hits.empty());
          const auto& t = hits[0].templates;
          auto has = [&](std::int32_t x) {
            return std::count(t.begin(), t.end(), x) + std::count(t.begin(), t.end(), -x);
          };
          EXPECT_EQ(has(self), 1);
          EXPECT_EQ(has(other), 0);
        }
      }
    }
  }
  EXPECT_GT(pairs, 10);
}

TEST_F(RealGenes, OneAndFourThreadsWriteTheSameSelection) {
  std::mt19937 rng(5);
  std::string queries;
  for (int i = 0; i < 4000; ++i) {
    const std::string& g = genes[rng() % genes.size()];
    if (g.size() < 400) continue;
    std::string read = g.substr(rng() % (g.size() - 150), 150);
    for (char& c : read)
      if (rng() % 100 == 0) c = "ACGT"[rng() & 3];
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
    EXPECT_GT(selections[0].size(), 100000u);
    EXPECT_EQ(selections[0], selections[1]);
  }
}

}  // namespace
}  // namespace orvan::refhits
