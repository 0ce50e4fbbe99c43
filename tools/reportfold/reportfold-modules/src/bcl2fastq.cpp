// The demultiplexer's run statistics documents: a row per sample and lane and per lane's
// undetermined reads, and per-sample totals summed over every lane, run and file.

#include <map>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kBcl2fastqLog("bcl2fastq");

// The reference points either into doc or at one shared empty array, so doc must outlive it. A
// missing key, a value of another type and a doc that is not an object all give the empty array,
// which lets callers loop over the result without testing it first.
const Json& bcl_list(const Json& doc, const char* key) {
  static const Json kEmpty = Json::array();
  if (!doc.is_object()) return kEmpty;
  auto it = doc.find(key);
  return it != doc.end() && it->is_array() ? *it : kEmpty;
}

// A missing or non-string field reads as "unknown". A sample that lacks both id and name therefore
// yields two equal texts, which parse_json turns into a single "unknown" before the name is
// cleaned.
std::string bcl_text(const Json& doc, const char* key) {
  if (doc.is_object()) {
    auto it = doc.find(key);
    if (it != doc.end() && it->is_string()) return it->get<std::string>();
  }
  return "unknown";
}

// Adds n to the record's integer field (missing or not an integer counts as 0).
void add_field(Json& record, const std::string& field, std::int64_t n) {
  record[field] = add_count(int_or_zero(record, field.c_str()), n);
}

// Gives 0 instead of dividing when whole is zero or negative, as for a sample without reads; 45 of
// 60 gives 75.0.
double pct(std::int64_t part, std::int64_t whole) {
  return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) * 100.0 : 0.0;
}

// One read's counts from a ReadMetrics element. parse_json fills it by position, so the order of
// the fields has to match the order of its initialiser. qsum goes only into the row's quality sum
// and is not kept per read.
struct ReadEntry {
  std::int64_t yield = 0, q30 = 0, qsum = 0, trimmed = 0;
};

}  // namespace

Bcl2fastqModule::Bcl2fastqModule()
    : GroupCModule(BaseReportfoldModule(
          "bcl2fastq", "bcl2fastq", "bcl2fastq",
          "https://support.illumina.com/sequencing/sequencing_software/bcl2fastq-conversion-software.html",
          "Demultiplexes data and converts BCL files to FASTQ file formats for downstream analysis.")) {}

// Parsing fills three tables that the later steps read: lanes holds the lane keys, sample_lanes
// the rows per lane, and samples the totals per sample. The saved table comes from sample_lanes,
// whereas General Statistics uses samples, so both outputs must wait until every file has been
// parsed.
std::optional<std::string> Bcl2fastqModule::run() {
  for (const Json& f : base.find_log_files("bcl2fastq")) parse_json(f);
  // A lane counts even when it lists no samples, so the module gives up only if no file yielded a
  // lane or a sample.
  if (lanes.empty() && samples.empty()) return "ModuleNoSamplesFound";
  kBcl2fastqLog(LogLevel::Info, "Found " + std::to_string(lanes.size()) + " bcl2fastq lanes, " +
                                    std::to_string(samples.size()) + " samples");
  base.add_software_version("");
  save_sample_table(base, sample_lanes, "bcl2fastq");
  general_stats();
  return std::nullopt;
}

// Each sample of each lane gives one row in sample_lanes and is added to samples through
// aggregate_sample. The results pile up in the members across calls, so reading the same file
// twice would double the totals in samples, while its rows would merely be replaced.
void Bcl2fastqModule::parse_json(const Json& f) {
  Json doc;
  try {
    doc = parse_log_json(text_entry(f, "f"));
  } catch (const Json::exception&) {
    // A file that is not valid JSON is logged and left out; the remaining files are still read.
    kBcl2fastqLog(LogLevel::Warn, "Could not parse bcl2fastq JSON: '" + text_entry(f, "fn") + "'");
    return;
  }
  const std::string run_name = base.clean_s_name(bcl_text(doc, "RunId"), f);
  base.add_software_version("", run_name);
  for (const Json& lane : bcl_list(doc, "ConversionResults")) {
    const std::string lane_id = "L" + std::to_string(int_or_zero(lane, "LaneNumber"));
    // The run name in the key keeps lane 1 of two runs apart; rows get keys such as "runA - L1 -
    // s1".
    const std::string lane_key = run_name + " - " + lane_id;
    for (const Json& demux : bcl_list(lane, "DemuxResults")) {
      const std::string id = bcl_text(demux, "SampleId"), name = bcl_text(demux, "SampleName");
      // Id "7" with name "liver" gives "7-liver", while an id equal to the name is used once, not
      // doubled.
      const std::string s_name = base.clean_s_name(id == name ? name : id + "-" + name, f);
      const std::int64_t reads = int_or_zero(demux, "NumberReads"), yield = int_or_zero(demux, "Yield");
      std::int64_t perfect = 0;
      for (const Json& index : bcl_list(demux, "IndexMetrics")) {
        // On a const JSON object operator[] needs the key to exist, hence the contains test. Key
        // "0" holds the reads with no mismatch, and its counts are summed over the sample's index
        // entries.
        const Json* counts = index.is_object() && index.contains("MismatchCounts") ? &index["MismatchCounts"] : nullptr;
        if (counts) perfect = add_count(perfect, int_or_zero(*counts, "0"));
      }
      // Read entries by read number, a later element replacing an earlier one; the sums take every element.
      std::map<std::string, ReadEntry> read_entries;
      // Keeps the reads in order of first appearance, which the map would lose because it sorts by
      // text and puts R10 before R2.
      std::vector<std::string> read_order;
      std::int64_t q30_sum = 0, qsum_sum = 0;
      for (const Json& m : bcl_list(demux, "ReadMetrics")) {
        const std::string key = "R" + std::to_string(int_or_zero(m, "ReadNumber"));
        ReadEntry e{int_or_zero(m, "Yield"), int_or_zero(m, "YieldQ30"), int_or_zero(m, "QualityScoreSum"),
                    int_or_zero(m, "TrimmedBases")};
        if (!read_entries.count(key)) read_order.push_back(key);
        read_entries[key] = e;
        q30_sum = add_count(q30_sum, e.q30);
        qsum_sum = add_count(qsum_sum, e.qsum);
      }
      Json row = Json::object();
      row["total"] = reads;
      row["total_yield"] = yield;
      row["perfectIndex"] = perfect;
      row["yieldQ30"] = q30_sum;
      row["qscore_sum"] = qsum_sum;
      Json reads_json = Json::object();
      for (const std::string& key : read_order) {
        const ReadEntry& e = read_entries[key];
        row[key + "_yield"] = e.yield;
        row[key + "_Q30"] = e.q30;
        row[key + "_trimmed_bases"] = e.trimmed;
        reads_json[key] = Json{{"yield", e.yield}, {"q30", e.q30}, {"trimmed", e.trimmed}};
      }
      // Has to follow the sums set above, since the percentages are derived from the row's own
      // fields.
      compute_pcts(row);
      // The totals are taken while the row is still intact; the last step of the loop moves it
      // into sample_lanes.
      aggregate_sample(s_name, row, reads_json);
      base.note_record(sample_lanes, lane_key + " - " + s_name, f);
      sample_lanes[lane_key + " - " + s_name] = std::move(row);
    }
    // Undetermined reads get a row of their own but never reach aggregate_sample, so they add
    // nothing to the totals in samples. The row has no percentages and no fields per read.
    if (lane.is_object() && lane.contains("Undetermined") && lane["Undetermined"].is_object()) {
      const Json& und = lane["Undetermined"];
      std::int64_t q30_sum = 0, qsum_sum = 0;
      for (const Json& m : bcl_list(und, "ReadMetrics")) {
        q30_sum = add_count(q30_sum, int_or_zero(m, "YieldQ30"));
        qsum_sum = add_count(qsum_sum, int_or_zero(m, "QualityScoreSum"));
      }
      Json row = Json::object();
      row["total"] = int_or_zero(und, "NumberReads");
      row["total_yield"] = int_or_zero(und, "Yield");
      row["perfectIndex"] = 0;
      row["yieldQ30"] = q30_sum;
      row["qscore_sum"] = qsum_sum;
      sample_lanes[lane_key + " - undetermined"] = std::move(row);
    }
    // Only the key matters: the empty object marks the lane as seen, and a lane key met again is
    // counted once.
    lanes[lane_key] = Json::object();
  }
}

// Called once per sample and lane. It adds the row's counts and the counts of each read to the
// sample's running totals, so a sample spread over four lanes ends up with one record.
void Bcl2fastqModule::aggregate_sample(const std::string& sample, const Json& row, const Json& reads) {
  auto [it, created] = samples.try_emplace(sample, Json::object());
  Json& record = it->second;
  // The zeros for R1 to R4 are set only on first sight, so later lanes add to them. They also make
  // general_stats find all four reads, and a read without data shows as 0.
  if (created) {
    for (const char* field : {"total", "perfectIndex", "yieldQ30"}) record[field] = 0;
    for (int i = 1; i <= 4; ++i)
      for (const char* suffix : {"_yield", "_Q30", "_trimmed_bases"}) record["R" + std::to_string(i) + suffix] = 0;
  }
  add_field(record, "total", int_or_zero(row, "total"));
  add_field(record, "perfectIndex", int_or_zero(row, "perfectIndex"));
  add_field(record, "yieldQ30", int_or_zero(row, "yieldQ30"));
  for (auto r = reads.begin(); r != reads.end(); ++r) {
    // Strips the leading "R" that parse_json puts before each read number, so "R2" gives 2.
    const auto number = strict_int(std::string_view(r.key()).substr(1));
    if (!number) continue;
    const std::string read = "R" + std::to_string(*number);
    add_field(record, read + "_yield", int_or_zero(*r, "yield"));
    add_field(record, read + "_Q30", int_or_zero(*r, "q30"));
    add_field(record, read + "_trimmed_bases", int_or_zero(*r, "trimmed"));
  }
  // Worked out again from the sums after each lane, because percentages of lanes of unequal size
  // cannot be averaged: 90 of 100 and 100 of 300 give 190 of 400, or 47.5.
  record["percent_perfectIndex"] = pct(int_or_zero(record, "perfectIndex"), int_or_zero(record, "total"));
}

// Works on a single lane's row. With a yield of 1000 bases, 900 of them at Q30, and a quality sum
// of 35000, percent_Q30 is 90 and mean_qscore is 35.
void Bcl2fastqModule::compute_pcts(Json& record) {
  const std::int64_t total = int_or_zero(record, "total"), total_yield = int_or_zero(record, "total_yield");
  const std::int64_t q30 = int_or_zero(record, "yieldQ30"), perfect = int_or_zero(record, "perfectIndex");
  const std::int64_t qsum = int_or_zero(record, "qscore_sum");
  record["percent_Q30"] = pct(q30, total_yield);
  record["percent_perfectIndex"] = pct(perfect, total);
  record["mean_qscore"] = total_yield > 0 ? static_cast<double>(qsum) / static_cast<double>(total_yield) : 0.0;
}

void Bcl2fastqModule::general_stats() const {
  SampleValues rows;
  for (const auto& [sample, record] : samples) {
    auto& row = rows[sample];
    auto copied = [&](const char* field) {
      auto it = record.find(field);
      return it != record.end() ? *it : Json(0);
    };
    row["total"] = copied("total");
    row["yieldQ30"] = copied("yieldQ30");
    row["perfectPercent"] = copied("percent_perfectIndex");
    // Reads numbered above 4 are summed in the record but get no column here.
    for (int i = 1; i <= 4; ++i) {
      const std::string read = "R" + std::to_string(i);
      if (!record.contains(read + "_yield")) continue;
      const std::int64_t yield = int_or_zero(record, (read + "_yield").c_str());
      const std::int64_t q30 = int_or_zero(record, (read + "_Q30").c_str());
      row["percent_" + read + "_Q30"] =
          yield >= 1 ? static_cast<double>(q30) / static_cast<double>(yield) * 100.0 : 0.0;
      row[read + "_trimmed_bases"] = copied((read + "_trimmed_bases").c_str());
    }
  }
  // The keys repeat those written into the rows above, so a renamed column has to change in both
  // places.
  std::map<std::string, Json> headers;
  headers["total"] =
      Json{{"title", "Clusters"},
           {"description", "Total number of reads for this sample as determined by bcl2fastq demultiplexing"},
           {"scale", "Blue"},
           {"shared_key", "read_count"}};
  headers["yieldQ30"] = Json{{"title", "Yield >= Q30"},
                             {"description", "Number of bases with a Phred score of 30 or higher"},
                             {"scale", "Greens"},
                             {"shared_key", "base_count"}};
  for (int i = 1; i <= 4; ++i) {
    const std::string read = "R" + std::to_string(i);
    headers["percent_" + read + "_Q30"] =
        Json{{"title", read + " yield >= Q30"},
             {"description", "Percent of bases in " + read + " with a Phred score of 30 or higher"},
             {"scale", "RdYlGn"},
             {"max", 100},
             {"min", 0},
             {"suffix", "%"}};
    headers[read + "_trimmed_bases"] = Json{{"title", "Mb " + read + " trimmed"},
                                            {"description", "Number of bases trimmed in " + read},
                                            {"scale", "RdYlBu"},
                                            {"hidden", true}};
  }
  headers["perfectPercent"] = Json{{"title", "Perfect index"},
                                   {"description", "Percent of reads with perfect index (0 mismatches)"},
                                   {"max", 100},
                                   {"min", 0},
                                   {"scale", "RdYlGn"},
                                   {"suffix", "%"}};
  base.general_stats_addcols(rows, std::move(headers));
}

std::unique_ptr<ReportfoldModule> create_bcl2fastq() { return std::make_unique<Bcl2fastqModule>(); }

}  // namespace orvan::reportfold::modules
