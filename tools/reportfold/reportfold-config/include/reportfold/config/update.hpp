#pragma once

// Changing the configuration: one key from a loose value, user configuration files, REPORTFOLD_
// environment variables, command-line settings, the sample-name files, and the checks that follow.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reportfold/config/config.hpp"

namespace orvan::reportfold::config {

// A configuration mapping as the YAML reader or the environment give it (applied in its order).
using LooseMapping = Json;

// Applies one key to the record by the rules of its field's kind; an unrecognised key is kept in
// kwargs. Never fails; takes no lock (the caller holds CONFIG's write lock).
void set_field(Config& record, std::string_view key, const Json& value);

// Every user configuration file and the environment, in their order of precedence.
void find_user_files();
// Merges one user file; returns its absolute path (also when it was merged before), or nothing.
std::optional<std::filesystem::path> load_config_file(const std::filesystem::path& path, bool record_explicit,
                                                      bool validate_after);
void load_cl_config(const std::vector<std::string>& texts);
LooseMapping env_vars_config();
// Merges a mapping into CONFIG (and its "sp" key into SP); `file` resolves relative paths.
void add_config(const LooseMapping& mapping, const std::optional<std::filesystem::path>& file);
std::optional<std::filesystem::path> resolve_logo_path(const std::filesystem::path& path,
                                                       const std::optional<std::filesystem::path>& file);
void load_sample_names(const std::filesystem::path& path);
void load_replace_names(const std::filesystem::path& path);

// Warns about settings outside their allowed sets or ranges; changes nothing.
void validate_config();
// A module's coverage thresholds from its kwargs entry: (shown, hidden).
std::pair<std::vector<std::int32_t>, std::vector<std::int32_t>> get_cov_thresholds(std::string_view key);

}  // namespace orvan::reportfold::config
