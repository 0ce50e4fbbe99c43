// Per-tile quality, duplication, over-represented sequences and adapter content modules.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "orvan/readlens/base_groups.hpp"
#include "orvan/readlens/module.hpp"

namespace orvan::readlens {

class PerTileQualityScores final : public QcModule {
 public:
  PerTileQualityScores(const ModuleLimits& limits, bool nogroup, bool expgroup);
  std::string_view name() const override { return "Per tile sequence quality"; }
  std::string_view description() const override { return "Quality per tile"; }
  void process_sequence(const Sequence& seq) override;
  void reset() override;
  bool raises_error() const override { return !tiles_.empty() && max_deviation() > error_; }
  bool raises_warning() const override { return !tiles_.empty() && max_deviation() > warn_; }
  bool ignore_in_report() const override { return tiles_.empty() || ignored_; }
  void make_report(HtmlReportArchive& report) const override;
  double max_deviation() const;

 private:
  struct Row {
    std::uint32_t tile;
    std::vector<std::pair<std::string, double>> deviations;
  };
  std::vector<Row> deviation_table() const;
  std::uint8_t detect_offset() const;
  std::optional<std::size_t> field_index_;
  std::unordered_map<std::uint32_t, std::vector<QualityCount>> tiles_;
  std::uint64_t seen_ = 0, longest_ = 0;
  double warn_, error_;
  bool stopped_ = false, ignored_, nogroup_, expgroup_;
};

struct Contaminant {
  std::string name;
  std::string sequence;
};

struct ContaminantHit {
  std::string name;
  std::string sequence;
  double identity = 100.0;
  std::uint64_t length = 0;
};

class ContaminantFinder {
 public:
  static ContaminantFinder load(const std::optional<std::string>& text = std::nullopt);
  static std::optional<Contaminant> parse_list(std::string_view line);
  std::optional<ContaminantHit> find_hit(std::string_view query) const;
  const std::vector<Contaminant>& contaminants() const { return contaminants_; }

 private:
  std::vector<Contaminant> contaminants_;
};

// Lets the maps keyed by text be searched with a view, without building a string per read.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// The record of distinct reads shared by the duplication and over-represented modules.
struct OverrepData {
  struct Entry {
    std::uint32_t count = 0;
    std::uint32_t order = 0;
  };
  std::mutex lock;
  std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> seqs;
  std::uint64_t sequence_count = 0, unique_count = 0, count_at_limit = 0;
  bool frozen = false;
};

struct OverrepResult {
  std::string text;
  std::string source;
  double percentage;
  std::uint32_t count, order;
};

class OverRepresentedSeqs final : public QcModule {
 public:
  explicit OverRepresentedSeqs(const ModuleLimits& limits);
  std::string_view name() const override { return "Overrepresented sequences"; }
  std::string_view description() const override { return "Sequences which make up more than 0.1% of the total"; }
  void process_sequence(const Sequence& seq) override;
  void reset() override;
  bool raises_error() const override;
  bool raises_warning() const override { return !get_overrepresented().empty(); }
  bool ignore_in_report() const override { return ignored_; }
  void make_report(HtmlReportArchive& report) const override;
  std::vector<OverrepResult> get_overrepresented() const;
  std::shared_ptr<OverrepData> data() const { return data_; }

 private:
  std::shared_ptr<OverrepData> data_;
  double warn_, error_;
  bool ignored_;
};

struct DuplicationLevels {
  std::array<double, 16> percentages;
  double total_deduplicated;
};

class DuplicationLevel final : public QcModule {
 public:
  DuplicationLevel(const ModuleLimits& limits, std::shared_ptr<OverrepData> data);
  std::string_view name() const override { return "Sequence Duplication Levels"; }
  std::string_view description() const override { return "Proportion of duplicated sequences"; }
  void process_sequence(const Sequence&) override {}
  void reset() override {}
  bool raises_error() const override { return error_ > calculate_levels().total_deduplicated; }
  bool raises_warning() const override { return warn_ > calculate_levels().total_deduplicated; }
  bool ignore_in_report() const override { return ignored_; }
  void make_report(HtmlReportArchive& report) const override;
  DuplicationLevels calculate_levels() const;

 private:
  std::shared_ptr<OverrepData> data_;
  double warn_, error_;
  bool ignored_;
};

class AdapterContent final : public QcModule {
 public:
  AdapterContent(const ModuleLimits& limits, bool nogroup, bool expgroup);
  std::string_view name() const override { return "Adapter Content"; }
  std::string_view description() const override { return "Adapter content in sequences"; }
  void process_sequence(const Sequence& seq) override;
  void reset() override;
  bool raises_error() const override;
  bool raises_warning() const override;
  bool ignore_in_report() const override { return ignored_; }
  void make_report(HtmlReportArchive& report) const override;
  std::vector<std::pair<std::string, std::vector<double>>> enrichments() const;

 private:
  bool any_above(double limit) const;
  void find_coded(std::string_view bases, std::size_t limit);
  struct Adapter {
    std::string name, sequence;
    std::vector<std::uint64_t> positions;
  };
  std::vector<Adapter> adapters_;
  std::vector<std::uint32_t> codes_;  // two bits a base, when `coded_`
  std::vector<std::size_t> first_;    // per adapter, its first start in the current read
  std::array<bool, 4096> maybe_{};    // by the low bits of a code: might some adapter end here
  bool coded_ = false;
  std::uint64_t total_ = 0;
  std::size_t longest_read_ = 0, longest_adapter_ = 0;
  double warn_, error_;
  bool ignored_, nogroup_, expgroup_;
};

// The capacity-C bucket order used to break ties in hash-ordered results.
std::uint32_t bucket_index(std::uint32_t h, std::size_t entries);

}  // namespace orvan::readlens
