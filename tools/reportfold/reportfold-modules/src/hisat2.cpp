// The spliced aligner's summaries, one or more per file: each summary's read and pair counts end
// at its overall-rate line, under the file's name or the reads of an aligner command line before it.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_h.hpp"

namespace orvan::reportfold::modules {
namespace {

// Walks each summary file once, gathering counts in a pending object until an overall-rate line
// closes the summary and moves them into hisat2_data under the current sample name. A command line
// met on the way changes that name for the summaries after it. run() drives this over all files,
// filters the samples, and then writes the table, one General Statistics column and up to two
// sections. The patterns are shared by all calls and tied to record fields by name.
const ModuleLog kHisat2Log("hisat2");

struct Hisat2Count {
  const char* field;
  core::Regex re;
};

// Each count pattern captures its number in group 1, and the field beside it becomes the record's
// key. The wording keeps the kinds apart: "Aligned 1 time" cannot match a paired line, where
// "concordantly" or "discordantly" follows "Aligned".
struct Hisat2Patterns {
  // The capture stops at a comma or white space, so "-1 a_1.fq,b_1.fq" names the sample from
  // "a_1.fq" alone. The greedy part before it picks the last -1 or -U option on the line.
  core::Regex command = *core::Regex::compile(R"(hisat2 .+ -[1U] ([^\s,]+))");
  core::Regex rate = *core::Regex::compile(R"(Overall alignment rate: ([\d\.]+)%)");
  std::array<Hisat2Count, 9> counts = {{
      {"unpaired_total", *core::Regex::compile(R"(Total(?: unpaired)? reads: (\d+))")},
      {"unpaired_aligned_none", *core::Regex::compile(R"(Aligned 0 times?: (\d+) \([\d\.]+%\))")},
      {"unpaired_aligned_one", *core::Regex::compile(R"(Aligned 1 time: (\d+) \([\d\.]+%\))")},
      {"unpaired_aligned_multi", *core::Regex::compile(R"(Aligned >1 times: (\d+) \([\d\.]+%\))")},
      {"paired_total", *core::Regex::compile(R"(Total pairs: (\d+))")},
      {"paired_aligned_none",
       *core::Regex::compile(R"(Aligned concordantly or discordantly 0 time: (\d+) \([\d\.]+%\))")},
      {"paired_aligned_one", *core::Regex::compile(R"(Aligned concordantly 1 time: (\d+) \([\d\.]+%\))")},
      {"paired_aligned_multi", *core::Regex::compile(R"(Aligned concordantly >1 times: (\d+) \([\d\.]+%\))")},
      {"paired_aligned_discord_one", *core::Regex::compile(R"(Aligned discordantly 1 time: (\d+) \([\d\.]+%\))")},
  }};
};

const Hisat2Patterns& hisat2_patterns() {
  // Built on the first call, so the patterns are compiled once however many files are read.
  static const Hisat2Patterns p;
  return p;
}

}  // namespace

Hisat2Module::Hisat2Module()
    : GroupHModule(BaseReportfoldModule("hisat2", "HISAT2", "hisat2", "https://daehwankimlab.github.io/hisat2/",
                                        "Maps DNA or RNA reads against a genome or a population of genomes")
                       .with_doi({"10.1038/nmeth.3317", "10.1038/s41587-019-0201-4"})) {}

void Hisat2Module::parse_logs(const Json& f) {
  const Hisat2Patterns& re = hisat2_patterns();
  const std::string text = text_entry(f, "f");
  // The object test comes first because find() gives nothing useful on another JSON kind; without
  // a string "s_name" the file name is cleaned instead.
  const auto s_name_entry = f.is_object() ? f.find("s_name") : f.end();
  std::string s_name = f.is_object() && s_name_entry != f.end() && s_name_entry->is_string()
                           ? s_name_entry->get<std::string>()
                           : base.clean_s_name(text_entry(f, "fn"), f);
  // Lives outside the loop because a summary spans many lines and is complete only at its rate
  // line. Counts with no rate line after them are never stored.
  Json pending = Json::object();
  for (std::string_view line : text_lines(text)) {
    if (const auto g = re.command.captures(line)) {
      s_name = base.clean_s_name((*g)[1], f);
      if (kHisat2Log.on(LogLevel::Debug))
        kHisat2Log(LogLevel::Debug, "Found a HISAT2 command, updating sample name to '" + s_name + "'");
    }
    for (const Hisat2Count& c : re.counts)
      if (const auto g = c.re.captures(line))
        if (const auto value = strict_int((*g)[1])) pending[c.field] = *value;
    const auto g = re.rate.captures(line);
    if (!g) continue;
    const auto rate = strict_float((*g)[1]);
    // The pattern also admits text such as "1.2.3", so the conversion is checked; when it fails
    // the summary is not closed at this line.
    if (!rate) continue;
    pending["overall_alignment_rate"] = float_json(*rate);
    if (hisat2_data.count(s_name) && kHisat2Log.on(LogLevel::Debug))
      kHisat2Log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    base.note_record(hisat2_data, s_name, f);
    // The exchange hands the counts over and leaves an empty object, so a second summary in the
    // same file starts with none of the first one's counts. Two summaries under one name leave the
    // later one.
    hisat2_data[s_name] = std::exchange(pending, Json::object());
  }
}

std::optional<std::string> Hisat2Module::run() {
  for (const Json& f : base.find_log_files("hisat2")) parse_logs(f);
  hisat2_data = base.ignore_samples(std::move(hisat2_data));
  if (hisat2_data.empty()) return "ModuleNoSamplesFound";
  kHisat2Log(LogLevel::Info, "Found " + std::to_string(hisat2_data.size()) + " hisat2 reports");
  base.add_software_version("", std::nullopt);
  save_sample_table(base, hisat2_data, "reportfold_hisat2");
  base.general_stats_addcols(sample_values(hisat2_data),
                             {{"overall_alignment_rate", Json({{"title", "% Aligned"},
                                                               {"description", "overall alignment rate"},
                                                               {"max", 100},
                                                               {"min", 0},
                                                               {"suffix", "%"},
                                                               {"scale", "YlGn"}})}});
  // The sections show their descriptions only: no plot is drawn from the counts.
  bool single = false, paired = false;
  // The conditional yields one of the two flags itself, which is then set. A record with
  // "paired_total" counts as paired even if it also has unpaired counts, and a mixed run sets both
  // flags.
  for (const auto& [s, record] : hisat2_data) (record.contains("paired_total") ? paired : single) = true;
  struct Shown {
    bool wanted;
    const char *name, *id, *description;
  };
  const Shown shown[] = {
      {single, "HISAT2: SE Alignment Scores", "hisat2_se_plot", "Alignment scores for single-end reads."},
      {paired, "HISAT2: PE Alignment Scores", "hisat2_pe_plot",
       "Alignment scores for paired-end reads. Please note that single mate alignment counts are halved to tally "
       "with pair counts properly."},
  };
  // Single-end comes before paired-end, and a kind that no sample has is left out.
  for (const Shown& s : shown) {
    if (!s.wanted) continue;
    Section section(s.name, s.id, s.id, "hisat2");
    section.description = s.description;
    base.add_section(std::move(section));
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_hisat2() { return std::make_unique<Hisat2Module>(); }

}  // namespace orvan::reportfold::modules
