// The variant-file program's transition/transversion statistics: ratios by alternative allele
// count and by quality threshold, and the counts of each kind of change, one table per kind with
// a plot of its points.

#include <array>
#include <cmath>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/modules/group_g.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads three whitespace-separated table formats with one loop, steered by a small description of
// each format. run() pairs each description with the member table it fills, so the parsing code is
// shared and only the field positions and key handling differ. After the loop the three tables are
// filtered, counted together, saved and plotted, and an empty table is passed over. A run counts
// as empty only when all three tables are.
const ModuleLog kVcftoolsLog("vcftools");

// The value's index must stay below the required field count, since that count is the only bounds
// check before the field is read.
struct TstvKind {
  const char* sp_key;
  std::size_t fields;    // at least this many
  std::size_t value;     // the value's field (from 0)
  bool key_as_number;    // the first field read as a number, else as text
  bool skip_not_finite;  // lines whose value is not finite are dropped, else stored as null
};

}  // namespace

VcftoolsModule::VcftoolsModule()
    : GroupGModule(BaseReportfoldModule("vcftools", "VCFTools", "vcftools", "https://vcftools.github.io",
                                        "Program to analyse and reporting on VCF files.", std::nullopt,
                                        "10.1093/bioinformatics/btr330")) {}

std::optional<std::string> VcftoolsModule::run() {
  // The entries follow the order of the struct's fields. For the first kind a line needs 4 fields,
  // its value is the last of those, its key is numeric, and values that are not finite are kept.
  const std::array<std::pair<TstvKind, SampleData*>, 3> kinds{{
      {{"vcftools/tstv_by_count", 4, 3, true, false}, &tstv_by_count},
      {{"vcftools/tstv_by_qual", 7, 6, true, true}, &tstv_by_qual},
      {{"vcftools/tstv_summary", 2, 1, false, false}, &tstv_summary},
  }};
  for (const auto& [kind, table] : kinds) {
    for (const Json& f : base.find_log_files(kind.sp_key)) {
      const std::string text = text_member(f, "f");
      const std::string s_name = base.clean_s_name(text_member(f, "s_name"), f);
      Json points = Json::object();
      const auto lines = text_lines(text);
      // Starts at 1 to pass over the header line; a file with no lines or only a header gives no
      // points.
      for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto fields = split_words(lines[i]);
        if (fields.size() < kind.fields) continue;
        const auto value = strict_float(fields[kind.value]);
        // An unreadable value drops the line for each kind, while one that is not finite drops it
        // only for the quality table.
        if (!value || (kind.skip_not_finite && !std::isfinite(*value))) continue;
        std::string key(fields[0]);
        if (kind.key_as_number) {
          const auto number = strict_float(fields[0]);
          if (!number) continue;
          // Writing the key back from its number gives equal values one spelling, so "5" and "5.0"
          // name the same point.
          key = shortest_decimal(*number);
        }
        // A key met twice in a file keeps its last value.
        points[key] = float_json(*value);
      }
      // A file without points adds neither a sample nor a data source, and does not replace an
      // earlier record of the same name.
      if (points.empty()) continue;
      base.add_data_source(f);
      (*table)[s_name] = std::move(points);
    }
  }
  base.find_log_files("vcftools/relatedness2");  // relatedness output adds nothing
  tstv_by_count = base.ignore_samples(std::move(tstv_by_count));
  tstv_by_qual = base.ignore_samples(std::move(tstv_by_qual));
  tstv_summary = base.ignore_samples(std::move(tstv_summary));
  // Counts records, not distinct samples: one sample present in all three tables adds 3.
  const std::size_t total = tstv_by_count.size() + tstv_by_qual.size() + tstv_summary.size();
  if (total == 0) return "ModuleNoSamplesFound";
  kVcftoolsLog(LogLevel::Info, "Found " + std::to_string(total) + " vcftools reports");
  if (!tstv_by_count.empty()) save_sample_table(base, tstv_by_count, "vcftools_tstv_by_count");
  if (!tstv_by_qual.empty()) save_sample_table(base, tstv_by_qual, "vcftools_tstv_by_qual");
  if (!tstv_summary.empty()) save_sample_table(base, tstv_summary, "vcftools_tstv_summary");
  // Adds one section with its plot, or nothing for an empty table. The points are copied into the
  // plot, so the member table stays whole, and the config is taken by value so that it can be
  // moved on.
  auto add = [this](const SampleData& table, const char* name, const char* id, const char* description,
                    const char* plot_type, Json config) {
    if (table.empty()) return;
    Section section(name, "vcftools", id, "vcftools");
    section.description = description;
    Json samples = Json::object();
    for (const auto& [s_name, points] : table) samples[s_name] = points;
    section.plot = plot_spec(plot_type, "samples", std::move(samples), std::move(config));
    base.add_section(std::move(section));
  };
  add(tstv_by_count, "TsTv by Count", "vcftools-tstv-by-count",
      "The transition to transversion ratio as a function of alternative allele count from the output of vcftools "
      "TsTv-by-count.",
      "xy_line",
      Json{{"id", "vcftools_tstv_by_count"},
           {"title", "VCFTools: TsTv by Count"},
           {"ylab", "TsTv Ratio"},
           {"xlab", "Alternative Allele Count"},
           {"xmin", 0},
           {"ymin", 0}});
  add(tstv_by_qual, "TsTv by Qual", "vcftools-tstv-by-qual",
      "The transition to transversion ratio as a function of SNP quality threshold.", "xy_line",
      Json{{"id", "vcftools_tstv_by_qual"},
           {"title", "VCFTools: TsTv by Qual"},
           {"ylab", "TsTv Ratio"},
           {"xlab", "SNP Quality Threshold"}});
  // The keys here are the kinds of change, kept as text, so this table is drawn as bars and not as
  // a line over a numeric axis.
  add(tstv_summary, "TsTv Summary", "vcftools-tstv-summary",
      "Summary counts of each type of transition and transversion SNPs.", "bar_graph",
      Json{{"id", "vcftools_tstv_summary"}, {"title", "VCFTools: TsTv Summary"}, {"ylab", "Count"}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_vcftools() { return std::make_unique<VcftoolsModule>(); }

}  // namespace orvan::reportfold::modules
