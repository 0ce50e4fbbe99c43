// The module API on values in memory: identity and intro, sample-name cleaning, General
// Statistics blocks, sections, raw data, the report's names and ids, and the plot builders.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "../../reportfold-config/tests/support.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/modules/base_module.hpp"
#include "reportfold/report/plots.hpp"
#include "reportfold/report/state.hpp"
#include "reportfold/report/table.hpp"
#include "reportfold/report/writer.hpp"

namespace orvan::reportfold::modules {
namespace api_test {

using config::testing::LogRecorder;

// Each case starts from the built-in configuration and an empty report.
class ReportfoldApi : public ::testing::Test {
 protected:
  // Configuration and report are shared by the whole process, so sections, sources or settings
  // left by an earlier case would change the exact lists and counts expected here. The report lock
  // is released when this method ends, before the test body takes it again.
  void SetUp() override {
    config::load_defaults();
    std::unique_lock lock(report::REPORT().lock);
    report::REPORT().value.reset();
  }
  // Puts the built-in settings back for the plain TEST cases of this program, which do not run
  // through this fixture. The report is left as it is until the next SetUp.
  void TearDown() override { config::load_defaults(); }
  // Hands out the shared object without taking its lock: a caller must hold CONFIG().lock for as
  // long as it uses the reference to write.
  static config::Config& cfg() { return config::CONFIG().value; }
  // As with cfg(), the caller does the locking, on REPORT().lock.
  static report::Report& rep() { return report::REPORT().value; }
  // The test framework builds a new fixture object for each case, so sections and versions
  // collected by the module do not carry over. The three texts differ on purpose of telling them
  // apart in results: the key shows up in namespaces and raw data, the name in sources, plot
  // titles and warnings, the anchor in cleaning rules and table sections.
  BaseReportfoldModule module{"tool", "Tool", "tool_anchor"};
};

// An identity with nothing but names gives no intro at all. A closing full stop is added to "does
// things" but not doubled after "ends.", and extra markup follows the closed paragraph instead of
// going inside it.
TEST_F(ReportfoldApi, IntroFromIdentity) {
  EXPECT_EQ(BaseReportfoldModule("k", "Name", "a").intro(), "");
  BaseReportfoldModule linked("k", "Name", "a", "https://x.org", "does things", std::nullopt, std::nullopt);
  EXPECT_EQ(linked.intro(), "<p><a href=\"https://x.org\" target=\"_blank\">Name</a> does things.</p>");
  EXPECT_EQ(BaseReportfoldModule("k", "N", "a", {}, "ends.").intro(), "<p>N ends.</p>");
  EXPECT_EQ(BaseReportfoldModule("k", "N", "a", {}, {}, "<div>x</div>").intro(), "<p>N </p><div>x</div>");
  // An empty DOI is dropped, but one made of a single space is kept: only the empty text counts as
  // missing.
  auto dois = BaseReportfoldModule("k", "N", "a").with_doi({"10.1/a", "", " "});
  ASSERT_EQ(dois.doi, (std::vector<std::string>{"10.1/a", " "}));
  auto two = BaseReportfoldModule("k", "N", "a").with_doi({"10.1/a", "10.2/b"});
  EXPECT_EQ(two.intro(),
            "<p>N <em class=\"text-muted small\" style=\"margin-left: 1rem;\">DOI: "
            " <a class=\"module-doi\" data-doi=\"10.1/a\" data-toggle=\"popover\" href=\"https://doi.org/10.1/a\" "
            "target=\"_blank\">10.1/a</a>;  <a class=\"module-doi\" data-doi=\"10.2/b\" data-toggle=\"popover\" "
            "href=\"https://doi.org/10.2/b\" target=\"_blank\">10.2/b</a>.</em></p>");
}

// The version comes first in the call and the sample second, while the stored pairs hold them the
// other way round. A version is listed once with the sample that first gave it, so X stays with A
// although B reports it too. An empty version without a sample is still recorded, with no sample
// name.
TEST_F(ReportfoldApi, SoftwareVersionsKeepTheFirstSample) {
  module.add_software_version("X", "A");
  module.add_software_version("X", "B");
  module.add_software_version("Y", "B");
  module.add_software_version("");
  using Pair = std::pair<std::optional<std::string>, std::string>;
  EXPECT_EQ(module.versions["Tool"], (std::vector<Pair>{{"A", "X"}, {"B", "Y"}, {std::nullopt, ""}}));
}

// These results rest on the built-in cleaning lists that SetUp loads, so a change to the default
// configuration can change them. The empty file record offers no folder or search key that could
// influence a name.
TEST_F(ReportfoldApi, SampleNamesWithTheDefaultRules) {
  const Json none = Json::object();
  struct Case {
    const char* given;
    const char* cleaned;
  };
  const Case cases[] = {
      {"sample1.fastq.gz", "sample1"},
      {"a.txt.b", "a"},          // a truncate rule cuts at the first occurrence anywhere
      {"__x__", "_x_"},          // trim texts go once from each end
      {"dir/s2.fastq", "s2"},    // the last path component
      {".gz", ".gz"},            // emptied by cleaning: the name as given
      {"  padded  ", "padded"},  // white space trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(module.clean_s_name(c.given, none), c.cleaned) << c.given;
}

TEST_F(ReportfoldApi, SampleNamesFromFoldersAndFileNames) {
  // The leading "." of the root adds no part to a name, so the folders that count are run1 and
  // lane2.
  Json f = {{"fn", "run/lane/file_x.txt"}, {"root", "./run1/lane2"}, {"sp_key", "tool/log"}};
  {
    // The lock lives in its own block so that it is released before clean_s_name, which depends on
    // these settings, is called. A thread must not take a standard mutex it already holds, so the
    // scope should not be widened over the call.
    std::unique_lock lock(config::CONFIG().lock);
    cfg().prepend_dirs = true;
    cfg().prepend_dirs_sep = " | ";
  }
  struct Case {
    std::int32_t depth;
    const char* name;
  };
  // A positive depth counts folders from the end of the path and a negative one from its start: of
  // run1 and lane2, 1 keeps lane2 and -1 keeps run1, while 0 keeps both.
  for (const auto& c : {Case{0, "run1 | lane2 | s1"}, Case{1, "lane2 | s1"}, Case{-1, "run1 | s1"}}) {
    {
      std::unique_lock lock(config::CONFIG().lock);
      cfg().prepend_dirs_depth = c.depth;
    }
    EXPECT_EQ(module.clean_s_name("s1", f), c.name) << c.depth;
  }
  // Prefixing is still on here, yet an empty root has no folder to give, so neither a prefix nor a
  // stray separator appears.
  EXPECT_EQ(module.clean_s_name("s1", Json{{"root", ""}}), "s1");
  {
    std::unique_lock lock(config::CONFIG().lock);
    cfg().prepend_dirs = false;
    // In its list form the setting applies only to files whose sp_key is in the list. This file
    // has "tool/log", so the given name is kept.
    cfg().use_filename_as_sample_name = Json::array({"other/log"});
  }
  EXPECT_EQ(module.clean_s_name("given", f), "given");
  {
    std::unique_lock lock(config::CONFIG().lock);
    cfg().use_filename_as_sample_name = Json::array({"tool/log"});
  }
  // The given name is now discarded. "run/lane/file_x.txt" loses its folders and then its
  // extension through the usual cleaning, which leaves file_x.
  EXPECT_EQ(module.clean_s_name("given", f), "file_x");
  EXPECT_EQ(module.clean_s_name("given", Json{{"fn", "a/b.txt"}}), "given");  // no sp_key
  {
    std::unique_lock lock(config::CONFIG().lock);
    // The plain value true covers files without an sp_key as well, unlike the list form just
    // tested.
    cfg().use_filename_as_sample_name = true;
  }
  EXPECT_EQ(module.clean_s_name("given", Json{{"fn", "a/b.txt"}}), "b");
}

// Rules are applied in list order, each to the result of the one before, and a rule that cannot be
// used is passed over without stopping the rest. "a_x_Sample_x42" becomes "a_Sample42" by remove,
// "a_Sample" by the first regex and "Sample" by regex_keep.
TEST_F(ReportfoldApi, CleaningRulesByKindAndModule) {
  LogRecorder log;
  {
    std::unique_lock lock(config::CONFIG().lock);
    // With the trim texts gone, the result depends on the rules below alone.
    cfg().fn_clean_trim.clear();
    cfg().fn_clean_exts = {
        Json{{"type", "remove"}, {"pattern", "_x"}},
        Json{{"type", "regex"}, {"pattern", "[0-9]+$"}},
        Json{{"module", "other_anchor"}, {"pattern", "ignored"}},  // another module: skipped silently
        Json{{"module", Json::array({"tool_anchor"})}, {"pattern", "p"}},
        Json{{"type", "regex_keep"}, {"pattern", "S[a-z]+"}},
        Json{{"type", "regex"}, {"pattern", "("}},
        Json{{"type", "shout"}},
        Json(5),
    };
  }
  EXPECT_EQ(module.clean_s_name("a_x_Sample_x42", {}), "Sample");
  auto errors = log.at(LogLevel::Error);
  // One error each for the rule without a type, the regex that does not compile and the unknown
  // type. The rule for another module and the bare number 5 add none.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0],
            R"(config.fn_clean_exts config was missing "type" key: {"module":["tool_anchor"],"pattern":"p"})");
  // Only the start of the message is compared, so the detail after the pattern may be worded in
  // any way.
  EXPECT_EQ(errors[1].rfind("Invalid fn_clean_exts regex (: ", 0), 0u) << errors[1];
  EXPECT_EQ(errors[2], "Unrecognised config.fn_clean_exts type: shout");
}

// Plain replacement changes each occurrence, "abab" to "XbXb". With complete, one occurrence is
// enough to swap the whole name, "zabz" to "X". With exact, the key has to equal the whole name,
// so "abc" and, as a regex, "ab" stay unchanged.
TEST_F(ReportfoldApi, NameReplacementsBySetting) {
  struct Case {
    bool regex, exact, complete;
    const char* name;
    const char* result;
  };
  const Case cases[] = {
      {false, false, false, "abab", "XbXb"}, {false, false, true, "zabz", "X"},    {false, true, false, "a", "X"},
      {false, true, false, "abc", "abc"},    {true, false, false, "a1a2", "X1X2"}, {true, true, false, "a", "X"},
      {true, true, false, "ab", "ab"},
  };
  for (const auto& c : cases) {
    {
      std::unique_lock lock(config::CONFIG().lock);
      // Cleaning is switched off so that no extension or trim rule touches the names and only the
      // replacement is measured.
      cfg().fn_clean_sample_names = false;
      cfg().sample_names_replace = {{"a", "X"}};
      cfg().sample_names_replace_regex = c.regex;
      cfg().sample_names_replace_exact = c.exact;
      cfg().sample_names_replace_complete = c.complete;
    }
    EXPECT_EQ(module.clean_s_name(c.name, {}), c.result) << c.name << c.regex << c.exact << c.complete;
  }
  {
    std::unique_lock lock(config::CONFIG().lock);
    // The pairs are written out of key order, which makes the order of application visible: as
    // written, "axy" would end as "bxz". Taken by key it goes to "axz", "bxz" and "cxz", with $1
    // standing for the captured x.
    cfg().sample_names_replace = {{"b", "c"}, {"a", "b"}, {"(x)y", "$1z"}};
    cfg().sample_names_replace_regex = true;
    cfg().sample_names_replace_exact = false;
  }
  EXPECT_EQ(module.clean_s_name("axy", {}), "cxz");  // "(x)y" first, then "a" -> "b" -> "c"
}

// For a read pair only the read marker is cut out, so "x_R1_a" and "x_R2_a" give "x_a". Names that
// form no pair are joined with underscores, equal names are given once, and an empty list gives an
// empty name.
TEST_F(ReportfoldApi, ReadPairsAndIgnoredSamples) {
  const Json none = Json::object();
  EXPECT_EQ(module.clean_s_names({"x_R1_001", "x_R2_001"}, none), "x");
  EXPECT_EQ(module.clean_s_names({"x_R1_a", "x_R2_a"}, none), "x_a");
  EXPECT_EQ(module.clean_s_names({"x_1", "x_2"}, none), "x");
  EXPECT_EQ(module.clean_s_names({"p", "q"}, none), "p_q");
  EXPECT_EQ(module.clean_s_names({"p", "p"}, none), "p");
  EXPECT_EQ(module.clean_s_names({}, none), "");
  EXPECT_EQ(module.clean_s_names({"a", "b", "c"}, none), "a_b_c");
  // The pair helper itself reports that "p" and "q" do not belong together; the joined "p_q" above
  // is therefore the fallback of clean_s_names.
  EXPECT_EQ(clean_fastq_pair("p", "q"), std::nullopt);
  {
    std::unique_lock lock(config::CONFIG().lock);
    // The text matches anywhere in a name, so it removes both "ctrl_1" and "my_ctrl" below.
    cfg().sample_names_ignore = {"ctrl"};
  }
  SampleValues data{{"ctrl_1", {}}, {"my_ctrl", {}}, {"s1", {{"x", 1}}}};
  auto kept = module.ignore_samples(data);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept.begin()->first, "s1");
  // A JSON object is filtered by its keys in the same way as the map; the values play no part.
  EXPECT_EQ(module.ignore_samples(Json{{"ctrl_1", 1}, {"s2", 2}}), (Json{{"s2", 2}}));
}

// Each of the three calls adds a block of its own to the report, even though they come from the
// same module, so the blocks can be checked by position.
TEST_F(ReportfoldApi, GeneralStatisticsBlocks) {
  // Without headers the columns are taken from the rows, each described by its own key. Rows are
  // ordered by bytes, which puts "B" before "a", and a sample without values still keeps its row.
  module.general_stats_addcols({{"b", {{"y", 1}, {"x", 2}}}, {"a", {{"x", 3}}}, {"B", {}}}, {});
  // Gaps in a header are filled in steps: the description falls back to the title and then to the
  // column key, and the namespace to the module's key. A given namespace is appended to that key,
  // "tool: Trimmed", while an empty one counts as absent. A title that is a number is copied as a
  // number, and a header that is no object is treated as empty.
  module.general_stats_addcols({{"s", {{"c", 1}}}}, {{"c", Json{{"title", "Reads"}}},
                                                     {"n", Json{{"title", 7}, {"namespace", "Trimmed"}}},
                                                     {"e", Json{{"namespace", ""}, {"description", 3}}},
                                                     {"t", Json("text")}});
  Json ordered_rows = Json::parse(R"({"z": {"q": 1}, "a": {"p": 2}})");
  // The ordered form keeps rows and columns as they were given, z before a and q before p, where
  // the map form would sort them. A namespace that is not text is replaced by the module's key.
  module.general_stats_addcols_ordered(ordered_rows, Json::parse(R"({"q": {}, "p": {"namespace": 4}})"));
  // Taken only after the last call that changes the report; held earlier, it could block those
  // calls in this same thread.
  std::shared_lock lock(report::REPORT().lock);
  const auto& gs = rep().general_stats;
  ASSERT_EQ(gs.size(), 3u);
  EXPECT_EQ(gs[0].rows.dump(), R"({"B":{},"a":{"x":3},"b":{"x":2,"y":1}})");
  EXPECT_EQ(gs[0].headers.dump(),
            R"({"x":{"namespace":"tool","description":"x"},"y":{"namespace":"tool","description":"y"}})");
  EXPECT_EQ(gs[0].data.size(), 3u);
  EXPECT_EQ(gs[1].headers.dump(), R"({"c":{"title":"Reads","namespace":"tool","description":"Reads"},)"
                                  R"("e":{"namespace":"tool","description":3},)"
                                  R"("n":{"title":7,"namespace":"tool: Trimmed","description":7},)"
                                  R"("t":{"namespace":"tool","description":"t"}})");
  EXPECT_EQ(gs[2].rows.dump(), R"({"z":{"q":1},"a":{"p":2}})");
  EXPECT_EQ(gs[2].headers.dump(),
            R"({"q":{"namespace":"tool","description":"q"},"p":{"namespace":"tool","description":"p"}})");
}

TEST_F(ReportfoldApi, SectionsTablesAndRawData) {
  LogRecorder log;
  Section a("A", "a", "sec", "tool");
  // The Markdown is turned into HTML when the section is added, which is why the stored copy is
  // compared further down and not this object.
  a.description = "Some *text*";
  module.add_section(a);
  // Reusing the id "sec" has two outcomes. The module keeps both sections, four in all with the
  // two tables, while the report keeps one per id, so its count is three and "A2" stands first, in
  // the place of "A". Each of the two stores gives its own warning.
  Section again("A2", "a2", "sec", "tool");
  module.add_section(again);
  module.add_table_section("Stats", "tbl", "", {{"s1", {{"n", 1}}}});
  module.add_table_section("Empty", "tbl2", "", {});
  ASSERT_EQ(module.sections.size(), 4u);
  EXPECT_EQ(module.sections[0].description, "<p>Some <em>text</em></p>");
  EXPECT_EQ(module.sections[1].description, "");
  // A table section is filed under the module's anchor, while the table's own id goes into the
  // plot configuration.
  EXPECT_EQ(module.sections[2].anchor, "tool_anchor");
  EXPECT_EQ(module.sections[2].plot,
            R"({"plot_type":"table","data":{"s1":{"n":1}},"config":{"id":"tbl","title":"Tool: Stats"}})");
  EXPECT_EQ(module.sections[3].plot, R"({"plot_type":"table","data":{},"config":{"id":"tbl2","title":"Tool: Empty"}})");
  auto warnings = log.at(LogLevel::Warn);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "Section 'sec' already exists in module 'tool'");
  EXPECT_EQ(warnings[1], "Section 'sec' already exists, overwriting");
  // Writing twice under one name keeps both tables, in the order written. The map arrives sorted
  // by bytes, so "s10" comes before "s2"; the JSON object keeps the order it was built in.
  module.write_data_file(std::map<std::string, Json>{{"s10", 1}, {"s2", 2}, {"S1", 3}}, "reportfold_tool");
  module.write_data_file(Json{{"z", 1}, {"a", 2}}, "reportfold_tool");
  report::save_raw_data("other", "main", "reportfold_tool", {});
  report::save_raw_data("other", "main", "reportfold_tool_1", {});
  report::save_raw_data("third", "main", "reportfold_tool", {});
  std::shared_lock lock(report::REPORT().lock);
  ASSERT_EQ(rep().sections.size(), 3u);
  EXPECT_EQ(rep().sections[0].name, "A2");
  const auto& tables = rep().saved_raw_data.at("tool").at("main").at("reportfold_tool");
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].dump(), R"({"S1":3,"s10":1,"s2":2})");
  EXPECT_EQ(tables[1].dump(), R"({"z":1,"a":2})");
  std::vector<std::string> names;
  for (const auto& n : rep().raw_data_names) names.push_back(n.unique);
  // Five saves give four names, because the module's second table shares the name of its first.
  // The later ones get a free suffix: "other" takes _1 for reportfold_tool, its own
  // reportfold_tool_1 then collides and becomes reportfold_tool_1_1, and "third" finds _1 used and
  // takes _2.
  EXPECT_EQ(names, (std::vector<std::string>{"reportfold_tool", "reportfold_tool_1", "reportfold_tool_1_1",
                                             "reportfold_tool_2"}));
}

// The order of the keys is checked as well as their presence, so a new field or a changed order in
// section_json has to be matched here.
TEST_F(ReportfoldApi, SectionJsonAndPlotKinds) {
  Section s("n", "a", "i", "m");
  Json j = types::section_json(s);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"name", "anchor", "id", "description", "module", "module_anchor", "module_info",
                                      "comment", "helptext", "content_before_plot", "content", "plot", "print_section",
                                      "plot_anchor", "ai_summary", "status_bar_html", "alerts"}));
  EXPECT_TRUE(j["print_section"].get<bool>());
  EXPECT_TRUE(j["plot_anchor"].is_null());
  using types::PlotType;
  // Several names may lead to one kind, as "beeswarm" does to Violin. The match is exact: a
  // capital, a leading space or a plural gives no kind instead of a guess.
  EXPECT_EQ(types::plot_type_from_str("x/y line"), PlotType::Line);
  EXPECT_EQ(types::plot_type_from_str("beeswarm"), PlotType::Violin);
  EXPECT_EQ(types::plot_type_from_str("general stats"), PlotType::GeneralStats);
  for (const char* no : {"Bar", " bar", "bars", ""}) EXPECT_EQ(types::plot_type_from_str(no), std::nullopt) << no;
}

// Sources are filed by module name, section and sample, so the second call, which names the sample
// itself, replaces the path of the first. The third has neither a usable path nor a sample name
// and lands under the empty name.
TEST_F(ReportfoldApi, DataSourcesAndHtmlIds) {
  Json f = {{"fn", "/data/../x/s1.log"}, {"s_name", "s1"}};
  module.add_data_source(f);
  module.add_data_source_named(Json{{"fn", "/y.log"}}, "s1");
  module.add_data_source(Json{{"fn", 5}});
  // A repeated id gets a numbered suffix, so two elements asking for the same text do not collide
  // on the page.
  EXPECT_EQ(report::save_htmlid("a b"), "a_b");
  EXPECT_EQ(report::save_htmlid("a b"), "a_b-1");
  // Outer white space and underscores are stripped and the prefix is added because what remains
  // starts with a digit. An empty text is left with the prefix alone.
  EXPECT_EQ(report::save_htmlid("  _9x_ "), "rfz_9x");
  EXPECT_EQ(report::save_htmlid(""), "rfz_");
  std::shared_lock lock(report::REPORT().lock);
  Json expected = Json::parse(R"({"Tool":{"all_sections":{"s1":"/y.log"}}})");
  expected["Tool"]["all_sections"][""] = report::py_abspath("");  // no "fn" text: the current folder
  EXPECT_EQ(rep().data_sources, expected);
}

// The sources file has one line per module, section and sample: a later file filed under a
// sample's name replaces the earlier at its place, as in the data JSON's map.
TEST_F(ReportfoldApi, OneSourceLinePerSample) {
  // The summary of mixB takes over from mixA and loses the name again when mixA is met once more.
  // The entry keeps its first place through both changes, ahead of "other".
  module.add_data_source(Json{{"fn", "/runs/mixA/summary.txt"}, {"s_name", "summary"}});
  module.add_data_source(Json{{"fn", "/runs/other.txt"}, {"s_name", "other"}});
  module.add_data_source(Json{{"fn", "/runs/mixB/summary.txt"}, {"s_name", "summary"}});
  module.add_data_source(Json{{"fn", "/runs/mixA/summary.txt"}, {"s_name", "summary"}});  // met again
  {
    std::shared_lock lock(report::REPORT().lock);
    EXPECT_EQ(
        rep().data_sources,
        Json::parse(R"({"Tool":{"all_sections":{"summary":"/runs/mixA/summary.txt","other":"/runs/other.txt"}}})"));
  }
  config::testing::TempFolder out;
  // The function returns an error if there is one, so an empty result means that the files were
  // written.
  ASSERT_FALSE(report::write_sidecar_files(out.path).has_value());
  std::ifstream in(out.path / "reportfold_sources.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "Module\tSection\tSample Name\tSource\n"
            "Tool\tall_sections\tsummary\t/runs/mixA/summary.txt\n"
            "Tool\tall_sections\tother\t/runs/other.txt\n");
  // A second write to the same folder has to replace the file as a whole; appended lines would
  // show up as a second header and a second "summary" line.
  module.add_data_source(Json{{"fn", "/runs/mixB/summary.txt"}, {"s_name", "summary"}});
  ASSERT_FALSE(report::write_sidecar_files(out.path).has_value());
  std::ifstream later(out.path / "reportfold_sources.txt", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(later)), std::istreambuf_iterator<char>()),
            "Module\tSection\tSample Name\tSource\n"
            "Tool\tall_sections\tsummary\t/runs/mixB/summary.txt\n"
            "Tool\tall_sections\tother\t/runs/other.txt\n");
  {
    std::unique_lock lock(report::REPORT().lock);
    // With the sources cleared, the file is still written, with its header only. Skipping it would
    // leave the lines of the previous write in the folder.
    rep().clear_data();
  }
  ASSERT_FALSE(report::write_sidecar_files(out.path).has_value());
  std::ifstream again(out.path / "reportfold_sources.txt", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
            "Module\tSection\tSample Name\tSource\n");
}

// Records a module stores by sample name: one that replaces another of the name is told at the
// default level, naming both files, and, for files of different folders, the folder prefix that
// keeps such samples apart (unless it is already on).
TEST_F(ReportfoldApi, ReplacedRecordsAreToldWithBothFiles) {
  const auto file = [](const char* fn, const char* root) { return Json{{"fn", fn}, {"root", root}}; };
  const std::string hint =
      "; set \"prepend_dirs: true\" in reportfold_config.yaml to name samples with their folders and keep them apart";
  std::map<std::string, Json> store;
  LogRecorder logs;
  // The note has to come before the record is stored, since it looks for an earlier record of the
  // name; in the other order a first record would seem to replace itself.
  const auto keep = [&](const std::string& name, const Json& f) {
    module.note_record(store, name, f);
    store[name] = Json::object();
  };
  keep("x", file("qc/A/x.log", "qc/A"));
  keep("y", file("qc/A/y.log", "qc/A"));
  EXPECT_TRUE(logs.at(LogLevel::Warn).empty());  // first records replace nothing
  keep("x", file("qc/B/x.log", "qc/B"));         // another folder: the prefix would tell them apart
  keep("x", file("qc/B/x.txt", "qc/B"));         // the same folder: it would not
  keep("x", file("qc/B/x.txt", "qc/B"));         // the same file again
  std::vector<Json> other;                       // another store: its own names
  // This form takes the store's address and a flag that tells whether a record already stands.
  // With false nothing is warned, although "x" has been noted for the other store.
  module.note_record(&other, false, "x", file("qc/C/x.log", "qc/C"));
  {
    std::unique_lock lock(config::CONFIG().lock);
    // With the prefix already on, the next replacement comes from another folder and still carries
    // no hint.
    cfg().prepend_dirs = true;
  }
  keep("y", file("qc/C/y.log", "qc/C"));
  EXPECT_EQ(logs.at(LogLevel::Warn), (std::vector<std::string>{
                                         "Tool: sample \"x\" of qc/A/x.log is replaced by that of qc/B/x.log" + hint,
                                         "Tool: sample \"x\" of qc/B/x.log is replaced by that of qc/B/x.txt",
                                         "Tool: sample \"x\" of qc/B/x.txt is replaced by a later one of the same file",
                                         "Tool: sample \"y\" of qc/A/y.log is replaced by that of qc/C/y.log",
                                     }));
  // Counts records of all levels, so the notes leave nothing in the log besides the four warnings.
  ASSERT_EQ(logs.records.size(), 4u);
  EXPECT_EQ(logs.records[0].target, "reportfold_modules::tool");

  // Records that files of several kinds fill in together: only a value given twice is replaced,
  // and each file's replacement of a sample is told once.
  LogRecorder merged;
  Json samples = Json::object();
  const auto fill = [&](const Json& values, const Json& f) {
    // Must run before the values are copied in, because it compares the new keys with those
    // already in the sample.
    module.note_merge(samples, "s", values, f);
    for (auto it = values.begin(); it != values.end(); ++it) samples["s"][it.key()] = *it;
  };
  fill(Json{{"concordance", 1}}, file("c/s.concordance.txt", "c"));
  fill(Json{{"contamination", 2}}, file("c/s.contamination.txt", "c"));
  EXPECT_TRUE(merged.at(LogLevel::Warn).empty());
  // Only contamination is given for the second time; normal is new and causes no warning by
  // itself.
  fill(Json{{"contamination", 3}, {"normal", 4}}, file("d/s.contamination.txt", "d"));
  // Both values replace earlier ones that came from different files, normal from folder d and
  // concordance from folder c. There is still one warning for this file, and it names the file in
  // d. The hint is missing because the folder prefix is still switched on.
  fill(Json{{"normal", 5}, {"concordance", 6}}, file("e/s.concordance.txt", "e"));
  EXPECT_EQ(merged.at(LogLevel::Warn),
            (std::vector<std::string>{
                "Tool: sample \"s\" of c/s.contamination.txt is replaced by that of d/s.contamination.txt",
                "Tool: sample \"s\" of d/s.contamination.txt is replaced by that of e/s.concordance.txt",
            }));

  // A module whose names do not pass through the cleaning, where the prefix would reach them,
  // is not pointed to it.
  LogRecorder raw;
  {
    std::unique_lock lock(config::CONFIG().lock);
    // Turned off again so that the missing hint below can only be due to names_take_folder_prefix.
    cfg().prepend_dirs = false;
  }
  module.names_take_folder_prefix = false;
  keep("x", file("qc/E/x.log", "qc/E"));
  EXPECT_EQ(raw.at(LogLevel::Warn),
            std::vector<std::string>{"Tool: sample \"x\" of qc/B/x.txt is replaced by that of qc/E/x.log"});
  // Set back so that the last check sees the hint again.
  module.names_take_folder_prefix = true;

  // A store whose first record stands tells of the later one it leaves out.
  LogRecorder left;
  // The reverse of note_record: the earlier file stands and the new one is dropped, so the message
  // names the new file first. The record from qc/E is the one that stands, as the last stored
  // under "x".
  module.note_left_out(&store, "x", file("qc/D/x.log", "qc/D"));
  EXPECT_EQ(left.at(LogLevel::Warn),
            std::vector<std::string>{"Tool: sample \"x\" of qc/D/x.log is left out: that of qc/E/x.log stands" + hint});
}

// A category stays only if some sample has a value above zero, which drops Zero and Neg. A sample
// stays if it has a value in any listed category, so "hidden_only" is kept through its zero while
// "only_other" goes. Colours are given after the dropping, so B gets the second one although it is
// fourth in the list.
TEST(ReportfoldBarGraph, SeriesAndSamples) {
  const std::vector<std::pair<std::string, std::string>> cats{{"a", "A"}, {"zero", "Zero"}, {"neg", "Neg"}, {"b", "B"}};
  Json data = Json::parse(R"({"z": {"a": 1, "zero": 0, "neg": -1}, "m": {"b": 0.5, "other": 3},
                             "only_other": {"other": 1}, "hidden_only": {"zero": 0}})");
  Json plot = report::bargraph_1_19::plot(data, cats, Json{{"id", "p1"}});
  EXPECT_EQ(plot.dump(), R"({"plot_type":"bar_graph","samples":["hidden_only","m","z"],"datasets":[)"
                         R"({"name":"A","data":[null,null,1.0],"color":"#7cb5ec"},)"
                         R"({"name":"B","data":[null,0.5,null],"color":"#434348"}],"config":{"id":"p1"}})");
  // Switching the hiding off brings back the categories for zero and negative values, so all four
  // are present.
  Json shown = report::bargraph_1_19::plot(data, cats, Json{{"hide_zero_cats", false}});
  EXPECT_EQ(shown["datasets"].size(), 4u);
  EXPECT_TRUE(report::bargraph_1_19::plot(Json::object(), cats, {})["samples"].empty());
  // Eleven kept categories: the colours start again; non-finite values are null.
  std::vector<std::pair<std::string, std::string>> many;
  Json row = Json::object();
  for (int i = 0; i < 11; ++i) {
    many.emplace_back("c" + std::to_string(i), "C");
    row["c" + std::to_string(i)] = i + 1;
  }
  // Infinity counts as above zero and keeps the category at index 0, though the value itself is
  // written as null.
  row["c0"] = std::numeric_limits<double>::infinity();
  Json eleven = report::bargraph_1_19::plot(Json{{"s", row}}, many, {});
  EXPECT_EQ(eleven["datasets"][10]["color"], "#7cb5ec");
  EXPECT_TRUE(eleven["datasets"][0]["data"][0].is_null());
  // NaN never makes a category count as above zero, though its sample stays.
  Json nan_row = Json::object();
  nan_row["n"] = std::numeric_limits<double>::quiet_NaN();
  Json nan_only = report::bargraph_1_19::plot(Json{{"s", nan_row}}, {{"n", "N"}}, {});
  EXPECT_EQ(nan_only["samples"], Json::array({"s"}));
  EXPECT_TRUE(nan_only["datasets"].empty());
}

// The two entries for "s2" become one series whose points are sorted by x, so the point at 1 from
// the later entry comes before the one at 3. Colours follow the sorted names, which gives "s1" the
// first one although it was added second. The x values keep their type, 1 and not 1.0.
TEST(ReportfoldLineGraph, SamplesByNamePointsByX) {
  report::linegraph_1_19::Dataset d{{"s2", {{Json(3), 1.0}}}, {"s1", {{Json(2.5), 0.5}}}, {"s2", {{Json(1), 2.0}}}};
  Json plot = report::linegraph_1_19::plot({d}, Json{{"id", "lp"}});
  EXPECT_EQ(plot.dump(), R"({"plot_type":"xy_line","datasets":[[{"name":"s1","data":[[2.5,0.5]],"color":"#7cb5ec"},)"
                         R"({"name":"s2","data":[[1,2.0],[3,1.0]],"color":"#434348"}]],"config":{"id":"lp"}})");
}

// Saving an id again replaces the plot but keeps its place. The second plot has a config whose id
// is not text, so it is filed under its position, "1", and its outer id is not used. That outer id
// does count for the last plot, which has no config.
TEST_F(ReportfoldApi, PlotsByIdAndContainers) {
  std::string html = report::save_plot(Json{{"plot_type", "bar_graph"}, {"config", {{"id", "same"}}}, {"v", 1}});
  EXPECT_NE(html.find("<div id=\"same\" class=\"hc-plot not_rendered hc-bar-plot\""), std::string::npos) << html;
  EXPECT_NE(html.find("Counts"), std::string::npos);
  report::save_plot(Json{{"config", {{"id", 5}}}, {"id", "top"}});
  report::save_plot(Json{{"plot_type", "bar_graph"}, {"config", {{"id", "same"}}}, {"v", 2}});
  report::save_plot(Json{{"id", "top"}});
  std::shared_lock lock(report::REPORT().lock);
  EXPECT_EQ(report::plot_data_by_id(rep()).dump(),
            R"({"same":{"plot_type":"bar_graph","config":{"id":"same"},"v":2},"1":{"config":{"id":5},"id":"top"},)"
            R"("top":{"id":"top"}})");
}

TEST(ReportfoldStaticPlots, FragmentsFromJsonText) {
  // Text that is no JSON and plot types the renderer does not know both give an empty fragment
  // instead of an error.
  EXPECT_EQ(report::render_plot("not json"), "");
  EXPECT_EQ(report::render_plot(R"({"plot_type": "pie"})"), "");
  // Bar widths are shares of the largest value, so 1 beside 2.5 gives 40%. Column b holds only
  // text and is left out, yet c takes the next colour without a gap.
  EXPECT_EQ(report::render_bar_chart(R"({"samples": {"s": {"a": 1, "b": "t", "c": 2.5}}})"),
            "<div class=\"bar-chart\"><table class=\"bar-table\"><thead><tr><th>Sample</th><th>a</th><th>c</th></tr>"
            "</thead><tbody><tr><td class=\"sample-name\">s</td><td class=\"bar-cell\"><div class=\"bar-bg\" "
            "style=\"width:40%;background:#3498db;\"></div><span class=\"bar-val\">1.0</span></td><td "
            "class=\"bar-cell\"><div class=\"bar-bg\" style=\"width:100%;background:#e74c3c;\"></div><span "
            "class=\"bar-val\">2.5</span></td></tr></tbody></table></div>");
  // The rows may also come under "data" and without a plot type. A negative value gets a bar of no
  // width.
  EXPECT_NE(report::render_plot(R"({"data": {"s": {"a": -1}}})").find("width:0%"), std::string::npos);
  // Fixed decimals round the exact binary value, ties to even: 0.25 shows as 0.2.
  const std::string ties = report::render_bar_chart(R"({"samples": {"s": {"a": 0.25, "b": 0.4}}})");
  EXPECT_NE(ties.find("<span class=\"bar-val\">0.2</span>"), std::string::npos)
      << ties;
  // A point without y is drawn as 0.0 and not dropped.
  EXPECT_EQ(report::render_plot(R"({"plot_type": "line", "datasets": [{"data": [{"x": 1}]}]})"),
            "<div class=\"line-chart\"><table class=\"raw-data-table\"><thead><tr><th>x</th></tr></thead><tbody>"
            "<tr><td>1.0</td><td>0.0</td></tr></tbody></table></div>");
}

TEST(ReportfoldTextPlots, BarAndLinePlotsGivenAsJsonText) {
  // Bars: categories as the config names them, else in order of first use; samples by name.
  const auto bars = report::plot_of_text(
      R"({"plot_type":"bar","samples":{"s2":{"b":2,"a":1},"s1":{"c":3}},"config":{"id":"p1","title":"T"}})");
  ASSERT_TRUE(bars.has_value());
  EXPECT_EQ((*bars)["plot_type"], "bar_graph");
  // Samples are sorted by name while categories keep the order of first use, so "b" from "s2"
  // comes first and its values read null for "s1" and 2.0 for "s2".
  EXPECT_EQ((*bars)["samples"], Json::parse(R"(["s1","s2"])"));
  ASSERT_EQ((*bars)["datasets"].size(), 3u);
  EXPECT_EQ((*bars)["datasets"][0]["name"], "b");
  EXPECT_EQ((*bars)["datasets"][0]["data"], Json::parse("[null,2.0]"));
  EXPECT_EQ((*bars)["config"]["title"], "T");
  const auto named = report::plot_of_text(
      R"({"plot_type":"bar_graph","samples":{"s":{"k1":1,"k2":2}},"config":{"id":"p2","categories":{"k2":{"name":"Two"}}}})");
  ASSERT_TRUE(named.has_value());
  // The configured categories also act as a filter: k1 is not listed and is dropped, and k2
  // appears under its display name.
  ASSERT_EQ((*named)["datasets"].size(), 1u);
  EXPECT_EQ((*named)["datasets"][0]["name"], "Two");
  // Of several data sets the first.
  const auto first = report::plot_of_text(
      R"({"plot_type":"bar_graph","datasets":[{"samples":{"s":{"x":1}}},{"samples":{"s":{"y":2}}}],"config":{"id":"p3"}})");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)["datasets"][0]["name"], "x");
  // Lines: numeric x keys by value, other keys kept as text after them.
  const auto line = report::plot_of_text(
      R"({"plot_type":"xy_line","samples":{"s":{"10":1,"2":2,"inf":3,"a":4}},"config":{"id":"p4"}})");
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ((*line)["plot_type"], "xy_line");
  // The numeric keys are ordered as numbers, so 2 comes before 10, which text order would reverse.
  // "inf" is not taken as a number and stays as text.
  EXPECT_EQ((*line)["datasets"][0][0]["data"], Json::parse(R"([[2.0,2.0],[10.0,1.0],["inf",3.0],["a",4.0]])"));
  // Anything else stays for the page writer as it is.
  for (const char* other :
       {"", "<div>html</div>", "{not json", R"({"plot_type":"table","data":{},"config":{"id":"t"}})",
        R"({"plot_type":"bar","samples":{"s":{"a":1}}})", R"({"plot_type":"bar","config":{"id":"x"}})",
        R"({"plot_type":"heatmap","samples":{},"config":{"id":"h"}})"})
    EXPECT_FALSE(report::plot_of_text(other).has_value()) << other;
}

// The columns of both sections share one table, while each section keeps its own headers and rows
// in the result.
TEST(ReportfoldTable, ColumnsRowsAndIds) {
  std::vector<std::string> ids;
  std::vector<report::table_1_19::TableSection> sections(2);
  sections[0].headers = Json::parse(R"({"reads": {"title": "Reads", "format": "{:,.0f}", "suffix": " M",
                                                  "namespace": "tool", "rid": "r1"},
                                        "pct": {"hidden": true, "max": 100, "scale": "RdYlGn-rev"}})");
  sections[0].rows = Json::parse(R"({"s1": {"reads": 1234567.0, "pct": 50}, "s2": {"reads": 10}})");
  sections[1].headers = Json::parse(R"({"x": {"placement": 1}})");
  sections[1].rows = Json::parse(R"({"s3": {"x": "text"}})");
  auto out = report::table_1_19::plot(sections, Json{{"id", "my table"}}, Json::object(), ids);
  // The cleaned id, with its space turned into an underscore, is also added to the caller's list.
  EXPECT_EQ(ids.front(), "my_table");
  EXPECT_NE(out.html.find("<table class=\"table table-condensed rfz-table\" id=\"my_table\""), std::string::npos);
  EXPECT_NE(out.html.find("1,234,567 M"), std::string::npos) << out.html;
  EXPECT_LT(out.html.find(">x</th>"), out.html.find(">Reads</th>"));  // placement first
  // A hidden column is still written and only marked by its class, so its cells remain in the
  // page.
  EXPECT_NE(out.html.find("class=\"my_table-pct hidden\""), std::string::npos) << out.html;
  // Raw values stay unformatted, and a column with a namespace is keyed with it in front,
  // "tool-reads", so equal column names from different tools stay apart.
  EXPECT_EQ(out.raw.dump(), R"({"s1":{"tool-reads":1234567.0,"pct":50},"s2":{"tool-reads":10},"s3":{"x":"text"}})");
  ASSERT_EQ(out.sections.size(), 2u);
  EXPECT_EQ(out.sections[0].headers["pct"]["max"], 100);
  // A limit the header does not give is taken from the data, here the smaller of 1234567 and 10;
  // the given maximum of 100 is kept.
  EXPECT_EQ(out.sections[0].headers["reads"]["min"], 10.0);
  // Surrounding spaces are ignored and each of the three digits is doubled.
  EXPECT_EQ(report::colour_1_19::parse_colour(" #abc "), "#aabbcc");
  // The lower end of the range is white in Greys and black in the reversed scale. A scale name
  // that is not known gives no colour, which the caller has to allow for.
  EXPECT_EQ(report::colour_1_19::scale_colour("Greys", 0, 0, 1), "#ffffff");
  EXPECT_EQ(report::colour_1_19::scale_colour("Greys-rev", 0, 0, 1), "#000000");
  EXPECT_EQ(report::colour_1_19::scale_colour("Nope", 0, 0, 1), std::nullopt);
  EXPECT_EQ(report::colour_1_19::linspace(1, 0.5, 0, 3), (std::vector<double>{1, 1.5, 2}));
}

// Two rows against a limit of 2 already bring the warning, so the limit is inclusive. It is a
// warning only, as its text says that the table is written all the same.
TEST_F(ReportfoldApi, TableWarnsAtTheRowLimit) {
  LogRecorder log;
  std::vector<std::string> ids;
  std::vector<report::table_1_19::TableSection> sections(1);
  sections[0].rows = Json::parse(R"({"a": {}, "b": {}})");
  report::table_1_19::plot(sections, Json::object(), Json{{"max_table_rows", 2}}, ids);
  report::table_1_19::plot(sections, Json::object(), Json{{"max_table_rows", -2}}, ids);  // not a count: 500
  ASSERT_EQ(log.at(LogLevel::Warn).size(), 1u);
  EXPECT_EQ(log.at(LogLevel::Warn)[0], "2 samples: 1.19 would draw a beeswarm plot, the port writes the table");
  // The no_beeswarm setting silences the warning at the same limit; the recorder keeps its earlier
  // entry, so the count stays at one.
  report::table_1_19::plot(sections, Json{{"no_beeswarm", true}}, Json{{"max_table_rows", 2}}, ids);
  EXPECT_EQ(log.at(LogLevel::Warn).size(), 1u);
}

}  // namespace api_test
}  // namespace orvan::reportfold::modules
