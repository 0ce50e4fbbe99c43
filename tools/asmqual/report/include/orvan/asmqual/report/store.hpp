// The report store: every metric value of one run, per assembly, and the table rows the report
// writers read, one row per metric in catalogue order and one column per assembly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orvan/asmqual/report/fields.hpp"

namespace orvan::asmqual::report {

// A metric value: text, integer, float, an explicit "no value" (std::monostate, shown as "-"
// and counted as absent in rows) or a list; a threshold metric keeps one element per threshold.
struct FieldValue;
using FieldList = std::vector<FieldValue>;
struct FieldValue : std::variant<std::string, std::int64_t, double, std::monostate, FieldList> {
  using variant::variant;
  FieldValue() : variant(std::monostate{}) {}

  static FieldValue str(std::string s) { return FieldValue{std::move(s)}; }
  static FieldValue integer(std::int64_t i) { return FieldValue{i}; }
  static FieldValue real(double d) { return FieldValue{d}; }
  static FieldValue none() { return FieldValue{std::monostate{}}; }
  static FieldValue list(FieldList l) { return FieldValue{std::move(l)}; }

  bool is_none() const { return std::holds_alternative<std::monostate>(*this); }
  // Ints in decimal, floats by python_float_str, none as "-", lists as "[a, b]".
  std::string text() const;
};

// Shortest round-trip digits in plain positional notation, ".0" added when no "." is written;
// "inf", "-inf" and "NaN" as they are.
std::string python_float_str(double v);

enum class Quality { MoreIsBetter = 0, LessIsBetter = 1, Equal = 2 };

struct Row {
  std::string name;
  std::vector<std::optional<FieldValue>> values;  // one per assembly; absent where it has none
  bool is_main = false;
  Quality quality = Quality::Equal;
};

using GroupedTable = std::vector<std::pair<std::string, std::vector<Row>>>;

// One assembly's values, by metric name, in insertion order.
class Report {
 public:
  // A new report holds "Assembly": the display name.
  explicit Report(std::string display_name);
  // Stores or replaces (in place) a value; a name outside the catalogue is a programming fault
  // and stops the program with "Unknown field: <name>".
  void add_field(const Fields& fields, const std::string& name, FieldValue value);
  const FieldValue* get_field(std::string_view name) const;
  const FieldValue* get(std::string_view name) const { return get_field(name); }
  const std::vector<std::pair<std::string, FieldValue>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, FieldValue>> fields_;
};

class ReportStore {
 public:
  explicit ReportStore(Fields fields);

  const Fields& fields() const { return fields_; }
  // Contig paths as first passed, one table column each, in that order.
  const std::vector<std::filesystem::path>& assembly_paths() const { return assembly_paths_; }

  Report& get_or_create(const std::filesystem::path& path, const std::optional<std::string>& label,
                        const std::string& display_name);
  void add_field(const std::filesystem::path& path, const std::optional<std::string>& label,
                 const std::string& display_name, const std::string& metric, FieldValue value);
  const Report* get(const std::filesystem::path& path, const std::optional<std::string>& label) const;

  // Metric keys whose rows appear even when no assembly has a value.
  NameSet define_required_fields(const std::optional<std::string>& label, bool all_metrics,
                                 bool combined_reference) const;
  std::vector<Row> build_table(const std::vector<Metric>& metrics, const std::optional<std::string>& label,
                               bool all_metrics, bool combined_reference) const;
  GroupedTable build_table_grouped(const std::vector<MetricGroup>& groups, const std::optional<std::string>& label,
                                   bool all_metrics, bool combined_reference) const;
  GroupedTable build_groups(const std::vector<MetricGroup>& groups, const std::optional<std::string>& label,
                            const NameSet& required) const;

 private:
  using Key = std::pair<std::filesystem::path, std::optional<std::string>>;
  Fields fields_;
  std::vector<std::pair<Key, Report>> reports_;
  std::vector<std::filesystem::path> assembly_paths_;
};

// Two paths are equal when their components are: repeated and trailing separators and "."
// inside a path do not count, a leading "." does.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace orvan::asmqual::report
