// Shared pieces of the streaming tests: a taxonomy, a table held in memory, and inputs read
// from text in pieces of a chosen size.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>

#include "orvan/taxsorter/db_writer.hpp"
#include "orvan/taxsorter/minimizer_scanner.hpp"
#include "orvan/taxsorter/record_reader.hpp"
#include "temp_dir.hpp"

namespace orvan::taxsorter::testing {

// root(1) -> A(2), B(3); A -> C(4). External ids are 100 + internal id.
inline Taxonomy small_taxonomy(const TempDir& dir) {
  const std::vector<dbwriter::Node> nodes = {
      {0, 0, "", ""},
      {0, 101, "root", "no rank"},
      {1, 102, "Alpha", "genus"},
      {1, 103, "Beta", "genus"},
      {2, 104, "Alpha one", "species"},
  };
  dbwriter::write_file(dir.file("taxo.tsd"), dbwriter::encode_taxonomy(nodes));
  return Taxonomy::load(dir.file("taxo.tsd"));
}

class MapLookup : public HashLookup {
 public:
  std::unordered_map<std::uint64_t, std::uint32_t> map;
  std::uint32_t lookup(std::uint64_t m) const override {
    const auto it = map.find(m);
    return it == map.end() ? 0 : it->second;
  }
  void add(const std::string& g, std::uint32_t taxon, std::int64_t k, std::int64_t l) {
    auto s = MinimizerScanner::with_params(k, l, 0, kDefaultToggleMask, true);
    s.load_sequence({reinterpret_cast<const std::uint8_t*>(g.data()), g.size()});
    while (auto m = s.next_minimizer()) map.emplace(*m, taxon);
  }
};

inline std::string random_dna(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back("ACGT"[rng() % 4]);
  return s;
}

// Text handed out `piece` bytes at a time, so that lines split across refills.
class TextSource final : public ByteSource {
 public:
  TextSource(std::string text, std::size_t piece) : text_(std::move(text)), piece_(piece) {}
  std::size_t read(char* buffer, std::size_t n) override {
    const std::size_t take = std::min({n, piece_, text_.size() - at_});
    std::copy_n(text_.data() + at_, take, buffer);
    at_ += take;
    return take;
  }

 private:
  std::string text_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

inline Reader text_reader(std::string text, std::size_t piece = 1 << 20, std::size_t buffer = 16384) {
  return Reader(std::make_unique<TextSource>(std::move(text), piece), buffer);
}

}  // namespace orvan::taxsorter::testing
