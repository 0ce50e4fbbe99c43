// The read trimmer's run logs, single-end and paired-end: reads (or pairs) in, surviving and
// dropped, from the first summary line; the sample named by the echoed command line's inputs
// (on its first line, or on the next one as the tool writes them).

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/modules/group_f.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kTrimmomaticLog("trimmomatic");

// A count too large to hold is 0; a share with decimal commas is read with points, 0.0 when unreadable.
Json count_of(const std::string& text) { return strict_int(text).value_or(0); }
Json share_of(std::string text) {
  for (char& c : text)
    if (c == ',') c = '.';
  const auto value = strict_float(text);
  return value ? float_json(*value) : Json(0.0);
}

bool input_file(std::string_view piece) {
  for (const std::string_view end : {".fastq", ".fq", ".gz", ".dat"})
    if (piece.ends_with(end)) return true;
  return false;
}

// The record of a summary line: each key's capture group, counts and shares alternating as listed.
Json summary_record(const std::vector<std::string>& groups, const std::vector<const char*>& keys) {
  Json record = Json::object();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string_view key = keys[i];
    record[keys[i]] = key.ends_with("_pct") ? share_of(groups[i + 1]) : count_of(groups[i + 1]);
  }
  return record;
}

}  // namespace

TrimmomaticModule::TrimmomaticModule()
    : GroupFModule(BaseReportfoldModule(
          "trimmomatic", "Trimmomatic", "trimmomatic", "http://www.usadellab.org/cms/?page=trimmomatic",
          "Read trimming tool for Illumina NGS data.", std::nullopt, "10.1093/bioinformatics/btu170")) {}

void TrimmomaticModule::parse_logs(const Json& f) {
  static const core::Regex single =
      *core::Regex::compile(R"(Input Reads: (\d+) Surviving: (\d+) \(([\d\.,]+)%\) Dropped: (\d+) \(([\d\.,]+)%\))");
  static const core::Regex paired = *core::Regex::compile(
      R"(Input Read Pairs: (\d+) Both Surviving: (\d+) \(([\d\.,]+)%\) Forward Only Surviving: (\d+) )"
      R"(\(([\d\.,]+)%\) Reverse Only Surviving: (\d+) \(([\d\.,]+)%\) Dropped: (\d+) \(([\d\.,]+)%\))");
  static const std::vector<const char*> kSingle = {"input_reads", "surviving", "surviving_pct", "dropped",
                                                   "dropped_pct"};
  static const std::vector<const char*> kPaired = {"input_read_pairs",
                                                   "surviving",
                                                   "surviving_pct",
                                                   "forward_only_surviving",
                                                   "forward_only_surviving_pct",
                                                   "reverse_only_surviving",
                                                   "reverse_only_surviving_pct",
                                                   "dropped",
                                                   "dropped_pct"};
  const std::string text = text_entry(f, "f");
  std::optional<std::string> s_name;
  bool from_command = false;  // a name taken from the echoed command line, not the file's own
  const std::vector<std::string_view> lines = text_lines(text);
  for (std::size_t at = 0; at < lines.size(); ++at) {
    const std::string_view line = lines[at];
    if (!s_name) {
      const bool se = line.starts_with("TrimmomaticSE:");
      if (se || line.starts_with("TrimmomaticPE:")) {
        std::vector<std::string_view> inputs;
        for (const std::string_view piece : split_words(line))
          if (input_file(piece)) inputs.push_back(piece);
        // The tool itself writes "TrimmomaticPE: Started with arguments:" and its arguments on
        // the next line: without them every run would be named after its log file.
        if (inputs.empty() && at + 1 < lines.size())
          for (const std::string_view piece : split_words(lines[at + 1]))
            if (input_file(piece)) inputs.push_back(piece);
        if (!inputs.empty()) {
          std::string raw(inputs[0]);
          if (!se && inputs.size() > 1) raw += " " + std::string(inputs[1]);
          s_name = base.clean_s_name(raw, f);
          from_command = true;
          if (sample_data.count(*s_name))
            kTrimmomaticLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + *s_name);
          base.add_data_source(f);
        }
      }
      if (const Json* own = string_member(f, "s_name"); !s_name && own) s_name = own->get<std::string>();
      if (!s_name) continue;
    }
    // A record named after the file's own name replaces an earlier one without a word, as it
    // logs no duplicate line either; one named from the command line is told.
    const auto note = [&] { base.note_record(&sample_data, from_command && sample_data.count(*s_name), *s_name, f); };
    if (const auto groups = single.captures(line)) {
      note();
      sample_data[*s_name] = summary_record(*groups, kSingle);
      return;
    }
    if (const auto groups = paired.captures(line)) {
      note();
      sample_data[*s_name] = summary_record(*groups, kPaired);
      return;
    }
  }
}

std::optional<std::string> TrimmomaticModule::run() {
  for (const Json& f : base.find_log_files("trimmomatic")) parse_logs(f);
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kTrimmomaticLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " trimmomatic logs");
  save_sample_table(base, sample_data, "reportfold_trimmomatic");
  base.general_stats_addcols(sample_values(sample_data), {{"dropped_pct", Json{{"title", "% Dropped"},
                                                                               {"description", "% Dropped reads"},
                                                                               {"max", 100},
                                                                               {"min", 0},
                                                                               {"suffix", "%"},
                                                                               {"scale", "OrRd"}}}});
  Section section("Trimmomatic: Surviving Reads", "trimmomatic", "trimmomatic_plot", "trimmomatic");
  section.description = "This plot shows the number of reads surviving after trimming.";
  Json samples = Json::object();
  for (const auto& [name, record] : sample_data) {
    Json bars = Json::object();
    for (const auto& [bar, key] : {std::pair{"Surviving", "surviving"}, std::pair{"Dropped", "dropped"}})
      if (const auto value = number_strict(record.value(key, Json()))) bars[bar] = *value;
    if (!bars.empty()) samples[name] = std::move(bars);
  }
  if (!samples.empty())
    section.plot = plot_spec("bar", "samples", std::move(samples),
                             Json{{"id", "trimmomatic_reads"}, {"title", "Trimmomatic Surviving Reads"}});
  base.add_section(std::move(section));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_trimmomatic() { return std::make_unique<TrimmomaticModule>(); }

}  // namespace orvan::reportfold::modules
