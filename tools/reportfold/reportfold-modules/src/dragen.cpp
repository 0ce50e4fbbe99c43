// The secondary-analysis platform's per-sample metric files: every numeric line of the mapping
// metrics (with the mapped share), and the fragment-length histograms, which only count a sample.

#include <cmath>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Two passes over the platform's files feed one result. The mapping pass turns each file into a
// record of its numeric metrics, derives the mapped share, then saves the table and adds the
// columns. The histogram pass keeps no figures and only adds names to found_samples. Both passes
// share the line splitter, and found_samples decides at the end whether the module reports
// anything.
const ModuleLog kDragenLog("dragen");

// A metric as stored: an integral value as a (saturated) integer, another finite one as a float.
Json dragen_value(double value) {
  // This test has to come first: an infinity equals its own truncation, so it would pass the next
  // test and reach the integer conversion. Such a value is stored as null instead.
  if (!std::isfinite(value)) return Json();
  if (value != std::trunc(value)) return value;
  return saturating_trunc(value);
}

// The comma-separated fields of each line that is neither empty nor a comment.
template <class Each>
void dragen_lines(std::string_view text, Each each) {
  for (std::string_view line : text_lines(text)) {
    // Trimming before the test means that a line of blanks counts as empty and an indented "#"
    // line as a comment. The fields are views into the text, so a callback must copy what it wants
    // to keep.
    line = trim_unicode(line);
    if (line.empty() || line.front() == '#') continue;
    each(split_at(line, ','));
  }
}

}  // namespace

DragenModule::DragenModule()
    : GroupCModule(BaseReportfoldModule(
          "dragen", "DRAGEN", "DRAGEN",
          "https://www.illumina.com/products/by-type/informatics-products/dragen-bio-it-platform.html",
          "Illumina Bio-IT Platform that uses FPGA for secondary analysis of sequencing data.")) {}

void DragenModule::add_mapping_metrics() {
  for (const Json& f : base.find_log_files("dragen/mapping_metrics")) {
    base.add_data_source(f);
    const std::string s_name = text_member(f, "s_name");
    if (s_name.empty()) continue;
    Json record = Json::object();
    dragen_lines(text_entry(f, "f"), [&](const std::vector<std::string_view>& fields) {
      // The third field is the metric's name and the fourth its value; the first two are ignored.
      // So "A,B,Mapped reads,90" stores 90 under "Mapped reads", and a name that comes again in
      // the file replaces the earlier value.
      if (fields.size() < 4 || fields[3] == "NA") return;
      if (const auto value = strict_float(fields[3])) record[std::string(fields[2])] = dragen_value(*value);
    });
    // A file without one numeric line gives neither a record nor a counted sample, though it has
    // already been noted as a source.
    if (record.empty()) continue;
    const auto mapped = number_strict(record.value("Mapped reads", Json()));
    const auto total = number_strict(record.value("Total input reads", Json()));
    // With 90 mapped of 120 input reads the share is 75.0. If either metric is missing or the
    // total is 0, the key is left out, which also avoids dividing by zero.
    if (mapped && total && *total > 0) record["Mapped reads pct"] = *mapped / *total * 100.0;
    found_samples.insert(s_name);
    samples[s_name] = std::move(record);
  }
  samples = base.ignore_samples(std::move(samples));
  // This ends only the mapping part; run() still goes on to the histograms, which can give samples
  // of their own.
  if (samples.empty()) return;
  save_sample_table(base, samples, "dragen_map_metrics");
  base.general_stats_addcols(sample_values(samples),
                             {{"Mapped reads pct", Json{{"title", "% Mapped"},
                                                        {"description", "% of reads mapped"},
                                                        {"max", 100},
                                                        {"min", 0},
                                                        {"suffix", "%"},
                                                        {"scale", "RdYlGn"}}},
                              {"Total input reads", Json{{"title", "Total reads"},
                                                         {"description", "Total number of input reads"},
                                                         {"scale", "Greens"},
                                                         {"shared_key", "read_count"},
                                                         {"hidden", true}}}});
}

std::optional<std::string> DragenModule::run() {
  add_mapping_metrics();
  for (const Json& f : base.find_log_files("dragen/fragment_length_hist")) {
    base.add_data_source(f);
    const std::string s_name = text_member(f, "s_name");
    if (s_name.empty()) continue;
    bool any = false;
    dragen_lines(text_entry(f, "f"), [&](const std::vector<std::string_view>& fields) {
      // One row with an integer second field is enough for the sample to count. The field is
      // trimmed here because only the line as a whole was trimmed before, so "150, 12" passes.
      if (fields.size() >= 2 && strict_int(trim_unicode(fields[1]))) any = true;
    });
    if (any) found_samples.insert(s_name);
  }
  // Either kind of file is enough on its own; the text is returned only when both passes gave no
  // name.
  if (found_samples.empty()) return "ModuleNoSamplesFound";
  kDragenLog(LogLevel::Info, "Found " + std::to_string(found_samples.size()) + " dragen samples");
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_dragen() { return std::make_unique<DragenModule>(); }

}  // namespace orvan::reportfold::modules
