// The full pre-flight check of a request: resources, the request and its files, the tools
// its profile needs and the marker finder's versioned database.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace orvan::engine {

struct Request;
struct Tool;
struct ValidatedFile;

// The validated inputs (one list per sample). Throws base::Error with the first failure.
// `output_folder`, when given, is the path of the output folder as a run holds it (no link in
// it): the output checks look there instead of resolving the request's name again.
std::vector<std::vector<ValidatedFile>> validate_command(const Request& request,
                                                         const std::filesystem::path* output_folder = nullptr);

// Accepts a tool whose version is not blank and whose declared SHA-256 (64 bytes) equals
// its file's. Throws base::Error.
void verify_tool_identity(const Tool& tool);

// Whether a tool declares an identity at all: a version that is not blank and a SHA-256 of
// 64 bytes.
bool tool_identity_declared(const Tool& tool);
// "Identité/version déclarée invalide du binaire {}" with the path as text.
std::string tool_identity_message(const std::filesystem::path& program);

// The output folder must take the run folder that a run creates in it: a folder is made
// there (in `held` when given, the folder as a run holds it) and removed at once. Throws
// base::Error naming the folder and the system's text.
void check_output_folder_writable(const std::filesystem::path& output_parent,
                                  const std::filesystem::path* held = nullptr);

// Fills `found` with the relative paths of every file below base/relative; links refused.
void collect_inventory_files(const std::filesystem::path& base, const std::filesystem::path& relative,
                             std::set<std::filesystem::path>& found);

}  // namespace orvan::engine
