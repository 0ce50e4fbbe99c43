/*
 * Guards two kinds of path with opposite rules: a sample folder must lie inside the results root,
 * and an export destination must lie outside it. Both are made canonical before path_within
 * compares them, so links cannot change the answer.
 */
#include "reports/sample_paths.hpp"

#include <sys/stat.h>

#include "orvan/base/error.hpp"
#include "reports/report_index.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;
namespace {

constexpr const char* kInvalidId = "Identifiant analyse ou échantillon invalide";
constexpr const char* kOutsideRoot = "Résultat hors dossier autorisé";
constexpr const char* kInsideResults =
    "Choisissez un dossier d’export extérieur aux analyses pour préserver les sources";
constexpr const char* kInvalidDestination = "Destination invalide";
constexpr const char* kNoName = "Nom absent";

// An id must be one plain path component, so joining it to the root adds exactly one level.
bool valid_id(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find_first_of("/:\\") == std::string_view::npos;
}

}  // namespace

fs::path resolve_sample_dir(const fs::path& results_root, std::string_view run_id, std::string_view sample_id) {
  if (!valid_id(run_id) || !valid_id(sample_id)) throw base::Error(kInvalidId);
  fs::path root = canonical_path(results_root);
  fs::path sample = canonical_path(root / std::string(run_id) / std::string(sample_id));
  // path_within also accepts equality, hence the extra test: a link leading back to the root is
  // refused.
  if (!path_within(root, sample) || sample == root) throw base::Error(kOutsideRoot);
  return sample;
}

void check_export_destination(const fs::path& results_root, const fs::path& destination) {
  struct stat info {};
  fs::path target;
  // lstat does not follow links, so a dangling link counts as existing and then fails in
  // canonical_path instead of being taken for a new name.
  if (::lstat(destination.c_str(), &info) == 0) {
    target = canonical_path(destination);
  } else {
    // Only an empty path or a bare root has no parent; "name" alone has the empty parent,
    // which then fails to resolve with the system's text.
    if (destination.empty() || !destination.has_relative_path()) throw base::Error(kInvalidDestination);
    fs::path parent = destination.parent_path();
    fs::path name = destination.filename();
    if (name.empty() || name == "." || name == "..") throw base::Error(kNoName);
    // A new file cannot be resolved itself, so its parent is. If /tmp/out links into the results,
    // /tmp/out/a.zip is still recognised as inside them.
    target = canonical_path(parent) / name;
  }
  fs::path root = canonical_path(results_root);
  if (path_within(root, target)) throw base::Error(kInsideResults);
}

}  // namespace orvan::engine
