// K-mer content: k-mers whose count in some region lies far above their overall frequency.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvan/readlens/module.hpp"

namespace orvan::readlens {

// A chained hash set of texts whose iteration order fixes the order k-mers are visited in.
class JavaHashtable {
 public:
  explicit JavaHashtable(std::size_t capacity);
  std::size_t insert(std::string_view key);
  std::vector<std::string_view> keys_in_iteration_order() const;
  // Insertion numbers (what `insert` returned) in iteration order.
  std::vector<std::size_t> indices_in_iteration_order() const;
  std::size_t capacity() const { return buckets_.size(); }

 private:
  static std::size_t threshold_for(std::size_t capacity);
  std::vector<std::vector<std::size_t>> buckets_;  // head first
  std::vector<std::int32_t> hashes_;
  std::vector<std::string> keys_;
  std::size_t threshold_;
};

struct EnrichedKmer {
  std::string sequence;
  std::string max_position;
  std::uint64_t count;
  double p_value;
  double max_ratio;
};

class KmerContent final : public QcModule {
 public:
  KmerContent(const ModuleLimits& limits, unsigned k);
  std::string_view name() const override { return "Kmer Content"; }
  std::string_view description() const override { return "Overrepresented Kmers"; }
  void process_sequence(const Sequence& seq) override;
  void reset() override;
  bool raises_error() const override { return above(error_); }
  bool raises_warning() const override { return above(warn_); }
  bool ignore_in_report() const override { return ignored_; }
  void make_report(HtmlReportArchive& report) const override;
  std::vector<EnrichedKmer> calculate_enrichment() const;

 private:
  // One distinct k-mer, numbered in first-seen order. Its per-position counts sit in
  // `positions_` from `offset`, as many as the windows of the read it was first seen in.
  struct Kmer {
    std::uint64_t count = 0;
    std::size_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t code = 0;   // two bits a base, first base highest
    std::int32_t other = -1;  // index into `other_texts_` for a k-mer with letters beyond ACGT
  };
  bool above(double threshold) const;
  void count(std::uint32_t id, std::size_t window);
  std::uint32_t add(std::size_t windows, std::size_t window);
  std::string text_of(const Kmer& km) const;
  // Most k-mers are ACGT only: found through a flat table indexed by their code (id + 1, 0 when
  // unseen). The rare ones with other letters (never N) go through a text-keyed map.
  std::vector<std::uint32_t> id_of_code_;
  std::unordered_map<std::string, std::uint32_t> other_ids_;
  std::vector<std::string> other_texts_;
  std::vector<Kmer> kmers_;
  std::vector<std::uint64_t> positions_;
  std::vector<std::uint64_t> totals_;
  std::uint64_t seen_ = 0;
  std::size_t longest_ = 0;
  unsigned k_;
  double warn_, error_;
  bool ignored_;
};

}  // namespace orvan::readlens
