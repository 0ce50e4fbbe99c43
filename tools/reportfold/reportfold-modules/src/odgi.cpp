// The pangenome graph toolkit's statistics (YAML): graph size, base composition, self loops and the
// all-paths link length and node distance figures, one flat record per file.

#include "reportfold/config/yaml.hpp"
#include "reportfold/modules/group_a.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Turns each odgi YAML report into one flat record per sample and publishes the records as raw
// data, general statistics columns and a table section. run() parses a file, hands the document to
// compress_stats_data, and only when that yields a record derives the sample name with
// odgi_name_from_file and stores the result in sample_data. A file that fails to parse is logged
// and skipped, while one lacking a required figure is skipped without a message. ignore_samples
// has to run before the emptiness test, because filtering can leave nothing to report.
const ModuleLog kOdgiLog("odgi");

// A missing key, a null and a number held as a string all give nullopt, so the caller can tell an
// absent figure from a real 0.
std::optional<double> odgi_number(const Json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// The entry's field, or the default when it lacks it.
Json odgi_copied(const Json& entry, const char* key, Json fallback) {
  // The fallback stands in for an absent key only: a key that is present with a null value is
  // copied as null.
  auto it = entry.find(key);
  return it == entry.end() ? fallback : *it;
}

// A sample name from the graph file's name (without its folders: "fn" holds the path).
std::string odgi_name_from_file(const std::string& fn) {
  const auto pieces = split_at(fn, '.');
  if (fn.find("cons@") != std::string::npos) {
    for (std::string_view p : pieces)
      if (p.find("cons@") != std::string_view::npos) return std::string(p);
  }
  if (fn.find("smooth") != std::string::npos) return "smooth";
  if (fn.find("seqwish") != std::string::npos) return "seqwish";
  if (pieces.size() <= 2) return fn;
  std::string out;
  // Leaves out the last three pieces: "a.b.c.d.e" splits into five, i takes 0 and 1, and the name
  // is "a.b". Adding 3 on the left, not subtracting it from the unsigned size, rules out
  // wrap-around.
  for (std::size_t i = 0; i + 3 < pieces.size(); ++i) {
    if (i > 0) out += '.';
    out += pieces[i];
  }
  return out;
}

}  // namespace

// Looks for an element shaped like {"length": {"path": "all_paths", ...}} and returns the inner
// object of the first match, or null when there is none. The pointer refers into list, so it is
// usable only while the parsed document lives.
const Json* odgi_find_all_paths_entry(const Json& list, const char* entry_key) {
  for (const Json& element : list) {
    if (!element.is_object()) continue;
    auto it = element.find(entry_key);
    if (it == element.end() || !it->is_object()) continue;
    auto path = it->find("path");
    if (path != it->end() && path->is_string() && path->get_ref<const std::string&>() == "all_paths") return &*it;
  }
  return nullptr;
}

std::optional<Json> OdgiModule::compress_stats_data(const Json& doc) {
  if (!doc.is_object()) return std::nullopt;
  // The order matters: values land in v by position and are read back by index below, with A, C, T
  // and G at 5 to 8. A key added in the middle shifts the later indexes, and the literal 9 in the
  // array and the loop must follow the list's length.
  static const char* const kRequired[] = {"length", "nodes", "edges", "paths", "num_weakly_connected_components",
                                          "A",      "C",     "T",     "G"};
  double v[9];
  for (std::size_t i = 0; i < 9; ++i) {
    auto n = odgi_number(doc, kRequired[i]);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  // Unlike the nine figures above, a missing N count does not reject the file; it counts as 0.
  const double n_bases = odgi_number(doc, "N").value_or(0.0);
  auto loops = doc.find("num_nodes_self_loops");
  if (loops == doc.end() || !loops->is_object()) return std::nullopt;
  const auto total = odgi_number(*loops, "total"), unique = odgi_number(*loops, "unique");
  if (!total || !unique) return std::nullopt;
  auto links = doc.find("mean_links_length");
  auto distances = doc.find("sum_of_path_node_distances");
  if (links == doc.end() || !links->is_array() || distances == doc.end() || !distances->is_array()) return std::nullopt;
  const Json* link = odgi_find_all_paths_entry(*links, "length");
  const Json* distance = odgi_find_all_paths_entry(*distances, "distance");
  if (link == nullptr || distance == nullptr) return std::nullopt;
  const double length = v[0], c = v[6], g = v[8];
  Json r = Json::object();
  r["length"] = float_json(length);
  r["nodes"] = float_json(v[1]);
  r["edges"] = float_json(v[2]);
  r["paths"] = float_json(v[3]);
  r["components"] = float_json(v[4]);
  r["A"] = float_json(v[5]);
  r["C"] = float_json(c);
  r["T"] = float_json(v[7]);
  r["G"] = float_json(g);
  r["N"] = float_json(n_bases);
  r["total"] = float_json(*total);
  r["unique"] = float_json(*unique);
  // Shares are of the graph's length: with length 200, C 50 and G 46 this gives 96 / 200 * 100 =
  // 48. The test for a positive length makes an empty graph give 0 and not a division by zero.
  r["pct_gc"] = float_json(length > 0 ? (c + g) / length * 100 : 0.0);
  r["pct_n"] = float_json(length > 0 ? n_bases / length * 100 : 0.0);
  // From here on a missing field takes its default and does not reject the file. Found values keep
  // whatever type the document gave them, as they don't pass through float_json.
  r["mean_links_length_path"] = odgi_copied(*link, "path", "");
  r["mean_links_length_in_node_space"] = odgi_copied(*link, "in_node_space", 0.0);
  r["mean_links_length_in_nucleotide_space"] = odgi_copied(*link, "in_nucleotide_space", 0.0);
  r["mean_links_length_num_links_considered"] = odgi_copied(*link, "num_links_considered", 0);
  r["mean_links_length_num_gap_links_not_penalized"] = odgi_copied(*link, "num_gap_links_not_penalized", 0);
  const std::string d = "sum_of_path_nodes_distances_";
  r[d + "path"] = odgi_copied(*distance, "path", "");
  r[d + "in_node_space"] = odgi_copied(*distance, "in_node_space", 0.0);
  r[d + "in_nucleotide_space"] = odgi_copied(*distance, "in_nucleotide_space", 0.0);
  r[d + "nodes"] = odgi_copied(*distance, "nodes", 0);
  r[d + "nucleotides"] = odgi_copied(*distance, "nucleotides", 0);
  r[d + "num_penalties"] = odgi_copied(*distance, "num_penalties", 0);
  r[d + "num_penalties_different_orientation"] = odgi_copied(*distance, "num_penalties_different_orientation", 0);
  return r;
}

OdgiModule::OdgiModule()
    : GroupAModule(BaseReportfoldModule(
          "odgi", "ODGI", "odgi", "https://github.com/pangenome/odgi",
          "Analysis and manipulation of pangenome graphs structured in the variation graph model.")) {}

std::optional<std::string> OdgiModule::run() {
  for (const Json& f : base.find_log_files("odgi")) {
    Json doc;
    try {
      doc = config::parse_yaml(text_entry(f, "f"));
    } catch (const config::YamlError& e) {
      kOdgiLog(LogLevel::Warn, std::string("Could not parse odgi YAML: ") + e.what());
      continue;
    }
    auto record = compress_stats_data(doc);
    if (!record) continue;
    const std::string s_name = base.clean_s_name(odgi_name_from_file(basename(text_entry(f, "fn"))), f);
    if (sample_data.count(s_name) && kOdgiLog.on(LogLevel::Debug))
      kOdgiLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    // Called ahead of the assignment, while sample_data still holds any earlier record under this
    // name.
    base.note_record(sample_data, s_name, f);
    sample_data[s_name] = std::move(*record);
  }
  sample_data = base.ignore_samples(std::move(sample_data));
  // A returned string means the module has nothing to show; nullopt at the end means success.
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kOdgiLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " odgi reports");
  report::save_raw_data(base.key, "main", "reportfold_odgi_stats", report::ModuleRawData::from(sample_data));
  const SampleValues values = sample_values(sample_data);
  base.general_stats_addcols(values);
  base.add_table_section("Odgi Statistics", "odgi-stats", "Parsed statistics from Odgi.", values);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_odgi() { return std::make_unique<OdgiModule>(); }

}  // namespace orvan::reportfold::modules
