// The sequencer's run and index summaries (comma-separated text): each run, named after its folder,
// keeps the file's tables as nested records, stored whole as raw data.

#include <algorithm>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads the sequencer's comma-separated summaries line by line, with the current block deciding
// how a line is understood: a header line opens a block and names the columns for the rows after
// it. parse_run_summary and parse_index_summary both return a record with a "summary" and a
// "details" object and hand the version back through their reference parameter. InteropModule::run
// names each record by its folder and stores it in one of two maps through a shared lambda. It
// then filters both maps and adds a raw table and two sections for each one that is not empty.
enum class InteropBlock { None, Summary, Details };

// The pieces are copied into owned strings because a header is kept and used for many later lines.
std::vector<std::string> interop_fields(std::string_view line) {
  std::vector<std::string> out;
  for (std::string_view f : split_at(line, ',')) out.emplace_back(f);
  return out;
}

void interop_version(std::string_view line, const core::Regex& pattern, std::optional<std::string>& version) {
  // The cheap prefix test spares the regular expression for nearly every line, since both parsers
  // call this on each one.
  if (!line.starts_with("# Version")) return;
  // Group 1 holds the digits and dots after the "v". Without a match version keeps its value; a
  // later match replaces an earlier one.
  if (const auto groups = pattern.captures(line)) version = (*groups)[1];
}

// Both keys exist from the start, so run can test them for emptiness even when no table was found.
Json interop_record() { return Json{{"summary", Json::object()}, {"details", Json::object()}}; }

// The cut parts of `text` at every `sep`.
std::vector<std::string> interop_parts(std::string_view text, std::string_view sep) {
  std::vector<std::string> out;
  // The result has at least one part: "a/b" gives "a" and "b", "a/" gives "a" and an empty part,
  // and text without the separator comes back whole.
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(sep, start);
    out.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + sep.size();
  }
}

const core::Regex& interop_version_pattern() {
  // Compiled on the first call and reused. The dereference relies on the literal being a valid
  // pattern, so an edit to it must keep it compiling.
  static const core::Regex re = *core::Regex::compile(R"(# Version: v([\d\.]+))");
  return re;
}

}  // namespace

InteropModule::InteropModule()
    : GroupJModule(BaseReportfoldModule(
          "interop", "Illumina InterOp Statistics", "interop", "https://github.com/Illumina/interop",
          "Reading and writing InterOp metric files.",
          "The Illumina InterOp libraries are a set of common routines used for reading and writing InterOp metric "
          "files. These metric files are binary files produced during a run providing detailed statistics about a "
          "run. In a few cases, the metric files are produced after a run during secondary analysis (index metrics) "
          "or for faster display of a subset of the original data (collapsed quality scores).")) {}

// Integers are tried first, so "12" stays an integer while "12.5" becomes a float. What parses as
// neither is kept as text.
Json InteropModule::parse_value(std::string_view text) {
  if (const auto i = strict_int(text)) return *i;
  if (const auto f = strict_float(text)) return float_json(*f);
  return std::string(text);
}

// The order of the branches matters: header lines are recognised first, then rows by the open
// block. The details key needs the title line seen before the table, so lines have to be taken in
// file order.
Json InteropModule::parse_run_summary(std::string_view text, std::optional<std::string>& version) {
  const core::Regex& pattern = interop_version_pattern();
  Json record = interop_record();
  std::vector<std::string> header;
  InteropBlock block = InteropBlock::None;
  std::string read_line;
  for (std::string_view raw : text_lines(text)) {
    const std::string_view line = trim(raw);
    interop_version(line, pattern, version);
    if (line.starts_with("Level,Yield,Projected Yield,Aligned,Error Rate,Intensity C1,%>=Q30")) {
      header = interop_fields(line);
      block = InteropBlock::Summary;
    } else if (block == InteropBlock::Summary) {
      // While this block is open a line starting with "Read" is a row of the table and not a
      // title, which is why the block is tested before the title.
      const auto fields = interop_fields(line);
      Json row = Json::object();
      // Column 0 is the row's key, so values start at 1. The double bound lets a short row lose
      // its missing columns only.
      for (std::size_t i = 1; i < header.size() && i < fields.size(); ++i) row[header[i]] = parse_value(fields[i]);
      record["summary"][fields[0]] = std::move(row);
      // The "Total" row is stored first and then closes the block.
      if (line.starts_with("Total")) block = InteropBlock::None;
    } else if (line.starts_with("Read")) {
      // The title is kept because the same lane numbers return in the table of each read and would
      // otherwise overwrite one another.
      read_line = std::string(line);
      block = InteropBlock::Details;
    } else if (line.starts_with("Lane,Surface,Tiles,Density,Cluster")) {
      // The lane header is accepted only after a "Read" title, as rows without one would have no
      // read in their key.
      if (block == InteropBlock::Details) header = interop_fields(line);
    } else if (block == InteropBlock::None) {
      continue;
    } else if (line.starts_with("Extracted: ")) {
      block = InteropBlock::None;
    } else {
      const auto fields = interop_fields(line);
      // Only rows with "-" in the second column are kept; rows that name a surface are dropped,
      // and so are blank lines.
      if (fields.size() < 2 || fields[1] != "-") continue;
      Json row = Json::object();
      // The lane goes into the key and the second column is "-" in every kept row, so values start
      // at 2.
      for (std::size_t i = 2; i < header.size() && i < fields.size(); ++i) {
        if (header[i] == "Phas/Prephas") {
          const auto parts = interop_parts(fields[i], "/");
          if (parts.size() >= 2) {
            // One column becomes two entries, which stay text as cut at the slash and do not pass
            // through parse_value.
            row["Phased"] = parts[0];
            row["Prephased"] = parts[1];
          }
        } else if (header[i] == "Cycles Error") {
          std::int64_t largest = 0;
          bool any = false;
          // A range is reduced to its upper end: "75 - 76" gives 76. Parts that are no integers
          // are ignored, and 0 remains when none is.
          for (const std::string& part : interop_parts(fields[i], " - ")) {
            // The flag lets the first number replace the starting 0 even if it is smaller.
            if (const auto n = strict_int(trim(part)); n && (!any || *n > largest)) {
              largest = *n;
              any = true;
            }
          }
          row["Cycles Error"] = largest;
        } else {
          row[header[i]] = parse_value(fields[i]);
        }
      }
      // The key joins lane and title, for example "Lane 1 - Read 1".
      record["details"]["Lane " + fields[0] + " - " + read_line] = std::move(row);
    }
  }
  return record;
}

// Works like parse_run_summary, but the lane title comes before its tables and is part of both
// kinds of key. Values are stored as text without conversion.
Json InteropModule::parse_index_summary(std::string_view text, std::optional<std::string>& version) {
  const core::Regex& pattern = interop_version_pattern();
  Json record = interop_record();
  std::vector<std::string> header;
  InteropBlock block = InteropBlock::None;
  std::string lane_line;
  for (std::string_view raw : text_lines(text)) {
    const std::string_view line = trim(raw);
    interop_version(line, pattern, version);
    // The excluded prefix is a table header that also begins with "Lane"; taken as a title it
    // would change the key of the rows after it.
    if (line.starts_with("Lane") && !line.starts_with("Lane,Total")) {
      lane_line = std::string(line);
      // The empty object holds the lane's place until its totals row replaces it.
      record["summary"][lane_line] = Json::object();
    } else if (line.starts_with("Total Reads,PF Reads,% Read Identified (PF),CV,Min,Max")) {
      header = interop_fields(line);
      block = InteropBlock::Summary;
    } else if (line.starts_with("Index Number,Sample Id,Project,Index 1 (I7),Index 2 (I5),% Read Identified (PF)")) {
      header = interop_fields(line);
      block = InteropBlock::Details;
    } else if (block == InteropBlock::Summary) {
      const auto fields = interop_fields(line);
      Json row = Json::object();
      for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
      record["summary"][lane_line] = std::move(row);
    } else if (block == InteropBlock::Details) {
      const auto fields = interop_fields(line);
      // Blank lines and lines of one field have no sample id to form a key from.
      if (fields.size() < 2) continue;
      Json row = Json::object();
      // The id in column 1 goes into the key and the index number in column 0 is left out, so
      // values start at 2.
      for (std::size_t i = 2; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
      // A sample that ran on two lanes gets two entries, such as "S1 - Lane 1" and "S1 - Lane 2".
      record["details"][fields[1] + " - " + lane_line] = std::move(row);
    }
  }
  return record;
}

std::optional<std::string> InteropModule::run() {
  const ModuleLog log(base.key);
  auto keep = [&](SampleData& store, const Json& f, Json record, const std::string& s_name,
                  const std::optional<std::string>& version) {
    // Must come before the assignment, after which every name would look like a duplicate.
    if (store.count(s_name)) log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.note_record(store, s_name, f);
    store[s_name] = std::move(record);
    base.add_data_source(f);
    if (version) base.add_software_version(*version, s_name);
  };
  for (const Json& f : base.find_log_files("interop/summary")) {
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    // Declared inside the loop so that one file's version cannot carry over to a next file that
    // states none.
    std::optional<std::string> version;
    Json record = parse_run_summary(text_entry(f, "f"), version);
    // A run file in which neither table was found is dropped before it can replace an earlier
    // record of the same name.
    if (record["summary"].empty() && record["details"].empty()) continue;
    keep(run_summaries, f, std::move(record), s_name, version);
  }
  for (const Json& f : base.find_log_files("interop/index-summary")) {
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    std::optional<std::string> version;
    Json record = parse_index_summary(text_entry(f, "f"), version);
    keep(index_summaries, f, std::move(record), s_name, version);
  }
  run_summaries = base.ignore_samples(std::move(run_summaries));
  index_summaries = base.ignore_samples(std::move(index_summaries));
  if (run_summaries.empty() && index_summaries.empty()) return "ModuleNoSamplesFound";
  // The larger of the two maps is reported because a run can have both kinds of file.
  log(LogLevel::Info,
      "Found " + std::to_string(std::max(run_summaries.size(), index_summaries.size())) + " interop reports");
  auto add = [this](const char* name, const char* anchor, const char* id, const char* description) {
    Section s(name, anchor, id, base.key);
    s.description = description;
    base.add_section(std::move(s));
  };
  if (!run_summaries.empty()) {
    save_sample_table(base, run_summaries, "interop_runsummary");
    add("Read Metrics Summary", "interop-runmetrics-summary", "interop-runmetrics-summary-table",
        "Summary statistics for Total read count from each run.");
    add("Read Metrics per Lane", "interop-runmetrics-details", "interop-runmetrics-detail-table", "");
  }
  if (!index_summaries.empty()) {
    save_sample_table(base, index_summaries, "interop_indexsummary");
    add("Indexing QC Metrics summary", "interop-indexmetrics-summary", "interop-indexmetrics-summary-table",
        "Summary metrics about each lane");
    add("Indexing QC Metrics details", "interop-indexmetrics-details", "interop-indexmetrics-details-table",
        "Detail Metrics about each lane");
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_interop() { return std::make_unique<InteropModule>(); }

}  // namespace orvan::reportfold::modules
