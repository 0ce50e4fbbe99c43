// The read summariser's assignment summaries: a "Status" row naming the samples, then one row of
// integer counts per assignment category; per sample the counts, their total and the assigned share.

#include <algorithm>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_d.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads each summary as a matrix, with samples as columns and assignment categories as rows, then
// turns it round into one record per sample. The rows are gathered first, because the total and
// the assigned share need a column's values from all of them. run() does this for each file, then
// filters the samples, saves them and adds two columns.
const ModuleLog kFeaturecountsLog("featurecounts");

}  // namespace

FeaturecountsModule::FeaturecountsModule()
    : GroupDModule(BaseReportfoldModule(
          "featurecounts", "featureCounts", "featurecounts", "https://subread.sourceforge.net/",
          "is a highly efficient general-purpose read summarization program that counts mapped reads for genomic "
          "features such as genes, exons, promoter, gene bodies, genomic bins and chromosomal locations.",
          std::nullopt, "10.1093/bioinformatics/btt656")) {}

std::optional<std::string> FeaturecountsModule::run() {
  for (const Json& f : base.find_log_files("featurecounts")) {
    const std::string text = text_member(f, "f");
    std::vector<std::string> names;
    // Row label -> one value (or none) per sample column; labels in first-seen order.
    std::vector<std::pair<std::string, std::vector<std::optional<std::int64_t>>>> rows;
    bool on_words = false;
    for (std::string_view line : text_lines(text)) {
      // The separator is settled before the sample names are known: one line without a tab
      // switches the rest of the file to splitting on whitespace. The switch never goes back, so
      // header and rows are split alike.
      if (names.empty() && !on_words && split_at(line, '\t').size() < 2) on_words = true;
      std::vector<std::string_view> fields = on_words ? split_words(line) : split_at(line, '\t');
      for (std::string_view& field : fields) field = strip_both(field, '"');
      if (fields.size() < 2) continue;
      if (fields[0] == "Status") {
        for (std::size_t i = 1; i < fields.size(); ++i) names.emplace_back(fields[i]);
      } else if (fields.size() == names.size() + 1) {
        // A linear search keeps the labels in the order in which they first appear. A repeated
        // label adds its values to the end of the same row.
        auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == fields[0]; });
        if (row == rows.end())
          row = rows.emplace(rows.end(), std::string(fields[0]), std::vector<std::optional<std::int64_t>>{});
        // A cell that is not an integer is stored as none and not dropped, so that value k still
        // belongs to names[k].
        for (std::size_t i = 1; i < fields.size(); ++i) row->second.push_back(strict_int(fields[i]));
      }
    }
    // Without an "Assigned" row the file is passed over whole, before a source or sample is noted.
    if (std::none_of(rows.begin(), rows.end(), [](const auto& r) { return r.first == "Assigned"; })) continue;
    for (std::size_t k = 0; k < names.size(); ++k) {
      const std::string s_name = base.clean_s_name(names[k], f);
      Json record = Json::object();
      std::int64_t total = 0;
      for (const auto& [label, values] : rows) {
        // A missing value leaves the category out of this sample's record and adds nothing to its
        // total.
        if (k >= values.size() || !values[k]) continue;
        record[label] = *values[k];
        total = add_count(total, *values[k]);
      }
      record["Total"] = total;
      // With 80 assigned and 20 in another category the total is 100 and the share 80.0. When all
      // counts are zero, the division is skipped and the record keeps its counts without a share.
      if (const auto assigned = record.find("Assigned");
          assigned != record.end() && assigned->is_number_integer() && total >= 1)
        record["percent_assigned"] = assigned->get<double>() / static_cast<double>(total) * 100.0;
      // "Total" is set for each sample, so a record of size one holds no category and is dropped.
      if (record.size() <= 1) continue;
      // Two columns or files whose names become equal after cleaning meet here, and the later
      // record replaces the earlier one whole.
      if (samples.count(s_name))
        kFeaturecountsLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      base.add_data_source(f);
      base.note_record(samples, s_name, f);
      samples[s_name] = std::move(record);
    }
  }
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kFeaturecountsLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " featurecounts reports");
  save_sample_table(base, samples, "featurecounts");
  Json assigned = Json::object();
  assigned["title"] = "Assigned";
  assigned["description"] = "Assigned reads";
  assigned["scale"] = "PuBu";
  assigned["shared_key"] = "read_count";
  assigned["hidden"] = true;
  Json percent = Json::object();
  percent["title"] = "Assigned";
  percent["description"] = "% Assigned reads";
  percent["max"] = 100;
  percent["min"] = 0;
  percent["suffix"] = "%";
  percent["scale"] = "RdYlGn";
  base.general_stats_addcols(sample_values(samples), {{"Assigned", assigned}, {"percent_assigned", percent}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_featurecounts() { return std::make_unique<FeaturecountsModule>(); }

}  // namespace orvan::reportfold::modules
