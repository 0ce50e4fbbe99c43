// The MGI demultiplexer's reports: per-sample statistics give seven values per sample; lane
// statistics, per-lane sample reads and the barcode lists decide which lane sections appear.

#include <algorithm>
#include <map>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_j.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads the demultiplexer's text files into the module's member maps, then turns those maps into
// one table and a list of headed sections. run() drives everything: the parsers must fill the maps
// first, because each section is added only if its map has entries. Sample statistics feed
// general_data, the only map passed through the ignore filter and the one that decides whether the
// module reports at all. Sample reads and barcode lists take their lane from the file name through
// lane_id, while lane statistics take it from the first cell of the table's data row.
const std::string kQ30 = "Yield \xE2\x89\xA5 Q30";  // "≥"

// Exact, case-sensitive names of the two rows that stand for no real sample. parse_sample_reads
// keeps their counts out of the lane's column sums.
bool mgikit_special(const std::string& s) { return s == "Ambiguous" || s == "Undetermined"; }

// A whole of zero or less gives 0 instead of a division by zero; 45 of 60 gives 75.
double mgikit_share(double part, double whole) { return whole > 0 ? part / whole * 100 : 0.0; }

// The barcode lists: a barcode and its count per line, split at white space.
template <class Store>
void mgikit_barcodes(const BaseReportfoldModule& base, const std::string& sp_key, Store store) {
  // Each usable line is handed to store, so the two barcode lists share this reading and differ
  // only in how they key the result.
  for (const Json& f : base.find_log_files(sp_key)) {
    const std::string lane = MgikitModule::lane_id(basename(text_entry(f, "fn")));
    const std::string text = text_entry(f, "f");
    for (std::string_view line : text_lines(text)) {
      const auto words = split_words(line);
      // A line without both a barcode and a count is passed over; one whose count is not an
      // integer is still stored, with 0.
      if (words.size() < 2) continue;
      store(lane, std::string(words[0]), strict_int(words[1]).value_or(0));
    }
  }
}

}  // namespace

MgikitModule::MgikitModule()
    : GroupJModule(BaseReportfoldModule("mgikit", "mgikit", "mgikit", "https://github.com/sagc-bioinformatics/mgikit",
                                        "Demultiplexes FASTQ files from an MGI sequencing instrument", std::nullopt,
                                        "https://doi.org/10.1101/2024.01.09.574938")) {}

// Parts are counted from the end of the name, so extra leading parts do not matter.
// "FC01.L01.mgikit.info" gives "FC01-L01", and "L01.mgikit.info" gives "L01". An empty part where
// the first half should be also gives the second half alone, and a name with fewer than three
// parts is returned whole.
std::string MgikitModule::lane_id(std::string_view fn) {
  const auto parts = split_at(fn, '.');
  const std::size_t n = parts.size();
  if (n >= 4 && !parts[n - 4].empty()) return std::string(parts[n - 4]) + "-" + std::string(parts[n - 3]);
  if (n >= 3) return std::string(parts[n - 3]);
  return std::string(fn);
}

// Columns are found by their header names and may come in any order, except that the sample name
// is taken from the first field. The keys written here must match those in general_stats().
void MgikitModule::parse_sample_stats(const Json& f) {
  const std::string text = text_entry(f, "f");
  const auto lines = text_lines(text);
  // Returning here keeps an empty file from being recorded as a data source, and lines[0] below
  // needs at least one line.
  if (lines.empty()) return;
  const auto header = split_at(lines[0], '\t');
  base.add_data_source(f);
  const ModuleLog log(base.key);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto fields = split_at(lines[i], '\t');
    if (fields.size() < 7) continue;
    // Gives nothing when the header lacks the column or when this row ends before it, so a short
    // row is never read past its end.
    auto field = [&](std::string_view column) -> std::optional<std::string_view> {
      const auto at = std::find(header.begin(), header.end(), column);
      const auto pos = static_cast<std::size_t>(at - header.begin());
      if (at == header.end() || pos >= fields.size()) return std::nullopt;
      return fields[pos];
    };
    // A missing column and text that is not a number both count as 0, so a file without R3 columns
    // still gives complete sums.
    auto decimal = [&](std::string_view column) {
      const auto text_field = field(column);
      return text_field ? strict_float(*text_field).value_or(0.0) : 0.0;
    };
    const auto reads_field = field("all_reads");
    const std::int64_t all_reads = reads_field ? strict_int(*reads_field).value_or(0) : 0;
    const double r1 = decimal("r1_bases"), r2 = decimal("r2_bases"), r3 = decimal("r3_bases");
    const double q1 = decimal("r1_qc_30"), q2 = decimal("r2_qc_30"), q3 = decimal("r3_qc_30");
    const double perfect = decimal("0-mismatches");
    Json values = Json::object();
    values["Clusters"] = all_reads;
    // Yield and the Q30 count are sums over the three reads: 1000, 800 and 0 bases give a yield of
    // 1800.
    values["Yield"] = float_json(r1 + r2 + r3);
    values[kQ30] = float_json(q1 + q2 + q3);
    // Each read is measured against its own bases, not the total yield: 900 Q30 bases of 1000 give
    // 90, and a read without bases gives 0.
    values["% R1 " + kQ30] = float_json(mgikit_share(q1, r1));
    values["% R2 " + kQ30] = float_json(mgikit_share(q2, r2));
    values["% R3 " + kQ30] = float_json(mgikit_share(q3, r3));
    values["% Perfect Index"] = float_json(mgikit_share(perfect, static_cast<double>(all_reads)));
    // The name is copied into a string of its own because it becomes a map key that outlives the
    // file's text.
    const std::string sample(fields[0]);
    if (general_data.count(sample))
      log(LogLevel::Debug, "Duplicate sample found in mgikit sample stats! Overwriting: " + sample);
    // Called before the assignment below, while general_data still holds any earlier record of
    // this sample. The later row then replaces that record whole; nothing is added up.
    base.note_record(general_data, sample, f);
    general_data[sample] = std::move(values);
  }
}

// Looks for the marker line, then takes the next line as column names and the one after as values.
void MgikitModule::parse_general_info(const Json& f) {
  const std::string text = text_entry(f, "f");
  const auto lines = text_lines(text);
  // The bound guarantees that both lines after the marker exist. Written as i + 2 < size, it also
  // holds for files of fewer than two lines, where size - 2 would wrap around.
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    if (!lines[i].starts_with("#Lane statistics")) continue;
    const auto header = split_at(lines[i + 1], '\t');
    const auto data = split_at(lines[i + 2], '\t');
    Json stats = Json::object();
    // Position 0 holds the lane's label, which becomes the key of lane_stats, so values start at
    // 1. The shorter of the two rows ends the loop.
    for (std::size_t pos = 1; pos < header.size() && pos < data.size(); ++pos) {
      const auto number = strict_float(data[pos]);
      // Cells that do not read as numbers are kept as text rather than dropped.
      stats[std::string(header[pos])] = number ? float_json(*number) : Json(std::string(data[pos]));
    }
    base.add_data_source(f);
    // A lane's tables only decide which sections appear: a later file of the lane drops nothing
    // that the report shows, so it is not told as a replacement.
    lane_stats[std::string(data[0])] = std::move(stats);
    // Only the first such table in a file is used.
    return;
  }
}

// One pass fills three tallies: the lane's column sums, the lane's rows per sample, and sample
// totals that run across lanes.
void MgikitModule::parse_sample_reads(const Json& f) {
  const std::string lane = lane_id(basename(text_entry(f, "fn")));
  const std::string text = text_entry(f, "f");
  const auto lines = text_lines(text);
  if (lines.empty()) return;
  std::vector<std::string> header;
  // Trimmed names serve as keys in all three tallies, so stray white space around a column name
  // cannot split one column into two.
  for (std::string_view column : split_at(lines[0], '\t')) header.emplace_back(trim(column));
  Json summary = Json::object();
  // Starting each count column at 0 keeps it in the lane's summary even when no ordinary sample
  // adds to it. Column 0 names the sample.
  for (std::size_t c = 1; c < header.size(); ++c) summary[header[c]] = 0;
  SampleData per_sample;
  base.add_data_source(f);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto fields = split_at(lines[i], '\t');
    // The file's own "Total" row would double the sums that are built here from the individual
    // rows.
    if (fields.size() < 2 || fields[0] == "Total") continue;
    const std::string sample(trim(fields[0]));
    const bool special = mgikit_special(sample);
    // A special row appears in the summary under its own name, with its first count column only.
    // With samples of 100 and 50 and 10 undetermined, the column sums to 150 and "Undetermined"
    // holds 10.
    if (special)
      if (const auto count = strict_int(fields[1])) summary[sample] = *count;
    // try_emplace leaves an existing row in place, so counts add up. A sample with 100 reads in
    // one lane and 50 in another totals 150 here, while each lane keeps its own figure.
    Json& totals = sample_read_totals.try_emplace(sample, Json::object()).first->second;
    Json& lane_row = per_sample.try_emplace(sample, Json::object()).first->second;
    for (std::size_t c = 1; c < header.size() && c < fields.size(); ++c) {
      const std::int64_t count = strict_int(fields[c]).value_or(0);
      add_to_count(lane_row, header[c], count);
      add_to_count(totals, header[c], count);
      if (!special) add_to_count(summary, header[c], count);
    }
  }
  // A later file with the same lane id replaces both of the lane's entries.
  lane_summary[lane] = std::move(summary);
  lane_sample_reads[lane] = std::move(per_sample);
}

std::optional<std::string> MgikitModule::run() {
  base.names_take_folder_prefix = false;  // its samples are named as its files write them
  for (const Json& f : base.find_log_files("mgikit/mgi_sample_stats")) parse_sample_stats(f);
  for (const Json& f : base.find_log_files("mgikit/mgi_general_info")) parse_general_info(f);
  for (const Json& f : base.find_log_files("mgikit/mgi_sample_reads")) parse_sample_reads(f);
  mgikit_barcodes(base, "mgikit/mgi_undetermined_barcode",
                  [this](const std::string& lane, const std::string& barcode, std::int64_t count) {
                    // Keyed by barcode first and lane second, so one barcode gathers its counts
                    // from several lanes in a single row. A repeat within a lane keeps the last
                    // count.
                    undetermined_barcodes.try_emplace(barcode, Json::object()).first->second[lane] = count;
                  });
  mgikit_barcodes(base, "mgikit/mgi_ambiguous_barcode",
                  [this](const std::string& lane, const std::string& barcode, std::int64_t count) {
                    // Keyed by lane and barcode together, so the same barcode in two lanes makes
                    // two records.
                    ambiguous_barcodes[lane + ":" + barcode] = Json{{"Frequency", count}};
                  });
  // Filtering comes before the emptiness test, so a run whose samples are all ignored counts as
  // having none. Lane files or barcode lists without sample statistics also end here, before any
  // section is added.
  general_data = base.ignore_samples(std::move(general_data));
  if (general_data.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(general_data.size()) + " mgikit reports");
  save_sample_table(base, general_data, "reportfold_mgikit_general");
  general_stats();

  auto add = [this](const std::string& name, const std::string& anchor, const std::string& id,
                    const std::string& description) {
    Section s(name, anchor, id, base.key);
    s.description = description;
    base.add_section(std::move(s));
  };
  if (!lane_stats.empty())
    add("Lane Statistics", "mgikit-lane-statistics", "mgi_lane_stats_plot",
        "Statistics about each lane for each flowcell.");
  if (!lane_summary.empty()) {
    add("Clusters by lane", "mgikit-first", "mgi_lane_read_plot", "");
    add("Clusters by sample", "mgikit-second", "mgi_sample_read_plot", "");
    // Lanes in name order, so that their numbers do not change between runs.
    std::vector<std::string> lanes;
    for (const auto& [lane, summary] : lane_summary) lanes.push_back(lane);
    // This is text order, so "L10" comes before "L2".
    std::sort(lanes.begin(), lanes.end());
    for (std::size_t i = 0; i < lanes.size(); ++i) {
      // Numbers start at 1 and are appended to both anchor and plot id. This keeps lanes apart
      // from one another and from the plain "mgi_sample_read_plot" used above.
      const std::string n = std::to_string(i + 1);
      add("Clusters by sample for lane: " + lanes[i], "mgikit-lane-sample_reads-" + n, "mgi_sample_read_plot" + n,
          "This plot shows the number of reads per sample for Lane: " + lanes[i]);
    }
  }
  if (!undetermined_barcodes.empty())
    add("Undetermined barcodes by lane", "mgikit-undetermined-barcode", "mgi_lane_undetermined_plot", "");
  if (!ambiguous_barcodes.empty())
    add("Ambiguous barcodes by lane", "mgikit-ambiguous-barcode", "mgi_lane_ambiguous_plot", "");
  base.add_software_version("");
  return std::nullopt;
}

// Each header's key must equal a key that parse_sample_stats writes, since the key is what ties a
// header to its values.
void MgikitModule::general_stats() const {
  auto header = [](const char* title, const char* description, const char* scale) {
    return Json{{"title", title}, {"description", description}, {"scale", scale}};
  };
  auto count = [&](const std::string& title, const char* description, const char* scale, const char* shared) {
    Json h = header(title.c_str(), description, scale);
    h["shared_key"] = shared;
    h["format"] = "{:,.2f}";
    return h;
  };
  auto percent = [&](const std::string& title, const std::string& description, const char* scale, bool hidden) {
    Json h = header(title.c_str(), description.c_str(), scale);
    // The fixed bounds fit mgikit_share, which yields percentages rather than fractions.
    h["max"] = 100;
    h["min"] = 0;
    h["suffix"] = "%";
    if (hidden) h["hidden"] = true;
    return h;
  };
  std::map<std::string, Json> headers;
  headers["Clusters"] = count("Clusters", "Total number of clusters for this sample", "Blues", "read_count");
  headers["Yield"] = count("Yield", "Total number of bases for this sample", "Greens", "base_count");
  headers[kQ30] =
      count(kQ30, "Number of bases with a Phred score of 30 or higher, passing filter", "Greens", "base_count");
  headers[kQ30]["hidden"] = true;
  for (const char* r : {"R1", "R2", "R3"}) {
    const std::string read(r);
    // Must be built exactly as in parse_sample_stats, for example "% R1 " followed by kQ30; the
    // title leaves out the percent sign, the key does not.
    headers["% " + read + " " + kQ30] =
        percent(read + " " + kQ30, "Percent of bases in " + read + " with phred quality score \xE2\x89\xA5 Q30",
                "Greens", true);
  }
  headers["% Perfect Index"] =
      percent("Perfect Index", "Percent of reads with perfect index (0 mismatches)", "Blues", false);
  base.general_stats_addcols(sample_values(general_data), std::move(headers));
}

std::unique_ptr<ReportfoldModule> create_mgikit() { return std::make_unique<MgikitModule>(); }

}  // namespace orvan::reportfold::modules
