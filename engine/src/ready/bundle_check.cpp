/*
 * Checks an installed bundle against its manifest and returns the configuration with its relative
 * paths replaced by absolute ones. check_native_bundle first resolves the bundle folder itself,
 * since the containment checks compare against that resolved path. It then goes through the
 * manifest's assets, the tools and the databases, and throws at the first thing that is missing,
 * altered or outside the folder. Tools are resolved and hashed, whereas database folders may still
 * be absent and are only located. Prepared databases are verified last, when the paths in the
 * configuration are final.
 */
#include "ready/bundle_check.hpp"

#include <cerrno>
#include <optional>
#include <orvan/base/json.hpp>
#include <set>
#include <system_error>

#include "databases/setup_status.hpp"
#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "platform/system_error.hpp"
#include "ready/relative_paths.hpp"
#include "ready/result_file_entry.hpp"
#include "records/bundle_manifest.hpp"
#include "records/configuration.hpp"
#include "records/json.hpp"
#include "records/tool.hpp"
#include "runner/display_path.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;

// Keys looked up in the pipeline's tool table. The list settles only what must be present: tools
// under other keys are verified as well.
const char* const kRequiredTools[] = {"readlens", "readscrub", "taxsorter", "reportfold", "graphasm", "graphasm_bin",
                                      "molbench", "asmqual",   "annotwell", "mlst",       "lsearchn"};
const char* const kRequiredDatabases[] = {"taxsorter", "annotwell", "rrnaseek", "mlst"};

// Callers pass a path that came out of fs::canonical, with no link or ".." left in it, so the
// prefix tells where the file really lies.
bool inside(const fs::path& path, const fs::path& folder) { return strip_path_prefix(path, folder).has_value(); }

// The SHA-256 of a bundle file. A pipe or device is refused rather than read: reading one
// could block the check for ever.
std::string component_digest(const fs::path& resolved, const std::string& relative) {
  std::error_code ec;
  auto status = fs::status(resolved, ec);
  // A failed status and a folder both go on to sha256_file, whose own error then reaches the
  // caller.
  if (!ec && !fs::is_regular_file(status) && !fs::is_directory(status)) {
    throw base::Error("Composant du paquet natif absent " + relative + " : " + platform::system_text(EINVAL));
  }
  return base::sha256_file(resolved);
}

// The database entry of the manifest that its reader refuses, named for the person who edits the
// file: the reader's message points at the document's closing brace, which names none.
std::optional<std::string> refused_database_entry(const fs::path& file) {
  nlohmann::json tree;
  try {
    tree = json::parse_json_file(file);
  } catch (const std::exception&) {
    // Text that does not parse has no entry to name; the first reader's message then stands alone.
    return std::nullopt;
  }
  if (!tree.is_object()) return std::nullopt;
  // Runs the database reader on one entry by itself; an exception of any standard kind counts as a
  // refusal.
  auto refused = [](const nlohmann::json& entry) {
    try {
      (void)Database::from_value(entry);
      return false;
    } catch (const std::exception&) {
      return true;
    }
  };
  // A null entry is treated like an absent one. The first refused entry ends the search, and this
  // one is tried before the pipeline's.
  if (auto amr = tree.find("amr_database"); amr != tree.end() && !amr->is_null() && refused(*amr)) {
    return std::string("amr_database");
  }
  auto pipeline = tree.find("ready_pipeline");
  if (pipeline == tree.end() || !pipeline->is_object()) return std::nullopt;
  auto databases = pipeline->find("databases");
  if (databases == pipeline->end() || !databases->is_object()) return std::nullopt;
  for (const auto& [key, entry] : databases->items()) {
    // A refused entry under "mlst" gives "ready_pipeline.databases.mlst", which ends up in
    // brackets at the end of the error message.
    if (refused(entry)) return "ready_pipeline.databases." + key;
  }
  return std::nullopt;
}

// The reader's message names a line, not the file: both are given.
Manifest read_bundle_manifest(const fs::path& file) {
  try {
    return read_native_bundle(file);
  } catch (const base::Error& e) {
    // The file is parsed a second time only on this failure path, to find the entry to name.
    const auto entry = refused_database_entry(file);
    throw base::Error("Manifeste du paquet natif illisible " + display_path(file) + " : " + e.what() +
                      (entry ? " (base " + *entry + ")" : ""));
  }
}

}  // namespace

fs::path resolve_bundle_component(const fs::path& bundle, const std::string& relative) {
  auto parts = plain_components(relative);
  if (!parts) throw base::Error("Chemin de paquet natif invalide : " + relative);
  std::error_code ec;
  // canonical follows the links and fails if the path does not exist. With bundle /opt/b, a link
  // bin/x leading to /usr/bin/x resolves to /usr/bin/x and is refused by the containment test
  // below; `bundle` must itself be canonical for that test to hold.
  fs::path resolved = fs::canonical(join_components(bundle, *parts), ec);
  if (ec) throw base::Error("Composant du paquet natif absent " + relative + " : " + platform::system_text(ec.value()));
  if (!inside(resolved, bundle)) throw base::Error("Un composant sort du dossier d'installation ORVAN");
  return resolved;
}

fs::path resolve_bundle_database_path(const fs::path& bundle, const std::string& relative) {
  auto parts = plain_components(relative);
  if (!parts) throw base::Error("Chemin de base native invalide");
  const fs::path joined = join_components(bundle, *parts);
  std::error_code ec;
  if (fs::exists(joined, ec)) return resolve_bundle_component(bundle, relative);
  // Climbs from the absent path to its nearest existing ancestor and checks that one. If only
  // /opt/b/db exists, db/mlst/v1 is tried as v1, then mlst, then db, which is resolved and must
  // lie in the bundle; the full joined path is returned, not the ancestor.
  for (fs::path step = joined;;) {
    if (fs::exists(step, ec)) {
      fs::path resolved = fs::canonical(step, ec);
      if (ec) throw base::Error(platform::system_text(ec.value()));
      if (!inside(resolved, bundle)) throw base::Error("Une base sort du dossier d'installation");
      return joined;
    }
    // fs::exists follows links, so a link whose target is missing looks absent. Without this test
    // the climb would pass over it and accept its parent, although anything later created through
    // the link could land elsewhere.
    if (fs::is_symlink(fs::symlink_status(step, ec))) throw base::Error("Lien invalide dans un chemin de base");
    fs::path parent = step.parent_path();
    // The parent of the root is the root itself, so this is what ends a climb that finds nothing.
    if (parent.empty() || parent == step) throw base::Error("Ancêtre de base absent");
    step = parent;
  }
}

void verify_bundle_tool(const fs::path& bundle, Tool& tool) {
  // Copied before tool.path is overwritten, because the digest's error message quotes the path as
  // the manifest gives it.
  std::string relative = tool.path.string();
  tool.path = resolve_bundle_component(bundle, relative);
  if (component_digest(tool.path, relative) != tool.sha256) {
    throw base::Error("Empreinte du composant natif modifiée : " + display_path(tool.path));
  }
}

Configuration check_native_bundle(const fs::path& folder) {
  std::error_code ec;
  const fs::path bundle = fs::canonical(folder, ec);
  if (ec) throw base::Error("Paquet natif absent " + display_path(folder) + " : " + platform::system_text(ec.value()));
  Manifest manifest = read_bundle_manifest(bundle / kNativeBundleFile);

  std::set<std::string> seen;
  for (const auto& asset : manifest.assets) {
    std::string relative = asset.relative_path.string();
    auto parts = plain_components(relative);
    // A path that plain_components refuses is recorded as written; resolve_bundle_component
    // refuses it just below with its own message.
    if (!seen.insert(parts ? component_key(*parts) : relative).second) throw base::Error("Actif natif dupliqué");
    fs::path resolved = resolve_bundle_component(bundle, relative);
    if (component_digest(resolved, relative) != asset.sha256) {
      throw base::Error("Empreinte de dépendance native modifiée : " + relative);
    }
  }

  Configuration configuration = std::move(manifest.configuration);
  Tools& tools = configuration.tools;
  // These tools are optional at this point, so an empty one is skipped. Pointers are used so that
  // the resolved path is stored in the configuration itself.
  for (auto* tool : {&tools.readscrub, &tools.graphasm, &tools.graphasm_bin, &tools.markerhunt}) {
    if (*tool) verify_bundle_tool(bundle, **tool);
  }
  if (tools.lsearch_directory) {
    // A folder has no digest to compare, so only its existence and its place in the bundle are
    // checked.
    tools.lsearch_directory = resolve_bundle_component(bundle, tools.lsearch_directory->string());
  }
  if (!configuration.ready_pipeline) throw base::Error("Chaîne du paquet natif absente");
  ReadyPipeline& pipeline = *configuration.ready_pipeline;
  // Presence is checked before the loop that hashes the pipeline's tools, so a missing key is
  // reported without that work.
  for (const char* key : kRequiredTools) {
    if (!pipeline.tools.contains(key)) throw base::Error(std::string("Outil du paquet natif absent : ") + key);
  }
  for (auto& [key, tool] : pipeline.tools) verify_bundle_tool(bundle, tool);
  for (const char* key : kRequiredDatabases) {
    if (!pipeline.databases.contains(key)) throw base::Error(std::string("Base du paquet natif absente : ") + key);
  }
  for (auto& [key, database] : pipeline.databases) {
    // Replaces the relative path by an absolute one, whether or not the folder exists yet.
    database.directory = resolve_bundle_database_path(bundle, database.directory.string());
  }
  if (!configuration.amr_database) throw base::Error("Base MarkerHuntPlus native absente");
  configuration.amr_database->directory =
      resolve_bundle_database_path(bundle, configuration.amr_database->directory.string());
  // Its digest was compared above if it was given; here its absence becomes an error.
  if (!tools.markerhunt) throw base::Error("MarkerHuntPlus natif absent");
  // Reached with the database folders already absolute; the verification is skipped when there is
  // no setup status.
  if (database_setup_status(bundle, &configuration))
    verify_prepared_databases(bundle, configuration, bundle / kNativeBundleFile);
  return configuration;
}

}  // namespace orvan::engine
