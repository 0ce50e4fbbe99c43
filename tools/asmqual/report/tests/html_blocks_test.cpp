/*
 * Tests the HTML report from its smallest pieces up to the finished page. Coordinate and
 * compression helpers are compared with hand-computed values, the JSON writers with exact text,
 * and the page skeleton by which slots are filled and in what order its scripts stand. The later
 * tests fill a field store and an input record, build a whole page from both, and read single
 * blocks back out of its hidden elements. Building can also write rows into the store, so the
 * store must exist and hold its assemblies first. The last test loads the page in a real browser
 * when one is installed.
 */
#include "orvan/asmqual/report/html_blocks.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <set>

#include "orvan/asmqual/report/html_page.hpp"

namespace orvan::asmqual::report {
namespace {

using U = std::vector<std::uint64_t>;

TEST(HtmlBlocks, NxCoords) {
  // One contig covering the whole length: the curve starts at 0 and 1e-10 with the longest length
  // and runs flat to 100. The last argument adds the closing drop to 0, placed 1e-10 further on so
  // that it draws as a vertical edge.
  auto [x, y] = nx_coords({5000}, 5000, 0, true);
  EXPECT_EQ(x, (std::vector<double>{0.0, 1e-10, 100.0, 100.0 + 1e-10}));
  EXPECT_EQ(y, (U{5000, 5000, 5000, 0}));
  EXPECT_EQ(
      json_coord_lengths({"a"}, {x}, {y}, true),
      "{\"coord_x\":[[0.0,1e-10,100.0,100.0000000001]],\"coord_y\":[[5000,5000,5000,0.0]],\"filenames\":[\"a\"]}");
  // The flag makes the closing zero print as 0.0. The first x value is also 0.0, but only the end
  // of the y list could match "0.0]]".
  EXPECT_EQ(json_coord_lengths({"a"}, {x}, {y}, false).find("0.0]]"), std::string::npos);
  // Without contigs there is no curve, not even the closing point that the flag asks for.
  auto empty = nx_coords({}, 0, 0, true);
  EXPECT_TRUE(empty.first.empty() && empty.second.empty());
  // A drop equal to the threshold adds no point, one above it does; the sums still grow.
  struct Case {
    U lengths;
    std::int64_t t;
    std::vector<double> x;
    U y;
  };
  // In the first case 100 of 200 bases reach 50%. The step to 90 is a drop of exactly 10 and is
  // skipped, but its bases still count, so the next step, to 10, ends at 100% and not at 55%. The
  // second case gives its lengths in ascending order and still starts at 100: the input need not
  // be sorted. In the third no drop exceeds 90, so the curve stops at 50%.
  const Case cases[] = {
      {{100, 90, 10}, 10, {0.0, 1e-10, 50.0, 50.0 + 1e-10, 100.0}, {100, 100, 100, 10, 10}},
      {{10, 90, 100}, 9, {0.0, 1e-10, 50.0, 50.0 + 1e-10, 95.0, 95.0 + 1e-10, 100.0}, {100, 100, 100, 90, 90, 10, 10}},
      {{100, 90, 10}, 90, {0.0, 1e-10, 50.0}, {100, 100, 100}},
  };
  for (const auto& c : cases) {
    auto [cx, cy] = nx_coords(c.lengths, 200, c.t, false);
    // A size mismatch has to end the test here, since the loop indexes both vectors.
    ASSERT_EQ(cx.size(), c.x.size()) << c.t;
    for (std::size_t i = 0; i < cx.size(); ++i) EXPECT_DOUBLE_EQ(cx[i], c.x[i]) << c.t << " " << i;
    EXPECT_EQ(cy, c.y) << c.t;
  }
}

TEST(HtmlBlocks, FrcCoords) {
  // Counts 0 make the base; the pairs go by length per misassembly, largest first.
  auto [x, y] = frc_coords({100, 300, 200, 50}, {0, 3, 1, 2}, 1000, 4);
  EXPECT_EQ(x, (std::vector<std::int64_t>{0, 1, 1, 2, 2, 3, 3, 4}));
  // j=0: base 100; j=1: +200 (count 1); j=2: 300 (the next pair needs 1+3); j=3: 300 + 50.
  EXPECT_EQ(y, (std::vector<double>{10, 10, 30, 30, 30, 30, 35, 35}));
  auto flat = frc_coords({100, 200}, {0, 0}, 1000, 2);
  EXPECT_EQ(flat.second, (std::vector<double>{30, 30, 30, 30}));
  // The last argument is an exclusive bound on the allowed count, so 0 leaves no step and not even
  // the base is drawn.
  EXPECT_TRUE(frc_coords({100}, {1}, 1000, 0).first.empty());
  // Only the contigs that have both a length and a count take part.
  EXPECT_EQ(frc_coords({100, 200}, {0}, 1000, 1).second, (std::vector<double>{10, 10}));
}

TEST(HtmlBlocks, LengthCompression) {
  U small(2999);
  std::iota(small.begin(), small.end(), 1);
  // The factor is the longest list's size divided by the limit, rounded down: 2999 / 1500 gives 1
  // and changes nothing, 3000 / 1500 gives 2.
  auto [same, m1] = corr_lists_of_lengths({small, {7}}, 1500);
  EXPECT_EQ(m1, 1u);
  EXPECT_EQ(same[0], small);
  U big(3000, 1);
  big[2999] = 5;
  // One factor serves all lists, so the three-element list is paired up too although it is short.
  // That keeps positions comparable between assemblies. An empty list becomes a single 0.
  auto [lists, m] = corr_lists_of_lengths({big, {1, 2, 3}, {}}, 1500);
  EXPECT_EQ(m, 2u);
  ASSERT_EQ(lists[0].size(), 1500u);  // 1499 pair sums and the remainder
  EXPECT_EQ(lists[0][0], 2u);
  EXPECT_EQ(lists[0][1498], 2u);
  // The last entry collects what the 1499 pairs leave over, here 1 + 5.
  EXPECT_EQ(lists[0][1499], 6u);
  EXPECT_EQ(lists[1], (U{3, 3}));  // (1 + 2), then 3
  EXPECT_EQ(lists[2], (U{0}));
  EXPECT_EQ(corr_lists_of_lengths({{4, 4}}, 1).first[0], (U{8}));  // m = 2, K = 1: one sum of all
  EXPECT_EQ(corr_reference_lengths({10, 20, 30}, 2, 3000, 1500).size(), 1500u);
  // Grouping by 2 gives 10 + 20 and then 30 alone; zeros fill the list up to the limit of 1500.
  // With factor 1, or with a single reference sequence, the list comes back unchanged and is not
  // padded.
  auto ref = corr_reference_lengths({10, 20, 30}, 2, 3000, 1500);
  EXPECT_EQ(ref[0], 30u);
  EXPECT_EQ(ref[1], 30u);
  EXPECT_EQ(ref[2], 0u);
  EXPECT_EQ(ref.back(), 0u);
  EXPECT_EQ(corr_reference_lengths({10, 20, 30}, 1, 2999, 1500), (U{10, 20, 30}));
  EXPECT_EQ(corr_reference_lengths({10}, 2, 3000, 1500), (U{10}));
}

TEST(HtmlBlocks, BlockTexts) {
  EXPECT_EQ(json_reference_lengths({3, 2}), "{\"reflen\":[3,2]}");
  EXPECT_EQ(json_contigs_lengths({"a", "b\xC3\xA9"}, {{5, 4}, {}}),
            "{\"filenames\":[\"a\",\"b\\u00e9\"],\"lists_of_lengths\":[[5,4],[]]}");
  EXPECT_EQ(json_tick_x(1), "{\"tickX\":1}");
  EXPECT_EQ(json_gc_info({"a"}, {{{0.0, 1.0}, {3, 4}}}, {{{0, 1}, {5, 6}}}, std::nullopt),
            "{\"filenames\":[\"a\"],\"reference_index\":null,\"list_of_GC_distributions\":[[[0.0,1.0],[3,4]]],"
            "\"list_of_GC_contigs_distributions\":[[[0,1],[5,6]]],\"lists_of_gc_info\":null}");
  EXPECT_NE(json_gc_info({}, {}, {}, 1).find("\"reference_index\":1"), std::string::npos);
  EXPECT_EQ(json_assembly_lengths({"a"}, {9}), "{\"filenames\":[\"a\"],\"assemblies_lengths\":[9]}");
  EXPECT_EQ(json_coord_frc({"a"}, {{0, 1}}, {{2.5, 2.5}}),
            "{\"coord_x\":[[0,1]],\"coord_y\":[[2.5,2.5]],\"filenames\":[\"a\"]}");
  EXPECT_EQ(json_contigview_links({"contigview.html"}, {"View in ContigView contig browser"}),
            "{\"links\":[\"contigview.html\"],\"links_names\":[\"View in ContigView contig browser\"]}");
  // The palette wraps around: number 13 gives the colour of 0 again, and 14 that of 1.
  EXPECT_EQ(json_colors({0, 1, 12, 13, 14}), "[\"#FF0000\",\"#0000FF\",\"#00FF00\",\"#FF0000\",\"#0000FF\"]");
  EXPECT_EQ(json_broken_scaffolds({}), "[]");
}

TEST(HtmlBlocks, TotalReport) {
  ReportStore store(Fields(90, {0, 1000}, {1}, {}));
  store.add_field("a.fa", std::nullopt, "a", "# contigs", FieldValue::integer(3));
  // A field set to none counts as absent. Neither assembly has an L50 value, so the expected text
  // holds no L50 row.
  store.add_field("a.fa", std::nullopt, "a", "L50", FieldValue::none());
  store.add_field("b.fa", std::nullopt, "b", "GC (%)", FieldValue::str("40.00"));
  // The list has one value for two thresholds. It belongs to the first, so the row for 0 shows 2
  // and the row for 1000, left without any value, is dropped.
  store.add_field("b.fa", std::nullopt, "b", "# contigs (>= %d bp)", FieldValue::list({FieldValue::integer(2)}));
  TotalReport t;
  t.assemblies_names = {"a", "b"};
  t.reference_name = "ref";
  t.report = store.build_table_grouped(store.fields().groups(), std::nullopt, false, false);
  t.min_contig = 500;
  const std::string text = json_total_report(t, "01 January 2025, Wednesday, 09:05:03");
  // Groups without rows keep their place with an empty list instead of being left out.
  const std::string groups_before =
      "[\"Genome statistics\",[]],[\"Reads mapping\",[]],[\"Misassemblies\",[]],[\"Unaligned\",[]],"
      "[\"Mismatches\",[]],";
  const std::string want =
      "{\"date\":\"01 January 2025, Wednesday, 09:05:03\",\"assembliesNames\":[\"a\",\"b\"],\"referenceName\":\"ref\","
      "\"order\":[0,1],\"report\":[" +
      groups_before +
      "[\"Statistics without reference\",[{\"metricName\":\"# contigs\",\"quality\":\"Equal\",\"values\":[3,null],"
      "\"isMain\":true},{\"metricName\":\"# contigs (\\u003e= 0 bp)\",\"quality\":\"Equal\",\"values\":[null,2],"
      "\"isMain\":false},{\"metricName\":\"GC "
      "(%)\",\"quality\":\"Equal\",\"values\":[null,\"40.00\"],\"isMain\":false}]],"
      "[\"K-mer-based statistics\",[]],[\"Predicted genes\",[]],[\"Similarity statistics\",[]],"
      "[\"Reference statistics\",[]]],\"subreferences\":[],\"subreports\":[],\"minContig\":500}";
  EXPECT_EQ(text, want);
  // A list must land in the variant's alternative at index 5, so reordering the alternatives
  // breaks this check. Inside it a real number keeps its decimal point and none becomes null.
  EXPECT_EQ(value_json(FieldValue::list({FieldValue::real(1), FieldValue::none()})).v.index(), 5u);
  std::string out;
  value_json(FieldValue::list({FieldValue::real(1), FieldValue::none()})).write(out);
  EXPECT_EQ(out, "[1.0,null]");
}

TEST(HtmlBlocks, Date) {
  std::tm t{};
  t.tm_mday = 5;
  // std::tm counts months from 0 and years from 1900, so 2 and 124 mean March 2024.
  t.tm_mon = 2;
  t.tm_year = 124;
  t.tm_wday = 2;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  EXPECT_EQ(html_date(t), "05 March 2024, Tuesday, 14:07:09");
  const std::string now = html_date_now();
  // The shortest form, such as "05 May 2024, Monday, 14:07:09", has 29 characters, so the bound
  // holds on any day. The day is padded to two digits, which puts the first space at index 2.
  EXPECT_EQ(now.size() >= 28u, true) << now;
  EXPECT_EQ(now[2], ' ');
}

TEST(HtmlPage, SkeletonAndBlocks) {
  // Each occurrence of the named slot is replaced, and other slots stay for later calls.
  EXPECT_EQ(insert("a {{ x }} b {{ x }} {{ y }}", "x", "[1]"), "a [1] b [1] {{ y }}");
  EXPECT_EQ(js_asset("static/scripts/build_report.js", false),
            "<script type=\"text/javascript\" src=\"static/scripts/build_report.js\"/></script>\n");
  EXPECT_EQ(css_asset("static/report.css", false), "<link rel=\"stylesheet\" href=\"static/report.css\"/>\n");
  const std::string css = asset_text("static/report.css");
  EXPECT_EQ(css_asset("static/report.css", true), "<style rel=\"stylesheet\">\n" + css + "\n</style>\n");
  EXPECT_EQ(asset_text("template.html").find('\r'), std::string::npos);
  // These five slots are filled when the skeleton is set up, in both modes. The four checked next
  // must survive, because the data blocks go into them afterwards.
  for (bool portable : {true, false}) {
    const std::string page = init_html(false, portable);
    for (const char* filled :
         {"{{ allscripts }}", "{{ buildreport }}", "{{ bootstrap }}", "{{ glossary }}", "{{ metascripts }}"}) {
      EXPECT_EQ(page.find(filled), std::string::npos) << filled;
    }
    for (const char* left : {"{{ totalReport }}", "{{ colors }}", "{{ broken_scaffolds }}", "{{ coordNx }}"}) {
      EXPECT_NE(page.find(left), std::string::npos) << left;
    }
    EXPECT_NE(page.find(asset_text("glossary.json")), std::string::npos);
    // Every script and style sheet of the table is in the page, embedded or referred to.
    for (const auto& name : asset_names()) {
      // The template is the page itself and the glossary goes in as data, so neither has a tag to
      // look for.
      if (name == "template.html" || name == "glossary.json") continue;
      // The size test comes first because size() - 3 would wrap around for a shorter name and
      // compare() would throw.
      const bool js = name.size() > 3 && name.compare(name.size() - 3, 3, ".js") == 0;
      const std::string tag = js ? js_asset(name, portable) : css_asset(name, portable);
      EXPECT_NE(page.find(tag), std::string::npos) << name << portable;
    }
    // The page's own build script comes after the blocks it reads.
    EXPECT_GT(page.find(js_asset("static/scripts/build_report.js", portable)), page.find("{{ totalReport }}"));
  }
  // The icon font travels inside the style sheet: a self-contained page has no fonts folder, and
  // the policy of the pages the engine serves takes fonts from data: URLs only.
  const std::string bootstrap = asset_text("static/bootstrap/bootstrap.min.css");
  EXPECT_EQ(bootstrap.find("../fonts/"), std::string::npos);
  for (const char* source : {"src:url(data:application/font-woff;base64,d09GRgABAAAAAF",
                             "format('woff'),url(data:application/x-font-ttf;base64,AAEAAAARAQAABAAQRkZU"}) {
    EXPECT_NE(bootstrap.find(source), std::string::npos) << source;
  }
}

// The page's assets go by the names of its table, the three style sheets each in its own place of
// the skeleton, and the skeleton holds its 39 placeholders, the never-filled ones in their elements.
TEST(HtmlPage, AssetNamesAndPlaceholders) {
  const std::string page = init_html(false, false);
  for (const char* src : {"src=\"static/jquery-1.8.2.min.js\"", "src=\"static/flot/jquery.flot.min.js\"",
                          "src=\"static/flot/excanvas.min.js\"", "src=\"static/ie_html5.js\""}) {
    EXPECT_NE(page.find(src), std::string::npos) << src;
  }
  // Including the quotes matches the whole attribute, so one path cannot be found inside a longer
  // one.
  const auto at = [&](const char* href) { return page.find(std::string("href=\"") + href + "\""); };
  // One presence check is enough for the three sheets: if either of the other two were missing,
  // its npos would fail one of the comparisons below.
  ASSERT_NE(at("static/report.css"), std::string::npos);
  EXPECT_LT(at("static/bootstrap/bootstrap.min.css"), at("static/common.css"));
  EXPECT_LT(at("static/common.css"), at("static/report.css"));
  EXPECT_EQ(page.find("jquery-1.8.2.js"), std::string::npos);
  // The head's scripts in the page's list order, the total report's build script in its own place
  // before the page's; without GC content the GC plot's script is left out.
  const char* const order[] = {"static/jquery-1.8.2.min.js",
                               "static/flot/jquery.flot.min.js",
                               "static/flot/excanvas.min.js",
                               "static/scripts/draw_cumulative_plot.js",
                               "static/scripts/draw_nx_plot.js",
                               "static/scripts/draw_gc_plot.js",
                               "static/scripts/draw_frc_plot.js",
                               "static/scripts/utils.js",
                               "static/scripts/hsvToRgb.js",
                               "static/scripts/draw_genes_plot.js",
                               "static/ie_html5.js",
                               "static/bootstrap/bootstrap.min.js",
                               "static/scripts/build_report_common.js",
                               "static/scripts/build_total_report_common.js",
                               "static/scripts/build_total_report.js",
                               "static/scripts/build_report.js"};
  std::size_t last = 0;
  for (const char* name : order) {
    const std::size_t here = page.find(std::string("src=\"") + name + "\"");
    ASSERT_NE(here, std::string::npos) << name;
    EXPECT_GT(here, last) << name;
    last = here;
  }
  EXPECT_GT(page.find("src=\"static/scripts/build_total_report.js\""), page.find("{{ totalReport }}"));
  const std::string no_gc = init_html(true, false);
  EXPECT_EQ(no_gc.find("draw_gc_plot"), std::string::npos);
  EXPECT_NE(no_gc.find("src=\"static/scripts/draw_frc_plot.js\""), std::string::npos);
  const auto without_gc = page_asset_names(true);
  EXPECT_EQ(std::count(without_gc.begin(), without_gc.end(), "static/scripts/draw_gc_plot.js"), 0);
  // The skeleton is scanned before any slot is filled. The set counts a repeated placeholder once.
  // For "{{ x }}" at 0 the closing part is found at 4, so 4 + 3 - 0 = 7 characters are taken.
  const std::string skeleton = asset_text("template.html");
  std::set<std::string> names;
  for (std::size_t i = skeleton.find("{{ "); i != std::string::npos; i = skeleton.find("{{ ", i + 1)) {
    names.insert(skeleton.substr(i, skeleton.find(" }}", i) + 3 - i));
  }
  EXPECT_EQ(names.size(), 39u);
  for (const char* element :
       {"<div id=\"qualities-json\">{{ qualities }}</div>", "<div id=\"main-metrics-json\">{{ mainMetrics }}</div>",
        "<div id=\"features-in-contigs-json\">{{ featuresInContigs }}</div>",
        "<div id=\"operons-in-contigs-json\">{{ operonsInContigs }}</div>",
        "<div id=\"misassemblies-json\">{{ allMisassemblies }}</div>", "<div id=\"krona-json\">{{ krona }}</div>",
        "{{ num_N's_per_100_kbp }}, {{ Genome_fraction }}, {{ Duplication_ratio }}, {{ NGA50 }}]</div>"}) {
    EXPECT_NE(page.find(element), std::string::npos) << element;
  }
}

TEST(HtmlPageDeathTest, UnknownAssetStopsTheProgram) {
  // The call ends the process, so gtest runs it in a child and matches the error output. The
  // message is a regular expression, in which the dot of ".js" matches any character.
  EXPECT_DEATH(asset_text("static/nope.js"), "asset embarqué inconnu : static/nope.js");
}

}  // namespace
}  // namespace orvan::asmqual::report

namespace orvan::asmqual::report {
namespace {

// The block text of the hidden element `id` of a page, "" when the element is missing.
std::string element_text(const std::string& page, const std::string& id) {
  // With its quotes the id must match completely, so "coord-nax-json" never finds
  // "coord-ngax-json".
  const auto at = page.find("id=\"" + id + "\"");
  if (at == std::string::npos) return {};
  const auto open = page.find('>', at) + 1;
  return page.substr(open, page.find('<', open) - open);
}

// The analysis records feed the aligned-length curves and the misassemblies curve; without
// them, or with the combined reference, those blocks stay out.
TEST(HtmlPage, AnalysisBlocks) {
  // The ngax flag and the link are expectations as well as set-up: ngax says whether that block
  // must be filled, and an empty link means that its slot must stay unfilled.
  struct Case {
    const char* name;
    bool analysed, combined;
    std::vector<std::uint64_t> ref;
    bool ngax;
    const char* link;
  };
  const Case cases[] = {
      {"none", false, false, {1000}, false, "contigview_viewers/contig_size_viewer.html"},
      {"one_sequence", true, false, {1000}, true, "contigview.html"},
      {"two_sequences", true, false, {600, 400}, true, "contigview.html"},
      {"combined", true, true, {1000}, false, ""},  // no browser page written: no link
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportStore store(Fields(90, {0, 1000}, {1}, {}));
    ReportHtmlInput in;
    in.labels = {"a"};
    in.contig_lengths = {{400, 300, 200, 100}};
    in.color_numbers = {0};
    in.skip_gc = true;
    in.reference_lengths = c.ref;
    in.reference_path = "ref.fa";
    in.combined_reference = c.combined;
    in.contigview_link = c.link;
    if (c.analysed) {
      // The first list holds the aligned blocks behind the NAx curve. The second holds contig
      // lengths, matched by position with the misassembly counts in the third.
      in.analyses.push_back({"a", 1000, {300, 200, 100, 50}, {100, 300, 200, 50}, {0, 3, 1, 2}, true});
    }
    const std::string page = build_report_html(in, store);
    const std::string lengths = element_text(page, "assemblies-lengths-json");
    const std::string nax = element_text(page, "coord-nax-json"), ngax = element_text(page, "coord-ngax-json");
    const std::string frc = element_text(page, "coord-misassemblies-json");
    // An unfilled element still begins with its placeholder, so "{{" is found at 0; in a filled
    // one it is not found at all.
    EXPECT_EQ(lengths.find("{{"), c.analysed ? std::string::npos : 0u) << lengths;
    EXPECT_EQ(nax.find("{{"), c.analysed ? std::string::npos : 0u) << nax;
    EXPECT_EQ(ngax.find("{{"), c.ngax ? std::string::npos : 0u) << ngax;
    EXPECT_EQ(frc.find("{{"), c.analysed ? std::string::npos : 0u) << frc;
    const std::string links = element_text(page, "contigview-json");
    if (*c.link) {
      EXPECT_EQ(links, "{\"links\":[\"" + std::string(c.link) +
                           "\"],\"links_names\":[\"View in ContigView contig browser\"]}");
    } else {
      EXPECT_EQ(links.find("{{"), 0u) << links;
    }
    if (!c.analysed) continue;
    EXPECT_NE(lengths.find("[1000]"), std::string::npos) << lengths;
    // The blocks 300, 200, 100, 50 of 1000 bases, one step at each block end.
    EXPECT_NE(nax.find("\"coord_y\":[[300,300,300,200,200,100,100,50,50,0.0]],\"filenames\":[\"a\"]"),
              std::string::npos)
        << nax;
    // Running sums of 300, 500, 600 and 650 over 1000 bases give the steps 30, 50, 60 and 65. Each
    // new level starts 1e-10 after the last one ended.
    EXPECT_NE(nax.find("30.0,30.0000000001,50.0,50.0000000001,60.0,60.0000000001,65.0,"), std::string::npos) << nax;
    // Six misassemblies at most, so the curve has the points 0 to 6: at 0 only the clean contig
    // (100 of 1000 reference bases), then 200 per misassembly first, 300 for three, 50 for two.
    EXPECT_NE(frc.find("\"coord_x\":[[0,1,1,2,2,3,3,4,4,5,5,6,6,7]]"), std::string::npos) << frc;
    // From four misassemblies on, the pairs needing 1 and 3 both fit: 100 + 200 + 300 = 600 bases,
    // or 60%. The last 50 bases need two more, so five changes nothing and six gives 65%.
    EXPECT_NE(frc.find("[[10.0,10.0,30.0,30.0,30.0,30.0,35.0,35.0,60.0,60.0,60.0,60.0,65.0,65.0]]"), std::string::npos)
        << frc;
  }
}

// With a reference and the contig browser on, every assembly gets its two similarity rows set to
// 0; without either, none.
TEST(HtmlPage, SimilarityRowsWithAReferenceAndTheBrowser) {
  for (bool reference : {false, true}) {
    for (bool browser : {false, true}) {
      ReportStore store(Fields(90, {0, 1000}, {1}, {}));
      // The assembly has to be in the store before the page is built, since the lookup below
      // expects its report there.
      store.add_field("a.fa", std::nullopt, "a", "Assembly", FieldValue::str("a"));
      ReportHtmlInput in;
      in.labels = {"a"};
      in.contig_lengths = {{400, 300}};
      in.color_numbers = {0};
      in.skip_gc = true;
      in.contigview = browser;
      if (reference) {
        in.reference_lengths = std::vector<std::uint64_t>{1000};
        in.reference_path = "ref.fa";
      }
      // The returned page is not needed here. The test looks at what the call writes into the
      // store.
      build_report_html(in, store);
      const Report* r = store.get("a.fa", std::nullopt);
      ASSERT_NE(r, nullptr);
      for (const char* row : {"# similar correct contigs", "# similar misassembled blocks"}) {
        // A row that was never set comes back as a null pointer, which is how the three other
        // combinations are told apart from a value of 0.
        const FieldValue* v = r->get_field(row);
        EXPECT_EQ(v != nullptr, reference && browser) << row << " " << reference << browser;
        if (v) {
          EXPECT_EQ(v->text(), "0") << row;
        }
      }
    }
  }
}

// The Nx curves of assemblies of more than 1500 contigs take one point per drop of more than
// ceil(longest / 1000 / 600) bases (2 for a longest contig of 1,200,000); of 1500, every drop.
TEST(HtmlPage, NxCurvesThinnedAboveFifteenHundredContigs) {
  for (std::size_t count : {1500u, 1501u}) {
    ReportStore store(Fields(90, {0, 1000}, {1}, {}));
    ReportHtmlInput in;
    in.labels = {"a"};
    std::vector<std::uint64_t> lengths{1200000};
    // The lengths run 9999, 9998 and so on. At 1501 contigs the last is still 8500, so none
    // reaches zero.
    for (std::size_t i = 1; i < count; ++i) lengths.push_back(10000 - i);
    in.contig_lengths = {lengths};
    in.color_numbers = {0};
    in.skip_gc = true;
    const std::string nx = element_text(build_report_html(in, store), "coord-nx-json");
    const std::size_t from = nx.find("\"coord_y\":[["), to = nx.find("]]", from);
    ASSERT_NE(from, std::string::npos) << nx.substr(0, 200);
    // Numbers are counted by the commas between them, plus one. The range starts at the y key,
    // which has no comma of its own.
    const auto points = 1 + std::count(nx.begin() + static_cast<std::ptrdiff_t>(from),
                                       nx.begin() + static_cast<std::ptrdiff_t>(to), ',');
    // Every length drops by 1 after the first: the start, two points per length and the close;
    // thinned, every third length after the first.
    if (count == 1500) {
      EXPECT_EQ(points, 1 + 2 * 1500 + 1);
    } else {
      // The step down from 1,200,000 is always drawn. After that the drop is measured from the
      // last drawn length and must exceed 2, so 9999 is followed by 9996 and 1500 lengths give 500
      // steps. With the longest contig that is 501 steps and 1004 points.
      EXPECT_EQ(points, 1 + 2 * (1 + 500) + 1);
    }
  }
}

// A label or reference name from the input is text wherever the page holds it: it opens no tag,
// runs no script and fills no slot of the template, in the page's text and in a browser.
const char* const kHostile =
    "</div><script>document.title='injected'</script><img src=x onerror=\"document.title='injected'\">"
    "&amp;{{ totalReport }}";

// The same label goes into the store, the label list and the analysis record, so it reaches the
// table as well as the curve blocks. GC data is given too, so that the GC block is written and can
// be checked.
ReportHtmlInput hostile_input(ReportStore& store) {
  store.add_field("a.fa", std::nullopt, kHostile, "Assembly", FieldValue::str(kHostile));
  store.add_field("a.fa", std::nullopt, kHostile, "# contigs", FieldValue::integer(2));
  ReportHtmlInput in;
  in.labels = {kHostile};
  in.contig_lengths = {{900, 600}};
  in.color_numbers = {0};
  in.gc = {{{0.0, 50.0, 100.0}, {0, 2, 0}}};
  in.reference_lengths = std::vector<std::uint64_t>{2000};
  // The closing tag uses a backslash because a slash would split the path, and the reference name
  // is taken from its last part.
  in.reference_path = std::string("refs/") + "<script>document.title='injected'<\\script>.fa";
  in.analyses.push_back({kHostile, 1500, {900, 500}, {900, 500}, {0, 1}, true});
  return in;
}

TEST(HtmlPage, InputTextsStayText) {
  ReportStore store(Fields(90, {0, 1000}, {1}, {}));
  const std::string page = build_report_html(hostile_input(store), store);
  EXPECT_EQ(page.find("<script>document.title"), std::string::npos);
  EXPECT_EQ(page.find("<img src=x"), std::string::npos);
  // This covers two things at once: the template's own slot has been filled, and the copy inside
  // the label no longer reads as a slot.
  EXPECT_EQ(page.find("{{ totalReport }}"), std::string::npos);
  for (const char* id : {"contigs-lengths-json", "gc-json", "coord-nx-json", "assemblies-lengths-json",
                         "coord-misassemblies-json", "total-report-json"}) {
    const std::string block = element_text(page, id);
    // JSON escapes keep the label's value intact for the scripts that parse the block, while the
    // HTML parser sees no tag in it.
    EXPECT_NE(block.find("\\u003c/div\\u003e\\u003cscript\\u003e"), std::string::npos) << id << ": " << block;
    // Escaping the two opening braces is enough to stop a slot from matching, so the closing ones
    // stay readable.
    EXPECT_NE(block.find("\\u0026amp;\\u007b\\u007b totalReport }}"), std::string::npos) << id;
  }
  EXPECT_NE(element_text(page, "total-report-json").find("\"referenceName\":\"\\u003cscript\\u003e"),
            std::string::npos);
}

TEST(HtmlPage, InjectedScriptDoesNotRunInTheBrowser) {
  std::string browser;
  // If both paths can be executed, the later one is used.
  for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (::access(candidate, X_OK) == 0) browser = candidate;
  }
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  ReportStore store(Fields(90, {0, 1000}, {1}, {}));
  const std::string page = build_report_html(hostile_input(store), store);
  // The process id keeps test runs at the same time apart, and a leftover folder with the same
  // name is cleared before use.
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / ("asmqual_hostile_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "report.html") << page; }
  // The temporary stream above is destroyed at its semicolon, so the page is complete on disk
  // before the browser starts. The virtual time budget gives the page's scripts time to run before
  // the DOM is printed, and timeout turns a hanging browser into a nonzero exit status.
  const std::string cmd = "timeout 90 '" + browser +
                          "' --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --proxy-server=http://127.0.0.1:9"
                          " --user-data-dir='" +
                          (dir / "profile").string() + "' --virtual-time-budget=5000 --dump-dom 'file://" +
                          (dir / "report.html").string() + "' > '" + (dir / "dom.html").string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir / "dom.html");
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string dom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The page was built, with no script error; the injected script never ran and no element came in.
  EXPECT_NE(dom.find("data-built=\"yes\""), std::string::npos) << dom.substr(0, 2000);
  EXPECT_NE(dom.find("id=\"script-errors\" data-count=\"0\""), std::string::npos);
  EXPECT_NE(dom.find("<title>Assembly quality report</title>"), std::string::npos);
  EXPECT_EQ(dom.find("injected</title>"), std::string::npos);
  // The browser prints attributes with quotes, so the search text differs from the unquoted form
  // looked for in the page source.
  EXPECT_EQ(dom.find("<img src=\"x\""), std::string::npos);
  // The label is shown as the text it is, in the table's head.
  EXPECT_NE(dom.find("&lt;/div&gt;&lt;script&gt;document.title='injected'&lt;/script&gt;"), std::string::npos);
  // After a failure the page, the DOM dump and the browser profile stay on disk for inspection.
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvan::asmqual::report
