// The selection stage's shared fixtures: small random templates with simulated queries, and the
// aminoglycoside genes of the installed resistance-gene database, whose alleles often differ by a
// single base.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "orvan/refhits/selection_stage.hpp"
#include "query_fixtures.hpp"

namespace orvan::refhits::testing {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

inline File file_with(const std::string& bytes) {
  File f(std::tmpfile());
  std::fwrite(bytes.data(), 1, bytes.size(), f.get());
  std::rewind(f.get());
  return f;
}

// Starts from the first byte wherever the writer left the position, and appends by count so that
// zero bytes in the binary output survive.
inline std::string contents(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  return s;
}

struct StageRun {
  std::string selection;
  std::vector<std::uint8_t> sam;
};

// Each run gets its own temporary files, so no run sees another's read position or output. The
// selection is copied out before both files close on return.
inline StageRun run_stage(const HashMapRefhits& map, const std::string& queries, SelectionOptions options,
                          const std::vector<std::uint32_t>& lengths = {}) {
  File in = file_with(queries), out(std::tmpfile());
  StageRun r;
  select_templates(options, map, lengths, in.get(), out.get(), r.sam, false);
  r.selection = contents(out.get());
  return r;
}

// Reads of 100 bases from random places and strands of the templates with about 1 % of their
// bases changed; one in three queries is a pair from both ends of a 300-base insert.
inline std::string simulated_queries(const std::vector<std::string>& templates, std::size_t n, std::uint32_t seed) {
  // The engine's sequence is fixed by the C++ standard and no library distribution is used, so a
  // given seed and template list produce the same draws on every platform.
  std::mt19937 rng(seed);
  auto mutate = [&](std::string s) {
    // The drawn base may equal the old one, so about three quarters of the draws change it.
    for (char& c : s)
      if (rng() % 100 == 0) c = "ACGT"[rng() & 3];
    return s;
  };
  std::string q;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& t = templates[rng() % templates.size()];
    const std::string name = "q" + std::to_string(i);
    if (i % 3 == 0) {
      // Needs a template longer than 300 bases; the shortest of the suite has 900. With at = 50
      // the reads cover bases 50 to 149 and 250 to 349, the second reverse-complemented, and the
      // swap below turns the insert to the other strand.
      const std::size_t at = rng() % (t.size() - 300);
      std::string a = mutate(t.substr(at, 100)), b = revcomp(mutate(t.substr(at + 200, 100)));
      if (rng() & 1) std::swap(a, b);
      testing::append_query(q, a, name + "/1", true);
      testing::append_query(q, b, name + "/2", false);
    } else {
      const std::size_t at = rng() % (t.size() - 100);
      std::string a = mutate(t.substr(at, 100));
      testing::append_query(q, rng() & 1 ? revcomp(a) : a, name, false);
    }
  }
  return q;
}

class SelectionStageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string a = random_dna(1500, 7);
    templates = {a, testing::substituted(a, 700), random_dna(1200, 8), random_dna(900, 9)};
    map = new HashMapRefhits(testing::index_of("stage", templates));
  }
  static void TearDownTestSuite() { delete map; }
  static inline std::vector<std::string> templates;
  static inline HashMapRefhits* map = nullptr;
};

inline const char* const kGenes = "/usr/share/resfinder/db/aminoglycoside.fsa";

inline std::vector<std::string> read_genes(const char* path) {
  std::ifstream in(path);
  std::vector<std::string> seqs;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      seqs.emplace_back();
      continue;
    }
    // A sequence may span several lines, each appended to the entry its header opened, so a header
    // must precede the first bases. The cast matters because toupper is undefined for negative
    // char values other than EOF.
    for (char c : line) seqs.back() += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return seqs;
}

// When the gene file is absent, map stays null: SetUp then skips each test, and the teardown
// deletes a null pointer, which does nothing.
class RealGenes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::filesystem::exists(kGenes)) return;
    genes = read_genes(kGenes);
    map = new HashMapRefhits(testing::index_of("real-genes", genes));
    // Entry 0 is a placeholder, so genes[i] has its length at entry i + 1.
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

}  // namespace orvan::refhits::testing
