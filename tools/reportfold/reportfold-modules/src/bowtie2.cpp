// The alignment summaries of the two read aligners that share one summary form: a total line, the
// paired and/or unpaired breakdown with indented counts, and the overall rate. Several summaries
// may follow one another in a file, named after the file or the reads on a logged command line.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/modules/group_l.hpp"

namespace orvan::reportfold::modules {
namespace {

// parse_logs runs a small state machine over each file: a total line opens a summary, a paired or
// unpaired line selects which counts the indented lines fill, and the overall rate closes it.
// save_sample then moves the record into sample_records and leaves it empty for the next summary.
// Parsing also raises single_end_blocks and paired_end_blocks, which later decide which plot
// sections appear. run parses all files before it filters the samples, saves the table, adds the
// column and draws the plots.
struct Bowtie2Count {
  const char* key;
  core::Regex re;
};

// The result is dereferenced unchecked, so every expression passed in must be valid.
core::Regex bowtie2_re(const char* expression) { return *core::Regex::compile(expression); }

struct Bowtie2Patterns {
  // Takes the first file after -1 or -U: "bowtie2 -x idx -1 a_1.fq,b_1.fq" gives a_1.fq. The .+ is
  // greedy, so if a line has several such options the last one is used.
  core::Regex command = bowtie2_re(R"(bowtie2 .+ -[1U] ([^\s,]+))");
  core::Regex total = bowtie2_re(R"((\d+) reads; of these:)");
  core::Regex unpaired = bowtie2_re(R"((\d+) \([\d\.]+%\) were unpaired; of these:)");
  core::Regex paired = bowtie2_re(R"((\d+) \([\d\.]+%\) were paired; of these:)");
  core::Regex overall = bowtie2_re(R"(([\d\.]+)% overall alignment rate)");
  // These three expressions also appear in paired_end under the mate keys. The text alone cannot
  // tell the cases apart; the current block decides which list is tried.
  std::array<Bowtie2Count, 3> single_end = {{
      {"unpaired_aligned_none", bowtie2_re(R"((\d+) \([\d\.]+%\) aligned 0 times)")},
      {"unpaired_aligned_one", bowtie2_re(R"((\d+) \([\d\.]+%\) aligned exactly 1 time)")},
      {"unpaired_aligned_multi", bowtie2_re(R"((\d+) \([\d\.]+%\) aligned >1 times)")},
  }};
  // The mate expressions do not match the concordant lines, because there the word concordantly
  // stands between "aligned" and the number of times.
  std::array<Bowtie2Count, 7> paired_end = {{
      {"paired_aligned_none", bowtie2_re(R"((\d+) \([\d\.]+%\) aligned concordantly 0 times)")},
      {"paired_aligned_one", bowtie2_re(R"((\d+) \([\d\.]+%\) aligned concordantly exactly 1 time)")},
      {"paired_aligned_multi", bowtie2_re(R"((\d+) \([\d\.]+%\) aligned concordantly >1 times)")},
      {"paired_aligned_discord_one", bowtie2_re(R"((\d+) \([\d\.]+%\) aligned discordantly 1 time)")},
      {"paired_aligned_mate_one", bowtie2_re(R"((\d+) \([\d\.]+%\) aligned exactly 1 time)")},
      {"paired_aligned_mate_multi", bowtie2_re(R"((\d+) \([\d\.]+%\) aligned >1 times)")},
      {"paired_aligned_mate_none", bowtie2_re(R"((\d+) \([\d\.]+%\) aligned 0 times)")},
  }};
};

const Bowtie2Patterns& bowtie2_patterns() {
  static const Bowtie2Patterns p;
  return p;
}

// Tells which breakdown the indented counts belong to; None means no breakdown line has been seen
// since the last total or overall line.
enum class Bowtie2Block { None, Single, Paired };

// The file's name without its trailing ".bowtie2" repeats, then its trailing ".log" repeats.
std::string bowtie2_default_name(std::string name) {
  // The order matters, since each ending is stripped in one pass: s1.log.bowtie2 becomes s1, but
  // s1.bowtie2.log becomes s1.bowtie2.
  for (const std::string_view ext : {std::string_view(".bowtie2"), std::string_view(".log")})
    while (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
      name.resize(name.size() - ext.size());
  return name;
}

double bowtie2_number(const Json& v) { return v.is_number() ? v.get<double>() : 0.0; }

}  // namespace

Bowtie2Module::Bowtie2Module()
    : GroupLModule(BaseReportfoldModule("bowtie2", "Bowtie 2 / HiSAT2", "bowtie2",
                                        "https://bowtie-bio.sourceforge.net/bowtie2/",
                                        "Results from both Bowtie 2 and HISAT2, tools for aligning reads against a "
                                        "reference genome.")
                       .with_doi({"10.1038/nmeth.1923", "10.1038/nmeth.3317", "10.1038/s41587-019-0201-4"})) {}

// Takes the record by reference and swaps in an empty object, so the caller can go on filling it
// for the next summary. An empty record is ignored, and a later sample of the same name replaces
// the earlier one.
void Bowtie2Module::save_sample(const std::string& s_name, Json& record, const Json& f) {
  if (record.empty()) return;
  const ModuleLog log(base.key);
  if (sample_records.count(s_name) && log.on(LogLevel::Debug))
    log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  base.note_record(sample_records, s_name, f);
  sample_records[s_name] = std::exchange(record, Json::object());
}

void Bowtie2Module::parse_logs(const Json& f) {
  const Bowtie2Patterns& re = bowtie2_patterns();
  const ModuleLog log(base.key);
  const std::string text = text_entry(f, "f");
  std::string s_name = base.clean_s_name(bowtie2_default_name(text_entry(f, "fn")), f);
  Json record = Json::object();
  // True while a summary is open. Outside one, lines are skipped unless they hold a command or a
  // total.
  bool in_summary = false;
  Bowtie2Block block = Bowtie2Block::None;
  // A count that does not fit the signed 64-bit range: 0 for the header lines.
  auto header_count = [](const std::string& digits) { return strict_int(digits).value_or(0); };
  for (std::string_view line : text_lines(text)) {
    // The name stays in force after a summary is saved, so a following summary with no command
    // line of its own goes under the same name.
    if (line.find("bowtie2 ") != std::string_view::npos) {
      if (const auto g = re.command.captures(line)) {
        s_name = base.clean_s_name((*g)[1], f);
        if (log.on(LogLevel::Debug))
          log(LogLevel::Debug, "Found a bowtie2 command, updating sample name to '" + s_name + "'");
      }
    }
    if (const auto g = re.total.captures(line)) {
      // A new total while a summary is still open means the last one had no overall rate; it is
      // stored first so that its counts do not mix with the new ones.
      if (in_summary) save_sample(s_name, record, f);
      record["total_reads"] = header_count((*g)[1]);
      block = Bowtie2Block::None;
    } else if (!in_summary) {
      continue;
    }
    // Paired and unpaired breakdowns can both occur in one summary. Each switches the block, and
    // both fill the same record.
    if (const auto g = re.unpaired.captures(line)) {
      record["unpaired_total"] = header_count((*g)[1]);
      ++single_end_blocks;
      block = Bowtie2Block::Single;
      in_summary = true;
      continue;
    }
    if (const auto g = re.paired.captures(line)) {
      record["paired_total"] = header_count((*g)[1]);
      ++paired_end_blocks;
      block = Bowtie2Block::Paired;
      in_summary = true;
      continue;
    }
    // The nested counts are indented by at least four spaces. Shorter lines are no problem, as
    // substr then returns what there is and the comparison fails.
    if (block != Bowtie2Block::None && line.substr(0, 4) == "    ") {
      auto fill = [&](const auto& patterns) {
        // Unlike the header lines, a count that does not fit is left out here and not set to 0.
        for (const Bowtie2Count& c : patterns)
          if (const auto g = c.re.captures(line))
            if (const auto n = strict_int((*g)[1])) record[c.key] = *n;
      };
      if (block == Bowtie2Block::Single) {
        fill(re.single_end);
      } else {
        fill(re.paired_end);
      }
    }
    // Also reached by the total line itself, which opens the summary; it then stays open until the
    // overall rate or the end of the text.
    in_summary = true;
    if (const auto g = re.overall.captures(line)) {
      record["overall_alignment_rate"] = strict_float((*g)[1]).value_or(0.0);
      // Mates are counted singly, so two of them make up one pair: 80 mates aligned once become
      // 40. The original count is kept beside the halved one.
      for (const char* key : {"paired_aligned_mate_multi", "paired_aligned_mate_none", "paired_aligned_mate_one"})
        if (record.contains(key)) record[std::string(key) + "_halved"] = bowtie2_number(record[key]) * 0.5;
      // Without a count of unaligned mates, the pairs that did not align concordantly stand in.
      // They are pairs already and so are not halved: 120 stays 120.
      if (!record.contains("paired_aligned_mate_none_halved") && record.contains("paired_aligned_none"))
        record["paired_aligned_mate_none_halved"] = bowtie2_number(record["paired_aligned_none"]);
      save_sample(s_name, record, f);
      in_summary = false;
      block = Bowtie2Block::None;
    }
  }
  // Text that stops before the overall rate still yields a sample, but with neither the rate nor
  // the halved values.
  if (in_summary) save_sample(s_name, record, f);
}

void Bowtie2Module::bowtie2_alignment_plot() {
  // One sample with a halved key is enough to add the note to the paired-end description.
  bool halved = false;
  for (const auto& [s_name, r] : sample_records)
    for (const char* key :
         {"paired_aligned_mate_one_halved", "paired_aligned_mate_multi_halved", "paired_aligned_mate_none_halved"})
      halved = halved || r.contains(key);
  const std::string note =
      halved ? "Please note that single mate alignment counts are halved to tally with pair counts properly." : "";
  using Category = std::pair<const char*, const char*>;
  // Builds one bar per sample that has the given total, using only the categories present in its
  // record. Samples without the total belong to the other read type, and a sample with no category
  // at all is dropped.
  auto plot = [this](const char* total_key, std::initializer_list<Category> categories, const char* id,
                     const char* title) {
    Json samples = Json::object();
    for (const auto& [s_name, r] : sample_records) {
      if (!r.contains(total_key)) continue;
      Json row = Json::object();
      for (const auto& [label, key] : categories)
        if (r.contains(key)) row[label] = bowtie2_number(r[key]);
      if (!row.empty()) samples[s_name] = std::move(row);
    }
    // With no rows left the plot is an empty string, but the caller still adds the section with
    // its text.
    if (samples.empty()) return std::string();
    return plot_spec("bar", "samples", std::move(samples), Json{{"id", id}, {"title", title}});
  };
  const std::string description = "This plot shows the number of reads aligning to the reference in different ways.";
  // The counter was raised during parsing, before ignore_samples ran, so it speaks for the files
  // read and not for the samples kept.
  if (single_end_blocks > 0) {
    Section se("Single-end alignments", "bowtie2-align-se", "bowtie2_se_plot", "bowtie2");
    se.description = description;
    se.helptext =
        "There are 3 possible types of alignment:\n\n* **SE mapped uniquely**: Read has only one occurence in the "
        "reference genome.\n* **SE multimapped**: Read has multiple occurence.\n* **SE not aligned**: Read has no "
        "occurence.";
    se.plot = plot("unpaired_total",
                   {{"Aligned uniquely", "unpaired_aligned_one"},
                    {"Multimapped", "unpaired_aligned_multi"},
                    {"Not aligned", "unpaired_aligned_none"}},
                   "bowtie2_se_plot", "Bowtie2 Single-end Alignments");
    base.add_section(std::move(se));
  }
  if (paired_end_blocks > 0) {
    Section pe("Paired-end alignments", "bowtie2-align-pe", "bowtie2_pe_plot", "bowtie2");
    pe.description = note.empty() ? description : description + " " + note;
    pe.helptext =
        "There are 6 possible types of alignment:\n\n* **PE mapped uniquely**: Pair has only one occurence in the "
        "reference genome.\n* **PE mapped discordantly uniquely**: Pair has only one occurence but not in proper "
        "pair.\n* **PE one mate mapped uniquely**: One read of a pair has one occurence.\n* **PE multimapped**: Pair "
        "has multiple occurence.\n* **PE one mate multimapped**: One read of a pair has multiple occurence.\n* **PE "
        "neither mate aligned**: Pair has no occurence.";
    // The mate categories use the halved keys so that the bar adds up to the pair total. With 1000
    // pairs, 700 unique, 150 multiple and 50 discordant leave 100 pairs, or 200 mates; 80 unique,
    // 20 multiple and 100 unaligned mates give 40 + 10 + 50 = 100.
    pe.plot = plot("paired_total",
                   {{"Concordant unique", "paired_aligned_one"},
                    {"Concordant multi", "paired_aligned_multi"},
                    {"Discordant unique", "paired_aligned_discord_one"},
                    {"Mate unique", "paired_aligned_mate_one_halved"},
                    {"Mate multi", "paired_aligned_mate_multi_halved"},
                    {"Mate none", "paired_aligned_mate_none_halved"}},
                   "bowtie2_pe_plot", "Bowtie2 Paired-end Alignments");
    base.add_section(std::move(pe));
  }
}

std::optional<std::string> Bowtie2Module::run() {
  for (const Json& f : base.find_log_files("bowtie2")) parse_logs(f);
  // Filtering comes before the emptiness check, so a run whose samples are all ignored also ends
  // in ModuleNoSamplesFound.
  sample_records = base.ignore_samples(std::move(sample_records));
  if (sample_records.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(sample_records.size()) + " bowtie2 reports");
  save_sample_table(base, sample_records, "reportfold_bowtie2");
  // Only the overall rate becomes a column; the remaining counts go to the saved table and the
  // plots.
  base.general_stats_addcols(sample_values(sample_records),
                             {{"overall_alignment_rate", Json{{"title", "% Aligned"},
                                                              {"description", "overall alignment rate"},
                                                              {"max", 100},
                                                              {"min", 0},
                                                              {"suffix", "%"},
                                                              {"scale", "YlGn"}}}});
  bowtie2_alignment_plot();
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_bowtie2() { return std::make_unique<Bowtie2Module>(); }

}  // namespace orvan::reportfold::modules
