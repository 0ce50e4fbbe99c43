// The annotation comparer's ".stats" summaries: counts, accuracy per feature level and the missed
// and novel features, each read from its fixed line of the file.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"

namespace orvan::reportfold::modules {
namespace {

// Sensitivity and precision of one feature level's line ("Base level: 90.1 | 80.2 |").
void gffcompare_level(std::string_view line, Json& values) {
  // The bars are dropped so that they do not count as fields: "Base level: 90.1 | 80.2 |" becomes
  // "Base", "level:", "90.1" and "80.2".
  std::string text;
  for (char c : line)
    if (c != '|') text += c;
  // This level has a two-word name, which would shift both numbers by one field. Joining its 12
  // characters with an underscore keeps the positions, and "Intron chain level: 70.0 | 60.0 |"
  // yields accuracy_Intron_chain_sensitivity = 70.0. The loop ends because the replacement no
  // longer contains the text searched for.
  for (std::size_t at; (at = text.find("Intron chain")) != std::string::npos;) text.replace(at, 12, "Intron_chain");
  const auto fields = split_words(text);
  // A shorter line lacks one of the two numbers, so neither key is written.
  if (fields.size() < 4) return;
  // Fields count from 1: the level, "level:", the sensitivity, the precision.
  const std::string level(fields[0]);
  values["accuracy_" + level + "_sensitivity"] = float_json(strict_float(fields[2]).value_or(0.0));
  values["accuracy_" + level + "_precision"] = float_json(strict_float(fields[3]).value_or(0.0));
}

}  // namespace

GffcompareModule::GffcompareModule()
    : GroupJModule(BaseReportfoldModule("gffcompare", "GffCompare", "gffcompare",
                                        "https://ccb.jhu.edu/software/stringtie/gffcompare.shtml",
                                        "Tool to compare, merge and annotate one or more GFF files with a reference "
                                        "annotation in GFF format.",
                                        std::nullopt, "10.12688/f1000research.23297.1")) {}

// Collects each run of digits in order and treats everything else as a separator. "100 in 80 loci
// (60 multi-exon)" gives 100, 80, 60, while a decimal such as "2.5" gives the two entries 2 and 5.
std::vector<std::int64_t> GffcompareModule::integer_list(std::string_view line) {
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] < '0' || line[i] > '9') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    // A run of digits that strict_int refuses is left out, which moves the numbers after it one
    // place forward.
    if (const auto n = strict_int(line.substr(start, i - start))) out.push_back(*n);
  }
  return out;
}

std::optional<std::string> GffcompareModule::run() {
  const ModuleLog log(base.key);
  for (const Json& f : base.find_log_files("gffcompare")) {
    const auto s_name_it = f.find("s_name");
    // The name supplied with the file is used as it is; the folder name is cleaned and used only
    // when there is none.
    const std::string s_name = s_name_it != f.end() && s_name_it->is_string()
                                   ? s_name_it->get<std::string>()
                                   : base.clean_s_name(text_entry(f, "root"), f);
    const std::string text = text_entry(f, "f");
    const auto lines = text_lines(text);
    // The version lookup reads lines[0], so an empty file has to be left before it.
    if (lines.empty()) continue;
    if (const auto v = core::Regex::compile(R"(# gffcompare v([\d\.]+))")->captures(lines[0]))
      base.add_software_version((*v)[1], s_name);
    Json values = Json::object();
    // Line n (from 1) of the file, when it has one.
    auto numbers = [&](std::size_t n) { return integer_list(lines[n - 1]); };
    // Stores the first integers of line n under the given keys, in order. The value of needed must
    // be no less than the number of keys, because the list is indexed without a further check. If
    // the line is missing or has too few numbers, none of its keys is set, so absence stays
    // distinct from 0.
    auto take = [&](std::size_t n, std::size_t needed, std::initializer_list<const char*> keys) {
      if (lines.size() < n) return;
      const auto list = numbers(n);
      if (list.size() < needed) return;
      std::size_t i = 0;
      for (const char* key : keys) values[key] = list[i++];
    };
    take(5, 3, {"query_mRNA", "query_loci", "query_multi_exon_transcripts"});
    take(6, 1, {"query_multi_transcript_loci"});
    take(7, 3, {"ref_mRNA", "ref_loci", "ref_multi_exon_transcripts"});
    take(8, 1, {"super_loci"});
    // The six level lines are read only if the file reaches the last of them, so a shorter file
    // gets no accuracy values at all.
    if (lines.size() >= 16)
      for (std::size_t n = 11; n <= 16; ++n) gffcompare_level(lines[n - 1], values);
    if (lines.size() >= 20) {
      take(17, 1, {"matching_intron_chains"});
      take(18, 1, {"matching_transcripts"});
      take(19, 1, {"matching_loci"});
    }
    if (lines.size() >= 27) {
      const char* keys[] = {"missed_Exons",  "novel_Exons", "missed_Introns",
                            "novel_Introns", "missed_Loci", "novel_Loci"};
      for (std::size_t i = 0; i < 6; ++i) values[keys[i]] = numbers(22 + i);
    }
    // A file that gave no values is not stored or listed as a source, though its version may
    // already have been recorded.
    if (values.empty()) continue;
    if (samples.count(s_name)) log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    base.note_record(samples, s_name, f);
    samples[s_name] = std::move(values);
  }
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  log(LogLevel::Info, "Found " + std::to_string(samples.size()) + " gffcompare reports");
  save_sample_table(base, samples, "reportfold_gffcompare");
  base.general_stats_addcols(sample_values(samples), {});
  // Each row holds the title, the anchor, the plot name and the description. The loop below picks
  // them by position, so their order must not change.
  const char* sections[][4] = {
      {"Accuracy values", "gffcompare_accuracy", "gffcompare_accuracy_plot",
       "Displayed are the accuracy values precision and sensitivity for different levels of genomic features."},
      {"Novel features", "gffcompare_novel", "gffcompare_novel_plot",
       "Number of novel features, present in the query data but not found in the reference annotation."},
      {"Missing features", "gffcompare_missed", "gffcompare_missed_plot",
       "False negative features, found in the reference annotation but missed in the query data."}};
  for (const auto& s : sections) {
    Section section(s[0], s[1], s[2], base.key);
    section.description = s[3];
    base.add_section(std::move(section));
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_gffcompare() { return std::make_unique<GffcompareModule>(); }

}  // namespace orvan::reportfold::modules
