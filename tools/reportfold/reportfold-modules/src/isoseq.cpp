// The long-read transcript tools' outputs: cluster reports (reads per cluster), refine summaries
// (JSON documents) and refine report tables (primer, insert and poly(A) lengths per read), one
// sample per folder for each kind.

#include "reportfold/modules/group_a.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads three kinds of transcript tool output, each with its own parse method and its own map
// keyed by the cleaned folder name. IsoseqModule::run calls all three parsers first and reports no
// samples only when every map is empty. Each filled map then gets a raw data table and its
// sections, and the cluster counts also feed the general statistics. The maps do not depend on one
// another, so a sample may have one kind of file and lack the rest.
const ModuleLog kIsoseqLog("isoseq");

// The refine table's metrics (column names) with their section names, in section order.
const std::pair<const char*, const char*> kIsoseqMetrics[] = {
    {"fivelen", "5' primer length"},
    {"threelen", "3' primer length"},
    {"insertlen", "Insert length"},
    {"polyAlen", "Poly(A) length"},
};

// The anchor and id are strings because run joins some of them from a metric name, while the texts
// are literals.
Section isoseq_section(const char* name, const std::string& anchor, const std::string& id, const char* description,
                       const char* helptext) {
  Section s(name, anchor, id, "isoseq");
  s.description = description;
  s.helptext = helptext;
  return s;
}

}  // namespace

IsoseqModule::IsoseqModule()
    : GroupAModule(
          BaseReportfoldModule("isoseq", "Iso-Seq", "isoseq", "https://github.com/PacificBiosciences/IsoSeq",
                               "Identifies transcripts in PacBio single-molecule sequencing data (HiFi reads).")) {}

// The report has one row per read, so counting the rows of each cluster id gives the cluster
// sizes: rows c1, c1, c2 become c1 = 2 and c2 = 1.
void IsoseqModule::parse_cluster_files() {
  for (const Json& f : base.find_log_files("isoseq/cluster-csv")) {
    // The text needs a named variable because the lines and fields below are views into it and
    // would dangle with a temporary.
    const std::string text = text_entry(f, "f");
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    const auto lines = text_lines(text);
    std::unordered_map<std::string, std::int64_t> counts;
    // Starts at 1 to pass over the header row; a file without lines never enters the loop.
    for (std::size_t l = 1; l < lines.size(); ++l) {
      const auto fields = split_at(lines[l], ',');
      if (fields.size() < 2) continue;
      const std::string_view id = trim(fields[0]);
      // A repeated header row is not counted as a cluster.
      if (id.empty() || id == "cluster_id") continue;
      // A new id starts at 0 in the map, so its first row makes it 1. The view is copied to make a
      // lasting key.
      ++counts[std::string(id)];
    }
    // A file with nothing but a header neither creates a sample nor replaces an earlier one.
    if (counts.empty()) continue;
    Json row = Json::object();
    for (const auto& [id, n] : counts) row[id] = n;
    if (cluster_data.count(s_name) && kIsoseqLog.on(LogLevel::Debug))
      kIsoseqLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.note_record(cluster_data, s_name, f);
    cluster_data[s_name] = std::move(row);
    base.add_data_source(f);
  }
}

// Each document is stored whole and its content is not checked, so code that reads
// refine_json_data cannot count on particular keys.
void IsoseqModule::parse_refine_json_files() {
  for (const Json& f : base.find_log_files("isoseq/refine-json")) {
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    Json doc;
    try {
      doc = parse_log_json(text_entry(f, "f"));
    } catch (const Json::exception&) {
      // A file that is no JSON is passed over without a message, and no data source is recorded
      // for it.
      continue;
    }
    refine_json_data[s_name] = std::move(doc);
    base.add_data_source(f);
  }
}

// Columns are found by their header name, so their order and any further columns do not matter.
void IsoseqModule::parse_refine_files() {
  for (const Json& f : base.find_log_files("isoseq/refine-csv")) {
    const std::string text = text_entry(f, "f");
    const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    const auto lines = text_lines(text);
    if (lines.empty()) continue;
    std::vector<std::pair<std::size_t, std::string>> selected;
    const auto header = split_at(lines[0], ',');
    // Pairs each known column's position with its metric: the header "id,strand,fivelen" gives
    // position 2 for "fivelen".
    for (std::size_t i = 0; i < header.size(); ++i)
      for (const auto& [metric, section] : kIsoseqMetrics)
        if (trim(header[i]) == metric) selected.emplace_back(i, metric);
    // A table with none of the known columns adds no sample.
    if (selected.empty()) continue;
    Json metrics = Json::object();
    // All four metrics get an array even if the file lacks the column, so every record has the
    // same keys.
    for (const auto& [metric, section] : kIsoseqMetrics) metrics[metric] = Json::array();
    for (std::size_t l = 1; l < lines.size(); ++l) {
      const auto fields = split_at(lines[l], ',');
      for (const auto& [position, metric] : selected) {
        // A short row loses only the metrics beyond its end.
        if (position >= fields.size()) continue;
        // Values that are no integers are left out, so the arrays of one sample can differ in
        // length and equal positions need not mean the same read.
        if (auto v = strict_int(trim(fields[position]))) metrics[metric].push_back(*v);
      }
    }
    refine_csv_data[s_name] = std::move(metrics);
    base.add_data_source(f);
  }
}

// Runs on the counts from parse_cluster_files, where the number of keys is the number of clusters
// and the sum of the values is the number of reads.
void IsoseqModule::add_general_stats_cluster() {
  SampleValues rows;
  for (const auto& [sample, clusters] : cluster_data) {
    double total = 0;
    for (const Json& n : clusters)
      if (n.is_number()) total += n.get<double>();
    auto& row = rows[sample];
    row["n_cluster"] = static_cast<std::uint64_t>(clusters.size());
    // With cluster sizes 2 and 1 the mean is 3 / 2 = 1.5. The test avoids a division by zero for
    // an empty record.
    row["mean_cluster_size"] = clusters.empty() ? 0.0 : total / static_cast<double>(clusters.size());
  }
  Json n = Json::object(), mean = Json::object();
  n["title"] = "Clusters";
  n["description"] = "Number of clusters created during the clustering. (1 cluster = 1 transcript)";
  n["scale"] = "Spectral";
  mean["title"] = "Mean cluster size";
  mean["description"] = "Average number of CCS clustered to form transcripts.";
  mean["format"] = "{:,.2f}";
  mean["scale"] = "RdYlGn";
  // The keys n_cluster and mean_cluster_size must match those written to the rows above, since
  // they tie each column to its values.
  base.general_stats_addcols(rows, {{"n_cluster", n}, {"mean_cluster_size", mean}});
}

std::optional<std::string> IsoseqModule::run() {
  parse_cluster_files();
  parse_refine_json_files();
  parse_refine_files();
  // All three parsers have to run before this test, as one kind of file is enough to go on.
  if (cluster_data.empty() && refine_json_data.empty() && refine_csv_data.empty()) return "ModuleNoSamplesFound";
  if (!cluster_data.empty()) {
    kIsoseqLog(LogLevel::Info, "Found " + std::to_string(cluster_data.size()) + " isoseq cluster reports");
    report::save_raw_data(base.key, "main", "reportfold_isoseq_cluster", report::ModuleRawData::from(cluster_data));
    // Only cluster reports contribute general statistics; the two refine outputs get sections and
    // raw data.
    add_general_stats_cluster();
    base.add_section(isoseq_section(
        "Cluster size distribution", "isoseq-cluster-size-distribution", "isoseq-cluster-size-distribution-barplot",
        "A distribution of cluster size (number of CC clustered to form one Hifi read)",
        "The CSV report `*.cluster_report.csv` files produced by Iso-Seq `cluster` shows which CCS have been "
        "clustered together to form one Hifi reads. The bargraph represent the distribution of the cluster size "
        "using four categories : -2, 3-10, 11-100, >100."));
  }
  if (!refine_json_data.empty()) {
    kIsoseqLog(LogLevel::Info, "Found " + std::to_string(refine_json_data.size()) + " isoseq refine reports");
    report::save_raw_data(base.key, "main", "reportfold_isoseq_refine_json",
                          report::ModuleRawData::from(refine_json_data));
    base.add_section(isoseq_section(
        "CCS statistics", "insert-refine-stats", "isoseq_refine_table",
        "Statistics from the Iso-Seq `refine` summary JSON files.",
        "Iso-Seq `refine` performs the full-length read refinement by trimming poly(A) tails and removing "
        "concatemers. It also outputs a summary JSON file `*.filter_summary.json` per each CCS file with statistics "
        "of refined full-length non-concatemer reads."));
  }
  if (!refine_csv_data.empty()) {
    kIsoseqLog(LogLevel::Info, "Found " + std::to_string(refine_csv_data.size()) + " isoseq refine csv reports");
    report::save_raw_data(base.key, "main", "reportfold_isoseq_refine_csv",
                          report::ModuleRawData::from(refine_csv_data));
    // Adds one section per metric in the order of the table, including a metric whose arrays are
    // all empty. The metric name makes each anchor unique, as in "insert-refine-stats-fivelen",
    // and apart from the JSON section's "insert-refine-stats".
    for (const auto& [metric, section] : kIsoseqMetrics)
      base.add_section(isoseq_section(
          section, std::string("insert-refine-stats-") + metric, std::string("isoseq_refine_boxplot_") + metric, "",
          "Iso-Seq `refine` performs the full-length read refinement by trimming poly(A) tails and removing "
          "concatemers. It also outputs a report table `*.report.csv` per each CCS file, providing statistics on "
          "each CCS: 5' prime and 3' primer lengths, insert length, poly(A) length, and couple of primers detected "
          "for each CCS. The box plots present the distribution showing the min, max, mean, standard deviation "
          "statistics for each metric."));
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_isoseq() { return std::make_unique<IsoseqModule>(); }

}  // namespace orvan::reportfold::modules
