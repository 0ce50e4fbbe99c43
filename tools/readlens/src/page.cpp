// The report page: inline style, embedded images, no script.
#include "page.hpp"

#include <ctime>

#include "icons.hpp"
#include "orvan/readlens/report.hpp"

namespace orvan::readlens {

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string html_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

std::string icon_img(ModuleStatus s) {
  static constexpr const char* kAlt[] = {"[PASS]", "[WARN]", "[FAIL]"};
  const auto idx = static_cast<std::size_t>(s);
  return "<img src=\"data:image/png;base64," + base64(icons()[idx + 1].bytes) + "\" alt=\"" + kAlt[idx] + "\"/>";
}

}  // namespace

std::string build_page(std::string_view file_name, const std::vector<PageSection>& sections) {
  std::string page;
  page.reserve(128 * 1024);
  const std::string name = html_escape(file_name);
  char date[64];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%a %d %b %Y", &local);
  page += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + name +
          " ReadLens Report</title>\n<style type=\"text/css\">\n"
          "body{font-family:sans-serif;margin:0;color:#000;background:#fff}\n"
          ".header{position:fixed;top:0;left:0;right:0;height:60px;background:#eee;border-bottom:1px solid #999;"
          "padding:0 10px}\n.summary{position:fixed;top:70px;left:10px;width:20em}\n"
          ".main{margin:70px 10px 40px 23em}\n.footer{position:fixed;bottom:0;left:0;right:0;background:#eee;"
          "border-top:1px solid #999;padding:4px 10px;font-size:small}\n"
          "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:2px 6px}\n</style>\n</head>\n<body>\n";
  page += "<div class=\"header\"><div id=\"header_title\"><img src=\"data:image/png;base64," +
          base64(icons()[0].bytes) + "\" alt=\"ReadLens\"/>ReadLens Report</div><div id=\"header_filename\">" + date +
          "<br/>" + name + "</div></div>\n";
  page += "<div class=\"summary\">\n<h2>Summary</h2>\n<ul>\n";
  for (std::size_t i = 0; i < sections.size(); ++i)
    page += "<li>" + icon_img(sections[i].status) + "<a href=\"#M" + std::to_string(i) + "\">" +
            html_escape(sections[i].name) + "</a></li>\n";
  page += "</ul>\n</div>\n<div class=\"main\">\n";
  for (std::size_t i = 0; i < sections.size(); ++i) {
    page += "<div class=\"module\"><h2 id=\"M" + std::to_string(i) + "\">" + icon_img(sections[i].status) +
            html_escape(sections[i].name) + "</h2>\n" + sections[i].fragment + "</div>\n";
  }
  page += "</div>\n<div class=\"footer\">Produced by readlens (version " + std::string(kReportVersion) +
          ")</div>\n</body>\n</html>\n";
  return page;
}

}  // namespace orvan::readlens
