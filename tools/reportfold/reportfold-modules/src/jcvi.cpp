// The genome annotation toolkit's statistics reports: counts and mean sizes of genes, transcripts
// and exons, each from the first line that states it, per sample named after the report's folder.

#include <algorithm>
#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_d.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kJcviLog("jcvi");

// The patterns need white space and then a digit or comma right after the label, which keeps
// similar labels apart: "Number of genes" does not match the line about genes with alternative
// variants. One line can feed two keys: "Number of multi-exon genes 1,234 (56.7%)" gives
// multiexon_genes 1234 and multiexon_genes_percent 56.7.
constexpr std::array<KeyedPattern, 15> kJcviStatistics{{
    {"transcripts_per_gene", R"(Max number of transcripts per gene\s+([\d,]+))"},
    {"mean_exons_size", R"(Mean exon size\s+([\d,.]+))"},
    {"mean_gene_size", R"(Mean gene locus size \(first to last exon\)\s+([\d,.]+))"},
    {"mean_exon_number", R"(Mean number of distinct exons per gene\s+([\d,.]+))"},
    {"mean_transcript_number", R"(Mean number of transcripts per gene\s+([\d,.]+))"},
    {"mean_transcript_size", R"(Mean transcript size \(UTR, CDS\)\s+([\d,.]+))"},
    {"exons", R"(Number of distinct exons\s+([\d,]+))"},
    {"genes", R"(Number of genes\s+([\d,]+))"},
    {"genes_with_alt", R"(Number of genes with alternative transcript variants\s+(\d+))"},
    {"genes_with_alt_percent", R"(Number of genes with alternative transcript variants\s+\d+\s\(([\d.]+)%\))"},
    {"multiexon_genes", R"(Number of multi-exon genes\s+([\d,]+))"},
    {"multiexon_genes_percent", R"(Number of multi-exon genes\s+[\d,]+\s\(([\d.]+)%\))"},
    {"transcripts", R"(Number of predicted transcripts\s+([\d,]+))"},
    {"singleexon_genes", R"(Number of single-exon genes\s+([\d,]+))"},
    {"singleexon_genes_percent", R"(Number of single-exon genes\s+[\d,]+\s\(([\d.]+)%\))"},
}};

// The fixed texts of one report section, handed to types::Section in the order name, anchor, id.
// The fields are plain pointers to string literals, which lets the table below be constexpr.
struct JcviSection {
  const char* name;
  const char* anchor;
  const char* id;
  const char* description;
};

constexpr std::array<JcviSection, 4> kJcviSections{{
    {"Number of features", "jcvi-feature-counts", "jcvi_plot_feature_counts_plot",
     "Total number of genes, transcripts and exons found in each dataset."},
    {"Mean size of features", "jcvi-feature-lengths", "jcvi_plot_features_len",
     "Mean size of all genes, transcripts and exons found in each dataset."},
    {"Features per gene", "jcvi-features-per-gene", "jcvi_plot_features_per_genes",
     "Mean and maximum number of transcripts and exons per gene."},
    {"Isoforms", "jcvi-isoforms", "jcvi_plot_isoforms", "Number of genes found to have multiple isoforms"},
}};

// Each statistic from the first line after the report's three heading lines that it matches.
Json jcvi_statistics(const std::vector<std::string_view>& lines) {
  // Compiled once, on the first call, and shared by all later reports. The entries run parallel to
  // kJcviStatistics by index, and a pattern that does not compile stays as an empty entry so that
  // the indexes still line up.
  static const std::vector<std::optional<core::Regex>> kCompiled = [] {
    std::vector<std::optional<core::Regex>> out;
    for (const KeyedPattern& p : kJcviStatistics) out.push_back(core::Regex::compile(p.expression));
    return out;
  }();
  // A statistic is pending until a line has matched it, and left counts those still pending. Once
  // left reaches 0 the remaining lines are not read.
  std::array<bool, kJcviStatistics.size()> pending;
  pending.fill(true);
  std::size_t left = pending.size();
  Json record = Json::object();
  for (std::size_t i = 3; i < lines.size() && left > 0; ++i) {
    // All pending patterns are tried on each line, with no stop at the first match, because a
    // count and its percentage can stand on the same line.
    for (std::size_t k = 0; k < kJcviStatistics.size(); ++k) {
      if (!pending[k] || !kCompiled[k]) continue;
      const auto groups = kCompiled[k]->captures(lines[i]);
      if (!groups) continue;
      // The statistic is settled by the match itself, before its number is read. If the number
      // then fails to read, the key stays out of the record and later lines are not tried for it.
      pending[k] = false;
      --left;
      std::string digits = (*groups)[1];
      // Thousands separators go first, since the number readers are given bare digits: "12,345"
      // becomes 12345, and "2,345.6" becomes 2345.6.
      std::erase(digits, ',');
      // The integer reading is tried first so that whole counts are stored as integers; values
      // with decimals, such as the means, fall through to the float reading.
      if (const auto n = strict_int(digits)) {
        record[kJcviStatistics[k].key] = *n;
      } else if (const auto x = strict_float(digits)) {
        record[kJcviStatistics[k].key] = *x;
      }
    }
  }
  return record;
}

}  // namespace

JcviModule::JcviModule()
    : GroupDModule(BaseReportfoldModule("jcvi", "JCVI Genome Annotation", "jcvi", "https://github.com/tanghaibao/jcvi",
                                        "Computes statistics on genome annotation.", std::nullopt,
                                        "10.5281/zenodo.31631")) {}

// Reads one report into data. A file that lacks the heading, or in which no statistic is found,
// returns early and leaves an earlier record of the same sample as it was.
void JcviModule::parse_logs(const Json& f) {
  const std::string text = text_entry(f, "f");
  const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
  // The lines are views into text, so text has to stay alive and unchanged until jcvi_statistics
  // has returned.
  const auto lines = text_lines(text);
  if (lines.size() < 3 || !lines[0].starts_with("===") || !lines[2].starts_with("---")) return;
  // The level is asked first so that the message is not built when debug output is off.
  if (data.count(s_name) && kJcviLog.on(LogLevel::Debug))
    kJcviLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  Json record = jcvi_statistics(lines);
  if (record.empty()) return;
  base.note_record(data, s_name, f);
  data[s_name] = std::move(record);
  base.add_data_source(f);
}

// Parses every matching file, then drops ignored samples before the emptiness test, the count and
// the saved table, so all of these see the same set of samples. If filtering leaves nothing, the
// result is the same as when no file was found.
std::optional<std::string> JcviModule::run() {
  for (const Json& f : base.find_log_files("jcvi")) parse_logs(f);
  data = base.ignore_samples(std::move(data));
  if (data.empty()) return "ModuleNoSamplesFound";
  kJcviLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " jcvi logs");
  save_sample_table(base, data, "reportfold_jcvi");
  base.general_stats_addcols(
      sample_values(data),
      {{"genes", Json{{"title", "Number of genes"}, {"description", "Number of genes"}}},
       {"mean_gene_size", Json{{"title", "Mean gene length (bp)"}, {"description", "Mean gene length"}}},
       {"transcripts", Json{{"title", "Number of transcripts"}, {"description", "Number of transcripts"}}}});
  // These four sections are added whenever at least one sample is left, whichever statistics its
  // record holds.
  for (const JcviSection& s : kJcviSections) {
    types::Section section(s.name, s.anchor, s.id, "jcvi");
    section.description = s.description;
    base.add_section(std::move(section));
  }
  // Distributions of feature lengths and exon counts are sections of their own once a record holds
  // them; the report's statistics lines give none, so these stay out of reports read today.
  const auto any_holds = [this](std::initializer_list<const char*> keys) {
    // True as soon as one record of any sample holds one of the keys, so a single sample is enough
    // to bring the section into the report.
    for (const auto& [name, record] : data)
      for (const char* key : keys)
        if (record.contains(key)) return true;
    return false;
  };
  // One of the three length keys is enough, as the section covers genes, exons and introns
  // together.
  if (any_holds({"gene_length", "exon_length", "intron_length"})) {
    types::Section section("Feature length distribution", "jcvi_feature_length", "jcvi_feature_length_plot", "jcvi");
    section.description = "This plot shows the distribution of gene, exon and intron length (if available).";
    section.helptext =
        "Values are binned in buckets as follows:\n\n"
        "* Gene length: 100bp (e.g. the value at 150bp represents the number of genes having a length between 100 "
        "and 199bp).\n"
        "* Exon length: 25bp (e.g. the value at 112bp represents the number of exons having a length between 100 and "
        "124bp).\n"
        "* Intron length: 25bp (e.g. the value at 112bp represents the number of introns having a length between 100 "
        "and 124bp).";
    base.add_section(std::move(section));
  }
  if (any_holds({"exon_count"})) {
    types::Section section("Exon count distribution", "jcvi_exon_count", "jcvi_exon_count_plot", "jcvi");
    section.description = "This plot shows the distribution of exon number per genes.";
    section.helptext =
        "If you look at y-axis value corresponding to the x-axis value \"3\", you get the number of genes having 3 "
        "exons.";
    base.add_section(std::move(section));
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_jcvi() { return std::make_unique<JcviModule>(); }

}  // namespace orvan::reportfold::modules
