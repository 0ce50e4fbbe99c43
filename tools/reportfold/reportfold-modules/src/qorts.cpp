// The RNA-Seq QC toolkit's summary tables (a header of sample columns, then one field per line)
// and its run logs (the version).

#include <algorithm>
#include <cmath>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_d.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Merges tab-separated summary tables into one record per sample, derives the share of genes with
// counts, and reports the result as a table and two general columns. The tables are read first,
// and data collects their values across files, so a sample may be described by several of them.
// Samples that end up without a number are then removed and the ignore lists applied. The run logs
// are searched for a version only if a sample is left after that.
const ModuleLog kQortsLog("qorts");

// Gives a pointer into the record instead of a copy, with null both for a missing key and for a
// value that is not a number. It is valid only as long as that entry stays in the record.
const Json* number_entry(const Json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_number() ? &*it : nullptr;
}

}  // namespace

QortsModule::QortsModule()
    : GroupDModule(BaseReportfoldModule(
          "qorts", "QoRTs", "qorts", "https://hartleys.github.io/QoRTs/",
          "Toolkit for analysis, QC, and data management of RNA-Seq datasets.",
          "Aids in the detection and identification of errors, biases, and artifacts produced by paired-end "
          "high-throughput RNA-Seq technology.",
          "10.1186/s12859-015-0670-5")) {}

std::optional<std::string> QortsModule::run() {
  for (const Json& f : base.find_log_files("qorts")) {
    const std::string text = text_member(f, "f");
    std::vector<std::string> names;
    for (std::string_view line : text_lines(text)) {
      const auto fields = split_at(line, '\t');
      // An empty list means that the header is still to come: a line with a single field adds no
      // name, so the next line is tried as the header.
      if (names.empty()) {
        for (std::size_t i = 1; i < fields.size(); ++i) names.push_back(base.clean_s_name(std::string(fields[i]), f));
        // A single sample's table names its column COUNT: the sample is the folder.
        if ((names.size() == 1 || names.size() == 2) && fields[1].ends_with("COUNT")) {
          // All the column names give way to the folder's last part, so "runs/s1" yields "s1".
          // With one name left, the loop over the values reads only the first value column, even
          // where the table has two.
          std::string root = text_member(f, "root");
          if (const auto slash = root.rfind('/'); slash != std::string::npos) root = root.substr(slash + 1);
          names = {base.clean_s_name(root, f)};
        }
        for (const std::string& name : names) {
          if (data.count(name)) {
            kQortsLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + name);
          } else {
            data[name] = Json::object();
          }
        }
        continue;
      }
      const std::string field(fields[0]);
      // Column i of the names belongs to field i + 1, since field 0 is the label. Both bounds are
      // needed: a short row fills only the first samples, and surplus fields are dropped.
      for (std::size_t i = 0; i < names.size() && i + 1 < fields.size(); ++i) {
        std::string value(fields[i + 1]);
        // A decimal comma is read as a point, so "12,5" becomes 12.5.
        std::replace(value.begin(), value.end(), ',', '.');
        if (const auto v = strict_float(value)) {
          // A sample's record is filled in by every file that names it: only a field given again
          // replaces what an earlier one gave.
          base.note_merge(data, names[i], Json{{field, nullptr}}, f);
          data[names[i]][field] = finite_or_zero(*v);
        }
      }
    }
    // The share is worked out again after each file from the merged record, so the two counts may
    // come from different files. With 20000 genes in total and 15000 with counts it is 75; without
    // both counts, or with a total of 0, it is not set.
    for (const std::string& name : names) {
      Json& record = data[name];
      if (record.empty()) continue;
      const Json* total = number_entry(record, "Genes_Total");
      const Json* nonzero = number_entry(record, "Genes_WithNonzeroCounts");
      if (total && nonzero && total->get<double>() > 0)
        record["Genes_PercentWithNonzeroCounts"] =
            finite_or_zero(nonzero->get<double>() / total->get<double>() * 100.0);
    }
  }
  // The header registers its samples with empty records before a value is read, so those that
  // never got a number have to go before the emptiness check.
  std::erase_if(data, [](const auto& entry) { return entry.second.empty(); });
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  kQortsLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " QoRTs reports");
  static const std::optional<core::Regex> kVersion = core::Regex::compile(R"(Starting QoRTs v(\d+\.\d+[\.\d]*))");
  // The version is added without a sample name, as nothing here links a log to a column of the
  // tables.
  for (const Json& f : base.find_log_files("qorts/log"))
    if (kVersion)
      if (auto groups = kVersion->captures(text_member(f, "f"))) base.add_software_version((*groups)[1]);
  save_sample_table(base, data, "reportfold_qorts");
  Json percent = Json::object();
  percent["title"] = "% Genes with Counts";
  percent["description"] = "Percent of Genes with Non-Zero Counts";
  percent["max"] = 100;
  percent["min"] = 0;
  percent["suffix"] = "%";
  percent["scale"] = "YlGn";
  Json chromosomes = Json::object();
  chromosomes["title"] = "Chrs Covered";
  chromosomes["description"] = "Number of Chromosomes Covered";
  chromosomes["format"] = "{:,.0f}";
  base.general_stats_addcols(
      sample_values(data), {{"Genes_PercentWithNonzeroCounts", percent}, {"NumberOfChromosomesCovered", chromosomes}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_qorts() { return std::make_unique<QortsModule>(); }

}  // namespace orvan::reportfold::modules
