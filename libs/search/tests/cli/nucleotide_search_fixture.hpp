// The nucleotide search fixture of the front-end tests: a gene database built from three random
// genes and a contig file holding two of them, with the helpers that run the search and read its
// report.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "orvan/search/cli/codes.hpp"
#include "orvan/search/cli/entries.hpp"
#include "temp_dir.hpp"

namespace orvan::search::cli {
namespace {

using testing::read_text;
using testing::TempDir;

inline std::string random_bases(std::mt19937& rng, std::size_t n) {
  std::string s(n, 'A');
  for (char& c : s) c = "ACGT"[rng() % 4];
  return s;
}

// A protein of `n` residues starting with M, common residues drawn more often.
inline std::string random_protein(std::mt19937& rng, std::size_t n) {
  static const std::string kAa = "ARNDCQEGHILKMFPSTWYVLLAAGGSSEEKKVVIITT";
  std::string s(n, 'A');
  for (char& c : s) c = kAa[rng() % kAa.size()];
  s[0] = 'M';
  return s;
}

inline std::string fasta(const std::vector<std::pair<std::string, std::string>>& records) {
  std::string out;
  for (const auto& [header, seq] : records) out += ">" + header + "\n" + seq + "\n";
  return out;
}

inline std::vector<std::vector<std::string>> table(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::size_t start = 0;
    while (true) {
      const std::size_t tab = line.find('\t', start);
      cols.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(cols);
  }
  return rows;
}

inline CommonArgs common(const TempDir& tmp, std::string query, std::string db, std::string outfmt) {
  CommonArgs c;
  c.query = std::move(query);
  c.db = std::move(db);
  c.out = tmp.file("report.txt");
  c.outfmt = std::move(outfmt);
  c.evalue = 1e-5;
  c.num_threads = 2;
  c.max_target_seqs = 50;
  return c;
}

// The screening program's settings.
inline LsearchnArgs nucleotide_args(const TempDir& tmp, std::string query, std::string db, std::string outfmt) {
  LsearchnArgs a;
  a.common = common(tmp, std::move(query), std::move(db), std::move(outfmt));
  a.strand = "both";
  a.dust = "no";
  a.reward = 1;
  a.penalty = -2;
  return a;
}

// Runs `f` with standard error captured and dropped, also when it throws.
inline void quiet(const std::function<void()>& f) {
  struct Capture {
    Capture() { ::testing::internal::CaptureStderr(); }
    ~Capture() { ::testing::internal::GetCapturedStderr(); }
  } capture;
  f();
}

class NucleotideSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 rng(7);
    gene1 = random_bases(rng, 600);
    gene2 = random_bases(rng, 450);
    const std::string gene3 = random_bases(rng, 500);
    const std::string genes =
        tmp.write("genes.fa", fasta({{"g1 gene one", gene1}, {"g2 gene two", gene2}, {"g3 gene three", gene3}}));
    quiet([&] { makelsearchdb::run(makelsearchdb::Args::for_lib_call(genes, tmp.file("genes"), "nucl")); });
    // contig_1: gene1 at 201..800 on the plus strand, gene2 reverse-complemented at 1001..1450.
    contig = random_bases(rng, 200) + gene1 + random_bases(rng, 200) + reverse_complement_ascii(gene2) +
             random_bases(rng, 300);
    query = tmp.write("contigs.fa", fasta({{"contig_1 assembled", contig}, {"contig_2", random_bases(rng, 400)}}));
  }
  TempDir tmp;
  std::string gene1, gene2, contig, query;
};

}  // namespace
}  // namespace orvan::search::cli
