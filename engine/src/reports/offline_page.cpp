#include "reports/offline_page.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <optional>
#include <orvan/base/json.hpp>
#include <vector>

#include "orvan/base/error.hpp"
#include "platform/system_error.hpp"
#include "reports/chart_script.hpp"
#include "reports/html_scan.hpp"
#include "reports/report_index.hpp"
#include "runner/file_text.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;
namespace {

constexpr const char* kOffline = "Ressource non disponible hors connexion : ";
constexpr const char* kOutsideSample = "Ressource hors de l’échantillon";
constexpr const char* kStylesheetWithoutPath = "Feuille de style sans chemin";
constexpr const char* kImageTooLarge = "Image trop volumineuse";
constexpr const char* kImageFormat = "Format d’image non pris en charge";
// 32 MiB, measured on the file; a file of exactly this size is accepted. Base64 then makes it a
// third larger in the page.
constexpr std::uint64_t kImageLimit = 33554432;

// Runs before the page's own scripts: a sandboxed frame without storage makes cookie and
// storage access throw, which many report scripts do not expect.
constexpr std::string_view kStorageScript =
    "(function(){"
    "try{void document.cookie;}catch(e){var jar=new Map();"
    "Object.defineProperty(document,'cookie',{configurable:true,"
    "get:function(){var out=[];jar.forEach(function(v,k){out.push(k+'='+v);});return out.join('; ');},"
    "set:function(t){var s=String(t);var semi=s.indexOf(';');if(semi>=0)s=s.slice(0,semi);"
    "var eq=s.indexOf('=');if(eq<0)return;jar.set(s.slice(0,eq).trim(),s.slice(eq+1));}});}"
    "['localStorage','sessionStorage'].forEach(function(name){"
    "try{void window[name];}catch(e){var m=new Map();var store={"
    "getItem:function(k){k=String(k);return m.has(k)?m.get(k):null;},"
    "setItem:function(k,v){m.set(String(k),String(v));},"
    "removeItem:function(k){m.delete(String(k));},"
    "clear:function(){m.clear();},"
    "key:function(i){var keys=Array.from(m.keys());return i>=0&&i<keys.length?keys[i]:null;}};"
    "Object.defineProperty(store,'length',{get:function(){return m.size;}});"
    "Object.defineProperty(window,name,{configurable:true,value:store});}});"
    "})();";

// Both arguments are pasted into the script as literals, so they must already be JSON fit for a
// script element. The script resolves a link against the page's own path: from "02/a.html",
// "b.html" gives the key "02/b.html", and if the map has it, its id is posted to the parent
// window. Other links show a notice for five seconds, but fragments, "data:" and "blob:" keep
// their normal action. hasOwnProperty keeps a key such as "constructor" from matching an inherited
// property, and the final "true" listens in the capture phase, ahead of handlers on the link
// itself.
std::string link_listener(const std::string& map_json, const std::string& path_json) {
  std::string origin(kPlaceholderOrigin);
  return "document.addEventListener('click',function(event){"
         "var target=event.target;if(target&&target.nodeType!==1)target=target.parentElement;"
         "var link=target&&target.closest?target.closest('a[href]'):null;if(!link)return;"
         "var href=link.getAttribute('href')||'';"
         "if(!href||href.charAt(0)==='#'||href.indexOf('data:')===0||href.indexOf('blob:')===0)return;"
         "event.preventDefault();"
         "var reports=" + map_json + ";var id=null;var url=null;"
         "try{url=new URL(href,'" + origin + "/'+" + path_json + ");"
         "var key=decodeURI(url.pathname).replace(/^\\//,'');"
         "if(Object.prototype.hasOwnProperty.call(reports,key))id=reports[key];}catch(e){id=null;}"
         "if(id!==null&&url.origin==='" + origin + "'&&window.parent!==window){"
         "window.parent.postMessage({orvanReport:id},'*');return;}"
         "var notice=document.getElementById('orvan-link-notice');"
         "if(!notice){notice=document.createElement('p');notice.id='orvan-link-notice';document.body.appendChild(notice);}"
         "notice.setAttribute('style','position:fixed;bottom:10px;left:10px;background:#142d4d;color:white;"
         "padding:12px;z-index:2147483647');"
         "notice.textContent='Lien externe ou autre fichier : consultez les rapports des outils dans ORVAN.';"
         "setTimeout(function(){notice.remove();},5000);"
         "},true);";
}

// Expects the extension in lower case and without its dot; null means an unsupported format, which
// inline_image turns into an error.
const char* image_type(std::string_view ext) {
  if (ext == "png") return "image/png";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  return nullptr;
}

// Walks the matches of `find` over `text`, replacing each by what `replace` makes of it.
template <class Find, class Replace>
std::string rewrite(const std::string& text, Find find, Replace replace) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (auto span = find(text, pos)) {
    out.append(text, pos, span->begin - pos);
    out += replace(std::string_view(text).substr(span->begin, span->end - span->begin));
    // Continues after the match in the source text, so a replacement is not searched within the
    // same pass. `find` must return a non-empty span at or after `pos`, or the loop would not
    // advance.
    pos = span->end;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

std::string inline_script(const fs::path& sample, std::string_view report_path, std::string_view element) {
  auto src = html_attribute_value(element, "src");
  // An empty script without a source has nothing to load and stays as it is.
  if (!src) return std::string(element);
  std::string text;
  // Compared byte for byte: this one address is served from memory, while another web address ends
  // as an error in resolve_page_resource.
  if (*src == kChartScriptAddress) {
    const ChartScript& chart = chart_script();
    text.reserve(chart.script.size() + chart.licence.size() + 16);
    text += "/*\n";
    text += chart.licence;
    text += "\n*/\n";
    text += chart.script;
  } else {
    text = read_report_text(resolve_page_resource(sample, report_path, *src));
  }
  // The HTML parser ends a script at the first "</script", even inside a JavaScript string. In
  // such a string "<\/script" has the same value but does not end the element.
  return "<script>" + replace_all(text, "</script", "<\\/script") + "</script>";
}

std::string inline_stylesheet(const fs::path& sample, std::string_view report_path, std::string_view element) {
  auto rel = html_attribute_value(element, "rel");
  // Other links, such as icons, are left untouched; only a stylesheet must have a path.
  if (!rel || *rel != "stylesheet") return std::string(element);
  auto href = html_attribute_value(element, "href");
  if (!href) throw base::Error(kStylesheetWithoutPath);
  std::string text = read_report_text(resolve_page_resource(sample, report_path, *href));
  return "<style>" + replace_all(text, "</style", "<\\/style") + "</style>";
}

std::string inline_image(const fs::path& sample, std::string_view report_path, std::string_view element) {
  auto src = html_attribute_value(element, "src");
  // An image already held in a data address needs no file.
  if (!src || src->rfind("data:", 0) == 0) return std::string(element);
  fs::path file = resolve_page_resource(sample, report_path, *src);
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) platform::throw_system(errno);
  // Checked before the file is read, so an oversized image is never loaded into memory.
  if (static_cast<std::uint64_t>(info.st_size) > kImageLimit) throw base::Error(kImageTooLarge);
  const char* type = image_type(file_extension(file.filename().string()));
  if (!type) throw base::Error(kImageFormat);
  std::string address = std::string("data:") + type + ";base64," + base64_encode(read_bytes_file(file));
  // The address is swapped within the element, rather than the element rebuilt, so that attributes
  // such as width survive.
  return replace_all(element, *src, address);
}

}  // namespace

// Standard Base64 with padding: each group of three bytes gives four characters, and a shorter
// last group is filled up with "=".
std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    auto n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
             static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One byte left gives two characters and "==", two give three and "=". For the single byte "A"
  // (65), the top six bits are 16 and the low two, shifted, are 16 again, hence "QQ==".
  if (std::size_t rest = bytes.size() - i) {
    auto n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

fs::path resolve_page_resource(const fs::path& sample_folder, std::string_view report_path,
                               std::string_view reference) {
  // Refuses whatever is not a plain path relative to the report: fragments, paths from the root,
  // "//host" forms, anything with a scheme (the colon), queries and backslashes.
  if ((!reference.empty() && (reference.front() == '#' || reference.front() == '/')) ||
      reference.find_first_of(":?\\") != std::string_view::npos) {
    throw base::Error(kOffline + std::string(reference));
  }
  std::size_t last_slash = report_path.rfind('/');
  std::string candidate =
      (last_slash == std::string_view::npos ? std::string() : std::string(report_path.substr(0, last_slash + 1))) +
      std::string(reference);
  // The parts are views into `candidate`, which must stay unchanged until they are joined again.
  std::vector<std::string_view> kept;
  std::string_view rest = candidate;
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    // Report "02/qc/r.html" with "../img/x.png" becomes "02/img/x.png". With "../../../x.png" the
    // third ".." finds no folder left to drop, which is an error rather than a silent stop at the
    // sample folder.
    if (part == "..") {
      if (kept.empty()) throw base::Error(kOutsideSample);
      kept.pop_back();
    } else if (!part.empty() && part != ".") {
      kept.push_back(part);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string normalised;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) normalised += '/';
    normalised += kept[i];
  }
  return resolve_report_file(sample_folder, normalised);
}

std::string assemble_offline_page(const fs::path& sample_folder, std::string_view report_path, std::string_view page) {
  std::string text(page);
  text = rewrite(
      text, [](std::string_view t, std::size_t from) { return find_empty_script(t, from); },
      [&](std::string_view element) { return inline_script(sample_folder, report_path, element); });
  text = rewrite(
      text, [](std::string_view t, std::size_t from) { return find_start_tag(t, "link", from); },
      [&](std::string_view element) { return inline_stylesheet(sample_folder, report_path, element); });
  text = rewrite(
      text, [](std::string_view t, std::size_t from) { return find_start_tag(t, "img", from); },
      [&](std::string_view element) { return inline_image(sample_folder, report_path, element); });

  std::map<std::string, std::string> links;
  for (const ReportEntry& entry : report_index(sample_folder)) {
    // Links to entries of other kinds are absent from the map and so lead to the notice. If two
    // entries share a path, the later one wins.
    if (entry.kind == "html") links[entry.path] = entry.id;
  }
  std::string map_json = to_script_json(nlohmann::json(links));
  std::string path_json = to_script_json(nlohmann::json(std::string(report_path)));

  std::string head_block;
  // A policy in a meta element does not cover content that precedes it, so it opens the block,
  // ahead of the scripts.
  head_block += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  head_block += kReportContentPolicy;
  head_block += "\"><meta charset=\"utf-8\"><script>";
  // Stands in only for what throws on access: values live in maps in memory and vanish with the
  // page. Setting the cookie "a=1; path=/" keeps just a=1.
  head_block += kStorageScript;
  head_block += "</script>";
  // Placed right after the head tag, or at the very start if there is none, so that it precedes
  // the page's own head content.
  if (auto head = find_plain_tag(text, "head")) {
    text.insert(head->end, head_block);
  } else {
    text.insert(0, head_block);
  }

  std::string link_script = "<script>\n    " + link_listener(map_json, path_json) + "\n    </script>";
  // Lowering ASCII letters keeps every byte offset, so the position found in the copy holds for
  // `text`. The last match is taken because an earlier "</body>" may be mere text inside a script.
  std::size_t body_end = ascii_lower(text).rfind("</body>");
  if (body_end == std::string::npos) {
    text += link_script;
  } else {
    text.insert(body_end, link_script);
  }
  return text;
}

}  // namespace orvan::engine
