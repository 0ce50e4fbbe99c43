// The transcript quantifier's run folders: the meta-information (aux_info/meta_info.json), the
// library-format counts (lib_format_counts.json) and the fragment-length distribution
// (libParams/flenDist.txt), each read on its own into one record per run folder.

#include <filesystem>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kSalmonLog("salmon");

// The last component of a path, when it is a name (not "." or "..", not a root).
std::optional<std::string> folder_name(const std::filesystem::path& path) {
  // filename() is empty for a path that ends in a separator, so "/data/run1/" gives nothing while
  // "/data/run1" gives "run1".
  const std::filesystem::path last = path.filename();
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return last.string();
}

// The JSON object of a text, or nothing when it is no JSON or no object.
std::optional<Json> json_object(const std::string& text) {
  // A parse error and a document of another kind, such as an array, both end in nullopt, so
  // callers need one test. Exceptions outside the JSON library's own family still pass through.
  try {
    Json doc = parse_log_json(text);
    if (doc.is_object()) return doc;
  } catch (const Json::exception&) {
  }
  return std::nullopt;
}

}  // namespace

SalmonModule::SalmonModule()
    : GroupEModule(BaseReportfoldModule("salmon", "Salmon", "salmon", "https://combine-lab.github.io/salmon/",
                                        "Quantifies expression of transcripts using RNA-seq data.", std::nullopt,
                                        "10.1038/nmeth.4197")) {}

// The sample takes its name from the run folder, one level above the folder that holds the file:
// root "out/run1/aux_info" gives "run1". A file whose folder has another name is skipped.
void SalmonModule::read_meta() {
  for (const Json& f : base.find_log_files("salmon/meta")) {
    const std::filesystem::path root(text_entry(f, "root"));
    const auto folder = folder_name(root);
    if (!folder || (*folder != "aux_info" && *folder != "aux")) continue;
    const std::string s_name = base.clean_s_name(folder_name(root.parent_path()).value_or(""), f);
    const auto doc = json_object(text_entry(f, "f"));
    if (!doc) continue;
    Json record = Json::object();
    // Only numbers, strings and arrays reach the record, and arrays lose elements that are neither
    // number nor string. Booleans, nulls and nested objects are dropped. Numbers become doubles,
    // so integers beyond 2^53 may lose their last digits.
    for (const auto& [key, value] : doc->items()) {
      if (value.is_number()) {
        record[key] = value.get<double>();
      } else if (value.is_string()) {
        record[key] = value;
      } else if (value.is_array()) {
        Json kept = Json::array();
        for (const Json& element : value)
          if (element.is_number() || element.is_string()) kept.push_back(element);
        record[key] = std::move(kept);
      }
    }
    // The pointer refers into record, so the version has to be used before the record is moved
    // into meta_samples below.
    if (const Json* version = string_member(record, "salmon_version"))
      base.add_software_version(version->get<std::string>(), s_name);
    base.add_data_source(f);
    meta_samples[s_name] = std::move(record);
  }
}

void SalmonModule::read_fld() {
  for (const Json& f : base.find_log_files("salmon/fld")) {
    const std::filesystem::path root(text_entry(f, "root"));
    // Comparing the optional with a literal also covers a missing folder name, since an empty
    // optional is unequal to any text.
    if (folder_name(root) != "libParams") continue;
    const std::string s_name = base.clean_s_name(folder_name(root.parent_path()).value_or(""), f);
    const std::string text = text_entry(f, "f");
    Json record = Json::object();
    // The position counts words, not readable values, so a bad word leaves a gap instead of
    // shifting the rest: "0.1 x 0.3" is stored under "0" and "2".
    std::size_t position = 0;
    for (std::string_view token : split_white_space(text)) {
      if (const auto x = strict_float(token)) record[std::to_string(position)] = float_json(*x);
      ++position;
    }
    if (record.empty()) continue;
    if (fld_samples.count(s_name)) kSalmonLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    base.note_record(fld_samples, s_name, f);
    fld_samples[s_name] = std::move(record);
  }
}

void SalmonModule::read_lfc() {
  for (const Json& f : base.find_log_files("salmon/lfc")) {
    // Here the file's own folder is the run folder, so no parent is taken. That gives the same
    // name as in the other two readers, and the sample's values line up in the general statistics.
    const std::string s_name =
        base.clean_s_name(folder_name(std::filesystem::path(text_entry(f, "root"))).value_or(""), f);
    auto doc = json_object(text_entry(f, "f"));
    if (!doc) continue;
    base.add_data_source(f);
    // The document is stored whole, without the filtering that read_meta() applies, so the column
    // keys used in run() have to match the file's own member names.
    lfc_samples[s_name] = std::move(*doc);
  }
}

// Expects library_types to be joined into text already, which run() does before calling this;
// samples without such text have no say in whether the column is hidden.
void SalmonModule::general_stats_meta() const {
  std::optional<std::string> first_type;
  // True only while every library type seen equals the first. "IU" and "IU" hide the column, "IU"
  // and "ISR" show it, and with no types at all it stays false. Since first_type is set once, a
  // mismatch cannot be undone by later samples.
  bool one_type = false;
  for (const auto& [s_name, record] : meta_samples) {
    const Json* types = string_member(record, "library_types");
    if (!types) continue;
    if (!first_type) {
      first_type = types->get<std::string>();
      one_type = true;
    } else if (*first_type != types->get<std::string>()) {
      one_type = false;
    }
  }
  std::map<std::string, Json> headers;
  Json percent = Json::object();
  percent["title"] = "% Aligned";
  percent["description"] = "% Mapped reads";
  percent["max"] = 100;
  percent["min"] = 0;
  percent["suffix"] = "%";
  percent["scale"] = "YlGn";
  headers["percent_mapped"] = std::move(percent);
  Json mapped = Json::object();
  mapped["title"] = "M Aligned";
  mapped["description"] = "Mapped reads (millions)";
  mapped["min"] = 0;
  mapped["scale"] = "PuRd";
  mapped["shared_key"] = "read_count";
  headers["num_mapped"] = std::move(mapped);
  Json types = Json::object();
  types["title"] = "Library types";
  types["description"] = "Library types";
  types["scale"] = false;
  types["hidden"] = one_type;
  headers["library_types"] = std::move(types);
  base.general_stats_addcols(sample_values(meta_samples), std::move(headers));
}

std::optional<std::string> SalmonModule::run() {
  read_meta();
  read_fld();
  read_lfc();
  meta_samples = base.ignore_samples(std::move(meta_samples));
  fld_samples = base.ignore_samples(std::move(fld_samples));
  lfc_samples = base.ignore_samples(std::move(lfc_samples));
  // The three readers work independently, so any one kind of file is enough for a report.
  if (meta_samples.empty() && fld_samples.empty() && lfc_samples.empty()) return "ModuleNoSamplesFound";
  if (!meta_samples.empty()) {
    kSalmonLog(LogLevel::Info, "Found " + std::to_string(meta_samples.size()) + " salmon meta reports");
    // Arrays are replaced in place by one string, ["IU", "ISR"] becoming "IU, ISR". This has to
    // precede both the saving of the raw data and general_stats_meta(), which read the joined
    // form. A value that is not an array is left alone.
    for (auto& [s_name, record] : meta_samples) {
      const auto types = record.find("library_types");
      if (types == record.end() || !types->is_array()) continue;
      std::string joined;
      for (const Json& t : *types) {
        if (!t.is_string()) continue;
        // The separator depends on what has been joined so far, so skipped elements leave no stray
        // comma.
        if (!joined.empty()) joined += ", ";
        joined += t.get<std::string>();
      }
      *types = joined;
    }
    report::save_raw_data("salmon", "main", "reportfold_salmon", report::ModuleRawData::from(meta_samples));
  }
  if (!fld_samples.empty())
    kSalmonLog(LogLevel::Info, "Found " + std::to_string(fld_samples.size()) + " salmon fragment length distributions");
  if (!lfc_samples.empty())
    kSalmonLog(LogLevel::Info, "Found " + std::to_string(lfc_samples.size()) + " salmon library format counts reports");
  if (!meta_samples.empty()) general_stats_meta();
  // These columns go in by a call of their own, so they appear even when no meta-information was
  // found.
  if (!lfc_samples.empty()) {
    std::map<std::string, Json> headers;
    Json cfr = Json::object();
    cfr["title"] = "CFR";
    cfr["description"] = "Compatible fragment ratio";
    cfr["min"] = 0.0;
    cfr["max"] = 100.0;
    cfr["suffix"] = "%";
    cfr["scale"] = "YlGn";
    headers["compatible_fragment_ratio"] = std::move(cfr);
    Json bias = Json::object();
    bias["title"] = "M Bias";
    bias["description"] = "Strand mapping bias";
    bias["scale"] = "BuGn";
    bias["max"] = 1.0;
    headers["strand_mapping_bias"] = std::move(bias);
    base.general_stats_addcols(sample_values(lfc_samples), std::move(headers));
  }
  // The distributions feed only this section and add no general statistics columns.
  if (!fld_samples.empty()) {
    Section section("Fragment Length Distribution", "salmon_plot", "salmon_plot", "salmon");
    section.description = "Fragment length distribution estimated by Salmon.";
    base.add_section(std::move(section));
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_salmon() { return std::make_unique<SalmonModule>(); }

}  // namespace orvan::reportfold::modules
