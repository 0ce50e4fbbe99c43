// Rendered report pages in a real headless browser: their charts and tables must draw
// offline, and no request may leave the machine. Skipped when no browser is installed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <orvan/base/json.hpp>
#include <thread>
#include <vector>

#include "../reports/report_test_support.hpp"
#include "../support/chromium.hpp"
#include "../support/devtools.hpp"
#include "reports/html_report.hpp"

namespace orvan::engine {
namespace {
using testing::dump_dom;
using testing::find_browser;
using testing::LeakTrap;
using testing::SampleDir;

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_ = find_browser();
    if (browser_.empty()) GTEST_SKIP() << "no headless browser installed";
    ASSERT_GT(trap_.port(), 0);
  }
  std::string render_and_load(const std::string& id, const std::string& name) {
    auto answer = render_html_report(sample_.path, id);
    auto page = work_.path / name;
    std::ofstream(page, std::ios::binary) << answer["html"].get<std::string>();
    return dump_dom(browser_, page, work_.path / ("profile-" + name), trap_.port());
  }
  std::string browser_;
  SampleDir sample_, work_;
  LeakTrap trap_;
};

TEST_F(BrowserTest, ChartsAndAnnotationBrowserDrawOffline) {
  sample_.put("01_qc/readscrub/readscrub.html",
              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>readscrub report</title>\n"
              "<script src=\"https://cdn.plot.ly/plotly-2.35.2.min.js\"></script></head><body><h1>readscrub</h1>\n"
              "<div id=\"quality\" style=\"width:600px;height:300px\"></div>\n"
              "<script>Plotly.newPlot('quality', [{x:[1,2,3],y:[30,32,28],name:'mean',type:'scatter'}], "
              "{title:'Read1 quality'});</script>\n"
              "<p><a href=\"../readlens_raw/other.html\">other</a></p></body></html>\n");
  sample_.put("03_annotation/annotwell/genome.gff",
              "##gff-version 3\n##sequence-region contig_1 1 20000\n"
              "contig_1\tannotwell\tCDS\t100\t1500\t.\t+\t0\tID=c1;locus_tag=ARG_00001;gene=gyrA;product=DNA gyrase\n"
              "contig_1\tannotwell\trRNA\t3000\t4500\t.\t-\t.\tID=r1;product=16S ribosomal RNA\n"
              "contig_2\tannotwell\ttRNA\t10\t85\t.\t?\t.\tID=t1;product=tRNA-Ala\n");

  std::string chart = render_and_load("01_qc/readscrub/readscrub.html", "chart.html");
  EXPECT_NE(chart.find("class=\"main-svg\""), std::string::npos) << chart.substr(0, 2000);
  EXPECT_NE(chart.find("Read1 quality"), std::string::npos);

  std::string browser_page = render_and_load("annotation:03_annotation/annotwell/genome.gff", "annotations.html");
  EXPECT_NE(browser_page.find("<polygon"), std::string::npos) << browser_page.substr(0, 2000);
  EXPECT_NE(browser_page.find("ARG_00001"), std::string::npos);
  EXPECT_NE(browser_page.find("Localiser"), std::string::npos);
  EXPECT_NE(browser_page.find("Page 1 / 1"), std::string::npos);

  EXPECT_EQ(trap_.page_hosts(), std::vector<std::string>{});
}

TEST_F(BrowserTest, LinksToCataloguedReportsBecomeMessagesToTheParent) {
  sample_.put("01_qc/readlens_raw/other.html", "<p>other</p>");
  sample_.put("01_qc/readscrub/readscrub.html",
              "<html><body><a id=\"in\" href=\"../readlens_raw/other.html\">o</a>"
              "<a id=\"out\" href=\"https://example.org/\">e</a><script>window.addEventListener('load', function () {"
              "document.getElementById('in').click(); document.getElementById('out').click();"
              "parent.postMessage('notice ' + !!document.getElementById('orvan-link-notice'), '*');});</script>"
              "</body></html>");
  std::string page = render_html_report(sample_.path, "01_qc/readscrub/readscrub.html")["html"];
  std::string attribute;
  for (char c : page) attribute += c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
  // The desktop shows reports in an opaque sandboxed frame, as here.
  auto parent = work_.path / "parent.html";
  std::ofstream(parent) << "<html><body><p id=\"log\">messages:</p><iframe sandbox=\"allow-scripts\" srcdoc=\""
                        << attribute
                        << "\"></iframe><script>window.addEventListener('message', function (e) {"
                           "document.getElementById('log').textContent += ' ' + JSON.stringify(e.data);});</script>"
                           "</body></html>";
  // Messages between frames are delivered in real time, which a budget of virtual time does not
  // wait for: the page runs on the real clock and its log is read until both messages are there,
  // up to a limit generous for a loaded machine.
  const std::string expected = R"(messages: {"orvanReport":"01_qc/readlens_raw/other.html"} "notice true")";
  testing::DevToolsBrowser b(browser_, work_.path / "profile-parent", trap_.port());
  ASSERT_TRUE(b.started());
  const nlohmann::json target = b.call("Target.createTarget", {{"url", "about:blank"}});
  ASSERT_TRUE(target.contains("targetId")) << target.dump();
  const std::string session =
      b.call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}).value("sessionId", "");
  ASSERT_FALSE(session.empty());
  b.call("Page.navigate", {{"url", "file://" + parent.string()}}, session);
  std::string log;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (log != expected && std::chrono::steady_clock::now() < deadline) {
    const nlohmann::json r = b.call(
        "Runtime.evaluate",
        {{"expression", "(document.getElementById('log') || {}).textContent || ''"}, {"returnByValue", true}}, session);
    log = r.value("result", nlohmann::json::object()).value("value", "");
    if (log != expected) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(log, expected);
  EXPECT_EQ(trap_.page_hosts(), std::vector<std::string>{});
}

TEST_F(BrowserTest, TrapSeesARequestThatLeaves) {
  // Control: a page without the offline assembly does reach the network (the trap).
  auto page = work_.path / "leaky.html";
  std::ofstream(page) << "<html><body><img src=\"http://leak.example/x.png\"></body></html>";
  dump_dom(browser_, page, work_.path / "profile-leaky", trap_.port());
  // The trap may still be reading the request when the browser exits: it is waited for, up to a
  // limit generous for a loaded machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (trap_.page_hosts().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(trap_.page_hosts(), std::vector<std::string>{"leak.example"});
}

}  // namespace
}  // namespace orvan::engine
