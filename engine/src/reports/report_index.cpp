/*
 * Builds the catalogue of a sample's reports by walking a fixed table of step folders and keeping
 * the files whose extension is known. Every candidate goes through resolve_report_file, which also
 * serves callers holding a path from elsewhere, so both obey the same containment rule. That rule
 * depends on order: paths are made canonical first, links included, and only then compared by
 * path_within, which looks at names alone. The remaining functions read a report under a size
 * ceiling and turn entries into JSON, with a separate escaping step for text placed in a script
 * element.
 */
#include "reports/report_index.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <orvan/base/json.hpp>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/system_error.hpp"
#include "runner/file_text.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;
namespace {

constexpr const char* kInvalidPath = "Chemin de rapport invalide";
constexpr const char* kOutside = "Rapport hors de l’échantillon ou absent";
constexpr const char* kTooLarge = "Rapport trop volumineux pour cette vue ; enregistrez le fichier source";
constexpr const char* kAnnotationTitle = "Explorer les annotations Annotwell";

struct FolderRow {
  const char* tool;
  const char* folder;
};

// Row order is the order of the catalogue. Folders are not searched recursively, so the nested
// asmqual folders need rows of their own.
constexpr std::array<FolderRow, 13> kFolders{{
    {"readlens_raw", "01_qc/readlens_raw"},
    {"readscrub", "01_qc/readscrub"},
    {"readlens_clean", "01_qc/readlens_clean"},
    {"reportfold", "01_qc/reportfold"},
    {"taxsorter", "01_qc/taxsorter"},
    {"graphasm", "02_assembly/graphasm"},
    {"molbench", "02_assembly/filtered"},
    {"asmqual", "02_assembly/asmqual"},
    {"asmqual", "02_assembly/asmqual/contigview_viewers"},
    {"asmqual", "02_assembly/asmqual/basic_stats"},
    {"annotwell", "03_annotation/annotwell"},
    {"mlst", "03_annotation/mlst"},
    {"markerhuntplus", "04_arg_detection/markerhuntplus"},
}};
// Index of the graphasm row in kFolders, counted from 0. It must follow that row if the table is
// reordered or gains an earlier row.
constexpr std::size_t kAssemblerRow = 5;

// The comparison is case-sensitive, so "HTML" gives null, and null keeps the file out of the
// catalogue.
const char* kind_of(std::string_view ext) {
  if (ext == "html") return "html";
  for (std::string_view t : {"txt", "tsv", "json", "report"})
    if (ext == t) return "text";
  for (std::string_view f : {"pdf", "zip", "gff", "gbk", "faa", "ffn", "fna", "gfa", "tbl", "sqn", "fasta", "fastg"})
    if (ext == f) return "file";
  return nullptr;
}

std::string title_of(const std::string& name) {
  if (name == "readscrub.html") return "Qualité avant / après nettoyage";
  if (name == "contig_size_viewer.html") return "ContigView · explorer les contigs";
  if (name == "report.html") return "Rapport ASMQUAL";
  if (name == "contigview.html") return "ContigView · accueil";
  return name;
}

std::vector<std::string> list_names(const fs::path& folder) {
  // The smart pointer closes the directory on every way out, including the throws below.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) platform::throw_system(errno);
  std::vector<std::string> names;
  while (true) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno) platform::throw_system(errno);
      break;
    }
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  // readdir promises no order, so sorting is what makes the catalogue the same from one call to
  // the next.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// realpath needs the whole path to exist, so a missing file already fails here.
fs::path canonical_path(const fs::path& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) platform::throw_system(errno);
  return fs::path(buffer);
}

// Works on the names only and follows no link, so both arguments should already be canonical.
// Comparing components keeps "/data/s10" from counting as inside "/data/s1", which a plain prefix
// test would accept.
bool path_within(const fs::path& root, const fs::path& path) {
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

std::string_view file_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

fs::path resolve_report_file(const fs::path& sample_folder, std::string_view relative_path) {
  // These textual checks come before any file system access. A listed file with a colon in its
  // name is refused here too, and so stays out of the catalogue.
  if (relative_path.find_first_of(":\\") != std::string_view::npos) throw base::Error(kInvalidPath);
  if (!relative_path.empty() && relative_path.front() == '/') throw base::Error(kInvalidPath);
  std::size_t pos = 0;
  while (pos <= relative_path.size()) {
    std::size_t slash = relative_path.find('/', pos);
    std::string_view part = relative_path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    // Refused by name because realpath would fold such parts away, and "a/../b" would then look
    // like an ordinary path.
    if (part == "." || part == "..") throw base::Error(kInvalidPath);
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  fs::path root = canonical_path(sample_folder);
  // Follows links, so a link that leaves the sample shows its real target to the test below. A
  // missing file throws the system's text here and never reaches kOutside.
  fs::path resolved = canonical_path(root / fs::path(std::string(relative_path)));
  struct stat info {};
  // An empty relative path resolves to the sample folder itself; it passes the containment test
  // and is refused for not being a regular file.
  if (!path_within(root, resolved) || ::stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw base::Error(kOutside);
  }
  return resolved;
}

std::string read_report_text(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) platform::throw_system(errno);
  // The size is checked before the content is loaded. A file of exactly 33554432 bytes is still
  // accepted.
  if (static_cast<std::uint64_t>(info.st_size) > kReportTextLimit) throw base::Error(kTooLarge);
  return read_utf8_file(path);
}

std::vector<ReportEntry> report_index(const fs::path& sample_folder) {
  fs::path root = canonical_path(sample_folder);
  std::vector<ReportEntry> entries;
  for (std::size_t row = 0; row < kFolders.size(); ++row) {
    const FolderRow& f = kFolders[row];
    fs::path folder = root / f.folder;
    struct stat info {};
    // A step folder that is absent is passed over without error, so a sample with only some steps
    // still gets a catalogue.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    fs::path canonical_folder = canonical_path(folder);
    // The step folder may itself be a link; one that leads out of the sample is ignored before its
    // names are listed.
    if (!path_within(root, canonical_folder)) continue;
    for (const std::string& raw_name : list_names(canonical_folder)) {
      std::string_view ext = file_extension(raw_name);
      if (!base::utf8::is_valid(ext)) continue;
      const char* kind = kind_of(ext);
      if (!kind) continue;
      // From the assembler's folder only the assembly and graph files are listed; a txt or json
      // file there is left out.
      if (row == kAssemblerRow && ext != "fasta" && ext != "fastg" && ext != "gfa") continue;
      std::string name = base::utf8::decode_lossy(raw_name);
      std::string relative = std::string(f.folder) + "/" + name;
      fs::path file;
      try {
        file = resolve_report_file(root, relative);
      } catch (const base::Error&) {
        continue;  // subfolders, links leaving the sample, unusable names
      }
      struct stat file_info {};
      // Unlike a failed resolution, which skips the file, a failure here ends the whole index.
      if (::stat(file.c_str(), &file_info) != 0) platform::throw_system(errno);
      auto size = static_cast<std::uint64_t>(file_info.st_size);
      entries.push_back({relative, f.tool, title_of(name), relative, kind, size});
      // An annotation gff appears twice in a row, as a file and as an annotation view. Both share
      // the path, and the prefix keeps their ids distinct.
      if (std::string_view(f.tool) == "annotwell" && ext == "gff") {
        entries.push_back({"annotation:" + relative, "annotwell", kAnnotationTitle, relative, "annotation", size});
      }
    }
  }
  return entries;
}

std::string escape_json_for_script(std::string json) {
  std::string out;
  out.reserve(json.size() + 16);
  for (std::size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string to_script_json(const nlohmann::json& value) {
  std::string text;
  try {
    // dump throws on a string that is not valid UTF-8; the exception is converted so that callers
    // handle base::Error only.
    text = value.dump();
  } catch (const nlohmann::json::exception& e) {
    throw base::Error(e.what());
  }
  return escape_json_for_script(std::move(text));
}

nlohmann::json report_entry_to_json(const ReportEntry& entry) {
  return nlohmann::json{{"id", entry.id},     {"tool", entry.tool}, {"title", entry.title},
                        {"path", entry.path}, {"kind", entry.kind}, {"size_bytes", entry.size_bytes}};
}

nlohmann::json report_index_to_json(const std::vector<ReportEntry>& entries) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& e : entries) out.push_back(report_entry_to_json(e));
  return out;
}

}  // namespace orvan::engine
