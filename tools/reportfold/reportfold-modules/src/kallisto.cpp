// The pseudoaligner's quantification logs: each block from a "will process" line to the
// abundance step is one sample, named after its first read file, with its read counts and the
// estimated fragment length.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kKallistoLog("kallisto");

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The path's last component ("/" and "\" both separate; trailing separators and "." components
// do not count); none for a path that ends in "..".
std::string final_component(std::string_view path) {
  // Strips the end of the path until it is a real name: "runs/a/./" loses the slash, then the dot,
  // then the next slash, which leaves "runs/a" and so "a".
  for (;;) {
    while (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
    // A final dot counts as a component only when it stands alone or after a separator, so a name
    // such as "reads." keeps its dot.
    if (path == "." || (path.size() >= 2 && path.back() == '.' && is_separator(path[path.size() - 2]))) {
      path.remove_suffix(1);
      continue;
    }
    break;
  }
  std::size_t start = path.size();
  while (start > 0 && !is_separator(path[start - 1])) --start;
  const std::string_view last = path.substr(start);
  return last == ".." ? std::string() : std::string(last);
}

// A count with its thousands separators dropped; 0 when it does not read.
double count_value(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c != ',') digits += c;
  return strict_float(digits).value_or(0);
}

// What a sample's block has given so far.
struct Block {
  // The two flags tell a figure that was not in the log from one that was stated as 0.
  bool counted = false;
  double total = 0;
  double pseudoaligned = 0;
  bool has_fragment = false;
  double fragment = 0;
};

}  // namespace

KallistoModule::KallistoModule()
    : GroupEModule(BaseReportfoldModule(
          "kallisto", "Kallisto", "kallisto", "https://pachterlab.github.io/kallisto/",
          "Quantifies abundances of transcripts (or more generally, of target sequences) from RNA-Seq data",
          std::nullopt, "10.1038/nbt.3519")) {}

// Walks each log with two pieces of state: the pending sample name and the figures of its block. A
// "will process" line sets the name, the following lines fill the block, and the abundance line
// stores the record and clears both.
std::optional<std::string> KallistoModule::run() {
  // Only the entry numbered 1 matches, so a sample's further files do not rename it. The path is
  // in group 2, because group 1 holds the word pair, file or sample.
  static const core::Regex kName = *core::Regex::compile(R"(\[quant\] will process (pair|file|sample) 1: (\S+))");
  static const core::Regex kCounts =
      *core::Regex::compile(R"(\[quant\] processed ([\d,]+) reads, ([\d,]+) reads pseudoaligned)");
  static const core::Regex kFragment =
      *core::Regex::compile(R"(\[quant\] estimated average fragment length: ([\d\.]+))");
  for (const Json& f : base.find_log_files("kallisto")) {
    const std::string text = text_entry(f, "f");
    // Name and block are declared per file, so a run that broke off before the abundance step is
    // not stored and cannot reach into the next log.
    std::optional<std::string> pending;
    Block block;
    for (std::string_view line : text_lines(text)) {
      // Only the file name of the path goes into the sample name: "reads/s1_1.fq.gz" is cleaned as
      // "s1_1.fq.gz".
      if (auto m = kName.captures(line)) pending = base.clean_s_name(final_component((*m)[2]), f);
      if (!pending) continue;  // counts before a sample is named, or after it ended, belong to none
      if (auto m = kCounts.captures(line)) {
        block.counted = true;
        block.total = count_value((*m)[1]);
        block.pseudoaligned = count_value((*m)[2]);
      }
      if (auto m = kFragment.captures(line)) {
        block.has_fragment = true;
        block.fragment = strict_float((*m)[1]).value_or(0);
      }
      // Everything below runs only on the line that ends a block.
      if (line.find("quantifying the abundances") == std::string_view::npos) continue;
      if (samples.count(*pending))
        kKallistoLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + *pending);
      base.add_data_source(f);
      // A block that never stated its read counts gives no record, so a record always has all four
      // read figures.
      if (block.counted) {
        Json record = Json::object();
        record["total_reads"] = block.total;
        record["pseudoaligned_reads"] = block.pseudoaligned;
        record["not_pseudoaligned_reads"] = block.total - block.pseudoaligned;
        // With 1000 reads, 850 of them pseudoaligned, the record gets 150 not pseudoaligned and 85
        // percent. The test keeps a run without reads from dividing by zero.
        record["percent_aligned"] = block.total != 0 ? block.pseudoaligned / block.total * 100 : 0.0;
        // The key is left out when the log states no length, instead of being stored as 0.
        if (block.has_fragment) record["fragment_length"] = block.fragment;
        base.note_record(samples, *pending, f);
        samples[*pending] = std::move(record);
      }
      // Clearing the name makes the loop skip lines until the next sample is named, and the fresh
      // block keeps this sample's counts and fragment length from passing to the next one.
      pending.reset();
      block = Block();
    }
  }
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kKallistoLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " kallisto reports");
  base.add_software_version("");  // the logs name no version
  // Saved after the filtering above, so ignored samples are not in the raw data.
  report::save_raw_data("kallisto", "main", "reportfold_kallisto", report::ModuleRawData::from(samples));
  std::map<std::string, Json> headers;
  headers["fragment_length"] = Json{{"title", "Frag Length"},
                                    {"description", "Estimated average fragment length"},
                                    {"min", 0},
                                    {"suffix", "bp"},
                                    {"scale", "RdYlGn"}};
  headers["percent_aligned"] =
      Json{{"title", "% Aligned"}, {"description", "% processed reads that were pseudoaligned"},
           {"max", 100},           {"min", 0},
           {"suffix", "%"},        {"scale", "YlGn"}};
  headers["pseudoaligned_reads"] = Json{{"title", "M Aligned"},
                                        {"description", "Pseudoaligned reads (millions)"},
                                        {"min", 0},
                                        {"scale", "PuRd"},
                                        {"shared_key", "read_count"}};
  base.general_stats_addcols(sample_values(samples), std::move(headers));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_kallisto() { return std::make_unique<KallistoModule>(); }

}  // namespace orvan::reportfold::modules
