// Helpers of the tests that run whole mappings: the roads of the program entry, the rows of a
// result table and the lines and fields of a text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/refhits/mapping_entry.hpp"
#include "orvan/refhits/result_table.hpp"
#include "orvan/refhits/run_driver.hpp"
#include "scratch.hpp"

namespace orvan::refhits::testing {

// The entry's roads with the standard mapping run, its progress lines dropped.
inline MappingRoads standard_roads() {
  MappingRoads roads;
  roads.standard = [](MappingOptions&& o) {
    std::ostringstream progress;
    run_mapping(o, progress);
  };
  return roads;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> f;
  std::istringstream in(line);
  for (std::string x; std::getline(in, x, '\t');) f.push_back(x);
  return f;
}

// Read pairs of 150 bases at the given depth over `genome`, with 1 % substitutions, written to
// `r1` and `r2`; returns the first mates' text.
inline std::string simulate_pairs(const std::string& genome, int depth, const std::string& r1, const std::string& r2,
                                  std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string a, b;
  const std::size_t L = 150, pairs = genome.size() * depth / (2 * L);
  auto errors = [&](std::string s) {
    for (char& c : s)
      if (rng() % 100 == 0) c = "ACGT"[(std::string("ACGT").find(c) + 1 + rng() % 3) % 4];
    return s;
  };
  for (std::size_t k = 0; k < pairs; ++k) {
    const std::size_t insert = 350 + rng() % 100, at = rng() % (genome.size() - insert);
    std::string frag = genome.substr(at, insert);
    if (rng() % 2) frag = revcomp(frag);
    const std::string q(L, 'I'), name = "p" + std::to_string(k);
    a += "@" + name + "/1\n" + errors(frag.substr(0, L)) + "\n+\n" + q + "\n";
    b += "@" + name + "/2\n" + errors(revcomp(frag).substr(0, L)) + "\n+\n" + q + "\n";
  }
  write_all(r1, a);
  write_all(r2, b);
  return a;
}

struct ResRow {
  std::string name;
  double identity = 0, coverage = 0, depth = 0;
};

// The rows of a ".res" table (its header checked), with the figures the tests compare.
inline std::vector<ResRow> res_rows(const std::string& path) {
  std::istringstream in(read_all(path));
  std::vector<ResRow> rows;
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line + "\n", std::string(kResultHeader));
  while (std::getline(in, line)) {
    std::istringstream f(line);
    ResRow r;
    std::string score, expected, length, qid, qcov;
    std::getline(f, r.name, '\t');
    f >> score >> expected >> length >> r.identity >> r.coverage >> qid >> qcov >> r.depth;
    rows.push_back(r);
  }
  return rows;
}

}  // namespace orvan::refhits::testing
