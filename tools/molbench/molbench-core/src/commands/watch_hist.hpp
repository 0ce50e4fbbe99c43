// The running histogram of the watch command: equal-width bins that follow the range of the
// values, a running mean and deviation, drawn as a text chart or dumped as a table.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvan::molbench {

class Hist {
 public:
  Hist(std::string title, std::string mode, std::int64_t bins);
  void update(double x);
  std::string draw() const;
  std::string dump() const;
  std::vector<double> norm_counts() const;
  std::size_t search(double x) const;  // number of bin starts strictly below x

  const std::vector<double>& bin_starts() const { return starts_; }
  const std::vector<double>& bin_ends() const { return ends_; }
  const std::vector<double>& bin_counts() const { return counts_; }
  const std::string& summary() const { return summary_; }
  double precision() const { return precision_; }

 private:
  struct TotalOrder {
    bool operator()(double a, double b) const;
  };
  void build_bins();

  std::string title_, mode_;
  std::vector<double> starts_, ends_, counts_;
  std::string summary_;
  std::int64_t bins_;
  std::uint64_t count_ = 0;
  std::map<double, double, TotalOrder> values_;
  double min_, max_, mean_, std_, m2_, precision_ = 14, width_;
};

// Labels of equal digit count for a list of numbers.
std::vector<std::string> auto_label(const std::vector<double>& v);

}  // namespace orvan::molbench
