// The metric catalogue: every row name of the assembly-quality reports, the main row order, the
// titled groups of the grouped table, and the name sets for main rows, better directions and the
// names a report may hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace orvan::asmqual::report {

// One catalogue entry: a fixed row name, or a template holding "%d" that stands for one row per
// threshold of its own list. The key (fixed name or template) is what reports store values under.
struct Metric {
  enum class Kind { Name, Threshold };
  Kind kind = Kind::Name;
  std::string text;
  std::vector<std::uint64_t> thresholds;  // Threshold only

  static Metric name(std::string n) { return Metric{Kind::Name, std::move(n), {}}; }
  static Metric threshold(std::string t, std::vector<std::uint64_t> list) {
    return Metric{Kind::Threshold, std::move(t), std::move(list)};
  }
  const std::string& key() const { return text; }
};

using MetricGroup = std::pair<std::string, std::vector<Metric>>;
using NameSet = std::unordered_set<std::string>;

class Fields {
 public:
  Fields(std::uint32_t x_for_nx, std::vector<std::uint64_t> contig_thresholds,
         std::vector<std::uint64_t> coverage_thresholds, std::vector<std::uint64_t> gene_thresholds);

  std::uint32_t x_for_nx() const { return x_for_nx_; }
  const std::vector<std::uint64_t>& contig_thresholds() const { return contig_thresholds_; }
  const std::vector<std::uint64_t>& coverage_thresholds() const { return coverage_thresholds_; }
  const std::vector<std::uint64_t>& gene_thresholds() const { return gene_thresholds_; }

  // The x-names N{x}, L{x}, NG{x}, NA{x}, NGA{x}, LG{x}, LA{x}, LGA{x}.
  const std::string& nx() const { return nx_; }
  const std::string& lx() const { return lx_; }
  const std::string& ngx() const { return ngx_; }
  const std::string& nax() const { return nax_; }
  const std::string& ngax() const { return ngax_; }
  const std::string& lgx() const { return lgx_; }
  const std::string& lax() const { return lax_; }
  const std::string& lgax() const { return lgax_; }

  const std::vector<Metric>& order() const { return order_; }
  const std::vector<MetricGroup>& groups() const { return groups_; }
  const NameSet& main_fields() const { return main_fields_; }
  const NameSet& more_is_better() const { return more_is_better_; }
  const NameSet& less_is_better() const { return less_is_better_; }
  const NameSet& known_fields() const { return known_fields_; }

 private:
  std::uint32_t x_for_nx_;
  std::vector<std::uint64_t> contig_thresholds_, coverage_thresholds_, gene_thresholds_;
  std::string nx_, lx_, ngx_, nax_, ngax_, lgx_, lax_, lgax_;
  std::vector<Metric> order_;
  std::vector<MetricGroup> groups_;
  NameSet main_fields_, more_is_better_, less_is_better_, known_fields_;
};

// The row name of one threshold: the first "%d" of the template replaced by the decimal value.
std::string format_threshold(std::string_view templ, std::int64_t threshold);

}  // namespace orvan::asmqual::report
