// The variant toolkit's text reports: saturation-mutagenesis read counts, VariantEval tables and
// base-quality recalibration tables (also the other caller's quality-calibration tables), one flat
// record per folder, and three General Statistics columns.

#include <unordered_map>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_a.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Decides from marker text which kind of report a file holds, and has one of three parsers flatten
// it into a record of named values. GatkModule::parse_logs makes that choice and stores the record
// in sample_data under the folder's name, so a later file from the same folder replaces an earlier
// one. The parsers keep no state between calls and return an empty object when they recognise
// nothing, which parse_logs takes as a reason to store nothing. run() then filters, saves the raw
// records and publishes three columns.
const ModuleLog kGatkLog("gatk");

bool gatk_has(std::string_view text, std::string_view part) { return text.find(part) != text.npos; }

// Lookups need the whole label, with its leading ">" marks and its colon. The views point at
// string literals, so they stay valid for the whole program.
const std::unordered_map<std::string_view, std::string_view>& gatk_saturation_labels() {
  static const std::unordered_map<std::string_view, std::string_view> labels = {
      {"Total Reads:", "total_reads"},
      {">Unmapped Reads:", "unmapped_reads"},
      {">LowQ Reads:", "lowq_reads"},
      {">Evaluable Reads:", "evaluable_reads"},
      {">>Reads in disjoint pairs evaluated separately:", "disjoint_pairs"},
      {">>Reads in overlapping pairs evaluated together:", "overlapping_pairs"},
      {">>>Wild type:", "wt_reads"},
      {">>>Called variants:", "called_variants"},
      {">>>Mate ignored:", "mate_ignored"},
      {">>>Inconsistent pair:", "inconsistent"},
      {">>>Low quality variation:", "low_quality_variation"},
      {">>>Insufficient flank:", "insufficient_flank"},
      {"Total base calls:", "total_base_calls"},
      {">Base calls evaluated for variants:", "evaluated_base_calls"},
      {">Base calls unevaluated:", "unevaluated_base_calls"},
  };
  return labels;
}

// A column that is absent or holds no integer leaves the record as it was, so such a row cannot
// wipe out a figure that an earlier row supplied.
void gatk_put_int(Json& record, const char* name, const std::unordered_map<std::string_view, std::string_view>& row,
                  const char* column) {
  auto it = row.find(column);
  if (it == row.end()) return;
  if (auto v = strict_int(it->second)) record[name] = *v;
}

}  // namespace

Json gatk_parse_analyze_saturation_mutagenesis(std::string_view text) {
  Json record = Json::object();
  // The ">>>" labels can stand under either pair heading, so the last heading seen decides which
  // group a detail line belongs to.
  bool disjoint = true;
  for (std::string_view line : text_lines(text)) {
    const auto fields = split_at(line, '\t');
    // Lines without a tab have no value cell, and fields[1] below relies on this test.
    if (fields.size() < 2) continue;
    const std::int64_t value = strict_int(trim(fields[1])).value_or(0);
    const std::string_view label = fields[0];
    // The switch happens before the lookup; the heading lines are in the label table too, so their
    // own counts are stored as well.
    if (label == ">>Reads in overlapping pairs evaluated together:") disjoint = false;
    if (label == ">>Reads in disjoint pairs evaluated separately:") disjoint = true;
    auto it = gatk_saturation_labels().find(label);
    if (it == gatk_saturation_labels().end()) continue;
    std::string name(it->second);
    // Only the detail labels with three marks get a suffix. After the overlapping heading,
    // ">>>Wild type:" with 500 is stored as wt_reads_overlapping = 500.
    if (label.starts_with(">>>")) name += disjoint ? "_disjoint" : "_overlapping";
    record[name] = value;
  }
  // This return must precede the totals. They are written even when they are 0, and would make a
  // record without any known label look filled.
  if (record.empty()) return record;
  auto sum = [&](std::initializer_list<const char*> names) {
    std::int64_t total = 0;
    // Names missing from the record add nothing, so a report with only one kind of pair still gets
    // its totals.
    for (const char* n : names)
      if (record.contains(n)) total += record[n].get<std::int64_t>();
    return total;
  };
  record["wt_total_reads"] = sum({"wt_reads_disjoint", "wt_reads_overlapping"});
  record["variants_total_reads"] = sum({"called_variants_disjoint", "called_variants_overlapping"});
  record["filtered_reads"] =
      sum({"lowq_reads", "mate_ignored_disjoint", "inconsistent_overlapping", "low_quality_variation_disjoint",
           "low_quality_variation_overlapping", "insufficient_flank_disjoint", "insufficient_flank_overlapping"});
  return record;
}

Json gatk_parse_varianteval(std::string_view text) {
  Json record = Json::object();
  bool in_table = false;
  // The header cells are views into text, which outlives them because the caller holds it for the
  // whole call.
  std::vector<std::string_view> header;
  for (std::string_view line : text_lines(text)) {
    if (line.starts_with("#:GATKTable:")) {
      in_table = true;
      // Forgetting the old header keeps rows of a new table from being read with the previous
      // table's columns; they are skipped until a new header line comes.
      header.clear();
      continue;
    }
    if (!in_table) continue;
    // A header is known by its first word, so only tables whose header line begins with one of
    // these two are read.
    if (line.starts_with("Novelty") || line.starts_with("Filter")) {
      header = split_words(line);
      continue;
    }
    if (header.empty()) continue;
    const auto words = split_words(line);
    // A row may be up to two words short of the header: with 10 columns, 8 words pass and 7 do
    // not. Adding 2 on the left avoids an unsigned subtraction that could wrap for short headers.
    if (words.size() + 2 < header.size()) continue;
    std::unordered_map<std::string_view, std::string_view> row;
    // Words pair with columns by position, and columns beyond the last word stay out of the row,
    // so later lookups treat them as missing.
    for (std::size_t i = 0; i < header.size() && i < words.size(); ++i) row[header[i]] = words[i];
    if (row.empty()) continue;
    auto word = [&](const char* column) {
      auto it = row.find(column);
      return it == row.end() ? std::string_view() : it->second;
    };
    auto real = [&](const char* column) -> std::optional<double> {
      auto it = row.find(column);
      return it == row.end() ? std::nullopt : strict_float(it->second);
    };
    // A table without one of these columns gives an empty view, which equals none of the names
    // tested below.
    const std::string_view novelty = word("Novelty"), filter = word("Filter");
    if (novelty == "all" || filter == "raw" || novelty == "known") {
      gatk_put_int(record, novelty == "known" ? "known_sites" : "eval_variants", row, "nEvalVariants");
      gatk_put_int(record, "snps", row, "nSNPs");
      gatk_put_int(record, "insertions", row, "nInsertions");
      gatk_put_int(record, "deletions", row, "nDeletions");
    }
    if (auto v = real("compRate")) record["comp_rate"] = float_json(*v);
    if (auto v = real("tiTvRatio")) {
      // Novelty is tested before the filter, so a row marked "known" goes to known_titv whatever
      // its filter says. A row with novelty "all" and no filter column falls through to
      // titv_ratio.
      const char* name = novelty == "known"     ? "known_titv"
                         : novelty == "novel"   ? "novel_titv"
                         : filter == "filtered" ? "filtered_titv"
                         : filter == "called"   ? "called_titv"
                                                : "titv_ratio";
      record[name] = float_json(*v);
    }
  }
  return record;
}

Json gatk_parse_base_recalibrator(std::string_view text) {
  Json record = Json::object();
  bool in_table = false;
  std::string title;
  std::vector<std::string_view> header;
  for (std::string_view line : text_lines(text)) {
    if (line.starts_with("#:GATKTable:") || line.starts_with("#:SENTIEON_QCAL_TABLE:")) {
      header.clear();
      // The title is the text after the last colon: "#:GATKTable:Arguments:Some text" gives "Some
      // text". Both prefixes end in a colon, so rfind finds one.
      title = std::string(line.substr(line.rfind(':') + 1));
      in_table = true;
      continue;
    }
    if (!in_table) continue;
    if (line.starts_with("Argument") || line.starts_with("QualityScore") || line.starts_with("RecalTable")) {
      // Header and rows are split at tabs, not at spaces, so a cell may contain spaces and an
      // empty cell keeps its place.
      header = split_at(line, '\t');
      continue;
    }
    if (header.empty()) continue;
    const auto pieces = split_at(line, '\t');
    // The row must have exactly as many cells as the header, which makes header[j] valid for each
    // cell.
    if (pieces.size() != header.size()) continue;
    // Keys join title and column: a "Count" column under the title "T" becomes "T_Count". The row
    // is not part of the key, so the last row of a table sets the value.
    for (std::size_t j = 0; j < pieces.size(); ++j)
      record[title + "_" + std::string(header[j])] = coerce_cell(pieces[j]);
  }
  return record;
}

GatkModule::GatkModule()
    : GroupAModule(
          BaseReportfoldModule("gatk", "GATK", "gatk", "https://www.broadinstitute.org/gatk/",
                               "Wide variety of tools with a primary focus on variant discovery and genotyping.")
              .with_doi(
                  {"10.1101/201178", "10.1002/0471250953.bi1110s43", "10.1038/ng.806", "10.1101/gr.107524.110"})) {}

void GatkModule::parse_logs(const Json& f) {
  const std::string text = text_entry(f, "f");
  const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
  Json record;
  // The order of these tests matters. The general "#:GATKTable:" marker also occurs in VariantEval
  // reports, so the two specific table names must be tried before it.
  if (gatk_has(text, "Total Reads:")) {
    record = gatk_parse_analyze_saturation_mutagenesis(text);
  } else if (gatk_has(text, "#:GATKTable:CompOverlap") || gatk_has(text, "#:GATKTable:CountVariants")) {
    record = gatk_parse_varianteval(text);
  } else if (gatk_has(text, "#:GATKTable:") || gatk_has(text, "#:SENTIEON_QCAL_TABLE:")) {
    record = gatk_parse_base_recalibrator(text);
  } else {
    return;
  }
  // Leaving here keeps files without usable values out of the data sources and leaves an earlier
  // record of the same folder in place.
  if (record.empty()) return;
  if (sample_data.count(s_name) && kGatkLog.on(LogLevel::Debug))
    kGatkLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  base.add_data_source(f);
  base.note_record(sample_data, s_name, f);
  sample_data[s_name] = std::move(record);
}

std::optional<std::string> GatkModule::run() {
  for (const Json& f : base.find_log_files("gatk")) parse_logs(f);
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kGatkLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " gatk reports");
  report::save_raw_data(base.key, "main", "gatk", report::ModuleRawData::from(sample_data));
  auto header = [](const char* title, const char* description, const char* scale, const char* shared) {
    return Json{{"title", title}, {"description", description}, {"min", 0}, {"scale", scale}, {"shared_key", shared}};
  };
  // The total comes from saturation reports and the two ratios from VariantEval tables, so a
  // sample has only the columns its own report supplied.
  base.general_stats_addcols(
      sample_values(sample_data),
      {{"total_reads", header("Total Reads", "Total reads in sample", "Greys", "read_count")},
       {"known_titv", header("TiTV ratio (known)", "TiTV ratio from known variants", "Blues", "titv_ratio")},
       {"novel_titv", header("TiTV ratio (novel)", "TiTV ratio from novel variants", "Blues", "titv_ratio")}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_gatk() { return std::make_unique<GatkModule>(); }

}  // namespace orvan::reportfold::modules
