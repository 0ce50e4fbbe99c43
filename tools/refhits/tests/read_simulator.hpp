// A small deterministic simulator of Illumina-like read pairs for whole runs on real genomes:
// fragments drawn at random places and strands of each sequence, both ends read, substitution
// errors at a fixed rate, all from one seed (the same seed gives the same reads everywhere).
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "orvan/base/nucleotide.hpp"

namespace orvan::refhits::testing {

struct ReadPlan {
  std::size_t read_length = 150;
  std::size_t fragment_mean = 350;
  std::size_t fragment_spread = 50;  // fragment lengths uniform in mean +- spread
  double depth = 40;                 // bases read over bases of the sequence, both mates counted
  double error_rate = 0.005;         // substitutions per base
  std::uint64_t seed = 67;
};

inline std::string reverse_complement_of(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'N'});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

// splitmix64: small, fast, and the same sequence on every platform.
class SeedRng {
 public:
  explicit SeedRng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

 private:
  std::uint64_t state_;
};

// Writes the pairs of every sequence (in order) to two FASTQ files; returns the number of pairs.
// A sequence shorter than the longest fragment gets no reads.
inline std::size_t simulate_pairs(const std::vector<std::string>& sequences, const std::string& r1_path,
                                  const std::string& r2_path, const ReadPlan& plan = {}) {
  SeedRng rng(plan.seed);
  std::ofstream r1(r1_path, std::ios::binary), r2(r2_path, std::ios::binary);
  const std::string quality(plan.read_length, 'I');
  auto with_errors = [&](std::string read) {
    for (char& c : read) {
      if (rng.unit() >= plan.error_rate) continue;
      const char* others = c == 'A' ? "CGT" : c == 'C' ? "AGT" : c == 'G' ? "ACT" : "ACG";
      c = others[rng.below(3)];
    }
    return read;
  };
  std::size_t n = 0;
  for (const auto& seq : sequences) {
    const std::size_t longest = plan.fragment_mean + plan.fragment_spread;
    if (seq.size() < longest) continue;
    const auto pairs = static_cast<std::size_t>(plan.depth * static_cast<double>(seq.size()) /
                                                (2.0 * static_cast<double>(plan.read_length)));
    for (std::size_t i = 0; i < pairs; ++i) {
      const std::size_t length = plan.fragment_mean - plan.fragment_spread + rng.below(2 * plan.fragment_spread + 1);
      std::string fragment = seq.substr(rng.below(seq.size() - length + 1), length);
      if (rng.next() & 1) fragment = reverse_complement_of(fragment);
      const std::string name = "@sim" + std::to_string(++n);
      r1 << name << "/1\n" << with_errors(fragment.substr(0, plan.read_length)) << "\n+\n" << quality << "\n";
      r2 << name << "/2\n"
         << with_errors(reverse_complement_of(fragment.substr(length - plan.read_length))) << "\n+\n"
         << quality << "\n";
    }
  }
  return n;
}

}  // namespace orvan::refhits::testing
