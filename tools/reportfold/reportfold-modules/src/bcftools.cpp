// The variant statistics text: each numbered set, named by its ID line, collects the values of the
// seven section tags it knows into one flat record; the header line gives the versions.

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"

namespace orvan::reportfold::modules {
namespace {

std::int64_t bcftools_int(std::string_view field) { return strict_int(trim(field)).value_or(0); }

double bcftools_float(std::string_view field) { return strict_float(trim(field)).value_or(0.0); }

// A quality truncated toward zero, held at the 64-bit limits; NaN gives 0.
std::int64_t bcftools_whole(double q) {
  if (std::isnan(q)) return 0;
  if (q >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (q <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(q);
}

// Field 1, trimmed like every converted field, as an unsigned 64-bit decimal (an optional "+",
// digits only); anything else, a number past the range too, is set 0.
std::uint64_t bcftools_set(std::string_view field) {
  field = trim(field);
  if (field.starts_with('+')) field.remove_prefix(1);
  if (field.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
    n = n * 10 + digit;
  }
  return n;
}

std::string bcftools_sn_key(std::string_view field) {
  std::string_view key = trim(field);
  while (key.ends_with(':')) key.remove_suffix(1);
  return underscored(key);
}

// The values one data line gives to its set's record; a tag not of ours, or a line too short for
// its tag, gives none. Returns the keys whose values it sets (the substitution counts add up).
std::vector<std::string> bcftools_values(const std::vector<std::string_view>& f, Json& record) {
  const std::string_view tag = f[0];
  const std::size_t n = f.size();
  std::vector<std::string> keys;
  const auto set = [&](std::string key, Json value) {
    record[key] = std::move(value);
    keys.push_back(std::move(key));
  };
  if (tag == "SN" && n >= 4) {
    set(bcftools_sn_key(f[2]), bcftools_int(f[3]));
  } else if (tag == "TSTV" && n >= 8) {
    set("ts", bcftools_int(f[2]));
    set("tv", bcftools_int(f[3]));
    set("tstv", float_json(bcftools_float(f[4])));
  } else if (tag == "ST" && n >= 4) {
    add_to_count(record, "substitution_type_" + std::string(trim(f[2])), bcftools_int(f[3]));
  } else if (tag == "IDD" && n >= 4) {
    set("indel_len_" + std::to_string(bcftools_int(f[2])), bcftools_int(f[3]));
  } else if (tag == "PSC" && n >= 14) {
    set("nSNPs", add_count(add_count(bcftools_int(f[3]), bcftools_int(f[4])), bcftools_int(f[5])));
    set("nIndels", bcftools_int(f[8]));
  } else if (tag == "DP" && n >= 4) {
    set("depth_" + std::string(trim(f[2])), float_json(bcftools_float(f[n - 1])));
  } else if (tag == "QUAL" && n >= 7) {
    set("qual_snp_" + std::to_string(bcftools_whole(bcftools_float(f[2]))), bcftools_int(f[3]));
  }
  return keys;
}

}  // namespace

BcftoolsModule::BcftoolsModule()
    : GroupJModule(BaseReportfoldModule("bcftools", "Bcftools", "bcftools", "https://samtools.github.io/bcftools/",
                                        "Utilities for variant calling and manipulating VCFs and BCFs.", std::nullopt,
                                        "10.1093/gigascience/giab008")) {}

void BcftoolsModule::parse_logs(const Json& f) {
  static constexpr std::string_view kHeader = "# This file was produced by bcftools stats";
  const auto version_re = core::Regex::compile(R"(# This file was produced by bcftools stats \(([\d\.]+))");
  const auto htslib_re = core::Regex::compile(R"(\+htslib-([\d\.]+))");
  const ModuleLog log(base.key);
  std::vector<std::string> sets;
  std::string current;
  // Each set's record as earlier files left it: a file fills in a record of its name, and only a
  // value it gives again is told as replaced.
  std::map<std::string, Json> earlier;
  const std::string text = text_entry(f, "f");
  for (std::string_view line : text_lines(text)) {
    if (line.starts_with(kHeader)) {
      if (const auto v = version_re->captures(line)) {
        const std::string& version = (*v)[1];
        base.add_software_version(version, current);
        if (const auto h = htslib_re->captures(line); h && (*h)[1] != version)
          base.add_software_version((*h)[1], current);
      }
      continue;
    }
    if (line.starts_with('#')) continue;
    const auto fields = split_at(line, '\t');
    if (fields[0].empty()) continue;
    if (fields[0] == "ID" && fields.size() >= 3) {
      current = base.clean_s_name(std::string(fields[2]), f);
      sets.push_back(current);
      if (samples.count(current)) log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + current);
      base.add_data_source(f);
      const Json& held = samples.try_emplace(current, Json::object()).first->second;
      earlier.try_emplace(current, held);
      continue;
    }
    if (fields.size() < 2 || sets.empty()) continue;
    const std::uint64_t set = bcftools_set(fields[1]);
    if (set >= sets.size()) continue;
    const std::string& name = sets[set];
    for (const std::string& key : bcftools_values(fields, samples.try_emplace(name, Json::object()).first->second))
      base.note_merge(&samples, &earlier[name], name, Json{{key, nullptr}}, f);
  }
}

std::optional<std::string> BcftoolsModule::run() {
  for (const Json& f : base.find_log_files("bcftools/stats")) parse_logs(f);
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(samples.size()) + " bcftools reports");
  save_sample_table(base, samples, "bcftools");
  auto header = [](const char* title, const char* description, const char* format) {
    return Json{{"title", title}, {"description", description}, {"min", 0}, {"format", format}};
  };
  base.general_stats_addcols(sample_values(samples),
                             {{"number_of_records", header("Vars", "Variations total", "{:,.0f}")},
                              {"tstv", header("Ts/Tv", "Variant SNP transition / transversion ratio", "{:,.2f}")},
                              {"number_of_SNPs", header("SNP", "Variation SNPs", "{:,.0f}")},
                              {"number_of_indels", header("Indel", "Variation Insertions/Deletions", "{:,.0f}")}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_bcftools() { return std::make_unique<BcftoolsModule>(); }

}  // namespace orvan::reportfold::modules
