// The bacterial RNA-seq tool's run summaries: per sample block, the aligned reads split by the nine
// percentage lines that follow them (genes by kind and strand, and unannotated regions).

#include <array>
#include <cmath>
#include <limits>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_f.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kRockhopperLog("rockhopper");

// Order matters here: entry k names the k-th line after a "Successfully aligned reads" line, so
// moving an entry credits its percentage to another category. The same strings are the keys of
// each sample's record and of the general statistics columns set up in run().
constexpr std::array<const char*, 9> kCategories = {"mRNA-sense",     "mRNA-antisense",  "rRNA-sense",
                                                    "rRNA-antisense", "tRNA-sense",      "tRNA-antisense",
                                                    "ncRNA-sense",    "ncRNA-antisense", "unannotated"};

using Counters = std::unordered_map<std::string, std::int64_t>;

// Each counter is entered at zero, so a block that lacks its total or some percentage lines still
// yields a complete record.
Counters fresh() {
  Counters c{{"total-reads", 0}};
  for (const char* k : kCategories) c[k] = 0;
  return c;
}

// Group 1 of the first match in the line, or nothing.
std::optional<std::string> group_of(const core::Regex& pattern, std::string_view line) {
  const auto groups = pattern.captures(line);
  if (!groups || groups->size() < 2) return std::nullopt;
  return (*groups)[1];
}

// Converting a double outside the 64-bit range to an integer is undefined in C++, so such values
// are clamped first. The bounds differ on purpose: 2^63 is the first value too large, hence >=,
// while -2^63 itself still fits, hence the strict <.
std::int64_t saturated(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (v < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

}  // namespace

RockhopperModule::RockhopperModule()
    : GroupFModule(
          BaseReportfoldModule(
              "rockhopper", "Rockhopper", "rockhopper", "https://cs.wellesley.edu/~btjaden/Rockhopper/",
              "Bacterial RNA-seq analysis: align reads to coding sequences, rRNAs, tRNAs, and miscellaneous RNAs")
              .with_doi({"10.1016/j.ymeth.2019.03.026", "10.1186/s13059-014-0572-2", "10.1093/nar/gkt444"})) {
  // The module's comment, not text added to its introduction.
  base.comment =
      "It can align on both the sense and anti-sense strand, assemble transcripts, identify transcript boundaries, "
      "discover novel transcripts such as small RNAs";
}

// One forward pass driven by line prefixes: a header closes the block before it and names the
// next, and the total and aligned lines fill the counters of the open block. Within one text the
// first block stored under a name wins, whereas run() lets a later file replace an earlier one.
std::unordered_map<std::string, Counters> RockhopperModule::parse_rockhopper_summary(const std::string& text,
                                                                                     const Json& f) const {
  std::unordered_map<std::string, Counters> samples;
  const std::vector<std::string_view> lines = text_lines(text);
  std::string s_name;
  Counters counters = fresh();
  // Each header starts a block of its own: counts of a block that is not stored (no name yet, or a
  // name stored before) are dropped rather than carried into the next one.
  auto close = [&] {
    if (!s_name.empty() && !samples.count(s_name)) samples.emplace(s_name, counters);
    counters = fresh();
  };
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    if (line.starts_with("Aligning sequencing reads from file:")) {
      close();
      // The prefix test guarantees a colon, and the first one found is the prefix's own, so a path
      // that contains further colons is kept whole.
      s_name = base.clean_s_name(std::string(trim(line.substr(line.find(':') + 1))), f);
    } else if (line.starts_with("Aligning sequencing reads from files:")) {
      close();
      // The plural header has its file names on the following line. If it is the last line, s_name
      // keeps its old value, but close() has already stored that name, so the final close() adds
      // nothing.
      if (n + 1 < lines.size()) s_name = base.clean_s_name(std::string(trim(lines[n + 1])), f);
    } else if (line.starts_with("Total reads:")) {
      static const core::Regex total_line = *core::Regex::compile(R"(Total reads:\s*(\d*))");
      // The total is assigned, so the last readable one in a block counts, while the category
      // counts below add up.
      if (const auto total = strict_int(group_of(total_line, line).value_or(""))) counters["total-reads"] = *total;
    } else if (line.starts_with("Successfully aligned reads")) {
      static const core::Regex aligned_line = *core::Regex::compile(R"(Successfully aligned reads:\s*(\d*))");
      static const core::Regex percent = *core::Regex::compile(R"((\d+)%)");
      const double aligned = static_cast<double>(strict_int(group_of(aligned_line, line).value_or("")).value_or(0));
      // Category k is read from line n + 1 + k, and the window stops at the end of the text. A
      // line without a percentage still uses up its place, so later categories stay in step. The
      // outer index is not advanced, so a header inside the window still opens its own block.
      for (std::size_t k = 0; k < kCategories.size() && n + 1 + k < lines.size(); ++k) {
        const auto pct = group_of(percent, lines[n + 1 + k]);
        if (!pct) continue;
        const double p = static_cast<double>(strict_int(*pct).value_or(0));
        std::int64_t& counter = counters[kCategories[k]];
        // Adding lets a block with several aligned lines sum them. Each share is rounded by
        // itself: 37% of 1234 reads is 456.58 and counts as 457, so the nine counts need not add
        // up exactly to the aligned figure.
        counter = add_count(counter, saturated(std::round(p * aligned / 100.0)));
      }
    }
  }
  // No header follows the last block, so it has to be closed here or its sample would be lost.
  close();
  return samples;
}

std::optional<std::string> RockhopperModule::run() {
  for (const Json& f : base.find_log_files("rockhopper")) {
    // The loop needs a non-const reference to the counters because operator[] on an unordered_map
    // is not a const operation.
    for (auto& [s_name, counters] : parse_rockhopper_summary(text_entry(f, "f"), f)) {
      Json record = Json::object();
      std::int64_t sum = 0;
      for (const char* k : kCategories) {
        record[k] = counters[k];
        sum = add_count(sum, counters[k]);
      }
      // Derived from the nine rounded counts, not from the aligned figure in the log: with 1000
      // reads in total and counts summing to 799, this is 201 even if the log says 800 aligned.
      record["unaligned"] = sub_count(counters["total-reads"], sum);
      base.add_data_source(f);
      // Names within one text are already unique, so a hit here means that an earlier file gave
      // the same sample.
      if (sample_data.count(s_name))
        kRockhopperLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      base.note_record(sample_data, s_name, f);
      sample_data[s_name] = std::move(record);
    }
  }
  sample_data = base.ignore_samples(std::move(sample_data));
  // Tested after the ignore filter, so a run whose samples were all filtered out is reported as
  // having none. The returned text signals that outcome; nullopt signals success.
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kRockhopperLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " Rockhopper reports");
  save_sample_table(base, sample_data, "reportfold_rockhopper");
  base.general_stats_addcols(sample_values(sample_data),
                             {{"mRNA-sense", Json{{"title", "CDS Reads"},
                                                  {"description", "Reads aligned to coding regions"},
                                                  {"min", 0},
                                                  {"scale", "Blues"},
                                                  {"shared_key", "read_count"}}},
                              {"mRNA-antisense", Json{{"title", "CDS Reads (a/s)"},
                                                      {"description", "Antisense reads aligned to coding regions"},
                                                      {"min", 0},
                                                      {"scale", "Blues"},
                                                      {"shared_key", "read_count"},
                                                      {"hidden", true}}},
                              {"rRNA-sense", Json{{"title", "rRNA Reads"},
                                                  {"description", "Reads aligned to rRNA"},
                                                  {"min", 0},
                                                  {"scale", "Blues"},
                                                  {"shared_key", "read_count"}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_rockhopper() { return std::make_unique<RockhopperModule>(); }

}  // namespace orvan::reportfold::modules
