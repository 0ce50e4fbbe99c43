// Helpers of the tests that run whole mappings: the roads of the program entry, the rows of a
// result table and the lines and fields of a text.
#pragma once

#include <gtest/gtest.h>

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
