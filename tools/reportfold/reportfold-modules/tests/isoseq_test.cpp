// The transcript tools' outputs: cluster counts, refine summaries and refine tables per folder.

#include "group_a_support.hpp"

namespace orvan::reportfold::modules::group_a_test {
namespace {

// Runs the module on small cluster and refine files and checks what it stores, logs and puts in
// the report. Data is keyed by the folder a file lies in, so two files of one kind in the same
// folder compete for one entry. The cases cover cluster reports alone, refine files alone, and
// input that leaves no sample at all.
class IsoseqRun : public GroupATest {};

TEST_F(IsoseqRun, ClusterReports) {
  // Rows are counted per cluster id: c1 twice, c2 once. The line without a comma, the repeated
  // header with spaces round it and the blank id add nothing.
  found("isoseq/cluster-csv", "a/x.csv", "cluster_id,read\nc1,r1\nc1,r2\nc2,r3\nlone\n  cluster_id ,r\n   ,r\n");
  found("isoseq/cluster-csv", "b/one.csv", "cluster_id,read\nc9,r1\n");
  found("isoseq/cluster-csv", "b/two.csv", "cluster_id,read\nc7,r1\nc8,r2\n");  // the same folder
  found("isoseq/cluster-csv", "c/head.csv", "cluster_id,read\n");
  LogRecorder logs;
  IsoseqModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.cluster_data.size(), 2u);
  EXPECT_EQ(config::testing::sorted(m.cluster_data.at("a")), nlohmann::json::parse(R"({"c1": 2, "c2": 1})"));
  // The later file replaces the earlier one instead of adding to it, so c9 is gone.
  EXPECT_EQ(config::testing::sorted(m.cluster_data.at("b")), nlohmann::json::parse(R"({"c7": 1, "c8": 1})"));
  EXPECT_EQ(logs.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name found! Overwriting: b"});
  EXPECT_EQ(rep().data_sources["Iso-Seq"]["all_sections"].size(), 3u);  // by file name: x, one, two
  const Json& rows = rep().general_stats.at(0).rows;
  EXPECT_EQ(rows["a"]["n_cluster"], 2u);
  // JSON equality takes 2 and 2.0 as the same, so the number's type needs its own check.
  EXPECT_TRUE(rows["a"]["n_cluster"].is_number_unsigned());
  // Three counted reads over two clusters: 3 / 2 = 1.5.
  EXPECT_EQ(rows["a"]["mean_cluster_size"], 1.5);
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].id, "isoseq-cluster-size-distribution-barplot");
  EXPECT_NE(rep().sections[0].helptext.find("<code>*.cluster_report.csv</code>"), std::string::npos);
}

TEST_F(IsoseqRun, RefineFilesOnly) {
  // Spaces round column names and cells are ignored, so " 12 " gives 12. The cells x and 1e3 yield
  // no value, which leaves polyAlen empty, and neither they nor the short row c make the run fail.
  found("isoseq/refine-csv", "a/r.csv",
        "id, fivelen ,polyAlen,fivelen\na, 12 ,x,+7\nb,7.0,1e3,99999999999999999999\nc\n");
  found("isoseq/refine-csv", "b/r.csv", "id,other\n1,2\n");
  found("isoseq/refine-csv", "c/r.csv", "");
  found("isoseq/refine-csv", "d/r.csv", "insertlen\n");
  found("isoseq/refine-json", "a/s.json", "[]\n");
  found("isoseq/refine-json", "b/s.json", "{\"num_reads_fl\": 1} x");
  IsoseqModule m;
  ASSERT_FALSE(m.run().has_value());
  // Folders a and d remain. A header with one known column is enough for an entry, even without
  // rows, while b has no known column and c is empty.
  ASSERT_EQ(m.refine_csv_data.size(), 2u);
  EXPECT_EQ(m.refine_csv_data.at("a"),
            Json::parse(R"({"fivelen": [12, 7], "threelen": [], "insertlen": [], "polyAlen": []})"));
  EXPECT_EQ(m.refine_csv_data.at("d")["insertlen"], Json::array());
  // Text after the JSON value in b/s.json costs that folder its entry; the empty array of a is
  // kept as it is.
  ASSERT_EQ(m.refine_json_data.size(), 1u);
  EXPECT_EQ(m.refine_json_data.at("a"), Json::array());
  EXPECT_TRUE(rep().general_stats.empty());
  std::vector<std::string> ids;
  for (const auto& s : rep().sections) ids.push_back(s.id);
  // The table comes first, then one box plot per length in fixed order, threelen included although
  // a has no values for it.
  EXPECT_EQ(ids, (std::vector<std::string>{"isoseq_refine_table", "isoseq_refine_boxplot_fivelen",
                                           "isoseq_refine_boxplot_threelen", "isoseq_refine_boxplot_insertlen",
                                           "isoseq_refine_boxplot_polyAlen"}));
  EXPECT_EQ(rep().sections[4].anchor, "insert-refine-stats-polyAlen");
  EXPECT_EQ(rep().sections[4].name, "Poly(A) length");
}

TEST_F(IsoseqRun, NothingFound) {
  found("isoseq/cluster-csv", "a/x.csv", "cluster_id,read\n");
  IsoseqModule m;
  // A header without rows gives no sample, and run() then returns the error's name; a successful
  // run returns no value.
  EXPECT_EQ(m.run(), "ModuleNoSamplesFound");
  EXPECT_TRUE(rep().data_sources.empty());
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_a_test
