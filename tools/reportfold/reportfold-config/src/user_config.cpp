// User configuration files, REPORTFOLD_ environment variables, command-line settings and the
// sample-name files, merged into the global record.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/config/text_case.hpp"
#include "reportfold/config/update.hpp"
#include "reportfold/config/yaml.hpp"

// POSIX leaves the declaration of this variable to the program; env_vars_config walks it.
extern char** environ;

namespace orvan::reportfold::config {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kUserFile = "reportfold_config.yaml";
constexpr std::string_view kEnvPrefix = "REPORTFOLD_";
// Begins with kEnvPrefix but names a file and is no setting, so env_vars_config has to leave it
// out.
constexpr std::string_view kEnvConfigPath = "REPORTFOLD_CONFIG_PATH";

// Unset and not UTF-8 both count as no value. A variable that is set but empty does give a value,
// so home_folder tests for that itself.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !base::utf8::is_valid(value)) return std::nullopt;
  return std::string(value);
}

std::optional<fs::path> home_folder() {
  if (auto home = env_text("HOME"); home && !home->empty()) return fs::path(*home);
  return std::nullopt;
}

std::string path_text(const fs::path& p) { return base::utf8::decode_lossy(p.string()); }

// The whole file as text, or the reason it cannot be read as UTF-8 text.
bool read_text(const fs::path& path, std::string& text, std::string& error) {
  // text may be used only when this returns true, since it is already filled when the UTF-8 check
  // fails. An empty file succeeds with an empty text.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec(errno, std::generic_category());
    error = ec.message();
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    error = "read failed";
    return false;
  }
  text = std::move(buffer).str();
  if (!base::utf8::is_valid(text)) {
    error = "stream did not contain valid UTF-8";
    return false;
  }
  return true;
}

// The error code keeps a missing or unreachable path from throwing; it simply counts as no file.
bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Lines without their "\n" or "\r\n" end.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The results are views into the given text, which must outlive them. "a\r\n\nb\n" gives "a", ""
  // and "b": empty lines stay, but a final line end adds none.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

std::vector<std::string> columns_of(std::string_view line) {
  // Yields at least one column, even for an empty line, so callers can drop blank lines by the
  // count. Empty cells inside the line are kept: "a\t\tb" gives "a", "" and "b".
  std::vector<std::string> out;
  const std::string_view trimmed = base::utf8::trim(line);
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = trimmed.find('\t', start);
    out.emplace_back(trimmed.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return out;
}

std::string debug_mapping(const Json& mapping) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : mapping.items()) {
    if (!first) out += ", ";
    first = false;
    out += debug_text(key) + ": " + value.dump();
  }
  return out + "}";
}

}  // namespace

// Looks for the path as given first, so a relative one is found from the current folder, and then
// beside the configuration file. If the found path cannot be made canonical, it is returned as it
// stands.
std::optional<fs::path> resolve_logo_path(const fs::path& path, const std::optional<fs::path>& file) {
  std::error_code ec;
  if (fs::exists(path, ec)) {
    auto canonical = fs::canonical(path, ec);
    return ec ? path : canonical;
  }
  if (file && file->has_parent_path()) {
    const fs::path joined = file->parent_path() / path;
    if (fs::exists(joined, ec)) {
      auto canonical = fs::canonical(joined, ec);
      return ec ? joined : canonical;
    }
  }
  return std::nullopt;
}

void add_config(const LooseMapping& mapping, const std::optional<fs::path>& file) {
  if (!mapping.is_object()) return;
  auto& config = CONFIG();
  // Held for the whole merge, so no other holder of the lock sees a mapping half applied.
  // Functions that take this lock must not be called from inside the loop.
  std::unique_lock lock(config.lock);
  Config& c = config.value;
  for (const auto& [key, value] : mapping.items()) {
    if (key == "sp") {
      if (!value.is_object()) continue;
      auto& sp = SP();
      std::unique_lock sp_lock(sp.lock);
      // Merges by pattern key: a pattern given again replaces the old one whole, and the others
      // stay.
      for (const auto& [pattern_key, pattern] : value.items()) sp.value[pattern_key] = pattern;
    } else if (key == "custom_logo" || key == "custom_logo_dark" || key == "custom_favicon") {
      // Passed on unresolved, so that set_field can clear the field, for example on null.
      if (!value.is_string()) {
        set_field(c, key, value);
        continue;
      }
      const std::string& given = value.get_ref<const std::string&>();
      if (auto resolved = resolve_logo_path(given, file)) {
        set_field(c, key, Json(path_text(*resolved)));
      } else {
        // A path that is not found leaves the earlier setting in place.
        log(LogLevel::Error, kLogTarget, "Config '" + key + "' path not found, skipping (" + given + ")");
      }
    } else if (key == "custom_css_files") {
      if (!value.is_array()) continue;
      for (const auto& item : value) {
        if (!item.is_string()) continue;
        const std::string& given = item.get_ref<const std::string&>();
        if (auto resolved = resolve_logo_path(given, file)) {
          const std::string text = path_text(*resolved);
          if (log_enabled(LogLevel::Debug)) log(LogLevel::Debug, kLogTarget, "Adding css file '" + key + "': " + text);
          // Appended, so style files from several configurations add up.
          c.custom_css_files.push_back(text);
        } else {
          log(LogLevel::Error, kLogTarget, "CSS path '" + key + "' path not found, skipping (" + given + ")");
        }
      }
    } else if (key == "extra_fn_clean_exts") {
      // The extra entries are applied before the built-in ones, in the order given.
      if (!value.is_array()) continue;
      // A later configuration's entries go in front of an earlier one's: with [c, d] present, [a,
      // b] gives [a, b, c, d].
      c.fn_clean_exts.insert(c.fn_clean_exts.begin(), value.begin(), value.end());
    } else if (key == "extra_fn_clean_trim") {
      if (!value.is_array()) continue;
      TextList extra;
      for (const auto& item : value)
        if (item.is_string()) extra.push_back(item.get<std::string>());
      c.fn_clean_trim.insert(c.fn_clean_trim.begin(), extra.begin(), extra.end());
    } else {
      set_field(c, key, value);
    }
  }
  // Records every given key with its raw value, including those skipped above or unknown to
  // set_field.
  for (const auto& [key, value] : mapping.items()) c.nondefault_config[key] = value;
}

std::optional<fs::path> load_config_file(const fs::path& given, bool record_explicit, bool validate_after) {
  fs::path path = given;
  // Made absolute because the sets of loaded and explicit files compare paths; a relative name
  // would mean another file after a change of folder.
  if (path.is_relative()) {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (ec) return std::nullopt;
    path = here / path;
  }
  if (!is_regular(path)) {
    // One second try with the other ending: settings.yaml becomes settings.yml. The path is
    // changed in place, so the name actually found is the one recorded and returned.
    path.replace_extension("yml");
    if (!is_regular(path)) return std::nullopt;
  }
  auto& config = CONFIG();
  {
    // A file already merged is reported as found but not read again. The lock is released at once,
    // because add_config below takes it exclusively.
    std::shared_lock lock(config.lock);
    if (config.value.loaded_user_files.count(path) != 0) return path;
  }
  if (record_explicit) {
    std::unique_lock lock(config.lock);
    // Noted before reading, so a file named explicitly stays on record even if it then fails to
    // load.
    config.value.explicit_user_config_files.insert(path);
  }
  std::string text, error;
  if (!read_text(path, text, error)) {
    log(LogLevel::Warn, kLogTarget, "Error loading config " + path_text(path) + ": " + error);
    return std::nullopt;
  }
  Json mapping;
  try {
    mapping = parse_yaml_mapping(text);
  } catch (const YamlError& e) {
    log(LogLevel::Error, kLogTarget, "Error parsing config YAML: " + path_text(path) + ": " + e.what());
    return std::nullopt;
  }
  log(LogLevel::Info, kLogTarget, "Loading config settings from: " + path_text(path));
  add_config(mapping, path);
  {
    std::unique_lock lock(config.lock);
    // Noted only after the merge, so a file that could not be read or parsed may be tried again
    // later.
    config.value.loaded_user_files.insert(path);
  }
  if (validate_after) validate_config();
  return path;
}

// Merges from the lowest precedence to the highest, as a later plain setting overwrites an earlier
// one: working folder, XDG or home .config folder, hidden file in the home folder, the file named
// by the environment, then the single variables.
void find_user_files() {
  std::string working_dir;
  {
    std::shared_lock lock(CONFIG().lock);
    working_dir = CONFIG().value.working_dir;
  }
  std::vector<fs::path> candidates;
  candidates.push_back(fs::path(working_dir) / kUserFile);
  const auto home = home_folder();
  // When XDG_CONFIG_HOME has a value, the .config folder under home is not tried.
  if (auto xdg = env_text("XDG_CONFIG_HOME"))
    candidates.push_back(fs::path(*xdg) / kUserFile);
  else if (home)
    candidates.push_back(*home / ".config" / kUserFile);
  if (home) candidates.push_back(*home / ("." + std::string(kUserFile)));
  if (auto named = env_text(std::string(kEnvConfigPath).c_str())) candidates.push_back(fs::path(*named));
  // The result is ignored because a missing candidate is normal.
  for (const auto& candidate : candidates) load_config_file(candidate, false, true);
  add_config(env_vars_config(), std::nullopt);
  // The current folder's file again, after the environment, only when it is there under its own
  // name (not its "yml" twin); when it is the working folder's file tried first, a file that could
  // not be parsed is not tried (and reported) a second time.
  std::error_code ec;
  (void)fs::status(kUserFile, ec);
  if (ec) return;
  const fs::path here = fs::absolute(kUserFile, ec);
  // Compares absolute path texts without resolving links, so one file reached by two names counts
  // as two.
  const bool tried = std::any_of(candidates.begin(), candidates.end(), [&](const fs::path& c) {
    std::error_code aec;
    return fs::absolute(c, aec) == here;
  });
  if (!ec && tried) {
    std::shared_lock lock(CONFIG().lock);
    // Tried before but not among the loaded files means it failed then. If it did load,
    // load_config_file below returns without merging it again.
    if (CONFIG().value.loaded_user_files.count(here) == 0) return;
  }
  if (!ec) load_config_file(fs::path(kUserFile), false, true);
}

LooseMapping env_vars_config() {
  Json mapping = Json::object();
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view item(*entry);
    // Splits at the first equals sign, so the value may contain more of them.
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = item.substr(0, eq);
    const std::string_view value = item.substr(eq + 1);
    // Names or values that are not UTF-8 text are skipped.
    if (!base::utf8::is_valid(name) || !base::utf8::is_valid(value)) continue;
    // A blank value counts as unset and cannot empty a setting.
    if (base::utf8::trim(value).empty()) continue;
    if (!name.starts_with(kEnvPrefix) || name == kEnvConfigPath) continue;
    const std::string key = unicode_lower(name.substr(kEnvPrefix.size()), true);
    if (log_enabled(LogLevel::Debug))
      log(LogLevel::Debug, kLogTarget, "Setting config." + key + " from env $" + std::string(name));
    // REPORTFOLD_TITLE=Run 7 gives {"title": "Run 7"}. The value stays text and is not parsed as
    // YAML.
    mapping[key] = std::string(value);
  }
  return mapping;
}

void load_cl_config(const std::vector<std::string>& texts) {
  for (const auto& given : texts) {
    std::string text = given;
    // YAML needs a space after the colon of a mapping, so "max_table_rows:20" is read as
    // "max_table_rows: 20". A text that already contains a space is left alone.
    if (text.find(' ') == std::string::npos && text.find(':') != std::string::npos) {
      std::string spaced;
      for (char ch : text) {
        spaced += ch;
        if (ch == ':') spaced += ' ';
      }
      text = std::move(spaced);
    }
    Json mapping;
    try {
      mapping = parse_yaml_mapping(text);
    } catch (const YamlError& e) {
      log(LogLevel::Error, kLogTarget, "Could not parse command line config: " + given + "\n" + e.what());
      // A text that does not parse is logged and the remaining ones still apply.
      continue;
    }
    if (log_enabled(LogLevel::Debug))
      log(LogLevel::Debug, kLogTarget, "Found command line config: " + debug_mapping(mapping));
    add_config(mapping, std::nullopt);
  }
}

void load_sample_names(const fs::path& path) {
  std::string text, error;
  if (!read_text(path, text, error)) {
    log(LogLevel::Error, kLogTarget, "Error loading sample names file: " + error);
    return;
  }
  auto& config = CONFIG();
  // Taken after the file was read, so slow disk access does not hold up other users of the record.
  std::unique_lock lock(config.lock);
  Config& c = config.value;
  std::size_t column_count = 0;
  bool first = true;
  for (const auto line : lines_of(text)) {
    auto columns = columns_of(line);
    if (columns.size() < 2) continue;
    // The first row with at least two columns fixes the count for the rest of the file; rows of
    // another width are skipped with a warning.
    if (column_count == 0) column_count = columns.size();
    if (columns.size() != column_count) {
      log(LogLevel::Warn, kLogTarget,
          "Inconsistent column count in sample names file (skipping): '" + std::string(line) + "'");
      continue;
    }
    // The first accepted row supplies the button labels only if none are set. "Raw\tNice" followed
    // by "s1\tAlpha" gives the buttons [Raw, Nice] and one row [s1, Alpha]. With buttons already
    // present, the first row is stored as names too.
    if (first && c.sample_names_rename_buttons.empty())
      c.sample_names_rename_buttons = std::move(columns);
    else
      c.sample_names_rename.push_back(std::move(columns));
    first = false;
  }
  if (log_enabled(LogLevel::Debug))
    log(LogLevel::Debug, kLogTarget,
        "Found " + std::to_string(c.sample_names_rename_buttons.size()) + " sample renaming patterns");
}

void load_replace_names(const fs::path& path) {
  std::string text, error;
  if (!read_text(path, text, error)) {
    log(LogLevel::Error, kLogTarget, "Error loading sample names replacement file: " + error);
    return;
  }
  auto& config = CONFIG();
  std::unique_lock lock(config.lock);
  Config& c = config.value;
  for (const auto line : lines_of(text)) {
    auto columns = columns_of(line);
    // Lines without exactly two columns are passed over silently. A repeated first column
    // overwrites the earlier replacement, and entries from other sources stay.
    if (columns.size() == 2) c.sample_names_replace[columns[0]] = columns[1];
  }
  if (log_enabled(LogLevel::Debug))
    log(LogLevel::Debug, kLogTarget,
        "Found " + std::to_string(c.sample_names_replace.size()) + " sample replacing patterns");
}

}  // namespace orvan::reportfold::config
