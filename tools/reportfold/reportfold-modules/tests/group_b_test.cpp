// Group B's modules on files handed to them as the search would: the readers' rules, the records,
// columns, sections and sources they add, and damaged files skipped.

#include "reportfold/modules/group_b.hpp"

#include <cmath>
#include <limits>

#include "group_a_support.hpp"
#include "reportfold/core/regex.hpp"

namespace orvan::reportfold::modules::group_b_test {
namespace {

using group_a_test::GroupATest;
using group_a_test::LogRecorder;
using module_test::other_warnings;
using module_test::replacements;
namespace fs = std::filesystem;

// The fixture adds two helpers to the inherited ones the tests lean on. A test plants its input
// files with found(), hands a module to run(), and then reads the filled report through rep(),
// raw() and stats(). The report and the configuration are shared state, so a test that wants a
// clean start halfway through has to call SetUp() again itself.
class GroupBRun : public GroupATest {
 protected:
  // The result of the module's run() is passed through unchanged. An empty optional means the run
  // succeeded, and a text is the reason it stopped, which the tests compare with
  // "ModuleNoSamplesFound". That is why success is written as ASSERT_FALSE(run(m).has_value()).
  template <class M>
  std::optional<std::string> run(M& m) {
    return m.run();
  }
  // The module's one General Statistics block.
  static const report::GeneralStatsData& stats() {
    // An ASSERT macro cannot stand here, since it returns from the function without a value and
    // this one must return a reference. With no block at all, the at(0) below throws and ends the
    // test. With two or more, the test is marked failed and goes on with the first block.
    EXPECT_EQ(rep().general_stats.size(), 1u);
    return rep().general_stats.at(0);
  }
};

// Pins the registration order of the group. The search starts at the first id and then walks
// forward one step per expected id, so the ids have to be neighbours. An id slipped in between two
// of them fails, while other ids before the first or after the last are allowed.
TEST(GroupBRegistry, EachIdOnceInOrder) {
  const char* const ids[] = {"purple",          "gopeaks",     "filtlong", "conpair",    "hostile",  "freyja",
                             "xenium",          "cellranger",  "tophat",   "longranger", "ataqv",    "rna_seqc",
                             "goleft_indexcov", "hicexplorer", "ngsbits",  "homer",      "ngsderive"};
  const auto registered = registered_modules();
  auto at = std::find(registered.begin(), registered.end(), ids[0]);
  ASSERT_NE(at, registered.end());
  for (const char* id : ids) {
    EXPECT_EQ(std::count(registered.begin(), registered.end(), id), 1) << id;
    // Guards the dereference below: when the registry ends before the list of expected ids does,
    // the test stops here instead of reading past the end.
    ASSERT_NE(at, registered.end());
    EXPECT_EQ(*at++, id);
  }
}

// Pins the names, links and texts that modules show in the report. Long texts are checked by
// length, line count or beginning rather than in full, so editing such a text means updating the
// figure here as well.
TEST(GroupBRegistry, Identities) {
  PurpleModule purple;
  EXPECT_EQ(purple.name(), "purple");
  EXPECT_EQ(purple.base.name, "PURPLE");
  EXPECT_EQ(purple.base.doi, std::vector<std::string>{"10.1038/s41586-019-1689-y"});
  // rfind with position 0 can match at the very start only, which makes this a prefix test. The
  // text keeps its line break and the indentation of its second line, so reflowing it would fail
  // here.
  EXPECT_EQ(purple.base.info.rfind("combines B-allele frequency (BAF), read depth ratios, somatic variants and\n"
                                   "                    structural variant",
                                   0),
            0u);
  EXPECT_EQ(std::count(purple.base.info.begin(), purple.base.info.end(), '\n'), 3);
  GopeaksModule gopeaks;
  EXPECT_EQ(gopeaks.base.comment.size(), 177u);
  EXPECT_EQ(gopeaks.base.info, "Calls peaks in CUT&TAG/CUT&RUN datasets.");
  FiltlongModule filtlong;
  EXPECT_TRUE(filtlong.base.doi.empty());
  EXPECT_TRUE(filtlong.base.comment.empty());
  EXPECT_EQ(gopeaks.name(), "gopeaks");
  EXPECT_EQ(filtlong.name(), "filtlong");
  EXPECT_EQ(gopeaks.base.href.size(), 1u);
  EXPECT_EQ(purple.base.href.size(), 1u);
  EXPECT_EQ(filtlong.base.href.size(), 1u);
}

TEST(Purple, Lines) {
  struct Case {
    const char* text;
    const char* metrics;  // JSON
  };
  // The label is trimmed, lowercased and its spaces become underscores, but the value is read
  // exactly as it stands: "  Ploidy " is accepted as a label, while " 0.5" and "0.5 " are not
  // numbers. The value is the second tab-separated field. So "A\t1\tx" gives 1.0, and "C\t\t3"
  // gives nothing because its second field is empty. Labels that come twice keep the later value.
  const Case cases[] = {
      {"QCStatus\tPASS\nPurity\t0.98\n", R"({"purity": 0.98})"},
      {"Tumor Mutational Load\t123\n", R"({"tumor_mutational_load": 123.0})"},
      {"  Ploidy \t3.1\n", R"({"ploidy": 3.1})"},
      {"Purity\t 0.5\nPurity\t0.5 \n", "{}"},
      {"A\tNaN\nB\tinf\nC\t-Infinity\n", R"({"a": 0, "b": 0, "c": 0})"},
      {"A\t1\tx\nB 2\nC\t\t3\n", R"({"a": 1.0})"},
      {"A\t1\r\nB\t2\r\n", R"({"a": 1.0, "b": 2.0})"},
      {"A\t1\nB\t2\r", R"({"a": 1.0})"},  // a carriage return without its line feed stays
      {"A\t1\nA\t2\n", R"({"a": 2.0})"},
      {"\xC3\x84rger Gro\xC3\x9F\t1e2\n", "{\"\xC3\xa4rger_gro\xC3\x9F\": 100.0}"},
      {"", "{}"},
      {"{\"purity\": 0.9}", "{}"},
  };
  for (const auto& c : cases) {
    const Json got = purple_parse(c.text);
    EXPECT_EQ(got, Json::parse(c.metrics)) << c.text;
    for (const auto& [k, v] : got.items()) {
      // Comparing JSON numbers goes by value, so 0 and 0.0 pass as equal above and the kind of
      // number needs its own check. Zero is left out because values that are not finite are stored
      // as an integer 0, while the numbers that were read are floating point.
      if (v != 0) {
        EXPECT_TRUE(v.is_number_float()) << c.text << k;
      }
    }
  }
  // The spelling of nan does not matter, and its replacement is the integer 0 and not 0.0. The
  // table above cannot tell those two apart.
  EXPECT_TRUE(purple_parse("A\tnan\n")["a"].is_number_integer());
}

// Three files lie in two folders, and the folder name is the sample, so both files of tumorA
// compete for one record. tumorB has a status line but no number, which leaves it without a
// sample.
TEST_F(GroupBRun, PurpleSampleIsTheFolderAndLaterFileWins) {
  found("purple", "tumorA/first.purple.qc", "Purity\t0.5\nPloidy\t2\n");
  found("purple", "tumorA/second.purple.qc", "Purity\t0.98\nDiploidProportion\t0.1\n");
  found("purple", "tumorB/run.purple.qc", "QCStatus\tPASS\n");  // no metric: no sample
  PurpleModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_TRUE(other_warnings(logs.at(LogLevel::Warn)).empty());  // the file without a metric, quietly
  // The later file of the folder's sample replaces the earlier without a message.
  EXPECT_TRUE(replacements(logs.at(LogLevel::Warn)).empty());
  // The count is of samples kept, not of files read: three files were handed over and one sample
  // is left.
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 1 Purple reports"});
  ASSERT_EQ(m.data.size(), 1u);
  // The later file replaces the record as a whole. The ploidy of 2 from the first file is gone,
  // where a merge would have kept it beside the new purity.
  EXPECT_EQ(m.data.at("tumorA"), Json::parse(R"({"purity": 0.98, "diploidproportion": 0.1})"));
  const Json table = raw("purple", "reportfold_purple");
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table["tumorA"]["purity"], 0.98);
  EXPECT_EQ(table["tumorA"]["diploidproportion"], 0.1);
  const auto& block = stats();
  // The columns do not follow the data. Ploidy has a header although no remaining sample carries
  // it, and diploidproportion has none although tumorA does. That value appears in the raw table
  // and in the section's plot instead.
  EXPECT_EQ(block.headers.size(), 2u);
  EXPECT_EQ(block.headers.begin().key(), "ploidy");
  EXPECT_EQ(block.headers["purity"]["max"], 100);
  EXPECT_EQ(block.headers["purity"]["suffix"], "%");
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].name, "Purple Statistics");
  EXPECT_EQ(rep().sections[0].id, "purple-stats");
  EXPECT_NE(rep().sections[0].plot.find("diploidproportion"), std::string::npos);
  // Both files of the folder are filed as sources of their own names; the empty one is not.
  const Json& sources = rep().data_sources["PURPLE"]["all_sections"];
  EXPECT_EQ(sources.size(), 2u) << sources;
  EXPECT_FALSE(sources.contains("run"));
}

// Two ways to end without samples: no file at all, and a file whose sample the configuration
// ignores. Both must give the same reason, and the second must leave neither an info line nor
// output behind.
TEST_F(GroupBRun, NothingFoundOrAllIgnored) {
  PurpleModule purple;
  EXPECT_EQ(run(purple), "ModuleNoSamplesFound");
  found("gopeaks", "skip_me_gopeaks.json", R"({"peak_counts": 3})");
  {
    // The inner block releases the lock before the module runs, so the setting is in place and the
    // configuration free again by then. The entry "skip_me" takes effect on a file called
    // skip_me_gopeaks.json.
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_ignore = {"skip_me"};
  }
  GopeaksModule gopeaks;
  LogRecorder logs;
  EXPECT_EQ(run(gopeaks), "ModuleNoSamplesFound");
  EXPECT_TRUE(logs.at(LogLevel::Info).empty());
  EXPECT_TRUE(rep().general_stats.empty());
  EXPECT_TRUE(rep().saved_raw_data.empty());
}

// Feeds six files that share one sample name, so that the last usable one must win. Four of them
// hold an object and make a record, even the empty one. The cut file and the list make none.
TEST_F(GroupBRun, GopeaksRecords) {
  const char* const texts[] = {
      R"({"gopeaks_version": "1.0.0", "peak_counts": 1520, "prefix": "a", "nested": {"x": [1, 2]}})",
      R"({"gopeaks_version": 2, "elapsed": "1.5s"})",  // no count; a version that is no text
      "{}",
      R"({"peak_counts": 12)",  // cut
      "[1, 2]",
      R"({"peak_counts": 7})",  // the same sample as the first, later
  };
  // The files are registered by hand because each needs the same file name x.json. A folder per
  // index, f0 to f5, keeps them from overwriting each other on disk. They are registered in the
  // order of the list, and the expected result depends on that order.
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    const fs::path p = here.write("f" + std::to_string(i) + "/x.json", texts[i]);
    std::unique_lock lock(report::REPORT().lock);
    report::REPORT().value.register_file_match("gopeaks", {p.string(), p.parent_path().string(), "gopeaks"});
  }
  GopeaksModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  // Every file is named "x": the found-file name is the sample, so the later ones replace it.
  EXPECT_EQ(m.data.size(), 1u);
  EXPECT_EQ(m.data.at("x"), Json::parse(R"({"peak_counts": 7})"));
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 1 gopeaks reports"});
  // Four records for one sample mean three replacements: the first is new, then the second, the
  // empty one and the last each replace what was there.
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 3u);  // the replaced records, each announced
  // The cut file and the list are passed over quietly.
  EXPECT_TRUE(other_warnings(logs.at(LogLevel::Warn)).empty());
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: x"), 3);
  const auto& versions = m.base.versions.at("GoPeaks");
  // A version counts only when it is text, so the number 2 in the second file adds nothing. The
  // version of the first file stays although its record was replaced three times.
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0].second, "1.0.0");
  EXPECT_EQ(versions[0].first, "x");
}

// Follows three records into the outputs. A sample stays even when its file is an empty object,
// and the general table shows just the peak count while the raw data keeps nested values and the
// version.
TEST_F(GroupBRun, GopeaksColumnsAndSection) {
  found("gopeaks", "s1_gopeaks.json", R"({"gopeaks_version": "1.0.0", "peak_counts": 1520, "nested": {"x": [1]}})");
  found("gopeaks", "s2_gopeaks.json", R"({"elapsed": "1s"})");
  found("gopeaks", "s3_gopeaks.json", "{}");
  GopeaksModule m;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.data.size(), 3u);
  EXPECT_EQ(m.data.at("s3"), Json::object());
  const auto& block = stats();
  EXPECT_EQ(block.headers.size(), 1u);
  EXPECT_EQ(block.headers["peak_counts"]["format"], "{:,.0f}");
  EXPECT_EQ(block.rows["s1"]["peak_counts"], 1520);
  // Accepts both shapes: no row for s2, or a row without the count. The contains() test must come
  // first, since the block is a const reference and looking up an absent key through it is not
  // allowed.
  EXPECT_FALSE(block.rows.contains("s2") && block.rows["s2"].contains("peak_counts"));
  const Json table = raw("gopeaks", "reportfold_gopeaks");
  EXPECT_EQ(table["s1"]["nested"], Json::parse(R"({"x": [1]})"));
  EXPECT_EQ(table["s1"]["gopeaks_version"], "1.0.0");
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].id, "gopeaks_bar_graph");
  EXPECT_EQ(rep().sections[0].anchor, "gopeaks_bargraph");
  EXPECT_NE(rep().sections[0].description.find("Number of peaks called by GoPeaks."), std::string::npos);
  // The section is expected with its id, anchor and description but an empty plot, even though s1
  // has a count of 1520.
  EXPECT_TRUE(rep().sections[0].plot.empty());
}

TEST(Filtlong, LineNumbers) {
  struct Case {
    const char* line;
    double value;
  };
  // The number is the second word when the trimmed line is split at single spaces, with dots taken
  // out before reading. So "1.000.000" gives 1000000 and "2.5" gives 25. A comma is not taken out,
  // which leaves "1,000" unreadable. What cannot be read gives 0.0, still a floating-point value,
  // and so does an empty or absent second word.
  const Case cases[] = {
      {"  target: 1000000 bp", 1000000},
      {"  keeping 1002503 bp", 1002503},
      {"target: 1.000.000 bp", 1000000},
      {"target: 1,000 bp", 0},
      {"target: 2.5", 25},
      {"target:  500 bp", 0},  // two spaces: an empty second word
      {"   target:   ", 0},    // trimmed, no space left
      {"target: x", 0},
  };
  for (const auto& c : cases) {
    const Json got = filtlong_line_number(c.line);
    EXPECT_TRUE(got.is_number_float()) << c.line;
    EXPECT_EQ(got.get<double>(), c.value) << c.line;
  }
  // The words inf and nan do read as numbers, but JSON has no way to hold them, so the result is
  // null. That sets them apart from an unreadable word such as "x", which gives 0.0.
  EXPECT_TRUE(filtlong_line_number("target: inf").is_null());
  EXPECT_TRUE(filtlong_line_number("keeping nan bp").is_null());
}

// The target line opens a record and a keeping line only adds to an open one. This makes the order
// of lines matter: in a.log the kept bases come first and are lost.
TEST_F(GroupBRun, FiltlongEntries) {
  found("filtlong", "a.log", "  keeping 5 bp\n  target: 100 bp\n");  // keeping before its target
  found("filtlong", "b.log", "  target: 100 bp\n  keeping 90 bp\n  keeping 95 bp\n");
  found("filtlong", "c.log", "Scoring long reads\n  30 reads (261649 bp)\n");  // no target line
  found("filtlong", "dir2/b.log", "  target: 200 bp\n");                       // the same sample, later: replaced whole
  FiltlongModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.data.size(), 2u);
  EXPECT_EQ(m.data.at("a"), Json::parse(R"({"Target bases": 100.0})"));
  // The record from dir2 replaces the first b as a whole. Neither the target of 100 nor the kept
  // bases of the earlier log survive, so the sample has one value.
  EXPECT_EQ(m.data.at("b"), Json::parse(R"({"Target bases": 200.0})"));
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_NE(std::find(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: b"), debug.end());
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 2 filtlong reports"});
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 1u);   // the replaced records, each announced
  EXPECT_TRUE(other_warnings(logs.at(LogLevel::Warn)).empty());  // the log without a target gives nothing, quietly
  const auto& block = stats();
  EXPECT_EQ(block.headers.begin().key(), "Bases kept");
  EXPECT_EQ(block.headers["Bases kept"]["hidden"], true);
  // The modifier scales the value for display, so a target of 1000 bases appears as 1. The record
  // itself keeps the full number, as the checks on m.data above show.
  EXPECT_EQ(block.headers["Target bases"]["modify"], 0.001);
  EXPECT_EQ(block.headers["Target bases"]["shared_key"], "read_count");
  EXPECT_FALSE(rep().saved_raw_data.at("filtlong").at("main").at("filtlong").empty());
  EXPECT_TRUE(rep().sections.empty());
  EXPECT_FALSE(rep().data_sources["Filtlong"]["all_sections"].contains("c"));
}

TEST(Conpair, Reports) {
  struct Case {
    const char* text;
    const char* metrics;  // JSON
  };
  // A concordance with a percent sign is taken as it is, and a bare fraction is multiplied by 100,
  // so 0.995 becomes 99.5. Digits and dots that form no number, as in "1.2.3%" or ".%", give 0.0
  // instead of dropping the key. With carriage returns the concordance line no longer matches,
  // while the marker line, which is not tied to the line's end, still does.
  const Case cases[] = {
      {"Concordance: 99.50%\nBased on 950/1000 markers (coverage per marker threshold : 10 reads)\n"
       "Minimum mappinq quality: 10\nMinimum base quality: 20\n",
       R"({"concordance_concordance": 99.5, "concordance_used_markers": 950.0, "concordance_total_markers": 1000.0,
           "concordance_marker_threshold": 10.0, "concordance_min_mapping_quality": 10.0,
           "concordance_min_base_quality": 20.0})"},
      {"0.995\nBased on 9/10 markers\n",
       R"({"concordance_concordance": 99.5, "concordance_used_markers": 9.0, "concordance_total_markers": 10.0})"},
      {"Minimum mapping quality: 10\n", "{}"},  // spelled with a g: not the tool's line
      {"Concordance: 99.50%\r\nBased on 9/10 markers\r\n",
       R"({"concordance_used_markers": 9.0, "concordance_total_markers": 10.0})"},
      {"Tumor sample contamination level: 0.15%\nNormal sample contamination level: 1.2.3%\n",
       R"({"contamination_normal": 0.0, "contamination_tumor": 0.15})"},
      {"Concordance: .%\nBased on\n", R"({"concordance_concordance": 0.0})"},
      {"", "{}"},
  };
  for (const auto& c : cases) {
    const Json got = conpair_parse(c.text);
    const Json want = Json::parse(c.metrics);
    // The size is compared first, so together with the loop below an extra key fails just as a
    // missing one does. The values go through a tolerant comparison because one of them is scaled
    // by 100 and may be off in its last bits.
    EXPECT_EQ(got.size(), want.size()) << c.text << got.dump();
    for (const auto& [k, v] : want.items()) {
      ASSERT_TRUE(got.contains(k)) << c.text << k;
      EXPECT_TRUE(got[k].is_number_float()) << k;
      EXPECT_DOUBLE_EQ(got[k].get<double>(), v.get<double>()) << c.text << k;
    }
  }
}

// Unlike the modules that replace a sample's record, this one merges the files of a pair key by
// key. A later file overwrites the values it brings and leaves the others alone. The file without
// numbers creates no sample.
TEST_F(GroupBRun, ConpairMergesASamplesReports) {
  found("conpair", "pairA.concordance.txt", "Concordance: 99.50%\nBased on 950/1000 markers\n");
  found("conpair", "pairA.contamination.txt",
        "Normal sample contamination level: 0.041%\nTumor sample contamination level: 0.150%\n");
  found("conpair", "pairA.contamination.log", "Tumor sample contamination level: 0.2%\n");  // later: replaces
  found("conpair", "pairB.concordance.txt", "no numbers here\n");
  ConpairModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  ASSERT_EQ(m.data.size(), 1u);
  const Json& a = m.data.at("pairA");
  // The concordance file gives three values (concordance, used and total markers) and the
  // contamination files two between them, the tumor value being shared by both, so five keys
  // remain.
  EXPECT_EQ(a.size(), 5u);
  EXPECT_EQ(a["concordance_concordance"], 99.5);
  EXPECT_EQ(a["contamination_normal"], 0.041);
  EXPECT_EQ(a["contamination_tumor"], 0.2);
  const auto debug = logs.at(LogLevel::Debug);
  // The debug line comes for the second and the third file of pairA, since the sample is known by
  // then. The warning below comes once: the second file brings new keys, and just the third
  // overwrites one, the tumor level 0.150 with 0.2.
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: pairA"), 2);
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 1u);   // the replaced records, each announced
  EXPECT_TRUE(other_warnings(logs.at(LogLevel::Warn)).empty());  // the file without numbers gives nothing, quietly
  const auto& block = stats();
  EXPECT_EQ(block.headers.size(), 3u);
  EXPECT_EQ(block.headers.begin().key(), "concordance_concordance");
  EXPECT_EQ(block.headers["contamination_tumor"]["scale"], "RdYlBu-rev");
  EXPECT_EQ(block.headers["concordance_concordance"]["max"], 100);
  EXPECT_FALSE(rep().saved_raw_data.at("conpair").at("main").at("conpair").empty());
  EXPECT_EQ(m.base.versions.at("Conpair").size(), 1u);
  EXPECT_TRUE(rep().sections.empty());
  EXPECT_EQ(m.base.doi, std::vector<std::string>{"bioinformatics/btw389"});
  EXPECT_EQ(m.base.info, "Estimates concordance and contamination for tumor\u2013normal pairs");
}

TEST(Hostile, IndexNamesAndReports) {
  // Both kinds of slash separate parts, whatever the platform. Trailing slashes and "." parts are
  // passed over, so "a//." still gives "a". A path that ends in ".." has no name of its own and
  // gives the empty text, as "/" does.
  const std::pair<const char*, const char*> names[] = {
      {"/refs/host/a", "a"},
      {"C:\\refs\\a", "a"},
      {"a/", "a"},
      {"a//.", "a"},
      {"x/./a/.", "a"},
      {"", ""},
      {"/", ""},
      {"x/..", ""},
      {"..", ""},
      {"human-t2t-hla", "human-t2t-hla"},
  };
  for (const auto& [path, name] : names) EXPECT_EQ(last_path_component(path), name) << path;
  // The text has to be one complete JSON array. An object, a bare value, a cut list and a list
  // followed by more text are all turned down, which the caller sees as an empty optional.
  const char* const not_arrays[] = {"", "{}", "[1, 2", "[] x", "null", "\"a\""};
  for (const char* text : not_arrays) EXPECT_FALSE(HostileModule::parse_json(text).has_value()) << text;
  // Elements that are not objects become empty objects instead of being left out, so the list
  // keeps its length and order. A caller therefore gets a record for each element, even for null
  // or 3.
  const auto records = HostileModule::parse_json(R"([{"a": 1}, null, 3, [1], {}])");
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 5u);
  EXPECT_EQ((*records)[0], Json::parse(R"({"a": 1})"));
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ((*records)[i], Json::object()) << i;
  EXPECT_TRUE(HostileModule::parse_json(" [] ")->empty());
}

// One report can hold several samples. Here four elements end as two records: the second s1_R1
// replaces the first, and the element 7 becomes an empty record under the name "unknown", where it
// replaces the nameless element before it.
TEST_F(GroupBRun, HostileSamplesVersionsAndIndexNote) {
  found("hostile", "r1.json",
        R"([{"fastq1_in_name": "s1_R1.fastq.gz", "version": "1.0", "index": "/db/b", "reads_in": 10},
            {"fastq1_in_name": "s1_R1.fastq.gz", "version": "1.1", "index": "/db/b", "reads_in": 12},
            {"version": 2, "index": "C:\\db\\a"}, 7])");
  found("hostile", "r2.json", "[]");
  found("hostile", "r3.json", R"({"fastq1_in_name": "x"})");  // not an array
  HostileModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.data.size(), 2u);
  EXPECT_EQ(m.data.at("s1_R1")["reads_in"], 12);
  EXPECT_EQ(m.data.at("unknown"), Json::object());  // the element 7 replaced the one without a name
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: s1_R1"), 1);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: unknown"), 1);
  // The element 7 carries no index: one index name is left.
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 2u);  // the replaced records, each announced
  // The object in r3.json is the one input that warns. The empty array in r2.json is a valid
  // report with nothing in it and passes without a message.
  EXPECT_EQ(other_warnings(logs.at(LogLevel::Warn)), std::vector<std::string>{"Could not parse hostile JSON file"});
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 2 hostile reports"});
  const auto& versions = m.base.versions.at("Hostile");
  // Versions are collected per element as they are read, so 1.0 stays although its record was
  // replaced. The version 2 of the nameless element is a number and not text, and is not
  // collected.
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0].second, "1.0");
  EXPECT_EQ(versions[1].second, "1.1");
  ASSERT_EQ(rep().sections.size(), 1u);
  const auto& section = rep().sections[0];
  EXPECT_EQ(section.id, "he_reads_plots");
  EXPECT_EQ(section.anchor, "hostile-reads");
  // The index note is built from the records that are left at the end. The nameless element had
  // the index "a", but it was replaced, so "b" is the single name and no warning about mixed
  // indices appears.
  EXPECT_NE(section.description.find("removed host reads. Database index: b"), std::string::npos)
      << section.description;
  EXPECT_TRUE(rep().general_stats.empty());
  const Json table = raw("hostile", "reportfold_hostile");
  EXPECT_EQ(table["s1_R1"]["version"], "1.1");
  // One source per record, under the file's own name.
  EXPECT_EQ(rep().data_sources["Hostile"]["all_sections"].size(), 1u);
}

TEST_F(GroupBRun, HostileIndexNotes) {
  struct Case {
    const char* report;
    const char* ending;
    std::vector<std::string> warnings;
  };
  // Indices are compared by their last path part, sorted and without repeats. "/x/b" and "a/" give
  // "a, b" and a warning, while "/x/a", "C:\\y\\a" and "a/" are three spellings of the one name
  // "a". An index that is a number names nothing, and the sentence then ends without a note.
  const Case cases[] = {
      {R"([{"fastq1_in_name": "p", "index": "/x/b"}, {"fastq1_in_name": "q", "index": "a/"}])",
       "removed host reads. Warning: multiple database indices found in data: a, b. Comparison between samples "
       "cleaned with different databases might be incorrect",
       {"Multiple database indices found in data: a, b"}},
      {R"([{"fastq1_in_name": "p", "index": "/x/a"}, {"fastq1_in_name": "q", "index": "C:\\y\\a"},
           {"fastq1_in_name": "r", "index": "a/"}])",
       "removed host reads. Database index: a",
       {}},
      {R"([{"fastq1_in_name": "p", "index": 5}])", "removed host reads. ", {}},
  };
  for (const auto& c : cases) {
    // GoogleTest calls SetUp() once per test and not once per loop pass. Without this call the
    // files and sections of the case before would still be there and the check for exactly one
    // section would fail.
    SetUp();
    found("hostile", "r.json", c.report);
    HostileModule m;
    LogRecorder logs;
    ASSERT_FALSE(run(m).has_value()) << c.report;
    ASSERT_EQ(rep().sections.size(), 1u);
    // The description is HTML by now: the text sits in one paragraph.
    const std::string& d = rep().sections[0].description;
    // The closing tag is part of the search, so the expected words must be the very end of the
    // description. Text added after the index note would fail here.
    EXPECT_NE(d.find(std::string(c.ending) + "</p>"), std::string::npos) << d;
    EXPECT_EQ(logs.at(LogLevel::Warn), c.warnings) << c.report;
  }
}

// An array without elements parses, so no warning is due, but it yields no record. Standing alone,
// it must therefore end the run as if nothing had been found.
TEST_F(GroupBRun, HostileEmptyArrayAlone) {
  found("hostile", "r.json", "[]");
  HostileModule m;
  LogRecorder logs;
  EXPECT_EQ(run(m), "ModuleNoSamplesFound");
  EXPECT_TRUE(logs.records.empty() || logs.at(LogLevel::Warn).empty());
  EXPECT_TRUE(rep().sections.empty());
}

TEST(Freyja, SummaryLists) {
  struct Case {
    const char* field;
    const char* abundances;  // JSON
  };
  // Pairs are picked out by pattern, not by reading the list as a whole, so what does not fit is
  // skipped alone. The number may consist of digits and dots: "1e-05" does not fit and A is lost,
  // while "." and "1.2.3" fit but are no numbers and give 0.0. A name given twice keeps its later
  // value.
  const Case cases[] = {
      {"[('BA.2', 0.75), ('BA.1', 0.2)]", R"({"BA.2": 0.75, "BA.1": 0.2})"},
      {"  [('BA.2', 0.75)]  ", R"({"BA.2": 0.75})"},
      {"[]", "{}"},
      {"[('A', 1e-05), ('B', .), ('C',0.1), ('', 0.2)]", R"({"B": 0.0, "C": 0.1, "": 0.2})"},
      {"[('A', 0.1), ('A', 0.3)]", R"({"A": 0.3})"},
      {"[('A', 1.2.3)]", R"({"A": 0.0})"},
      {"[('A',\t\xE2\x80\x83"
       "0.5)]",
       R"({"A": 0.5})"},  // a Unicode space before the number
  };
  for (const auto& c : cases) {
    const Json got = freyja_parse_summary(c.field);
    const Json want = Json::parse(c.abundances);
    EXPECT_EQ(got.size(), want.size()) << c.field << got.dump();
    for (const auto& [k, v] : want.items()) {
      ASSERT_TRUE(got.contains(k)) << c.field << k;
      EXPECT_TRUE(got[k].is_number_float());
      EXPECT_DOUBLE_EQ(got[k].get<double>(), v.get<double>()) << c.field << k;
    }
  }
  // Four hundred nines fit the pattern but exceed the range of a double. The lineage is kept with
  // a null value instead of being dropped, which the module's choice of a top lineage has to cope
  // with.
  const std::string huge = "[('A', " + std::string(400, '9') + ")]";
  EXPECT_TRUE(freyja_parse_summary(huge)["A"].is_null());
  FreyjaModule m;
  EXPECT_EQ(m.base.comment.size(), 305u);
}

// The sample is the folder, and its data sits on a line that must begin with the lowercase word
// "summarized" followed by a tab. In w2 the capitalised line and the one with a space are passed
// over, so B is the single lineage there.
TEST_F(GroupBRun, FreyjaSamplesAndTopLineage) {
  found("freyja", "w1/a.tsv", "summarized\t[('BA.2', 0.75), ('BA.1', 0.2)]\textra\n");
  found("freyja", "w1/b.tsv", "summarized\t[('XBB', 0.6)]\nsummarized\t[]\n");  // the same folder, later
  found("freyja", "w2/a.tsv", "Summarized\t[('A', 1)]\nsummarized [('A', 1)]\nsummarized\t[('B', 0.5)]\r\n");
  found("freyja", "w3/a.tsv", "summarized\t[]\n");
  found("freyja", "w4/a.tsv", "summarized\t[('A', " + std::string(400, '9') + ")]\n");
  FreyjaModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.data.size(), 3u);
  // The second file of w1 replaces the first. Its later "summarized" line has an empty list, which
  // is reported at debug level and does not wipe out the XBB read from the line before.
  EXPECT_EQ(m.data.at("w1"), Json::parse(R"({"XBB": 0.6})"));
  EXPECT_EQ(m.data.at("w2"), Json::parse(R"({"B": 0.5})"));
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_NE(std::find(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: w1"), debug.end());
  EXPECT_NE(std::find(debug.begin(), debug.end(), "No data in the 'summarized' line for 'w1'"), debug.end());
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 1u);   // the replaced records, each announced
  EXPECT_TRUE(other_warnings(logs.at(LogLevel::Warn)).empty());  // the file without a pair gives nothing, quietly
  const auto& block = stats();
  EXPECT_EQ(block.headers.begin().key(), "Top_lineage_freyja");
  EXPECT_EQ(block.headers["Top_lineage_freyja"]["scale"], false);
  EXPECT_EQ(block.rows["w1"]["Top_lineage_freyja"], "XBB");
  EXPECT_EQ(block.rows["w1"]["Top_lineage_freyja_percentage"], 0.6);
  EXPECT_EQ(block.rows["w4"]["Top_lineage_freyja"], "");  // every abundance null
  // The null abundance of w4 cannot win the search for the largest one, so the row falls back to
  // an empty name and -1.0. The sample still has its row, and its null stays in the raw data.
  EXPECT_EQ(block.rows["w4"]["Top_lineage_freyja_percentage"], -1.0);
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].id, "freyja_summary_plot");
  EXPECT_NE(rep().sections[0].helptext.find("assigned to a particular lineage."), std::string::npos);
  EXPECT_TRUE(rep().sections[0].plot.empty());
  EXPECT_TRUE(raw("freyja", "freyja")["w4"]["A"].is_null());
}

TEST(Xenium, MetricsRows) {
  struct Case {
    const char* text;
    const char* record;  // JSON
  };
  // The first data row is paired with the header, and later rows are ignored. Cells are trimmed,
  // column names are not, so " b" keeps its space. Empty cells give no key and a repeated column
  // keeps its last value. A row with fewer cells than the header is refused as a whole, so "1,2"
  // under three columns gives an empty record.
  const Case cases[] = {
      {"a,b,c\n 1.5 ,NA,\n", R"({"a": 1.5, "b": "NA"})"},
      {"a,b,c\n1,2\n", "{}"},  // a cell short
      {"a,b\n", "{}"},
      {"a,b\n   ,\n", "{}"},
      {"a,a, b\r\n1,2,3\r\nx,y,z\n", R"({"a": 2.0, " b": 3.0})"},  // names as they stand
      {"a,b\ninf,RUN-1\n", R"({"a": null, "b": "RUN-1"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(xenium_parse_metrics(c.text), Json::parse(c.record)) << c.text;
  EXPECT_TRUE(xenium_parse_metrics("a\n7\n")["a"].is_number_float());
  Json record = Json::parse(R"({"a": 1.0, "keep": "x"})");
  // The experiment is merged into an existing record: numbers arrive as floating point, texts as
  // they are, and the boolean, null, list and object are left out. Keys it does not mention, such
  // as "keep", stay untouched.
  xenium_add_experiment(record, Json::parse(R"({"a": 5, "b": "t", "c": true, "d": null, "e": [1], "f": {}})"));
  EXPECT_EQ(record, Json::parse(R"({"a": 5.0, "keep": "x", "b": "t"})"));
  EXPECT_TRUE(record["a"].is_number_float());
  // An experiment that is a list and not an object changes nothing. The record still has the three
  // keys a, keep and b.
  xenium_add_experiment(record, Json::parse("[1, 2]"));
  EXPECT_EQ(record.size(), 3u);
}

// Covers two kinds of input for one sample. Metrics files come first and replace each other, and
// then the experiment file is merged on top, so its values win where both have one.
TEST_F(GroupBRun, XeniumMergesMetricsAndExperiment) {
  found("xenium/metrics", "s1.csv", "num_cells_detected,total_transcripts\n10,100\n");
  found("xenium/metrics", "d2/s1.csv", "num_cells_detected,run_name\n12,R\n");  // later: replaces whole
  found("xenium/metrics", "s3.csv", "num_cells_detected,total_transcripts\n1\n");
  found("xenium/experiment", "s1.json", R"({"num_cells_detected": 15, "panel": "P"})");
  found("xenium/experiment", "s2.json", "[1, 2]");  // no metrics: an empty record
  // The path is kept because the debug message for a file that cannot be parsed names it in full.
  const fs::path cut = found("xenium/experiment", "s4.json", R"({"num_cells)");
  XeniumModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.data.size(), 2u);
  // The total of 100 went with the first metrics file when d2/s1.csv replaced it. From the second
  // file, run_name stays and the cell count of 12 is overwritten by the experiment's 15.
  EXPECT_EQ(m.data.at("s1"), Json::parse(R"({"num_cells_detected": 15.0, "run_name": "R", "panel": "P"})"));
  EXPECT_EQ(m.data.at("s2"), Json::object());
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 2 xenium reports"});
  // A later metrics file replaces the record without a message, the experiment merges into it.
  EXPECT_TRUE(replacements(logs.at(LogLevel::Warn)).empty());
  // The short metrics row is skipped quietly; the cut experiment is told at debug level only.
  EXPECT_TRUE(other_warnings(logs.at(LogLevel::Warn)).empty());
  const auto xenium_debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(xenium_debug.begin(), xenium_debug.end(),
                       "Could not parse experiment JSON for '" + cut.string() + "'"),
            1);
  const auto& block = stats();
  EXPECT_EQ(block.headers.size(), 6u);
  EXPECT_EQ(block.headers.begin().key(), "adjusted_neg_ctrl_probe_rate");
  EXPECT_EQ(block.headers["fraction_transcripts_assigned"]["max"], 1);
  EXPECT_EQ(block.headers["median_transcripts_per_cell"]["hidden"], true);
  EXPECT_EQ(block.headers["total_transcripts"]["shared_key"], "read_count");
  // Only the metrics files are sources.
  EXPECT_EQ(rep().data_sources["Xenium"]["all_sections"].size(), 1u);
  EXPECT_TRUE(m.base.versions.empty());
  EXPECT_TRUE(rep().sections.empty());
}

// Each match is returned with the whole match first and then its groups. A group that matched no
// characters is an empty text and not left out, so callers can use fixed positions, as "b=" shows.
TEST(Regex, CapturesAll) {
  const auto pairs = core::Regex::compile(R"((\w)=(\d*))");
  ASSERT_TRUE(pairs.has_value());
  const auto all = pairs->captures_all("a=1, b=, c=33");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], (std::vector<std::string>{"a=1", "a", "1"}));
  EXPECT_EQ(all[1], (std::vector<std::string>{"b=", "b", ""}));
  EXPECT_EQ(all[2], (std::vector<std::string>{"c=33", "c", "33"}));
  // Empty matches step over whole characters.
  const auto empty = core::Regex::compile("x*");
  // The letter takes two bytes. After the empty match before it, the search moves on by the whole
  // letter, then finds "x" and last the empty match at the end. Moving by one byte would start a
  // match inside the letter and give four.
  EXPECT_EQ(empty->captures_all("\xC3\xA9x").size(), 3u);  // before the letter, the x, the end
  EXPECT_TRUE(pairs->captures_all("").empty());
}

TEST(Cellranger, Pages) {
  struct Case {
    const char* page;
    const char* record;  // JSON, or empty for none
  };
  // The JSON object assigned to "data" comes first. If it is empty or does not parse, pairs of
  // neighbouring table cells are read instead, which is why X and 5 in the first page are ignored.
  // Each space of a label becomes an underscore, so two spaces give two. Commas are taken out of
  // numbers, and "98.5%" stays text. An empty object counts as a record, a page with neither
  // source does not.
  const Case cases[] = {
      {"<script>const data = {\"a\": 1, \"n\": {\"b\": [2]}};</script><td>X</td><td>5</td>",
       R"({"a": 1, "n": {"b": [2]}})"},
      {"const  data={ };", "{}"},
      {"const data = {};\n<td>Total Genes Detected</td>\n <td> 1,234 </td>", R"({"total_genes_detected": 1234.0})"},
      {"const data = {\n\"a\": 1};\n<td>total  genes detected</td><td>98.5%</td><td>k</td><td>NaN</td>",
       R"({"total__genes_detected": "98.5%", "k": null})"},
      {"const data = {not json};<td>A</td><td>1</td><td>A</td><td>2</td>", R"({"a": 2.0})"},
      {"<td>A</td><td><b>1</b></td>", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto got = parse_cellranger_html(c.page);
    // The empty text marks the pages that must give no record at all. It has to be told from "{}",
    // which expects a record without values.
    if (std::string(c.record).empty()) {
      EXPECT_FALSE(got.has_value()) << c.page;
    } else {
      ASSERT_TRUE(got.has_value()) << c.page;
      EXPECT_EQ(*got, Json::parse(c.record)) << c.page;
    }
  }
}

// Count pages are read before vdj pages and both fill the same set of samples. The vdj page for s1
// therefore replaces the count record, and its mean_reads_per_cell is lost with it.
TEST_F(GroupBRun, CellrangerCountThenVdj) {
  found("cellranger/count", "s1.html", R"(const data = {"estimated_number_of_cells": 10, "mean_reads_per_cell": 5};)");
  found("cellranger/count", "s2.html", "const data = { };");
  found("cellranger/vdj", "d/s1.html", "<td>Estimated Number of Cells</td><td>12</td>");  // later: replaces
  found("cellranger/vdj", "s3.html", "<html></html>");
  CellrangerModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.data.size(), 2u);
  EXPECT_EQ(m.data.at("s1"), Json::parse(R"({"estimated_number_of_cells": 12.0})"));
  // A page whose data object is empty still makes a sample, while s3, a page without data or
  // cells, makes none. So the info line counts s1 and s2.
  EXPECT_EQ(m.data.at("s2"), Json::object());
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 2 cellranger reports"});
  EXPECT_TRUE(replacements(logs.at(LogLevel::Warn)).empty());    // a later page replaces without a message
  EXPECT_TRUE(other_warnings(logs.at(LogLevel::Warn)).empty());  // the page without metrics is passed over quietly
  EXPECT_FALSE(m.data.count("s3"));
  const auto& block = stats();
  EXPECT_EQ(block.headers.size(), 4u);
  EXPECT_EQ(block.headers.begin().key(), "estimated_number_of_cells");
  EXPECT_EQ(block.headers["total_genes_detected"]["scale"], "BuGn");
  EXPECT_EQ(block.headers["total_genes_detected"]["min"], 0);
  EXPECT_EQ(m.base.name, "Cell Ranger");
  EXPECT_EQ(m.base.doi, std::vector<std::string>{"10.1038/ncomms14049"});
  EXPECT_TRUE(rep().sections.empty());
}

const char* const kTophatSingle =
    "Reads:\n          Input     :   2000\n           Mapped   :   1800 (90.0% of input)\n"
    "            of these:    100 ( 5.6%) have multiple alignments (2 have >20)\n90.0% overall read mapping rate.\n";
// The left and right inputs differ, 1000 against 1200, so that a test can tell which block the
// total came from. The pair counts differ from the reads counts for the same reason.
const char* const kTophatPaired =
    "Left reads:\n          Input     :   1000\n           Mapped   :    940 (94.0% of input)\n"
    "            of these:     42 ( 4.5%) have multiple alignments (1 have >20)\n"
    "Right reads:\n          Input     :   1200\n           Mapped   :    920 (92.0% of input)\n"
    "93.0% overall read mapping rate.\n\nAligned pairs:    880\n     of these:     38 ( 4.3%) have multiple "
    "alignments\n"
    "                   24 ( 2.7%) are discordant alignments\n85.6% concordant pair alignment rate.\n";

TEST(Tophat, Summaries) {
  const auto single = tophat_parse(kTophatSingle);
  ASSERT_TRUE(single.has_value());
  // Two of the values are derived: 2000 input minus 1800 mapped leaves 200 unaligned, and 1800
  // minus 100 multiple alignments minus 0 discordant leaves 1700. The keys that apply to pairs are
  // present with zeros in a single-end summary.
  EXPECT_EQ(*single, Json::parse(R"({"total_reads": 2000.0, "aligned_total": 1800, "aligned_multimap": 100,
      "overall_aligned_percent": 90.0, "concordant_aligned_percent": 0.0, "aligned_discordant": 0,
      "unaligned_total": 200, "aligned_not_multimapped_discordant": 1700})"));
  EXPECT_TRUE((*single)["aligned_total"].is_number_integer());
  EXPECT_TRUE((*single)["total_reads"].is_number_float());
  const auto paired = tophat_parse(kTophatPaired);
  ASSERT_TRUE(paired.has_value());
  EXPECT_EQ((*paired)["total_reads"], 1000.0);  // the first reads block
  // For paired input the aligned pairs stand in for the mapped reads. This gives 1000 - 880 = 120
  // unaligned and 880 - 38 - 24 = 818 that are neither multiple nor discordant.
  EXPECT_EQ((*paired)["aligned_total"], 880);
  EXPECT_EQ((*paired)["aligned_multimap"], 38);
  EXPECT_EQ((*paired)["aligned_discordant"], 24);
  EXPECT_EQ((*paired)["concordant_aligned_percent"], 85.6);
  EXPECT_EQ((*paired)["unaligned_total"], 120);
  EXPECT_EQ((*paired)["aligned_not_multimapped_discordant"], 818);
  // Without the rate line a single-end summary has three values.
  std::string no_rate = kTophatSingle;
  // Cutting the text before the rate line leaves the input, mapped and multiple counts. A summary
  // with three values read from the text is refused, so four are the least that is accepted.
  no_rate.resize(no_rate.find("90.0% overall"));
  EXPECT_FALSE(tophat_parse(no_rate).has_value());
  // Paired without the concordant rate and discordant line: four values still.
  const auto four =
      tophat_parse("Reads:\n Input : 100\n5.0% overall read mapping rate.\nAligned pairs: 300\n of these: 7\n");
  ASSERT_TRUE(four.has_value());
  EXPECT_EQ((*four)["concordant_aligned_percent"], 0.0);
  EXPECT_EQ((*four)["aligned_discordant"], 0);
  EXPECT_EQ((*four)["unaligned_total"], -200);  // more pairs than input: negative
  // The rate "1.2.3" is not a number, so it does not count as a value and the summary is left with
  // three, one too few.
  EXPECT_FALSE(tophat_parse("1.2.3% overall read mapping rate.\nReads:\n Input : 1\n Mapped : 1\n of these : 1\n"));
  // Counts beyond the 64-bit range saturate, and their difference wraps around.
  const auto huge =
      tophat_parse("Reads:\n Input : 99999999999999999999\n Mapped : 1\n of these : 0\n1% overall read mapping rate.");
  ASSERT_TRUE(huge.has_value());
  // The input saturates at the largest 64-bit value, and one mapped read is taken from it. A
  // conversion that failed or gave 0 on such a count would show here at once.
  EXPECT_EQ((*huge)["unaligned_total"], std::numeric_limits<std::int64_t>::max() - 1);
  const auto wrap =
      tophat_parse("Reads:\n Input : 0\n Mapped : 99999999999999999999\n of these : 0\n1% overall read mapping rate.");
  // Here the mapped count saturates instead. Zero minus the largest value is one above the
  // smallest 64-bit value, hence the + 1.
  EXPECT_EQ((*wrap)["unaligned_total"], std::numeric_limits<std::int64_t>::min() + 1);
  TophatModule m;
  EXPECT_EQ(m.base.doi, (std::vector<std::string>{"10.1186/gb-2013-14-4-r36", "10.1093/bioinformatics/btp120"}));
}

// A file called exactly align_summary.txt takes its sample name from the folder. If something
// stands before that ending, that text is the name and the folder is ignored, so the two
// sampleBalign files in different folders meet in one record.
TEST_F(GroupBRun, TophatSampleNames) {
  found("tophat", "runA/align_summary.txt", kTophatSingle);           // the folder
  found("tophat", "sampleBalign_summary.txt", kTophatPaired);         // the prefix
  found("tophat", "runC/align_summary.txt", "Reads:\n Input : 5\n");  // too few values
  found("tophat", "d2/sampleBalign_summary.txt", kTophatSingle);      // the same sample, later
  TophatModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  std::vector<std::string> names;
  for (const auto& [k, v] : m.data) names.push_back(k);
  // The names are sorted before comparing, so the check does not depend on the order in which the
  // module's container hands them out.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"runA", "sampleBalign"}));
  // The paired file had 24 discordant alignments and the single-end file has none, so the 0 proves
  // that the later file took over.
  EXPECT_EQ(m.data.at("sampleBalign")["aligned_discordant"], 0);  // the single-end file won
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: sampleBalign"), 1);
  EXPECT_TRUE(replacements(logs.at(LogLevel::Warn)).empty());    // told by the debug line alone
  EXPECT_TRUE(other_warnings(logs.at(LogLevel::Warn)).empty());  // the incomplete summary, dropped quietly
  const auto& block = stats();
  EXPECT_EQ(block.headers.size(), 2u);
  EXPECT_EQ(block.headers["aligned_not_multimapped_discordant"]["shared_key"], "read_count");
  EXPECT_EQ(block.rows["runA"]["overall_aligned_percent"], 90.0);
}

TEST(Longranger, InvocationAndSummary) {
  // The line needs at least four spaces in front, and the first fitting line wins. The match runs
  // to the last quote followed by a comma on that line, so a line with two assignments yields
  // everything between the outer quotes. No match gives the empty text, not an error.
  const std::pair<const char*, const char*> ids[] = {
      {"call X(\n    sample_id = \"S1\",\n    sample_id = \"S2\",\n)", "S1"},
      {"        sample_id = \"a\", b = \"c\",\n", "a\", b = \"c"},  // greedy, more spaces
      {"\tsample_id = \"S1\",\n", ""},                              // a tab is not four spaces
      {"    sample_id = \"S1\",\r\n", "S1"},
      {"", ""},
  };
  for (const auto& [text, id] : ids) EXPECT_EQ(longranger_invocation_sample_id(text), id) << text;
  EXPECT_EQ(longranger_parse_summary(" a ,b,c\n1, ,x\n"), Json::parse(R"({" a ": 1.0, "c": "x"})"));
  // A short row is accepted here: the columns without a cell are left out and the others kept.
  // Cells beyond the header are dropped, and an empty or blank cell gives no key.
  EXPECT_EQ(longranger_parse_summary("a,b,c\n1,2\n"), Json::parse(R"({"a": 1.0, "b": 2.0})"));
  EXPECT_EQ(longranger_parse_summary("a\n1,2,3\n"), Json::parse(R"({"a": 1.0})"));
  EXPECT_EQ(longranger_parse_summary("a,b\n"), Json::object());
}

// The sample id and the numbers come from two different files, which are joined through the run
// folder: run1/_invocation names the sample for run1/outs/summary.csv. Runs without an invocation
// file get numbered names in the order met, here run2 and run4.
TEST_F(GroupBRun, LongrangerNames) {
  found("longranger/invocation", "run1/_invocation", "call P(\n    sample_id = \"S1\",\n)\n");
  found("longranger/invocation", "run3/_invocation", "call P(\n)\n");  // no id: the empty name
  found("longranger/summary", "run1/outs/summary.csv", "longranger_version,a\n2.2.2,5\n");
  found("longranger/summary", "run2/outs/summary.csv", "longranger_version,a\n2,6\n");  // a number: no version
  found("longranger/summary", "run3/outs/summary.csv", "longranger_version\n");         // one line: empty
  found("longranger/summary", "run4/outs/summary.csv", "a\n7\n");
  LongrangerModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.data.size(), 4u);
  EXPECT_EQ(m.data.at("S1"), Json::parse(R"({"longranger_version": "2.2.2", "a": 5.0})"));
  EXPECT_EQ(m.data.at("longranger#1")["longranger_version"], 2.0);
  // The invocation of run3 exists but has no id, so its sample is the empty name and not a
  // numbered one. Its summary has a header alone and gives an empty record.
  EXPECT_EQ(m.data.at(""), Json::object());
  EXPECT_EQ(m.data.at("longranger#2"), Json::parse(R"({"a": 7.0})"));
  const auto debug = logs.at(LogLevel::Debug);
  // The message ends in a path, so just its beginning is compared. It is due for run2 and run4.
  // run3 has an invocation file, even though no id could be read from it.
  EXPECT_EQ(std::count_if(debug.begin(), debug.end(),
                          [](const std::string& d) { return d.rfind("Did not find _invocation file: ", 0) == 0; }),
            2);
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 4 longranger reports"});
  const auto& versions = m.base.versions.at("Long Ranger");
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0], (std::pair<std::optional<std::string>, std::string>{"S1", "2.2.2"}));
  // The second entry has an empty version text. The number 2 of run2 remains a value of its record
  // but does not turn into a version.
  EXPECT_EQ(versions[1].second, "");
  ASSERT_EQ(rep().sections.size(), 3u);
  EXPECT_EQ(rep().sections[0].id, "longranger_table");
  EXPECT_EQ(rep().sections[1].anchor, "longranger-phasing");
  EXPECT_EQ(rep().sections[2].id, "longranger-alignment-plot");
  EXPECT_NE(rep().sections[1].helptext.find("<li>"), std::string::npos);  // the list, as HTML
  EXPECT_TRUE(rep().general_stats.empty());
  EXPECT_FALSE(raw("longranger", "reportfold_longranger").empty());
}

TEST(Ataqv, Records) {
  // A share is worked out as 150 of 200 reads, 75 percent. In the count lists an entry has to be a
  // pair of fitting kinds: [30] is too short, 1.5 is no whole number, and the last count of the
  // list does not fit a signed 64-bit integer. Of two entries for 42 the later one stays.
  const Json r = ataqv_record(Json::parse(R"({"paired_reads": 200, "hqaa": 150, "median_mapq": null,
      "peak_percentiles": {"cumulative_fraction_of_hqaa": [0.1]},
      "mapq_counts": [[30, 1.5], [30], [42, 7], [42, 8], [-1, 2], [5, 18446744073709551615]],
      "chromosome_counts": [[1, 5], ["chr1", 3]], "fragment_length_counts": "no"})"));
  EXPECT_EQ(r.size(), 15u);
  EXPECT_EQ(r["hqaa_percent"], 75.0);
  EXPECT_TRUE(r["hqaa_percent"].is_number_float());
  EXPECT_EQ(r["total_reads"], 200);
  EXPECT_TRUE(r["total_reads"].is_number_integer());
  EXPECT_EQ(r["tss_enrichment"], 0);  // missing
  EXPECT_TRUE(r["median_mapq"].is_null());
  EXPECT_EQ(r["peak_percentiles"], Json::parse(R"({"hqaa": [0.1]})"));
  // The quality becomes a text key after conversion to an unsigned 64-bit number, so -1 turns into
  // 18446744073709551615. A negative quality is therefore kept under a very large key.
  EXPECT_EQ(r["mapq_distribution"], Json::parse(R"({"42": 8, "18446744073709551615": 2})"));
  EXPECT_EQ(r["chromosome_counts"], Json::parse(R"({"chr1": 3})"));
  EXPECT_EQ(r["fragment_length_counts"], Json::object());
  // A read count with a fraction is cut to 12, not rounded to 13. A number written as text is not
  // read, so "5" counts as 0.
  const Json none = ataqv_record(Json::parse(R"({"paired_reads": 12.9, "hqaa": "5"})"));
  EXPECT_EQ(none["total_reads"], 12);
  EXPECT_EQ(none["hqaa"], 0);
  // With no reads at all the share must be 0.0. Dividing by the zero total would give a value JSON
  // cannot hold.
  EXPECT_EQ(ataqv_record(Json::object())["hqaa_percent"], 0.0);
}

// A file is used when it holds an array whose first element has an object of metrics. The second
// element of a.json is not read, so s9 never becomes a sample.
TEST_F(GroupBRun, AtaqvFiles) {
  found("ataqv", "a.json", R"([{"ataqv_version": "1.3.1", "metrics": {"name": "s1", "paired_reads": 10}},
                              {"metrics": {"name": "s9"}}])");
  found("ataqv", "b.json", R"({"metrics": {"name": "s2"}})");  // not an array
  found("ataqv", "c.json", R"([{"metrics": []}])");
  const fs::path cut = found("ataqv", "d.json", R"([{"metrics": {"na)");
  found("ataqv", "e.json", R"([{"ataqv_version": 2, "metrics": {"name": "s1", "paired_reads": 20}}])");  // later
  AtaqvModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  ASSERT_EQ(m.data.size(), 1u);
  EXPECT_EQ(m.data.at("s1")["total_reads"], 20);
  EXPECT_TRUE(replacements(logs.at(LogLevel::Warn)).empty());  // the later record replaces without a message
  const auto warnings = other_warnings(logs.at(LogLevel::Warn));
  // The cut file is the one that warns. An object instead of an array and metrics that are a list
  // are well-formed JSON and are passed over without a message.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("Error parsing ataqv JSON: ", 0), 0u) << warnings[0];
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 1 ataqv reports"});
  EXPECT_EQ(m.base.versions.at("ATAQV").size(), 1u);
  const auto& block = stats();
  EXPECT_EQ(block.headers.size(), 11u);
  EXPECT_EQ(block.headers.begin().key(), "duplicate_fraction");
  EXPECT_EQ(block.headers["mean_mapq"]["max"], 60);
  EXPECT_EQ(block.headers["hqaa_tf_count"]["hidden"], true);
  EXPECT_FALSE(block.headers["tss_enrichment"].contains("hidden"));
  EXPECT_EQ(rep().data_sources["ATAQV"]["all_sections"].size(), 2u);  // a and e
  EXPECT_TRUE(rep().sections.empty());
}

// One reader handles several table kinds and finds the separator from the header: a tab first,
// then a comma, and otherwise a space. The header needs a "File" column, and a row must have
// exactly as many fields as the header. Each table keeps its own records.
TEST_F(GroupBRun, NgsderiveTables) {
  // The tab wins over the comma, so the second column is called "Predicted,x". Row B has three
  // fields for two columns and is dropped, the blank line is skipped, and nan becomes null.
  found("ngsderive/strandedness", "a.tsv", "File\tPredicted,x\nA\t Stranded \n\nB\t12\tmore\nC\tnan\r\n");
  found("ngsderive/strandedness", "b.csv", "File,Predicted\nA,1e3\n,NA\n");  // later A; an empty name
  found("ngsderive/instrument", "c.txt", "File Instrument Confidence\nA  X high\nB X high\n");
  found("ngsderive/encoding", "d.txt", "Sample|ProbableEncoding\nA|x\n");
  found("ngsderive/readlen", "e.txt", "File\nA\n");  // one column: a tab-less, comma-less header
  NgsderiveModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  // The figure is not the sum over the tables: strandedness holds two records, instrument one and
  // readlen one.
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 2 ngsderive reports"});
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: A"), 1);
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 1u);   // the replaced records, each announced
  EXPECT_TRUE(other_warnings(logs.at(LogLevel::Warn)).empty());  // the table without a File column, quietly
  const Json strand = raw("ngsderive", "ngsderive_strandedness");
  // A and C are left. The row with an empty File value in b.csv makes no record, unlike in the
  // modules that keep the empty name as a sample.
  EXPECT_EQ(strand.size(), 2u);                                                  // B has a field too many
  EXPECT_EQ(strand["A"], Json::parse(R"({"File": "A", "Predicted": 1000.0})"));  // replaced whole
  EXPECT_EQ(strand["A"]["File"], "A");
  EXPECT_TRUE(strand["C"]["Predicted,x"].is_null());
  // Two spaces give an empty field: that row has one too many.
  const Json instrument = raw("ngsderive", "ngsderive_instrument");
  EXPECT_EQ(instrument.size(), 1u);
  EXPECT_EQ(instrument["B"]["Confidence"], "high");
  EXPECT_EQ(raw("ngsderive", "ngsderive_readlen")["A"]["File"], "A");
  EXPECT_FALSE(rep().saved_raw_data.at("ngsderive").at("main").count("ngsderive_encoding"));
  ASSERT_EQ(rep().general_stats.size(), 3u);
  EXPECT_EQ(rep().general_stats[0].headers["Predicted"]["scale"], false);
  EXPECT_EQ(rep().general_stats[1].headers.begin().key(), "Confidence");
  // The module's own store is empty after the run, although the strandedness records were written
  // to the report. Tests therefore read them from the raw data.
  EXPECT_TRUE(m.results[0].empty());
  EXPECT_EQ(m.base.comment.size(), 201u);
}

TEST_F(GroupBRun, NgsderiveAllIgnored) {
  found("ngsderive/strandedness", "a.tsv", "File\tPredicted\nctrl1\tx\n");
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_ignore = {"ctrl"};
  }
  NgsderiveModule m;
  EXPECT_EQ(run(m), "ModuleNoSamplesFound");
  EXPECT_TRUE(rep().general_stats.empty());
}

// Covers two table layouts and a version page. The first layout has one row per sample below a
// header, the second has one name and value per line for a single sample. Both fill the same
// records, the second after the first, so S1 ends with the values of the second.
TEST_F(GroupBRun, RnaSeqcBothLayoutsAndVersion) {
  // The comment line is skipped and the first line beginning with "Sample" is the header. A later
  // row that begins with the same word is data, which makes a sample called "Sample". The row
  // "short" has two fields for four columns and is dropped, while the extra field behind 42 is
  // ignored.
  found("rna_seqc/metrics_v1", "t.tsv",
        "# made by the tool\nSample\tNote\tMapping Rate\tX\nS1\t\t0.95\t 0.5\n42\tn\tNaN\tinf\tmore\nshort\t1\n"
        "Sample\tn\t1\t2\n");
  found("rna_seqc/metrics_v1", "u.tsv", "sample\tNote\nS9\tx\n");  // no header: nothing
  // This layout renames some measures to the names of the first one: "rRNA Rate" becomes "rRNA
  // rate" and "Total Reads" becomes "Total Read Number". Without that, the two layouts would not
  // share columns. Other names such as V stay, and values are trimmed.
  found("rna_seqc/metrics_v2", "S1/m.tsv", "Sample\tS1\nrRNA Rate\t0.01\nTotal Reads\t1000\nV\t n/a \nW\t 12 \n");
  found("rna_seqc/metrics_v2", "folderB/m.tsv", "");
  found("rna_seqc/html", "r.html", "<a>RNA-SeQC</a>v1.1.9 and RNA-SeQC</a> v2.4.2");
  found("rna_seqc/html", "s.html", "RNA-SeQC v2.4.2");
  RnaSeqcModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.data.size(), 4u);  // 42, Sample, S1 (replaced), folderB
  EXPECT_EQ(m.data.at("S1"), Json::parse(R"({"rRNA rate": 0.01, "Total Read Number": 1000.0, "V": "n/a", "W": 12.0})"));
  EXPECT_EQ(m.data.at("42")["Sample"], 42.0);
  EXPECT_EQ(m.data.at("42")["Mapping Rate"], 0);
  // Equality cannot tell 0 from 0.0, so the kind is checked too: a NaN is stored as the integer 0.
  EXPECT_TRUE(m.data.at("42")["Mapping Rate"].is_number_integer());
  EXPECT_EQ(m.data.at("Sample")["X"], 2.0);
  EXPECT_EQ(m.data.at("folderB"), Json::object());
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: S1"), 1);
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 4 RNA-SeQC reports"});
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 1u);   // the replaced records, each announced
  EXPECT_TRUE(other_warnings(logs.at(LogLevel::Warn)).empty());  // u.tsv gives nothing, quietly
  const auto& versions = m.base.versions.at("RNA-SeQC");
  // The version must directly follow the closing link tag, and the first one on the page counts.
  // The second page has the name without the tag, so its 2.4.2 is not picked up, and the entry
  // carries no sample.
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0].second, "1.1.9");
  EXPECT_FALSE(versions[0].first.has_value());
  const auto& block = stats();
  EXPECT_EQ(block.headers.begin().key(), "Expression Profiling Efficiency");
  EXPECT_EQ(block.headers["Mapping Rate"]["hidden"], true);
  EXPECT_TRUE(rep().data_sources.empty() || !rep().data_sources.contains("RNA-SeQC"));
  EXPECT_EQ(m.base.doi, (std::vector<std::string>{"10.1093/bioinformatics/btab135", "10.1093/bioinformatics/bts196"}));
}

// In the first layout the columns keep their names, an empty cell stays as an empty text, and the
// Sample column is part of the record. Without an HTML page no version is added.
TEST_F(GroupBRun, RnaSeqcTableRowsAsWritten) {
  found("rna_seqc/metrics_v1", "t.tsv", "Sample\tNote\tMapping Rate\nS1\t\t0.95\n");
  RnaSeqcModule m;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.data.at("S1"), Json::parse(R"({"Sample": "S1", "Note": "", "Mapping Rate": 0.95})"));
  EXPECT_TRUE(m.base.versions.empty());
}

TEST(Text, ShortestDecimal) {
  // The text has the fewest digits that still read back as the same double, written out without an
  // exponent. So 1e23 is a one and zeros, although the stored binary value is slightly off.
  // 9007199254740993 is 2 to the 53rd plus 1, which a double cannot hold, so it comes out ending
  // in 2. Tiny values get all their zeros, and the sign of negative zero is kept.
  const std::pair<double, std::string> cases[] = {
      {35.0, "35"},
      {0.50, "0.5"},
      {1e3, "1000"},
      {1e-7, "0.0000001"},
      {-0.0, "-0"},
      {-50, "-50"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {1e22, "10000000000000000000000"},
      {1e23, "100000000000000000000000"},  // the shortest digits, not the binary value's
      {1.5e20, "150000000000000000000"},
      {9007199254740993.0, "9007199254740992"},
      {0.000123, "0.000123"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {-2.5e-3, "-0.0025"},
      {123.456, "123.456"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(shortest_decimal(x), text) << text;
}

// Two kinds of file are read: ROC lines split at spaces, grouped by chromosome and then sample,
// and a tab-separated table that gives each sample one point in the bin plot. The coverage becomes
// a text key in its shortest form, so "1.50" is stored as "1.5" and "1e0" as "1".
TEST_F(GroupBRun, GoleftRocAndBins) {
  found("goleft_indexcov/roc", "a-indexcov.roc",
        "#chrom cov s1 s2\nchr1 0 1 1\nchr1 1.50 x 0.9 0.8\nchr1 2 0.5 0.4 0.3\nchr2 1\nchr2 1e0 NaN 0.7\n");
  found("goleft_indexcov/roc", "b-indexcov.roc", "#chrom cov\nchr1 0\n");
  found("goleft_indexcov/roc", "c-indexcov.roc", "");
  found("goleft_indexcov/ped", "c-indexcov.ped", "");
  found("goleft_indexcov/ped", "a-indexcov.ped",
        "#sample_id\tbins.in\tbins.out\tbins.lo\ns1\t90\t10\t5\ns1\t80\t20\t10\ns3\t0\t0\t0\ns3\t0\t0\t0\n"
        "short\t1\n");
  found("goleft_indexcov/ped", "b-indexcov.ped", "x\tbins.in\tbins.out\tbins.lo\n1\t 5\t5\t5\n2\t1\t1\t1\n");
  GoleftIndexcovModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  // The second word that does not read moves 0.9 under s1; s2 gets none from that line.
  EXPECT_EQ(m.roc.at("chr1").at("s1"), Json::parse(R"({"0": 1.0, "1.5": 0.9, "2": 0.5})"));
  // The unreadable x is dropped before values and samples are paired, which leaves 0.9 and 0.8 for
  // s1 and s2. On the line for coverage 2 there are three values for two samples, and the third is
  // ignored.
  EXPECT_EQ(m.roc.at("chr1").at("s2"), Json::parse(R"({"0": 1.0, "1.5": 0.8, "2": 0.4})"));
  EXPECT_TRUE(m.roc.at("chr2").at("s1")["1"].is_null());
  EXPECT_EQ(m.roc.at("chr2").at("s2")["1"], 0.7);
  EXPECT_EQ(m.roc.size(), 2u);
  // The first row's header line has no tab before s1: one column name per tab-separated piece.
  EXPECT_EQ(m.bins.at("s1"), Json::parse(R"({"x": 0.1, "y": 0.2})"));
  // A sample without bins cannot be divided by its total, so it is listed here instead of getting
  // a point. It is listed once per row, which is why the warning in the section speaks of 2
  // although both rows are s3.
  EXPECT_EQ(m.zero_bins, (std::vector<std::string>{"s3", "s3"}));
  // Without a sample_id column every row shares the empty name; " 5" does not read, so 0.
  EXPECT_EQ(m.bins.at(""), Json::parse(R"({"x": 0.5, "y": 0.5})"));
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: s1"), 1);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: "), 1);
  // The samples are s1 and s2 from the ROC lines and the empty name from the bin table. A sample
  // with zero bins does not add to the count.
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 3 goleft_indexcov samples"});
  // The coverage values merge and neither table reaches an output: no record is told as replaced.
  EXPECT_TRUE(replacements(logs.at(LogLevel::Warn)).empty());
  // The file without sample columns, the empty files and the short row are passed over quietly.
  EXPECT_TRUE(other_warnings(logs.at(LogLevel::Warn)).empty());
  ASSERT_EQ(rep().sections.size(), 2u);
  EXPECT_EQ(rep().sections[0].anchor, "goleft_indexcov-roc");
  EXPECT_EQ(rep().sections[0].id, "goleft_indexcov_roc_plot");
  EXPECT_TRUE(rep().sections[0].content.empty());
  EXPECT_EQ(rep().sections[1].id, "goleft_indexcov_bin_plot");
  EXPECT_EQ(rep().sections[1].content,
            "<div class=\"alert alert-warning\"><strong>Warning:</strong> 2 sample(s) had zero bins and could not be "
            "plotted.</div>");
  EXPECT_TRUE(rep().sections[1].plot.empty());
  EXPECT_TRUE(rep().general_stats.empty());
  EXPECT_TRUE(rep().saved_raw_data.empty());
  EXPECT_EQ(rep().data_sources["goleft indexcov"]["all_sections"].size(), 3u);  // not the two-word one
  EXPECT_EQ(m.base.doi, std::vector<std::string>{"10.1093/gigascience/gix090"});
}

// A sample with zero bins alone does not count as found. The same files then stay registered for
// the second run, where a readable ROC file is added and makes the run succeed.
TEST_F(GroupBRun, GoleftZeroBinsAloneOrRocAlone) {
  found("goleft_indexcov/ped", "a-indexcov.ped", "#sample_id\tbins.in\tbins.out\tbins.lo\ns3\t0\t0\t0\n");
  // A ROC line none of whose values reads pairs nothing, so its chromosome is no data.
  found("goleft_indexcov/roc", "z-indexcov.roc", "#chrom cov s1\nchr9 0 x\n");
  {
    GoleftIndexcovModule m;
    EXPECT_EQ(run(m), "ModuleNoSamplesFound");
    EXPECT_TRUE(rep().sections.empty());
  }
  found("goleft_indexcov/roc", "a-indexcov.roc", "#chrom cov s1\nchr1 0 1\nchr2 0 1\n");
  GoleftIndexcovModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 1 goleft_indexcov samples"});  // two chromosomes
  // The zero-bin sample is still there, but with no point to plot the bin section is left out,
  // warning included.
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].name, "Scaled coverage ROC plot");
}

TEST(Hicexplorer, Lines) {
  struct Case {
    const char* text;
    const char* record;  // JSON
  };
  // Labels are brought to one spelling, with a capital first letter and the rest in lowercase:
  // "SAME FRAGMENT" becomes "Same fragment". Of the fields after the label the first non-empty one
  // is the value and the next is its percentage, so in the line with blanks "12.5%" is the value,
  // 3 the percentage and 4 is ignored. The raw strings use the delimiter j because a label ending
  // in a parenthesis and a quote would close a plain one.
  const Case cases[] = {
      {"Pairs considered\t1,234,567\t(100.00)\n",
       R"j({"Pairs considered": 1234567.0, "Pairs considered_pct": 100.0})j"},
      {"short range (< 20kb)\t5\nSAME FRAGMENT\t6\none mate unmapped\t7\nintra short range (< 20kb)\t8\n",
       R"j({"Short range": 5.0, "Same fragment": 6.0, "One mate unmapped": 7.0, "Intra short range (< 20kb)": 8.0})j"},
      {"Intra short range (< 20kb) and more\t1\n", R"j({"Intra short range (< 20kb)": 1.0})j"},
      {"# Pairs\t1\n\nA\t\t \t()\t12.5%\t3\t4\n", R"j({"A": "12.5%", "A_pct": 3.0})j"},
      {"A\tinf\nB\tx y\nC\t\nD\n", R"j({"A": null, "B": "x y"})j"},
      {"A\t1\r\nA\t2\n", R"j({"A": 2.0})j"},
      {"\u00e9t\t1\n", "{\"\u00e9t\": 1.0}"},  // only a to z are capitalised
      {"\t1\n", R"j({"": 1.0})j"},
      {"", "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(hicexplorer_parse(c.text), Json::parse(c.record)) << c.text;
}

// Logs come in an older and a newer wording, and the older is rewritten so that both share the
// same keys. runA has the older one, runB the newer, and the two logs of runC give the same sample
// name, of which the later record stays.
TEST_F(GroupBRun, HicexplorerWordingsColumnsAndSections) {
  found("hicexplorer", "runA/QC.log.txt.txt",
        "File\tA.bam\nPairs considered\t1000\nPairs used\t600\nOne mate unmapped\t50\nOne mate not unique\t30\n"
        "One mate low quality\t20\nShort range\t7\nMin rest. Site distance\t150\nMax library insert size\t900\n");
  found("hicexplorer", "runB/QC.log",
        "Sequenced reads\t0\nHi-c contacts\t5\nPairs mappable, unique and high quality\t3\n");
  found("hicexplorer", "runC/QC_table.txt", "Sequenced reads\t10\n");
  found("hicexplorer", "runC/QC_table.txt.log", "Sequenced reads\t10\nOne mate unmapped\tmany\n");
  found("hicexplorer", "runD/QC.log", "# only a comment\nno tab here\n");
  HicexplorerModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_TRUE(logs.at(LogLevel::Warn).empty());  // the log without a labelled value gives nothing, quietly
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 3 hicexplorer reports"});
  ASSERT_EQ(m.data.size(), 3u);
  // The folder, the name without its ".txt" parts and the File value; the default cleaning then
  // cuts at ".log".
  const Json& a = m.data.at("runA_QC");
  // In the older wording this figure is derived: 1000 pairs considered minus 50 unmapped, 30 not
  // unique and 20 of low quality leaves 900. Considered and used pairs are renamed to sequenced
  // reads and contacts, and the old label is removed.
  EXPECT_EQ(a["Pairs mappable, unique and high quality"], 900.0);
  EXPECT_EQ(a["Sequenced reads"], 1000.0);
  EXPECT_EQ(a["Hi-c contacts"], 600.0);
  EXPECT_EQ(a["Low mapping quality"], 20.0);
  EXPECT_EQ(a["Intra short range (< 20kb)"], 7.0);
  EXPECT_EQ(a["One mate unmapped"], 50.0);
  EXPECT_EQ(a["One mate not unique"], 30.0);
  EXPECT_FALSE(a.contains("Pairs considered"));
  // Without the older wording nothing is derived or renamed.
  EXPECT_EQ(m.data.at("runB_QC"), Json::parse(R"({"Sequenced reads": 0.0, "Hi-c contacts": 5.0,
      "Pairs mappable, unique and high quality": 3.0})"));
  EXPECT_TRUE(m.data.count("runC_QC_table"));
  const auto& block = stats();
  // The general table shows shares of the sequenced reads: 600 of 1000 contacts are 60 percent,
  // and 1000 minus 50 unmapped gives 95 percent mapped. The record itself keeps the counts.
  EXPECT_EQ(block.rows["runA_QC"]["Hi-c contacts"], 60.0);
  EXPECT_EQ(block.rows["runA_QC"]["Mapped"], 95.0);
  EXPECT_EQ(block.rows["runA_QC"]["Min rest. site distance"], 150.0);
  EXPECT_EQ(block.rows["runA_QC"]["Max rest. site distance"], 900.0);
  // With zero sequenced reads the share cannot be worked out, so the cell is null and not 0, which
  // would read as a measured result.
  EXPECT_TRUE(block.rows["runB_QC"]["Hi-c contacts"].is_null());  // no reads
  EXPECT_TRUE(block.rows["runB_QC"]["Mapped"].is_null());
  EXPECT_FALSE(block.rows["runB_QC"].contains("Min rest. site distance"));
  EXPECT_EQ(block.rows["runC_QC_table"]["Mapped"], 100.0);  // a text counts as missing
  ASSERT_EQ(block.headers.size(), 5u);
  EXPECT_EQ(block.headers.begin().key(), "Hi-c contacts");
  EXPECT_EQ(block.headers["Sequenced reads"]["shared_key"], "read_count");
  EXPECT_EQ(block.headers["Mapped"]["scale"], "RdYlGn");
  EXPECT_EQ(block.headers["Min rest. site distance"]["suffix"], " bp");
  EXPECT_EQ(block.headers["Hi-c contacts"]["max"], 100);
  EXPECT_EQ(raw("hicexplorer", "reportfold_hicexplorer")["runA_QC"]["File"], "A.bam");
  ASSERT_EQ(rep().sections.size(), 4u);
  EXPECT_EQ(rep().sections[0].id, "hicexplorer_hicexplorer_categorization_of_considered_reads_plot");
  EXPECT_EQ(rep().sections[3].name, "Read orientation");
  EXPECT_EQ(m.base.doi, (std::vector<std::string>{"10.1093/nar/gky504", "10.1093/nar/gkaa220"}));
}

// Both logs lead to the name x_QC, since the ".txt" part is removed before the name is built and
// the cleaning cuts at ".log". The later log wins.
TEST_F(GroupBRun, HicexplorerDuplicateAndIgnored) {
  found("hicexplorer", "x/QC.log", "File\tsame\nSequenced reads\t1\n");
  found("hicexplorer", "x/QC.log.txt", "File\tsame\nSequenced reads\t2\n");
  {
    HicexplorerModule m;
    LogRecorder logs;
    ASSERT_FALSE(run(m).has_value());
    EXPECT_EQ(m.data.size(), 1u);
    EXPECT_EQ(m.data.begin()->second["Sequenced reads"], 2.0);
    const auto debug = logs.at(LogLevel::Debug);
    EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: x_QC"), 1);
  }
  // Starts the second half with a fresh report. Otherwise the sections and raw data of the first
  // run would still be there and the closing checks for empty output would fail.
  SetUp();
  found("hicexplorer", "x/QC.log", "Sequenced reads\t1\n");
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_ignore = {"x_"};
  }
  HicexplorerModule m;
  EXPECT_EQ(run(m), "ModuleNoSamplesFound");
  EXPECT_TRUE(rep().sections.empty());
  EXPECT_TRUE(rep().saved_raw_data.empty());
}

TEST_F(GroupBRun, NgsbitsQcmlAndSexTables) {
  // The reader takes each qualityParameter whose first attribute is the name, with line breaks and
  // tabs allowed between attributes. The entry that begins with ID is therefore skipped.
  // "percentage" in a name becomes "%", and a size in MB becomes plain bases. The entry called
  // "__s_name__" neither renames the sample nor appears in the record.
  found("ngsbits/readqc", "NA1_ReadQC.qcML",
        "<x value=\"R1 R2\"/>\n<qualityParameter name=\"read count\" value=\"1000\" ID=\"a\"/>\n"
        "<qualityParameter\n   name=\"bases sequenced (MB)\"\tvalue=\"1.5\"/>\n"
        "<qualityParameter name=\"Q30 base percentage\" value=\"91.5\"/>\n"
        "<qualityParameter name=\"no call percentage percentage\" value=\"n/a (none)\"/>\n"
        "<qualityParameter name=\"gc\" value=\"12.5 %\"/>\n"
        "<qualityParameter ID=\"q\" name=\"skipped\" value=\"1\"/>\n"
        "<qualityParameter name=\"__s_name__\" value=\"other\"/>\n");
  found("ngsbits/readqc", "NA2_ReadQC.qcML",
        "R1 only\n<qualityParameter name=\"read count\" value=\"10\"/><qualityParameter name=\"bases sequenced (MB)\" "
        "value=\"lots\"/>\n");
  found("ngsbits/readqc", "NA3_ReadQC.qcML", "no parameters\n");
  // The path is kept for the warning, which names the file. A report that breaks off is skipped
  // whole, whereas NA3, which is merely without parameters, still makes a record.
  const fs::path cut = found("ngsbits/readqc", "NA4_ReadQC.qcML", "<qualityParameter name=\"read count\" value=\"12");
  found(
      "ngsbits/mappingqc", "NA1_MappingQC.qcML",
      "<qualityParameter name=\"bases usable (MB)\" value=\"2\"/><qualityParameter name=\"read count\" value=\"4\"/>");
  found("ngsbits/samplegender", "NA1_ngsbits_sex.tsv",
        "#f\tgender\treads_chry\treads_chrx\tratio_chry_chrx\tx\n"
        "a.bam\t female \t12\t3400\tinf\tz\n");
  // Columns are found by name and not by position, so their order is free. A column given twice
  // keeps its last cell, here "female", and a missing one such as reads_chry leaves its key out.
  found("ngsbits/samplegender", "NA2_ngsbits_sex.tsv",
        "#f\tratio_chry_chrx\tgender\tgender\treads_chrx\n"
        "a\t0.5\tmale\tfemale\t7\n");
  found("ngsbits/samplegender", "NA3_ngsbits_sex.tsv", "#f\tgender\treads_chry\treads_chrx\tratio_chry_chrx\n");
  found("ngsbits/samplegender", "NA4_ngsbits_sex.tsv",
        "#f\tgender\treads_chry\treads_chrx\tratio_chry_chrx\n"
        "a\tmale\t1\t2\n");
  NgsbitsModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  // The list is compared in full, so nothing else may warn. Of the two sex tables that give no
  // record, one with a header alone and one with a short row, just one leads to the message about
  // the format.
  EXPECT_EQ(logs.at(LogLevel::Warn), (std::vector<std::string>{"Cut qcML report " + cut.string() + ", skipping",
                                                               "SampleGender file has unexpected format"}));
  EXPECT_EQ(logs.at(LogLevel::Info), (std::vector<std::string>{"Found 3 ReadQC reports", "Found 1 MappingQC reports",
                                                               "Found 2 SampleGender reports"}));
  const Json readqc = raw("ngsbits", "reportfold_ngsbits_readqc");
  EXPECT_EQ(readqc.size(), 3u);
  // R1 and R2 both occur in the file, so it counts as paired and the cluster count is half the
  // reads: 1000 / 2 = 500. The 1.5 MB become 1500000. The value "12.5 %" stays text, and the one
  // reading "n/a (none)" gives no key.
  EXPECT_EQ(readqc["NA1_ReadQC.qcML"], Json::parse(R"({"read count": 1000.0, "Q30 base %": 91.5, "gc": "12.5 %",
      "bases sequenced": 1500000.0, "cluster count": 500.0, "paired-end": "yes"})"));
  EXPECT_EQ(readqc["NA2_ReadQC.qcML"],
            Json::parse(R"({"read count": 10.0, "cluster count": 10.0, "paired-end": "no"})"));
  EXPECT_EQ(readqc["NA3_ReadQC.qcML"], Json::parse(R"({"paired-end": "no"})"));
  EXPECT_FALSE(readqc.contains("NA4_ReadQC.qcML"));
  EXPECT_EQ(raw("ngsbits", "reportfold_ngsbits_mappingqc")["NA1_MappingQC.qcML"],
            Json::parse(R"({"read count": 4.0, "bases usable": 2000000.0})"));
  const Json sex = raw("ngsbits", "reportfold_ngsbits_samplegender");
  EXPECT_EQ(sex["NA1"], Json::parse(R"({"gender": "female", "reads_chry": 12.0, "reads_chrx": 3400.0,
      "ratio_chry_chrx": null})"));
  EXPECT_EQ(sex["NA2"], Json::parse(R"({"ratio_chry_chrx": 0.5, "gender": "female", "reads_chrx": 7.0})"));
  ASSERT_EQ(rep().general_stats.size(), 2u);  // the mapping records reach no column
  const auto& reads = rep().general_stats[0];
  EXPECT_EQ(reads.headers.size(), 5u);
  EXPECT_EQ(reads.headers["read count"]["placement"], 10);
  EXPECT_EQ(reads.headers["Q30 base %"]["max"], 100);
  EXPECT_EQ(reads.headers["bases sequenced"]["shared_key"], "base_count");
  EXPECT_EQ(reads.headers["read count"]["namespace"], "ngsbits");  // the shared columns' module key
  const auto& gender = rep().general_stats[1];
  EXPECT_EQ(gender.headers["gender"]["scale"], false);
  EXPECT_EQ(gender.headers["reads_chry"]["hidden"], true);
  EXPECT_EQ(gender.headers["ratio_chry_chrx"]["format"], "{:.4f}");
  EXPECT_EQ(gender.headers["gender"]["namespace"], "ngsbits: ngsbits");
  // Only the sex tables are data sources.
  EXPECT_EQ(rep().data_sources["ngs-bits"]["all_sections"].size(), 2u);
}

// Looks at names that clean to nothing, which the two file kinds treat differently, and at two
// mapping reports with one name, of which the later is kept.
TEST_F(GroupBRun, NgsbitsNamesAndDuplicates) {
  {
    std::unique_lock lock(config::CONFIG().lock);
    // The rule turns the name "drop_me" into an empty text. The block ends the lock before the
    // module runs.
    config::CONFIG().value.sample_names_replace = {{"drop_me", ""}};
  }
  // A qcML report whose name cleans to nothing is dropped; a sex table is kept under that name.
  found("ngsbits/readqc", "d/drop_me", "<qualityParameter name=\"read count\" value=\"1\"/>");
  found("ngsbits/samplegender", "e/drop_me", "#f\tgender\treads_chry\treads_chrx\tratio_chry_chrx\na\tm\t1\t2\t3\n");
  found("ngsbits/mappingqc", "a/S.qcML", "<qualityParameter name=\"x\" value=\"1\"/>");
  found("ngsbits/mappingqc", "b/S.qcML", "<qualityParameter name=\"x\" value=\"2\"/>");
  NgsbitsModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_FALSE(rep().saved_raw_data.at("ngsbits").at("main").count("reportfold_ngsbits_readqc"));
  EXPECT_EQ(raw("ngsbits", "reportfold_ngsbits_samplegender").begin().key(), "");
  EXPECT_EQ(raw("ngsbits", "reportfold_ngsbits_mappingqc")["S.qcML"]["x"], 2.0);
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: S.qcML"), 1);
  // The store is empty after the run, although the record with x = 2 was written to the raw data
  // just checked.
  EXPECT_TRUE(m.mappingqc_data.empty());
}

// Separates finding nothing from ignoring everything. In this module the found files decide over
// success, so a run whose samples are all ignored ends without an error, unlike the Gopeaks and
// Ngsderive runs above.
TEST_F(GroupBRun, NgsbitsNothingOrAllIgnored) {
  {
    NgsbitsModule m;
    EXPECT_EQ(run(m), "ModuleNoSamplesFound");
  }
  found("ngsbits/mappingqc", "a/ctrl.qcML", "<qualityParameter name=\"x\" value=\"1\"/>");
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_ignore = {"ctrl"};
  }
  NgsbitsModule m;
  LogRecorder logs;
  EXPECT_FALSE(run(m).has_value());  // found, then all ignored: success without output
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 1 MappingQC reports"});
  EXPECT_TRUE(rep().saved_raw_data.empty());
}

TEST(Homer, FindpeaksHeader) {
  struct Case {
    const char* text;
    const char* record;  // JSON
  };
  // The header is the unbroken run of "#" lines at the top, and a blank line or other text ends
  // it. An entry is split at its first "=", so "a = x = y" gives "x = y". Percent signs at the end
  // are removed before reading: "12.5%%" gives 12.5, but "12.5 %" leaves a trailing space and
  // stays text, as "1,234" does because of its comma.
  const Case cases[] = {
      {"# HOMER Peaks\n# total peaks = 1234\n# approximate IP efficiency = 12.5%\n# expected tags per peak = 20\n",
       R"({"total_peaks": 1234.0, "approximate_ip_efficiency": 12.5, "expected_tags_per_peak": 20.0})"},
      {"#  Approximate IP efficiency  = 12.5%%\n", R"({"approximate_ip_efficiency": 12.5})"},
      {"# a = 1,234\n# b = nan\n# c = 12.5 %\n", R"({"a": "1,234", "b": null, "c": "12.5 "})"},
      {"# a = 1\n\n# b = 2\n", R"({"a": 1.0})"},
      {"# a = 1\nx\n# b = 2\n", R"({"a": 1.0})"},
      {"# Peak file\n  # a = x = y  \n", R"({"a": "x = y"})"},
      {"# \u00c4 B = 1\n", "{\"\u00e4_b\": 1.0}"},
      {"peaks\n# a = 1\n", "{}"},
      {"", "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(HomerModule::parse_findpeaks(c.text), Json::parse(c.record)) << c.text;
  std::optional<std::string> dir;
  // The tag directory is also handed out through the pointer, because the module names the sample
  // after it. Labels are compared without regard to case, and the later of two entries wins in
  // both places.
  const Json r = HomerModule::parse_findpeaks("# tag directory = a/\n# Tag Directory = /data/tags/sampleA/\n", &dir);
  EXPECT_EQ(dir, "/data/tags/sampleA/");
  EXPECT_EQ(r["tag_directory"], "/data/tags/sampleA/");
}

TEST(Homer, TagFileRules) {
  struct Case {
    const char* rule;
    const char* text;
    const char* record;  // JSON, or "none"
  };
  // One function reads several layouts by rule name. A short row is skipped, but an unreadable
  // position spoils the whole file and gives none: "abc" has that effect before and after the good
  // row. Two-column files take the third field and ignore the second. The restriction rule adds
  // both strands, 10 + 5 = 15. Number keys are written in shortest form, "1e3" as "1000".
  const Case cases[] = {
      {"two-column", "GC%\tx\ty\n35\t0.01\t0.02\n", R"({"35": 0.02})"},
      {"two-column", "GC%\tx\ty\n35\tn/a\t0.02\n", R"({"35": 0.02})"},
      {"two-column", "GC%\tx\n35\t0.01\n", "{}"},
      {"two-column", "GC%\tx\ty\n", "none"},
      {"two-column", "GC%\tx\ty\n35.0\t\t1\n1e3\t\t2\n0.50\t\t3\n 7 \t\t inf \n",
       R"({"35": 1.0, "1000": 2.0, "0.5": 3.0, "7": null})"},
      {"restriction", "d\t+\t-\n-50\t10\t5\n", R"({"-50": 15.0})"},
      {"restriction", "d\t+\t-\n-50\t10\t5\nabc\t1\t2\n", "none"},
      {"restriction", "d\t+\t-\nabc\t1\t2\n-50\t10\t5\n", "none"},
      {"restriction", "d\t+\t-\n1\t2\n", "{}"},
      {"length", "l\tf\n50\t0.9\n50\t0.8\n51\n", R"({"50": 0.8})"},
      {"frequency", "d\tf\n0\t0.4\nMore than 1000\t0.2\n", R"({"0": 0.4, "1000": 0.2})"},
      {"frequency", "d\tf\nMore than  1000\t0.2\n", "none"},
      {"chromosomes",
       "genome=hg\t1\t2\nchr1\t1\t2\nchrM\t3\t4\nchrX\t5\t6\nchrun_x\t7\t8\nchr1_random\t1\t1\n"
       "chrUn_x\t1\t1\nchr6_hap1\t1\t1\nchrEBV\t1\t1\nxcmdx\t1\t1\nGL1\t1\t1\nNT_1\t1\t1\nfour\t1\t2\t3\n",
       R"({"chr1": 2.0, "chrM": 4.0, "chrX": 6.0, "chrun_x": 8.0})"},
      {"chromosomes", "name\tUnique Positions\tTotal Tags\nchr1\t1\t2\n", "none"},
      {"statistics",
       "name\tUnique Positions\tTotal Tags\ngenome=build1\t1000\t2000\nfragmentLengthEstimate=150\n"
       "label = abc \n",
       R"({"genome": "build1", "UniqPositions": 1000.0, "TotalPositions": 2000.0, "fragmentLengthEstimate": 150.0,
           "label": "abc"})"},
      {"statistics", "genome=build1\n", "{}"},
      {"statistics", "genome=build1\tmany\t2000\nx=nan\n",
       R"({"genome": "build1", "TotalPositions": 2000.0, "x": null})"},
  };
  for (const auto& c : cases) {
    const auto got = homer_parse_tag_file(c.rule, c.text);
    // The marker is compared through a string_view because comparing two char pointers directly
    // would compare addresses and not text. "none" expects no result at all, as opposed to the
    // empty record "{}".
    if (std::string_view(c.record) == "none") {
      EXPECT_FALSE(got.has_value()) << c.rule << ": " << c.text;
    } else {
      ASSERT_TRUE(got.has_value()) << c.rule << ": " << c.text;
      EXPECT_EQ(*got, Json::parse(c.record)) << c.rule << ": " << c.text;
    }
  }
}

// Peak files are named after the last part of their tag directory and not after the file, so
// a_peaks and b_peaks both become sampleA and the later one wins. The genome GC file gets the
// suffix "_genome" so that its curve can stand beside the sample's own.
TEST_F(GroupBRun, HomerPeaksAndTagDirectories) {
  found("homer/findpeaks", "p/a_peaks.txt", "# HOMER Peaks\n# total peaks = 10\n# tag directory = /t/sampleA/\n");
  found("homer/findpeaks", "p/b_peaks.txt", "# HOMER Peaks\n# total peaks = 5\n# tag directory = /u/sampleA\n");
  found("homer/findpeaks", "p/c_peaks.txt", "# HOMER Peaks\nchr1\t1\n");
  found("homer/GCcontent", "sampleA/tagGCcontent.txt", "GC\tx\ty\n0.4\t1\t0.2\n");
  found("homer/genomeGCcontent", "sampleA/genomeGCcontent.txt", "GC\tx\ty\n0.4\t1\t0.3\n");
  found("homer/genomeGCcontent", "other/sampleA/genomeGCcontent.txt", "GC\tx\ty\n0.4\t1\t0.5\n");
  found("homer/RestrictionDistribution", "sampleA/petagRestrictionDistribution.X.txt", "d\t+\t-\nabc\t1\t2\n");
  found("homer/tagInfo", "sampleA/tagInfo.txt", "genome=hg\t10\t20\nchr1\t1\t2\nfragmentLengthEstimate=150\n");
  found("homer/tagInfo", "sampleB/tagInfo.txt", "name\tUnique\tTotal\nchr1\t1\t2\ntagsPerBP=0.5\n");
  HomerModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.findpeaks_data.size(), 1u);
  EXPECT_EQ(m.findpeaks_data.at("sampleA")["total_peaks"], 5.0);
  EXPECT_EQ(m.findpeaks_data.at("sampleA")["tag_directory"], "/u/sampleA");
  EXPECT_EQ(m.gc_content_data.at("sampleA"), Json::parse(R"({"0.4": 0.2})"));
  EXPECT_EQ(m.gc_content_data.at("sampleA_genome"), Json::parse(R"({"0.4": 0.5})"));
  EXPECT_TRUE(m.restriction_dist_data.empty());
  EXPECT_EQ(m.chrom_coverage_data.size(), 1u);  // sampleB's title line spoils its chromosome lines
  EXPECT_EQ(m.taginfo_data.at("sampleB"), Json::parse(R"({"tagsPerBP": 0.5})"));
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate findpeaks sample found! Overwriting: sampleA"), 1);
  EXPECT_EQ(std::count(debug.begin(), debug.end(),
                       "Duplicate genome GCcontent sample log found! Overwriting: sampleA_genome"),
            1);
  // The peak file without a header entry and the restriction file that does not read give
  // nothing, quietly.
  EXPECT_TRUE(other_warnings(logs.at(LogLevel::Warn)).empty());
  // The peak file's record reaches the raw data and is told as replaced; the genome GC record
  // that gives way reaches no output, so only its debug line tells of it.
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 1u);
  // The second figure is 1 although tagInfo gave statistics for two samples. It counts the samples
  // with chromosome values, and sampleB has none.
  EXPECT_EQ(logs.at(LogLevel::Info),
            (std::vector<std::string>{"Found 1 findPeaks reports", "Found 1 tagDir reports (tagInfo)"}));
  EXPECT_EQ(raw("homer", "reportfold_homer_findpeaks")["sampleA"]["total_peaks"], 5.0);
  ASSERT_EQ(rep().general_stats.size(), 2u);
  const auto& peaks = rep().general_stats[0];
  EXPECT_EQ(peaks.headers.size(), 3u);
  EXPECT_EQ(peaks.headers.begin().key(), "approximate_ip_efficiency");
  EXPECT_EQ(peaks.headers["total_peaks"]["scale"], "GnBu");
  const auto& tags = rep().general_stats[1];
  EXPECT_EQ(tags.headers.size(), 8u);
  EXPECT_EQ(tags.headers.begin().key(), "TagsPerPosition");
  EXPECT_EQ(tags.headers["averageFragmentGCcontent"]["max"], 1);
  EXPECT_EQ(tags.rows["sampleA"]["UniqPositions"], 10.0);
  // sampleB has no chromosome values but still gets its row, since this block is filled from the
  // statistics.
  EXPECT_EQ(tags.rows["sampleB"]["tagsPerBP"], 0.5);
  ASSERT_EQ(rep().sections.size(), 2u);
  EXPECT_EQ(rep().sections[0].name, "Per Sequence GC Content");
  EXPECT_TRUE(rep().sections[0].helptext.empty());
  EXPECT_EQ(rep().sections[1].id, "homer-tag-info-dist");
  EXPECT_NE(rep().sections[1].helptext.find("could be a good indication"), std::string::npos);
  const auto& versions = m.base.versions.at("HOMER");
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0].second, "");
  EXPECT_FALSE(versions[0].first.has_value());
}

// Statistics alone do not count as samples, although the file was read and its record kept. The
// version entry has been added by then too, so it is present even after a run that fails.
TEST_F(GroupBRun, HomerStatisticsAloneHaveNoSamples) {
  found("homer/tagInfo", "sampleB/tagInfo.txt", "name\tUnique\tTotal\nchr1\t1\t2\ntagsPerBP=0.5\n");
  HomerModule m;
  EXPECT_EQ(run(m), "ModuleNoSamplesFound");
  EXPECT_EQ(m.taginfo_data.size(), 1u);
  EXPECT_EQ(m.base.versions.at("HOMER").size(), 1u);
  EXPECT_TRUE(rep().general_stats.empty());
}

// The files are registered in the reverse of the expected order, which shows that the sections
// follow a fixed order of the module and not the order of the files. These distributions feed
// plots only, so neither general columns nor raw data appear.
TEST_F(GroupBRun, HomerSectionsInOrderWithHelp) {
  found("homer/FreqDistribution", "s/petag.FreqDistribution_1000.txt", "d\tf\n0\t1\n");
  found("homer/LengthDistribution", "s/tagLengthDistribution.txt", "l\tf\n50\t1\n");
  found("homer/RestrictionDistribution", "s/petagRestrictionDistribution.H.txt", "d\t+\t-\n0\t1\t1\n");
  HomerModule m;
  ASSERT_FALSE(run(m).has_value());
  ASSERT_EQ(rep().sections.size(), 3u);
  EXPECT_EQ(rep().sections[0].anchor, "homer-petag-restriction-dist-section");
  EXPECT_EQ(rep().sections[1].anchor, "homer-tag-length-dist-section");
  EXPECT_EQ(rep().sections[2].anchor, "homer-freq-distribution-section");
  EXPECT_TRUE(rep().general_stats.empty());
  EXPECT_TRUE(rep().saved_raw_data.empty());
  // The help texts as written, before the Markdown conversion joins their lines.
  HomerModule fresh;
  // A module that has not run is used because the length of 49 belongs to the text as written, and
  // a run may have changed the texts of the other one.
  EXPECT_EQ(fresh.base.info.size(), 49u);
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_b_test
