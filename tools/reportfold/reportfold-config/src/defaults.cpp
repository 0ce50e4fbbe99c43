// The built-in defaults: the base record, the embedded document's overlay and the global state.

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "embedded_documents.hpp"
#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/config/yaml.hpp"

namespace orvan::reportfold::config {
namespace {

[[noreturn]] void stop(const std::string& message) {
  // The embedded documents are part of the program: failing here is a build fault.
  throw std::logic_error(message);
}

// The document is parsed at the first call and kept for the life of the program, so the returned
// reference stays valid. The lambda runs once even if several threads arrive together, since it
// initialises a function-local static.
const Json& defaults_document() {
  static const Json document = [] {
    try {
      return parse_yaml(kDefaultsDocument);
    } catch (const YamlError& e) {
      stop(std::string("embedded Reportfold 1.19 config_defaults.yaml must parse: ") + e.what());
    }
  }();
  return document;
}

// Local time is tried first. strftime returns 0 when the text does not fit and leaves the buffer
// unspecified, so the UTC form is written from scratch, and an empty text is the last resort.
std::string now_text() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  char text[128];
  if (localtime_r(&now, &parts) != nullptr && std::strftime(text, sizeof text, "%Y-%m-%d, %H:%M %Z", &parts) > 0)
    return text;
  gmtime_r(&now, &parts);
  if (std::strftime(text, sizeof text, "%Y-%m-%d, %H:%M UTC", &parts) > 0) return text;
  return "";
}

// The link is resolved through /proc, so this works on Linux. An unresolvable link gives an empty
// text, not an exception.
std::string program_folder() {
  std::error_code ec;
  const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return "";
  return base::utf8::decode_lossy(exe.parent_path().string());
}

std::string current_folder() {
  std::error_code ec;
  const auto here = std::filesystem::current_path(ec);
  if (ec) return ".";
  return base::utf8::decode_lossy(here.string());
}

}  // namespace

// Builds the record that with_defaults_1_19 overlays. A value set here lasts if the embedded
// document lacks its key or if the document's value is rejected.
Config Config::base() {
  Config c;
  c.creation_date = now_text();
  c.script_path = program_folder();
  c.prepend_dirs_sep = " | ";
  // kestrune_api_url and kestrune_website stay empty: the outside report service has no address.
  c.custom_plot_config = Json::object();
  c.custom_table_header_config = Json::object();
  c.custom_content = Json::object();
  c.use_filename_as_sample_name = false;
  // Where the base differs from the embedded document (the overlay replaces these).
  c.plots_force_interactive = true;
  c.plots_flat_numseries = 25;
  c.num_datasets_plot_limit = 25;
  c.max_table_rows = 15;
  c.log_filesize_limit = 10485760;
  c.filesearch_lines_limit = 100000;
  c.ignore_images = false;
  c.versions_table_group_header = "Program";
  c.fn_ignore_dirs = {".snakemake", ".git"};
  c.export_plot_formats = {"png"};
  c.data_format = "tsv";
  c.data_format_extensions.clear();
  // Lists the base already takes from the document.
  c.fn_clean_exts = defaults_1_19_list("fn_clean_exts");
  c.fn_clean_trim.clear();
  // Entries that are not text are dropped, because fn_clean_trim holds plain strings while the
  // document's list may hold any value.
  for (const auto& item : defaults_1_19_list("fn_clean_trim"))
    if (item.is_string()) c.fn_clean_trim.push_back(item.get<std::string>());
  c.top_modules = module_dicts(defaults_1_19_list("top_modules"));
  c.module_order = module_dicts(defaults_1_19_list("module_order"));
  return c;
}

Config Config::defaults() {
  // The overlay is the same at every call: it is made once, and each default record then takes
  // its own construction time and program folder.
  static const Config overlaid = with_defaults_1_19(base()).first;
  Config c = overlaid;
  c.creation_date = now_text();
  c.script_path = program_folder();
  return c;
}

// Lays the embedded document over the record and returns it with the keys that could not be taken,
// each with its reason. Config::defaults drops that second part.
std::pair<Config, Rejections> with_defaults_1_19(Config record) {
  const Json& document = defaults_document();
  Json tree;
  try {
    tree = record.serialize();
  } catch (const std::exception&) {
    stop("Config serialises");
  }
  if (!document.is_object()) stop("config_defaults.yaml is a mapping");
  Rejections rejections;
  for (const auto& [key, value] : document.items()) {
    // The serialised record serves as the list of known fields, so a document key without a field
    // is reported and not silently lost.
    if (!tree.contains(key)) {
      rejections.emplace_back(key, "no such field in the port");
      continue;
    }
    // Keys are tried one at a time on a copy, so a value of the wrong type costs its own key and
    // no other. record and tree advance together, and only after a successful read.
    Json candidate = tree;
    candidate[key] = value;
    auto read = Config::from_value(candidate);
    if (auto* error = std::get_if<ReadError>(&read)) {
      rejections.emplace_back(key, "type mismatch: " + error->text);
      continue;
    }
    record = std::move(std::get<Config>(read));
    tree = std::move(candidate);
  }
  // The overlay may have put bare names back into these two lists, so they are brought to the
  // mapping form again.
  record.top_modules = module_dicts(std::move(record.top_modules));
  record.module_order = module_dicts(std::move(record.module_order));
  return {std::move(record), std::move(rejections)};
}

ValueList defaults_1_19_list(std::string_view key) {
  const Json& document = defaults_document();
  if (!document.is_object()) return {};
  const auto it = document.find(std::string(key));
  if (it == document.end() || !it->is_array()) return {};
  return ValueList(it->begin(), it->end());
}

// Turns a bare name into a mapping with empty settings: "alpha" becomes {"alpha": {}}. Other
// entries pass unchanged, so a second run over the same list alters nothing.
ValueList module_dicts(ValueList entries) {
  for (auto& entry : entries) {
    if (entry.is_string()) {
      Json object = Json::object();
      object[entry.get<std::string>()] = Json::object();
      entry = std::move(object);
    }
  }
  return entries;
}

// Returns a copy of the cached patterns, so the caller may move from it or change it without
// touching the next caller's defaults.
Json embedded_search_patterns() {
  static const Json patterns = [] {
    try {
      return parse_yaml_mapping(kSearchPatternsDocument);
    } catch (const YamlError& e) {
      stop(std::string("embedded Reportfold 1.19 search_patterns.yaml must parse: ") + e.what());
    }
  }();
  return patterns;
}

Guarded<Config>& CONFIG() {
  static Guarded<Config> state{{}, Config::defaults()};
  return state;
}

// Holds an empty mapping until load_defaults fills it.
Guarded<Json>& SP() {
  static Guarded<Json> state{{}, Json::object()};
  return state;
}

// Replaces the whole record, so settings merged earlier are lost. Code that needs both locks must
// take the config lock before the pattern lock, as here and in add_config; the opposite order
// could deadlock.
void load_defaults() {
  auto& config = CONFIG();
  std::unique_lock config_lock(config.lock);
  Config& c = config.value;
  c = Config::defaults();
  c.working_dir = current_folder();
  // The two fallbacks read working_dir, so it has to be set before them.
  if (c.analysis_dir.empty()) c.analysis_dir = {c.working_dir};
  if (c.output_dir.empty()) c.output_dir = c.working_dir;
  Json patterns = embedded_search_patterns();
  {
    auto& sp = SP();
    std::unique_lock sp_lock(sp.lock);
    sp.value = std::move(patterns);
    if (log_enabled(LogLevel::Info))
      log(LogLevel::Info, kLogTarget, "Loaded " + std::to_string(sp.value.size()) + " search patterns (embedded)");
  }
  // Read after the record was replaced, or the defaults would overwrite it. An unset variable or
  // one that is not UTF-8 clears the token.
  const char* token = std::getenv("MEGAQC_ACCESS_TOKEN");
  if (token != nullptr && base::utf8::is_valid(token))
    c.megaqc_access_token = std::string(token);
  else
    c.megaqc_access_token.reset();
}

void reset() {
  {
    // The lock ends with this block because load_defaults takes the same lock again.
    std::unique_lock lock(CONFIG().lock);
    CONFIG().value.explicit_user_config_files.clear();
  }
  load_defaults();
}

}  // namespace orvan::reportfold::config
