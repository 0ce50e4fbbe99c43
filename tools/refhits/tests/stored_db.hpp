// A database's files read back as the index command left them: the stored letters and the lines
// of a text file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "orvan/refhits/length_file.hpp"
#include "scratch.hpp"

namespace orvan::refhits::testing::stored {

// The letters of template `t` (1-based) unpacked from <db>.seq.b.
inline std::vector<std::string> stored_sequences(const std::string& db) {
  auto [kmerindex, lengths] = read_length_file(db);
  std::string seq = testing::read_all(db + ".seq.b");
  std::vector<std::string> out;
  std::size_t word = 0;
  for (std::uint32_t len : lengths) {
    std::string s;
    for (std::uint32_t j = 0; j < len; ++j) {
      std::uint64_t w;
      std::memcpy(&w, seq.data() + 8 * (word + j / 32), 8);
      s += "ACGT"[(w << (2 * (j % 32))) >> 62];
    }
    word += len / 32 + 1;
    out.push_back(s);
  }
  EXPECT_EQ(word * 8, seq.size());
  return out;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t e; (e = text.find('\n', at)) != std::string::npos; at = e + 1)
    out.push_back(text.substr(at, e - at));
  return out;
}

}  // namespace orvan::refhits::testing::stored
