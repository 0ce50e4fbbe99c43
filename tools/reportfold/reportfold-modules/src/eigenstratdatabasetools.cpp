// The genotype database tools' SNP coverage documents: every sample's fields kept, the covered and
// total SNPs as General Statistics columns, the version of the metadata entry before a sample.

#include <string>
#include <utility>
#include <vector>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_k.hpp"

namespace orvan::reportfold::modules {
namespace {

// The top-level entries of an object document as written, a repeated key each time it stands:
// a "Metadata" entry gives the version of the samples after it, up to the next one, which a
// reading into one object (one value per key) would lose.
std::vector<std::pair<std::string, Json>> entries_in_order(std::string_view text) {
  std::vector<std::pair<std::string, Json>> entries;
  std::string key;
  Json::parser_callback_t keep = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth != 1) return true;
    if (event == Json::parse_event_t::key) {
      key = parsed.get<std::string>();
    } else if (event == Json::parse_event_t::value || event == Json::parse_event_t::object_end ||
               event == Json::parse_event_t::array_end) {
      entries.emplace_back(key, parsed);
    }
    return true;
  };
  const Json whole = Json::parse(text, keep);
  if (!whole.is_object()) entries.clear();
  return entries;
}

}  // namespace

EigenstratdatabasetoolsModule::EigenstratdatabasetoolsModule()
    : GroupKModule(BaseReportfoldModule(
          "eigenstratdatabasetools", "eigenstratdatabasetools", "eigenstrat",
          "https://github.com/TCLamnidis/EigenStratDatabaseTools",
          "A set of tools to compare and manipulate the contents of EingenStrat databases, and to calculate SNP "
          "coverage statistics in such databases.")) {}

void EigenstratdatabasetoolsModule::parse_coverage(const Json& f) {
  const ModuleLog log(base.key);
  Json doc;
  try {
    doc = parse_log_json(text_entry(f, "f"));
  } catch (const Json::exception& e) {
    if (log.on(LogLevel::Debug))
      log(LogLevel::Debug,
          "Could not parse eigenstrat_snp_coverage JSON: '" + text_entry(f, "fn") + "': " + std::string(e.what()));
    return;
  }
  if (!doc.is_object()) return;
  std::optional<std::string> version;
  // The document was read whole above (its errors and depth bound as every module's).
  for (const auto& [key, value] : entries_in_order(text_entry(f, "f"))) {
    if (key == "Metadata") {
      const auto v = value.is_object() ? value.find("version") : value.end();
      version =
          value.is_object() && v != value.end() && v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
      continue;
    }
    const std::string s_name = base.clean_s_name(key, f);
    if (data.count(s_name) && log.on(LogLevel::Debug))
      log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    if (version) base.add_software_version(*version, s_name);
    base.add_data_source(f);
    base.note_record(data, s_name, f);
    data[s_name] = value.is_object() ? value : Json::object();
  }
}

std::optional<std::string> EigenstratdatabasetoolsModule::run() {
  for (const Json& f : base.find_log_files("eigenstratdatabasetools")) parse_coverage(f);
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(data.size()) + " eigenstratdatabasetools reports");
  save_sample_table(base, data, "eigenstratdatabasetools");
  std::map<std::string, Json> headers;
  headers["Covered_Snps"] = {{"title", "Covered SNPs"},
                             {"description", "The number of SNPs for which a genotype has been called."},
                             {"scale", "PuBuGn"},
                             {"format", "{:,.0f}"},
                             {"shared_key", "snp_call"}};
  headers["Total_Snps"] = {
      {"title", "Total SNPs"}, {"description", "The total number of SNPs in the genotype dataset."},
      {"scale", "PuBuGn"},     {"format", "{:,.0f}"},
      {"hidden", true},        {"shared_key", "snp_call"}};
  base.general_stats_addcols(sample_values(data), std::move(headers));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_eigenstratdatabasetools() {
  return std::make_unique<EigenstratdatabasetoolsModule>();
}

}  // namespace orvan::reportfold::modules
