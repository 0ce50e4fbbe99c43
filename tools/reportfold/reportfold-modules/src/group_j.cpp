// Start-up registration of the group's modules, in one place so that their order is fixed, and the
// readers the group's modules share.

#include "reportfold/modules/group_j.hpp"

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {

// Turns log text into Json records for the group's modules and registers those modules at static
// initialisation. read_folder_texts is the outer loop, which hands each file's text to a caller's
// parser and files the result under a name made from the folder. The line and pattern readers
// below write into a record the caller owns, so a parser can apply several of them to one record.
// They differ in how they treat an unreadable number: some leave the key out, others store zero.
void read_folder_texts(BaseReportfoldModule& base, const std::string& sp_key, SampleData& samples,
                       const std::function<Json(std::string_view text)>& parse, const ModuleLog* log) {
  for (const Json& f : base.find_log_files(sp_key)) {
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    Json record = parse(text_entry(f, "f"));
    // An empty record means the parser recognised nothing, so the file neither replaces an earlier
    // sample nor is listed as a data source.
    if (record.empty()) continue;
    if (log && samples.count(s_name) && log->on(LogLevel::Debug))
      (*log)(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    samples[s_name] = std::move(record);
    base.add_data_source(f);
  }
}

// The loop does not stop at the first match, so a line that starts with two of the labels is tried
// for both keys.
void labelled_count(std::string_view line, const std::vector<CountLabel>& labels, Json& record) {
  for (const CountLabel& l : labels) {
    if (!line.starts_with(l.label)) continue;
    if (const auto value = strict_int(trim(line.substr(l.label.size())))) record[l.key] = *value;
  }
}

void matched_counts(std::string_view text, const core::Regex& pattern,
                    const std::function<std::string(const std::string&)>& key, Json& record) {
  for (const auto& groups : pattern.captures_all(text)) {
    // Group 0 is the whole match, so the pattern needs two capture groups: the name, then the
    // count. A count that does not read as an integer is stored as 0.
    if (groups.size() < 3) continue;
    record[key(groups[1])] = strict_int(groups[2]).value_or(0);
  }
}

std::string underscored(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == ' ') c = '_';
  return out;
}

// Trimming comes first so that outer spaces do not become underscores: " Total Reads " gives
// "total_reads".
std::string statistic_key(std::string_view name) { return underscored(unicode_lower(trim(name))); }

void colon_number_line(std::string_view line, Json& record) {
  const auto parts = split_at(line, ':');
  // Exactly one colon is required: "Mean depth: 3.5" stores mean_depth as 3.5, while "Time: 10:30"
  // splits into three parts and is ignored.
  if (parts.size() != 2) return;
  if (const auto value = strict_float(trim(parts[1]))) record[statistic_key(parts[0])] = finite_or_zero(*value);
}

void add_to_count(Json& record, const std::string& key, std::int64_t add) {
  record[key] = add_count(int_or_zero(record, key.c_str()), add);
}

namespace {

struct GroupJRegistration {
  GroupJRegistration() {
    register_module("mgikit", create_mgikit);
    register_module("interop", create_interop);
    register_module("bcftools", create_bcftools);
    register_module("kestrune_cli", create_kestrune_cli);
    register_module("bamtools", create_bamtools);
    register_module("ivar", create_ivar);
    register_module("gffcompare", create_gffcompare);
    register_module("ribodetector", create_ribodetector);
    register_module("xengsort", create_xengsort);
    register_module("umitools", create_umitools);
    register_module("whatshap", create_whatshap);
    register_module("cells2stats", create_cells2stats);
  }
};

const GroupJRegistration kGroupJRegistration;

}  // namespace
}  // namespace orvan::reportfold::modules
