// The built-in defaults, the embedded documents, the YAML typing and the global state.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "reportfold/config/state.hpp"
#include "reportfold/config/update.hpp"
#include "reportfold/config/yaml.hpp"
#include "support.hpp"

namespace orvan::reportfold::config {
namespace {

using testing::EnvGuard;
using testing::LogRecorder;
using testing::TempFolder;

// Pins the default record by literal values, list sizes and chosen positions, so an edit to the
// defaults that shifts a list or changes one of these values has to be matched here.
TEST(Defaults, DefaultRecordTakesTheDocumentWhereItFits) {
  const Config c = Config::defaults();
  EXPECT_FALSE(c.megaqc_url);  // the document's false does not fit a text
  EXPECT_EQ(c.max_table_rows, 500);
  EXPECT_FALSE(c.plots_force_interactive);
  EXPECT_EQ(c.plots_flat_numseries, 100);
  EXPECT_EQ(c.log_filesize_limit, 50000000);
  EXPECT_EQ(c.filesearch_lines_limit, 1000);
  EXPECT_TRUE(c.ignore_images);
  EXPECT_EQ(c.versions_table_group_header, "Group");
  EXPECT_EQ(c.version, "1.19");
  EXPECT_EQ(c.template_, "default");
  EXPECT_EQ(c.prepend_dirs_sep, " | ");
  // Exact comparison of doubles works here because the same decimal text gives the same nearest
  // double on both sides; no arithmetic is involved.
  EXPECT_EQ(c.read_count_multiplier, 0.000001);
  EXPECT_EQ(c.export_plots_timeout, 60);
  EXPECT_EQ(c.ai_provider, "kestrune");
  EXPECT_EQ(c.fn_ignore_dirs, (TextList{"reportfold_data", ".git", "contigview_viewers", "runs_per_reference",
                                        "not_aligned", "contigs_reports"}));
  EXPECT_EQ(c.fn_ignore_paths.size(), 5u);
  EXPECT_EQ(c.fn_ignore_paths.front(), "*/work/" + std::string(2, '?') + "/" + std::string(30, '?'));
  // ASSERT rather than EXPECT, because the lines below index into the list: after a wrong size,
  // EXPECT would carry on and could read past the end.
  ASSERT_EQ(c.fn_ignore_files.size(), 19u);
  // The doubled backslash is C++ escaping; the pattern itself holds a single one before the dot.
  EXPECT_EQ(c.fn_ignore_files[17], "*[!s][!u][!m][!_\\.m][!rva][!fer][!zpy].html");
  EXPECT_EQ(c.fn_ignore_files[18], "reportfold_data.json");
  ASSERT_EQ(c.fn_clean_trim.size(), 25u);
  EXPECT_EQ(c.fn_clean_trim.front(), ".");
  EXPECT_EQ(c.fn_clean_trim.back(), "runs_");
  ASSERT_EQ(c.fn_clean_exts.size(), 132u);
  EXPECT_EQ(c.fn_clean_exts.front(), ".gz");
  EXPECT_EQ(c.fn_clean_exts[40], "| stdin");
  EXPECT_EQ(c.fn_clean_exts.back(), ".bammetrics.metrics");
  // The list keeps duplicates: this extension occurs twice and both count towards the 132 above.
  // Removing repeated entries would break both checks.
  EXPECT_EQ(std::count(c.fn_clean_exts.begin(), c.fn_clean_exts.end(), Json("_overall_mean_cov")), 2);
  EXPECT_EQ(c.export_plot_formats, (TextList{"png", "svg", "pdf"}));
  EXPECT_EQ(c.data_format_extensions, (TextMap{{"tsv", "txt"}, {"json", "json"}, {"yaml", "yaml"}}));
  EXPECT_EQ(c.custom_content, Json::parse(R"({"order": []})"));
  EXPECT_EQ(c.use_filename_as_sample_name, false);
  // The colours are a list of one-pair maps rather than one map, so each has a fixed position; the
  // checks below rely on indexes 1 and 4.
  ASSERT_EQ(c.table_cond_formatting_colours.size(), 5u);
  EXPECT_EQ(c.table_cond_formatting_colours[1], (TextMap{{"lbue", "#5bc0de"}}));
  EXPECT_EQ(c.table_cond_formatting_colours[4], (TextMap{{"fail", "#d9534f"}}));
  const auto& all = c.table_cond_formatting_rules.at("all_columns");
  // Guards the index 1 on the next line.
  ASSERT_EQ(all.at("warn").size(), 2u);
  EXPECT_EQ(all.at("warn")[1].at("s_eq"), "unknown");
  EXPECT_EQ(c.table_cond_formatting_rules.at("QCStatus").at("fail")[0].at("s_contains"), "fail");
  EXPECT_TRUE(c.top_modules.empty());
}

// The order of modules is data in its own right, so the test checks positions as well as content.
// Each entry is an object whose single key is the module id and whose value holds its settings.
TEST(Defaults, ModuleOrderIsOneKeyObjects) {
  const Config c = Config::defaults();
  ASSERT_EQ(c.module_order.size(), 138u);
  EXPECT_EQ(c.module_order.front(), Json::parse(R"({"custom_content": {}})"));
  EXPECT_EQ(c.module_order[1], Json::parse(R"({"ccs": {"module_tag": ["DNA", "RNA", "PacBio"]}})"));
  // The dump is printed on failure, since a bare false would not tell which of the 138 entries is
  // wrong.
  for (const auto& entry : c.module_order) EXPECT_TRUE(entry.is_object() && entry.size() == 1) << entry.dump();
  // Gives the index of the first entry that has the id as its key, or -1 when no entry has it. The
  // result is signed so that -1 can be told from a real position.
  const auto position = [&](const char* id) {
    for (std::size_t i = 0; i < c.module_order.size(); ++i)
      if (c.module_order[i].contains(id)) return static_cast<long>(i);
    return -1L;
  };
  // Index 137 is the last of the 138 entries.
  EXPECT_EQ(position("xengsort"), 137);
  EXPECT_EQ(position("kestrune_cli"), 62);
  // Only the relative order of these two is fixed, so entries may move around them without failing
  // this line.
  EXPECT_LT(position("readscrub"), position("readlens"));
  EXPECT_EQ(c.module_order[position("asmqual")]["asmqual"]["module_tag"],
            Json::parse(R"(["DNA", "metagenomics", "Denovo"])"));
  EXPECT_EQ(c.module_order[position("annotwell")]["annotwell"]["module_tag"],
            Json::parse(R"(["prokarytotic", "denovo"])"));
}

// Every entry's tags, in their order: the modules below carry these, every other entry none.
TEST(Defaults, ModuleOrderTags) {
  // Used for lookups by module id, so the order of the rows has no effect. The order of the tags
  // inside a row does, because they are compared as arrays.
  const std::map<std::string, std::vector<std::string>> tagged = {
      {"ccs", {"DNA", "RNA", "PacBio"}},
      {"purple", {"DNA", "cancer"}},
      {"lima", {"RNA", "DNA", "PacBio"}},
      {"somalier", {"DNA", "Methylation", "WGS", "cancer", "chip", "RNA"}},
      {"asmqual", {"DNA", "metagenomics", "Denovo"}},
      {"rna_seqc", {"RNA"}},
      {"bustools", {"RNA"}},
      {"disambiguate", {"RNA"}},
      {"homer", {"RNA", "DNA", "chip"}},
      {"theta2", {"DNA", "cancer"}},
      {"fgbio", {"DNA", "RNA", "umi"}},
      {"biobambam2", {"DNA", "RNA"}},
      {"annotwell", {"prokarytotic", "denovo"}},
      {"qc3C", {"hi-c"}},
      {"jellyfish", {"DNA"}},
      {"varscan2", {"DNA"}},
      {"protscan", {"Protein", "DNA"}},
      {"hicpro", {"hi-c"}},
      {"freyja", {"DNA", "RNA", "virus"}},
      {"leehom", {"RNA", "DNA"}},
      {"bbduk", {"RNA", "DNA"}},
      {"flexbar", {"RNA", "DNA"}},
      {"sourmash", {"DNA", "RNA", "metagenomics"}},
      {"taxsorter", {"DNA", "metagenomics"}},
      {"motus", {"RNA", "DNA"}},
      {"biobloomtools", {"RNA", "DNA"}},
      {"readscrub", {"RNA", "DNA"}},
      {"readlens", {"RNA", "DNA"}},
      {"checkqc", {"DNA", "RNA", "Illumina"}},
      {"bcl2fastq", {"RNA", "DNA", "methylation"}},
      {"flash", {"DNA", "RNA"}},
      {"xenome", {"DNA"}},
  };
  const Config c = Config::defaults();
  std::size_t seen = 0;
  // Starts at 1 because entry 0 is custom_content, whose value is an empty object without a
  // module_tag.
  for (std::size_t i = 1; i < c.module_order.size(); ++i) {
    const auto entry = c.module_order[i].begin();
    const auto found = tagged.find(entry.key());
    // A module without a row must still carry module_tag, as an empty array. So a tag newly given
    // to an unlisted module fails here until the table gets a row for it.
    const std::vector<std::string> want = found == tagged.end() ? std::vector<std::string>{} : found->second;
    // The bool adds 1 for an entry found in the table and 0 otherwise.
    seen += found != tagged.end();
    EXPECT_EQ((*entry)["module_tag"], Json(want)) << entry.key();
  }
  // Catches the opposite case to the loop: a row whose id matches no entry would go unnoticed
  // there, but leaves seen below the 32 rows of the table.
  EXPECT_EQ(seen, tagged.size());
}

// A key that cannot be applied is returned as a pair of key and reason, and does not stop the
// rest: max_table_rows still arrives in the record. The order of the pairs is part of the
// expectation.
TEST(Defaults, OverlayRejectsKeysThatAreNoFieldsOrDoNotFit) {
  const auto [record, rejections] = with_defaults_1_19(Config::base());
  ASSERT_EQ(rejections.size(), 3u);
  EXPECT_EQ(rejections[0], (std::pair<std::string, std::string>{"config_file", "no such field in the port"}));
  EXPECT_EQ(rejections[1], (std::pair<std::string, std::string>{"module_tag", "no such field in the port"}));
  EXPECT_EQ(rejections[2].first, "megaqc_url");
  // rfind with position 0 looks for the prefix at the very start, so the result 0 means "starts
  // with". The rest of the message is left open, apart from the word "boolean" checked next.
  EXPECT_EQ(rejections[2].second.rfind("type mismatch: ", 0), 0u);
  EXPECT_NE(rejections[2].second.find("boolean"), std::string::npos) << rejections[2].second;
  EXPECT_EQ(record.max_table_rows, 500);
}

TEST(Defaults, ListHelpers) {
  // Both keys give an empty list rather than an error, so a caller cannot tell them apart by the
  // result.
  EXPECT_TRUE(defaults_1_19_list("title").empty());
  EXPECT_TRUE(defaults_1_19_list("no_such_key").empty());
  EXPECT_EQ(defaults_1_19_list("export_plot_formats"), (ValueList{"png", "svg", "pdf"}));
  EXPECT_TRUE(module_dicts({}).empty());
  // An item that is neither text nor an object passes through unchanged.
  EXPECT_EQ(module_dicts({Json(4)}), (ValueList{Json(4)}));
  // Text becomes an object with that text as its key and an empty object as its value, while an
  // existing object is kept: "a" turns into {"a": {}} and {"b": {}} stays.
  EXPECT_EQ(module_dicts({Json("a"), Json::parse(R"({"b": {}})")}),
            (ValueList{Json::parse(R"({"a": {}})"), Json::parse(R"({"b": {}})")}));
}

TEST(Defaults, EmbeddedSearchPatterns) {
  const Json sp = embedded_search_patterns();
  ASSERT_EQ(sp.size(), 316u);
  // The first and last keys pin both ends of the iteration order, which a check of the size alone
  // would miss.
  EXPECT_EQ(sp.begin().key(), "adapterRemoval");
  EXPECT_EQ((--sp.end()).key(), "xengsort");
  std::size_t lists = 0, records = 0;
  for (auto it = sp.begin(); it != sp.end(); ++it) {
    // A pattern is either one object or an array of alternatives; the bool adds 1 for each array.
    lists += it->is_array();
    records += it->is_array() ? it->size() : 1;
  }
  EXPECT_EQ(lists, 14u);
  struct Row {
    const char* key;
    const char* json;
  };
  // Each row is compared as a whole value, so an extra or missing field fails too. The raw strings
  // need the j delimiter because some patterns contain a closing parenthesis followed by a quote,
  // which would end a plain raw string early.
  const std::vector<Row> rows = {
      {"bamtools/stats", R"j({"contents": "Stats for BAM file(s):", "shared": true, "num_lines": 10})j"},
      {"bowtie2",
       R"j({"contents": "reads; of these:", "exclude_contents": ["bisulfite", "HiC-Pro"], "shared": true})j"},
      {"ccs/v4", R"j({"contents": "ZMWs generating CCS", "num_lines": 2, "max_filesize": 1024})j"},
      {"custom_content", R"j({"fn_re": ".+_rfz\\.(yaml|yml|json|txt|csv|tsv|log|out|png|jpg|jpeg|html)"})j"},
      {"readscrub", R"j({"fn": "*.json", "contents": "\"before_filtering\": {", "num_lines": 10})j"},
      {"freyja", R"j({"fn": "*.tsv", "contents": "summarized\t[", "num_lines": 6})j"},
      {"filtlong",
       R"j({"contents": "Scoring long reads", "contents_re": ".*Filtering long reads.*", "num_lines": 5})j"},
      {"nanostat", R"j({"max_filesize": 4096, "contents_re": "Metrics\\s+dataset\\s*", "num_lines": 1})j"},
      {"taxsorter",
       R"j({"contents_re": "^\\s{0,2}(\\d{1,3}\\.\\d{1,2})\\t(\\d+)\\t(\\d+)\\t((\\d+)\\t(\\d+)\\t)?([URDKPCOFGS-]\\d{0,2})\\t(\\d+)(\\s+)(unclassified|root)", "num_lines": 1})j"},
      {"mapdamage", R"j([{"fn": "3p*_freq.txt"}, {"fn": "5p*_freq.txt"}, {"fn": "lgdistribution.txt"}])j"},
      {"picard/quality_by_cycle",
       R"j([{"contents_re": "[Qq]uality[Bb]y[Cc]ycle", "contents": "MEAN_QUALITY"}, {"contents": "--algo MeanQualityByCycle"}])j"},
      {"rseqc/infer_experiment",
       R"j([{"fn": "*infer_experiment.txt"}, {"contents": "Fraction of reads explained by", "max_filesize": 500000}])j"},
      {"rna_seqc/coverage", R"j({"fn_re": "meanCoverageNorm_(high|medium|low)\\.txt"})j"},
      {"rna_seqc/correlation", R"j({"fn_re": "corrMatrix(Pearson|Spearman)\\.txt"})j"},
      {"cellranger/vdj_html",
       R"j([{"fn": "*.html", "contents": "\"command\": \"Cell Ranger\", \"subcommand\": \"vdj\"", "num_lines": 13},
            {"fn": "*.html", "contents": "\"command\":\"Cell Ranger\",\"subcommand\":\"vdj\"", "num_lines": 13}])j"},
      {"verifybamid/selfsm", R"j({"fn": "*.selfSM"})j"},
      {"asmqual", R"j({"fn": "report.tsv", "shared": true})j"},
      {"annotwell", R"j({"contents": "contigs:", "num_lines": 2})j"},
      {"readlens/zip", R"j({"fn": "*_readlens.zip"})j"},
      {"software_versions", R"j({"fn_re": ".+_rfz_versions\\.(yaml|yml)"})j"},
  };
  for (const auto& row : rows) EXPECT_EQ(sp.at(row.key), Json::parse(row.json)) << row.key;
  EXPECT_EQ(sp.at("bowtie1").at("exclude_fn").size(), 8u);
  EXPECT_EQ(sp.at("picard/markdups").size(), 7u);
  EXPECT_EQ(sp.at("picard/markdups")[6], Json::parse(R"({"contents": "--algo Dedup"})"));
  // The global state test adds this very key and expects it to be gone after reset, which proves
  // something only if the embedded set lacks it.
  EXPECT_FALSE(sp.contains("molbench/stats"));
}

TEST(Yaml, CoreSchemaTyping) {
  // One document with a key per typing case; the letters tie each line to its check below.
  const Json v = parse_yaml(
      "a: True\nb: FALSE\nc: null\nd: 1e3\ne: 0x1F\nf: \"yes\"\ng: yes\nh: -12\ni: 0o17\nj: ~\nk: '5'\n"
      "l: 0.000001\nm: 18446744073709551615\nn: .inf\no:\np: 'It''s'\n");
  EXPECT_EQ(v["a"], true);
  EXPECT_EQ(v["b"], false);
  EXPECT_TRUE(v["c"].is_null());
  // 1e3 is a whole number, but its exponent takes it past the integer test, so it is stored as a
  // float.
  EXPECT_TRUE(v["d"].is_number_float());
  EXPECT_EQ(v["d"].get<double>(), 1000.0);
  EXPECT_TRUE(v["e"].is_number_unsigned());
  // 0x1F is 1 * 16 + 15 = 31; likewise 0o17 below is 1 * 8 + 7 = 15.
  EXPECT_EQ(v["e"], 31);
  EXPECT_EQ(v["f"], "yes");
  // A plain yes is text, the same as the quoted one above, because only the spellings of true and
  // false count as booleans.
  EXPECT_EQ(v["g"], "yes");
  // is_number_integer is also true for unsigned numbers, so the second test is what shows that -12
  // took the signed form.
  EXPECT_TRUE(v["h"].is_number_integer() && !v["h"].is_number_unsigned());
  EXPECT_EQ(v["h"], -12);
  EXPECT_EQ(v["i"], 15);
  EXPECT_TRUE(v["j"].is_null());
  EXPECT_EQ(v["k"], "5");
  EXPECT_EQ(v["l"].get<double>(), 0.000001);
  // 2^64 - 1 is the largest value that stays an integer; one more would be turned into a double by
  // plain_scalar.
  EXPECT_EQ(v["m"].get<std::uint64_t>(), 18446744073709551615ULL);
  EXPECT_TRUE(std::isinf(v["n"].get<double>()));
  EXPECT_TRUE(v["o"].is_null());
  // Inside single quotes, a doubled quote stands for one.
  EXPECT_EQ(v["p"], "It's");
}

TEST(Yaml, KeepsDocumentOrderAndRejectsBadInput) {
  // The keys are deliberately out of alphabetical order: a sorting container would give alpha,
  // mid, zeta and fail the comparison.
  const Json v = parse_yaml("zeta: 1\nalpha: 2\nmid: 3\n");
  std::vector<std::string> keys;
  for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid"}));
  // The unclosed bracket fails inside yaml-cpp, so this also checks that the library's exception
  // is turned into a YamlError. The next two lines are valid YAML and fail on the top-level type
  // instead.
  EXPECT_THROW(parse_yaml("a: [1, 2\n"), YamlError);
  EXPECT_THROW(parse_yaml_mapping("- a\n- b\n"), YamlError);
  EXPECT_THROW(parse_yaml_mapping("just text"), YamlError);
  // Aliases that would expand to an enormous tree are refused, not expanded.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  char prev = 'a';
  // Each name refers ten times to the one before it, so j stands for 10^10 scalars in a short
  // text. Converted, a to d take 11, 111, 1111 and 11111 nodes, 12345 with the root; e alone would
  // need 111111 more, so the limit of 100000 is hit inside e.
  for (char name = 'b'; name <= 'j'; ++name, ++prev) {
    bomb += std::string(1, name) + ": &" + name + " [";
    // The comma goes before each item except the first, and prev is the name defined one line
    // earlier in the document, as an alias must follow its anchor.
    for (int i = 0; i < 10; ++i) bomb += std::string(i ? ", " : "") + "*" + prev;
    bomb += "]\n";
  }
  EXPECT_THROW(parse_yaml(bomb), YamlError);
}

TEST(GlobalState, LoadDefaultsFillsConfigAndPatterns) {
  TempFolder here(true);
  // Created before the first load so that the message checked at the end can be recorded.
  LogRecorder logs;
  {
    // An empty variable counts as set: the token is present and holds "". The second guard below
    // covers the unset case, where the token must be absent.
    EnvGuard token("MEGAQC_ACCESS_TOKEN", std::string());
    load_defaults();
    std::shared_lock lock(CONFIG().lock);
    ASSERT_TRUE(CONFIG().value.megaqc_access_token);
    EXPECT_EQ(*CONFIG().value.megaqc_access_token, "");
  }
  EnvGuard token("MEGAQC_ACCESS_TOKEN", std::nullopt);
  {
    // Changes the state so that reset has something to undo. The block ends the exclusive lock
    // before add_config and reset work on the same state, and the block above likewise gives up
    // its shared lock before this one is taken.
    std::unique_lock lock(CONFIG().lock);
    CONFIG().value.max_table_rows = 3;
    CONFIG().value.explicit_user_config_files.insert("/x.yaml");
  }
  // Adds a key under sp, which belongs to the search patterns rather than to the config, so reset
  // has to restore both.
  add_config(Json::parse(R"({"sp": {"molbench/stats": {"fn": "*.stats"}}})"), std::nullopt);
  reset();
  // Held to the end of the test, since c is a reference into the global config and not a copy.
  std::shared_lock lock(CONFIG().lock);
  const Config& c = CONFIG().value;
  EXPECT_FALSE(c.megaqc_access_token);
  EXPECT_EQ(c.max_table_rows, 500);
  EXPECT_TRUE(c.explicit_user_config_files.empty());
  // Read at run time because the folder differs from run to run; the three path settings must all
  // follow it.
  const std::string folder = std::filesystem::current_path().string();
  EXPECT_EQ(c.working_dir, folder);
  EXPECT_EQ(c.analysis_dir, (TextList{folder}));
  EXPECT_EQ(c.output_dir, folder);
  std::shared_lock sp_lock(SP().lock);
  // Back to the embedded count, so the added pattern is gone and none of the others were lost with
  // it.
  EXPECT_EQ(SP().value.size(), 316u);
  EXPECT_FALSE(SP().value.contains("molbench/stats"));
  const auto info = logs.at(LogLevel::Info);
  EXPECT_NE(std::find(info.begin(), info.end(), "Loaded 316 search patterns (embedded)"), info.end());
}

}  // namespace
}  // namespace orvan::reportfold::config
