// The metagenomic aligner's run logs: one sample per "+++++ Aligning file:" block, its counts read
// from the lines that follow until the alignments line closes the block.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_f.hpp"

namespace orvan::reportfold::modules {
namespace {

// Scans each log line by line with a flag that says whether a sample's block is open. The start
// line creates an empty record in sample_data, the count lines after it fill that record through
// count_key and count_word, and the alignments line adds the derived values and closes the block.
// The last version seen in the same log is attached to each sample as its block opens. Once all
// logs are read, the records are filtered, saved, and passed to the general statistics with two
// text sections.
const ModuleLog kMaltLog("malt");

// The version of a "Version" line: "Version", white space, "MALT (version ", then digits and
// points up to a comma.
std::optional<std::string> malt_version(std::string_view line) {
  // A line "Version   MALT (version 0.4.1, built today)" gives "0.4.1"; without the comma after
  // the number there is no match.
  static const core::Regex pattern = *core::Regex::compile(R"(Version\s+MALT \(version ([\d\.]+),.*)");
  const auto groups = pattern.captures(line);
  if (!groups || groups->size() < 2) return std::nullopt;
  return (*groups)[1];
}

// The result is a view into the line, so it must not outlive the log text.
std::string_view last_word(std::string_view line) {
  const auto words = split_words(line);
  return words.empty() ? std::string_view() : words.back();
}

// A count's last word without its thousands separators; 0 when it is no integer.
std::int64_t count_word(std::string_view line) {
  // "Total reads: 1,234,567" has the last word "1,234,567", which becomes 1234567.
  std::string word;
  for (const char c : last_word(line))
    if (c != ',') word += c;
  return strict_int(word).value_or(0);  // no word, or commas alone: 0
}

// Returns the fixed key a line starts with, or null for a line without a count. The key doubles as
// the field name in the record, so its spelling must match the lookups in run.
const char* count_key(std::string_view line) {
  // Tested before the length check because this key has only 11 characters.
  if (line.starts_with("Total reads")) return "Total reads";
  // The four keys below are 15 characters long each, so a shorter line cannot start with one of
  // them.
  if (line.size() < 15) return nullptr;
  for (const char* key : {"Assig. Taxonomy", "Num. of queries", "Aligned queries", "Num. alignments"})
    if (line.starts_with(key)) return key;
  return nullptr;
}

// A percentage; a whole of 0 gives 0 instead of a division by zero.
double share(std::int64_t part, std::int64_t whole) {
  return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) * 100.0 : 0.0;
}

}  // namespace

MaltModule::MaltModule()
    : GroupFModule(BaseReportfoldModule("malt", "MALT", "malt", "https://software-ab.cs.uni-tuebingen.de/download/malt",
                                        "performs alignment of metagenomic reads against a database of reference "
                                        "sequences (such as NR, GenBank or Silva) and produces a MEGAN RMA file as "
                                        "output.",
                                        std::nullopt, "10.1101/050559")) {}

std::optional<std::string> MaltModule::run() {
  for (const Json& f : base.find_log_files("malt")) {
    const std::string text = text_entry(f, "f");
    // Declared per file, so a version from one log is not carried into the next.
    std::optional<std::string> version;
    std::string s_name;
    bool in_block = false;
    for (const std::string_view line : text_lines(text)) {
      // A Version line that does not match the pattern leaves the earlier version in place.
      if (line.starts_with("Version"))
        if (auto v = malt_version(line)) version = std::move(v);
      if (!in_block && line.starts_with("+++++ Aligning file:")) {
        s_name = base.clean_s_name(std::string(last_word(line)), f);
        if (sample_data.count(s_name)) kMaltLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
        base.add_data_source(f);
        if (version) base.add_software_version(*version, s_name);
        base.note_record(sample_data, s_name, f);
        // Starting from an empty object keeps counts of an earlier sample with the same name from
        // mixing with the new ones.
        sample_data[s_name] = Json::object();
        in_block = true;
        continue;
      }
      if (!in_block) continue;
      const char* key = count_key(line);
      if (key == nullptr) continue;
      Json& record = sample_data[s_name];
      record[key] = count_word(line);
      // The derived values wait for this line because they need the counts before it; a count that
      // did not appear is taken as 0. A log that ends earlier leaves the record without them.
      if (std::string_view(key) != "Num. alignments") continue;
      // Despite its label, "Total reads" is used as the number of mapped reads and the queries as
      // the number of all reads. With q = 1000, t = 400 and a = 100, Mappability is 40 and the
      // assignment success 25, the latter a share of the mapped reads, not of all.
      const std::int64_t q = json_int(record, "Num. of queries").value_or(0);
      const std::int64_t t = json_int(record, "Total reads").value_or(0);
      const std::int64_t a = json_int(record, "Assig. Taxonomy").value_or(0);
      record["Non mapped"] = sub_count(q, t);
      record["No Assig. Taxonomy"] = sub_count(t, a);
      record["Mappability"] = share(t, q);
      record["Taxonomic assignment success"] = share(a, t);
      in_block = false;
    }
  }
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kMaltLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " malt reports");
  save_sample_table(base, sample_data, "malt");
  base.general_stats_addcols(
      sample_values(sample_data),
      {{"Taxonomic assignment success", Json{{"title", "% Tax assigned"},
                                             {"description", "Percentage of mapped reads assigned to a taxonomic node"},
                                             {"suffix", "%"},
                                             {"max", 100},
                                             {"scale", "RdYlGn"}}},
       {"Assig. Taxonomy", Json{{"title", "Tax assigned"},
                                {"description", "Number of reads assigned to a Taxonomic node"},
                                {"scale", "Greens"},
                                {"shared_key", "read_count"},
                                {"hidden", true}}},
       {"Mappability", Json{{"title", "% Metagenomic Mapped"},
                            {"description", "Percentage of mapped reads"},
                            {"suffix", "%"},
                            {"max", 100},
                            {"scale", "RdYlGn"}}},
       {"Total reads", Json{{"title", "Mapped"},
                            {"description", "Number of mapped reads"},
                            {"scale", "PuBu"},
                            {"shared_key", "read_count"}}},
       {"Num. of queries", Json{{"title", "Reads"},
                                {"description", "Number of reads in sample"},
                                {"scale", "Purples"},
                                {"shared_key", "read_count"}}}});
  Section mappability("Metagenomic Mappability", "malt", "malt-mappability-plot", "malt");
  mappability.description = "Number of mapped reads.";
  base.add_section(std::move(mappability));
  Section taxonomy("Taxonomic assignment success", "malt-taxonomic-success", "malt-taxonomic-success-plot", "malt");
  taxonomy.description = "Shows the number of mapped reads assigned to a taxonomic node.";
  base.add_section(std::move(taxonomy));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_malt() { return std::make_unique<MaltModule>(); }

}  // namespace orvan::reportfold::modules
