// The read-pair merger's console logs, one block per run (several runs may follow one another in a
// log), each named after its first input file; and its histogram files, read but not reported.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {
namespace {

// Turns merger logs into one record per run, and histogram files into one object per file that
// maps a length to its count. run() finds the version once in the whole log, has split_log cut the
// text into blocks, and reads the figures out of each block by label through get_field and
// get_field_float. Log records collect in samples and histogram objects in histograms; the ignore
// filter, the saved table and the General Statistics work on samples alone. The no-samples result
// needs both to be empty, while histograms alone end the run without a report.
struct FlashPatterns {
  // The (?s) flag lets the dot cross line ends, and the lazy group stops at the first following
  // "[FLASH] FLASH", so two complete runs give two blocks. That closing line stays outside the
  // group, which is why the version has to be matched against the whole log and not against a
  // block.
  core::Regex block =
      *core::Regex::compile(R"((?s)\[FLASH\] Fast Length Adjustment of SHort reads\n(.+?)\[FLASH\] FLASH)");
  core::Regex version = *core::Regex::compile(R"(\[FLASH\] FLASH v([\d\.]+) complete!)");
  core::Regex input = *core::Regex::compile(R"(Input files:\n\[FLASH\]\s+(.+?)\n)");
};

// The patterns are compiled on the first call and shared by split_log and run() from then on.
const FlashPatterns& flash_patterns() {
  static const FlashPatterns p;
  return p;
}

// The field's number text; the field names hold no expression characters.
std::optional<std::string> flash_field(std::string_view field, std::string_view text) {
  // The label is matched with its case, so "Combined pairs" does not hit inside "Uncombined
  // pairs". The number group takes digits and dots only: "Percent combined: 85.50%" gives "85.50"
  // without the sign.
  const auto re = core::Regex::compile(std::string(field) + R"(:\s+([\d\.]+))");
  if (!re) return std::nullopt;
  if (const auto g = re->captures(text)) return (*g)[1];
  return std::nullopt;
}

}  // namespace

FlashModule::FlashModule()
    : GroupIModule(BaseReportfoldModule("flash", "FLASh", "flash", "https://ccb.jhu.edu/software/FLASH/",
                                        "Merges paired-end reads from next-generation sequencing experiments.",
                                        std::nullopt, "10.1093/bioinformatics/btr507")) {}

std::vector<std::string> FlashModule::split_log(std::string_view text) {
  std::vector<std::string> blocks;
  for (auto& g : flash_patterns().block.captures_all(text)) blocks.push_back(std::move(g[1]));
  return blocks;
}

// A label that is absent and a number that strict_int refuses both come back as 0, so a stored 0
// does not prove that the log printed one.
std::int64_t FlashModule::get_field(std::string_view field, std::string_view text) {
  const auto value = flash_field(field, text);
  return value ? strict_int(*value).value_or(0) : 0;
}

double FlashModule::get_field_float(std::string_view field, std::string_view text) {
  const auto value = flash_field(field, text);
  return value ? strict_float(*value).value_or(0.0) : 0.0;
}

std::optional<std::string> FlashModule::run() {
  const FlashPatterns& re = flash_patterns();
  const ModuleLog log(base.key);
  for (const Json& f : base.find_log_files("flash/log")) {
    const std::string text = text_entry(f, "f");
    std::optional<std::string> version;
    // One version is taken for the whole file and then recorded for each named run in it.
    if (const auto g = re.version.captures(text)) version = (*g)[1];
    for (const std::string& block : split_log(text)) {
      const auto input = re.input.captures(block);
      // The first input file names the record, so a block without one has nothing to be stored
      // under and is passed over.
      if (!input) continue;
      const std::string s_name = base.clean_s_name((*input)[1], f);
      if (version) base.add_software_version(*version, s_name);
      Json row = Json::object();
      row["totalpairs"] = get_field("Total pairs", block);
      row["discardpairs"] = get_field("Discarded pairs", block);
      row["percdiscard"] = float_json(get_field_float("Percent Discarded", block));
      row["combopairs"] = get_field("Combined pairs", block);
      row["inniepairs"] = get_field("Innie pairs", block);
      row["outiepairs"] = get_field("Outie pairs", block);
      row["uncombopairs"] = get_field("Uncombined pairs", block);
      row["perccombo"] = float_json(get_field_float("Percent combined", block));
      base.add_data_source(f);
      // The level is tested first so that the message string is built only when it will be logged.
      if (samples.count(s_name) && log.on(LogLevel::Debug))
        log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      base.note_record(samples, s_name, f);
      samples[s_name] = std::move(row);
    }
  }
  for (const Json& f : base.find_log_files("flash/hist")) {
    const std::string text = text_entry(f, "f");
    Json hist = Json::object();
    for (std::string_view line : text_lines(text)) {
      const auto fields = split_words(trim_unicode(line));
      // Only lines of exactly two words count as bins; blank lines and other text drop out here.
      if (fields.size() != 2) continue;
      // The length is parsed and printed again to make the key, so a word that is no integer lands
      // in bin "0". A length seen twice keeps the later count.
      hist[std::to_string(strict_int(fields[0]).value_or(0))] = strict_int(fields[1]).value_or(0);
    }
    if (hist.empty()) continue;
    const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
    histograms[s_name] = std::move(hist);
  }
  samples = base.ignore_samples(std::move(samples));
  // This test must come before the next one: with histograms but no log records the module still
  // counts as having found something, and returns without an error text.
  if (samples.empty() && histograms.empty()) return "ModuleNoSamplesFound";
  if (samples.empty()) return std::nullopt;
  log(LogLevel::Info, "Found " + std::to_string(samples.size()) + " flash log reports");
  save_sample_table(base, samples, "flash");
  Json combined = Json::object();
  combined["title"] = "Combined pairs";
  combined["description"] = "Num read pairs combined";
  combined["shared_key"] = "read_count";
  combined["hidden"] = true;
  combined["scale"] = false;
  Json percent = Json::object();
  percent["title"] = "% Combined";
  percent["description"] = "% read pairs combined";
  percent["max"] = 100;
  percent["min"] = 0;
  percent["suffix"] = "%";
  percent["scale"] = "PiYG";
  base.general_stats_addcols(sample_values(samples), {{"combopairs", combined}, {"perccombo", percent}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_flash() { return std::make_unique<FlashModule>(); }

}  // namespace orvan::reportfold::modules
