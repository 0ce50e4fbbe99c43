// The written report page in a real headless browser, without network: it opens with no script
// error, the General Statistics table and the plots are drawn, and a screenshot shows ink in the
// table's and the plots' areas. Skipped when no browser is installed.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sstream>

#include "../../reportfold-config/tests/support.hpp"
#include "../../reportfold-modules/tests/demo_module.hpp"
#include "page_session.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/core/pipeline.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::report {
namespace browser_test {

namespace fs = std::filesystem;
using config::testing::TempFolder;

std::string find_browser() {
  for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return {};
}

struct Image {
  std::uint32_t width{0}, height{0};
  std::vector<std::uint8_t> rgba;
};

Image read_png(const std::string& bytes) {
  Image img;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (bytes.empty() || !png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return img;
  png.format = PNG_FORMAT_RGBA;
  img.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, img.rgba.data(), 0, nullptr)) {
    img.rgba.clear();
    return img;
  }
  img.width = png.width;
  img.height = png.height;
  return img;
}

struct Ink {
  double share{0};     // of the area's pixels, those that are not near white
  bool colour{false};  // a pixel near the given colour
};

Ink ink(const Image& img, int x, int y, int w, int h, std::array<int, 3> colour) {
  Ink out;
  std::uint64_t inked = 0, total = 0;
  for (int row = std::max(0, y); row < std::min<int>(y + h, static_cast<int>(img.height)); ++row)
    for (int col = std::max(0, x); col < std::min<int>(x + w, static_cast<int>(img.width)); ++col) {
      const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(row) * img.width + col) * 4];
      ++total;
      if (p[0] < 235 || p[1] < 235 || p[2] < 235) ++inked;
      if (std::abs(p[0] - colour[0]) < 12 && std::abs(p[1] - colour[1]) < 12 && std::abs(p[2] - colour[2]) < 12)
        out.colour = true;
    }
  out.share = total ? static_cast<double>(inked) / static_cast<double>(total) : 0;
  return out;
}

// After load, each plot's and the General Statistics table's place on the page, and every script
// error, are written into the document for the test to read.
constexpr const char* kErrorCatcher =
    "<script>window.__errors = []; window.addEventListener('error', function (e) { "
    "window.__errors.push(String(e.message)); });</script>";
constexpr const char* kProbe =
    "<script>window.addEventListener('load', function () { setTimeout(function () {"
    "document.querySelectorAll('.hc-plot, #general_stats_table').forEach(function (el) {"
    "var r = el.getBoundingClientRect(); el.setAttribute('data-rect', [Math.round(r.left), "
    "Math.round(r.top + window.scrollY), Math.round(r.width), Math.round(r.height)].join(','));});"
    "document.body.setAttribute('data-errors', JSON.stringify(window.__errors));}, 2000); });</script>";

std::array<int, 4> rect_of(const std::string& dom, const std::string& id) {
  std::array<int, 4> r{0, 0, 0, 0};
  std::size_t at = dom.find("id=\"" + id + "\"");
  if (at == std::string::npos) return r;
  std::size_t tag_end = dom.find('>', at);
  std::size_t rect = dom.find("data-rect=\"", at);
  if (rect == std::string::npos || rect > tag_end) return r;
  std::sscanf(dom.c_str() + rect + 11, "%d,%d,%d,%d", &r[0], &r[1], &r[2], &r[3]);
  return r;
}

// The demo module set to read the files under "run" of `here`, writing there, with the rest of
// the configuration as `more` sets it.
void configure_demo_run(const TempFolder& here, const std::function<void(config::Config&)>& more = {}) {
  config::load_defaults();
  modules::test_support::use_demo_module();
  std::unique_lock lock(config::CONFIG().lock);
  config::CONFIG().value.output_dir = here.path.string();
  config::CONFIG().value.analysis_dir = {"run"};
  if (more) more(config::CONFIG().value);
  std::unique_lock rlock(REPORT().lock);
  REPORT().value.reset();
}

// The page the configured run writes; the configuration is set back to its defaults after.
void write_demo_page(std::string& page) {
  auto modules = core::file_search();
  ASSERT_EQ(modules.index(), 0u);
  ASSERT_FALSE(core::exec_modules(std::get<0>(modules)).has_value());
  auto written = core::write_results();
  ASSERT_EQ(written.index(), 0u) << std::get<1>(written);
  page = std::get<0>(written);
  config::load_defaults();
}

void put_in_head(std::string& page, const std::string& script) {
  const std::size_t head = page.find("<head>");
  ASSERT_NE(head, std::string::npos);
  page.insert(head + 6, script);
}

void put_before_body_end(std::string& page, const std::string& script) {
  const std::size_t body_end = page.rfind("</body>");
  ASSERT_NE(body_end, std::string::npos);
  page.insert(body_end, script);
}

// How long a probe may take on the real clock before its page is judged without its record: far
// more than it needs on a loaded two-core machine (the toolbox's whole tour takes some 15 s idle).
constexpr std::chrono::seconds kProbeLimit{300};

// The page, written as "probe.html" in `here`, as the browser holds it once its scripts have run:
// once its probe has set the body's attribute `done` (a record, or a mark that it is done), which
// is waited for on the real clock, up to a limit generous for a loaded machine. A browser that did
// not start or ended early is tried once more with a fresh profile; a page whose probe never ends
// is judged as it stands then.
std::string dump_probe(const std::string& browser, const TempFolder& here, const std::string& page,
                       const std::string& done, const std::string& profile = "profile-dom",
                       std::string* screenshot = nullptr) {
  const fs::path probe = here.path / "probe.html";
  std::ofstream(probe, std::ios::binary) << page;
  std::string dom;
  for (int attempt = 0; attempt < 2; ++attempt) {
    PageSession session(browser, here.path / (attempt == 0 ? profile : profile + "-again"));
    const bool reached =
        session.open_until(probe, "document.body && document.body.hasAttribute('" + done + "')", kProbeLimit);
    dom = session.dom();
    if (screenshot) *screenshot = session.screenshot();
    if (reached || !dom.empty()) break;
  }
  return dom;
}

// The probe's record from the dumped page: the body's data-probe attribute, unescaped.
Json probe_record(const std::string& dom) {
  const std::size_t at = dom.find("data-probe=\"");
  if (at == std::string::npos) return Json();
  std::string text = dom.substr(at + 12, dom.find('"', at + 12) - at - 12);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"&quot;", "\""},
                                 {"&lt;", "<"},
                                 {"&gt;", ">"},
                                 {"&#39;", "'"},
                                 {"&amp;", "&"}})
    for (std::size_t hit; (hit = text.find(from)) != std::string::npos;) text.replace(hit, from.size(), to);
  return Json::parse(text, nullptr, false);
}

TEST(ReportfoldPageInBrowser, OpensWithoutErrorsAndDrawsTableAndPlots) {
  const std::string browser = find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  TempFolder here{true};
  configure_demo_run(here);
  // The sixth sample's curve is a single point (a length distribution of reads of one length).
  for (int i = 1; i <= 6; ++i)
    here.write("run/s" + std::to_string(i) + ".fastq.demo",
               "reads " + std::to_string(1000 * i) + "\nbases " + std::to_string(150000 * i) + "\nversion 2.1\nat 1 " +
                   std::to_string(i) + (i < 6 ? "\nat 2 " + std::to_string(2 * i) : std::string()) + "\n");
  std::string page;
  ASSERT_NO_FATAL_FAILURE(write_demo_page(page));

  ASSERT_NO_FATAL_FAILURE(put_in_head(page, kErrorCatcher));
  ASSERT_NO_FATAL_FAILURE(put_before_body_end(page, kProbe));

  std::string screenshot;
  const std::string dom = dump_probe(browser, here, page, "data-errors", "profile-dom", &screenshot);
  ASSERT_NE(dom.find("data-errors=\"[]\""), std::string::npos) << dom.substr(0, 3000);
  EXPECT_NE(dom.find("id=\"rfz-error-dialog\" hidden"), std::string::npos);
  // The General Statistics table: a row per sample, the module's columns.
  EXPECT_NE(dom.find("id=\"general_stats_table\""), std::string::npos);
  for (int i = 1; i <= 6; ++i)
    EXPECT_NE(dom.find("data-original-sn=\"s" + std::to_string(i) + "\""), std::string::npos) << i;
  EXPECT_NE(dom.find(">Reads</th>"), std::string::npos);
  EXPECT_NE(dom.find("6,000"), std::string::npos);  // formatted as the header asks
  // Both plots were drawn by the charting script from the unpacked plot data.
  for (const char* id : {"demo_counts_plot", "demo_curve_plot"}) {
    std::size_t at = dom.find(std::string("id=\"") + id + "\"");
    ASSERT_NE(at, std::string::npos) << id;
    std::string tag = dom.substr(at, dom.find('>', at) - at);
    EXPECT_NE(tag.find("data-rendered=\"true\""), std::string::npos) << tag;
    EXPECT_EQ(tag.find("not_rendered"), std::string::npos) << tag;
    EXPECT_NE(dom.find("class=\"main-svg\"", at), std::string::npos) << id;
  }
  // The single point is drawn as a marker; the curves of two points and more as lines only.
  {
    const std::size_t curve = dom.find("id=\"demo_curve_plot\"");
    const std::size_t next = dom.find("class=\"hc-plot", dom.find('>', curve));
    const std::string drawn = dom.substr(curve, next == std::string::npos ? std::string::npos : next - curve);
    std::size_t points = 0;
    for (std::size_t at = drawn.find("class=\"point\""); at != std::string::npos;
         at = drawn.find("class=\"point\"", at + 1))
      ++points;
    EXPECT_EQ(points, 1u);
  }

  // The window as the probe left it: its places of the plots and the table are those of this view.
  const Image img = read_png(screenshot);
  ASSERT_GT(img.width, 0u) << "no screenshot";
  struct Area {
    const char* id;
    std::array<int, 3> colour;  // a colour the area must show
    double min_share;
  };
  const Area areas[] = {
      {"general_stats_table", {51, 51, 51}, 0.02},     // text
      {"demo_counts_plot", {0x43, 0x43, 0x48}, 0.05},  // the bases series' bars
      {"demo_curve_plot", {0x90, 0xed, 0x7d}, 0.003},  // the third sample's line
  };
  for (const auto& a : areas) {
    auto r = rect_of(dom, a.id);
    ASSERT_GT(r[2] * r[3], 10000) << a.id;
    ASSERT_LE(r[1] + r[3], static_cast<int>(img.height)) << a.id << " lies below the screenshot";
    Ink found = ink(img, r[0], r[1], r[2], r[3], a.colour);
    EXPECT_GT(found.share, a.min_share) << a.id;
    EXPECT_TRUE(found.colour) << a.id;
  }
}

// The user's column settings as the browser draws the table: a column renamed, one hidden and
// placed first.
TEST(ReportfoldPageInBrowser, ConfiguredColumnsRenamedHiddenAndMoved) {
  const std::string browser = find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  TempFolder here{true};
  configure_demo_run(here, [](config::Config& c) {
    c.table_columns_name["demo"] = Json{{"reads", "Renamed reads"}};
    c.table_columns_visible["demo"] = Json{{"bases", false}};
    c.table_columns_placement["demo"] = {{"bases", 1}};
  });
  here.write("run/s1.fastq.demo", "reads 1000\nbases 150000\n");
  std::string page;
  ASSERT_NO_FATAL_FAILURE(write_demo_page(page));
  // Each header cell of the table marked with whether the browser shows it.
  ASSERT_NO_FATAL_FAILURE(
      put_before_body_end(page,
                          "<script>window.addEventListener('load', function () { setTimeout(function () {"
                          "document.querySelectorAll('#general_stats_table thead th').forEach(function (th) {"
                          "th.setAttribute('data-shown', getComputedStyle(th).display !== 'none');});"
                          "document.body.setAttribute('data-probed', 'yes');}, 1000); });</script>"));
  const std::string dom = dump_probe(browser, here, page, "data-probed", "profile-columns");
  ASSERT_NE(dom.find("data-probed=\"yes\""), std::string::npos) << dom.substr(0, 2000);
  auto header = [&](const std::string& column) {
    const std::size_t at = dom.find("<th id=\"header_rfz-generalstats-demo-" + column + "\"");
    return at == std::string::npos ? std::string() : dom.substr(at, dom.find("</th>", at) - at);
  };
  const std::string reads = header("reads"), bases = header("bases");
  ASSERT_FALSE(reads.empty()) << dom.substr(0, 2000);
  ASSERT_FALSE(bases.empty());
  EXPECT_TRUE(reads.ends_with(">Renamed reads")) << reads;
  EXPECT_NE(reads.find("data-shown=\"true\""), std::string::npos) << reads;
  EXPECT_NE(bases.find("data-shown=\"false\""), std::string::npos) << bases;
  EXPECT_LT(dom.find("header_rfz-generalstats-demo-bases"), dom.find("header_rfz-generalstats-demo-reads"));
}

// More samples than the configured plot limit: the plots wait, under a warning,
// for its "Render all plots" button; a section's "Help" button shows and hides its help text, and
// a bar plot's "Percentages" button redraws it as shares, a line plot's "Log10" its axis and its
// data set button its second data set.
TEST(ReportfoldPageInBrowser, RenderAllPlotsButtonAndHelpToggle) {
  const std::string browser = find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  TempFolder here{true};
  configure_demo_run(here, [](config::Config& c) { c.num_datasets_plot_limit = 0; });
  here.write("run/s1.fastq.demo", "reads 1000\nbases 150000\nat 1 1\nat 2 2\n");
  std::string page;
  ASSERT_NO_FATAL_FAILURE(write_demo_page(page));
  ASSERT_NO_FATAL_FAILURE(put_in_head(page, kErrorCatcher));
  // Each step notes the warning's state, the help text's and which plots are drawn.
  ASSERT_NO_FATAL_FAILURE(put_before_body_end(
      page,
      "<script>window.addEventListener('load', function () { setTimeout(function () {"
      "var steps = []; var note = function () { var drawn = [];"
      "document.querySelectorAll('.hc-plot').forEach(function (el) {"
      "if (!el.classList.contains('not_rendered')) drawn.push(el.id); });"
      "var w = document.getElementById('rfz-render-warning'); var h = document.getElementById('demo_curve-help');"
      "steps.push({warning: !!w && !w.hidden, help: !!h && !h.hidden, drawn: drawn}); };"
      "note(); document.querySelector('#demo_curve .rfz-help-toggle').click(); note();"
      "document.querySelector('#demo_curve .rfz-help-toggle').click(); note();"
      "document.getElementById('rfz-render-plots').click();"
      "var bars = function () { return document.getElementById('demo_counts_plot').data.map(function (t) {"
      "return t.x.map(function (v) { return Math.round(v * 100) / 100; }); }); };"
      "setTimeout(function () { note(); var counts = bars();"
      "document.querySelector('.rfz-cpswitch[data-target=\"demo_counts_plot\"] "
      "button[data-action=\"percent\"]').click();"
      "var axis = function () { return document.getElementById('demo_curve_plot').layout.yaxis.type; };"
      "var linear = axis();"
      "document.querySelector('.rfz-logswitch[data-target=\"demo_curve_plot\"] button[data-action=\"log\"]').click();"
      "var ys = function () { return document.getElementById('demo_curve_plot').data[0].y; };"
      "var first = ys();"
      "document.querySelector('.rfz-dataset-switch[data-target=\"demo_curve_plot\"] button[data-index=\"1\"]').click();"
      "setTimeout(function () { document.body.setAttribute('data-bars', JSON.stringify([counts, bars(), linear, "
      "axis(), first, ys()]));"
      "document.body.setAttribute('data-steps', JSON.stringify(steps));"
      "document.body.setAttribute('data-errors', JSON.stringify(window.__errors)); }, 500); }, 1000);"
      "}, 1000); });</script>"));
  const std::string dom = dump_probe(browser, here, page, "data-errors", "profile-deferred");
  const std::size_t at = dom.find("data-steps=\"");
  ASSERT_NE(at, std::string::npos) << dom.substr(0, 3000);
  EXPECT_NE(dom.find("data-errors=\"[]\""), std::string::npos);
  std::string text = dom.substr(at + 12, dom.find('"', at + 12) - at - 12);
  for (std::size_t q; (q = text.find("&quot;")) != std::string::npos;) text.replace(q, 6, "\"");
  const Json steps = Json::parse(text);
  const Json none = Json::array(), both = Json::array({"demo_counts_plot", "demo_curve_plot"});
  EXPECT_EQ(steps, Json::array({Json{{"warning", true}, {"help", false}, {"drawn", none}},
                                Json{{"warning", true}, {"help", true}, {"drawn", none}},
                                Json{{"warning", true}, {"help", false}, {"drawn", none}},
                                Json{{"warning", false}, {"help", false}, {"drawn", both}}}))
      << steps.dump();
  // The bar plot's Percentages button shows each sample's share of its total; Log10 the line
  // plot's axis in logarithms; "Doubled" the line plot's second data set.
  const std::size_t b = dom.find("data-bars=\"");
  ASSERT_NE(b, std::string::npos);
  std::string bars = dom.substr(b + 11, dom.find('"', b + 11) - b - 11);
  for (std::size_t q; (q = bars.find("&quot;")) != std::string::npos;) bars.replace(q, 6, "\"");
  EXPECT_EQ(Json::parse(bars),
            Json::parse(R"([[[1000], [150000]], [[0.66], [99.34]], "linear", "log", [1, 2], [2, 4]])"))
      << bars;
}

// The many-samples warnings count samples: above the configured limit (50) the header's warning
// with its "Render all plots" button, and the plots wait for it; above 10 the toolbox's note that
// it can be slow. One General Statistics block holds every sample here.
TEST(ReportfoldPageInBrowser, ManySamplesWarningCountsSamples) {
  const std::string browser = find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  struct Case {
    int samples;
    bool warning, slow;
  };
  for (const Case& c : {Case{10, false, false}, Case{50, false, true}, Case{60, true, true}}) {
    SCOPED_TRACE(c.samples);
    TempFolder here{true};
    configure_demo_run(here);
    for (int i = 1; i <= c.samples; ++i)
      here.write("run/s" + std::to_string(i) + ".fastq.demo",
                 "reads " + std::to_string(1000 + i) + "\nbases 150000\nat 1 1\nat 2 " + std::to_string(i) + "\n");
    std::string page;
    ASSERT_NO_FATAL_FAILURE(write_demo_page(page));
    ASSERT_NO_FATAL_FAILURE(put_in_head(page, kErrorCatcher));
    ASSERT_NO_FATAL_FAILURE(put_before_body_end(
        page,
        "<script>window.addEventListener('load', function () { setTimeout(function () {"
        "var w = document.getElementById('rfz-render-warning'), b = document.getElementById('rfz-render-plots');"
        "var drawn = [];"
        "document.querySelectorAll('.hc-plot').forEach(function (el) {"
        "if (!el.classList.contains('not_rendered')) drawn.push(el.id); });"
        "document.body.setAttribute('data-probe', JSON.stringify({warning: !!w && w.offsetHeight > 0,"
        "button: !!b && b.textContent.trim(), slow: !!document.getElementById('rfz_toolbox_slow'),"
        "rows: document.querySelectorAll('#general_stats_table tbody tr').length, drawn: drawn,"
        "errors: window.__errors}));}, 1500); });</script>"));
    const Json found = probe_record(dump_probe(browser, here, page, "data-probe", "profile-many"));
    ASSERT_TRUE(found.is_object());
    EXPECT_EQ(found["errors"], Json::array());
    EXPECT_EQ(found["rows"], c.samples);
    EXPECT_EQ(found["warning"], c.warning);
    EXPECT_EQ(found["button"], c.warning ? Json("Render all plots") : Json(false));
    EXPECT_EQ(found["slow"], c.slow);
    EXPECT_EQ(found["drawn"].size(), c.warning ? 0u : 2u) << found["drawn"];
  }
}

// The files the page's markup and style sheets would load that it does not hold itself (scripts'
// bodies left out): a source of an image, a script or a frame, a style sheet's link, a url(...)
// of a style (a font, a background) that is not a data: URL.
std::vector<std::string> files_not_inside(const std::string& page) {
  std::string text;
  for (std::size_t at = 0;;) {
    const std::size_t open = page.find("<script", at);
    if (open == std::string::npos) {
      text.append(page, at, std::string::npos);
      break;
    }
    const std::size_t body = page.find('>', open);
    text.append(page, at, body + 1 - at);
    const std::size_t close = page.find("</script>", body);
    at = close == std::string::npos ? page.size() : close;
  }
  std::vector<std::string> named;
  for (const std::string key : {"src=\"", "href=\"", "url("}) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      // An anchor's address is a link to follow, not a file the page loads.
      if (key == "href=\"" && text.compare(text.rfind('<', at), 5, "<link") != 0) continue;
      std::size_t from = at + key.size();
      while (from < text.size() && (text[from] == '\'' || text[from] == '"' || text[from] == ' ')) ++from;
      if (text.compare(from, 5, "data:") != 0) named.push_back(text.substr(from, 60));
    }
  }
  return named;
}

// Everything the page asks for is inside it: no request leaves the page (a missing file would be
// one), every image decodes (the logos, the three favicons), the glyph font loads and draws the
// versions table's copy icon with a width, and no script errs.
TEST(ReportfoldPageInBrowser, EveryAssetIsThereAndTheCopyIconIsDrawn) {
  const std::string browser = find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  TempFolder here{true};
  configure_demo_run(here);
  here.write("run/s1.fastq.demo", "reads 1000\nbases 150000\nversion 2.1\nat 1 1\nat 2 2\n");
  std::string page;
  ASSERT_NO_FATAL_FAILURE(write_demo_page(page));
  ASSERT_NO_FATAL_FAILURE(put_in_head(
      page,
      "<script>window.__errors = []; window.addEventListener('error', function (e) {"
      "window.__errors.push(e.target && e.target !== window ? 'not loaded: ' + (e.target.src || e.target.href)"
      ": String(e.message)); }, true);</script>"));
  ASSERT_NO_FATAL_FAILURE(put_before_body_end(
      page,
      "<script>window.addEventListener('load', function () { setTimeout(function () {"
      "var requests = performance.getEntriesByType('resource').map(function (e) { return e.name; })"
      ".filter(function (n) { return n.indexOf('data:') !== 0; });"
      "var images = []; document.querySelectorAll('img').forEach(function (i) {"
      "images.push([i.className, i.complete && i.naturalWidth > 0]); });"
      "var icon = document.querySelector('.rfz_table_copy_btn .glyphicon-copy');"
      "document.fonts.ready.then(function () { return Promise.all(Array.prototype.map.call("
      "document.querySelectorAll('link[rel=icon]'), function (l) {"
      "return new Promise(function (done) { var i = new Image();"
      "i.onload = function () { done([l.getAttribute('sizes'), l.href.slice(0, 22), i.naturalWidth]); };"
      "i.onerror = function () { done([l.getAttribute('sizes'), l.href.slice(0, 22), 0]); }; i.src = l.href; }); })); "
      "})"
      ".then(function (icons) {"
      "var width = icon ? icon.getBoundingClientRect().width : -1;"
      "var glyph = icon ? getComputedStyle(icon, '::before').content : '';"
      "var fonts = []; document.fonts.forEach(function (f) { fonts.push([f.family.replace(/[\"']/g, ''), f.status]); "
      "});"
      "document.body.setAttribute('data-probe', JSON.stringify({requests: requests, images: images, fonts: fonts,"
      "icons: icons, width: width, glyph: glyph, errors: window.__errors})); }); }, 1500); });</script>"));
  EXPECT_EQ(files_not_inside(page), std::vector<std::string>());
  const Json found = probe_record(dump_probe(browser, here, page, "data-probe", "profile-assets"));
  ASSERT_TRUE(found.is_object());
  EXPECT_EQ(found["errors"], Json::array());
  EXPECT_EQ(found["requests"], Json::array());
  // The navigation's and the header's product logo, the footer's and the About panel's project logo.
  EXPECT_EQ(found["images"], Json::parse(R"([["side-nav-logo", true], ["rfz-maker-logo", true], ["rfz-logo", true],
      ["rfz-maker-logo", true]])"));
  EXPECT_EQ(found["icons"],
            Json::parse(R"([["16x16", "data:image/png;base64,", 16], ["32x32", "data:image/png;base64,", 32],
      ["96x96", "data:image/png;base64,", 96]])"));
  EXPECT_EQ(found["fonts"], Json::parse(R"([["Glyphicons Halflings", "loaded"]])"));
  EXPECT_EQ(found["glyph"], Json("\"\ue205\""));
  EXPECT_GT(found["width"].get<double>(), 5.0);
}

// Texts from input (the title, sample names from file names, versions from logs) never run as
// script in the page: each would push its mark if it did.
TEST(ReportfoldPageInBrowser, InjectedTextsDoNotRun) {
  const std::string browser = find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  TempFolder here{true};
  configure_demo_run(here, [](config::Config& c) {
    c.title = "QC <script>window.__pwned.push('title')</script>";
    c.subtitle = "<img src=x onerror=\"window.__pwned.push('subtitle')\">";
  });
  here.write("run/<img src=x onerror=window.__pwned.push('sample')>.fastq.demo",
             "reads 1000\nbases 150000\nversion <svg/onload=window.__pwned.push('version')>\nat 1 1\n");
  here.write("run/plain.fastq.demo", "reads 2000\nbases 300000\nversion 2.1\nat 1 2\n");
  std::string page;
  ASSERT_NO_FATAL_FAILURE(write_demo_page(page));

  ASSERT_NO_FATAL_FAILURE(put_in_head(page, "<script>window.__pwned = [];</script>"));
  ASSERT_NO_FATAL_FAILURE(put_before_body_end(
      page,
      "<script>window.addEventListener('load', function () { setTimeout(function () {"
      "document.body.setAttribute('data-pwned', JSON.stringify(window.__pwned));}, 2000); });</script>"));
  const std::string dom = dump_probe(browser, here, page, "data-pwned");
  ASSERT_NE(dom.find("data-pwned="), std::string::npos) << dom.substr(0, 3000);
  EXPECT_NE(dom.find("data-pwned=\"[]\""), std::string::npos) << dom.substr(dom.find("data-pwned="), 200);
  // They are shown as the text they are.
  EXPECT_NE(dom.find("QC &lt;script&gt;window.__pwned.push('title')&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(dom.find("&lt;svg/onload=window.__pwned.push('version')&gt;"), std::string::npos);
  EXPECT_NE(dom.find("&lt;img src=x onerror=window.__pwned.push('sample')&gt;"), std::string::npos);
}

// The program's own page for the trimmer's and assembler's reports: in the page as the browser
// holds it once the scripts have run, every id stands once, each plot is drawn into its own box
// (none into a heading) and every link of the navigation lands on a heading.
TEST(ReportfoldPageInBrowser, EveryIdOnceAndEachPlotInItsOwnBox) {
  const std::string browser = find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  TempFolder here{true};
  const fs::path data = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data";
  const auto copy = [&](const fs::path& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    here.write(to, text.str());
  };
  copy(data / "group_e/cutadapt/sampleA.log", "qc/cut/sampleA.log");
  copy(data / "group_e/cutadapt/sampleC.cutadapt.json", "qc/cut/sampleC.cutadapt.json");
  for (const char* log : {"qc/runs/A/megahit_out/log", "qc/runs/B/megahit_out/log", "qc/reruns/A.log"})
    copy(data / "group_l/megahit/asm1/megahit.log", log);
  here.write("reportfold_config.yaml",
             "sp:\n  cutadapt:\n    - contents: \"This is cutadapt\"\n      shared: true\n"
             "    - fn: \"*.cutadapt.json\"\n");
  const std::string run = "cd '" + here.path.string() + "' && timeout 120 '" +
                          (fs::path(ORVAN_BINARY_DIR) / "bin" / "reportfold").string() + "' qc -o out > run.txt 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0);
  std::ifstream in(here.path / "out/reportfold_report.html", std::ios::binary);
  std::ostringstream written;
  written << in.rdbuf();
  std::string page = written.str();
  ASSERT_NE(page.find("id=\"cutadapt_trimmed_sequences_3\""), std::string::npos);

  ASSERT_NO_FATAL_FAILURE(put_in_head(page, kErrorCatcher));
  ASSERT_NO_FATAL_FAILURE(put_before_body_end(
      page,
      "<script>window.addEventListener('load', function () { setTimeout(function () {"
      "var seen = {}, twice = [];"
      "document.querySelectorAll('[id]').forEach(function (el) {"
      "if (seen[el.id]) twice.push(el.id); seen[el.id] = true; });"
      "var boxes = [];"
      "document.querySelectorAll('.hc-plot').forEach(function (el) {"
      "boxes.push([el.id, el.getAttribute('data-rendered') === 'true', !!el.querySelector('svg')]); });"
      "var headings = [];"
      "document.querySelectorAll('h2, h3').forEach(function (el) {"
      "if (el.querySelector('svg')) headings.push(el.id); });"
      "var links = [];"
      "document.querySelectorAll('a.nav-l1, a.nav-l2').forEach(function (a) {"
      "var t = document.getElementById(a.getAttribute('href').slice(1));"
      "links.push([a.getAttribute('href'), t ? t.tagName : '', t ? t.textContent.trim() : '', "
      "a.textContent.trim()]); });"
      "document.body.setAttribute('data-probe', JSON.stringify({twice: twice, boxes: boxes, "
      "headings: headings, links: links, errors: window.__errors}));}, 2000); });</script>"));
  const std::string dom = dump_probe(browser, here, page, "data-probe");
  const Json found = probe_record(dom);
  ASSERT_TRUE(found.is_object()) << dom.substr(0, 3000);
  const std::string text = found.dump();
  EXPECT_EQ(found["errors"], Json::array());
  EXPECT_EQ(found["twice"], Json::array()) << text;
  EXPECT_EQ(found["headings"], Json::array()) << "a plot drawn into a heading";
  std::set<std::string> drawn;
  for (const Json& box : found["boxes"]) {
    EXPECT_TRUE(box[1].get<bool>()) << box;
    EXPECT_TRUE(box[2].get<bool>()) << box;
    drawn.insert(box[0].get<std::string>());
  }
  EXPECT_TRUE(drawn.count("cutadapt_trimmed_sequences_3")) << text;
  EXPECT_TRUE(drawn.count("cutadapt_filtered_reads_plot")) << text;
  std::size_t sections = 0;
  for (const Json& link : found["links"]) {
    const std::string href = link[0].get<std::string>();
    if (href == "#general_stats") continue;
    EXPECT_TRUE(link[1] == "H2" || link[1] == "H3") << link;
    // A link lands on the heading of its own name.
    EXPECT_EQ(link[2].get<std::string>().rfind(link[3].get<std::string>(), 0), 0u) << link;
    sections += link[1] == "H3";
  }
  EXPECT_GE(sections, 2u);
}

std::string slurp_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Three read-quality reports made by our read-quality program from real reads (the demo reads of
// Debian's unicycler-data: the short read pair as alpha_R1 and alpha_R2, the long reads as beta_R1,
// which pass, warn and fail different checks), and the configuration of two rename buttons and one
// show/hide button. Each header button and toolbox panel is used from script; after each step the
// probe notes the General Statistics rows shown and every plot's traces.
TEST(ReportfoldPageInBrowser, ToolboxAndHeaderButtonsActOnEveryTableAndPlot) {
  const std::string browser = find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  const fs::path reads = "/usr/share/unicycler-data/sample_data";
  const fs::path readlens = fs::path(ORVAN_BINARY_DIR) / "bin" / "readlens";
  if (!fs::exists(reads / "short_reads_1.fastq.gz")) GTEST_SKIP() << "no demo reads (scripts/install-deps)";
  if (::access(readlens.c_str(), X_OK) != 0) GTEST_SKIP() << "readlens is not built";
  TempFolder here{true};
  fs::create_directories(here.path / "reads");
  fs::create_directories(here.path / "qc");
  for (const auto& [name, file] : {std::pair<std::string, std::string>{"alpha_R1", "short_reads_1.fastq.gz"},
                                   {"alpha_R2", "short_reads_2.fastq.gz"},
                                   {"beta_R1", "long_reads_low_depth.fastq.gz"}})
    fs::create_symlink(reads / file, here.path / "reads" / (name + ".fastq.gz"));
  const std::string make = "cd '" + here.path.string() + "' && timeout 120 '" + readlens.string() +
                           "' --outdir qc --threads 2 reads/alpha_R1.fastq.gz reads/alpha_R2.fastq.gz "
                           "reads/beta_R1.fastq.gz > readlens.txt 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << slurp_file(here.path / "readlens.txt");
  here.write("reportfold_config.yaml",
             "show_hide_buttons: [\"Only R1\"]\nshow_hide_patterns: [[\"_R1\"]]\nshow_hide_mode: [\"show\"]\n"
             "sample_names_rename_buttons: [\"Original\", \"Short\"]\nsample_names_rename:\n"
             "  - [\"alpha_R1\", \"a1\"]\n  - [\"alpha_R2\", \"a2\"]\n  - [\"beta_R1\", \"b1\"]\n");
  const std::string run = "cd '" + here.path.string() + "' && timeout 120 '" +
                          (fs::path(ORVAN_BINARY_DIR) / "bin" / "reportfold").string() + "' qc -o out > run.txt 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0) << slurp_file(here.path / "run.txt");

  // Each sample's statuses as its data text gives them, in order: the heat map's cells.
  const std::vector<std::string> samples{"alpha_R1", "alpha_R2", "beta_R1"};
  std::map<std::string, std::vector<std::string>> statuses;
  std::string version;
  for (const auto& name : samples) {
    std::istringstream text(slurp_file(here.path / "qc" / (name + "_readlens") / "readlens_data.txt"));
    for (std::string line; std::getline(text, line);) {
      if (line.rfind("##ReadLens\t", 0) == 0) version = line.substr(11);
      if (line.rfind(">>", 0) != 0 || line == ">>END_MODULE") continue;
      statuses[name].push_back(line.substr(line.rfind('\t') + 1));
    }
    ASSERT_EQ(statuses[name].size(), 10u) << name;
  }
  std::set<std::string> kinds;
  for (const auto& [name, list] : statuses) kinds.insert(list.begin(), list.end());
  ASSERT_EQ(kinds, (std::set<std::string>{"pass", "warn", "fail"}));
  const Json labels = Json::parse(R"(["Basic Statistics", "Per Base Sequence Quality", "Per Sequence Quality Scores",
      "Per Base Sequence Content", "Per Sequence GC Content", "Per Base N Content", "Sequence Length Distribution",
      "Sequence Duplication Levels", "Overrepresented Sequences", "Adapter Content"])");
  const auto cell_of = [](const std::string& status) { return status == "pass" ? 1.0 : status == "warn" ? 0.5 : 0.25; };

  std::string page = slurp_file(here.path / "out/reportfold_report.html");
  ASSERT_NO_FATAL_FAILURE(put_in_head(
      page, "<script>" + slurp_file(fs::path(ORVAN_TEST_DIR) / "reportfold-report/tests/page_toolbox_probe.js") +
                "</script>"));
  const std::string dom = dump_probe(browser, here, page, "data-probe");
  const Json record = probe_record(dom);
  ASSERT_TRUE(record.is_object()) << dom.substr(0, 3000);
  EXPECT_EQ(record["errors"], Json::array());

  EXPECT_EQ(record["panels"], Json::parse(R"([["rfz_highlight", "Highlight samples"], ["rfz_rename", "Rename samples"],
      ["rfz_hide", "Hide samples"], ["rfz_export", "Export plots"], ["rfz_save", "Save settings"],
      ["rfz_citations", "Citations"], ["rfz_about", "About"]])"));

  // Per step: the General Statistics rows, and the samples of every plot's traces.
  std::map<std::string, Json> steps;
  for (const Json& s : record["steps"]) steps[s["step"].get<std::string>()] = s;
  const Json sequences = steps["loaded"]["sequences"];
  ASSERT_GT(sequences.get<int>(), 0);
  // shown: the names expected, by the names as found.
  const auto check = [&](const std::string& step, const std::vector<std::pair<std::string, std::string>>& shown) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(steps.count(step));
    const Json& s = steps[step];
    Json names = Json::array();
    for (const auto& [original, name] : shown) names.push_back(name);
    EXPECT_EQ(s["general_stats"], names);
    // The overrepresented sequences' table has a row per sequence, not per sample: all stay.
    EXPECT_EQ(s["sequences"], sequences);
    const Json& traces = s["traces"];
    ASSERT_EQ(traces.size(), 8u) << traces;
    for (auto plot = traces.begin(); plot != traces.end(); ++plot) {
      for (const Json& t : *plot) {
        if (t["type"] == "bar") {
          EXPECT_EQ(t["y"], names) << plot.key();
        } else if (t["type"] == "heatmap") {
          EXPECT_EQ(t["x"], names);
          EXPECT_EQ(t["y"], labels);
          Json z = Json::array();
          for (std::size_t r = 0; r < labels.size(); ++r) {
            Json row = Json::array();
            for (const auto& [original, name] : shown) row.push_back(cell_of(statuses[original][r]));
            z.push_back(std::move(row));
          }
          EXPECT_EQ(t["z"], z);
        } else {
          // A line's series is a sample's, or one of its adapters' ("sample - adapter").
          const std::string series = t["name"].get<std::string>();
          EXPECT_TRUE(
              std::any_of(shown.begin(), shown.end(),
                          [&](const auto& p) { return series == p.second || series.rfind(p.second + " - ", 0) == 0; }))
              << plot.key() << ": " << series;
        }
      }
      // Every sample shown has its line in each per-sample line plot.
      if (plot.key() != "readlens_adapter_content_plot" && !plot->empty() && (*plot)[0]["type"] == "scatter") {
        EXPECT_EQ(plot->size(), shown.size()) << plot.key();
      }
    }
  };
  const std::vector<std::pair<std::string, std::string>> all{
      {"alpha_R1", "alpha_R1"}, {"alpha_R2", "alpha_R2"}, {"beta_R1", "beta_R1"}};
  check("loaded", all);
  check("only R1", {{"alpha_R1", "alpha_R1"}, {"beta_R1", "beta_R1"}});
  check("only R1 undone", all);
  check("short", {{"alpha_R1", "a1"}, {"alpha_R2", "a2"}, {"beta_R1", "b1"}});
  check("short, only R1", {{"alpha_R1", "a1"}, {"beta_R1", "b1"}});
  check("original", all);
  check("highlight alpha_R", all);
  EXPECT_EQ(steps["highlight alpha_R"]["highlighted"],
            Json::parse(R"j([["alpha_R1", "rgb(0, 170, 0)"], ["alpha_R2", "rgb(0, 170, 0)"]])j"));
  for (const Json& t : steps["highlight alpha_R"]["traces"]["readlens_per_base_sequence_quality_plot"])
    EXPECT_EQ(t["colour"], t["name"].get<std::string>().rfind("alpha_R", 0) == 0 ? "#00aa00" : "#cccccc") << t;
  check("rename alpha_ to A-", {{"alpha_R1", "A-R1"}, {"alpha_R2", "A-R2"}, {"beta_R1", "beta_R1"}});
  check("and a regular expression", {{"alpha_R1", "A-R1"}, {"alpha_R2", "A-R2"}, {"beta_R1", "beta read 1"}});
  check("hide beta", {{"alpha_R1", "A-R1"}, {"alpha_R2", "A-R2"}});
  check("show only beta", {{"beta_R1", "beta read 1"}});
  check("cleared", all);
  EXPECT_EQ(record["saved_names"], Json::parse(R"(["my view"])"));
  check("loaded my view", {{"beta_R1", "beta read 1"}});

  // Export, with "Only R1" in force: each plot in four files, of the R1 samples only. The eight
  // plots of a format go into one archive (a browser drops downloads past its first few), and the
  // message says what was saved; one plot chosen is saved as its own file.
  const Json plot_ids = record["export_choices"];
  ASSERT_EQ(plot_ids.size(), 8u);
  // Each export, by what was asked: the file it handed the browser and the message it gave.
  std::map<std::string, std::pair<std::string, std::string>> exports, expected_exports;
  for (const Json& e : record["exports"])
    exports[e["export"].get<std::string>()] = {e["saved"].get<std::string>(), e["message"].get<std::string>()};
  std::set<std::string> saved_expected;
  for (const char* format : {"svg", "png", "tsv", "csv"}) {
    const std::string archive = std::string("reportfold_plots_") + format + ".zip";
    expected_exports[format] = {archive, "Saved " + archive + " holding 8 files."};
    saved_expected.insert(archive);
    Json members = Json::array();
    for (const Json& id : plot_ids) members.push_back(id.get<std::string>() + "." + format);
    std::sort(members.begin(), members.end());
    const Json& archives = record["archives"];
    EXPECT_EQ(archives.contains(archive) ? archives[archive] : Json(), members) << archive;
  }
  const std::string alone = plot_ids[0].get<std::string>() + ".tsv";
  expected_exports["one tsv"] = {alone, "Saved " + alone + "."};
  saved_expected.insert(alone);
  EXPECT_EQ(exports, expected_exports) << record["exports"].dump();
  // Nothing else was handed to the browser, and nothing twice.
  std::multiset<std::string> saved;
  for (const Json& name : record["saved"]) saved.insert(name.get<std::string>());
  EXPECT_EQ(saved, std::multiset<std::string>(saved_expected.begin(), saved_expected.end()));
  std::map<std::string, Json> files;
  for (const Json& f : record["files"]) files[f["name"].get<std::string>()] = f;
  EXPECT_EQ(files.size(), 32u);
  for (const Json& id : plot_ids)
    for (const char* format : {"svg", "png", "tsv", "csv"}) {
      const std::string name = id.get<std::string>() + "." + format;
      SCOPED_TRACE(name);
      ASSERT_TRUE(files.count(name));
      const Json& f = files[name];
      EXPECT_GT(f["size"].get<int>(), 40);
      const std::string text = f["text"].get<std::string>();
      if (std::string(format) == "png") {
        EXPECT_EQ(f["head"], Json::parse("[137, 80, 78, 71, 13, 10, 26, 10]"));
        continue;
      }
      if (std::string(format) == "svg") {
        EXPECT_EQ(text.rfind("<svg", 0), 0u);
      }
      EXPECT_EQ(text.find("alpha_R2"), std::string::npos);
      // (A plot of one series, the adapter plot here, draws no legend.)
      if (std::string(format) != "svg" || id != "readlens_adapter_content_plot") {
        EXPECT_NE(text.find("beta_R1"), std::string::npos);
      }
    }
  // The heat map's table: its header row of samples, then a row per section with the statuses.
  for (const auto& [format, sep] : {std::pair<std::string, std::string>{"tsv", "\t"}, {"csv", ","}}) {
    std::string expected = sep + "alpha_R1" + sep + "beta_R1\n";
    for (std::size_t r = 0; r < labels.size(); ++r)
      expected += labels[r].get<std::string>() + sep + statuses["alpha_R1"][r] + sep + statuses["beta_R1"][r] + "\n";
    EXPECT_EQ(files["readlens-status-check-heatmap." + format]["text"], expected) << format;
  }
  {
    const std::string counts = files["readlens_sequence_counts_plot.tsv"]["text"].get<std::string>();
    EXPECT_EQ(counts.rfind("Sample\tUnique Reads\tDuplicate Reads\nalpha_R1\t", 0), 0u) << counts;
    EXPECT_NE(counts.find("\nbeta_R1\t"), std::string::npos) << counts;
  }

  // "Copy table": the versions table as tab-separated text.
  EXPECT_EQ(record["clipboard"], Json::array({"Software\tVersion\nreadlens\t" + version + "\n"}));
  // Our own programs have no publication: the citations panel says so.
  EXPECT_EQ(record["citations_shown"], Json::parse(R"(["rfz_citations"])"));
  EXPECT_EQ(record["citations"], "Citations No tool of this report has a publication to cite.");
  EXPECT_EQ(record["about"].get<std::string>().rfind("About Reportfold v", 0), 0u);
}

}  // namespace browser_test
}  // namespace orvan::reportfold::report
