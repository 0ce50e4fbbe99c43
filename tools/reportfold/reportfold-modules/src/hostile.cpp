// The host-read remover's JSON reports: an array of one object per cleaned sample, kept whole,
// named by its first read file; one text section names the host index the samples were cleaned
// against, or warns when there are several.

#include <set>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/report/state.hpp"
#include "reportfold/types/section.hpp"

namespace orvan::reportfold::modules {
namespace {

// Turns the JSON logs of host read removal into one stored object per sample. HostileModule::run
// passes each found log through parse_json, files every record under its cleaned first read name,
// drops the ignored samples and saves the raw table. add_section comes last because it reads the
// filtered data back to collect the distinct index names for its note.
const ModuleLog kHostileLog("hostile");

bool hostile_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// Both slash kinds count as separators on every platform. For "/db/human/./" the trailing slash
// goes, "." is cut off, the next pass strips the slash before it, and "human" is returned.
std::string last_path_component(std::string_view path) {
  // The last component that is not "."; none when the path ends in ".." or has no component.
  while (!path.empty()) {
    while (!path.empty() && hostile_separator(path.back())) path.remove_suffix(1);
    // When the input was separators alone, path is empty here, start stays 0 and the empty
    // component is returned.
    std::size_t start = path.size();
    while (start > 0 && !hostile_separator(path[start - 1])) --start;
    const std::string_view last = path.substr(start);
    if (last == ".") {
      // The separator in front of "." stays for the next pass to strip. The path gets shorter each
      // time, so the loop ends.
      path = path.substr(0, start);
      continue;
    }
    if (last == "..") return "";
    return std::string(last);
  }
  return "";
}

// nullopt means that the text is no JSON or that its top level is no array. An empty array gives
// an empty vector, which adds no samples and causes no warning.
std::optional<std::vector<Json>> HostileModule::parse_json(std::string_view text) {
  Json doc;
  try {
    doc = parse_log_json(text);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  if (!doc.is_array()) return std::nullopt;
  std::vector<Json> records;
  // An element that is no object becomes an empty object instead of being dropped, so [{...}, 5]
  // still gives two records and run can look up keys in both.
  for (Json& element : doc) records.push_back(element.is_object() ? std::move(element) : Json::object());
  return records;
}

HostileModule::HostileModule()
    : GroupBModule(BaseReportfoldModule(
          "hostile", "Hostile", "hostile", "https://github.com/bede/hostile",
          "Removes host sequences from short and long read (meta)genomes, from paired or unpaired fastq[.gz]",
          std::nullopt, "10.1093/bioinformatics/btad728")) {}

std::optional<std::string> HostileModule::run() {
  for (const Json& f : base.find_log_files("hostile")) {
    auto records = parse_json(text_entry(f, "f"));
    if (!records) {
      kHostileLog(LogLevel::Warn, "Could not parse hostile JSON file");
      continue;
    }
    for (Json& record : *records) {
      const auto named = record.find("fastq1_in_name");
      // The name is copied out of the record, which is moved away further down.
      const std::string raw_name =
          named != record.end() && named->is_string() ? named->get<std::string>() : std::string("unknown");
      // An empty cleaned name is kept as it is.
      const std::string s_name = base.clean_s_name(raw_name, f);
      // Records without a string name all share the fallback "unknown", so the last of them in a
      // log is the one kept.
      if (data.count(s_name)) kHostileLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      base.add_data_source(f);
      // The version has to be read before the move into data empties the record.
      if (auto v = record.find("version"); v != record.end() && v->is_string())
        base.add_software_version(v->get<std::string>(), s_name);
      base.note_record(data, s_name, f);
      data[s_name] = std::move(record);
    }
  }
  data = base.ignore_samples(std::move(data));
  // Tested after the filter, so a run whose samples are all ignored ends here without a table or a
  // section.
  if (data.empty()) return "ModuleNoSamplesFound";
  kHostileLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " hostile reports");
  report::save_raw_data(base.key, "main", "reportfold_hostile", report::ModuleRawData::from(data));
  add_section();
  return std::nullopt;
}

void HostileModule::add_section() {
  // Only last components are compared: "/a/human" and "/b/human" count as one index and raise no
  // warning.
  std::set<std::string> indices;  // byte order
  for (const auto& [sample, record] : data) {
    auto it = record.find("index");
    if (it != record.end() && it->is_string()) indices.insert(last_path_component(it->get<std::string>()));
  }
  std::string note;
  if (indices.size() == 1) {
    note = "Database index: " + *indices.begin();
  } else if (indices.size() > 1) {
    std::string list;
    for (const auto& name : indices) list += (list.empty() ? "" : ", ") + name;
    kHostileLog(LogLevel::Warn, "Multiple database indices found in data: " + list);
    note = "Warning: multiple database indices found in data: " + list +
           ". Comparison between samples cleaned with different databases might be incorrect";
  }
  types::Section section("Read Filtering", "hostile-reads", "he_reads_plots", "hostile");
  section.description =
      "The number of reads after filtering (cleaned reads) vs. the number of removed host reads. " + note;
  base.add_section(std::move(section));
}

std::unique_ptr<ReportfoldModule> create_hostile() { return std::make_unique<HostileModule>(); }

}  // namespace orvan::reportfold::modules
