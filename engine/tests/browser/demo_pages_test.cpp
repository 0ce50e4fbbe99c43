// The demo's report pages in a real headless browser: the sample's viewer opens each page of its
// list, and every link of every page opens the page it names (its file there, its own title), as
// the desktop's frame does it. The pages are those scripts/demo-pages writes, drawn by the engine
// from a sample folder holding the assembly-quality program's real output (whose report, menu and
// size viewer link to each other) and an annotation, given alone or inside a run folder. Skipped
// when no browser is installed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <orvan/base/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../reports/report_test_support.hpp"
#include "../support/chromium.hpp"
#include "../support/devtools.hpp"

namespace orvan::engine::demo_pages_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::SampleDir;
using testing::slurp;
using testing::TempDir;

const fs::path kEngine = ORVAN_BINARY_DIR "/bin/orvan-engine";
const fs::path kAsmqual = ORVAN_BINARY_DIR "/bin/asmqual";
const fs::path kWriter = fs::path(ORVAN_SOURCE_DIR) / "scripts" / "demo-pages";
const fs::path kDemoGenome = "/usr/share/unicycler-data/sample_data/reference.fasta";

// Added to each page of a copy of the pages: once loaded (and its own scripts have drawn their
// links), the page tells its parent where it is, its title and its links (in-page anchors left
// out); asked to, it clicks one, and tells whether that showed the engine's notice instead of
// leaving the page.
constexpr const char* kProbe = R"(<script>(function () {
  function links() {
    return Array.prototype.filter.call(document.querySelectorAll('a[href]'), function (a) {
      var h = a.getAttribute('href'); return h && h.charAt(0) !== '#'; });
  }
  function tell(extra) {
    var p = {where: decodeURI(location.pathname), title: document.title,
             links: links().map(function (a) { return a.getAttribute('href'); })};
    for (var k in extra) p[k] = extra[k];
    parent.postMessage({probe: p}, '*');
  }
  window.addEventListener('message', function (e) {
    if (e.source !== parent || !e.data || typeof e.data.click !== 'number') return;
    links()[e.data.click].click();
    setTimeout(function () { tell({clicked: true, notice: !!document.getElementById('orvan-link-notice')}); }, 200);
  });
  window.addEventListener('load', function () { setTimeout(function () { tell({}); }, 300); });
})();</script>)";

// Added to the viewer: opens each page of its list in turn, then, for each distinct link of the
// page, the page again and a click on that link, and writes what the frame then shows as one
// JSON line per step into the document.
constexpr const char* kHarness = R"(<script>(function () {
  var log = document.createElement('pre'); log.id = 'harness-log'; document.body.appendChild(log);
  function note(o) { log.textContent += JSON.stringify(o) + '\n'; }
  var frame = document.getElementById('page');
  var list = Array.prototype.slice.call(document.querySelectorAll('nav a[href]'));
  note({list: list.map(function (a) { return a.getAttribute('href'); })});
  var steps = list.map(function (a, j) { return {list: j, click: -1}; });
  var current = null, waiting = null, started = false;
  function next() {
    current = steps.shift();
    if (!current) { note({done: true}); return; }
    waiting = 'page';
    list[current.list].click();
  }
  window.addEventListener('message', function (e) {
    if (e.source !== frame.contentWindow || !e.data || !e.data.probe) return;
    var p = e.data.probe, page = list.length ? list[current ? current.list : 0].getAttribute('href') : '';
    if (!started) { started = true; next(); return; }
    if (waiting === 'page' && !p.clicked) {
      if (current.click < 0) {
        note({page: page, opened: p});
        for (var i = p.links.length - 1; i >= 0; --i) {
          if (p.links.indexOf(p.links[i]) === i) steps.unshift({list: current.list, click: i, href: p.links[i]});
        }
        next();
        return;
      }
      waiting = 'target';
      frame.contentWindow.postMessage({click: current.click}, '*');
    } else if (waiting === 'target') {
      if (p.clicked && !p.notice) return;  // the page asked its parent for the report: wait for it
      note(p.clicked ? {page: page, link: current.href, notice: true} : {page: page, link: current.href, opened: p});
      next();
    }
  });
})();</script>)";

// The text of the page's first title element ("" without one).
std::string title_of(const fs::path& page) {
  const std::string text = slurp(page);
  const std::size_t open = text.find("<title>");
  if (open == std::string::npos) return "";
  const std::size_t from = open + 7, close = text.find("</title>", from);
  return close == std::string::npos ? "" : text.substr(from, close - from);
}

std::string unescape_text(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 5, "&amp;") == 0) {
      out += '&', i += 4;
    } else if (text.compare(i, 4, "&lt;") == 0) {
      out += '<', i += 3;
    } else if (text.compare(i, 4, "&gt;") == 0) {
      out += '>', i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct Click {
  std::string page, link;
};

// Runs the viewer of one sample's pages folder with every page probed, checks each step, and
// returns the links clicked.
std::vector<Click> check_viewer(const std::string& browser, const fs::path& pages, const TempDir& work) {
  SCOPED_TRACE(pages.string());
  const fs::path copy = work.path / pages.filename();
  fs::copy(pages, copy, fs::copy_options::recursive);
  for (const auto& e : fs::recursive_directory_iterator(copy)) {
    if (e.is_regular_file() && e.path().extension() == ".html" && e.path() != copy / "index.html") {
      std::ofstream(e.path(), std::ios::app | std::ios::binary) << kProbe;
    }
  }
  std::ofstream(copy / "index.html", std::ios::app | std::ios::binary) << kHarness;

  testing::LeakTrap trap;
  const std::string dom =
      testing::dump_dom(browser, copy / "index.html", work.path / ("profile-" + copy.filename().string()), trap.port(),
                        {.virtual_ms = 60000, .frames_in_one_process = true});
  const std::size_t open = dom.find("<pre id=\"harness-log\">");
  EXPECT_NE(open, std::string::npos) << dom.substr(0, 2000);
  if (open == std::string::npos) return {};
  const std::size_t from = open + std::string("<pre id=\"harness-log\">").size();
  std::istringstream lines(unescape_text(dom.substr(from, dom.find("</pre>", from) - from)));
  std::vector<json> steps;
  for (std::string line; std::getline(lines, line);) steps.push_back(json::parse(line));
  EXPECT_FALSE(steps.empty());
  EXPECT_TRUE(!steps.empty() && steps.back().contains("done"))
      << "the run stopped after " << steps.size() << " steps: " << (steps.empty() ? "" : steps.back().dump());

  // The list: a page for every report the engine shows (HTML reports and annotation browsers),
  // each HTML report under its identifier's own folders.
  std::set<std::string> listed, shown;
  if (!steps.empty() && steps.front().contains("list")) {
    for (const auto& href : steps.front()["list"]) listed.insert(href.get<std::string>());
  }
  std::size_t reports = 0;
  for (const auto& entry : json::parse(slurp(pages / "index.json"))) {
    if (entry["kind"] == "html") {
      EXPECT_TRUE(listed.count(entry["id"].get<std::string>())) << entry["id"];
    }
    reports += entry["kind"] == "html" || entry["kind"] == "annotation";
  }
  EXPECT_EQ(listed.size(), reports);

  auto expect_opened = [&](const json& step, const fs::path& file) {
    ASSERT_TRUE(step.contains("opened")) << step.dump();
    const json& p = step["opened"];
    EXPECT_EQ(p["where"].get<std::string>(), (copy / file).string()) << step.dump();
    const std::string title = title_of(copy / file);
    EXPECT_FALSE(title.empty()) << file;
    EXPECT_EQ(p["title"].get<std::string>(), title) << step.dump();
  };
  std::vector<Click> clicks;
  for (const auto& step : steps) {
    if (!step.contains("page")) continue;
    const std::string page = step["page"];
    if (!step.contains("link")) {
      shown.insert(page);
      expect_opened(step, page);
      continue;
    }
    const std::string link = step["link"];
    clicks.push_back({page, link});
    if (link.find("://") != std::string::npos) {
      // An outside address opens nothing offline: the engine's notice says so.
      EXPECT_TRUE(step.value("notice", false)) << step.dump();
    } else {
      expect_opened(step, (fs::path(page).parent_path() / link).lexically_normal());
    }
  }
  EXPECT_EQ(shown, listed);
  EXPECT_EQ(trap.page_hosts(), std::vector<std::string>{});
  return clicks;
}

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

TEST(DemoPages, EveryLinkOpensItsPage) {
  const std::string browser = testing::find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  if (!fs::exists(kAsmqual) || !fs::exists(kDemoGenome)) GTEST_SKIP() << "asmqual or the demo reference not available";
  SampleDir sample;
  TempDir out, work;
  // The stage's own command line (the engine's, without a reference).
  ASSERT_EQ(run("'" + kAsmqual.string() + "' '" + kDemoGenome.string() + "' -o '" +
                (sample.path / "02_assembly/asmqual").string() + "' --threads 1"),
            0);
  sample.put("03_annotation/annotwell/S1.gff",
             "##gff-version 3\n##sequence-region contig_1 1 20000\n"
             "contig_1\tannotwell\tCDS\t100\t1500\t.\t+\t0\tID=c1;locus_tag=ARG_00001;gene=gyrA;product=DNA gyrase\n");
  const fs::path pages = out.path / "S1";
  ASSERT_EQ(run("'" + kWriter.string() + "' '" + kEngine.string() + "' '" + sample.path.string() + "' '" +
                pages.string() + "'"),
            0);
  for (const char* file : {"02_assembly/asmqual/report.html", "02_assembly/asmqual/contigview.html",
                           "02_assembly/asmqual/contigview_viewers/contig_size_viewer.html",
                           "annotation/03_annotation/annotwell/S1.gff.html", "index.html"})
    EXPECT_TRUE(fs::is_regular_file(pages / file)) << file;

  const std::vector<Click> clicks = check_viewer(browser, pages, work);
  // The report's link to its contig browser, the menu's two links and the size viewer's way back.
  std::set<std::pair<std::string, std::string>> clicked;
  for (const auto& c : clicks) clicked.insert({c.page, c.link});
  const std::set<std::pair<std::string, std::string>> expected = {
      {"02_assembly/asmqual/report.html", "contigview_viewers/contig_size_viewer.html"},
      {"02_assembly/asmqual/contigview.html", "contigview_viewers/contig_size_viewer.html"},
      {"02_assembly/asmqual/contigview.html", "report.html"},
      {"02_assembly/asmqual/contigview_viewers/contig_size_viewer.html", "../contigview.html"}};
  EXPECT_EQ(clicked, expected);

  // The same sample in a run folder, given whole: each sample's pages go to its own folder and
  // link as from the sample's folder.
  const fs::path run_folder = out.path / "run-1";
  fs::create_directories(run_folder);
  fs::copy(sample.path, run_folder / "S1", fs::copy_options::recursive);
  std::ofstream(run_folder / "request.json")
      << R"({"request_version":"1.0.0","batch_name":"lot","profile":"arg_detection","context":"isolate",)"
      << R"("threads":1,"memory_gib":1,"output_parent":")" << out.path.string()
      << R"(","samples":[{"sample_id":"S1","input_kind":"fasta","files":["c.fa"]},)"
      << R"({"sample_id":"S2","input_kind":"fasta","files":["d.fa"]}],"tools":{}})";
  const fs::path run_pages = out.path / "run pages";
  ASSERT_EQ(run("'" + kWriter.string() + "' '" + kEngine.string() + "' '" + run_folder.string() + "' '" +
                run_pages.string() + "'"),
            0);
  EXPECT_FALSE(fs::exists(run_pages / "index.html"));
  EXPECT_FALSE(fs::exists(run_pages / "S2"));  // a sample without pages (its folder absent)
  TempDir run_work;
  const std::vector<Click> run_clicks = check_viewer(browser, run_pages / "S1", run_work);
  std::set<std::pair<std::string, std::string>> run_clicked;
  for (const auto& c : run_clicks) run_clicked.insert({c.page, c.link});
  EXPECT_EQ(run_clicked, expected);
}

// What clicks on the buttons `buttons` of a page save, in a real browser whose saves go to
// `downloads`: the page `page` opened alone, or, with `in_frame`, the viewer `page` whose frame
// shows it. Each click is a person's (the browser takes it as a user's gesture). Returns the names
// and contents of the files saved once `expected` of them are whole (waited for up to two minutes,
// generous for a loaded machine), and the viewer frame's sandbox.
struct Saved {
  std::map<std::string, std::string> files;
  std::string sandbox;
};
Saved save_by_clicks(const std::string& browser, const fs::path& page, bool in_frame,
                     const std::vector<std::string>& buttons, std::size_t expected, const fs::path& downloads,
                     const fs::path& profile) {
  Saved saved;
  fs::create_directories(downloads);
  testing::LeakTrap trap;
  testing::DevToolsBrowser b(browser, profile, trap.port());
  EXPECT_TRUE(b.started());
  if (!b.started()) return saved;
  EXPECT_FALSE(b.call("Browser.setDownloadBehavior",
                      {{"behavior", "allow"}, {"downloadPath", downloads.string()}, {"eventsEnabled", true}})
                   .contains("error"));
  const json target = b.call("Target.createTarget", {{"url", "about:blank"}});
  EXPECT_TRUE(target.contains("targetId")) << target.dump();
  if (!target.contains("targetId")) return saved;
  const json attached = b.call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}});
  const std::string session = attached.value("sessionId", "");
  EXPECT_FALSE(session.empty()) << attached.dump();
  b.call("Page.enable", json::object(), session);
  b.call("Runtime.enable", json::object(), session);
  b.forget_events();  // those of the blank page
  b.call("Page.navigate", {{"url", "file://" + page.string()}}, session);
  EXPECT_TRUE(b.wait_event(
      "Page.loadEventFired", [](const json&) { return true; }, std::chrono::seconds(30)));
  json tree = b.call("Page.getFrameTree", json::object(), session);
  std::string frame = tree["frameTree"]["frame"].value("id", "");
  if (in_frame) {
    const json children = tree["frameTree"].value("childFrames", json::array());
    EXPECT_EQ(children.size(), 1u) << tree.dump();
    if (children.size() != 1) return saved;
    frame = children[0]["frame"].value("id", "");
    const json sandbox = b.call(
        "Runtime.evaluate",
        {{"expression", "document.getElementById('page').getAttribute('sandbox')"}, {"returnByValue", true}}, session);
    saved.sandbox = sandbox.value("result", json::object()).value("value", "");
  }
  const auto context = b.wait_event(
      "Runtime.executionContextCreated",
      [&](const json& p) {
        const json& aux = p["context"].value("auxData", json::object());
        return aux.value("frameId", "") == frame && aux.value("isDefault", false);
      },
      std::chrono::seconds(10));
  EXPECT_TRUE(context);
  if (!context) return saved;
  const int id = (*context)["context"]["id"];
  for (const std::string& button : buttons) {
    const json clicked = b.call("Runtime.evaluate",
                                {{"expression", "document.getElementById('" + button + "').click(); true"},
                                 {"contextId", id},
                                 {"userGesture", true},
                                 {"returnByValue", true}},
                                session);
    EXPECT_EQ(clicked.value("result", json::object()).value("value", false), true) << button << ": " << clicked.dump();
  }
  // A file being saved is named apart until it is whole.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    saved.files.clear();
    bool partial = false;
    for (const auto& e : fs::directory_iterator(downloads)) {
      const std::string name = e.path().filename().string();
      if (name.ends_with(".crdownload"))
        partial = true;
      else
        saved.files[name] = slurp(e.path());
    }
    if ((!partial && saved.files.size() >= expected) || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(trap.page_hosts(), std::vector<std::string>{});
  return saved;
}

// The annotation browser's two exports save their files when the page is shown in the viewer's
// frame exactly as when it is opened alone: the frame lets the page's saves out (its sandbox
// allows scripts and downloads, nothing more). Before, the frame let no save out and the buttons
// did nothing, without a word.
TEST(DemoPages, ExportsSaveFromTheViewerAsFromThePageAlone) {
  const std::string browser = testing::find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  SampleDir sample;
  TempDir out, work;
  sample.put("03_annotation/annotwell/S1.gff",
             "##gff-version 3\n##sequence-region contig_1 1 20000\n"
             "contig_1\tannotwell\tCDS\t100\t1500\t.\t+\t0\tID=c1;locus_tag=ARG_00001;gene=gyrA;product=DNA gyrase\n"
             "contig_1\tannotwell\ttRNA\t2000\t2075\t.\t-\t.\tID=t1;product=tRNA-Leu\n");
  const fs::path pages = out.path / "S1";
  ASSERT_EQ(run("'" + kWriter.string() + "' '" + kEngine.string() + "' '" + sample.path.string() + "' '" +
                pages.string() + "'"),
            0);
  const fs::path alone = pages / "annotation/03_annotation/annotwell/S1.gff.html";
  ASSERT_TRUE(fs::is_regular_file(alone));
  const std::vector<std::string> buttons = {"save-table", "save-svg"};
  const Saved by_page =
      save_by_clicks(browser, alone, false, buttons, 2, work.path / "alone", work.path / "profile-alone");
  const Saved by_viewer = save_by_clicks(browser, pages / "index.html", true, buttons, 2, work.path / "viewer",
                                         work.path / "profile-viewer");
  std::set<std::string> names;
  for (const auto& [name, bytes] : by_page.files) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"annotations-filtrees.tsv", "contig_1.1-20000.svg"}));
  EXPECT_EQ(by_page.files.count("annotations-filtrees.tsv") ? by_page.files.at("annotations-filtrees.tsv") : "",
            "contig\tkind\tstart\tend\tstrand\tid\tgene\tproduct\tline\n"
            "contig_1\tCDS\t100\t1500\t+\tARG_00001\tgyrA\tDNA gyrase\t3\n"
            "contig_1\ttRNA\t2000\t2075\t-\tt1\t\ttRNA-Leu\t4\n");
  EXPECT_EQ(by_viewer.files, by_page.files);
  EXPECT_EQ(by_viewer.sandbox, "allow-scripts allow-downloads");
}

// A folder the engine refuses ends the writer with the engine's own message and status, and
// nothing written.
TEST(DemoPages, AFolderTheEngineRefusesIsSaidInItsWords) {
  TempDir dir;
  const fs::path missing = dir.path / "no such run";
  const fs::path pages = dir.path / "pages";
  const fs::path said = dir.path / "said.txt";
  const int status = std::system(("'" + kWriter.string() + "' '" + kEngine.string() + "' '" + missing.string() + "' '" +
                                  pages.string() + "' >/dev/null 2>'" + said.string() + "'")
                                     .c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(slurp(said), "Dossier illisible " + missing.string() + " : No such file or directory (os error 2)\n");
  EXPECT_FALSE(fs::exists(pages));
}

// The writer puts a page only below its pages folder: an identifier that is not a plain relative
// path (the engine lists none) is refused before anything is written for it.
TEST(DemoPages, PagesStayInsideTheirFolder) {
  struct Case {
    std::string id;  // below the case's folder when absolute
    bool written;
  };
  for (const Case& c : std::vector<Case>{{"02_assembly/asmqual/report.html", true},
                                         {"../outside.html", false},
                                         {"02_assembly/../../outside.html", false},
                                         {"/out/outside.html", false}}) {
    SCOPED_TRACE(c.id);
    TempDir dir;
    const std::string id = c.id.front() == '/' ? dir.path.string() + c.id : c.id;
    const fs::path engine = dir.path / "engine";
    const json entry = {{"id", id},        {"kind", "html"}, {"path", id},
                        {"size_bytes", 1}, {"title", "t"},   {"tool", "asmqual"}};
    std::ofstream(engine) << "#!/bin/sh\nif [ \"$1\" = reports ]; then cat <<'EOF'\n"
                          << json::array({entry}).dump() << "\nEOF\nelse echo '{\"html\": \"<p>page</p>\"}'; fi\n";
    fs::permissions(engine, fs::perms::owner_all);
    const fs::path pages = dir.path / "out" / "pages" / "S1";
    const int status = run("'" + kWriter.string() + "' '" + engine.string() + "' '" + dir.path.string() + "' '" +
                           pages.string() + "'");
    EXPECT_EQ(status == 0, c.written);
    EXPECT_EQ(fs::exists(pages / c.id), c.written);
    EXPECT_FALSE(fs::exists(dir.path / "out" / "outside.html"));
    EXPECT_FALSE(fs::exists(dir.path / "out" / "pages" / "outside.html"));
  }
}

// The same on the pages of a whole demo run (scripts/demo), when ORVAN_TEST_DEMO_PAGES names
// their folder (out/demo/pages): every sample's viewer.
TEST(DemoPages, EveryLinkOfADemoRunOpensItsPage) {
  const char* folder = std::getenv("ORVAN_TEST_DEMO_PAGES");
  if (!folder || !*folder) GTEST_SKIP() << "ORVAN_TEST_DEMO_PAGES names no demo run's pages";
  const std::string browser = testing::find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  TempDir work;
  std::size_t samples = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (!fs::is_regular_file(e.path() / "index.html")) continue;
    ++samples;
    check_viewer(browser, e.path(), work);
  }
  EXPECT_GT(samples, 0u);
}

}  // namespace
}  // namespace orvan::engine::demo_pages_test
