// The contig browser of whole runs opened in a real headless browser, without network: every page
// a run writes (with and without a reference, portable and not, one and two reference sequences,
// without report.html) asks only for files that are there and runs without a script error, and in each viewer every
// control changes the view: the zoom and move buttons, coordinates typed into the boxes, a contig
// searched. The menu's figures are checked against the report's. Skipped when no browser is
// installed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "orvan/asmqual/cli.hpp"
#include "orvan/asmqual/pipeline/pipeline.hpp"
#include "support.hpp"

namespace orvan::asmqual::pipeline {
namespace {

using namespace testing;
using nlohmann::json;

int run_args(std::vector<std::string> args) {
  args.insert(args.begin(), "asmqual");
  const CliParse parsed = parse_command_line(args);
  EXPECT_EQ(parsed.kind, CliParse::Kind::parsed) << parsed.text;
  return run(parsed.cli, args);
}

std::string find_browser() {
  for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return {};
}

// The page's DOM after load; every request that would leave the machine goes to a closed port. A
// browser that crashed (ended by a signal, seen under a loaded machine) is tried once more.
std::string dump_dom(const std::string& browser, const fs::path& page, const fs::path& profile) {
  const fs::path out = page.string() + ".dom";
  const std::string cmd = "timeout 120 '" + browser +
                          "' --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --proxy-server=http://127.0.0.1:9"
                          " --window-size=1400,1800 --virtual-time-budget=10000 --user-data-dir='" +
                          profile.string() + "' --dump-dom 'file://" + page.string() + "' > '" + out.string() +
                          "' 2>/dev/null";
  int status = std::system(cmd.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) > 128 && WEXITSTATUS(status) != 124) status = std::system(cmd.c_str());
  EXPECT_EQ(status, 0) << page;
  return slurp(out);
}

// Put first in the page's head: every file the page asks for that does not load, and every script
// error.
constexpr const char* kCatcher =
    "<script>window.__missing = []; window.__errors = [];"
    "window.addEventListener('error', function (e) { var t = e.target;"
    " if (t && t !== window && (t.src || t.href)) window.__missing.push(String(t.src || t.href));"
    " else window.__errors.push(String(e.message)); }, true);</script>";

// Put last in the page's body: after load, the controls of a viewer are worked one after the
// other and the range the view shows is read after each (from the two boxes and from the chart);
// the results are written into the page as JSON.
constexpr const char* kProbe = R"(<pre id="probe-result"></pre><script>
window.addEventListener('load', function () { setTimeout(function () {
  var r = { missing: window.__missing, errors: window.__errors.concat(window.pageErrors || []),
            built: document.body.getAttribute('data-built'), steps: [] };
  function range(step) {
    var c = document.getElementById('view-chart');
    var found = [];
    document.querySelectorAll('#view-chart rect.found').forEach(function (el) {
      found.push([+el.getAttribute('data-from'), +el.getAttribute('data-to')]);
    });
    r.steps.push({ step: step, start: $('#input_coords_start').val(), end: $('#input_coords_end').val(),
                   chart_start: c.getAttribute('data-start'), chart_end: c.getAttribute('data-end'),
                   drawn: document.querySelectorAll('#view-chart rect').length, found: found });
  }
  function enter(el) {
    el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', keyCode: 13, which: 13, bubbles: true }));
  }
  try {
    if (document.getElementById('view-chart')) {
      range('load');
      // The contig to search: the one drawn farthest right at load.
      var far = -1;
      document.querySelectorAll('#view-chart rect[data-name]').forEach(function (el) {
        var from = +el.getAttribute('data-from');
        if (from > far) { far = from; r.searched = el.getAttribute('data-name'); }
      });
      $('#zoom_in').click(); range('zoom_in');
      $('#move_right').click(); range('move_right');
      $('#move_left').click(); range('move_left');
      $('#zoom_out').click(); range('zoom_out');
      $('#input_coords_start').val('100000'); $('#input_coords_end').val('150,000');
      enter(document.getElementById('input_coords_end')); range('typed');
      $('#live_search').val(r.searched).autocomplete('search', r.searched);
      r.offered = $('.ui-autocomplete .ui-menu-item').map(function () { return $(this).text(); }).get();
      $('.ui-autocomplete .ui-menu-item').first().trigger('click'); range('search');
      var t = $('#input_contig_threshold');
      if (t.length) {
        r.threshold = t.val();
        $('#input_coords_start').val('1'); $('#input_coords_end').val('999999999');
        enter(document.getElementById('input_coords_end'));
        var before = document.querySelectorAll('#view-chart rect.faded').length;
        t.val('60000').trigger('change');
        r.faded = [before, document.querySelectorAll('#view-chart rect.faded').length];
      }
    }
  } catch (e) { r.errors.push('probe: ' + e); }
  document.getElementById('probe-result').textContent = JSON.stringify(r);
}, 500); });
</script>)";

std::string unescape(std::string s) {
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
      s.replace(at, from.size(), to);
  }
  return s;
}

// The page opened through a copy beside it (so that its relative names lead where the page's
// do) carrying the catcher and the probe.
json probe_page(const std::string& browser, const fs::path& page, const fs::path& profile) {
  std::string text = slurp(page);
  const std::size_t head = text.find("<head>");
  const std::size_t body_end = text.rfind("</body>");
  EXPECT_NE(head, std::string::npos) << page;
  EXPECT_NE(body_end, std::string::npos) << page;
  if (head == std::string::npos || body_end == std::string::npos) return json::object();
  text.insert(body_end, kProbe);
  text.insert(head + 6, kCatcher);
  const fs::path copy = page.parent_path() / (page.stem().string() + ".probe.html");
  write_text(copy, text);
  const std::string dom = dump_dom(browser, copy, profile);
  fs::remove(copy);
  const std::string open = "<pre id=\"probe-result\">";
  const std::size_t at = dom.find(open);
  const std::size_t end = at == std::string::npos ? at : dom.find("</pre>", at);
  EXPECT_NE(end, std::string::npos) << page;
  if (end == std::string::npos) return json::object();
  const json r = json::parse(unescape(dom.substr(at + open.size(), end - at - open.size())), nullptr, false);
  EXPECT_FALSE(r.is_discarded()) << page;
  return r.is_discarded() ? json::object() : r;
}

// Every file a page names (scripts, style sheets, links), relative to the page's folder, that is
// not there.
std::vector<std::string> missing_names(const fs::path& page) {
  std::vector<std::string> missing;
  // The markup only: what embedded scripts and style sheets hold is not a name the page asks for.
  std::string text = slurp(page);
  for (const auto& [open, close] :
       {std::pair<std::string, std::string>{"<script", "</script>"}, {"<style", "</style>"}}) {
    for (std::size_t at = 0; (at = text.find(open, at)) != std::string::npos;) {
      const std::size_t body = text.find('>', at);
      const std::size_t end = body == std::string::npos ? body : text.find(close, body);
      if (end == std::string::npos) break;
      text.erase(body + 1, end - body - 1);
      at = body + 1;
    }
  }
  static const std::regex attr("(?:src|href)=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), attr); it != std::sregex_iterator(); ++it) {
    const std::string name = unescape((*it)[1].str());
    if (name.empty() || name[0] == '#' || name.starts_with("data:") || name.find("://") != std::string::npos) continue;
    const std::string file = name.substr(0, name.find_first_of("?#"));
    std::error_code ec;
    if (!fs::is_regular_file(page.parent_path() / file, ec)) missing.push_back(name);
  }
  return missing;
}

long as_long(const json& v) { return v.is_string() ? std::stol(v.get<std::string>()) : -1; }

struct Range {
  long start = -1, end = -1;
};
Range range_of(const json& step) {
  Range r{as_long(step["start"]), as_long(step["end"])};
  // The boxes and the chart show the same range.
  EXPECT_EQ(step["start"], step["chart_start"]) << step.dump();
  EXPECT_EQ(step["end"], step["chart_end"]) << step.dump();
  return r;
}

// The controls of one viewer, worked by the probe: each changes the range as it should.
void check_controls(const json& r, long total, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_TRUE(r.contains("steps"));
  const auto& steps = r["steps"];
  ASSERT_EQ(steps.size(), 7u) << r.dump();
  const Range load = range_of(steps[0]), in = range_of(steps[1]), right = range_of(steps[2]), left = range_of(steps[3]),
              out = range_of(steps[4]), typed = range_of(steps[5]), searched = range_of(steps[6]);
  // At load the whole sequence (or all contigs end to end), drawn.
  EXPECT_EQ(load.start, 1);
  EXPECT_EQ(load.end, total);
  EXPECT_GT(steps[0]["drawn"].get<int>(), 0);
  // + narrows around the centre.
  EXPECT_LT(in.end - in.start, load.end - load.start);
  EXPECT_NEAR((in.start + in.end) / 2.0, (load.start + load.end) / 2.0, 1.0);
  // → and ← move by part of the width, which stays.
  EXPECT_GT(right.start, in.start);
  EXPECT_EQ(right.end - right.start, in.end - in.start);
  EXPECT_LT(left.start, right.start);
  EXPECT_EQ(left.end - left.start, in.end - in.start);
  // − widens.
  EXPECT_GT(out.end - out.start, left.end - left.start);
  // Typed coordinates (Enter) are the range shown, kept inside the sequence.
  EXPECT_EQ(typed.start, std::min(100000L, total - 50000));
  EXPECT_EQ(typed.end, std::min(150000L, total));
  // The search offers the contig, brings its blocks into view and marks them.
  ASSERT_TRUE(r.contains("searched")) << r.dump();
  EXPECT_EQ(r["offered"], json::array({r["searched"]}));
  EXPECT_NE(searched.start, typed.start);
  ASSERT_FALSE(steps[6]["found"].empty()) << r.dump();
  for (const auto& b : steps[6]["found"]) {
    EXPECT_GE(b[0].get<long>(), searched.start);
    EXPECT_LE(b[1].get<long>(), searched.end);
  }
}

void expect_clean(const json& r, const fs::path& page) {
  EXPECT_EQ(r.value("missing", json::array()), json::array()) << page;
  EXPECT_EQ(r.value("errors", json::array()), json::array()) << page;
}

// The fixture: a random 300 kb reference and five contigs cut from it that cover 95 % of it; the
// third joins two pieces that lie 50 kb apart on the reference (a relocation).
struct Fixture {
  fs::path dir, ref_one, ref_two, contigs;
};
Fixture make_fixture() {
  Fixture f;
  f.dir = fresh_dir("browser");
  const std::string ref = random_bases(300000, 207);
  auto piece = [&](std::size_t from, std::size_t to) { return ref.substr(from - 1, to - from + 1); };
  f.contigs = f.dir / "contigs.fasta";
  write_fasta(f.contigs, {{"contig_1", piece(1, 60000)},
                          {"contig_2", piece(60001, 120000)},
                          {"contig_3", piece(125001, 155000) + piece(205001, 235000)},
                          {"contig_4", piece(155001, 205000)},
                          {"contig_5", piece(235001, 290000)}});
  f.ref_one = f.dir / "reference.fasta";
  write_fasta(f.ref_one, {{"chromosome", ref}});
  // The same bases as two sequences, cut in the uncovered stretch 120001-125000.
  f.ref_two = f.dir / "two.fasta";
  write_fasta(f.ref_two, {{"seqA", ref.substr(0, 122500)}, {"seqB", ref.substr(122500)}});
  return f;
}

std::vector<fs::path> pages_of(const fs::path& out) {
  std::vector<fs::path> pages;
  for (const auto& e : fs::recursive_directory_iterator(out)) {
    if (e.path().extension() == ".html") pages.push_back(e.path());
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

std::string tsv_value(const fs::path& tsv, const std::string& row) {
  for (const auto& [name, cells] : read_tsv(tsv)) {
    if (name == row && !cells.empty()) return cells[0];
  }
  return {};
}

constexpr std::array<const char*, 8> kScripts = {"d3.js",
                                                 "jquery-1.8.2.min.js",
                                                 "jquery-ui.js",
                                                 "bootstrap/bootstrap.min.js",
                                                 "scripts/contigview_interface.js",
                                                 "scripts/contigview_utils.js",
                                                 "scripts/display_contigview.js",
                                                 "scripts/build_contigview.js"};
constexpr std::array<const char*, 4> kSheets = {"bootstrap/bootstrap.css", "common.css", "contigview.css",
                                                "jquery.css"};

TEST(ContigBrowserInBrowser, EveryPageOfEveryRoadLoadsAndEveryControlMovesTheView) {
  const std::string browser = find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  const Fixture f = make_fixture();
  struct Case {
    const char* name;
    const fs::path* reference;
    bool portable;
    bool html = true;
    bool contigview = true;
  };
  const Case cases[] = {{"noref", nullptr, true},
                        {"noref_files", nullptr, false},
                        {"ref", &f.ref_one, true},
                        {"ref_files", &f.ref_one, false},
                        {"two_refs", &f.ref_two, true},
                        {"two_refs_files", &f.ref_two, false},
                        {"noref_nohtml", nullptr, true, false},
                        {"ref_nohtml", &f.ref_one, false, false},
                        {"ref_nobrowser", &f.ref_one, false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = f.dir / c.name;
    std::vector<std::string> args = {f.contigs.string(), "-o", out.string(), "--threads", "1"};
    if (c.reference) args.insert(args.end(), {"-r", c.reference->string()});
    if (!c.portable) args.push_back("--no-portable-html");
    if (!c.html) args.push_back("--no-html");
    if (!c.contigview) args.push_back("--no-contigview");
    ASSERT_EQ(run_args(args), 0);
    const auto pages = pages_of(out);
    // Without report.html there is no browser either, so no menu leads to a missing report.
    if (!c.html) {
      EXPECT_EQ(pages, std::vector<fs::path>{});
      EXPECT_FALSE(fs::exists(out / "static"));
      continue;
    }
    // The report page's scripts and style sheets are written only where it does not embed them.
    EXPECT_EQ(fs::is_directory(out / "static"), !c.portable);
    std::size_t viewers = 0;
    for (const auto& page : pages) {
      SCOPED_TRACE(page.string());
      const bool report = page.filename() == "report.html";
      EXPECT_EQ(missing_names(page), std::vector<std::string>{});
      const json r = probe_page(browser, page, f.dir / "profile");
      expect_clean(r, page);
      if (report) continue;
      const std::string text = slurp(page);
      if (text.find("id=\"view-chart\"") == std::string::npos) continue;  // a menu
      ++viewers;
      EXPECT_EQ(r.value("built", ""), "yes");
      const bool size_viewer = text.find("input_contig_threshold") != std::string::npos;
      // The size viewer lays the contigs end to end (285 000 bases); the alignment viewer shows
      // its reference sequence.
      long total = 285000;
      if (!size_viewer) {
        total = !c.reference || *c.reference == f.ref_one                    ? 300000
                : page.filename().string().find("seqA") != std::string::npos ? 122500
                                                                             : 177500;
      }
      check_controls(r, total, page.filename().string());
      if (size_viewer) {
        // The threshold box starts at the minimum contig length; at 60 000 it fades the two
        // shorter contigs.
        EXPECT_EQ(r.value("threshold", ""), "500");
        EXPECT_EQ(r["faded"], json::array({0, 2}));
      }
      // Each viewer names the browser's twelve assets; the portable size viewer of the road
      // without a reference carries them in itself instead.
      const bool embedded = !c.reference && c.portable;
      for (const char* s : kScripts) {
        const std::string tag = std::string("<script type=\"text/javascript\" ") + (embedded ? "name=\"" : "src=\"") +
                                s + "\">" + (embedded ? "" : "</script>");
        EXPECT_NE(text.find(tag), std::string::npos) << s;
      }
      for (const char* s : kSheets) {
        const std::string tag = embedded
                                    ? std::string("<style type=\"text/css\" rel=\"stylesheet\" name=\"") + s + "\">"
                                    : std::string("<link rel=\"stylesheet\" type=\"text/css\" href=\"") + s + "\" />";
        EXPECT_NE(text.find(tag), std::string::npos) << s;
      }
      if (embedded) {
        EXPECT_EQ(text.find(" src=\""), std::string::npos);
      }
    }
    EXPECT_EQ(viewers, !c.contigview ? 0u : !c.reference ? 1u : *c.reference == f.ref_one ? 2u : 3u);
    if (!c.contigview) {
      EXPECT_EQ(pages, std::vector<fs::path>{out / "report.html"});
    }
  }

  // The menu's figures are the analysis's: 95 % of the one sequence covered, as the report says,
  // and the two blocks of the misassembled contig; with two sequences, one row each.
  const std::string fraction = tsv_value(f.dir / "ref" / "report.tsv", "Genome fraction (%)");
  EXPECT_EQ(fraction, "95.000");
  EXPECT_GE(std::stoi(tsv_value(f.dir / "ref" / "report.tsv", "# misassemblies")), 1);
  for (const fs::path& menu : {f.dir / "ref" / "contigview.html", f.dir / "ref" / "contigview" / "contigview.html"}) {
    const std::string text = slurp(menu);
    EXPECT_NE(text.find("mean genome fraction: " + fraction + "%,"), std::string::npos) << menu;
    EXPECT_NE(text.find("misassembled blocks: 2</p>"), std::string::npos) << menu;
  }
  const std::string two = slurp(f.dir / "two_refs" / "contigview.html");
  EXPECT_NE(two.find(">seqA</a></td><td>2</td><td>122,500</td><td>97.959</td><td>0</td></tr>"), std::string::npos)
      << two;
  EXPECT_NE(two.find(">seqB</a></td><td>4</td><td>177,500</td><td>92.958</td><td>2</td></tr>"), std::string::npos)
      << two;
}

}  // namespace
}  // namespace orvan::asmqual::pipeline
