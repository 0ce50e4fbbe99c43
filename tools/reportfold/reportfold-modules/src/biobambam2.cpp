// The duplicate marker's metrics: per folder the library, total and duplicate counts of the last
// data line, with the duplicate percentage as the one General Statistics column.

#include <algorithm>
#include <limits>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_k.hpp"

namespace orvan::reportfold::modules {

Biobambam2Module::Biobambam2Module()
    : GroupKModule(BaseReportfoldModule(
          "biobambam2", "biobambam2", "biobambam2", "https://gitlab.com/german.tischler/biobambam2",
          "Tools for early stage alignment file processing", std::nullopt, "10.1186/1751-0473-9-13")) {}

namespace {

// The columns of the duplicate marker's own metrics header that count reads and duplicates, by
// position; nothing when the header does not name all four.
struct Bb2Columns {
  std::size_t unpaired, pairs, unpaired_dups, pair_dups;
};
std::optional<Bb2Columns> bb2_columns(const std::vector<std::string_view>& header) {
  auto at = [&](std::string_view name) -> std::optional<std::size_t> {
    const auto it = std::find(header.begin(), header.end(), name);
    if (it == header.end()) return std::nullopt;
    return static_cast<std::size_t>(it - header.begin());
  };
  const auto a = at("UNPAIRED_READS_EXAMINED"), b = at("READ_PAIRS_EXAMINED"), c = at("UNPAIRED_READ_DUPLICATES"),
             d = at("READ_PAIR_DUPLICATES");
  if (!a || !b || !c || !d) return std::nullopt;
  return Bb2Columns{*a, *b, *c, *d};
}

// Reads of a row: the unpaired ones and both reads of each pair.
std::uint64_t bb2_reads(const std::vector<std::string_view>& fields, std::size_t unpaired, std::size_t pairs) {
  auto field = [&](std::size_t i) { return i < fields.size() ? plain_unsigned(fields[i]).value_or(0) : 0; };
  std::uint64_t twice = 0, out = 0;
  if (__builtin_mul_overflow(field(pairs), std::uint64_t{2}, &twice) ||
      __builtin_add_overflow(field(unpaired), twice, &out))
    return std::numeric_limits<std::uint64_t>::max();
  return out;
}

}  // namespace

void Biobambam2Module::parse_metrics(const Json& f) {
  const ModuleLog log(base.key);
  const std::string text = text_entry(f, "f");
  const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
  const core::Regex version = constant_regex(R"(mark_duplicates \(using biobambam2\))");
  Json record = Json::object();
  std::optional<Bb2Columns> columns;
  for (std::string_view line : text_lines(text)) {
    if (version.search(line)) base.add_software_version("biobambam2", s_name);
    if (line.starts_with("LIBRARY")) columns = bb2_columns(split_at(line, '\t'));
    if (line.empty() || line.starts_with("LIBRARY")) continue;
    const auto fields = split_at(line, '\t');
    if (fields.size() < 3 || s_name.empty()) continue;
    // The tool's own header counts unpaired reads and read pairs apart: the totals are reads,
    // whose duplicate share is the one the tool itself reports. Without that header, the second
    // and third fields are the total and the duplicates.
    const std::uint64_t total =
        columns ? bb2_reads(fields, columns->unpaired, columns->pairs) : plain_unsigned(fields[1]).value_or(0);
    const std::uint64_t dups =
        columns ? bb2_reads(fields, columns->unpaired_dups, columns->pair_dups) : plain_unsigned(fields[2]).value_or(0);
    if (total == 0) {
      if (log.on(LogLevel::Debug))
        log(LogLevel::Debug, "Skipping MarkDuplicates sample '" + s_name + "' as log contained no reads");
      continue;
    }
    record["library"] = std::string(fields[0]);
    record["total_reads"] = total;
    record["dup_reads"] = dups;
    record["pct_dup"] = float_json(static_cast<double>(dups) / static_cast<double>(total) * 100.0);
    base.add_data_source(f);
    metrics[s_name] = record;
  }
}

std::optional<std::string> Biobambam2Module::run() {
  for (const Json& f : base.find_log_files("biobambam2/bamsormadup")) parse_metrics(f);
  metrics = base.ignore_samples(std::move(metrics));
  if (metrics.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(metrics.size()) + " biobambam2 reports");
  save_sample_table(base, metrics, "biobambam2");
  std::map<std::string, Json> headers;
  headers["pct_dup"] = {
      {"title", "% Duplicates"}, {"description", "Percent Duplicate Reads"}, {"max", 100}, {"min", 0}, {"suffix", "%"},
      {"scale", "RdYlGn-rev"}};
  base.general_stats_addcols(sample_values(metrics), std::move(headers));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_biobambam2() { return std::make_unique<Biobambam2Module>(); }

}  // namespace orvan::reportfold::modules
