// Test helpers: temporary files, runs of the finder in process, and an independent reading of
// the batch report and of FASTA files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/base/stream.hpp"
#include "orvan/trnaseek/run.hpp"

namespace orvan::trnaseek::test {

namespace fs = std::filesystem;

// One folder per test process, removed when the process ends so repeated runs leave nothing in /tmp.
struct ProcessTempDir {
  fs::path path;
  ProcessTempDir() : path(fs::temp_directory_path() / ("trnaseek_tests_" + std::to_string(::getpid()))) {
    fs::create_directories(path);
  }
  ~ProcessTempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

inline fs::path temp_dir() {
  static const ProcessTempDir dir;
  return dir.path;
}

inline fs::path write_file(const std::string& name, const std::string& content) {
  fs::path p = temp_dir() / name;
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return std::move(text).str();
}

struct RunResult {
  std::string output;
  std::string errors;
  bool ended = false;  // RunEnded was thrown
  std::string end_message;
};

// Runs the finder with `words` (the program name is added), its report going to a file.
inline RunResult run_finder(std::vector<std::string> words, const std::string& out_name = "out.txt") {
  fs::path out = temp_dir() / out_name;
  fs::remove(out);
  words.insert(words.begin(), "trnaseek");
  words.push_back(out.string());
  RunResult r;
  testing::internal::CaptureStderr();
  try {
    run(words);
  } catch (const RunEnded& e) {
    r.ended = true;
    r.end_message = e.what();
  }
  r.errors = testing::internal::GetCapturedStderr();
  r.output = read_file(out);
  return r;
}

using Records = std::vector<std::pair<std::string, std::string>>;

inline Records parse_fasta(const std::string& text) {
  Records out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '>') {
      out.emplace_back(line.substr(1), "");
    } else if (!out.empty()) {
      for (char c : line) out.back().second.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
  }
  return out;
}

inline Records read_fasta_gz(const fs::path& p) {
  auto in = base::open_input(p);
  return parse_fasta(base::read_all(*in));
}

inline std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : 'N';
  return r;
}

// One gene line of the batch report, read back independently of the finder's code.
struct BatchGene {
  std::string record;
  std::string kind;  // "tRNA", "mtRNA" (the mitochondrial search) or "tmRNA"
  std::string amino_acid;
  bool complement = false;
  long long start = 0, stop = 0;
  int anticodon_position = 0;
  std::string anticodon;
  std::string peptide;
  double score = -1;  // the percentage, when the report shows it (-e)
};

inline std::vector<BatchGene> parse_batch(const std::string& text) {
  std::vector<BatchGene> genes;
  std::istringstream in(text);
  std::string line, record;
  static const std::regex trna(
      R"(^\d+\s+(m?)tRNA-(\S+?)\s*(c?)\[(-?\d+),(-?\d+)\]\s+(?:(-?\d+\.\d)\s+)?(\d+)\s+\(([a-z.]+)\).*)");
  static const std::regex tmrna(R"(^\d+\s+tmRNA\S*\s+(c?)\[(-?\d+),(-?\d+)\]\s+(\d+),(\d+)\s+(\S*).*)");
  while (std::getline(in, line)) {
    if (line.rfind(">end", 0) == 0) continue;
    if (!line.empty() && line[0] == '>') {
      record = line.substr(1);
      continue;
    }
    std::smatch m;
    BatchGene g;
    g.record = record;
    if (std::regex_match(line, m, trna)) {
      g.kind = m[1] == "m" ? "mtRNA" : "tRNA";
      g.amino_acid = m[2];
      g.complement = m[3] == "c";
      g.start = std::stoll(m[4]);
      g.stop = std::stoll(m[5]);
      if (m[6].matched) g.score = std::stod(m[6]);
      g.anticodon_position = std::stoi(m[7]);
      g.anticodon = m[8];
      genes.push_back(g);
    } else if (std::regex_match(line, m, tmrna)) {
      g.kind = "tmRNA";
      g.complement = m[1] == "c";
      g.start = std::stoll(m[2]);
      g.stop = std::stoll(m[3]);
      g.peptide = m[6];
      genes.push_back(g);
    }
  }
  return genes;
}

// The bases of a reported gene read from the record itself (circular coordinates wrap).
inline std::string gene_bases(const std::string& seq, const BatchGene& g) {
  const long long n = static_cast<long long>(seq.size());
  long long stop = g.stop < g.start ? g.stop + n : g.stop;
  std::string s;
  for (long long i = g.start; i <= stop; ++i) s.push_back(seq[static_cast<std::size_t>(((i - 1) % n + n) % n)]);
  return g.complement ? reverse_complement(s) : s;
}

// The standard code by codon, written independently of the finder's anticodon tables.
inline char translate_standard(const std::string& codon) {
  static const std::string bases = "TCAG";
  static const std::string aa = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
  std::size_t i = bases.find(codon[0]), j = bases.find(codon[1]), k = bases.find(codon[2]);
  if (i == std::string::npos || j == std::string::npos || k == std::string::npos) return '?';
  return aa[16 * i + 4 * j + k];
}

}  // namespace orvan::trnaseek::test
