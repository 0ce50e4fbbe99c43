// The full pre-flight check of a request: resources, the request and its files, the tools
// its profile needs and the marker finder's versioned database.
#pragma once

#include <filesystem>
#include <set>
#include <vector>

namespace orvan::engine {

struct Request;
struct Tool;
struct ValidatedFile;

// The validated inputs (one list per sample). Throws base::Error with the first failure.
std::vector<std::vector<ValidatedFile>> validate_command(const Request& request);

// Accepts a tool whose version is not blank and whose declared SHA-256 (64 bytes) equals
// its file's. Throws base::Error.
void verify_tool_identity(const Tool& tool);

// Fills `found` with the relative paths of every file below base/relative; links refused.
void collect_inventory_files(const std::filesystem::path& base, const std::filesystem::path& relative,
                             std::set<std::filesystem::path>& found);

}  // namespace orvan::engine
