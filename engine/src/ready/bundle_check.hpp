// The native bundle check: "native-bundle.json" of an installation folder read, every
// listed file proven inside the folder (canonical paths decide) with its declared SHA-256,
// the ready-made chain's tools and databases required, and every path resolved.
#pragma once

#include <filesystem>
#include <string>

namespace orvan::engine {

struct Configuration;
struct Tool;

inline constexpr const char* kNativeBundleFile = "native-bundle.json";

// The bundle's configuration with every program and folder path resolved inside it.
// Throws base::Error with the first failure.
Configuration check_native_bundle(const std::filesystem::path& folder);

// The canonical path of an existing file or folder named by a plain relative path, which
// must stay inside the (already resolved) bundle folder.
std::filesystem::path resolve_bundle_component(const std::filesystem::path& bundle, const std::string& relative);

// The path of a database folder inside the bundle, which may not exist yet: resolved when
// it exists, else joined, provided its nearest existing ancestor lies inside the bundle and
// no missing part of it is a dangling link.
std::filesystem::path resolve_bundle_database_path(const std::filesystem::path& bundle, const std::string& relative);

// Resolves the tool's path into it and checks the program's SHA-256.
void verify_bundle_tool(const std::filesystem::path& bundle, Tool& tool);

}  // namespace orvan::engine
