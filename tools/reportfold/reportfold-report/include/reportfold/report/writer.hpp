#pragma once

// The writers of a run's outputs: the General Statistics step, the page, the data JSON and the
// files of the data folder.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace orvan::reportfold::report {

void prepare_general_stats();
// The page text, or a failure text.
std::variant<std::string, std::string> render_report();
// The data JSON text, or a failure text.
std::variant<std::string, std::string> build_data_json();
// Nothing on success, else a text that begins "Failed to".
std::optional<std::string> write_report(const std::filesystem::path& out, const std::string& html,
                                        const std::string& json);
// "/" and the path's kept components after "." and ".." are resolved against the current folder.
std::string py_abspath(const std::string& path);

}  // namespace orvan::reportfold::report
