// The short-read aligner's summaries, in whatever text they were captured: a file is cut into runs
// at each overall-time line, each run named after the file's folder or the gzipped reads on an
// aligner command line before it.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {
namespace {

// Each log is walked line by line, its counts gathered in one record that is stored under the
// sample name in force when the run ends. That state lives in parse_log, whose store lambda hands
// the record to samples and empties it; run then filters samples, saves the table and adds two
// columns. The compiled expressions are shared by all files through bowtie1_patterns.
struct Bowtie1Metric {
  const char* key;
  core::Regex re;
};

// The compile results are dereferenced unchecked, so any expression edited here must be valid.
struct Bowtie1Patterns {
  // The name ends at white space or a comma: of a_1.fq.gz,b_1.fq.gz only a_1.fq.gz is captured.
  core::Regex fastq = *core::Regex::compile(R"(([^\s,]+\.f(ast)?q\.gz))");
  std::array<Bowtie1Metric, 7> metrics = {{
      {"reads_processed", *core::Regex::compile(R"(# reads processed:\s+(\d+))")},
      {"reads_aligned", *core::Regex::compile(R"(# reads with at least one(?: reported)? alignment:\s+(\d+))")},
      {"reads_aligned_percentage",
       *core::Regex::compile(R"(# reads with at least one(?: reported)? alignment:\s+\d+\s+\(([\d\.]+)%\))")},
      {"not_aligned", *core::Regex::compile(R"(# reads that failed to align:\s+(\d+))")},
      {"not_aligned_percentage", *core::Regex::compile(R"(# reads that failed to align:\s+\d+\s+\(([\d\.]+)%\))")},
      {"multimapped", *core::Regex::compile(R"(# reads with alignments suppressed due to -m:\s+(\d+))")},
      {"multimapped_percentage",
       *core::Regex::compile(R"(# reads with alignments suppressed due to -m:\s+\d+\s+\(([\d\.]+)%\))")},
  }};
};

// The static is built on the first call and reused for later files, so the expressions are
// compiled once.
const Bowtie1Patterns& bowtie1_patterns() {
  static const Bowtie1Patterns p;
  return p;
}

}  // namespace

Bowtie1Module::Bowtie1Module()
    : GroupIModule(BaseReportfoldModule("bowtie1", "Bowtie 1", "bowtie1", "https://bowtie-bio.sourceforge.net/",
                                        "Ultrafast, memory-efficient short read aligner.", std::nullopt,
                                        "10.1186/gb-2009-10-3-r25")) {}

void Bowtie1Module::parse_log(const Json& f) {
  const Bowtie1Patterns& re = bowtie1_patterns();
  const ModuleLog log(base.key);
  const std::string text = text_entry(f, "f");
  const std::string folder_name = base.clean_s_name(text_entry(f, "root"), f);
  std::string s_name = folder_name;
  Json record = Json::object();
  // Captures by reference, so it uses the name and record as they stand when called. The exchange
  // leaves an empty object, so no count carries over into the next run.
  auto store = [&] {
    if (record.empty()) return;
    if (samples.count(s_name) && log.on(LogLevel::Debug))
      log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    base.note_record(samples, s_name, f);
    samples[s_name] = std::exchange(record, Json::object());
  };
  for (std::string_view line : text_lines(text)) {
    if (line.find("bowtie") != std::string_view::npos && line.find("q.gz") != std::string_view::npos) {
      if (const auto g = re.fastq.captures(line)) {
        s_name = base.clean_s_name((*g)[1], f);
        if (log.on(LogLevel::Debug))
          log(LogLevel::Debug, "Found a bowtie command, updating sample name to '" + s_name + "'");
      }
    }
    // The run must be stored before the name falls back to the folder, or its counts would lose
    // the name taken from the command line.
    if (line.find("Overall time:") != std::string_view::npos) {
      store();
      s_name = folder_name;
    }
    // Within a run a repeated line overwrites the earlier value, and a capture that does not read
    // as a number gives 0.
    for (const Bowtie1Metric& m : re.metrics)
      if (const auto g = m.re.captures(line)) record[m.key] = strict_float((*g)[1]).value_or(0.0);
  }
  // Covers text that ends without an overall time line; if nothing was gathered since the last
  // one, this does nothing.
  store();
}

std::optional<std::string> Bowtie1Module::run() {
  for (const Json& f : base.find_log_files("bowtie1")) parse_log(f);
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(samples.size()) + " bowtie1 reports");
  save_sample_table(base, samples, "bowtie1");
  Json percent = Json::object();
  percent["title"] = "% Aligned";
  percent["description"] = "% reads with at least one reported alignment";
  percent["max"] = 100;
  percent["min"] = 0;
  percent["suffix"] = "%";
  percent["scale"] = "YlGn";
  // A read count has no natural upper limit, so unlike the percentage column this one sets no max.
  Json aligned = Json::object();
  aligned["title"] = "Aligned";
  aligned["description"] = "reads with at least one reported alignment";
  aligned["min"] = 0;
  aligned["scale"] = "PuRd";
  aligned["shared_key"] = "read_count";
  base.general_stats_addcols(sample_values(samples),
                             {{"reads_aligned_percentage", percent}, {"reads_aligned", aligned}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_bowtie1() { return std::make_unique<Bowtie1Module>(); }

}  // namespace orvan::reportfold::modules
