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
  struct Kmer {
    std::vector<std::uint64_t> positions;
    std::uint64_t count = 0;
    std::uint64_t order = 0;
  };
  bool above(double threshold) const;
  std::unordered_map<std::string, Kmer> kmers_;
  std::vector<std::uint64_t> totals_;
  std::uint64_t next_order_ = 0, seen_ = 0;
  std::size_t longest_ = 0;
  unsigned k_;
  double warn_, error_;
  bool ignored_;
};

}  // namespace orvan::readlens
