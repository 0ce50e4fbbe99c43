// The assembler's logs: the first block of k-mer histogram lines per sample, and the version
// printed before it.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_f.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {
// Turns each matched log into one record that maps a k-mer occurrence to its count, then publishes
// the records as a table and one described section. run() calls parse_logs for each file, and
// parse_logs fills sample_data by sample name. Filtering comes only after every file is read, so
// the emptiness test, the table and the section see the kept samples alone.
const ModuleLog kHifiasmLog("hifiasm");
}  // namespace

HifiasmModule::HifiasmModule()
    : GroupFModule(BaseReportfoldModule("hifiasm", "HiFiasm", "hifiasm", "https://github.com/chhylp123/hifiasm",
                                        "Haplotype-resolved assembler for accurate Hifi reads", std::nullopt,
                                        "10.1038/s41592-020-01056-5")) {}

void HifiasmModule::parse_logs(const Json& f) {
  // Compiled on the first call and shared by later ones. The result is dereferenced at once, so
  // the pattern must stay a valid one.
  static const core::Regex version = *core::Regex::compile(R"(\[M::main\] Version: ([\d\.r\-]+))");
  const std::string text = text_entry(f, "f");
  // A string "s_name" already in the entry is used as it stands; only the name derived from "root"
  // goes through clean_s_name.
  const Json* own = string_member(f, "s_name");
  const std::string s_name = own ? own->get<std::string>() : base.clean_s_name(text_entry(f, "root"), f);
  base.add_data_source(f);
  if (sample_data.count(s_name)) kHifiasmLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  Json histogram = Json::object();
  bool in_histogram = false;
  for (const std::string_view line : text_lines(text)) {
    if (!line.starts_with("[M::ha_hist_line]")) {
      // Leaving the loop here also means that version lines after the first block are not read.
      if (in_histogram) break;  // only the first block is the input's histogram
      if (line.starts_with("[M::main]"))
        if (const auto found = version.captures(line)) base.add_software_version((*found)[1], s_name);
      continue;
    }
    in_histogram = true;
    const std::vector<std::string_view> fields = split_words(line);
    if (fields.size() < 3) continue;
    std::string_view key = fields[1];
    while (key.ends_with(":")) key.remove_suffix(1);
    // This row has a word where the others have an occurrence number, so it has no numeric key to
    // be stored under.
    if (key == "rest") continue;
    // The count follows a bar of stars, which ends in ">" when it is cut at the log's width; a
    // small count has no bar.
    std::string_view bar = fields[2];
    if (bar.ends_with(">")) bar.remove_suffix(1);
    const bool has_bar = !bar.empty() && bar.find_first_not_of('*') == std::string_view::npos;
    // "12: ****> 3456" has a bar, so the count is field 3 and the entry is "12" to 3456. "90: 17"
    // has none, so 17 itself is the count. A bar with nothing after it gives no entry.
    if (has_bar && fields.size() < 4) continue;
    const auto count = strict_int(has_bar ? fields[3] : fields[2]);
    const auto occurrence = strict_int(key);
    if (!count || !occurrence) continue;
    histogram[std::to_string(*occurrence)] = *count;
  }
  // Without a usable row nothing is stored, so an earlier record of the same name stays.
  if (histogram.empty()) return;
  base.note_record(sample_data, s_name, f);
  sample_data[s_name] = std::move(histogram);
}

std::optional<std::string> HifiasmModule::run() {
  for (const Json& f : base.find_log_files("hifiasm")) parse_logs(f);
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kHifiasmLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " hifiasm reports");
  save_sample_table(base, sample_data, "reportfold_hifiasm_report");
  Section section("HiFiasm kmer graph", "hifiasm-kmer-section", "hifiasm-kmer-graph", "hifiasm");
  section.description = "Kmer counts in the input data";
  section.helptext =
      "The kmer distribution graph for the input data. For homozygous\n            samples, there should be one peak "
      "around read coverage. For\n            heterozygous samples, there should be two peaks.";
  base.add_section(std::move(section));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_hifiasm() { return std::make_unique<HifiasmModule>(); }

}  // namespace orvan::reportfold::modules
