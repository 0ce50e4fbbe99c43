// The sequence toolkit's statistics tables (tab-separated, a "File" column first): one sample per
// row with a number, their General Statistics columns and the length and count sections.

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads tab-separated statistics tables in which one file can hold many samples, and reports them
// as General Statistics columns, a section on lengths and a section on counts. read_file turns
// each data row into a record in stats, keyed by sample name, with the table's own column titles
// as keys. The later steps look values up by those titles, so the category lists and the column
// headers must spell them exactly as the table does. run parses all files and filters stats before
// anything is written.
const ModuleLog kSeqfuLog("seqfu");

// The key is the column title as it stands in the table and so also the key in a sample's record;
// the other two are display text for the graph.
struct Category {
  const char* key;
  const char* name;
  const char* ylab;
};

const std::vector<Category> kCounts = {{"#Seq", "Sequences", "Sequences"}, {"Total bp", "Bases", "Bases"}};
const std::vector<Category> kLengths = {{"Avg", "Mean", "Mean length"}, {"N50", "N50", "N50 length"},
                                        {"N75", "N75", "N75 length"},   {"N90", "N90", "N90 length"},
                                        {"auN", "auN", "auN length"},   {"Min", "Min", "Min length"},
                                        {"Max", "Max", "Max length"}};

// The bar-graph description: one data set per category some sample has; nothing when none does.
std::string bar_graph(const SampleData& stats, const std::vector<Category>& categories, const char* id,
                      const char* title, const char* ysuffix) {
  Json datasets = Json::array();
  for (const Category& c : categories) {
    Json samples = Json::object();
    // Samples lacking this column are passed over, so a data set holds only samples that have a
    // value.
    for (const auto& [s_name, record] : stats)
      if (const auto it = record.find(c.key); it != record.end()) samples[s_name] = Json{{c.key, *it}};
    if (!samples.empty()) datasets.push_back(Json{{"samples", std::move(samples)}});
  }
  // An empty result leaves the section that receives it without a graph.
  if (datasets.empty()) return {};
  Json config = Json::object();
  config["id"] = id;
  config["title"] = title;
  config["ymin"] = 0;
  config["cpswitch"] = false;
  // Null means that the axis has no unit, as for the counts.
  if (ysuffix) config["ysuffix"] = ysuffix;
  config["tt_decimals"] = 0;
  Json labels = Json::array();
  for (const Category& c : categories) {
    Json label = Json::object();
    label["name"] = c.name;
    label["ylab"] = c.ylab;
    labels.push_back(std::move(label));
  }
  config["data_labels"] = std::move(labels);
  return plot_spec("bar_graph", "datasets", std::move(datasets), std::move(config));
}

// Truncated toward zero and held at the 64-bit limits.
std::int64_t saturating_int(double x) {
  // Converting NaN or an out-of-range double to an integer is undefined, so these cases are
  // settled before the cast.
  if (std::isnan(x)) return 0;
  // The literal rounds up to 2^63 as a double, one more than the largest 64-bit integer, so
  // equality has to be caught here too. In range, 151.9 becomes 151.
  if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

}  // namespace

SeqfuModule::SeqfuModule()
    : GroupEModule(BaseReportfoldModule("seqfu", "Seqfu", "seqfu", "https://telatin.github.io/seqfu2/",
                                        "Manipulate FASTA/FASTQ files.", std::nullopt,
                                        "10.3390/bioengineering8050059")) {}

// Each row is judged by itself: one that is malformed or holds no numbers is skipped and the rest
// of the table is still read.
void SeqfuModule::read_file(const Json& f) {
  const std::string own_name = base.clean_s_name(text_entry(f, "s_name"), f);
  const std::string text = text_entry(f, "f");
  const std::vector<std::string_view> lines = text_lines(text);
  if (lines.empty()) return;
  const std::vector<std::string_view> header = split_at(lines[0], '\t');
  // The first column title is what identifies the table; any other text is left alone with a debug
  // message.
  if (header[0] != "File") {
    kSeqfuLog(LogLevel::Debug, "Skipping " + text_entry(f, "fn") + ": header does not look like seqfu stats output");
    return;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> fields = split_at(lines[i], '\t');
    // Cells are matched to titles by position, so a row with more or fewer fields than the header
    // cannot be assigned and is passed over.
    if (fields.size() != header.size()) continue;
    // Keys and cells are views into text, which has to stay alive and unchanged while row is in
    // use. If a title is repeated, its last cell counts.
    std::unordered_map<std::string_view, std::string_view> row;
    for (std::size_t k = 0; k < header.size(); ++k) row[header[k]] = fields[k];
    const auto file = row.find("File");
    // A "-" in place of a file name says nothing about the sample, so the name taken from the
    // report file is used instead.
    const std::string name = file == row.end() || file->second == "-" ? own_name : std::string(file->second);
    const std::string s_name = base.clean_s_name(name, f);
    Json record = Json::object();
    for (const auto& [column, cell] : row) {
      if (column == "File") continue;
      // Cells that do not read as numbers are left out rather than set to 0, which lets later
      // steps tell a missing value from a real zero.
      if (const auto x = strict_float(cell)) record[std::string(column)] = float_json(*x);
    }
    if (record.empty()) continue;
    base.add_data_source(f);
    // A name that comes up again, in this table or another, replaces the earlier record.
    stats[s_name] = std::move(record);
  }
}

void SeqfuModule::add_general_stats() const {
  // The GC column is optional: its header is added only if at least one sample has the value.
  const bool has_gc = std::any_of(stats.begin(), stats.end(), [](const auto& s) { return s.second.contains("%GC"); });
  auto header = [](const char* title, const char* description) {
    Json h = Json::object();
    h["title"] = title;
    h["description"] = description;
    return h;
  };
  // A std::map sorts by key, so the order in which the headers are added below has no effect on
  // their order in the map.
  std::map<std::string, Json> headers;
  Json seqs = header("Seqs", "Number of sequences");
  seqs["shared_key"] = "read_count";
  seqs["scale"] = "Oranges";
  headers["#Seq"] = std::move(seqs);
  Json bases = header("Bases", "Number of bases");
  bases["shared_key"] = "base_count";
  bases["scale"] = "Purples";
  headers["Total bp"] = std::move(bases);
  Json avg = header("Mean len", "Average sequence length");
  avg["format"] = "{:,.0f}";
  avg["scale"] = "Greens";
  avg["suffix"] = "bp";
  headers["Avg"] = std::move(avg);
  const char* const nx[][4] = {{"N50", "N50 len", "50% of the sequences are longer than this size", "Blues"},
                               {"N75", "N75 len", "75% of the sequences are longer than this size", "Blues"},
                               {"N90", "N90 len", "90% of the sequences are longer than this size", "Blues"},
                               {"auN", "auN len", "Area under the Nx curve", "Blues"},
                               {"Min", "Min len", "Length of the shortest sequence", "RdYlGn"},
                               {"Max", "Max len", "Length of the longest sequence", "RdYlGn"}};
  for (const auto& [key, title, description, scale] : nx) {
    Json h = header(title, description);
    h["format"] = "{:,.0f}";
    h["scale"] = scale;
    h["suffix"] = "bp";
    h["hidden"] = true;
    headers[key] = std::move(h);
  }
  if (has_gc) {
    Json gc = header("%GC", "GC content in sequences");
    gc["format"] = "{:.1%}";
    gc["scale"] = "Oranges";
    // The bounds treat the value as a fraction, in keeping with the percent format, which in
    // Python's notation shows 0.425 as 42.5%.
    gc["min"] = 0;
    gc["max"] = 1;
    headers["%GC"] = std::move(gc);
  }
  base.general_stats_addcols(sample_values(stats), std::move(headers));
}

// Puts the shortest and longest lengths of all samples into one set to find out whether there is
// any spread worth plotting.
void SeqfuModule::add_sequence_lengths_section() {
  std::set<std::int64_t> lengths;
  for (const auto& [s_name, record] : stats)
    for (const char* key : {"Min", "Max"})
      if (const auto it = record.find(key); it != record.end() && it->is_number())
        lengths.insert(saturating_int(it->get<double>()));
  Section section("Sequence lengths", "seqfu", "seqfu-stats-lengths", "seqfu");
  section.description = "Sequence lengths statistics from `seqfu stats`";
  // One element means that every length recorded is the same: Min and Max of 151 in all samples
  // leave just 151, and a sentence replaces the graph. An empty set takes the other branch.
  if (lengths.size() == 1) {
    section.content = "<div class=\"alert alert-info\">All samples have sequences of a single length (" +
                      std::to_string(*lengths.begin()) + " bp)</div>";
  } else {
    section.helptext =
        "- Mean: average sequence length\n- N50: 50% of sequences are longer than this\n"
        "- N75: 75% of sequences are longer than this\n- N90: 90% of sequences are longer than this\n"
        "- auN: Area under the Nx sequence length curve\n- Min: minimum sequence length\n"
        "- Max: maximum sequence length";
    section.plot =
        bar_graph(stats, kLengths, "seqfu-stats-lengths-barplot", "Seqfu stats: Sequence length statistics", " bp");
  }
  base.add_section(std::move(section));
}

std::optional<std::string> SeqfuModule::run() {
  for (const Json& f : base.find_log_files("seqfu/stats")) read_file(f);
  stats = base.ignore_samples(std::move(stats));
  if (stats.empty()) return "ModuleNoSamplesFound";
  kSeqfuLog(LogLevel::Info, "Found " + std::to_string(stats.size()) + " seqfu stats reports");
  // Saved after the filter, so the raw data holds the same samples as the columns and graphs.
  report::save_raw_data("seqfu", "main", "seqfu_stats", report::ModuleRawData::from(stats));
  add_general_stats();
  add_sequence_lengths_section();
  Section counts("Sequence counts", "seqfu", "seqfu-stats-counts", "seqfu");
  counts.description = "Sequence count statistics from `seqfu stats`";
  counts.plot =
      bar_graph(stats, kCounts, "seqfu-stats-counts-barplot", "Seqfu stats: Sequence count statistics", nullptr);
  base.add_section(std::move(counts));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_seqfu() { return std::make_unique<SeqfuModule>(); }

}  // namespace orvan::reportfold::modules
