// The pangenome graph statistics: the flat record, the all-paths entries, names from the file, and
// damaged documents.

#include "group_a_support.hpp"
#include "reportfold/config/yaml.hpp"

namespace orvan::reportfold::modules::group_a_test {
namespace {

// Serves as the one good document from which the cases are built: the record cases pass it, whole
// or with a line removed, to compress_stats_data, and the run case writes it under several file
// names to see which sample name each gives. Its lists mix a bare number, a single path and the
// all_paths entry, and only the last may reach the record.
const char* const kOdgiDoc = R"(length: 1000
nodes: 10
edges: 12
paths: 2
num_weakly_connected_components: 1
num_nodes_self_loops: {total: 3, unique: 2}
A: 250
C: 240
T: 260
G: 250
mean_links_length:
  - 7
  - length: {path: chr1, in_node_space: 9}
  - length: {path: all_paths, in_node_space: 1.5, num_links_considered: 40}
sum_of_path_node_distances:
  - distance: {path: all_paths, nodes: 20, nucleotides: 3000}
)";

TEST(OdgiRecord, FloatsCopiesAndDefaults) {
  const auto r = OdgiModule::compress_stats_data(config::parse_yaml(kOdgiDoc));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 26u);
  // JSON equality treats 1000 and 1000.0 as the same number, so the kind needs a check of its own.
  EXPECT_TRUE((*r)["length"].is_number_float());
  EXPECT_EQ((*r)["length"], 1000.0);
  EXPECT_EQ((*r)["components"], 1.0);
  EXPECT_EQ((*r)["N"], 0.0);
  EXPECT_EQ((*r)["pct_n"], 0.0);
  // G and C over the length: (250 + 240) / 1000 = 49 percent.
  EXPECT_DOUBLE_EQ((*r)["pct_gc"].get<double>(), 49.0);
  EXPECT_EQ((*r)["total"], 3.0);
  EXPECT_EQ((*r)["mean_links_length_path"], "all_paths");
  EXPECT_EQ((*r)["mean_links_length_in_node_space"], 1.5);
  // Values of the all_paths entry keep the kind they have in the document, unlike the top-level
  // figures, which become floats. Missing counts default to the integer 0.
  EXPECT_TRUE((*r)["mean_links_length_num_links_considered"].is_number_integer());
  EXPECT_EQ((*r)["mean_links_length_in_nucleotide_space"], 0.0);
  EXPECT_EQ((*r)["mean_links_length_num_gap_links_not_penalized"], 0);
  // The record's key says "path_nodes" where the document's says "path_node".
  EXPECT_EQ((*r)["sum_of_path_nodes_distances_nodes"], 20);
  EXPECT_EQ((*r)["sum_of_path_nodes_distances_num_penalties"], 0);
  EXPECT_TRUE((*r)["sum_of_path_nodes_distances_num_penalties"].is_number_integer());
}

TEST(OdgiRecord, RequiredFields) {
  const std::string doc = kOdgiDoc;
  auto without = [&](const std::string& line) {
    std::string d = doc;
    // The text must match the document exactly: if it is not found, erase throws and the case
    // fails instead of testing an unchanged document.
    d.erase(d.find(line), line.size());
    return config::parse_yaml(d);
  };
  EXPECT_FALSE(OdgiModule::compress_stats_data(without("G: 250\n")));
  EXPECT_FALSE(OdgiModule::compress_stats_data(without("num_nodes_self_loops: {total: 3, unique: 2}\n")));
  // The chr1 entry is still in the list, but it cannot stand in for all_paths.
  EXPECT_FALSE(OdgiModule::compress_stats_data(
      without("  - length: {path: all_paths, in_node_space: 1.5, num_links_considered: 40}\n")));
  EXPECT_FALSE(OdgiModule::compress_stats_data(Json::array()));
  std::string zero = doc;
  // The 12 characters replaced are "length: 1000". With a length of 0 both percentages are 0, even
  // though N is 5, instead of a division by zero.
  zero.replace(0, 12, "length: 0");
  const auto r = OdgiModule::compress_stats_data(config::parse_yaml(zero + "N: 5\n"));
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["pct_gc"], 0.0);
  EXPECT_EQ((*r)["pct_n"], 0.0);
  EXPECT_EQ((*r)["N"], 5.0);
}

class OdgiRun : public GroupATest {};

TEST_F(OdgiRun, NamesFromTheFileAndDamagedFiles) {
  // With the ".og.stats.yaml" ending the part after the first dot names the sample, so
  // "x.smooth.seqwish" gives "smooth"; "c" has no such part and keeps its own name. The
  // ".odgi.stats.yml" file keeps all that precedes its ending, "g.v2".
  found("odgi", "a/x.smooth.seqwish.og.stats.yaml", kOdgiDoc);
  found("odgi", "a/y.seqwish.og.stats.yaml", kOdgiDoc);
  found("odgi", "a/b.smooth.og.stats.yaml", kOdgiDoc);  // the same name as the first
  found("odgi", "a/p.cons@12.og.stats.yaml", kOdgiDoc);
  found("odgi", "a/g.v2.odgi.stats.yml", kOdgiDoc);
  found("odgi", "a.b/c.og.stats.yaml", kOdgiDoc);  // the folder's dots do not count
  found("odgi", "a/bad.og.stats.yaml", "length: [1, 2\n");
  found("odgi", "a/list.og.stats.yaml", "- 1\n- 2\n");
  LogRecorder logs;
  OdgiModule m;
  ASSERT_FALSE(m.run().has_value());
  std::vector<std::string> names;
  for (const auto& [n, r] : m.sample_data) names.push_back(n);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"c", "cons@12", "g.v2", "seqwish", "smooth"}));
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 1u);  // the replaced record, announced
  const auto warnings = other_warnings(logs.at(LogLevel::Warn));
  // Only the unclosed list fails to parse. The plain list is valid YAML but no record, so it is
  // left out without this warning.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("Could not parse odgi YAML: ", 0), 0u);
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_NE(std::find(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: smooth"), debug.end());
  // Each of the six readable files is a source, including the one whose record was replaced, so
  // there is one more source than samples.
  EXPECT_EQ(rep().data_sources["ODGI"]["all_sections"].size(), 6u);
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].id, "odgi-stats");
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_a_test
