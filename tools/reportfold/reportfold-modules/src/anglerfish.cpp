// The nanopore library checker's JSON reports: each report's per-library statistics and its
// undetermined index counts, kept as one record per report folder; the General Statistics rows
// are the libraries the reports name, with a row for the undetermined reads.

#include <map>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_d.hpp"
#include "reportfold/modules/group_i.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Flattens each JSON report into one record and later rebuilds one General Statistics row per
// named library from it. anglerfish_record() writes the members of a library with its array
// position as a suffix, such as "#reads_0", and general_stats() looks them up by the same pattern,
// so the two must change together. run() fills data, filters it by report name, saves it and only
// then calls general_stats(), which reads the filtered records.
const ModuleLog kAnglerfishLog("anglerfish");

// A member that is absent or not a JSON number counts as 0.0, so callers can add the result
// unchecked but must test it before dividing by it.
double anglerfish_number(const Json& record, const std::string& key) {
  auto it = record.find(key);
  return it == record.end() ? 0.0 : number_strict(*it).value_or(0.0);
}

// The member, copied, or the integer 0 when absent.
Json anglerfish_copy(const Json& record, const std::string& key) {
  auto it = record.find(key);
  return it == record.end() ? Json(0) : *it;
}

// The first of two member names that the object holds, or nothing.
const char* anglerfish_key(const Json& object, const char* first, const char* second) {
  if (object.contains(first)) return first;
  return object.contains(second) ? second : nullptr;
}

// Two libraries give "sample_name_0" and "sample_name_1" beside the sums for the whole report. A
// report without a sample_stats array still gets a record, with amount 0, which general_stats()
// passes over.
Json anglerfish_record(const Json& doc) {
  Json record = Json::object();
  std::int64_t amount = 0;
  double total_read = 0.0;
  if (const Json* stats = array_member(doc, "sample_stats")) {
    for (std::size_t n = 0; n < stats->size(); ++n) {
      const Json& library = (*stats)[n];
      // A skipped element still uses up its position, so the suffixes can have gaps.
      if (!library.is_object()) continue;
      auto reads = library.find("#reads");
      total_read += reads == library.end() ? 0.0 : number_strict(*reads).value_or(0.0);
      // This is the last used position plus one, not the number of libraries: with objects at 0
      // and 2 and a number at 1 it ends as 3, so that a loop up to it still reaches suffix 2.
      amount = static_cast<std::int64_t>(n) + 1;
      for (auto it = library.begin(); it != library.end(); ++it)
        record[it.key() + "_" + std::to_string(n)] = it->is_number() ? Json(it->get<double>()) : *it;
    }
  }
  record["sample_stats_amount"] = amount;
  record["total_read"] = total_read;
  if (const Json* undetermined = array_member(doc, "undetermined")) {
    // Unlike the library positions, j moves on only for accepted entries, so the undetermined
    // suffixes run from 0 without gaps.
    std::int64_t j = 0, total = 0;
    for (const Json& element : *undetermined) {
      if (!element.is_object()) continue;
      // The count and the index may each come under one of two names, the first given being
      // preferred. An entry lacking either is left out of the list and of the total.
      const char* count_key = anglerfish_key(element, "num_reads", "count");
      const char* index_key = anglerfish_key(element, "index", "undetermined_index");
      if (!count_key || !index_key) continue;
      // A count that json_int cannot give is stored as 0, and its index is still listed.
      const std::int64_t n = json_int(element, count_key).value_or(0);
      record["undetermined_count_" + std::to_string(j)] = n;
      record["undetermined_index_" + std::to_string(j)] = text_entry(element, index_key);
      total = add_count(total, n);
      ++j;
    }
    // Both sums are written only when the report has an undetermined array; without it
    // general_stats() reads the missing total_count as 0.
    record["total_count"] = total;
    record["undetermined_amount"] = j;
  }
  return record;
}

}  // namespace

AnglerfishModule::AnglerfishModule()
    : GroupDModule(BaseReportfoldModule("anglerfish", "Anglerfish", "Anglerfish",
                                        "https://github.com/remiolsen/anglerfish",
                                        "Quality controls Illumina libraries sequenced on Oxford Nanopore flowcells",
                                        "Assessment of pool balancing, contamination, and insert sizes are currently "
                                        "supported")) {}

std::optional<std::string> AnglerfishModule::run() {
  for (const Json& f : base.find_log_files("anglerfish")) {
    Json doc;
    // Called without the second argument, the parser reports bad text by throwing, so the handler
    // has to sit inside the loop for the remaining reports to be read.
    try {
      doc = parse_log_json(text_entry(f, "f"));
    } catch (const Json::exception&) {
      kAnglerfishLog(LogLevel::Warn, "Could not parse Anglerfish JSON: '" + text_entry(f, "fn") + "'");
      continue;
    }
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    base.add_data_source(f);
    if (const Json* version = string_member(doc, "anglerfish_version"))
      base.add_software_version(version->get<std::string>(), s_name);
    // Reports with the same cleaned folder name do not add up: the later record replaces the
    // earlier one.
    data[s_name] = anglerfish_record(doc);
  }
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  kAnglerfishLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " anglerfish reports");
  save_sample_table(base, data, "anglerfish");
  general_stats();
  return std::nullopt;
}

void AnglerfishModule::general_stats() const {
  // Reports in the order of their sample names, so that a library named twice takes the later one's values.
  std::map<std::string, const Json*> reports;
  // The map holds pointers into data, which stay good because this method does not change data.
  for (const auto& [sample, record] : data) reports.emplace(sample, &record);
  SampleValues rows;
  for (const auto& [sample, entry] : reports) {
    const Json& record = *entry;
    if (record.empty()) continue;
    const std::int64_t amount = json_int(record, "sample_stats_amount").value_or(0);
    if (amount <= 0) continue;
    const double total = anglerfish_number(record, "total_read");
    // The divisor is the sum of the libraries' "#reads": 40 undetermined reads against 800 library
    // reads give 5.0. A zero sum gives 0.0 instead of a division by zero.
    const double share = total > 0 ? anglerfish_number(record, "total_count") / total * 100.0 : 0.0;
    for (std::int64_t i = 0; i < amount; ++i) {
      const std::string at = "_" + std::to_string(i);
      // A position without a text name is passed over; this also covers the gaps left by elements
      // that were not objects.
      const Json* library = string_member(record, "sample_name" + at);
      if (!library) continue;
      auto& row = rows[library->get<std::string>()];
      const double reads = anglerfish_number(record, "#reads" + at);
      // The record holds the count as a double. The row takes it through saturating_trunc, while
      // the percentage below uses the double itself.
      row["#reads"] = saturating_trunc(reads);
      row["mean_read_len"] = anglerfish_copy(record, "mean_read_len" + at);
      row["std_read_len"] = anglerfish_copy(record, "std_read_len" + at);
      if (total > 0) row["library"] = reads / total * 100.0;
      // The reports share this one row, written only beside a named library, so the last report in
      // name order that names one sets its value.
      rows["undetermined"]["library"] = share;
    }
  }
  base.general_stats_addcols(rows, {{"#reads", Json{{"title", "# Reads"},
                                                    {"description", "Total number of reads"},
                                                    {"min", 0},
                                                    {"scale", "PuOr"},
                                                    {"format", "{:.0f}"}}},
                                    {"library", Json{{"title", "% Library"},
                                                     {"description", "Fraction within library."},
                                                     {"max", 100},
                                                     {"min", 0},
                                                     {"scale", "PuBu-rev"},
                                                     {"suffix", " %"}}},
                                    {"mean_read_len", Json{{"title", "Read Length"},
                                                           {"description", "Mean read length"},
                                                           {"min", 0},
                                                           {"scale", "RdYlGn"},
                                                           {"suffix", " bp"}}},
                                    {"std_read_len", Json{{"title", "Length StdDev"},
                                                          {"description", "Standard deviation of the read lengths"},
                                                          {"min", 0},
                                                          {"scale", "RdPu"},
                                                          {"suffix", " bp"}}}});
}

std::unique_ptr<ReportfoldModule> create_anglerfish() { return std::make_unique<AnglerfishModule>(); }

}  // namespace orvan::reportfold::modules
