/*
 * Builds a complete Configuration from fixed places below a root and the user's home. Programs are
 * resolved to their canonical path and hashed, and databases are walked recursively with a digest
 * per file, so a call reads all of that content. Programs of the chain come first, so one that is
 * missing is reported before the long database hashing starts. The first failure throws, and the
 * caller never receives a partly filled configuration.
 */
#include "ready/tool_location.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "platform/system_error.hpp"
#include "records/configuration.hpp"
#include "runner/display_path.hpp"
#include "runner/file_text.hpp"
#include "text/text_fields.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;

// The same text for every program; the digest is what tells two builds apart.
constexpr const char* kToolVersion = "Binaire local détecté automatiquement ; identité SHA-256";

// Ready-pipeline key and program file name in the build folder, in location order.
const std::pair<const char*, const char*> kRootTools[] = {
    {"readlens", "readlens"},     {"readscrub", "readscrub"},       {"taxsorter", "taxsorter"},
    {"reportfold", "reportfold"}, {"graphasm", "graphasm-driver"},  {"graphasm_bin", "graphasm-bin"},
    {"molbench", "molbench"},     {"asmqual", "asmqual"},           {"annotwell", "annotwell"},
    {"mlst", "seqtyper"}};

bool is_plain_file(const fs::path& path) {
  // With the error code, a missing or unreachable path gives false instead of an exception. Links
  // are followed, so a link to a regular file counts.
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

Tool tool_from_path(const fs::path& program) {
  std::error_code ec;
  // Links are resolved first, so the stored path and the digest both concern the real file, while
  // errors show the path as it was asked for.
  fs::path resolved = fs::canonical(program, ec);
  if (ec) throw base::Error("Outil absent " + display_path(program) + " : " + platform::system_text(ec.value()));
  // A pipe or device would block the digest: only files are programs.
  auto status = fs::status(resolved, ec);
  // A failed status or a folder passes this test and is left to sha256_file.
  if (!ec && !fs::is_regular_file(status) && !fs::is_directory(status)) {
    throw base::Error("Outil absent " + display_path(program) + " : " + platform::system_text(EINVAL));
  }
  return Tool{resolved, kToolVersion, base::sha256_file(resolved)};
}

// Recursion keeps `folder` fixed and lengthens `relative`, so stored paths do not depend on where
// the database is installed. Sorting is per folder, not on whole paths: with a folder "a" holding
// "x" beside a file "a.txt", the result is a/x then a.txt, although "a.txt" sorts before "a/x" as
// plain text.
void inventory_database_folder(const fs::path& folder, const fs::path& relative, std::vector<DatabaseFile>& files) {
  std::error_code ec;
  fs::path here = relative.empty() ? folder : folder / relative;
  std::vector<fs::directory_entry> entries;
  fs::directory_iterator it(here, ec);
  if (ec) platform::throw_system(ec.value());
  // A failing increment turns the iterator into the end one and leaves the loop quietly. Without
  // the test that follows, a half-read folder would pass for a full inventory.
  for (; it != fs::directory_iterator(); it.increment(ec)) entries.push_back(*it);
  if (ec) platform::throw_system(ec.value());
  // Directory iteration has no guaranteed order; sorting makes two inventories of the same content
  // comparable.
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return a.path().filename().native() < b.path().filename().native();
  });
  for (const auto& entry : entries) {
    fs::path entry_relative = relative.empty() ? entry.path().filename() : relative / entry.path().filename();
    // Looks at the entry itself, so a link reaches the refusal below instead of being walked,
    // which could loop.
    auto status = entry.symlink_status(ec);
    if (ec) platform::throw_system(ec.value());
    if (fs::is_directory(status)) {
      inventory_database_folder(folder, entry_relative, files);
    } else if (fs::is_regular_file(status)) {
      files.push_back(DatabaseFile{entry_relative, base::sha256_file(entry.path())});
    } else {
      throw base::Error("Lien ou fichier spécial dans une base automatiquement détectée");
    }
  }
}

Database database_from_folder(const fs::path& folder, const std::string& version) {
  std::error_code ec;
  // The top folder may itself be a link, since it is resolved before the walk; links inside it are
  // refused. An empty folder gives an empty inventory, not an error.
  fs::path resolved = fs::canonical(folder, ec);
  if (ec) throw base::Error("Base absente " + display_path(folder) + " : " + platform::system_text(ec.value()));
  Database database{resolved, version, {}};
  inventory_database_folder(resolved, {}, database.files);
  return database;
}

Configuration locate_tools(const fs::path& root) {
  const char* home_text = std::getenv("HOME");
  // Must come before the path is built, as a null pointer cannot initialise one.
  if (!home_text) throw base::Error("Répertoire utilisateur Linux introuvable");
  const fs::path home = home_text;
  const fs::path programs = root / kRootProgramFolder;
  const fs::path search_tools = home / kHomeSearchTools;
  const fs::path annotation_tools = home / kHomeAnnotationTools;
  const fs::path databases = home / kHomeDatabases;

  ReadyPipeline pipeline;
  // Key and file name can differ: "mlst" is the program seqtyper. A missing program throws, so the
  // at() lookups further down find their keys.
  for (const auto& [key, file] : kRootTools) pipeline.tools[key] = tool_from_path(programs / file);
  pipeline.tools["lsearchn"] = tool_from_path(search_tools / "lsearchn");
  for (const char* optional : {"minced", "tbl2asn", "java"}) {
    // An absent optional program simply leaves its key out, but one that is present and cannot be
    // hashed still throws.
    if (is_plain_file(annotation_tools / optional)) pipeline.tools[optional] = tool_from_path(annotation_tools / optional);
  }
  pipeline.databases["taxsorter"] =
      database_from_folder(databases / "taxsorter" / "minusb_11gb", "minusb_11gb ; inventaire local");
  pipeline.databases["annotwell"] = database_from_folder(annotation_tools / "db", "annotation-tools ; inventaire local");
  pipeline.databases["rrnaseek"] = database_from_folder(root / "build" / "share" / "rrnaseek", "Rrnaseek ; inventaire local");
  pipeline.databases["mlst"] = database_from_folder(root / "build" / "share" / "seqtyper", "PubMLST ; inventaire local");

  const fs::path marker_db = databases / "markerhunt" / "latest";
  // Trimmed so that a final newline stays out of the version: "v3\n" becomes "v3".
  std::string marker_version = trim_ascii(read_bytes_file(marker_db / "version.txt"));
  Configuration configuration;
  configuration.amr_database = database_from_folder(marker_db, marker_version);
  // These copies must be taken before the pipeline is moved into the configuration below.
  configuration.tools.readscrub = pipeline.tools.at("readscrub");
  configuration.tools.graphasm = pipeline.tools.at("graphasm");
  configuration.tools.graphasm_bin = pipeline.tools.at("graphasm_bin");
  configuration.tools.markerhunt = tool_from_path(programs / "markerhunt");
  configuration.tools.lsearch_directory = search_tools;
  pipeline.mlst_lsearchdb = "lsearch/mlst.fa";
  configuration.ready_pipeline = std::move(pipeline);
  return configuration;
}

}  // namespace orvan::engine
