// The alignment toolkit's reports: flag statistics (counts that passed and failed quality checks
// per kind of read) and summary statistics (the "SN" values, with read shares of the total and
// whether insert sizes were given), one record per sample of each kind.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_d.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Gathers two kinds of report into separate maps, flagstat and stats, each keyed by sample name,
// and writes out each kind on its own. run parses every file of one kind, then calls the matching
// write method, which filters the map, adds the General Statistics columns and a text section, and
// saves the table. parse_stats also fills insert_sizes, which write_stats uses to decide whether
// to add the insert-size section. The helpers in the unnamed namespace turn captured text into
// JSON values and build column headers.
const ModuleLog kSamtoolsLog("samtools");

// The name, with its spaces made into underscores, is the start of the record keys, so changing
// one also changes the keys that parse_flagstat and write_flagstat look up.
struct FlagstatKind {
  const char* name;
  const char* expression;
};

// Tried in this order over the whole text; the first match of each counts.
constexpr std::array<FlagstatKind, 13> kFlagstatKinds{{
    {"total", R"((\d+) \+ (\d+) in total \(QC-passed reads \+ QC-failed reads\))"},
    {"secondary", R"((\d+) \+ (\d+) secondary)"},
    {"supplementary", R"((\d+) \+ (\d+) supplementary)"},
    {"duplicates", R"((\d+) \+ (\d+) duplicates)"},
    {"mapped", R"((\d+) \+ (\d+) mapped \((.+):(.+)\))"},
    {"paired in sequencing", R"((\d+) \+ (\d+) paired in sequencing)"},
    {"read1", R"((\d+) \+ (\d+) read1)"},
    {"read2", R"((\d+) \+ (\d+) read2)"},
    {"properly paired", R"((\d+) \+ (\d+) properly paired \((.+):(.+)\))"},
    {"with itself and mate mapped", R"((\d+) \+ (\d+) with itself and mate mapped)"},
    {"singletons", R"((\d+) \+ (\d+) singletons \((.+):(.+)\))"},
    {"with mate mapped to a different chr", R"((\d+) \+ (\d+) with mate mapped to a different chr)"},
    {"with mate mapped to a different chr (mapQ >= 5)",
     R"((\d+) \+ (\d+) with mate mapped to a different chr \(mapQ>=5\))"},
}};

// Indexed by capture group minus one: groups 1 and 2 are the counts, and groups 3 and 4, where the
// expression has them, are the percentages.
constexpr std::array<const char*, 4> kFlagstatSuffixes{"passed", "failed", "passed_pct", "failed_pct"};

std::string underscored(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == ' ') c = '_';
  return out;
}

// A flagstat field: a float when it has a point (0.0 when it does not read), else an integer
// (0 when it does not read).
Json flagstat_value(std::string_view text) {
  // Spaces go first, so that the per cent sign is at the end when it is stripped: "97.50% "
  // becomes "97.50" and reads as 97.5. "N/A" has no point, takes the integer path and gives 0.
  text = strip_both(strip_both(text, ' '), '%');
  if (text.find('.') != std::string_view::npos) return float_json(strict_float(text).value_or(0.0));
  return strict_int(text).value_or(0);
}

// Returns a pointer into the record itself, or null when the key is absent or its value is not an
// integer. It must not outlive the record.
const Json* int_entry(const Json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_number_integer() ? &*it : nullptr;
}

// Takes a list of pairs so that a column can be written inline; a key given twice keeps its last
// value.
Json header(std::initializer_list<std::pair<const char*, Json>> entries) {
  Json out = Json::object();
  for (const auto& [k, v] : entries) out[k] = v;
  return out;
}

void add_text_section(BaseReportfoldModule& base, const char* name, const char* anchor, const char* id,
                      const char* description) {
  types::Section section(name, anchor, id, "samtools");
  section.description = description;
  base.add_section(std::move(section));
}

}  // namespace

SamtoolsModule::SamtoolsModule()
    : GroupDModule(BaseReportfoldModule("samtools", "Samtools", "samtools", "https://www.htslib.org",
                                        "Toolkit for interacting with BAM/CRAM files.", std::nullopt,
                                        "10.1093/bioinformatics/btp352")) {}

// Searches the whole text once per kind of read, then adds the totals worked out from the captured
// counts. Kinds that do not match simply leave their keys out of the record.
void SamtoolsModule::parse_flagstat(const Json& f) {
  const std::string s_name = found_sample_name(f);
  if (flagstat.count(s_name)) kSamtoolsLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  const std::string text = text_member(f, "f");
  Json record = Json::object();
  // Compiled on the first call and then reused. An expression that fails to compile is still
  // pushed as an empty entry, which keeps index k lined up with kFlagstatKinds.
  static const std::vector<std::optional<core::Regex>> kCompiled = [] {
    std::vector<std::optional<core::Regex>> out;
    for (const FlagstatKind& kind : kFlagstatKinds) out.push_back(core::Regex::compile(kind.expression));
    return out;
  }();
  for (std::size_t k = 0; k < kFlagstatKinds.size(); ++k) {
    if (!kCompiled[k]) continue;
    const auto groups = kCompiled[k]->captures(text);
    if (!groups) continue;
    const std::string stem = underscored(kFlagstatKinds[k].name) + "_";
    // "900 + 10 mapped (90.00% : N/A)" yields mapped_passed 900, mapped_failed 10,
    // mapped_passed_pct 90.0 and mapped_failed_pct 0. Expressions with two groups stop after the
    // counts.
    for (std::size_t g = 1; g < groups->size() && g <= kFlagstatSuffixes.size(); ++g)
      record[stem + kFlagstatSuffixes[g - 1]] = flagstat_value((*groups)[g]);
  }
  // Nothing matched, so an earlier record under this name is left in place.
  if (record.empty()) return;
  const Json* passed = int_entry(record, "total_passed");
  const Json* failed = int_entry(record, "total_failed");
  if (passed && failed) {
    // Both counts are read through their pointers before a new key is inserted into the record
    // they point into.
    const std::int64_t total = add_count(passed->get<std::int64_t>(), failed->get<std::int64_t>());
    record["flagstat_total"] = total;
    if (const Json* mapped = int_entry(record, "mapped_passed")) {
      // Replaces the percentage captured from the text, whose base is the passed reads alone, with
      // the share of passed and failed reads together. With 900 mapped of 1000 passed and 200
      // failed, the value is 900 / 1200 = 75. A total of 0 gives null rather than a division by
      // zero.
      record["mapped_passed_pct"] =
          total == 0 ? Json() : float_json(mapped->get<double>() / static_cast<double>(total) * 100.0);
    }
  }
  base.add_data_source(f);
  base.note_record(flagstat, s_name, f);
  flagstat[s_name] = std::move(record);
}

// Goes over the lines twice: first for the version and the "SN" values, then, only if some value
// was read, for the "IS" insert sizes. A file without a readable "SN" value therefore stores
// nothing at all.
void SamtoolsModule::parse_stats(const Json& f) {
  const std::string s_name = found_sample_name(f);
  if (stats.count(s_name)) kSamtoolsLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  static const std::optional<core::Regex> kVersion =
      core::Regex::compile(R"(# This file was produced by samtools stats \(([\d\.]+))");
  const std::string text = text_member(f, "f");
  const std::vector<std::string_view> lines = text_lines(text);
  Json record = Json::object();
  std::optional<std::string> version;
  for (std::string_view line : lines) {
    if (line.starts_with("# This file was produced by samtools stats") && kVersion) {
      if (auto groups = kVersion->captures(line)) version = (*groups)[1];
    }
    if (line.size() < 2 || !line.starts_with("SN")) continue;
    const auto fields = split_at(line, '\t');
    if (fields.size() < 3) continue;
    // The colon that ends the label is dropped before the key is made, so a line with the fields
    // "SN", "raw total sequences:" and "1000" becomes raw_total_sequences = 1000. Values that are
    // not numbers are left out.
    std::string_view name = trim(fields[1]);
    while (!name.empty() && name.back() == ':') name.remove_suffix(1);
    if (auto value = strict_float(trim(fields[2]))) record[underscored(name)] = float_json(*value);
  }
  if (record.empty()) return;
  if (version) base.add_software_version(*version, s_name);
  base.add_data_source(f);
  const auto total = record.find("raw_total_sequences");
  // The shares need a positive total to divide by; without one the record keeps its plain values
  // and has no percentage keys.
  if (total != record.end() && total->is_number() && total->get<double>() > 0) {
    const double raw = total->get<double>();
    // The shares are collected first and written afterwards, because inserting into the record
    // while looping over it could upset the iteration and would also offer the new keys to the
    // same test.
    std::vector<std::pair<std::string, double>> shares;
    for (const auto& [key, value] : record.items())
      if (key.starts_with("reads_") && value.is_number()) shares.emplace_back(key + "_percent", value.get<double>());
    // With 950 reads_mapped of 1000 sequences, reads_mapped_percent is 95.
    for (const auto& [key, value] : shares) record[key] = float_json(value / raw * 100.0);
  }
  std::unordered_map<std::int64_t, double> sizes;
  for (std::string_view line : lines) {
    if (!line.starts_with("IS")) continue;
    const auto fields = split_at(line, '\t');
    if (fields.size() < 6) continue;
    const auto size = strict_int(trim(fields[1]));
    const auto count = strict_float(trim(fields[2]));
    // Sizes below 1 are dropped. If a size occurs twice, the later count stands.
    if (size && count && *size >= 1) sizes[*size] = *count;
  }
  // An entry exists only for samples with at least one usable size, which is why write_stats can
  // test the whole map for emptiness.
  if (!sizes.empty()) insert_sizes[s_name] = std::move(sizes);
  base.note_record(stats, s_name, f);
  stats[s_name] = std::move(record);
}

// The logged number is the count before ignored samples are removed; the columns and the saved
// table use the filtered map.
void SamtoolsModule::write_flagstat() {
  kSamtoolsLog(LogLevel::Info, "Found " + std::to_string(flagstat.size()) + " samtools flagstat reports");
  flagstat = base.ignore_samples(std::move(flagstat));
  base.general_stats_addcols(sample_values(flagstat),
                             {{"flagstat_total", header({{"title", "Reads"},
                                                         {"description", "Total reads in the bam file"},
                                                         {"shared_key", "read_count"},
                                                         {"hidden", true}})},
                              {"mapped_passed", header({{"title", "Reads mapped"},
                                                        {"description", "Reads mapped in the bam file"},
                                                        {"shared_key", "read_count"}})},
                              {"mapped_passed_pct", header({{"title", "% Reads mapped"},
                                                            {"description", "% Reads mapped in the bam file"},
                                                            {"min", 0},
                                                            {"max", 100},
                                                            {"suffix", "%"},
                                                            {"scale", "RdYlGn"},
                                                            {"hidden", true}})}});
  add_text_section(base, "Flagstat", "samtools-flagstat", "samtools_flagstat",
                   "This module parses the output from <code>samtools flagstat</code>");
  save_sample_table(base, flagstat, "reportfold_samtools_flagstat");
}

// Relies on the key names that parse_stats derives from the report's own labels, and on the
// "_percent" keys it adds. Renaming either there would leave these columns without values.
void SamtoolsModule::add_stats_general_stats() const {
  // Shared by the percentage columns, which all run from 0 to 100. The hidden key is only set when
  // wanted, so visible columns do not carry it.
  const auto pct = [](const char* title, const char* description, const char* scale, bool hidden) {
    Json h = header(
        {{"title", title}, {"description", description}, {"max", 100}, {"min", 0}, {"suffix", "%"}, {"scale", scale}});
    if (hidden) h["hidden"] = true;
    return h;
  };
  base.general_stats_addcols(
      sample_values(stats),
      {{"error_rate", header({{"title", "Error rate"},
                              {"description", "Error rate: mismatches (NM) / bases mapped (CIGAR)"},
                              {"min", 0},
                              {"max", 100},
                              {"suffix", "%"},
                              {"scale", "OrRd"},
                              {"format", "{:,.2f}"},
                              // The report gives a fraction ("error rate: 2.1e-03"); the column shows per cent.
                              {"modify", 100}})},
       {"insert_size_average", header({{"title", "Mean insert"},
                                       {"description", "Average insert size"},
                                       {"suffix", "bp"},
                                       {"format", "{:,.1f}"},
                                       {"scale", "Oranges"},
                                       {"hidden", true}})},
       {"non-primary_alignments", header({{"title", "Non-primary"},
                                          {"description", "Non-primary alignments"},
                                          {"scale", "PuBu"},
                                          {"shared_key", "read_count"}})},
       {"raw_total_sequences", header({{"title", "Total seqs"},
                                       {"description", "Total sequences in the bam file"},
                                       {"shared_key", "read_count"}})},
       {"reads_MQ0_percent", pct("% MapQ 0 reads", "% of reads that are ambiguously placed (MapQ=0)", "OrRd", true)},
       {"reads_mapped", header({{"title", "Reads mapped"},
                                {"description", "Reads mapped in the bam file"},
                                {"shared_key", "read_count"}})},
       {"reads_mapped_percent", pct("% Mapped", "% Mapped reads", "RdYlGn", false)},
       {"reads_properly_paired_percent", pct("% Proper pairs", "% Properly paired reads", "RdYlGn", true)}});
}

// Filters stats before the columns and the table are made, so both show the same samples.
void SamtoolsModule::write_stats() {
  kSamtoolsLog(LogLevel::Info, "Found " + std::to_string(stats.size()) + " samtools stats reports");
  stats = base.ignore_samples(std::move(stats));
  add_stats_general_stats();
  add_text_section(base, "Alignment stats", "samtools-stats", "samtools_stats",
                   "This module parses the output from <code>samtools stats</code>.");
  if (!insert_sizes.empty())
    add_text_section(base, "Insert size distribution", "samtools-stats-insert-size", "samtools_insert_size",
                     "Insert size distribution from <code>samtools stats</code> (IS lines).");
  save_sample_table(base, stats, "reportfold_samtools_stats");
}

std::optional<std::string> SamtoolsModule::run() {
  for (const Json& f : base.find_log_files("samtools/flagstat")) parse_flagstat(f);
  // Taken before write_flagstat filters the map. The result of run thus depends on whether reports
  // were parsed, not on whether samples remain after the filter.
  const std::size_t flagstat_found = flagstat.size();
  if (flagstat_found != 0) write_flagstat();
  for (const Json& f : base.find_log_files("samtools/stats")) parse_stats(f);
  const std::size_t stats_found = stats.size();
  if (stats_found != 0) write_stats();
  // Either kind alone is enough for success.
  if (flagstat_found + stats_found == 0) return "ModuleNoSamplesFound";
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_samtools() { return std::make_unique<SamtoolsModule>(); }

}  // namespace orvan::reportfold::modules
