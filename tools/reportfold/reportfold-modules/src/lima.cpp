// The barcode demultiplexer's summary reports (read through the PacBio report grammar) and its
// per-barcode-pair counts tables, kept as two raw-data tables with two text sections.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_k.hpp"

namespace orvan::reportfold::modules {
namespace lima {
namespace {

// A summary line's values: one token a count or (with "%") a percentage, two tokens both; what
// does not read is 0. A percentage that is not finite is null.
Json lima_line_record(const std::vector<std::string>& tokens) {
  // No tokens, or more than two, leave the record empty, which parse_pacbio_log uses to drop such
  // lines outside a section.
  Json record = Json::object();
  if (tokens.size() == 1) {
    const std::string_view t = tokens[0];
    if (t.ends_with('%')) {
      record["percentage"] = float_json(strict_float(t.substr(0, t.size() - 1)).value_or(0.0));
    } else {
      record["count"] = strict_int(t).value_or(0);
    }
  } else if (tokens.size() == 2) {
    // The percent sign sits inside the parentheses, so they have to go first: "(34.5%)" becomes
    // "34.5%)", then "34.5%", then "34.5". With a first token of 12 the record is count 12 and
    // percentage 34.5.
    std::string_view second = tokens[1];
    while (second.starts_with('(')) second.remove_prefix(1);
    while (second.ends_with(')')) second.remove_suffix(1);
    while (second.ends_with('%')) second.remove_suffix(1);
    record["count"] = strict_int(tokens[0]).value_or(0);
    record["percentage"] = float_json(strict_float(second).value_or(0.0));
  }
  return record;
}

}  // namespace

// Walks the report once, with the current section letter as its only state. A header line sets the
// letter, a line that gives no entry clears it, and each entry is filed by whether a letter is
// set. The result is empty when nothing could be read, which run takes as a sign to skip the file.
Json parse_pacbio_log(std::string_view text) {
  Json result = Json::object();
  char current = 0;  // the section's letter; 0 outside a section
  for (std::string_view line : text_lines(text)) {
    if (const auto letter = pacbio_header_letter(line)) {
      current = *letter;
      continue;
    }
    const auto entry = trim_unicode(line).empty() ? std::nullopt : pacbio_line(line);
    // A blank line or one outside the grammar ends the section, so entries after it are filed at
    // the top level until the next header.
    if (!entry) {
      current = 0;
      continue;
    }
    Json record = lima_line_record(entry->tokens);
    if (current != 0) {
      // operator[] creates a missing key as null, which is then made an object, so further entries
      // under the same name and letter add to it rather than replace it.
      Json& named = result[entry->name];
      if (named.is_null()) named = Json::object();
      if (!named.is_object()) continue;
      Json& section = named[std::string(1, current)];
      if (section.is_null()) section = Json::object();
      if (!section.is_object()) continue;
      section[entry->name] = std::move(record);
    } else if (entry->letter && !record.empty()) {
      // Outside a section an entry counts only if it carries its own letter and has values. A
      // repeated name replaces the earlier record.
      result[entry->name] = std::move(record);
    }
  }
  return result;
}

}  // namespace lima

LimaModule::LimaModule()
    : GroupKModule(BaseReportfoldModule(
          "lima", "Lima", "lima", "https://github.com/PacificBiosciences/barcoding",
          "Demultiplex PacBio single-molecule sequencing reads.",
          "Lima, the PacBio barcode demultiplexer, is the standard tool to identify barcode sequences in PacBio "
          "single-molecule sequencing data. Starting in SMRT Link v5.1.0, it is the tool that powers the Demultiplex "
          "Barcodes GUI-based analysis application.")) {}

// Reads one counts table into local rows first and then moves them into the counts member. A pair
// repeated within the file keeps its last row silently, while a pair already known from an earlier
// file is logged before it is overwritten.
void LimaModule::parse_counts(const Json& f) {
  const ModuleLog log(base.key);
  const std::string text = text_entry(f, "f");
  const auto lines = text_lines(text);
  SampleData rows;
  if (!lines.empty()) {
    // The column names are split at white space but the data rows at tabs, so a data cell may
    // contain spaces and a column name may not.
    const auto header = split_white_space(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const auto pieces = split_at(lines[i], '\t');
      if (pieces.size() < 4) continue;
      std::map<std::string_view, std::string_view> row;
      // Cells are looked up by column name, so the order of the columns does not matter. The views
      // point into text, which outlives them.
      for (std::size_t c = 0; c < header.size() && c < pieces.size(); ++c) row[header[c]] = pieces[c];
      auto piece = [&](std::string_view key) { return row.count(key) ? row[key] : std::string_view(); };
      // The sample is the barcode pair: the names bc1 and bc2 give "bc1--bc2" before cleaning. A
      // missing column reads as an empty piece.
      const std::string s_name =
          base.clean_s_name(std::string(piece("IdxFirstNamed")) + "--" + std::string(piece("IdxCombinedNamed")), f);
      rows[s_name] = Json{{"Counts", strict_int(piece("Counts")).value_or(0)},
                          {"MeanScore", float_json(strict_float(piece("MeanScore")).value_or(0.0))}};
    }
  }
  for (auto& [s_name, record] : rows) {
    if (counts.count(s_name) && log.on(LogLevel::Debug))
      log(LogLevel::Debug, "Duplicate counts sample name found! Overwriting: " + s_name);
    base.note_record(counts, s_name, f);
    counts[s_name] = std::move(record);
  }
  base.add_data_source(f);
}

std::optional<std::string> LimaModule::run() {
  const ModuleLog log(base.key);
  for (const Json& f : base.find_log_files("lima/summary")) {
    Json parsed = lima::parse_pacbio_log(text_entry(f, "f"));
    if (parsed.empty()) continue;
    const auto name = f.find("s_name");
    // Files without a usable name share "unknown", so the last of them is the one kept.
    const std::string s_name = name != f.end() && name->is_string() ? name->get<std::string>() : "unknown";
    if (summaries.count(s_name) && log.on(LogLevel::Debug))
      log(LogLevel::Debug, "Duplicate summary sample name found! Overwriting: " + s_name);
    base.note_record(summaries, s_name, f);
    summaries[s_name] = std::move(parsed);
    base.add_data_source(f);
  }
  for (const Json& f : base.find_log_files("lima/counts")) parse_counts(f);
  summaries = base.ignore_samples(std::move(summaries));
  counts = base.ignore_samples(std::move(counts));
  // Either kind of file is enough on its own; the module gives up only when both tables are empty
  // after filtering.
  if (summaries.empty() && counts.empty()) return "ModuleNoSamplesFound";
  log(LogLevel::Info, "Found " + std::to_string(summaries.size()) + " lima summary reports");
  log(LogLevel::Info, "Found " + std::to_string(counts.size()) + " lima counts reports");
  // Each table is saved only if it has samples, since the check above lets one of them be empty.
  if (!summaries.empty()) save_sample_table(base, summaries, "reportfold_lima_summary");
  if (!counts.empty()) save_sample_table(base, counts, "reportfold_lima_counts");
  base.add_software_version("");
  Section filtering("ZMW filtering", "lima", "lima-filter-graph", "lima");
  filtering.description = "The number of ZMWs that failed or passed all Lima filters";
  filtering.helptext =
      "The number of ZMWs that passed all filters is shown as **ZMWs above all thresholds**,\n"
      "all other categories that are shown in the graph represent the number of ZMWs that\n"
      "were dropped for the specified reason.";
  base.add_section(std::move(filtering));
  Section per_sample("Per sample count data", "lima_counts", "reportfold_lima_count", "lima");
  per_sample.description = "Per sample or per barcode statistics from Lima.";
  base.add_section(std::move(per_sample));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_lima() { return std::make_unique<LimaModule>(); }

}  // namespace orvan::reportfold::modules
