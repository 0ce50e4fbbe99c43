// Whole searches over a larger generated input, checked against each other across thread counts;
// release pass only (the lanes, chunks and DUST masking they go through keep sanitized coverage
// in the front-end and core tests).
#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "../cli/nucleotide_search_fixture.hpp"

namespace orvan::search::cli {
namespace {

// More contigs than workers, of mixed lengths, with genes on both strands: the contigs are
// searched longest first on a few lanes or one a worker, and the report stays in file order.
TEST_F(NucleotideSearch, ManyContigsOfMixedLengthsGiveTheSameReportOnAnyThreadCount) {
  std::mt19937 rng(11);
  std::vector<std::pair<std::string, std::string>> contigs;
  for (int i = 0; i < 14; ++i) {
    std::string s = random_bases(rng, 300 + (i * 7919) % 5000);
    if (i % 3 != 2) {
      const std::string& g = i % 2 ? gene1 : gene2;
      s.insert(s.size() / 2, i % 4 < 2 ? g : reverse_complement_ascii(g));
    }
    // Low-complexity stretches for DUST to mask.
    if (i % 5 == 1) s.insert(s.size() / 4, std::string(120, 'A') + std::string(80, 'T'));
    contigs.emplace_back("contig_" + std::to_string(i + 1), s);
  }
  const std::string many = tmp.write("many.fa", fasta(contigs));
  // One chunk a worker at 2 and 3 threads, lanes of spread chunks from 4 threads on.
  const std::vector<std::size_t> all_counts = {1, 2, 3, 5, 8}, some_counts = {1, 5};
  for (const char* dust : {"no", "yes"}) {
    std::string reference;
    for (std::size_t threads : std::string_view(dust) == "no" ? all_counts : some_counts) {
      auto a = nucleotide_args(tmp, many, tmp.file("genes"), "7 qseqid sseqid qstart qend sstart send bitscore evalue");
      a.common.num_threads = threads;
      a.dust = dust;
      quiet([&] { lsearchn::run(a); });
      const std::string text = read_text(tmp.file("report.txt"));
      if (reference.empty()) reference = text;
      EXPECT_EQ(text, reference) << dust << " " << threads;
    }
    EXPECT_NE(reference.find("# LSEARCH processed 14 queries\n"), std::string::npos);
    const auto rows = table(reference);
    std::size_t hits = 0;
    for (const auto& r : rows)
      if (!r.empty() && !r[0].empty() && r[0][0] != '#') ++hits;
    EXPECT_EQ(hits, 10u) << dust << "\n" << reference;
  }
}

}  // namespace
}  // namespace orvan::search::cli
