/*
 * Keeps the metric values of each assembly and lays them out as table rows. Values enter through
 * ReportStore::add_field, which finds or makes the report for a path and label and checks the
 * metric name against the shared field list. The table builders then go through the assemblies in
 * the order they were first seen, so value i of a row belongs to path i. A row without values is
 * dropped unless the required set, worked out from the reference results, names its metric.
 */
#include "orvan/asmqual/report/store.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "orvan/asmqual/names.hpp"
#include "orvan/asmqual/numbers.hpp"

namespace orvan::asmqual::report {

// Python shows a whole float with a fraction, so 3 becomes "3.0"; text that already has a point or
// an exponent is left alone, as are NaN and the infinities.
std::string python_float_str(double v) {
  std::string s = shortest_fixed(v);
  if (std::isnan(v) || std::isinf(v) || s.find_first_of(".eE") != std::string::npos) return s;
  return s + ".0";
}

std::string FieldValue::text() const {
  struct Visit {
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return python_float_str(d); }
    std::string operator()(const std::monostate&) const { return "-"; }
    // Lists print in Python's manner, [1, 2.0, -], with the missing elements as dashes.
    std::string operator()(const FieldList& l) const {
      std::string out = "[";
      for (std::size_t i = 0; i < l.size(); ++i) {
        if (i) out += ", ";
        out += l[i].text();
      }
      return out + "]";
    }
  };
  return std::visit(Visit{}, static_cast<const variant&>(*this));
}

// The name is put in directly, without the check of add_field, and is the first field of the
// report.
Report::Report(std::string display_name) { fields_.emplace_back("Assembly", FieldValue::str(std::move(display_name))); }

void Report::add_field(const Fields& fields, const std::string& name, FieldValue value) {
  if (!fields.known_fields().count(name)) {
    // Names come only from the program's own stages: an unknown one is a programming fault.
    std::fprintf(stderr, "Unknown field: %s\n", name.c_str());
    std::abort();
  }
  // A known name is overwritten where it stands, so setting a metric again neither duplicates it
  // nor moves it.
  for (auto& e : fields_) {
    if (e.first == name) {
      e.second = std::move(value);
      return;
    }
  }
  fields_.emplace_back(name, std::move(value));
}

// Null means the field was never set. Otherwise the pointer leads into the report itself and must
// not outlive it.
const FieldValue* Report::get_field(std::string_view name) const {
  for (const auto& e : fields_) {
    if (e.first == name) return &e.second;
  }
  return nullptr;
}

namespace {

// Splits a path by its text alone: "/a//b/./c/" gives "/", "a", "b", "c". A "." is kept only at
// the very start of a relative path, so "./a" and "a" differ, and ".." is never resolved.
std::vector<std::string> components(const std::filesystem::path& p) {
  const std::string& s = p.native();
  std::vector<std::string> out;
  if (!s.empty() && s.front() == '/') out.emplace_back("/");
  std::size_t i = 0;
  bool first = true;
  // The bound includes the size itself so that the last part, which has no slash after it, is
  // handled by the same steps; i then passes the size and the loop ends.
  while (i <= s.size()) {
    std::size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    std::string part = s.substr(i, j - i);
    if (!part.empty() && (part != "." || (first && out.empty()))) out.push_back(part);
    if (!part.empty()) first = false;
    i = j + 1;
  }
  return out;
}

// Follows Python's idea of truth: null, none, zero, empty text and empty lists are false. NaN
// compares unequal to zero and so counts as true.
bool nonzero(const FieldValue* v) {
  if (!v) return false;
  if (auto* i = std::get_if<std::int64_t>(v)) return *i != 0;
  if (auto* d = std::get_if<double>(v)) return !(*d == 0.0);
  if (auto* s = std::get_if<std::string>(v)) return !s->empty();
  if (auto* l = std::get_if<FieldList>(v)) return !l->empty();
  return false;
}

Quality quality_of(const Fields& f, const std::string& key) {
  if (f.more_is_better().count(key)) return Quality::MoreIsBetter;
  if (f.less_is_better().count(key)) return Quality::LessIsBetter;
  return Quality::Equal;
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a) == components(b);
}

ReportStore::ReportStore(Fields fields) : fields_(std::move(fields)) {}

// The display name is used only when the report is created; later calls with another name leave it
// as it was. One path under two labels gives two reports but a single entry in assembly_paths_,
// hence one column.
Report& ReportStore::get_or_create(const std::filesystem::path& path, const std::optional<std::string>& label,
                                   const std::string& display_name) {
  bool seen = false;
  for (const auto& p : assembly_paths_) seen = seen || same_path(p, path);
  if (!seen) assembly_paths_.push_back(path);
  Key key{abspath(path), label};
  for (auto& r : reports_) {
    if (r.first.second == key.second && same_path(r.first.first, key.first)) return r.second;
  }
  reports_.emplace_back(std::move(key), Report(display_name));
  return reports_.back().second;
}

void ReportStore::add_field(const std::filesystem::path& path, const std::optional<std::string>& label,
                            const std::string& display_name, const std::string& metric, FieldValue value) {
  get_or_create(path, label, display_name).add_field(fields_, metric, std::move(value));
}

const Report* ReportStore::get(const std::filesystem::path& path, const std::optional<std::string>& label) const {
  const auto abs = abspath(path);
  for (const auto& r : reports_) {
    if (r.first.second == label && same_path(r.first.first, abs)) return &r.second;
  }
  return nullptr;
}

// Names the metrics whose rows must appear even when every cell is empty. With all_metrics set
// that is the whole list. Otherwise a nonzero reference length in the first assembly's report is
// the condition for requiring anything, and one assembly with a nonzero genome fraction is enough
// for the NA and NGA metrics. A combined reference leaves out the NG and NGA ones.
NameSet ReportStore::define_required_fields(const std::optional<std::string>& label, bool all_metrics,
                                            bool combined_reference) const {
  NameSet req;
  if (all_metrics) {
    for (const auto& m : fields_.order()) req.insert(m.key());
    return req;
  }
  if (assembly_paths_.empty()) return req;
  const Report* first = get(assembly_paths_.front(), label);
  if (!first || !nonzero(first->get_field("Reference length"))) return req;
  bool has_fraction = false;
  for (const auto& p : assembly_paths_) {
    const Report* r = get(p, label);
    if (r && nonzero(r->get_field("Genome fraction (%)"))) {
      has_fraction = true;
      break;
    }
  }
  if (has_fraction) req.insert({"NA50", "LA50", fields_.nax(), fields_.lax()});
  if (combined_reference) return req;
  req.insert({"NG50", "LG50", fields_.ngx(), fields_.lgx()});
  if (has_fraction) req.insert({"NGA50", "LGA50", fields_.ngax(), fields_.lgax()});
  return req;
}

GroupedTable ReportStore::build_groups(const std::vector<MetricGroup>& groups, const std::optional<std::string>& label,
                                       const NameSet& required) const {
  std::vector<const Report*> reports;
  reports.reserve(assembly_paths_.size());
  // A path without a report under this label stays in as null, so its column remains and shows
  // empty cells.
  for (const auto& p : assembly_paths_) reports.push_back(get(p, label));

  GroupedTable out;
  out.reserve(groups.size());
  for (const auto& [title, metrics] : groups) {
    std::vector<Row> rows;
    for (const auto& m : metrics) {
      // Quality and need are looked up by the metric's key, shared by all its thresholds, while
      // is_main below is looked up by the finished row name.
      const Quality q = quality_of(fields_, m.key());
      const bool needed = required.count(m.key()) > 0;
      if (m.kind == Metric::Kind::Name) {
        Row row{m.text, {}, fields_.main_fields().count(m.text) > 0, q};
        bool any = false;
        for (const Report* r : reports) {
          const FieldValue* v = r ? r->get_field(m.text) : nullptr;
          if (v && !v->is_none()) {
            row.values.emplace_back(*v);
            any = true;
          } else {
            row.values.emplace_back();
          }
        }
        if (any || needed) rows.push_back(std::move(row));
        continue;
      }
      // A metric with thresholds is stored as one list under its template name, element i
      // belonging to threshold i, and gives one row for each. A list that is too short leaves the
      // cell empty.
      for (std::size_t i = 0; i < m.thresholds.size(); ++i) {
        Row row{format_threshold(m.text, static_cast<std::int64_t>(m.thresholds[i])), {}, false, q};
        row.is_main = fields_.main_fields().count(row.name) > 0;
        bool any = false;
        for (const Report* r : reports) {
          const FieldValue* v = r ? r->get_field(m.text) : nullptr;
          const auto* list = v ? std::get_if<FieldList>(v) : nullptr;
          if (list && list->size() > i && !(*list)[i].is_none()) {
            row.values.emplace_back((*list)[i]);
            any = true;
          } else {
            row.values.emplace_back();
          }
        }
        if (any || needed) rows.push_back(std::move(row));
      }
    }
    out.emplace_back(title, std::move(rows));
  }
  return out;
}

std::vector<Row> ReportStore::build_table(const std::vector<Metric>& metrics, const std::optional<std::string>& label,
                                          bool all_metrics, bool combined_reference) const {
  const NameSet req = define_required_fields(label, all_metrics, combined_reference);
  // The flat table is built as a single untitled group. build_groups returns one entry for each
  // group given, so front() exists even when metrics is empty.
  std::vector<MetricGroup> one{{std::string(), metrics}};
  return std::move(build_groups(one, label, req).front().second);
}

GroupedTable ReportStore::build_table_grouped(const std::vector<MetricGroup>& groups,
                                              const std::optional<std::string>& label, bool all_metrics,
                                              bool combined_reference) const {
  return build_groups(groups, label, define_required_fields(label, all_metrics, combined_reference));
}

}  // namespace orvan::asmqual::report
