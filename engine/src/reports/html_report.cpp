/*
 * Builds the JSON answer for one catalogued report: it finds the entry, resolves its file inside
 * the sample folder, hashes it, then branches on the entry's kind. Text entries return early with
 * the start of the file. Annotation entries are turned into data for the page template and HTML
 * entries are read as they stand; both then pass through assemble_offline_page, so the later steps
 * handle one page string. Failures leave as exceptions, so a caller gets a complete answer or
 * none.
 */
#include "reports/html_report.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <orvan/base/json.hpp>
#include <string>
#include <vector>

#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/regular_file.hpp"
#include "platform/system_error.hpp"
#include "ready/contig_names.hpp"
#include "reports/annotation_page.hpp"
#include "reports/annotation_template.hpp"
#include "reports/html_scan.hpp"
#include "reports/offline_page.hpp"
#include "reports/readscrub_check.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;
namespace {

constexpr const char* kUseSave = "Utilisez Enregistrer pour ce fichier source";
constexpr std::string_view kBannerOpen =
    "<aside role=\"alert\" style=\"padding:16px;background:#fff0d9;color:#6b400b;border:1px solid #dbb776;"
    "font:14px/1.5 system-ui\"><strong>ORVAN · Cohérence des sources</strong><br>";

// At most `limit` bytes from the start of the file; the system's text on failure.
std::string read_prefix(const fs::path& path, std::size_t limit) {
  int fd = platform::open_for_reading(path);  // a pipe there would hold the page for ever
  std::string out(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    ssize_t n = ::read(fd, out.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close() may overwrite errno, so the value left by read is kept first.
      int e = errno;
      ::close(fd);
      platform::throw_system(e);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A file shorter than the limit leaves zero bytes at the tail of the buffer; cutting them off
  // also makes the size usable for the truncation test.
  out.resize(got);
  return out;
}

// The annotation stage was given its own contig names: the page shows the user's.
void name_input_contigs(nlohmann::json& annotation, const std::map<std::string, std::string>& names) {
  if (names.empty()) return;
  auto rename = [&](nlohmann::json& value) {
    if (!value.is_string()) return;
    auto found = names.find(value.get<std::string>());
    if (found != names.end()) value = found->second;
  };
  // Contig ids and the contig named by each feature change together, or features would no longer
  // match their contig. A name that is not in the table stays as it is.
  for (auto& contig : annotation["contigs"]) rename(contig["id"]);
  for (auto& feature : annotation["features"]) rename(feature["contig"]);
}

}  // namespace

ReportEntry find_report(const fs::path& sample_folder, std::string_view report_id) {
  for (ReportEntry& entry : report_index(sample_folder)) {
    if (entry.id == report_id) return std::move(entry);
  }
  throw base::Error(kReportAbsent);
}

fs::path resolve_entry_file(const fs::path& sample_folder, const ReportEntry& entry) {
  return resolve_report_file(sample_folder, entry.path);
}

nlohmann::json render_html_report(const fs::path& sample_folder, std::string_view report_id) {
  ReportEntry entry = find_report(sample_folder, report_id);
  fs::path source = resolve_report_file(sample_folder, entry.path);
  // Hash of the file on disk, not of the returned page, which inlining, renaming and the banner
  // alter.
  std::string digest = base::sha256_file(source);

  nlohmann::json answer = nlohmann::json::object();
  answer["report"] = report_entry_to_json(entry);
  answer["source_sha256"] = digest;

  if (entry.kind == "text") {
    std::string bytes = read_prefix(source, kTextViewLimit);
    answer["kind"] = "text";
    // Compares raw bytes, before decoding: a 200000-byte file gives 131072 bytes and true, a
    // 5000-byte file gives 5000 and false.
    answer["truncated"] = bytes.size() < entry.size_bytes;
    // The limit can fall inside a multi-byte character, and a JSON string has to be valid UTF-8 to
    // be written out.
    answer["text"] = base::utf8::decode_lossy(bytes);
    return answer;
  }
  std::string page;
  if (entry.kind == "annotation") {
    nlohmann::json annotation = render_annotation_page(source);
    name_input_contigs(annotation, read_contig_names(contig_name_table(sample_folder / "03_annotation")));
    std::string data = to_script_json(annotation);
    page = replace_all(annotation_page_template(), kAnnotationDataPlaceholder, data);
  } else if (entry.kind == "html") {
    page = read_report_text(source);
  } else {
    throw base::Error(kUseSave);
  }
  // Figures of the trimmer's page that its JSON report contradicts are told on the page itself,
  // right after the body tag, as well as in the answer.
  std::vector<std::string> warnings;
  // Runs before assembly, so the figures are sought in the tool's own page and not among inlined
  // scripts and styles.
  if (entry.tool == "readscrub") warnings = check_readscrub_figures(sample_folder, page);
  std::string assembled = assemble_offline_page(sample_folder, entry.path, page);
  if (!warnings.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < warnings.size(); ++i) {
      if (i) joined += ' ';
      joined += warnings[i];
    }
    // The ampersand goes first; in the other order "<" would become "&lt;" and then "&amp;lt;".
    std::string escaped = replace_all(replace_all(joined, "&", "&amp;"), "<", "&lt;");
    // A page without a body tag gets no banner; its warnings still travel in the answer.
    if (auto body = find_plain_tag(assembled, "body")) {
      assembled.insert(body->end, std::string(kBannerOpen) + escaped + "</aside>");
    }
  }
  answer["html"] = std::move(assembled);
  answer["kind"] = "html";
  answer["warnings"] = warnings;
  return answer;
}

}  // namespace orvan::engine
