/*
 * Decides whether a database recipe may be used, before anything acts on it. Small text predicates
 * judge identifiers, relative paths, digests and URLs; validate_recipe applies them to a whole
 * recipe and throws at the first fault, and embedded_recipe parses the built-in text and passes it
 * through the same validation. Some predicates are also called elsewhere, by the build steps and
 * the pack import, so loosening one changes what those accept too. The checks look at text and
 * numbers only: no file is opened and no address is contacted.
 */
#include "databases/recipe_checks.hpp"

#include <map>
#include <set>
#include <string>

#include "orvan/base/error.hpp"
#include "records/json.hpp"
#include "records/recipe.hpp"

namespace orvan::engine {
namespace {

[[noreturn]] void database_fault(const DatabaseRecipe& database, const std::string& what) {
  throw base::Error("Recette de bases, " + database.name + " : " + what);
}

bool is_hex64(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// True for the empty text as well, so one call rejects both missing and whitespace-only fields.
bool blank(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

bool is_builtin_step(std::string_view tool) {
  return tool == "orvan:copy_file" || tool == "orvan:write_hex" || tool == "orvan:write_file";
}

}  // namespace

// With no dot, slash or colon allowed, an accepted name is always a single plain path component;
// the pack import relies on this when it uses database names as folder names.
bool is_recipe_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Judges each part between slashes: "resfinder/colistin.fsa" passes, while "../x", "a/./b" and
// "a//b" fail on their "..", "." and empty parts. Nothing is normalised, so "a/../b" is refused
// even though it would stay inside.
bool is_plain_relative_path(std::string_view text) {
  if (text.empty() || text.front() == '/') return false;
  size_t start = 0;
  // The bound includes text.size() so that a trailing slash is caught: for "a/", start becomes 2,
  // the size, and the part found there is empty.
  while (start <= text.size()) {
    size_t slash = text.find('/', start);
    std::string_view part = text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part) {
      if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

bool is_accepted_url(std::string_view url) {
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  }
  if (url.rfind("https://", 0) == 0) {
    std::string_view rest = url.substr(8);
    return !rest.empty() && rest.front() != '/';
  }
  if (url.rfind("file:///", 0) == 0) {
    std::string_view path = url.substr(7);
    return path.size() > 1 && path.find("/../") == std::string_view::npos &&
           (path.size() < 3 || path.substr(path.size() - 3) != "/..");
  }
  return false;
}

void validate_recipe(const Recipe& recipe) {
  if (recipe.format_version != "1.0.0" || !is_recipe_identifier(recipe.recipe_id)) {
    throw base::Error("Recette de bases : format ou identifiant non pris en charge");
  }
  if (recipe.databases.empty()) throw base::Error("Recette de bases vide");
  // Filled before the databases are examined, since each of them may cite only licences declared
  // here.
  std::set<std::string> licences;
  for (const Licence& licence : recipe.licences) {
    bool valid = is_recipe_identifier(licence.id) && !blank(licence.title) && is_accepted_url(licence.url) &&
                 !blank(licence.text_version);
    if (!valid || !licences.insert(licence.id).second) {
      throw base::Error("Recette de bases : conditions invalides ou dupliquées (" + licence.id + ")");
    }
  }
  std::set<std::string> names;
  // Declared outside the loop so that it spans all databases: a digest stands for one content, so
  // two sources that share it must agree on the size, even in different databases.
  std::map<std::string, std::uint64_t> sizes;
  for (const DatabaseRecipe& database : recipe.databases) {
    if (!is_recipe_identifier(database.name) || !names.insert(database.name).second) {
      database_fault(database, "nom invalide ou dupliqué");
    }
    if (blank(database.version) || database.sources.empty()) database_fault(database, "version ou sources absentes");
    for (const std::string& id : database.licences) {
      if (!licences.count(id)) database_fault(database, "conditions inconnues " + id);
    }
    std::set<std::string> source_ids;
    for (const Source& source : database.sources) {
      // Order matters: the id is inserted only once its form is accepted, and insert().second is
      // false for an id already seen in this database. Ids may repeat between databases.
      bool valid = is_recipe_identifier(source.id) && source_ids.insert(source.id).second && is_hex64(source.sha256) &&
                   source.size != 0 && is_accepted_url(source.url);
      for (const std::string& mirror : source.mirrors) valid = valid && is_accepted_url(mirror);
      std::string destination = source.destination.string();
      if (destination.empty()) {
        // Only sources of another archive kind may leave the destination empty; a plain file needs
        // one to be named.
        valid = valid && source.archive != Archive::file;
      } else {
        valid = valid && is_plain_relative_path(destination);
      }
      if (source.select) valid = valid && is_plain_relative_path(source.select->string());
      if (!valid) database_fault(database, "source invalide " + source.id);
      auto [it, inserted] = sizes.emplace(source.sha256, source.size);
      if (!inserted && it->second != source.size) {
        throw base::Error("Recette de bases : tailles différentes pour une même empreinte (" + source.sha256 + ")");
      }
    }
    for (const Step& step : database.steps) {
      // A mistyped built-in such as "orvan:move" fails both tests, because the colon is not an
      // identifier character. Whether a named program is available is not known here;
      // run_build_step finds that out.
      bool valid = is_builtin_step(step.tool) || is_recipe_identifier(step.tool);
      if (step.workdir) valid = valid && is_plain_relative_path(step.workdir->string());
      if (!valid) database_fault(database, "étape invalide");
    }
    for (const DatabaseFile& file : database.expected) {
      if (!is_plain_relative_path(file.relative_path.string()) || !is_hex64(file.sha256)) {
        database_fault(database, "fichier attendu invalide");
      }
    }
    for (const auto& path : database.remove) {
      if (!is_plain_relative_path(path.string())) database_fault(database, "suppression invalide");
    }
  }
}

Recipe embedded_recipe() {
  Recipe recipe;
  try {
    recipe = json::read_json_text<Recipe>(embedded_recipe_text());
  } catch (const base::Error& e) {
    throw base::Error(std::string("Recette de bases intégrée illisible : ") + e.what());
  }
  // Kept outside the try block so that a validation error keeps its own message instead of being
  // reported as unreadable text.
  validate_recipe(recipe);
  return recipe;
}

}  // namespace orvan::engine
