// The launcher's road: the Java runtime kept in the launcher's folder, run on the CRISPR
// finder's jar kept there too, with every argument passed through.
#pragma once

#include "orvan/adapters/process.hpp"

namespace orvan::jarlauncher {

inline constexpr const char* kRuntime = "jre/bin/java.exe";
inline constexpr const char* kJar = "minced.jar";

// The runtime's command line for the launcher's arguments, given the launcher's folder.
adapters::Command minced_command(const std::filesystem::path& folder, const adapters::ArgList& args);

// Runs the runtime and returns how it ended; neither file is checked before the start.
adapters::RoadResult run_minced_jar(const adapters::ArgList& args);

}  // namespace orvan::jarlauncher
