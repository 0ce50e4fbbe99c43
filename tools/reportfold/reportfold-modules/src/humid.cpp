// The deduplication tool's statistics ("name: count" lines) and its neighbour, count and cluster
// histograms (two numbers a line), each file a record of the sample named after its folder.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {

// Collects four kinds of deduplication output, the statistics and three histograms, into separate
// maps keyed by sample. HumidModule::run hands read_folder_records a line parser for each kind,
// plus a finishing step for the statistics that rebuilds the record. It then filters the four
// maps, gives up only when they are all empty, and saves a table and adds a section for each kind
// that has data. The maps are independent, so a sample may be in one and absent from another.
const ModuleLog kHumidLog("humid");

// The unnamed last parameter keeps the signature equal to that of humid_histogram_line, so that
// both can be passed to read_folder_records.
void humid_stat_line(std::string_view line, Json& record, const std::string&) {
  // The line is cut at the first ": " and the rest must be an integer, so "total: 100" stores 100
  // under "total" and other lines are ignored.
  const std::size_t sep = line.find(": ");
  if (sep == std::string_view::npos) return;
  if (auto n = strict_int(line.substr(sep + 2))) record[std::string(line.substr(0, sep))] = *n;
}

// The statistics record from the file's values; none without a total.
void humid_stats_record(Json& values) {
  // The three counts are taken out first because values is both the input and the output and is
  // reset below.
  const std::int64_t total = int_or_zero(values, "total");
  const std::int64_t usable = int_or_zero(values, "usable"), clusters = int_or_zero(values, "clusters");
  values = Json::object();
  if (total == 0) return;
  values["total"] = total;
  values["usable"] = usable;
  // The derived parts add up to the total again: total 100, usable 90 and clusters 60 give 10
  // filtered, 30 duplicates and 60 clusters.
  values["filtered"] = sub_count(total, usable);
  values["duplicates"] = sub_count(usable, clusters);
  values["clusters"] = clusters;
}

// A line must split into exactly two integers: "1 250" stores 250 under "1". Headers and other
// text are skipped without a message.
void humid_histogram_line(std::string_view line, Json& record, const std::string&) {
  const auto pieces = split_at(line, ' ');
  if (pieces.size() != 2) return;
  const auto key = strict_int(pieces[0]), value = strict_int(pieces[1]);
  // JSON object keys are text, so the parsed number is turned back into a string. A repeated key
  // keeps its last value.
  if (key && value) record[std::to_string(*key)] = *value;
}

// A missing or non-numeric value reads as 0.0, so the caller can calculate without checks of its
// own.
double humid_number(const Json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

HumidModule::HumidModule()
    : GroupCModule(BaseReportfoldModule(
          "humid", "HUMID", "humid", "https://github.com/jfjlaros/HUMID",
          "Reference-free tool to quickly remove duplicates from FastQ files, with or without UMIs.")) {}

std::optional<std::string> HumidModule::run() {
  FolderRecords histogram_how;
  histogram_how.log = &kHumidLog;
  // The copy is made before finish is set, which keeps humid_stats_record away from the
  // histograms. They have no "total" key, so that step would empty them.
  FolderRecords stats_how = histogram_how;
  stats_how.finish = humid_stats_record;
  // The built-in patterns find the statistics under the module's own key; a user's pattern under
  // the statistics key is read after it, so it wins for a folder of both.
  read_folder_records(base, "humid", stats, humid_stat_line, stats_how);
  read_folder_records(base, "humid/stats", stats, humid_stat_line, stats_how);
  read_folder_records(base, "humid/neighbours", neighbours, humid_histogram_line, histogram_how);
  read_folder_records(base, "humid/counts", counts, humid_histogram_line, histogram_how);
  read_folder_records(base, "humid/clusters", clusters, humid_histogram_line, histogram_how);
  stats = base.ignore_samples(std::move(stats));
  neighbours = base.ignore_samples(std::move(neighbours));
  counts = base.ignore_samples(std::move(counts));
  clusters = base.ignore_samples(std::move(clusters));
  // One kind of output is enough to go on; the later blocks each test their own map.
  if (stats.empty() && neighbours.empty() && counts.empty() && clusters.empty()) return "ModuleNoSamplesFound";
  // The largest map is reported, not the sum, because one sample usually appears in several: 3
  // statistics and 5 cluster files give 5.
  const std::size_t n = std::max({stats.size(), neighbours.size(), counts.size(), clusters.size()});
  kHumidLog(LogLevel::Info, "Found " + std::to_string(n) + " humid reports");
  // The general statistics columns depend on the statistics files alone, so a run with only
  // histograms adds sections but no columns.
  if (!stats.empty()) {
    save_sample_table(base, stats, "reportfold_humid_stats");
    add_humid_general_stats();
    Section section("Duplication Summary", "humid-section", "humid-bargraph", "humid");
    section.description =
        "Duplication statistics per sample. Every read in the\ninput data has been assigned to one of the three "
        "categories\nshown here.";
    section.helptext =
        "- **Unique reads** are the reads that are left over after deduplication.\n- **Duplicate reads** are the "
        "reads that were determined to be duplicates of the **Unique reads**.\n- **Filtered reads** were reads that "
        "could not be analysed, due to N nucleotides, or because the UMI or sequences were too short to use.";
    base.add_section(std::move(section));
  }
  struct Histogram {
    // A reference to the member map, so the table below is built without copying the histograms.
    const SampleData& data;
    const char *fn, *name, *anchor, *id, *description;
  };
  // The order of the entries is the order in which the sections are added.
  const Histogram histograms[] = {
      {neighbours, "reportfold_humid_neighbours", "Neighbour statistics", "humid-neighbour-section", "humid-neighbours",
       "Neighbour statistics per sample. For every unique read in the input data, this shows the number of "
       "neighbours in the graph."},
      {counts, "reportfold_humid_counts", "Counts statistics", "humid-count-section", "humid-counts",
       "Count statistics per sample. This shows the number of times every read has been seen (reads must always "
       "match exactly to be counted here.)"},
      {clusters, "reportfold_humid_clusters", "Cluster statistics", "humid-cluster-section", "humid-clusters",
       "Cluster statistics per sample. For every cluster in the trie, the number of reads that fall into this "
       "cluster are shown."}};
  for (const Histogram& h : histograms) {
    if (h.data.empty()) continue;
    save_sample_table(base, h.data, h.fn);
    Section section(h.name, h.anchor, h.id, "humid");
    section.description = h.description;
    base.add_section(std::move(section));
  }
  return std::nullopt;
}

// Reads stats as run left it, so it must be called after the ignored samples are gone.
void HumidModule::add_humid_general_stats() const {
  SampleValues uniq, perc;
  for (const auto& [sample, record] : stats) {
    const double c = humid_number(record, "clusters"), total = humid_number(record, "total");
    uniq[sample]["uniq"] = c;
    // The divisor is the total, so filtered reads lower the share as well: 60 clusters of 100
    // reads give 60.0 even when only 90 reads were usable.
    perc[sample]["perc"] = total > 0 ? c / total * 100.0 : 0.0;
  }
  base.general_stats_addcols(uniq, {{"uniq", Json{{"title", "Unique Reads"},
                                                  {"description", "Reads remaining after deduplication"},
                                                  {"shared_key", "read_count"},
                                                  {"scale", "Blue"}}}});
  base.general_stats_addcols(perc, {{"perc", Json{{"title", "% Pass Dedup"},
                                                  {"description", "% processed reads that passed deduplication"},
                                                  {"suffix", "%"},
                                                  {"min", 0},
                                                  {"max", 100},
                                                  {"scale", "RdBu"}}}});
}

std::unique_ptr<ReportfoldModule> create_humid() { return std::make_unique<HumidModule>(); }

}  // namespace orvan::reportfold::modules
