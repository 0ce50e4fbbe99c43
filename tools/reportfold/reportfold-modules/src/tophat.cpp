// The spliced aligner's alignment summaries (single-end or paired-end): counts and rates read by
// fixed expressions, with the unaligned and the uniquely aligned counts derived from them.

#include <cmath>
#include <limits>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_b.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kTophatLog("tophat");

using TophatPatterns = std::vector<std::pair<const char*, core::Regex>>;

TophatPatterns tophat_compile(std::initializer_list<std::pair<const char*, const char*>> rows) {
  TophatPatterns out;
  // The key is kept as a bare pointer, so it must be a literal or otherwise outlive the table. The
  // result of compile is used unchecked, which requires each pattern to be valid.
  for (const auto& [key, pattern] : rows) out.emplace_back(key, *core::Regex::compile(pattern));
  return out;
}

// Both tables are compiled on the first call, whichever one is wanted, and then shared. "Mapped"
// and "of these" in the single-end table give way to "Aligned pairs" in the other, so there
// aligned_total counts pairs.
const TophatPatterns& tophat_patterns(bool paired) {
  static const TophatPatterns single = tophat_compile({
      {"total_reads", R"([Rr]eads:\n\s+Input\s*:\s+(\d+))"},
      {"aligned_total", R"(Mapped\s*:\s+(\d+))"},
      {"aligned_multimap", R"(of these\s*:\s+(\d+))"},
      {"overall_aligned_percent", R"(([\d\.]+)% overall read mapping rate\.)"},
  });
  static const TophatPatterns pairs = tophat_compile({
      {"overall_aligned_percent", R"(([\d\.]+)% overall read mapping rate\.)"},
      {"concordant_aligned_percent", R"(([\d\.]+)% concordant pair alignment rate\.)"},
      {"aligned_total", R"(Aligned pairs:\s+(\d+))"},
      {"aligned_multimap", R"(Aligned pairs:\s+\d+\n\s+of these:\s+(\d+))"},
      {"aligned_discordant", R"((\d+) \([\s\d\.]+%\) are discordant alignments)"},
      {"total_reads", R"([Rr]eads:\n\s+Input\s*:\s+(\d+))"},
  });
  return paired ? pairs : single;
}

// A number truncated toward zero into the signed 64-bit range; 0 when absent or no number.
std::int64_t tophat_count(const Json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return 0;
  const double value = it->get<double>();
  // As a double this limit rounds up to 2^63, one past the largest integer. Converting a value at
  // or beyond it would be undefined, hence the clamp before the cast; the lower limit is exact.
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Differences wrap around like the machine's, without undefined behaviour.
std::int64_t tophat_minus(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

}  // namespace

// Reads the values the patterns find, then fills in defaults and derived counts so that both forms
// end with the same keys. Gives nothing for a text with too few values.
std::optional<Json> tophat_parse(std::string_view text) {
  const bool paired = text.find("Aligned pairs") != std::string_view::npos;
  Json record = Json::object();
  for (const auto& [key, pattern] : tophat_patterns(paired)) {
    const auto groups = pattern.captures(text);
    if (!groups) continue;
    // "[\d\.]+" also matches text like "1.2.3"; strict_float refuses it and the key stays out,
    // which counts against the minimum below.
    if (auto value = strict_float((*groups)[1])) record[key] = float_json(*value);
  }
  // Must be tested before the defaults are written, since they would raise the size. The
  // single-end form has four patterns, so it needs every one; the paired form has six and may lack
  // two.
  if (record.size() < 4) return std::nullopt;
  const std::int64_t total = tophat_count(record, "total_reads");
  const std::int64_t aligned = tophat_count(record, "aligned_total");
  const std::int64_t multimap = tophat_count(record, "aligned_multimap");
  const std::int64_t discordant = paired ? tophat_count(record, "aligned_discordant") : 0;
  auto concordant = record.find("concordant_aligned_percent");
  // A missing rate becomes 0.0, which is the usual case for single-end text as its table has no
  // such pattern. The right side is evaluated first, so the iterator is read before the assignment
  // can insert the key.
  record["concordant_aligned_percent"] =
      concordant != record.end() && concordant->is_number() ? concordant->get<double>() : 0.0;
  record["aligned_total"] = aligned;
  record["aligned_multimap"] = multimap;
  record["aligned_discordant"] = discordant;
  record["unaligned_total"] = tophat_minus(total, aligned);
  // With total 1000, aligned 900, discordant 20 and multimapped 50, unaligned_total is 100 and
  // this is 900 - 20 - 50 = 830. Inconsistent input can make either one negative.
  record["aligned_not_multimapped_discordant"] = tophat_minus(tophat_minus(aligned, discordant), multimap);
  return record;
}

TophatModule::TophatModule()
    : GroupBModule(BaseReportfoldModule("tophat", "Tophat", "tophat", "https://ccb.jhu.edu/software/tophat/",
                                        "Splice junction RNA-Seq reads mapper for mammalian-sized genomes.")
                       .with_doi({"10.1186/gb-2013-14-4-r36", "10.1093/bioinformatics/btp120"})) {}

std::optional<std::string> TophatModule::run() {
  for (const Json& f : base.find_log_files("tophat")) {
    auto record = tophat_parse(text_entry(f, "f"));
    if (!record) continue;  // too few values: dropped quietly
    // The summary is named after its prefix, or after its folder when it has none.
    const std::string n = text_entry(f, "s_name");
    // "sampleA.align_summary.txt" gives "sampleA.", which goes on to clean_s_name. The bare file
    // name would give an empty prefix, so it takes the folder. A name without that ending is kept
    // whole, because find then returns npos.
    std::string raw =
        n == "align_summary.txt" || n == "align" ? text_entry(f, "root") : n.substr(0, n.find("align_summary.txt"));
    const std::string s_name = base.clean_s_name(raw, f);
    // The check has to come before the assignment below, which would make the name present every
    // time.
    if (data.count(s_name)) kTophatLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    // A repeated sample is told by the debug line alone; the later summary stands.
    data[s_name] = std::move(*record);
  }
  // From here on ignored samples are gone from the count, the raw data and the columns alike.
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  kTophatLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " tophat reports");
  report::save_raw_data(base.key, "main", "tophat", report::ModuleRawData::from(data));
  // Only two of the record's values get a heading here, although sample_values passes on all of
  // them.
  base.general_stats_addcols(
      sample_values(data),
      {{"overall_aligned_percent", Json{{"title", "% Aligned"},
                                        {"description", "overall read mapping rate"},
                                        {"max", 100},
                                        {"min", 0},
                                        {"suffix", "%"},
                                        {"scale", "YlGn"}}},
       {"aligned_not_multimapped_discordant", Json{{"title", "Aligned"},
                                                   {"description", "Aligned reads, not multimapped or discordant"},
                                                   {"min", 0},
                                                   {"scale", "PuRd"},
                                                   {"shared_key", "read_count"}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_tophat() { return std::make_unique<TophatModule>(); }

}  // namespace orvan::reportfold::modules
