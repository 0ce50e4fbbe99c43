// The bisulfite aligner's QC tables: eight readers, one per table layout (the twelve coverage
// distributions share one, as do the two retention-by-position and the two average-retention
// tables), and the module that files each table under its kind and sample. Only the mapping
// quality and duplication tables reach the report, as General Statistics columns.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {
namespace biscuit {
namespace {

// The log is built on the first call and then shared by the readers of this namespace.
const ModuleLog& biscuit_log() {
  static const ModuleLog log("biscuit");
  return log;
}

// Returning nullopt_t lets a reader log and give up in one statement, since it converts to the
// empty optional of the reader's return type.
std::nullopt_t no_data(std::string_view fn) {
  biscuit_log()(LogLevel::Debug, "No data available in " + std::string(fn) + ". Will not fill corresponding entries.");
  return std::nullopt;
}

std::nullopt_t incomplete(std::string_view fn) {
  biscuit_log()(LogLevel::Debug,
                "Incomplete data available in " + std::string(fn) + ". Will not fill corresponding entries.");
  return std::nullopt;
}

// The lines below the two heading lines, which are never read.
std::vector<std::string_view> data_lines(std::string_view text) {
  std::vector<std::string_view> lines = text_lines(text);
  // The min keeps the erase within the vector: a text of one line gives an empty result, which
  // callers take as no data.
  lines.erase(lines.begin(), lines.begin() + std::min<std::size_t>(2, lines.size()));
  return lines;
}

// Group 1 of the first match, or nothing.
std::optional<std::string> first_group(const core::Regex& re, std::string_view text) {
  if (auto g = re.captures(text)) return std::move((*g)[1]);
  return std::nullopt;
}

}  // namespace

// Turns counts per mapping quality into percentages and an aligned share. Only reads outside the
// "unmapped" line form the base of the percentages, so with 80 mapped reads a quality seen 40
// times gets 50 percent.
std::optional<Json> parse_align_mapq(std::string_view text, std::string_view fn) {
  const auto lines = data_lines(text);
  if (lines.empty()) return no_data(fn);
  std::map<std::string, std::int64_t> counts;
  for (std::string_view line : lines) {
    const auto fields = split_white_space(line);
    if (fields.size() < 2) continue;
    // A quality listed twice keeps its last count.
    if (const auto count = strict_int(fields[1])) counts[std::string(fields[0])] = *count;
  }
  std::int64_t sum = 0;
  for (const auto& [key, count] : counts)
    if (key != "unmapped") sum = add_count(sum, count);
  std::int64_t opt = 0, sub = 0, not_aligned = 0;
  Json bins = Json::object();
  // Filling 0 to 60 first gives each sample the same bins, even where its table has no line for a
  // quality.
  for (int q = 0; q <= 60; ++q) bins[std::to_string(q)] = 0.0;
  for (const auto& [key, count] : counts) {
    if (key == "unmapped") {
      not_aligned = count;
      continue;
    }
    const auto quality = strict_int(key);
    if (!quality) continue;
    bins[key] = sum > 0 ? static_cast<double>(count) / static_cast<double>(sum) * 100 : 0.0;
    // Mapping quality 40 itself counts as optimal, 39 as suboptimal.
    if (*quality >= 40) {
      opt = add_count(opt, count);
    } else {
      sub = add_count(sub, count);
    }
  }
  Json record = Json::object();
  const double aligned = static_cast<double>(sub) + static_cast<double>(opt);
  const double total = static_cast<double>(not_aligned) + aligned;
  // Unmapped reads do count here: 80 optimal, 10 suboptimal and 10 unmapped reads give 90 percent.
  record["frac_align"] = total > 0 ? float_json(aligned * 100 / total) : Json(0.0);
  record["opt_align"] = opt;
  record["sub_align"] = sub;
  record["not_align"] = not_aligned;
  record["mapq"] = std::move(bins);
  return record;
}

// Searches the whole text for four fixed line shapes instead of walking the lines, so their order
// does not matter. "R1 (f): 10 20" sets ff to 10 and fr to 20 under read1. A shape that is not
// found leaves its two keys out.
std::optional<Json> parse_align_strand(std::string_view text, std::string_view fn) {
  if (text_lines(text).size() < 3) return no_data(fn);
  struct Strand {
    const char* expression;
    const char* key3;
    const char* key4;
    const char* read;
  };
  // Groups 1 and 2 of each expression only pin the read and the strand; the counts are groups 3
  // and 4.
  static constexpr std::array<Strand, 4> kStrands{{
      {R"((R1)\s+\((f)\):\s+(\d+)\s+(\d+))", "ff", "fr", "read1"},
      {R"((R1)\s+\((r)\):\s+(\d+)\s+(\d+))", "rf", "rr", "read1"},
      {R"((R2)\s+\((f)\):\s+(\d+)\s+(\d+))", "ff", "fr", "read2"},
      {R"((R2)\s+\((r)\):\s+(\d+)\s+(\d+))", "rf", "rr", "read2"},
  }};
  // Both reads are present from the start, so a reader of the record finds an object for each even
  // when nothing matched.
  Json record = {{"read1", Json::object()}, {"read2", Json::object()}};
  for (const Strand& s : kStrands) {
    const auto g = fixed_regex(s.expression).captures(text);
    if (!g) continue;
    record[s.read][s.key3] = strict_int((*g)[3]).value_or(0);
    record[s.read][s.key4] = strict_int((*g)[4]).value_or(0);
  }
  return record;
}

// The second column is a fraction and is stored as a percentage, 0.012 as 1.2. The two value
// columns are parsed apart, so a size with one bad field appears in only one of the two objects.
std::optional<Json> parse_align_isize(std::string_view text, std::string_view fn) {
  const auto lines = data_lines(text);
  if (lines.empty()) return no_data(fn);
  Json percent = Json::object(), readcnt = Json::object();
  for (std::string_view line : lines) {
    const auto fields = split_at(line, '\t');
    if (fields.size() < 3) continue;
    const std::string key(fields[0]);
    if (const auto p = strict_float(fields[1])) percent[key] = float_json(*p * 100);
    if (const auto c = strict_float(fields[2])) readcnt[key] = float_json(*c);
  }
  return Json{{"percent", std::move(percent)}, {"readcnt", std::move(readcnt)}};
}

// Accepts only a text of exactly five lines, and needs both counts for all reads and for the q40
// reads; if one is missing the whole file is given up, not just that half.
std::optional<Json> parse_dup_report(std::string_view text, std::string_view fn) {
  if (text_lines(text).size() != 5) return incomplete(fn);
  struct Triple {
    const char* key;
    const char* duplicates;
    const char* total;
  };
  // The expressions cannot pick up each other's lines, because "Number of reads:" occurs neither
  // in the duplicate lines nor in the q40 ones.
  static constexpr std::array<Triple, 2> kTriples{{
      {"all", R"(Number of duplicate reads:\s+(\d+))", R"(Number of reads:\s+(\d+))"},
      {"q40", R"(Number of duplicate q40-reads:\s+(\d+))", R"(Number of q40-reads:\s+(\d+))"},
  }};
  Json record = Json::object();
  for (const Triple& t : kTriples) {
    const auto dup = first_group(fixed_regex(t.duplicates), text);
    const auto total = first_group(fixed_regex(t.total), text);
    if (!dup || !total) return incomplete(fn);
    const double duplicates = strict_float(*dup).value_or(0.0) * 100;
    const auto reads = strict_float(*total);
    // With 200 reads and 50 duplicates this stores 25. A total of zero leaves the key out, and the
    // General Statistics cell is then left out too.
    if (reads && *reads > 0) record[t.key] = float_json(duplicates / *reads);
  }
  return record;
}

// The text must have exactly 14 lines and a match for each of the twelve keys, otherwise nothing
// is returned. A record that exists is therefore complete.
std::optional<Json> parse_qc_cv(std::string_view text, std::string_view fn) {
  if (text_lines(text).size() != 14) return incomplete(fn);
  static constexpr std::array<const char*, 12> kKeys{
      "all_base",       "all_cpg",       "q40_base",       "q40_cpg",       "all_base_botgc", "all_cpg_botgc",
      "q40_base_botgc", "q40_cpg_botgc", "all_base_topgc", "all_cpg_topgc", "q40_base_topgc", "q40_cpg_topgc"};
  Json record = Json::object();
  for (const char* key : kKeys) {
    // The keys hold only letters, digits and "_", none of them special in an expression.
    const auto g = fixed_regex(std::string(key) + R"(\t([\d\.]+)\t([\d\.]+)\t([\d\.]+))").captures(text);
    if (!g) return incomplete(fn);
    auto number = [&](int i) { return float_json(strict_float((*g)[i]).value_or(0.0)); };
    record[key] = Json{{"mu", number(1)}, {"sigma", number(2)}, {"cv", number(3)}};
  }
  return record;
}

// Turns a histogram of depths into a cumulative curve: for each depth, the millions of bases
// covered at least that deeply.
std::optional<Json> parse_covdist(std::string_view text, std::string_view fn) {
  const auto lines = data_lines(text);
  if (lines.empty()) return no_data(fn);
  // Integer keys matter for the running subtraction below; as text, depth 10 would come before
  // depth 2.
  std::map<std::int64_t, std::int64_t> counts;  // by depth, ascending
  for (std::string_view line : lines) {
    const auto fields = split_white_space(line);
    if (fields.size() < 2) continue;
    const auto depth = strict_float(fields[0]);
    const auto count = strict_float(fields[1]);
    if (depth && count) counts[saturating_trunc(*depth)] = saturating_trunc(*count);
  }
  std::int64_t sum = 0;
  for (const auto& [depth, count] : counts) sum = add_count(sum, count);
  double remaining = static_cast<double>(sum);
  Json record = Json::object();
  int taken = 0;
  // Each depth is stored before its own count is taken off. Counts of 5, 3 and 2 million at depths
  // 0, 1 and 2 give 10, 5 and 2. The loop ends after the 31 lowest depths present, 0 to 30 when
  // none is missing, while the sum covers all of them.
  for (const auto& [depth, count] : counts) {
    if (taken++ == 31) break;
    record[std::to_string(depth)] = float_json(remaining / 1000000);
    remaining -= static_cast<double>(count);
  }
  return record;
}

// Collects the C and R counts of each read by position, then stores R as a percentage of both.
// With 90 C and 10 R at a position the value is 10.
std::optional<Json> parse_retention_readpos(std::string_view text, std::string_view fn) {
  const auto lines = data_lines(text);
  if (lines.empty()) return no_data(fn);
  // [read 1 or 2][C or R]: position -> count
  std::array<std::array<std::map<std::int64_t, std::int64_t>, 2>, 2> tables;
  for (std::string_view line : lines) {
    const auto fields = split_at(trim_unicode(line), '\t');
    if (fields.size() < 4) continue;
    if (fields[0] != "1" && fields[0] != "2") continue;
    if (fields[2] != "C" && fields[2] != "R") continue;
    const auto position = strict_int(fields[1]);
    const auto count = strict_int(fields[3]);
    if (!position || !count) continue;
    // The comparisons serve as indices 0 and 1: a line with 1, 5, R and 12 sets position 5 of
    // tables[0][1] to 12.
    tables[fields[0] == "2"][fields[2] == "R"][*position] = *count;
  }
  Json record = Json::object();
  for (int read = 0; read < 2; ++read) {
    const auto& c = tables[read][0];
    const auto& r = tables[read][1];
    Json by_position = Json::object();
    if (!c.empty() && !r.empty()) {
      // Only positions with both a C and an R count get a value, and a sum of zero is passed over
      // to avoid dividing by it.
      for (const auto& [position, c_count] : c) {
        const auto found = r.find(position);
        if (found == r.end()) continue;
        if (add_count(found->second, c_count) > 0) {
          const double total = static_cast<double>(add_count(found->second, c_count));
          by_position[std::to_string(position)] = float_json(static_cast<double>(found->second) * 100 / total);
        }
      }
    }
    // Both reads are written even when empty, so the record has the same two keys for every file.
    record[read == 0 ? "1" : "2"] = std::move(by_position);
  }
  return record;
}

// The values of one line become percentages, 0.85 as 85. If several lines are usable the last one
// wins; if none is, the record stays empty and run skips the file.
std::optional<Json> parse_avg_retention(std::string_view text, std::string_view fn) {
  const auto lines = data_lines(text);
  if (lines.empty()) return no_data(fn);
  std::optional<Json> record;
  for (std::string_view line : lines) {
    const auto fields = split_at(line, '\t');
    if (fields.size() < 4) continue;
    // Looks at every field, also those past the fourth, so a "nan" anywhere rejects the line.
    if (std::any_of(fields.begin(), fields.end(), [](std::string_view f) { return f.find("nan") != f.npos; })) {
      biscuit_log()(LogLevel::Debug, "Found NaN in " + std::string(fn) + ". Skipping.");
      continue;
    }
    std::array<double, 4> values{};
    bool usable = true;
    for (std::size_t i = 0; i < 4 && usable; ++i) {
      const auto v = strict_float(fields[i]);
      // The text test above finds only lower-case "nan", so the parsed value is tested as well. A
      // negative value also rejects the line.
      usable = v && !std::isnan(*v) && *v >= 0;
      if (usable) values[i] = *v;
    }
    if (!usable) continue;
    record = Json{{"ca", float_json(values[0] * 100)},
                  {"cc", float_json(values[1] * 100)},
                  {"cg", float_json(values[2] * 100)},
                  {"ct", float_json(values[3] * 100)}};
  }
  return record;
}

}  // namespace biscuit

namespace {

using BiscuitParser = std::optional<Json> (*)(std::string_view, std::string_view);

// The file kinds in the order they are read, each with the reader of its layout.
constexpr std::array<std::pair<const char*, BiscuitParser>, 21> kBiscuitKinds{{
    {"align_mapq", biscuit::parse_align_mapq},
    {"align_strand", biscuit::parse_align_strand},
    {"align_isize", biscuit::parse_align_isize},
    {"dup_report", biscuit::parse_dup_report},
    {"qc_cv", biscuit::parse_qc_cv},
    {"covdist_all_base_botgc", biscuit::parse_covdist},
    {"covdist_all_base", biscuit::parse_covdist},
    {"covdist_all_base_topgc", biscuit::parse_covdist},
    {"covdist_q40_base_botgc", biscuit::parse_covdist},
    {"covdist_q40_base", biscuit::parse_covdist},
    {"covdist_q40_base_topgc", biscuit::parse_covdist},
    {"covdist_all_cpg_botgc", biscuit::parse_covdist},
    {"covdist_all_cpg", biscuit::parse_covdist},
    {"covdist_all_cpg_topgc", biscuit::parse_covdist},
    {"covdist_q40_cpg_botgc", biscuit::parse_covdist},
    {"covdist_q40_cpg", biscuit::parse_covdist},
    {"covdist_q40_cpg_topgc", biscuit::parse_covdist},
    {"cpg_retention_readpos", biscuit::parse_retention_readpos},
    {"cph_retention_readpos", biscuit::parse_retention_readpos},
    {"base_avg_retention_rate", biscuit::parse_avg_retention},
    {"read_avg_retention_rate", biscuit::parse_avg_retention},
}};

// The key "hidden" is set only when true and is otherwise absent.
Json biscuit_header(const char* title, const char* description, const char* scale, bool hidden) {
  Json h = {{"title", title}, {"description", description}, {"min", 0}, {"max", 100}, {"scale", scale},
            {"suffix", "%"}};
  if (hidden) h["hidden"] = true;
  return h;
}

}  // namespace

BiscuitModule::BiscuitModule()
    : GroupIModule(BaseReportfoldModule(
          "biscuit", "BISCUIT", "biscuit", "https://huishenlab.github.io/biscuit/",
          "Maps bisulfite converted DNA sequence reads and determines cytosine methylation states.", std::nullopt,
          "10.1093/nar/gkae097")) {}

// Each kind gets its own sample table, filled by its reader and stored in kinds even when empty.
// After the loop only align_mapq and dup_report are turned into General Statistics columns, joined
// by sample name.
std::optional<std::string> BiscuitModule::run() {
  const ModuleLog log(base.key);
  std::size_t most = 0;
  for (const auto& [kind, parser] : kBiscuitKinds) {
    SampleData samples;
    for (const Json& f : base.find_log_files(std::string("biscuit/") + kind)) {
      const std::string fn = text_entry(f, "fn");
      // The reader takes views, but the record it returns owns its keys and values, so it does not
      // depend on the text after the call.
      std::optional<Json> record = parser(text_entry(f, "f"), fn);
      if (!record) continue;
      const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
      // The table is local to one kind, so a sample that appears in several kinds is not a
      // duplicate; only a second file of the same kind is, and it replaces the first.
      if (samples.count(s_name) && log.on(LogLevel::Debug))
        log(LogLevel::Debug, "Duplicate sample name found in " + fn + "! Overwriting: " + s_name);
      base.add_data_source(f);
      base.note_record(samples, s_name, f);
      samples[s_name] = std::move(*record);
    }
    // The largest table stands for the number of samples, since adding the kinds up would count a
    // sample once for each of its files.
    most = std::max(most, samples.size());
    kinds[kind] = std::move(samples);
  }
  if (most == 0) return "ModuleNoSamplesFound";
  log(LogLevel::Info, "Found " + std::to_string(most) + " biscuit samples");
  SampleValues rows;
  for (const auto& [s_name, record] : kinds["align_mapq"]) {
    auto& row = rows[s_name];
    if (record.contains("frac_align")) row["aligned"] = record["frac_align"];
  }
  // A sample found only among the duplication tables gets its row here; one already added above
  // gains further cells.
  for (const auto& [s_name, record] : kinds["dup_report"]) {
    auto& row = rows[s_name];
    if (record.contains("all")) row["dup_all"] = record["all"];
    if (record.contains("q40")) row["dup_q40"] = record["q40"];
  }
  base.general_stats_addcols(
      rows, {{"aligned", biscuit_header("% Aligned", "Percentage of Reads Aligned", "YlGn", false)},
             {"dup_q40",
              biscuit_header("Dup. % for Q40 Reads", "Percentage of Duplicate Reads with MAPQ >= 40", "Reds", true)},
             {"dup_all", biscuit_header("Dup. % for All Reads", "Percentage of Duplicate Reads", "Reds", false)}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_biscuit() { return std::make_unique<BiscuitModule>(); }

}  // namespace orvan::reportfold::modules
