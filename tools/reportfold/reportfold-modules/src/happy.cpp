// The variant benchmarker's summary tables: every SNP and INDEL row per sample, type and filter,
// its cells suffixed by the type, kept as two raw-data tables with a text section per type.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_k.hpp"

namespace orvan::reportfold::modules {

// Reads comma-separated benchmark summaries and keeps their SNP and INDEL rows in two separate
// tables. run() feeds each file to parse_summary, which adds rows to the member maps snp and
// indel, then saves each table that has rows and adds a section for it. A row's key joins sample,
// type and filter, so one sample can hold several rows in a table.
HappyModule::HappyModule()
    : GroupKModule(BaseReportfoldModule("happy", "hap.py", "happy", "https://github.com/Illumina/hap.py",
                                        "Benchmarks variant calls against gold standard truth datasets.")) {}

// Columns are found by header name, not by position, so their order may differ between files.
void HappyModule::parse_summary(const Json& f) {
  const ModuleLog log(base.key);
  const std::string text = text_entry(f, "f");
  const auto name = f.find("s_name");
  // A name already given with the file wins; only without one is it made from the folder.
  const std::string s_name =
      name != f.end() && name->is_string() ? name->get<std::string>() : base.clean_s_name(text_entry(f, "root"), f);
  const auto lines = text_lines(text);
  if (lines.empty()) return;
  const auto header = split_at(lines[0], ',');
  base.add_data_source(f);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (trim_unicode(lines[i]).empty()) continue;
    const auto fields = split_at(lines[i], ',');
    // A row of another length cannot be paired with the header, so it is dropped with a warning
    // while the rest of the file is still read.
    if (fields.size() != header.size()) {
      log(LogLevel::Warn,
          "CSV row length mismatch: " + std::to_string(fields.size()) + " vs " + std::to_string(header.size()));
      continue;
    }
    std::map<std::string_view, std::string_view> row;
    for (std::size_t c = 0; c < header.size(); ++c) row[header[c]] = strip_ends(fields[c], '"');
    const std::string_view type = row.count("Type") ? row["Type"] : std::string_view();
    const std::string_view filter = row.count("Filter") ? row["Filter"] : std::string_view();
    // The pointer selects the table for the row. A type other than these two, or a missing Type
    // column, gives null and the row is skipped quietly.
    SampleData* rows = type == "SNP" ? &snp : type == "INDEL" ? &indel : nullptr;
    if (!rows) continue;
    // The suffix keeps the column names of the two tables apart: a column "Recall" becomes
    // "Recall_snp" in one and "Recall_indel" in the other.
    const std::string suffix = type == "SNP" ? "_snp" : "_indel";
    Json values = Json::object();
    for (const std::string_view column : header) {
      const std::string_view cell = row[column];
      const auto number = strict_float(cell);
      values[std::string(column) + suffix] = number ? float_json(*number) : Json(std::string(cell));
    }
    // Sample A with type SNP and filter PASS gets the id "A_SNP_PASS", so its rows for other
    // filters do not overwrite it.
    const std::string id = s_name + "_" + std::string(type) + "_" + std::string(filter);
    if (rows->count(id) && log.on(LogLevel::Debug)) log(LogLevel::Debug, "Duplicate row found! Overwriting: " + id);
    base.note_record(*rows, id, f);
    (*rows)[id] = std::move(values);
  }
}

std::optional<std::string> HappyModule::run() {
  for (const Json& f : base.find_log_files("happy")) parse_summary(f);
  if (indel.empty() && snp.empty()) return "ModuleNoSamplesFound";
  // Counts table rows, not samples: one sample with two filters for both types counts as four.
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(indel.size() + snp.size()) + " happy reports");
  if (!indel.empty()) save_sample_table(base, indel, "reportfold_happy_indel_data");
  if (!snp.empty()) save_sample_table(base, snp, "reportfold_happy_snp_data");
  auto section = [&](const char* type, const char* anchor, const char* id, const char* what) {
    Section s(type, anchor, id, "happy");
    s.description = std::string("Summary of ") + what + " variant benchmarking results.";
    s.helptext = "Ideally, precision, recall and F1 Score should all be as close to 1 as possible.";
    base.add_section(std::move(s));
  };
  // INDEL is added before SNP, which sets the section order. A table without rows gets no section,
  // and at least one has rows here because of the empty test above.
  if (!indel.empty()) section("INDEL", "happy-indel-plot", "happy_indel_table", "INDEL");
  if (!snp.empty()) section("SNP", "happy-snp-plot", "happy_snp_table", "SNP");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_happy() { return std::make_unique<HappyModule>(); }

}  // namespace orvan::reportfold::modules
