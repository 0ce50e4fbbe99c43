// The small-RNA QC tool's run outputs: the JSON summary (QC and RNA-type counts per sample) and
// the read-length, clade-contamination and miRNA-complexity tables (one column per sample). Its
// sections carry no plot of their own.

#include <cstdint>
#include <limits>
#include <map>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_k2.hpp"

namespace orvan::reportfold::modules {

namespace {

// The summary's integer rule: a JSON integer within the signed 64-bit range as is, anything else 0.
Json summary_int(const Json* value) {
  // A null pointer means a missing entry, so callers can pass one without a test of their own. A
  // number written as 3.0 is a float in JSON and gives 0 as well.
  if (!value || !value->is_number_integer()) return 0;
  // The range must be tested on the unsigned value before conversion: 9223372036854775808 is one
  // above the signed maximum and would otherwise come out negative.
  if (value->is_number_unsigned() &&
      value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return 0;
  return value->get<std::int64_t>();
}

// Elements 0 to 4 of stats[member] under the keys, when it is an array.
void five_counts(const Json& stats, const char* member, const char* const (&keys)[5], Json& record) {
  const auto it = stats.find(member);
  if (it == stats.end() || !it->is_array()) return;
  // All five keys are written once the array exists: an array of three elements leaves the last
  // two at 0, and elements past the fifth are ignored. When the array itself is missing, none of
  // the keys appear.
  for (std::size_t i = 0; i < 5; ++i) record[keys[i]] = summary_int(i < it->size() ? &(*it)[i] : nullptr);
}

}  // namespace

MirtraceModule::MirtraceModule()
    : GroupK2Module(BaseReportfoldModule(
          "mirtrace", "miRTrace", "mirtrace", "https://github.com/friedlanderlab/mirtrace",
          "Quality control for small RNA sequencing data.",
          "miRTrace performs adapter trimming and discards the reads that fail to pass\n"
          "            the QC filters. It then addresses sequencing quality, read length, sequencing\n"
          "            depth and miRNA complexity, and identifies in each sample the miRNAs as well\n"
          "            as the undesirable sequences derived from tRNAs, rRNAs or Illumina artifact\n"
          "            sequences.\n"
          "\n"
          "            miRTrace also profiles clade-specific miRNAs based on a comprehensive catalogue\n"
          "            of clade-specific miRNA families, which lets it detect exogenous miRNAs. Such\n"
          "            miRNAs may come from contamination, such as index mis-assignment on sample\n"
          "            demultiplexing, or be of biological origin, such as the parasitic RNAs found\n"
          "            in the samples of host tissue.",
          "10.1186/s13059-018-1588-9")) {}

// Makes one record per element of the "results" array. Shapes that do not fit are tolerated at
// each level, so one odd element does not cost the others their records.
void MirtraceModule::parse_summary(const Json& f) {
  // Position is the only link between names and counts: element i of the array goes under name i,
  // so reordering these lists would put counts under the wrong names.
  static const char* const kQc[5] = {"low_phred", "low_complexity", "length_shorter_than_18", "adapter_not_detected",
                                     "adapter_removed_length_ok"};
  static const char* const kRna[5] = {"reads_mirna", "reads_rrna", "reads_trna", "reads_artifact", "reads_unknown"};
  const ModuleLog log(base.key);
  Json doc;
  // Invalid JSON is logged and the file skipped; the other tables are still read by run().
  try {
    doc = parse_log_json(text_entry(f, "f"));
  } catch (const Json::exception& e) {
    log(LogLevel::Debug, std::string("Could not parse miRTrace summary JSON: ") + e.what());
    return;
  }
  if (!doc.is_object()) return;
  const auto results = doc.find("results");
  // Nothing is recorded for a document without a results array, not even the data source.
  if (results == doc.end() || !results->is_array()) return;
  for (const Json& element : *results) {
    // An element that is not an object still makes a record, with empty text for its name and file
    // name, so member lookups below are guarded by this flag.
    const bool object = element.is_object();
    const std::string s_name = base.clean_s_name(object ? text_entry(element, "verbosename") : "", f);
    Json record = Json::object();
    const auto stats = object ? element.find("stats") : element.end();
    // The flag is tested first, so the iterator is only followed when it came from a lookup in an
    // object.
    if (object && stats != element.end()) {
      // Three outcomes are kept apart: an object gives the detailed counts and the total, any
      // other value gives a total of 0 alone, and a missing entry gives no total at all.
      if (stats->is_object()) {
        five_counts(*stats, "statsQC", kQc, record);
        five_counts(*stats, "statsRNAType", kRna, record);
        const auto total = stats->find("allSeqsCount");
        // The iterator is turned into a pointer because summary_int takes null for a missing
        // value.
        record["reads_total"] = summary_int(total == stats->end() ? nullptr : &*total);
      } else {
        record["reads_total"] = 0;
      }
    }
    record["filename"] = object ? text_entry(element, "filename") : "";
    base.add_data_source(f);
    if (summary.count(s_name) && log.on(LogLevel::Debug))
      log(LogLevel::Debug, "Duplicate summary sample found! Overwriting: " + s_name);
    // Runs before the record is stored, while summary still holds any earlier one of the same
    // name, which is then replaced whole.
    base.note_record(summary, s_name, f);
    summary[s_name] = std::move(record);
  }
}

// Turns the table on its side: rows are read first, then each sample's column becomes a record
// keyed by the rows' first cells. The lines "LENGTH A B" and "18 5 7", tab-separated, give A
// {"18": 5} and B {"18": 7}.
void MirtraceModule::parse_table(const Json& f, std::string_view header, SampleData& into,
                                 const std::string& duplicate) {
  // The names, row keys and cells below are views into this string, so it has to live until the
  // records are built.
  const std::string text = text_entry(f, "f");
  std::vector<std::string_view> names;
  // Row key -> cells; a later row of the same key replaces the earlier one.
  std::map<std::string_view, std::vector<std::string_view>> rows;
  for (std::string_view line : text_lines(text)) {
    auto fields = split_at(line, '\t');
    // An empty list of names means that no header has been accepted yet, which makes the first
    // line the header.
    if (names.empty()) {
      if (fields[0] != header) return;  // not this table: nothing from the file
      // The first header cell labels the key column and is left out, so names holds sample columns
      // only.
      names.assign(fields.begin() + 1, fields.end());
      continue;
    }
    const std::string_view key = fields[0];
    // Dropping the key moves the cells down by one, so that cell i belongs to names[i].
    fields.erase(fields.begin());
    rows[key] = std::move(fields);
  }
  const ModuleLog log(base.key);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string s_name = base.clean_s_name(std::string(names[i]), f);
    Json record = Json::object();
    // A row too short to reach this column, or a cell that is not an integer, leaves the key out
    // of the record rather than storing 0.
    for (const auto& [key, cells] : rows)
      if (i < cells.size())
        if (const auto value = strict_int(cells[i])) record[std::string(key)] = *value;
    // A column without a single integer makes no record, so it cannot replace an earlier record of
    // the same sample.
    if (record.empty()) continue;
    base.add_data_source(f);
    if (into.count(s_name) && log.on(LogLevel::Debug)) log(LogLevel::Debug, duplicate + s_name);
    base.note_record(into, s_name, f);
    into[s_name] = std::move(record);
  }
}

// The four inputs are independent, and any one of them is enough for a report. The three tables
// share parse_table, which is told the expected first header cell, the map to fill and the wording
// of the duplicate message.
std::optional<std::string> MirtraceModule::run() {
  for (const Json& f : base.find_log_files("mirtrace/summary")) parse_summary(f);
  for (const Json& f : base.find_log_files("mirtrace/length"))
    parse_table(f, "LENGTH", length, "Duplicate length sample found! Overwriting: ");
  for (const Json& f : base.find_log_files("mirtrace/contaminationbasic"))
    parse_table(f, "CLADE", contamination, "Duplicate contamination sample found! Overwriting: ");
  for (const Json& f : base.find_log_files("mirtrace/mirnacomplexity"))
    parse_table(f, "DISTINCT_MIRNA_HAIRPINS_ACCUMULATED_COUNT", complexity,
                "Duplicate complexity sample found! Overwriting: ");
  // All four maps are filtered before the joint test below, so samples that are ignored everywhere
  // leave the module with nothing to report.
  summary = base.ignore_samples(std::move(summary));
  length = base.ignore_samples(std::move(length));
  contamination = base.ignore_samples(std::move(contamination));
  complexity = base.ignore_samples(std::move(complexity));
  if (summary.empty() && length.empty() && contamination.empty() && complexity.empty()) return "ModuleNoSamplesFound";
  // Counts the JSON summaries only, so it can say 0 when just the tables were found.
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(summary.size()) + " mirtrace summary reports");
  base.add_software_version("");
  const std::pair<const SampleData*, const char*> tables[] = {{&summary, "reportfold_mirtrace_summary"},
                                                              {&length, "reportfold_mirtrace_length"},
                                                              {&contamination, "reportfold_mirtrace_contamination"},
                                                              {&complexity, "reportfold_mirtrace_complexity"}};
  // Only tables with data are saved.
  for (const auto& [data, fn] : tables)
    if (!data->empty()) save_sample_table(base, *data, fn);
  struct Shown {
    // Points at the module's own maps, so the list copies no data and sees them as they are after
    // filtering.
    const SampleData* data;
    const char* name;
    const char* anchor;
    const char* id;
  };
  // The summary map backs two sections, its QC counts and its RNA types, so both appear or stay
  // away together.
  const Shown sections[] = {
      {&summary, "QC Plot", "mirtrace_qc", "mirtrace_qc_plot"},
      {&summary, "RNA Categories", "mirtrace_rna_categories", "mirtrace_rna_categories_plot"},
      {&length, "Read Length Distribution", "mirtrace_length", "mirtrace_length_plot"},
      {&contamination, "Contamination Check", "mirtrace_contamination_check", "mirtrace_contamination_check_plot"},
      {&complexity, "miRNA Complexity", "mirtrace_complexity", "mirtrace_complexity_plot"}};
  for (const Shown& s : sections)
    if (!s.data->empty()) base.add_section(Section(s.name, s.anchor, s.id, base.key));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_mirtrace() { return std::make_unique<MirtraceModule>(); }

}  // namespace orvan::reportfold::modules
