// Shared fixtures of the run tests: a fresh folder per case, FASTA files written from records,
// a random reference with contigs cut from it, and whole files read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace orvan::asmqual::pipeline::testing {

namespace fs = std::filesystem;

// A process's folder under the temporary directory, removed when its tests end and all have passed (a failure
// keeps it for a look). Without this every test process left its folder behind for good.
inline fs::path process_dir(const std::string& stem) {
  class RemoveWhenPassed : public ::testing::Environment {
   public:
    explicit RemoveWhenPassed(fs::path dir) : dir_(std::move(dir)) {}
    void TearDown() override {
      std::error_code ec;
      if (::testing::UnitTest::GetInstance()->Passed()) fs::remove_all(dir_, ec);
    }

   private:
    fs::path dir_;
  };
  const fs::path d = fs::path(::testing::TempDir()) / (stem + "_" + std::to_string(::getpid()));
  static std::vector<fs::path> registered;
  if (std::find(registered.begin(), registered.end(), d) == registered.end()) {
    registered.push_back(d);
    ::testing::AddGlobalTestEnvironment(new RemoveWhenPassed(d));
  }
  return d;
}

inline fs::path fresh_dir(const std::string& name) {
  const fs::path d = process_dir("asmqual_pipeline") / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

inline void write_fasta(const fs::path& p, const std::vector<std::pair<std::string, std::string>>& records) {
  std::string text;
  for (const auto& [name, seq] : records) {
    text += ">" + name + "\n";
    for (std::size_t at = 0; at < seq.size(); at += 70) text += seq.substr(at, 70) + "\n";
  }
  write_text(p, text);
}

inline std::string random_bases(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, 'A');
  for (auto& c : s) c = "ACGT"[rng() % 4];
  return s;
}

// A tab-separated table as (row name -> cells after the first).
inline std::vector<std::pair<std::string, std::vector<std::string>>> read_tsv(const fs::path& p) {
  std::vector<std::pair<std::string, std::vector<std::string>>> rows;
  std::istringstream in(slurp(p));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::size_t at = 0;
    while (true) {
      const auto tab = line.find('\t', at);
      cells.push_back(line.substr(at, tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    std::string name = cells.front();
    cells.erase(cells.begin());
    rows.emplace_back(std::move(name), std::move(cells));
  }
  return rows;
}

inline std::string cell(const std::vector<std::pair<std::string, std::vector<std::string>>>& rows,
                        const std::string& name, std::size_t column = 0) {
  for (const auto& [n, cells] : rows) {
    if (n == name && column < cells.size()) return cells[column];
  }
  return "<absent>";
}

}  // namespace orvan::asmqual::pipeline::testing
