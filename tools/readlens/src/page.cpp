// The report page: inline style, embedded images, no script.
#include "page.hpp"

#include <ctime>

#include "icons.hpp"
#include "orvan/readlens/report.hpp"

namespace orvan::readlens {

// Builds the report page as one string, with icons embedded as base64 so that the page needs no
// image files. module_section wraps one module's finished HTML, and build_page places the joined
// sections behind a summary list. The two are tied by the anchor "M" plus index: a summary link
// works only if both were given the same index. Names are escaped here, but fragments and sections
// go in unchanged and must already be valid HTML.
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Exact size: each started group of three bytes becomes four letters, so 4 bytes need 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Adding to i instead of subtracting from the size avoids unsigned wrap on inputs shorter than
  // two bytes. The loop leaves zero, one or two bytes over.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte above 127 would otherwise spread its sign bits
    // over the other two. "Man" gives 0x4D616E, split into 19, 22, 5, 46, which is "TWFu".
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left gives two letters and "==", two give three letters and "=": "M" becomes "TQ=="
  // and "Ma" becomes "TWE=".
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

namespace {

// Uses the status value as an index, so the enum must run pass, warn, fail from 0 in the order of
// kAlt. The icon list is shifted by one because its first entry is the logo used by build_page.
std::string icon_img(ModuleStatus s) {
  static constexpr const char* kAlt[] = {"[PASS]", "[WARN]", "[FAIL]"};
  const auto idx = static_cast<std::size_t>(s);
  return "<img src=\"data:image/png;base64," + base64(icons()[idx + 1].bytes) + "\" alt=\"" + kAlt[idx] + "\">";
}

// The class and id names must match those written by module_section and build_page. On screen the
// header, summary and footer are fixed and div.main scrolls between them; its left offset of 18em
// equals the summary's width, so change both together. The fixed positions sit inside the screen
// block, so print keeps the normal page flow.
constexpr const char* kStyle = R"(
@media screen {
  div.summary {
    width: 18em;
    position:fixed;
    top: 3em;
    margin:1em 0 0 1em;
  }
  div.main {
    display:block;
    position:absolute;
    overflow:auto;
    height:auto;
    width:auto;
    top:4.5em;
    bottom:2.3em;
    left:18em;
    right:0;
    border-left: 1px solid #CCC;
    padding:0 0 0 1em;
    background-color: white;
    z-index:1;
  }
  div.header {
    background-color: #EEE;
    border:0;
    margin:0;
    padding: 0.5em;
    font-size: 200%;
    font-weight: bold;
    position:fixed;
    width:100%;
    top:0;
    left:0;
    z-index:2;
  }
  div.footer {
    background-color: #EEE;
    border:0;
    margin:0;
    padding:0.5em;
    height: 1.3em;
    overflow:hidden;
    font-size: 100%;
    font-weight: bold;
    position:fixed;
    bottom:0;
    width:100%;
    z-index:2;
  }
  img.indented {
    margin-left: 3em;
  }
}
@media print {
  img {
    max-width:100% !important;
    page-break-inside: avoid;
  }
  h2, h3 {
    page-break-after: avoid;
  }
  div.header {
    background-color: #FFF;
  }
}
body {
  font-family: sans-serif;
  color: #000;
  background-color: #FFF;
  border: 0;
  margin: 0;
  padding: 0;
}
div.header {
  border:0;
  margin:0;
  padding: 0.5em;
  font-size: 200%;
  font-weight: bold;
  width:100%;
}
#header_title {
  display:inline-block;
  float:left;
  clear:left;
}
#header_filename {
  display:inline-block;
  float:right;
  clear:right;
  font-size: 50%;
  margin-right:2em;
  text-align: right;
}
div.header h3 {
  font-size: 50%;
  margin-bottom: 0;
}
div.summary ul {
  padding-left:0;
  list-style-type:none;
}
div.summary ul li img {
  margin-bottom:-0.5em;
  margin-top:0.5em;
}
div.main {
  background-color: white;
}
div.module {
  padding-bottom:1.5em;
  padding-top:1.5em;
}
div.footer {
  background-color: #EEE;
  border:0;
  margin:0;
  padding: 0.5em;
  font-size: 100%;
  font-weight: bold;
  width:100%;
}
a {
  color: #000080;
}
a:hover {
  color: #800000;
}
h2 {
  color: #800000;
  padding-bottom: 0;
  margin-bottom: 0;
  clear:left;
}
table {
  margin-left: 3em;
  text-align: center;
}
th {
  text-align: center;
  background-color: #000080;
  color: #FFF;
  padding: 0.4em;
}
td {
  font-family: monospace;
  text-align: left;
  background-color: #EEE;
  color: #000;
  padding: 0.4em;
}
img {
  padding-top: 0;
  margin-top: 0;
  border-top: 0;
}
p {
  padding-top: 0;
  margin-top: 0;
  }
)";

}  // namespace

// The name is escaped and the fragment is not. The heading's id is the target of the summary link
// that build_page writes for the same index.
std::string module_section(std::size_t index, std::string_view name, ModuleStatus status, std::string_view fragment) {
  return "<div class=\"module\">\n<h2 id=\"M" + std::to_string(index) + "\">" + icon_img(status) + " " +
         html_escape(name) + "</h2>\n" + std::string(fragment) + "</div>\n";
}

std::string build_page(std::string_view file_name, const std::vector<PageEntry>& entries, std::string_view sections) {
  std::string page;
  // Only saves repeated growth; a longer page still fits.
  page.reserve(128 * 1024);
  const std::string name = html_escape(file_name);
  char date[64];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills the local struct, where plain localtime would return a static buffer shared between
  // threads. The page shows the local date.
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%a %d %b %Y", &local);
  page += "<!DOCTYPE html>\n<html>\n<head>\n<title>" + name + " ReadLens Report</title>\n";
  page += "<style type=\"text/css\">";
  page += kStyle;
  page += "\n</style>\n</head>\n<body>\n";
  page += "<div class=\"header\">\n<div id=\"header_title\"><img src=\"data:image/png;base64," +
          base64(icons()[0].bytes) + "\" alt=\"ReadLens\">ReadLens Report</div>\n<div id=\"header_filename\">" + date +
          "<br>" + name + "</div>\n</div>\n";
  page += "<div class=\"summary\">\n<h2>Summary</h2>\n<ul>\n";
  // One line per entry in the order given, so the caller must pass entries in the order of the
  // sections for the list to mirror the page.
  for (const auto& e : entries)
    page += "<li>" + icon_img(e.status) + " <a href=\"#M" + std::to_string(e.index) + "\">" + html_escape(e.name) +
            "</a></li>\n";
  page += "</ul>\n</div>\n<div class=\"main\">\n";
  // Inserted as is, since module_section has already escaped the names.
  page += sections;
  page += "</div>\n<div class=\"footer\">Produced by <a href=\"#\">ReadLens</a> (version " +
          std::string(kReportVersion) + ")</div>\n</body>\n</html>\n";
  return page;
}

}  // namespace orvan::readlens
