// The page on values in memory: plot-data packing, the template functions and filters, the two
// contexts, the versions table, General Statistics preparation, the data JSON and rendering.

#include "reportfold/report/render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "../../reportfold-config/tests/support.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/report/lzstring.hpp"
#include "reportfold/report/plots.hpp"
#include "reportfold/report/state.hpp"
#include "reportfold/report/table.hpp"
#include "reportfold/report/writer.hpp"

namespace orvan::reportfold::report {
namespace render_test {

using tmpl::Args;
using tmpl::Value;

// Wraps plain JSON with both flags off; tests that need the first flag set build the Value
// themselves.
Value v(Json j) { return Value{std::move(j), false, false}; }
// A result holds a value at index 0 or a failure message at index 1. Texts are returned without
// quotes and other values as their JSON, so a length of 3 is compared as "3" and a null as "null".
std::string ok(const tmpl::Result& r) {
  if (r.index() == 1) {
    ADD_FAILURE() << std::get<1>(r);
    return {};
  }
  const Json& j = std::get<0>(r).json;
  return j.is_string() ? j.get<std::string>() : j.dump();
}
// The counterpart of ok() for expected failures: a call that succeeds by mistake gives a marker
// text, so the comparison fails instead of std::get throwing.
std::string failure(const tmpl::Result& r) { return r.index() == 1 ? std::get<1>(r) : "(no failure)"; }

TEST(ReportfoldLzString, PackingRoundTrips) {
  // "a": the 2-bit literal marker 0, 97 low bit first in 8 bits, the 3-bit end code 2, padding.
  EXPECT_EQ(lzstring::compress_to_base64("a"), "IZA=");
  std::string repeated;
  // 37 different names over 2000 rounds give many repeats and a large dictionary, so the codes
  // have to grow in width several times.
  for (int i = 0; i < 2000; ++i) repeated += "{\"s" + std::to_string(i % 37) + "\": [1.5, null], ";
  // Alternating letters make the packer emit a code for the entry it has only just added, which an
  // unpacker must handle apart. The last text has characters of two, three and four UTF-8 bytes;
  // the four-byte one takes two UTF-16 units.
  for (std::string text : {std::string(""), std::string("a"), std::string("abababababab"), repeated,
                           std::string("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E end")}) {
    const std::string packed = lzstring::compress_to_base64(text);
    EXPECT_EQ(packed.size() % 4, 0u);
    auto back = lzstring::decompress_from_base64(packed);
    ASSERT_TRUE(back.has_value()) << text.substr(0, 40);
    // The unpacker gives UTF-16 units, not UTF-8 bytes, so the original is converted before the
    // two are compared.
    EXPECT_EQ(*back, lzstring::utf16(text)) << text.substr(0, 40);
  }
  EXPECT_LT(lzstring::compress_to_base64(repeated).size(), repeated.size() / 5);
}

TEST(ReportfoldTemplateFunctions, IncludeFile) {
  EXPECT_NE(ok(render_1_19::include_file({{v("base.html")}, {}})).find("<!DOCTYPE html>"), std::string::npos);
  // A null folder leaves the name as given, so here it must carry the whole path; the call above
  // relies on the default folder instead.
  EXPECT_NE(ok(render_1_19::include_file({{v("templates/default/base.html"), v(nullptr)}, {}})).find("<html"),
            std::string::npos);
  EXPECT_NE(ok(render_1_19::include_file({{v("base.html")}, {{"fdir", v("templates/default")}}})).find("<html"),
            std::string::npos);
  // Images and fonts are embedded byte for byte: a PNG's signature, a woff2 font's "wOF2".
  const std::string png = ok(render_1_19::include_file({{v("assets/img/favicon-16x16.png")}, {{"b64", v(true)}}}));
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test that does not scan the whole text.
  EXPECT_EQ(png.rfind("iVBORw0KGgo", 0), 0u) << png;
  const std::string font =
      ok(render_1_19::include_file({{v("assets/fonts/glyphicons-halflings-regular.woff2")}, {{"b64", v(true)}}}));
  EXPECT_EQ(font.rfind("d09GMg", 0), 0u) << font.substr(0, 40);
  const std::string svg =
      ok(render_1_19::include_file({{v("assets/fonts/glyphicons-halflings-regular.svg")}, {{"b64", v(true)}}}));
  EXPECT_EQ(svg.rfind("PD94bWwg", 0), 0u) << svg.substr(0, 40);  // "<?xml " in base64
  // The message shows the path that was looked up, so it also proves that the default folder was
  // put before the name. In the next case the second argument takes that folder's place.
  EXPECT_EQ(failure(render_1_19::include_file({{v("nope.css")}, {}})),
            "Could not include file 'templates/default/nope.css': not embedded");
  EXPECT_EQ(failure(render_1_19::include_file({{v("x"), v("dir")}, {}})),
            "Could not include file 'dir/x': not embedded");
  // The file itself exists, so the failure comes from the keyword alone; a misspelt option is not
  // silently ignored.
  EXPECT_EQ(failure(render_1_19::include_file({{v("base.html")}, {{"other", v(1)}}})),
            "include_file() got an unexpected keyword argument 'other'");
}

TEST(ReportfoldTemplateFunctions, Filters) {
  auto j = render_1_19::tojson(v(Json::parse(R"({"z": "</script>", "a": "it's & more"})")), {});
  EXPECT_EQ(ok(j), R"({"a": "it\u0027s \u0026 more", "z": "\u003c/script\u003e"})");
  EXPECT_TRUE(std::get<0>(j).safe);
  EXPECT_EQ(ok(render_1_19::tojson(Value{Json(), true, false}, {})), "null");
  // Counts characters rather than bytes: the text has 5 bytes but 4 characters.
  EXPECT_EQ(ok(render_1_19::length_filter(v("caf\xC3\xA9"), {})), "4");
  EXPECT_EQ(ok(render_1_19::length_filter(Value{Json(), true, false}, {})), "0");
  EXPECT_EQ(ok(render_1_19::length_filter(v(Json::parse("[1, 2, 3]")), {})), "3");
  EXPECT_EQ(failure(render_1_19::length_filter(v(3), {})), "cannot calculate length of value of type number");
  // Tags go, each run of white space becomes one blank, and entities are decoded, so the line
  // break after the ampersand ends up as a single space.
  EXPECT_EQ(ok(render_1_19::striptags_filter(v("<b>Read</b>  &amp;\n <i>count</i> &#39;x&quot; 1 &lt; 2"), {})),
            "Read & count 'x\" 1 < 2");
  EXPECT_EQ(ok(render_1_19::striptags_filter(Value{Json(), true, false}, {})), "");
  // Appending gives null, as a list method that changes its list in place returns nothing; the
  // name below is refused by its own name.
  EXPECT_EQ(ok(render_1_19::unknown_method(v(Json::array({1})), "append", {{v(2)}, {}})), "null");
  EXPECT_EQ(failure(render_1_19::unknown_method(v(1), "frobnicate", {})), "unknown method: frobnicate");
}

TEST(ReportfoldVersionsTable, ColumnsAndRows) {
  // Each group holds just one software, of the group's own name, so a group column would repeat
  // the next one. The table then has two columns and the header text passed in is not shown.
  // Groups are sorted, A before B, while the versions keep the order given: 1.1, then 1.0.
  Json same = Json::parse(R"({"B": {"B": ["2"]}, "A": {"A": ["1.1", "1.0"]}})");
  EXPECT_EQ(
      render_1_19::make_versions_html(same, "t", "Group"),
      "<button type=\"button\" class=\"rfz_table_copy_btn btn btn-default btn-sm\" data-clipboard-target=\"#t\">\n"
      "    <span class=\"glyphicon glyphicon-copy\"></span> Copy table\n</button>\n"
      "<table class=\"table rfz_versions_table\" id=\"t\">\n    <thead>\n"
      "        <tr><th>Software</th><th>Version</th></tr>\n    </thead>\n\n"
      "<tbody>\n<tr><td>A</td>\n<td><samp>1.1, 1.0</samp></td></tr>\n</tbody>\n"
      "<tbody>\n<tr><td>B</td>\n<td><samp>2</samp></td></tr>\n</tbody>\n</table>");
  // Software names differ from their groups here, which brings in the third column under the given
  // header.
  Json groups = Json::parse(R"({"G": {"y": ["1"], "x": ["2"]}, "H": {}})");
  const std::string html = render_1_19::make_versions_html(groups, "t", "Tool");
  EXPECT_NE(html.find("<tr><th>Tool</th><th>Software</th><th>Version</th></tr>"), std::string::npos);
  // Software is sorted within its group, x before y, and the group's name stands on its first row
  // only.
  EXPECT_NE(html.find("<tr><td>G</td><td>x</td>\n<td><samp>2</samp></td></tr>\n<tr><td></td><td>y</td>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<tbody>\n</tbody>\n</table>"), std::string::npos);  // a group without software
}

// Report and configuration are shared by the whole process, so each test starts from a reset of
// both. Tests change them under their locks, held in a block of its own that ends before
// render_report, prepare_general_stats or build_data_json is called. build_contexts differs: it
// gets the report as an argument and is called with the shared lock held.
class ReportfoldPage : public ::testing::Test {
 protected:
  void SetUp() override {
    config::load_defaults();
    std::unique_lock lock(REPORT().lock);
    REPORT().value.reset();
  }
  // Puts the configuration back for tests outside this fixture; the report is left as it is until
  // the next SetUp.
  void TearDown() override { config::load_defaults(); }
  // Hands out the shared report without locking, so the caller has to hold REPORT().lock while
  // using the reference.
  static Report& rep() { return REPORT().value; }
  static config::Config& cfg() { return config::CONFIG().value; }
  // Takes the report's lock itself, so it must not be called by a test that already holds it.
  // Names and anchors derive from the key: "with" gives "Name with", the module anchor "with_a"
  // and the section anchor "with_s".
  void add_module(const std::string& key, bool with_section) {
    std::unique_lock lock(REPORT().lock);
    rep().modules_output.push_back(key);
    rep().set_module_meta(key, {"Name " + key, key + "_a", "<p>intro</p>", "", {}});
    if (with_section) rep().add_section(types::Section("S " + key, key + "_s", key + "_s", key));
  }
};

TEST_F(ReportfoldPage, ContextsFromTheReport) {
  add_module("with", true);
  add_module("bare", false);
  {
    std::unique_lock lock(REPORT().lock);
    // Three entries hold two different versions: the repeated 1.0 is listed once, and the first
    // element of an entry does not show in the result.
    rep().software_versions["with"] = {{std::nullopt, "1.0"}, {"s", "1.0"}, {"t", "2.0"}};
    // Both plots have the id "p". The packed data is keyed by id, so the later one replaces this
    // one there, while num_hc_plots still counts two.
    rep().plot_data.push_back(Json{{"config", {{"id", "p"}}},
                                   {"samples", {"NaN sample"}},
                                   {"v", {std::nan(""), std::numeric_limits<double>::infinity(), 1.5}}});
    rep().plot_data.push_back(Json{{"config", {{"id", "p"}}}, {"x", -std::numeric_limits<double>::infinity()}});
    // Two modules' General Statistics blocks sharing a sample: three samples in two blocks.
    GeneralStatsData one, two;
    // The blocks share s2, so adding up their rows would give 4 samples where the expected count
    // is 3.
    one.rows = Json{{"s1", {{"x", 1}}}, {"s2", {{"x", 2}}}};
    two.rows = Json{{"s2", {{"y", 1}}}, {"s3", {{"y", 2}}}};
    rep().general_stats = {one, two};
  }
  std::shared_lock lock(REPORT().lock);
  Json config = Json::object();
  config["versions_table_group_header"] = "Tool";
  auto [report, ctx_config] = render_1_19::build_contexts(rep(), config);
  ASSERT_EQ(report["modules_output"].size(), 2u);  // the bare module has no entry
  const Json& m = report["modules_output"][0];
  // Keyed by the module's name, not by its key or anchor.
  EXPECT_EQ(m["versions"].dump(), R"({"Name with":["1.0","2.0"]})");
  EXPECT_FALSE(m.contains("css"));
  EXPECT_EQ(m["sections"][0]["anchor"], "with_s");
  // The software versions are added as an entry after the modules, which is why two entries are
  // expected although one module has content.
  const Json& versions = report["modules_output"][1];
  EXPECT_EQ(versions["anchor"], "reportfold_software_versions");
  EXPECT_TRUE(versions["sections"][0]["name"].is_null());
  EXPECT_EQ(report["num_hc_plots"], 2);
  EXPECT_EQ(report["num_mpl_plots"], 0);
  EXPECT_EQ(report["general_stats_data"].size(), 2u);
  EXPECT_EQ(report["num_samples"], 3);
  EXPECT_EQ(ctx_config["section_comments"], Json::object());
  auto plots = lzstring::decompress_from_base64(report["plot_compressed_json"].get<std::string>());
  ASSERT_TRUE(plots.has_value());
  const std::string text(plots->begin(), plots->end());  // ASCII: the JSON is written with escapes
  EXPECT_EQ(text, R"({"p": {"config": {"id": "p"}, "x": null}})");
  EXPECT_EQ(report["modules_output"][0]["name"], "Name with");
}

TEST_F(ReportfoldPage, NonFiniteNumbersInPlotDataBecomeNull) {
  {
    std::unique_lock lock(REPORT().lock);
    // The sample names contain the very words for non-finite numbers. They must survive, so the
    // change to null has to be made on number values and not by replacing words in the finished
    // text.
    rep().plot_data.push_back(Json{{"config", {{"id", "p"}}},
                                   {"samples", {"NaN sample", "Infinity"}},
                                   {"v", {std::nan(""), std::numeric_limits<double>::infinity(), 1.5}}});
  }
  std::shared_lock lock(REPORT().lock);
  auto [report, config] = render_1_19::build_contexts(rep(), Json::object());
  auto plots = lzstring::decompress_from_base64(report["plot_compressed_json"].get<std::string>());
  ASSERT_TRUE(plots.has_value());
  EXPECT_EQ(std::string(plots->begin(), plots->end()),
            R"({"p": {"config": {"id": "p"}, "samples": ["NaN sample", "Infinity"], "v": [null, null, 1.5]}})");
  EXPECT_FALSE(report["modules_output"].size());  // no versions, no modules: no entries
}

// A section heading never takes an id the page already gives: the module heading's, a plot box's,
// a fixed one of the page's, an earlier section's. It takes the next free one, which its link
// uses too; a section without a heading keeps its anchor.
TEST_F(ReportfoldPage, SectionHeadingsTakeFreeIds) {
  struct Case {
    const char* name;
    const char* anchor;
    const char* heading;  // the anchor the page uses
  };
  // The fixed ids and the plot's are taken before any heading is placed; headings then claim ids
  // in order. "Module's" finds m_a in use and takes m_a-1, so the later section whose own anchor
  // is m_a-1 has to move on to m_a-1-1. The section without a name makes no heading and keeps m_a.
  const Case cases[] = {
      {"Module's", "m_a", "m_a-1"}, {"Plot's", "p", "p-1"},     {"Page's", "general_stats", "general_stats-1"},
      {"First", "dup", "dup"},      {"Second", "dup", "dup-1"}, {"Taken by the first", "m_a-1", "m_a-1-1"},
      {"", "m_a", "m_a"},           {"Own", "own", "own"},
  };
  {
    std::unique_lock lock(REPORT().lock);
    rep().modules_output.push_back("m");
    rep().set_module_meta("m", {"Name m", "m_a", "", "", {}});
    for (std::size_t i = 0; i < std::size(cases); ++i)
      rep().add_section(types::Section(cases[i].name, cases[i].anchor, "id" + std::to_string(i), "m"));
    // Gives the second section a plot whose box has the id "p", the same as that section's anchor,
    // so the heading has to yield to the box.
    rep().sections[1].plot = R"({"plot_type":"bar","samples":{"s":{"a":1}},"config":{"id":"p","title":"P"}})";
  }
  {
    std::shared_lock lock(REPORT().lock);
    auto [report, ctx_config] = render_1_19::build_contexts(rep(), Json::object());
    const Json& sections = report["modules_output"][0]["sections"];
    ASSERT_EQ(sections.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(sections[i]["anchor"], cases[i].heading) << i;
  }
  // The contexts only state the anchors; rendering shows that headings, links and plot boxes
  // really use them. The shared lock is released by now.
  auto page = render_report();
  ASSERT_EQ(page.index(), 0u) << std::get<1>(page);
  const std::string& html = std::get<0>(page);
  EXPECT_NE(html.find("<h2 id=\"m_a\">"), std::string::npos);
  EXPECT_NE(html.find("<h3 id=\"m_a-1\">Module's</h3>"), std::string::npos);
  EXPECT_NE(html.find("<a href=\"#m_a-1\" class=\"nav-l2\">Module's</a>"), std::string::npos);
  EXPECT_NE(html.find("<div id=\"p\" class=\"hc-plot"), std::string::npos);
  EXPECT_NE(html.find("<h3 id=\"p-1\">Plot's</h3>"), std::string::npos);
  // Each id must be there exactly once. If the first search finds nothing, first + 1 wraps round
  // to 0 and the second search finds nothing either, so just the first expectation reports the id.
  for (const char* id : {"m_a", "p", "general_stats", "dup", "dup-1", "rfz-section-m_a", "rfz-section-dup"}) {
    const std::string text = std::string("id=\"") + id + "\"";
    const std::size_t first = html.find(text);
    EXPECT_NE(first, std::string::npos) << id;
    EXPECT_EQ(html.find(text, first + 1), std::string::npos) << id << " twice";
  }
}

TEST_F(ReportfoldPage, RenderedPage) {
  add_module("with", true);
  {
    std::unique_lock lock(REPORT().lock);
    rep().sections[0].plot = R"({"plot_type":"table","data":{"s1":{"n":1}},"config":{"id":"tb","title":"T: x"}})";
  }
  auto page = render_report();
  ASSERT_EQ(page.index(), 0u) << std::get<1>(page);
  const std::string& html = std::get<0>(page);
  // Guards the next line: on a shorter page the unsigned subtraction would wrap and substr would
  // throw.
  ASSERT_GT(html.size(), 16u);
  EXPECT_EQ(html.substr(html.size() - 16), "</body>\n</html>\n");  // exactly one final line break
  EXPECT_NE(html.find("<title>Reportfold Report</title>"), std::string::npos);
  EXPECT_NE(html.find("id=\"rfz-module-section-with_a\""), std::string::npos);
  EXPECT_NE(html.find("<h2>General Statistics</h2>"), std::string::npos);
  EXPECT_NE(html.find("<table class=\"table table-condensed rfz-table\" id=\"tb\""), std::string::npos);
  EXPECT_EQ(html.find("\"plot_type\":\"table\""), std::string::npos);  // the table is drawn, not shown as JSON
  EXPECT_NE(html.find("\"num_datasets_plot_limit\": 50"), std::string::npos);
  EXPECT_NE(html.find("Copyright 2012-2024, Plotly"), std::string::npos);  // the charting script inlined
  {
    std::unique_lock lock(config::CONFIG().lock);
    // Both settings stay in force for the renders that follow in this test.
    cfg().skip_generalstats = true;
    cfg().title = "My <run>";
  }
  auto skipped = render_report();
  ASSERT_EQ(skipped.index(), 0u) << std::get<1>(skipped);
  EXPECT_EQ(std::get<0>(skipped).find("<h2>General Statistics</h2>"), std::string::npos);
  // The title is text, never markup.
  EXPECT_NE(std::get<0>(skipped).find("<title>My &lt;run&gt;: Reportfold Report</title>"), std::string::npos);
  EXPECT_EQ(std::get<0>(skipped).find("My <run>"), std::string::npos);
  // The template's name is compared exactly: neither a capital letter nor a trailing blank is
  // forgiven.
  for (const char* name : {"Default", "default "}) {
    {
      std::unique_lock lock(config::CONFIG().lock);
      cfg().template_ = name;
    }
    auto refused = render_report();
    ASSERT_EQ(refused.index(), 1u);
    EXPECT_EQ(std::get<1>(refused),
              "Template '" + std::string(name) + "' is not available: the port embeds only 'default'");
  }
  // The user's own style sheet and logo are read from their paths.
  config::testing::TempFolder dir;
  const auto css = dir.write("mine.css", ".mine-rule { color: #123456; }\n");
  const auto logo = dir.write("logo.png", "PNG");
  {
    std::unique_lock lock(config::CONFIG().lock);
    // The loop above left a refused name behind; without this the render would fail before
    // reaching the style sheet and the logo.
    cfg().template_ = "default";
    cfg().custom_css_files = {css.string()};
    cfg().custom_logo = logo.string();
  }
  auto styled = render_report();
  ASSERT_EQ(styled.index(), 0u) << std::get<1>(styled);
  EXPECT_NE(std::get<0>(styled).find("<style>\n.mine-rule { color: #123456; }\n"), std::string::npos);
  // UE5H is base64 for the three bytes "PNG": the logo's content is embedded as it is, without
  // being checked as an image.
  EXPECT_NE(std::get<0>(styled).find("src=\"data:image/png;base64,UE5H\""), std::string::npos);
  {
    std::unique_lock lock(config::CONFIG().lock);
    // Clears the logo so that the style sheet is the one file that can fail.
    cfg().custom_logo = std::nullopt;
    cfg().custom_css_files = {(dir.path / "missing.css").string()};
  }
  auto missing = render_report();
  ASSERT_EQ(missing.index(), 1u);
  // The message ends with a reason that is not pinned here, so the comparison stops after the path
  // and the colon.
  EXPECT_NE(std::get<1>(missing).find("Could not include file '" + (dir.path / "missing.css").string() + "': "),
            std::string::npos)
      << std::get<1>(missing);
}

// A section's help text has its toggle, with a heading and without one.
TEST_F(ReportfoldPage, HelpToggleWithAndWithoutHeading) {
  {
    std::unique_lock lock(REPORT().lock);
    rep().modules_output.push_back("m");
    rep().set_module_meta("m", {"Name m", "m_a", "", "", {}});
    rep().add_section(types::Section("Named", "named", "named", "m"));
    rep().add_section(types::Section("", "nameless", "nameless", "m"));
    // Help is set on the stored sections after they were added. Each text carries its section's
    // anchor, so a help block placed under the wrong section would be noticed.
    for (auto& s : rep().sections) s.helptext = "<p>Help of " + s.anchor + ".</p>";
  }
  auto page = render_report();
  ASSERT_EQ(page.index(), 0u) << std::get<1>(page);
  const std::string& html = std::get<0>(page);
  for (const std::string anchor : {"named", "nameless"}) {
    EXPECT_NE(html.find("<button type=\"button\" class=\"rfz-help-toggle\" data-target=\"" + anchor + "-help\">Help"),
              std::string::npos)
        << anchor;
    EXPECT_NE(html.find("id=\"" + anchor + "-help\" hidden><p>Help of " + anchor + ".</p>"), std::string::npos) << anchor;
  }
  EXPECT_EQ(html.find("<h3 id=\"nameless\""), std::string::npos);  // no heading without a name
}

TEST(ReportfoldHeatmap, CellsByRowAndColumn) {
  // Three row names but two rows of data, the second with a single cell. The names set the size of
  // the grid, 3 by 2, and whatever the data lacks is filled in as null.
  const Json heat =
      heatmap_1_19::plot({"r1", "r2", "r3"}, {"a", "b"}, {{1.0, std::nullopt}, {std::nan("")}}, Json{{"id", "h"}});
  EXPECT_EQ(heat["plot_type"], "heatmap");
  EXPECT_EQ(heat["xcats"], Json::parse(R"(["a", "b"])"));
  EXPECT_EQ(heat["ycats"], Json::parse(R"(["r1", "r2", "r3"])"));
  // A short row, a missing row and a not-a-number all leave empty cells.
  EXPECT_EQ(heat["data"], Json::parse("[[1.0, null], [null, null], [null, null]]"));
  EXPECT_NE(plot_html_1_19::container_html(heat).find("id=\"h\" class=\"hc-plot not_rendered hc-heatmap\""),
            std::string::npos);
}

// The toolbox's panels, its citations (as the citations file lists them) and the header's buttons
// of the configuration.
TEST_F(ReportfoldPage, ToolboxPanelsCitationsAndHeaderButtons) {
  add_module("with", true);
  auto page = render_report();
  ASSERT_EQ(page.index(), 0u) << std::get<1>(page);
  for (const char* id :
       {"rfz_highlight", "rfz_rename", "rfz_hide", "rfz_export", "rfz_save", "rfz_citations", "rfz_about"})
    EXPECT_NE(std::get<0>(page).find(std::string("class=\"rfz-toolbox-panel\" id=\"") + id + "\""), std::string::npos)
        << id;
  EXPECT_NE(std::get<0>(page).find("id=\"rfz_citations_none\""), std::string::npos);
  // The class is left without its closing quote so that it also matches the active form of the
  // button. The panel's id is written with an underscore and does not match.
  EXPECT_EQ(std::get<0>(page).find("class=\"rfz-rename"), std::string::npos);  // no buttons configured
  {
    std::unique_lock lock(REPORT().lock);
    // Setting the meta again for the same key replaces the first one; what changes is the list of
    // citations.
    rep().set_module_meta("with", {"Name with", "with_a", "<p>intro</p>", "", {"10.1000/one", "10.1000/two"}});
  }
  {
    std::unique_lock lock(config::CONFIG().lock);
    cfg().sample_names_rename_buttons = {"Original", "Short"};
    // Each row holds one name per button, in the buttons' order: "Original" picks alpha_R1 and
    // "Short" picks a1. The data-index on a button is that position.
    cfg().sample_names_rename = {{"alpha_R1", "a1"}, {"beta_R1", "b1"}};
    cfg().show_hide_buttons = {"Only R1"};
    cfg().show_hide_patterns = {Json::array({"_R1"})};
    cfg().show_hide_mode = {"show"};
  }
  auto cited = render_report();
  ASSERT_EQ(cited.index(), 0u) << std::get<1>(cited);
  const std::string& html = std::get<0>(cited);
  for (const char* doi : {"10.1000/one", "10.1000/two"})
    EXPECT_NE(
        html.find(std::string("<code class=\"rfz-doi\">") + doi + "</code> <span class=\"rfz-cite-label\">with_a"),
        std::string::npos)
        << doi;
  // The notice for an empty list has to go as soon as one module brings a citation.
  EXPECT_EQ(html.find("rfz_citations_none"), std::string::npos);
  // The first rename button starts as the active one, while the show/hide button below starts
  // without that mark.
  EXPECT_NE(html.find("<button type=\"button\" class=\"rfz-rename active\" data-index=\"0\">Original</button>"
                      "<button type=\"button\" class=\"rfz-rename\" data-index=\"1\">Short</button>"),
            std::string::npos);
  EXPECT_NE(html.find("<button type=\"button\" class=\"rfz-showhide\" data-index=\"0\">Only R1</button>"),
            std::string::npos);
  EXPECT_NE(html.find(R"("sample_names_rename": [["alpha_R1", "a1"], ["beta_R1", "b1"]])"), std::string::npos);
  EXPECT_NE(html.find(R"("show_hide_patterns": [["_R1"]])"), std::string::npos);
}

TEST_F(ReportfoldPage, GeneralStatisticsColumnIds) {
  // Without any block the call must leave no trace: no table and no recorded name that a later
  // call would have to avoid.
  prepare_general_stats();
  {
    std::shared_lock lock(REPORT().lock);
    EXPECT_EQ(rep().general_stats_html, "");
    EXPECT_TRUE(rep().raw_data_names.empty());
  }
  {
    std::unique_lock lock(REPORT().lock);
    GeneralStatsData empty;
    rep().general_stats.push_back(empty);
    GeneralStatsData a;
    // The j delimiter is needed because the column name ends in )" and that would close a plain
    // raw string. The header of "n" is a bare number instead of an object and still has to get an
    // id.
    a.headers = Json::parse(R"j({"% Dups (raw)": {"namespace": "ReadLens"}, "n": 5, "r5": {"rid": 5, "namespace": "x"},
                                "ab": {"rid": "a b", "namespace": "x"}, "k": {"namespace": "\u212aB"},
                                "i": {"namespace": "\u0130X"}})j");
    a.rows = Json::parse(R"j({"s1": {"% Dups (raw)": 1.5, "n": 2}})j");
    rep().general_stats.push_back(a);
    GeneralStatsData b;
    b.headers = Json::parse(R"j({"% Dups (raw)": {"namespace": "ReadLens"}})j");
    b.rows = Json::parse(R"j({"s2": {"% Dups (raw)": 3}})j");
    rep().general_stats.push_back(b);
    // Occupies the name the table's data wants, so that saving it has to fall back to the name
    // with _1 checked below.
    rep().record_raw_data_name("other", "main", "reportfold_general_stats");
    rep().saved_raw_data["other"]["main"]["reportfold_general_stats"] = {Json::object()};
  }
  prepare_general_stats();
  std::shared_lock lock(REPORT().lock);
  ASSERT_EQ(rep().general_stats.size(), 2u);  // the block without rows is gone
  const Json& h = rep().general_stats[0].headers;
  // The parts are a fixed prefix, the namespace in lower case and the column. In the column the
  // leading percent sign and the closing bracket vanish, and the blank with the opening bracket
  // becomes one underscore.
  EXPECT_EQ(h["% Dups (raw)"]["rid"], "rfz-generalstats-readlens-Dups_raw");
  EXPECT_EQ(h["n"]["rid"], "rfz-generalstats--n");  // no namespace: an empty part
  // A "rid" in the header takes the place of the column's key, here as a number: 5 rather than r5.
  EXPECT_EQ(h["r5"]["rid"], "rfz-generalstats-x-5");
  EXPECT_EQ(h["ab"]["rid"], "rfz-generalstats-x-a_b");
  // The namespace takes Unicode's lower case: the Kelvin sign is a "k", the dotted capital I an "i"
  // with its dot (which the id registry writes as "_").
  EXPECT_EQ(h["k"]["rid"], "rfz-generalstats-kb-k");
  EXPECT_EQ(h["i"]["rid"], "rfz-generalstats-i_x-i");
  // The second block has the same namespace and column as the first, so its id is made unique with
  // a suffix; page elements of both can then be told apart.
  EXPECT_EQ(rep().general_stats[1].headers["% Dups (raw)"]["rid"], "rfz-generalstats-readlens-Dups_raw-1");
  EXPECT_NE(rep().general_stats_html.find("id=\"general_stats_table\""), std::string::npos);
  EXPECT_EQ(rep().raw_data_names.back().unique, "reportfold_general_stats_1");
  // The saved data is filed under the name asked for; the unique name is found in raw_data_names.
  const auto& saved = rep().saved_raw_data.at("general_stats").at("main").at("reportfold_general_stats");
  ASSERT_EQ(saved.size(), 1u);
  // Columns are saved as namespace, hyphen and column key, with the namespace's own capitals,
  // unlike in the id.
  EXPECT_EQ(saved[0]["s2"]["ReadLens-% Dups (raw)"], 3);
}

// Columns stand by their placement, a text read as a number, the default 1000; ties keep the
// order given.
TEST_F(ReportfoldPage, ColumnsOrderedByPlacement) {
  table_1_19::TableSection section;
  // The placements read as 5 for " 5 ", 7, and 10000 for "1e4"; "first" is no number and falls
  // back to 1000 like the missing one. So "plain" and "word" tie at 1000 and stay in the order
  // given.
  section.headers = Json::parse(R"j({"plain": {}, "text": {"placement": " 5 "}, "number": {"placement": 7},
      "word": {"placement": "first"}, "late": {"placement": "1e4"}})j");
  section.rows = Json::parse(R"j({"s1": {"plain": 1, "text": 2, "number": 3, "word": 4, "late": 5}})j");
  std::vector<std::string> ids;
  const auto out = table_1_19::plot({section}, Json::object(), config::CONFIG().value.serialize(), ids);
  std::vector<std::string> order;
  for (const auto& [column, value] : out.raw["s1"].items()) order.push_back(column);
  EXPECT_EQ(order, (std::vector<std::string>{"text", "number", "plain", "word", "late"}));
  std::vector<std::size_t> at;
  // Checks the drawn table as well as the data: the positions of the header cells must rise in the
  // same order.
  for (const char* column : {"text", "number", "plain", "word", "late"})
    at.push_back(out.html.find("id=\"header_" + out.sections[0].headers[column]["rid"].get<std::string>() + "\""));
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << out.html;
}

TEST_F(ReportfoldPage, SharedCountColumnsTakeTheConfiguredMultiplier) {
  table_1_19::TableSection section;
  // With the default multipliers, 17348 reads show as 0.02 (times 0.000001) and 1500 long reads as
  // 1.5 (times 0.001). The column "own" brings its factor 2, so 3 shows as 6.0 and the configured
  // multiplier is not applied on top. "length" is no count key, so 7 stays 7.
  section.headers = Json::parse(R"j({
      "reads": {"shared_key": "read_count", "format": "{:,.2f}"},
      "bases": {"shared_key": "base_count", "format": "{:,.1f}"},
      "long": {"shared_key": "long_read_count", "format": "{:,.1f}"},
      "own": {"shared_key": "read_count", "modify": 2, "format": "{:,.1f}"},
      "other": {"shared_key": "length"},
      "worded": {"shared_key": "read_count", "modify": "x * 1"},
      "unset": {"shared_key": "read_count", "modify": null}})j");
  section.rows = Json::parse(R"j({"s1": {"reads": 17348, "bases": 2500000, "long": 1500, "own": 3, "other": 7,
                                         "worded": 1234567, "unset": 2000000}})j");
  const Json config = config::CONFIG().value.serialize();
  std::vector<std::string> ids;
  const auto out = table_1_19::plot({section}, Json::object(), config, ids);
  // A "modify" of the column's own that is no number keeps the counts as given; a null one is none.
  for (const char* shown :
       {">0.02</span>", ">2.5</span>", ">1.5</span>", ">6.0</span>", ">7</span>", ">1,234,567</span>", ">2.0</span>"})
    EXPECT_NE(out.html.find(shown), std::string::npos) << shown << "\n" << out.html;
  // The range follows the unscaled count, in step with the text shown for this column.
  EXPECT_DOUBLE_EQ(out.sections[0].headers["worded"]["max"].get<double>(), 1234567);
  EXPECT_FALSE(out.sections[0].headers["worded"].contains("format"));
  // The data keeps the counts as read; the bars' range is in the shown unit.
  EXPECT_EQ(out.raw["s1"]["reads"], 17348);
  EXPECT_DOUBLE_EQ(out.sections[0].headers["reads"]["max"].get<double>(), 0.017348);
  // The processed headers state the unit the table used; a factor of the column's own stays.
  const Json& done = out.sections[0].headers;
  const struct {
    const char* column;
    Json modify;
    Json min;
  } stated[] = {{"reads", 0.000001, 0}, {"bases", 0.000001, 0}, {"own", 2, 0}, {"worded", "x * 1", 0},
                {"unset", 0.000001, 0}, {"other", nullptr, 7}};
  // A missing "modify" reads as null here, which is what "other" expects. Its range starts at 7,
  // its smallest value, since the rule that starts counts at 0 does not cover its key.
  for (const auto& c : stated) {
    EXPECT_EQ(done[c.column].value("modify", Json()), c.modify) << c.column;
    EXPECT_EQ(done[c.column]["min"], c.min) << c.column;
  }
  // Multipliers of the user's own: each kind's columns follow its own.
  Json set = config;
  // With these, 17348 reads show as 17.35, and 2500000 bases become 0.0025, shown as 0.0 with one
  // decimal.
  set["read_count_multiplier"] = 0.001;
  set["base_count_multiplier"] = 0.000000001;
  set["long_read_count_multiplier"] = 1.0;
  section.headers["whole"] = Json::parse(R"j({"shared_key": "long_read_count"})j");
  // Its own factor of 0.5 turns 5000 into 2,500, the same text as for "whole", so the formats
  // checked below tell the two columns apart.
  section.headers["whole_own"] = Json::parse(R"j({"shared_key": "long_read_count", "modify": 0.5})j");
  section.rows["s1"]["whole"] = 2500;
  section.rows["s1"]["whole_own"] = 5000;
  const auto scaled = table_1_19::plot({section}, Json::object(), set, ids);
  for (const char* shown : {">17.35</span>", ">0.0</span>", ">1,500.0</span>", ">6.0</span>", ">7</span>",
                            ">2,500</span>", ">2,500</span>"})
    EXPECT_NE(scaled.html.find(shown), std::string::npos) << shown << "\n" << scaled.html;
  // Shown whole only where the configured unit is one.
  for (const char* column : {"whole", "whole_own"})
    EXPECT_EQ(scaled.sections[0].headers[column].value("format", ""), "{:,.0f}") << column;
  // The read counts' unit is 0.001 here and not one, so no whole-number format is added.
  EXPECT_FALSE(scaled.sections[0].headers["unset"].contains("format"));
}

// Columns that share a key draw their bars against their own range as their headers (and the
// data file) state it, not against the values of another module's column of the same key.
TEST_F(ReportfoldPage, SharedKeyColumnsBarsFollowTheirOwnRange) {
  // The two tables stand for two modules whose columns share both keys but hold very different
  // values.
  table_1_19::TableSection a, b;
  a.headers = Json::parse(R"j({
      "trimmed": {"shared_key": "percent_aligned", "min": 0, "max": 100, "suffix": "%"},
      "reads": {"shared_key": "read_count", "format": "{:,.3f}"}})j");
  a.rows = Json::parse(R"j({"s1": {"trimmed": 20.0, "reads": 40000}, "s3": {"trimmed": 60.0, "reads": 20000}})j");
  b.headers = Json::parse(R"j({
      "discarded": {"shared_key": "percent_aligned", "min": 0, "max": 100, "suffix": "%"},
      "reads": {"shared_key": "read_count", "format": "{:,.3f}"}})j");
  b.rows = Json::parse(R"j({"s2": {"discarded": 1.0, "reads": 142857}})j");
  const Json config = config::CONFIG().value.serialize();
  std::vector<std::string> ids;
  const auto out = table_1_19::plot({a, b}, Json::object(), config, ids);
  // Finds the cell by its shown text, goes back to the nearest "width:" before it, skips those 6
  // characters and takes what stands up to the percent sign. A value that is not shown gives a
  // marker text instead of a wrong bar.
  const auto bar_of = [&](const std::string& shown) {
    const std::size_t val = out.html.find(">" + shown + "</span>");
    if (val == std::string::npos) return std::string("(not shown)");
    const std::size_t width = out.html.rfind("width:", val);
    return out.html.substr(width + 6, out.html.find('%', width) - width - 6);
  };
  EXPECT_EQ(bar_of("20.0%"), "20.0");
  EXPECT_EQ(bar_of("60.0%"), "60.0");
  EXPECT_EQ(bar_of("1.0%"), "1.0");
  // Read counts start at none (the rule for the count keys) and end at the column's largest.
  EXPECT_EQ(out.sections[0].headers["reads"]["min"], 0);
  // 40000 reads are this column's largest value, so the bar is full. Measured against the other
  // table's 142857 it would reach just 28 percent.
  EXPECT_EQ(bar_of("0.040"), "100.0");  // shown in millions
  EXPECT_EQ(bar_of("0.020"), "50.0");
  EXPECT_EQ(bar_of("0.143"), "100.0");
}

TEST_F(ReportfoldPage, SkippedGeneralStatisticsStillGetIds) {
  {
    std::unique_lock lock(config::CONFIG().lock);
    cfg().skip_generalstats = true;
    // Both locks are held together, the configuration's first, and both end with this block before
    // the call below.
    std::unique_lock rlock(REPORT().lock);
    GeneralStatsData a;
    a.headers = Json::parse(R"({"x": "text"})");
    a.rows = Json::parse(R"({"s1": {"x": 1}})");
    rep().general_stats.push_back(a);
  }
  prepare_general_stats();
  std::shared_lock lock(REPORT().lock);
  // The header was a text, not an object; it is replaced by an object with nothing but the id. Ids
  // are needed even with the table left out.
  EXPECT_EQ(rep().general_stats[0].headers.dump(), R"({"x":{"rid":"rfz-generalstats--x"}})");
  EXPECT_EQ(rep().general_stats_html, "");
  EXPECT_TRUE(rep().saved_raw_data.empty());
}

TEST_F(ReportfoldPage, DataJsonMembers) {
  auto empty = build_data_json();
  ASSERT_EQ(empty.index(), 0u);
  Json doc = Json::parse(std::get<0>(empty));
  // Pins the number of members, so that adding or dropping one in the document has to be a
  // deliberate change here too.
  ASSERT_EQ(doc.size(), 18u);
  EXPECT_EQ(doc["report_plot_data"], Json::object());
  EXPECT_EQ(doc["report_saved_raw_data"], Json::object());
  EXPECT_EQ(doc["report_general_stats_data"], Json::array());
  EXPECT_TRUE(doc["config_title"].is_null());
  EXPECT_EQ(std::get<0>(empty).substr(std::get<0>(empty).size() - 2), "}\n");
  save_raw_data("m1", "main", "x", ModuleRawData::from_ordered(Json{{"A", {{"v", 1}}}, {"B", {{"v", 2}}}}));
  // Saving again under the same module and name merges by sample: B is replaced and becomes 3.0, C
  // is added and A stays.
  save_raw_data("m1", "main", "x",
                ModuleRawData::from_ordered(Json{{"B", {{"v", 3.0}}}, {"C", {{"v", std::nan("")}}}}));
  // Another module asks for the same name, so its data appears as x_1 and does not mix with that
  // of m1.
  save_raw_data("m2", "main", "x", ModuleRawData::from_ordered(Json{{"D", 1}}));
  {
    std::unique_lock lock(REPORT().lock);
    GeneralStatsData a;
    a.headers = Json::parse(R"({"x": {}})");
    a.rows = Json::parse(R"({"s1": {"x": 1}})");
    rep().general_stats.push_back(a);
    // Put in directly, without a recorded name; the document then files it under the plain name it
    // has here.
    rep().saved_raw_data["m3"]["main"]["unnamed"] = {Json{{"E", 1}}};
  }
  const std::string text = std::get<0>(build_data_json());
  EXPECT_NE(text.find("\n    \"report_saved_raw_data\": {\n        \"x\": {\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"v\": NaN"), std::string::npos);
  EXPECT_NE(text.find("\"v\": 3.0"), std::string::npos);
  std::string cleaned = text;
  // The document writes not-a-number as a bare NaN, which this parser does not accept, so each is
  // turned into null first. The loop ends because the replacement does not contain the word it
  // looks for.
  for (std::size_t at; (at = cleaned.find("NaN")) != std::string::npos;) cleaned.replace(at, 3, "null");
  doc = Json::parse(cleaned);
  EXPECT_EQ(doc["report_saved_raw_data"].dump(),
            R"({"x":{"A":{"v":1},"B":{"v":3.0},"C":{"v":null}},"x_1":{"D":1},"unnamed":{"E":1}})");
  EXPECT_EQ(doc["report_general_stats_data"].dump(), R"([{"s1":{"x":1}}])");
  EXPECT_EQ(doc["report_general_stats_headers"].dump(), R"([{"x":{}}])");
}

}  // namespace render_test
}  // namespace orvan::reportfold::report
