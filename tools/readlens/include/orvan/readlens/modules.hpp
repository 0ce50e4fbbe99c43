// The concrete quality modules.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvan/readlens/base_groups.hpp"
#include "orvan/readlens/module.hpp"

namespace orvan::readlens {

// Turns a stream of reads into running tallies, and the tallies into verdicts and report sections.
// Reads enter one at a time through process_sequence; percentages, means and quartiles are worked
// out from the tallies when a verdict or section is asked for. Warn and error limits sit in each
// module, and the inherited status() asks for the error first, so a result past both limits is a
// fail. A module must be reset between inputs and named after the reset. Nothing here takes a
// lock, so an instance belongs to one thread at a time.
std::string format_length(std::uint64_t count);

class BasicStats final : public QcModule {
 public:
  std::string_view name() const override { return "Basic Statistics"; }
  std::string_view description() const override { return "Basic statistics about the input file"; }
  void process_sequence(const Sequence& seq) override;
  // Replaces the whole object, file name included, so set_file_name has to follow reset; in the
  // other order the name is lost.
  void reset() override { *this = BasicStats(); }
  bool raises_error() const override { return false; }
  bool raises_warning() const override { return false; }
  // Overrides the base class's true, which the other modules here keep, because filtered reads are
  // counted in this section too.
  bool ignore_filtered_sequences() const override { return false; }
  bool ignore_in_report() const override { return false; }
  void make_report(HtmlReportArchive& report) const override;
  void set_file_name(std::string_view name) override { file_name_ = name; }
  ModuleStatus status() const override { return ModuleStatus::pass; }

 private:
  std::string file_name_;
  std::uint64_t total_ = 0, filtered_ = 0, shortest_ = 0, longest_ = 0, bases_ = 0;
  std::uint64_t a_ = 0, c_ = 0, g_ = 0, t_ = 0, n_ = 0;
  bool has_type_ = false;
  unsigned char lowest_ = 126;
};

// Same fields in the same order as charts::BoxGroup. The numbers have no defaults, so a row must
// be filled completely before it is read.
struct QualityGroupStats {
  std::string label;
  double mean, median, lower_quartile, upper_quartile, p10, p90;
};

class PerBaseQualityScores final : public QcModule {
 public:
  PerBaseQualityScores(const ModuleLimits& limits, bool nogroup, bool expgroup);
  std::string_view name() const override { return "Per base sequence quality"; }
  std::string_view description() const override { return "Quality scores across all bases"; }
  void process_sequence(const Sequence& seq) override;
  void reset() override { positions_.clear(); }
  bool raises_error() const override;
  bool raises_warning() const override;
  // Without positions there are no quartiles to show, so the section is dropped. The content and
  // length modules below differ: they stay in the report even for an empty input.
  bool ignore_in_report() const override { return ignored_ || positions_.empty(); }
  void make_report(HtmlReportArchive& report) const override;
  std::vector<QualityGroupStats> grouped_stats() const;

 private:
  bool below(double lower_limit, double median_limit) const;
  // One histogram per read position, so memory follows the longest read and not the number of
  // reads: 150 counters and a total take 1208 bytes a position. Bytes of 150 and above are left
  // out of both counts and total, so a total can be below the number of reads covering the
  // position.
  std::vector<QualityCount> positions_;
  double lower_warn_, lower_error_, median_warn_, median_error_;
  bool ignored_, nogroup_, expgroup_;
};

class PerSequenceQualityScores final : public QcModule {
 public:
  explicit PerSequenceQualityScores(const ModuleLimits& limits);
  std::string_view name() const override { return "Per sequence quality scores"; }
  std::string_view description() const override { return "Quality score distribution over all sequences"; }
  void process_sequence(const Sequence& seq) override;
  void reset() override {
    counts_.clear();
    // Must go back together with the counts, or a low byte from the previous input would carry
    // over; 255 is the highest value the type holds.
    lowest_ = 255;
  }
  bool raises_error() const override;
  bool raises_warning() const override;
  bool ignore_in_report() const override { return ignored_ || counts_.empty(); }
  void make_report(HtmlReportArchive& report) const override;
  std::uint32_t most_frequent_score() const;

 private:
  double score() const;
  // Iteration order is unspecified, so output that runs by score has to sort the entries first.
  std::unordered_map<std::uint32_t, std::uint64_t> counts_;
  double warn_, error_;
  unsigned char lowest_ = 255;
  bool ignored_;
};

struct BaseContentGroup {
  std::string label;
  double g, a, t, c;
};

class PerBaseSequenceContent final : public QcModule {
 public:
  PerBaseSequenceContent(const ModuleLimits& limits, bool nogroup, bool expgroup);
  std::string_view name() const override { return "Per base sequence content"; }
  std::string_view description() const override { return "Sequence content across all bases"; }
  void process_sequence(const Sequence& seq) override;
  void reset() override { counts_.clear(); }
  bool raises_error() const override { return exceeds(error_); }
  bool raises_warning() const override { return exceeds(warn_); }
  bool ignore_in_report() const override { return ignored_; }
  void make_report(HtmlReportArchive& report) const override;
  std::vector<BaseContentGroup> grouped_percentages() const;

 private:
  // Shared by both verdicts, which differ only in the limit passed. No result is cached, so
  // status() may run it twice.
  bool exceeds(double limit) const;
  std::vector<std::array<std::uint64_t, 5>> counts_;  // G, A, T, C, any other letter per position
  double warn_, error_;
  bool ignored_, nogroup_, expgroup_;
};

class NContent final : public QcModule {
 public:
  NContent(const ModuleLimits& limits, bool nogroup, bool expgroup);
  std::string_view name() const override { return "Per base N content"; }
  std::string_view description() const override { return "N content across all bases"; }
  void process_sequence(const Sequence& seq) override;
  void reset() override {
    n_.clear();
    lengths_.clear();
  }
  // The empty test comes first so that max_percent never runs here without a position. The
  // comparison is strict: with a limit of 5, a maximum of exactly 5 does not trip it.
  bool raises_error() const override { return !n_.empty() && max_percent() > error_; }
  bool raises_warning() const override { return !n_.empty() && max_percent() > warn_; }
  bool ignore_in_report() const override { return ignored_; }
  void make_report(HtmlReportArchive& report) const override;
  std::vector<std::pair<std::string, double>> grouped_percentages() const;

 private:
  double max_percent() const;
  std::vector<std::uint64_t> n_;        // the Ns at each position
  // One step per read instead of one per base. The reads covering a 0-based position are those
  // longer than it: lengths 3, 5 and 5 give three reads at position 2 and two at position 3.
  std::vector<std::uint64_t> lengths_;  // the reads of each length (1 and up)
  double warn_, error_;
  bool ignored_, nogroup_, expgroup_;
};

class PerSequenceGCContent final : public QcModule {
 public:
  explicit PerSequenceGCContent(const ModuleLimits& limits);
  std::string_view name() const override { return "Per sequence GC content"; }
  std::string_view description() const override { return "GC distribution over all sequences"; }
  void process_sequence(const Sequence& seq) override;
  void reset() override {
    // Only the tallies are cleared. models_ stays, as its entries are keyed by read length and can
    // serve the next input.
    distribution_.fill(0.0);
    count_ = 0;
  }
  bool raises_error() const override { return count_ != 0 && deviation_percent() > error_; }
  bool raises_warning() const override { return count_ != 0 && deviation_percent() > warn_; }
  bool ignore_in_report() const override { return ignored_; }
  void make_report(HtmlReportArchive& report) const override;
  double deviation_percent() const;
  const std::array<double, 101>& distribution() const { return distribution_; }

 private:
  using GcModel = std::vector<std::vector<std::pair<unsigned, double>>>;
  // Not const, because it may add an entry to models_. References to unordered_map elements
  // survive a rehash, so adding another length does not invalidate one.
  const GcModel& model(std::size_t length);
  std::unordered_map<std::size_t, GcModel> models_;
  std::array<double, 101> distribution_{};
  std::uint64_t count_ = 0;
  double warn_, error_;
  bool ignored_;
};

class SequenceLengthDistribution final : public QcModule {
 public:
  explicit SequenceLengthDistribution(const ModuleLimits& limits);
  std::string_view name() const override { return "Sequence Length Distribution"; }
  std::string_view description() const override { return "Distribution of sequence lengths over all sequences"; }
  void process_sequence(const Sequence& seq) override;
  void reset() override { counts_.clear(); }
  bool raises_error() const override;
  bool raises_warning() const override;
  bool ignore_in_report() const override { return ignored_; }
  void make_report(HtmlReportArchive& report) const override;

 private:
  std::vector<std::uint64_t> counts_;
  double warn_, error_;
  bool ignored_;
};

}  // namespace orvan::readlens
