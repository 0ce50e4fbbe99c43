// The relatedness checker's tables: the per-sample table (pedigree columns, then statistics) and
// the per-pair table, each row one entry of a single table keyed by the sample or the pair.

#include <cmath>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_g.hpp"

namespace orvan::reportfold::modules {
namespace {

std::string_view without_hashes(std::string_view text) {
  while (text.starts_with('#')) text.remove_prefix(1);
  return text;
}

std::optional<std::size_t> column(const std::vector<std::string_view>& header, std::string_view name) {
  for (std::size_t c = 0; c < header.size(); ++c)
    if (header[c] == name) return c;
  return std::nullopt;
}

}  // namespace

SomalierModule::SomalierModule()
    : GroupGModule(
          BaseReportfoldModule("somalier", "Somalier", "somalier", "https://github.com/brentp/somalier",
                               "Genotype to pedigree correspondence checks from sketches derived from BAM/CRAM or VCF",
                               std::nullopt, "10.1186/s13073-020-00761-2")) {
  base.comment =
      "Somalier can be used to find sample swaps or duplicates in cancer projects, where there is often no "
      "jointly-called VCF across samples.";
}

void SomalierModule::parse_samples(const Json& f) {
  const std::string text = text_entry(f, "f");
  const std::vector<std::string_view> lines = text_lines(text);
  if (lines.empty()) return;
  std::vector<std::string_view> header = split_at(lines[0], '\t');
  header[0] = without_hashes(header[0]);
  const std::size_t name_column = column(header, "sample_id").value_or(0);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> fields = split_at(lines[i], '\t');
    if (fields.size() < header.size()) continue;
    Json record = Json::object();
    for (std::size_t c = 0; c < header.size(); ++c) {
      if (c == name_column) continue;
      // Not finite reads as 0; a field that is no number (a code, an empty field) stays text.
      const auto value = strict_float(fields[c]);
      record[std::string(header[c])] = value ? finite_or_zero(*value) : Json(std::string(fields[c]));
    }
    somalier_data[std::string(fields[name_column])] = std::move(record);
  }
}

void SomalierModule::parse_pairs(const Json& f) {
  const std::string text = text_entry(f, "f");
  const std::vector<std::string_view> lines = text_lines(text);
  if (lines.empty()) return;
  const std::vector<std::string_view> header = split_at(without_hashes(lines[0]), '\t');
  const auto a = column(header, "sample_a");
  const auto b = column(header, "sample_b");
  if (!a || !b) return;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> fields = split_at(without_hashes(lines[i]), '\t');
    if (fields.size() < header.size()) continue;
    Json record = Json::object();
    for (std::size_t c = 0; c < header.size(); ++c) {
      if (c == *a || c == *b) continue;
      if (const auto value = strict_float(fields[c]); value && std::isfinite(*value))
        record[std::string(header[c])] = *value;
    }
    const std::string pair = std::string(fields[*a]) + "*" + std::string(fields[*b]);
    somalier_data[pair] = std::move(record);
  }
}

std::optional<std::string> SomalierModule::run() {
  base.names_take_folder_prefix = false;  // its samples are named as its files write them
  for (const Json& f : base.find_log_files("somalier/samples")) parse_samples(f);
  for (const Json& f : base.find_log_files("somalier/pairs")) parse_pairs(f);
  somalier_data = base.ignore_samples(std::move(somalier_data));
  if (somalier_data.empty()) return "ModuleNoSamplesFound";
  // Every field a column with the default header; one table row per sample and pair.
  add_sample_table(base, somalier_data, "Somalier", "reportfold_somalier", {}, "Somalier Statistics", "somalier-stats");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_somalier() { return std::make_unique<SomalierModule>(); }

}  // namespace orvan::reportfold::modules
